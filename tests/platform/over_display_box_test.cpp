// The message box drawn over a full-screen picture answers the mouse: the
// left button let go over the button it went down on answers as that button,
// from the game thread (the window thread taking the events) and from the
// window thread (the box taking them itself). The picture fills a screen
// larger than itself, so a click is mapped back as the picture is shown.
#include "platform/display_msgbox.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}

constexpr const char* kText = "リプレイファイルが破損しています";
constexpr const char* kCaption = "エラー";

class platform_OverDisplayBox : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4OverDisplayBox", &PlainProc, 0});
    hwnd_ = os::CreateWindow("Q4OverDisplayBox", "box", 0, 0, 0, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
    os::ShowWindow(hwnd_, SW_SHOW);
    os::DisplaySetFullScreen(true);
    std::vector<uint32_t> frame(640 * 480, 0x204060);
    os::DisplaySubmitFrame(frame.data(), 640 * 4, 640, 480, 32);
    os::DisplayPresentLatest();
    RECT client{};
    ASSERT_TRUE(os::GetClientRect(hwnd_, &client));
    picture_ = os::DisplayPictureRect(client.right, client.bottom, 640, 480);
    ASSERT_GT(picture_.right - picture_.left, 640) << "the screen shows the picture larger";
    os::SetOverDisplayBoxWaitsHeadless(true);
    // The box is answered by the test's clicks, each case ending it itself
    // when they miss: no responder answers it first.
    os::SetMessageBoxResponder(nullptr);
  }
  void TearDown() override {
    os::SetOverDisplayBoxWaitsHeadless(false);
    os::DisplaySetFullScreen(false);
    os::DisplayPresentLatest();
    os::DisplayClose();
    if (hwnd_) os::DestroyWindow(hwnd_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
  }
  // The first window dot that shows a picture dot.
  POINT Window(POINT p) const {
    const int64_t pw = picture_.right - picture_.left, ph = picture_.bottom - picture_.top;
    return POINT{int(picture_.left + (p.x * pw + 639) / 640), int(picture_.top + (p.y * ph + 479) / 480)};
  }
  // The left button goes down at `press` and comes up at `release` (picture dots).
  void Click(POINT press, POINT release) {
    const POINT a = Window(press), b = Window(release);
    os::InjectMouseMove(hwnd_, a.x, a.y);
    os::InjectMouseButton(hwnd_, 1, true, a.x, a.y);
    os::InjectMouseMove(hwnd_, b.x, b.y);
    os::InjectMouseButton(hwnd_, 1, false, b.x, b.y);
  }
  HWND hwnd_ = nullptr;
  RECT picture_{};
};

}  // namespace

TEST_F(platform_OverDisplayBox, AClickOnAButtonAnswersTheBox) {
  std::vector<uint32_t> scratch;
  std::vector<RECT> buttons;
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_OKCANCEL, &buttons);
  ASSERT_EQ(buttons.size(), 2u);
  const RECT ok = buttons[0], cancel = buttons[1];
  const POINT okMid{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2};
  const POINT okLast{ok.right - 1, ok.bottom - 1};
  const POINT cancelMid{(cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2};
  const POINT beside{ok.right, okMid.y};  // the gap between the buttons
  struct Case {
    const char* what;
    std::vector<std::pair<POINT, POINT>> clicks;  // press, release
    int answer;
  } const cases[] = {
      {"OK", {{okMid, okMid}}, IDOK},
      {"OK's last dot", {{okLast, okLast}}, IDOK},
      {"Cancel", {{cancelMid, cancelMid}}, IDCANCEL},
      // What answers nothing, followed by Cancel.
      {"the dot beside OK", {{beside, beside}, {cancelMid, cancelMid}}, IDCANCEL},
      {"OK pressed, let go beside it", {{okMid, beside}, {cancelMid, cancelMid}}, IDCANCEL},
      {"pressed beside, let go on OK", {{beside, okMid}, {cancelMid, cancelMid}}, IDCANCEL},
      {"OK pressed, let go on Cancel", {{okMid, cancelMid}, {cancelMid, cancelMid}}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On the game thread, with the window thread taking the events.
    const uint64_t before = os::DisplaySubmittedFrames();
    std::atomic<int> answer{0};
    std::thread game([&] { answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_OKCANCEL); });
    bool clicked = false;
    const DWORD start = os::timeGetTime();
    while (answer.load() == 0 && os::timeGetTime() - start < 20000) {
      if (!clicked && os::DisplaySubmittedFrames() > before) {
        for (const auto& [press, release] : c.clicks) Click(press, release);
        clicked = true;
      }
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
    if (answer.load() == 0) {
      // Unanswered: closed as a signal closes it, so that the test ends.
      ADD_FAILURE() << "the box took no click";
      os::InstallCloseSignals();
      ::raise(SIGTERM);
    }
    game.join();
    os::RemoveCloseSignals();
    EXPECT_EQ(answer.load(), c.answer);
  }
  // On the window thread, which takes the events itself while the box waits.
  Click(cancelMid, cancelMid);
  EXPECT_EQ(os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_OKCANCEL), IDCANCEL);
  Click(okMid, okMid);
  EXPECT_EQ(os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_OKCANCEL), IDOK);
}
