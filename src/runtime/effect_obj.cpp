#include "runtime/effect_obj.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "common/util.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "runtime/play_objects.h"

void cEffectObj::Create(int32_t effect, const cRectD& a, const cRectD& b, double scale) {
  m_nId = NewObjectId();
  m_nEffect = int16_t(effect);
  m_bHoldAnime = 0;
  double s = 1;
  if (!g_Database.m_vEffect.empty()) {
    const cEffectData& rec = CheckedAt(g_Database.m_vEffect, effect);
    if (rec.m_bScale && scale > 1) {
      m_bScaled = 1;
      s = scale;
      m_nWidth = DoubleToInt32(rec.m_nCellWidth * scale);
      m_nHeight = DoubleToInt32(rec.m_nCellHeight * scale);
    } else {
      m_bScaled = 0;
      m_nWidth = rec.m_nCellWidth;
      m_nHeight = rec.m_nCellHeight;
    }
  }
  // Centred on the overlap of the two rectangles.
  cRectD o;
  if (cRectD::Intersects(a, b)) {
    o.left = std::max(a.left, b.left);
    o.top = std::max(a.top, b.top);
    o.right = std::min(a.right, b.right);
    o.bottom = std::min(a.bottom, b.bottom);
  }
  m_dX = o.left + (DoubleToInt32(o.right - o.left + 1) >> 1) - (m_nWidth >> 1);
  m_dY = o.top + (DoubleToInt32(o.bottom - o.top + 1) >> 1) - (m_nHeight >> 1);
  const int32_t jitter = DoubleToInt32(4 * s);
  m_dX += RandRange(-jitter, jitter);
  m_dY += RandRange(-jitter, jitter);
  Setup(effect);
}

void cEffectObj::Setup(int32_t effect) {
  m_Anime.Clear();
  if (g_EffectRun.empty()) return;
  m_Anime.SetSteps(CheckedAt(g_EffectRun, effect));
}
