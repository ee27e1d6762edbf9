// Drawing of the running objects on the software back-end, checked on pixels.
#include <gtest/gtest.h>

#include "media/draw_fixture.h"
#include "media/surface.h"
#include "runtime/hero.h"
#include "world_fixture.h"

namespace {

class runtime_CharaDraw : public q4test::DrawTest {};

// The hero's box display: the judge box framed in colour choice 0 (208),
// the damage box filled in choice 7 (236), four shades that step every 8
// drawn frames; boxes of mode 0 are not drawn.
TEST_F(runtime_CharaDraw, HeroBoxes) {
  Open(32);
  q4test::WorldFixture w;
  g_Stage.s52 = 1;  // judge: frame
  g_Stage.s55 = 2;  // damage: filled
  g_Stage.s59 = 7;
  cHero& hero = w.AddHero(q4test::WorldFixture::HeroDef(), 2, 2);
  hero.m_nScreenLeft = 100;
  hero.m_nScreenTop = 50;
  DDSURFACEDATA target;
  ASSERT_TRUE(DDCreateSurface(&target, 200, 120, 0, 0, 0, 0, 0));
  DDClear(&target, 0);
  hero.DrawBoxes(&target);
  // Judge box 16 x 24 at offset (8, 8): its frame, drawn after the larger
  // damage box, whose fill shows inside it.
  EXPECT_EQ(q4test::Pixel(&target, 108, 58), PalNumToRGB(208));
  EXPECT_EQ(q4test::Pixel(&target, 123, 81), PalNumToRGB(208));
  EXPECT_EQ(q4test::Pixel(&target, 115, 70), PalNumToRGB(236));
  // Damage box: the first shared size (30 x 30) centred in the cell, filled.
  EXPECT_EQ(q4test::Pixel(&target, 101, 51), PalNumToRGB(236));
  EXPECT_EQ(q4test::Pixel(&target, 130, 80), PalNumToRGB(236));
  EXPECT_EQ(q4test::Pixel(&target, 131, 81), PalNumToRGB(0));
  // After 8 drawn frames the next shade.
  for (int i = 0; i < 7; ++i) hero.DrawBoxes(&target);
  DDClear(&target, 0);
  hero.DrawBoxes(&target);
  EXPECT_EQ(q4test::Pixel(&target, 101, 51), PalNumToRGB(237));
  DDReleaseSurface(&target);
}

}  // namespace
