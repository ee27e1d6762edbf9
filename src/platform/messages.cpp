#include "platform/messages.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/internal/thread_end.h"
#include "platform/internal/window_internal.h"

namespace os {

namespace {

struct Queue;

struct Sent {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const std::function<void()>* call;  // a call run on the thread instead of a message
  Queue* sender;
  LRESULT result = 0;
  bool done = false;  // guarded by the sender's queue mutex
  bool ran = false;   // served by its target, not answered for an ended queue
};

struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  bool dead = false;
  // Posts so far, and their number when the owner last looked: WaitMessage
  // waits for a post newer than the last look, as a message that is there
  // but not wanted must not make it return at once.
  uint64_t arrivals = 0;
  uint64_t seen = 0;
};

std::mutex g_windowsMutex;
std::set<Window*>& g_windows = *new std::set<Window*>;  // never destroyed, as the queues

std::mutex g_queuesMutex;
// Queues live for the process: a thread's queue may be posted to late, and a
// sender may still hold the queue of a thread that has ended.
// They are never destroyed, not even at exit, when a thread that was given up
// may still wait in one.
std::map<DWORD, std::unique_ptr<Queue>>& g_queues = *new std::map<DWORD, std::unique_ptr<Queue>>;

std::atomic<DWORD> g_windowThread{0};
std::atomic<const internal::WindowThreadHooks*> g_windowHooks{nullptr};

Queue* FindQueue(DWORD id) {
  std::lock_guard<std::mutex> lock(g_queuesMutex);
  auto it = g_queues.find(id);
  return it == g_queues.end() ? nullptr : it->second.get();
}

void EndQueueOf(DWORD id);

// Ends the queue of a thread that ends, however it was made: what was sent to
// it and never served is answered with 0. (A slot, not a thread_local object:
// a thread that first meets its queue when memory is short still runs.)
void EndQueueAtThreadEnd(void* id) { EndQueueOf(DWORD(reinterpret_cast<uintptr_t>(id))); }
const internal::ThreadEndSlot& QueueEndSlot() {
  static const internal::ThreadEndSlot slot(&EndQueueAtThreadEnd);
  return slot;
}

Queue& OwnQueue() {
  DWORD id = GetCurrentThreadId();
  if (!QueueEndSlot().Get()) QueueEndSlot().Set(reinterpret_cast<void*>(uintptr_t(id)));
  std::lock_guard<std::mutex> lock(g_queuesMutex);
  auto& q = g_queues[id];
  if (!q) q = std::make_unique<Queue>();
  return *q;
}

void Wake(DWORD id, Queue& q) {
  q.cv.notify_all();
  if (id == g_windowThread.load())
    if (const auto* hooks = g_windowHooks.load()) hooks->wake();
}

DWORD OwnerOf(HWND hwnd, bool* foreign) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  if (!hwnd || !g_windows.count(hwnd)) return 0;
  *foreign = hwnd->foreign;
  return hwnd->owner;
}

bool PostTo(DWORD id, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue* q = FindQueue(id);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    if (q->dead) return false;
    q->posted.push_back(MSG{hwnd, message, wParam, lParam, timeGetTime()});
    ++q->arrivals;
  }
  Wake(id, *q);
  return true;
}

LRESULT RunSent(const Sent& s) {
  if (s.call) {
    (*s.call)();
    return 0;
  }
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    if (g_windows.count(s.hwnd)) proc = s.hwnd->proc;
  }
  return proc ? proc(s.hwnd, s.message, s.wParam, s.lParam) : 0;
}

void Reply(Sent& s, LRESULT result, bool ran) {
  std::lock_guard<std::mutex> lock(s.sender->mutex);
  s.result = result;
  s.done = true;
  s.ran = ran;
  s.sender->cv.notify_all();
}

// Serves every message sent to the calling thread so far.
void ServeSent(Queue& q) {
  for (;;) {
    std::shared_ptr<Sent> s;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    Reply(*s, RunSent(*s), true);
  }
}

// With the queue's mutex held: a WM_QUIT waits in it.
bool QuitPosted(const Queue& q) {
  return std::any_of(q.posted.begin(), q.posted.end(), [](const MSG& m) { return m.message == WM_QUIT; });
}

// Takes `s` back out of the target's queue before the target has taken it:
// true when it was still waiting there, so that it is never run.
bool Withdraw(Queue& target, const std::shared_ptr<Sent>& s) {
  std::lock_guard<std::mutex> lock(target.mutex);
  auto it = std::find(target.sent.begin(), target.sent.end(), s);
  if (it == target.sent.end()) return false;
  target.sent.erase(it);
  return true;
}

// Hands `s` to thread `id` and waits for its reply, serving what is sent to
// the caller meanwhile. False when that thread has no queue, or when the
// caller is asked to end (a WM_QUIT waits in its queue) before the target has
// taken `s`: it is then withdrawn, as what it carries (a call, a pointer in
// lParam) may point into the caller's frame, which is about to go. Once the
// target has taken it, it runs to its end and the caller waits for it.
bool SendAndWait(DWORD id, const std::shared_ptr<Sent>& s) {
  Queue* target = FindQueue(id);
  if (!target) return false;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->dead) return false;
    target->sent.push_back(s);
  }
  Wake(id, *target);
  Queue& own = *s->sender;
  bool taken = false;
  for (;;) {
    ServeSent(own);
    BlockedScope blocked;
    std::unique_lock<std::mutex> lock(own.mutex);
    if (s->done) return s->ran;
    if (!taken && QuitPosted(own)) {
      lock.unlock();
      if (Withdraw(*target, s)) return false;
      taken = true;
      continue;
    }
    if (!own.sent.empty()) continue;
    own.cv.wait(lock, [&] { return s->done || !own.sent.empty() || (!taken && QuitPosted(own)); });
    if (s->done) return s->ran;
  }
}

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd) return false;
  if ((first || last) && (m.message < first || m.message > last)) return false;
  return true;
}

}  // namespace

namespace internal {

void CreateOwnQueue() { OwnQueue(); }

void CreateThreadQueue(DWORD thread) {
  std::lock_guard<std::mutex> lock(g_queuesMutex);
  auto& q = g_queues[thread];
  if (!q) q = std::make_unique<Queue>();
}

void EndThreadQueue(DWORD thread) { EndQueueOf(thread); }

}  // namespace internal

namespace {
void EndQueueOf(DWORD thread) {
  Queue* q = FindQueue(thread);
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->dead = true;
    q->posted.clear();
  }
  // Nobody will serve these any more: their senders get 0. Taken one at a
  // time, so that a queue's end needs no memory (it may come when none is
  // left).
  for (;;) {
    std::shared_ptr<Sent> s;
    {
      std::lock_guard<std::mutex> lock(q->mutex);
      if (q->sent.empty()) break;
      s = std::move(q->sent.front());
      q->sent.pop_front();
    }
    Reply(*s, 0, false);
  }
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    for (Window* w : g_windows)
      if (w->owner == thread && !w->foreign) w->owner = 0;
  }
}
}  // namespace

namespace internal {

bool IsLiveWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  return hwnd && g_windows.count(hwnd);
}

void RegisterWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  g_windows.insert(hwnd);
}

void UnregisterWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  g_windows.erase(hwnd);
}

void PostToSelf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.posted.push_back(MSG{hwnd, message, wParam, lParam, timeGetTime()});
  ++q.arrivals;
}

void SetWindowThread(DWORD thread, const WindowThreadHooks* hooks) {
  g_windowHooks.store(hooks);
  g_windowThread.store(thread);
}

DWORD WindowThread() { return g_windowThread.load(); }

}  // namespace internal

HWND CreateMessageWindow(WNDPROC proc) {
  OwnQueue();
  auto* w = new Window;
  w->owner = GetCurrentThreadId();
  w->proc = proc;
  internal::RegisterWindow(w);
  return w;
}

WNDPROC internal::ReplaceWindowProc(HWND hwnd, WNDPROC proc) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  if (!g_windows.count(hwnd) || hwnd->foreign) return nullptr;
  WNDPROC old = hwnd->proc;
  hwnd->proc = proc;
  return old;
}

void DestroyMessageWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    if (!g_windows.erase(hwnd)) return;
  }
  delete hwnd;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool foreign = false;
  DWORD owner = OwnerOf(hwnd, &foreign);
  if (!owner) return false;
  if (foreign) {
    internal::SendToForeignWindow(hwnd, message, wParam, lParam);
    return true;
  }
  return PostTo(owner, hwnd, message, wParam, lParam);
}

bool PostThreadMessage(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!thread) return false;
  return PostTo(thread, nullptr, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool foreign = false;
  DWORD owner = OwnerOf(hwnd, &foreign);
  if (!owner) return 0;
  if (foreign) return internal::SendToForeignWindow(hwnd, message, wParam, lParam);
  if (owner == GetCurrentThreadId()) {
    WNDPROC proc;
    {
      std::lock_guard<std::mutex> lock(g_windowsMutex);
      proc = hwnd->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
  }
  auto s = std::make_shared<Sent>(Sent{hwnd, message, wParam, lParam, nullptr, &OwnQueue()});
  if (!SendAndWait(owner, s)) return 0;
  std::lock_guard<std::mutex> lock(s->sender->mutex);
  return s->result;
}

bool CallOnThread(DWORD thread, const std::function<void()>& call) {
  if (thread == GetCurrentThreadId()) {
    call();
    return true;
  }
  auto s = std::make_shared<Sent>(Sent{nullptr, 0, 0, 0, &call, &OwnQueue()});
  return SendAndWait(thread, s);
}

void PostQuitMessage(int exitCode) { internal::PostToSelf(nullptr, WM_QUIT, WPARAM(exitCode), 0); }

bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  ParkCurrentThread();
  Queue& q = OwnQueue();
  ServeSent(q);
  const internal::WindowThreadHooks* hooks =
      GetCurrentThreadId() == g_windowThread.load() ? g_windowHooks.load() : nullptr;
  if (hooks) hooks->pump();
  std::unique_lock<std::mutex> lock(q.mutex);
  q.seen = q.arrivals;
  for (auto it = q.posted.begin(); it != q.posted.end();) {
    if (!Matches(*it, hwnd, first, last)) {
      ++it;
      continue;
    }
    if (it->message == WM_IME_COMPOSITION && hooks) {
      // A change of the input method's composition is shown as its turn
      // comes among the messages, and not handed on.
      const uintptr_t number = it->wParam;
      q.posted.erase(it);
      lock.unlock();
      hooks->composition(number);
      lock.lock();
      it = q.posted.begin();  // the queue may have changed meanwhile
      continue;
    }
    *msg = *it;
    if (remove & PM_REMOVE) q.posted.erase(it);
    return true;
  }
  return false;
}

namespace {

// WaitMessage with a limit (forever when `limited` is false): true when a
// message came.
bool WaitForMessage(bool limited, DWORD ms) {
  ParkCurrentThread();
  Queue& q = OwnQueue();
  const bool windowThread = GetCurrentThreadId() == g_windowThread.load();
  // Real time, also under a test clock, so that the limit always comes.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    ServeSent(q);
    const internal::WindowThreadHooks* hooks = windowThread ? g_windowHooks.load() : nullptr;
    if (hooks) hooks->pump();
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.arrivals != q.seen) return true;
      if (!q.sent.empty()) continue;
    }
    const DWORD elapsed = DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (limited && elapsed >= ms) return false;
    // SDL events and posts (which push a wake-up event) both end this wait;
    // the limit only bounds the time to notice a signal.
    const DWORD wait = limited ? std::min<DWORD>(ms - elapsed, 50) : 50;
    BlockedScope blocked;
    if (hooks) {
      hooks->waitEvent(int(wait));
    } else {
      std::unique_lock<std::mutex> lock(q.mutex);
      auto ready = [&] { return q.arrivals != q.seen || !q.sent.empty(); };
      if (limited)
        q.cv.wait_for(lock, std::chrono::milliseconds(wait), ready);
      else
        q.cv.wait(lock, ready);
    }
  }
}

}  // namespace

void WaitMessage() { WaitForMessage(false, 0); }

bool WaitMessageTimeout(DWORD ms) { return WaitForMessage(true, ms); }

bool GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  while (!PeekMessage(msg, hwnd, first, last, PM_REMOVE)) WaitMessage();
  return msg->message != WM_QUIT;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    if (g_windows.count(msg->hwnd) && !msg->hwnd->foreign) proc = msg->hwnd->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// Keys arrive as WM_KEYDOWN and WM_KEYUP; text input is the dialog host's.
bool TranslateMessage(const MSG*) { return false; }

}  // namespace os
