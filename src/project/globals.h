// The global resource tables that describe the drawing layer's fixed surfaces
// and fonts and the system music, and the global objects made from them.
// Everything here is built before the program starts and read by start-up
// and the drawing layer. The source file also defines the input records,
// the music manager, the common palette and the project data objects, which
// are declared with their classes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "media/bgm.h"
#include "media/draw_core.h"
#include "media/font.h"
#include "media/sound.h"

constexpr int32_t kSurfaceCount = 71;
constexpr int32_t kFontCount = 3;
constexpr int32_t kSysBgmCount = 5;

// What fills each slot of g_SurfaceTable.
// The play scene names the eight background pictures (entries 55..62) for
// each stage.
extern std::array<BmpTableEntry, kSurfaceCount> g_BmpTable;
extern DDSURFACEDATA g_SurfaceTable[kSurfaceCount];

// The three text fonts: their descriptors (the face is replaced at start-up
// by the project's) and the fonts made from them.
extern FontTableEntry g_FontTable[kFontCount];
extern Font g_Font[kFontCount];

// The digit strips of the three fonts.
extern const BmpTableEntry g_DigitDescs[kFontCount];
extern DDSURFACEDATA g_DigitSurfs[kFontCount];

// The five system tunes, Ogg and MIDI, in the order of the scene music slots
// with the stage tune last.
extern BgmOggTune g_SysBgmOgg[kSysBgmCount];
extern BgmMidiTune g_SysBgmMid[kSysBgmCount];

// The sound effects: the 17 system sounds, then the database's sounds.
extern std::vector<DSSOUNDDATA> g_SoundObjs;
extern std::vector<DSSOUNDDEF> g_SoundDefs;

// Copies a file name and ten values into `entry`; returns it.
BmpTableEntry& SetBmpEntry(BmpTableEntry& entry, const char* file, int32_t p0, int32_t p1, int32_t p2, int32_t p3,
                           int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8, int32_t p9);

// Makes 31 slots of g_SurfaceTable views into another slot's picture.
void InitGlobalTableLinks();
