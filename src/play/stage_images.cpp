/*
 * Loads and releases the pictures the play scene draws with. Background and start pictures go
 * through DDLoadSurfaceTable by bitmap-table entry. Database stage images fill per-record groups
 * of four surfaces: ResizeGroups first releases and resizes each vector, so record k (from 1) owns
 * entries 4(k-1) to 4(k-1)+3, and record 0 gets none. The two work sheets are redrawn from the
 * shot sheets. The sight surfaces are made by CreateViewSurfaces, which releases the previous ones
 * first and points g_pSightView at the new work surface; ReleaseViewSurfaces clears that pointer
 * before releasing.
 */
#include "play/stage_images.h"

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/geo_effects.h"
#include "media/surface.h"
#include "project/database.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/effect_obj.h"
#include "runtime/hero.h"
#include "runtime/shot_obj.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace {

// Entries 55..62 are the eight background pictures; SetBackPictureEntries and LoadBackPictures
// both walk them from this base.
constexpr int32_t kSlotBack = 55;     // the eight background pictures
constexpr int32_t kSlotWorkA = 63;    // the two work sheets
constexpr int32_t kSlotWorkB = 64;
constexpr int32_t kSlotShotA = 20;
constexpr int32_t kSlotShotB = 21;

// How one surface of a group of four is loaded: colour key, DirectDraw
// memory, Direct3D memory, no texture, index image, and whether its cells
// are mirrored (by the record's cell width).
struct LoadVariant {
  int32_t nColourKey, nDDMemory, nD3DMemory, nNoTexture, nIndexImage, bMirror;
};
// The plain picture, its mirrored copy, and the two prepared for stretching
// (the variants of the character sheets 4, 5, 22 and 23).
constexpr LoadVariant kGroupVariants[4] = {
    {1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1}, {1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 1}};
// Swords: the two bitmaps plain, then both prepared for stretching.
constexpr LoadVariant kSwordVariants[2] = {{1, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0}};

// Mirrored variants pass the cell width and the others pass 0; the result is whatever
// DDSurfaceErrCheck makes of the loader's code.
bool LoadOne(DDSURFACEDATA* sd, const std::string& file, const LoadVariant& v, int32_t cellW) {
  const int32_t code = DDCreateSurfaceFromFile(sd, file.c_str(), v.nColourKey, g_DDBpp, v.nDDMemory, v.nD3DMemory,
                                               v.nNoTexture, v.nIndexImage, v.bMirror ? cellW : 0, 0, 0);
  return DDSurfaceErrCheck(code);
}

// A group of four surfaces from one file; the first failure is traced.
void LoadGroup(std::vector<DDSURFACEDATA>& surfs, size_t first, const std::string& file, int32_t cellW,
               const char* failText) {
  if (file.empty()) return;
  for (size_t i = 0; i < 4; ++i) {
    // At the first failing variant all four surfaces of the group are released, the ones loaded
    // before it included, and the rest are not tried.
    if (!LoadOne(&surfs[first + i], file, kGroupVariants[i], cellW)) {
      TracePrintf(failText, LogName(file).c_str());
      for (size_t j = 0; j < 4; ++j) DDReleaseSurface(&surfs[first + j]);
      return;
    }
  }
}

template <class List>
void ResizeGroups(std::vector<DDSURFACEDATA>& surfs, const List& records) {
  DDReleaseSurfaceVector(surfs);
  surfs.clear();
  // Example: 5 records give 16 surfaces; 0 or 1 record gives none, since record 0 is skipped.
  surfs.resize(records.size() > 1 ? 4 * (records.size() - 1) : 0);
}

DDSURFACEDATA g_SightWork;
DDSURFACEDATA g_SightMask;

}  // namespace

void SetBackPictureEntries(const cStage& stage) {
  for (int32_t i = 0; i < 8; ++i) {
    BmpTableEntry& e = g_BmpTable[size_t(kSlotBack + i)];
    const char* name = "";
    // A layer past the stage's list, or one switched off, leaves the name empty, so the size check
    // below is skipped.
    if (size_t(i) < stage.vBackLayer.size() && LayerOn(stage.vBackLayer[size_t(i)]) != 0)
      name = stage.vBackLayer[size_t(i)].m_str.c_str();
    // strncpy leaves a name of MAX_PATH-1 characters or more unterminated, hence the 0 written at
    // the end.
    std::strncpy(e.szFile, name, MAX_PATH - 1);
    e.szFile[MAX_PATH - 1] = 0;
    // nParam1 is reset so an entry left empty keeps no size result from an earlier stage.
    e.nParam1 = 0;
    if (e.szFile[0]) DDCheckBitmapSize(&e.nParam1, e.szFile, 640, 480);
  }
}

bool LoadBackPictures(const char** failedFile) {
  int32_t list[8];
  for (int32_t i = 0; i < 8; ++i) list[i] = kSlotBack + i;
  return DDLoadSurfaceTable(g_SurfaceTable, list, 8, failedFile);
}

bool LoadPlayPictures(const char** failedFile) {
  int32_t list[64];
  int32_t n = 0;
  // 46 entries here, plus 2 and then 16 below, give exactly 64, the size of list.
  for (int32_t i = 2; i <= 47; ++i) list[n++] = i;
  list[n++] = 49;
  list[n++] = 51;
  for (int32_t i = 55; i <= 70; ++i) list[n++] = i;
  return DDLoadSurfaceTable(g_SurfaceTable, list, n, failedFile);
}

void EndForMissingPicture(const char* file) {
  if (file) PostFailureCloseF("%s の読み込みに失敗！", file);
  else PostFailureClose("サーフェスの作成に失敗");
}

void LoadCharaBitmaps() {
  const auto& records = g_Database.m_vBmpCharaExc;
  ResizeGroups(g_CharaExcSurfs, records);
  for (size_t k = 1; k < records.size(); ++k) {
    const cBmpCharaExcData& r = records[k];
    // Example: m_bBigCell with 3 blocks gives 96 dots; a zero or negative block count falls back
    // to 32.
    const int32_t cell = r.m_bBigCell && r.m_nCellBlocks > 0 ? r.m_nCellBlocks * 32 : 32;
    LoadGroup(g_CharaExcSurfs, 4 * (k - 1), r.m_strFile, cell, "専用bmp %s 読み込み失敗！");
  }
}

void LoadSwordImages() {
  const auto& records = g_Database.m_vSwordType;
  ResizeGroups(g_SwordSurfs, records);
  for (size_t k = 1; k < records.size(); ++k) {
    const cSwordTypeData& r = records[k];
    const std::string* files[2] = {&r.m_strFileA, &r.m_strFileB};
    const size_t first = 4 * (k - 1);
    for (size_t v = 0; v < 2; ++v) {
      for (size_t f = 0; f < 2; ++f) {
        if (files[f]->empty()) continue;
        // Variant v of file f goes to first + 2v + f, giving the order plain A, plain B, stretched
        // A, stretched B; a failure is only traced and the other surfaces still load.
        if (!LoadOne(&g_SwordSurfs[first + 2 * v + f], *files[f], kSwordVariants[v], 0))
          TracePrintf("ソード %s 読み込み失敗！", LogName(*files[f]).c_str());
      }
    }
  }
}

void LoadEffectImages() {
  const auto& records = g_Database.m_vEffect;
  ResizeGroups(g_EffectSurfs, records);
  for (size_t k = 1; k < records.size(); ++k) {
    const cEffectData& r = records[k];
    LoadGroup(g_EffectSurfs, 4 * (k - 1), r.m_strFile, r.m_nCellWidth > 0 ? r.m_nCellWidth : 32,
              "エフェクト %s 読み込み失敗！");
  }
}

void ReleaseStageImages() {
  DDReleaseSurfaceVector(g_CharaExcSurfs);
  DDReleaseSurfaceVector(g_SwordSurfs);
  DDReleaseSurfaceVector(g_EffectSurfs);
  ReleaseViewSurfaces();
}

void RebuildWorkSheets() {
  const int32_t pairs[2][2] = {{kSlotWorkA, kSlotShotA}, {kSlotWorkB, kSlotShotB}};
  for (const auto& pair : pairs) {
    DDSURFACEDATA* dst = &g_SurfaceTable[pair[0]];
    DDSURFACEDATA* src = &g_SurfaceTable[pair[1]];
    // A pair is skipped when either sheet has no width, so nothing is drawn from or into a surface
    // that is missing.
    if (dst->nWidth <= 0 || src->nWidth <= 0) continue;
    DDClear(dst, 0);
    for (int32_t row = 0; row < 30; ++row) {
      const int32_t y = 8 + 32 * row;
      for (int32_t k = 0; k < 4; ++k) {
        // Example for row 1 and k 2: the left cell goes to (136, 40) from (64, 16), and the right
        // cell to (168, 40) from (80, 16).
        DDBltFast(dst, 64 * k + 8, y, 16, 16, src, 32 * k, 16 * row, 0);
        DDBltFast(dst, 64 * k + 40, y, 16, 16, src, 32 * k + 16, 16 * row, 0);
      }
    }
  }
}

bool TakeWorkSheetsLost() {
  DDSURFACEDATA& a = g_SurfaceTable[kSlotWorkA];
  DDSURFACEDATA& b = g_SurfaceTable[kSlotWorkB];
  const bool lost = a.bLost != 0 || b.bLost != 0;
  // Both flags are cleared even when only one was set, so a loss is reported once.
  a.bLost = b.bLost = 0;
  return lost;
}

bool CreateViewSurfaces(int32_t radius, int32_t kind) {
  ReleaseViewSurfaces();
  // A negative radius counts as 0, giving a plain 640 x 480 surface with no window.
  const int32_t r = radius > 0 ? radius : 0;
  if (!DDCreateSurface(&g_SightWork, 640 + 2 * r, 480 + 2 * r, 1, 1, 0, 0, 0)) {
    MemoryErr();
    return false;
  }
  DDClear(&g_SightWork, 16);
  if (r != 0) {
    if (kind != 1 && kind != 2) {
      // Example for r 50: a 100 x 100 square at (320, 240), centred in the 740 x 580 surface.
      DDFillRect(&g_SightWork, 320, 240, 2 * r, 2 * r, 0);
    } else {
      if (!DDCreateSurface(&g_SightMask, 2 * r, 2 * r, 0, 1, 0, 0, 0)) {
        MemoryErr();
        return false;
      }
      DDClear(&g_SightMask, 0);
      // The circle is centred at (320 + r, 240 + r), the middle of the work surface, with its
      // shape taken from the mask.
      DDCircleBlt(&g_SightWork, 320 + r, 240 + r, r, r, r, 1, &g_SightMask, r, r, 0);
    }
  }
  g_pSightView = &g_SightWork;
  return true;
}

void ReleaseViewSurfaces() {
  // The pointer is cleared only while it still points at this surface, so a view set elsewhere
  // stays.
  if (g_pSightView == &g_SightWork) g_pSightView = nullptr;
  DDReleaseSurface(&g_SightWork);
  DDReleaseSurface(&g_SightMask);
}

DDSURFACEDATA* ScreenWorkSurface(int32_t which) {
  // When lpDTCon is present the third surface is entry 69; otherwise it is 67.
  const bool d3d = lpDTCon != nullptr;
  switch (which) {
    case 0: return &g_SurfaceTable[66];
    case 1: return &g_SurfaceTable[65];
    default: return &g_SurfaceTable[d3d ? 69 : 67];
  }
}
