// Holding the game: the commands "ゲームウエイト", a waiting "メッセージ"
// and a waiting "エフェクトの実行" stop the running game while a window or an
// effect is shown. They fill the play scene's wait request and hand the frame
// loop to the play scene's pause thread, which draws the frozen frame and
// reads the input until the request says the hold is over; the game thread
// waits for it and then goes on inside the same executor.
//
//   HoldGame(0, 0, frames, 0);   // "ゲームウエイト": frames x (draw, present)
//
// The play scene installs its hold runner once (SetHoldRunner); tests install
// a fake that presents frames by StepWaitRequest. With none installed, or
// while the play scene's close request is set, nothing holds.
//
// While the game is held (IsGameHeld) the frame drawing advances nothing and
// nothing erases characters, items or attack objects; an executor that made a
// window or a display before the hold finds it again by its identity after.
#pragma once
#include <cstdint>

#include "common/util.h"

// Wait modes.
enum eWaitMode : int32_t {
  kWaitCount = 0,    // a countdown ("ゲームウエイト")
  kWaitMessage = 1,  // a message waiting for the decide button
  kWaitEffect = 2,   // a timed message or an effect: a countdown
  kWaitStageEnd = 4, // the extra-life display of the stage-end totals
};

// The play scene's wait request (mode, delay frames, wait-for-button flag,
// countdown, last word), filled by InitWaitRequest before a hold.
extern WaitRequest g_WaitRequest;

// What a hold asks of the play scene.
class cHoldRunner {
 public:
  virtual ~cHoldRunner() = default;
  // Starts the pause thread on g_WaitRequest; false when it could not start.
  virtual bool StartHold() = 0;
  // Waits until the pause thread has ended.
  virtual void WaitHold() = 0;
  // The play scene's close request (the game is closing).
  virtual bool CloseRequested() = 0;
};
void SetHoldRunner(cHoldRunner* runner);
cHoldRunner* GetHoldRunner();

// Holds the game on a new wait request: InitWaitRequest(mode, button,
// countdown, noGrow), then the pause thread, waited for. False when nothing
// held (no runner, a close requested, or the thread did not start).
bool HoldGame(int32_t mode, int32_t button, int32_t countdown, int32_t noGrow);
// Whether a hold is running now.
bool IsGameHeld();
// Whether the play scene asks the game to close (false without a runner).
bool IsCloseRequested();

// One frame of a hold, by the wait request: a delay counts down first; then
// with the wait-for-button flag the hold ends when `decide` is newly pressed
// (sound 12 in mode 1, sound 1 otherwise); else the countdown falls by one
// and the hold ends below 0 (no sound). Returns 0 while the hold goes on (the
// frame is then drawn and presented), 1 when it ended, 2 when a button ended
// it; `sound` gets the system sound to play (0 none).
int32_t StepWaitRequest(WaitRequest& request, bool decide, int32_t& sound);
