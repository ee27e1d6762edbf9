// Small rules the play scene applies every frame or at stage set-up: the
// stage music request, the pause key, which objects take part in an update
// (the activation pass), the time limit and the play-time clock, and the
// resets of the input records and the menu cursor. Everything runs on the
// game thread. (The condition lists are runtime/cond_eval.h's.)
#pragma once
#include <cstdint>

class cGameScene;
class cMenuCursor;

// Keeps the play option in the game state and asks the window thread to play
// database music `tune` (0 stops it), waiting until it has.
void PlayStageBgm(int32_t tune, int32_t option);
// The space key is down now: sound 4, the phase and sub-step remembered for
// the pause menu's return; 1. Else 0.
int32_t CheckPauseKey(cGameScene& scene);
// Who takes part in this update: the hero always; a stage character while
// its conditions hold (then on screen, active, awake by its group); an item
// while its conditions hold; every attack object.
void ActivationPass(cGameScene& scene);
// Once per frame while the time runs: every 60th call (60 frames a second at
// any stage rate) the time left moves by `delta`, kept within 0..999; 1 on
// the second it reaches 0 (the time has run out).
int32_t TimeLimitTick(cGameScene& scene, int32_t delta);
// The play time: frames + 1 and 1/100 s = frames x 100 / 60, both stopping at
// 599999 hundredths.
void PlayTime(cGameScene& scene);
// Empties both input histories of the player's input record and clears its
// direction and buttons.
void ResetPlayInput();
// One level, cleared.
void ResetMenuCursor(cMenuCursor& cursor);

constexpr int32_t kPlayTimeCap = 599999;
constexpr int32_t kTimeLeftMax = 999;
