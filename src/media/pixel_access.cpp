/*
 * Draws single dots, circle outlines and text from a character sheet onto a surface record. With a
 * Direct3D context (lpDTCon set), dots go through DDFillRect with the palette number. Otherwise
 * each dot is a one-pixel DirectDraw colour fill in the colour PalNumToRGB gives. Text is blitted
 * cell by cell with DDBltFast, and on Direct3D these blits are batched between DDBeginQueue and
 * DDFlushQueue.
 */
#include "media/pixel_access.h"

#include <cstdarg>

#include "media/blit.h"
#include "media/draw_queue.h"
#include "media/surface.h"
#include "platform/ddraw.h"

namespace {

// One pixel, as the DirectDraw colour fill writes it; the caller has checked
// that it lies on the surface.
void FillPixel(DDSURFACEDATA* dst, int32_t x, int32_t y, uint32_t color) {
  // A record with no DirectDraw surface draws nothing.
  if (!dst->lpDDData || !dst->lpDDData->lpSurface) return;
  RECT rc{x, y, x + 1, y + 1};
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = color;
  dst->lpDDData->lpSurface->Blt(&rc, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

bool OnSurface(const DDSURFACEDATA* dst, int32_t x, int32_t y) {
  // Bounds are half-open: x runs from 0 to nWidth - 1.
  return x >= 0 && x < dst->nWidth && y >= 0 && y < dst->nHeight;
}

}  // namespace

void DDPSet(DDSURFACEDATA* dst, int32_t x, int32_t y, uint32_t palNum) {
  if (!dst || !OnSurface(dst, x, y)) return;
  if (lpDTCon)
    DDFillRect(dst, x, y, 1, 1, palNum);
  else
    FillPixel(dst, x, y, PalNumToRGB(palNum));
}

void DDCircle(DDSURFACEDATA* dst, int32_t cx, int32_t cy, int32_t r, uint32_t palNum) {
  if (!dst || r <= 0) return;
  // On Direct3D the dot's bounds are left to DDFillRect, while DirectDraw checks each dot. The
  // colour is converted once, not per dot.
  const bool d3d = lpDTCon != nullptr;
  const uint32_t color = d3d ? 0 : PalNumToRGB(palNum);
  auto plot = [&](int64_t px, int64_t py) {
    // Centre plus offset is computed in 64 bits, and dots outside the int32 range are dropped.
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return;
    const int32_t X = int32_t(px), Y = int32_t(py);
    if (d3d)
      DDFillRect(dst, X, Y, 1, 1, palNum);
    else if (OnSurface(dst, X, Y))
      FillPixel(dst, X, Y, color);
  };
  // Midpoint circle, one octant walked and mirrored eight ways.
  int64_t d = 3 - 2 * int64_t(r), px = 0, py = r;
  while (px <= py) {
    plot(cx + px, cy + py), plot(cx - px, cy + py), plot(cx + px, cy - py), plot(cx - px, cy - py);
    plot(cx + py, cy + px), plot(cx - py, cy + px), plot(cx + py, cy - px), plot(cx - py, cy - px);
    // For example, with r = 1: d = 1, so the dots at (0, 1) are mirrored. Then d becomes 7 and py
    // becomes 0, px becomes 1 and the walk ends.
    if (d < 0) {
      d += 4 * px + 6;
    } else {
      d += 4 * (px - py) + 10;
      --py;
    }
    ++px;
  }
}

void DDBltText(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cellW, int32_t cellH, DDSURFACEDATA* sheet,
               const char* text) {
  const bool d3d = lpDTCon != nullptr;
  if (d3d) DDBeginQueue(0);
  if (text) {
    int64_t col = 0, line = y;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      const unsigned b = *p;
      // Byte 10 is a line feed, and col counts from x again.
      if (b == 10) {
        line += cellH, col = 0;
        continue;
      }
      const int32_t column = int32_t(b & 15);
      int32_t row = int32_t(b >> 4);
      // Rows 10 and 11 (0xA6..0xBF) move to rows 0 and 1, and rows 12 and 13 (0xC0..0xDD) move to
      // rows 8 and 9.
      if (b >= 0xA6 && b <= 0xBF)
        row -= 10;
      else if (b >= 0xC0 && b <= 0xDD)
        row -= 4;
      if (x + col <= INT32_MAX && line >= INT32_MIN && line <= INT32_MAX)
        DDBltFast(dst, int32_t(x + col), int32_t(line), cellW, cellH, sheet, column * cellW, row * cellH, 1);
      col += cellW;
      // Wrapping compares the offset from x with g_DDWidth, not the absolute column.
      if (col >= g_DDWidth) line += cellH, col = 0;
    }
  }
  if (d3d) DDFlushQueue();
}

void DDBltTextF(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t cellW, int32_t cellH, DDSURFACEDATA* sheet,
                const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  // The formatted text is bounded by the 256-byte buffer.
  FormatBounded(buf, sizeof buf, format, args);
  va_end(args);
  DDBltText(dst, x, y, cellW, cellH, sheet, buf);
}
