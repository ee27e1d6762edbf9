// Queues, posting and sending across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

void Drain() {
  os::MSG m;
  while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
  }
}

// A window procedure of a bare window that answers with the thread it ran on.
std::atomic<DWORD> g_procThread{0};
LRESULT AnswerProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_procThread.store(os::GetCurrentThreadId());
  return LRESULT(msg + wParam * 10 + lParam * 100);
}

HWND MakeWindow(os::WNDPROC proc) { return os::CreateMessageWindow(proc); }

}  // namespace

TEST(platform_Messages, PeekTakesTheOldestMatchingMessage) {
  Drain();
  HWND a = os::CreateMessageWindow();
  HWND b = os::CreateMessageWindow();
  ASSERT_TRUE(os::PostMessage(a, WM_USER + 1, 1, 0));
  ASSERT_TRUE(os::PostMessage(b, WM_USER + 2, 2, 0));
  ASSERT_TRUE(os::PostMessage(a, WM_USER + 3, 3, 0));
  os::MSG m;
  // window filter, then range filter, then PM_NOREMOVE leaves it in place
  ASSERT_TRUE(os::PeekMessage(&m, b, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 3, os::PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE));
  os::DestroyMessageWindow(a);
  os::DestroyMessageWindow(b);
  EXPECT_FALSE(os::PostMessage(a, WM_USER, 0, 0));
  EXPECT_FALSE(os::PostMessage(nullptr, WM_USER, 0, 0));
}

TEST(platform_Messages, PostQuitAndGetMessage) {
  Drain();
  os::PostQuitMessage(7);
  os::MSG m;
  EXPECT_FALSE(os::GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
}

TEST(platform_Messages, ThreadMessagesReachOnlyLivingThreads) {
  EXPECT_FALSE(os::PostThreadMessage(0, WM_APP, 0, 0));
  EXPECT_FALSE(os::PostThreadMessage(0x7FFFFFF0, WM_APP, 0, 0));
  std::atomic<bool> release{false};
  struct Arg {
    std::atomic<bool>* release;
    UINT first = 0;
  } arg{&release};
  DWORD id = 0;
  os::HTHREAD t = os::BeginThread(
      [](void* p) -> unsigned {
        auto* a = static_cast<Arg*>(p);
        while (!a->release->load()) os::Sleep(1);
        os::MSG m;
        if (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) a->first = m.message;
        return 5;
      },
      &arg, &id);
  ASSERT_NE(t, nullptr);
  // The queue exists from the start: the first post of the handshake succeeds.
  EXPECT_TRUE(os::PostThreadMessage(id, WM_APP, 0, 0));
  release = true;
  EXPECT_EQ(os::WaitForThread(t, os::INFINITE), os::WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(os::GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(arg.first, WM_APP);
  EXPECT_FALSE(os::PostThreadMessage(id, WM_QUIT, 0, 0));  // ended: no queue any more
  os::CloseThread(t);
}

TEST(platform_Messages, SendRunsOnTheOwnerWhileItPumpsAModalLoop) {
  Drain();
  HWND w = MakeWindow(&AnswerProc);
  const DWORD self = os::GetCurrentThreadId();
  // The sender is the owner: the procedure runs at once.
  EXPECT_EQ(os::SendMessage(w, WM_USER, 2, 3), LRESULT(WM_USER + 20 + 300));
  EXPECT_EQ(g_procThread.load(), self);

  std::atomic<LRESULT> result{-1};
  std::atomic<DWORD> senderThread{0};
  std::thread sender([&] {
    senderThread = os::GetCurrentThreadId();
    result = os::SendMessage(w, WM_USER + 1, 4, 5);
  });
  // A modal loop of the owner: peek and dispatch until the reply is back. The
  // sent message is served inside it, on this thread.
  while (result.load() == -1) {
    os::MSG m;
    if (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    os::Sleep(1);
  }
  sender.join();
  EXPECT_EQ(result.load(), LRESULT(WM_USER + 1 + 40 + 500));
  EXPECT_EQ(g_procThread.load(), self);
  EXPECT_NE(senderThread.load(), self);
  os::DestroyMessageWindow(w);
}

TEST(platform_Messages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  Drain();
  HWND mine = MakeWindow(&AnswerProc);
  std::atomic<HWND> theirs{nullptr};
  std::atomic<LRESULT> theirResult{-1};
  std::atomic<bool> mineDone{false};
  std::thread other([&] {
    HWND w = MakeWindow(&AnswerProc);
    theirs = w;
    // Blocks until this thread serves it; meanwhile it serves our send.
    theirResult = os::SendMessage(mine, WM_USER, 1, 0);
    while (!mineDone.load()) {
      os::MSG m;
      os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
      os::Sleep(1);
    }
    os::DestroyMessageWindow(w);
  });
  while (!theirs.load()) std::this_thread::yield();
  // Wait until the other thread is inside its send, then send to it without
  // serving ours first: each send is served by the other's wait.
  os::Sleep(20);
  LRESULT mineResult = os::SendMessage(theirs.load(), WM_USER + 2, 0, 1);
  mineDone = true;
  EXPECT_EQ(mineResult, LRESULT(WM_USER + 2 + 100));
  while (theirResult.load() == -1) {
    os::MSG m;
    os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
    os::Sleep(1);
  }
  other.join();
  EXPECT_EQ(theirResult.load(), LRESULT(WM_USER + 10));
  os::DestroyMessageWindow(mine);
}

TEST(platform_Messages, SendToAThreadThatEndsReturnsZero) {
  std::atomic<HWND> w{nullptr};
  std::atomic<bool> release{false};
  struct Arg {
    std::atomic<HWND>* w;
    std::atomic<bool>* release;
  } arg{&w, &release};
  os::HTHREAD t = os::BeginThread(
      [](void* p) -> unsigned {
        auto* a = static_cast<Arg*>(p);
        *a->w = MakeWindow(&AnswerProc);
        while (!a->release->load()) os::Sleep(1);  // never serves a sent message
        return 0;
      },
      &arg, nullptr);
  while (!w.load()) std::this_thread::yield();
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = os::SendMessage(w.load(), WM_USER, 1, 1); });
  os::Sleep(20);
  EXPECT_EQ(result.load(), -1);  // still waiting
  release = true;
  sender.join();
  EXPECT_EQ(result.load(), 0);
  os::WaitForThread(t, os::INFINITE);
  os::CloseThread(t);
  os::DestroyMessageWindow(w.load());
}

TEST(platform_Messages, WaitMessageReturnsWhenAPostArrives) {
  Drain();
  HWND w = os::CreateMessageWindow();
  std::thread poster([&] {
    os::Sleep(30);
    os::PostMessage(w, WM_USER + 9, 0, 0);
  });
  os::WaitMessage();
  os::MSG m;
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  poster.join();
  os::DestroyMessageWindow(w);
}

// The limited wait ends with the limit when nothing comes, and at once when a
// message is posted from another thread.
TEST(platform_Messages, WaitMessageTimeoutEndsWithTheLimitOrTheMessage) {
  Drain();
  HWND w = os::CreateMessageWindow();
  auto now = [] { return std::chrono::steady_clock::now(); };
  auto since = [&](auto t) { return std::chrono::duration_cast<std::chrono::milliseconds>(now() - t).count(); };
  auto t0 = now();
  EXPECT_FALSE(os::WaitMessageTimeout(20));
  EXPECT_GE(since(t0), 20);
  std::thread poster([&] {
    os::Sleep(30);
    os::PostMessage(w, WM_USER + 3, 0, 0);
  });
  t0 = now();
  EXPECT_TRUE(os::WaitMessageTimeout(5000));
  EXPECT_LT(since(t0), 2000);
  os::MSG m;
  ASSERT_TRUE(os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  poster.join();
  os::DestroyMessageWindow(w);
}

TEST(platform_Messages, WaitMessageWaitsForANewMessageNotAnOldOne) {
  Drain();
  HWND w = os::CreateMessageWindow();
  os::PostMessage(w, WM_USER + 1, 0, 0);
  os::MSG m;
  // Looked at and left there: not a reason to stop waiting.
  ASSERT_FALSE(os::PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, os::PM_REMOVE));
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    os::Sleep(30);
    posted = true;
    os::PostMessage(w, WM_USER + 2, 0, 0);
  });
  os::WaitMessage();
  EXPECT_TRUE(posted.load());
  EXPECT_TRUE(os::GetMessage(&m, nullptr, WM_USER + 2, WM_USER + 2));
  EXPECT_EQ(m.message, WM_USER + 2);
  poster.join();
  Drain();
  os::DestroyMessageWindow(w);
}

TEST(platform_Messages, CallOnThreadRunsOnTheTarget) {
  Drain();
  const DWORD self = os::GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> done{false};
  std::thread caller([&] {
    EXPECT_TRUE(os::CallOnThread(self, [&] { ranOn = os::GetCurrentThreadId(); }));
    done = true;
  });
  while (!done.load()) {
    os::MSG m;
    os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
    os::Sleep(1);
  }
  caller.join();
  EXPECT_EQ(ranOn.load(), self);
  EXPECT_FALSE(os::CallOnThread(0x7FFFFFF0, [] {}));
}

namespace {
std::atomic<int> g_withdrawnCallsRun{0};
}

// A sender asked to end before the target takes its call (the window's close
// ending the game thread while it waits for a message box) takes the call
// back: the target never runs it, as what the call points at was on the
// sender's stack, which is gone by the time the target pumps again.
TEST(platform_Messages, ASentCallWhoseSenderGivesUpIsNeverRun) {
  std::atomic<bool> release{false};
  os::HTHREAD target = os::BeginThread(
      [](void* p) -> unsigned {
        auto* go = static_cast<std::atomic<bool>*>(p);
        while (!go->load()) std::this_thread::yield();  // serves nothing until released
        for (int i = 0; i < 50; ++i) {
          os::MSG m;
          os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
          os::Sleep(1);
        }
        return 0;
      },
      &release, nullptr);
  const DWORD targetId = os::GetThreadId(target);
  std::atomic<DWORD> senderId{0};
  std::atomic<int> answer{-1};
  std::thread sender([&] {
    senderId = os::GetCurrentThreadId();
    int onTheStack = 0;
    const bool ran = os::CallOnThread(targetId, [&onTheStack] {
      onTheStack = 1;
      g_withdrawnCallsRun.fetch_add(1);
    });
    answer = ran ? 1 : 0;
  });
  while (!senderId.load()) std::this_thread::yield();
  os::Sleep(20);  // the sender waits for the target by now
  EXPECT_EQ(answer.load(), -1);
  os::PostThreadMessage(senderId.load(), WM_QUIT, 0, 0);
  sender.join();
  EXPECT_EQ(answer.load(), 0);
  release = true;  // the target pumps after the sender's frame is gone
  os::WaitForThread(target, os::INFINITE);
  os::CloseThread(target);
  EXPECT_EQ(g_withdrawnCallsRun.load(), 0);
}

// A call the target has already taken runs to its end, and its sender waits
// for it even when it is asked to end meanwhile: the call still writes into
// the sender's frame.
TEST(platform_Messages, ACallTheTargetHasTakenRunsToItsEnd) {
  Drain();
  const DWORD self = os::GetCurrentThreadId();
  std::atomic<DWORD> senderId{0};
  std::atomic<bool> done{false};
  std::atomic<bool> ran{false};
  std::atomic<int> seen{0};
  std::thread sender([&] {
    senderId = os::GetCurrentThreadId();
    int onTheStack = 0;
    ran = os::CallOnThread(self, [&] {
      os::PostThreadMessage(senderId.load(), WM_QUIT, 0, 0);
      os::Sleep(20);
      onTheStack = 42;
    });
    seen = onTheStack;
    done = true;
  });
  while (!done.load()) {
    os::MSG m;
    os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
    os::Sleep(1);
  }
  sender.join();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(seen.load(), 42);
}
