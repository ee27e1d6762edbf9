// The questions flows and blocks ask of characters (conditions), the
// searches over character lists, and the placement of characters and items.
#include <gtest/gtest.h>

#include <vector>

#include "common/util.h"
#include "platform/random.h"
#include "runtime/chara_search.h"
#include "runtime/compare_value.h"
#include "stage/cond_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

cCond Cond(int32_t kind, int32_t subject, int32_t which, int32_t op = 0, int32_t operand = 0) {
  cCond c;
  CondKind(c) = uint8_t(kind);
  CondSubject(c) = uint8_t(subject);
  CondWhich(c) = uint8_t(which);
  CondOperator(c) = uint8_t(op);
  CondOperand(c) = int16_t(operand);
  return c;
}

TEST(runtime_CharaQuery, CompareValue) {
  struct Case {
    int32_t a, b, op, result;
  };
  for (const Case& k : std::vector<Case>{{3, 3, 0, 1}, {3, 4, 1, 1}, {4, 3, 2, 1}, {3, 3, 3, 1}, {3, 3, 4, 0},
                                         {2, 3, 5, 1}, {-9, 3, 6, 1}, {5, 0, 6, 1}, {5, 0, 7, 0}, {7, 3, 7, 1},
                                         {INT32_MIN, -1, 6, 1}, {INT32_MIN, 3, 7, 1}, {1, 1, 8, 0}}) {
    SCOPED_TRACE(k.op * 100 + k.a);
    EXPECT_EQ(CompareValue(k.a, k.b, k.op), k.result);
  }
}

TEST(runtime_CharaQuery, RandRangeEitherOrder) {
  os::srand(5);
  bool seen[4] = {};
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t v = RandRange(5, 2);
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 5);
    seen[v - 2] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
  EXPECT_EQ(RandRange(3, 3), 3);
  // The whole int32 range: no overflow, no division by zero.
  const int32_t v = RandRange(INT32_MIN, INT32_MAX);
  EXPECT_LE(v, INT32_MIN + os::kRandMax);
}

TEST(runtime_CharaQuery, StatusAndStateConditions) {
  WorldFixture w;
  g_nSystemCounter[0] = 30;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 1);
  cCharaDef def = WorldFixture::WalkerDef();
  DefGiant(def) = 2;
  DefFlying(def) = 1;
  cStageChara& c = w.AddChara(def, 2, 2);
  c.SetTarget(2, &hero);
  hero.m_bJumping = hero.m_bInAir = 0;
  struct Case {
    const char* name;
    cCond cond;
    int32_t status, state;  // TestCond and TestStateCond
  };
  const std::vector<Case> cases = {
      {"system counter 0 >= 20", Cond(5, 5, 0, 2, 20), 1, 1},
      {"giant level 2 of itself", Cond(5, 0, 5, 0, 2), 1, 0},
      {"flying of the target in slot 2 (the hero) is 0", Cond(5, 2, 3, 0, 0), 1, 1},
      {"an empty slot", Cond(5, 3, 3, 0, 0), 0, 0},
      {"an unknown value kind", Cond(5, 0, 9, 0, 0), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c.TestCond(k.cond), k.status);
  }
  // States: facing, standing (not for a flyer), a target present.
  c.m_nFacing = 0;
  EXPECT_EQ(c.TestStateCond(Cond(6, 0, 0)), 1);
  EXPECT_EQ(c.TestStateCond(Cond(6, 0, 1)), 0);
  cCond negated = Cond(6, 0, 1);
  CondNegate(negated) = 1;
  EXPECT_EQ(c.TestStateCond(negated), 1);
  EXPECT_EQ(c.TestStateCond(Cond(6, 0, 2)), 0);  // it flies
  EXPECT_EQ(c.TestStateCond(Cond(6, 2, 2)), 1);  // the hero stands
  EXPECT_EQ(c.TestStateCond(Cond(6, 2, 4)), 1);
  EXPECT_EQ(c.TestStateCond(Cond(6, 3, 4)), 0);
  EXPECT_EQ(c.TestStateCond(Cond(6, 0, 4)), 1);  // no slot asked: present
  hero.m_bDefeated = 1;
  EXPECT_EQ(c.TestStateCond(Cond(6, 2, 4)), 0);
}

// Position conditions against the hero, from a character 4 cells to its
// left or right.
TEST(runtime_CharaQuery, PositionConditions) {
  WorldFixture w;
  w.AddHero(WorldFixture::HeroDef(), 8, 5);
  cStageChara& left = w.AddChara(WorldFixture::WalkerDef(), 4, 5);
  cStageChara& right = w.AddChara(WorldFixture::WalkerDef(), 12, 5);
  const auto dist = [](int32_t kind, int32_t halfBlocks) {
    cCond c = Cond(7, 0, kind);
    CondDistBlocks(c) = int16_t(halfBlocks);
    return c;
  };
  // Kind 1 (the facing side): a character facing left tests only its left.
  left.m_nFacing = 0;
  right.m_nFacing = 0;
  EXPECT_EQ(left.TestPositionCond(dist(1, 12)), 0);
  EXPECT_EQ(right.TestPositionCond(dist(1, 12)), 1);
  EXPECT_EQ(left.TestPositionCond(dist(2, 12)), 1);   // the side behind
  left.m_nFacing = 1;
  EXPECT_EQ(left.TestPositionCond(dist(1, 12)), 1);
  EXPECT_EQ(left.TestPositionCond(dist(1, 2)), 0);    // too short
  EXPECT_EQ(left.TestPositionCond(dist(0, 12)), 1);   // both sides
  EXPECT_EQ(left.TestPositionCond(dist(3, 1)), 1);    // same height
  cCond far = dist(0, 2);
  CondNegate(far) = 1;
  EXPECT_EQ(left.TestPositionCond(far), 1);
  // The circle: 4 cells is 128 dots between the centres (8 half blocks).
  EXPECT_EQ(left.TestPositionCond(dist(6, 8)), 1);
  cCond inside = dist(6, 7);
  CondDistDots(inside) = 15;
  EXPECT_EQ(left.TestPositionCond(inside), 0);
  CondDistDots(inside) = 16;
  EXPECT_EQ(left.TestPositionCond(inside), 1);
  // An empty target slot.
  EXPECT_EQ(left.TestPositionCond(Cond(7, 3, 0)), 0);
}

TEST(runtime_CharaQuery, NearestCharacter) {
  WorldFixture w;
  cStageChara& near = w.AddChara(WorldFixture::WalkerDef(), 3, 3);
  cStageChara& tie = w.AddChara(WorldFixture::WalkerDef(), 3, 3);
  cStageChara& far = w.AddChara(WorldFixture::WalkerDef(), 9, 3);
  for (cStageChara* c : {&near, &tie, &far}) c->m_bPresent = 1;
  near.m_bOnScreen = tie.m_bOnScreen = 0;
  far.m_bOnScreen = 1;
  const CharaPtrList list = {&near, &tie, &far};
  const double x = near.m_nScreenLeft + 16, y = near.m_nScreenTop + 16;
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestPreferOnScreen, {}), &far);
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestAll, {}), &near);  // the first of a tie
  far.m_bOnScreen = 0;
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestPreferOnScreen, {}), &near);
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestOnScreen, {}), nullptr);
  // Filters.
  CharaFilter skipSelf;
  skipSelf.bSkipSelf = 1;
  skipSelf.nIdentity = near.m_nIdentity;
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestAll, skipSelf), &tie);
  far.m_vVar[2] = 9;
  CharaFilter byVar;
  byVar.bByVar = 1;
  byVar.nVar = 2;
  byVar.nValue = 3;
  byVar.nOp = 6;  // divisible
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestAll, byVar), &near);  // 0 divides by 3
  byVar.nOp = 4;  // greater
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestAll, byVar), &far);
  EXPECT_EQ(FindCharacter(list, byVar), &far);
  near.m_bDefeated = 1;
  tie.m_bPresent = 0;
  EXPECT_EQ(FindNearestCharaEx(x, y, list, kNearestAll, {}), &far);
  EXPECT_EQ(FindCharacter(list, {}), &tie);  // presence is not asked here
  // Related characters, from the end of the relation list.
  far.m_vRelation = {{&near, 4}, {&tie, 4}, {&far, 1}};
  EXPECT_EQ(FindRelatedChara(far.m_vRelation, 4, 1, {}), &tie);
  EXPECT_EQ(FindRelatedChara(far.m_vRelation, 4, 0, {}), &far);
  far.m_vRelation.clear();  // made up for the search: no partner points back
  EXPECT_EQ(FindCharaById(tie.m_nIdentity), &tie);
  EXPECT_EQ(FindCharaById(-5), nullptr);
}

// Placement from the block origin: x = (origin + column) x 32 + the judge
// offset + 0.5; a giant keeps its feet on the cell's floor.
TEST(runtime_CharaQuery, Placement) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 3, 4);
  EXPECT_EQ(c.X(), w.CellX(3) + 8 + 0.5);  // judge 16 wide: offset 8
  EXPECT_EQ(c.Y(), w.CellY(4) + 8);        // 24 high, on the cell's floor
  EXPECT_EQ(c.m_rcBody.left, w.CellX(3) + 8 + c.m_BodyBox.x);
  cCharaDef giantDef = WorldFixture::WalkerDef();
  DefGiant(giantDef) = 2;
  cStageChara& giant = w.AddChara(giantDef, 3, 4);
  EXPECT_EQ(giant.m_nJudgeW, 32);
  EXPECT_EQ(giant.m_nJudgeH, 48);
  EXPECT_EQ(giant.m_rcJudge.bottom, c.m_rcJudge.bottom);  // the feet stay
  // A centre move: x = 33 wide takes the centre at left + 16.
  c.m_nWidth = 33;
  UpdateScreenRect(c);
  const double x = c.X();
  c.SetCenterX(c.m_nScreenLeft + 16 + 5);
  EXPECT_EQ(c.X(), x + 5);

  // An item keeps its bottom when it grows and is not scaled when carried.
  cItem itemDef;
  ItemGiant(itemDef) = 2;
  cItemObj& item = w.AddItem(itemDef, 5, 5);
  EXPECT_EQ(item.m_nJudgeW, 56);  // the item judge 28 x 2
  // Its picture still stands on the cell's floor.
  EXPECT_EQ(item.Y() - item.m_nOffsetY + item.m_nHeight - 1, w.CellY(5) + 31);
  cItemObj carried = WorldFixture::CarriedItem(itemDef);
  EXPECT_EQ(carried.m_nJudgeW, 28);
  EXPECT_EQ(carried.m_bCarried, 1);
  // Loop commands of an item are unrolled when it is set up.
  cItem looping;
  cFlowCmd loop;
  loop.m_bItemCmd = 1;
  loop.m_nKind = 24;
  loop.m_vParam = {3, 1};
  cFlowCmd sound;
  sound.m_bItemCmd = 1;
  sound.m_nKind = 20;
  looping.m_vItemCmd = {loop, sound};
  cItemObj& looped = w.AddItem(looping, 6, 6);
  EXPECT_EQ(looped.m_Def.m_vItemCmd.size(), 3u);
}

TEST(runtime_CharaQuery, ActivationAndWaking) {
  WorldFixture w({.nWidth = 80, .nHeight = 30});
  std::vector<uint8_t> groups(4, 0);
  cCharaDef anywhere = WorldFixture::WalkerDef();
  DefActivation(anywhere) = 3;
  DefGroupMember(anywhere) = 1;
  DefGroup(anywhere) = 2;
  cStageChara& a = w.AddChara(anywhere, 70, 25);  // far off the view
  EXPECT_EQ(a.UpdateActive(groups), 1);
  EXPECT_EQ(groups[2], 1);
  cCharaDef member = WorldFixture::WalkerDef();
  DefGroupMember(member) = 1;
  DefGroup(member) = 2;
  DefActivation(member) = 0;
  DefWakeMode(member) = 1;
  cStageChara& b = w.AddChara(member, 60, 25);
  b.m_bInAir = 0;
  EXPECT_EQ(b.UpdateActive(groups), 0);
  EXPECT_EQ(b.UpdateAwake(groups), 1);  // its group woke it
  EXPECT_EQ(b.m_bIgnoreX, 1);           // wake mode 1: active everywhere now
  std::vector<uint8_t> none(4, 0);
  EXPECT_EQ(b.UpdateAwake(none), 1);    // and stays awake
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 60, 25);
  c.m_bInAir = 0;
  EXPECT_EQ(c.UpdateAwake(none), 0);
  c.m_bInAir = 1;
  EXPECT_EQ(c.UpdateAwake(none), 1);    // a walker in the air wakes
}

}  // namespace
