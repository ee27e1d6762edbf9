// The main window's procedure: activation, painting, moving, closing, the
// requests of the game thread and its workers, and the window placement.
#include <cstring>

#include "app/frame_hooks.h"
#include "app/log.h"
#include "app/main_window.h"
#include "app/thread.h"
#include "app/window_data.h"
#include "media/draw_core.h"
#include "media/draw_state.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/window.h"

MainWndServices g_MainWndServices{};
cMainWnd g_MainWnd;
std::atomic<int32_t> g_bRankReply{0};
std::atomic<int32_t> g_bFileSelReply{0};
std::atomic<int32_t> g_nFileSelResult{0};
std::atomic<int32_t> g_bFromEditor{0};

const char* const kMainWndClass = "Quorvel4";
const char* const kEditorWndClass = "Quorvel4_Editor";
const char* const kEditorWndTitle = "Quorvel4";

namespace {

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

int32_t WindowModeSetting() {
  return g_MainWndServices.WindowModeSetting ? g_MainWndServices.WindowModeSetting() : g_DDWindowMode.load();
}

// The bracket around every modal dialog: the drawing layer in dialog mode and
// every other thread suspended.
template <class Fn>
int32_t RunModal(Fn dialog) {
  if (g_MainWndServices.SetDialogMode) g_MainWndServices.SetDialogMode(1);
  SuspendAllThreads();
  int32_t result = dialog();
  if (g_MainWndServices.SetDialogMode) g_MainWndServices.SetDialogMode(0);
  ResumeAllThreads();
  return result;
}

int32_t FileSelect(int32_t mode, char* path) {
  return RunModal([&] { return g_MainWndServices.FileSelectDialog ? g_MainWndServices.FileSelectDialog(mode, path) : 0; });
}

void OnFileSelectRequest(HWND hWnd, UINT msg, WPARAM wParam) {
  char path[MAX_PATH] = "";
  int32_t result = 0;
  if (msg == WM_USER + 2) {
    result = FileSelect(0, path);
    if (result == 1 && !(g_MainWndServices.StartGame && g_MainWndServices.StartGame(path, 0)))
      os::PostMessage(g_hWnd.load(), WM_CLOSE, 0, 0);
  } else if (msg == WM_USER + 3) {
    result = FileSelect(1, path);
    if (result == 1) {
      if (!(g_MainWndServices.LoadReplayFile && g_MainWndServices.LoadReplayFile(path)))
        os::PostMessage(g_hWnd.load(), WM_CLOSE, 0, 0);
      if (g_MainWndServices.SetStageFilePath) g_MainWndServices.SetStageFilePath(path);
    }
  } else {
    // With no name to propose no dialog is shown; the sender still waits for
    // its reply, which then says Cancel.
    if (g_MainWndServices.MakeReplayFileName && g_MainWndServices.MakeReplayFileName(path)) {
      result = FileSelect(2, path);
      if (result == 1 &&
          !(g_MainWndServices.SaveReplayFile && g_MainWndServices.SaveReplayFile(path, wParam != 0 ? 1 : 0)))
        os::PostMessage(g_hWnd.load(), WM_CLOSE, 0, 0);
    }
  }
  (void)hWnd;
  g_nFileSelResult.store(result);
  g_bFileSelReply.store(1);
}

void SaveWindowPlacement(HWND hWnd) {
  if (WindowModeSetting() == 0 || !g_bRunning.load() || os::IsIconic(hWnd)) return;
  RECT rc{};
  os::GetWindowRect(hWnd, &rc);
  g_WindowData.Set(rc.left, rc.top, g_MainWnd.m_nClientWidth, g_MainWnd.m_nClientHeight, os::IsZoomed(hWnd) ? 1 : 0);
  g_WindowData.SaveFile(kWindowDataPath);  // a failed save changes nothing
}

void OnClose(HWND hWnd) {
  SaveWindowPlacement(hWnd);
  if (thPause.m_hThread.load()) {
    TracePrintf("WM_CLOSE thPause.m_hThread");
    if (g_MainWndServices.RequestPlayQuit) g_MainWndServices.RequestPlayQuit();
    os::PostThreadMessage(thPause.id.load(), WM_QUIT, 0, 0);
    return;
  }
  TracePrintf("WM_CLOSE 成功！");
  if (g_MainWndServices.StopMusic) g_MainWndServices.StopMusic();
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
  return g_MainWnd.MainWndProc(hWnd, msg, wParam, lParam);
}

LRESULT cMainWnd::MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  m_hWnd.store(hWnd);
  m_bFirstMessage = true;
  if (g_MainWndServices.UpdateMouse) g_MainWndServices.UpdateMouse();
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
    case WM_MOVE: {
      RECT rc{};
      os::GetClientRect(hWnd, &rc);
      POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
      os::ClientToScreen(hWnd, &tl);
      os::ClientToScreen(hWnd, &br);
      SetClientScreenRect(RECT{tl.x, tl.y, br.x, br.y});
      return 0;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        m_nClientWidth = int32_t(lParam & 0xFFFF);
        m_nClientHeight = int32_t((lParam >> 16) & 0xFFFF);
      }
      if (g_MainWndServices.LayoutChanged) g_MainWndServices.LayoutChanged(wParam, lParam);
      return 0;
    case WM_PAINT:
      if (DrawBackEnd() == kBackEndDirectDraw) {
        if (g_bRunning.load() && g_MainWndServices.PaintBackBuffer) g_MainWndServices.PaintBackBuffer(ClientScreenRect());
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
      if (DrawBackEnd() == kBackEndDirectDraw && g_MainWndServices.SetPrimaryPalette) g_MainWndServices.SetPrimaryPalette();
      return 0;
    case WM_USER + 1:
      RunModal([] { return g_MainWndServices.RankNameDialog ? g_MainWndServices.RankNameDialog() : 0; });
      g_bRankReply.store(1);
      return 0;
    case WM_USER + 2:
    case WM_USER + 3:
    case WM_USER + 4:
      OnFileSelectRequest(hWnd, msg, wParam);
      return 0;
    case WM_USER + 5:
      if (g_MainWndServices.PlaySound) g_MainWndServices.PlaySound(wParam);
      return 0;
    case WM_USER + 6:
      if (wParam <= 4 && g_MainWndServices.MusicControl) g_MainWndServices.MusicControl(wParam, lParam);
      return 0;
    case WM_USER + 100:
      if (g_MainWndServices.RestoreDevice) g_MainWndServices.RestoreDevice();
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
