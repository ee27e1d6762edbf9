/*
 * Implements bitmap objects, device contexts and pixel copies. A memory context reads and writes
 * the decoded image of the bitmap selected into it, while a view context reads and writes raw rows
 * at 8, 16 or 32 bits per pixel. StretchBlt checks both contexts with Readable and maps each
 * destination pixel to a source pixel by integer scaling. It then moves that pixel through Read
 * and Write, which carry a palette index beside the colour so that indexed copies keep their
 * indices where they can. Bitmaps and contexts are heap objects, freed by DeleteObject, DeleteDC
 * or DestroyViewDC.
 */
#include "platform/gdi.h"

#include <cstdlib>

namespace os {
namespace {

// Picks the entry with the smallest squared RGB distance, keeping the lowest index on ties and
// stopping at an exact match; a null palette gives 0. All 256 entries are read, so the palette
// must have that many.
int Nearest(const PALETTEENTRY* pal, uint32_t rgb) {
  if (!pal) return 0;
  int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    int dr = pal[i].peRed - r, dg = pal[i].peGreen - g, db = pal[i].peBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = i;
    if (d == 0) break;
  }
  return best;
}

// One source pixel: its colour, and its palette index when it has one.
struct Sample {
  uint32_t rgb;
  int index;  // -1 without
};

// A memory context with no bitmap selected is unreadable, so StretchBlt returns false for it
// before Read or Write would touch its bitmap.
bool Readable(HDC dc, int* w, int* h) {
  if (!dc) return false;
  if (dc->memory) {
    if (!dc->bitmap) return false;
    *w = dc->bitmap->image.width, *h = dc->bitmap->image.height;
  } else {
    *w = dc->view.width, *h = dc->view.height;
  }
  return true;
}

Sample Read(HDC dc, int x, int y) {
  if (dc->memory) {
    const BmpImage& im = dc->bitmap->image;
    size_t i = size_t(y) * im.width + x;
    return Sample{im.pixels[i], im.Indexed() ? im.index[i] : -1};
  }
  const PixelView& v = dc->view;
  const uint8_t* row = v.bits + size_t(y) * v.pitch;
  if (v.bpp == 32) return Sample{reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF, -1};
  if (v.bpp == 16) {
    uint32_t p = reinterpret_cast<const uint16_t*>(row)[x];
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // Widens the 5- and 6-bit fields by repeating their top bits, so 31 becomes 255 and 0 stays 0.
    return Sample{(r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2), -1};
  }
  int i = row[x];
  uint32_t rgb = v.palette ? uint32_t(v.palette[i].peRed) << 16 | uint32_t(v.palette[i].peGreen) << 8 |
                                 v.palette[i].peBlue
                           : uint32_t(i * 0x010101);
  return Sample{rgb, i};
}

void Write(HDC dc, int x, int y, const Sample& s) {
  if (dc->memory) {
    BmpImage& im = dc->bitmap->image;
    size_t i = size_t(y) * im.width + x;
    if (im.Indexed()) {
      int idx = s.index;
      // A sample without an index, or with one past this bitmap's table, is matched by colour. The
      // table is copied into a zeroed 256-entry array because Nearest scans 256 entries, and a
      // match on a padding entry falls back to 0.
      if (idx < 0 || idx >= int(im.colors.size())) {
        PALETTEENTRY pal[256] = {};
        for (size_t k = 0; k < im.colors.size(); ++k)
          pal[k] = PALETTEENTRY{im.colors[k].rgbRed, im.colors[k].rgbGreen, im.colors[k].rgbBlue, 0};
        idx = Nearest(pal, s.rgb);
        if (idx >= int(im.colors.size())) idx = 0;
      }
      im.index[i] = uint8_t(idx);
      const RGBQUAD& c = im.colors[idx];
      im.pixels[i] = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
    } else {
      im.pixels[i] = s.rgb;
    }
    return;
  }
  const PixelView& v = dc->view;
  // An 8-bit view keeps a source index as it is; any other sample is encoded from its colour.
  if (v.bpp == 8 && s.index >= 0)
    PutPixel(v, x, y, uint32_t(s.index));
  else
    PutPixel(v, x, y, EncodeColor(v, s.rgb));
}

}  // namespace

HBITMAP LoadBitmapFile(std::string_view path, std::string* error) {
  auto* b = new Bitmap;
  if (!LoadBmpFile(path, b->image, error)) {
    delete b;
    return nullptr;
  }
  return b;
}

HBITMAP LoadImage(void*, const char* path, UINT type, int, int, UINT flags) {
  if (!path || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  return LoadBitmapFile(path);
}

bool DeleteObject(HBITMAP bitmap) {
  delete bitmap;
  return bitmap != nullptr;
}

int GetObject(HBITMAP bitmap, int size, BITMAP* out) {
  if (!bitmap || !out || size < int(sizeof(BITMAP))) return 0;
  const BmpImage& im = bitmap->image;
  out->bmType = 0;
  out->bmWidth = im.width;
  out->bmHeight = im.height;
  // Rows are padded to whole 32-bit words: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes.
  out->bmWidthBytes = ((im.width * im.bitCount + 31) / 32) * 4;
  out->bmPlanes = 1;
  out->bmBitsPixel = WORD(im.bitCount);
  out->bmBits = nullptr;
  return int(sizeof(BITMAP));
}

HDC CreateCompatibleDC(HDC) {
  auto* dc = new DC;
  dc->memory = true;
  return dc;
}

bool DeleteDC(HDC dc) {
  delete dc;
  return dc != nullptr;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!dc || !dc->memory) return nullptr;
  HBITMAP old = dc->bitmap;
  dc->bitmap = bitmap;
  return old;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* out) {
  if (!dc || !dc->memory || !dc->bitmap || !out) return 0;
  const auto& colors = dc->bitmap->image.colors;
  UINT n = 0;
  for (; n < count && start + n < colors.size(); ++n) out[n] = colors[start + n];
  return n;
}

HDC CreateViewDC(const PixelView& view) {
  auto* dc = new DC;
  dc->view = view;
  return dc;
}

void DestroyViewDC(HDC dc) { delete dc; }

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  int dw, dh, srcW, srcH;
  if (rop != SRCCOPY || !Readable(dst, &dw, &dh) || !Readable(src, &srcW, &srcH)) return false;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  const int aw = std::abs(w), ah = std::abs(h), asw = std::abs(sw), ash = std::abs(sh);
  const int stepX = w < 0 ? -1 : 1, stepY = h < 0 ? -1 : 1;
  const int sstepX = sw < 0 ? -1 : 1, sstepY = sh < 0 ? -1 : 1;
  for (int j = 0; j < ah; ++j) {
    int dy = y + j * stepY;
    // Nearest-neighbour scaling, computed in 64 bits: with ah = 4 and ash = 2, rows 0 to 3 read
    // source rows 0, 0, 1, 1, stepping from sy in the direction of the source extent.
    int py = sy + int(int64_t(j) * ash / ah) * sstepY;
    if (dy < 0 || dy >= dh || py < 0 || py >= srcH) continue;
    for (int i = 0; i < aw; ++i) {
      int dx = x + i * stepX;
      int px = sx + int(int64_t(i) * asw / aw) * sstepX;
      if (dx < 0 || dx >= dw || px < 0 || px >= srcW) continue;
      Write(dst, dx, dy, Read(src, px, py));
    }
  }
  return true;
}

uint32_t EncodeColor(const PixelView& view, uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  switch (view.bpp) {
    case 32: return rgb & 0xFFFFFF;
    case 16: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    default: return uint32_t(Nearest(view.palette, rgb));
  }
}

void PutPixel(const PixelView& v, int x, int y, uint32_t value) {
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
  uint8_t* row = v.bits + size_t(y) * v.pitch;
  if (v.bpp == 32)
    reinterpret_cast<uint32_t*>(row)[x] = value;
  else if (v.bpp == 16)
    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value);
  else
    row[x] = uint8_t(value);
}

}  // namespace os
