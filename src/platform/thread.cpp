#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/thread_end.h"
#include "platform/internal/window_internal.h"

namespace os {

namespace {

// What every thread knows of itself and what others may ask of it.
struct Control {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<int> suspendCount{0};
  int blockedDepth = 0;
  bool parked = false;
  bool ended = false;
  bool abandoned = false;
  DWORD exitCode = 0;
  DWORD id = 0;
};

std::atomic<DWORD> g_nextId{0x1000};
std::atomic<int> g_liveThreads{0};

// The threads given up on, until the process ends.
std::mutex g_abandonedMutex;
std::vector<std::shared_ptr<Control>> g_abandoned;

// The calling thread's control, held until the thread ends (a thread's
// slot, which takes no memory as the thread begins: a thread started when
// memory is short still runs). A layer call made as the thread ends, after
// its hold was given back, gets a shared stand-in. The main thread's hold is
// never given back: its control serves to the process's end.
thread_local Control* t_pSelf = nullptr;
thread_local bool t_selfGone = false;
using SelfHold = std::shared_ptr<Control>;
void GiveBackSelf(void* hold) {
  t_selfGone = true;
  t_pSelf = nullptr;
  delete static_cast<SelfHold*>(hold);
}
const internal::ThreadEndSlot& SelfSlot() {
  static const internal::ThreadEndSlot slot(&GiveBackSelf);
  return slot;
}
// Makes `hold` the calling thread's. A hold the slot cannot keep is kept for
// good (the thread's control outlives it).
void TakeSelf(SelfHold* hold) {
  t_pSelf = hold->get();
  SelfSlot().Set(hold);
}

Control& Self() {
  if (t_selfGone) {
    static Control* const standIn = new Control;  // never freed: used while the process ends
    return *standIn;
  }
  if (!t_pSelf) {
    auto hold = std::make_unique<SelfHold>(std::make_shared<Control>());
    (*hold)->id = g_nextId.fetch_add(1);
    TakeSelf(hold.release());
  }
  return *t_pSelf;
}

// Called with the control's mutex held: waits while the thread is suspended.
void ParkLocked(Control& c, std::unique_lock<std::mutex>& lock) {
  while (c.suspendCount.load() > 0) {
    c.parked = true;
    c.cv.notify_all();
    c.cv.wait(lock);
  }
  c.parked = false;
}

void ParkHookEntry() { ParkCurrentThread(); }

// How long a suspension waits for a thread that reaches no layer call. A game
// thread reaches one every frame; this only keeps a stuck thread from hanging
// the window thread as well.
constexpr int kSuspendWaitMs = 5000;

}  // namespace

struct ThreadObject {
  std::shared_ptr<Control> control;
  std::thread thread;
};

void ParkCurrentThread() {
  Control& c = Self();
  if (c.suspendCount.load() == 0) return;
  std::unique_lock<std::mutex> lock(c.mutex);
  ParkLocked(c, lock);
}

BlockedScope::BlockedScope() {
  Control& c = Self();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.blockedDepth;
  c.cv.notify_all();
}

BlockedScope::~BlockedScope() {
  Control& c = Self();
  std::unique_lock<std::mutex> lock(c.mutex);
  --c.blockedDepth;
  ParkLocked(c, lock);
}

DWORD GetCurrentThreadId() { return Self().id; }

namespace {
std::atomic<int> g_failedStartsForTest{0};
}  // namespace

void FailThreadStartsForTest(int count) { g_failedStartsForTest.store(count); }

HTHREAD BeginThread(ThreadProc proc, void* argument, DWORD* id) {
  for (int left = g_failedStartsForTest.load(); left > 0;)
    if (g_failedStartsForTest.compare_exchange_weak(left, left - 1)) return nullptr;
  SetParkHook(&ParkHookEntry);
  auto control = std::make_shared<Control>();
  control->id = g_nextId.fetch_add(1);
  // The queue exists before the thread runs, so a post right after the start
  // reaches it.
  internal::CreateThreadQueue(control->id);
  auto* object = new ThreadObject{control, {}};
  // The new thread's hold on its control is made here, where no memory ends
  // the start cleanly.
  auto* hold = new (std::nothrow) SelfHold(control);
  if (!hold) {
    internal::EndThreadQueue(control->id);
    delete object;
    return nullptr;
  }
  g_liveThreads.fetch_add(1);
  try {
    object->thread = std::thread([control, proc, argument, hold] {
      TakeSelf(hold);
      DWORD code = proc(argument);
      g_liveThreads.fetch_sub(1);
      internal::EndThreadQueue(control->id);
      std::lock_guard<std::mutex> lock(control->mutex);
      control->exitCode = code;
      control->ended = true;
      control->cv.notify_all();
    });
  } catch (...) {
    g_liveThreads.fetch_sub(1);
    internal::EndThreadQueue(control->id);
    delete hold;
    delete object;
    return nullptr;
  }
  if (id) *id = control->id;
  return object;
}

DWORD WaitForThread(HTHREAD thread, DWORD ms) {
  if (!thread) return WAIT_OBJECT_0;
  Control& c = *thread->control;
  BlockedScope blocked;
  std::unique_lock<std::mutex> lock(c.mutex);
  auto done = [&] { return c.ended || c.abandoned; };
  if (ms == INFINITE) {
    c.cv.wait(lock, done);
    return WAIT_OBJECT_0;
  }
  if (ms == 0) return done() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  return c.cv.wait_for(lock, std::chrono::milliseconds(ms), done) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void CloseThread(HTHREAD thread) {
  if (!thread) return;
  bool ended;
  {
    std::lock_guard<std::mutex> lock(thread->control->mutex);
    ended = thread->control->ended;
  }
  if (thread->thread.joinable()) {
    if (ended) thread->thread.join();
    else thread->thread.detach();
  }
  delete thread;
}

DWORD SuspendThread(HTHREAD thread) {
  if (!thread) return kThreadError;
  Control& c = *thread->control;
  std::unique_lock<std::mutex> lock(c.mutex);
  if (c.ended) return kThreadError;
  DWORD previous = DWORD(c.suspendCount.fetch_add(1));
  if (!t_selfGone && t_pSelf == &c) return previous;  // parks at its next layer call
  c.cv.wait_for(lock, std::chrono::milliseconds(kSuspendWaitMs),
                [&] { return c.parked || c.blockedDepth > 0 || c.ended || c.abandoned; });
  return previous;
}

DWORD ResumeThread(HTHREAD thread) {
  if (!thread) return kThreadError;
  Control& c = *thread->control;
  std::lock_guard<std::mutex> lock(c.mutex);
  int previous = c.suspendCount.load();
  if (c.abandoned) return DWORD(previous);  // stopped for good
  if (previous > 0 && c.suspendCount.fetch_sub(1) == 1) c.cv.notify_all();
  return DWORD(previous);
}

bool AbandonThread(HTHREAD thread) {
  if (!thread) return false;
  Control& c = *thread->control;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.abandoned) return true;
    c.abandoned = true;
    // Suspended once more, and never resumed: it parks at its next layer call.
    c.suspendCount.fetch_add(1);
    c.cv.notify_all();
  }
  std::lock_guard<std::mutex> lock(g_abandonedMutex);
  g_abandoned.push_back(thread->control);
  return true;
}

bool WaitForAbandonedThreads(DWORD ms) {
  std::vector<std::shared_ptr<Control>> threads;
  {
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    threads = g_abandoned;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (const std::shared_ptr<Control>& c : threads) {
    std::unique_lock<std::mutex> lock(c->mutex);
    if (!c->cv.wait_until(lock, deadline, [&] { return c->ended || c->parked || c->blockedDepth > 0; })) return false;
  }
  return true;
}

int LiveThreadCount() { return g_liveThreads.load(); }

bool GetExitCodeThread(HTHREAD thread, DWORD* code) {
  if (!thread) return false;
  std::lock_guard<std::mutex> lock(thread->control->mutex);
  if (!thread->control->ended) return false;
  *code = thread->control->exitCode;
  return true;
}

DWORD GetThreadId(HTHREAD thread) { return thread ? thread->control->id : 0; }

}  // namespace os
