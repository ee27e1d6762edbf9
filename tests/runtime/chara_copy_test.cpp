/*
 * Tests copying a stage character, by CopyChara or by the copy constructor. The copy must be deep:
 * its running flow records point into its own definition copy, and changing or destroying it
 * leaves the source and every partner's relations as they were. A hero copy must also carry the
 * hero's own fields. Each test builds its world through WorldFixture and checks fields directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/shot_obj.h"
#include "runtime/stage_chara.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// Builds a flow with the given trigger and two wait commands of the same base time, so WaitFlow(3,
// 2) is trigger 3 with two waits of base 2; the trigger is cut to its low byte.
cFlow WaitFlow(int32_t trigger, int16_t time) {
  cFlow f;
  f.m_nTrigger = uint8_t(trigger);
  f.m_vCmd.resize(2);
  for (cFlowCmd& c : f.m_vCmd) {
    c.m_nKind = kCmdWait;
    c.m_nTimeBase = time;
  }
  return f;
}

TEST(runtime_CharaCopy, CopyIsDeep) {
  WorldFixture w({.nLevel = 2});
  cCharaDef def = WorldFixture::WalkerDef();
  // Two flows with different base times let each copied record be matched to its own definition
  // entry, and the 1 of the first is what the source check below expects after the copy's
  // definition is set to 99.
  def.m_vFlow = {WaitFlow(0, 1), WaitFlow(3, 2)};
  cStageChara& source = w.AddChara(def, 2, 2);
  source.m_vVar[3] = 42;
  source.m_lOverlay.emplace_back().nFlowTag = 7;
  source.m_lInvincibleFrom.push_back({9, 4});
  source.m_bAwake = 1;
  ASSERT_EQ(source.m_vFlow.size(), 2u);

  cStageChara copy;
  copy.CopyChara(source);
  EXPECT_EQ(copy.m_vVar[3], 42);
  EXPECT_EQ(copy.m_bAwake, 1);
  EXPECT_EQ(copy.m_nIdentity, source.m_nIdentity);
  EXPECT_EQ(copy.Y(), source.Y());
  ASSERT_EQ(copy.m_vFlow.size(), 2u);
  // The copy's running records point into its own definition copy.
  for (size_t i = 0; i < 2; ++i) {
    // Comparing addresses against the copy's own m_Def shows the records were re-pointed, not left
    // aimed at the source's definition.
    EXPECT_EQ(copy.m_vFlow[i].m_pFlow, &copy.m_Def.m_vFlow[i]);
    EXPECT_EQ(copy.m_vFlow[i].m_vCmd[1].m_pCmd, &copy.m_Def.m_vFlow[i].m_vCmd[1]);
    EXPECT_EQ(copy.m_vFlow[i].m_vCmd[1].m_nDuration, source.m_vFlow[i].m_vCmd[1].m_nDuration);
  }
  // Changing the copy leaves the source.
  copy.m_vFlow[0].m_bRunning = 1;
  copy.m_vFlow[1].m_vCmd[0].m_nRemaining = 5;
  copy.m_Def.m_vFlow[0].m_vCmd[0].m_nTimeBase = 99;
  copy.m_vVar[3] = 0;
  copy.m_lOverlay.clear();
  copy.m_lInvincibleFrom.clear();
  // Removing a flow from the copy must not shrink the source or move its record 1 off the source's
  // own definition entry.
  copy.RemoveFlow(1);
  EXPECT_EQ(source.m_vFlow.size(), 2u);
  EXPECT_EQ(source.m_vFlow[0].m_bRunning, 0);
  EXPECT_EQ(source.m_vFlow[1].m_vCmd[0].m_nRemaining, 0);
  EXPECT_EQ(source.m_Def.m_vFlow[0].m_vCmd[0].m_nTimeBase, 1);
  EXPECT_EQ(source.m_vVar[3], 42);
  EXPECT_EQ(source.m_lOverlay.size(), 1u);
  EXPECT_EQ(source.m_lInvincibleFrom.size(), 1u);
  EXPECT_EQ(source.m_vFlow[1].m_pFlow, &source.m_Def.m_vFlow[1]);

  // A character without flows copied over one with flows empties them.
  cStageChara& plain = w.AddChara(WorldFixture::WalkerDef(), 5, 2);
  // WalkerDef is given no flows here, so this copy must drop the two it held.
  copy.CopyChara(plain);
  EXPECT_TRUE(copy.m_vFlow.empty());
}

// A copy holds the original's relations, but its partners point at the
// original: destroying the copy (made by the copy constructor or by
// CopyChara over another character) leaves every one of them, on both sides,
// the attack objects' target and owner included.
TEST(runtime_CharaCopy, DestroyingACopyLeavesTheOriginalsRelations) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 1);
  cStageChara& creator = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 3, 2, &creator);
  cStageChara& watcher = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  watcher.SetTarget(2, &c);
  cShotObj aimed, launched;
  aimed.m_pTarget = &c;
  launched.m_pOwner = &c;
  c.m_vAttackRef = {{&aimed, 0}, {&launched, kRelationCreated}};
  // Snapshots taken before any copy exists; every check after the copy compares against them, so
  // any link the copy added or removed on either side shows up.
  const auto heroRelations = hero.m_vRelation;
  const auto creatorRelations = creator.m_vRelation;
  const auto ownRelations = c.m_vRelation;
  ASSERT_EQ(std::count(ownRelations.begin(), ownRelations.end(), CharaRelation{&watcher, 1}), 1);
  ASSERT_EQ(std::count(creatorRelations.begin(), creatorRelations.end(), CharaRelation{&c, kRelationCreated}), 1);
  // Each branch's copy is destroyed at the end of its block, so the checks after it run after the
  // copy's destructor.
  for (bool byConstructor : {true, false}) {
    SCOPED_TRACE(byConstructor ? "copy constructor" : "CopyChara");
    if (byConstructor) {
      cStageChara copied(c);
      EXPECT_EQ(copied.m_pCreator, &creator);
      EXPECT_EQ(copied.m_vRelation, ownRelations);
    } else {
      cStageChara copied;
      copied.CopyChara(c);
      EXPECT_EQ(copied.Target(1), &hero);
      EXPECT_EQ(copied.m_vAttackRef, c.m_vAttackRef);
    }
    EXPECT_EQ(watcher.Target(2), &c);
    EXPECT_EQ(c.m_pCreator, &creator);
    EXPECT_EQ(c.Target(1), &hero);
    EXPECT_EQ(c.m_vRelation, ownRelations);
    EXPECT_EQ(hero.m_vRelation, heroRelations);
    EXPECT_EQ(creator.m_vRelation, creatorRelations);
    EXPECT_EQ(aimed.m_pTarget, &c);
    EXPECT_EQ(launched.m_pOwner, &c);
  }
}

TEST(runtime_CharaCopy, HeroCopyKeepsItsOwnFields) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 1);
  hero.m_nJumpHoldCount = 3;
  hero.m_lTouchedItems.push_back(12);
  cHero copy;
  copy.CopyChara(hero);
  EXPECT_EQ(copy.m_nJumpHoldCount, 3);
  EXPECT_EQ(copy.m_lTouchedItems, hero.m_lTouchedItems);
  // The test never sets this field on the hero, yet the copy must hold 1.
  EXPECT_EQ(copy.m_bHeroScreenRect, 1);
}

}  // namespace
