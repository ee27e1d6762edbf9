// The blending and filter effects against pixels worked out by hand from
// their formulas, at each depth and on both back-ends.
#include "media/pixel_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect_fixture.h"
#include "media/draw_d3d.h"

using namespace q4test;

class media_PixelEffects : public EffectTest {};

TEST_F(media_PixelEffects, HalfBlendAt32BitsDirectDraw) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  // Source row: white, the key, a colour; the destination: black, the key, a colour.
  DDSURFACEDATA* src = Surf(0, {{0x00FFFFFF, 0x00FF00FF, 0x00204060}});
  for (int alpha : {0, 128, 255}) {
    SCOPED_TRACE(alpha);
    DDSURFACEDATA* dst = Surf(1, {{0x55000000, 0x00FF00FF, 0x7F6040A0}});
    EXPECT_EQ(DDBltAlpha(dst, 0, 0, 3, 1, src, 0, 0, 1, g_BlendTable, alpha), 1);
    // Halves keep the fourth byte; a keyed source is left out.
    EXPECT_EQ(All(dst), (Rows{{0x557F7F7F, 0x00FF00FF, 0x7F404080}}));
    DDReleaseSurface(dst);
  }
  // Without flags the keyed source mixes; onto a keyed destination the source is copied.
  DDSURFACEDATA* dst = Surf(1, {{0x00FF00FF, 0x00000000, 0x00000000}});
  DDBltHalfAlpha(dst, 0, 0, 3, 1, src, 0, 0, 0, g_BlendTable);
  EXPECT_EQ(All(dst), (Rows{{0x00FFFFFF, 0x007F007F, 0x00102030}}));
}

TEST_F(media_PixelEffects, HalfBlendAt16And8BitsDirectDraw) {
  Open(16);
  g_dwTransColor = Rgb565(31, 0, 31);
  // (31,63,0) with (0,0,31): 8-bit (255,255,0) and (0,0,255) give 127 each;
  // back to fields 127 * 31 / 255 = 15, 127 * 63 / 255 = 31.
  DDSURFACEDATA* src = Surf(0, {{Rgb565(31, 63, 0), Rgb565(10, 20, 30)}});
  DDSURFACEDATA* dst = Surf(1, {{Rgb565(0, 0, 31), Rgb565(31, 0, 31)}});
  DDBltAlpha(dst, 0, 0, 2, 1, src, 0, 0, 1, g_BlendTable, 0);
  EXPECT_EQ(All(dst), (Rows{{Rgb565(15, 31, 15), Rgb565(10, 20, 30)}}));
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);

  Open(8);
  // A table fixture: the "half" of s and d is their mean.
  std::vector<uint8_t> table(65536);
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) table[s + 256 * d] = uint8_t((s + d) / 2);
  src = Surf(0, {{0, 10, 30, 7}});
  dst = Surf(1, {{50, 50, 0, 11}});
  EXPECT_EQ(DDBltAlpha(dst, 0, 0, 4, 1, src, 0, 0, 1, table.data(), 77), 1);
  // Number 0 stands for transparent on both sides.
  EXPECT_EQ(All(dst), (Rows{{50, 30, 30, 9}}));
}

TEST_F(media_PixelEffects, BlendsClipAtEverySurfaceEdge) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, 2, 2, 0x00FEFEFE);
  DDSURFACEDATA* dst = Surf(1, 3, 3, 0);
  // The rectangle runs off the destination's left and top and off the source's right.
  DDBltAlpha(dst, -1, -1, 3, 3, src, 0, 0, 0, g_BlendTable, 0);
  EXPECT_EQ(All(dst), (Rows{{0x7F7F7F, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  DDBltBlend(dst, 2, 2, 4, 4, src, 1, 1, 0, g_WorkPalette, g_BlendTable, 0, 1);
  EXPECT_EQ(Get(dst, 2, 2) & 0xFFFFFF, 0x7F7F7Fu);  // g_WorkPalette[0] is black
  EXPECT_EQ(DDBltAlpha(dst, 0, 0, 3, 3, src, -5, -5, 0, g_BlendTable, 0), 1);
}

TEST_F(media_PixelEffects, BlendTowardAColourBySteps) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  PALETTEENTRY pal[256] = {};
  pal[3] = PALETTEENTRY{0, 0, 0, 0};        // black
  pal[4] = PALETTEENTRY{200, 100, 40, 0};  // r, g, b
  DDSURFACEDATA* src = Surf(0, {{0x00FFFFFF, 0x00FF00FF}});
  struct Case {
    int colour, steps;
    uint32_t want;
  } cases[] = {
      {3, 1, 0x337F7F7F},  // white toward black, once: 127
      {3, 2, 0x333F3F3F},
      {4, 1, 0x33E3B193},  // r (255+200)/2, g (255+100)/2, b (255+40)/2
      {4, 3, 0x33CE7742},  // r 227,213,206; g 177,138,119; b 147,93,66
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour << " steps " << c.steps);
    DDSURFACEDATA* dst = Surf(1, 2, 1, 0x33000000);
    EXPECT_EQ(DDBltBlend(dst, 0, 0, 2, 1, src, 0, 0, 1, pal, g_BlendTable, c.colour, c.steps), 1);
    EXPECT_EQ(All(dst), (Rows{{c.want, 0x33000000}}));
    DDReleaseSurface(dst);
  }
  DDSURFACEDATA* dst = Surf(1, 2, 1, 0x33000000);
  DDBltBlend(dst, 0, 0, 2, 1, src, 0, 0, 1, pal, g_BlendTable, 3, 0);
  EXPECT_EQ(All(dst), (Rows{{0x33000000, 0x33000000}})) << "steps 0 draws nothing";
  DDBltBlend(dst, 0, 0, 2, 1, src, 0, 0, 1, pal, g_BlendTable, 256, 1);
  EXPECT_EQ(All(dst), (Rows{{0x33000000, 0x33000000}})) << "no palette number 256";
}

TEST_F(media_PixelEffects, BlendTowardAColourAt16And8Bits) {
  Open(16);
  g_dwTransColor = Rgb565(31, 0, 31);
  // At 16 bits the palette holds raw fields: (0, 63, 0) is pure green.
  PALETTEENTRY pal[256] = {};
  pal[1] = PALETTEENTRY{0, 63, 0, 0};
  DDSURFACEDATA* src = Surf(0, {{Rgb565(31, 0, 0)}});
  DDSURFACEDATA* dst = Surf(1, 1, 1, 0);
  DDBltBlend(dst, 0, 0, 1, 1, src, 0, 0, 0, pal, g_BlendTable, 1, 1);
  // 8-bit (255, 0, 0) and (0, 255, 0) -> (127, 127, 0) -> fields (15, 31, 0).
  EXPECT_EQ(Get(dst, 0, 0), Rgb565(15, 31, 0));
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);

  Open(8);
  std::vector<uint8_t> table(65536);
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 256; ++c) table[c + 256 * v] = uint8_t(v + 1);  // each step adds one
  src = Surf(0, {{10, 20}});
  dst = Surf(1, 2, 1, 99);
  DDBltBlend(dst, 0, 0, 2, 1, src, 0, 0, 0, g_WorkPalette, table.data(), 5, 3);
  EXPECT_EQ(All(dst), (Rows{{13, 23}}));
}

TEST_F(media_PixelEffects, BlurAveragesTheWindowBeforeEachPixel) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  // Blue channel only: 10 20 / 30 40.
  DDSURFACEDATA* src = Surf(0, {{10, 20}, {30, 40}});
  DDSURFACEDATA* dst = Surf(1, 2, 2, 0x77000000);
  EXPECT_TRUE(DDBlurSurface(dst, 0, 0, 2, 2, 1, 1, src, 0, 0, 0));
  // (0,0) alone; (1,0) of 10, 20; (0,1) of 10, 30; (1,1) of all four = 25.
  EXPECT_EQ(All(dst), (Rows{{0x7700000A, 0x7700000F}, {0x77000014, 0x77000019}}));

  // rx = 2: the window of each dot runs from two before it to one after it.
  DDSURFACEDATA* row = Surf(2, {{4, 8, 12, 16}});
  DDSURFACEDATA* out = Surf(3, 4, 1, 0);
  DDBlurSurface(out, 0, 0, 4, 1, 2, 1, row, 0, 0, 0);
  EXPECT_EQ(All(out), (Rows{{6, 8, 10, 12}}));

  // A transparent centre leaves its pixel; transparent samples are left out.
  DDSURFACEDATA* keyed = Surf(0, {{0x00FF00FF, 0x00000020}, {0x00000010, 0x00000030}});
  DDSURFACEDATA* dst2 = Surf(1, 2, 2, 0x55);
  DDBlurSurface(dst2, 0, 0, 2, 2, 1, 1, keyed, 0, 0, 1);
  EXPECT_EQ(All(dst2), (Rows{{0x55, 0x20}, {0x10, 0x20}}));
  // Nothing for rx or ry 0.
  DDBlurSurface(dst2, 0, 0, 2, 2, 0, 1, src, 0, 0, 0);
  EXPECT_EQ(Get(dst2, 1, 1), 0x20u);
}

TEST_F(media_PixelEffects, BlurAt16BitsAndRefusedAt8) {
  Open(16);
  DDSURFACEDATA* src = Surf(0, {{Rgb565(2, 10, 1), Rgb565(5, 21, 4)}});
  DDSURFACEDATA* dst = Surf(1, 2, 1, 0);
  DDBlurSurface(dst, 0, 0, 2, 1, 1, 1, src, 0, 0, 0);
  // The raw fields are averaged: (2+5)/2, (10+21)/2, (1+4)/2.
  EXPECT_EQ(All(dst), (Rows{{Rgb565(2, 10, 1), Rgb565(3, 15, 2)}}));
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);
  Open(8);
  src = Surf(0, {{1, 2}});
  dst = Surf(1, 2, 1, 9);
  EXPECT_TRUE(DDBlurSurface(dst, 0, 0, 2, 1, 1, 1, src, 0, 0, 0));
  EXPECT_EQ(All(dst), (Rows{{9, 9}}));
  EXPECT_NE(Trace().find("8ビットぼかしは不可能！"), std::string::npos);
}

// 20 x 20 with blue = column and green = row.
static Rows Gradient(bool d3d) {
  Rows px(20, std::vector<uint32_t>(20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) px[y][x] = (d3d ? 0xFF000000u : 0u) | uint32_t(y) << 8 | uint32_t(x);
  return px;
}

TEST_F(media_PixelEffects, MosaicAveragesUnderDirectDrawAndTakesTheCornerUnderDirect3D) {
  // Blocks of 8, 8 and 4 dots each way: starts 0, 8, 16.
  auto block = [](int v) { return v < 8 ? 0 : v < 16 ? 8 : 16; };
  for (bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    OpenOn(d3d, 32);
    DDSURFACEDATA* src = Surf(0, Gradient(d3d));
    DDSURFACEDATA* dst = Surf(1, 22, 22, d3d ? 0x11000000u : 0x11000000u);
    EXPECT_TRUE(DDMosaicSurface(dst, 1, 1, 20, 20, 8, src, 0, 0, 0));
    // The average of 0..7 is 3, of 8..15 is 11, of 16..19 is 17.
    auto avg = [&](int v) { return block(v) + (block(v) == 16 ? 1 : 3); };
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x) {
        uint32_t want = 0x11000000;
        if (x >= 1 && x <= 20 && y >= 1 && y <= 20) {
          const int cx = x - 1, cy = y - 1;
          want = d3d ? 0xFF000000u | uint32_t(block(cy)) << 8 | uint32_t(block(cx))
                     : 0x11000000u | uint32_t(avg(cy)) << 8 | uint32_t(avg(cx));
        }
        ASSERT_EQ(Get(dst, x, y), want) << x << "," << y;
      }
    DDReleaseSurface(src), DDReleaseSurface(dst);
    DDEnd();
  }
}

TEST_F(media_PixelEffects, MosaicAt16And8BitsWithTransparency) {
  Open(16);
  g_dwTransColor = Rgb565(31, 0, 31);
  const uint32_t K = Rgb565(31, 0, 31);
  // A 2 x 2 block: one key, (31, 0, 0), (0, 63, 0), (0, 0, 0): 8-bit sums
  // without the key 255, 255, 0 over 3 -> 85, 85, 0 -> fields 10, 21, 0.
  DDSURFACEDATA* src = Surf(0, {{K, Rgb565(31, 0, 0)}, {Rgb565(0, 63, 0), 0}});
  DDSURFACEDATA* dst = Surf(1, 2, 2, 7);
  DDMosaicSurface(dst, 0, 0, 2, 2, 2, src, 0, 0, 1);
  EXPECT_EQ(All(dst), (Rows(2, {Rgb565(10, 21, 0), Rgb565(10, 21, 0)})));
  // Level 0 would never advance: nothing.
  EXPECT_TRUE(DDMosaicSurface(dst, 0, 0, 2, 2, 0, src, 0, 0, 0));
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);

  Open(8);
  g_dwTransColor = 0;
  src = Surf(0, {{0, 1, 2}, {3, 4, 5}});
  dst = Surf(1, 3, 2, 9);
  DDMosaicSurface(dst, 0, 0, 3, 2, 2, src, 0, 0, 1);
  // The first block's corner is transparent: that block stays.
  EXPECT_EQ(All(dst), (Rows{{9, 9, 2}, {9, 9, 2}}));
}

TEST_F(media_PixelEffects, FadeWithoutPalette) {
  Open(32);
  DDSURFACEDATA* src = Surf(0, {{0x00FF8040, 0x00000000}});
  DDSURFACEDATA* dst = Surf(1, 3, 1, 0x66000000);  // wider than the source
  struct Case {
    int a;
    uint32_t first, second;
  } cases[] = {
      {256, 0x66FF8040, 0x66000000},  // the source
      {0, 0x66102030, 0x66102030},    // the colour
      {128, 0x66875038, 0x66081018},  // red (255*128 + 16*128) >> 8 = 135, green 80, blue 56
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(DDFade_UnPal(dst, c.a, 0x10, 0x20, 0x30, src), 1);
    EXPECT_EQ(All(dst), (Rows{{c.first, c.second, 0x66000000}}));
  }
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);

  Open(16);
  src = Surf(0, {{Rgb565(31, 63, 31)}});
  dst = Surf(1, 1, 1, 0);
  DDFade_UnPal(dst, 64, 0, 0, 0, src);
  // 255 * 64 >> 8 = 63 -> 63 * 31 / 255 = 7.66 and 63 * 63 / 255 = 15.56,
  // rounded back to the fields: 8 and 16.
  EXPECT_EQ(Get(dst, 0, 0), Rgb565(8, 16, 8));
  DDReleaseSurface(src), DDReleaseSurface(dst);
  // At full level every 16-bit colour comes back as it was (truncating both
  // ways, field 1 of 31 became 8 and then 0), and level 0 gives the colour.
  Rows all(256, std::vector<uint32_t>(256));
  for (uint32_t v = 0; v < 65536; ++v) all[v / 256][v % 256] = v;
  src = Surf(0, all);
  dst = Surf(1, 256, 256, 0);
  DDFade_UnPal(dst, 256, 0, 0, 0, src);
  EXPECT_EQ(All(dst), all);
  DDFade_UnPal(dst, 0, 255, 128, 0, src);
  EXPECT_EQ(Get(dst, 57, 48), Rgb565(31, 32, 0));  // 128 * 63 / 255 = 31.6
  DDEnd();
  DDReleaseSurface(src), DDReleaseSurface(dst);

  Open3D(32);
  src = Surf(0, 1, 1, 0xFF123456);
  dst = Surf(1, 1, 1, 0xFF000000);
  EXPECT_EQ(DDFade_UnPal(dst, 0, 1, 2, 3, src), 1);
  EXPECT_EQ(Get(dst, 0, 0), 0xFF000000u);
  EXPECT_NE(Trace().find("D3DではDDFade_UnPalは未対応"), std::string::npos);
}

TEST_F(media_PixelEffects, TwentyFourBitsChangesNothing) {
  // The software display has no 24-bit mode: the layer's depth is set to 24
  // over 32-bit surfaces, which no effect may then touch.
  Open(32);
  DDSURFACEDATA* src = Surf(0, {{0x00FFFFFF, 0x00808080}});
  DDSURFACEDATA* dst = Surf(1, {{0x00102030, 0x00405060}});
  const Rows before = All(dst);
  g_DDBpp = 24;
  DDBltAlpha(dst, 0, 0, 2, 1, src, 0, 0, 0, g_BlendTable, 0);
  DDBltBlend(dst, 0, 0, 2, 1, src, 0, 0, 0, g_WorkPalette, g_BlendTable, 0, 1);
  DDBlurSurface(dst, 0, 0, 2, 1, 1, 1, src, 0, 0, 0);
  DDMosaicSurface(dst, 0, 0, 2, 1, 2, src, 0, 0, 0);
  DDFade_UnPal(dst, 0, 1, 2, 3, src);
  g_DDBpp = 32;
  EXPECT_EQ(All(dst), before);
}

TEST_F(media_PixelEffects, Direct3DAlphaQuadAndPixelPaths) {
  Open3D(32);
  DDSURFACEDATA* src = Surf(0, {{0xFF204080, 0x00FFFFFF}});
  // The quad: alpha 0 draws the source opaque, 255 leaves the destination.
  DDSURFACEDATA* dst = Surf(1, 2, 1, 0xFF000000);
  DDBltAlpha(dst, 0, 0, 2, 1, src, 0, 0, 1, g_BlendTable, 0);
  EXPECT_EQ(Get(dst, 0, 0), 0xFF204080u);
  EXPECT_EQ(Get(dst, 1, 0), 0xFF000000u) << "a texel with alpha 0 leaves what lies below";
  DDSURFACEDATA* dst2 = Surf(2, 2, 1, 0xFF0A0B0C);
  DDBltAlpha(dst2, 0, 0, 2, 1, src, 0, 0, 1, g_BlendTable, 255);
  EXPECT_EQ(All(dst2), (Rows{{0xFF0A0B0C, 0xFF0A0B0C}}));
  // A system-memory source takes the pixel path: the half blend, alpha 255.
  DDSURFACEDATA* sys = Surf(3, {{0x00204080, 0x7F204080}}, DTMEMORYTYPE_SYSTEM);
  DDSURFACEDATA* dst3 = Surf(0 + 2, 2, 1, 0x00000002);
  DDBltAlpha(dst3, 0, 0, 2, 1, sys, 0, 0, 1, g_BlendTable, 0);
  EXPECT_EQ(All(dst3), (Rows{{0x00000002, 0xFF102041}}));
}

TEST_F(media_PixelEffects, Direct3DPixelBlendWeights) {
  Open3D(32);
  PALETTEENTRY pal[256] = {};
  pal[2] = PALETTEENTRY{0, 0, 255, 0};
  DDSURFACEDATA* src = Surf(0, {{0xFFFF0000}}, DTMEMORYTYPE_SYSTEM);
  struct Case {
    int steps;
    uint32_t want;
  } cases[] = {
      {1, 0xFF7F007F},  // (s + c) >> 1
      {2, 0xFF4000BF},  // red 255 * 64/255 = 64; blue 255 * (1 - 64/255) = 191
      {4, 0xFF1000EF},  // 16 and 239
      {5, 0xFF0000FF},  // weight 0: the colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    DDSURFACEDATA* dst = Surf(1, 1, 1, 0);
    DDBltBlend(dst, 0, 0, 1, 1, src, 0, 0, 0, pal, g_BlendTable, 2, c.steps);
    EXPECT_EQ(Get(dst, 0, 0), c.want);
    DDReleaseSurface(dst);
  }
  DDSURFACEDATA* dst = Surf(1, 1, 1, 0x12345678);
  DDBltBlend(dst, 0, 0, 1, 1, src, 0, 0, 0, pal, g_BlendTable, 2, 0);
  EXPECT_EQ(Get(dst, 0, 0), 0x12345678u) << "steps 0 draws nothing";
}

TEST_F(media_PixelEffects, Direct3DBlendQuadUsesTheFactorWeights) {
  Open3D(32);
  PALETTEENTRY pal[256] = {};
  pal[2] = PALETTEENTRY{0, 0, 255, 0};
  DDSURFACEDATA* src = Surf(0, {{0xFFFF0000}});
  DDSURFACEDATA* dst = Surf(1, 1, 1, 0xFF000000);
  DDBltBlend(dst, 0, 0, 1, 1, src, 0, 0, 0, pal, g_BlendTable, 2, 1);
  // k = 0x80: red about 128, blue about 127 (the device rounds).
  const uint32_t v = Get(dst, 0, 0);
  EXPECT_NEAR(int((v >> 16) & 255), 128, 1);
  EXPECT_NEAR(int(v & 255), 127, 1);
  EXPECT_EQ((v >> 8) & 255, 0u);
}

TEST_F(media_PixelEffects, Direct3DSixteenBitLayouts) {
  Open3D(16);
  // Texture layout A1R5G5B5. Transparent means bits 15 and 13 both clear:
  // (0, 4, 0, 0) is, (0, 31, 0, 0) is not (its red sets bit 13).
  DDSURFACEDATA* src = Surf(
      0, {{Argb1555F(1, 31, 31, 31), Argb1555F(0, 4, 0, 0), Argb1555F(0, 31, 0, 0)}}, DTMEMORYTYPE_SYSTEM);
  DDSURFACEDATA* dst = Surf(1, Rows(1, std::vector<uint32_t>(3, Argb1555F(0, 1, 2, 3))));
  DDBltAlpha(dst, 0, 0, 3, 1, src, 0, 0, 1, g_BlendTable, 0);
  // Halves in the common layout, the alpha bit set.
  EXPECT_EQ(All(dst), (Rows{{Argb1555F(1, 16, 16, 17), Argb1555F(0, 1, 2, 3), Argb1555F(1, 16, 1, 1)}}));
  DDSURFACEDATA* dst2 = Surf(2, 3, 1, 0);
  DDBlurSurface(dst2, 0, 0, 3, 1, 1, 1, src, 0, 0, 0);
  EXPECT_EQ(All(dst2), (Rows{{Argb1555F(1, 31, 31, 31), Argb1555F(1, 17, 15, 15), Argb1555F(1, 17, 0, 0)}}));
  // With flags 1 the transparent dot keeps its place and is no sample.
  DDSURFACEDATA* dst3 = Surf(3, 3, 1, 0);
  DDBlurSurface(dst3, 0, 0, 3, 1, 1, 1, src, 0, 0, 1);
  EXPECT_EQ(All(dst3), (Rows{{Argb1555F(1, 31, 31, 31), 0, Argb1555F(1, 31, 0, 0)}}));
}

TEST_F(media_PixelEffects, Direct3DHalfBlendIntoTheFullScreenBackBuffer) {
  Open3D(16);
  ASSERT_TRUE(DDIsVirtualBackFull(&BackBuffer));
  DDSURFACEDATA* src = Surf(0, {{Argb1555F(1, 20, 10, 6)}}, DTMEMORYTYPE_SYSTEM);
  // The back buffer is R5G6B5: green (2 * 10 + 30) >> 1 = 25.
  Set(&BackBuffer, 5, 5, Rgb565(4, 30, 2));
  DDBltAlpha(&BackBuffer, 5, 5, 1, 1, src, 0, 0, 0, g_BlendTable, 0);
  EXPECT_EQ(TexPixel(&BackBuffer, 5, 5), Rgb565(12, 25, 4));
}

TEST_F(media_PixelEffects, BackBufferTestNeedsFullScreen) {
  Open(32, true);
  EXPECT_FALSE(DDIsVirtualBackFull(&BackBuffer));
  DDEnd();
  Open(32);
  EXPECT_TRUE(DDIsVirtualBackFull(&BackBuffer));
  EXPECT_FALSE(DDIsVirtualBackFull(&WorkSD));
  EXPECT_FALSE(DDIsVirtualBackFull(nullptr));
}

TEST_F(media_PixelEffects, ChangeColorIsDirect3DOnly) {
  Open(32);
  DDSURFACEDATA* dst = Surf(0, 1, 1, 0x00808080);
  EXPECT_EQ(DDChangeColor(dst, 0, 0, 1, 1, 0, 255, 0, 0), 1);
  EXPECT_EQ(Get(dst, 0, 0), 0x00808080u);
  EXPECT_NE(Trace().find("DDrawでは DDChangeColor(DDSURFACEDATA *lpDstSD,int x,int y,int nWidth,int nHeight,int "
                         "nAlpha,BYTE bRed,BYTE bGreen,BYTE bBlue) は未対応"),
            std::string::npos);
  DDReleaseSurface(dst);
  DDEnd();

  Open3D(32);
  DDSURFACEDATA* src = Surf(0, {{0xFFFFFFFF, 0xFF808080}});
  DDSURFACEDATA* out = Surf(1, 2, 1, 0xFF000000);
  // Alpha 0: the texture times the tint, opaque; the rectangle is not used.
  DDChangeColorFrom(out, 1, 0, 1, 1, src, 0, 255, 0, 0);
  EXPECT_EQ(All(out), (Rows{{0xFFFF0000, 0xFF800000}}));
  // The surface tinted by itself: half of the way at alpha 128 (127 / 255 opaque).
  DDSURFACEDATA* self = Surf(2, 1, 1, 0xFFC8C8C8);
  DDChangeColor(self, 0, 0, 1, 1, 128, 0, 0, 255);
  // lit = (0, 0, 200), a = 127: 200 * 128 / 255 = 100 for red and green; blue stays 200.
  EXPECT_EQ(Get(self, 0, 0), 0xFF6464C8u);
}

TEST_F(media_PixelEffects, PaletteFromAPicture) {
  for (int bpp : {32, 16}) {
    SCOPED_TRACE(bpp);
    Open3D(bpp);
    PALETTEENTRY pal[256];
    for (auto& e : pal) e = PALETTEENTRY{1, 2, 3, 4};
    // A 16 x 24 picture: the square from row 8 fully transparent but entry 17.
    DDSURFACEDATA* sd = Surf(0, 16, 24, 0);
    Set(sd, 1, 9, bpp == 32 ? 0x80FF4020u : Argb1555F(1, 31, 0, 8));
    EXPECT_EQ(DDSetPalette_UnPal(pal, sd), 1);
    for (int i = 0; i < 256; ++i) {
      if (i != 17) {
        ASSERT_EQ(pal[i].peRed + pal[i].peGreen * 256 + pal[i].peBlue * 65536, 1 + 2 * 256 + 3 * 65536) << i;
      }
    }
    if (bpp == 32)
      EXPECT_EQ((std::vector<int>{pal[17].peRed, pal[17].peGreen, pal[17].peBlue, pal[17].peFlags}),
                (std::vector<int>{255, 64, 32, 128}));
    else
      EXPECT_EQ((std::vector<int>{pal[17].peRed, pal[17].peGreen, pal[17].peBlue}),
                (std::vector<int>{255, 0, 8 * 255 / 31}));
    DDReleaseSurface(sd);
    DDEnd();
  }
  // DirectDraw at 16 bits keeps the raw fields; a picture too small for the square leaves the rest.
  Open(16);
  PALETTEENTRY pal[256] = {};
  DDSURFACEDATA* sd = Surf(0, 2, 9, 0);
  Set(sd, 1, 8, Rgb565(31, 40, 3));
  DDSetPalette_UnPal(pal, sd);
  EXPECT_EQ((std::vector<int>{pal[1].peRed, pal[1].peGreen, pal[1].peBlue}), (std::vector<int>{31, 40, 3}));
  EXPECT_EQ(pal[2].peRed + pal[16].peRed, 0);
}

TEST_F(media_PixelEffects, BlendTableFile) {
  char path[MAX_PATH];
  MakeBlendTablePath(path, 3);
  EXPECT_STREQ(path, "bmp\\hbt\\hbt03.dat");
  MakeBlendTablePath(path, 123);
  EXPECT_STREQ(path, "bmp\\hbt\\hbt123.dat");

  Open(8);
  std::vector<uint8_t> table(65536, 0xEE);
  EXPECT_FALSE(DDLoadBlendTable(table.data(), "bmp\\hbt\\hbt01.dat"));
  std::filesystem::create_directories(dir_->path() / "bmp" / "hbt");
  std::string bytes(65536, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 256);
  WriteFile(dir_->path() / "bmp" / "hbt" / "hbt01.dat", bytes);
  ASSERT_TRUE(DDLoadBlendTable(table.data(), "bmp\\hbt\\hbt01.dat"));
  EXPECT_EQ(std::string(table.begin(), table.end()), bytes);
  // A short file: what it holds, then zeros, and a log line.
  WriteFile(dir_->path() / "bmp" / "hbt" / "hbt02.dat", "\x05\x06\x07");
  ASSERT_TRUE(DDLoadBlendTable(table.data(), "bmp\\hbt\\hbt02.dat"));
  EXPECT_EQ(table[0] + table[1] * 256 + table[2] * 65536, 5 + 6 * 256 + 7 * 65536);
  EXPECT_EQ(std::count(table.begin() + 3, table.end(), 0), 65536 - 3);
  EXPECT_NE(Log().find("hbt02.dat : 3 / 65536 bytes"), std::string::npos);
  DDEnd();
  // Direct3D reads nothing.
  Open3D(32);
  std::fill(table.begin(), table.end(), uint8_t(0xEE));
  EXPECT_TRUE(DDLoadBlendTable(table.data(), "bmp\\hbt\\hbt01.dat"));
  EXPECT_EQ(table[0], 0xEE);
}

TEST_F(media_PixelEffects, HugeRectanglesWalkOnlyTheDestination) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, {{0x00000010, 0x00000020}, {0x00000030, 0x00000040}});
  DDSURFACEDATA* dst = Surf(1, 2, 2, 0);
  const int32_t big = 1 << 30;
  DDBltAlpha(dst, 0, 0, big, big, src, 0, 0, 0, g_BlendTable, 0);
  EXPECT_EQ(All(dst), (Rows{{0x08, 0x10}, {0x18, 0x20}}));
  DDBlurSurface(dst, -big, -big, big + 2, big + 2, 1, 1, src, 0, 0, 0);
  // The windows of the dots that land lie far outside the source: nothing is counted, nothing changes.
  EXPECT_EQ(All(dst), (Rows{{0x08, 0x10}, {0x18, 0x20}}));
  DDMosaicSurface(dst, 0, 0, big, big, big, src, 0, 0, 0);
  EXPECT_EQ(All(dst), (Rows{{0x28, 0x28}, {0x28, 0x28}}));  // (16 + 32 + 48 + 64) / 4
}

TEST_F(media_PixelEffects, MosaicAtSixteenBitsOnDirect3D) {
  Open3D(16);
  DDSURFACEDATA* src = Surf(0, {{Argb1555F(1, 3, 7, 9), Argb1555F(1, 31, 31, 31)},
                                {Argb1555F(1, 31, 31, 31), Argb1555F(1, 31, 31, 31)}},
                            DTMEMORYTYPE_SYSTEM);
  // The block takes its top-left dot: as it is on a texture, repacked on
  // the full-screen back buffer.
  DDSURFACEDATA* dst = Surf(1, 2, 2, 0);
  EXPECT_TRUE(DDMosaicSurface(dst, 0, 0, 2, 2, 2, src, 0, 0, 0));
  EXPECT_EQ(All(dst), Rows(2, std::vector<uint32_t>(2, Argb1555F(1, 3, 7, 9))));
  EXPECT_TRUE(DDMosaicSurface(&BackBuffer, 10, 10, 2, 2, 2, src, 0, 0, 0));
  EXPECT_EQ(TexPixel(&BackBuffer, 11, 11), Rgb565(3, 14, 9));
}

TEST_F(media_PixelEffects, AFailedLockEndsTheEffectAndReleasesTheOtherLock) {
  Open(32);
  g_dwTransColor = 0x00FF00FF;
  DDSURFACEDATA* src = Surf(0, 2, 2, 0x00FFFFFF);
  DDSURFACEDATA* dst = Surf(1, 2, 2, 0x00000000);
  src->lpDDData->lpSurface->MakeLost();
  EXPECT_EQ(DDBltAlpha(dst, 0, 0, 2, 2, src, 0, 0, 0, g_BlendTable, 0), 0);
  EXPECT_EQ(DDBltBlend(dst, 0, 0, 2, 2, src, 0, 0, 0, g_WorkPalette, g_BlendTable, 0, 1), 0);
  EXPECT_FALSE(DDBlurSurface(dst, 0, 0, 2, 2, 1, 1, src, 0, 0, 0));
  EXPECT_FALSE(DDMosaicSurface(dst, 0, 0, 2, 2, 2, src, 0, 0, 0));
  EXPECT_EQ(DDFade_UnPal(dst, 0, 1, 2, 3, src), 0);
  // The destination was locked first and is free again: nothing was drawn.
  EXPECT_EQ(All(dst), (Rows(2, {0, 0})));
  src->lpDDData->lpSurface->Restore();
  EXPECT_EQ(DDFade_UnPal(dst, 0, 1, 2, 3, src), 1);
  EXPECT_EQ(Get(dst, 1, 1), 0x00010203u);
}

TEST_F(media_PixelEffects, Direct3DLockFailures) {
  Open3D(32);
  DDSURFACEDATA* sd = Surf(0, 16, 24, 0xFF102030);
  PALETTEENTRY pal[256];
  for (auto& e : pal) e = PALETTEENTRY{9, 9, 9, 9};
  // A render target without its system-memory twin cannot be read back.
  os::IDirect3DSurface9* twin = sd->lpDT->lpSystemSurface;
  sd->lpDT->lpSystemSurface = nullptr;
  EXPECT_EQ(DDSetPalette_UnPal(pal, sd), 1);
  DDSURFACEDATA* src = Surf(1, 2, 2, 0xFFFFFFFF, DTMEMORYTYPE_SYSTEM);
  EXPECT_EQ(DDBltAlpha(sd, 0, 0, 2, 2, src, 0, 0, 0, g_BlendTable, 0), 0);
  sd->lpDT->lpSystemSurface = twin;
  EXPECT_EQ(pal[0].peRed + pal[255].peBlue, 18) << "the palette is left as it was";
  const std::string trace = Trace();
  EXPECT_NE(trace.find("DDSetPalette_UnPal Lock Err"), std::string::npos);
  EXPECT_NE(trace.find("FAILED( lpDevice->GetRenderTargetData(lpSD->lpDT->lpSurface,lpSD->lpDT->lpSystemSurface) )"),
            std::string::npos);
  EXPECT_EQ(Get(sd, 0, 0), 0xFF102030u);
}

TEST_F(media_PixelEffects, Direct3DTintOfTheSixteenBitBackBuffer) {
  Open3D(16);
  Set(&BackBuffer, 0, 0, Rgb565(31, 63, 31));
  // Alpha 0: white times red, opaque.
  DDChangeColor(&BackBuffer, 0, 0, 640, 480, 0, 255, 0, 0);
  EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), Rgb565(31, 0, 0));
  // Alpha 255: the tint is fully transparent and leaves the pixels.
  Set(&BackBuffer, 1, 0, Rgb565(31, 63, 31));
  DDChangeColor(&BackBuffer, 0, 0, 640, 480, 255, 0, 0, 255);
  EXPECT_EQ(TexPixel(&BackBuffer, 1, 0), Rgb565(31, 63, 31));
  EXPECT_EQ(TexPixel(&BackBuffer, 0, 0), Rgb565(31, 0, 0));
}

// The screen colour under Direct3D: the colour times what is there, laid
// over it with the tint's opacity (alpha 0 full, 255 none).
TEST_F(media_PixelEffects, TheDirect3DScreenTintMultipliesTheFrame) {
  Open3D(32);
  Set(&BackBuffer, 0, 0, 0xFF808080u);
  DDTintScreen(&BackBuffer, nullptr, 0, 255, 0, 0);
  EXPECT_EQ(Get(&BackBuffer, 0, 0) & 0xFFFFFF, 0x800000u);
  Set(&BackBuffer, 1, 0, 0xFFC8C8C8u);
  DDTintScreen(&BackBuffer, nullptr, 128, 0, 0, 255);  // 127 / 255 of the way
  EXPECT_EQ(Get(&BackBuffer, 1, 0) & 0xFFFFFF, 0x6464C8u);
  DDEnd();
  Open3D(16);
  Set(&BackBuffer, 0, 0, Rgb565(31, 63, 31));
  DDTintScreen(&BackBuffer, nullptr, 0, 255, 0, 0);
  EXPECT_EQ(Get(&BackBuffer, 0, 0), Rgb565(31, 0, 0));
  Set(&BackBuffer, 1, 0, Rgb565(31, 63, 31));
  DDTintScreen(&BackBuffer, nullptr, 255, 0, 0, 255);  // no tint
  EXPECT_EQ(Get(&BackBuffer, 1, 0), Rgb565(31, 63, 31));
}

// The screen colour under DirectDraw at 16 and 32 bits: the work surface
// filled with the colour and laid over the frame by DDBltAlpha, the half
// mix whatever the strength; a pixel of the transparent colour takes the
// colour itself. At 16 bits through 8-bit values: field x 255 / max, the
// halves, then v x max / 255.
TEST_F(media_PixelEffects, TheDirectDrawScreenTintIsTheHalfMixWithTheColour) {
  struct Row {
    const char* what;
    uint32_t before;
    int alpha;
    BYTE r, g, b;
    uint32_t after;
  };
  const uint32_t key32 = 0x00FF00FF;
  const Row rows32[] = {
      {"grey toward red", 0x00808080, 0, 255, 0, 0, 0x00BF4040},
      {"grey toward red, weak", 0x00808080, 200, 255, 0, 0, 0x00BF4040},
      {"blue sky toward red", 0x000000FF, 0, 255, 0, 0, 0x007F007F},
      {"white whitens", 0x00204060, 0, 255, 255, 255, 0x008F9FAF},
      {"the fourth byte stays", 0x55C8C8C8, 128, 0, 0, 255, 0x556464E3},
      {"the transparent colour takes the colour", key32, 0, 255, 0, 0, 0x00FF0000},
  };
  const uint32_t key16 = Rgb565(31, 0, 31);
  const Row rows16[] = {
      // red (31, 0, 0): 255, 0, 0 with 255, 255, 255 -> 255, 127, 127 -> 31, 31, 15
      {"white toward red", Rgb565(31, 63, 31), 0, 255, 0, 0, Rgb565(31, 31, 15)},
      // (0x20, 0x40, 0x60) packs to (3, 15, 11), read back as 24, 60, 90;
      // with 0, 0, 255: 12, 30, 172 -> 1, 7, 20
      {"blue toward a dark colour", Rgb565(0, 0, 31), 0, 0x20, 0x40, 0x60, Rgb565(1, 7, 20)},
      {"the same, weak", Rgb565(0, 0, 31), 250, 0x20, 0x40, 0x60, Rgb565(1, 7, 20)},
      {"the transparent colour takes the colour", key16, 0, 255, 0, 0, Rgb565(31, 0, 0)},
  };
  for (int bpp : {32, 16}) {
    SCOPED_TRACE(bpp);
    Open(bpp);
    g_dwTransColor = bpp == 32 ? key32 : key16;
    DDSURFACEDATA* work = Surf(0, 640, 480, 0);
    int x = 0;
    for (const Row& row : bpp == 32 ? std::vector<Row>(std::begin(rows32), std::end(rows32))
                                    : std::vector<Row>(std::begin(rows16), std::end(rows16))) {
      SCOPED_TRACE(row.what);
      Set(&BackBuffer, x, 7, row.before);
      DDTintScreen(&BackBuffer, work, row.alpha, row.r, row.g, row.b);
      EXPECT_EQ(Get(&BackBuffer, x, 7), row.after);
      ++x;
    }
    // Without a work surface nothing is laid over.
    Set(&BackBuffer, 0, 7, g_dwTransColor ^ 1);
    DDTintScreen(&BackBuffer, nullptr, 0, 255, 0, 0);
    EXPECT_EQ(Get(&BackBuffer, 0, 7), g_dwTransColor ^ 1);
    DDEnd();
  }
}

// In 256 colours the working palette fades from the loaded palette toward
// the colour by the tint's opacity, and the display takes it.
TEST_F(media_PixelEffects, TheScreenTintIn256ColoursFadesThePalette) {
  PALETTEENTRY saved[256];
  std::memcpy(saved, g_WorkPalette, sizeof saved);
  Open(8);
  DDTintScreen(&BackBuffer, nullptr, 0, 255, 0, 0);
  for (int i : {0, 17, 255}) {
    EXPECT_EQ(g_WorkPalette[i].peRed, 255);
    EXPECT_EQ(g_WorkPalette[i].peGreen, 0);
    EXPECT_EQ(g_WorkPalette[i].peBlue, 0);
  }
  DDTintScreen(&BackBuffer, nullptr, 255, 255, 0, 0);  // back to the loaded palette
  for (int i : {0, 17, 255}) {
    EXPECT_EQ(g_WorkPalette[i].peRed, g_Palette[i].peRed);
    EXPECT_EQ(g_WorkPalette[i].peGreen, g_Palette[i].peGreen);
    EXPECT_EQ(g_WorkPalette[i].peBlue, g_Palette[i].peBlue);
  }
  DDTintScreen(&BackBuffer, nullptr, 128, 255, 255, 255);  // half way to white
  EXPECT_EQ(g_WorkPalette[0].peRed, (0 * 128 + 255 * 127) / 255);
  EXPECT_EQ(g_WorkPalette[0].peGreen, (255 * 128 + 255 * 127) / 255);
  std::memcpy(g_WorkPalette, saved, sizeof saved);
}
