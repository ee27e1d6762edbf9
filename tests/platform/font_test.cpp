// The fonts are checked against glyphs drawn straight through FreeType from the
// same font file, with the plainest path there is: load each character rendered
// monochrome and put its bitmap at the pen position.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/internal/font.h"

namespace {

const char* const kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kPGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
const char* const kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
const char* const kPMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";

bool Exists(const char* path) { return std::filesystem::exists(path); }

void RequireGothic() {
  ASSERT_TRUE(Exists(kGothicFile) && Exists(kPGothicFile))
      << "the font tests need fonts-ipafont-gothic (" << kGothicFile << ")";
}

bool SameFile(const std::string& a, const char* b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

std::shared_ptr<os::Font> MakeFont(const char* face, int32_t height,
                                   os::GlyphMode mode = os::GlyphMode::Mono,
                                   int32_t weight = os::FW_NORMAL, int32_t width = 0) {
  os::FontDesc d;
  d.height = height;
  d.width = width;
  d.weight = weight;
  d.charSet = os::SHIFTJIS_CHARSET;
  d.faceName = face;
  return os::Font::Create(d, mode);
}

// A canvas of coverage values (0..255), drawn by FreeType alone: pen from x,
// baseline at y + ascent, overlapping glyphs keep the stronger coverage.
struct Canvas {
  int w = 0, h = 0;
  std::vector<uint8_t> v;
  Canvas(int w_, int h_) : w(w_), h(h_), v((size_t)w_ * h_, 0) {}
  uint8_t at(int x, int y) const { return v[(size_t)y * w + x]; }
  int Ink() const {
    int n = 0;
    for (uint8_t c : v) n += c != 0;
    return n;
  }
};

Canvas Reference(const char* file, int ppem, int ascent, std::u32string_view text, int w, int h,
                 int x, int y, bool mono = true) {
  Canvas c(w, h);
  FT_Library lib;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, file, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, ppem);
  int pen = x;
  for (char32_t ch : text) {
    FT_Int32 flags = mono ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER | FT_LOAD_NO_BITMAP;
    EXPECT_EQ(FT_Load_Char(face, ch, flags), 0);
    FT_GlyphSlot s = face->glyph;
    for (unsigned r = 0; r < s->bitmap.rows; ++r)
      for (unsigned col = 0; col < s->bitmap.width; ++col) {
        const unsigned char* row = s->bitmap.buffer + r * s->bitmap.pitch;
        int value = mono ? (((row[col >> 3] >> (7 - (col & 7))) & 1) ? 255 : 0) : row[col];
        int px = pen + s->bitmap_left + (int)col, py = y + ascent - s->bitmap_top + (int)r;
        if (value && px >= 0 && px < w && py >= 0 && py < h)
          c.v[(size_t)py * w + px] = std::max<uint8_t>(c.v[(size_t)py * w + px], value);
      }
    pen += (int)(s->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return c;
}

int ReferenceAdvance(const char* file, int ppem, std::u32string_view text) {
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, file, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, ppem);
  int pen = 0;
  for (char32_t ch : text) {
    FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    pen += (int)(face->glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return pen;
}

// A buffer description over memory.
os::PixelBuffer Describe(void* pixels, int w, int h, int pitch, int bpp, uint32_t r = 0, uint32_t g = 0,
                         uint32_t b = 0, uint32_t a = 0) {
  os::PixelBuffer pb;
  pb.pixels = pixels;
  pb.width = w;
  pb.height = h;
  pb.pitch = pitch;
  pb.bpp = bpp;
  pb.rMask = r;
  pb.gMask = g;
  pb.bMask = b;
  pb.aMask = a;
  return pb;
}

// A 32-bit X8R8G8B8 buffer over a vector, filled with a background value.
struct Buffer32 {
  std::vector<uint32_t> px;
  os::PixelBuffer pb;
  Buffer32(int w, int h, uint32_t fill, uint32_t aMask = 0)
      : px((size_t)w * h, fill),
        pb(Describe(px.data(), w, h, w * 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, aMask)) {}
  uint32_t at(int x, int y) const { return px[(size_t)y * pb.width + x]; }
};

// Compares a drawn buffer with a reference mask: text pixels hold `on`, all
// others still hold `off`. Describes the first differences.
template <class Pixels>
::testing::AssertionResult MatchesMask(const Pixels& get, const Canvas& ref, uint32_t on, uint32_t off) {
  int bad = 0;
  std::ostringstream msg;
  for (int y = 0; y < ref.h; ++y)
    for (int x = 0; x < ref.w; ++x) {
      uint32_t want = ref.at(x, y) ? on : off;
      uint32_t got = get(x, y);
      if (got != want && bad++ < 5)
        msg << " (" << x << "," << y << ") got 0x" << std::hex << got << " want 0x" << want << std::dec;
    }
  if (!bad) return ::testing::AssertionSuccess();
  std::ostringstream art;
  for (int y = 0; y < ref.h; ++y) {
    for (int x = 0; x < std::min(ref.w, 120); ++x) art << (ref.at(x, y) ? '#' : '.');
    art << "   ";
    for (int x = 0; x < std::min(ref.w, 120); ++x) art << (get(x, y) == off ? '.' : '#');
    art << "\n";
  }
  return ::testing::AssertionFailure() << bad << " pixels differ:" << msg.str() << "\n" << art.str();
}

// The cell metrics of IPAGothic (2048 units per em, Windows ascent 1802 and
// descent 401): a positive height is the cell, so the em is height × 2048 / 2203
// rounded; a negative one is the em itself.
struct SizeCase {
  int32_t height;
  int ppem, ascent, descent;
};
const SizeCase kSizes[] = {
    {9, 8, 7, 2},      // font 0 of the font table
    {16, 15, 13, 3},   // font 1
    {30, 28, 25, 5},   // font 2
    {-16, 16, 14, 3},  // character height 16
    {-12, 12, 11, 2},
};

TEST(platform_Font, CellMetricsFollowGdiHeights) {
  RequireGothic();
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.height);
    auto f = MakeFont("ＭＳ ゴシック", c.height);
    ASSERT_TRUE(f);
    EXPECT_TRUE(SameFile(f->File().path, kGothicFile)) << f->File().path;
    EXPECT_EQ(f->PixelsPerEm(), c.ppem);
    const os::TextMetric& tm = f->Metrics();
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmDescent, c.descent);
    EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
    if (c.height > 0) {
      EXPECT_EQ(tm.tmHeight, c.height);
    }
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - c.ppem);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmWeight, 400);
  }
  // IPAGothic's average width is half an em, its widest advance one em.
  auto f = MakeFont("ＭＳ ゴシック", -16);
  EXPECT_EQ(f->Metrics().tmAveCharWidth, 8);
  EXPECT_EQ(f->Metrics().tmMaxCharWidth, 16);
}

TEST(platform_Font, FixedFaceAdvancesHalfAndFullWidth) {
  RequireGothic();
  // IPAGothic: half-width characters half an em, full-width characters one em.
  struct Case {
    int32_t height;
    int half, full;
  } cases[] = {{-16, 8, 16}, {-12, 6, 12}, {30, 14, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    auto f = MakeFont("ＭＳ ゴシック", c.height);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CharAdvance(U'A'), c.half);
    EXPECT_EQ(f->CharAdvance(U'ｱ'), c.half);
    EXPECT_EQ(f->CharAdvance(U'表'), c.full);
    // GetTextExtentPoint32: the sum of the advances by the cell height; the
    // half-width katakana is one byte, the 0x5C-trail 表 and ソ two.
    os::TextSize s = f->MeasureText("A表ｱソ");
    EXPECT_EQ(s.cx, c.half * 2 + c.full * 2);
    EXPECT_EQ(s.cy, f->Metrics().tmHeight);
  }
  auto f = MakeFont("ＭＳ ゴシック", -16);
  EXPECT_EQ(f->MeasureText("").cx, 0);
  EXPECT_EQ(f->MeasureText("").cy, 17);
}

TEST(platform_Font, ProportionalFaceMeasuresEachCharacter) {
  RequireGothic();
  auto f = MakeFont("ＭＳ Ｐゴシック", 16);
  ASSERT_TRUE(f);
  EXPECT_TRUE(SameFile(f->File().path, kPGothicFile)) << f->File().path;
  const int ppem = f->PixelsPerEm();
  struct Case {
    const char* cp932;
    std::u32string_view text;
  } cases[] = {
      {"iiii", U"iiii"}, {"WWWW", U"WWWW"}, {"Ranking 12", U"Ranking 12"},
      {"ﾗﾝｷﾝｸﾞ", U"ﾗﾝｷﾝｸﾞ"}, {"表示ソフト", U"表示ソフト"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp932);
    EXPECT_EQ(f->MeasureText(c.cp932).cx, ReferenceAdvance(kPGothicFile, ppem, c.text));
  }
  EXPECT_LT(f->MeasureText("iiii").cx, f->MeasureText("WWWW").cx);
}

// Text drawn with TextOut matches the FreeType path pixel for pixel, in every
// size of the font table, for ASCII, half-width katakana and double-byte text.
TEST(platform_Font, MonochromeTextMatchesFreeType) {
  RequireGothic();
  struct Text {
    const char* cp932;
    std::u32string_view text;
  } texts[] = {
      {"Score 0123 HP:99", U"Score 0123 HP:99"},
      {"ｹﾞｰﾑｵｰﾊﾞｰ ｽﾃｰｼﾞ", U"ｹﾞｰﾑｵｰﾊﾞｰ ｽﾃｰｼﾞ"},
      {"表示ソフト能力", U"表示ソフト能力"},  // 表 ソ 能: trail byte 0x5C
      {"ＭＳ ゴシック「ゲーム」A表ｱ", U"ＭＳ ゴシック「ゲーム」A表ｱ"},
  };
  const uint32_t bg = 0x11223344;
  for (const SizeCase& s : kSizes) {
    auto f = MakeFont("ＭＳ ゴシック", s.height);
    ASSERT_TRUE(f);
    for (const Text& t : texts) {
      SCOPED_TRACE(std::to_string(s.height) + " " + std::string(t.cp932));
      Buffer32 buf(460, 40, bg);
      os::TextOut(buf.pb, *f, 3, 2, t.cp932, os::MakeColorRef(0xFF, 0x80, 0x00));
      Canvas ref = Reference(kGothicFile, s.ppem, s.ascent, t.text, 460, 40, 3, 2);
      ASSERT_GT(ref.Ink(), 10);
      // The colour packed X8R8G8B8; the unused top byte is left as it was.
      EXPECT_TRUE(MatchesMask([&](int x, int y) { return buf.at(x, y); }, ref, 0x11FF8000, bg));
    }
  }
  // The proportional face through the same path.
  auto p = MakeFont("ＭＳ Ｐゴシック", 16);
  Buffer32 buf(300, 24, bg);
  os::TextOut(buf.pb, *p, 0, 0, "Waiting ｳｪｲﾄ 表示", os::MakeColorRef(1, 2, 3));
  Canvas ref = Reference(kPGothicFile, p->PixelsPerEm(), p->Metrics().tmAscent, U"Waiting ｳｪｲﾄ 表示", 300, 24, 0, 0);
  EXPECT_TRUE(MatchesMask([&](int x, int y) { return buf.at(x, y); }, ref, 0x11010203, bg));
}

TEST(platform_Font, EveryHalfWidthKatakanaByteIsItsCharacter) {
  RequireGothic();
  std::string bytes;
  std::u32string text;
  for (int b = 0xA1; b <= 0xDF; ++b) {
    bytes += (char)b;
    text += (char32_t)(0xFF61 + b - 0xA1);
  }
  auto f = MakeFont("ＭＳ ゴシック", -12);
  Buffer32 buf(63 * 6 + 8, 16, 0);
  os::TextOut(buf.pb, *f, 0, 0, bytes, os::MakeColorRef(255, 255, 255));
  Canvas ref = Reference(kGothicFile, 12, 11, text, buf.pb.width, 16, 0, 0);
  EXPECT_TRUE(MatchesMask([&](int x, int y) { return buf.at(x, y); }, ref, 0x00FFFFFF, 0));
  EXPECT_EQ(f->MeasureText(bytes).cx, 63 * 6);
}

// 16-bit R5G6B5 and 8-bit palette buffers get the same pixels: the packed
// colour, or the palette index, and nothing else.
TEST(platform_Font, MonochromeTextIn16And8Bits) {
  RequireGothic();
  auto f = MakeFont("ＭＳ ゴシック", 16);
  const char* s = "Aｱ表ソ";
  Canvas ref = Reference(kGothicFile, 15, 13, U"Aｱ表ソ", 64, 20, 1, 1);
  ASSERT_GT(ref.Ink(), 20);

  std::vector<uint16_t> px16(64 * 20, 0xF81F);
  os::PixelBuffer pb = Describe(px16.data(), 64, 20, 128, 16, 0xF800, 0x07E0, 0x001F);
  // A 16-bit colour (r 3, g 40, b 31) expanded to 8 bits per channel as c × 255 / max.
  os::TextOut(pb, *f, 1, 1, s, os::MakeColorRef(3 * 255 / 31, 40 * 255 / 63, 31 * 255 / 31));
  const uint16_t want16 = (3 << 11) | (40 << 5) | 31;
  EXPECT_TRUE(MatchesMask([&](int x, int y) { return (uint32_t)px16[y * 64 + x]; }, ref, want16, 0xF81F));

  std::vector<uint8_t> px8(70 * 20, 7);  // pitch wider than the width
  pb = Describe(px8.data(), 64, 20, 70, 8);
  pb.paletteIndex = 241;
  os::TextOut(pb, *f, 1, 1, s, os::MakeColorRef(255, 255, 255));
  EXPECT_TRUE(MatchesMask([&](int x, int y) { return (uint32_t)px8[y * 70 + x]; }, ref, 241, 7));
  for (int y = 0; y < 20; ++y)
    for (int x = 64; x < 70; ++x) EXPECT_EQ(px8[y * 70 + x], 7) << "past the width";
}

// Text that crosses each edge of the buffer draws its visible part and writes
// nothing outside: the buffer lies inside a larger guarded block of memory.
TEST(platform_Font, ClippingAtEachEdgeWritesNothingOutside) {
  RequireGothic();
  auto f = MakeFont("ＭＳ ゴシック", 30);
  const int W = 80, H = 40, M = 40;  // buffer size and guard margin
  const int BW = W + 2 * M, BH = H + 2 * M;
  struct Pos {
    int x, y;
  };
  // The text (56 × 30) across the left, top, right and bottom edges by several
  // depths, across the corners, and wholly outside.
  std::vector<Pos> positions = {{-20, -12}, {W - 30, H - 14}, {-300, 0}, {0, 100}, {W, 0}};
  for (int d = 3; d < 30; d += 4) {
    positions.push_back({-d, 5});
    positions.push_back({10, -d});
    positions.push_back({W - d, 5});
    positions.push_back({10, H - d});
  }
  for (const Pos& p : positions) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    std::vector<uint32_t> block((size_t)BW * BH, 0xDEADBEEF);
    os::PixelBuffer pb = Describe(&block[(size_t)M * BW + M], W, H, BW * 4, 32, 0xFF0000, 0xFF00, 0xFF);
    os::TextOut(pb, *f, p.x, p.y, "表ソ", os::MakeColorRef(0, 0, 255));
    // The reference on the whole block, text at the same place.
    Canvas ref = Reference(kGothicFile, 28, 25, U"表ソ", BW, BH, M + p.x, M + p.y);
    Canvas inside = ref;
    for (int y = 0; y < BH; ++y)
      for (int x = 0; x < BW; ++x)
        if (x < M || x >= M + W || y < M || y >= M + H) inside.v[(size_t)y * BW + x] = 0;
    EXPECT_TRUE(MatchesMask([&](int x, int y) { return block[(size_t)y * BW + x]; }, inside, 0xDE0000FF,
                            0xDEADBEEF));
  }
}

// The Direct3D font draws antialiased glyphs blended as the sprite does: the
// source alpha and its inverse on every channel, the alpha channel included.
TEST(platform_Font, AntialiasedTextBlendsWithAlpha) {
  RequireGothic();
  auto f = MakeFont("ＭＳ ゴシック", 16, os::GlyphMode::Antialiased);
  ASSERT_TRUE(f);
  const int W = 90, H = 20;
  Canvas ref = Reference(kGothicFile, 15, 13, U"Aｱ表ソ", W, H, 2, 1, false);
  std::set<int> levels(ref.v.begin(), ref.v.end());
  ASSERT_GT(levels.size(), 4u) << "antialiased glyphs have partial coverage";

  struct Case {
    D3DCOLOR colour;
    uint32_t background;
  } cases[] = {{0xFFFF8040, 0x00000000}, {0x80FFFFFF, 0xFF204060}};
  for (const Case& c : cases) {
    Buffer32 buf(W, H, c.background, 0xFF000000);
    RECT rc{2, 1, 2, 1};
    EXPECT_EQ(os::DrawTextD3DX(buf.pb, *f, "Aｱ表ソ", -1, &rc, os::DT_NOCLIP, c.colour), 16);
    const uint32_t ca = c.colour >> 24;
    int bad = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t cov = ref.at(x, y);
        const uint32_t a = (cov * ca + 127) / 255;
        uint32_t want = c.background;
        if (a) {
          auto mix = [a](uint32_t s, uint32_t d) { return (s * a + d * (255 - a) + 127) / 255; };
          // The alpha lies over the old one: a + old x (1 - a).
          want = (a + ((c.background >> 24) * (255 - a) + 127) / 255) << 24;
          for (int sh : {16, 8, 0}) want |= mix((c.colour >> sh) & 255, (c.background >> sh) & 255) << sh;
        }
        if (buf.at(x, y) != want && bad++ < 5)
          ADD_FAILURE() << "(" << x << "," << y << ") got " << std::hex << buf.at(x, y) << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST(platform_Font, D3DXDrawTextLinesRectanglesAndCounts) {
  RequireGothic();
  auto f = MakeFont("ＭＳ ゴシック", -16, os::GlyphMode::Antialiased);
  const int lh = f->Metrics().tmHeight;  // 17

  // DT_CALCRECT measures without drawing: the widest line by the lines' height.
  Buffer32 buf(120, 60, 0, 0xFF000000);
  RECT rc{5, 7, 5, 7};
  EXPECT_EQ(os::DrawTextD3DX(buf.pb, *f, "表示\nA\n", -1, &rc, os::DT_CALCRECT, 0xFFFFFFFF), 3 * lh);
  EXPECT_EQ(rc.left, 5);
  EXPECT_EQ(rc.right, 5 + 32);
  EXPECT_EQ(rc.bottom, 7 + 3 * lh);
  for (uint32_t p : buf.px) ASSERT_EQ(p, 0u);
  os::PixelBuffer none;
  EXPECT_EQ(os::DrawTextD3DX(none, *f, "", -1, &rc, os::DT_CALCRECT, 0xFFFFFFFF), 0);

  // The second line starts one cell height lower.
  rc = {0, 0, 0, 0};
  os::DrawTextD3DX(buf.pb, *f, "A\nB", -1, &rc, os::DT_NOCLIP, 0xFFFFFFFF);
  Buffer32 b2(120, 60, 0, 0xFF000000);
  RECT r2{0, lh, 0, lh};
  os::DrawTextD3DX(b2.pb, *f, "B", -1, &r2, os::DT_NOCLIP, 0xFFFFFFFF);
  os::DrawTextD3DX(b2.pb, *f, "A", -1, &rc, os::DT_NOCLIP, 0xFFFFFFFF);
  EXPECT_EQ(buf.px, b2.px);

  // A byte count draws only those bytes: "表示" cut after its first character.
  Buffer32 b3(120, 60, 0, 0xFF000000), b4(120, 60, 0, 0xFF000000);
  rc = {0, 0, 0, 0};
  os::DrawTextD3DX(b3.pb, *f, "表示", 2, &rc, os::DT_NOCLIP, 0xFFFFFFFF);
  os::DrawTextD3DX(b4.pb, *f, "表", -1, &rc, os::DT_NOCLIP, 0xFFFFFFFF);
  EXPECT_EQ(b3.px, b4.px);

  // Without DT_NOCLIP nothing lands outside the rectangle.
  Buffer32 b5(120, 60, 0, 0xFF000000);
  RECT clip{4, 4, 20, 12};
  os::DrawTextD3DX(b5.pb, *f, "表示ソフト", -1, &clip, 0, 0xFFFFFFFF);
  int inside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      bool in = x >= 4 && x < 20 && y >= 4 && y < 12;
      if (!in) {
        ASSERT_EQ(b5.at(x, y), 0u) << x << "," << y;
      }
      inside += in && b5.at(x, y) != 0;
    }
  EXPECT_GT(inside, 5);
}

// A line rendered once as an image (for a sprite texture) puts the same pixels
// as the line drawn directly, clipped alike.
TEST(platform_Font, RenderedLineDrawsAsTheLineDoes) {
  RequireGothic();
  for (os::GlyphMode mode : {os::GlyphMode::Mono, os::GlyphMode::Antialiased}) {
    auto f = MakeFont("ＭＳ ゴシック", 30, mode);
    const char* text = "表示ｹﾞｰﾑ Ag";
    os::TextImage img = f->RenderLine(text);
    EXPECT_EQ(img.advance, f->MeasureText(text).cx);
    EXPECT_LT(img.top + img.height, 30 + 2);  // the ink stays in the cell
    for (RECT clip : {RECT{0, 0, 300, 40}, RECT{30, 8, 70, 20}}) {
      Buffer32 a(300, 40, 0x10203040, 0xFF000000), b(300, 40, 0x10203040, 0xFF000000);
      f->DrawLine(a.pb, 4, 3, text, 200, 100, 50, 220, &clip);
      os::DrawTextImage(b.pb, 4, 3, img, 200, 100, 50, 220, &clip);
      EXPECT_EQ(a.px, b.px);
      int changed = 0;
      for (uint32_t p : a.px) changed += p != 0x10203040;
      EXPECT_GT(changed, 20);
    }
  }
}

TEST(platform_Font, FaceNamesMapToInstalledJapaneseFaces) {
  RequireGothic();
  const bool mincho = Exists(kMinchoFile);
  const bool pmincho = Exists(kPMinchoFile);
  struct Case {
    const char* face;
    uint8_t charSet;
    const char* file;
  } cases[] = {
      {"ＭＳ ゴシック", os::SHIFTJIS_CHARSET, kGothicFile},
      {"ＭＳ Ｐゴシック", os::SHIFTJIS_CHARSET, kPGothicFile},
      {"MS Gothic", os::SHIFTJIS_CHARSET, kGothicFile},
      {"MS PGothic", os::DEFAULT_CHARSET, kPGothicFile},
      {"MS UI Gothic", os::SHIFTJIS_CHARSET, kPGothicFile},
      {"メイリオ", os::SHIFTJIS_CHARSET, kPGothicFile},
      {"HGｺﾞｼｯｸE", os::SHIFTJIS_CHARSET, kGothicFile},
      {"ＭＳ 明朝", os::SHIFTJIS_CHARSET, mincho ? kMinchoFile : kGothicFile},
      {"ＭＳ Ｐ明朝", os::SHIFTJIS_CHARSET, pmincho ? kPMinchoFile : mincho ? kMinchoFile : kGothicFile},
      {"IPAPGothic", os::SHIFTJIS_CHARSET, kPGothicFile},  // an installed family stands as named
      {"No Such Face 123", os::SHIFTJIS_CHARSET, kGothicFile},
      {"", os::SHIFTJIS_CHARSET, kGothicFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    os::FontFileMatch m;
    ASSERT_TRUE(os::MatchFontFile(c.face, c.charSet, &m));
    EXPECT_TRUE(SameFile(m.path, c.file)) << m.path;
    EXPECT_EQ(m.path, std::filesystem::canonical(m.path).string());
  }
}

TEST(platform_Font, BoldIsOnePixelHeavier) {
  RequireGothic();
  auto regular = MakeFont("ＭＳ ゴシック", -16);
  auto bold = MakeFont("ＭＳ ゴシック", -16, os::GlyphMode::Mono, os::FW_BOLD);
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->Metrics().tmWeight, 700);
  EXPECT_EQ(bold->CharAdvance(U'A'), regular->CharAdvance(U'A') + 1);
  EXPECT_EQ(bold->MeasureText("表示").cx, 2 * 17);
  // Each row of the bold glyph is the regular row struck again one pixel right.
  os::TextImage r = regular->RenderLine("H"), b = bold->RenderLine("H");
  ASSERT_EQ(b.width, r.width + 1);
  ASSERT_EQ(b.height, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x <= r.width; ++x) {
      uint8_t a = x < r.width ? r.coverage[y * r.width + x] : 0;
      uint8_t c = x > 0 ? r.coverage[y * r.width + x - 1] : 0;
      EXPECT_EQ(b.coverage[y * b.width + x], std::max(a, c)) << x << "," << y;
    }
}

TEST(platform_Font, WidthSetsTheAverageCharacterWidth) {
  RequireGothic();
  auto f = MakeFont("ＭＳ ゴシック", -16, os::GlyphMode::Mono, os::FW_NORMAL, 4);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Metrics().tmAveCharWidth, 4);
  EXPECT_EQ(f->MeasureText("A表").cx, 4 + 8);
  EXPECT_EQ(f->Metrics().tmHeight, 17);  // the height is unchanged
}

// Damaged input draws what it can and never writes where it must not.
TEST(platform_Font, BadInputIsHarmless) {
  RequireGothic();
  // Sizes nobody can use are held to a sane range.
  for (int32_t h : {INT32_MIN, INT32_MAX, -100000}) {
    auto f = MakeFont("ＭＳ ゴシック", h);
    ASSERT_TRUE(f);
    EXPECT_GE(f->PixelsPerEm(), 1);
    EXPECT_LE(f->PixelsPerEm(), 1024);
  }
  auto f = MakeFont("ＭＳ ゴシック", 16);
  // A lone lead byte at the end, a lead byte before a line break, every byte
  // 0x10 to 0xFF: measured and drawn without a fault.
  std::string all;
  for (int b = 0x10; b <= 0xFF; ++b) all += (char)b;
  for (std::string s : {std::string("AB\x95"), std::string("\x81\nA"), all}) {
    Buffer32 buf(200, 20, 0);
    os::TextOut(buf.pb, *f, 0, 0, s, 0xFFFFFF);
    EXPECT_GT(f->MeasureText(s).cx, 0);
  }
  // Control characters take no room and draw nothing; a byte that is no
  // character draws the face's missing-glyph box.
  EXPECT_EQ(f->MeasureText("A\tB\r\x10").cx, f->MeasureText("AB").cx);
  Buffer32 blank(40, 20, 0);
  os::TextOut(blank.pb, *f, 0, 0, "\t\r\n\x1F\x7F", 0xFFFFFF);
  for (uint32_t p : blank.px) ASSERT_EQ(p, 0u);
  EXPECT_EQ(f->MeasureText("\x81").cx, f->CharAdvance(U'表'));

  // Buffers that cannot be drawn into are left alone.
  std::vector<uint32_t> px(16 * 16, 5);
  os::PixelBuffer pb = Describe(px.data(), 16, 16, 64, 32, 0xFF0000, 0xFF00, 0xFF);
  for (auto [pitch, bpp] : {std::pair{32, 32}, std::pair{64, 24}, std::pair{64, 0}}) {
    pb.pitch = pitch;
    pb.bpp = bpp;
    os::TextOut(pb, *f, 0, 0, "表表", 0xFFFFFF);
    for (uint32_t p : px) ASSERT_EQ(p, 5u);
  }
  pb.pixels = nullptr;
  pb.pitch = 64;
  pb.bpp = 32;
  os::TextOut(pb, *f, 0, 0, "表", 0xFFFFFF);
  RECT rc{0, 0, 0, 0};
  EXPECT_EQ(os::DrawTextD3DX(pb, *f, nullptr, -1, &rc, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(os::DrawTextD3DX(pb, *f, "A", -1, nullptr, 0, 0xFFFFFFFF), 0);
}

}  // namespace

namespace {

// Fonts may be made on the window thread while the drawing thread draws with
// another: one shared font and the face look-up are safe from two threads.
TEST(platform_Font, TwoThreadsShareAFontAndTheFaceLookUp) {
  RequireGothic();
  auto shared = MakeFont("ＭＳ ゴシック", 16);
  Buffer32 want(200, 20, 0);
  os::TextOut(want.pb, *shared, 0, 0, "表示ｹﾞｰﾑ Score", 0xFFFFFF);
  auto work = [&](const char* face, bool* ok) {
    *ok = true;
    for (int i = 0; i < 20; ++i) {
      auto own = MakeFont(face, 9 + i);
      Buffer32 got(200, 20, 0);
      os::TextOut(got.pb, *shared, 0, 0, "表示ｹﾞｰﾑ Score", 0xFFFFFF);
      *ok = *ok && own && got.px == want.px;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(work, "ＭＳ Ｐゴシック", &ok1), t2(work, "ＭＳ 明朝", &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
