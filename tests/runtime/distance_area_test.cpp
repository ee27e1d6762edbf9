// The areas of the distance conditions, checked on pixels of the software
// back-end.
#include <gtest/gtest.h>

#include "common/main_window.h"
#include "media/draw_fixture.h"
#include "media/surface.h"
#include "runtime/flow_trigger.h"
#include "stage/cond_fields.h"
#include "world_fixture.h"

namespace {

class runtime_DistanceArea : public q4test::DrawTest {
 protected:
  // A 32 x 32 character at screen (100, 50), on screen, facing right.
  cStageChara& Chara(q4test::WorldFixture& w) {
    cStageChara& c = w.AddChara(q4test::WorldFixture::FlyerDef(), 2, 2);
    c.m_nScreenLeft = 100;
    c.m_nScreenTop = 50;
    c.m_nWidth = c.m_nHeight = 32;
    c.m_bOnScreen = 1;
    c.m_nFacing = 1;
    return c;
  }
  // An area of shape `shape`, `halfBlocks` x 16 + `dots` from the character.
  static cCond Area(int32_t shape, int32_t halfBlocks, int32_t dots, int32_t mode = 1) {
    cCond c;
    c.m_c1 = 7;
    CondWhich(c) = uint8_t(shape);
    CondAreaMode(c) = uint8_t(mode);
    CondDistBlocks(c) = int16_t(halfBlocks);
    CondDistDots(c) = int16_t(dots);
    return c;
  }
  // The columns (or rows) of the screen where the area's lines are.
  static std::vector<int32_t> LinesX(DDSURFACEDATA* sd, int32_t y) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < sd->nWidth; ++x)
      if (q4test::Pixel(sd, x, y) != PalNumToRGB(0)) xs.push_back(x);
    return xs;
  }
  static std::vector<int32_t> LinesY(DDSURFACEDATA* sd, int32_t x) {
    std::vector<int32_t> ys;
    for (int32_t y = 0; y < sd->nHeight; ++y)
      if (q4test::Pixel(sd, x, y) != PalNumToRGB(0)) ys.push_back(y);
    return ys;
  }
};

TEST_F(runtime_DistanceArea, LinesAndCircles) {
  Open(32);
  q4test::WorldFixture w;
  cStageChara& c = Chara(w);
  DDSURFACEDATA screen;
  ASSERT_TRUE(DDCreateSurface(&screen, 640, 480, 0, 0, 0, 0, 0));
  struct Row {
    const char* name;
    int32_t shape, facing, mode;
    int32_t halfBlocks, dots;
    std::vector<int32_t> xs, ys;  // lines across at y 300 / down at x 600
  } rows[] = {
      {"both sides", 0, 1, 1, 2, 0, {68, 164}, {}},
      {"ahead, facing right: the centre and d past the right edge", 1, 1, 1, 2, 0, {116, 164}, {}},
      {"ahead, facing left: d before the left edge and the centre", 1, 0, 1, 1, 4, {80, 116}, {}},
      {"behind, facing right", 2, 1, 1, 2, 0, {68, 116}, {}},
      {"above and below", 3, 1, 1, 2, 0, {}, {18, 114}},
      {"below, facing right", 4, 1, 1, 2, 0, {}, {66, 114}},
      {"no distance", 0, 1, 1, 0, 0, {}, {}},
      {"a negative distance", 0, 1, 1, 1, -20, {}, {}},
      {"shown only when started by the editor", 0, 1, 2, 2, 0, {}, {}},
      {"never shown", 0, 1, 0, 2, 0, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DDClear(&screen, 0);
    c.m_nFacing = r.facing;
    const int32_t drawn = DrawDistanceArea(c, &screen, Area(r.shape, r.halfBlocks, r.dots, r.mode), 0);
    EXPECT_EQ(drawn, r.xs.empty() && r.ys.empty() ? 0 : 1);
    EXPECT_EQ(LinesX(&screen, 300), r.xs);
    EXPECT_EQ(LinesY(&screen, 600), r.ys);
    if (!r.xs.empty()) { EXPECT_EQ(q4test::Pixel(&screen, r.xs[0], 479), PalNumToRGB(208)); }
  }
  // The editor's areas when the editor started the game; the shade follows
  // the dash phase.
  g_bFromEditor = 1;
  DDClear(&screen, 0);
  cCond editorArea = Area(0, 2, 0, 2);
  CondAreaColour(editorArea) = 1;
  EXPECT_EQ(DrawDistanceArea(c, &screen, editorArea, 17), 1);
  EXPECT_EQ(q4test::Pixel(&screen, 68, 0), PalNumToRGB(212 + 2));
  g_bFromEditor = 0;
  // Off screen: only with the off-screen byte.
  c.m_bOnScreen = 0;
  EXPECT_EQ(DrawDistanceArea(c, &screen, Area(0, 2, 0), 0), 0);

  // A small circle around the centre (116, 66); a large one through the
  // work image, stretched.
  c.m_bOnScreen = 1;
  for (int32_t d : {20, 100}) {
    SCOPED_TRACE(d);
    DDClear(&screen, 0);
    EXPECT_EQ(DrawDistanceArea(c, &screen, Area(6, 0, d), 0), 1);
    const std::vector<int32_t> xs = LinesX(&screen, 66);
    ASSERT_FALSE(xs.empty());
    EXPECT_NEAR(xs.front(), 116 - d, 2);
    EXPECT_NEAR(xs.back(), 116 + d, 2);
    EXPECT_EQ(q4test::Pixel(&screen, 116, 66), PalNumToRGB(0));
  }
  DDReleaseSurface(&screen);
}

}  // namespace
