// The window procedure's work under DirectDraw, as start-up installs it:
// WM_PAINT shows the last presented frame again, and the palette messages
// give the display the 8-bit palette back.
#include <gtest/gtest.h>

#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "global_guard.h"
#include "media/draw_fixture.h"
#include "media/surface.h"
#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "play/scene_manager.h"

namespace {

class app_WindowWork : public q4test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_TRUE(os::DisplayOpen(nullptr));
    ConnectWindowWork();
    ConnectFrameSteps();
  }
  void TearDown() override {
    SetWindowThreadWork(nullptr);
    SetFrameSteps(nullptr);
    g_bRunning = 0;
    DrawTest::TearDown();
    os::DisplayClose();
  }
  LRESULT Send(UINT msg, WPARAM wParam = 0) { return g_MainWnd.MainWndProc(nullptr, msg, wParam, 0); }
  uint32_t Shown(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(os::DisplayReadFrame(px, &w, &h));
    return px.empty() ? 0 : px[size_t(y) * w + x];
  }
};

}  // namespace

TEST_F(app_WindowWork, PaintShowsTheLastPresentedFrameAgain) {
  Open(32, true);
  DDClear(&BackBuffer, 7);
  FrameSteps().PresentFrame();
  EXPECT_TRUE(os::DisplayPresentLatest());
  EXPECT_FALSE(os::DisplayPresentLatest());  // nothing new
  // The game thread draws the next frame meanwhile: the repaint shows the
  // frame that was presented, not the half-drawn back buffer.
  DDClear(&BackBuffer, 9);
  Send(WM_PAINT);  // before the game runs: nothing
  EXPECT_FALSE(os::DisplayPresentLatest());
  g_bRunning = 1;
  Send(WM_PAINT);
  EXPECT_TRUE(os::DisplayPresentLatest());
  EXPECT_EQ(Shown(10, 10), 0x00070000u | (255 - 7) << 8 | 7 / 2);  // palette colour 7 of the fixture
}

TEST_F(app_WindowWork, PaletteMessagesGiveTheDisplayThePaletteBack) {
  Open(8);
  ASSERT_NE(lpDDPal, nullptr);
  const PALETTEENTRY ours{1, 2, 3, 0}, theirs{9, 9, 9, 0};
  lpDDPal->SetEntries(0, 5, 1, &ours);
  DDClear(&BackBuffer, 5);
  FrameSteps().PresentFrame();
  EXPECT_EQ(Shown(0, 0), 0x010203u);
  auto stolen = [&] {
    os::DisplaySetPalette(5, 1, &theirs);  // another program realised its palette
    return Shown(0, 0) == 0x090909u;
  };
  ASSERT_TRUE(stolen());
  Send(WM_PALETTECHANGED, WPARAM(0x1234));  // another window changed it: take ours back
  EXPECT_EQ(Shown(0, 0), 0x010203u);
  ASSERT_TRUE(stolen());
  Send(WM_PALETTECHANGED, 0);  // our own change (wParam is the window itself): nothing to do
  EXPECT_EQ(Shown(0, 0), 0x090909u);
  Send(WM_QUERYNEWPALETTE);
  EXPECT_EQ(Shown(0, 0), 0x010203u);
}

namespace {

// The DirectDraw window as the player has it: the main window's procedure
// keeps the client rectangle, and the frame step presents into it.
class app_DirectDrawWindow : public q4test::DrawTest {
  q4test::KeepApp keepApp_;

 protected:
  void SetUp() override {
    DrawTest::SetUp();
    os::RegisterClass(os::WNDCLASS{"Q4DirectDrawWindow", &WndProcThunk, 0});
    hwnd_ = os::CreateWindow("Q4DirectDrawWindow", "window", 0, 100, 60, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
    if (!os::DisplayWindow()) GTEST_SKIP() << "no SDL video driver here";
    ConnectWindowWork();
    ConnectFrameSteps();
    os::ShowWindow(hwnd_, SW_SHOW);
    Pump();
  }
  void TearDown() override {
    SetWindowThreadWork(nullptr);
    SetFrameSteps(nullptr);
    DrawTest::TearDown();
    os::DisplayClose();
    if (hwnd_) os::DestroyWindow(hwnd_);
    Pump();
    os::UnregisterClass("Q4DirectDrawWindow");
  }
  void Pump() {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE))
      if (m.message != WM_QUIT) os::DispatchMessage(&m);
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

// A desktop that does not hold the window to 640 x 480 (a bare display
// server, a tiling window manager) gives it another size: the frame step's
// present into the client rectangle shows the whole picture over the whole
// client area, scaled once, after a move and after a resize without one.
TEST_F(app_DirectDrawWindow, ThePresentShowsTheWholePictureOverAClientAreaOfAnySize) {
  Open(32, true);
  // Four quarters of their own colours (palette numbers of the fixture).
  DDFillRect(&BackBuffer, 0, 0, 320, 240, 10);
  DDFillRect(&BackBuffer, 320, 0, 320, 240, 60);
  DDFillRect(&BackBuffer, 0, 240, 320, 240, 120);
  DDFillRect(&BackBuffer, 320, 240, 320, 240, 200);
  std::vector<uint32_t> picture;
  int pw = 0, ph = 0;
  FrameSteps().PresentFrame();
  ASSERT_TRUE(os::DisplayReadFrame(picture, &pw, &ph));
  ASSERT_EQ(pw, 640);
  const uint32_t quarter[4] = {picture[0], picture[639], picture[479 * 640], picture[479 * 640 + 639]};
  ASSERT_NE(quarter[0], quarter[1]);
  ASSERT_NE(quarter[2], quarter[3]);
  struct Row {
    int w, h;
    bool move;
  } const rows[] = {{640, 480, true}, {1000, 700, true}, {1280, 960, true}, {640, 480, false},
                    {1000, 700, false}, {1280, 960, true}, {640, 480, true}};
  int x = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << (r.move ? ", moved" : ", not moved"));
    ASSERT_TRUE(os::SetClientSize(hwnd_, r.w, r.h));
    if (r.move) {
      ASSERT_TRUE(os::SetWindowPosition(hwnd_, x += 10, 60));
    }
    Pump();
    FrameSteps().PresentFrame();
    os::DisplayPresentLatest();
    std::vector<uint32_t> window;
    int w = 0, h = 0;
    ASSERT_TRUE(os::DisplayReadWindow(window, &w, &h));
    ASSERT_EQ(w, r.w);
    ASSERT_EQ(h, r.h);
    // Window dot i shows picture dot i * 640 / w: the quarters meet at the
    // first window column (row) that shows picture column 320 (row 240).
    const int midX = (320 * r.w + 639) / 640, midY = (240 * r.h + 479) / 480;
    auto at = [&](int wx, int wy) { return window[size_t(wy) * w + wx]; };
    for (int wy : {0, midY - 1}) {
      EXPECT_EQ(at(0, wy), quarter[0]) << wy;
      EXPECT_EQ(at(midX - 1, wy), quarter[0]) << wy;
      EXPECT_EQ(at(midX, wy), quarter[1]) << wy;
      EXPECT_EQ(at(w - 1, wy), quarter[1]) << wy;
    }
    for (int wy : {midY, h - 1}) {
      EXPECT_EQ(at(0, wy), quarter[2]) << wy;
      EXPECT_EQ(at(midX - 1, wy), quarter[2]) << wy;
      EXPECT_EQ(at(midX, wy), quarter[3]) << wy;
      EXPECT_EQ(at(w - 1, wy), quarter[3]) << wy;
    }
  }
}
