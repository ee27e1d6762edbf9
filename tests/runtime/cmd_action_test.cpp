// The action commands in the headless flow world: operations on flows,
// targets, vanishing, the stage clear, warps and taking an item.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "project/world_map.h"
#include "runtime/attack_objs.h"
#include "runtime/cmd_action.h"
#include "runtime/play_displays.h"
#include "stage/cond_fields.h"
#include "stage/move_fields.h"
#include "stage/palette_common.h"
#include "flow_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

// Builds a flow with Flow(0, cmds) and then sets its group number; the scope-2 flow operations
// below pick flows by this number.
cFlow Grouped(int32_t group, std::vector<cFlowCmd> cmds) {
  cFlow f = Flow(0, std::move(cmds));
  f.m_nGroup = uint8_t(group);
  return f;
}

// Packs a flow operation's parameters in the order op, scope, group, whose. In these tests op 0
// restarts, 1 ends, 2 pauses, 3 resumes, 4 deletes and 5 stops for good. Scope 1 means every other
// flow and scope 2 one group. Whose 2 reaches the character in target slot 2.
cFlowCmd FlowOp(int32_t op, int32_t scope, int32_t group = 0, int32_t whose = 0) {
  cFlowCmd cmd = Cmd(kCmdFlowOp);
  cmd.m_vParam = {op, scope, group, whose};
  return cmd;
}

// Runs an executor as the running command of flow `flow` of `c`.
void RunAs(void (*exec)(cChara&, cCmdRun&), cChara& c, cFlowCmd& cmd, int32_t flow = 0) {
  // The run only points at cmd, so cmd must outlive the call. The current character and flow are
  // set so the executor sees the flow that called it. An index past the flow list leaves the
  // current flow null.
  cCmdRun run;
  run.m_pCmd = &cmd;
  g_PlayState.m_pCurChara = &c;
  g_PlayState.m_pCurFlow = size_t(flow) < c.m_vFlow.size() ? &c.m_vFlow[size_t(flow)] : nullptr;
  exec(c, run);
  g_PlayState.ClearCurrent();
}

// Sets the current character around Start, then clears it, so no stale pointer reaches the next
// test.
void StartFlow(cChara& c, int32_t flow) {
  g_PlayState.m_pCurChara = &c;
  c.m_vFlow[size_t(flow)].Start();
  g_PlayState.ClearCurrent();
}

// Update 1 turns and update 2 restarts the flow. Update 3 turns again and update 4 restarts again.
// The jump is never reached, so the log holds the turn at updates 1 and 3 only.
TEST(runtime_ActionCmd, RestartingTheRunningFlowBeginsAtItsFirstCommandNextUpdate) {
  q4test::FlowWorld w;
  cStageChara& c = w.AddCharaWithFlows(
      w.WalkerDef(), {Flow(0, {Cmd(kCmdTurn), FlowOp(0, 0), Cmd(kCmdJump)})}, 5, 5);
  w.RecordExecutors({kCmdFlowOp});
  for (int32_t i = 0; i < 4; ++i) w.Update(c);
  EXPECT_EQ(w.log, (std::vector<q4test::ExecRecord>{{kCmdTurn, 1}, {kCmdTurn, 3}}));
}

TEST(runtime_ActionCmd, FlowOperationsByScope) {
  q4test::FlowWorld w;
  // Flow 0 has no group; flows 1 and 2 are in group 3 and flow 3 in group 4. Both characters get
  // the same list, so d also has group-3 flows for the delete across characters.
  const std::vector<cFlow> flows = {Flow(0, {Cmd(kCmdWait, 5)}), Grouped(3, {Cmd(kCmdWait, 5)}),
                                    Grouped(3, {Cmd(kCmdWait, 5)}), Grouped(4, {Cmd(kCmdWait, 5)})};
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), flows, 5, 5);
  cStageChara& d = w.AddCharaWithFlows(w.WalkerDef(), flows, 8, 5);
  c.SetTarget(2, &d);
  // Flows 1 to 3 are started; RunAs runs as flow 0, which scope 1 ("every other") leaves alone.
  for (int32_t i = 1; i < 4; ++i) StartFlow(c, i);
  // The overlay carries flow 1's tag, so it follows that flow's pause, resume and end.
  AddAnimeOverlay(c, 1, 5, 0, c.m_vFlow[1].m_nTag, 0);

  // Every other flow pauses, with its overlays; then resumes.
  cFlowCmd op = FlowOp(2, 1);
  RunAs(CmdFlowOp, c, op);
  EXPECT_FALSE(c.m_vFlow[0].m_bPaused);
  for (int32_t i = 1; i < 4; ++i) EXPECT_TRUE(c.m_vFlow[size_t(i)].m_bPaused) << i << " running " << c.m_vFlow[size_t(i)].m_bRunning;
  ASSERT_EQ(c.m_lOverlay.size(), 1u);
  EXPECT_TRUE(c.m_lOverlay.front().bPaused);
  op = FlowOp(3, 1);
  RunAs(CmdFlowOp, c, op);
  for (int32_t i = 1; i < 4; ++i) EXPECT_FALSE(c.m_vFlow[size_t(i)].m_bPaused) << i;
  EXPECT_FALSE(c.m_lOverlay.front().bPaused);

  // Group 3 ends, its overlays removed; group 4 runs on.
  op = FlowOp(1, 2, 3);
  RunAs(CmdFlowOp, c, op);
  EXPECT_FALSE(c.m_vFlow[1].m_bRunning);
  EXPECT_FALSE(c.m_vFlow[2].m_bRunning);
  EXPECT_TRUE(c.m_vFlow[3].m_bRunning);
  EXPECT_TRUE(c.m_lOverlay.empty());

  // Deleting a group of its own marks the flows for the driver; of another
  // character (target slot 2) removes them at once.
  op = FlowOp(4, 2, 3);
  // Deleting its own group only marks the flows, so c's list stays at four until the driver acts.
  RunAs(CmdFlowOp, c, op);
  EXPECT_TRUE(c.m_vFlow[1].m_bDelete && c.m_vFlow[2].m_bDelete && c.m_bDeletePending);
  EXPECT_EQ(c.m_vFlow.size(), 4u);
  // Whose 2 names d, the target in slot 2; its two group-3 flows go at once, leaving two.
  op = FlowOp(4, 2, 3, 2);
  RunAs(CmdFlowOp, c, op);
  EXPECT_EQ(d.m_vFlow.size(), 2u);

  // 永久停止: the flow never starts again.
  op = FlowOp(5, 2, 4);
  RunAs(CmdFlowOp, c, op);
  EXPECT_TRUE(c.m_vFlow[3].m_bStopped);
  // Running is cleared by hand and the latches reset, so only the stopped flag can keep flow 3
  // from starting on trigger 0.
  c.m_vFlow[3].m_bRunning = 0;
  c.ClearFlowLatches();
  c.RunFlowsByTrigger(0);
  EXPECT_FALSE(c.m_vFlow[3].m_bRunning);

  // A condition list that is on and fails: nothing happens.
  op = FlowOp(2, 1);
  // Turning the list on with one condition, common variable 1 equal to 5, makes the command depend
  // on it. It fails here, so none of d's flows pause.
  CreateCondList(op.m_pCondList);
  op.m_pCondList->m_l1 = 1;
  cCond cond;
  CondKind(cond) = 1;  // common variable 1 equal to 5
  CondVarIndex(cond) = 1;
  CondValue(cond) = 5;
  CondOperator(cond) = 0;
  op.m_pCondList->m_vCond.push_back(cond);
  RunAs(CmdFlowOp, d, op);
  for (const cFlowRun& f : d.m_vFlow) EXPECT_FALSE(f.m_bPaused);
}

// X (faction 0) looks for targets among P (faction 0, created X), Q and R
// (faction 1, R made by X); the hero is in faction 2.
TEST(runtime_ActionCmd, TargetsAcrossGroups) {
  q4test::FlowWorld w;
  cCharaDef def0 = w.WalkerDef(), def1 = w.WalkerDef();
  DefFaction(def1) = 1;
  cCharaDef heroDef = w.HeroDef();
  DefFaction(heroDef) = 2;
  w.AddHero(heroDef, 2, 2);
  cStageChara& p = w.AddChara(def0, 9, 5);
  cCharaDef defX = def0;
  defX.m_vFlow = {Flow(0, {})};
  // The fourth argument links the new character to another; here P is X's creator and, below, X is
  // R's creator.
  cStageChara& x = w.AddChara(defX, 5, 5, &p);
  cStageChara& q = w.AddChara(def1, 7, 5);
  cStageChara& r = w.AddChara(def1, 14, 5, &x);
  // Presence is set because the target searches consider only present characters.
  for (cChara* c : {(cChara*)&p, (cChara*)&x, (cChara*)&q, (cChara*)&r}) c->m_bPresent = 1;
  // Writes the parameters by index and forces parameter 5 to 1 so X never picks itself. It returns
  // slot 2. Parameter 15 is the mode: 0 keeps the old target when nothing wins, 1 empties the
  // slot.
  const auto set = [&](std::vector<int32_t> params) {
    cFlowCmd cmd = Cmd(kCmdSetTarget);
    for (size_t i = 0; i < params.size(); ++i) cmd.m_vParam[i] = params[i];
    cmd.m_vParam[5] = 1;  // never X itself
    RunAs(CmdSetTarget, x, cmd);
    return x.Target(2);
  };
  // From X at column 5, Q at column 7 is nearer than R at 14.
  EXPECT_EQ(set({1, 2, 1, 0, 1}), &q);          // nearest of faction 1
  EXPECT_EQ(set({1, 2, 0, 1, 1}), &q);          // nearest over every faction
  // Mode 0 with no winner keeps the Q from the last call.
  EXPECT_EQ(set({1, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), &q);  // faction 2 has no winner: mode 0 keeps
  EXPECT_EQ(set({1, 2, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), nullptr);  // mode 1 empties
  EXPECT_EQ(set({1, 3, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), &q);  // the first of faction 1
  EXPECT_EQ(set({1, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), &p);  // the creator
  EXPECT_EQ(set({1, 6, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), &r);  // made by X
  // Nothing is chosen under mode 0, so R from the last call stays.
  EXPECT_EQ(set({1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), &r);  // nothing chosen, mode 0
  // Counts R's entries pointing back at X with relation kind 1, the link a target leaves.
  const auto backRefs = [&](const cChara& c) {
    return std::count(c.m_vRelation.begin(), c.m_vRelation.end(), CharaRelation{&x, 1});
  };
  EXPECT_EQ(backRefs(r), 1);
  // Kind 1 empties the slot whatever the mode, and R loses its back reference to X.
  EXPECT_EQ(set({1, 1}), nullptr);  // none: emptied whatever the mode
  EXPECT_EQ(backRefs(r), 0);
}

TEST(runtime_ActionCmd, VanishRows) {
  q4test::FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 2, 2);
  cStageChara& x = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {})}, 5, 5);
  cStageChara& y = w.AddChara(w.WalkerDef(), 6, 5, &x);
  cStageChara& z = w.AddChara(w.WalkerDef(), 7, 5, &y);
  cStageChara& far = w.AddChara(w.WalkerDef(), 8, 5);
  // Z alone is off screen, so only the "all" rows reach it.
  for (cChara* c : {(cChara*)&hero, (cChara*)&x, (cChara*)&y, (cChara*)&far}) c->m_bOnScreen = 1;
  // The hero goes into faction 0's list so the faction vanish finds it.
  g_FactionCharas[0].push_back(&hero);
  // Parameters are what (2 creations, 0 a faction, 3 own attack objects, 1 an attack group),
  // group, and all (1 includes off-screen ones).
  const auto vanish = [&](int32_t what, int32_t group, int32_t all) {
    cFlowCmd cmd = Cmd(kCmdVanish);
    cmd.m_vParam = {what, group, all};
    RunAs(CmdVanish, x, cmd);
  };
  // Creations, recursively, on screen only: Z is off screen and stays.
  vanish(2, 0, 0);
  EXPECT_TRUE(y.m_bRemoved);
  EXPECT_FALSE(z.m_bRemoved);
  EXPECT_FALSE(x.m_bRemoved);
  EXPECT_TRUE(g_PlayState.m_bDefeatSweep);
  // Y is brought back so the second run shows both Y and Z going.
  y.m_bRemoved = 0;
  vanish(2, 0, 1);
  EXPECT_TRUE(y.m_bRemoved && z.m_bRemoved);
  // Faction 0 on screen: the hero loses its HP, Z (off screen) stays.
  z.m_bRemoved = 0;
  // The hero is not removed: its HP drops to 0. X itself and Far, both faction 0 and on screen,
  // are removed.
  vanish(0, 0, 0);
  EXPECT_EQ(hero.m_nHP, 0);
  EXPECT_TRUE(x.m_bRemoved && far.m_bRemoved);
  EXPECT_FALSE(z.m_bRemoved);
}

TEST(runtime_ActionCmd, VanishingAttackObjectsMarksThemForTheWalker) {
  q4test::FlowWorld w;
  cAttackObjs objs;
  // The global points at a local list, so it is reset at the end of the test.
  g_pAttackObjs = &objs;
  cStageChara& x = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {})}, 5, 5);
  cShotObj& mine = objs.AddAttackObj(cShotObj{});
  mine.m_bOnScreen = 1;
  // Links Mine to X as its creation; Other has no link.
  x.m_vAttackRef.push_back({&mine, kRelationCreated});
  cShotObj& other = objs.AddAttackObj(cShotObj{});
  cFlowCmd cmd = Cmd(kCmdVanish);
  cmd.m_vParam = {3, 0, 0};
  RunAs(CmdVanish, x, cmd);
  EXPECT_TRUE(mine.m_bSpent);
  EXPECT_FALSE(other.m_bSpent);
  cmd.m_vParam = {1, 0, 1};  // the whole of attack group 0
  RunAs(CmdVanish, x, cmd);
  EXPECT_TRUE(other.m_bSpent);
  // X's reference goes first, so it does not point at an object that Step(1) takes off the attack
  // list and the faction 0 list.
  x.m_vAttackRef.clear();
  objs.Step(1);
  EXPECT_TRUE(objs.m_lAttack.empty());
  EXPECT_TRUE(objs.m_aFaction[0].empty());
  g_pAttackObjs = nullptr;
}

TEST(runtime_ActionCmd, StageClearChoosesTheNextStage) {
  q4test::FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 2, 2);
  hero.m_nFacing = 1;
  // With stage part 4, mode 0 goes to stage 5; modes 1 and 2 keep the number shown in each row.
  w.requests.stagePart = 4;
  // The map is 10 x 8, so the cursor parameters -5 and 99 clamp to 0 and 7.
  g_WorldMapData.m_nWidth = 10;
  g_WorldMapData.m_nHeight = 8;
  struct Row {
    int32_t mode, number;
    const char* text;
    int32_t wantNumber;
    std::string wantName;
    bool message;
  };
  // Mode 2 turns slashes into backslashes and appends a dot. It rejects an empty name, parent
  // steps, a drive and an absolute path with one message box and an empty name. Mode 3 gives stage
  // 0.
  const Row rows[] = {
      {0, 0, "", 5, "", false},
      {1, 7, "x", 7, "", false},
      {2, 0, "data\\stg4\\b", 4, "data\\stg4\\b.", false},
      {2, 0, "data/stg4/b", 4, "data\\stg4\\b.", false},
      {2, 0, "", 4, "", true},
      {2, 0, "..\\evil", 4, "", true},
      {2, 0, "data/../../evil", 4, "", true},
      {2, 0, "C:\\evil", 4, "", true},
      {2, 0, "/etc/evil", 4, "", true},
      {3, 0, "x", 0, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    g_nNextStage = -1;
    g_strNextStage = "old";
    cFlowCmd cmd = Cmd(kCmdStageClear);
    cmd.m_vParam[0] = row.mode;
    cmd.m_vParam[1] = row.number;
    cmd.m_strLabel = row.text;
    g_PlayState.m_nEndWord = 0;
    RunAs(CmdStageClear, hero, cmd);
    EXPECT_EQ(g_PlayState.m_nEndWord, 1);
    EXPECT_EQ(g_nNextStage, row.wantNumber);
    EXPECT_EQ(g_strNextStage, row.wantName);
    EXPECT_EQ(q4test::FlowWorld::Boxes().size(), row.message ? 1u : 0u);
  }
  // The cursor is kept on the map; the start position takes the hero's
  // facing for 2.
  cFlowCmd cmd = Cmd(kCmdStageClear);
  // Parameter 5 turns on the start position. Its last value, 2, is replaced by the hero's facing,
  // 1.
  cmd.m_vParam = {3, 0, 1, -5, 99, 1, 3, 4, 2};
  RunAs(CmdStageClear, hero, cmd);
  EXPECT_EQ(w.requests.mapCursor, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(w.requests.nextStart, (std::vector<int32_t>{1, 3, 4, 1}));
  cmd.m_vParam[5] = 0;
  RunAs(CmdStageClear, hero, cmd);
  EXPECT_EQ(w.requests.nextStart, (std::vector<int32_t>{0, 0, 0, 0}));
  // Removes the message boxes the rejected names left.
  ClearPlayDisplays();
}

// Warps of a flying character facing right at stage cell (5, 5): by
// direction from itself or from its target, and to points.
TEST(runtime_ActionCmd, WarpKinds) {
  q4test::FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 2, 2);
  const double hx = hero.m_rcJudge.left, hy = hero.m_rcJudge.top;
  struct Row {
    const char* name;
    uint8_t kind, dirSel, pointMode;
    int16_t dist, blocksX, blocksY, dotsX, dotsY;
    bool flying;
    int32_t rule721, rule822;
    double dx, dy;  // from the start position, or the absolute position when abs
    bool fromHero;
  };
  // Two half blocks are 32 dots; along a diagonal each axis gets 32 / sqrt 2, about 22.63.
  const double k = 2 * 16 * g_InvSqrt2;
  const double sx = g_ObjAxisX.dScroll, sy = g_ObjAxisY.dScroll;
  const Row rows[] = {
      {"right 2 hbl", 0, 3, 0, 2, 0, 0, 0, 0, true, 0, 0, 32, 0, false},
      {"facing (right)", 0, 0, 0, 2, 0, 0, 0, 0, true, 0, 0, 32, 0, false},
      {"down-right", 0, 11, 0, 2, 0, 0, 0, 0, true, 0, 0, k, k, false},
      {"down-right, walker base, rule 721", 0, 11, 0, 2, 0, 0, 0, 0, false, 1, 0, k, 0, false},
      {"from the hero, left", 1, 2, 0, 2, 0, 0, 0, 0, true, 0, 0, -32, 0, true},
      {"relative point, mirrored", 5, 0, 0, 0, 1, 1, 4, 0, true, 0, 0, -36, 32, false},
      {"screen point", 5, 0, 2, 0, 3, 2, 0, 0, true, 0, 0, 1e9, 1e9, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_SystemData.m_bRule721 = row.rule721;
    g_SystemData.m_bRule822 = row.rule822;
    cCharaDef def = row.flying ? w.FlyerDef() : w.WalkerDef();
    cStageChara& c = w.AddChara(def, 5, 5);
    c.m_nFacing = 1;
    const double x0 = c.m_rcJudge.left, y0 = c.m_rcJudge.top;
    cFlowCmd cmd = Cmd(kCmdWarp);
    cEdMove& m = *cmd.m_pMove;
    MoveType(m) = row.kind;
    MoveDirSel(m) = row.dirSel;
    MovePointMode(m) = row.pointMode;
    MoveDistBase(m) = row.dist;
    MoveDistStep(m) = 0;
    MoveBlocksX(m) = row.blocksX;
    MoveBlocksY(m) = row.blocksY;
    MoveDotsX(m) = row.dotsX;
    MoveDotsY(m) = row.dotsY;
    // X mirroring is on, so the facing flips the relative point's 36 dots (1 block plus 4) to -36.
    MoveMirrorX(m) = 1;
    MoveMirrorY(m) = 0;
    ExecWarp(c, cmd);
    // The screen point is 3 blocks by 2 from the scroll, 96 x 64 dots, with the judge centred
    // there plus 0.5.
    if (row.dx == 1e9) {
      EXPECT_DOUBLE_EQ(c.m_rcJudge.left, sx + 96 - c.m_nJudgeW / 2 + 0.5);
      EXPECT_DOUBLE_EQ(c.m_rcJudge.top, sy + 64 - c.m_nJudgeH / 2 + 0.5);
    } else {
      EXPECT_DOUBLE_EQ(c.m_rcJudge.left, (row.fromHero ? hx : x0) + row.dx);
      EXPECT_DOUBLE_EQ(c.m_rcJudge.top, (row.fromHero ? hy : y0) + row.dy);
    }
  }
}

TEST(runtime_ActionCmd, TakingAnItem) {
  q4test::FlowWorld w;
  w.AddHero(w.HeroDef(), 2, 2);
  // Item 1 holds a stage-clear item command whose first parameter is 3.
  g_CommonPalette.vItem.assign(2, cItem{});
  cFlowCmd clear;
  clear.m_bItemCmd = 1;
  clear.m_nKind = 2;  // ステージクリア
  clear.m_vParam.assign(9, 0);
  clear.m_vParam[0] = 3;
  g_CommonPalette.vItem[1].m_vItemCmd.push_back(clear);
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {})}, 5, 5);
  cFlowCmd take = Cmd(kCmdTakeItem);
  // Palette 2 and palette -1 take no item, so the stage stays unfinished.
  for (int32_t palette : {2, -1}) {
    take.m_vParam = {palette, 1};
    RunAs(CmdTakeItem, c, take);
    EXPECT_EQ(g_PlayState.m_nEndWord, 0) << palette;
  }
  // Palette 0 with item 1 runs its stage clear, setting the end word.
  take.m_vParam = {0, 1};
  RunAs(CmdTakeItem, c, take);
  EXPECT_EQ(g_PlayState.m_nEndWord, 1);
  ClearPlayDisplays();
}

}  // namespace
