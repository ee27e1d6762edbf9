// The screen effects: the finished stage frame, copied into a work surface,
// drawn back moved, shaken, split, waved, blinked, turned, through a circle,
// zoomed, through a lens or as a mosaic. One renderer per kind, through a
// table indexed by the record's kind; each returns 1 when the effect has
// ended. Frozen (held drawing) renderers draw with their current values and
// advance nothing.
#include "play/screen_effect.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "media/blit.h"
#include "media/draw_core.h"
#include "media/geo_effects.h"
#include "media/pixel_effects.h"
#include "media/screen_effects.h"
#include "media/surface.h"
#include "play/play_scene.h"
#include "play/stage_images.h"
#include "project/database.h"
#include "runtime/play_objects.h"

// The one state every renderer in the table shares; RunScreenEffectStep passes it to whichever
// renderer the running record's kind selects.
cScreenEffectState g_ScreenEffect;

// Called by RunScreenEffectStep each time the runner starts. Kind 1's position goes back to the
// runner's m_nStart and m_nStart2, and every counter goes back to 0.
void cScreenEffectState::Restart() {
  m_dOffset = 0;
  m_nDir = 0;
  m_nX = m_Run.m_nStart;
  m_nY = m_Run.m_nStart2;
  m_nFrames = 0;
  m_nPhase = 0;
  m_nBlink = 0;
  m_bShown = 0;
}

namespace {

// Returns 0 for a null record or an index outside 0 to kParamCount - 1, so renderers can read any
// slot without checking it first.
int32_t Param(const cScrEffectData* rec, int32_t i) {
  return rec && i >= 0 && i < cEffectKindData::kParamCount ? rec->m_nParam[i] : 0;
}

// The effect's length in frames: its time in tenths x 6, a time of 0 or less
// counting as 1.
int32_t EffectFrames(const cScrEffectData* rec) { return std::max(Param(rec, 0), 1) * 6; }

// Copies the whole 640 x 480 back buffer into the work surface; the renderer then clears the back
// buffer and draws the copy back, changed.
void CopyFrame(DDSURFACEDATA* work) { DDBltFast(work, 0, 0, 640, 480, &BackBuffer, 0, 0, 0); }

// The hero's screen centre, and the reach from it to the screen's far sides.
struct Centre {
  int32_t cx = 320, cy = 240, ex = 320, ey = 240;
};
// When there is no hero the centre is (320, 240); the offsets are added after. ex is the distance
// to the farther side: cx 200 gives ex 440, and cx 500 gives ex 500.
Centre HeroCentre(int32_t dx, int32_t dy) {
  Centre c;
  if (const cHero* hero = GetHero()) {
    c.cx = hero->m_nScreenLeft + (hero->m_nScreenRight - hero->m_nScreenLeft + 1) / 2;
    c.cy = hero->m_nScreenTop + (hero->m_nScreenBottom - hero->m_nScreenTop + 1) / 2;
  }
  c.cx += dx;
  c.cy += dy;
  c.ex = c.cx < 320 ? 640 - c.cx : c.cx;
  c.ey = c.cy < 240 ? 480 - c.cy : c.cy;
  return c;
}

// The valued kinds step their runner from parameter 1 to parameter 2.
int32_t StepValued(cScreenEffectState& s, const cScrEffectData* rec) {
  // The record is not read here. The runner's result becomes the renderer's end flag.
  return s.m_Run.Step(s.m_Run.m_nStart, s.m_Run.m_nEnd, s.m_Run.m_dStep);
}

// Kind 0 draws nothing and always returns 0, so the effect never ends on its own; drawing is only
// sent back to the real back buffer when lpDTCon is set.
int32_t RenderNone(cScreenEffectState&, const cScrEffectData*, int32_t) {
  if (lpDTCon) DDSetVirtualBack(0);
  return 0;
}

// Draws at the current position and then moves it on, so each frame shows the position from before
// this frame's step. With start 0, end 100 and a time of 2, the effect has 12 frames, and at t = 6
// x is 100 / 12 * 6 = 50. The runner's step decides when the effect ends, not the position.
int32_t RenderMove(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  DDSURFACEDATA* work = ScreenWorkSurface(0);
  CopyFrame(work);
  DDFillRect(&BackBuffer, 0, 0, 640, 480, 16);
  DDSetAlphaOp(1);
  DDBltFast(&BackBuffer, s.m_nX, s.m_nY, 640, 480, work, 0, 0, 0);
  DDResetAlphaOp();
  if (frozen) return 0;
  const double frames = EffectFrames(rec);
  const int32_t t = ++s.m_nFrames;
  const cScrEffectRun& r = s.m_Run;
  s.m_nX = DoubleToInt32((double(r.m_nEnd) - r.m_nStart) / frames * t + r.m_nStart);
  s.m_nY = DoubleToInt32((double(r.m_nEnd2) - r.m_nStart2) / frames * t + r.m_nStart2);
  return s.m_Run.Step(0, 0, s.m_Run.m_dStep);
}

// Kinds 2 and 3: the offset swings between +amplitude and -amplitude.
int32_t RenderShake(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen, bool vertical) {
  DDSURFACEDATA* work = ScreenWorkSurface(0);
  CopyFrame(work);
  const int32_t d = DoubleToInt32(s.m_dOffset);
  // Only the strip the shifted copy leaves open is cleared.
  if (!vertical) {
    if (d > 0) DDFillRect(&BackBuffer, 0, 0, d + 1, 480, 16);
    if (d < 0) DDFillRect(&BackBuffer, 640 + d - 1, 0, -d + 1, 480, 16);
  } else {
    if (d > 0) DDFillRect(&BackBuffer, 0, 0, 640, d + 1, 16);
    if (d < 0) DDFillRect(&BackBuffer, 0, 480 + d - 1, 640, -d + 1, 16);
  }
  DDSetAlphaOp(1);
  DDBltFast(&BackBuffer, vertical ? 0 : d, vertical ? d : 0, 640, 480, work, 0, 0, 0);
  DDResetAlphaOp();
  if (frozen) return 0;
  const double amplitude = Param(rec, 1);
  const double step = 4.0 * amplitude * Param(rec, 2) / EffectFrames(rec);
  if (s.m_nDir == 0) {
    s.m_dOffset += step;
    if (s.m_dOffset >= amplitude) {
      s.m_dOffset = amplitude;
      s.m_nDir = 1;
    }
  } else {
    s.m_dOffset -= step;
    if (s.m_dOffset <= -amplitude) {
      s.m_dOffset = -amplitude;
      s.m_nDir = 0;
    }
  }
  return s.m_Run.Step(0, 0, s.m_Run.m_dStep);
}

int32_t RenderShakeX(cScreenEffectState& s, const cScrEffectData* rec, int32_t f) { return RenderShake(s, rec, f, false); }
int32_t RenderShakeY(cScreenEffectState& s, const cScrEffectData* rec, int32_t f) { return RenderShake(s, rec, f, true); }

// The frame of kinds 4 to 7 and 9 to 13: copy, clear, the operation with the
// alpha operation on, and the runner's step unless frozen.
template <class Op>
int32_t RenderCopied(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen, DDSURFACEDATA* work,
                     bool clear, Op op) {
  // The operation draws from the copy, so it may cover the whole back buffer. The frozen test
  // comes after drawing, so a frozen frame still shows the effect.
  CopyFrame(work);
  if (clear) DDFillRect(&BackBuffer, 0, 0, 640, 480, 16);
  DDSetAlphaOp(1);
  op(work);
  DDResetAlphaOp();
  if (frozen) return 0;
  return StepValued(s, rec);
}

// The strip size rounds up, so n strips always cover the side: with columns set and n 3, the size
// is 642 / 3 = 214. The offset is the runner's value from before this frame's step.
int32_t RenderSplit(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen, int32_t columns) {
  const int32_t n = std::max(Param(rec, 3), 1);
  const int32_t size = columns ? (640 + n - 1) / n : (480 + n - 1) / n;
  const int32_t d = DoubleToInt32(s.m_Run.m_dCurrent);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(0), true, [&](DDSURFACEDATA* work) {
    DDStripeBlt(&BackBuffer, 0, 0, 640, 480, size, d, work, 0, 0, 0, columns);
  });
}
int32_t RenderSplitX(cScreenEffectState& s, const cScrEffectData* r, int32_t f) { return RenderSplit(s, r, f, 0); }
int32_t RenderSplitY(cScreenEffectState& s, const cScrEffectData* r, int32_t f) { return RenderSplit(s, r, f, 1); }

// The phase moves one degree per frame that is not frozen and goes back to 0 when it reaches 360.
int32_t RenderWave(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen, int32_t columns) {
  const int32_t r = RenderCopied(s, rec, frozen, ScreenWorkSurface(0), true, [&](DDSURFACEDATA* work) {
    DDWaveBlt(&BackBuffer, 0, 0, 640, 480, Param(rec, 3), s.m_Run.m_dCurrent, s.m_nPhase, Param(rec, 4), work, 0, 0,
              0, columns);
  });
  if (!frozen && ++s.m_nPhase >= 360) s.m_nPhase = 0;
  return r;
}
int32_t RenderWaveX(cScreenEffectState& s, const cScrEffectData* r, int32_t f) { return RenderWave(s, r, f, 0); }
int32_t RenderWaveY(cScreenEffectState& s, const cScrEffectData* r, int32_t f) { return RenderWave(s, r, f, 1); }

// While m_bShown is 0, the scene's back layers 0 and 1 are drawn over the frame. The counter
// toggles the state when it reaches parameter 1: with 3, the state changes every 3 frames. The
// runner counts up to parameter 0 in sixths, that is, 6 frames per tenth.
int32_t RenderBlink(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  cGameScene* scene = GetGameScene();
  if (!s.m_bShown && scene) {
    scene->DrawBackLayers(&BackBuffer, 0);
    scene->DrawBackLayers(&BackBuffer, 1);
  }
  if (s.m_nBlink >= Param(rec, 1)) {
    s.m_nBlink = 0;
    s.m_bShown = !s.m_bShown;
  }
  if (frozen) return 0;
  ++s.m_nBlink;
  return s.m_Run.Step(0, Param(rec, 0), 1.0 / 6);
}

// Turns the copy about the screen centre (320, 240) by the runner's value, rounded. This uses work
// surface 1.
int32_t RenderRotate(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  const int32_t angle = DoubleToInt32(s.m_Run.m_dCurrent);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(1), true, [&](DDSURFACEDATA* work) {
    DDBltRotate(&BackBuffer, 320, 240, 640, 480, 320, 240, angle, work, 0, 0, 0);
  });
}

// The band width passes through max(parameter 3, 1), so a band below 1 draws as 1.
int32_t RenderCircle(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  const Centre c = HeroCentre(0, 0);
  const int32_t radius = DoubleToInt32(s.m_Run.m_dCurrent);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(0), true, [&](DDSURFACEDATA* work) {
    DDCircleBlt(&BackBuffer, c.cx, c.cy, c.ex, c.ey, radius, std::max(Param(rec, 3), 1), work, c.cx, c.cy, 0);
  });
}

// sc is the runner's width in dots divided by 640. Below 1, the frame shrinks around the screen
// centre: width 320 gives a 320 x 240 picture at (160, 120) over a cleared screen. From 1 up, a
// 640/sc x 480/sc window of the copy is stretched to fill the screen. The window is centred on the
// hero and pushed back inside the frame: width 1280 and a hero at x 600 give a window 320 wide
// whose x of 440 moves to 320.
int32_t RenderZoom(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  // A width of 0 or less would divide by 0: the frame is at least one dot wide.
  const double sc = std::max(s.m_Run.m_dCurrent, 1.0) * 0.0015625;
  const Centre c = HeroCentre(0, 0);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(2), sc < 1, [&](DDSURFACEDATA* work) {
    if (sc < 1) {
      D3DBlt(&BackBuffer, DoubleToInt32((640 - 640 * sc) / 2), DoubleToInt32((480 - 480 * sc) / 2),
             DoubleToInt32(640 * sc), DoubleToInt32(480 * sc), work, 0, 0, 640, 480, 1);
      return;
    }
    const double w = 640 / sc, h = 480 / sc;
    int32_t x = DoubleToInt32(c.cx - w / 2);
    if (x + DoubleToInt32(w) >= 640)
      x = DoubleToInt32(640 - w);
    else if (x < 0)
      x = 0;
    int32_t y = DoubleToInt32(c.cy - h / 2);
    if (y + DoubleToInt32(h) >= 480)
      y = DoubleToInt32(480 - h);
    else if (y < 0)
      y = 0;
    D3DBlt(&BackBuffer, 0, 0, 640, 480, work, x, y, DoubleToInt32(w), DoubleToInt32(h), 1);
  });
}

// The radius is the larger reach times the square root of 2, which is at least the distance from
// the centre to any screen corner. For example, ex 400 and ey 300 give 566.
int32_t RenderLens(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  const Centre c = HeroCentre(Param(rec, 3), Param(rec, 4));
  const int32_t r = DoubleToInt32(std::max(c.ex, c.ey) * std::sqrt(2.0));
  const int32_t strength = DoubleToInt32(s.m_Run.m_dCurrent);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(1), true, [&](DDSURFACEDATA* work) {
    DDWarpBlt(&BackBuffer, c.cx, c.cy, r, strength, work, c.cx, c.cy, 0, 0);
  });
}

// The block size is the runner's value, rounded.
int32_t RenderMosaic(cScreenEffectState& s, const cScrEffectData* rec, int32_t frozen) {
  const int32_t size = DoubleToInt32(s.m_Run.m_dCurrent);
  return RenderCopied(s, rec, frozen, ScreenWorkSurface(1), true, [&](DDSURFACEDATA* work) {
    DDMosaicSurface(&BackBuffer, 0, 0, 640, 480, size, work, 0, 0, 0);
  });
}

}  // namespace

// Indexed by record kind. The order must match the kind numbers 0 to 13 of screen_effect.h, and
// the table length must equal kScreenEffectKinds.
const ScreenEffectRenderer g_ScreenEffectRenderers[kScreenEffectKinds] = {
    RenderNone,  RenderMove,   RenderShakeX, RenderShakeY, RenderSplitX, RenderSplitY, RenderWaveX,
    RenderWaveY, RenderBlink,  RenderRotate, RenderCircle, RenderZoom,   RenderLens,   RenderMosaic,
};

// A runner number of 0 means no effect is running, so nothing is drawn.
int32_t RunScreenEffectStep(int32_t frozen) {
  cScreenEffectState& s = g_ScreenEffect;
  cScrEffectRun& run = s.m_Run;
  if (run.m_nNumber == 0) return 0;
  // The runner's first renderer word is 0 after every start of the runner.
  if (run.m_nPhase1 == 0) {
    s.Restart();
    run.m_nPhase1 = 1;
  }
  const cScrEffectData* rec = run.m_pRecord;
  const int32_t kind = rec ? rec->m_nKind : 0;
  // A kind outside the table does nothing.
  if (kind < 0 || kind >= kScreenEffectKinds) return 0;
  // Once the effect has ended, clearing the number makes later calls return 0 at once. Drawing
  // then goes back to the real back buffer.
  if (!g_ScreenEffectRenderers[kind](s, rec, frozen)) return 0;
  run.m_nNumber = 0;
  DDSetVirtualBack(0);
  return 1;
}

// The end flag is not used here.
void cGameScene::RunScreenEffect(int32_t bFrozen) { RunScreenEffectStep(bFrozen); }
