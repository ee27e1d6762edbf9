/*
 * Create sizes a display from its Effect record, centres it with random jitter and restarts its
 * animation through Setup. Each frame, Draw advances the animation or holds it, then blits the
 * current cell. Unscaled displays copy from the record's first surface; scaled ones stretch from
 * the first or third.
 */
#include "runtime/effect_obj.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/draw_state.h"
#include "common/numeric.h"
#include "common/util.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "media/blit.h"
#include "runtime/play_objects.h"

std::vector<DDSURFACEDATA> g_EffectSurfs;

namespace {

// An out-of-range index gives null, so Draw skips the blit instead of reading past the vector.
DDSURFACEDATA* EffectSurface(int64_t index) {
  if (index < 0 || index >= int64_t(g_EffectSurfs.size())) return nullptr;
  return &g_EffectSurfs[size_t(index)];
}

}  // namespace

void cEffectObj::Create(int32_t effect, const cRectD& a, const cRectD& b, double scale) {
  m_nId = NewObjectId();
  m_nEffect = int16_t(effect);
  m_bHoldAnime = 0;
  const double s = SetSize(effect, scale);
  // Centred on the overlap of the two rectangles.
  cRectD o;
  if (cRectD::Intersects(a, b)) {
    o.left = std::max(a.left, b.left);
    o.top = std::max(a.top, b.top);
    o.right = std::min(a.right, b.right);
    o.bottom = std::min(a.bottom, b.bottom);
  }
  // Example: an overlap from left 10 to right 49 spans 40 dots, half is 20; a width of 16 halves
  // to 8, so m_dX = 10 + 20 - 8 = 22.
  m_dX = o.left + (DoubleToInt32(o.right - o.left + 1) >> 1) - (m_nWidth >> 1);
  m_dY = o.top + (DoubleToInt32(o.bottom - o.top + 1) >> 1) - (m_nHeight >> 1);
  // The jitter grows with the scale actually used: at scale 1 it is ±4 dots, and a stretched
  // display at scale 2 gets ±8.
  const int32_t jitter = DoubleToInt32(4 * s);
  m_dX += RandRange(-jitter, jitter);
  m_dY += RandRange(-jitter, jitter);
  Setup(effect);
}

double cEffectObj::SetSize(int32_t effect, double scale) {
  m_bScaled = 0;
  if (g_Database.m_vEffect.empty()) return 1;
  const cEffectData& rec = CheckedAt(g_Database.m_vEffect, effect);
  if (rec.m_bScale && scale > 1) {
    m_bScaled = 1;
    m_nWidth = DoubleToInt32(rec.m_nCellWidth * scale);
    m_nHeight = DoubleToInt32(rec.m_nCellHeight * scale);
    return scale;
  }
  m_nWidth = rec.m_nCellWidth;
  m_nHeight = rec.m_nCellHeight;
  return 1;
}

void cEffectObj::Setup(int32_t effect) {
  m_Anime.Clear();
  if (g_EffectRun.empty()) return;
  m_Anime.SetSteps(CheckedAt(g_EffectRun, effect));
}

int32_t cEffectObj::Draw(DDSURFACEDATA* target, int32_t held) {
  if (m_nEffect <= 0) return 1;
  const AnimeStepTable& anims = m_Anime.Animations();
  // Only the end step: the record has no frames.
  if (anims.empty() || anims[0].size() <= 1) return 1;
  // While held, GetFrame repeats the current frame without advancing it.
  const int32_t f = (held && !m_bHoldAnime) ? m_Anime.GetFrame() : m_Anime.Update();
  if (f < 0) return 1;
  const int32_t x = DoubleToInt32(m_dX - g_ObjAxisX.dScroll);
  const int32_t y = DoubleToInt32(m_dY - g_ObjAxisY.dScroll);
  // Record k's surfaces start at 4 × (k - 1); for example, record 3 starts at 8.
  const int64_t first = 4 * int64_t(m_nEffect - 1);
  if (!m_bScaled) {
    if (DDSURFACEDATA* src = EffectSurface(first))
      DDBltFast(target, x, y, m_nWidth, m_nHeight, src, f * m_nWidth, 0, DDBLT_COLORKEY);
    return 0;
  }
  // This branch indexes with [] rather than CheckedAt, so the bound is tested here first.
  if (size_t(m_nEffect) >= g_Database.m_vEffect.size()) return 0;
  const cEffectData& rec = g_Database.m_vEffect[size_t(m_nEffect)];
  // The source cell is the record's unstretched cell size, and it is stretched into the m_nWidth
  // by m_nHeight box.
  if (DDSURFACEDATA* src = EffectSurface(StretchFromPlainPictures() ? first : first + 2))
    D3DBlt(target, x, y, m_nWidth, m_nHeight, src, f * rec.m_nCellWidth, 0, rec.m_nCellWidth,
           rec.m_nCellHeight, DDBLT_COLORKEY);
  return 0;
}
