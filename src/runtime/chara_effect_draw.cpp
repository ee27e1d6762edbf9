#include "runtime/chara_effect_draw.h"

#include <algorithm>

#include "common/numeric.h"
#include "media/geo_effects.h"
#include "media/highlight_colors.h"
#include "media/pixel_effects.h"
#include "media/screen_effects.h"
#include "media/surface.h"
#include "project/database.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/chara_graphic.h"
#include "runtime/hero.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kSlotOverlay = 43;
constexpr int32_t kSlotGauge = 49;

int32_t Trunc(double v) { return DoubleToInt32(v); }

double CharaScale(const cChara& c) {
  return c.m_nBaseWidth > 0 ? double(c.m_nWidth) / c.m_nBaseWidth : 1.0;
}

// A record value of the running effect (0 without a record).
int32_t RecordParam(const cChara& c, int32_t i) {
  const cCharaEffectData* rec = c.m_Effect.m_pRecord;
  return rec && i >= 0 && i < cEffectKindData::kParamCount ? rec->m_nParam[i] : 0;
}

// The end of a renderer: unless held the runner moves on.
int32_t Advance(cChara& c, int32_t held) { return held ? 0 : c.m_Effect.Step(); }

// Where an effect draws from: the graphic itself at scale 1 (or when it is
// already prepared at the character's scale); otherwise the graphic drawn at
// the character's size into an effect work surface first. `k` gets the scale
// that the effect's amounts are multiplied by.
struct EffectSource {
  DDSURFACEDATA* pSurf = nullptr;
  int32_t x = 0, y = 0;
  double k = 1;
};

EffectSource PrepareSource(const cChara& c, const CharaDrawSource& s) {
  const double scale = CharaScale(c);
  if (scale <= 1) return {s.pSurf, s.x, s.y, 1};
  // A prescaled cell is already at the character's size.
  if (s.bPrescaled) return {s.pSurf, s.x, s.y, scale};
  DDSURFACEDATA* work = g_pEffWorkSD[0];
  if (!work || !s.pSurf) return {s.pSurf, s.x, s.y, 1};
  DDFillRect(work, 0, 0, c.m_nWidth, c.m_nHeight, 0);
  D3DBlt(work, 0, 0, c.m_nWidth, c.m_nHeight, s.pSurf, s.x, s.y, s.w, s.h, 0);
  return {work, 0, 0, scale};
}

// The plain drawing: the graphic at the screen position, stretched to the
// character's size when it is larger.
void DrawPlain(cChara& c, DDSURFACEDATA* target, const CharaDrawSource& s) {
  if (!s.pSurf) return;
  const int32_t x = c.m_nScreenLeft, y = c.m_nScreenTop;
  if (CharaScale(c) <= 1 || s.bPrescaled) {
    if (s.pState)
      DDBltFastEx(target, x, y, s.w, s.h, s.pSurf, s.x, s.y, DDBLT_COLORKEY, s.pState);
    else
      DDBltFast(target, x, y, s.w, s.h, s.pSurf, s.x, s.y, DDBLT_COLORKEY);
    return;
  }
  if (s.pState)
    DDBltFastState(target, x, y, c.m_nWidth, c.m_nHeight, s.pSurf, s.x, s.y, s.w, s.h, DDBLT_COLORKEY, s.pState);
  else
    D3DBlt(target, x, y, c.m_nWidth, c.m_nHeight, s.pSurf, s.x, s.y, s.w, s.h, DDBLT_COLORKEY);
}

// The blink counters of 点滅 and 半透明: the visible flag flips every
// interval frames.
void Blink(cChara& c, int32_t held) {
  if (held) return;
  const int32_t interval = std::max(RecordParam(c, 1), 1);
  if (++c.m_nEffectPhase >= interval) {
    c.m_nEffectPhase = 0;
    c.m_bEffectVisible = !c.m_bEffectVisible;
  }
}

int32_t RenderNone(cChara& c, DDSURFACEDATA* target, const CharaDrawSource& s, int32_t, int32_t draw) {
  if (draw) DrawPlain(c, target, s);
  return 0;
}

// The blend state of the source (the invincibility flash) set as the blit
// colour and colour operation for the effect's own blits, and reset after.
// At larger scales too: the graphic goes into the work surface plain, and
// the effect's blit from there lays the flash on as its blit from the
// graphic does at scale 1, so that a giant flashes under the same effects as
// a character of scale 1 does.
class FlashWords {
 public:
  explicit FlashWords(const D3DBLTSTATE* state) : on_(state != nullptr) {
    if (!on_) return;
    DDSetBltColor(state->dwBltColor);
    DDSetColorOp(int32_t(state->dwColorOp));
  }
  ~FlashWords() {
    if (!on_) return;
    DDResetBltColor();
    DDResetColorOp();
  }
  FlashWords(const FlashWords&) = delete;
  FlashWords& operator=(const FlashWords&) = delete;

 private:
  bool on_;
};

// The kinds that take the current value as an amount of a named blit.
template <void (*Blit)(cChara&, DDSURFACEDATA*, const EffectSource&, int32_t w, int32_t h)>
int32_t RenderValued(cChara& c, DDSURFACEDATA* target, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (draw && s.pSurf) {
    const EffectSource e = PrepareSource(c, s);
    if (e.pSurf) {
      FlashWords flash(s.pState);
      Blit(c, target, e, c.m_nWidth, c.m_nHeight);
    }
  }
  return Advance(c, held);
}

int32_t Amount(const cChara& c, double k) { return Trunc(c.m_Effect.m_dCurrent * k); }

void BlitBurst(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDQuarterBlt(t, c.m_nScreenLeft, c.m_nScreenTop, w, h, e.pSurf, e.x, e.y, Amount(c, e.k), DDBLT_COLORKEY);
}

template <int32_t Columns>
void BlitStripes(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  const int32_t n = std::max(RecordParam(c, 3), 1);
  const int32_t size = Columns ? w : h;
  DDStripeBlt(t, c.m_nScreenLeft, c.m_nScreenTop, w, h, (size + n - 1) / n, Amount(c, e.k), e.pSurf, e.x, e.y,
              DDBLT_COLORKEY, Columns);
}

template <int32_t Columns>
void BlitWave(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDWaveBlt(t, c.m_nScreenLeft, c.m_nScreenTop, w, h, RecordParam(c, 3), c.m_Effect.m_dCurrent * e.k,
            c.m_nEffectPhase, Trunc(RecordParam(c, 4) * e.k), e.pSurf, e.x, e.y, DDBLT_COLORKEY, Columns);
}

void BlitRotate(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDBltRotate(t, c.m_nScreenLeft + w / 2, c.m_nScreenTop + h / 2, w, h, w / 2, h / 2, Trunc(c.m_Effect.m_dCurrent),
              e.pSurf, e.x, e.y, DDBLT_COLORKEY);
}

void BlitCircle(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDCircleBlt(t, c.m_nScreenLeft + w / 2, c.m_nScreenTop + h / 2, w / 2, h / 2, Amount(c, e.k),
              std::max(Trunc(RecordParam(c, 3) * e.k), 1), e.pSurf, e.x + w / 2, e.y + h / 2, DDBLT_COLORKEY);
}

void BlitGrow(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  // e = trunc(value - 32) dots, times the scale at larger scales.
  const int32_t grow = Trunc(Trunc(c.m_Effect.m_dCurrent - 32) * e.k);
  D3DBlt(t, c.m_nScreenLeft - grow / 2, c.m_nScreenTop - grow / 2, w + grow, h + grow, e.pSurf, e.x, e.y, w, h,
         DDBLT_COLORKEY);
}

void BlitLens(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDWarpBlt(t, c.m_nScreenLeft + w / 2, c.m_nScreenTop + h / 2, std::max(w, h) / 2, Trunc(c.m_Effect.m_dCurrent),
            e.pSurf, e.x + w / 2, e.y + h / 2, DDBLT_COLORKEY, 0);
}

void BlitBlend(cChara& c, DDSURFACEDATA* t, const EffectSource& e, int32_t w, int32_t h) {
  DDBltBlend(t, c.m_nScreenLeft, c.m_nScreenTop, w, h, e.pSurf, e.x, e.y, DDBLT_COLORKEY, g_WorkPalette,
             g_BlendTable, RecordParam(c, 3), Trunc(c.m_Effect.m_dCurrent));
}

// The filters write the w x h picture at (0, 0) of `dst`.
void FilterMosaic(const cChara& c, DDSURFACEDATA* dst, const EffectSource& e, int32_t w, int32_t h) {
  DDMosaicSurface(dst, 0, 0, w, h, std::max(Amount(c, e.k), 1), e.pSurf, e.x, e.y, DDBLT_COLORKEY);
}

void FilterBlur(const cChara& c, DDSURFACEDATA* dst, const EffectSource& e, int32_t w, int32_t h) {
  const int32_t r = Amount(c, e.k);
  DDBlurSurface(dst, 0, 0, w, h, r, r, e.pSurf, e.x, e.y, DDBLT_COLORKEY);
}

// 波: the phase counts frames, back to 0 at 360.
template <int32_t Columns>
int32_t RenderWave(cChara& c, DDSURFACEDATA* t, const CharaDrawSource& s, int32_t held, int32_t draw) {
  const int32_t ended = RenderValued<BlitWave<Columns>>(c, t, s, held, draw);
  if (!held && ++c.m_nEffectPhase >= 360) c.m_nEffectPhase = 0;
  return ended;
}

// 回転（奥）: the graphic and its other side turning about the centre line,
// scaled to the character's size by the spin blit itself, with the flash.
int32_t RenderSpin(cChara& c, DDSURFACEDATA* t, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (draw && s.pSurf) {
    FlashWords flash(s.pState);
    DDSpinBlt(t, c.m_nScreenLeft, c.m_nScreenTop, c.m_nWidth, c.m_nHeight, s.pSurf, s.x, s.y,
              s.pMirror ? s.pMirror : s.pSurf, s.x, s.y, s.w, s.h, DDBLT_COLORKEY, Trunc(c.m_Effect.m_dCurrent), 0);
  }
  return Advance(c, held);
}

// モザイク and ぼかし: the filter writes the character at (0, 0) of the
// screen-sized work surface, cleared to the transparent colour (alpha 0
// under Direct3D) so that what the filter leaves out stays out, and that is
// copied to the screen with the colour key. The filters compute pixels and
// take no blend state; the copy is a blit and takes it, so the flash lies
// on the filtered picture as it lies on the plain one.
template <void (*Filter)(const cChara&, DDSURFACEDATA*, const EffectSource&, int32_t, int32_t)>
int32_t RenderFiltered(cChara& c, DDSURFACEDATA* t, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (draw && s.pSurf) {
    const EffectSource e = PrepareSource(c, s);
    DDSURFACEDATA* work = g_pEffWorkSD[2];
    if (e.pSurf && work) {
      D3DFillRect(work, 0, 0, c.m_nWidth, c.m_nHeight, lpDTCon ? 0 : g_dwTransColor);
      Filter(c, work, e, c.m_nWidth, c.m_nHeight);
      FlashWords flash(s.pState);
      DDBltFast(t, c.m_nScreenLeft, c.m_nScreenTop, c.m_nWidth, c.m_nHeight, work, 0, 0, DDBLT_COLORKEY);
    }
  }
  return Advance(c, held);
}

// 点滅: the plain graphic while visible.
int32_t RenderBlink(cChara& c, DDSURFACEDATA* t, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (draw && c.m_bEffectVisible) DrawPlain(c, t, s);
  Blink(c, held);
  return Advance(c, held);
}

// A graphic with a blend state drawn with it, at the character's size, into
// the render-target work surface, for an effect whose own drawing cannot
// carry the state. Null without that surface.
DDSURFACEDATA* FlashedCopy(const cChara& c, const CharaDrawSource& s) {
  DDSURFACEDATA* work = g_pEffWorkSD[2];
  if (!work) return nullptr;
  DDFillRect(work, 0, 0, c.m_nWidth, c.m_nHeight, 0);
  DDBltFastState(work, 0, 0, c.m_nWidth, c.m_nHeight, s.pSurf, s.x, s.y, s.w, s.h, DDBLT_COLORKEY, s.pState);
  return work;
}

// 半透明: half see-through while the visible flag is clear. The half blend
// takes no blend state, so a flashing graphic goes through a work surface
// first, drawn there with its flash (at any scale).
int32_t RenderHalfAlpha(cChara& c, DDSURFACEDATA* t, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (draw && !c.m_bEffectVisible && s.pSurf) {
    EffectSource e;
    if (s.pState && DDColorEffectOn())
      e.pSurf = FlashedCopy(c, s);
    else
      e = PrepareSource(c, s);
    if (e.pSurf)
      DDBltHalfAlpha(t, c.m_nScreenLeft, c.m_nScreenTop, c.m_nWidth, c.m_nHeight, e.pSurf, e.x, e.y, DDBLT_COLORKEY,
                     g_BlendTable);
  }
  Blink(c, held);
  return Advance(c, held);
}

}  // namespace

const CharaEffectRenderer g_CharaEffectRenderers[kCharaEffectKinds] = {
    RenderNone,                   // 0
    RenderValued<BlitBurst>,      // 1 破裂
    RenderValued<BlitStripes<0>>, // 2 分割（横）
    RenderValued<BlitStripes<1>>, // 3 分割（縦）
    RenderWave<0>,                // 4 波（横）
    RenderWave<1>,                // 5 波（縦）
    RenderBlink,                  // 6 点滅
    RenderValued<BlitRotate>,     // 7 回転A
    RenderValued<BlitRotate>,     // 8 回転B (through the work surface when scaled)
    RenderSpin,                   // 9 回転（奥）
    RenderValued<BlitCircle>,     // 10 円
    RenderValued<BlitGrow>,       // 11 拡大
    RenderValued<BlitLens>,       // 12 レンズ
    RenderValued<BlitBlend>,      // 13 色変化
    RenderHalfAlpha,              // 14 半透明
    RenderFiltered<FilterMosaic>, // 15 モザイク
    RenderFiltered<FilterBlur>,   // 16 ぼかし
};

namespace {

CharaEffectRenderer RendererOf(const cChara& c) {
  const cCharaEffectData* rec = c.m_Effect.m_pRecord;
  if (c.m_Effect.m_nNumber == 0 || !rec) return RenderNone;
  const int32_t kind = rec->m_nKind;
  return kind >= 0 && kind < kCharaEffectKinds ? g_CharaEffectRenderers[kind] : RenderNone;
}

// The current effect's renderer; an effect that ends is cleared.
int32_t RunRenderer(cChara& c, DDSURFACEDATA* target, const CharaDrawSource& s, int32_t held, int32_t draw) {
  if (c.m_Effect.m_nNumber == 0) return RenderNone(c, target, s, held, draw);
  const int32_t ended = RendererOf(c)(c, target, s, held, draw);
  if (ended) c.m_Effect.m_nNumber = 0;
  return ended;
}

// The screen rectangle, held at a fixed screen place where the character
// asks for it, and the graphic source of the frame shown.
void Prepare(cChara& c, int32_t frame, CharaDrawSource& s) {
  UpdateScreenRect(c);
  if (c.m_bFixedScreenX) {
    c.m_nScreenLeft = c.m_nFixedScreenX;
    c.m_nScreenRight = c.m_nFixedScreenX + c.m_nWidth - 1;
  }
  if (c.m_bFixedScreenY) {
    c.m_nScreenTop = c.m_nFixedScreenY;
    c.m_nScreenBottom = c.m_nFixedScreenY + c.m_nHeight - 1;
  }
  GetCharaDrawSource(c, frame, s);
}

}  // namespace

void GetCharaDrawSource(const cChara& chara, int32_t frame, CharaDrawSource& out) {
  out = CharaDrawSource{};
  ShownColour colour;
  const int32_t graphic = chara.GetShownGraphic(colour);
  GraphicSource src;
  GetGraphicRect(src, 1, DefGraphicKind(chara.m_Def), graphic, frame, &chara, 0);
  out.pSurf = src.pSurf[g_nIconPair & 1];
  out.pMirror = src.pMirror[g_nIconPair & 1];
  out.x = src.x;
  out.y = src.y;
  out.w = chara.m_nBaseWidth > 0 ? chara.m_nBaseWidth : 32;
  out.h = chara.m_nBaseHeight > 0 ? chara.m_nBaseHeight : 32;
  const double scale = CharaScale(chara);
  if (src.bOwnCell && scale > 1 && src.dCellScale == scale) {
    out.bPrescaled = 1;
    out.w = chara.m_nWidth;
    out.h = chara.m_nHeight;
  }
  // The invincibility flash: the highlight colour and its colour operation.
  // Only one character is drawn at a time, so one state per colour serves.
  if (colour.bOn && colour.nFlash >= 0 && colour.nFlash < kHiliteColorCount) {
    static D3DBLTSTATE flash[kHiliteColorCount];
    const HiliteColor& hc = g_HiliteColors[colour.nFlash];
    flash[colour.nFlash] = D3DBLTSTATE{hc.dwColor, uint32_t(hc.nWord)};
    out.pState = &flash[colour.nFlash];
  }
}

int32_t cChara::DrawWithEffect(DDSURFACEDATA* target, int32_t held) {
  const int32_t frame = UpdateEffectAnimes(held);
  if (m_bRemoved || m_nHideState[0]) return RunCharaEffect(held);
  CharaDrawSource source;
  Prepare(*this, frame, source);
  const int32_t ended = RunRenderer(*this, target, source, held, 1);
  if (m_bOverlayCell == 1) {
    DDSURFACEDATA* sheet = &g_SurfaceTable[kSlotOverlay];
    const int32_t cx = m_nOverlayCell / 15 * 32, cy = m_nOverlayCell % 15 * 32;
    if (CharaScale(*this) <= 1) {
      DDBltFast(target, m_nScreenLeft, m_nScreenTop, 32, 32, sheet, cx, cy, DDBLT_COLORKEY);
    } else if (g_pEffWorkSD[1]) {
      D3DBlt(target, m_nScreenLeft, m_nScreenTop, m_nWidth, m_nHeight, g_pEffWorkSD[1], cx, cy, m_nBaseWidth,
             m_nBaseHeight, DDBLT_COLORKEY);
    }
  }
  return ended;
}

int32_t cChara::StepEffect(DDSURFACEDATA* target, int32_t held) {
  const int32_t frame = UpdateEffectAnimes(held);
  CharaDrawSource source;
  Prepare(*this, frame, source);
  if (m_nController != 0) {
    if (m_Effect.m_nNumber == 0) return 1;
    return RunRenderer(*this, target, source, held, 1);
  }
  if (m_Effect.m_nNumber != 0) {
    RunRenderer(*this, target, source, held, 1);
    return 0;
  }
  if (held) return 0;
  return ++m_nEffectWait > std::max(g_Stage.nFps, 1) ? 1 : 0;
}

int32_t cChara::RunCharaEffect(int32_t held) {
  if (m_Effect.m_nNumber == 0) return 0;
  return RunRenderer(*this, nullptr, CharaDrawSource{}, held, 0);
}

void DrawGauge(cChara& c, DDSURFACEDATA* target, cGauge& gauge, int32_t which) {
  if (gauge.nTimer < 1 || c.m_bDefeated) return;
  DDSURFACEDATA* sheet = &g_SurfaceTable[kSlotGauge];
  const bool small = sheet->nHeight < 209;
  const int32_t row = small ? 128 : 208;
  const int32_t sx = which == 0 ? 0 : 64;
  const int32_t x = c.m_nScreenLeft + c.m_nWidth / 2 - 25;
  const int32_t y = c.m_nScreenTop - (which == 0 ? 3 : 7);
  DDBltFast(target, x, y, 50, 2, sheet, sx, row, DDBLT_COLORKEY);
  const int32_t item = which == 0 ? 2 : 3;
  const int32_t value = which == 0 ? c.m_nHP : c.m_nSP;
  const int32_t max = which == 0 ? DefMaxHP(c.m_Def) : DefMaxSP(c.m_Def);
  const bool warn = size_t(item) < g_SystemData.m_vStatusItems.size() && max > 0 &&
                    g_SystemData.IsWithinLimit(item, value, max);
  DDBltFast(target, x, y, gauge.nPercent, 2, sheet, sx, row + (warn ? (small ? 32 : 4) : (small ? 16 : 2)),
            DDBLT_COLORKEY);
  if (gauge.dChange >= 0) {
    const int32_t len = Trunc(gauge.dChange);
    DDBltFast(target, x + gauge.nPercent - len, y, len, 2, sheet, sx, row + (small ? 64 : 8), DDBLT_COLORKEY);
  } else {
    DDBltFast(target, x + gauge.nPercent, y, Trunc(-gauge.dChange), 2, sheet, sx, row + (small ? 48 : 6),
              DDBLT_COLORKEY);
  }
  --gauge.nTimer;
  if (gauge.nTimer >= 60)
    gauge.dChange -= gauge.dStep;
  else
    gauge.dChange = 0;
}

void cChara::DrawHPGauge(DDSURFACEDATA* target) { DrawGauge(*this, target, m_HPGauge, 0); }
void cChara::DrawSPGauge(DDSURFACEDATA* target) { DrawGauge(*this, target, m_SPGauge, 1); }

void cHero::Draw(DDSURFACEDATA* target, int32_t held) {
  DrawWithEffect(target, held);
  DrawBoxes(target);
}
