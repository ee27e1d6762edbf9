#include "runtime/hit_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/main_window.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"
#include "judge_fake.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

using OutcomesFake = q4test::JudgeSceneFake;

bool InFaction(const cChara& c) {
  const auto& list = g_FactionCharas[size_t(c.m_nFaction)];
  return std::find(list.begin(), list.end(), &c) != list.end();
}

// The hero out of HP: sound 8 and its defeat; when one of its death flows
// clears the stage, the stage ends (the play scene's stage end and phase).
TEST(runtime_HitJudge, DefeatSweepOfTheHero) {
  for (int32_t clears : {0, 1}) {
    SCOPED_TRACE(clears);
    q4test::FlowWorld w;
    OutcomesFake outcomes;
    cCharaDef def = WorldFixture::HeroDef();
    cFlowCmd clear = q4test::Cmd(kCmdStageClear);
    clear.m_vParam[0] = 3;
    cFlowCmd wait = q4test::Cmd(kCmdWait);
    def.m_vFlow = {q4test::Flow(kTrigDeath, {clears ? clear : wait})};
    cHero& hero = w.AddHero(def, 3, 3);
    EXPECT_EQ(DefeatSweep(), 0);
    hero.m_nHP = 0;
    EXPECT_EQ(DefeatSweep(), 1);
    EXPECT_EQ(outcomes.sounds, std::vector<int32_t>{8});
    EXPECT_EQ(outcomes.stageEnds, clears);
    EXPECT_EQ(w.triggers.Of(hero), std::vector<int32_t>{3});  // its death flows
    EXPECT_EQ(hero.m_bDefeated, clears ? 0 : 1);
  }
}

// Characters out of HP: the goal check, then out of play (relations and
// faction entry gone, marked removed for the list's walker). With the old
// rule a defeat that does not end the stage stays in the list, sound 9.
TEST(runtime_HitJudge, DefeatSweepOfTheCharacters) {
  struct Case {
    int32_t rule272, goal;
    int32_t result;
    bool outOfPlay;
    std::vector<int32_t> sounds;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, true, {}}, {0, 2, 1, true, {}}, {0, 1, 1, true, {}},
      {1, 0, 0, false, {9}}, {1, 2, 1, false, {9}}, {1, 1, 1, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rule272 << " " << k.goal);
    WorldFixture w;
    OutcomesFake outcomes;
    outcomes.goal = k.goal;
    g_SystemData.m_bRule272 = k.rule272;
    cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
    g_FactionCharas[0].push_back(&hero);
    cStageChara& gone = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
    cStageChara& dead = w.AddChara(WorldFixture::WalkerDef(), 5, 4);
    cStageChara& alive = w.AddChara(WorldFixture::WalkerDef(), 6, 4);
    dead.SetTarget(2, &alive);  // alive's relations list dead
    gone.m_bRemoved = 1;
    dead.m_nHP = 0;

    EXPECT_EQ(DefeatSweep(), k.result);
    EXPECT_EQ(g_CharaList.size(), 3u);  // erasing is the walker's
    EXPECT_FALSE(InFaction(gone));
    EXPECT_TRUE(gone.m_vTarget[0] == nullptr);
    EXPECT_EQ(outcomes.checked, std::vector<int32_t>{dead.m_nIdentity});
    EXPECT_EQ(dead.m_bDefeated, 1);
    EXPECT_EQ(dead.m_bRemoved, k.outOfPlay ? 1 : 0);
    EXPECT_EQ(InFaction(dead), !k.outOfPlay);
    EXPECT_TRUE(alive.m_vRelation.empty());  // the defeat unlinked it
    EXPECT_EQ(outcomes.sounds, k.sounds);
    EXPECT_TRUE(InFaction(alive));
    EXPECT_EQ(alive.m_bRemoved, 0);
  }
}

TEST(runtime_HitJudge, DefeatCharacterResults) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  DefScore(c.m_Def) = 50;
  EXPECT_EQ(DefeatCharacter(hero), 2);
  EXPECT_EQ(hero.m_bDefeated, 0);
  EXPECT_EQ(DefeatCharacter(c), 0);
  EXPECT_EQ(w.rewards.score, 50);
  EXPECT_EQ(DefeatCharacter(c), 0);  // once only
  EXPECT_EQ(w.rewards.score, 50);
  // A carried item whose hand-over ends the stage keeps it in play.
  cStageChara& carrier = w.AddChara(WorldFixture::WalkerDef(), 5, 4, nullptr, nullptr);
  carrier.m_Item = WorldFixture::CarriedItem(cItem{});
  w.rewards.itemResult = 1;
  EXPECT_EQ(DefeatCharacter(carrier), 1);
  EXPECT_EQ(carrier.m_bDefeated, 0);
}

// Take kinds: 0 taken once and removed, 1 once per touch, 2 never.
TEST(runtime_HitJudge, ItemPickUpModes) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  cItem def;
  ItemTakeKind(def) = 2;
  cItemObj& never = w.AddItem(def, 3, 3);
  ItemTakeKind(def) = 1;
  cItemObj& perTouch = w.AddItem(def, 3, 3);
  ItemTakeKind(def) = 0;
  const int32_t onceId = w.AddItem(def, 3, 3).m_nIdentity;
  for (cItemObj& item : g_ItemList) item.m_bPresent = 1;
  ASSERT_TRUE(cRectD::Intersects(perTouch.m_rcJudge, hero.m_rcThird));

  const auto takenOf = [&](int32_t id) {
    return std::count_if(w.rewards.taken.begin(), w.rewards.taken.end(),
                         [&](const auto& t) { return t.first == id; });
  };
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(ItemPickUp(hero), 0);
  EXPECT_EQ(takenOf(never.m_nIdentity), 0);
  EXPECT_EQ(takenOf(perTouch.m_nIdentity), 1);
  EXPECT_EQ(takenOf(onceId), 1);
  EXPECT_EQ(g_ItemList.size(), 2u);
  // Trigger 8 for every touch of an item that can be taken: 2 + 4 x 1.
  EXPECT_EQ(w.triggers.Of(hero), std::vector<int32_t>(6, 8));

  // Away and back: the per-touch item is taken again.
  const cRectD near = hero.m_rcThird;
  hero.m_rcThird = {0, 0, 1, 1};
  ItemPickUp(hero);
  hero.m_rcThird = near;
  ItemPickUp(hero);
  EXPECT_EQ(takenOf(perTouch.m_nIdentity), 2);
  // Not present: not taken.
  hero.m_rcThird = {0, 0, 1, 1};
  ItemPickUp(hero);
  hero.m_rcThird = near;
  perTouch.m_bPresent = 0;
  ItemPickUp(hero);
  EXPECT_EQ(takenOf(perTouch.m_nIdentity), 2);
}

// A stage result of a taken item is returned at once: the items after it
// wait for the next update; a taken once-item is gone all the same.
TEST(runtime_HitJudge, ItemPickUpStopsOnAStageResult) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  cItem def;
  ItemTakeKind(def) = 0;
  w.AddItem(def, 3, 3);
  w.AddItem(def, 3, 3);
  for (cItemObj& item : g_ItemList) item.m_bPresent = 1;
  w.rewards.itemResult = 2;
  EXPECT_EQ(ItemPickUp(hero), 2);
  EXPECT_EQ(w.rewards.taken.size(), 1u);
  EXPECT_EQ(g_ItemList.size(), 1u);
}

TEST(runtime_HitJudge, BadFactionIsReportedAndTheFirstListStandsIn) {
  WorldFixture w;
  TakeRememberedClose();
  EXPECT_EQ(&FactionCharas(7), &g_FactionCharas[7]);
  EXPECT_FALSE(TakeRememberedClose());
  EXPECT_EQ(&FactionCharas(9), &g_FactionCharas[0]);
  EXPECT_TRUE(TakeRememberedClose());  // the bad index closes the game
  EXPECT_EQ(&FactionCharas(-1), &g_FactionCharas[0]);
  EXPECT_TRUE(TakeRememberedClose());
}

}  // namespace
