// The defeat-sweep switch: set by the command that makes another character
// leave play, cleared by the sweep once it has walked the whole list, so a
// character the old rule keeps in the list after its defeat is judged when a
// sweep is asked for, not again in every later update.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/hit_judge.h"
#include "runtime/stage_chara.h"
#include "flow_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

int32_t Count(const std::vector<int32_t>& sounds, int32_t s) {
  return int32_t(std::count(sounds.begin(), sounds.end(), s));
}

TEST(runtime_DefeatSweep, TheSweepClearsTheSwitchTheVanishCommandSet) {
  q4test::FlowWorld w;
  g_SystemData.m_bRule272 = 1;  // a defeat that does not end the stage stays in the list
  cCharaDef killerDef = w.FlyerDef();
  DefFaction(killerDef) = 1;
  cFlowCmd vanish = Cmd(kCmdVanish);
  vanish.m_vParam[0] = 0;  // the characters of a group
  vanish.m_vParam[1] = 3;  // group 3
  vanish.m_vParam[2] = 1;  // on screen or not
  cStageChara& killer = w.AddCharaWithFlows(killerDef, {Flow(0, {vanish})}, 2, 2);
  cCharaDef groupDef = w.FlyerDef();
  DefFaction(groupDef) = 3;
  cStageChara& bystander = w.AddChara(groupDef, 6, 2);
  g_FactionCharas[3].push_back(&bystander);
  cCharaDef victimDef = w.FlyerDef();
  DefFaction(victimDef) = 2;
  cFlowCmd code = Cmd(kCmdRunCode);
  code.m_strLabel = "my.hp = 0";
  cStageChara& victim = w.AddCharaWithFlows(victimDef, {Flow(0, {code})}, 9, 2);
  // Its own flow ran its HP out.
  ASSERT_EQ(w.Update(victim), 1);

  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 0);
  w.Update(killer);
  EXPECT_EQ(bystander.m_bRemoved, 1);
  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 1);

  EXPECT_EQ(DefeatSweep(), 0);
  EXPECT_EQ(victim.m_bDefeated, 1);
  EXPECT_EQ(victim.m_bRemoved, 0);  // kept by the old rule, with sound 9
  EXPECT_EQ(Count(w.requests.sounds, 9), 1);
  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 0);
}

// A sweep that ends the frame (the goal) leaves the switch on: what it did
// not reach is swept when play goes on.
TEST(runtime_DefeatSweep, ASweepThatEndsTheFrameLeavesTheSwitchOn) {
  q4test::FlowWorld w;
  cCharaDef killerDef = w.FlyerDef();
  DefFaction(killerDef) = 1;
  cFlowCmd vanish = Cmd(kCmdVanish);
  vanish.m_vParam[1] = 3;
  vanish.m_vParam[2] = 1;
  cStageChara& killer = w.AddCharaWithFlows(killerDef, {Flow(0, {vanish})}, 2, 2);
  cCharaDef goalDef = w.FlyerDef();
  DefFaction(goalDef) = 2;
  cFlowCmd clear = Cmd(kCmdStageClear);
  clear.m_vParam[0] = 3;
  cStageChara& goal = w.AddCharaWithFlows(goalDef, {Flow(kTrigDeath, {clear})}, 9, 2);
  goal.m_nHP = 0;  // brought to 0 by an attack of this update
  cCharaDef groupDef = w.FlyerDef();
  DefFaction(groupDef) = 3;
  cStageChara& bystander = w.AddChara(groupDef, 6, 2);
  g_FactionCharas[3].push_back(&bystander);

  w.Update(killer);
  ASSERT_EQ(g_PlayState.m_bDefeatSweep, 1);
  EXPECT_EQ(DefeatSweep(), 1);  // the goal's death flow cleared the stage
  EXPECT_EQ(g_PlayState.m_nEndWord, 1);
  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 1);
}

}  // namespace
