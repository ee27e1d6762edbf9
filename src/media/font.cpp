/*
 * Draws text onto pictures on both back-ends: under Direct3D through a D3DX font and sprite, under
 * DirectDraw through GDI on the Work surface followed by a colour-keyed blit onto the destination.
 * A font with fixed spacing can cache glyphs in two FastFont sheets, one addressed by single byte
 * and one filled with two-byte characters in order of first use, and then draws text as queued
 * blits from those sheets. When the two-byte sheet is full, a glyph is drawn by the font itself.
 * Lower-case letters can stand for icon cells, which a second pass draws over the text. Every
 * initialised font stays in g_FontList, so RestoreAllFonts, registered by FontInitTable, can
 * redraw lost sheets.
 */
#include "media/font.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "media/blit.h"
#include "media/draw_d3d.h"
#include "media/draw_queue.h"
#include "media/framed_box.h"
#include "media/surface.h"
#include "platform/text.h"

// The two-byte characters placed in the full sheet when it is made, two bytes each, in cell order
// until the sheet's capacity runs out.
const char kFullGlyphList[] =
    "０１２３４５６７８９ー～、。．！？「」（）・…※→↑↓←＋－＝○●×ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉっゃゅょアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデトバビブベボヴパピプペポァィゥェォッャュョ□■☆★％＆＜＞：";

std::list<Font*> g_FontList;

namespace {

constexpr uint32_t kSpriteFlags = os::D3DXSPRITE_ALPHABLEND | os::D3DXSPRITE_SORT_TEXTURE;  // 0x30
// 10000 stands for centring on an axis; DrawFrame and DrawTextRect replace it with half the window
// picture's size minus half the box's.
constexpr int32_t kCentred = 10000;  // a window position that asks for centring

// Null-safe: a missing record or missing DirectDraw part gives null rather than a crash.
os::DirectDrawSurface* DDSurf(const DDSURFACEDATA* sd) {
  return sd && sd->lpDDData ? sd->lpDDData->lpSurface : nullptr;
}

// Whether a picture can be drawn from on the current back-end.
bool HasSurface(const DDSURFACEDATA* sd) {
  // Under Direct3D a view draws from its parent's texture, so the parent's texture decides whether
  // anything can be drawn.
  if (!sd) return false;
  if (lpDTCon) {
    const DDSURFACEDATA* owner = sd->lpParent ? sd->lpParent : sd;
    return owner->lpDT && owner->lpDT->lpTexture;
  }
  return DDSurf(sd) != nullptr;
}

bool IsFullWidthSpace(const char* p) { return uint8_t(p[0]) == 0x81 && uint8_t(p[1]) == 0x40; }

// Characters of a line as SjisStrLen counts them, read in place.
int32_t LineChars(const char* p, int32_t len) {
  int32_t n = 0;
  // A lead byte in the line's last position counts as one character on its own. For example, a
  // two-byte character followed by "a" (3 bytes) gives 2.
  for (int32_t i = 0; i < len; ++n) i += (i + 1 < len && IsSjisPair(p + i)) ? 2 : 1;
  return n;
}

// Calls f(line, length) for every line of the text; a text ending in "\n"
// has an empty last line.
template <class F>
void ForEachLine(const char* text, F f) {
  const char* p = text;
  for (;;) {
    // Stops at the terminating NUL. When the text ends in "\n", the loop runs once more with a
    // zero-length line.
    const int32_t len = TextLineLen(p);
    f(p, len);
    if (p[len] != '\n') break;
    p += len + 1;
  }
}

DDSURFACEDATA* TablePicture(int32_t index) {
  // An index outside the table gives null, so a font given a bad picture number gets no window or
  // icon picture.
  if (!g_DDSurfaceTable || index < 0 || index >= g_DDSurfaceCount) return nullptr;
  return &g_DDSurfaceTable[index];
}

}  // namespace

int32_t TextLineLen(const char* text) {
  // Counts bytes up to the first NUL or newline, not including that byte.
  int32_t n = 0;
  while (text[n] && text[n] != '\n') ++n;
  return n;
}

// ---------------------------------------------------------------- FastFont

FastFont::~FastFont() { Release(); }

void FastFont::Release() {
  // Keeps the layout but empties the glyph list, so a sheet made again starts filling from cell 0.
  DDReleaseSurface(&m_Sheet);
  m_List.clear();
  m_nCount = m_nNext = 0;
}

bool FastFont::Init(int32_t kind, int32_t cellWidth, int32_t cellHeight, int32_t columns, int32_t rows) {
  m_nKind = kind;
  m_nCellWidth = cellWidth;
  m_nCellHeight = cellHeight;
  m_nColumns = columns;
  m_nRows = rows;
  // The capacity is set before the size checks below, so a failed Init may still report a
  // capacity.
  m_nCapacity = columns > 0 && rows > 0 ? columns * rows : 0;
  m_List.clear();
  m_nCount = m_nNext = 0;
  // Sizes are computed in 64 bits. For example, cells of 16 by 16 with 16 columns and 16 rows give
  // a 256 by 256 sheet.
  const int64_t w = int64_t(cellWidth) * columns, h = int64_t(cellHeight) * rows;
  // A sheet larger than any texture would be refused anyway; nothing wraps.
  if (cellWidth <= 0 || cellHeight <= 0 || columns <= 0 || rows <= 0 || w > 16384 || h > 16384) return false;
  // Under Direct3D a sheet keeps its glyphs' soft edges in a full alpha
  // channel at every depth: with the one alpha bit of the 16-bit textures
  // the faint strokes would be lost, and 16-bit text would differ from
  // 32-bit text by more than the colour steps.
  if (lpDTCon) return D3DCreateFullAlphaSurface(&m_Sheet, int32_t(w), int32_t(h), 1, DTMEMORYTYPE_VIDEO_RT);
  return DDCreateSurface(&m_Sheet, int32_t(w), int32_t(h), 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0);
}

int32_t FastFont::AddChar(const char* s) {
  // Returns 0 once the sheet is full. Callers then draw the character directly instead of caching
  // it.
  if (m_nNext >= m_nCapacity || !s) return 0;
  // The code is the character's two bytes; the rest stays zero, so that
  // nothing past the string is read.
  FASTFONTCHAR c{};
  c.szCode[0] = s[0];
  if (s[0]) c.szCode[1] = s[1];
  c.nIndex = m_nNext;
  // Cells fill row by row. With 32 columns of width 16, index 33 lands at x 16, one cell height
  // down.
  c.nX = (m_nNext % m_nColumns) * m_nCellWidth;
  c.nY = (m_nNext / m_nColumns) * m_nCellHeight;
  m_List.push_back(c);
  ++m_nCount;
  ++m_nNext;
  return 1;
}

int32_t FastFont::DrawCell(DDSURFACEDATA* dst, int32_t x, int32_t y, uint8_t n, uint32_t flags) {
  if (m_nColumns <= 0) return 0;
  // The cell is taken straight from the byte value. With 16 columns, byte 0x41 is column 1, row 4.
  return DDBltFast(dst, x, y, m_nCellWidth, m_nCellHeight, &m_Sheet, (n % m_nColumns) * m_nCellWidth,
                   (n / m_nColumns) * m_nCellHeight, flags);
}

const FASTFONTCHAR* FastFont::Find(const char* s) const {
  // A linear search over the added characters that compares exactly two bytes of s.
  for (const FASTFONTCHAR& c : m_List)
    if (c.szCode[0] == s[0] && c.szCode[1] == s[1]) return &c;
  return nullptr;
}

int32_t FastFont::DrawChar(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* s, uint32_t flags) {
  const FASTFONTCHAR* c = s ? Find(s) : nullptr;
  if (!c) return 0;
  // Returns 1 whenever the character was found, whatever the blit returned.
  DDBltFast(dst, x, y, m_nCellWidth, m_nCellHeight, &m_Sheet, c->nX, c->nY, flags);
  return 1;
}

// ---------------------------------------------------------------- Font: making and releasing

Font::~Font() { Release(); }

void Font::ReleaseSheets() {
  // Deleting a FastFont releases its sheet surface through its destructor.
  delete m_lpFastFont_Half;
  m_lpFastFont_Half = nullptr;
  delete m_lpFastFont_FullAdd;
  m_lpFastFont_FullAdd = nullptr;
}

void Font::ReleaseTextObjects() {
  // Each handle is nulled after release, so a second Release or a re-Init does nothing to objects
  // already freed.
  if (m_hFont) os::DeleteObject(m_hFont);
  m_hFont = nullptr;
  if (m_lpD3DXFont) m_lpD3DXFont->Release();
  m_lpD3DXFont = nullptr;
  if (m_lpSprite) m_lpSprite->Release();
  m_lpSprite = nullptr;
}

void Font::Release() {
  ReleaseTextObjects();
  ReleaseSheets();
  DDReleaseSurface(&Work);
  // Taken out of the list, so RestoreAllFonts never reaches a released font.
  g_FontList.remove(this);
}

void Font::Init(const FontTableEntry& entry, int32_t width, int32_t height, int32_t spacing, int32_t pitch,
                int32_t colorNum, DDSURFACEDATA* windowPic, int32_t frameWidth, int32_t frameColor,
                DDSURFACEDATA* iconPic, int32_t glyphCache) {
  m_nWidth = width;
  m_nHeight = height;
  m_nSpacing = spacing;
  m_nPitch = pitch;
  m_nColorNum = colorNum;
  m_lpWindowPic = windowPic;
  m_nFrameWidth = frameWidth;
  m_nFrameColor = frameColor;
  m_lpIconPic = iconPic;
  m_bIcon = iconPic != nullptr;

  // A colour number outside the palette takes entry 0 rather than reading
  // past it.
  const PALETTEENTRY& e = g_Palette[colorNum >= 0 && colorNum <= 255 ? colorNum : 0];
  if (lpDTCon) {
    // Direct3D draws with opaque ARGB built from the palette entry's 8-bit channels.
    m_dwColor = 0xFF000000u | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
  } else if (g_DDBpp == 16) {
    // The palette holds the channels at the surfaces' width; GDI takes 8 bits.
    auto widen = [](uint32_t v, int32_t max) { return max > 0 ? std::min<uint32_t>(v * 255 / uint32_t(max), 255) : 0; };
    // Each channel is scaled to 0..255 by its maximum. For example, red 15 with nRMax 31 gives
    // 15*255/31 = 123, and 31 gives 255.
    m_dwColor = os::MakeColorRef(uint8_t(widen(e.peRed, g_PixelFormat.nRMax)),
                                 uint8_t(widen(e.peGreen, g_PixelFormat.nGMax)),
                                 uint8_t(widen(e.peBlue, g_PixelFormat.nBMax)));
  } else if (g_DDBpp != 0) {
    m_dwColor = os::MakeColorRef(e.peRed, e.peGreen, e.peBlue);
  }

  // A font made again gives up the text objects it held.
  ReleaseTextObjects();

  const size_t faceLen = strnlen(entry.szFaceName, sizeof entry.szFaceName);
  if (lpDTCon) {
    m_strFaceName.assign(entry.szFaceName, faceLen);
    os::D3DXFONT_DESCA desc{};
    desc.Height = height;
    desc.Width = 0;
    // Weight 400 is the normal weight; height comes from the table and width 0 lets D3DX pick the
    // width.
    desc.Weight = 400;
    desc.MipLevels = 0;
    desc.Italic = 0;
    desc.CharSet = os::SHIFTJIS_CHARSET;
    // The face name is cut to the description's 32 bytes, never inside a character.
    os::SjisCopyBounded(desc.FaceName, sizeof desc.FaceName, m_strFaceName);
    if (os::FAILED(os::D3DXCreateFontIndirectA(lpDevice, &desc, &m_lpD3DXFont)))
      TracePrintf("D3DXCreateFontIndirect Err %s", desc.FaceName);
    if (os::FAILED(os::D3DXCreateSprite(lpDevice, &m_lpSprite))) TraceWrite("D3DXCreateSprite Err");
    // Work is made once at the display size and shared by later Inits. It is the scratch target
    // for text bound for system-memory pictures.
    if (!Work.lpDT || !Work.lpDT->lpTexture) {
      if (!DDCreateSurface(&Work, g_DDWidth, g_DDHeight, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0)) {
        TraceWrite("DDCreateSurface Font::Work");
        // On failure the font returns before it gets a serial or enters the font list.
        PostFailureClose("DDCreateSurface Font::Work");
        return;
      }
    }
    // Serials come from the context's counter, so each font made under this context gets its own
    // number.
    m_nSerial = int32_t(lpDTCon->dwFontSerial++);
  } else {
    const std::string face(entry.szFaceName, faceLen);
    m_hFont = os::CreateFontA(height, width, 0, 0, 400, 0, 0, 0, os::SHIFTJIS_CHARSET, 0, 0, 0, 0, face.c_str());
    if (!m_hFont) TracePrintf("CreateFont Err %s", face.c_str());
    if (!DDSurf(&Work)) {
      if (!DDCreateSurface(&Work, g_DDWidth, g_DDHeight, 1, 0, 0, 0, 0)) {
        TraceWrite("DDCreateSurface Font::Work");
        PostFailureClose("DDCreateSurface Font::Work");
        return;
      }
    }
    // Without a DirectDraw context the serial is 0.
    m_nSerial = lpDDCon ? int32_t(lpDDCon->dwFontSerial++) : 0;
  }
  // A font made again stays in the list once.
  if (std::find(g_FontList.begin(), g_FontList.end(), this) == g_FontList.end()) g_FontList.push_back(this);

  m_bGlyphCache = glyphCache;
  if (!glyphCache) {
    ReleaseSheets();
    return;
  }
  if (spacing <= 0 || pitch <= 0) {
    // With no spacing or pitch there is no cell size for the sheets.
    TraceWrite("※フォントクラスで文字間が未設定！");
    // Without sheets the font draws every character itself.
    ReleaseSheets();
    m_bGlyphCache = 0;
    return;
  }
  ReleaseSheets();
  m_lpFastFont_Half = new FastFont;
  // The half sheet is 16 by 16 cells, one per byte value, so DrawCell can index it directly by
  // byte.
  if (!m_lpFastFont_Half->Init(0, spacing, pitch, 16, 16)) {
    TraceWrite("m_lpFastFont_Half Err");
    PostFailureClose("m_lpFastFont_Half Err");
    ReleaseSheets();
    m_bGlyphCache = 0;
    return;
  }
  int32_t columns, rows;
  if (lpDTCon) {
    // Under Direct3D the sheet is kept within 1024 dots and 32 cells per side. For example,
    // spacing 24 gives 1024/24 = 42, capped to 32, so the sheet is 768 dots wide.
    columns = std::min(1024 / spacing, 32);
    rows = std::min(1024 / pitch, 32);
  } else {
    // Under DirectDraw the sheet fits the display. For example, 640 by 480 with 24-dot cells gives
    // 26 columns and 20 rows.
    columns = std::min(g_DDWidth / spacing, 32);
    rows = std::min(g_DDHeight / pitch, 30);
  }
  m_lpFastFont_FullAdd = new FastFont;
  if (!m_lpFastFont_FullAdd->Init(1, spacing, pitch, columns, rows)) {
    TraceWrite("m_lpFastFont_FullAdd Err");
    PostFailureClose("m_lpFastFont_FullAdd Err");
    ReleaseSheets();
    m_bGlyphCache = 0;
    return;
  }
  // The half sheet is drawn before the full one, and both only after the sheets exist.
  InitHalfGlyphs();
  InitFullGlyphs(false);
}

// ---------------------------------------------------------------- glyph sheets

void Font::DrawSheetText(FastFont* sheet, const std::string& text) {
  // The sheet is cleared to 0 first, so cells without a glyph stay transparent.
  DDFillRect(&sheet->m_Sheet, 0, 0, sheet->m_Sheet.nWidth, sheet->m_Sheet.nHeight, 0);
  const int32_t icon = m_bIcon, cache = m_bGlyphCache;
  // Icons are turned off so that letters a to z are drawn as glyphs rather than skipped. The cache
  // is turned off so the font draws each glyph itself instead of blitting from the sheet being
  // built.
  m_bIcon = 0;
  m_bGlyphCache = 0;
  DrawText(&sheet->m_Sheet, 0, 0, text.c_str());
  m_bIcon = icon;
  m_bGlyphCache = cache;
}

void Font::InitHalfGlyphs() {
  if (!m_lpFastFont_Half) return;
  // Row 0 gives only its line break: the text starts with "\n" and holds the
  // bytes 0x10 to 0xFF, so that byte b lands in cell b.
  std::string text = "\n";
  for (int r = 1; r < 16; ++r) {
    // Bytes are 0x10 to 0xFF, sixteen per line, with fixed spacing and pitch, so byte b is drawn
    // at column b%16, row b/16, the cell DrawCell reads.
    for (int c = 0; c < 16; ++c) text += char(r * 16 + c);
    text += '\n';
  }
  DrawSheetText(m_lpFastFont_Half, text);
}

void Font::InitFullGlyphs(bool redraw) {
  FastFont* f = m_lpFastFont_FullAdd;
  if (!f) return;
  if (!redraw)
    for (const char* p = kFullGlyphList; p[0] && p[1]; p += 2)
      if (!f->AddChar(p)) break;
  std::string text;
  int32_t k = 0;
  for (const FASTFONTCHAR& c : f->m_List) {
    text.append(c.szCode, 2);
    // A line break after every full row keeps each character in the cell AddChar computed for it.
    if (++k % f->m_nColumns == 0) text += '\n';
  }
  DrawSheetText(f, text);
}

int32_t Font::DrawGlyphIntoCell(const FASTFONTCHAR& cell, const char* c) {
  // Called only after AddChar succeeded on the full sheet, for the cell just appended.
  DDSURFACEDATA* sheet = &m_lpFastFont_FullAdd->m_Sheet;
  if (!lpDTCon) {
    os::DirectDrawSurface* s = DDSurf(sheet);
    os::HDC dc = nullptr;
    if (!s || s->GetDC(&dc) != DD_OK) return 0;
    os::HFONT old = os::SelectFont(dc, m_hFont);
    os::SetBkMode(dc, os::TRANSPARENT);
    os::SetTextColor(dc, m_dwColor);
    // At 8 bits the text colour's entry shows its loaded colour while the
    // glyph is drawn (GDI matches against the palette), then the working one.
    const bool indexed = g_DDBpp == 8 && lpDDPal && m_nColorNum >= 0 && m_nColorNum <= 255;
    if (indexed) lpDDPal->SetEntries(0, DWORD(m_nColorNum), 1, &g_Palette[m_nColorNum]);
    const int32_t r = DrawTextD3DX(sheet, dc, cell.nX, cell.nY, c, 2);
    if (indexed) lpDDPal->SetEntries(0, DWORD(m_nColorNum), 1, &g_WorkPalette[m_nColorNum]);
    os::SelectFont(dc, old);
    s->ReleaseDC(dc);
    return r;
  }
  // The glyph is placed in its cell as the first fill placed the listed ones.
  const int32_t cache = m_bGlyphCache;
  m_bGlyphCache = 1;
  // With the cache flag set, DrawTextD3DX opens its own scene, targets the sheet and restores the
  // resting target. The caller has no sprite begun while drawing from the cache.
  const int32_t r = DrawTextD3DX(sheet, nullptr, cell.nX, cell.nY, c, 2);
  m_bGlyphCache = cache;
  return r;
}

// ---------------------------------------------------------------- drawing

int32_t Font::DrawText(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* text) {
  if (!dst || !text) return 0;
  const int32_t iconFlag = m_bIcon;
  int32_t w = 0, h = 0;
  if (!lpDTCon) {
    os::DirectDrawSurface* work = DDSurf(&Work);
    if (!work) return 0;
    os::HDC dc = nullptr;
    if (m_nSpacing) {
      MeasureTextFixed(text, &w, &h);
    } else if (work->GetDC(&dc) == DD_OK) {
      MeasureText(dc, text, &w, &h);
      work->ReleaseDC(dc);
    }
    // Only the measured rectangle of Work is cleared. That is the part the colour-keyed blit below
    // copies.
    DDFillRect(&Work, 0, 0, w, h, 0);
    if (work->GetDC(&dc) != DD_OK) return 0;
    os::HFONT old = os::SelectFont(dc, m_hFont);
    os::SetBkMode(dc, os::TRANSPARENT);
    os::SetTextColor(dc, m_dwColor);
    // Text is drawn at Work's origin and then copied to dst at x, y. The dst, x, y passed here are
    // only where cached glyphs go.
    DrawTextCached(&Work, dc, 0, 0, dst, x, y, text, iconFlag);
    os::SelectFont(dc, old);
    work->ReleaseDC(dc);
    DDBltFast(dst, x, y, w, h, &Work, 0, 0, DDBLT_COLORKEY);
    // Icons go straight onto dst, after the keyed copy, so they sit over the text.
    return DrawTextIcons(dst, x, y, text);
  }

  // Views and the back buffer are resolved to the records that hold the drawable texture before
  // the texture checks.
  DDResolveViewSD(&dst);
  DDResolveBackSD(&dst);
  if (!dst->lpDT || !m_lpD3DXFont || !m_lpSprite) return 0;
  const bool cache = m_bGlyphCache != 0;
  if (dst->lpDT->bSystemMemory) {
    // The device cannot draw into system memory: the text goes through Work.
    if (m_nSpacing)
      MeasureTextFixed(text, &w, &h);
    else
      MeasureText(nullptr, text, &w, &h);
    DDFillRect(&Work, 0, 0, w, h, 0);
    // Without the cache, the D3DX sprite needs a scene and the target set before drawing. With the
    // cache, sheet blits and per-glyph fallbacks manage the target themselves.
    if (!cache) {
      if (!D3DBeginScene() || !D3DSetRenderTarget(0, &Work)) return 0;
      m_lpSprite->Begin(kSpriteFlags);
    }
    DrawTextCached(&Work, nullptr, 0, 0, dst, x, y, text, iconFlag);
    if (!cache) m_lpSprite->End();
    DrawTextIcons(&Work, 0, 0, text);
    // The resting target is set back before the keyed copy, which then draws from Work as a
    // texture.
    if (!cache) D3DSetRenderTarget(0, lpDTCon->lpRestSD);
    return DDBltFast(dst, x, y, w, h, &Work, 0, 0, DDBLT_COLORKEY);
  }
  if (!cache) {
    if (!D3DBeginScene() || !D3DSetRenderTarget(0, dst)) return 0;
    m_lpSprite->Begin(kSpriteFlags);
  }
  DrawTextCached(dst, nullptr, x, y, dst, x, y, text, iconFlag);
  if (!cache) m_lpSprite->End();
  DrawTextIcons(dst, x, y, text);
  if (!cache) D3DSetRenderTarget(0, lpDTCon->lpRestSD);
  return 1;
}

int32_t Font::DrawTextCached(DDSURFACEDATA* sd, os::HDC hdc, int32_t sx, int32_t sy, DDSURFACEDATA* dst, int32_t x,
                             int32_t y, const char* text, int32_t iconFlag) {
  const bool cache = m_bGlyphCache && dst && m_lpFastFont_Half && m_lpFastFont_FullAdd;
  // Blits made by DrawChar and DrawCell are queued. A keyed queue with both sheets registered
  // draws all half-sheet glyphs, then all full-sheet glyphs, each as few runs.
  DDBeginQueue(1);
  if (cache) {
    // One run per sheet.
    DDQueueAddTexture(&m_lpFastFont_Half->m_Sheet);
    DDQueueAddTexture(&m_lpFastFont_FullAdd->m_Sheet);
  }
  if (m_nSpacing == 0) {
    int32_t offset = 0;
    // Proportional text: each line is drawn whole at the line's start, one pitch below the
    // previous line. Empty lines still advance.
    ForEachLine(text, [&](const char* line, int32_t len) {
      if (len > 0) {
        if (lpDTCon) {
          RECT rc{sx, sy + offset, sx, sy + offset};
          if (m_lpD3DXFont) m_lpD3DXFont->DrawTextA(m_lpSprite, line, len, &rc, os::DT_NOCLIP, m_dwColor);
        } else {
          os::TextOutA(hdc, sx, sy + offset, line, len);
        }
      }
      offset += m_nPitch;
    });
  } else {
    // Icon letters are only skipped here when the icon picture can actually be drawn. Otherwise
    // they are drawn as text.
    const bool icons = iconFlag && HasSurface(m_lpIconPic);
    int32_t col = 0, row = 0;
    for (const char* p = text; *p;) {
      const uint8_t b = uint8_t(*p);
      if (IsSjisPair(p)) {
        if (!IsFullWidthSpace(p)) {
          if (cache) {
            FastFont* full = m_lpFastFont_FullAdd;
            // A miss is added to the full sheet, drawn into its new cell, then blitted. When the
            // sheet is full, the glyph is drawn directly into sd at the source offset.
            if (!full->DrawChar(dst, x + col, y + row, p, 1)) {
              if (!full->AddChar(p)) {
                DrawTextD3DX(sd, hdc, sx + col, sy + row, p, 2);
              } else {
                DrawGlyphIntoCell(full->m_List.back(), p);
                full->DrawChar(dst, x + col, y + row, p, 1);
              }
            }
          } else {
            DrawTextD3DX(sd, hdc, sx + col, sy + row, p, 2);
          }
        }
        col += m_nSpacing;
        p += 2;
        continue;
      }
      // Spaces and icon letters only advance by the spacing; DrawTextIcons fills the icon slots
      // later.
      if (b == ' ' || (icons && b >= 'a' && b <= 'z')) {
        col += m_nSpacing;
      } else if (b == '\n') {
        row += m_nPitch;
        col = 0;
      } else {
        if (cache)
          m_lpFastFont_Half->DrawCell(dst, x + col, y + row, b, 1);
        else
          DrawTextD3DX(sd, hdc, sx + col, sy + row, p, 1);
        col += m_nSpacing;
      }
      ++p;
    }
  }
  // Draws every queued glyph blit and closes the queue; nothing in it outlives the call.
  DDFlushQueue();
  return 1;
}

int32_t Font::DrawTextD3DX(DDSURFACEDATA* sd, os::HDC hdc, int32_t x, int32_t y, const char* c, int32_t n) {
  int32_t px = x, py = y;
  if (m_bCentre) {
    int32_t cx = 0, cy = 0;
    if (lpDTCon) {
      RECT rc{0, 0, 0, 0};
      if (m_lpD3DXFont) m_lpD3DXFont->DrawTextA(m_lpSprite, c, n, &rc, os::DT_CALCRECT, m_dwColor);
      cx = rc.right - rc.left;
      cy = rc.bottom - rc.top;
    } else {
      os::SIZE size{0, 0};
      os::GetTextExtentPoint32A(hdc, c, n, &size);
      cx = size.cx;
      cy = size.cy;
    }
    // Centres the glyph in its cell. For example, spacing 16 and a 10-dot glyph give x + 8 - 5 = x
    // + 3.
    px = x + (m_nSpacing >> 1) - (cx >> 1);
    py = y + (m_nPitch >> 1) - (cy >> 1);
  } else if (n == 1) {
    // A single-byte glyph is nudged into its cell. With spacing and pitch 16 it moves 2 right and
    // 0 down.
    px = x + (m_nSpacing >> 3);
    py = y + (m_nPitch >> 4) - 1;
  }
  if (!lpDTCon) return os::TextOutA(hdc, px, py, c, n) ? 1 : 0;
  if (!m_lpD3DXFont) return 0;
  RECT rc{px, py, px, py};
  // Without the cache, the caller has already begun the sprite and set the target.
  if (!m_bGlyphCache) return m_lpD3DXFont->DrawTextA(m_lpSprite, c, n, &rc, os::DT_NOCLIP, m_dwColor) ? 1 : 0;
  if (!D3DBeginScene() || !D3DSetRenderTarget(0, sd)) return 0;
  m_lpSprite->Begin(kSpriteFlags);
  const int32_t r = m_lpD3DXFont->DrawTextA(m_lpSprite, c, n, &rc, os::DT_NOCLIP, m_dwColor) ? 1 : 0;
  m_lpSprite->End();
  D3DSetRenderTarget(0, lpDTCon->lpRestSD);
  return r;
}

int32_t Font::DrawTextIcons(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* text) {
  if (!m_bIcon || !HasSurface(m_lpIconPic) || m_nSpacing == 0) return 1;
  DDBeginQueue(0);
  int32_t col = 0, row = 0;
  for (const char* p = text; *p;) {
    const uint8_t b = uint8_t(*p);
    if (IsSjisPair(p)) {
      col += m_nSpacing;
      p += 2;
      continue;
    }
    if (b >= 'a' && b <= 'z') {
      // Icons lie in one row of the picture, one spacing wide each: 'c' takes the cell at x = 2 *
      // spacing.
      DDBltFast(dst, x + col, y + row, m_nSpacing, m_nPitch, m_lpIconPic, (b - 'a') * m_nSpacing, 0, DDBLT_COLORKEY);
      col += m_nSpacing;
    } else if (b == '\n') {
      row += m_nPitch;
      col = 0;
    } else {
      col += m_nSpacing;
    }
    ++p;
  }
  DDFlushQueue();
  return 1;
}

// The text is formatted into a 256-byte buffer before drawing.
int32_t Font::DrawTextF(DDSURFACEDATA* dst, int32_t x, int32_t y, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  FormatBounded(buffer, sizeof buffer, format, args);
  va_end(args);
  return DrawText(dst, x, y, buffer);
}

// ---------------------------------------------------------------- measuring

void Font::MeasureText(os::HDC hdc, const char* text, int32_t* width, int32_t* height) {
  int32_t w = 0, lines = 0;
  os::HFONT old = hdc ? os::SelectFont(hdc, m_hFont) : nullptr;
  ForEachLine(text, [&](const char* line, int32_t len) {
    ++lines;
    int32_t cx = 0;
    if (hdc) {
      os::SIZE size{0, 0};
      // A failed measure leaves the line's width 0.
      if (os::GetTextExtentPoint32A(hdc, line, len, &size)) cx = size.cx;
    } else if (m_lpD3DXFont && len > 0) {
      // Without a device context (Direct3D) the text's own font measures it.
      RECT rc{0, 0, 0, 0};
      m_lpD3DXFont->DrawTextA(m_lpSprite, line, len, &rc, os::DT_CALCRECT, m_dwColor);
      cx = rc.right - rc.left;
    }
    w = std::max(w, cx);
  });
  if (hdc) os::SelectFont(hdc, old);
  if (width) *width = w;
  // Height counts lines times pitch. "ab\n" is two lines because of the empty last line.
  if (height) *height = lines * m_nPitch;
}

void Font::MeasureTextFixed(const char* text, int32_t* width, int32_t* height) {
  int32_t w = 0, lines = 0;
  ForEachLine(text, [&](const char* line, int32_t len) {
    ++lines;
    // Width is the longest line in characters times the spacing; two-byte characters count as one.
    w = std::max(w, LineChars(line, len) * m_nSpacing);
  });
  if (width) *width = w;
  if (height) *height = lines * m_nPitch;
}

// ---------------------------------------------------------------- message windows

void Font::DrawFrame(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t picW = m_lpWindowPic ? m_lpWindowPic->nWidth : 0, picH = m_lpWindowPic ? m_lpWindowPic->nHeight : 0;
  // Centring is relative to the window picture's size. For example, width 640 and a 200-dot box
  // give x 220.
  if (x == kCentred) x = (picW >> 1) - (w >> 1);
  if (y == kCentred) y = (picH >> 1) - (h >> 1);
  DDDrawFramedBox(dst, x, y, w, h, m_lpWindowPic, m_nFrameWidth, uint32_t(m_nFrameColor));
}

void Font::DrawTextRect(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                        int32_t margin) {
  if (!dst || !text) return;
  if (w == 0 || h == 0) {
    int32_t tw = 0, th = 0;
    MeasureBox(dst, text, &tw, &th);
    // The margin is added only to a measured width. A given width already includes it.
    if (w == 0) w = tw + margin;
    if (h == 0) h = th;
  }
  DrawFrame(dst, x, y, w, h);
  const int32_t picW = m_lpWindowPic ? m_lpWindowPic->nWidth : 0, picH = m_lpWindowPic ? m_lpWindowPic->nHeight : 0;
  // Centring is worked out again here because DrawFrame got x and y by value. The text then starts
  // margin dots inside the frame, at its top.
  if (x == kCentred) x = (picW >> 1) - (w >> 1);
  if (y == kCentred) y = (picH >> 1) - (h >> 1);
  DrawText(dst, x + margin, y, text);
}

void Font::MeasureBox(DDSURFACEDATA* dst, const char* text, int32_t* width, int32_t* height) {
  int32_t tw = 0, th = 0;
  if (m_nSpacing) {
    MeasureTextFixed(text, &tw, &th);
  } else if (lpDTCon) {
    MeasureText(nullptr, text, &tw, &th);
  } else if (os::DirectDrawSurface* s = DDSurf(dst)) {
    os::HDC dc = nullptr;
    if (s->GetDC(&dc) == DD_OK) {
      MeasureText(dc, text, &tw, &th);
      s->ReleaseDC(dc);
    }
  }
  if (width) *width = tw;
  if (height) *height = th;
}

bool Font::HasWindowPicture() const { return HasSurface(m_lpWindowPic); }

void Font::DrawTextRectF(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatBounded(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawTextRect(dst, x, y, w, h, buffer, 0);
}

// ---------------------------------------------------------------- restore

void Font::Restore() {
  if (lpDTCon) {
    // Under Direct3D a sheet flagged lost is only redrawn, with its list kept, and then unflagged.
    if (m_lpFastFont_Half && m_lpFastFont_Half->m_Sheet.bLost) {
      InitHalfGlyphs();
      m_lpFastFont_Half->m_Sheet.bLost = 0;
    }
    if (m_lpFastFont_FullAdd && m_lpFastFont_FullAdd->m_Sheet.bLost) {
      InitFullGlyphs(true);
      m_lpFastFont_FullAdd->m_Sheet.bLost = 0;
    }
    return;
  }
  // Work is restored but not redrawn, because every draw clears and refills it.
  if (os::DirectDrawSurface* s = DDSurf(&Work); s && s->IsLost() == DDERR_SURFACELOST) s->Restore();
  if (m_lpFastFont_Half)
    if (os::DirectDrawSurface* s = DDSurf(&m_lpFastFont_Half->m_Sheet); s && s->IsLost() == DDERR_SURFACELOST) {
      s->Restore();
      InitHalfGlyphs();
    }
  if (m_lpFastFont_FullAdd)
    if (os::DirectDrawSurface* s = DDSurf(&m_lpFastFont_FullAdd->m_Sheet); s && s->IsLost() == DDERR_SURFACELOST) {
      s->Restore();
      InitFullGlyphs(true);
    }
}

void RestoreAllFonts() {
  // Registered as the drawing layer's restore hook by FontInitTable.
  for (Font* f : g_FontList) f->Restore();
}

// ---------------------------------------------------------------- the font table and the digit strips

int32_t FontInitTable(Font* fonts, const FontTableEntry* entries, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const FontTableEntry& e = entries[i];
    // Picture numbers go through TablePicture, so numbers outside the table give fonts without
    // window or icon pictures.
    fonts[i].Init(e, e.nWidth, e.nHeight, e.nSpacing, e.nPitch, e.nColorNum, TablePicture(e.nWindowPic),
                  e.nFrameWidth, e.nFrameColor, TablePicture(e.nIconPic), e.nGlyphCache);
  }
  DDSetFontRestoreHook(&RestoreAllFonts);
  return 1;
}

int32_t DrawDigitStrip(DDSURFACEDATA* sd, Font* font) {
  if (!sd || !font) return 0;
  DDFillRect(sd, 0, 0, sd->nWidth, sd->nHeight, 0);
  // The strip is cleared to 0, then digits drawn from the left. With fixed spacing, digit d lands
  // at d * spacing.
  return font->DrawText(sd, 0, 0, "0123456789");
}

int32_t InitDigitSurfaces(DDSURFACEDATA* surfaces, const BmpTableEntry* descs, int32_t n, Font* fonts,
                          const FontTableEntry* entries) {
  for (int32_t k = 0; k < n; ++k) {
    const BmpTableEntry& d = descs[k];
    // Strip k is ten cells of font k's spacing by one pitch. It uses the same index in the
    // descriptions, the font table and the fonts.
    if (!DDCreateSurface(&surfaces[k], entries[k].nSpacing * 10, entries[k].nPitch, d.nParam0, d.nParam1, d.nParam2,
                         d.nParam3, 0)) {
      TracePrintf("InitDigitSurfaces %d", int(k));
      // A strip that cannot be made is logged and skipped; the function still returns 1.
      continue;
    }
    DrawDigitStrip(&surfaces[k], &fonts[k]);
  }
  return 1;
}
