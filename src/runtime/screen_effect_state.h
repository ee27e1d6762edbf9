// The screen effect and the screen colour of the stage being played: at most one runs at a time.
// A flow command starts it (StartScreenEffect); the play scene's frame drawing
// renders it once per frame, after the stage and before the HUD, and ends it
// when its runner reports the end; stage set-up clears it.
//
//   StartScreenEffect(record, mode, loop);   // the screen-effect command
//   ... the play scene: RunScreenEffect(frozen) every drawn frame
#pragma once
#include <cstdint>

#include <vector>

#include "runtime/effect_run.h"

struct cScreenEffectState {
  int16_t m_nNumber = 0;  // the running ScrEffect record; 0 none
  cScrEffectRun m_Run;    // its runner (value, time)
  // The renderers' working values.
  double m_dOffset = 0;   // the shakes' offset
  int32_t m_nDir = 0;     // the shakes' direction: 0 outward to +amplitude, 1 toward -amplitude
  int32_t m_nX = 0;       // kind 1's position
  int32_t m_nY = 0;
  int32_t m_nFrames = 0;  // frames the effect has advanced
  int32_t m_nPhase = 0;   // the waves' phase in degrees
  int32_t m_nBlink = 0;   // kind 8's frame counter
  int32_t m_bShown = 0;   // kind 8: the stage shows
};

extern cScreenEffectState g_ScreenEffect;

// Starts ScrEffect record `number` (0 ends any) with a run mode (0 forward,
// 1 reverse, 2 there and back) and the loop switch; the working values start
// from 0 (a blink starts hidden, a wave at phase 0).
void StartScreenEffect(int32_t number, int32_t mode, int32_t loop);
// No effect runs.
void ClearScreenEffect();

// The screen colour that "画面の色を変更" fades the finished frame toward: the
// colour and alpha now, the target, the frames to get there, and the colour
// saved before the last change (a change with its restore switch goes back
// to it).
struct cScreenColour {
  int32_t r = 0, g = 0, b = 0, nAlpha = 255;
  int32_t tr = 0, tg = 0, tb = 0, nTargetAlpha = 0;
  int32_t sr = 0, sg = 0, sb = 0, nSavedAlpha = 0;
  int32_t nFrames = 0;   // frames of the change
  int32_t nCounter = 0;  // frames done
  int32_t bActive = 0;
  int32_t bRestore = 0;
};

extern cScreenColour g_ScreenColour;

// The command's parameters: target red, green, blue and alpha (0..3), the
// time in tenths (5, six frames each) and the restore switch (6). The colour
// shown now becomes the start of the change.
void ChangeScreenColor(const std::vector<int32_t>& params);
// Back to no colour (stage set-up).
void ClearScreenColour();
// One frame of the change: the colour and alpha now (advanced unless held).
void StepScreenColour(int32_t held);
