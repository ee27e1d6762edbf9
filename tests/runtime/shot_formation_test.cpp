#include "runtime/shot_formation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shot_fixture.h"

namespace {

using q4test::ShotDef;
using q4test::ShotWorld;

// Where a spawned object starts and how fast it flies (dots per frame at n = 1).
struct Spawned {
  int32_t x, y;
  double vx, vy;
};

// (-cos a, -sin a) x 4: the velocity of angle a at the test speed.
Spawned AtAngle(int32_t x, int32_t y, double degrees) {
  const double a = degrees * kShotDegToRad;
  return {x, y, -std::cos(a) * 4, -std::sin(a) * 4};
}

struct VolleyCase {
  const char* name;
  int32_t facing;  // the actor's
  std::function<void(cEdShot&)> def;
  std::vector<Spawned> want;
};

// The actor's screen rectangle is (200, 200)-(231, 231) and the view is at
// (320, 320): its stage rectangle is (520, 520)-(551, 551), centre (536, 536).
// Shots are 16 x 16.
const std::vector<VolleyCase> kVolleys = {
    {"spread of 4 by 30 to the right", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormSpread, 4);
       ShotFormParam(d)[0] = 30;
       ShotDirMode(d) = 3;
     },
     // beside the right edge (551 + 1), centred vertically (536 - 8)
     {AtAngle(552, 528, 135), AtAngle(552, 528, 165), AtAngle(552, 528, 195), AtAngle(552, 528, 225)}},
    {"spread of 3 forward, facing left", 0,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormSpread, 3);
       ShotFormParam(d)[0] = 30;
     },
     // 320 + 200 - 16 + 1
     {AtAngle(505, 528, -30), AtAngle(505, 528, 0), AtAngle(505, 528, 30)}},
    {"burst of 8 upward", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormBurst, 8);
       ShotDirMode(d) = 6;
     },
     {AtAngle(528, 528, 90), AtAngle(528, 528, 135), AtAngle(528, 528, 180), AtAngle(528, 528, 225),
      AtAngle(528, 528, 270), AtAngle(528, 528, 315), AtAngle(528, 528, 360), AtAngle(528, 528, 405)}},
    {"row A of 3, gap 1, to the right", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormStraightA, 3);
       ShotFormParam(d)[0] = 1;
       ShotDirMode(d) = 3;
     },
     // top edges at the centre - 40, - 8 and + 24
     {{552, 496, 4, 0}, {552, 528, 4, 0}, {552, 560, 4, 0}}},
    {"repeat 2: three launches, speed up by the step each", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormStraightA, 1);
       ShotDirMode(d) = 3;
       ShotRepeat(d) = 2;
       ShotSpeedStep(d) = 10;
     },
     {{552, 528, 4, 0}, {552, 528, 5, 0}, {552, 528, 6, 0}}},
    {"mirrored angle 30 facing right is 330", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormBurst, 1);
       ShotDirMode(d) = 2;
       ShotAngle(d) = 30;
       ShotMirrorAngle(d) = 1;
     },
     {AtAngle(528, 528, 330)}},
    {"thunder of 2 columns 32 apart, centred on the actor", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormThunder, 1);
       ShotReference(d) = 2;
       ShotDirMode(d) = 3;
       ShotFormParam(d)[1] = 2;
       ShotFormParam(d)[2] = 2;
     },
     // from the left screen edge; centres 520 and 552 around 536
     {{320, 512, 4, 0}, {320, 544, 4, 0}}},
    {"thunder down-left, 3 columns: column step (22, 22) from (-22, -22)", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormThunder, 1);
       ShotReference(d) = 2;
       ShotDirMode(d) = 9;
       ShotFormParam(d)[1] = 3;
       ShotFormParam(d)[2] = 2;
     },
     // The actor's screen centre (216, 216) is nearer the top than the right:
     // the placed start is on the top edge at x = 320 + 216 + 216 - 16.
     {{714, 298, -4 * g_InvSqrt2, 4 * g_InvSqrt2},
      {736, 320, -4 * g_InvSqrt2, 4 * g_InvSqrt2},
      {758, 342, -4 * g_InvSqrt2, 4 * g_InvSqrt2}}},
    {"thunder with a launch angle places as without and turns the flight", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormThunder, 1);
       ShotReference(d) = 2;
       ShotDirMode(d) = 3;
       ShotFormParam(d)[1] = 1;
       ShotAngle(d) = 30;
     },
     {AtAngle(320, 528, 210)}},
    {"angled row A flying at 90 runs to the right", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormStraightA, 3);
       ShotFormParam(d)[0] = 1;
       ShotDirMode(d) = 2;
       ShotAngle(d) = 90;
       ShotAngledRow(d) = 1;
     },
     // On the outline at 90: (527, 504) (the truncation of 527.9999...);
     // the row starts 2 x (8 + 8) to its left.
     {AtAngle(495, 504, 90), AtAngle(527, 504, 90), AtAngle(559, 504, 90)}},
    {"angled row A flying at 0 runs upward", 1,
     [](cEdShot& d) {
       d = ShotDef(q4test::kFormStraightA, 3);
       ShotFormParam(d)[0] = 1;
       ShotDirMode(d) = 3;
       ShotAngle(d) = -180;
       ShotAngledRow(d) = 1;
     },
     // On the outline at 0: (503, 528); the row starts 32 below it.
     {AtAngle(503, 560, 0), AtAngle(503, 528, 0), AtAngle(503, 496, 0)}},
};

TEST(runtime_ShotFormation, VolleysStartAndFlyAsTheirFormationPlacesThem) {
  for (const VolleyCase& c : kVolleys) {
    SCOPED_TRACE(c.name);
    ShotWorld w;
    cStageChara& actor = w.Actor(200, 200, c.facing);
    cEdShot def;
    c.def(def);
    FireShotFromActor(actor, ShotWorld::ShotCmd(), def, 0);
    const auto shots = w.Shots();
    ASSERT_EQ(shots.size(), c.want.size());
    EXPECT_EQ(w.objs.m_nFormationCount, int32_t(c.want.size()));
    for (size_t i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shots[i]->m_rcJudge.left, c.want[i].x);
      EXPECT_EQ(shots[i]->m_rcJudge.top, c.want[i].y);
      EXPECT_NEAR(shots[i]->m_dShotVX, c.want[i].vx, 1e-9);
      EXPECT_NEAR(shots[i]->m_dShotVY, c.want[i].vy, 1e-9);
    }
  }
}

TEST(runtime_ShotFormation, RowBAimedKeepsItsColumnAndTurnsOnlyTheFlight) {
  ShotWorld w;
  cHero& hero = w.AddHero(ShotWorld::HeroDef(), 2, 2);
  ShotWorld::Place(hero, 100, 50);  // centre (436, 386) on the stage
  cStageChara& actor = w.Actor(200, 200, 1);
  ASSERT_EQ(actor.Target(1), &hero);
  cEdShot def = ShotDef(q4test::kFormStraightB, 2);
  ShotDirMode(def) = 3;
  ShotAim(def) = 1;
  FireShotFromActor(actor, ShotWorld::ShotCmd(), def, 0);
  const auto shots = w.Shots();
  ASSERT_EQ(shots.size(), 2u);
  // The column stands on the actor's feet (551 - 16 + 1) beside its right
  // edge, stacked upward; both fly at the angle aimed from the first one's
  // centre (560, 544): trunc(atan2(-158, -124) in degrees + 180.5) = 52.
  const Spawned want[] = {AtAngle(552, 536, 52), AtAngle(552, 520, 52)};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shots[i]->m_rcJudge.left, want[i].x);
    EXPECT_EQ(shots[i]->m_rcJudge.top, want[i].y);
    EXPECT_NEAR(shots[i]->m_dShotVX, want[i].vx, 1e-9);
    EXPECT_NEAR(shots[i]->m_dShotVY, want[i].vy, 1e-9);
  }
}

TEST(runtime_ShotFormation, BadDefinitionsNeverCallThroughATable) {
  struct Bad {
    const char* name;
    std::function<void(cEdShot&)> def;
    size_t spawned;
  };
  const Bad rows[] = {
      {"burst of 0", [](cEdShot& d) { d = ShotDef(q4test::kFormBurst, 0); }, 0},
      {"surround of 0", [](cEdShot& d) {
         d = ShotDef(q4test::kFormSurround, 0);
         ShotReference(d) = 2;
       }, 0},
      {"formation 7", [](cEdShot& d) { d = ShotDef(7, 3); }, 0},
      // A direction mode outside the list places as 左 and flies at angle 0.
      {"direction mode 13", [](cEdShot& d) {
         d = ShotDef(q4test::kFormStraightA, 1);
         ShotDirMode(d) = 13;
       }, 1},
  };
  for (const Bad& b : rows) {
    SCOPED_TRACE(b.name);
    ShotWorld w;
    cStageChara& actor = w.Actor(200, 200, 1);
    cEdShot def;
    b.def(def);
    FireShotFromActor(actor, ShotWorld::ShotCmd(), def, 0);
    ASSERT_EQ(w.objs.m_lAttack.size(), b.spawned);
    if (b.spawned) {
      const cShotObj& s = w.objs.m_lAttack.front();
      EXPECT_EQ(s.m_rcJudge.left, 320 + 200 + 1 - 16);
      EXPECT_EQ(s.m_dShotVX, -4);
      EXPECT_EQ(s.m_dShotVY, 0);
    }
  }
}

TEST(runtime_ShotFormation, DirectionModesFollowFacingAndTheHeldKey) {
  // mode, facing, key -> code
  const int32_t rows[][4] = {
      {0, 0, 0, 2}, {0, 1, 0, 3}, {1, 0, 0, 3}, {1, 1, 0, 2}, {4, 0, 0, 6}, {4, 1, 0, 7},
      {5, 1, 0, 6}, {9, 0, 0, 9}, {12, 1, 0, 3}, {12, 0, 9, 2}, {12, 1, 5, 8}, {12, 0, 8, 11},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r[0] << " " << r[1] << " " << r[2]);
    EXPECT_EQ(ShotDirCode(r[0], r[1], r[2]), r[3]);
  }
}

TEST(runtime_ShotFormation, SummonsPlaceThroughTheSceneWhenThePaletteHoldsTheEntry) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1, 3);
  cCharaDef summoned = ShotWorld::WalkerDef();
  DefGraphic(summoned) = 9;
  DefSummonKind(summoned) = 1;
  DefSize(summoned) = 1;
  DefFaction(summoned) = 5;
  g_Stage.vPaletteChara = {cCharaDef{}, summoned};
  cItem item;
  ItemGraphic(item) = 4;
  ItemSize(item) = 1;
  g_Stage.vPaletteItem = {cItem{}, item};
  cBlock block;
  block.b5 = 7;
  g_Stage.vPaletteBlock = {cBlock{}, block};

  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotDirMode(def) = 3;
  ShotSummonPalette(def) = 1;
  ShotSummonEntry(def) = 1;
  ShotSummonFaction(def) = 1;  // the actor's
  ShotSummonFlip(def) = 1;
  SummonCharaFromActor(actor, ShotWorld::Cmd(kCmdSummonChara), def, 0);
  SummonItemFromActor(actor, ShotWorld::Cmd(kCmdSummonItem), def, 0);
  ShotBlockSummon(def) = 2;
  SummonBlockFromActor(actor, ShotWorld::Cmd(kCmdSummonBlock), def, 0);
  // 32 x 32 objects beside the actor's right edge, centred: (552, 520).
  const std::string by = std::to_string(actor.m_nIdentity);
  EXPECT_EQ(w.summons.calls, (std::vector<std::string>{"chara 552 520 g9 f0 k3 by" + by, "item 552 520 g4",
                                                        "toggle", "block 552 520 g7 m2"}));

  // An entry the palette lacks, or a character not made to be summoned:
  // nothing.
  w.summons.calls.clear();
  ShotSummonEntry(def) = 2;
  SummonCharaFromActor(actor, ShotWorld::Cmd(kCmdSummonChara), def, 0);
  ShotSummonEntry(def) = 1;
  DefSummonKind(g_Stage.vPaletteChara[1]) = 0;
  SummonCharaFromActor(actor, ShotWorld::Cmd(kCmdSummonChara), def, 0);
  EXPECT_TRUE(w.summons.calls.empty());
  EXPECT_TRUE(w.objs.m_lAttack.empty());
}

}  // namespace
