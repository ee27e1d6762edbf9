// The colour tables of the 8-bit DirectDraw mode: the player's options pick
// one of 24 (0 .. 23). Table n is the palette picture's palette with the
// twelve 16-colour blocks 16 .. 207 turned by n blocks (n < 12), or all made
// copies of block n - 11 (n >= 12); it comes with its half-blend table
// "bmp\hbt\hbt<nn>.dat", which the game's data ships for each table it uses.
#pragma once
#include <cstdint>

#include "platform/display.h"

// Loads colour table n into the palette, the working palette, the screen's
// palette and the half-blend table. Only with the DirectDraw back-end at
// 8 bits; otherwise true at once. A number outside 0 .. 23 is logged and
// table 0 taken. False, after its message, when the blend table or the
// palette picture cannot be read.
bool LoadHbtPalette(int32_t n);
constexpr int32_t kHbtPaletteCount = 24;

// Turns `palette`, the palette picture's colours, into colour table n
// (0 .. 23) in place.
void MakeColourTable(PALETTEENTRY* palette, int32_t n);

// Shown when the palette picture cannot be read: its name twice, Japanese
// then English.
extern const char kPaletteFailedText[];
