// The font side of GDI that the DirectDraw text drawing uses: fonts made by
// face, height and weight, selected into a device context over a surface's
// pixels, text drawn with a transparent background and measured. The glyphs
// are monochrome, so that no edge pixel of a colour-keyed surface can turn
// into the key colour.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/internal/font.h"
#include "platform/gdi.h"

namespace os {

struct GdiFont {
  std::shared_ptr<Font> font;
};
using HFONT = GdiFont*;

struct SIZE {
  LONG cx;
  LONG cy;
};

// CreateFontA: null when no installed face serves the name. Only the height,
// the width, the weight, the character set and the face name matter.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* faceName);
bool DeleteObject(HFONT font);
// Selects a font into a context; returns the one selected before (null: none).
HFONT SelectFont(HDC dc, HFONT font);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// One line of `count` bytes with its cell's top-left corner at (x, y), in the
// context's text colour (at 8 bits the palette entry nearest to it). Only the
// transparent background mode is served: the cell is never filled. False
// without a selected font or pixels.
bool TextOutA(HDC dc, int x, int y, const char* text, int count);
// The width of one line of `count` bytes and the font's cell height.
bool GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);

}  // namespace os
