// The start-up steps that stand so far: the clock, the main window handle,
// the window placement and showing the window. The other subsystems add
// their steps here as they come.
#include "app/startup.h"

#include "app/main_window.h"
#include "app/window_data.h"
#include "media/draw_state.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"

bool InitApp(const char* lpCmdLine, int nCmdShow) {
  (void)lpCmdLine;
  os::timeBeginPeriod(1);
  os::srand(os::timeGetTime());
  HWND hwnd = g_MainWnd.m_hWnd.load();
  SetMainWindow(hwnd);
  int show = nCmdShow;
  if (g_DDWindowMode.load() != 0 && g_WindowData.LoadFile(kWindowDataPath)) {
    os::SetWindowPosition(hwnd, g_WindowData.x, g_WindowData.y);
    if (g_WindowData.maximised) show = SW_SHOWMAXIMIZED;
  }
  os::ShowWindow(hwnd, show);
  return true;
}

void ExitApp() { os::timeEndPeriod(1); }
