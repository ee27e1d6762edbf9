// The renderers of the screen effects (the stage's running effect is
// runtime/play_displays.h's g_ScrEffect, which a flow command starts). Kinds: 0 none, 1 move,
// 2 and 3 shake sideways and up and down, 4 and 5 split into strips, 6 and 7
// wave, 8 blink, 9 rotate, 10 circle, 11 zoom, 12 lens, 13 mosaic.
//
// Guards against bad data: a time of 0 counts as 1 tenth, a strip count
// below 1 as 1, a zoom width below 1 dot as 1 dot, a circle band below 1 as
// 1; a kind outside the table does nothing.
#pragma once
#include <cstdint>

#include "runtime/play_displays.h"

class cScrEffectData;

// The renderers' working values beside the running effect's runner. They
// start again whenever the runner starts (a new effect or a new turn of a
// looping one): a shake from offset 0 outward, a blink hidden, a wave at
// phase 0, a move at its start position.
struct cScreenEffectState {
  cScrEffectRun& m_Run = g_ScrEffect;
  double m_dOffset = 0;   // the shakes' offset
  int32_t m_nDir = 0;     // the shakes' direction: 0 toward +amplitude, 1 toward -amplitude
  int32_t m_nX = 0;       // kind 1's position
  int32_t m_nY = 0;
  int32_t m_nFrames = 0;  // frames the effect has advanced
  int32_t m_nPhase = 0;   // the waves' phase in degrees
  int32_t m_nBlink = 0;   // kind 8's frame counter
  int32_t m_bShown = 0;   // kind 8: the stage shows

  // The working values from the runner's start.
  void Restart();
};
extern cScreenEffectState g_ScreenEffect;

constexpr int32_t kScreenEffectKinds = 14;
// (state, record, frozen) -> 1 when the effect has ended.
using ScreenEffectRenderer = int32_t (*)(cScreenEffectState&, const cScrEffectData*, int32_t);
extern const ScreenEffectRenderer g_ScreenEffectRenderers[kScreenEffectKinds];

// One frame of the running effect into the back buffer: 1 when it ended now
// (it is then cleared and drawing goes back to the real back buffer).
int32_t RunScreenEffectStep(int32_t frozen);
