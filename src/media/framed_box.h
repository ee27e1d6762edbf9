// Frames and framed boxes: four filled bars inside a rectangle, and a box
// picture with such a frame around it (the message windows of the fonts).
#pragma once
#include <cstdint>

#include "media/draw_core.h"

// Four fills in palette colour `palNum`: top, bottom, left, right, each bar
// t dots thick and inside the rectangle (the corners are filled twice).
void DDDrawFrame(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, uint32_t palNum);
// The box picture from src's top-left corner (transparent colour left out),
// then a frame t dots thick around it, outside the box.
void DDDrawFramedBox(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, DDSURFACEDATA* src, int32_t t,
                     uint32_t palNum);
