#include "runtime/shot_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "shot_fixture.h"

namespace {

using q4test::ShotDef;
using q4test::ShotWorld;

// One shot fired to the right at 4 dots a frame from the actor at screen
// (200, 200): stage (552, 528), screen centre (240, 216) at n = 1.
cShotObj& Fire(ShotWorld& w, cChara& actor, uint8_t type, int16_t p0, int16_t p1, int16_t p2,
               uint8_t dirMode = 3) {
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotDirMode(def) = dirMode;
  ShotMoveType(def) = type;
  ShotMoveParam(def)[0] = p0;
  ShotMoveParam(def)[1] = p1;
  ShotMoveParam(def)[2] = p2;
  FireShotFromActor(actor, ShotWorld::ShotCmd(), def, 0);
  return w.objs.m_lAttack.back();
}

// The velocity of speed 4 from the shot's screen centre at a point.
void ExpectAimedAt(const cShotObj& s, double fromX, double fromY, double toX, double toY) {
  const double dx = toX - fromX, dy = toY - fromY;
  const double r = std::sqrt(dx * dx + dy * dy);
  EXPECT_NEAR(s.m_dShotVX, dx / r * 4, 1e-9);
  EXPECT_NEAR(s.m_dShotVY, dy / r * 4, 1e-9);
}
// ... at a character's screen centre.
void ExpectAimedAt(const cShotObj& s, double fromX, double fromY, const cChara& c) {
  ExpectAimedAt(s, fromX, fromY, c.m_nScreenLeft + 16, c.m_nScreenTop + 16);
}

TEST(runtime_ShotMove, AimedTypesTurnOnceOrFlyStraightWithoutACharacter) {
  struct Row {
    const char* name;
    uint8_t type;
    int16_t p1;
    bool aims;
  };
  const Row rows[] = {
      {"nearest of faction 3", 2, 3, true},
      {"nearest of an empty faction", 2, 4, false},
      {"nearest of faction 9 (none such)", 2, 9, false},
      {"the hero", 1, 0, true},
      {"movement type 12 (none such)", 12, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ShotWorld w;
    cHero& hero = w.AddHero(ShotWorld::HeroDef(), 2, 2);
    ShotWorld::Place(hero, 400, 100);
    cStageChara& other = w.Actor(400, 100, 0, 3);
    cStageChara& actor = w.Actor(200, 200, 1);
    cShotObj& s = Fire(w, actor, r.type, 0, r.p1, 0);
    w.objs.Step(1);
    if (r.aims) {
      ExpectAimedAt(s, 240, 216, r.type == 1 ? static_cast<cChara&>(hero) : other);
    } else {
      EXPECT_EQ(s.m_dShotVX, 4);
    }
    if (r.type < kShotMoveCount) {
      EXPECT_EQ(s.m_bMoveDone, 1);
    }
    // Once done, the character moving away changes nothing.
    const double vx = s.m_dShotVX, vy = s.m_dShotVY;
    ShotWorld::Place(other, 100, 400);
    ShotWorld::Place(hero, 100, 400);
    w.objs.Step(2);
    EXPECT_EQ(s.m_dShotVX, vx);
    EXPECT_EQ(s.m_dShotVY, vy);
  }
}

TEST(runtime_ShotMove, HomingReaimsEveryUpdateUntilItsEndAndAnEndOfZeroNeverHomes) {
  for (const int16_t end : {int16_t(999), int16_t(0)}) {
    SCOPED_TRACE(end);
    ShotWorld w;
    cStageChara& other = w.Actor(400, 100, 0, 3);
    cStageChara& actor = w.Actor(200, 200, 1);
    cShotObj& s = Fire(w, actor, 5, 0, end, 3);
    const int32_t spots[][2] = {{400, 100}, {300, 300}, {150, 250}};
    for (const auto& spot : spots) {
      ShotWorld::Place(other, spot[0], spot[1]);
      const double fromX = DoubleToInt32(s.m_rcJudge.left) - 320 + 8;
      const double fromY = DoubleToInt32(s.m_rcJudge.top) - 320 + 8;
      w.objs.Step(1);
      if (end != 0) {
        ExpectAimedAt(s, fromX, fromY, other);
      } else {
        EXPECT_EQ(s.m_dShotVX, 4);
        EXPECT_EQ(s.m_dShotVY, 0);
      }
    }
  }
}

TEST(runtime_ShotMove, TheWaveSwingsAcrossItsFlightAndAComponentThatWouldTurnStopsAtZero) {
  // Launched to the right: the wave works on y. Amplitude 1 half block (16
  // dots), 60 degrees a frame from phase 60 / 60 = 1 update, n = 1.
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cShotObj& s = Fire(w, actor, 8, 1, 60, 60);
  const double a = std::numbers::pi / 3;  // 60 degrees of phase an update
  // Update 1: y velocity -(16 cos(60) a) = -8.38.
  w.objs.Step(1);
  EXPECT_NEAR(s.m_dShotVY, -16 * std::cos(a) * a, 1e-9);
  EXPECT_EQ(ShotMoveParam(s.m_Def)[0], 16);  // its own copy holds dots now
  // Update 2 adds 16 sin(120) a^2 = 15.19, which would turn it to +6.82: 0.
  ASSERT_GT(-16 * std::cos(a) * a + 16 * std::sin(2 * a) * a * a, 0);
  w.objs.Step(1);
  EXPECT_EQ(s.m_dShotVY, 0);
  // Update 3 adds 16 sin(180) a^2, nothing.
  w.objs.Step(1);
  EXPECT_NEAR(s.m_dShotVY, 0, 1e-9);
  EXPECT_NEAR(s.m_dShotVX, 4, 1e-9);
}

TEST(runtime_ShotMove, AWaveOfSpeedZeroStaysStraight) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cShotObj& s = Fire(w, actor, 8, 4, 0, 90);
  for (int32_t u = 1; u <= 5; ++u) w.objs.Step(u % 2 + 1);
  EXPECT_EQ(s.m_dShotVX, 4);
  EXPECT_EQ(s.m_dShotVY, 0);
  EXPECT_EQ(s.m_rcJudge.top, 528);
  EXPECT_EQ(s.m_rcJudge.left, 552 + 5 * 4);
}

TEST(runtime_ShotMove, AFallingShotFloatsUntilItsChangeThenGravityAddsUp) {
  // 軌道変更 1 half block at 4 an update: the fall starts in update 5;
  // gravity 0.4 an update at n = 1.
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cShotObj& s = Fire(w, actor, 9, 1, 0, 0);
  const double y[] = {528, 528, 528, 528, 528.4, 529.2, 530.4};
  for (size_t u = 0; u < std::size(y); ++u) {
    SCOPED_TRACE(u + 1);
    w.objs.Step(1);
    EXPECT_NEAR(s.m_rcJudge.top, y[u], 1e-9);
    EXPECT_EQ(s.m_rcJudge.left, 552 + 4 * (u + 1.0));
  }
  EXPECT_EQ(s.m_bFloating, 0);
}

}  // namespace

namespace {

TEST(runtime_ShotMove, ShotsAfterASwordInTheListSeeItsOwnerWhereTheSwordLeftIt) {
  // Two shots homing on the nearest of faction 3, before and after a sword
  // of a faction-3 character whose screen rectangle is stale: the sword's
  // update refreshes it. By the stale rectangle the other character is
  // nearer to the shots; by the fresh one the sword's owner is.
  ShotWorld w;
  cSwordTypeData type;
  type.m_vElem.assign(1, cSwordTypeElem{});
  type.m_vElem[0].m_nSizeX = type.m_vElem[0].m_nSizeY = 8;
  type.m_vElem[0].m_nTime = 5;
  g_Database.m_vSwordType = {cSwordTypeData{}, type};
  cStageChara& owner = w.Actor(400, 100, 0, 3);
  cStageChara& other = w.Actor(300, 300, 0, 3);
  cStageChara& actor = w.Actor(200, 200, 1);
  cShotObj& first = Fire(w, actor, 5, 0, 999, 3);
  cEdShot sword = ShotDef(q4test::kFormStraightA, 1);
  ShotSwordType(sword) = 1;
  SwingSwordFromActor(owner, sword);
  cShotObj& second = Fire(w, actor, 5, 0, 999, 3);
  owner.m_rcJudge.left -= 150;  // now at screen (250, 200), still drawn at (400, 100)
  owner.m_rcJudge.top += 100;
  w.objs.Step(1);
  ExpectAimedAt(first, 240, 216, other);   // 276 away by the old rectangle, the other 176
  ASSERT_EQ(owner.m_nScreenLeft, 250);
  ExpectAimedAt(second, 240, 216, owner);  // 26 away
}

}  // namespace
