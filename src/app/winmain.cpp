#include "app/winmain.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/main_window.h"
#include "common/state_digest.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/thread.h"
#include "common/util.h"
#include "common/version.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ending.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

HINSTANCE g_hInstance = nullptr;

namespace {

// Why the program ends when memory ran out (MemoryErr's text).
constexpr const char kNoMemoryText[] = "メモリが不足しています！";

// The program's status when it could not start or ended because something
// failed.
constexpr int kExitFailed = 1;
// The longest the idle message loop waits before it looks again.
constexpr DWORD kIdleWaitMs = 4;

constexpr DWORD kMainWndStyle = 0x80CB0000;  // popup, caption, system menu, minimise and maximise boxes
constexpr UINT kMainWndClassStyle = 0x23;    // redraw on resize, own device context

// The one-copy mutex, held until the process ends.
os::NamedMutex* g_pInstanceMutex = nullptr;
// WinMain returns its status: exit() from here on is the program's own end.
std::atomic<bool> g_bOwnEnd{false};

void ReleaseInstanceMutex() {
  os::CloseNamedMutex(g_pInstanceMutex);
  g_pInstanceMutex = nullptr;
}

// The process ends here without freeing anything: a thread of the program may
// still run (one given up on, or one the close could not end), or the display
// server went away under the window. Nothing is destroyed under a running
// thread; the system takes back what the process holds. The log and the trace
// are closed after each line, so they stand as written.
[[noreturn]] void EndWithoutFreeing(int status, const char* why) {
  // Two threads may come here at once (the window thread's end, and the
  // watch of an end that did not come): the first ends the process.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  // The trace's line may find no memory for its path: the end comes all the
  // same (an error here would end the process by a signal).
  try {
    TracePrintf("%s : the program ends without freeing", why);
  } catch (...) {
  }
  ReleaseInstanceMutex();
  std::fflush(nullptr);
  std::_Exit(status);
}

// exit() called while the program runs: by a library, from one of its
// threads (a run-time out of memory). Its objects must not be destroyed under
// the threads that still run: the reason is logged and the process ends.
// With no room left, the reason is the lack of memory: the synthesiser's
// OpenMP run-time ends the process so when an allocation of its fails.
void OnExitCalled() {
  if (g_bOwnEnd.load()) return;
  NoteFailure(RoomForAThread() ? "exit() がライブラリから呼ばれました" : kNoMemoryText);
  // A display server lost before there is a window to close (the library
  // ends the process then): the loss was logged as the reason.
  EndWithoutFreeing(1, os::DisplayLost() ? "the display went away" : "exit() called by a library");
}

// A library ran out of memory where it could not say so (it faulted on an
// allocation it did not check): the lack of memory is why the program ends.
void OnLibraryOutOfMemory() {
  NoteFailure(kNoMemoryText);
  EndWithoutFreeing(1, "a library ran out of memory");
}

// The display server went away, or the window was destroyed from outside: the
// program ends in order on that failure.
// Lost before the log is opened (while the one-copy question waits, the log
// being the running copy's), the reason goes to the error output alone.
// Why the program ends after the display was lost (code page 932), once it
// was: the loss, or the memory whose lack broke the connection.
std::atomic<const char*> g_displayLostWhy{nullptr};

void TellDisplayLost(const char* why) {
  if (why == kNoMemoryText)
    std::fprintf(stderr, "quorvel4: the program ends: %s\n", os::Cp932ToUtf8(why).c_str());
  else
    std::fprintf(stderr, "quorvel4: the display went away; the program ends: %s\n", os::Cp932ToUtf8(why).c_str());
}

// The display library breaks its connection too when it has no memory for
// its own work: the lack of memory is then why.
void OnDisplayLost(const char* why) {
  if (!RoomForAThread()) why = kNoMemoryText;
  g_displayLostWhy.store(why);
  if (!g_LogPath[0]) TellDisplayLost(why);
  NoteFailure(why);
}

// The ordered end did not come after the display was lost (the window thread
// is held in the display library): the failure is in the log already, and the
// program ends without its ordered end.
void OnDisplayLostEndOverdue() {
  if (g_bOwnEnd.load()) return;
  EndWithoutFreeing(1, "the display went away and the end did not come");
}

// The start's failure for want of a window, on the error output.
void TellNoWindow(const char* why) {
  std::fprintf(stderr, "quorvel4: the window cannot be made; the program ends: %s\n", why);
}

// The display stopped answering the display library's own connection while
// the program started: the start fails as it does when the display does not
// answer at all, with its reason on the error output and in the log (when
// the log is the program's). The window thread is held in the library's
// wait, which has no end of its own: the program ends here.
void OnDisplayStalled(const char* why) {
  if (g_bOwnEnd.load()) return;
  TellNoWindow(why);
  LogPrintf("CreateWindow失敗 : %s", why);
  EndWithoutFreeing(kExitFailed, "the display does not answer");
}

// The program's end began and cannot come in order: the window thread is
// held in the display library's wait on a display that does not answer, or
// the end has not come in seconds. The end is made here: a close ends with
// 0 and says so in the log's last line; an end that a failure began keeps
// its failure's line as the last and ends with 1.
void OnEndOverdue(const char* why) {
  if (g_bOwnEnd.load()) return;
  const bool failed = TakeFailureForStatus();
  if (!failed) {
    const char* signal = os::CloseSignalName();
    LogPrintf("終了 : %s ( %s : the program ends without its ordered end )", signal ? signal : "close", why);
  }
  EndWithoutFreeing(failed ? kExitFailed : 0, why);
}

// The log cannot be made in the game folder (installed read-only, as a
// package installs a game): said in a box that names the folder, drawn before
// any window, and on the error output, for a start from a menu or a terminal.
void TellUnwritableFolder(const std::string& why, bool tooLong) {
  const std::string folder = os::ShownPath(".");
  if (tooLong) {
    // No file of the folder can be named to the system: no copy of it in a
    // folder that may be written would help, only one of a shorter path.
    std::fprintf(stderr, "quorvel4: the game folder's path is too long for the system ( %s ); the program ends\n",
                 os::Cp932ToUtf8(folder).c_str());
    std::string text;
    Format(text,
           "ゲームフォルダのパスが長すぎます！\n%s\n\n"
           "記録ファイル「Report_Game.txt」のパスがシステムの扱える長さ（%d バイト）を超えます。\n"
           "パスの短いフォルダにゲームフォルダをコピーして、そこから起動して下さい。\n\n"
           "The game folder's path is too long for the system: copy the game folder to a folder of a shorter path "
           "and start the game there.",
           folder.c_str(), kMaxPathBytes - 1);
    os::MessageBox(nullptr, text.c_str(), "エラー", MB_OK);
    return;
  }
  std::fprintf(stderr, "quorvel4: the log file cannot be made in %s ( %s ); the program ends\n",
               os::Cp932ToUtf8(folder).c_str(), why.c_str());
  std::string text;
  Format(text,
         "ゲームフォルダに書き込めません！\n%s\n\n"
         "記録ファイル「Report_Game.txt」を作成できませんでした（%s）。\n"
         "書き込みのできるフォルダにゲームフォルダをコピーして、そこから起動して下さい。\n\n"
         "The game folder cannot be written: copy it to a folder you may write in and start the game there.",
         folder.c_str(), why.c_str());
  os::MessageBox(nullptr, text.c_str(), "エラー", MB_OK);
}

// Another copy holds the mutex: ask, and on Yes end that copy. False: this
// copy ends.
bool ReplaceRunningCopy(bool* failed) {
  int answer = os::MessageBox(nullptr,
                              "既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nRunning this program now. Restart?",
                              "二重起動", MB_YESNO);
  if (answer == IDNO) return false;
  HWND running = os::FindWindow(kMainWndClass, nullptr);
  if (!running) return true;
  os::Process* process = os::OpenProcess(os::GetWindowProcessId(running));
  if (!process) {
    os::MessageBox(nullptr, "プログラムの終了に失敗しました。", "二重起動", MB_OK);
    *failed = true;
    return false;
  }
  os::TerminateProcess(process);
  os::WaitForProcess(process, 500);
  os::CloseProcess(process);
  return true;
}

// Start-up; an error thrown out of it (no memory) ends start-up as a failed
// step does, with its message.
bool RunInitApp(char* lpCmdLine, int nCmdShow) {
  try {
    return InitApp(lpCmdLine, nCmdShow);
  } catch (const std::exception& e) {
    // A thread that could not be made for want of room is no memory too.
    if (IsNoRoomError(e)) {
      MemoryErr();
    } else {
      // The line first: a close signal that ends the box's wait must not
      // find the failure unwritten.
      NoteFailure(("InitApp : " + std::string(e.what())).c_str());
      ErrBox(e.what());
      PostMainWindowClose();
    }
  }
  return false;
}

// No window a person can see (no display, or none that opens) is a window
// that cannot be made. The box may be seen by nobody: the reason goes to the
// error output first.
// Asked to end (SIGINT, SIGTERM, SIGHUP) while the display was asked: no
// window was made, and the program ends as it was asked, with no failure.
// The display lost as the window was made: the loss is why (its line is in
// the log already, or it was said on the error output), one reason told.
// Memory that ran out as the display library started (`noMemory`: the
// window's making found no room) is why, not a display that cannot be opened.
int NoWindowFailure(bool noMemory = false) {
  if (os::DisplayLost()) {
    if (g_LogPath[0]) TellDisplayLost(g_displayLostWhy.load() ? g_displayLostWhy.load() : "");
    return kExitFailed;
  }
  std::string why;
  try {
    why = os::VideoFailure();
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  if (!noMemory && why.empty() && os::CloseSignalled()) {
    TracePrintf("closed before the window was made");
    return 0;
  }
  if (noMemory || !RoomForAThread()) {
    TellNoWindow("no memory");
    MemoryErr();
    return kExitFailed;
  }
  TellNoWindow(why.c_str());
  ErrBox("ウインドウが生成出来ません！");
  LogPrintf("CreateWindow失敗 : %s", why.c_str());
  return kExitFailed;
}

}  // namespace

int WinMain(HINSTANCE hInstance, HINSTANCE, char* lpCmdLine, int nCmdShow) {
  g_bOwnEnd.store(false);
  // Every return below is the program's own end.
  struct OwnEnd {
    ~OwnEnd() { g_bOwnEnd.store(true); }
  } ownEnd;
  os::SetExitHook(&OnExitCalled);
  os::SetOutOfMemoryHook(&OnLibraryOutOfMemory);
  os::SetDisplayLostHandler(&OnDisplayLost);
  os::SetDisplayLostEndOverdueHandler(&OnDisplayLostEndOverdue);
  os::SetDisplayStalledHandler(&OnDisplayStalled);
  os::SetEndOverdueHandler(&OnEndOverdue);
  SetTraceFile(0, "DU_Vadi.txt");
  // Tests of the running program read the trace (the play-state digest is
  // written there); a person never needs this.
  if (const char* trace = std::getenv("QUORVEL4_TRACE"); (trace && *trace == '1') || StateDigestOn())
    SetTraceFile(1, "DU_Vadi.txt");
  g_bFromEditor.store(nCmdShow == SW_SHOW ? 1 : 0);

  // Asked before the log is opened: a copy that does not run leaves the
  // running one's log as it is.
  bool exists = false;
  g_pInstanceMutex = os::CreateNamedMutex("ゲーム", &exists);
  bool replaceFailed = false;
  if (exists && !ReplaceRunningCopy(&replaceFailed)) {
    ReleaseInstanceMutex();
    // The question could not be shown (no display): a failed start, as the
    // window's would be.
    if (!os::VideoFailure().empty()) return NoWindowFailure();
    return replaceFailed ? kExitFailed : 0;
  }

  std::string logPath = "Report_Game.txt";
  ToFullPathStr(logPath);
  std::string why;
  if (!OpenLogFile(logPath.c_str(), &why)) {
    TellUnwritableFolder(why, logPath.size() >= size_t(kMaxPathBytes) || errno == ENAMETOOLONG);
    ReleaseInstanceMutex();
    return kExitFailed;
  }
  LogPrintf("App : ver %s", Q4_VERSION_TEXT);
  LogSystemInfo();

  g_hInstance = hInstance;
  if (!os::RegisterClass(os::WNDCLASS{kMainWndClass, &WndProcThunk, kMainWndClassStyle})) {
    LogPrintf("RegisterClass失敗");
    ReleaseInstanceMutex();
    return kExitFailed;
  }
  HWND hwnd = nullptr;
  bool noRoom = false;
  try {
    hwnd = os::CreateWindow(kMainWndClass, "", kMainWndStyle, 100, 100, 640, 480);
  } catch (const std::exception& e) {
    if (!IsNoRoomError(e)) throw;
    noRoom = true;
  }
  if (!hwnd) {
    ReleaseInstanceMutex();
    return NoWindowFailure(noRoom);
  }
  g_MainWnd.m_hWnd.store(hwnd);

  // Centred on the first monitor; shown by start-up once the drawing layer stands.
  const RECT desk = os::GetMonitorRects().front();
  RECT rc{};
  os::GetWindowRect(hwnd, &rc);
  os::SetWindowPosition(hwnd, desk.left + (desk.right - desk.left - (rc.right - rc.left)) / 2,
                        desk.top + (desk.bottom - desk.top - (rc.bottom - rc.top)) / 2);

  if (g_bFromEditor.load()) g_MainWnd.NotifyEditorStart();

  const bool started = RunInitApp(lpCmdLine, nCmdShow);
  // Asked to end (SIGINT, SIGTERM, SIGHUP) while start-up waited on a question or a
  // dialog: start-up stopped there, and the close comes through the window
  // procedure below as any close does.
  const bool closedWhileStarting = !started && InitAppClosed();
  if (!started && !closedWhileStarting) {
    // A failed start-up has logged its step and shown its message; it ends
    // with a status that says so. Cancel in the start-up dialog is a choice.
    const bool cancelled = InitAppCancelled();
    ExitApp();
    if (g_bFromEditor.load()) g_MainWnd.NotifyEditorEnd(0);
    ReleaseInstanceMutex();
    return cancelled ? 0 : kExitFailed;
  }

  if (started) {
    g_bRunning.store(1);
    // Closed while starting (the close box or a signal during a slow start):
    // the window is gone and its WM_QUIT waits, so no game thread is started.
    if (g_hWnd.load() == nullptr || os::Ending()) {
      TracePrintf("closed while starting");
    } else if (!StartThreadWithHandshake(thGame, &GameLoop, nullptr)) {
      // Without its game thread the program closes in order at once; a
      // thread the system had no room for is no memory.
      if (RoomForAThread())
        ErrBoxAndEnd("ゲームスレッドの作成に失敗しました！");
      else
        MemoryErr();
    }
  }

  os::MSG msg{};
  for (;;) {
    // An error the window procedure did not catch (no memory in the layer's
    // own work) ends the game in order, not the process.
    try {
      if (os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        os::TranslateMessage(&msg);
        os::DispatchMessage(&msg);
      } else if (!g_bActive.load()) {
        os::WaitMessage();
      } else {
        // Idle: wait for the next message, event or frame rather than looking
        // every millisecond; each wakes the wait at once, and the limit keeps
        // the timed work of the window thread going.
        os::WaitMessageTimeout(kIdleWaitMs);
      }
    } catch (...) {
      EndOnCaughtError("WinMain");
    }
  }

  // The close has ended the threads; a close that an error cut short did not,
  // and they are asked once more.
  thLoadStage.Exit();
  thPause.Exit();
  thResult.Exit();
  thGame.Exit();
  // A close that a failure asked for ends the program with a status that
  // says so; the player's own close ends it with the WM_QUIT's 0. From here
  // on a failure writes nothing, so that the log and the status agree.
  const int status = TakeFailureForStatus() ? kExitFailed : int(msg.wParam);
  // Nothing is freed while a thread of the program may still run (one the
  // close gave up on stops at its next layer call, but may be in no layer
  // call for long), nor once the display server has gone: the program ends
  // without freeing.
  if (os::LiveThreadCount() > 0) EndWithoutFreeing(status, "a thread still runs");
  if (os::DisplayLost()) EndWithoutFreeing(status, "the display went away");
  try {
    ExitApp();
  } catch (...) {
    EndWithoutFreeing(status, "an error while freeing");
  }
  ReleaseInstanceMutex();
  return status;
}
