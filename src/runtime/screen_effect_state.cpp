/*
 * Holds the one running screen effect and the screen colour fade as globals, and resets each to
 * its defaults before it starts or clears. ChangeScreenColor takes the colour now as the start and
 * sets a target. StepScreenColour then advances the counter a frame at a time and interpolates
 * each channel linearly.
 */
#include "runtime/screen_effect_state.h"

#include <cstddef>

cScreenEffectState g_ScreenEffect;

void StartScreenEffect(int32_t number, int32_t mode, int32_t loop) {
  g_ScreenEffect = cScreenEffectState{};
  if (number <= 0) return;
  g_ScreenEffect.m_Run.Start(number, mode, loop);
  g_ScreenEffect.m_nNumber = g_ScreenEffect.m_Run.m_nNumber;
  g_ScreenEffect.m_nX = g_ScreenEffect.m_Run.m_nStart;
  g_ScreenEffect.m_nY = g_ScreenEffect.m_Run.m_nStart2;
}

void ClearScreenEffect() { g_ScreenEffect = cScreenEffectState{}; }

cScreenColour g_ScreenColour;

namespace {
int32_t Param(const std::vector<int32_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }
int32_t Lerp(int32_t from, int32_t to, int32_t done, int32_t total) {
  // No frames, or a finished count, give the target at once. The 64-bit product keeps a large
  // difference from overflowing: 0 to 255 at 3 of 6 frames gives 127.
  if (total <= 0 || done >= total) return to;
  return from + int32_t((int64_t(to) - from) * done / total);
}
}  // namespace

void ChangeScreenColor(const std::vector<int32_t>& params) {
  cScreenColour& c = g_ScreenColour;
  c.sr = c.r;
  c.sg = c.g;
  c.sb = c.b;
  c.nSavedAlpha = c.bActive ? c.nAlpha : 0;
  c.bRestore = Param(params, 6) != 0;
  if (c.bRestore) {
    c.tr = c.sr;
    c.tg = c.sg;
    c.tb = c.sb;
    c.nTargetAlpha = 0;
  } else {
    c.tr = Param(params, 0);
    c.tg = Param(params, 1);
    c.tb = Param(params, 2);
    c.nTargetAlpha = Param(params, 3);
  }
  c.nFrames = Param(params, 5) * 6;
  c.nCounter = 0;
  c.bActive = 1;
}

void ClearScreenColour() { g_ScreenColour = cScreenColour{}; }

void StepScreenColour(int32_t held) {
  cScreenColour& c = g_ScreenColour;
  if (!c.bActive) return;
  if (!held && c.nCounter < c.nFrames) ++c.nCounter;
  c.r = Lerp(c.sr, c.tr, c.nCounter, c.nFrames);
  c.g = Lerp(c.sg, c.tg, c.nCounter, c.nFrames);
  c.b = Lerp(c.sb, c.tb, c.nCounter, c.nFrames);
  c.nAlpha = Lerp(c.nSavedAlpha, c.nTargetAlpha, c.nCounter, c.nFrames);
}
