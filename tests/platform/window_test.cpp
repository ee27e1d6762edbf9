// The SDL main window headless: the messages its events become, activation on
// show, waking the window thread, and message boxes raised on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/messages.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/test_script.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "datagram_endpoint.h"

namespace {

struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;  // window thread only

LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(Seen{msg, wParam, lParam});
  if (msg == WM_CLOSE) return 0;  // kept: the test decides when it goes
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

class platform_Window : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4TestWindow", &RecordProc, 0});
    g_seen.clear();
    hwnd_ = os::CreateWindow("Q4TestWindow", "テスト", 0, 100, 100, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    if (hwnd_) os::DestroyWindow(hwnd_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    // The keys and buttons the tests pressed come up again.
    os::ReleaseAllKeys();
  }
  // Pumps and dispatches until `msg` was seen (or a second has passed).
  bool PumpUntil(UINT msg) {
    for (int i = 0; i < 1000; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      for (const Seen& s : g_seen)
        if (s.msg == msg) return true;
      os::Sleep(1);
    }
    return false;
  }
  void PumpFor(int ms) {
    for (int i = 0; i < ms; ++i) {
      os::MSG m;
      while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
      os::Sleep(1);
    }
  }
  std::vector<WPARAM> Values(UINT msg) {
    std::vector<WPARAM> r;
    for (const Seen& s : Take(msg)) r.push_back(s.wParam);
    return r;
  }
  std::vector<Seen> Take(UINT msg) {
    std::vector<Seen> r;
    for (const Seen& s : g_seen)
      if (s.msg == msg) r.push_back(s);
    return r;
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(platform_Window, CreationTellsSizeAndPlaceAndShowingActivatesOnce) {
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].msg, WM_CREATE);
  EXPECT_EQ(g_seen[1].msg, WM_SIZE);
  EXPECT_EQ(g_seen[1].lParam, LPARAM(640 | (480 << 16)));
  EXPECT_EQ(g_seen[2].msg, WM_MOVE);
  EXPECT_FALSE(os::IsWindowVisible(hwnd_));
  EXPECT_TRUE(Take(WM_ACTIVATEAPP).empty());
  RECT rc;
  ASSERT_TRUE(os::GetClientRect(hwnd_, &rc));
  EXPECT_EQ(rc.right, 640);
  EXPECT_EQ(rc.bottom, 480);

  os::ShowWindow(hwnd_, SW_SHOWNORMAL);
  EXPECT_TRUE(os::IsWindowVisible(hwnd_));
  auto act = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(act.size(), 1u);  // sent at once, no pumping needed
  EXPECT_EQ(act[0].wParam, 1u);
  os::ShowWindow(hwnd_, SW_SHOW);
  EXPECT_EQ(Take(WM_ACTIVATEAPP).size(), 1u);

  // Focus lost and gained again: WM_ACTIVATEAPP 0, then 1; a repeated gain says nothing.
  os::InjectFocus(hwnd_, false);
  os::InjectFocus(hwnd_, true);
  os::InjectFocus(hwnd_, true);
  PumpFor(50);
  act = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(act.size(), 3u);
  EXPECT_EQ(act[1].wParam, 0u);
  EXPECT_EQ(act[2].wParam, 1u);
  // Gaining the focus lets the window realise its palette.
  EXPECT_EQ(Take(WM_QUERYNEWPALETTE).size(), 1u);
}

TEST_F(platform_Window, KeysArriveWithVirtualKeyCodes) {
  struct Case {
    int vk;
  } cases[] = {{0x1B}, {'A'}, {'Z'}, {'0'}, {'9'}, {0x70}, {0x25}, {0x28}, {0x0D}, {0x20}, {0x60}, {0xBC}};
  for (const Case& c : cases) {
    g_seen.clear();
    os::InjectKey(c.vk, true);
    os::InjectKey(c.vk, false);
    ASSERT_TRUE(PumpUntil(WM_KEYUP)) << c.vk;
    auto down = Take(WM_KEYDOWN);
    auto up = Take(WM_KEYUP);
    ASSERT_EQ(down.size(), 1u) << c.vk;
    EXPECT_EQ(down[0].wParam, WPARAM(c.vk));
    EXPECT_EQ(DWORD(down[0].lParam) & 0xC000FFFFu, 1u);  // one press, no previous state
    EXPECT_EQ(up[0].wParam, WPARAM(c.vk));
    EXPECT_EQ(DWORD(up[0].lParam) & 0xC0000000u, 0xC0000000u);
  }
  // Every code of the table survives the way through a scancode.
  for (int vk = 1; vk < 256; ++vk)
    if (int sc = os::ScancodeFromVirtualKey(vk)) {
      EXPECT_EQ(os::VirtualKeyFromScancode(sc), vk) << vk;
    }
}

TEST_F(platform_Window, CloseBoxAndMouseBecomeMessages) {
  os::InjectMouseMove(hwnd_, 10, 20);
  os::InjectMouseButton(hwnd_, 1, true, 11, 21);
  os::InjectMouseButton(hwnd_, 3, true, 12, 22);
  os::InjectCloseBox(hwnd_);
  ASSERT_TRUE(PumpUntil(WM_CLOSE));
  ASSERT_EQ(Take(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Take(WM_MOUSEMOVE)[0].lParam, LPARAM(10 | (20 << 16)));
  ASSERT_EQ(Take(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Take(WM_LBUTTONDOWN)[0].lParam, LPARAM(11 | (21 << 16)));
  ASSERT_EQ(Take(WM_RBUTTONDOWN).size(), 1u);
  // DefWindowProc on WM_CLOSE destroys the window, with WM_DESTROY first.
  g_seen.clear();
  EXPECT_EQ(os::DefWindowProc(hwnd_, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(Take(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(os::PostMessage(hwnd_, WM_USER, 0, 0));
  hwnd_ = nullptr;
}

TEST_F(platform_Window, APostFromAnotherThreadWakesTheWindowThread) {
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(20);  // what showing produced
  HWND w = hwnd_;
  std::thread poster([w] {
    os::Sleep(40);
    os::PostMessage(w, WM_USER + 7, 0, 0);
  });
  os::WaitMessage();  // SDL waits; the post pushes an event that ends the wait
  os::MSG m;
  bool got = false;
  while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE))
    if (m.message == WM_USER + 7) got = true;
  EXPECT_TRUE(got);
  poster.join();
}

// A thread that made a window takes messages before it first looks at its
// queue: a game thread's request sent while the window thread is still
// setting up is not lost.
TEST_F(platform_Window, AWindowsThreadTakesMessagesBeforeItFirstPumps) {
  std::atomic<HWND> made{nullptr};
  std::atomic<bool> ready{false}, posted{false};
  bool got = false;
  std::thread owner([&] {
    HWND w = os::CreateWindow("Q4TestWindow", "", 0, 0, 0, 64, 64);
    made = w;
    ready = true;
    while (!posted.load()) os::Sleep(1);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE))
      if (m.message == WM_USER + 8) got = true;
    if (w) os::DestroyWindow(w);
  });
  while (!ready.load()) os::Sleep(1);
  EXPECT_NE(made.load(), nullptr);
  EXPECT_TRUE(os::PostMessage(made.load(), WM_USER + 8, 0, 0));
  posted = true;
  owner.join();
  EXPECT_TRUE(got);
}

TEST_F(platform_Window, PlacementMovesTheOuterCorner) {
  ASSERT_TRUE(os::SetWindowPosition(hwnd_, 37, 41));
  RECT rc;
  ASSERT_TRUE(os::GetWindowRect(hwnd_, &rc));
  EXPECT_EQ(rc.left, 37);
  EXPECT_EQ(rc.top, 41);
  EXPECT_EQ(rc.right - rc.left, 640);
  POINT p{5, 6};
  ASSERT_TRUE(os::ClientToScreen(hwnd_, &p));
  EXPECT_EQ(p.x, 42);
  EXPECT_EQ(p.y, 47);
  os::ShowWindow(hwnd_, SW_MINIMIZE);
  EXPECT_TRUE(os::IsIconic(hwnd_));
  os::ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(os::IsZoomed(hwnd_));
  EXPECT_FALSE(os::IsIconic(hwnd_));
  RECT desk = os::GetDesktopRect();
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSCREEN), desk.right - desk.left);
  EXPECT_GT(os::GetSystemMetrics(os::SM_CYSCREEN), 0);
}

TEST_F(platform_Window, MessageBoxesOfOtherThreadsAreShownByTheWindowThread) {
  std::atomic<DWORD> shownOn{0};
  os::SetMessageBoxResponder([&](const os::MessageBoxRecord& r) {
    shownOn = os::GetCurrentThreadId();
    return r.caption == "問" ? IDNO : IDOK;
  });
  const DWORD self = os::GetCurrentThreadId();
  std::atomic<int> answer{0};
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    workerWindow = os::CreateMessageWindow([](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return LRESULT(w + 1); });
    answer = os::MessageBox(nullptr, "本文", "問", MB_YESNO);
    while (!release.load()) {
      os::MSG m;
      os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
      os::Sleep(1);
    }
    os::DestroyMessageWindow(workerWindow.load());
  });
  while (!workerWindow.load()) std::this_thread::yield();
  os::Sleep(20);  // the worker now waits for its box
  // The window thread sends to the worker while the worker waits for its box:
  // each side serves the other while it waits, so neither blocks.
  EXPECT_EQ(os::SendMessage(workerWindow.load(), WM_USER, 8, 0), 9);
  for (int i = 0; i < 1000 && answer.load() == 0; ++i) {
    os::MSG m;
    os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
    os::Sleep(1);
  }
  release = true;
  worker.join();
  EXPECT_EQ(answer.load(), IDNO);
  EXPECT_EQ(shownOn.load(), self);
  auto records = os::TakeMessageBoxRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "本文");
  os::SetMessageBoxResponder(nullptr);
}

TEST_F(platform_Window, AFrameSubmittedElsewhereWakesTheWindowThreadWhichShowsIt) {
  ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(10);
  const uint64_t before = os::DisplayPresentedFrames();
  std::vector<uint32_t> pixels(640 * 480, 0x00FF8000u);
  std::atomic<bool> shownWhileWaiting{false};
  HWND target = hwnd_;
  std::thread drawer([&] {
    os::Sleep(30);
    os::DisplaySubmitFrame(pixels.data(), 640 * 4, 640, 480, 32);
    for (int i = 0; i < 2000 && os::DisplayPresentedFrames() == before; ++i) os::Sleep(1);
    shownWhileWaiting = os::DisplayPresentedFrames() == before + 1;
    os::PostMessage(target, WM_USER, 0, 0);  // lets the window thread out of its wait
  });
  // The window thread waits for a message; the frame's notice wakes it to
  // show the frame, and it waits on.
  os::WaitMessage();
  drawer.join();
  EXPECT_TRUE(shownWhileWaiting.load());
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(os::DisplayReadFrame(shown, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(shown[0], 0x00FF8000u);
  os::DisplayClose();
}

// Long work of the window thread (a large tune being loaded) runs while the
// window answers: a frame submitted meanwhile is shown, a call another thread
// sends is served, and the close box begins the program's end, which the
// work sees at once; the close itself waits in the queue for after the work.
TEST_F(platform_Window, WorkRunWhileTheWindowAnswersLeavesItShowingServingAndHearingAClose) {
  ASSERT_TRUE(os::DisplayOpen(os::GetSdlWindow(hwnd_)));
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(10);
  os::SetEndingForTest(false);
  const uint64_t before = os::DisplayPresentedFrames();
  const DWORD windowThread = os::GetCurrentThreadId();
  std::vector<uint32_t> pixels(640 * 480, 0x00FF8000u);
  bool shown = false, served = false, endSeen = false;
  HWND w = hwnd_;
  os::RunWhileAnswering([&] {
    os::DisplaySubmitFrame(pixels.data(), 640 * 4, 640, 480, 32);
    for (int i = 0; i < 3000 && os::DisplayPresentedFrames() == before; ++i) os::Sleep(1);
    shown = os::DisplayPresentedFrames() > before;
    bool ran = false;
    served = os::CallOnThread(windowThread, [&] { ran = true; }) && ran;
    os::InjectCloseBox(w);
    for (int i = 0; i < 3000 && !os::Ending(); ++i) os::Sleep(1);
    endSeen = os::Ending();
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(served);
  EXPECT_TRUE(endSeen);
  EXPECT_TRUE(Take(WM_CLOSE).empty());
  EXPECT_TRUE(PumpUntil(WM_CLOSE));
  os::SetEndingForTest(false);
  os::DisplayClose();
}

// A frame's keys are in the key state when that frame's poll reads it, and
// the main window hears of them; a press by frame lasts exactly one frame.
TEST_F(platform_Window, FrameKeysReachTheKeyStateBeforeThePoll) {
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(1);  // the window thread's queue exists from here on
  os::ReleaseAllKeys();
  os::SetFrameScript("#3:keydown:37,#5:keyup:37,#4:key:90,#9:keydown:38");
  struct Row {
    uint32_t frame;
    bool left, z;
  } rows[] = {{1, false, false}, {2, false, false}, {3, true, false}, {4, true, true},
              {5, false, false}, {6, false, false}};
  for (const Row& r : rows) {
    os::RunFrameScript(r.frame);
    EXPECT_EQ((os::GetAsyncKeyState(0x25) < 0), r.left) << "frame " << r.frame;
    EXPECT_EQ((os::GetAsyncKeyState('Z') < 0), r.z) << "frame " << r.frame;
  }
  // A frame skipped over still gets its items.
  os::RunFrameScript(12);
  EXPECT_TRUE((os::GetAsyncKeyState(0x26) < 0));
  PumpFor(5);
  EXPECT_EQ(Values(WM_KEYDOWN), (std::vector<WPARAM>{0x25, 'Z', 0x26}));
  EXPECT_EQ(Values(WM_KEYUP), (std::vector<WPARAM>{0x25, 'Z'}));
  os::SetFrameScript("");
  os::ReleaseAllKeys();
}

// An item timed from a frame waits for that frame however long it takes, then
// for its time, and comes on the window thread; until it has come, a dialog
// shown headless would wait for it.
TEST_F(platform_Window, ItemsTimedFromAFrameWaitForTheFrame) {
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(1);
  os::SetFrameScript("#3+100:key:90");
  EXPECT_TRUE(os::ScriptAnswersDialogs());
  os::RunFrameScript(2);
  PumpFor(200);
  EXPECT_TRUE(Take(WM_KEYDOWN).empty());
  const DWORD reached = os::timeGetTime();  // at or before the frame's own clock reading
  os::RunFrameScript(3);
  EXPECT_FALSE(os::GetAsyncKeyState('Z') < 0);  // not the frame's own key
  EXPECT_TRUE(os::ScriptAnswersDialogs());
  ASSERT_TRUE(PumpUntil(WM_KEYUP));
  EXPECT_GE(os::timeGetTime() - reached, 100u);
  EXPECT_EQ(Values(WM_KEYDOWN), (std::vector<WPARAM>{'Z'}));
  EXPECT_FALSE(os::ScriptAnswersDialogs());
  os::SetFrameScript("");
}

// A release by the clock waits until the press has been read, however late:
// a program whose frames come slowly still sees a short press, also when the
// press and the release are due at once. The key's later items wait with
// the release.
TEST_F(platform_Window, AClockReleaseWaitsUntilThePressIsRead) {
  os::ShowWindow(hwnd_, SW_SHOW);
  PumpFor(1);
  os::ReleaseAllKeys();
  os::SetFrameScript("#3+10:keydown:90,#3+10:keyup:90,#3+10:key:90,#3+10:key:88");
  os::RunFrameScript(3);
  ASSERT_TRUE(PumpUntil(WM_KEYDOWN));
  PumpFor(200);
  EXPECT_EQ(Values(WM_KEYDOWN), (std::vector<WPARAM>{'Z', 'X'}));
  EXPECT_EQ(Values(WM_KEYUP), (std::vector<WPARAM>{'X'}));
  g_seen.clear();
  EXPECT_TRUE(os::GetAsyncKeyState('Z') < 0);  // the read
  ASSERT_TRUE(PumpUntil(WM_KEYUP));
  PumpFor(20);
  EXPECT_EQ(Values(WM_KEYDOWN), (std::vector<WPARAM>{'Z'}));
  EXPECT_EQ(Values(WM_KEYUP), (std::vector<WPARAM>{'Z', 'Z'}));
  EXPECT_FALSE(os::GetAsyncKeyState('Z') < 0);
  os::SetFrameScript("");
  os::ReleaseAllKeys();
}

// Text by frame goes the input method's way: WM_CHAR and WM_IME_CHAR.
TEST_F(platform_Window, FrameTextArrivesAsCharacters) {
  os::ShowWindow(hwnd_, SW_SHOW);
  os::SetFrameScript(q4test::U8(u8"#2:text:a表"));  // the environment's text is UTF-8
  os::RunFrameScript(1);
  PumpFor(50);
  EXPECT_TRUE(Take(WM_CHAR).empty());
  os::RunFrameScript(2);
  ASSERT_TRUE(PumpUntil(WM_IME_CHAR));
  EXPECT_EQ(Values(WM_CHAR), (std::vector<WPARAM>{'a'}));
  EXPECT_EQ(Values(WM_IME_CHAR), (std::vector<WPARAM>{0x955C}));  // 表 in code page 932
  os::SetFrameScript("");
}
