// Text through the fonts on both back-ends, checked against the same text
// laid out by hand and drawn straight through the platform font service from
// the same font file: monochrome GDI glyphs under DirectDraw, antialiased
// D3DX glyphs under Direct3D.
#include "media/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "bmp_writer.h"
#include "common/main_window.h"
#include "d3d_fixture.h"
#include "media/blit.h"
#include "media/surface.h"

using namespace q4test;

namespace {

constexpr int kColour = 200;  // palette number of the text: (200, 55, 100)

// The three sizes of the tests: height, spacing, pitch.
struct Size {
  int height, spacing, pitch;
};
constexpr Size kSizes[] = {{12, 12, 14}, {16, 16, 20}, {24, 24, 28}};

// ASCII, half-width katakana, full-width characters with a 0x5C trail byte
// (表, ソ), a full-width space, and a second line.
const char kText[] = "Ab ｱｲ表ソ\n日本　X";

FontTableEntry Entry(const Size& s, int cache, int icon = -1) {
  FontTableEntry e{};
  std::strcpy(e.szFaceName, "ＭＳ ゴシック");
  e.nHeight = s.height;
  e.nSpacing = s.spacing;
  e.nPitch = s.pitch;
  e.nColorNum = kColour;
  e.nWindowPic = 0;
  e.nFrameWidth = 2;
  e.nFrameColor = 5;
  e.nIconPic = icon;
  e.nGlyphCache = cache;
  return e;
}

// A plain buffer of 32- or 16-bit pixels with the layout of a surface.
struct Canvas {
  int w, h;
  os::PixelBuffer buf;
  std::vector<uint32_t> px32;
  std::vector<uint16_t> px16;
  Canvas(int w_, int h_, int bpp, uint32_t r, uint32_t g, uint32_t b, uint32_t a) : w(w_), h(h_) {
    if (bpp == 32) {
      px32.assign(size_t(w) * h, 0);
      buf = {px32.data(), w, h, w * 4, 32, r, g, b, a};
    } else {
      px16.assign(size_t(w) * h, 0);
      buf = {px16.data(), w, h, w * 2, 16, r, g, b, a};
    }
  }
  uint32_t at(int x, int y) const { return px32.empty() ? px16[size_t(y) * w + x] : px32[size_t(y) * w + x]; }
};

// Lays the text out as the fonts do (every character one spacing, single
// bytes moved right by spacing / 8 and up to pitch / 16 - 1) and draws each
// character with the platform font service.
// With `centred` each character is centred in its spacing x pitch cell by its
// measured size instead.
template <class DrawOne>
void LayOut(const char* text, const Size& s, int x, int y, DrawOne draw, const os::Font* centred = nullptr) {
  int col = 0, row = 0;
  auto put = [&](const char* p, int n) {
    if (centred) {
      const int cx = centred->MeasureText(std::string_view(p, size_t(n))).cx, cy = centred->Metrics().tmHeight;
      draw(x + col + (s.spacing >> 1) - (cx >> 1), y + row + (s.pitch >> 1) - (cy >> 1), p, n);
    } else if (n == 1) {
      draw(x + col + (s.spacing >> 3), y + row + (s.pitch >> 4) - 1, p, 1);
    } else {
      draw(x + col, y + row, p, 2);
    }
  };
  for (const char* p = text; *p;) {
    const auto b = uint8_t(*p);
    if (IsSjisPair(p)) {
      if (!(b == 0x81 && uint8_t(p[1]) == 0x40)) put(p, 2);
      col += s.spacing;
      p += 2;
      continue;
    }
    if (b == '\n') {
      row += s.pitch;
      col = 0;
    } else {
      if (b != ' ') put(p, 1);
      col += s.spacing;
    }
    ++p;
  }
}

std::shared_ptr<os::Font> FontOf(const Size& s, os::GlyphMode mode) {
  os::FontDesc d;
  d.height = s.height;
  d.faceName = "ＭＳ ゴシック";
  return os::Font::Create(d, mode);
}

// GDI text (monochrome) into a canvas.
void RefGdi(Canvas& c, const char* text, const Size& s, int x, int y, COLORREF colour, bool centred = false) {
  auto font = FontOf(s, os::GlyphMode::Mono);
  ASSERT_TRUE(font);
  LayOut(
      text, s, x, y,
      [&](int px, int py, const char* ch, int n) {
        os::TextOut(c.buf, *font, px, py, std::string_view(ch, size_t(n)), colour);
      },
      centred ? font.get() : nullptr);
}

// D3DX text (antialiased) into a canvas.
void RefD3DX(Canvas& c, const char* text, const Size& s, int x, int y, os::D3DCOLOR colour, bool centred = false) {
  auto font = FontOf(s, os::GlyphMode::Antialiased);
  ASSERT_TRUE(font);
  LayOut(
      text, s, x, y,
      [&](int px, int py, const char* ch, int n) {
        RECT rc{px, py, px, py};
        os::DrawTextD3DX(c.buf, *font, ch, n, &rc, os::DT_NOCLIP, colour);
      },
      centred ? font.get() : nullptr);
}

int CountDiff(DDSURFACEDATA* sd, const Canvas& c, bool d3d) {
  int diff = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) diff += (d3d ? TexPixel(sd, x, y) : Pixel(sd, x, y)) != c.at(x, y);
  return diff;
}

// Pixels that differ where the canvas is blank or fully in the colour: the
// glyph edges blended twice (through a sheet or Work) are left out.
int CountSolidOrBlankDiff(DDSURFACEDATA* sd, const Canvas& c, uint32_t colour) {
  int diff = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const uint32_t w = c.at(x, y);
      if (w == 0 || w == colour) diff += TexPixel(sd, x, y) != w;
    }
  return diff;
}

int Ink(const Canvas& c) {
  int n = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) n += c.at(x, y) != 0;
  return n;
}

}  // namespace

class media_Font : public D3DDrawTest {
 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};  // the transparent colour
  }
  void TearDown() override {
    fonts_.clear();  // before the back-end goes
    DDReleaseSurface(&dst_);
    D3DDrawTest::TearDown();
  }
  Font* Make(const FontTableEntry& e) {
    fonts_.push_back(std::make_unique<Font>());
    EXPECT_EQ(FontInitTable(fonts_.back().get(), &e, 1), 1);
    return fonts_.back().get();
  }
  // A blank keyed destination (a render-target texture under Direct3D).
  DDSURFACEDATA* Dst(int w, int h, int d3dMemory = DTMEMORYTYPE_VIDEO_RT) {
    EXPECT_TRUE(DDCreateSurface(&dst_, w, h, 1, 0, d3dMemory, 0, 0));
    DDFillRect(&dst_, 0, 0, w, h, 0);
    return &dst_;
  }
  std::vector<std::unique_ptr<Font>> fonts_;
  DDSURFACEDATA dst_;
};

TEST_F(media_Font, DirectDrawTextMatchesGdiGlyphsInEachSizeWithAndWithoutSheets) {
  for (int bpp : {32, 16}) {
    Open(bpp);
    if (bpp == 16) g_Palette[kColour] = PALETTEENTRY{31, 10, 20, 0};  // channels at the surface's width
    const COLORREF colour = bpp == 32 ? os::MakeColorRef(200, 55, 100) : os::MakeColorRef(255, 40, 164);
    for (const Size& s : kSizes)
      for (int cache : {0, 1}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits, height " << s.height << ", cache " << cache);
        Font* f = Make(Entry(s, cache));
        EXPECT_EQ(f->m_dwColor, colour);
        EXPECT_EQ(f->m_lpFastFont_Half != nullptr, cache == 1);
        DDSURFACEDATA* dst = Dst(200, 80);
        f->DrawText(dst, 5, 7, kText);
        Canvas want(200, 80, bpp, bpp == 32 ? 0xFF0000 : 0xF800, bpp == 32 ? 0xFF00 : 0x7E0, bpp == 32 ? 0xFF : 0x1F,
                    0);
        RefGdi(want, kText, s, 5, 7, colour);
        EXPECT_GT(Ink(want), 50);
        EXPECT_EQ(CountDiff(dst, want, false), 0);
        fonts_.clear();
        DDReleaseSurface(&dst_);
      }
    DDEnd();
  }
}

TEST_F(media_Font, Direct3DTextMatchesD3DXGlyphsInEachSize) {
  for (int bpp : {32, 16}) {
    Open3D(bpp);
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, height " << s.height);
      Font* f = Make(Entry(s, 0));
      EXPECT_EQ(f->m_dwColor, 0xFFC83764u);
      DDSURFACEDATA* dst = Dst(200, 80);
      EXPECT_EQ(f->DrawText(dst, 5, 7, kText), 1);
      Canvas want = bpp == 32 ? Canvas(200, 80, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)
                              : Canvas(200, 80, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
      RefD3DX(want, kText, s, 5, 7, 0xFFC83764u);
      EXPECT_GT(Ink(want), 50);
      EXPECT_EQ(CountDiff(dst, want, true), 0);
      fonts_.clear();
      DDReleaseSurface(&dst_);
    }
    DDEnd();
  }
}

TEST_F(media_Font, Direct3DSheetsAndSystemMemoryTargetsPutTheSameGlyphsInPlace) {
  // Through the sheets (or through Work into a system-memory texture) the
  // glyph edges are blended twice (the faintest fade out); the solid pixels
  // and the untouched ones are the same. (16 bits: the next test.)
  for (int bpp : {32}) {
    Open3D(bpp);
    const uint32_t solidColour = 0xFFC83764u;  // the text colour at full coverage
    struct Case {
      int cache, memory;
    } cases[] = {{1, DTMEMORYTYPE_VIDEO_RT}, {0, DTMEMORYTYPE_SYSTEM}, {1, DTMEMORYTYPE_SYSTEM}};
    for (const Size& s : kSizes)
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << bpp << " bits, height " << s.height << ", cache " << c.cache
                                        << ", memory " << c.memory);
        Font* f = Make(Entry(s, c.cache));
        DDSURFACEDATA* dst = Dst(200, 80, c.memory);
        f->DrawText(dst, 5, 7, kText);
        Canvas want = bpp == 32 ? Canvas(200, 80, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)
                                : Canvas(200, 80, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
        RefD3DX(want, kText, s, 5, 7, 0xFFC83764u);
        int solid = 0;
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 200; ++x) solid += want.at(x, y) == solidColour;
        EXPECT_GT(solid, 20);
        EXPECT_EQ(CountSolidOrBlankDiff(dst, want, solidColour), 0);
        fonts_.clear();
        DDReleaseSurface(&dst_);
      }
    DDEnd();
  }
}

// The same text at 16 bits as at 32 on both back-ends, by every way a text
// takes (drawn directly, through the glyph sheets, through Work into a
// system-memory texture): each channel within one 16-bit colour step. On a
// ground both depths hold exactly, so that only the text can differ. Before,
// the sheets of 16-bit Direct3D kept one alpha bit and lost the faint
// strokes.
TEST_F(media_Font, SixteenBitTextIsThirtyTwoBitTextWithinTheColourSteps) {
  constexpr uint32_t kGround = 0x428442;  // 66, 132, 66: exact in 5 and 6 bits
  struct Way {
    bool d3d;
    int cache, memory;
  } ways[] = {{false, 0, 0}, {false, 1, 0}, {true, 0, DTMEMORYTYPE_VIDEO_RT}, {true, 1, DTMEMORYTYPE_VIDEO_RT},
              {true, 1, DTMEMORYTYPE_SYSTEM}};
  for (const Way& way : ways)
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << (way.d3d ? "Direct3D" : "DirectDraw") << ", cache " << way.cache
                                      << ", memory " << way.memory << ", height " << s.height);
      std::vector<uint32_t> shot[2];
      for (int k = 0; k < 2; ++k) {
        const int bpp = k == 0 ? 32 : 16;
        if (way.d3d) Open3D(bpp);
        else Open(bpp);
        g_Palette[kColour] = bpp == 16 && !way.d3d ? PALETTEENTRY{25, 14, 12, 0} : PALETTEENTRY{200, 55, 100, 0};
        g_Palette[7] = bpp == 16 && !way.d3d ? PALETTEENTRY{8, 33, 8, 0} : PALETTEENTRY{66, 132, 66, 0};
        Font* f = Make(Entry(s, way.cache));
        DDSURFACEDATA* dst = Dst(200, 80, way.memory);
        if (way.d3d) D3DFillRect(dst, 0, 0, 200, 80, 0xFF000000u | kGround);
        else DDFillRect(dst, 0, 0, 200, 80, 7);
        f->DrawText(dst, 5, 7, kText);
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 200; ++x) {
            const uint32_t v = way.d3d ? TexPixel(dst, x, y) : Pixel(dst, x, y);
            uint32_t rgb = v & 0xFFFFFF;
            if (bpp == 16) {
              // 1555 textures under Direct3D, 565 surfaces under DirectDraw.
              auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
              auto six = [](uint32_t c) { return (c << 2) | (c >> 4); };
              const uint32_t g = way.d3d ? five((v >> 5) & 31) : six((v >> 5) & 63);
              rgb = five(way.d3d ? (v >> 10) & 31 : (v >> 11) & 31) << 16 | g << 8 | five(v & 31);
            }
            shot[k].push_back(rgb);
          }
        fonts_.clear();
        DDReleaseSurface(&dst_);
        DDEnd();
      }
      int ink = 0, off = 0;
      for (size_t i = 0; i < shot[0].size(); ++i) {
        ink += shot[0][i] != kGround;
        for (int sh : {16, 8, 0})
          off += std::abs(int((shot[0][i] >> sh) & 255) - int((shot[1][i] >> sh) & 255)) > 255 / 31 + 1;
      }
      EXPECT_GT(ink, 50);
      EXPECT_EQ(off, 0);
    }
}

TEST_F(media_Font, FixedLayoutMeasures) {
  Open(32);
  Font* f = Make(Entry({16, 16, 20}, 0));
  struct Case {
    std::string text;
    int w, h;
  } cases[] = {
      {"A表\nB", 32, 40},          // every character advances 16, double-byte or not
      {"A表\n", 32, 40},           // a closing line break counts one more line
      {"", 0, 20},                 // an empty text is one empty line
      {"ｱｲｳ", 48, 20},             // half-width katakana are single characters
      {std::string(600, 'A') + "\nB", 9600, 40},  // a line longer than 512 bytes
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    f->MeasureTextFixed(c.text.c_str(), &w, &h);
    EXPECT_EQ(w, c.w) << c.text.size();
    EXPECT_EQ(h, c.h) << c.text.size();
  }
  // Proportional measure: the GDI widths of the widest line, lines x pitch.
  os::HDC dc = nullptr;
  ASSERT_EQ(f->Work.lpDDData->lpSurface->GetDC(&dc), DD_OK);
  int w = 0, h = 0;
  f->MeasureText(dc, "AA\nソソソ\n", &w, &h);
  f->Work.lpDDData->lpSurface->ReleaseDC(dc);
  EXPECT_EQ(w, FontOf({16, 16, 20}, os::GlyphMode::Mono)->MeasureText("ソソソ").cx);
  EXPECT_EQ(h, 60);
}

TEST_F(media_Font, HalfSheetHoldsEachByteInItsOwnCell) {
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    d3d ? Open3D(32) : Open(32);
    const Size s{16, 16, 20};
    Font* f = Make(Entry(s, 1));
    ASSERT_NE(f->m_lpFastFont_Half, nullptr);
    DDSURFACEDATA* sheet = &f->m_lpFastFont_Half->m_Sheet;
    EXPECT_EQ(sheet->nWidth, 256);
    EXPECT_EQ(sheet->nHeight, 320);
    // 'A' (0x41) in row 4, column 1; 'ｱ' (0xB1) in row 11, column 1.
    for (const char* ch : {"A", "ｱ"}) {
      const int cell = uint8_t(ch[0]), cx = (cell % 16) * 16, cy = (cell / 16) * 20;
      Canvas want(16, 20, 32, 0xFF0000, 0xFF00, 0xFF, d3d ? 0xFF000000u : 0);
      if (d3d)
        RefD3DX(want, ch, s, 0, 0, 0xFFC83764u);
      else
        RefGdi(want, ch, s, 0, 0, os::MakeColorRef(200, 55, 100));
      int diff = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x)
          diff += (d3d ? TexPixel(sheet, cx + x, cy + y) : Pixel(sheet, cx + x, cy + y)) != want.at(x, y);
      EXPECT_GT(Ink(want), 10) << ch;
      EXPECT_EQ(diff, 0) << ch;
    }
    fonts_.clear();
    DDEnd();
  }
}

TEST_F(media_Font, FullSheetStartsWithTheListAndTakesNewCharactersOnce) {
  EXPECT_EQ(std::strlen(kFullGlyphList), 512u);
  for (size_t i = 0; i < 512; i += 2) EXPECT_TRUE(IsSjisPair(kFullGlyphList + i)) << i;
  EXPECT_NE(std::strstr(kFullGlyphList, "ダヂヅデトバ"), nullptr);
  Open(32);
  const Size s{16, 16, 20};
  Font* f = Make(Entry(s, 1));
  FastFont* full = f->m_lpFastFont_FullAdd;
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->m_nColumns, 32);
  EXPECT_EQ(full->m_nRows, 24);
  ASSERT_EQ(full->m_nCount, 256);
  EXPECT_EQ(full->Find("ド"), nullptr);
  const FASTFONTCHAR* so = full->Find("ソ");
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(std::memcmp(so->szCode, "ソ\0", 4), 0);
  EXPECT_EQ(so->nX, (so->nIndex % 32) * 16);
  EXPECT_EQ(so->nY, (so->nIndex / 32) * 20);

  DDSURFACEDATA* dst = Dst(100, 40);
  f->DrawText(dst, 0, 0, "ドド表");
  EXPECT_EQ(full->m_nCount, 258);  // ド and 表, each once
  const FASTFONTCHAR* d = full->Find("ド");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nIndex, 256);
  Canvas want(100, 40, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  RefGdi(want, "ドド表", s, 0, 0, os::MakeColorRef(200, 55, 100));
  EXPECT_EQ(CountDiff(dst, want, false), 0);
}

TEST_F(media_Font, FullSheetWhenFullStillDrawsNewCharacters) {
  // 640 / 160 columns by 480 / 240 rows: eight cells, all taken by the list.
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    d3d ? Open3D(32) : Open(32);
    const Size s = d3d ? Size{16, 256, 256} : Size{16, 160, 240};
    Font* f = Make(Entry(s, 1));
    FastFont* full = f->m_lpFastFont_FullAdd;
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->m_nCapacity, d3d ? 16 : 8);
    EXPECT_EQ(full->m_nCount, full->m_nCapacity);
    DDSURFACEDATA* dst = Dst(600, 300);
    f->DrawText(dst, 0, 0, "ド");
    EXPECT_EQ(full->m_nCount, full->m_nCapacity);
    EXPECT_EQ(full->Find("ド"), nullptr);
    Canvas want(600, 300, 32, 0xFF0000, 0xFF00, 0xFF, d3d ? 0xFF000000u : 0);
    if (d3d)
      RefD3DX(want, "ド", s, 0, 0, 0xFFC83764u);
    else
      RefGdi(want, "ド", s, 0, 0, os::MakeColorRef(200, 55, 100));
    EXPECT_GT(Ink(want), 20);
    EXPECT_EQ(CountDiff(dst, want, d3d), 0);
    fonts_.clear();
    DDReleaseSurface(&dst_);
    DDEnd();
  }
}

TEST_F(media_Font, LettersStandForIconsOnlyWhileIconsAreOn) {
  const Size s{16, 16, 20};
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    d3d ? Open3D(32) : Open(32);
    // 26 icons of 16 x 20, icon k filled with palette number 10 + k.
    ASSERT_TRUE(DDCreateSurface(&table_[1], 16 * 26, 20, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    for (int k = 0; k < 26; ++k) DDFillRect(&table_[1], k * 16, 0, 16, 20, uint32_t(10 + k));
    Font* f = Make(Entry(s, 0, 1));
    EXPECT_EQ(f->m_bIcon, 1);
    auto at = [&](DDSURFACEDATA* sd, int x, int y) { return d3d ? TexPixel(sd, x, y) : Pixel(sd, x, y); };
    const uint32_t icon0 = PalNumToRGB(10), icon1 = PalNumToRGB(11);

    DDSURFACEDATA* dst = Dst(100, 40);
    f->DrawText(dst, 0, 0, "Xa\nＢb");  // Ｂ has the trail byte 'a': one character, no icon
    EXPECT_EQ(at(dst, 16, 0), icon0);
    EXPECT_EQ(at(dst, 31, 19), icon0);
    int iconInB = 0;  // Ｂ's cell shows no icon
    for (int y = 20; y < 40; ++y)
      for (int x = 0; x < 16; ++x) iconInB += at(dst, x, y) == icon0 || at(dst, x, y) == icon1;
    EXPECT_EQ(iconInB, 0);
    EXPECT_EQ(at(dst, 16, 20), icon1);
    EXPECT_EQ(at(dst, 31, 39), icon1);
    EXPECT_EQ(at(dst, 15, 0), 0u);
    Canvas want(16, 20, 32, 0xFF0000, 0xFF00, 0xFF, d3d ? 0xFF000000u : 0);
    d3d ? RefD3DX(want, "X", s, 0, 0, 0xFFC83764u) : RefGdi(want, "X", s, 0, 0, os::MakeColorRef(200, 55, 100));
    int diff = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 16; ++x) diff += at(dst, x, y) != want.at(x, y);
    EXPECT_EQ(diff, 0);

    f->m_bIcon = 0;
    DDFillRect(dst, 0, 0, 100, 40, 0);
    f->DrawText(dst, 0, 0, "a");
    Canvas letter(16, 20, 32, 0xFF0000, 0xFF00, 0xFF, d3d ? 0xFF000000u : 0);
    d3d ? RefD3DX(letter, "a", s, 0, 0, 0xFFC83764u) : RefGdi(letter, "a", s, 0, 0, os::MakeColorRef(200, 55, 100));
    diff = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 16; ++x) diff += at(dst, x, y) != letter.at(x, y);
    EXPECT_GT(Ink(letter), 10);
    EXPECT_EQ(diff, 0);
    fonts_.clear();
    DDReleaseSurface(&dst_);
    DDReleaseSurface(&table_[1]);
    DDEnd();
  }
}

TEST_F(media_Font, WindowsCentreOnTheWindowPicture) {
  Open(32);
  ASSERT_TRUE(DDCreateSurface(&table_[0], 640, 100, 1, 0, 0, 0, 0));
  DDFillRect(&table_[0], 0, 0, 640, 100, 3);
  Font* f = Make(Entry({16, 16, 20}, 0, 99));  // an icon picture past the table: none
  ASSERT_EQ(f->m_lpWindowPic, &table_[0]);
  EXPECT_EQ(f->m_lpIconPic, nullptr);
  EXPECT_EQ(f->m_bIcon, 0);
  DDSURFACEDATA* dst = Dst(640, 200);
  f->DrawFrame(dst, 10000, 40, 200, 50);
  const uint32_t box = PalNumToRGB(3), frame = PalNumToRGB(5);
  EXPECT_EQ(Pixel(dst, 220, 40), box);
  EXPECT_EQ(Pixel(dst, 419, 89), box);
  EXPECT_EQ(Pixel(dst, 218, 38), frame);  // two dots outside the box
  EXPECT_EQ(Pixel(dst, 421, 91), frame);
  EXPECT_EQ(Pixel(dst, 217, 40), 0u);
  EXPECT_EQ(Pixel(dst, 422, 40), 0u);

  // A window sized to the text: "AB" is 32 wide, plus a margin of 8, 20 high.
  DDFillRect(dst, 0, 0, 640, 200, 0);
  f->DrawTextRect(dst, 100, 100, 0, 0, "AB", 8);
  EXPECT_EQ(Pixel(dst, 139, 119), box);
  EXPECT_EQ(Pixel(dst, 140, 119), frame);
  EXPECT_EQ(Pixel(dst, 139, 120), frame);
  EXPECT_EQ(Pixel(dst, 142, 100), 0u);
}

TEST_F(media_Font, FormattedTextsAreCutWithoutSplittingACharacter) {
  Open(32);
  ASSERT_TRUE(DDCreateSurface(&table_[0], 640, 480, 1, 0, 0, 0, 0));
  DDFillRect(&table_[0], 0, 0, 640, 480, 3);
  Font* f = Make(Entry({16, 16, 20}, 0));
  DDSURFACEDATA* dst = Dst(640, 480);
  // 1020 line breaks, then "AA表": the 1024-byte buffer holds 1023 bytes, so
  // 表 is left out whole and the last line is two characters (32 dots) wide.
  const std::string text = std::string(1020, '\n') + "AA表";
  f->DrawTextRectF(dst, 100, 10, 0, 0, "%s", text.c_str());
  const uint32_t frame = PalNumToRGB(5);
  EXPECT_EQ(Pixel(dst, 132, 10), frame);
  EXPECT_NE(Pixel(dst, 148, 10), frame);

  // 252 line breaks and "AA表" in 256 bytes: the last line, drawn at the top,
  // shows two letters and nothing of a stray lead byte.
  Open3D(32);
  Font* g = Make(Entry({16, 16, 20}, 0));
  DDSURFACEDATA* d = Dst(100, 40);
  g->DrawTextF(d, 0, -252 * 20, "%s", (std::string(252, '\n') + "AA表").c_str());
  int left = 0, right = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) (x < 32 ? left : right) += TexPixel(d, x, y) != 0;
  EXPECT_GT(left, 10);
  EXPECT_EQ(right, 0);
}

TEST_F(media_Font, DigitStripsShowTheDigitsInEachFont) {
  Open(32);
  const FontTableEntry entries[3] = {Entry(kSizes[0], 1), Entry(kSizes[1], 0), Entry(kSizes[2], 1)};
  Font fonts[3];
  ASSERT_EQ(FontInitTable(fonts, entries, 3), 1);
  DDSURFACEDATA strips[3];
  BmpTableEntry descs[3];
  for (auto& d : descs) d.nParam0 = 1;
  EXPECT_EQ(InitDigitSurfaces(strips, descs, 3, fonts, entries), 1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Size& s = kSizes[k];
    EXPECT_EQ(strips[k].nWidth, s.spacing * 10);
    EXPECT_EQ(strips[k].nHeight, s.pitch);
    Canvas want(s.spacing * 10, s.pitch, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    RefGdi(want, "0123456789", s, 0, 0, os::MakeColorRef(200, 55, 100));
    EXPECT_EQ(CountDiff(&strips[k], want, false), 0);
    DDReleaseSurface(&strips[k]);
    fonts[k].Release();
  }
}

TEST_F(media_Font, SheetsAreRedrawnAfterALoss) {
  const Size s{16, 16, 20};
  // DirectDraw: every surface lost; the restore puts the glyphs back.
  Open(32);
  Font* f = Make(Entry(s, 1));
  Font* again = f;
  f->Init(Entry(s, 1), 0, 16, 16, 20, kColour, nullptr, 0, 0, nullptr, 1);  // made again: listed once
  EXPECT_EQ(std::count(g_FontList.begin(), g_FontList.end(), again), 1);
  DDSURFACEDATA* half = &f->m_lpFastFont_Half->m_Sheet;
  const Rows before = Dump(half);
  lpDD->LoseAllSurfaces();
  ASSERT_TRUE(DDRestore());
  EXPECT_EQ(Dump(half), before);
  EXPECT_EQ(Dump(&f->m_lpFastFont_FullAdd->m_Sheet).size(), size_t(f->m_lpFastFont_FullAdd->m_Sheet.nHeight));
  fonts_.clear();
  EXPECT_TRUE(g_FontList.empty());
  DDEnd();

  // Direct3D: a sheet marked lost and blank is drawn again from its list.
  Open3D(32);
  f = Make(Entry(s, 1));
  DDSURFACEDATA* full = &f->m_lpFastFont_FullAdd->m_Sheet;
  const Rows fullBefore = TexDump(full);
  DDFillRect(full, 0, 0, full->nWidth, full->nHeight, 0);
  EXPECT_NE(TexDump(full), fullBefore);
  full->bLost = 1;
  RestoreAllFonts();
  EXPECT_EQ(full->bLost, 0);
  EXPECT_EQ(TexDump(full), fullBefore);
}

TEST_F(media_Font, CacheWithoutSpacingIsRefusedAndTheFontStillDraws) {
  Open(32);
  Font* f = Make(Entry({16, 0, 20}, 1));
  EXPECT_NE(Trace().find("※フォントクラスで文字間が未設定！"), std::string::npos);
  EXPECT_EQ(f->m_lpFastFont_Half, nullptr);
  EXPECT_EQ(f->m_bGlyphCache, 0);
  DDSURFACEDATA* dst = Dst(200, 60);
  f->DrawText(dst, 3, 4, "Aソ\nB");
  // Proportional: each line as one GDI line, one pitch apart.
  Canvas want(200, 60, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  auto font = FontOf({16, 0, 20}, os::GlyphMode::Mono);
  os::TextOut(want.buf, *font, 3, 4, "Aソ", os::MakeColorRef(200, 55, 100));
  os::TextOut(want.buf, *font, 3, 24, "B", os::MakeColorRef(200, 55, 100));
  EXPECT_EQ(CountDiff(dst, want, false), 0);
}

TEST_F(media_Font, CentredCharactersSitInTheMiddleOfTheirCells) {
  const Size s{16, 24, 28};
  // Under Direct3D the sheets blend the glyph edges twice: there only the
  // solid pixels and the untouched ones are compared.
  struct Case {
    bool d3d;
    int cache;
  } cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.d3d ? "Direct3D" : "DirectDraw") << ", cache " << c.cache);
    c.d3d ? Open3D(32) : Open(32);
    Font* f = Make(Entry(s, 0));
    f->m_bCentre = 1;
    // Drawn again with the flag set, so that the sheets are filled centred.
    f->Init(Entry(s, c.cache), 0, s.height, s.spacing, s.pitch, kColour, nullptr, 0, 0, nullptr, c.cache);
    DDSURFACEDATA* dst = Dst(200, 70);
    const char* text = "Aｱ表\nドi";  // ド is not on the list: added, and centred like the rest
    f->DrawText(dst, 3, 5, text);
    Canvas want(200, 70, 32, 0xFF0000, 0xFF00, 0xFF, c.d3d ? 0xFF000000u : 0);
    if (c.d3d)
      RefD3DX(want, text, s, 3, 5, 0xFFC83764u, true);
    else
      RefGdi(want, text, s, 3, 5, os::MakeColorRef(200, 55, 100), true);
    EXPECT_GT(Ink(want), 50);
    if (c.d3d && c.cache) {
      EXPECT_EQ(CountSolidOrBlankDiff(dst, want, 0xFFC83764u), 0);
    } else {
      EXPECT_EQ(CountDiff(dst, want, c.d3d), 0);
    }
    fonts_.clear();
    DDReleaseSurface(&dst_);
    DDEnd();
  }
}

TEST_F(media_Font, ProportionalTextOnDirect3DIsMeasuredWithItsOwnFont) {
  Open3D(32);
  ASSERT_TRUE(DDCreateSurface(&table_[0], 640, 480, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  DDFillRect(&table_[0], 0, 0, 640, 480, 3);
  const Size s{16, 0, 22};
  Font* f = Make(Entry(s, 0));
  DDSURFACEDATA* dst = Dst(300, 100);
  EXPECT_EQ(f->DrawText(dst, 4, 6, "表示ソ Ab\nｱｲｳ"), 1);
  Canvas want(300, 100, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  auto font = FontOf(s, os::GlyphMode::Antialiased);
  RECT first{4, 6, 4, 6}, second{4, 28, 4, 28};
  os::DrawTextD3DX(want.buf, *font, "表示ソ Ab", -1, &first, os::DT_NOCLIP, 0xFFC83764u);
  os::DrawTextD3DX(want.buf, *font, "ｱｲｳ", -1, &second, os::DT_NOCLIP, 0xFFC83764u);
  EXPECT_EQ(CountDiff(dst, want, true), 0);

  // A window sized to the text: the widest line measured by the D3DX font.
  int w = 0, h = 0;
  f->MeasureText(nullptr, "表示ソ Ab\nｱｲｳ", &w, &h);
  EXPECT_EQ(w, font->MeasureText("表示ソ Ab").cx);
  EXPECT_EQ(h, 44);
  DDFillRect(dst, 0, 0, 300, 100, 0);
  f->DrawTextRect(dst, 10, 10, 0, 0, "表示ソ Ab\nｱｲｳ", 6);
  const uint32_t frame = PalNumToRGB(5);
  EXPECT_EQ(TexPixel(dst, 10 + w + 6, 20), frame);
  EXPECT_EQ(TexPixel(dst, 10 + w + 5, 20) == frame, false);
  EXPECT_EQ(TexPixel(dst, 20, 10 + 44), frame);
}

TEST_F(media_Font, EightBitGlyphsTakeTheTextColoursEntry) {
  Open(8);
  lpDDPal->SetEntries(0, 0, 256, g_Palette);
  Font* f = Make(Entry({16, 16, 20}, 1));
  DDSURFACEDATA* dst = Dst(100, 40);
  f->DrawText(dst, 0, 0, "Aソ");
  Canvas want(100, 40, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  RefGdi(want, "Aソ", {16, 16, 20}, 0, 0, 0xFFFFFF);
  int diff = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) diff += Pixel(dst, x, y) != (want.at(x, y) ? uint32_t(kColour) : 0u);
  EXPECT_EQ(diff, 0);

  // The working palette faded the text's entry to black: a new glyph is
  // still drawn in that entry (its loaded colour is shown while drawing),
  // and the working colour is back afterwards.
  for (int i = 0; i < 256; ++i) g_WorkPalette[i] = g_Palette[i];
  g_WorkPalette[kColour] = PALETTEENTRY{0, 0, 0, 0};
  lpDDPal->SetEntries(0, 0, 256, g_WorkPalette);
  f->DrawText(dst, 0, 20, "ド");
  const FASTFONTCHAR* d = f->m_lpFastFont_FullAdd->Find("ド");
  ASSERT_NE(d, nullptr);
  int text = 0, other = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = Pixel(&f->m_lpFastFont_FullAdd->m_Sheet, d->nX + x, d->nY + y);
      text += v == uint32_t(kColour);
      other += v != 0 && v != uint32_t(kColour);
    }
  EXPECT_GT(text, 20);
  EXPECT_EQ(other, 0);
  PALETTEENTRY now{};
  lpDDPal->GetEntries(0, kColour, 1, &now);
  EXPECT_EQ(now.peRed, 0);
  EXPECT_EQ(now.peGreen, 0);
}

TEST_F(media_Font, SheetsThatCannotBeMadeAreTracedAndTheFontDrawsWithoutThem) {
  Open(32);
  struct Case {
    int spacing;
    const char* trace;
  } cases[] = {
      {2000, "m_lpFastFont_Half Err"},   // 16 cells of 2000 dots: no such surface
      {700, "m_lpFastFont_FullAdd Err"},  // wider than the screen: no full-width column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    TakeRememberedClose();
    Font* f = Make(Entry({16, c.spacing, 20}, 1));
    EXPECT_NE(Trace().find(c.trace), std::string::npos);
    EXPECT_TRUE(TakeRememberedClose()) << "the failure asks the game to close";
    EXPECT_EQ(f->m_bGlyphCache, 0);
    EXPECT_EQ(f->m_lpFastFont_Half, nullptr);
    EXPECT_EQ(f->m_lpFastFont_FullAdd, nullptr);
    DDSURFACEDATA* dst = Dst(100, 30);
    f->DrawText(dst, 0, 0, "表");
    Canvas want(100, 30, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    RefGdi(want, "表", {16, c.spacing, 20}, 0, 0, os::MakeColorRef(200, 55, 100));
    EXPECT_GT(Ink(want), 20);
    EXPECT_EQ(CountDiff(dst, want, false), 0);
    fonts_.clear();
    DDReleaseSurface(&dst_);
  }
}

// A frame-rate box as the frame step draws it: a window sized to the text in
// the second font, with a one-dot frame and no window picture, on a back
// buffer at 32 bits. The palette comes from a palette picture laid out as
// the player reads it (the 16 x 16 square at (0, 8), colour 0 above it), so
// both back-ends must give the same colours and show the same box: the text
// in its colour on the untouched background, the frame only around it.
TEST_F(media_Font, TextBoxFromAPalettePictureLooksTheSameOnBothBackEnds) {
  constexpr int kText = 241, kFrame = 240;
  std::vector<uint32_t> colours(256);
  for (int i = 1; i < 256; ++i) colours[size_t(i)] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 0x40;
  colours[kFrame] = 0x585858;
  colours[kText] = 0x9900CC;
  std::vector<uint8_t> index(16 * 24, 0);
  for (int i = 0; i < 256; ++i) index[size_t(8 + i / 16) * 16 + size_t(i % 16)] = uint8_t(i);
  Bmp("Pal.bmp", WriteBmpIndexed(16, 24, 8, colours, index));

  for (bool d3d : {false, true})
    for (int cache : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (d3d ? "Direct3D" : "DirectDraw") << ", glyph cache " << cache);
      if (d3d)
        Open3D(32);
      else
        Open(32);
      ASSERT_TRUE(DDLoadPaletteFromFile(g_Palette, "Pal.bmp"));
      ASSERT_TRUE(SetTrans("Pal.bmp"));
      for (int i : {0, kFrame, kText})
        EXPECT_EQ(uint32_t(g_Palette[i].peRed) << 16 | uint32_t(g_Palette[i].peGreen) << 8 | g_Palette[i].peBlue,
                  colours[size_t(i)])
            << "palette entry " << i;

      FontTableEntry e = Entry({16, 16, 16}, cache, 99);
      e.nColorNum = kText;
      e.nWindowPic = 99;  // past the table: no window picture
      e.nFrameWidth = 1;
      e.nFrameColor = kFrame;
      Font* f = Make(e);
      DDSURFACEDATA* dst = Dst(200, 60);
      f->DrawTextRectF(dst, 20, 20, 0, 0, "FPS%2d(%2d)", 60, 0);  // 9 characters: 144 x 16

      auto at = [&](int x, int y) { return (d3d ? TexPixel(dst, x, y) : Pixel(dst, x, y)) & 0xFFFFFFu; };
      const uint32_t text = colours[kText], frame = colours[kFrame];
      EXPECT_EQ(at(19, 19), frame);
      EXPECT_EQ(at(164, 36), frame);
      EXPECT_EQ(at(90, 19), frame);
      EXPECT_EQ(at(18, 18), 0u);
      // Ink is any pixel that is neither the background nor the frame: the
      // text colour, and under Direct3D also its antialiased edges.
      auto ink = [&](uint32_t c) { return c != 0 && c != frame; };
      int textInk = 0, fullInk = 0, background = 0;
      for (int y = 20; y < 36; ++y)
        for (int x = 20; x < 164; ++x) {
          const uint32_t c = at(x, y);
          if (c == frame) ADD_FAILURE() << "frame colour inside the box at " << x << ", " << y;
          textInk += ink(c);
          fullInk += c == text;
          background += c == 0;
        }
      EXPECT_GT(textInk, 60) << "the text shows";
      EXPECT_GT(fullInk, 15) << "in its colour";
      if (!d3d) {
        EXPECT_EQ(fullInk, textInk) << "GDI text is drawn in the text colour alone";
      }
      EXPECT_GT(background, 144 * 16 / 2) << "the box is not filled";
      // The letters lie where they are written: ink in the cell of "F" and of
      // the last ")", none in the spaces of "( 0".
      auto inkIn = [&](int cell) {
        int n = 0;
        for (int y = 20; y < 36; ++y)
          for (int x = 20 + cell * 16; x < 36 + cell * 16; ++x) n += ink(at(x, y));
        return n;
      };
      EXPECT_GT(inkIn(0), 5);
      EXPECT_GT(inkIn(8), 3);
      EXPECT_EQ(inkIn(6), 0);

      fonts_.clear();
      DDReleaseSurface(&dst_);
      DDEnd();
    }
}
