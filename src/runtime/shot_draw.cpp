/*
 * Draws one shot object onto a target surface: a sword object as one frame of its sword type's
 * picture, any other object as a 16-dot cell of the shot sheet picked by its animation frame and
 * graphic number. At a scale of 2 or more the picture is stretched with D3DBlt to the object's
 * width and height; otherwise DDBltFast copies it at its own size. Both use the colour key, and
 * any index outside its list draws nothing.
 */
#include "common/draw_state.h"
#include "media/blit.h"
#include "project/database.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/shot_obj.h"

// Holds four surfaces for each sword type, starting from type 1: first the two facings, then the
// two facings used when stretching from non-plain pictures.
std::vector<DDSURFACEDATA> g_SwordSurfs;

namespace {

// The shot sheet: the picture for facing left, and 21 mirrored for facing
// right; each graphic a row of 16-dot cells, 30 graphics per column pair.
constexpr int32_t kSlotShot = 20;
constexpr int32_t kShotCell = 16;
constexpr int32_t kShotRows = 30;

// Returns null for an index outside the list, so that the caller skips the blit instead of reading
// past the vector.
DDSURFACEDATA* SwordSurface(int64_t index) {
  if (index < 0 || index >= int64_t(g_SwordSurfs.size())) return nullptr;
  return &g_SwordSurfs[size_t(index)];
}

DDSURFACEDATA* TableSurface(int32_t slot) {
  if (slot < 0 || slot >= kSurfaceCount) return nullptr;
  return &g_SurfaceTable[slot];
}

}  // namespace

void cShotObj::Draw(DDSURFACEDATA* target, int32_t hold) {
  if (ShotHidden(m_Def)) return;
  UpdateScreenRect(*this);
  const int32_t facing = m_nFacing > 0 ? 1 : 0;
  const bool stretched = Scale() >= 2;

  if (!m_bIsShot) {
    // Type 0 is "no sword"; record k's surfaces start at 4 x (k - 1).
    const int32_t type = ShotSwordType(m_Def);
    const std::vector<cSwordTypeData>& types = g_Database.m_vSwordType;
    if (type <= 0 || type >= int32_t(types.size())) return;
    const std::vector<cSwordTypeElem>& frames = types[size_t(type)].m_vElem;
    if (m_nSwordFrame < 0 || m_nSwordFrame >= int32_t(frames.size())) return;
    const cSwordTypeElem& f = frames[size_t(m_nSwordFrame)];
    // For example, type 2 facing right reads surface 5 when drawn plainly, or 7 when stretched
    // from the non-plain pictures.
    const int64_t first = 4 * int64_t(type - 1) + facing;
    if (!stretched) {
      DDSURFACEDATA* src = SwordSurface(first);
      if (src)
        DDBltFast(target, m_nScreenLeft, m_nScreenTop, f.m_nSizeX, f.m_nSizeY, src, f.m_nSrcX,
                  f.m_nSrcY, DDBLT_COLORKEY);
    } else {
      DDSURFACEDATA* src = SwordSurface(StretchFromPlainPictures() ? first : first + 2);
      if (src)
        D3DBlt(target, m_nScreenLeft, m_nScreenTop, m_nWidth, m_nHeight, src, f.m_nSrcX,
               f.m_nSrcY, f.m_nSizeX, f.m_nSizeY, DDBLT_COLORKEY);
    }
    return;
  }

  // A nonzero hold redraws the current frame without advancing the animation.
  const int32_t frame = hold ? m_Anime.GetFrame() : m_Anime.Update();
  const int32_t graphic = m_nGraphic;
  if (frame < 0 || graphic < 0) return;
  // For example, graphic 31 at frame 1 gives sx = (1 + 1 × 2) × 16 = 48 and sy = 1 × 16 = 16,
  // which is the second row of the next column pair.
  const int32_t sx = (frame + graphic / kShotRows * 2) * kShotCell;
  const int32_t sy = graphic % kShotRows * kShotCell;
  if (!stretched) {
    DDSURFACEDATA* src = TableSurface(PickSurfaceSlot(kSlotShot + facing, 0));
    if (src) DDBltFast(target, m_nScreenLeft, m_nScreenTop, kShotCell, kShotCell, src, sx, sy, DDBLT_COLORKEY);
  } else {
    DDSURFACEDATA* src = TableSurface(PickSurfaceSlot(kSlotShot + facing, StretchFromPlainPictures() ? 0 : 1));
    if (src)
      D3DBlt(target, m_nScreenLeft, m_nScreenTop, m_nWidth, m_nHeight, src, sx, sy, kShotCell, kShotCell,
             DDBLT_COLORKEY);
  }
}
