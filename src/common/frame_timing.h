// Frame timing in whole milliseconds of os::timeGetTime: the stopwatch, the
// frame counters, the frame-rate meter and the two frame limiters. The
// DirectDraw back-end is paced by IsFrameDue from the frame step, the
// Direct3D back-end by FrameWait from inside its flip; the two follow
// different rules on purpose. Everything here is used by the game thread, or
// by the pause or result thread while the game thread waits for them.
//
// All comparisons are made on differences of clock values, so the limiters
// keep working when the 32-bit clock wraps (every 49.7 days).
#pragma once
#include <cstdint>

// Stopwatch start = now; returns now.
uint32_t ResetStopwatch();
// now - stopwatch start; restarts the stopwatch afterwards when reset is not 0.
uint32_t GetElapsedTime(int32_t reset);
// take not 0: stores and returns now - stopwatch start; take 0: the stored lap.
uint32_t LapTime(int32_t take);
// mode 0: counter = 0, false. mode 2: true when the counter is 0. Any other
// mode: counts one; true (and the counter starts again) when it reaches limit.
bool CountFrames(int32_t mode, uint32_t limit);
// count 0: the last result. Otherwise counts this frame and answers the
// number of frames of the last whole second (0 until the first has passed).
uint32_t CountFps(int32_t count);
// The DirectDraw frame gate: true when the frame may go. The next frame is
// due 1000 / fps whole milliseconds after this one is released. fps 0 (or
// less) never holds a frame back.
bool IsFrameDue(int32_t fps);
// The Direct3D frame limiter: frame n of the current second is due at the
// second's start + n x 1000.0 / fps; after fps frames the second starts again
// at the time of the last one. True at once when Direct3D is not in use or
// fps is 0 (or less). The last two arguments are unused (every caller passes 0).
bool FrameWait(int32_t fps, int32_t unused1, int32_t unused2);
// What FrameWait measured, for its debug text: the frames per second it was
// last asked for, how long its last whole second took (0 before one was
// completed), the average frame rate of that second, and the index of the
// next frame in the current second.
struct FrameWaitStats {
  uint32_t averageFps = 0;
  uint32_t fps = 0;
  uint32_t lastSecondMs = 0;
  uint32_t frameInSecond = 0;
};
FrameWaitStats GetFrameWaitStats();

// Forgets every first-call state, so that each limiter and the meter start
// afresh at their next call (a fresh process; tests).
void ResetFrameTiming();
