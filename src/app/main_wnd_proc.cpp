// The main window's procedure: activation, painting, moving, closing, the
// requests of the game thread and its workers, and the window placement.
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/dialog.h"
#include "app/winmain.h"
#include "app/window_data.h"
#include "common/draw_state.h"
#include "common/log.h"
#include "common/thread.h"
#include "common/util.h"
#include "media/draw_core.h"
#include "platform/ending.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "stage/load_error.h"

cMainWnd g_MainWnd;

namespace {
cWindowThreadWork g_NoWork;
std::atomic<cWindowThreadWork*> g_pWork{&g_NoWork};
}  // namespace

int32_t cWindowThreadWork::WindowModeSetting() const { return g_DDWindowMode.load(); }

cWindowThreadWork* SetWindowThreadWork(cWindowThreadWork* work) {
  return g_pWork.exchange(work ? work : &g_NoWork);
}

cWindowThreadWork& WindowThreadWork() { return *g_pWork.load(); }

namespace {

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

int32_t WindowModeSetting() { return WindowThreadWork().WindowModeSetting(); }

// The bracket around every modal dialog: the drawing layer in dialog mode and
// every other thread suspended, until the dialog ends, also by an error.
template <class Fn>
int32_t RunModal(Fn dialog) {
  struct Bracket {
    Bracket() {
      WindowThreadWork().SetDialogMode(1);
      SuspendAllThreads();
    }
    ~Bracket() {
      WindowThreadWork().SetDialogMode(0);
      ResumeAllThreads();
    }
  } bracket;
  return dialog();
}

int32_t FileSelect(int32_t mode, os::ChosenFile& file) {
  return RunModal([&] { return WindowThreadWork().FileSelectDialog(mode, file); });
}

// The file dialogs and what is done with the chosen file. The result word
// says whether a stage started, a replay loaded or a replay was saved; a
// failure answers 0 like a Cancel and ends nothing: a stage that cannot be
// started (its loader has said why) or a replay that cannot be read is
// reported and leaves the title as it is, and a replay that cannot be saved
// is reported while play goes on. Paths are as long as the system takes.
void OnFileSelectRequest(UINT msg, WPARAM wParam) {
  os::ChosenFile file;
  int32_t result = 0;
  cWindowThreadWork& work = WindowThreadWork();
  if (msg == WM_USER + 2) {
    result = FileSelect(0, file) == 1 && work.StartGame(file.path.c_str(), 0) ? 1 : 0;
  } else if (msg == WM_USER + 3) {
    if (FileSelect(1, file) == 1) {
      // Named as the game's other files are: inside the game folder,
      // relative to it (so is a replay saved below).
      file.path = GameFolderName(file.path);
      if (work.LoadReplayFile(file)) {
        work.SetStageFilePath(file.path.c_str());
        result = 1;
      } else {
        ShowLoadError(file.path.c_str());
      }
    }
  } else if (!work.MakeReplayFileName(file.path)) {
    // No name the system takes (the game folder lies too deep for one): no
    // dialog, and the player is told; the sender's reply says nothing was saved.
    LogPrintfMsg("リプレイファイルを保存できません！\nゲームフォルダのパスが長すぎます。");
  } else if (!file.path.empty()) {
    if (FileSelect(2, file) == 1) {
      file.path = GameFolderName(file.path);
      if (work.SaveReplayFile(file, wParam != 0 ? 1 : 0)) result = 1;
      else LogPrintfMsg("リプレイファイル %s の保存に失敗しました！", LogName(file.path).c_str());
    }
  }
  g_nFileSelResult.store(result);
  g_bFileSelReply.store(1);
}

// A close of the game waits for the window: the close box or a signal that
// ended the dialog just shown (which leaves the close to the window), or
// one that came as it ended.
bool GameCloseWaiting(HWND hWnd) {
  os::MSG msg;
  return os::PeekMessage(&msg, hWnd, WM_CLOSE, WM_CLOSE, os::PM_NOREMOVE);
}

// The client area in screen coordinates, kept for the presents and repaints.
void KeepClientScreenRect(HWND hWnd) {
  RECT rc{};
  if (!os::GetClientRect(hWnd, &rc)) return;
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  os::ClientToScreen(hWnd, &tl);
  os::ClientToScreen(hWnd, &br);
  SetClientScreenRect(RECT{tl.x, tl.y, br.x, br.y});
}

void SaveWindowPlacement(HWND hWnd) {
  if (WindowModeSetting() == 0 || !g_bRunning.load() || os::IsIconic(hWnd)) return;
  RECT rc{};
  os::GetWindowRect(hWnd, &rc);
  int32_t w = g_MainWnd.m_nClientWidth, h = g_MainWnd.m_nClientHeight;
  // Held full screen by the window manager's own action: the place it had
  // as a window, where the next start shows it.
  int placeW = 0, placeH = 0;
  if (os::GetPlaceBeforeDesktopFullScreen(hWnd, &rc, &placeW, &placeH)) w = placeW, h = placeH;
  g_WindowData.Set(rc.left, rc.top, w, h, os::IsZoomed(hWnd) ? 1 : 0);
  SaveWindowData(g_WindowData);  // a failed save changes nothing
}

void OnClose(HWND hWnd) {
  // From here the program ends: long reads and loads stop at their next
  // piece, so that the threads below end at once.
  os::BeginEnding();
  SaveWindowPlacement(hWnd);
  if (thPause.HasThread()) {
    TracePrintf("WM_CLOSE thPause.m_hThread");
    WindowThreadWork().RequestPlayQuit();
    os::PostThreadMessage(thPause.id.load(), WM_QUIT, 0, 0);
    return;
  }
  TracePrintf("WM_CLOSE 成功！");
  WindowThreadWork().StopMusic();
  thLoadStage.Exit();
  thPause.Exit();
  thResult.Exit();
  TracePrintf("thPause.Exit()");
  thGame.Exit();
  TracePrintf("thGame.Exit()");
  os::DestroyWindow(hWnd);
}

}  // namespace

LRESULT WndProcThunk(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // What the window thread does for a message (a dialog, music, a sound)
  // may run out of memory or meet broken data: the program then ends in
  // order with its message, and the error goes no further.
  try {
    return g_MainWnd.MainWndProc(hWnd, msg, wParam, lParam);
  } catch (...) {
    EndOnCaughtError("WndProc");
  }
  return 0;
}

void cMainWnd::HookWndProc() {
  g_MainWndObject.m_hInst = g_hInstance;
  g_MainWndObject.m_hWnd = m_hWnd.load();
}

LRESULT cMainWnd::MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  m_hWnd.store(hWnd);
  m_bFirstMessage = true;
  WindowThreadWork().UpdateMouse();
  switch (msg) {
    case WM_CREATE:
      m_bCreated = true;
      return 0;
    case WM_DESTROY:
      TracePrintf("WM_DESTROY");
      m_hWnd.store(nullptr);
      g_hWnd.store(nullptr);
      if (g_bFromEditor.load()) NotifyEditorEnd(1);
      os::PostQuitMessage(0);
      return 0;
    case WM_MOVE:
      KeepClientScreenRect(hWnd);
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        m_nClientWidth = int32_t(lParam & 0xFFFF);
        m_nClientHeight = int32_t((lParam >> 16) & 0xFFFF);
        // A desktop that resizes the window by its bottom or right edge
        // sends no move: the client rectangle that the DirectDraw window's
        // present aims at follows the size as well.
        KeepClientScreenRect(hWnd);
      }
      WindowThreadWork().LayoutChanged(wParam, lParam);
      return 0;
    case WM_PAINT:
      if (DrawBackEnd() == kBackEndDirectDraw) {
        if (g_bRunning.load()) WindowThreadWork().PaintBackBuffer(ClientScreenRect());
        return 0;
      }
      return os::DefWindowProc(hWnd, msg, wParam, lParam);
    case WM_CLOSE:
      OnClose(hWnd);
      return 0;
    case WM_ACTIVATEAPP:
      if (g_bActive.load() == 0 && wParam != 0 && DrawBackEnd() == kBackEndDirect3D && g_DDWindowMode.load() == 0)
        os::SendMessage(g_hWnd.load(), WM_USER + 100, 0, 0);
      g_bActive.store(int32_t(wParam));
      return 0;
    case WM_GETMINMAXINFO:
      if (DrawBackEnd() == kBackEndDirectDraw) {
        // The frame adds nothing on this platform: the 640x480 client is the window.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT{640, 480};
        info->ptMaxTrackSize = POINT{640, 480};
        return 0;
      }
      return os::DefWindowProc(hWnd, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) os::PostMessage(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_COMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      return 0;
    case WM_PALETTECHANGED:
      if (HWND(wParam) == hWnd) return 0;
      [[fallthrough]];
    case WM_QUERYNEWPALETTE:
      if (DrawBackEnd() == kBackEndDirectDraw) WindowThreadWork().SetPrimaryPalette();
      return 0;
    case WM_USER + 1:
      RunModal([] { return WindowThreadWork().RankNameDialog(); });
      // Cancel and the dialog's own close box leave the name as it was, and
      // the ranking entry goes on with it. A close of the game that ended
      // the dialog reaches the play scene first, as its close request, so
      // that the entry waiting for this reply enters nothing.
      if (GameCloseWaiting(hWnd)) WindowThreadWork().RequestPlayQuit();
      g_bRankReply.store(1);
      return 0;
    case WM_USER + 2:
    case WM_USER + 3:
    case WM_USER + 4:
      OnFileSelectRequest(msg, wParam);
      return 0;
    case WM_USER + 5:
      WindowThreadWork().PlaySound(wParam);
      return 0;
    case WM_USER + 6:
      if (wParam <= 4) WindowThreadWork().MusicControl(wParam, lParam);
      return 0;
    case kMsgApplyBgmOption:
      WindowThreadWork().ApplyBgmOption();
      return 0;
    case WM_USER + 100:
      WindowThreadWork().RestoreDevice();
      return 0;
    default:
      return os::DefWindowProc(hWnd, msg, wParam, lParam);
  }
}

namespace {
void NotifyEditor(HWND from, uintptr_t kind, int32_t value) {
  HWND editor = os::FindWindow(kEditorWndClass, kEditorWndTitle);
  if (!editor) return;
  os::COPYDATASTRUCT cds{kind, sizeof value, &value};
  os::SendMessage(editor, WM_COPYDATA, WPARAM(from), LPARAM(&cds));
}
}  // namespace

void cMainWnd::NotifyEditorStart() { NotifyEditor(m_hWnd.load(), 1, 1); }

void cMainWnd::NotifyEditorEnd(int32_t result) { NotifyEditor(m_hWnd.load(), 0, result); }
