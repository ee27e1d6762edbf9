// The screen-effect primitives against the pixels they must give, on both
// back-ends: strips, waves, turning cards, quarters and digit numbers drawn
// from small letter pictures, the palette blend and rotation, and the fades
// stepped to their end.
#include "media/screen_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "d3d_fixture.h"
#include "media/blit.h"

using namespace q4test;

namespace {

using Grid = std::vector<std::string>;

// The back-ends and depths the blit primitives run on.
struct Config {
  bool d3d;
  int bpp;
};
const Config kConfigs[] = {{false, 8}, {false, 16}, {false, 32}, {true, 16}, {true, 32}};
std::string Name(const Config& c) { return std::string(c.d3d ? "Direct3D " : "DirectDraw ") + std::to_string(c.bpp); }

// '.' is palette number 0 (the transparent value under Direct3D); letters
// are spaced so that their colours stay apart at 16 bits.
uint32_t PalOf(char c) { return c == '.' ? 0 : uint32_t(4 + 9 * (c - 'a')); }

}  // namespace

class media_ScreenEffects : public D3DDrawTest {
 protected:
  void OpenAs(const Config& c) {
    if (c.d3d)
      Open3D(c.bpp);
    else
      Open(c.bpp);
  }
  void Close() {
    for (DDSURFACEDATA& sd : table_) DDReleaseSurface(&sd);
    DDEnd();
  }
  // A render-target surface (plain under DirectDraw) drawn with the grid's
  // palette colours.
  DDSURFACEDATA* Make(int slot, const Grid& g) {
    DDSURFACEDATA* sd = &table_[slot];
    EXPECT_TRUE(DDCreateSurface(sd, int(g[0].size()), int(g.size()), 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    for (size_t y = 0; y < g.size(); ++y)
      for (size_t x = 0; x < g[y].size(); ++x) DDFillRect(sd, int(x), int(y), 1, 1, PalOf(g[y][x]));
    return sd;
  }
  static uint32_t Raw(DDSURFACEDATA* sd, int x, int y) {
    return lpDTCon ? TexPixel(sd, x, y) : Pixel(sd, x, y);
  }
  // The surface read back as letters; '?' for a value no letter gives.
  Grid Read(DDSURFACEDATA* sd) {
    if (probe_.empty()) {
      DDSURFACEDATA* p = &table_[3];
      EXPECT_TRUE(DDCreateSurface(p, 1, 1, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
      for (char c : std::string(".abcdefghijklmnopqrstuvwxyz")) {
        DDFillRect(p, 0, 0, 1, 1, PalOf(c));
        const uint32_t v = Raw(p, 0, 0);
        EXPECT_EQ(probe_.count(v), 0u) << "the letters' colours must differ: " << c;
        probe_[v] = c;
      }
    }
    Grid out(sd->nHeight, std::string(sd->nWidth, '?'));
    for (int y = 0; y < sd->nHeight; ++y)
      for (int x = 0; x < sd->nWidth; ++x) {
        auto it = probe_.find(Raw(sd, x, y));
        if (it != probe_.end()) out[y][x] = it->second;
      }
    return out;
  }
  // Runs `body` on every back-end and depth with fresh surfaces.
  template <class F>
  void ForEachConfig(F body) {
    for (const Config& c : kConfigs) {
      SCOPED_TRACE(Name(c));
      OpenAs(c);
      probe_.clear();
      body(c);
      Close();
    }
  }
  std::map<uint32_t, char> probe_;
};

TEST_F(media_ScreenEffects, StripesShiftAlternateStripsAndDropTheRest) {
  const Grid src = {"abcdefghij", "klmnopqrst"};
  struct Case {
    const char* what;
    int x, y, w, h, s, d, columns;
    Grid want;
  };
  const Case cases[] = {
      {"no strips: one plain copy", 1, 1, 10, 2, 0, 3, 1,
       {"............", ".abcdefghij.", ".klmnopqrst.", "............", "............", "............"}},
      {"columns of 4: odd up, even down, the last two columns left out", 1, 2, 10, 2, 4, 1, 1,
       {"............", ".....efgh...", ".....opqr...", ".abcd.......", ".klmn.......", "............"}},
      {"rows of 1 sideways", 1, 1, 10, 2, 1, 1, 0,
       {"............", "..abcdefghij", "klmnopqrst..", "............", "............", "............"}},
      {"clipped at the top and left edges", 0, 0, 10, 2, 4, 1, 1,
       {"....opqr....", "abcd........", "klmn........", "............", "............", "............"}},
  };
  ForEachConfig([&](const Config&) {
    DDSURFACEDATA* s = Make(0, src);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DDSURFACEDATA* dst = Make(1, Grid(6, std::string(12, '.')));
      DDStripeBlt(dst, c.x, c.y, c.w, c.h, c.s, c.d, s, 0, 0, 0, c.columns);
      EXPECT_EQ(Read(dst), c.want);
      DDReleaseSurface(dst);
    }
  });
}

TEST_F(media_ScreenEffects, WaveMovesStripsAlongASine) {
  const Grid src = {"abcd", "efgh"};
  struct Case {
    const char* what;
    int x, w, h, cycles;
    double amplitude;
    int phase, strip, columns;
    Grid want;
  };
  // One cycle over four columns: the strips take the angles 90, 180, 270 and
  // 360 degrees (the first strip is already one step in).
  const Case cases[] = {
      {"one-dot columns", 0, 4, 2, 1, 2.0, 0, 1, 1, {"..c.", "..g.", ".b.d", ".f.h", "a...", "e..."}},
      {"the phase is added before the cycles", 0, 4, 2, 1, 2.0, 90, 1, 1,
       {".b..", ".f..", "a.c.", "e.g.", "...d", "...h"}},
      {"strips of 3: the last one is cut to one column", 0, 4, 2, 1, 2.0, 0, 3, 1,
       {"abc.", "efg.", "...d", "...h", "....", "...."}},
      {"two cycles", 0, 4, 2, 2, 2.0, 0, 1, 1, {"....", "....", "abcd", "efgh", "....", "...."}},
      {"rows sideways", 1, 4, 2, 1, 1.0, 90, 1, 0, {"......", "......", "abcd..", "..efgh", "......", "......"}},
      {"no strip: nothing", 0, 4, 2, 1, 2.0, 0, 0, 1, {"....", "....", "....", "....", "....", "...."}},
      {"a negative strip: nothing", 0, 4, 2, 1, 2.0, 0, -1, 1, {"....", "....", "....", "....", "....", "...."}},
  };
  ForEachConfig([&](const Config&) {
    DDSURFACEDATA* s = Make(0, src);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DDSURFACEDATA* dst = Make(1, Grid(6, std::string(c.want[0].size(), '.')));
      DDWaveBlt(dst, c.x, 2, c.w, c.h, c.cycles, c.amplitude, c.phase, c.strip, s, 0, 0, 0, c.columns);
      EXPECT_EQ(Read(dst), c.want);
      DDReleaseSurface(dst);
    }
  });
}

TEST_F(media_ScreenEffects, SpinBltNarrowsAndTurnsOverWithTheCounter) {
  struct Case {
    int size, counter, mode;
    std::string want;  // along the narrowed side
  };
  const std::string ring = std::string(40, '.');
  auto band = [](int inset, char c) { return std::string(inset, '.') + std::string(40 - 2 * inset, c) + std::string(inset, '.'); };
  const Case cases[] = {
      {40, 0, 0, band(0, 'a')},   {40, 19, 0, band(19, 'a')}, {40, 20, 0, band(19, 'b')},
      {40, 39, 0, band(0, 'b')},  {40, 40, 0, band(0, 'b')},  {40, 60, 0, band(19, 'a')},
      {40, 19, 1, band(19, 'a')}, {40, 20, 1, band(19, 'b')}, {40, 60, 1, band(19, 'a')},
      {40, 5, 2, ring},  // no such mode: nothing
      // An odd size: half of 5 is 2, so the inset runs 0, 1, 1, 0.
      {5, 1, 0, ".aaa."}, {5, 2, 0, ".aaa."}, {5, 3, 0, "bbbbb"},
      // Counters below zero go on with the same pattern instead of widening
      // the picture past its rectangle.
      {40, -1, 0, band(0, 'a')}, {40, -20, 0, band(19, 'a')}, {40, -21, 0, band(19, 'b')},
      // One dot across cannot narrow; it still turns over.
      {1, 4, 0, "a"}, {1, 5, 0, "b"},
  };
  ForEachConfig([&](const Config&) {
    DDSURFACEDATA* a = Make(0, {"aa", "aa"});
    DDSURFACEDATA* b = Make(2, {"....", ".bb.", ".bb."});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "size " << c.size << " counter " << c.counter << " mode " << c.mode);
      const bool down = c.mode == 1;
      DDSURFACEDATA* dst = Make(1, down ? Grid(c.size, ".") : Grid{std::string(c.size, '.')});
      DDSpinBlt(dst, 0, 0, down ? 1 : c.size, down ? c.size : 1, a, 0, 0, b, 1, 1, 2, 2, 0, c.counter, c.mode);
      std::string got;
      for (const std::string& row : Read(dst)) got += row;
      EXPECT_EQ(got, c.want);
      DDReleaseSurface(dst);
    }
  });
}

TEST_F(media_ScreenEffects, QuartersFlyApartAndDropAnOddEdge) {
  const Grid src = {"abcd", "efgh", "ijkl", "mnop"};
  struct Case {
    const char* what;
    int x, y, w, h, d;
    Grid want;
  };
  const Case cases[] = {
      {"pushed out by one", 2, 2, 4, 4, 1,
       {"........", ".ab..cd.", ".ef..gh.", "........", "........", ".ij..kl.", ".mn..op.", "........"}},
      {"in place", 2, 2, 4, 4, 0,
       {"........", "........", "..abcd..", "..efgh..", "..ijkl..", "..mnop..", "........", "........"}},
      {"odd sizes leave out the last column and row", 0, 0, 3, 3, 0,
       {"ab......", "ef......", "........", "........", "........", "........", "........", "........"}},
      {"clipped at every edge", 2, 2, 4, 4, 3,
       {"f......g", "........", "........", "........", "........", "........", "........", "j......k"}},
  };
  ForEachConfig([&](const Config&) {
    DDSURFACEDATA* s = Make(0, src);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DDSURFACEDATA* dst = Make(1, Grid(8, std::string(8, '.')));
      DDQuarterBlt(dst, c.x, c.y, c.w, c.h, s, 0, 0, c.d, 0);
      EXPECT_EQ(Read(dst), c.want);
      DDReleaseSurface(dst);
    }
  });
}

TEST_F(media_ScreenEffects, NumbersFromTheDigitStrip) {
  struct Case {
    int x, value, places, centre;
    std::string want;
  };
  const Case cases[] = {
      {0, 7, 3, 1, "..hh........"},          // two missing cells, halved
      {0, 7, 3, 0, "....hh......"},          // two missing cells
      {0, 7, 2, 1, ".hh........."},          // one missing cell, halved
      {0, 1234, 3, 1, "bbccddee...."},       // more digits than places: from x
      {0, 0, 1, 0, "aa.........."},          // zero is one digit
      {0, 0, 0, 0, "aa.........."},
      {8, 1234, 0, 0, "........bbcc"},       // cut at the right edge
      {-4, 1234, 0, 0, "ddee........"},      // and at the left
      {0, 2147483647, 0, 0, "ccbbeehheeii"}, // ten digits
      {0, -5, 1, 0, "ff.........."},         // the magnitude of a negative value
      {0, INT32_MIN, 0, 0, "ccbbeehheeii"},
  };
  ForEachConfig([&](const Config&) {
    DDSURFACEDATA* strip = Make(0, {"..........................", "..aabbccddeeffgghhiijj...."});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "value " << c.value << " places " << c.places << " centre " << c.centre);
      DDSURFACEDATA* dst = Make(1, Grid{std::string(12, '.')});
      DDBltNumber(dst, c.x, 0, 2, 1, strip, 2, 1, 0, c.value, c.places, c.centre);
      EXPECT_EQ(Read(dst)[0], c.want);
      DDReleaseSurface(dst);
    }
  });
}

namespace {

// A palette whose entry i is (i, 255 - i, i / 2) with flags 0.
void Ramp(PALETTEENTRY* pal) {
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
}

bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sets the drawing depth for one test.
class DepthAs {
 public:
  explicit DepthAs(int bpp) : saved_(g_DDBpp) { g_DDBpp = bpp; }
  ~DepthAs() { g_DDBpp = saved_; }

 private:
  int32_t saved_;
};

}  // namespace

TEST(media_PalBlendColor, BlendsTheRangeTowardTheColourAndMarksIt) {
  PALETTEENTRY src[256];
  Ramp(src);
  src[200] = PALETTEENTRY{200, 100, 0, 7};
  struct Case {
    const char* what;
    int first, last, a;
    BYTE r, g, b;
    PALETTEENTRY want200;
    int touchedFirst, touchedLast;
  };
  const Case cases[] = {
      {"a = 256 keeps the colour", 190, 210, 256, 255, 255, 255, {200, 100, 0, 1}, 190, 210},
      {"a = 0 gives the target", 190, 210, 0, 10, 20, 30, {10, 20, 30, 1}, 190, 210},
      {"half way", 200, 200, 128, 255, 0, 255, {227, 50, 127, 1}, 200, 200},
      {"a above 256 keeps the colour", 200, 200, 300, 255, 255, 255, {200, 100, 0, 1}, 200, 200},
      {"a below 0 gives the target", 200, 200, -10, 1, 2, 3, {1, 2, 3, 1}, 200, 200},
      {"a range past both ends is kept inside the palette", -5, 300, 0, 9, 9, 9, {9, 9, 9, 1}, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PALETTEENTRY dst[256];
    std::memset(dst, 0xEE, sizeof dst);
    PalBlendColor(dst, c.first, c.last, c.a, c.r, c.g, c.b, src);
    EXPECT_TRUE(Same(dst[200], c.want200)) << int(dst[200].peRed) << "," << int(dst[200].peGreen) << ","
                                           << int(dst[200].peBlue) << "," << int(dst[200].peFlags);
    for (int i = 0; i < 256; ++i) {
      const bool inside = i >= c.touchedFirst && i <= c.touchedLast;
      if (inside) {
        EXPECT_EQ(dst[i].peFlags, 1) << "entry " << i;
      } else {
        EXPECT_EQ(dst[i].peRed, 0xEE) << "entry " << i << " was written";
      }
    }
  }
  // An empty range writes nothing; the source may be the destination.
  PALETTEENTRY dst[256];
  std::memset(dst, 0xEE, sizeof dst);
  PalBlendColor(dst, 10, 9, 0, 0, 0, 0, src);
  for (const PALETTEENTRY& e : dst) EXPECT_EQ(e.peRed, 0xEE);
  PALETTEENTRY self[256];
  Ramp(self);
  PalBlendColor(self, 100, 100, 128, 0, 0, 0, self);
  EXPECT_TRUE(Same(self[100], PALETTEENTRY{50, 77, 25, 1}));
}

TEST(media_PalRotate, RotatesTheRangeOfACopy) {
  PALETTEENTRY src[256];
  Ramp(src);
  struct Case {
    const char* what;
    int first, last, n, direction;
    std::vector<int> want;  // the red of entries 0..8
  };
  const Case cases[] = {
      {"direction 0: the last n to the front", 2, 6, 2, 0, {0, 1, 5, 6, 2, 3, 4, 7, 8}},
      {"direction 1: the first n to the end", 2, 6, 2, 1, {0, 1, 4, 5, 6, 2, 3, 7, 8}},
      {"the whole range round", 2, 6, 5, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"no move", 2, 6, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"another direction: the copy only", 2, 6, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"n past the range goes round", 2, 6, 7, 0, {0, 1, 5, 6, 2, 3, 4, 7, 8}},
      {"a negative n turns the other way", 2, 6, -2, 0, {0, 1, 4, 5, 6, 2, 3, 7, 8}},
      {"a range past both ends is kept inside the palette", -3, 1000, 1, 0, {255, 0, 1, 2, 3, 4, 5, 6, 7}},
      {"an empty range: the copy only", 6, 2, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (int bpp : {8, 16, 32}) {
    DepthAs depth(bpp);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << bpp << " bits");
      PALETTEENTRY dst[256];
      std::memset(dst, 0xEE, sizeof dst);
      PalRotate(dst, c.first, c.last, c.n, c.direction, src);
      std::vector<int> got;
      for (int i = 0; i < 9; ++i) got.push_back(dst[i].peRed);
      EXPECT_EQ(got, c.want);
      for (int i = 0; i < 256; ++i) EXPECT_EQ(dst[i].peGreen, 255 - dst[i].peRed) << "entries move whole";
      EXPECT_TRUE(Same(dst[255], c.first < 0 ? src[254] : src[255]));
    }
  }
  // In place.
  DepthAs depth(32);
  PALETTEENTRY self[256];
  Ramp(self);
  PalRotate(self, 0, 3, 1, 1, self);
  EXPECT_EQ(self[0].peRed, 1);
  EXPECT_EQ(self[3].peRed, 0);
}

TEST(media_PalRotate, DoesNothingAt24Bits) {
  DepthAs depth(24);
  PALETTEENTRY src[256], dst[256];
  Ramp(src);
  std::memset(dst, 0xEE, sizeof dst);
  PalRotate(dst, 0, 255, 3, 0, src);
  for (const PALETTEENTRY& e : dst) EXPECT_EQ(e.peRed, 0xEE);
}

// The fades as the scenes call them: the whole palette toward black, ten
// steps of 10 degrees.
class media_Fade : public D3DDrawTest {
 protected:
  using FadeFn = bool (*)(PALETTEENTRY*, int32_t, int32_t, BYTE, BYTE, BYTE, double, const PALETTEENTRY*, bool);
  static bool Out(BYTE r = 0, BYTE g = 0, BYTE b = 0) {
    return DDFadeOut(g_WorkPalette, 0, 255, r, g, b, 10.0, g_Palette, false);
  }
  static bool In(BYTE r = 0, BYTE g = 0, BYTE b = 0) {
    return DDFadeIn(g_WorkPalette, 0, 255, r, g, b, 10.0, g_Palette, false);
  }
  // Completed fades leave their phases at the start; a test that stopped
  // half way would not, so each test starts by completing both.
  void SetUp() override {
    DrawTest::SetUp();
    std::memcpy(g_WorkPalette, g_Palette, sizeof g_WorkPalette);
  }
  static void FreshPhases() {
    DDFadeOut(g_WorkPalette, 0, 255, 0, 0, 0, 10.0, g_Palette, true);
    DDFadeIn(g_WorkPalette, 0, 255, 0, 0, 0, 10.0, g_Palette, true);
    std::memcpy(g_WorkPalette, g_Palette, sizeof g_WorkPalette);
  }
  // The results of `step` called until it reports the end (at most 30 calls).
  template <class F>
  static std::vector<bool> ToEnd(F step) {
    std::vector<bool> results;
    while (results.size() < 30) {
      results.push_back(step());
      if (results.back()) break;
    }
    return results;
  }
  static std::vector<bool> NineThenEnd() {
    std::vector<bool> v(10, false);
    v.back() = true;
    return v;
  }
  // A raw pixel of a DirectDraw surface.
  static void SetDD(DDSURFACEDATA* sd, int x, int y, uint32_t v) {
    DDSURFACEDESC2 desc{};
    void* bits = nullptr;
    ASSERT_TRUE(DDLock(sd, &desc, &bits, g_DDBpp));
    uint8_t* row = static_cast<uint8_t*>(bits) + size_t(y) * desc.lPitch;
    if (g_DDBpp == 32)
      reinterpret_cast<uint32_t*>(row)[x] = v;
    else if (g_DDBpp == 16)
      reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
    else
      row[x] = uint8_t(v);
    DDUnlock(sd);
  }
};

TEST_F(media_Fade, DirectDraw32BlendsThePictureSavedAtTheStart) {
  Open(32);
  FreshPhases();
  SetDD(&BackBuffer, 0, 0, 0xABC86432);
  SetDD(&BackBuffer, 639, 479, 0x00FFFFFF);
  // The first step saves the screen and shows it unchanged.
  EXPECT_FALSE(Out());
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0xABC86432u);
  // What is drawn meanwhile does not matter: the saved picture is faded. At
  // 80 degrees the amount is 252 of 256; the fourth byte is the screen's.
  SetDD(&BackBuffer, 0, 0, 0x11000000);
  EXPECT_FALSE(Out());
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0x11C46231u);
  EXPECT_EQ(Pixel(&BackBuffer, 639, 479), 0x00FBFBFBu);
  const std::vector<bool> whole = NineThenEnd();
  EXPECT_EQ(ToEnd([] { return Out(); }), std::vector<bool>(whole.begin() + 2, whole.end()));
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0x11000000u);
  EXPECT_EQ(Pixel(&BackBuffer, 639, 479), 0u);

  // The next fade out starts afresh from the screen as it is now; this one
  // goes toward white.
  SetDD(&BackBuffer, 0, 0, 0x00102030);
  EXPECT_EQ(ToEnd([] { return Out(255, 255, 255); }), NineThenEnd());
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0x00FFFFFFu);

  // The fade in starts fully faded and ends at the picture it saved.
  SetDD(&BackBuffer, 0, 0, 0x00C86432);
  EXPECT_FALSE(In());
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0u);
  EXPECT_EQ(ToEnd([] { return In(); }), std::vector<bool>(whole.begin() + 1, whole.end()));
  EXPECT_EQ(Pixel(&BackBuffer, 0, 0), 0x00C86432u);
}

TEST_F(media_Fade, DirectDraw16BlendsEachField) {
  Open(16);
  FreshPhases();
  const PixelFormatWords& f = g_PixelFormat;
  const uint32_t full = uint32_t(f.nRMax) << f.nRShift | uint32_t(f.nGMax) << f.nGShift;
  SetDD(&BackBuffer, 5, 5, full);
  EXPECT_FALSE(Out());
  EXPECT_EQ(Pixel(&BackBuffer, 5, 5), full);
  // 255 x 252 / 256 = 251, back to the field rounded: 251 x max / 255 + 1/2.
  EXPECT_FALSE(Out());
  EXPECT_EQ(Pixel(&BackBuffer, 5, 5), uint32_t((251 * f.nRMax + 127) / 255) << f.nRShift |
                                          uint32_t((251 * f.nGMax + 127) / 255) << f.nGShift);
  ToEnd([] { return Out(); });
  EXPECT_EQ(Pixel(&BackBuffer, 5, 5), 0u);
  // The fade in toward blue starts at the full blue field.
  SetDD(&BackBuffer, 5, 5, full);
  EXPECT_FALSE(In(0, 0, 255));
  EXPECT_EQ(Pixel(&BackBuffer, 5, 5), uint32_t(f.nBMax) << f.nBShift);
  EXPECT_EQ(ToEnd([] { return In(0, 0, 255); }).size(), 9u);
  EXPECT_EQ(Pixel(&BackBuffer, 5, 5), full);
}

TEST_F(media_Fade, ResetJumpsToTheEnd) {
  for (int bpp : {16, 32}) {
    SCOPED_TRACE(bpp);
    Open(bpp);
    FreshPhases();
    // Full fields at 16 bits, which the blend's 8-bit round trip keeps.
    const PixelFormatWords& f = g_PixelFormat;
    const uint32_t pic = bpp == 32 ? 0x00C86432u : uint32_t(f.nRMax) << f.nRShift | uint32_t(f.nBMax) << f.nBShift;
    SetDD(&BackBuffer, 1, 1, pic);
    EXPECT_TRUE(DDFadeOut(g_WorkPalette, 0, 255, 0, 0, 0, 10.0, g_Palette, true));
    EXPECT_EQ(Pixel(&BackBuffer, 1, 1), 0u);
    // The next fade out begins again at the untouched picture.
    SetDD(&BackBuffer, 1, 1, pic);
    EXPECT_FALSE(Out());
    EXPECT_EQ(Pixel(&BackBuffer, 1, 1), pic);
    EXPECT_TRUE(DDFadeOut(g_WorkPalette, 0, 255, 0, 0, 0, 10.0, g_Palette, true));
    // Half way through a fade in, reset shows the picture saved when it began.
    SetDD(&BackBuffer, 1, 1, pic);
    EXPECT_FALSE(In());
    EXPECT_EQ(Pixel(&BackBuffer, 1, 1), 0u);
    SetDD(&BackBuffer, 1, 1, 0x1234);
    EXPECT_FALSE(In());
    EXPECT_TRUE(DDFadeIn(g_WorkPalette, 0, 255, 0, 0, 0, 10.0, g_Palette, true));
    EXPECT_EQ(Pixel(&BackBuffer, 1, 1), pic);
    DDEnd();
  }
}

TEST_F(media_Fade, DirectDraw8FadesThePaletteRange) {
  Open(8);
  FreshPhases();
  lpDDPal->SetEntries(0, 0, 256, g_Palette);
  SetDD(&BackBuffer, 2, 2, 20);
  auto out = [] { return DDFadeOut(g_WorkPalette, 16, 31, 0, 0, 0, 10.0, g_Palette, false); };
  EXPECT_FALSE(out());
  EXPECT_FALSE(out());
  // Entry 20 is (20, 235, 10); at 252 of 256.
  const PALETTEENTRY* shown = lpDDPal->Entries();
  EXPECT_TRUE(Same(g_WorkPalette[20], PALETTEENTRY{19, 231, 9, 1}));
  EXPECT_TRUE(Same(shown[20], g_WorkPalette[20]));
  EXPECT_EQ(ToEnd(out).size(), 8u);
  for (int i : {16, 20, 31}) EXPECT_TRUE(Same(shown[i], PALETTEENTRY{0, 0, 0, 1})) << i;
  for (int i : {15, 32}) EXPECT_TRUE(Same(shown[i], g_Palette[i])) << i;
  EXPECT_EQ(Pixel(&BackBuffer, 2, 2), 20u) << "pixels are not touched at 8 bits";
  // The fade in from black back to the loaded colours.
  auto in = [] { return DDFadeIn(g_WorkPalette, 16, 31, 0, 0, 0, 10.0, g_Palette, false); };
  EXPECT_EQ(ToEnd(in), NineThenEnd());
  EXPECT_TRUE(Same(shown[20], PALETTEENTRY{20, 235, 10, 1}));
  // A range past the palette's ends is kept inside it.
  EXPECT_TRUE(DDFadeOut(g_WorkPalette, -40, 900, 0, 0, 0, 10.0, g_Palette, true));
  EXPECT_TRUE(Same(shown[0], PALETTEENTRY{0, 0, 0, 1}));
  EXPECT_TRUE(Same(shown[255], PALETTEENTRY{0, 0, 0, 1}));
}

TEST_F(media_Fade, Direct3DDarkensTheWholeBackBuffer) {
  for (int bpp : {32, 16}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    Open3D(bpp);
    FreshPhases();
    D3DClear(&BackBuffer, 0xFFC86432);
    const uint32_t before = TexPixel(&BackBuffer, 0, 0);
    auto rgb = [&](uint32_t v) {
      if (bpp == 32) return std::vector<int>{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
      return std::vector<int>{int(v >> 11 & 31), int(v >> 5 & 63), int(v & 31)};
    };
    // The palette and colour arguments are not used: always toward black.
    EXPECT_FALSE(Out(255, 255, 255));
    EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), before);
    EXPECT_FALSE(Out(255, 255, 255));
    // At 80 degrees the quad's alpha is 255 - 251: a little darker.
    const std::vector<int> was = rgb(before), now = rgb(TexPixel(&BackBuffer, 0, 0));
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(now[k], was[k]);
      EXPECT_GE(now[k], was[k] * 251 / 255 - 1);
    }
    EXPECT_EQ(ToEnd([] { return Out(255, 255, 255); }).size(), 8u);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{320, 0}})
      EXPECT_EQ(rgb(TexPixel(&BackBuffer, x, y)), (std::vector<int>{0, 0, 0})) << x << "," << y;
    EXPECT_EQ(memcmp(g_WorkPalette, g_Palette, sizeof g_WorkPalette), 0) << "the palette is not used";

    // The fade in starts black and ends at the picture drawn under it.
    D3DClear(&BackBuffer, 0xFFC86432);
    EXPECT_FALSE(In());
    EXPECT_EQ(rgb(TexPixel(&BackBuffer, 0, 0)), (std::vector<int>{0, 0, 0}));
    D3DClear(&BackBuffer, 0xFFC86432);
    std::vector<bool> results = ToEnd([] {
      D3DClear(&BackBuffer, 0xFFC86432);
      return In();
    });
    EXPECT_EQ(results.size(), 9u);
    EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), before);
    DDEnd();
  }
}

TEST_F(media_Fade, Direct3DTargetFailureKeepsThePhase) {
  Open3D(32);
  FreshPhases();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Out());  // 90, 80, 70: now at 60
  DDSURFACEDATA* rest = lpDTCon->lpRestSD;
  lpDTCon->lpRestSD = nullptr;
  EXPECT_FALSE(Out());
  lpDTCon->lpRestSD = rest;
  // 60, 50, ..., 0: seven more calls, the failed one counted for nothing.
  EXPECT_EQ(ToEnd([] { return Out(); }), std::vector<bool>({false, false, false, false, false, false, true}));
}

TEST_F(media_Fade, Direct3DFadesTheVirtualBackBufferWhenOn) {
  Open3D(32);
  FreshPhases();
  D3DClear(&BackBuffer, 0xFF204080);
  D3DClear(&VirBackBuffer, 0xFFC86432);
  DDSetVirtualBack(1);
  EXPECT_EQ(ToEnd([] { return Out(); }), NineThenEnd());
  EXPECT_EQ(TexPixel(&VirBackBuffer, 10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(TexPixel(&BackBuffer, 10, 10) & 0xFFFFFF, 0x204080u);
  DDSetVirtualBack(0);
}

TEST_F(media_Fade, At24BitsCountsStepsAndChangesNoPixel) {
  // The display host has no 24-bit mode: a 32-bit layer told it runs at 24.
  Open(32);
  DepthAs depth(24);
  FreshPhases();
  DDFillRect(&BackBuffer, 0, 0, 640, 480, 40);
  const uint32_t before = Pixel(&BackBuffer, 3, 3);
  EXPECT_EQ(ToEnd([] { return Out(); }), NineThenEnd());
  EXPECT_EQ(Pixel(&BackBuffer, 3, 3), before);
  EXPECT_EQ(ToEnd([] { return In(); }), NineThenEnd());
  EXPECT_EQ(Pixel(&BackBuffer, 3, 3), before);
}

TEST_F(media_Fade, Direct3DBlitsAfterAFadeDrawAsBefore) {
  // The fade leaves its stage states set; the blits set their own.
  Open3D(32);
  FreshPhases();
  ASSERT_TRUE(DDCreateSurface(&table_[0], 2, 1, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  D3DClear(&table_[0], 0xFF336699);
  EXPECT_EQ(ToEnd([] { return Out(); }), NineThenEnd());
  DDBltFast(&BackBuffer, 4, 4, 2, 1, &table_[0], 0, 0, 0);
  EXPECT_EQ(TexPixel(&BackBuffer, 4, 4) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(TexPixel(&BackBuffer, 6, 4) & 0xFFFFFF, 0u);
}
