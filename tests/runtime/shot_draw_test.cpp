// Attack objects drawn through the software DirectDraw back-end: which cell
// of the shot sheet and which sword surface a shot or a sword shows.
#include <gtest/gtest.h>

#include "media/blit.h"
#include "media/draw_fixture.h"
#include "project/globals.h"
#include "runtime/shot_obj.h"
#include "shot_fixture.h"

namespace {

using q4test::ShotDef;
using q4test::ShotWorld;

class runtime_ShotDraw : public q4test::DrawTest {
 protected:
  // The colour of sheet cell (column, row): distinct and never black.
  static uint32_t CellColour(int32_t column, int32_t row) { return 0x101010u * uint32_t(row * 4 + column + 1); }
};

TEST_F(runtime_ShotDraw, AShotShowsItsGraphicsCellPairAndASwordItsTypesSurface) {
  Open(32);
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 0);  // its shots face left: sheet 20
  DDSURFACEDATA& target = table_[0];
  ASSERT_TRUE(DDCreateSurface(&target, 64, 64, 0, 1, 0, 0, 0));
  D3DClear(&target, 0);

  // The shot sheet: 4 x 2 cells of 16 dots.
  DDSURFACEDATA& sheet = g_SurfaceTable[20];
  ASSERT_TRUE(DDCreateSurface(&sheet, 64, 32, 1, 1, 0, 0, 0));
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 4; ++col) D3DFillRect(&sheet, col * 16, row * 16, 16, 16, CellColour(col, row));

  // Graphic 31: the second column pair (31 / 30 = 1), row 31 mod 30 = 1.
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotGraphic(def) = 31;
  ShotLaunch launch;
  launch.nCurX = 320 + 10;  // on screen at (10, 20)
  launch.nCurY = 320 + 20;
  cShotObj shot;
  shot.Setup(actor, kCmdShot, def, launch);
  shot.Draw(&target, 0);
  EXPECT_EQ(q4test::Pixel(&target, 18, 28), CellColour(2, 1));  // frame 0
  for (int32_t i = 0; i < 3; ++i) shot.Draw(&target, 0);  // frame 1 after 4 draws
  EXPECT_EQ(q4test::Pixel(&target, 18, 28), CellColour(3, 1));
  D3DClear(&target, 0);
  for (int32_t i = 0; i < 8; ++i) shot.Draw(&target, 1);  // held: frame 1 stays
  EXPECT_EQ(q4test::Pixel(&target, 18, 28), CellColour(3, 1));
  ShotHidden(shot.m_Def) = 1;
  D3DClear(&target, 0);
  shot.Draw(&target, 0);
  EXPECT_EQ(q4test::Pixel(&target, 18, 28), 0u);

  // Swords: type 1's four surfaces are 0..3 (left, right, and the two
  // stretched); type 2 has no surfaces and draws nothing.
  cSwordTypeData type;
  type.m_vElem.assign(1, cSwordTypeElem{});
  type.m_vElem[0].m_nSizeX = type.m_vElem[0].m_nSizeY = 8;
  type.m_vElem[0].m_nTime = 1;
  g_Database.m_vSwordType = {cSwordTypeData{}, type, type};
  g_SwordSurfs.resize(4);
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(DDCreateSurface(&g_SwordSurfs[size_t(i)], 8, 8, 1, 1, 0, 0, 0));
    D3DClear(&g_SwordSurfs[size_t(i)], CellColour(i, 0));
  }
  for (const auto& [swordType, facing, want] :
       {std::tuple{1, 1, CellColour(1, 0)}, std::tuple{1, 0, CellColour(0, 0)}, std::tuple{2, 1, 0u}}) {
    SCOPED_TRACE(testing::Message() << swordType << " " << facing);
    cEdShot sdef = ShotDef(q4test::kFormStraightA, 1);
    ShotSwordType(sdef) = uint8_t(swordType);
    cShotObj sword;
    sword.Setup(actor, kCmdSword, sdef, launch);
    sword.m_nFacing = facing;
    D3DClear(&target, 0);
    sword.Draw(&target, 0);
    EXPECT_EQ(q4test::Pixel(&target, 12, 22), want);
  }

  for (DDSURFACEDATA& s : g_SwordSurfs) DDReleaseSurface(&s);
  g_SwordSurfs.clear();
  DDReleaseSurface(&sheet);
}

}  // namespace
