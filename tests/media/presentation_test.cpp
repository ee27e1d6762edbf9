// Where the presented picture lands in the main window on each back-end: a
// full-screen start covers the display; in a window of any size, both
// back-ends present the whole back buffer into the whole client area.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/draw_state.h"
#include "d3d_fixture.h"
#include "platform/messages.h"
#include "platform/window.h"

using namespace q4test;

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The two halves of the frame: palette numbers and their colours.
constexpr int32_t kLeft = 10, kRight = 200;
constexpr uint32_t kLeftRgb = 0x0AF505, kRightRgb = 0xC83764;

class media_Presentation : public D3DDrawTest {
 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    os::RegisterClass(os::WNDCLASS{"Q4Presentation", &PlainProc, 0});
    hwnd_ = os::CreateWindow("Q4Presentation", "presentation", 0, 0, 0, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
    if (!os::DisplayWindow()) GTEST_SKIP() << "no SDL video driver here";
    os::ShowWindow(hwnd_, SW_SHOW);
  }
  void TearDown() override {
    DDEnd();
    os::DisplayPresentLatest();
    os::DisplayClose();
    if (hwnd_) os::DestroyWindow(hwnd_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    D3DDrawTest::TearDown();
  }

  // The drawing layer on the main window at 32 bits.
  void OpenOnWindow(bool d3d, bool window) {
    os::SetTestDesktopBpp(32);
    ASSERT_TRUE(DDInit(d3d ? 1 : 0, hwnd_, 640, 480, 32, 0, window ? 1 : 0, 1, 60, 0, table_.data(), descs_.data(),
                       int32_t(table_.size())));
  }

  // A frame of two halves presented as the frame step presents it, shown by
  // the window thread and read back from the window.
  void PresentAndRead() {
    DDFillRect(&BackBuffer, 0, 0, 320, 480, kLeft);
    DDFillRect(&BackBuffer, 320, 0, 320, 480, kRight);
    if (lpDTCon) {
      ASSERT_EQ(DDFlip(60, 0, 0), 1);
    } else if (g_DDWindowMode.load() == 0) {
      ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    } else {
      // The client rectangle on the desktop, as the main window's procedure
      // keeps it at each move and size.
      RECT rc{};
      ASSERT_TRUE(os::GetClientRect(hwnd_, &rc));
      POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
      os::ClientToScreen(hwnd_, &tl);
      os::ClientToScreen(hwnd_, &br);
      rc = RECT{tl.x, tl.y, br.x, br.y};
      ASSERT_EQ(PrimarySD.lpDDData->lpSurface->Blt(&rc, BackBuffer.lpDDData->lpSurface, nullptr, DDBLT_WAIT, nullptr),
                DD_OK);
    }
    ASSERT_TRUE(os::DisplayPresentLatest());
    ASSERT_TRUE(os::DisplayReadWindow(window_, &w_, &h_));
  }
  uint32_t At(int x, int y) const { return window_[size_t(y) * size_t(w_) + size_t(x)]; }

  // The window is w x h and shows the frame in r: its halves meet where the
  // window's dot first takes the frame's column 320, and black lies around.
  void ExpectPicture(int w, int h, const RECT& r) {
    ASSERT_EQ(w_, w);
    ASSERT_EQ(h_, h);
    const int rw = r.right - r.left;
    const int half = r.left + (320 * rw + 639) / 640;  // the first window column of the right half
    for (int y : {int(r.top), int(r.top + r.bottom) / 2, int(r.bottom - 1)}) {
      SCOPED_TRACE(y);
      EXPECT_EQ(At(r.left, y), kLeftRgb);
      EXPECT_EQ(At(half - 1, y), kLeftRgb);
      EXPECT_EQ(At(half, y), kRightRgb);
      EXPECT_EQ(At(r.right - 1, y), kRightRgb);
      if (r.left > 0) { EXPECT_EQ(At(r.left - 1, y), 0u); }
      if (r.right < w) { EXPECT_EQ(At(r.right, y), 0u); }
    }
    if (r.top > 0) { EXPECT_EQ(At(r.left, r.top - 1), 0u); }
    if (r.bottom < h) { EXPECT_EQ(At(r.left, r.bottom), 0u); }
  }

  HWND hwnd_ = nullptr;
  std::vector<uint32_t> window_;
  int w_ = 0, h_ = 0;
};

}  // namespace

TEST_F(media_Presentation, AFullScreenStartCoversTheDisplay) {
  // The display in its own shape: the picture as large as it fits, in the middle.
  const RECT desktop = os::GetDesktopRect();
  const int dw = desktop.right - desktop.left, dh = desktop.bottom - desktop.top;
  const int pw = dw * 3 >= dh * 4 ? dh * 4 / 3 : dw, ph = dw * 3 >= dh * 4 ? dh : dw * 3 / 4;
  const RECT fit{(dw - pw) / 2, (dh - ph) / 2, (dw - pw) / 2 + pw, (dh - ph) / 2 + ph};
  for (bool d3d : {true, false}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OpenOnWindow(d3d, false);
    PresentAndRead();
    ExpectPicture(dw, dh, fit);
    DDEnd();
    // Back in a window, the window is the picture's size again.
    OpenOnWindow(d3d, true);
    PresentAndRead();
    ExpectPicture(640, 480, RECT{0, 0, 640, 480});
    DDEnd();
  }
}

// A window the player gave another size (a resizable Direct3D window, or a
// window kept larger in Window.dat) shows the whole back buffer over the
// whole client area on both back-ends, whatever the window's shape; what
// DD_VideoStretch says plays no part in it.
TEST_F(media_Presentation, AResizedWindowShowsThePictureOverItsWholeClientArea) {
  for (bool d3d : {true, false})
    for (auto [w, h] : {std::pair{1000, 700}, std::pair{1280, 480}, std::pair{320, 200}, std::pair{1280, 960}})
      for (int stretch : {0, 1}) {
        SCOPED_TRACE(testing::Message() << (d3d ? "Direct3D " : "DirectDraw ") << w << "x" << h << " DD_VideoStretch "
                                        << stretch);
        g_bDDVideoStretch.store(stretch);
        OpenOnWindow(d3d, true);
        ASSERT_TRUE(os::SetClientSize(hwnd_, w, h));
        PresentAndRead();
        ExpectPicture(w, h, RECT{0, 0, w, h});
        DDEnd();
        ASSERT_TRUE(os::SetClientSize(hwnd_, 640, 480));
      }
  g_bDDVideoStretch.store(0);
}
