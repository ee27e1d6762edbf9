#include "platform/messages.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/clock.h"

namespace os {

struct Window {
  std::thread::id owner;
};

namespace {
struct Queue {
  std::mutex mutex;
  std::deque<MSG> messages;
};
std::mutex g_windowsMutex;
std::set<Window*> g_windows;
std::mutex g_queuesMutex;
std::deque<std::pair<std::thread::id, std::unique_ptr<Queue>>> g_queues;

Queue& QueueOf(std::thread::id id) {
  std::lock_guard<std::mutex> lock(g_queuesMutex);
  for (auto& q : g_queues)
    if (q.first == id) return *q.second;
  // A queue lives for the process: a thread's queue may be posted to after it ended.
  g_queues.emplace_back(id, std::make_unique<Queue>());
  return *g_queues.back().second;
}
}  // namespace

HWND CreateMessageWindow() {
  auto* w = new Window{std::this_thread::get_id()};
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  g_windows.insert(w);
  return w;
}

void DestroyMessageWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    if (!g_windows.erase(hwnd)) return;
  }
  delete hwnd;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::thread::id owner;
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    if (!hwnd || !g_windows.count(hwnd)) return false;
    owner = hwnd->owner;
  }
  Queue& q = QueueOf(owner);
  std::lock_guard<std::mutex> lock(q.mutex);
  q.messages.push_back(MSG{hwnd, message, wParam, lParam, timeGetTime()});
  return true;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  Queue& q = QueueOf(std::this_thread::get_id());
  std::lock_guard<std::mutex> lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (hwnd && it->hwnd != hwnd) continue;
    if ((first || last) && (it->message < first || it->message > last)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) q.messages.erase(it);
    return true;
  }
  return false;
}

}  // namespace os
