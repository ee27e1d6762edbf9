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
