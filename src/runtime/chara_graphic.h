// Where an object's graphic comes from: the surface of the sheet its graphic
// kind names, the cell of its graphic index and frame, and the surface 18
// slots further on in g_SurfaceTable that serves as its alternative (the copy
// prepared for the other drawing state). Also the 16 x 16 icons of objects
// and palette entries, and the surface-slot choice of attack objects.
//
// Sheets hold 32-dot cells; a graphic index picks a row (index % 15) and a
// column group (index / 15): characters have two sheets per group (frames 0
// to 19, then 20 and up), items 64-dot columns, the effect sheet rows of 30.
#pragma once
#include <cstdint>
#include <vector>

#include "media/draw_core.h"

class cChara;
class cBlock;
class cCharaDef;
class cItem;

// Graphic kinds (a definition's sheet byte).
enum eGraphicKind : int32_t {
  kGraphicBlock = 0,
  kGraphicChara = 1,
  kGraphicItem = 2,
  kGraphicEffect = 3,
  kGraphicOwnBitmap = 4,
};

// The source of a graphic: two surface pairs (the second is the mirror pair
// of a facing-dependent sheet; the same as the first otherwise), each a
// surface and its alternative, and the cell.
struct GraphicSource {
  DDSURFACEDATA* pSurf[2] = {};
  DDSURFACEDATA* pMirror[2] = {};
  int32_t x = 0, y = 0;
  int32_t bOwnCell = 0;     // the bitmap has its own cell size
  double dCellScale = 1;    // cells of that many 32-dot blocks
};

// The stage's character bitmaps (Bmp_CharaExc records), four surfaces per
// record: the plain pair and its mirror pair. The play scene loads them.
extern std::vector<DDSURFACEDATA> g_CharaExcSurfs;
// The three surfaces that serve as icon sheets (SelectIconSheets).
extern DDSURFACEDATA* g_pEffWorkSD[3];
// Which surface of each pair is drawn (0 or 1), chosen by SelectIconSheets.
extern int32_t g_nIconPair;

// mode: 1 takes the facing-dependent sheets of a character; 2 moves an item's
// cell by `extra` cells.
void GetGraphicRect(GraphicSource& out, int32_t mode, int32_t kind, int32_t index, int32_t frame,
                    const cChara* chara, int32_t extra);
// Chooses, by the colour depth and the back-end, the pair member that is
// drawn and the icon sheets.
void SelectIconSheets();
// An object's graphic drawn as a 16 x 16 icon at (x, y).
void DrawObjIcon16(DDSURFACEDATA* target, int32_t x, int32_t y, int32_t kind, int32_t index,
                   int32_t frame);
// A palette entry's 32 x 32 graphic, with its overlay cell when it has one.
void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cBlock& block);
void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cCharaDef& chara);
void DrawPaletteIcon(DDSURFACEDATA* target, int32_t x, int32_t y, const cItem& item);
// The surface slot an attack object is drawn from: `slot`, or its
// alternative 18 slots on when the drawing layer uses alternatives.
int32_t PickSurfaceSlot(int32_t slot, int32_t flag);
