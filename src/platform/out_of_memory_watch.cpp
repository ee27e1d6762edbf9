#include "platform/internal/out_of_memory_watch.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "platform/ending.h"

namespace os::internal {
namespace {

constexpr uintptr_t kNullPages = 64 << 10;
// As the program's other tests for room: what a library's work takes
// besides, which an allocation that failed leaves missing.
constexpr size_t kWorkingMargin = size_t(16) << 20;

// Whether `bytes` of memory can be had now: the mapping a large allocation
// makes, made and let go. Safe in a signal handler.
bool RoomFor(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, bytes);
  return true;
}

constexpr int kWatchedSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
thread_local bool t_settingUp = false;
std::mutex g_watchMutex;
int g_watches = 0;  // set-ups under way that watch
struct sigaction g_oldActions[std::size(kWatchedSignals)];

struct sigaction* OldAction(int signal) {
  for (size_t i = 0; i < std::size(kWatchedSignals); ++i)
    if (kWatchedSignals[i] == signal) return &g_oldActions[i];
  return nullptr;
}

void OnEndWhileSettingUp(int signal, siginfo_t* info, void*) {
  const bool lostAllocation = signal == SIGABRT || reinterpret_cast<uintptr_t>(info->si_addr) < kNullPages;
  if (t_settingUp && lostAllocation && !RoomFor(kWorkingMargin))
    RunOutOfMemoryHook();  // ends the process when the program set it
  // The end it would have been: the action before, when the signal comes
  // again (a fault at once, abort() by itself).
  if (struct sigaction* old = OldAction(signal)) ::sigaction(signal, old, nullptr);
}

}  // namespace

OutOfMemoryWatch::OutOfMemoryWatch() {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  if (g_watches++ == 0) {
    struct sigaction watch {};
    watch.sa_sigaction = &OnEndWhileSettingUp;
    watch.sa_flags = SA_SIGINFO;
    sigemptyset(&watch.sa_mask);
    for (size_t i = 0; i < std::size(kWatchedSignals); ++i) ::sigaction(kWatchedSignals[i], &watch, &g_oldActions[i]);
  }
  t_settingUp = true;
}

OutOfMemoryWatch::~OutOfMemoryWatch() {
  t_settingUp = false;
  std::lock_guard<std::mutex> lock(g_watchMutex);
  if (--g_watches == 0)
    for (size_t i = 0; i < std::size(kWatchedSignals); ++i) ::sigaction(kWatchedSignals[i], &g_oldActions[i], nullptr);
}

}  // namespace os::internal
