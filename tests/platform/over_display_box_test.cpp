// The message box drawn over a full-screen picture answers the mouse: the
// left button let go over the button it went down on answers as that button,
// from the game thread (the window thread taking the events) and from the
// window thread (the box taking them itself). The picture fills a screen
// larger than itself, so a click is mapped back as the picture is shown.
#include "platform/display_msgbox.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "box_keys.h"
#include "dialog_input.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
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
    os::ReleaseAllKeys();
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

namespace {

// Pumps the window thread's messages (this thread's) until `done`, 20 s at
// most, which only a box that never reacts reaches.
bool PumpUntil(const std::function<bool()>& done) {
  const DWORD start = os::timeGetTime();
  while (!done()) {
    if (os::timeGetTime() - start >= 20000) return false;
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    os::Sleep(1);
  }
  return true;
}

// The answer of the box on the `game` thread, this thread pumping until it
// comes; a box that takes no `what` (click, key) and so never answers is
// closed as a signal closes it, so that the test ends, failing.
int AwaitAnswer(std::thread& game, const std::atomic<int>& answer, const char* what) {
  if (!PumpUntil([&] { return answer.load() != 0; })) {
    ADD_FAILURE() << "the box took no " << what;
    os::InstallCloseSignals();
    ::raise(SIGTERM);
  }
  game.join();
  os::RemoveCloseSignals();
  return answer.load();
}

// Pumps the window thread's messages for `ms` milliseconds.
void PumpFor(DWORD ms) {
  const DWORD start = os::timeGetTime();
  PumpUntil([&] { return os::timeGetTime() - start >= ms; });
}

// The frame of the fixture with the box drawn over it, with the button of
// index `pressed` held down (-1: none) and the focus on `focused`.
std::vector<uint32_t> Boxed(UINT type, int pressed, int focused = 0) {
  std::vector<uint32_t> frame(640 * 480, 0x204060);
  os::DrawMessageBoxPicture(frame, 640, 480, kText, kCaption, type, nullptr, pressed, focused);
  return frame;
}

bool Shows(const std::vector<uint32_t>& expected) {
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  return os::DisplayReadFrame(frame, &w, &h) && frame == expected;
}

// A button as the frame on show draws it, told by hand from the colours of
// its edges and face (0x00RRGGBB): 0 raised (light top and left edges, dark
// bottom and right ones with a grey line inside them, the face 0xD4D0C8), 1
// sunken (dark top and left edges with a grey line inside them, light bottom
// and right ones, the darker face 0xC0BCB4), 2 neither.
int DrawnAs(const RECT& b) {
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  if (!os::DisplayReadFrame(frame, &w, &h) || w != 640 || h != 480) return 2;
  auto at = [&](int x, int y) { return frame[size_t(y) * 640 + size_t(x)] & 0xFFFFFFu; };
  const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
  const uint32_t left = at(b.left, my), top = at(mx, b.top), right = at(b.right - 1, my), bottom = at(mx, b.bottom - 1);
  const uint32_t face = at(b.left + 2, b.top + 2);
  if (left == 0xFFFFFF && top == 0xFFFFFF && right == 0x404040 && bottom == 0x404040 &&
      at(b.right - 2, my) == 0x808080 && at(mx, b.bottom - 2) == 0x808080 && face == 0xD4D0C8)
    return 0;
  if (left == 0x404040 && top == 0x404040 && right == 0xFFFFFF && bottom == 0xFFFFFF &&
      at(b.left + 1, my) == 0x808080 && at(mx, b.top + 1) == 0x808080 && face == 0xC0BCB4)
    return 1;
  return 2;
}

// Whether the frame on show has the focus on button `focused` alone: its
// dotted frame 3 dots inside the edges begins with a black dot at the top
// left, where another button shows its face.
bool FocusOn(const std::vector<RECT>& buttons, int focused) {
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  if (!os::DisplayReadFrame(frame, &w, &h) || w != 640 || h != 480) return false;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const uint32_t dot = frame[size_t(buttons[i].top + 3) * 640 + size_t(buttons[i].left + 3)] & 0xFFFFFFu;
    if (dot != (int(i) == focused ? 0x000000u : 0xD4D0C8u)) return false;
  }
  return true;
}

}  // namespace

namespace {

POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

// Each row: the box's kind, the clicks (press, release), and the answer.
// A click that answers nothing is followed by one that answers otherwise,
// so that a wrong answer to the first shows.
TEST_F(platform_OverDisplayBox, AClickOnAButtonAnswersTheBox) {
  std::vector<uint32_t> scratch;
  std::vector<RECT> buttons, yesNo;
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_OKCANCEL, &buttons);
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_YESNO, &yesNo);
  ASSERT_EQ(buttons.size(), 2u);
  ASSERT_EQ(yesNo.size(), 2u);
  const RECT ok = buttons[0], cancel = buttons[1];
  const POINT okMid = Middle(ok);
  const POINT okLast{ok.right - 1, ok.bottom - 1};
  const POINT cancelMid = Middle(cancel);
  const POINT beside{ok.right, okMid.y};  // the gap between the buttons
  const POINT yes = Middle(yesNo[0]), no = Middle(yesNo[1]);
  struct Case {
    const char* what;
    UINT type;
    std::vector<std::pair<POINT, POINT>> clicks;  // press, release
    int answer;
  } const cases[] = {
      {"OK", MB_OKCANCEL, {{okMid, okMid}}, IDOK},
      {"OK's last dot", MB_OKCANCEL, {{okLast, okLast}}, IDOK},
      {"Cancel", MB_OKCANCEL, {{cancelMid, cancelMid}}, IDCANCEL},
      {"はい", MB_YESNO, {{yes, yes}}, IDYES},
      {"いいえ", MB_YESNO, {{no, no}}, IDNO},
      // What answers nothing, followed by another button.
      {"the dot beside OK", MB_OKCANCEL, {{beside, beside}, {cancelMid, cancelMid}}, IDCANCEL},
      {"OK pressed, let go beside it", MB_OKCANCEL, {{okMid, beside}, {cancelMid, cancelMid}}, IDCANCEL},
      {"pressed beside, let go on OK", MB_OKCANCEL, {{beside, okMid}, {cancelMid, cancelMid}}, IDCANCEL},
      {"OK pressed, let go on Cancel", MB_OKCANCEL, {{okMid, cancelMid}, {okMid, okMid}}, IDOK},
      {"Cancel pressed, let go on OK", MB_OKCANCEL, {{cancelMid, okMid}, {cancelMid, cancelMid}}, IDCANCEL},
      {"はい pressed, let go on いいえ", MB_YESNO, {{yes, no}, {yes, yes}}, IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On the game thread, with the window thread taking the events.
    const uint64_t before = os::DisplaySubmittedFrames();
    std::atomic<int> answer{0};
    std::thread game([&] { answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, c.type); });
    bool clicked = false;
    const DWORD start = os::timeGetTime();
    while (answer.load() == 0 && os::timeGetTime() - start < 20000) {
      if (!clicked && os::DisplaySubmittedFrames() > before) {
        // The box reads the last press and release it finds: a press on a
        // button is let go once the box shows it pressed, and the next click
        // waits until the box shows the release (no button pressed), so
        // that no click of a row is lost to the next.
        const std::vector<RECT>& boxButtons = c.type == MB_YESNO ? yesNo : buttons;
        for (const auto& [press, release] : c.clicks) {
          int on = -1;
          for (size_t i = 0; i < boxButtons.size(); ++i)
            if (press.x >= boxButtons[i].left && press.x < boxButtons[i].right && press.y >= boxButtons[i].top &&
                press.y < boxButtons[i].bottom)
              on = int(i);
          if (on < 0) {
            Click(press, release);
            continue;
          }
          const POINT a = Window(press), b = Window(release);
          os::InjectMouseMove(hwnd_, a.x, a.y);
          os::InjectMouseButton(hwnd_, 1, true, a.x, a.y);
          EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0 || Shows(Boxed(c.type, on, on)); }));
          os::InjectMouseMove(hwnd_, b.x, b.y);
          os::InjectMouseButton(hwnd_, 1, false, b.x, b.y);
          EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0 || Shows(Boxed(c.type, -1, on)); }));
        }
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


// A button held down by the left button is drawn pressed while the pointer
// is over it: off it, it is drawn as it was, and back on it pressed again.
// Let go off it, the box gives no answer. A press takes the focus. Pressed
// and raised are told from the frame by hand, not only by the pictures the
// box's own drawing makes.
TEST_F(platform_OverDisplayBox, AButtonHeldDownIsDrawnPressed) {
  std::vector<RECT> buttons;
  std::vector<uint32_t> scratch;
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_OKCANCEL, &buttons);
  ASSERT_EQ(buttons.size(), 2u);
  const std::vector<uint32_t> plain = Boxed(MB_OKCANCEL, -1), okPressed = Boxed(MB_OKCANCEL, 0),
                              cancelPressed = Boxed(MB_OKCANCEL, 1, 1);
  // The buttons as drawn: OK, Cancel.
  auto drawn = [&] { return std::pair{DrawnAs(buttons[0]), DrawnAs(buttons[1])}; };
  ASSERT_NE(plain, okPressed);
  ASSERT_NE(okPressed, cancelPressed);
  const POINT ok = Middle(buttons[0]), cancel = Middle(buttons[1]), beside{buttons[0].right, ok.y};
  auto move = [&](POINT p) {
    const POINT a = Window(p);
    os::InjectMouseMove(hwnd_, a.x, a.y);
  };
  auto button = [&](POINT p, bool down) {
    const POINT a = Window(p);
    os::InjectMouseMove(hwnd_, a.x, a.y);
    os::InjectMouseButton(hwnd_, 1, down, a.x, a.y);
  };
  std::atomic<int> answer{0};
  std::thread game([&] { answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_OKCANCEL); });
  EXPECT_TRUE(PumpUntil([&] { return Shows(plain); }));
  EXPECT_EQ(drawn(), std::pair(0, 0));
  button(ok, true);
  EXPECT_TRUE(PumpUntil([&] { return Shows(okPressed); })) << "pressed on OK";
  EXPECT_EQ(drawn(), std::pair(1, 0));
  move(beside);
  EXPECT_TRUE(PumpUntil([&] { return Shows(plain); })) << "moved off OK";
  EXPECT_EQ(drawn(), std::pair(0, 0));
  move(cancel);  // another button: still none pressed
  move(ok);
  EXPECT_TRUE(PumpUntil([&] { return Shows(okPressed); })) << "back on OK";
  EXPECT_EQ(drawn(), std::pair(1, 0));
  button(beside, false);
  EXPECT_TRUE(PumpUntil([&] { return Shows(plain); })) << "let go beside OK";
  button(cancel, true);
  EXPECT_TRUE(PumpUntil([&] { return Shows(cancelPressed); })) << "pressed on Cancel";
  EXPECT_EQ(drawn(), std::pair(0, 1));
  EXPECT_TRUE(FocusOn(buttons, 1));
  EXPECT_EQ(answer.load(), 0);
  button(cancel, false);
  EXPECT_EQ(AwaitAnswer(game, answer, "click"), IDCANCEL);
}

// Keys, as a person presses them: Left and Right, Tab and Shift+Tab move the
// focus round the buttons (its dotted frame told from the frame by hand),
// Enter and Space answer as the focused one, Escape as the close box. On the
// game thread, the keys pressed once the box is on show; on the window
// thread, pressed before it comes up and taken as it waits.
TEST_F(platform_OverDisplayBox, KeysMoveTheFocusAndEnterAnswersIt) {
  for (const q4test::BoxKeys& row : q4test::BoxKeyRows()) {
    SCOPED_TRACE(row.what);
    std::vector<RECT> buttons;
    std::vector<uint32_t> scratch;
    os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, row.type, &buttons);
    const uint64_t before = os::DisplaySubmittedFrames();
    std::atomic<int> answer{0};
    std::thread game([&] { answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, row.type); });
    EXPECT_TRUE(PumpUntil([&] { return os::DisplaySubmittedFrames() > before; }));
    EXPECT_TRUE(FocusOn(buttons, 0));
    for (size_t i = 0; i + 1 < row.keys.size(); ++i) q4test::PressBoxKey(row.keys[i]);
    // Before Enter or Space, the focus shows on the button it answers.
    const int last = row.keys.back();
    if (last == 0x0D || last == 0x20) {
      const int focus = q4test::ButtonIndex(row.type, row.answer);
      EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0 || FocusOn(buttons, focus); }));
      EXPECT_EQ(answer.load(), 0);
    }
    q4test::PressBoxKey(last);
    EXPECT_EQ(AwaitAnswer(game, answer, "key"), row.answer);
  }
  // On the window thread.
  q4test::Key(0x27);
  q4test::Key(0x0D);
  EXPECT_EQ(os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_YESNO), IDNO);
}

namespace {

// The thread a close of the main window ends with WM_QUIT, as the program's
// close ends its game thread.
std::atomic<DWORD> g_endedByClose{0};
std::atomic<int> g_closes{0};

LRESULT ClosingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    if (const DWORD t = g_endedByClose.load()) os::PostThreadMessage(t, WM_QUIT, 0, 0);
    return 0;
  }
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// The close box of the main window (Alt+F4, the window manager's close)
// while the box waits answers it as its close box would, as a signal does:
// on the game thread, which the close ends with WM_QUIT, and on the window
// thread, where the close waits in the queue. The close stays there for the
// loop that takes it once the box is answered. A click on OK that follows
// the close is not taken for the answer.
TEST_F(platform_OverDisplayBox, ACloseOfTheMainWindowAnswersTheBox) {
  os::SetWindowProc(hwnd_, &ClosingProc);
  std::vector<RECT> buttons;
  std::vector<uint32_t> scratch;
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_OKCANCEL, &buttons);
  ASSERT_EQ(buttons.size(), 2u);
  const POINT ok = Middle(buttons[0]);
  for (const UINT type : {UINT(MB_OKCANCEL), UINT(MB_YESNO)}) {
    SCOPED_TRACE(type);
    const int closed = os::CloseAnswer(type);
    {
      SCOPED_TRACE("on the game thread");
      const uint64_t before = os::DisplaySubmittedFrames();
      std::atomic<int> answer{0};
      std::atomic<bool> quitLeft{false};
      std::thread game([&] {
        os::MSG m;
        os::PeekMessage(&m, nullptr, 0, 0, os::PM_NOREMOVE);  // the thread's queue
        g_endedByClose.store(os::GetCurrentThreadId());
        answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, type);
        quitLeft = os::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, os::PM_REMOVE);
      });
      EXPECT_TRUE(PumpUntil([&] { return os::DisplaySubmittedFrames() > before && g_endedByClose.load() != 0; }));
      const int closes = g_closes.load();
      os::InjectCloseBox(hwnd_);
      EXPECT_TRUE(PumpUntil([&] { return g_closes.load() > closes; }));
      Click(ok, ok);  // answers OK unless the close did first
      if (!PumpUntil([&] { return answer.load() != 0; })) {
        ADD_FAILURE() << "the box heard nothing";
        os::InstallCloseSignals();
        ::raise(SIGTERM);
      }
      game.join();
      g_endedByClose.store(0);
      os::RemoveCloseSignals();
      EXPECT_EQ(answer.load(), closed);
      EXPECT_TRUE(quitLeft.load());
    }
    {
      SCOPED_TRACE("on the window thread");
      os::InjectCloseBox(hwnd_);
      Click(ok, ok);
      EXPECT_EQ(os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, type), closed);
      os::MSG m;
      EXPECT_TRUE(os::PeekMessage(&m, hwnd_, WM_CLOSE, WM_CLOSE, os::PM_REMOVE));
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
      }
    }
  }
}

namespace {

// The keys the main window heard pressed (WM_KEYDOWN, repeats too).
std::vector<int> g_mainKeys;

LRESULT KeyNotingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN) g_mainKeys.push_back(int(wParam));
  return msg == WM_CLOSE ? 0 : os::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// A key that answered the box is the box's until it is let go: held on, its
// repeats reach the main window no more than its press did, and the game,
// reading the key state, does not see it held (Space would pause the game,
// Escape's repeats close it). Let go, a fresh press reaches the main window
// again. Space answers as it is let go, the button drawn pressed while it is
// held. On the game thread, the window thread taking the events.
TEST_F(platform_OverDisplayBox, AKeyThatAnsweredTheBoxActsNowhereAfter) {
  os::SetWindowProc(hwnd_, &KeyNotingProc);
  std::vector<RECT> buttons;
  std::vector<uint32_t> scratch;
  os::DrawMessageBoxPicture(scratch, 640, 480, kText, kCaption, MB_YESNO, &buttons);
  ASSERT_EQ(buttons.size(), 2u);
  struct Case {
    int vk;
    int answer;
  } const cases[] = {{0x20, IDYES}, {0x0D, IDYES}, {0x1B, IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    const uint64_t before = os::DisplaySubmittedFrames();
    std::atomic<int> answer{0};
    std::thread game([&] { answer = os::ShowMessageBoxOverDisplay(hwnd_, kText, kCaption, MB_YESNO); });
    EXPECT_TRUE(PumpUntil([&] { return os::DisplaySubmittedFrames() > before; }));
    g_mainKeys.clear();
    os::InjectKey(c.vk, true);
    if (c.vk == 0x20) {
      // Held: the first button drawn pressed, and no answer yet.
      EXPECT_TRUE(PumpUntil([&] { return DrawnAs(buttons[0]) == 1; }));
      EXPECT_EQ(answer.load(), 0);
      os::InjectKey(c.vk, false);
    }
    EXPECT_EQ(AwaitAnswer(game, answer, "key"), c.answer);
    if (c.vk != 0x20) {
      // Held on, as a person holds it: its repeats.
      for (int i = 0; i < 3; ++i) os::InjectKey(c.vk, true);
      PumpFor(50);
      EXPECT_GE(os::GetAsyncKeyState(c.vk), 0) << "held for the game";
      os::InjectKey(c.vk, false);
    }
    PumpFor(50);
    EXPECT_TRUE(g_mainKeys.empty());
    q4test::Key(c.vk);
    EXPECT_TRUE(PumpUntil([] { return !g_mainKeys.empty(); })) << "the window hears keys again";
    EXPECT_EQ(g_mainKeys, std::vector<int>{c.vk});
  }
}
