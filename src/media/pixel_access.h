// Pixel-level drawing: one pixel, a circle outline in a palette colour, and
// text drawn from a character sheet of 16 columns of cells.
#pragma once
#include <cstdint>

#include "common/util.h"
#include "media/draw_core.h"

// One pixel in palette colour `palNum`; nothing outside the surface.
void DDPSet(DDSURFACEDATA* dst, int32_t x, int32_t y, uint32_t palNum);
// The outline of a circle of radius r around (cx, cy); nothing for r <= 0.
void DDCircle(DDSURFACEDATA* dst, int32_t cx, int32_t cy, int32_t r, uint32_t palNum);

// Text from a sheet of cellW x cellH cells, colour-keyed: a byte's column is
// its low four bits, its row its high four bits, save the half-width kana
// 0xA6..0xBF (rows 0 and 1) and 0xC0..0xDD (rows 8 and 9). "\n" starts a new
// line; a line that reaches the screen's width goes on below.
void DDBltText(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cellW, int32_t cellH, DDSURFACEDATA* sheet,
               const char* text);
// The same with printf formatting; the text is cut at 255 bytes.
void DDBltTextF(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cellW, int32_t cellH, DDSURFACEDATA* sheet,
                const char* format, ...) Q4_PRINTF(7, 8);
