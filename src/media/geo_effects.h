// Effects that move pixels instead of mixing them: the blit turned about a
// pivot, the lens that magnifies a disc as through a glass sphere, and the
// blit of a disc cut from a picture in horizontal bands.
#pragma once
#include <cstdint>

#include "media/draw_core.h"

// Draws the w x h rectangle at (srcX, srcY) of src turned by `angle` degrees
// about its point (cx, cy), the pivot landing on (x, y); flags 1 leaves out
// the transparent colour. Always true.
bool DDBltRotate(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                 int32_t angle, DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags);
// Draws the disc of radius r around (srcX, srcY) of src around (x, y) as seen
// through a sphere; `level` sets the magnification, `clear` (Direct3D, 32
// bits) zeroes what the disc's square does not show.
void DDWarpBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t r, int32_t level, DDSURFACEDATA* src, int32_t srcX,
               int32_t srcY, uint32_t flags, int32_t clear);
// Copies the disc of radius r around (srcX, srcY) of src to the disc around
// (x, y), in bands of n rows, limited to limX columns and limY rows either
// side of the centre.
void DDCircleBlt(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t limX, int32_t limY, int32_t r, int32_t n,
                 DDSURFACEDATA* src, int32_t srcX, int32_t srcY, uint32_t flags);
