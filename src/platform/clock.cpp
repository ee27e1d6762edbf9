/*
 * Gives the layer its millisecond clock, sleeping, performance counter and local date and time.
 * timeGetTime counts from a steady-clock start unless a test clock is installed; then it reads an
 * atomic counter that Sleep and AdvanceTestClock move forward instead of waiting. GetLocalTime
 * reads the real-time clock, or a test time set under a mutex. Sleep first calls the park hook, so
 * a suspended thread stops there.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>  // not <chrono>: its C++20 text has a character CP932 lacks

namespace os {
namespace {
std::atomic<bool> g_testClock{false};
std::atomic<DWORD> g_testNow{0};
std::atomic<ParkHook> g_parkHook{nullptr};
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

DWORD timeGetTime() {
  if (g_testClock.load(std::memory_order_acquire)) return g_testNow.load(std::memory_order_acquire);
  // Five seconds after g_start reads 105000; the DWORD cast wraps after 2^32 ms.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
  // An arbitrary but not tiny origin, as a real machine's uptime would be.
  return DWORD(uint64_t(ms) + 100000u);
}

void Sleep(DWORD ms) {
  ParkIfSuspended();
  if (g_testClock.load(std::memory_order_acquire)) {
    // Advancing by the requested time stands in for waiting; the yield still lets other threads
    // run.
    g_testNow.fetch_add(ms, std::memory_order_acq_rel);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }

int64_t QueryPerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t QueryPerformanceFrequency() { return 1000000000; }

void InstallTestClock(DWORD start) {
  g_testNow.store(start, std::memory_order_release);
  // The start is stored before the flag, so a reader that sees the flag with acquire also sees the
  // start.
  g_testClock.store(true, std::memory_order_release);
}
void AdvanceTestClock(DWORD ms) { g_testNow.fetch_add(ms, std::memory_order_acq_rel); }
void UninstallTestClock() { g_testClock.store(false, std::memory_order_release); }
bool TestClockInstalled() { return g_testClock.load(std::memory_order_acquire); }

namespace {
std::mutex g_localTimeMutex;
bool g_bTestLocalTime = false;
SYSTEMTIME g_TestLocalTime{};
}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  {
    std::lock_guard<std::mutex> lock(g_localTimeMutex);
    if (g_bTestLocalTime) {
      *time = g_TestLocalTime;
      return;
    }
  }
  // The lock is released before the real clock is read, so only the test-time check is serialised.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  ::localtime_r(&seconds, &local);
  time->wYear = WORD(local.tm_year + 1900);
  time->wMonth = WORD(local.tm_mon + 1);
  time->wDayOfWeek = WORD(local.tm_wday);
  time->wDay = WORD(local.tm_mday);
  time->wHour = WORD(local.tm_hour);
  time->wMinute = WORD(local.tm_min);
  time->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second reads as :59
  // tv_nsec is below 1e9, so this gives 0 to 999.
  time->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

void SetTestLocalTime(const SYSTEMTIME* time) {
  std::lock_guard<std::mutex> lock(g_localTimeMutex);
  g_bTestLocalTime = time != nullptr;
  if (time) g_TestLocalTime = *time;
}

void SetParkHook(ParkHook hook) { g_parkHook.store(hook, std::memory_order_release); }
void ParkIfSuspended() {
  // Null means no hook is set, and the call returns at once.
  if (ParkHook h = g_parkHook.load(std::memory_order_acquire)) h();
}

}  // namespace os
