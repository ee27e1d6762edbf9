/*
 * Adapts font handles and text calls to the font service. A font handle wraps a shared Font, and
 * SelectFont stores it in the context's untyped font slot. TextOutA hands the font service the
 * context's pixels as BufferOf describes them, so only view contexts can be drawn on and memory
 * contexts are refused. The text colour is kept as a COLORREF and is reordered to 0x00RRGGBB only
 * for the palette lookup at 8 bits.
 */
#include "platform/gdi_font.h"

#include <string>
#include <string_view>

namespace os {
namespace {

// Reads the untyped font slot back as a GdiFont; a null context gives null.
GdiFont* Selected(HDC dc) { return dc ? static_cast<GdiFont*>(dc->font) : nullptr; }

// The pixels of a surface context as the font service takes them.
bool BufferOf(HDC dc, PixelBuffer* out) {
  const PixelView& v = dc->view;
  // Fails for a memory context or an empty view. The masks describe R5G6B5 and X8R8G8B8, and any
  // depth other than 8, 16 or 32 is refused.
  if (dc->memory || !v.bits || v.width <= 0 || v.height <= 0) return false;
  out->pixels = v.bits;
  out->width = v.width;
  out->height = v.height;
  out->pitch = v.pitch;
  out->bpp = v.bpp;
  if (v.bpp == 32) {
    out->rMask = 0xFF0000, out->gMask = 0xFF00, out->bMask = 0xFF;
  } else if (v.bpp == 16) {
    out->rMask = 0xF800, out->gMask = 0x07E0, out->bMask = 0x001F;
  } else if (v.bpp != 8) {
    return false;
  }
  return true;
}

}  // namespace

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD, DWORD, DWORD, DWORD charSet, DWORD, DWORD,
                  DWORD, DWORD, const char* faceName) {
  FontDesc desc;
  desc.height = height;
  desc.width = width;
  desc.weight = weight > 0 ? weight : FW_NORMAL;
  desc.charSet = uint8_t(charSet);
  desc.faceName = faceName ? faceName : "";
  std::shared_ptr<Font> font = Font::Create(desc, GlyphMode::Mono);
  if (!font) return nullptr;
  return new GdiFont{std::move(font)};
}

bool DeleteObject(HFONT font) {
  delete font;
  return font != nullptr;
}

HFONT SelectFont(HDC dc, HFONT font) {
  if (!dc) return nullptr;
  HFONT old = Selected(dc);
  dc->font = font;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  const COLORREF old = dc->textColor;
  dc->textColor = colour & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  const int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

bool TextOutA(HDC dc, int x, int y, const char* text, int count) {
  GdiFont* f = Selected(dc);
  PixelBuffer buffer;
  if (!f || !f->font || !text || count < 0 || !BufferOf(dc, &buffer)) return false;
  const COLORREF c = dc->textColor;
  if (buffer.bpp == 8) {
    // A COLORREF holds red in its low byte, so it is swapped to 0x00RRGGBB before the palette
    // lookup: red, 0x000000FF, becomes 0x00FF0000.
    const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    buffer.paletteIndex = uint8_t(EncodeColor(dc->view, rgb));
  }
  TextOut(buffer, *f->font, x, y, std::string_view(text, size_t(count)), c);
  return true;
}

bool GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
  GdiFont* f = Selected(dc);
  if (!f || !f->font || !text || count < 0 || !size) return false;
  const TextSize s = f->font->MeasureText(std::string_view(text, size_t(count)));
  size->cx = s.cx;
  size->cy = s.cy;
  return true;
}

}  // namespace os
