// Fonts: the GDI fonts that draw text into the DirectDraw surfaces, and the
// Direct3D font that draws text into render targets. A face name of the game's
// data ("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝" ...) is served by an
// installed Japanese face found through fontconfig; FreeType draws the glyphs.
//
// The drawing target is a plain pixel buffer (a surface's memory under GetDC, or
// a locked texture), so that both back-ends hand their memory to the same code.
// All text is code page 932.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

using COLORREF = DWORD;  // GDI colour: blue << 16 | green << 8 | red
using D3DCOLOR = DWORD;  // Direct3D colour: alpha << 24 | red << 16 | green << 8 | blue

namespace os {

constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;

// Formats of the Direct3D font's DrawText that have a meaning here; the text
// is always laid out from the rectangle's top-left corner.
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

inline constexpr COLORREF MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
  return (COLORREF)r | ((COLORREF)g << 8) | ((COLORREF)b << 16);
}

// Memory to draw into. At 16 and 32 bits the masks give the channels (a zero
// alpha mask: no alpha channel); at 8 bits every text pixel takes paletteIndex.
struct PixelBuffer {
  void* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t bpp = 32;   // 8, 16 or 32
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  uint8_t paletteIndex = 0;
};

// What a font is made from, as the GDI and Direct3D font descriptions give it.
struct FontDesc {
  // < 0: the character height (em) in pixels; > 0: the cell height (ascent +
  // descent); 0: a default cell height of 16.
  int32_t height = 0;
  int32_t width = 0;  // average character width in pixels; 0: from the height
  int32_t weight = FW_NORMAL;  // 600 and above draw bold (one pixel heavier)
  uint8_t charSet = SHIFTJIS_CHARSET;
  std::string faceName;  // CP932
};

// How glyphs are drawn: monochrome for the colour-keyed surfaces of the GDI
// path (no edge pixel may become the key colour), antialiased with alpha for the
// Direct3D font.
enum class GlyphMode { Mono, Antialiased };

// The cell metrics of a font, as GDI reports them.
struct TextMetric {
  int32_t tmHeight = 0;  // tmAscent + tmDescent
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;  // tmHeight - the em size
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
};

struct TextSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

// The coverage of a line of text: 0 (none) to 255 (full), width × height
// bytes; (left, top) is its corner relative to the top-left of the line's cell.
// Monochrome fonts give only 0 and 255.
struct TextImage {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t advance = 0;  // the pen's travel: the line's measured width
  std::vector<uint8_t> coverage;
};

// The installed font file chosen for a face name.
struct FontFileMatch {
  std::string path;    // real path of the file
  int32_t index = 0;   // face index within the file
  std::string family;  // its family name (UTF-8)
};

// Finds the font file for a face name (CP932) and character set. Japanese faces
// map to the installed IPA faces: Gothic ones to IPAGothic (proportional ones,
// "ＭＳ Ｐゴシック", to IPAPGothic), Mincho ones to IPAMincho (IPAPMincho),
// falling back to IPAGothic and then to any face that covers Japanese. Another
// name is used as it stands when such a family is installed and, for the
// Shift-JIS character set, covers Japanese. False when no face is found.
bool MatchFontFile(std::string_view faceName, uint8_t charSet, FontFileMatch* out);

class Font {
 public:
  // A font for the description; null when no usable face is installed.
  static std::shared_ptr<Font> Create(const FontDesc& desc, GlyphMode mode);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontDesc& Desc() const;
  GlyphMode Mode() const;
  const FontFileMatch& File() const;
  int32_t PixelsPerEm() const;  // the em size the glyphs are drawn at
  const TextMetric& Metrics() const;

  // The pen advance of one character (a code point) in pixels.
  int32_t CharAdvance(char32_t ch) const;
  // GetTextExtentPoint32: the width of one line (the sum of the advances) and
  // the cell height. Control characters the face lacks ("\t", "\n") take no
  // room; a byte that is no character takes the face's missing-glyph box.
  TextSize MeasureText(std::string_view cp932) const;
  // The coverage of one line, drawn with its cell's top-left corner at (0, 0).
  TextImage RenderLine(std::string_view cp932) const;
  // Draws one line glyph by glyph with its cell's top-left corner at (x, y),
  // each glyph put in as DrawTextImage puts an image.
  void DrawLine(const PixelBuffer& dst, int32_t x, int32_t y, std::string_view cp932, uint8_t r,
                uint8_t g, uint8_t b, uint8_t alpha, const RECT* clip = nullptr) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Puts a coverage image into the buffer with its cell origin at (x, y), in the
// colour (r, g, b) with opacity alpha, clipped to the buffer and to the clip
// rectangle when one is given. Full coverage at full opacity writes the colour
// (with a full alpha channel); partial coverage blends as the Direct3D sprite's
// alpha blend does: source alpha and inverse source alpha on every channel,
// alpha included. At 8 bits a pixel of at least half coverage takes the
// buffer's palette index. Pixels without coverage are never written.
void DrawTextImage(const PixelBuffer& dst, int32_t x, int32_t y, const TextImage& image, uint8_t r,
                   uint8_t g, uint8_t b, uint8_t alpha, const RECT* clip = nullptr);

// TextOutA with a transparent background: one line (a "\n" breaks nothing)
// with its cell's top-left corner at (x, y).
void TextOut(const PixelBuffer& dst, const Font& font, int32_t x, int32_t y, std::string_view cp932,
             COLORREF colour);

// ID3DXFont::DrawTextA: the text (count bytes; -1: up to its NUL) from the
// rectangle's top-left corner, "\n" starting a new line one cell height lower.
// Without DT_NOCLIP the text is clipped to the rectangle. With DT_CALCRECT
// nothing is drawn and the rectangle's right and bottom are set to the text's
// extent. Returns the height of the text, 0 for no text.
int32_t DrawTextD3DX(const PixelBuffer& dst, const Font& font, const char* text, int32_t count,
                     RECT* rect, DWORD format, D3DCOLOR colour);

}  // namespace os
