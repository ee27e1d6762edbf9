// The areas of the distance conditions, drawn over the frame: two lines one
// dot wide across the screen for the horizontal and vertical areas, a circle
// for the round one, in the condition's colour with a shade that cycles.
#include <cstdint>

#include "common/main_window.h"
#include "media/blit.h"
#include "media/draw_core.h"
#include "media/pixel_access.h"
#include "media/surface.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/flow_trigger.h"
#include "runtime/play_objects.h"
#include "stage/cond_fields.h"

namespace {

constexpr int32_t kScreenW = 640;
constexpr int32_t kScreenH = 480;
// Under DirectDraw a large circle is drawn at this radius into a work image
// and stretched.
constexpr int32_t kWorkRadius = 64;
constexpr int32_t kAreaColourBase = 208;  // the colour table of the areas: 4 shades each
constexpr int32_t kDistanceCond = 7;

int32_t g_nDashPhase = 0;

bool ShadesStill() { return g_DDBpp == 8 && g_SystemData.m_bRule289; }

void DrawCircleArea(DDSURFACEDATA* target, int32_t cx, int32_t cy, int32_t d, uint32_t colour) {
  if (d >= kWorkRadius + 1 && !lpDTCon) {
    // A work image of a fixed small size, whatever the radius, given back
    // at once.
    const int32_t size = 2 * kWorkRadius + 1;
    DDSURFACEDATA work;
    if (!DDCreateSurface(&work, size, size, 1, 1, DTMEMORYTYPE_SYSTEM, 0, 0)) return;
    DDClear(&work, 0);
    DDCircle(&work, kWorkRadius, kWorkRadius, kWorkRadius, colour);
    D3DBlt(target, cx - d, cy - d, 2 * d, 2 * d, &work, 0, 0, size, size, 1);
    DDReleaseSurface(&work);
    return;
  }
  DDCircle(target, cx, cy, d, colour);
}

}  // namespace

int32_t DrawDistanceArea(cChara& chara, DDSURFACEDATA* target, const cCond& cond, int32_t dash) {
  const int32_t mode = CondAreaMode(cond);
  if (mode == 0 || (mode == 2 && !g_bFromEditor.load())) return 0;
  if (!chara.m_bOnScreen) {
    if (!CondAreaOffScreen(cond)) return 0;
    UpdateScreenRect(chara);
  }
  if (!CondAreaWhileHidden(cond) && (chara.m_nHideState[0] || chara.m_nHideState[1])) return 0;
  const int32_t d = CondDistance(cond);
  // No distance, no area.
  if (d <= 0) return 0;
  const uint32_t colour =
      uint32_t(kAreaColourBase + 4 * (CondAreaColour(cond) & 7) + (ShadesStill() ? 0 : dash / 8));
  const int32_t x = chara.m_nScreenLeft, y = chara.m_nScreenTop;
  const int32_t w = chara.m_nWidth, h = chara.m_nHeight;
  const bool right = chara.m_nFacing > 0;
  int32_t low = 0, high = 0;
  switch (CondWhich(cond)) {
    case 0: CalcJudgeRange(low, high, x, w, d, d, true); break;
    case 1: CalcJudgeRange(low, high, x, w, right ? 0 : d, right ? d : 0, false); break;
    case 2: CalcJudgeRange(low, high, x, w, right ? d : 0, right ? 0 : d, false); break;
    case 3: CalcJudgeRange(low, high, y, h, d, d, true); break;
    case 4: CalcJudgeRange(low, high, y, h, right ? 0 : d, right ? d : 0, false); break;
    case 5: CalcJudgeRange(low, high, y, h, right ? d : 0, right ? 0 : d, false); break;
    case 6: DrawCircleArea(target, x + w / 2, y + h / 2, d, colour); return 1;
    default: return 0;
  }
  if (CondWhich(cond) <= 2) {
    DDFillRect(target, low, 0, 1, kScreenH, colour);
    DDFillRect(target, high, 0, 1, kScreenH, colour);
  } else {
    DDFillRect(target, 0, low, kScreenW, 1, colour);
    DDFillRect(target, 0, high, kScreenW, 1, colour);
  }
  return 1;
}

void DrawCharaGroupOverlays(DDSURFACEDATA* target) {
  if (!ShadesStill()) g_nDashPhase = (g_nDashPhase + 1) & 31;
  const auto shown = [](const cChara* c) { return c && !c->m_bDefeated && c->m_bOnScreen; };
  for (const auto& list : g_FactionCharas) {
    for (cChara* c : list) {
      if (!shown(c) || (c->m_bHideAreas && c->m_bHideFlowAreas)) continue;
      for (const cCond& cond : c->m_Def.m_vCond)
        if (CondKind(cond) == kDistanceCond) DrawDistanceArea(*c, target, cond, g_nDashPhase);
    }
  }
  for (const auto& list : g_FactionCharas) {
    for (cChara* c : list) {
      if (!shown(c) || (c->m_bHideAreas && c->m_bHideFlowAreas)) continue;
      for (const cFlowRun& run : c->m_vFlow) {
        if (!run.m_pFlow || (run.m_pFlow->m_bDrop && c->m_bHideAreas)) continue;
        for (const cCond& cond : run.m_pFlow->m_vCond)
          if (CondKind(cond) == kDistanceCond) DrawDistanceArea(*c, target, cond, g_nDashPhase);
      }
    }
  }
}
