// The ranking-name dialog moves the pointer onto its OK button: in a 640 x 480
// window, in a larger one, in one of another shape and in full screen,
// GetCursorPos tells the picture's dot there, and a click where the pointer went
// (as the window system has it) presses OK through the main window's mouse
// events.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/dialog.h"
#include "app/main_window.h"
#include "app/rank_name_dlg.h"
#include "common/draw_state.h"
#include "common/main_window.h"
#include "dialog_input.h"
#include "global_guard.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "play/scene_manager.h"
#include "project/options.h"

namespace {

using q4test::Key;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

class app_RankNameDlg : public q4test::Keeping<q4test::KeepApp, q4test::KeepGame, q4test::KeepDrawing> {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4RankNameDlgTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4RankNameDlgTestMain", "main", 0, 100, 60, 640, 480);
    ASSERT_NE(main_, nullptr);
    g_MainWnd.m_hWnd.store(main_);
    g_SceneMgr.m_nStartMode = 5;  // the options' name
    os::TakeDialogRecords();
  }
  void TearDown() override {
    os::DisplaySetFullScreen(false);
    os::SetDialogResponder(nullptr);
    RemoveHooks();
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::TakeDialogRecords();
  }
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(app_RankNameDlg, ThePointerRestsOnOk) {
  struct Case {
    const char* what;
    int32_t windowMode;
    int w, h;
  };
  const Case cases[] = {
      {"a 640 x 480 window", 1, 640, 480},
      {"a larger window", 1, 1280, 960},
      {"a window of another shape", 1, 1000, 700},
      {"full screen", 0, 1000, 700},  // the picture as large as fits, in the middle
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    RECT picture{};
    if (c.windowMode == 0) q4test::FullScreenOnThisDesktop(&c.w, &c.h, &picture);
    g_DDWindowMode = c.windowMode;
    os::DisplaySetFullScreen(c.windowMode == 0);
    if (c.windowMode == 0) {
      ASSERT_TRUE(os::SetWindowPosition(main_, 0, 0));  // full screen covers the desktop
    }
    ASSERT_TRUE(os::SetClientSize(main_, c.w, c.h));
    g_OptionData.m_strRankName = "abc";
    os::SetDialogResponder([&](HWND h) {
      os::SetDlgItemText(h, kRankNameEdit, "XYZ");
      // The pointer is told in the picture's dots, as the dialog is placed,
      // however large the window shows the picture.
      RECT at{};
      POINT cursor{};
      os::GetDialogRect(h, &at);
      os::GetCursorPos(&cursor);
      EXPECT_EQ(cursor.x, at.left + 80);
      EXPECT_EQ(cursor.y, at.top + 65);
      int x = 0, y = 0;
      // Where the window system has the pointer; a display reports the move
      // as an event, which the pump takes in.
      SDL_PumpEvents();
      SDL_GetMouseState(&x, &y);
      os::InjectMouseButton(main_, 1, true, x, y);
      os::InjectMouseButton(main_, 1, false, x, y);
      Key(0x1B);  // a click that missed leaves the dialog to Escape
    });
    EXPECT_EQ(RankNameDialog(), 1);
    EXPECT_EQ(g_OptionData.m_strRankName, "XYZ");  // OK took the name
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
  }
}
