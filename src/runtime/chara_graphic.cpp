/*
 * Resolves where an object's graphic is drawn from and draws icons from it. GetGraphicRect turns a
 * graphic kind, index and frame into a surface pair, a mirror pair and a cell origin taken from
 * g_SurfaceTable or g_CharaExcSurfs. The icon and palette drawers reuse that result or the same
 * sheet layout. Slot and ExcSurface bound every table lookup, so an out-of-range slot gives a null
 * surface. g_nIconPair picks which member of each pair the icons draw and which slot
 * PickSurfaceSlot returns; SelectIconSheets resets it to 0 and picks the icon work surfaces by
 * back-end.
 */
#include "runtime/chara_graphic.h"

#include "common/checked_at.h"
#include "media/blit.h"
#include "project/database.h"
#include "project/globals.h"
#include "runtime/chara.h"
#include "stage/chara_def_fields.h"

std::vector<DDSURFACEDATA> g_CharaExcSurfs;
DDSURFACEDATA* g_pEffWorkSD[3] = {};
int32_t g_nIconPair = 0;

namespace {

constexpr int32_t kSlotBlock = 2, kSlotBlockAlt = 3;
constexpr int32_t kSlotChara = 4, kSlotCharaAlt = 22;  // the first sheet and its copy
constexpr int32_t kSlotItem = 40, kSlotItemAlt = 41;
constexpr int32_t kSlotItemMini = 42;
constexpr int32_t kSlotOverlay = 43;
constexpr int32_t kSlotEffect = 63;
// Every sheet's alternative sits this many slots after it, as 4 + 18 = 22 shows for the first
// character sheet.
constexpr int32_t kAltDistance = 18;

// Null for any slot outside g_SurfaceTable; callers hand that null on to the blitters or to
// OutsideSheet.
DDSURFACEDATA* Slot(int32_t slot) {
  if (slot < 0 || slot >= kSurfaceCount) return nullptr;
  return &g_SurfaceTable[slot];
}

DDSURFACEDATA* ExcSurface(int32_t i) {
  if (i < 0 || size_t(i) >= g_CharaExcSurfs.size()) return nullptr;
  return &g_CharaExcSurfs[size_t(i)];
}

void SetPair(DDSURFACEDATA** pair, int32_t slot, int32_t alt) {
  pair[0] = Slot(slot);
  pair[1] = Slot(alt);
}

// A null sheet counts as outside, so the character fallback also covers a missing sheet.
bool OutsideSheet(const DDSURFACEDATA* s, int32_t x, int32_t y) {
  return !s || x >= s->nWidth || y >= s->nHeight;
}

}  // namespace

void GetGraphicRect(GraphicSource& out, int32_t mode, int32_t kind, int32_t index, int32_t frame,
                    const cChara* chara, int32_t extra) {
  // Resetting first leaves null surfaces and a zero cell for anything a case does not set,
  // including an unknown kind.
  out = GraphicSource{};
  // Example: index 37 gives column group 2 and row 7.
  const int32_t c = index / 15;
  const int32_t row = index % 15;
  const int32_t facing = chara ? (chara->m_nFacing > 0 ? 1 : 0) : 0;
  switch (kind) {
    case kGraphicBlock:
      SetPair(out.pSurf, kSlotBlock, kSlotBlockAlt);
      out.x = c * 32;
      out.y = row * 32;
      break;
    case kGraphicChara: {
      int32_t sheet, mirror;
      if (mode != 1) {
        // Two sheets per group, with frames 20 and up on the second: group 1, frame 23 gives sheet
        // 4 + 2 + 1 = 7 and x = 3 * 32 = 96.
        sheet = kSlotChara + 2 * c + (frame >= 20 ? 1 : 0);
        mirror = sheet;
        out.x = (frame >= 20 ? frame - 20 : frame) * 32;
      } else {
        // Facing picks one of the group's two sheets and the mirror is the other one; the cell
        // column is extra + frame.
        sheet = kSlotChara + 2 * c + facing;
        mirror = facing == 1 ? sheet - 1 : sheet + 1;
        out.x = (extra + frame) * 32;
      }
      out.y = row * 32;
      SetPair(out.pSurf, sheet, sheet + kAltDistance);
      SetPair(out.pMirror, mirror, mirror + kAltDistance);
      // A cell outside its sheet shows the first cell of the first sheet.
      if (OutsideSheet(out.pSurf[0], out.x, out.y)) {
        SetPair(out.pSurf, kSlotChara, kSlotCharaAlt);
        SetPair(out.pMirror, kSlotChara, kSlotCharaAlt);
        out.x = out.y = 0;
      }
      // Returns early because the mirror pair is already set, skipping the copy at the end.
      return;
    }
    case kGraphicItem:
      SetPair(out.pSurf, kSlotItem, kSlotItemAlt);
      out.x = c * 64 + (mode == 2 ? extra * 32 : 0);
      out.y = row * 32;
      break;
    case kGraphicEffect: {
      // Columns of 30 rows at 64 dots: index 65 gives x = 2 * 64 = 128 and y = 5 * 32 = 160.
      out.x = (index / 30) * 64;
      out.y = (index % 30) * 32;
      if (mode != 1) {
        out.pSurf[0] = out.pSurf[1] = Slot(kSlotEffect);
      } else {
        const int32_t sheet = kSlotEffect + facing;
        out.pSurf[0] = out.pSurf[1] = Slot(sheet);
        // Mode 1 takes sheet 63 or 64 by facing and the other as its mirror.
        out.pMirror[0] = out.pMirror[1] = Slot(facing == 1 ? sheet - 1 : sheet + 1);
        return;
      }
      break;
    }
    case kGraphicOwnBitmap: {
      // Four surfaces per record, starting from index 1: record 1 owns 0 to 3, with the
      // alternative two surfaces after the drawn one. Record 0 gives -4 and so null surfaces.
      const int32_t base = 4 * index - 4;
      const int32_t first = mode == 1 ? base + facing : base;
      const int32_t mirror = mode == 1 ? (facing == 1 ? first - 1 : first + 1) : first;
      out.pSurf[0] = ExcSurface(first);
      out.pSurf[1] = ExcSurface(first + 2);
      out.pMirror[0] = ExcSurface(mirror);
      out.pMirror[1] = ExcSurface(mirror + 2);
      const int32_t f = mode == 1 ? frame + extra : frame;
      // No record for index 0 or beyond the database list; such bitmaps use the plain 32-dot
      // layout.
      const cBmpCharaExcData* rec = (index >= 1 && size_t(index) < g_Database.m_vBmpCharaExc.size())
                                        ? &g_Database.m_vBmpCharaExc[size_t(index)]
                                        : nullptr;
      if (rec && rec->m_bBigCell && rec->m_nCellBlocks > 0) {
        const int32_t blocks = rec->m_nCellBlocks;
        const int32_t cell = blocks * 32;
        // Example: 3 blocks give 96-dot cells and 5 per row, so frame 7 is at x = 192, y = 96;
        // more than 16 blocks still give one cell per row.
        const int32_t perRow = 16 / blocks > 0 ? 16 / blocks : 1;
        out.bOwnCell = 1;
        out.dCellScale = blocks;
        out.x = (f % perRow) * cell;
        out.y = (f / perRow) * cell;
      } else {
        // Sixteen 32-dot cells per row: frame 19 is at x = 96, y = 32.
        out.x = (f & 15) * 32;
        out.y = (f / 16) * 32;
      }
      return;
    }
    default: break;
  }
  // Kinds without facing sheets use their own pair as the mirror.
  out.pMirror[0] = out.pSurf[0];
  out.pMirror[1] = out.pSurf[1];
}

void SelectIconSheets() {
  // Direct3D draws from textures and works in the large work surfaces;
  // DirectDraw from the plain sheets and the screen-sized ones.
  const bool d3d = DrawBackEnd() == kBackEndDirect3D;
  g_nIconPair = 0;
  // Slots 69, 70 and 68 are chosen on Direct3D; 65, 66 and 67 otherwise.
  g_pEffWorkSD[0] = Slot(d3d ? 69 : 65);
  g_pEffWorkSD[1] = Slot(d3d ? 70 : 66);
  g_pEffWorkSD[2] = Slot(d3d ? 68 : 67);
}

// Shrinks a 32 x 32 source cell to 16 x 16, except items, which copy a 16 x 16 cell from the small
// item sheet.
void DrawObjIcon16(DDSURFACEDATA* target, int32_t x, int32_t y, int32_t kind, int32_t index,
                   int32_t frame) {
  const int32_t c = index / 15;
  const int32_t row = index % 15;
  switch (kind) {
    case kGraphicBlock:
      D3DBlt(target, x, y, 16, 16, Slot(kSlotBlockAlt), c * 64, row * 32, 32, 32, 1);
      break;
    case kGraphicChara: {
      const int32_t sheet = kSlotCharaAlt + 2 * c + (frame >= 20 ? 1 : 0);
      const int32_t cell = frame >= 20 ? frame - 20 : frame;
      D3DBlt(target, x, y, 16, 16, Slot(sheet), cell * 32, row * 32, 32, 32, 1);
      break;
    }
    case kGraphicItem:
      DDBltFast(target, x, y, 16, 16, Slot(kSlotItemMini), c * 32, row * 16, 1);
      break;
    case kGraphicEffect:
      D3DBlt(target, x, y, 16, 16, Slot(kSlotEffect), (index / 30) * 64, (index % 30) * 32, 32, 32, 1);
      break;
    case kGraphicOwnBitmap: {
      GraphicSource src;
      GetGraphicRect(src, 0, kind, index, frame, nullptr, 0);
      // A big cell is shrunk whole: a scale of 2 reads 64 x 64 dots.
      const int32_t cell = src.bOwnCell ? int32_t(32 * src.dCellScale) : 32;
      D3DBlt(target, x, y, 16, 16, src.pSurf[g_nIconPair], src.x, src.y, cell, cell, 1);
      break;
    }
    default: break;
  }
}

namespace {

void DrawIcon32(DDSURFACEDATA* target, int32_t x, int32_t y, int32_t kind, int32_t index,
                int32_t frame) {
  GraphicSource src;
  // Mode 0 with no character, so facing never matters for palette icons.
  GetGraphicRect(src, 0, kind, index, frame, nullptr, 0);
  DDBltFast(target, x, y, 32, 32, src.pSurf[g_nIconPair], src.x, src.y, 1);
}

void DrawOverlayCell(DDSURFACEDATA* target, int32_t x, int32_t y, int32_t cell) {
  // The overlay sheet holds 15 cells per 32-dot column.
  DDBltFast(target, x, y, 32, 32, Slot(kSlotOverlay), cell / 15 * 32, cell % 15 * 32, 1);
}

}  // namespace

void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cBlock& block) {
  DrawIcon32(target, x, y, block.b6, block.b5, 0);
}

void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cCharaDef& chara) {
  DrawIcon32(target, x, y, DefGraphicKind(chara), DefGraphic(chara), 0);
}

void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cItem& item) {
  DrawIcon32(target, x, y, ItemGraphicKind(item), ItemGraphic(item), ItemFrame(item));
  // The overlay is drawn on top only when ItemOverlay is exactly 1.
  if (ItemOverlay(item) == 1) DrawOverlayCell(target, x, y, ItemOverlayCell(item));
}

int32_t PickSurfaceSlot(int32_t slot, int32_t flag) {
  // With pair member 0 in use the slot is always kept.
  if (!g_nIconPair) return slot;
  const DDSURFACEDATA* alt = Slot(slot + kAltDistance);
  const DDSURFACEDATA* own = Slot(slot);
  // A surface counts as loaded when it has either of its two back-end handles.
  const bool altLoaded = alt && (alt->lpDT || alt->lpDDData);
  const bool ownLoaded = own && (own->lpDT || own->lpDDData);
  // Example: flag set and the alternative loaded gives slot + 18; flag clear and the slot's own
  // surface not loaded also gives slot + 18.
  if ((flag && altLoaded) || (!flag && !ownLoaded)) return slot + kAltDistance;
  return slot;
}
