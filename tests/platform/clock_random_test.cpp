/*
 * Checks the platform layer's random generator and clock. After srand, rand follows the linear
 * rule the last check spells out, with its state kept per thread and a new thread starting as if
 * seeded with 1. An installed test clock starts at a given millisecond count, is read by
 * timeGetTime, moves with Sleep and AdvanceTestClock, and wraps at 32 bits. GetLocalTime gives the
 * host's local time unless a fixed test time is set; setting nullptr gives the host's time back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "platform/random.h"

namespace {

TEST(platform_Random, MatchesTheRuntimeGeneratorPerThread) {
  os::srand(1);
  const int want[] = {41, 18467, 6334, 26500, 19169};
  for (int w : want) EXPECT_EQ(os::rand(), w);
  // another thread has its own state, starting at seed 1
  int other = -1;
  std::thread t([&] { other = os::rand(); });
  t.join();
  EXPECT_EQ(other, 41);
  os::srand(12345);
  // One step from seed 12345: multiply by 214013, add 2531011, keep 32 bits, then take bits 16 to
  // 30 of the state, which gives 0 to 32767.
  EXPECT_EQ(os::rand(), (int)(((12345u * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(platform_Clock, TestClockIsReadAndAdvancedBySleep) {
  os::InstallTestClock(0xFFFFFFF0u);
  EXPECT_EQ(os::timeGetTime(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, and kept to 32 bits that is 0x10.
  os::Sleep(0x20);
  EXPECT_EQ(os::timeGetTime(), 0x10u);  // wrapped
  os::AdvanceTestClock(5);
  EXPECT_EQ(os::timeGetTime(), 0x15u);
  os::UninstallTestClock();
  DWORD a = os::timeGetTime();
  os::Sleep(5);
  EXPECT_GE(os::timeGetTime() - a, 5u);
}

TEST(platform_Clock, LocalTimeIsTheHostsOrTheTestsOwn) {
  // The host's local time agrees with the C library's, field by field.
  os::SYSTEMTIME now{};
  os::GetLocalTime(&now);
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(now.wYear, local.tm_year + 1900);
  EXPECT_EQ(now.wMonth, local.tm_mon + 1);
  EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
  EXPECT_LT(now.wMilliseconds, 1000);

  const os::SYSTEMTIME fixed{2024, 5, 1, 6, 13, 45, 7, 250};
  os::SetTestLocalTime(&fixed);
  os::SYSTEMTIME got{};
  os::GetLocalTime(&got);
  EXPECT_EQ(0, std::memcmp(&got, &fixed, sizeof got));
  os::SetTestLocalTime(nullptr);
  os::GetLocalTime(&got);
  EXPECT_GE(got.wYear, now.wYear);  // the host's again, not the test's 2024
}

}  // namespace
