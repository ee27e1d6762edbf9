// Placeholder bodies of the character, hero and effect-display drawing until
// their own code replaces this file: every character drawn plainly (no
// character-effect renderers, no gauges), a running character effect only
// counted down, the hero's one-second wait after a defeat, effect displays
// stepped through their frames without a picture.
#include "common/numeric.h"
#include "media/blit.h"
#include "project/globals.h"
#include "runtime/chara.h"
#include "runtime/chara_graphic.h"
#include "runtime/effect_obj.h"
#include "runtime/hero.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_record.h"

namespace {

void DrawPlain(cChara& c, DDSURFACEDATA* target, int32_t frame) {
  ShownColour colour;
  const int32_t graphic = c.GetShownGraphic(colour);
  GraphicSource src;
  GetGraphicRect(src, 1, DefGraphicKind(c.m_Def), graphic, frame, &c, 0);
  // Facing 1 takes the mirrored surface of the pair, falling back to the plain one; with neither,
  // nothing is drawn.
  DDSURFACEDATA* surf = (c.m_nFacing == 1 ? src.pMirror : src.pSurf)[g_nIconPair];
  if (!surf) surf = src.pSurf[g_nIconPair];
  if (!surf) return;
  // The screen rectangle is inclusive, so left 10 and right 41 give a width of 32. A size equal to
  // the base size is blitted directly; any other size is stretched from the base size.
  const int32_t w = c.m_nScreenRight - c.m_nScreenLeft + 1;
  const int32_t h = c.m_nScreenBottom - c.m_nScreenTop + 1;
  if (w == c.m_nBaseWidth && h == c.m_nBaseHeight)
    DDBltFast(target, c.m_nScreenLeft, c.m_nScreenTop, w, h, surf, src.x, src.y, DDBLT_COLORKEY);
  else
    D3DBlt(target, c.m_nScreenLeft, c.m_nScreenTop, w, h, surf, src.x, src.y, c.m_nBaseWidth, c.m_nBaseHeight,
           DDBLT_COLORKEY);
}

}  // namespace

int32_t cChara::DrawWithEffect(DDSURFACEDATA* target, int32_t held) {
  // When held, overlays do not advance and the main animation's current frame is reused.
  const int32_t frame = held ? m_Anime.GetFrame() : UpdateEffectAnimes(0);
  // A removed or hidden character is not drawn, but its effect still counts down.
  if (m_bRemoved || m_nHideState[0]) return RunCharaEffect(held);
  if (m_nController == 0)
    UpdateHeroScreenRect(*this);
  else
    UpdateScreenRect(*this);
  DrawPlain(*this, target, frame);
  return RunCharaEffect(held);
}

int32_t cChara::RunCharaEffect(int32_t held) {
  // Returns 1 only on the step where the effect ends, clearing its number so later calls return 0.
  if (m_Effect.m_nNumber == 0 || held) return 0;
  if (m_Effect.Step()) {
    m_Effect.m_nNumber = 0;
    return 1;
  }
  return 0;
}

int32_t cChara::StepEffect(DDSURFACEDATA* target, int32_t held) {
  const bool hero = m_nController == 0;
  if (m_Effect.m_nNumber != 0) {
    DrawPlain(*this, target, m_Anime.GetFrame());
    if (held) return 0;
    if (!m_Effect.Step()) return 0;
    m_Effect.m_nNumber = 0;
    // The hero returns 0 when its effect ends, so it goes on to the wait below.
    return hero ? 0 : 1;
  }
  if (!hero) return 1;
  if (held) return 0;
  // The hero finishes once the counter passes the stage fps: at 60 fps, on the 61st unheld call.
  return ++m_nEffectWait > g_Stage.nFps ? 1 : 0;
}

void cChara::DrawHPGauge(DDSURFACEDATA*) {}
void cChara::DrawSPGauge(DDSURFACEDATA*) {}

void cHero::Draw(DDSURFACEDATA* target, int32_t held) {
  DrawWithEffect(target, held);
  DrawBoxes(target);
}

int32_t cEffectObj::Draw(DDSURFACEDATA*, int32_t held) {
  const int32_t frame = held ? m_Anime.GetFrame() : m_Anime.Update();
  // An effect display is finished when its animation reports done or it has no animations.
  return frame == kAnimeDone || m_Anime.Animations().empty() ? 1 : 0;
}
