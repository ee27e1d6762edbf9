#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// One update of a walking stage character's vertical motion, as the playing
// frame runs it: gravity, the vertical step slot, then a landing when its
// feet went into a block.
void FallOneUpdate(cStageChara& c) {
  c.ApplyGravity();
  c.StepMoveY();
  if (WorldFixture::FeetInBlock(c)) c.LandOnBlock();
}

// At n = 2 with a gravity setting of 2.0 the gravity per update is
// 2.0 / 2^2 = 0.5 and the speed limit 6 dots per update. The walker (judge
// 16 x 24, bottom aligned: 8 dots below its cell's top) starts at stage row
// 2, y = (10 + 2) x 32 + 8 = 392, and falls toward a floor at stage row 5
// (its top at y = 480). Velocity after update k: 0.5 k up to the limit 6;
// y adds it. Update 17 puts the feet at 484, four dots into the floor: the
// landing takes the feet to 479 (y 456) and stops the fall.
TEST(runtime_CharaMotion, WalkerFallsUpdateByUpdateAndLands) {
  WorldFixture w({.nLevel = 2, .dGravity = 2.0});
  w.FillRow(5, 0, 19);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  ASSERT_EQ(w.N(), 2);
  ASSERT_EQ(c.Y(), 392.0);
  ASSERT_EQ(c.m_rcJudge.bottom, 415.0);

  struct Row {
    double vy, y;
  };
  const std::vector<Row> table = {
      {0.5, 392.5}, {1.0, 393.5}, {1.5, 395.0}, {2.0, 397.0}, {2.5, 399.5}, {3.0, 402.5},
      {3.5, 406.0}, {4.0, 410.0}, {4.5, 414.5}, {5.0, 419.5}, {5.5, 425.0}, {6.0, 431.0},
      {6.0, 437.0}, {6.0, 443.0}, {6.0, 449.0}, {6.0, 455.0},
      {0.0, 456.0},  // the landing
  };
  for (size_t k = 0; k < table.size(); ++k) {
    SCOPED_TRACE(k + 1);
    FallOneUpdate(c);
    EXPECT_EQ(c.m_dVY, table[k].vy);
    EXPECT_EQ(c.Y(), table[k].y);
    const bool landed = k + 1 == table.size();
    EXPECT_EQ(c.m_bContactBottom, landed ? 1 : 0);
    EXPECT_EQ(w.triggers.Of(c).empty(), !landed);
  }
  EXPECT_EQ(c.m_rcJudge.bottom, 479.0);
  EXPECT_EQ(c.m_bJumping, 0);
  EXPECT_EQ(w.triggers.Of(c), (std::vector<int32_t>{9, 13, 15}));
}

// Rising with its head 2.5 dots into a block row: the ceiling puts the head
// on the next 32-dot line (the fraction kept) and stops the rise.
TEST(runtime_CharaMotion, CeilingBumpGivesTheNextLineAndItsTriggers) {
  WorldFixture w({.nLevel = 1});
  w.FillRow(0, 0, 19);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  c.m_rcJudge.top = 352.5;
  c.m_dVY = -3;
  c.m_dKnockY = -1;
  c.StepMoveY();
  ASSERT_TRUE(WorldFixture::HeadInBlock(c));
  EXPECT_EQ(c.Y(), 348.5);  // the knock-back y adds its first push
  c.HitCeiling();
  EXPECT_EQ(c.Y(), 352.5);
  EXPECT_EQ(c.m_dVY, 0);
  EXPECT_EQ(c.m_dKnockY, 0);
  EXPECT_EQ(c.m_bContactTop, 1);
  EXPECT_EQ(c.m_bJumpUsed, 1);
  EXPECT_EQ(c.m_bJumpLock, 1);
  EXPECT_EQ(w.triggers.Of(c), (std::vector<int32_t>{9, 13, 14}));
}

TEST(runtime_CharaMotion, LandingFromFiveDotsInMovesUpSix) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  c.m_rcJudge.top = 512 + 5 - 23;  // the feet at 517, five dots below the line 512
  c.m_rcJudge.bottom = 517;
  c.LandOnBlock();
  EXPECT_EQ(c.Y(), 512 + 5 - 23 - 6);
  EXPECT_EQ(c.m_rcJudge.bottom, 511);
}

// The codes the playing frame acts on.
TEST(runtime_CharaMotion, StepSlotCodes) {
  WorldFixture w({.nLevel = 1, .dGravity = 0});
  // A walker pushed past the stage's right edge: the stage edge asks for
  // its removal.
  cStageChara& edge = w.AddChara(WorldFixture::WalkerDef(), 19, 3);
  edge.m_rcJudge.left = g_ObjAxisX.nDots - edge.m_nJudgeW - 1;
  edge.m_dMoveVX = 5;
  edge.m_bDecelX = 0;
  EXPECT_EQ(edge.StepMoveX(), 4);

  struct Case {
    const char* name;
    bool flying;
    double y;   // position before the step
    double vy;  // velocity of the step
    int32_t code;
  };
  const int32_t bottom = g_ObjAxisY.nDots;
  const std::vector<Case> cases = {
      {"walker leaving the object range downward", false, double(w.CellY(14)) + 8, 6, 7},
      {"walker reaching the stage bottom", false, double(bottom - 24 - 2), 6, 7},
      {"walker inside", false, double(w.CellY(5)), 1, 0},
      {"flyer at the stage top", true, 2, -6, 8},
      {"flyer at the stage bottom", true, double(bottom - 16 - 2), 6, 8},
      {"flyer leaving the object range downward", true, double(w.CellY(14)) + 14, 6, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cStageChara& c =
        w.AddChara(k.flying ? WorldFixture::FlyerDef() : WorldFixture::WalkerDef(), 4, 4);
    c.m_rcJudge.top = k.y;
    c.m_dVY = k.vy;
    EXPECT_EQ(c.StepMoveY(), k.code);
  }

  // The hero falling below the object range.
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  hero.m_rcJudge.top = double(w.CellY(14)) + 8;
  hero.m_dVY = 6;
  EXPECT_EQ(hero.StepMoveY(), 7);
}

// The jump speed reaches the asked height when gravity acts before each
// step; the hero's speed is cut by 0.99 - 0.025 x the gravity setting.
TEST(runtime_CharaMotion, JumpPhysicsAtOneAndFourUpdates) {
  struct Case {
    int32_t level;
    double dots;
    double speed;   // worked by hand: (-g - sqrt((8h + g) g)) / 2
    int32_t frames;  // trunc(n - v / g)
  };
  // n = 1: g = 0.4; n = 4: g = 0.4 / 16 = 0.025.
  const std::vector<Case> cases = {
      {1, 32, -5.263595560468866, 14},
      {1, 64, -7.358212067269313, 19},
      {4, 32, -1.277472825795084, 55},
      {4, 16, -0.9070145331407422, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.level * 1000 + int(k.dots));
    WorldFixture w({.nLevel = k.level});
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
    const double v = c.JumpSpeedForDots(k.dots);
    EXPECT_NEAR(v, k.speed, 1e-9);
    EXPECT_EQ(JumpFramesForSpeed(v), k.frames);
    // Rise update by update until the top.
    const double g = g_Stage.dGravityStep;
    double vy = v, rise = 0;
    while (vy + g < 0) {
      vy += g;
      rise -= vy;
    }
    EXPECT_NEAR(rise, k.dots, g);
    // The jump command's length in tenths (six frames each).
    EXPECT_EQ(c.JumpDuration(int32_t(k.dots / 16)), k.frames / w.N() / 6 + 1);

    cHero& hero = w.AddHero(WorldFixture::HeroDef(), 4, 4);
    EXPECT_NEAR(hero.JumpSpeedForDots(k.dots), k.speed * (0.99 - 0.025 * 0.4), 1e-9);
  }
}

TEST(runtime_CharaMotion, JumpWithoutGravityIsNoJump) {
  for (double gravity : {0.0, -0.4}) {
    WorldFixture w({.nLevel = 2, .dGravity = gravity});
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
    EXPECT_EQ(c.JumpSpeedForDots(64), 0);
    EXPECT_EQ(c.JumpSpeedForHeight(-100), 0);
    EXPECT_EQ(JumpFramesForSpeed(-3), gravity == 0 ? 0 : JumpFramesForSpeed(-3));
    EXPECT_EQ(c.JumpDuration(4), gravity == 0 ? 1 : c.JumpDuration(4));
  }
  // A negative height the root cannot take.
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  EXPECT_EQ(c.JumpSpeedForDots(-10), 0);
}

TEST(runtime_CharaMotion, KnockbackStrengthAgainstImpactDefence) {
  WorldFixture w({.nLevel = 2});
  struct Case {
    const char* name;
    int32_t strength, defence;
    double moveVX;
    bool moved;      // the knock-back velocities changed
    int8_t applied;  // the strength KnockbackVelocity was given
    bool moveKept;
  };
  const std::vector<Case> cases = {
      {"equal to the defence", 7, 7, 0, false, 0, true},
      {"-30 clamps to -20", -30, 0, 0, true, -20, true},
      {"25 clamps to 20 after the defence", 25, 3, 0, true, 20, true},
      {"opposite move velocity zeroed", 5, 0, -1.5, true, 5, false},
      {"same-way move velocity kept", -5, 0, -1.5, true, -5, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cCharaDef def = WorldFixture::WalkerDef();
    DefImpactDefence(def) = int8_t(k.defence);
    cStageChara& c = w.AddChara(def, 2, 2);
    c.m_dKnockX = 0.25;
    c.m_dKnockY = -0.125;
    c.m_dMoveVX = k.moveVX;
    c.Knockback(k.strength, 2, 0);
    if (k.moved) {
      double vx = 0, vy = 0;
      KnockbackVelocity(vx, vy, k.applied, 2, 0);
      EXPECT_EQ(c.m_dKnockX, vx);
      EXPECT_EQ(c.m_dKnockY, vy);
    } else {
      EXPECT_EQ(c.m_dKnockX, 0.25);
      EXPECT_EQ(c.m_dKnockY, -0.125);
    }
    EXPECT_EQ(c.m_dMoveVX, k.moveKept ? k.moveVX : 0);
    EXPECT_EQ(c.m_bKnockback, 1);
  }
}

// Knocked upward while falling: the fall stops so the push is not eaten.
TEST(runtime_CharaMotion, KnockbackUpStopsAFall) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  c.m_dVY = 3;
  c.Knockback(10, 0, -1);
  EXPECT_LT(c.m_dKnockY, 0);
  EXPECT_EQ(c.m_dVY, 0);
  // While the knock-back pushes up, gravity waits.
  c.ApplyGravity();
  EXPECT_EQ(c.m_dVY, 0);
}

// The hero's screen rectangle follows its own rule wherever it is refreshed:
// under auto-scroll the position and the scroll are truncated apart.
TEST(runtime_CharaMotion, HeroScreenRectUnderAutoScroll) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  hero.m_rcJudge.left = 400.7;
  g_ObjAxisX.dScroll = 320.5;
  g_ObjAxisX.bAutoScroll = 1;
  UpdateScreenRect(hero);
  EXPECT_EQ(hero.m_nScreenLeft, 400 - 320 - hero.m_nOffsetX);
  g_ObjAxisX.bAutoScroll = 0;
  UpdateScreenRect(hero);
  EXPECT_EQ(hero.m_nScreenLeft, DoubleToInt32(400.7 - 320.5 - hero.m_nOffsetX));
}

// The view follows the hero, centring it away from the stage's ends.
TEST(runtime_CharaMotion, HeroMovesTheView) {
  WorldFixture w({.nWidth = 60});
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 3);
  EXPECT_EQ(g_ObjAxisX.dScroll, g_ObjAxisX.nScrollMin);  // near the left end
  hero.m_rcJudge.left = w.CellX(30);
  hero.AfterMoveX();
  EXPECT_EQ(g_ObjAxisX.dScroll, w.CellX(30) - (320 - hero.m_nJudgeW / 2));
}

}  // namespace
