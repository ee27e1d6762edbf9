// Text on screen: the fonts that draw Shift-JIS texts onto surfaces, with a
// GDI font under DirectDraw and a D3DX font and sprite under Direct3D, and
// their glyph sheets (FastFont): one with the single-byte codes 0x10..0xFF,
// one with common full-width characters plus those added as first drawn, so
// that most characters are blits from a sheet. A font also carries the look
// of a message window and, optionally, 26 icons that the letters a..z of a
// text stand for.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/util.h"
#include "media/draw_core.h"
#include "platform/d3dx_font.h"
#include "platform/gdi_font.h"

// One entry of the project's font table (296 bytes).
struct FontTableEntry {
  char szFaceName[256];
  int32_t nWidth;
  int32_t nHeight;
  int32_t nSpacing;     // fixed advance of every character; 0: proportional
  int32_t nPitch;       // advance per line
  int32_t nColorNum;    // palette number of the text
  int32_t nWindowPic;   // index into the surface table
  int32_t nFrameWidth;
  int32_t nFrameColor;  // palette number
  int32_t nIconPic;     // index into the surface table
  int32_t nGlyphCache;  // 1 use the glyph sheets (2: System.ini decides, replaced before use)
};
static_assert(sizeof(FontTableEntry) == 296);

// The 256 full-width characters every full-width sheet starts with.
extern const char kFullGlyphList[];

// One character of a full-width sheet.
struct FASTFONTCHAR {
  char szCode[4];  // lead and trail byte, then zeros
  int32_t nIndex;
  int32_t nX;
  int32_t nY;
};

class FastFont {
 public:
  FastFont() = default;
  ~FastFont();
  FastFont(const FastFont&) = delete;
  FastFont& operator=(const FastFont&) = delete;

  // kind 0 single-byte sheet, 1 full-width sheet; the sheet surface is made
  // colour-keyed, columns x cell width by rows x cell height.
  bool Init(int32_t kind, int32_t cellWidth, int32_t cellHeight, int32_t columns, int32_t rows);
  // Records the character's cell (the caller draws it there); 0 when full.
  int32_t AddChar(const char* s);
  // Copies cell n (0..255) to (x, y); the DDBltFast result.
  int32_t DrawCell(DDSURFACEDATA* dst, int32_t x, int32_t y, uint8_t n, uint32_t flags);
  // Copies the character's cell to (x, y); 0 when it is not on the sheet.
  int32_t DrawChar(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* s, uint32_t flags);
  const FASTFONTCHAR* Find(const char* s) const;
  void Release();

  int32_t m_nKind = 0;
  int32_t m_nCellWidth = 0;
  int32_t m_nCellHeight = 0;
  int32_t m_nColumns = 0;
  int32_t m_nRows = 0;
  int32_t m_nCapacity = 0;
  DDSURFACEDATA m_Sheet;
  std::vector<FASTFONTCHAR> m_List;
  int32_t m_nCount = 0;
  int32_t m_nNext = 0;
};

class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  void Init(const FontTableEntry& entry, int32_t width, int32_t height, int32_t spacing, int32_t pitch,
            int32_t colorNum, DDSURFACEDATA* windowPic, int32_t frameWidth, int32_t frameColor,
            DDSURFACEDATA* iconPic, int32_t glyphCache);
  // Gives up the font's objects and surfaces and leaves the font list.
  void Release();

  int32_t DrawText(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* text);
  int32_t DrawTextF(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* format, ...) Q4_PRINTF(5, 6);
  void DrawFrame(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h);
  void DrawTextRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, const char* text, int32_t margin);
  void DrawTextRectF(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, const char* format, ...)
      Q4_PRINTF(7, 8);
  // Measured with the font itself (GDI on hdc, or the D3DX font without one).
  void MeasureText(os::HDC hdc, const char* text, int32_t* width, int32_t* height);
  void MeasureTextFixed(const char* text, int32_t* width, int32_t* height);
  // The size DrawTextRect gives a box of `text` drawn on `dst` when it is
  // given no size: the text measured as the font measures it there.
  void MeasureBox(DDSURFACEDATA* dst, const char* text, int32_t* width, int32_t* height);
  // Whether the window picture, the ground of DrawTextRect's box, has its surface.
  bool HasWindowPicture() const;
  void Restore();

  int32_t DrawTextCached(DDSURFACEDATA* sd, os::HDC hdc, int32_t sx, int32_t sy, DDSURFACEDATA* dst, int32_t x,
                         int32_t y, const char* text, int32_t iconFlag);
  int32_t DrawTextD3DX(DDSURFACEDATA* sd, os::HDC hdc, int32_t x, int32_t y, const char* c, int32_t n);
  int32_t DrawTextIcons(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* text);
  void InitHalfGlyphs();
  void InitFullGlyphs(bool redraw);

  int32_t m_nSerial = 0;
  os::HFONT m_hFont = nullptr;
  os::ID3DXFont* m_lpD3DXFont = nullptr;
  os::ID3DXSprite* m_lpSprite = nullptr;
  std::string m_strFaceName;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nSpacing = 0;
  int32_t m_nPitch = 0;
  int32_t m_nColorNum = 0;
  uint32_t m_dwColor = 0;
  int32_t m_bCentre = 0;
  DDSURFACEDATA Work;
  DDSURFACEDATA* m_lpWindowPic = nullptr;
  int32_t m_nFrameWidth = 0;
  int32_t m_nFrameColor = 0;
  DDSURFACEDATA* m_lpIconPic = nullptr;
  int32_t m_bIcon = 0;
  int32_t m_bGlyphCache = 0;
  FastFont* m_lpFastFont_Half = nullptr;
  FastFont* m_lpFastFont_FullAdd = nullptr;

 private:
  void ReleaseTextObjects();
  void ReleaseSheets();
  int32_t DrawGlyphIntoCell(const FASTFONTCHAR& cell, const char* c);
  void DrawSheetText(FastFont* sheet, const std::string& text);
};

// Every font made, in order; the device restore walks it.
extern std::list<Font*> g_FontList;

// Bytes of text before its first "\n" or its NUL.
int32_t TextLineLen(const char* text);

// Font::Init for each of n fonts from n table entries; the window and icon
// pictures are entries of the surface table (an index outside it: none).
int32_t FontInitTable(Font* fonts, const FontTableEntry* entries, int32_t n);
// Makes one digit strip per font ("0123456789" in that font, spacing x 10 by
// the entry's pitch) with the colour-key and memory options of its picture
// descriptor.
int32_t InitDigitSurfaces(DDSURFACEDATA* surfaces, const BmpTableEntry* descs, int32_t n, Font* fonts,
                          const FontTableEntry* entries);
int32_t DrawDigitStrip(DDSURFACEDATA* sd, Font* font);
// Font::Restore for every font in the list.
void RestoreAllFonts();
