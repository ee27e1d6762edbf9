#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flow_fixture.h"
#include "media/input.h"
#include "runtime/item_cmds.h"

namespace {

using q4test::Cmd;
using q4test::Flow;
using q4test::FlowWorld;

constexpr int32_t kKeyZ = 11;
constexpr uint16_t kZ = 1;

// ---- The hero's jump.

// The hero's "ジャンプ" of 2 half blocks at n = 2 (gravity 2.0, 0.5 per
// update), started by a flow whose key condition is Z held, with parameter 0
// = 1 (the key must be held). Z is held for the first frame (updates 1, 2)
// and let go in the second: update 3 cuts the rise to 0.3 of itself, once.
TEST(runtime_FlowDriver, HeroJumpCutByAnEarlyRelease) {
  FlowWorld w({.nLevel = 2, .dGravity = 2.0});
  g_InputRecs.assign(1, cInputRec{});
  ResetKeyQueues(g_InputRecs[0]);
  w.FillRow(5, 0, 19);
  cFlowCmd jump = Cmd(10);
  jump.m_vParam[0] = 1;
  jump.m_vParam[2] = 2;
  jump.m_nSound = 3;
  cFlow f = Flow(0, {jump});
  cKeyCond z;
  z.m_vKey[kKeyZ] = 1;
  z.m_k4 = 1;
  f.m_vKeyCond = {z};
  cCharaDef def = w.HeroDef();
  def.m_vFlow = {f};
  cHero& h = w.AddHero(def, 4, 4);
  h.m_bJumping = 0;
  h.m_bOnScreen = 1;
  h.m_pBlockUnder = &w.SetBlock(4, 5);
  const double v = h.m_vFlow[0].m_vCmd[0].m_dJumpSpeed;
  ASSERT_LT(v, 0);

  const auto frame = [&](uint16_t buttons) {
    g_InputRecs[0].m_wButton = buttons;
    UpdateKeyQueues(g_InputRecs[0]);
  };
  const auto update = [&] {
    w.Update(h);
    h.ApplyGravity();
    h.StepMoveY();
    if (h.m_dVY < 0) h.m_pBlockUnder = nullptr;
  };
  frame(kZ);
  update();
  EXPECT_EQ(h.m_dVY, v + 0.5);
  update();
  EXPECT_EQ(h.m_dVY, v + 1.0);
  EXPECT_EQ(h.m_bJumpUsed, 0);
  frame(0);
  update();
  EXPECT_EQ(h.m_dVY, (v + 1.0) * 0.3 + 0.5);
  update();
  EXPECT_EQ(h.m_dVY, (v + 1.0) * 0.3 + 1.0);
  EXPECT_EQ(h.m_bJumpUsed, 1);
  EXPECT_EQ(w.requests.sounds, (std::vector<int32_t>{3 + 16}));
}

// Riding another character, the jump starts only in the frame's last update,
// at 1.0199999809265137 times the speed.
TEST(runtime_FlowDriver, HeroJumpFromARide) {
  FlowWorld w({.nLevel = 2, .dGravity = 2.0});
  cFlowCmd jump = Cmd(10);
  jump.m_vParam[2] = 4;  // parameter 0 = 0: held
  jump.m_nSound = 2;
  jump.m_bOnScreenSound = 0;
  cCharaDef def = w.HeroDef();
  def.m_vFlow = {Flow(0, {jump})};
  cHero& h = w.AddHero(def, 4, 4);
  h.m_bJumping = 0;
  h.m_bRiding = 1;
  const double v = h.m_vFlow[0].m_vCmd[0].m_dJumpSpeed;
  w.Update(h);  // update 1 of the frame
  EXPECT_EQ(h.m_dVY, 0);
  EXPECT_EQ(h.m_bRiding, 1);
  EXPECT_TRUE(w.requests.sounds.empty());
  w.Update(h);  // update 2: the last
  EXPECT_EQ(h.m_dVY, v * 1.0199999809265137);
  EXPECT_EQ(h.m_bRiding, 0);
  EXPECT_EQ(w.requests.sounds, (std::vector<int32_t>{2 + 16}));
  w.Update(h);
  EXPECT_EQ(w.requests.sounds.size(), 1u);
}

// ---- The drivers.

// Every way out of the driver leaves no current character, flow or command
// behind, the early ones (HP below 1, removed) included.
TEST(runtime_FlowDriver, NoCurrentPointersAfterAnyExit) {
  FlowWorld w;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {Cmd(11, 1)}), Flow(0, {Cmd(12, 1)})}, 4, 4);
  g_CmdExecTable[11] = [](cChara& chara, cCmdRun&) { chara.m_nHP = 0; };
  EXPECT_EQ(w.Update(c), 1);
  EXPECT_EQ(g_PlayState.m_pCurChara, nullptr);
  EXPECT_EQ(g_PlayState.m_pCurFlow, nullptr);
  EXPECT_EQ(g_PlayState.m_pCurCmd, nullptr);
  EXPECT_EQ(c.m_vFlow[1].m_vCmd[0].m_nRemaining, 0);  // the second flow did not step
  c.m_nHP = 5;
  g_CmdExecTable[11] = [](cChara& chara, cCmdRun&) { chara.m_bRemoved = 1; };
  c.m_vFlow[0].Reset(c);
  EXPECT_EQ(w.Update(c), 1);
  EXPECT_EQ(g_PlayState.m_pCurChara, nullptr);
  EXPECT_EQ(g_PlayState.m_pCurFlow, nullptr);
  // Only death flows run while the character is being defeated.
  cStageChara& d = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {Cmd(12, 1)}), Flow(kTrigDeath, {Cmd(13, 1)})}, 6, 4);
  w.RecordExecutors();
  d.m_nHP = 0;
  d.RunFlowsByTrigger(0);
  d.RunFlowsByTrigger(kTrigDeath);
  EXPECT_EQ(d.UpdateFlows(1), 1);
  EXPECT_EQ(w.log, (std::vector<q4test::ExecRecord>{{13, w.update}}));
}

TEST(runtime_FlowDriver, VelocityAndAnimationOfTheUpdate) {
  FlowWorld w;
  g_ObjAxisX.dAutoSpeed = 1.5;
  g_ObjAxisY.dAutoSpeed = -0.5;
  cStageChara& c = w.AddChara(w.FlyerDef(), 4, 4);
  c.m_dVX = c.m_dVY = 9;
  c.UpdateFlows(0);
  EXPECT_EQ(c.m_dVX, 0);
  EXPECT_EQ(c.m_dVY, 0);
  c.m_bWithScroll = 1;
  c.UpdateFlows(0);
  EXPECT_EQ(c.m_dVX, 1.5);
  EXPECT_EQ(c.m_dVY, -0.5);
  g_SystemData.m_bRule214 = 1;
  c.UpdateFlows(0);
  EXPECT_EQ(c.m_dVX, 0);
  // Standing still plays the standing animation (2 for a flyer); a movement
  // command's request wins.
  EXPECT_EQ(c.m_Anime.CurrentAnime(), 2);
  cStageChara& walker = w.AddChara(w.WalkerDef(), 6, 4);
  walker.m_dVY = 3;
  walker.UpdateFlows(0);
  EXPECT_EQ(walker.m_dVY, 3);  // a walker keeps its fall
  EXPECT_EQ(walker.m_Anime.CurrentAnime(), 0);
}

// A flow marked for deletion goes at the driver's end; a released flag number
// is free again.
TEST(runtime_FlowDriver, DeletionsAndReleasedFlags) {
  FlowWorld w;
  cFlow flagged = Flow(0, {Cmd(11, 1)});
  flagged.m_nFlagIndex = 4;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(22, {Cmd(12, 1)}), flagged}, 4, 4);
  w.RecordExecutors();
  c.m_vFlow[0].m_bDelete = 1;
  c.m_bDeletePending = 1;
  w.Update(c);
  ASSERT_EQ(c.m_vFlow.size(), 1u);
  EXPECT_EQ(c.m_vFlow[0].m_nIndex, 0);
  EXPECT_EQ(c.m_vFlowFlagA[4], 1);
  c.m_vFlow[0].Reset(c);
  c.UpdateFlows(0);
  EXPECT_EQ(c.m_vFlowFlagA[4], 0);
  EXPECT_EQ(c.m_vFlowFlagB[4], 0);
  EXPECT_EQ(c.m_bFlagsRaised, 0);
}

// ---- Items.

// A "フローの変更" item taken while the hero's own flows run waits until
// they have run, and is applied once, without queueing itself again.
TEST(runtime_FlowDriver, FlowChangeTakenDuringTheHerosFlows) {
  FlowWorld w;
  static cItem item;
  item = cItem{};
  cFlowCmd change;
  change.m_bItemCmd = 1;
  change.m_nKind = 1;
  change.m_vParam = {0, 0};
  change.m_vSubFlow = {Flow(22, {Cmd(14, 1)}), Flow(22, {Cmd(15, 1)})};
  item.m_vItemCmd = {change};
  cCharaDef def = w.HeroDef();
  def.m_vFlow = {Flow(0, {Cmd(25, 1)})};
  cHero& h = w.AddHero(def, 4, 4);
  g_CmdExecTable[25] = [](cChara& chara, cCmdRun&) { GetHero()->RunItemCmds(item); (void)chara; };
  w.Update(h);
  ASSERT_EQ(h.m_vFlow.size(), 3u);
  EXPECT_TRUE(h.m_vPendingFlowChange.empty());
  EXPECT_EQ(h.m_vFlow[1].m_vCmd[0].m_pCmd->m_nKind, 14);
  EXPECT_EQ(h.m_vFlow[2].m_vCmd[0].m_pCmd->m_nKind, 15);
  // Taken while no flow of the hero runs: applied at once.
  h.RunItemCmds(item);
  EXPECT_EQ(h.m_vFlow.size(), 5u);
  // Mode 1 replaces the group's flows where the first of them stood.
  cFlowCmd replace = change;
  replace.m_vParam = {1, 7};
  replace.m_vSubFlow = {Flow(22, {Cmd(16, 1)})};
  h.m_Def.m_vFlow[1].m_nGroup = h.m_Def.m_vFlow[3].m_nGroup = 7;
  ApplyFlowChange(h, replace, true);
  ASSERT_EQ(h.m_vFlow.size(), 4u);
  EXPECT_EQ(h.m_vFlow[1].m_vCmd[0].m_pCmd->m_nKind, 16);
}

// A command that brings the taker's HP to 0 ends the pass: 2, and the later
// commands do not run.
TEST(runtime_FlowDriver, ItemPassStopsWhenTheTakerDies) {
  FlowWorld w;
  cHero& h = w.AddHero(w.HeroDef(), 4, 4);
  cItem item;
  cFlowCmd code;
  code.m_bItemCmd = 1;
  code.m_nKind = 22;
  code.m_strLabel = "my.hp = 0";
  cFlowCmd after = code;
  after.m_strLabel = "my.v1 = 1";
  item.m_vItemCmd = {code, after};
  EXPECT_EQ(h.RunItemCmds(item), 2);
  EXPECT_EQ(h.m_vVar[1], 0);
  h.m_nHP = 5;
  item.m_vItemCmd = {after};
  EXPECT_EQ(h.RunItemCmds(item), 0);
  EXPECT_EQ(h.m_vVar[1], 1);
}

}  // namespace
