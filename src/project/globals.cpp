// The global resource tables and the global objects: built before the
// program starts, in the order they stand here, and destroyed at its end in
// the reverse order. Each object is declared with its class, where its users
// include it. Those of the layers above (the main window, the threads, the
// scene manager) and the stage being played are defined beside their code.
#include "project/globals.h"

#include <array>
#include <cstdio>

#include "media/input.h"
#include "project/database.h"
#include "project/options.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/palette_common.h"

// The name is copied with snprintf, so a longer one is cut to fit szFile and still ends in a
// terminator. The ten parameters are stored in order, and the entry is returned for chaining.
BmpTableEntry& SetBmpEntry(BmpTableEntry& entry, const char* file, int32_t p0, int32_t p1, int32_t p2, int32_t p3,
                           int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8, int32_t p9) {
  std::snprintf(entry.szFile, sizeof entry.szFile, "%s", file);
  entry.nParam0 = p0;
  entry.nParam1 = p1;
  entry.nParam2 = p2;
  entry.nParam3 = p3;
  entry.nParam4 = p4;
  entry.nParam5 = p5;
  entry.nParam6 = p6;
  entry.nParam7 = p7;
  entry.nParam8 = p8;
  entry.nParam9 = p9;
  return entry;
}

namespace {

std::array<BmpTableEntry, kSurfaceCount> BuildBmpTable() {
  // Value-initialised, so any slot that no call below sets stays zeroed.
  std::array<BmpTableEntry, kSurfaceCount> t{};
  SetBmpEntry(t[0], "bmp\\plt\\Palette.bmp", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[1], "bmp\\Debug.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[2], "bmp\\Block.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[3], "bmp\\Block.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[4], "bmp\\Character1.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[5], "bmp\\Character1.bmp", 1, 0, 0, 1, 0, 0, 32, 0, 0, 0);
  // One buffer is reused for every formatted name; SetBmpEntry copies the name into each entry, so
  // later formatting does not change earlier entries.
  char name[MAX_PATH];
  for (int32_t k = 2; k <= 8; ++k) {  // sheets 2 .. 8 are optional
    std::snprintf(name, sizeof name, "bmp\\Character%d.bmp", int(k));
    // Sheet k fills the pair 6 + (k - 2) * 2 and the next slot, plus the pair from 24 + (k - 2) *
    // 2. For example, k = 2 gives slots 6, 7, 24 and 25, and k = 8 gives 18, 19, 36 and 37.
    const int32_t slot = 6 + (k - 2) * 2;
    SetBmpEntry(t[slot], name, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0);
    SetBmpEntry(t[slot + 1], name, 1, 0, 0, 1, 0, 1, 32, 0, 0, 0);
    SetBmpEntry(t[24 + (k - 2) * 2], name, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0);
    SetBmpEntry(t[25 + (k - 2) * 2], name, 1, 1, 0, 1, 0, 1, 32, 0, 0, 0);
  }
  SetBmpEntry(t[20], "bmp\\Shot.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[21], "bmp\\Shot.bmp", 1, 0, 0, 1, 0, 0, 16, 0, 0, 0);
  SetBmpEntry(t[22], "bmp\\Character1.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[23], "bmp\\Character1.bmp", 1, 1, 0, 1, 0, 0, 32, 0, 0, 0);
  SetBmpEntry(t[38], "bmp\\Shot.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[39], "bmp\\Shot.bmp", 1, 1, 0, 1, 0, 0, 16, 0, 0, 0);
  SetBmpEntry(t[40], "bmp\\Item.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[41], "bmp\\Item.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[42], "bmp\\Item_Mini.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[43], "bmp\\Mark.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[44], "bmp\\Mark.bmp", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[45], "bmp\\Window.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[46], "bmp\\StatusWindow.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[47], "bmp\\Title.bmp", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[48], "bmp\\GameMode.bmp", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  SetBmpEntry(t[49], "bmp\\Accessory.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[50], "bmp\\Symbol.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[51], "bmp\\Word.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[52], "bmp\\WorldMapChip.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[53], "bmp\\WorldEvent.bmp", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  SetBmpEntry(t[54], "bmp\\WorldBack.bmp", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0);
  for (int32_t k = 1; k <= 8; ++k) {  // the background pictures lie beside the program
    std::snprintf(name, sizeof name, "背景その%d.bmp", int(k));
    // Picture k goes to slot 54 + k, so the eight pictures fill slots 55 to 62.
    SetBmpEntry(t[54 + k], name, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  }
  // Slots 63 to 70 all use the same file name and differ only in their parameters.
  SetBmpEntry(t[63], "E", 1, 1, 0, 0, 0, 0, 0, 0, 256, 960);
  SetBmpEntry(t[64], "E", 1, 1, 0, 0, 0, 0, 0, 0, 256, 960);
  SetBmpEntry(t[65], "E", 1, 1, 0, 0, 0, 0, 0, 0, 640, 480);
  SetBmpEntry(t[66], "E", 0, 1, 0, 0, 0, 0, 0, 0, 640, 480);
  SetBmpEntry(t[67], "E", 1, 0, 0, 0, 0, 0, 0, 0, 640, 480);
  SetBmpEntry(t[68], "E", 1, 1, 0, 1, 0, 0, 0, 0, 640, 480);
  SetBmpEntry(t[69], "E", 1, 0, 2, 0, 0, 0, 0, 0, 1024, 1024);
  SetBmpEntry(t[70], "E", 1, 1, 1, 0, 0, 0, 0, 0, 1024, 1024);
  return t;
}

}  // namespace

// Filled by calling BuildBmpTable during static initialisation, before any code that runs after
// start-up reads it.
std::array<BmpTableEntry, kSurfaceCount> g_BmpTable = BuildBmpTable();
DDSURFACEDATA g_SurfaceTable[kSurfaceCount];

FontTableEntry g_FontTable[kFontCount] = {
    {"ＭＳ ゴシック", 0, 9, 10, 10, 241, 45, 1, 240, 50, 2},
    {"ＭＳ ゴシック", 0, 16, 16, 16, 241, 45, 1, 240, 50, 2},
    {"ＭＳ ゴシック", 0, 30, 32, 32, 241, 45, 1, 240, 50, 0},
};
Font g_Font[kFontCount];

const BmpTableEntry g_DigitDescs[kFontCount] = {BmpTableEntry{{}, 1}, BmpTableEntry{{}, 1}, BmpTableEntry{{}, 1}};
DDSURFACEDATA g_DigitSurfs[kFontCount];

BgmOggTune g_SysBgmOgg[kSysBgmCount] = {{"bgm\\Title.ogg", 0},     {"bgm\\WorldMap.ogg", 0}, {"bgm\\Challenge.ogg", 0},
                                        {"bgm\\Option.ogg", 0},    {"bgm\\Stage.ogg", 0}};
BgmMidiTune g_SysBgmMid[kSysBgmCount] = {{"bgm\\Title.mid", 0},     {"bgm\\WorldMap.mid", 0}, {"bgm\\Challenge.mid", 0},
                                         {"bgm\\Option.mid", 0},    {"bgm\\Stage.mid", 0}};

std::vector<DSSOUNDDATA> g_SoundObjs;
std::vector<DSSOUNDDEF> g_SoundDefs;

// Input, music and the project data, each filled by start-up.
std::vector<cInputRec> g_InputRecs(1);  // player 0, polled by the frame step
cBgm g_Bgm;
cCommonPalette g_CommonPalette;
cSystemData g_SystemData;
cDatabase g_Database;
cWorldMapData g_WorldMapData;
cOptionData g_OptionData;

void InitGlobalTableLinks() {
  // Points a slot's surface at another slot's surface. Each child is linked to a slot built from
  // the same bitmap file in g_BmpTable.
  auto link = [](int32_t slot, int32_t parent) { g_SurfaceTable[slot].lpParent = &g_SurfaceTable[parent]; };
  link(3, 2);
  // Odd slots 5 to 21 each link to the slot just before them: 5 to 4, and so on up to 21 to 20.
  for (int32_t slot = 5; slot <= 21; slot += 2) link(slot, slot - 1);
  link(22, 4);
  link(23, 4);
  // Slots 24 to 39 pair up onto the even slots from 6: 24 and 25 go to 6, 26 and 27 to 8, and 38
  // and 39 to 20, the same sheet or Shot file.
  for (int32_t slot = 24; slot <= 39; ++slot) link(slot, 6 + ((slot - 24) / 2) * 2);
  link(41, 40);
  link(44, 43);
  link(68, 67);
}
