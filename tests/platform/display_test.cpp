// The display host shows the frame through the window's own surface: 1:1
// as the frame is, at a whole multiple as blocks of dots, stretched to the
// window keeping its shape, and over the whole screen; black around it.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}

class platform_DisplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4DisplayWindow", &PlainProc, 0});
    hwnd_ = os::CreateWindow("Q4DisplayWindow", "display", 0, 0, 0, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
    os::ShowWindow(hwnd_, SW_SHOW);
    // A 640 x 480 frame whose every dot tells where it is.
    frame_.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) frame_[size_t(y) * 640 + x] = uint32_t(x) << 12 | uint32_t(y) | 0xFF000000u;
  }
  void TearDown() override {
    os::DisplaySetStretch(false);
    os::DisplaySetFullScreen(false);
    os::DisplayPresentLatest();
    os::DisplayClose();
    if (hwnd_) os::DestroyWindow(hwnd_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
  }
  // Submits the frame, shows it and reads the window back.
  void Show() {
    os::DisplaySubmitFrame(frame_.data(), 640 * 4, 640, 480, 32);
    ASSERT_TRUE(os::DisplayPresentLatest());
    ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
  }
  uint32_t At(int x, int y) const { return window_[size_t(y) * w_ + x]; }
  static uint32_t Dot(int x, int y) { return uint32_t(x) << 12 | uint32_t(y); }
  HWND hwnd_ = nullptr;
  std::vector<uint32_t> frame_, window_;
  int w_ = 0, h_ = 0;
};

}  // namespace

TEST_F(platform_DisplayWindow, OneToOneTheWindowShowsTheFrameAsItIs) {
  Show();
  ASSERT_EQ(w_, 640);
  ASSERT_EQ(h_, 480);
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  EXPECT_EQ(window_, shown);  // the fourth byte does not show
  EXPECT_EQ(At(639, 479), Dot(639, 479));
  // An 8-bit frame through the palette.
  std::vector<uint8_t> indexed(640 * 480, 3);
  PALETTEENTRY colour{10, 20, 30, 0};
  os::DisplaySetPalette(3, 1, &colour);
  os::DisplaySubmitFrame(indexed.data(), 640, 640, 480, 8);
  ASSERT_TRUE(os::DisplayPresentLatest());
  ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
  EXPECT_EQ(At(320, 240), 0x0A141Eu);
}

TEST_F(platform_DisplayWindow, LargerWindowsShowWholeMultiplesOrStretch) {
  // Twice the size: each dot a 2 x 2 block.
  ASSERT_TRUE(os::SetClientSize(hwnd_, 1280, 960));
  Show();
  ASSERT_EQ(w_, 1280);
  ASSERT_EQ(h_, 960);
  for (int y : {0, 1, 477 * 2, 477 * 2 + 1})
    for (int x : {0, 1, 10, 11, 1279})
      ASSERT_EQ(At(x, y), Dot(x / 2, y / 2)) << x << "," << y;

  // Not a whole multiple: shown 1:1 in the middle, black around it.
  ASSERT_TRUE(os::SetClientSize(hwnd_, 1000, 700));
  Show();
  ASSERT_EQ(w_, 1000);
  EXPECT_EQ(At(0, 0), 0u);
  EXPECT_EQ(At(179, 300), 0u);
  EXPECT_EQ(At(180, 110), Dot(0, 0));
  EXPECT_EQ(At(819, 589), Dot(639, 479));
  EXPECT_EQ(At(820, 589), 0u);

  // Stretched: the height decides (700 / 480 < 1000 / 640), 933 x 700 in
  // the middle, each window dot from the nearest frame dot.
  os::DisplaySetStretch(true);
  ASSERT_TRUE(os::DisplayPresentLatest());  // a new way of showing shows again
  ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
  const RECT r = os::DisplayPictureRect(1000, 700, 640, 480, true);
  ASSERT_EQ(r.left, 33);
  ASSERT_EQ(r.right - r.left, 933);
  EXPECT_EQ(At(32, 350), 0u);
  EXPECT_EQ(At(966, 350), 0u);
  for (int y : {0, 1, 350, 699})
    for (int x : {0, 1, 2, 500, 932})
      ASSERT_EQ(At(33 + x, y), Dot(int(int64_t(x) * 640 / 933), int(int64_t(y) * 480 / 700))) << x << "," << y;
}

TEST_F(platform_DisplayWindow, FullScreenFillsTheScreen) {
  os::DisplaySetFullScreen(true);
  Show();
  ASSERT_GT(w_, 0);
  const RECT r = os::DisplayPictureRect(w_, h_, 640, 480, true);
  EXPECT_EQ(At(r.left, r.top), Dot(0, 0));
  EXPECT_EQ(At(r.right - 1, r.bottom - 1), Dot(639, 479));
  if (r.left > 0) {
    EXPECT_EQ(At(r.left - 1, r.top), 0u);
  }
  if (r.top > 0) {
    EXPECT_EQ(At(r.left, r.top - 1), 0u);
  }
  // Back in the window: 640 x 480 again.
  os::DisplaySetFullScreen(false);
  Show();
  EXPECT_EQ(w_, 640);
  EXPECT_EQ(h_, 480);
}
