/*
 * Sets up, places, scales and draws a stage item. Setup copies the definition and lays out the
 * judge box centred in a 32-dot cell. SetBlockPos then places it from the block origin and
 * reapplies the item's scale, and OnScaleChanged moves the top so the bottom stays put. Draw
 * chooses between a plain and a scaled blit from the graphic source and the giant level, then
 * draws the overlay cell over it.
 */
#include "runtime/running_item.h"

#include "common/numeric.h"
#include "media/blit.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/flow_run.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"

cItemObj::cItemObj() {
  ItemGraphicKind(m_Def) = kGraphicItem;
  ItemGraphic(m_Def) = 0;
  ItemGiant(m_Def) = 1;
}

void cItemObj::OnScaleChanged(double newScale, double oldScale, int32_t) {
  if (newScale == oldScale) return;
  // It keeps its bottom.
  m_rcJudge.top -= (m_nBaseJudgeH + m_nBaseOffsetY) * (newScale - oldScale);
  ClampToStageY(*this, kClampStage);
}

void cItemObj::CopyFromDef(const cItemObj& other) {
  if (&other != this) *this = other;
}

void cItemObj::Setup(int32_t identity, const cItem& def, int32_t carried) {
  const int32_t scale = ItemScale(def);
  m_Def = def;
  const StageSize judge = StageItemJudge(g_Stage);
  cGameObj::Init(identity, 0, 0, 0, ItemGraphic(m_Def), nullptr, 0, 16 - judge.w / 2,
                 16 - judge.h / 2, judge.w, judge.h, 32, 32, 0, 1, 0);
  m_bWithScroll = 0;
  m_bCarried = carried;
  if (!carried)
    SetScale(scale, 1, 1);
  else
    m_bPresent = 1;
  ExpandAllLoops(m_Def.m_vItemCmd);
}

void cItemObj::SetBlockPos(int32_t bx, int32_t by, int32_t flag) {
  m_rcJudge.left = double((int64_t(g_nBlockOriginX) + bx) * 32 + m_nBaseOffsetX) + 0.5;
  m_rcJudge.top = double(m_nBaseOffsetY + (int64_t(g_nBlockOriginY) + by) * 32);
  ApplyScaleChange(ItemScale(m_Def), 1, flag);
  ClampToStageX(*this, kClampStage);
  ClampToStageY(*this, kClampStage);
}

void cItemObj::Draw(DDSURFACEDATA* target, int32_t frozen) {
  if (ItemHidden(m_Def)) return;
  const int32_t frame = frozen ? m_Anime.GetFrame() : m_Anime.Update();
  GraphicSource src;
  GetGraphicRect(src, 2, ItemGraphicKind(m_Def), ItemGraphic(m_Def), frame, nullptr, ItemFrame(m_Def));
  const int32_t giant = ItemScale(m_Def);
  DDSURFACEDATA* surf = src.pSurf[g_nIconPair];
  const int32_t w = m_nScreenRight - m_nScreenLeft + 1;
  const int32_t h = m_nScreenBottom - m_nScreenTop + 1;
  // A plain blit at base size is used when the source cell is already at the item's scale (a
  // shared cell at giant level 1 or less, or an own cell made at that level); otherwise the cell
  // is stretched to the screen size.
  if ((!src.bOwnCell && giant <= 1) || (src.bOwnCell && src.dCellScale == giant)) {
    DDBltFast(target, m_nScreenLeft, m_nScreenTop, m_nBaseWidth, m_nBaseHeight, surf, src.x, src.y, 1);
  } else {
    D3DBlt(target, m_nScreenLeft, m_nScreenTop, w, h, surf, src.x, src.y,
           DoubleToInt32(m_nBaseWidth * src.dCellScale), DoubleToInt32(m_nBaseHeight * src.dCellScale), 1);
  }
  if (ItemOverlay(m_Def) == 1) {
    const int32_t cell = ItemOverlayCell(m_Def);
    DDSURFACEDATA* sheet = &g_SurfaceTable[43];
    if (giant < 2)
      DDBltFast(target, m_nScreenLeft, m_nScreenTop, 32, 32, sheet, cell / 15 * 32, cell % 15 * 32, 1);
    else
      D3DBlt(target, m_nScreenLeft, m_nScreenTop, w, h, sheet, cell / 15 * 32, cell % 15 * 32, 32, 32, 1);
  }
}
