// The window procedure's work under DirectDraw, as start-up installs it:
// WM_PAINT shows the last presented frame again, and the palette messages
// give the display the 8-bit palette back.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "media/draw_fixture.h"
#include "media/surface.h"
#include "platform/ddraw.h"
#include "platform/display.h"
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
