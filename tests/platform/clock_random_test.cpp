#include <gtest/gtest.h>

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
  EXPECT_EQ(os::rand(), (int)(((12345u * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(platform_Clock, TestClockIsReadAndAdvancedBySleep) {
  os::InstallTestClock(0xFFFFFFF0u);
  EXPECT_EQ(os::timeGetTime(), 0xFFFFFFF0u);
  os::Sleep(0x20);
  EXPECT_EQ(os::timeGetTime(), 0x10u);  // wrapped
  os::AdvanceTestClock(5);
  EXPECT_EQ(os::timeGetTime(), 0x15u);
  os::UninstallTestClock();
  DWORD a = os::timeGetTime();
  os::Sleep(5);
  EXPECT_GE(os::timeGetTime() - a, 5u);
}

}  // namespace
