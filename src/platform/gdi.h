// The picture side of GDI that the drawing layer uses: bitmaps loaded from
// BMP files, memory device contexts, device contexts over a surface's pixels
// (what a surface's GetDC hands out, for the text drawing), and copies
// between them with BitBlt and StretchBlt, mirrored by negative extents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/display.h"
#include "platform/types.h"

namespace os {

// A loaded bitmap (a DIB section): the decoded file, kept at its own depth.
struct Bitmap {
  BmpImage image;
};
using HBITMAP = Bitmap*;

// Pixels a device context draws into: `bpp` 8 (indices into `palette`, which
// may be null), 16 (R5G6B5) or 32 (X8R8G8B8), rows `pitch` bytes apart.
struct PixelView {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bpp = 32;
  const PALETTEENTRY* palette = nullptr;
};

// A device context: over a surface's pixels, or a memory context drawing into
// the bitmap selected into it.
struct DC {
  PixelView view;              // a surface context's pixels
  Bitmap* bitmap = nullptr;    // a memory context's selected bitmap
  bool memory = false;
  uint32_t textColor = 0;      // COLORREF 0x00BBGGRR, for the text drawing
  int bkMode = 2;              // 1 TRANSPARENT, 2 OPAQUE
  uint32_t bkColor = 0xFFFFFF; // COLORREF
  void* font = nullptr;        // the selected font, owned by the font service
};
using HDC = DC*;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Loads a BMP file (a path in the system's form); null when it cannot be read
// or is not a valid bitmap. `error` receives the reason.
HBITMAP LoadBitmapFile(std::string_view path, std::string* error = nullptr);
// The system's call: only IMAGE_BITMAP from a file is served.
HBITMAP LoadImage(void* instance, const char* path, UINT type, int cx, int cy, UINT flags);
bool DeleteObject(HBITMAP bitmap);
// Fills a BITMAP: size, depth as stored in the file; bmBits is null (the
// pixels are read through the bitmap's image).
int GetObject(HBITMAP bitmap, int size, BITMAP* out);

HDC CreateCompatibleDC(HDC like);
bool DeleteDC(HDC dc);
// Selects a bitmap into a memory context; returns the one selected before.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
// The colour table of the bitmap selected into a memory context.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* out);

// A context over a surface's pixels; the surface keeps it valid until released.
HDC CreateViewDC(const PixelView& view);
void DestroyViewDC(HDC dc);

// Copies with SRCCOPY (the only operation served). Pixels outside either side
// are skipped. A negative width or height mirrors: the first source pixel
// lands at (x, y) and the next ones go left or up from there; a negative
// source extent reads leftwards or upwards from (sx, sy) the same way.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);

// Colours of a view, for the text drawing: encodes 0x00RRGGBB into the
// view's pixel format (8 bits: the nearest palette entry).
uint32_t EncodeColor(const PixelView& view, uint32_t rgb);
void PutPixel(const PixelView& view, int x, int y, uint32_t value);

}  // namespace os
