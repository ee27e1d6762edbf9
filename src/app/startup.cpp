// The start-up steps that stand so far: the clock, the frame step's settings,
// the key repeat, the main window handle, the window placement, showing the
// window, and the joystick masks with the key configuration. The
// other subsystems add their steps here as they come.
#include "app/startup.h"

#include "app/frame_hooks.h"
#include "app/frame_timing.h"
#include "app/main_window.h"
#include "app/scene_manager.h"
#include "app/thread.h"
#include "app/window_data.h"
#include "media/device_restore.h"
#include "media/draw_state.h"
#include "media/input.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/random.h"
#include "platform/window.h"

namespace {

// The frame step. Until a drawing layer paces the frames, they are paced here
// as the DirectDraw back-end paces them.
bool RunGameFrame() {
  if (DrawBackEnd() == kBackEndNone)
    while (!IsFrameDue(g_SceneMgr.m_nFps)) os::Sleep(1);
  return g_SceneMgr.GameFrame();
}

}  // namespace

bool InitApp(const char* lpCmdLine, int nCmdShow) {
  (void)lpCmdLine;
  os::timeBeginPeriod(1);
  os::srand(os::timeGetTime());
  g_SceneMgr.m_nFps = 60;
  g_SceneMgr.m_nFadeSpeed = 10;
  for (cInputRec& rec : g_InputRecs) SetKeyRepeat(rec, 18, 6);
  if (!g_FrameHooks.sendToMainWindow)
    g_FrameHooks.sendToMainWindow = [](UINT message, WPARAM wParam, LPARAM lParam) {
      os::SendMessage(g_hWnd.load(), message, wParam, lParam);
    };
  if (!g_FrameHooks.updateInput) ConnectInputHooks();
  if (!g_FrameHooks.restoreLostSurfaces) ConnectDeviceRestore();
  SetGameFrame(&RunGameFrame);

  HWND hwnd = g_MainWnd.m_hWnd.load();
  SetMainWindow(hwnd);
  int show = nCmdShow;
  if (g_DDWindowMode.load() != 0 && g_WindowData.LoadFile(kWindowDataPath)) {
    os::SetWindowPosition(hwnd, g_WindowData.x, g_WindowData.y);
    if (g_WindowData.maximised) show = SW_SHOWMAXIMIZED;
  }
  os::ShowWindow(hwnd, show);

  for (cInputRec& rec : g_InputRecs) InitJoyButtonMasks(rec);
  // The player never writes the key configuration; without one the fixed keys hold.
  if (!LoadKeyConfig(kKeyConfigPath, g_KeyConfig)) SetDefaultKeyConfig(g_KeyConfig);
  return true;
}

void ExitApp() {
  os::timeEndPeriod(1);
  g_SceneMgr.DeleteScenes();
}
