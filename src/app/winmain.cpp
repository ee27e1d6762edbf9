#include "app/winmain.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "common/log.h"
#include "common/main_window.h"
#include "common/state_digest.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/thread.h"
#include "common/util.h"
#include "common/version.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
#include "platform/window.h"

HINSTANCE g_hInstance = nullptr;

namespace {

// The program's status when it could not start or ended because something
// failed.
constexpr int kExitFailed = 1;
// The longest the idle message loop waits before it looks again.
constexpr DWORD kIdleWaitMs = 4;
// How long the end waits for a thread the close gave up on to stop.
constexpr DWORD kAbandonedWaitMs = 5000;

constexpr DWORD kMainWndStyle = 0x80CB0000;  // popup, caption, system menu, minimise and maximise boxes
constexpr UINT kMainWndClassStyle = 0x23;    // redraw on resize, own device context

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
  } catch (const std::bad_alloc&) {
    MemoryErr();
  } catch (const std::exception& e) {
    ErrBox(e.what());
    PostFailureCloseF("InitApp : %s", e.what());
  }
  return false;
}

}  // namespace

int WinMain(HINSTANCE hInstance, HINSTANCE, char* lpCmdLine, int nCmdShow) {
  SetTraceFile(0, "DU_Vadi.txt");
  // Tests of the running program read the trace (the play-state digest is
  // written there); a person never needs this.
  if (const char* trace = std::getenv("QUORVEL4_TRACE"); (trace && *trace == '1') || StateDigestOn())
    SetTraceFile(1, "DU_Vadi.txt");
  char logPath[MAX_PATH] = "Report_Game.txt";
  ToFullPath(logPath);
  if (!OpenLogFile(logPath)) {
    std::fprintf(stderr, "quorvel4: the log file cannot be opened; the program ends\n");
    return kExitFailed;
  }
  LogPrintf("App : ver %s", Q4_VERSION_TEXT);
  LogSystemInfo();

  g_bFromEditor.store(nCmdShow == SW_SHOW ? 1 : 0);

  bool exists = false;
  os::NamedMutex* mutex = os::CreateNamedMutex("ゲーム", &exists);
  bool replaceFailed = false;
  if (exists && !ReplaceRunningCopy(&replaceFailed)) {
    os::CloseNamedMutex(mutex);
    return replaceFailed ? kExitFailed : 0;
  }

  g_hInstance = hInstance;
  if (!os::RegisterClass(os::WNDCLASS{kMainWndClass, &WndProcThunk, kMainWndClassStyle})) {
    LogPrintf("RegisterClass失敗");
    os::CloseNamedMutex(mutex);
    return kExitFailed;
  }
  HWND hwnd = os::CreateWindow(kMainWndClass, "", kMainWndStyle, 100, 100, 640, 480);
  if (!hwnd) {
    ErrBox("ウインドウが生成出来ません！");
    LogPrintf("CreateWindow失敗");
    os::CloseNamedMutex(mutex);
    return kExitFailed;
  }
  g_MainWnd.m_hWnd.store(hwnd);

  // Centred on the desktop; shown by start-up once the drawing layer stands.
  RECT desk = os::GetDesktopRect();
  RECT rc{};
  os::GetWindowRect(hwnd, &rc);
  os::SetWindowPosition(hwnd, (desk.right - (rc.right - rc.left)) / 2, (desk.bottom - (rc.bottom - rc.top)) / 2);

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
    os::CloseNamedMutex(mutex);
    return cancelled ? 0 : kExitFailed;
  }

  if (started) {
    g_bRunning.store(1);
    // Closed while starting (the close box or a signal during a slow start):
    // the window is gone and its WM_QUIT waits, so no game thread is started.
    if (g_hWnd.load() == nullptr) {
      TracePrintf("closed while starting");
    } else if (!StartThreadWithHandshake(thGame, &GameLoop, nullptr)) {
      // Without its game thread the program closes in order at once.
      ErrBoxAndEnd("ゲームスレッドの作成に失敗しました！");
    }
  }

  os::MSG msg{};
  for (;;) {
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
  }

  // A thread the close gave up on stops at its next layer call; what it uses
  // is freed only once it has. One that still runs then (it makes no layer
  // call) would use what is freed: the process ends at once instead, the
  // system taking back what it holds (the log and trace are closed after each
  // line).
  const bool stopped = os::WaitForAbandonedThreads(kAbandonedWaitMs);
  // A close that a failure asked for ends the program with a status that
  // says so; the player's own close ends it with the WM_QUIT's 0. The status
  // is taken once the threads given up on have stopped, since such a thread
  // may yet fail (a picture it was reading when the close came) and log why
  // the program ends; one that still runs can log nothing from now on.
  const int status = TakeFailureForStatus() ? kExitFailed : int(msg.wParam);
  if (!stopped) {
    TracePrintf("a thread given up on still runs: the program ends without freeing");
    os::CloseNamedMutex(mutex);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  ExitApp();
  os::CloseNamedMutex(mutex);
  return status;
}
