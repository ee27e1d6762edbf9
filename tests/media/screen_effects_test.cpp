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

TEST_F(media_ScreenEffects, SpinNarrowsAndTurnsOverWithTheCounter) {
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
      if (!inside) EXPECT_EQ(dst[i].peRed, 0xEE) << "entry " << i << " was written";
      if (inside) EXPECT_EQ(dst[i].peFlags, 1) << "entry " << i;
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
