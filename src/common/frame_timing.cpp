#include "common/frame_timing.h"

#include "common/draw_state.h"
#include "platform/clock.h"

namespace {

uint32_t g_dwStopwatchStart = 0;
uint32_t g_dwLastLap = 0;
uint32_t g_nCountFramesCounter = 0;

// frame-rate meter
bool g_bFpsStarted = false;
uint32_t g_dwFpsSecondStart = 0;
uint32_t g_nFpsFrames = 0;
uint32_t g_nFpsLast = 0;

// IsFrameDue: the time the last frame was released and the wait after it.
// "Due" is now - released >= wait, which stays right across the clock's wrap.
bool g_bGateStarted = false;
uint32_t g_dwGateReleased = 0;
uint32_t g_dwGateWait = 0;

// FrameWait: the start of the current second and the frame index in it.
bool g_bLimiterStarted = false;
uint32_t g_dwLimiterStart = 0;
int32_t g_nLimiterFrame = 0;
uint32_t g_dwLimiterLastSecond = 0;  // how long the last whole second of fps frames took
int32_t g_nLimiterFps = 0;

}  // namespace

uint32_t ResetStopwatch() {
  uint32_t now = os::timeGetTime();
  g_dwStopwatchStart = now;
  return now;
}

uint32_t GetElapsedTime(int32_t reset) {
  uint32_t elapsed = os::timeGetTime() - g_dwStopwatchStart;
  if (reset) ResetStopwatch();
  return elapsed;
}

uint32_t LapTime(int32_t take) {
  if (take) g_dwLastLap = os::timeGetTime() - g_dwStopwatchStart;
  return g_dwLastLap;
}

bool CountFrames(int32_t mode, uint32_t limit) {
  if (mode == 0) {
    g_nCountFramesCounter = 0;
    return false;
  }
  if (mode == 2) return g_nCountFramesCounter == 0;
  ++g_nCountFramesCounter;
  if (g_nCountFramesCounter >= limit) {
    g_nCountFramesCounter = 0;
    return true;
  }
  return false;
}

uint32_t CountFps(int32_t count) {
  uint32_t now = os::timeGetTime();
  if (!g_bFpsStarted) {
    g_bFpsStarted = true;
    g_dwFpsSecondStart = now;
  }
  if (count == 0) return g_nFpsLast;
  if (now - g_dwFpsSecondStart >= 1000) {
    // the frame that closes a second is counted in neither second
    uint32_t result = g_nFpsFrames;
    g_dwFpsSecondStart = now;
    g_nFpsLast = result;
    g_nFpsFrames = 0;
    return result;
  }
  ++g_nFpsFrames;
  return g_nFpsLast;
}

bool IsFrameDue(int32_t fps) {
  uint32_t now = os::timeGetTime();
  if (!g_bGateStarted) {  // the first frame is due at once
    g_bGateStarted = true;
    g_dwGateReleased = now;
    g_dwGateWait = 0;
  }
  if (fps <= 0) return true;
  if (now - g_dwGateReleased < g_dwGateWait) return false;
  // Counted from the release, not from the deadline: late frames are not made up.
  g_dwGateReleased = now;
  g_dwGateWait = 1000u / uint32_t(fps);
  return true;
}

bool FrameWait(int32_t fps, int32_t, int32_t) {
  if (DrawBackEnd() != kBackEndDirect3D) return true;
  if (fps <= 0) return true;
  uint32_t now = os::timeGetTime();
  if (!g_bLimiterStarted) {
    g_bLimiterStarted = true;
    g_dwLimiterStart = now;
    g_nLimiterFrame = 0;
  }
  // start + n x period against now, in double precision; now is taken as
  // start + (now - start), so that a clock that wrapped after the start still
  // counts as later.
  double start = double(g_dwLimiterStart);
  double due = start + double(g_nLimiterFrame) * (1000.0 / double(fps));
  double current = start + double(uint32_t(now - g_dwLimiterStart));
  if (due > current) return false;
  g_nLimiterFps = fps;
  if (++g_nLimiterFrame >= fps) {
    // a late second does not carry its lateness into the next
    g_dwLimiterLastSecond = now - g_dwLimiterStart;
    g_nLimiterFrame = 0;
    g_dwLimiterStart = now;
  }
  return true;
}

FrameWaitStats GetFrameWaitStats() {
  FrameWaitStats s;
  s.fps = uint32_t(g_nLimiterFps > 0 ? g_nLimiterFps : 0);
  s.lastSecondMs = g_dwLimiterLastSecond;
  s.frameInSecond = uint32_t(g_nLimiterFrame);
  // fps frames in lastSecondMs milliseconds, rounded down
  s.averageFps = s.lastSecondMs ? uint32_t(uint64_t(s.fps) * 1000u / s.lastSecondMs) : 0;
  return s;
}

void ResetFrameTiming() {
  g_dwStopwatchStart = 0;
  g_dwLastLap = 0;
  g_nCountFramesCounter = 0;
  g_bFpsStarted = false;
  g_dwFpsSecondStart = 0;
  g_nFpsFrames = 0;
  g_nFpsLast = 0;
  g_bGateStarted = false;
  g_dwGateReleased = 0;
  g_dwGateWait = 0;
  g_dwLimiterLastSecond = 0;
  g_nLimiterFps = 0;
  g_bLimiterStarted = false;
  g_dwLimiterStart = 0;
  g_nLimiterFrame = 0;
}
