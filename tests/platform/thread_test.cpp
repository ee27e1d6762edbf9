// Cooperative suspension, waiting and abandoning threads.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "no_memory.h"

namespace {

struct Counter {
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
};

unsigned CountWithSleeps(void* p) {
  auto* c = static_cast<Counter*>(p);
  while (!c->stop.load()) {
    c->count.fetch_add(1);
    os::Sleep(1);
  }
  c->done = true;
  return 0;
}

// True when the counter does not move for a while.
bool StandsStill(const Counter& c) {
  int before = c.count.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  return c.count.load() == before;
}

bool Moves(const Counter& c) {
  int before = c.count.load();
  for (int i = 0; i < 2000 && c.count.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return c.count.load() != before;
}

// What a thread keeps of its own (its queue's end, the draw's tables) is
// kept without memory taken at its first use: a thread that meets them when
// no memory is left runs on, where the C library, asked to register a
// thread-local destructor then, would have ended the process. Run only by the
// test below, in a process of its own.
struct FirstUse {
  std::atomic<int> step{0};  // 1: no memory is left; 2: the thread got through
};

unsigned MeetsItsQueueWhenAsked(void* p) {
  auto* f = static_cast<FirstUse*>(p);
  while (f->step.load() == 0) std::this_thread::yield();
  os::MSG msg;
  os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE);  // the thread's queue, met first now
  f->step.store(2);
  return 7;
}

TEST(platform_Thread, DISABLED_AThreadMeetsItsOwnWithNoMemoryLeft) {
  FirstUse use;
  DWORD id = 0;
  os::HTHREAD thread = os::BeginThread(&MeetsItsQueueWhenAsked, &use, &id);
  ASSERT_NE(thread, nullptr);
  bool held = false, through = false;
  {
    q4test::NoMemoryLeft none;
    held = none.Holds();
    use.step.store(1);
    // Bounded without the clock's help, which takes no memory either.
    for (long i = 0; i < 2000000000L && use.step.load() != 2; ++i) std::this_thread::yield();
    through = use.step.load() == 2;
  }
  EXPECT_TRUE(held);
  EXPECT_TRUE(through);
  EXPECT_EQ(os::WaitForThread(thread, 10000), os::WAIT_OBJECT_0);
  os::CloseThread(thread);
}

TEST(platform_Thread, AThreadThatMeetsItsOwnWithNoMemoryLeftRunsOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators need address space of their own";
#endif
  std::string output;
  EXPECT_TRUE(q4test::RunTestInChild("platform_Thread.DISABLED_AThreadMeetsItsOwnWithNoMemoryLeft", &output))
      << output;
}

}  // namespace

TEST(platform_Thread, SuspendCountsAsOnWindows) {
  Counter c;
  os::HTHREAD t = os::BeginThread(&CountWithSleeps, &c, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(Moves(c));
  EXPECT_EQ(os::SuspendThread(t), 0u);
  EXPECT_TRUE(StandsStill(c));
  EXPECT_EQ(os::SuspendThread(t), 1u);
  EXPECT_EQ(os::ResumeThread(t), 2u);
  EXPECT_TRUE(StandsStill(c));  // still suspended once
  EXPECT_EQ(os::ResumeThread(t), 1u);
  EXPECT_TRUE(Moves(c));
  EXPECT_EQ(os::ResumeThread(t), 0u);  // not suspended: nothing changes
  EXPECT_TRUE(Moves(c));
  c.stop = true;
  EXPECT_EQ(os::WaitForThread(t, os::INFINITE), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::SuspendThread(t), os::kThreadError);  // ended
  os::CloseThread(t);
  EXPECT_EQ(os::SuspendThread(nullptr), os::kThreadError);
}

TEST(platform_Thread, AThreadBlockedInSendCountsAsParked) {
  os::MSG m;
  while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
  }
  HWND w = os::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 42; });
  struct Arg {
    HWND w;
    std::atomic<LRESULT> result{-1};
    Counter c;
  } arg;
  arg.w = w;
  os::HTHREAD t = os::BeginThread(
      [](void* p) -> unsigned {
        auto* a = static_cast<Arg*>(p);
        a->result = os::SendMessage(a->w, WM_USER, 0, 0);
        return CountWithSleeps(&a->c);
      },
      &arg, nullptr);
  os::Sleep(20);  // the thread now waits for our reply
  // Returns although the thread reaches no sleep or peek: it is blocked.
  EXPECT_EQ(os::SuspendThread(t), 0u);
  // Serve the message: the reply arrives, but the thread stays parked.
  for (int i = 0; i < 50 && arg.result.load() == -1; ++i) {
    os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE);
    os::Sleep(1);
  }
  EXPECT_TRUE(StandsStill(arg.c));
  EXPECT_EQ(arg.c.count.load(), 0);
  os::ResumeThread(t);
  EXPECT_TRUE(Moves(arg.c));
  EXPECT_EQ(arg.result.load(), 42);
  arg.c.stop = true;
  os::WaitForThread(t, os::INFINITE);
  os::CloseThread(t);
  os::DestroyMessageWindow(w);
}

// Busy without a layer call until told to stop, then one layer call.
unsigned SpinThenSleep(void* p) {
  auto* c = static_cast<Counter*>(p);
  while (!c->stop.load()) c->count.fetch_add(1);
  os::Sleep(1);
  c->done = true;
  return 0;
}

// An abandoned thread counts as ended at once and stops for good at its next
// layer call, as if terminated there; the end of the program can wait for
// that before freeing what the thread uses. (The counters outlive the test,
// fresh ones each run: the stopped threads stay parked until the process
// ends.)
TEST(platform_Thread, AnAbandonedThreadCountsAsEndedAndStopsAtItsNextLayerCall) {
  static std::list<Counter> counters;
  Counter& sleeper = counters.emplace_back();
  Counter& spinner = counters.emplace_back();
  os::HTHREAD t = os::BeginThread(&CountWithSleeps, &sleeper, nullptr);
  EXPECT_EQ(os::WaitForThread(t, 0), os::WAIT_TIMEOUT);
  EXPECT_EQ(os::WaitForThread(t, 5), os::WAIT_TIMEOUT);
  DWORD code;
  EXPECT_FALSE(os::GetExitCodeThread(t, &code));
  ASSERT_TRUE(Moves(sleeper));
  EXPECT_TRUE(os::AbandonThread(t));
  EXPECT_EQ(os::WaitForThread(t, 0), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::WaitForAbandonedThreads(5000));
  EXPECT_TRUE(StandsStill(sleeper));
  EXPECT_EQ(os::ResumeThread(t), 1u);  // no resume brings it back
  EXPECT_TRUE(StandsStill(sleeper));
  os::CloseThread(t);

  os::HTHREAD busy = os::BeginThread(&SpinThenSleep, &spinner, nullptr);
  ASSERT_TRUE(Moves(spinner));
  EXPECT_TRUE(os::AbandonThread(busy));
  os::CloseThread(busy);
  EXPECT_FALSE(os::WaitForAbandonedThreads(20));  // still busy, no layer call yet
  spinner.stop = true;
  EXPECT_TRUE(os::WaitForAbandonedThreads(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(spinner.done.load());  // it never came back from its sleep
  EXPECT_FALSE(os::AbandonThread(nullptr));
}
