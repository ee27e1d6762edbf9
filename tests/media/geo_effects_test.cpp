// The rotated blit, the lens and the circle blit against the pixels their
// fixed-point and band rules give, at each depth and on both back-ends.
#include "media/geo_effects.h"

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "media/pixel_effects.h"

using namespace q4test;

class media_GeoEffects : public EffectTest {
 protected:
  // A w x h picture of distinct non-zero values that fit the depth.
  static Rows Numbered(int w, int h, uint32_t high = 0) {
    Rows px(h, std::vector<uint32_t>(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[y][x] = high | uint32_t(y * 16 + x + 1);
    return px;
  }
  // Checks that the dots of dst around (x, y) for which in(dx, dy) holds
  // show the Numbered source dot (srcX + dx, srcY + dy) and all others bg.
  template <class In>
  static void ExpectCopied(DDSURFACEDATA* dst, int x, int y, int srcX, int srcY, uint32_t high, uint32_t bg, In in) {
    for (int py = 0; py < dst->nHeight; ++py)
      for (int px = 0; px < dst->nWidth; ++px) {
        const int dx = px - x, dy = py - y;
        const uint32_t want = in(dx, dy) ? high | uint32_t((srcY + dy) * 16 + (srcX + dx) + 1) : bg;
        ASSERT_EQ(Get(dst, px, py), want) << px << "," << py;
      }
  }
  void OpenAt(int bpp, bool d3d) {
    if (d3d)
      Open3D(bpp);
    else
      Open(bpp);
  }
};

constexpr uint32_t kBg = 0xEE;

TEST_F(media_GeoEffects, RotateByZeroAndNinetyDegreesAtEachDepth) {
  for (int bpp : {8, 16, 32}) {
    SCOPED_TRACE(bpp);
    Open(bpp);
    g_dwTransColor = 0xFE;
    DDSURFACEDATA* src = Surf(0, Numbered(4, 2));
    DDSURFACEDATA* dst = Surf(1, 10, 10, kBg);
    // Angle 0 about the centre (2, 1): the rectangle at (5 - 2, 5 - 1).
    EXPECT_TRUE(DDBltRotate(dst, 5, 5, 4, 2, 2, 1, 0, src, 0, 0, 0));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool in = x >= 3 && x < 7 && y >= 4 && y < 6;
        ASSERT_EQ(Get(dst, x, y), in ? uint32_t((y - 4) * 16 + (x - 3) + 1) : kBg) << x << "," << y;
      }
    // Angle 90: sin 1024, cos 0; the place (5 + u, 5 + v) shows the source
    // dot (v + 2, 1 - u): two wide and four high.
    DDSURFACEDATA* turned = Surf(2, 10, 10, kBg);
    DDBltRotate(turned, 5, 5, 4, 2, 2, 1, 90, src, 0, 0, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const int u = x - 5, v = y - 5;
        const bool in = u >= 0 && u <= 1 && v >= -2 && v <= 1;
        ASSERT_EQ(Get(turned, x, y), in ? uint32_t((1 - u) * 16 + (v + 2) + 1) : kBg) << x << "," << y;
      }
    for (int i = 0; i < 3; ++i) DDReleaseSurface(&table_[i]);
    DDEnd();
  }
}

TEST_F(media_GeoEffects, RotateLeavesOutTheKeyAndClips) {
  Open(32);
  g_dwTransColor = 2;  // the second dot of the top row
  DDSURFACEDATA* src = Surf(0, Numbered(4, 2));
  DDSURFACEDATA* dst = Surf(1, 3, 3, kBg);
  // The pivot at the destination's corner: only the lower right quarter lands;
  // the source rectangle reaches past the source's right edge at srcX 1.
  DDBltRotate(dst, 0, 0, 4, 2, 2, 1, 0, src, 1, 0, 1);
  // Destination (0, 0) shows source column 1 + 2 = 3, row 1; (1, 0) column 4: outside.
  EXPECT_EQ(All(dst), (Rows{{0x14, kBg, kBg}, {kBg, kBg, kBg}, {kBg, kBg, kBg}}));
  // The pivot (2, 1) on (1, 1): source column c lands on x c - 1, so the
  // key dot (1, 0) would land on (0, 0) and is left out.
  DDSURFACEDATA* dst2 = Surf(2, 3, 3, kBg);
  DDBltRotate(dst2, 1, 1, 4, 2, 2, 1, 0, src, 0, 0, 1);
  EXPECT_EQ(All(dst2), (Rows{{kBg, 0x03, 0x04}, {0x12, 0x13, 0x14}, {kBg, kBg, kBg}}));
  // Without flags the key dot is copied like any other.
  DDBltRotate(dst2, 1, 1, 4, 2, 2, 1, 0, src, 0, 0, 0);
  EXPECT_EQ(Get(dst2, 0, 0), 2u);
  EXPECT_TRUE(DDBltRotate(nullptr, 0, 0, 4, 2, 2, 1, 0, src, 0, 0, 0));
}

TEST_F(media_GeoEffects, RotateOnDirect3D) {
  Open3D(32);
  g_dwTransColor = 0;
  // The quad path with angle 0 puts the pivot on (x, y).
  DDSURFACEDATA* src = Surf(0, Numbered(4, 2, 0xFF000000));
  DDSURFACEDATA* dst = Surf(1, 8, 8, 0xFF0000EE);
  DDBltRotate(dst, 4, 4, 4, 2, 2, 1, 0, src, 0, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
      ASSERT_EQ(Get(dst, x, y), in ? 0xFF000000u | uint32_t((y - 3) * 16 + (x - 2) + 1) : 0xFF0000EEu) << x << "," << y;
    }
  // A system-memory source: the pixel path, values copied unchanged.
  DDSURFACEDATA* sys = Surf(2, Numbered(4, 2, 0x7F000000), DTMEMORYTYPE_SYSTEM);
  DDSURFACEDATA* out = Surf(3, 8, 8, 0);
  DDBltRotate(out, 4, 4, 4, 2, 2, 1, 90, sys, 0, 0, 0);
  EXPECT_EQ(Get(out, 4, 2), 0x7F000000u | (1 * 16 + 0 + 1));  // u 0, v -2: source (0, 1)
  EXPECT_EQ(Get(out, 5, 5), 0x7F000000u | (0 * 16 + 3 + 1));  // u 1, v 1: source (3, 0)
}

TEST_F(media_GeoEffects, LensWithLevelZeroShowsTheCentre) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, Numbered(9, 9));
  DDSURFACEDATA* dst = Surf(1, 9, 9, kBg);
  DDWarpBlt(dst, 4, 4, 2, 0, src, 4, 4, 0, 0);
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      const int d2 = dx * dx + dy * dy;
      uint32_t want = kBg;
      if (d2 == 4)
        want = uint32_t((4 + dy) * 16 + (4 + dx) + 1);  // on the rim: its own dot
      else if (d2 < 4)
        want = 4 * 16 + 4 + 1;
      ASSERT_EQ(Get(dst, 4 + dx, 4 + dy), want) << dx << "," << dy;
    }
}

TEST_F(media_GeoEffects, LensOffsetsAndLimits) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, Numbered(9, 9));
  DDSURFACEDATA* dst = Surf(1, 9, 9, kBg);
  // r 3, level 4: R = 5. Row 0: dx * 4 / sqrt(25 - dx^2) + 0.5, truncated
  // toward zero: -3 -> -2, -2 -> -1, -1 -> 0, 0, 1, 2, 3.
  DDWarpBlt(dst, 4, 4, 3, 4, src, 4, 4, 0, 0);
  const int offsets[7] = {-2, -1, 0, 0, 1, 2, 3};
  for (int dx = -3; dx <= 3; ++dx) EXPECT_EQ(Get(dst, 4 + dx, 4), uint32_t(4 * 16 + 4 + offsets[dx + 3] + 1)) << dx;
  EXPECT_EQ(Get(dst, 7, 7), kBg) << "outside the disc";
  // (2, 2): sqrt(17) -> 8 / 4.12 + 0.5 = 2.44 -> 2 each way.
  EXPECT_EQ(Get(dst, 6, 6), uint32_t(6 * 16 + 6 + 1));

  // r 0: R = level, nothing; negative arguments, nothing.
  DDSURFACEDATA* untouched = Surf(2, 9, 9, kBg);
  DDWarpBlt(untouched, 4, 4, 0, 5, src, 4, 4, 0, 0);
  DDWarpBlt(untouched, 4, 4, -1, 5, src, 4, 4, 0, 0);
  DDWarpBlt(untouched, 4, 4, 3, -1, src, 4, 4, 0, 0);
  EXPECT_EQ(All(untouched), Rows(9, std::vector<uint32_t>(9, kBg)));

  // Near the edges: samples outside the source and places outside the
  // destination are left; the key colour is never copied.
  Set(src, 0, 0, 0x00FF00FF);
  DDSURFACEDATA* edge = Surf(3, 3, 3, kBg);
  DDWarpBlt(edge, 0, 0, 2, 0, src, 0, 0, 0, 0);
  // Level 0: the centre (the key) everywhere but the rim dots (2, 0) and (0, 2).
  EXPECT_EQ(All(edge), (Rows{{kBg, kBg, 3}, {kBg, kBg, kBg}, {0x21, kBg, kBg}}));
}

TEST_F(media_GeoEffects, LensClearsOnDirect3DThirtyTwoBits) {
  Open3D(32);
  DDSURFACEDATA* src = Surf(0, Numbered(5, 5, 0xFF000000));
  Set(src, 2, 2, 0x00123456);  // alpha 0: transparent
  DDSURFACEDATA* dst = Surf(1, 5, 5, 0xFF0000EE);
  DDWarpBlt(dst, 2, 2, 1, 0, src, 2, 2, 0, 1);
  // r 1, level 0: the corners of the square lie outside the disc and are
  // cleared; the centre samples a transparent dot and is cleared; the rim
  // dots show themselves.
  const uint32_t B = 0xFF0000EE;
  EXPECT_EQ(All(dst), (Rows{{B, B, B, B, B},
                            {B, 0, 0xFF000000u | 0x13, 0, B},
                            {B, 0xFF000000u | 0x22, 0, 0xFF000000u | 0x24, B},
                            {B, 0, 0xFF000000u | 0x33, 0, B},
                            {B, B, B, B, B}}));
}

TEST_F(media_GeoEffects, CircleBandsOfOneRow) {
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OpenAt(32, d3d);
    const uint32_t high = d3d ? 0xFF000000u : 0, bg = high | kBg;
    DDSURFACEDATA* src = Surf(0, Numbered(12, 12, high));
    // r 1: two bands of width 0 -- nothing.
    DDSURFACEDATA* none = Surf(1, 12, 12, bg);
    DDCircleBlt(none, 6, 6, 100, 100, 1, 1, src, 6, 6, 0);
    EXPECT_EQ(All(none), Rows(12, std::vector<uint32_t>(12, bg)));
    // r 3: rows 2 .. -2 half 2 (the middle row's 3 cut to 2), row -3 width 0.
    DDSURFACEDATA* dst = Surf(2, 12, 12, bg);
    DDCircleBlt(dst, 5, 5, 100, 100, 3, 1, src, 6, 6, 0);
    ExpectCopied(dst, 5, 5, 6, 6, high, bg, [](int dx, int dy) { return dy >= -2 && dy <= 2 && dx >= -2 && dx < 2; });
    // limX 1 cuts the columns to [5, 7); limY 1 keeps rows 0 and -1.
    DDSURFACEDATA* lim = Surf(3, 12, 12, bg);
    DDCircleBlt(lim, 5, 5, 1, 1, 3, 1, src, 6, 6, 0);
    ExpectCopied(lim, 5, 5, 6, 6, high, bg, [](int dx, int dy) { return (dy == 0 || dy == -1) && dx >= -1 && dx < 1; });
    for (int i = 0; i < 4; ++i) DDReleaseSurface(&table_[i]);
    DDEnd();
  }
}

TEST_F(media_GeoEffects, CircleClipsAtTheSourceLeftEdge) {
  Open(32);
  DDSURFACEDATA* src = Surf(0, Numbered(4, 7));
  DDSURFACEDATA* dst = Surf(1, 8, 8, kBg);
  // srcX 1, limX 5: columns from max(-4, 0) = 0 to min(6, 4) = 4. A band
  // from -1 four wide becomes three wide from 0, drawn one dot further right.
  DDCircleBlt(dst, 4, 4, 5, 100, 3, 1, src, 1, 3, 0);
  ExpectCopied(dst, 4, 4, 1, 3, 0, kBg, [](int dx, int dy) { return dy >= -2 && dy <= 2 && dx >= -1 && dx < 2; });
}

TEST_F(media_GeoEffects, CircleBandsOfSeveralRowsMoveInsideTheLimits) {
  Open(32);
  DDSURFACEDATA* src = Surf(0, Numbered(12, 12));
  DDSURFACEDATA* dst = Surf(1, 12, 12, kBg);
  // r 4, n 2, limY 3: the band at 2 is moved up to 1..2, then 0..1 and
  // -2..-1; the band at -4 is moved down to -3..-2. Each half width is 3.
  DDCircleBlt(dst, 6, 6, 100, 3, 4, 2, src, 6, 6, 0);
  ExpectCopied(dst, 6, 6, 6, 6, 0, kBg, [](int dx, int dy) { return dy >= -3 && dy <= 2 && dx >= -3 && dx < 3; });
}

TEST_F(media_GeoEffects, HugeRectangleRotatesOnlyWhatLands) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, Numbered(2, 2));
  DDSURFACEDATA* dst = Surf(1, 3, 3, kBg);
  const int32_t big = 1 << 30;
  EXPECT_TRUE(DDBltRotate(dst, 0, 0, big, big, 0, 0, 0, src, 0, 0, 0));
  EXPECT_EQ(All(dst), (Rows{{0x01, 0x02, kBg}, {0x11, 0x12, kBg}, {kBg, kBg, kBg}}));
  // r = level = 2^30: R = 2^30 * sqrt 2, so the offsets of -1, 0, 1 are
  // truncate(-0.71 + 0.5) = 0, 0 and truncate(0.71 + 0.5) = 1.
  DDWarpBlt(dst, 1, 1, big, big, src, 0, 0, 0, 0);
  EXPECT_EQ(All(dst), (Rows{{0x01, 0x01, 0x02}, {0x01, 0x01, 0x02}, {0x11, 0x11, 0x12}}));
}

TEST_F(media_GeoEffects, RotateQuadByNinetyDegrees) {
  Open3D(32);
  DDSURFACEDATA* src = Surf(0, Numbered(4, 2, 0xFF000000));
  DDSURFACEDATA* dst = Surf(1, 10, 10, 0xFF0000EE);
  DDBltRotate(dst, 5, 5, 4, 2, 2, 1, 90, src, 0, 0, 0);
  // The quad's corners turn about the pivot's corner point: (-2..2, -1..1)
  // becomes (-1..1, -2..2), the dots x 4..5 and y 3..6. The dot (5 + u,
  // 5 + v) shows the source dot (v + 2, -u). (The pixel path turns dot
  // centres about the pivot dot and lands one dot further right.)
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int u = x - 5, v = y - 5;
      const bool in = u >= -1 && u <= 0 && v >= -2 && v <= 1;
      ASSERT_EQ(Get(dst, x, y), in ? 0xFF000000u | uint32_t(-u * 16 + (v + 2) + 1) : 0xFF0000EEu) << x << "," << y;
    }
}

TEST_F(media_GeoEffects, LensAtSixteenBitsIntoTheFullScreenBackBuffer) {
  Open3D(16);
  // Transparent is bits 15 and 13 clear: the centre 0x1000 is, the lower
  // dot (alpha 0, red 31) is not.
  const uint32_t T = 0x1000;
  DDSURFACEDATA* src = Surf(0, {{0, Argb1555F(1, 31, 0, 0), 0},
                                {Argb1555F(1, 0, 31, 0), T, Argb1555F(1, 0, 0, 31)},
                                {0, Argb1555F(0, 31, 31, 31), 0}},
                            DTMEMORYTYPE_SYSTEM);
  for (uint32_t flags : {1u, 0u}) {
    SCOPED_TRACE(flags);
    for (int y = 3; y <= 7; ++y)
      for (int x = 3; x <= 7; ++x) Set(&BackBuffer, x, y, 0x5555);
    DDWarpBlt(&BackBuffer, 5, 5, 1, 0, src, 1, 1, flags, 1);
    // Level 0: the centre shows the source centre, the rim dots themselves,
    // in the back buffer's layout (green one bit wider); clear is not used.
    const uint32_t centre = flags ? 0x5555 : Rgb565(4, 0, 0);
    EXPECT_EQ((Rows{{TexPixel(&BackBuffer, 4, 4), TexPixel(&BackBuffer, 5, 4), TexPixel(&BackBuffer, 6, 4)},
                    {TexPixel(&BackBuffer, 4, 5), TexPixel(&BackBuffer, 5, 5), TexPixel(&BackBuffer, 6, 5)},
                    {TexPixel(&BackBuffer, 4, 6), TexPixel(&BackBuffer, 5, 6), TexPixel(&BackBuffer, 6, 6)}}),
              (Rows{{0x5555, Rgb565(31, 0, 0), 0x5555},
                    {Rgb565(0, 62, 0), centre, Rgb565(0, 0, 31)},
                    {0x5555, Rgb565(31, 62, 31), 0x5555}}));
  }
}
