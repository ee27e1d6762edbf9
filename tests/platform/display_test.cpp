// The display host shows the frame through the window's own surface: 1:1
// as the frame is, over the whole client area of a window of another size,
// and over the whole screen in its own shape with black around it.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <utility>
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

// A window of another size shows the whole picture over its whole client
// area, whatever its shape, each window dot from the nearest frame dot.
TEST_F(platform_DisplayWindow, ALargerOrSmallerWindowShowsThePictureOverItsWholeClientArea) {
  for (auto [w, h] : {std::pair{1280, 960}, std::pair{1000, 700}, std::pair{1280, 480}, std::pair{320, 200}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ASSERT_TRUE(os::SetClientSize(hwnd_, w, h));
    Show();
    ASSERT_EQ(w_, w);
    ASSERT_EQ(h_, h);
    for (int y : {0, 1, h / 2, h - 1})
      for (int x : {0, 1, 2, w / 2, w - 1})
        ASSERT_EQ(At(x, y), Dot(int(int64_t(x) * 640 / w), int(int64_t(y) * 480 / h))) << x << "," << y;
  }
}

TEST_F(platform_DisplayWindow, FullScreenFillsTheScreen) {
  os::DisplaySetFullScreen(true);
  Show();
  ASSERT_GT(w_, 0);
  const RECT r = os::DisplayPictureRect(w_, h_, 640, 480);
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
