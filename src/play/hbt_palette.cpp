/*
 * Loads one of the 8-bit colour tables. The palette of the first surface-table entry's picture is
 * rewritten in place by MakeColourTable, then copied to the working palette and the screen's
 * palette. LoadHbtPalette loads the matching half-blend table first, so a failure there leaves the
 * palettes untouched.
 */
#include "play/hbt_palette.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/util.h"
#include "media/draw_core.h"
#include "media/pixel_effects.h"
#include "media/surface.h"
#include "project/globals.h"

const char kPaletteFailedText[] =
    "「%s」からパレットを読み込めませんでした！\n\n"
    "The palette could not be read from %s.";

void MakeColourTable(PALETTEENTRY* palette, int32_t n) {
  // std::rotate moves the entry at 16 + 16 n to 16. For n = 2, entries 48..207 move to 16..175 and
  // entries 16..47 to 176..207. For n = 0 nothing changes.
  if (n < 12) {
    // The twelve blocks of 16 colours from 16 to 207 turned by n blocks.
    std::rotate(palette + 16, palette + 16 + n * 16, palette + 208);
  } else {
    // The source block is itself one of the destinations, so it is copied out first. n = 12
    // spreads entries 16..31 and n = 23 spreads entries 192..207.
    PALETTEENTRY block[16];
    std::memcpy(block, palette + (n - 11) * 16, sizeof block);
    for (int32_t first = 16; first <= 192; first += 16) std::memcpy(palette + first, block, sizeof block);
  }
}

bool LoadHbtPalette(int32_t n) {
  // Other back-ends and depths need no palette, so success is reported without loading anything.
  if (lpDTCon || !lpDDCon || g_DDBpp != 8) return true;
  if (n < 0 || n >= kHbtPaletteCount) {
    // Blocks past entry 207 would be copied, or entries past 255 read.
    LogPrintfTrace("LoadHbtPalette %d : 0", int(n));
    n = 0;
  }
  char path[MAX_PATH];
  MakeBlendTablePath(path, n);
  if (!DDLoadBlendTable(g_BlendTable, path)) {
    ErrBoxF("%s の読み込みに失敗！", path);
    return false;
  }
  const char* picture = g_BmpTable[0].szFile;
  if (!DDLoadPaletteFromFile(g_Palette, picture)) {
    TraceWrite("DDLoadPaletteFromFile失敗");
    LogPrintfMsg(kPaletteFailedText, LogName(picture).c_str(), LogName(picture).c_str());
    return false;
  }
  MakeColourTable(g_Palette, n);
  // The working copy is what fades change; g_Palette keeps the loaded colours they fade towards.
  std::memcpy(g_WorkPalette, g_Palette, sizeof g_WorkPalette);
  if (lpDDPal) lpDDPal->SetEntries(0, 0, 255, g_WorkPalette);
  return true;
}
