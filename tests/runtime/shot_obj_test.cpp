#include "runtime/shot_obj.h"

#include <gtest/gtest.h>

#include "common/main_window.h"
#include "stage/chara_def_fields.h"

#include <functional>
#include <vector>

#include "shot_fixture.h"

namespace {

using q4test::ShotDef;
using q4test::ShotWorld;

// One shot fired to the right from the actor at screen (200, 200): it starts
// at (552, 528) on the stage.
const cShotObj& FireOne(ShotWorld& w, cChara& actor, cEdShot& def) {
  ShotDirMode(def) = 3;
  FireShotFromActor(actor, ShotWorld::ShotCmd(), def, 0);
  return w.objs.m_lAttack.back();
}

struct StepCase {
  const char* name;
  int32_t level;        // hit-check level: n = 2 for both 2 and 12 (12 allows 30 dots an update)
  double autoScrollX;   // the view's horizontal auto-scroll per update
  std::function<void(cEdShot&)> def;
  std::vector<double> x;  // after each update; empty once the shot is erased
};

// a = the acceleration per update along x: (20 x 0.1 / 2) / 2 / 60.
constexpr double kA = 1.0 / 120;

const std::vector<StepCase> kSteps = {
    // Speed 4 a frame is 2 an update; the acceleration adds a to the
    // velocity, and once more to the displacement of the update.
    {"accelerating", 2, 0,
     [](cEdShot& d) {
       ShotAccelOn(d) = 1;
       ShotAccel(d) = 20;
     },
     {552 + 2 + 2 * kA, 552 + 4 + 5 * kA, 552 + 6 + 9 * kA, 552 + 8 + 14 * kA}},
    // Range 2 half blocks: 32 / 2 - 16 = 16 dots, which 20 an update would
    // cross in less than one frame: covered in exactly two updates at 8.
    {"range covered in one frame", 12, 0,
     [](cEdShot& d) {
       ShotSpeed(d) = 400;
       ShotRangeOn(d) = 1;
       ShotRange(d) = 2;
     },
     {560, 568, {}}},
    // The same range with a stop at its end, travelling with a screen that
    // scrolls 1.5 an update: it stops and keeps drifting with the screen.
    {"stopped at its range, drifting with the screen", 12, 1.5,
     [](cEdShot& d) {
       ShotSpeed(d) = 400;
       ShotRangeOn(d) = 1;
       ShotRange(d) = 2;
       ShotAtRange(d) = 1;
       ShotScreenLink(d) = 1;
     },
     {561.5, 571, 572.5, 574, 575.5}},
    // A lifetime of 1 tenth of a second is 6 frames, 12 updates.
    {"lifetime", 2, 0, [](cEdShot& d) {
       ShotLifeOn(d) = 1;
       ShotLife(d) = 1;
     },
     {554, 556, 558, 560, 562, 564, 566, 568, 570, 572, 574, 576, {}}},
};

TEST(runtime_ShotObj, ShotsMoveUpdateByUpdateAsTheirDefinitionSays) {
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    ShotWorld w({.nLevel = c.level});
    g_ObjAxisX.dAutoSpeed = c.autoScrollX;
    cStageChara& actor = w.Actor(200, 200, 1);
    cEdShot def = ShotDef(q4test::kFormStraightA, 1);
    c.def(def);
    FireOne(w, actor, def);
    for (size_t u = 0; u < c.x.size(); ++u) {
      SCOPED_TRACE(u + 1);
      w.objs.Step(int32_t(u % 2 + 1));
      if (c.x[u] == 0) {
        EXPECT_TRUE(w.objs.m_lAttack.empty());
        EXPECT_TRUE(w.objs.m_aFaction[1].empty());
        continue;
      }
      ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
      EXPECT_NEAR(w.objs.m_lAttack.front().m_rcJudge.left, c.x[u], 1e-9);
      EXPECT_EQ(w.objs.m_lAttack.front().m_rcJudge.top, 528);
    }
  }
}

TEST(runtime_ShotObj, ARangeNoLongerThanTheWidthStandsStillOrKeepsItsSpeedForOneFrame) {
  // Range 1: 16 - 16 = 0 dots. At 20 an update the shot would cross its
  // width within the frame: it stands still for the frame. At 4 an update
  // (8 a frame, not above 16) it keeps its velocity for the frame.
  for (const auto& [speed, step] : {std::pair{400, 0.0}, std::pair{80, 4.0}}) {
    SCOPED_TRACE(speed);
    ShotWorld w({.nLevel = 12});
    cStageChara& actor = w.Actor(200, 200, 1);
    cEdShot def = ShotDef(q4test::kFormStraightA, 1);
    ShotSpeed(def) = int16_t(speed);
    ShotRangeOn(def) = 1;
    ShotRange(def) = 1;
    FireOne(w, actor, def);
    w.objs.Step(1);
    w.objs.Step(2);
    ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
    EXPECT_EQ(w.objs.m_lAttack.front().m_rcJudge.left, 552 + 2 * step);
    w.objs.Step(1);
    EXPECT_TRUE(w.objs.m_lAttack.empty());
  }
}

TEST(runtime_ShotObj, TheEraseAreaIsTestedInTheFirstUpdateOfAFrameOnly) {
  // A stage of 60 blocks; the view at 320..959. The hero's shots are erased
  // beyond the screen (margins 0), the others' 10 blocks beyond it (1280).
  ShotWorld w({.nLevel = 2, .nWidth = 60});
  cHero& hero = w.AddHero(ShotWorld::HeroDef(), 2, 2);
  ShotWorld::Place(hero, 200, 200);
  cStageChara& actor = w.Actor(200, 200, 1);
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotSpeed(def) = 0;
  FireOne(w, hero, def);
  FireOne(w, actor, def);
  for (cShotObj& s : w.objs.m_lAttack) s.m_rcJudge.left = 1000;
  w.objs.Step(2);
  EXPECT_EQ(w.objs.m_lAttack.size(), 2u);
  w.objs.Step(1);
  ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
  EXPECT_EQ(w.objs.m_lAttack.front().m_nController, 1);
}

TEST(runtime_ShotObj, ScaleZeroIsFiredAtOneAndTheDefinitionKeepsIt) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotScale(def) = 0;
  const cShotObj& s = FireOne(w, actor, def);
  EXPECT_EQ(ShotScale(def), 1);
  EXPECT_EQ(s.m_nJudgeW, 16);
  EXPECT_EQ(s.m_nWidth, 16);
}

// An attack object is drawn in its shooter's layer (Z order) as it was at
// the launch: a later change of the shooter's leaves it where it is.
TEST(runtime_ShotObj, AShotIsDrawnInItsShootersLayer) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  for (int8_t z : {int8_t(0), int8_t(5), int8_t(7)}) {
    DefZOrder(actor.m_Def) = z;
    cEdShot def = ShotDef(q4test::kFormStraightA, 1);
    const cShotObj& s = FireOne(w, actor, def);
    DefZOrder(actor.m_Def) = 2;
    EXPECT_EQ(s.m_nLayer, z);
  }
}

TEST(runtime_ShotObj, WideShotsTestEveryCellUnderThem) {
  // A 48-dot shot (scale 3) over stage cells 4..6 and rows 5..7; a wall at
  // (5, 6) is under it but at none of its four corner cells.
  ShotWorld w;
  w.SetBlock(5, 6);
  cStageChara& actor = w.Actor(200, 200, 1);
  for (const auto& [scale, blockMode, blocked] : {std::tuple{3, 0, 1}, std::tuple{3, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << scale << " " << blockMode);
    cEdShot def = ShotDef(q4test::kFormStraightA, 1);
    ShotScale(def) = uint8_t(scale);
    ShotBlockMode(def) = uint8_t(blockMode);
    ShotLaunch launch;
    launch.nCurX = w.CellX(4) + 20;
    launch.nCurY = w.CellY(5) + 20;
    cShotObj shot;
    shot.Setup(actor, kCmdShot, def, launch);
    ASSERT_EQ(shot.m_rcJudge.left, w.CellX(4) + 20);
    EXPECT_EQ(shot.HitsBlock(), blocked);
  }
}

// Sword type 1: frame 0 in front, 20 x 10, offset (4, 2) mirrored in x; frame 1
// above, 10 x 20; each 1 tenth of a second.
void AddSwordType() {
  cSwordTypeData type;
  type.m_vElem.assign(2, cSwordTypeElem{});
  cSwordTypeElem& f0 = type.m_vElem[0];
  f0.m_nPlace = 0;
  f0.m_nSizeX = 20;
  f0.m_nSizeY = 10;
  f0.m_nOffsetX = 4;
  f0.m_nOffsetY = 2;
  f0.m_bMirrorX = 1;
  f0.m_nTime = 1;
  cSwordTypeElem& f1 = type.m_vElem[1];
  f1.m_nPlace = 2;
  f1.m_nSizeX = 10;
  f1.m_nSizeY = 20;
  f1.m_nTime = 1;
  g_Database.m_vSwordType = {cSwordTypeData{}, type};
}

TEST(runtime_ShotObj, SwordsFollowTheirOwnerThroughTheirFrames) {
  ShotWorld w({.nLevel = 2});
  AddSwordType();
  cStageChara& owner = w.Actor(200, 200, 1);  // stage (520, 520)-(551, 551)
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotSwordType(def) = 1;
  SwingSwordFromActor(owner, def);
  ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
  const cShotObj& sword = w.objs.m_lAttack.front();
  EXPECT_EQ(sword.m_bIsShot, 0);
  EXPECT_TRUE(HasRelation(owner.m_vAttackRef, AttackRef{const_cast<cShotObj*>(&sword), kRelationCreated}));

  // Frame 0 lasts while the counter is not above 1 x 2 x 6 = 12: updates 1
  // to 13, facing right beside the right edge, the mirrored x offset taken off.
  for (int32_t u = 1; u <= 13; ++u) {
    SCOPED_TRACE(u);
    w.objs.Step(u % 2 + 1);
    EXPECT_EQ(sword.m_rcJudge.left, 552 - 4);
    EXPECT_EQ(sword.m_rcJudge.top, 520 + 16 - 5 + 2);
    EXPECT_EQ(sword.m_nJudgeW, 20);
  }
  EXPECT_EQ(sword.m_nSwordFrame, 1);
  w.objs.Step(1);  // frame 1: above, centred, 10 x 20
  EXPECT_EQ(sword.m_rcJudge.left, 520 + 16 - 5);
  EXPECT_EQ(sword.m_rcJudge.top, 520 - 20);
  EXPECT_EQ(sword.m_nJudgeH, 20);
  // Facing left, frame 0 stands left of the owner and the offset is added.
  owner.m_nFacing = 0;
  for (int32_t u = 15; u < 26; ++u) w.objs.Step(1);
  ASSERT_EQ(w.objs.m_lAttack.size(), 1u);
  w.objs.Step(1);  // the last frame ends on update 26
  EXPECT_TRUE(w.objs.m_lAttack.empty());
  EXPECT_TRUE(owner.m_vAttackRef.empty());

  SwingSwordFromActor(owner, def);
  w.objs.Step(1);
  EXPECT_EQ(w.objs.m_lAttack.front().m_rcJudge.left, 520 - 20 + 4);
  // The owner leaves play: the sword ends in the next update.
  g_FactionCharas[0].clear();
  g_CharaList.clear();
  EXPECT_EQ(w.objs.m_lAttack.front().m_pOwner, nullptr);
  w.objs.Step(2);
  EXPECT_TRUE(w.objs.m_lAttack.empty());
}

TEST(runtime_ShotObj, OwnersTargetsAndFactionListsForgetEveryObjectThatGoes) {
  ShotWorld w;
  cStageChara& target = w.Actor(400, 200, 0, 2);
  cStageChara& owner = w.Actor(200, 200, 1);
  owner.SetTarget(2, &target);
  cEdShot def = ShotDef(q4test::kFormStraightA, 2);
  ShotMoveType(def) = 6;  // homes on the movement target (slot 2 = index 1)
  ShotMoveSlot(def) = 1;
  FireOne(w, owner, def);
  ASSERT_EQ(w.objs.m_lAttack.size(), 2u);
  cShotObj& first = w.objs.m_lAttack.front();
  cShotObj& second = w.objs.m_lAttack.back();
  // Each stored object once on each side, nothing for the objects it was
  // copied from.
  EXPECT_EQ(owner.m_vAttackRef, (std::vector<AttackRef>{{&first, 4}, {&second, 4}}));
  EXPECT_EQ(target.m_vAttackRef, (std::vector<AttackRef>{{&first, 0}, {&second, 0}}));
  EXPECT_EQ(w.objs.m_aFaction[1], (std::list<cShotObj*>{&first, &second}));
  EXPECT_EQ(first.m_pTarget, &target);

  w.objs.EraseAttackObj(w.objs.m_lAttack.begin());
  EXPECT_EQ(owner.m_vAttackRef, (std::vector<AttackRef>{{&second, 4}}));
  EXPECT_EQ(target.m_vAttackRef, (std::vector<AttackRef>{{&second, 0}}));
  EXPECT_EQ(w.objs.m_aFaction[1], (std::list<cShotObj*>{&second}));
  EXPECT_EQ(w.objs.m_nCount, 1);

  // The owner's defeat clears the object's owner; the target's departure its
  // target; erasing the object then touches neither.
  EXPECT_EQ(owner.Defeat(), 0);
  EXPECT_EQ(second.m_pOwner, nullptr);
  EXPECT_TRUE(owner.m_vAttackRef.empty());
  target.UnlinkRelations();
  EXPECT_EQ(second.m_pTarget, nullptr);
  EXPECT_TRUE(target.m_vAttackRef.empty());
  w.objs.EraseAttackObj(w.objs.m_lAttack.begin());
  EXPECT_TRUE(w.objs.m_aFaction[1].empty());

  // A shot whose movement does not follow the target keeps no target.
  ShotMoveType(def) = 0;
  owner.SetTarget(2, &target);
  FireOne(w, owner, def);
  EXPECT_EQ(w.objs.m_lAttack.front().m_pTarget, nullptr);
  EXPECT_TRUE(target.m_vAttackRef.empty());
}

TEST(runtime_ShotObj, ObjectsAddedWhileTheListsAreWalkedLeaveTheOthersInPlace) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cEdShot def = ShotDef(q4test::kFormSpread, 3);
  FireOne(w, actor, def);
  std::vector<const cShotObj*> before = w.Shots();
  std::vector<const cShotObj*> walked;
  for (const cShotObj& s : w.objs.m_lAttack) {
    walked.push_back(&s);
    if (walked.size() == 2) FireOne(w, actor, def);  // fired in the middle of the walk
  }
  EXPECT_EQ(walked.size(), 6u);
  EXPECT_EQ(std::vector<const cShotObj*>(walked.begin(), walked.begin() + 3), before);
  std::vector<const cShotObj*> faction(w.objs.m_aFaction[1].begin(), w.objs.m_aFaction[1].end());
  EXPECT_EQ(faction, walked);
}

TEST(runtime_ShotObj, AFactionOutsideTheListsIsReportedAndTheFirstListTakesIt) {
  ShotWorld w;
  cStageChara& actor = w.Actor(200, 200, 1);
  cEdShot def = ShotDef(q4test::kFormStraightA, 1);
  ShotFaction(def) = 9;
  TakeRememberedClose();
  FireOne(w, actor, def);
  EXPECT_TRUE(TakeRememberedClose()) << "the bad index asks the game to close";
  ASSERT_EQ(w.objs.m_aFaction[0].size(), 1u);
  w.objs.EraseAttackObj(w.objs.m_lAttack.begin());
  EXPECT_TRUE(TakeRememberedClose()) << "and again as the shot leaves";
  EXPECT_TRUE(w.objs.m_aFaction[0].empty());
  EXPECT_EQ(w.objs.m_nCount, 0);
}

}  // namespace
