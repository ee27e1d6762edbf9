// A character drawn through its current character effect: the frame
// drawing calls cChara::DrawWithEffect once per frame for every character
// shown (cChara::StepEffect for a defeated one); the renderer of the effect's
// kind draws the character's graphic and, unless the game is held, advances
// the effect's runner. Also the HP and SP gauges above characters.
//
// Kinds (the CharaEffect record's kind): 0 none (the plain graphic), 1 破裂,
// 2 分割（横）, 3 分割（縦）, 4 波（横）, 5 波（縦）, 6 点滅, 7 回転A, 8 回転B,
// 9 回転（奥）, 10 円, 11 拡大, 12 レンズ, 13 色変化, 14 半透明, 15 モザイク,
// 16 ぼかし. A kind outside the table draws as kind 0.
#pragma once
#include <cstdint>

#include "media/blit.h"
#include "runtime/effect_run.h"

class cChara;
struct cGauge;

// Where a character's graphic comes from this frame.
struct CharaDrawSource {
  DDSURFACEDATA* pSurf = nullptr;    // the graphic's sheet
  DDSURFACEDATA* pMirror = nullptr;  // the same cell seen from the other side
  int32_t x = 0, y = 0;              // the cell on the sheet
  int32_t w = 0, h = 0;              // its size at scale 1 (or the prescaled cell's)
  const D3DBLTSTATE* pState = nullptr;  // a blend state (none: plain copy)
  // The cell is a prescaled copy at exactly the character's scale: it is
  // copied as it is, never stretched.
  int32_t bPrescaled = 0;
};

// A renderer: draws the character (when `draw`) and, unless held, advances
// the effect; 1 when the effect has ended.
using CharaEffectRenderer = int32_t (*)(cChara& chara, DDSURFACEDATA* target,
                                        const CharaDrawSource& source, int32_t held, int32_t draw);
extern const CharaEffectRenderer g_CharaEffectRenderers[kCharaEffectKinds];

// The graphic source of a character's shown graphic and frame.
void GetCharaDrawSource(const cChara& chara, int32_t frame, CharaDrawSource& out);

// One gauge (which: 0 HP, 1 SP) above a character while its timer runs.
void DrawGauge(cChara& chara, DDSURFACEDATA* target, cGauge& gauge, int32_t which);
