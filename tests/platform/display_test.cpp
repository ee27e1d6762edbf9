// The display host shows the frame through the window's own surface: 1:1
// as the frame is, over the whole client area of a window of another size,
// and over the whole screen in its own shape with black around it.
#include "platform/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "no_memory.h"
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

// No memory for a larger frame: its submission fails and the frame held
// stays as it was, size and dots, so the next repaint shows the last frame
// whole (the larger size published over the smaller buffer had it read past
// its end). Run in a process of its own: the address space is capped.
TEST_F(platform_DisplayWindow, DISABLED_AFrameThatFindsNoMemoryLeavesTheLastOneWhole) {
  Show();
  std::vector<uint32_t> larger(size_t(4096) * 4096, 0x00123456u);
  long pages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    statm >> pages;
  }
  ASSERT_GT(pages, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  rlimit capped = saved;
  capped.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(16) << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
  bool refused = false;
  try {
    os::DisplaySubmitFrame(larger.data(), 4096 * 4, 4096, 4096, 32);
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &saved), 0);
  ASSERT_TRUE(refused) << "the larger frame found memory: nothing was tried";
  std::vector<uint32_t> held;
  int w = 0, h = 0;
  ASSERT_TRUE(os::DisplayReadFrame(held, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_EQ(held.size(), frame_.size());
  EXPECT_EQ(held[size_t(479) * 640 + 639], Dot(639, 479));
  os::DisplayInvalidate();
  ASSERT_TRUE(os::DisplayPresentLatest());
  ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
  EXPECT_EQ(window_, held);
}

TEST(platform_Display, AFrameThatFindsNoMemoryLeavesTheLastOneWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  std::string output;
  EXPECT_TRUE(q4test::RunTestInChild("platform_DisplayWindow.DISABLED_AFrameThatFindsNoMemoryLeavesTheLastOneWhole",
                                     &output))
      << output;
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

// A window made taller or shorter, its width unchanged, is shown anew over
// its whole client area at once, with no new frame: the old picture must not
// stay in the rows it had.
TEST_F(platform_DisplayWindow, AWindowOfANewHeightIsShownAnewWithoutANewFrame) {
  Show();
  for (auto [w, h] : {std::pair{640, 960}, std::pair{640, 240}, std::pair{640, 480}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ASSERT_TRUE(os::SetClientSize(hwnd_, w, h));
    ASSERT_TRUE(os::DisplayPresentLatest());
    ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
    ASSERT_EQ(w_, w);
    ASSERT_EQ(h_, h);
    for (int y : {0, 1, h / 2, h - 2, h - 1})
      for (int x : {0, 320, 639}) ASSERT_EQ(At(x, y), Dot(x, int(int64_t(y) * 480 / h))) << x << "," << y;
  }
}

// Full screen: the picture as large as it fits in its own 4:3 shape, in the
// middle of the screen, black around it. The figures are worked by hand.
TEST_F(platform_DisplayWindow, FullScreenFillsTheScreen) {
  using Box = std::vector<LONG>;  // left, top, right, bottom
  struct Screen {
    int w, h;
    Box picture;
  } const screens[] = {
      {1024, 768, {0, 0, 1024, 768}},     // the same shape: all of it (the dummy driver's screen)
      {1280, 1024, {0, 32, 1280, 992}},   // 960 high, 32 above and below
      {1920, 1080, {240, 0, 1680, 1080}},  // 1440 wide, 240 each side
      {1366, 768, {171, 0, 1195, 768}},   // 1024 wide, 342 shared out
      {800, 1280, {0, 340, 800, 940}},    // upright: 600 high
      {641, 480, {0, 0, 640, 480}},       // one dot too wide: 640 x 480 at the left
  };
  auto box = [](const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; };
  os::DisplaySetFullScreen(true);
  for (const Screen& s : screens) EXPECT_EQ(box(os::DisplayShownRect(s.w, s.h)), s.picture) << s.w << "x" << s.h;
  // The screen of this run: a frame with no black dot, so that where it
  // lands can be read from the window.
  for (uint32_t& dot : frame_) dot |= 0x800000u;
  Show();
  ASSERT_GT(w_, 0);
  LONG left = w_, top = h_, right = 0, bottom = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (At(x, y) != 0) {
        left = std::min<LONG>(left, x), top = std::min<LONG>(top, y);
        right = std::max<LONG>(right, x + 1), bottom = std::max<LONG>(bottom, y + 1);
      }
  const Box shown{left, top, right, bottom};
  SCOPED_TRACE(testing::Message() << "screen " << w_ << "x" << h_);
  for (const Screen& s : screens) {
    if (s.w == w_ && s.h == h_) {
      EXPECT_EQ(shown, s.picture);
    }
  }
  // On any screen: 4:3 to the dot, touching two opposite edges, centred.
  const LONG pw = right - left, ph = bottom - top;
  EXPECT_LE(std::abs(pw * 3 - ph * 4), 4) << pw << "x" << ph;
  EXPECT_TRUE((left == 0 && right == w_) || (top == 0 && bottom == h_));
  EXPECT_LE(std::abs(left - (w_ - right)), 1);
  EXPECT_LE(std::abs(top - (h_ - bottom)), 1);
  EXPECT_EQ(At(left, top), Dot(0, 0) | 0x800000u);
  EXPECT_EQ(At(right - 1, bottom - 1), Dot(639, 479) | 0x800000u);
  // Back in the window: 640 x 480 again.
  os::DisplaySetFullScreen(false);
  Show();
  EXPECT_EQ(w_, 640);
  EXPECT_EQ(h_, 480);
}

// The display server keeps no window contents: a window that was covered,
// iconified or dragged off the screen comes back blank and is told to be
// drawn again. The window's last picture comes back, with what is drawn over
// it (a dialog), on an expose, a show or a restore, though no new frame came
// and the window procedure leaves WM_PAINT alone; in a window and in full
// screen.
TEST_F(platform_DisplayWindow, AnExposedShownOrRestoredWindowShowsItsLastPictureAgain) {
  SDL_Window* sdl = os::GetSdlWindow(hwnd_);
  ASSERT_NE(sdl, nullptr);
  // A dialog: a white box over the picture.
  auto dialog = [](uint32_t* px, int w, int h) {
    for (int y = 100; y < 200 && y < h; ++y)
      for (int x = 200; x < 400 && x < w; ++x) px[size_t(y) * w + x] = 0xFFFFFFu;
  };
  const Uint8 events[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED};
  for (bool full : {false, true})
    for (bool withDialog : {false, true})
      for (Uint8 event : events) {
        SCOPED_TRACE(testing::Message() << (full ? "full screen" : "window") << (withDialog ? ", a dialog" : "")
                                        << ", window event " << int(event));
        os::DisplaySetFullScreen(full);
        os::DisplaySetOverlay(withDialog ? std::function<void(uint32_t*, int, int)>(dialog) : nullptr);
        os::MSG m;
        // Into full screen and out of it the window is resized: its events are taken first.
        Show();
        while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
        Show();
        const std::vector<uint32_t> shown = window_;
        ASSERT_FALSE(os::DisplayPresentLatest());  // nothing new
        // The server lost the contents.
        SDL_Surface* surface = SDL_GetWindowSurface(sdl);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
        ASSERT_NE(window_, shown);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl);
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
        ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
        EXPECT_TRUE(window_ == shown);
        if (withDialog) {
          // The dialog is there, over the picture.
          const RECT r = os::DisplayShownRect(w_, h_);
          const int x = r.left + 300 * (r.right - r.left) / 640, y = r.top + 150 * (r.bottom - r.top) / 480;
          EXPECT_EQ(At(x, y), 0xFFFFFFu);
        }
      }
  os::DisplaySetOverlay(nullptr);
}
