#include "common/frame_timing.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/draw_state.h"
#include "platform/clock.h"

namespace {

// The test clock at `start`, fresh limiters, and a chosen drawing back-end.
struct TimingClock {
  explicit TimingClock(DWORD start, eDrawBackEnd backEnd = kBackEndDirect3D) {
    os::InstallTestClock(start);
    ResetFrameTiming();
    g_DrawBackEnd = backEnd;
  }
  ~TimingClock() {
    os::UninstallTestClock();
    ResetFrameTiming();
    g_DrawBackEnd = kBackEndNone;
  }
};

using Limiter = std::function<bool(int32_t)>;
const Limiter kFrameWait = [](int32_t fps) { return FrameWait(fps, 0, 0); };
const Limiter kFrameGate = [](int32_t fps) { return IsFrameDue(fps); };

// Releases `frames` frames as their callers do (polling with 1 ms sleeps) and
// answers each frame's release time, relative to the first call. `work` is
// the time each frame takes after its release.
std::vector<uint32_t> ReleaseTimes(const Limiter& limiter, int32_t fps, int frames, DWORD work = 0) {
  std::vector<uint32_t> times;
  DWORD t0 = os::timeGetTime();
  for (int i = 0; i < frames; ++i) {
    int polls = 0;
    while (!limiter(fps)) {
      os::Sleep(1);
      if (++polls > 100000) {
        ADD_FAILURE() << "frame " << i << " never released";
        return times;
      }
    }
    times.push_back(os::timeGetTime() - t0);
    os::AdvanceTestClock(work);
  }
  return times;
}

TEST(common_FrameWait, SchedulesEachFrameOfTheSecondFromItsStart) {
  struct Case {
    int32_t fps;
    std::vector<uint32_t> first;
  } cases[] = {
      {60, {0, 17, 34, 50, 67, 84, 100, 117, 134, 150, 167}},
      {30, {0, 34, 67, 100, 134, 167, 200}},
      {120, {0, 9, 17, 25, 34, 42, 50, 59, 67, 75, 84}},
  };
  for (const Case& c : cases) {
    TimingClock clock(100000);
    auto times = ReleaseTimes(kFrameWait, c.fps, int(c.first.size()));
    EXPECT_EQ(times, c.first) << "fps " << c.fps;
  }
}

TEST(common_FrameWait, SecondStartsAgainAtItsLastFrame) {
  TimingClock clock(100000);
  auto times = ReleaseTimes(kFrameWait, 60, 122);
  ASSERT_EQ(times.size(), 122u);
  // frames 58, 59 of the first second; the next second starts at frame 59's time,
  // so its frame 0 goes at once
  EXPECT_EQ(times[58], 967u);
  EXPECT_EQ(times[59], 984u);
  EXPECT_EQ(times[60], 984u);
  EXPECT_EQ(times[61], 1001u);
  EXPECT_EQ(times[119], 1968u);
  EXPECT_EQ(times[120], 1968u);
  EXPECT_EQ(times[121], 1985u);
}

TEST(common_FrameWait, LateSecondDoesNotCarryItsLateness) {
  TimingClock clock(100000);
  ASSERT_EQ(ReleaseTimes(kFrameWait, 60, 1).size(), 1u);
  DWORD start = os::timeGetTime();
  // a frame that takes 1.5 s: the frames that fell due go at once ...
  os::AdvanceTestClock(1500);
  int atOnce = 0;
  while (FrameWait(60, 0, 0)) ++atOnce;
  // frames 1 .. 59; then the new second starts now and its frame 0 goes too
  EXPECT_EQ(atOnce, 60);
  EXPECT_EQ(os::timeGetTime() - start, 1500u);
  // the following frames are due from the new second's start, not from the old one
  auto times = ReleaseTimes(kFrameWait, 60, 3);
  EXPECT_EQ(times, (std::vector<uint32_t>{17, 34, 50}));
}

TEST(common_FrameWait, KeepsItsScheduleAcrossTheClockWrap) {
  std::vector<uint32_t> plain;
  {
    TimingClock clock(100000);
    plain = ReleaseTimes(kFrameWait, 60, 130, 3);
  }
  // The second starts 0.5 s before the 32-bit clock wraps and restarts
  // after it; the schedule is the same.
  for (DWORD start : {0xFFFFFFFFu - 500u, 0xFFFFFFFFu - 5u, 0xFFFFFFFFu}) {
    TimingClock clock(start);
    EXPECT_EQ(ReleaseTimes(kFrameWait, 60, 130, 3), plain) << std::hex << start;
  }
}

TEST(common_FrameWait, HoldsNothingAtRateZeroOrWithoutDirect3D) {
  for (eDrawBackEnd backEnd : {kBackEndNone, kBackEndDirectDraw}) {
    TimingClock clock(5000, backEnd);
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(FrameWait(60, 0, 0));
  }
  TimingClock clock(5000);
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(FrameWait(0, 0, 0));
  EXPECT_EQ(os::timeGetTime(), 5000u);
}

TEST(common_FrameGate, WaitsWholeMillisecondsFromEachRelease) {
  struct Case {
    int32_t fps;
    DWORD work;
    std::vector<uint32_t> times;
  } cases[] = {
      {60, 0, {0, 16, 32, 48, 64, 80}},
      {30, 0, {0, 33, 66, 99, 132}},
      {120, 0, {0, 8, 16, 24, 32, 40}},
      {60, 5, {0, 16, 32, 48}},      // work inside the period changes nothing
      {60, 20, {0, 20, 40, 60}},     // late frames are not made up
      {1000, 0, {0, 1, 2, 3}},
      {1001, 0, {0, 0, 0, 0}},       // the period rounds down to 0
  };
  for (const Case& c : cases) {
    TimingClock clock(100000, kBackEndDirectDraw);
    EXPECT_EQ(ReleaseTimes(kFrameGate, c.fps, int(c.times.size()), c.work), c.times)
        << "fps " << c.fps << " work " << c.work;
  }
}

TEST(common_FrameGate, ReleasesAbout62FramesASecondAt60) {
  TimingClock clock(100000, kBackEndDirectDraw);
  auto times = ReleaseTimes(kFrameGate, 60, 70);
  int inFirstSecond = 0;
  for (uint32_t t : times) inFirstSecond += t < 1000;
  EXPECT_EQ(inFirstSecond, 63);  // 0, 16, ..., 992
}

TEST(common_FrameGate, KeepsItsStepsAcrossTheClockWrap) {
  for (DWORD start : {0xFFFFFFF0u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    TimingClock clock(start, kBackEndDirectDraw);
    EXPECT_EQ(ReleaseTimes(kFrameGate, 60, 5), (std::vector<uint32_t>{0, 16, 32, 48, 64})) << std::hex << start;
  }
}

TEST(common_FrameGate, HoldsNothingAtRateZero) {
  TimingClock clock(5000, kBackEndDirectDraw);
  ASSERT_TRUE(IsFrameDue(60));
  EXPECT_FALSE(IsFrameDue(60));
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(IsFrameDue(0));
  EXPECT_EQ(os::timeGetTime(), 5000u);
}

TEST(common_FrameGate, RateChangeTakesEffectAfterTheNextRelease) {
  TimingClock clock(100000, kBackEndDirectDraw);
  ASSERT_TRUE(IsFrameDue(30));  // next due in 33 ms
  os::AdvanceTestClock(10);
  EXPECT_FALSE(IsFrameDue(120));
  os::AdvanceTestClock(23);
  EXPECT_TRUE(IsFrameDue(120));  // released at 33; the next one 8 ms on
  os::AdvanceTestClock(7);
  EXPECT_FALSE(IsFrameDue(120));
  os::AdvanceTestClock(1);
  EXPECT_TRUE(IsFrameDue(120));
}

TEST(common_FrameTiming, CountFramesModes) {
  CountFrames(0, 3);
  EXPECT_TRUE(CountFrames(2, 3));  // right after a reset
  std::vector<bool> got;
  for (int i = 0; i < 7; ++i) got.push_back(CountFrames(1, 3));
  EXPECT_EQ(got, (std::vector<bool>{false, false, true, false, false, true, false}));
  EXPECT_FALSE(CountFrames(2, 3));  // counter at 1
  EXPECT_FALSE(CountFrames(0, 3));
  EXPECT_TRUE(CountFrames(2, 3));
  EXPECT_TRUE(CountFrames(5, 1));  // any mode but 0 and 2 counts
}

TEST(common_FrameTiming, CountFpsReportsTheFramesOfTheLastWholeSecond) {
  TimingClock clock(100000);
  // the first call counts a frame and reports 0 until a second has passed
  EXPECT_EQ(CountFps(1), 0u);
  for (int i = 1; i < 50; ++i) {
    os::AdvanceTestClock(20);  // frames at 20, 40, ..., 980
    EXPECT_EQ(CountFps(1), 0u);
  }
  os::AdvanceTestClock(20);  // 1000: closes the second, counted in neither
  EXPECT_EQ(CountFps(1), 50u);
  EXPECT_EQ(CountFps(0), 50u);
  os::AdvanceTestClock(999);
  EXPECT_EQ(CountFps(1), 50u);  // one frame in the new second
  // a frame longer than one second reports the frames counted up to then
  os::AdvanceTestClock(2500);
  EXPECT_EQ(CountFps(1), 1u);
  EXPECT_EQ(CountFps(0), 1u);
  os::AdvanceTestClock(1000);
  EXPECT_EQ(CountFps(1), 0u);
}

TEST(common_FrameTiming, CountFpsSecondSpansTheClockWrap) {
  TimingClock clock(0xFFFFFF00u);
  EXPECT_EQ(CountFps(1), 0u);
  for (int i = 0; i < 9; ++i) {
    os::AdvanceTestClock(100);
    EXPECT_EQ(CountFps(1), 0u);
  }
  os::AdvanceTestClock(100);
  EXPECT_EQ(CountFps(1), 10u);
}

TEST(common_FrameTiming, StopwatchLapsAndElapsedTime) {
  TimingClock clock(0xFFFFFFFAu);  // the laps cross the wrap
  EXPECT_EQ(ResetStopwatch(), 0xFFFFFFFAu);
  os::AdvanceTestClock(12);
  EXPECT_EQ(LapTime(1), 12u);
  os::AdvanceTestClock(5);
  EXPECT_EQ(LapTime(0), 12u);  // the stored lap
  EXPECT_EQ(GetElapsedTime(0), 17u);
  EXPECT_EQ(GetElapsedTime(1), 17u);  // restarts afterwards
  os::AdvanceTestClock(3);
  EXPECT_EQ(GetElapsedTime(0), 3u);
  EXPECT_EQ(LapTime(1), 3u);
}

}  // namespace
