#include "platform/ending.h"

#include <atomic>
#include <cstdlib>

#include "platform/internal/display_watch.h"

namespace os {
namespace {
// Written by a signal handler too, so a lock-free atomic.
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<void (*)()> g_exitHook{nullptr};
std::atomic<void (*)()> g_outOfMemoryHook{nullptr};

// Registered anew after each library load: exit() runs the handlers last
// registered first. Only the first run calls the hook.
void RunExitHook() {
  static std::atomic<bool> ran{false};
  if (ran.exchange(true)) return;
  if (auto hook = g_exitHook.load()) hook();
}
}  // namespace

void BeginEnding() {
  g_ending.store(true);
  internal::WakeEndWatch();
}
bool Ending() { return g_ending.load(std::memory_order_relaxed); }
void SetEndingForTest(bool ending) { g_ending.store(ending); }

void SetExitHook(void (*hook)()) {
  g_exitHook.store(hook);
  internal::RenewExitHook();
}

void SetOutOfMemoryHook(void (*hook)()) { g_outOfMemoryHook.store(hook); }

void RunOutOfMemoryHook() {
  if (auto hook = g_outOfMemoryHook.load()) hook();
}

namespace internal {
void RenewExitHook() {
  if (g_exitHook.load()) std::atexit(&RunExitHook);
}
}  // namespace internal

}  // namespace os
