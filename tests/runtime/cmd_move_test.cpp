#include "runtime/cmd_move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.h"
#include "flow_fixture.h"
#include "stage/move_fields.h"

namespace {

using q4test::Cmd;
using q4test::Flow;
using q4test::FlowWorld;

// A "直線移動" by direction code with a speed in tenths of a dot per frame and
// a time in tenths of a second.
cFlowCmd LineMove(int32_t code, int16_t speed, int16_t tenths) {
  cFlowCmd cmd = Cmd(2, tenths);
  MoveDirSel(*cmd.m_pMove) = uint8_t(code);
  MoveSpeedBase(*cmd.m_pMove) = speed;
  return cmd;
}

// What the playing frame does with a character in one update, short of block
// contact: its flows (trigger 0 and the driver), then the horizontal step,
// gravity and the vertical step. A walker that sinks into the floor lands on
// it, and the cell under its feet is what it stands on.
void PlayUpdate(FlowWorld& w, cChara& c) {
  w.Update(c);
  c.StepMoveX();
  c.ApplyGravity();
  c.StepMoveY();
  if (c.m_dVY < 0) c.m_pBlockUnder = nullptr;
  if (!c.m_bFloating && FlowWorld::FeetInBlock(c)) {
    c.LandOnBlock();
    c.m_pBlockUnder = BlockCellAt(DoubleToInt32(c.m_rcJudge.bottom + 1) >> 5, c.m_nCellLeft);
  }
}

// "直線移動" right at 1 dot per frame for 1 tenth, "ウエイト" 1 tenth, "直線移動"
// left at 2 dots per frame for 1 tenth, as a flow of trigger 0. A tenth is 6
// frames of n updates; a speed is divided by n. Each update starts from
// velocity 0 (the driver's reset), the command adds its speed, the step
// moves by it. After the last command the flow ends and starts again in the
// next update.
TEST(runtime_CmdMove, LineWaitLineUpdateByUpdate) {
  for (int32_t n : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    FlowWorld w({.nLevel = n});
    cStageChara& c = w.AddCharaWithFlows(
        w.FlyerDef(), {Flow(0, {LineMove(3, 10, 1), Cmd(1, 1), LineMove(2, 20, 1)})}, 8, 5);
    const double x0 = c.X();
    struct Phase {
      int32_t updates;  // in frames; x n updates
      double vx;        // dots per frame; / n per update
      int32_t facing;
    };
    const Phase phases[] = {{6, 1, 1}, {6, 0, 1}, {6, -2, 0}, {1, 1, 1}};
    double x = x0;
    int32_t u = 0;
    for (const Phase& p : phases) {
      for (int32_t k = 0; k < p.updates * n; ++k) {
        SCOPED_TRACE(testing::Message() << "update " << ++u);
        PlayUpdate(w, c);
        x += p.vx / n;
        EXPECT_EQ(c.m_dVX, p.vx / n);
        EXPECT_EQ(c.X(), x);
        EXPECT_EQ(c.m_nFacing, p.facing);
        EXPECT_EQ(c.m_dVY, 0);
      }
    }
    EXPECT_EQ(x, x0 + 6 + 0 - 12 + 1);
  }
}

// "円移動" of radius 2 half blocks (32 dots) from 0 to 360 degrees in 6 tenths:
// 10 / n degrees per update, round from the start back to it. The sum of the
// steps closes the circle exactly; on the way each point lies within the
// stated tolerance of the circle (the steps are chords of 10 / n degrees).
TEST(runtime_CmdMove, CircleComesBackToItsStart) {
  for (int32_t n : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    FlowWorld w({.nLevel = n});
    cFlowCmd circle = Cmd(4, 6);
    cEdMove& m = *circle.m_pMove;
    MoveDirSel(m) = 1;  // 左回り
    MoveValueBase(m) = 2;
    MoveDistBase(m) = 360;  // the end angle
    cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {circle})}, 10, 5);
    const double x0 = c.X(), y0 = c.Y();
    const double r = 32;
    const double tolerance = 3.5 / n;
    for (int32_t u = 1; u <= 36 * n; ++u) {
      SCOPED_TRACE(testing::Message() << "update " << u);
      PlayUpdate(w, c);
      const double dx = c.X() - x0, dy = c.Y() - y0;
      EXPECT_NEAR(std::hypot(dx, dy - r), r, tolerance);
      if (u == 9 * n) {  // a quarter: right and down
        EXPECT_NEAR(dx, r, tolerance);
        EXPECT_NEAR(dy, r, tolerance);
      }
      if (u == 18 * n) {  // a half: straight below the start
        EXPECT_NEAR(dx, 0, tolerance + 3);
        EXPECT_NEAR(dy, 2 * r, tolerance);
      }
    }
    EXPECT_NEAR(c.X(), x0, 1e-9);
    EXPECT_NEAR(c.Y(), y0, 1e-9);
  }
}

// A stage character's "ジャンプ" of 2 half blocks at n = 2 with gravity 2.0
// (0.5 per update): the start velocity v, then v + 0.5 k after update k,
// until the feet are back in the floor; standing again ends the command.
TEST(runtime_CmdMove, StageCharaJumpsUpdateByUpdate) {
  FlowWorld w({.nLevel = 2, .dGravity = 2.0});
  w.FillRow(5, 0, 19);
  cFlowCmd jump = Cmd(10);
  jump.m_vParam[2] = 2;
  jump.m_nSound = 4;
  jump.m_bOnScreenSound = 0;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(kTrigBlockUp, {jump})}, 4, 4);
  c.m_bJumping = 0;  // standing on the floor
  c.m_pBlockUnder = &w.SetBlock(4, 5);
  // Long enough to see the landing end it.
  c.m_vFlow[0].m_vCmd[0].m_nDuration = 100;
  const double y0 = c.Y();
  const double v = c.m_vFlow[0].m_vCmd[0].m_dJumpSpeed;
  ASSERT_NEAR(v, (-0.5 - std::sqrt((8 * 32 + 0.5) * 0.5)) / 2, 1e-12);
  g_PlayState.m_pCurChara = &c;
  c.m_vFlow[0].Start();
  g_PlayState.ClearCurrent();

  double vy = v, y = y0;
  int32_t u = 0;
  for (;;) {
    ++u;
    SCOPED_TRACE(testing::Message() << "update " << u);
    ASSERT_LT(u, 60);
    PlayUpdate(w, c);
    vy += 0.5;
    y += vy;
    if (y + 23 >= 480) break;  // the feet reach the floor's line
    EXPECT_DOUBLE_EQ(c.m_dVY, vy);
    EXPECT_DOUBLE_EQ(c.Y(), y);
    EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
  }
  // Landed: the feet go to the line above the floor, the fraction kept.
  EXPECT_DOUBLE_EQ(c.Y(), y - ((DoubleToInt32(y + 23) & 31) + 1));
  EXPECT_NEAR(c.Y(), y0, 1);
  EXPECT_EQ(c.m_dVY, 0);
  EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
  PlayUpdate(w, c);
  EXPECT_FALSE(c.m_vFlow[0].m_bRunning);  // standing again: the command ended
  EXPECT_EQ(w.requests.sounds, (std::vector<int32_t>{4 + 16}));
}

// One that cannot jump (its jump is locked) waits, and gives up after 4 x n
// updates.
TEST(runtime_CmdMove, StageCharaThatCannotJumpGivesUp) {
  for (int32_t n : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    FlowWorld w({.nLevel = n});
    cFlowCmd jump = Cmd(10, 0);
    jump.m_vParam[2] = 2;
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(kTrigBlockUp, {jump})}, 4, 4);
    c.m_bJumping = 0;
    c.m_bJumpLock = 1;
    c.m_vFlow[0].m_vCmd[0].m_nDuration = 100;
    g_PlayState.m_pCurChara = &c;
    c.m_vFlow[0].Start();
    g_PlayState.ClearCurrent();
    for (int32_t u = 1; u < 4 * n; ++u) c.UpdateFlows(0);
    EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
    EXPECT_EQ(c.m_bJumpLock, 1);
    c.UpdateFlows(0);
    EXPECT_FALSE(c.m_vFlow[0].m_bRunning);
    EXPECT_EQ(c.m_bJumpLock, 0);
    EXPECT_EQ(c.m_dVY, 0);
  }
}

// ---- The kit.

TEST(runtime_CmdMove, DirectionsAndAngles) {
  FlowWorld w;
  cStageChara& walker = w.AddChara(w.WalkerDef(), 3, 3);
  cStageChara& flyer = w.AddChara(w.FlyerDef(), 5, 3);
  flyer.m_nFacing = 1;
  struct Row {
    int32_t selection, facing, code;
  } rows[] = {{0, 0, 2}, {0, 1, 3}, {1, 0, 3}, {1, 1, 2}, {4, 0, 6}, {4, 1, 7},
              {5, 0, 7}, {5, 1, 6}, {9, 1, 9}, {11, 0, 11}};
  for (const Row& r : rows) {
    flyer.m_nFacing = r.facing;
    EXPECT_EQ(ResolveMoveDir(flyer, r.selection), r.code) << r.selection << " " << r.facing;
  }
  // Code 10 turned by 15 degrees: 150, to the right and upward.
  cCmdRun run;
  AngleVelocity(flyer, run, 2, 10, 15);
  EXPECT_NEAR(run.m_dVX, 2 * std::cos(30 * 0.017453292519943295), 1e-12);
  EXPECT_NEAR(run.m_dVY, -1, 1e-12);
  EXPECT_EQ(run.m_nDir, 2);
  // A walker gets no vertical part; diagonals at speed / sqrt 2.
  DirVelocity(walker, run, 2, 11);
  EXPECT_EQ(run.m_dVX, 2 * g_InvSqrt2);
  EXPECT_EQ(run.m_dVY, 0);
  DirVelocity(flyer, run, 2, 8);
  EXPECT_EQ(run.m_dVY, -2 * g_InvSqrt2);

  // The mirror switches follow the facing the definition placed it with.
  cEdMove m;
  m.SetDefaults();
  MoveAngleBase(m) = 30;
  MoveBlocksX(m) = 1;
  MoveDotsX(m) = 4;
  walker.m_nFacing = 1;  // turned now, placed facing left
  EXPECT_EQ(CalcMoveAngle(walker, m), 30);
  int32_t ox = 0, oy = 0;
  CalcMoveOffset(walker, m, ox, oy);
  EXPECT_EQ(ox, 36);
  DefFacing(walker.m_Def) = 1;
  walker.m_nFacing = 0;
  EXPECT_EQ(CalcMoveAngle(walker, m), 330);
  CalcMoveOffset(walker, m, ox, oy);
  EXPECT_EQ(ox, -36);
  MoveAngleBase(m) = 750;
  MoveMirrorAngle(m) = 0;
  EXPECT_EQ(CalcMoveAngle(walker, m), 30);
}

// With the acceleration switch the velocity goes to the move velocity: per
// second, braking against the other way, held within the maximum.
TEST(runtime_CmdMove, AccelerationBrakesAndHolds) {
  FlowWorld w({.nLevel = 1});
  cStageChara& c = w.AddChara(w.FlyerDef(), 3, 3);
  cEdMove m;
  m.SetDefaults();
  MoveAccel(m) = 1;
  MoveBraking(m) = 3;
  MoveAnimeSel(m) = 0;
  cCmdRun run;
  run.m_dMaxSpeed = 2;
  c.m_dMoveVX = 1;
  c.m_bDecelX = 1;
  ApplyMove(c, 60, 0, 0, run, m, false);  // 60 per second = 1 per update
  EXPECT_EQ(c.m_dMoveVX, 2);
  EXPECT_EQ(c.m_bDecelX, 0);
  c.m_bDecelX = 1;
  ApplyMove(c, -30, 0, 0, run, m, false);  // against it: 0.5 x braking 3
  EXPECT_EQ(c.m_dMoveVX, 0.5);
  EXPECT_EQ(c.m_bDecelX, 1);
  ApplyMove(c, -600, 0, 0, run, m, false);
  EXPECT_EQ(c.m_dMoveVX, -2);
  EXPECT_EQ(c.m_dVX, 0);
  // The moving animation outranks the standing one.
  EXPECT_EQ(c.m_nOverrideAnime, 3);
  MoveAnimeSel(m) = 1;
  ApplyMove(c, 0, 0, 0, run, m, false);
  EXPECT_EQ(c.m_nOverrideAnime, 3);
  EXPECT_EQ(c.m_nOverridePriority, 2);
}

// "地上折り返し移動": a walker turns where the ground ends under one foot.
TEST(runtime_CmdMove, GroundTurnAtADrop) {
  struct Row {
    const char* name;
    int32_t facing;
    int32_t lastGroundCol;  // the floor reaches this column
    int16_t speed;
    int32_t rule805;
    int32_t facingAfter;
  } rows[] = {
      {"walking right, the right foot over a drop", 1, 4, 10, 0, 0},
      {"facing left, the right foot over a drop", 0, 4, 10, 0, 0},
      {"walking left, the left foot over a drop", 0, 20, 10, 0, 1},
      {"backwards: the turn is the other way round", 1, 4, -10, 0, 1},
      {"... unless the new rule holds", 1, 4, -10, 1, 0},
      {"ground under both feet", 1, 19, 10, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FlowWorld w;
    g_SystemData.m_bRule805 = r.rule805;
    for (int32_t col = (r.lastGroundCol == 20 ? 5 : 0); col <= std::min(r.lastGroundCol, 19); ++col)
      w.SetBlock(col, 5);
    cFlowCmd turn = Cmd(3, 1);
    MoveSpeedBase(*turn.m_pMove) = r.speed;
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(0, {turn})}, 4, 4);
    c.m_rcJudge.left = 4 * 32 + 320 + 24;  // straddles columns 4 and 5 of the stage
    ClampToStageX(c, 0);
    c.m_rcJudge.bottom = 32 * 15 - 1;
    c.m_nFacing = r.facing;
    w.Update(c);
    EXPECT_EQ(c.m_nFacing, r.facingAfter);
  }
}

TEST(runtime_CmdMove, TurnActsEverySixFrames) {
  FlowWorld w({.nLevel = 2});
  cCharaDef def = w.WalkerDef();
  DefFixedFacing(def) = 1;
  cFlowCmd turn = Cmd(9, 5);
  turn.m_vParam[0] = 11;  // away from the last block contact
  cStageChara& c = w.AddCharaWithFlows(def, {Flow(0, {turn})}, 4, 4);
  c.m_nLastBlockSide = 1;
  c.m_nFacing = 1;
  std::vector<int32_t> facings;
  for (int32_t u = 0; u < 14; ++u) {
    w.Update(c);
    facings.push_back(c.m_nFacing);
    c.m_nFacing = 1;
    c.m_nLastBlockSide = 1;
  }
  // Acts in updates 1 and 13 (every 6 n = 12).
  std::vector<int32_t> expected(14, 1);
  expected[0] = expected[12] = 0;
  EXPECT_EQ(facings, expected);
  // Not for a character whose facing is free.
  DefFixedFacing(c.m_Def) = 0;
  c.m_vFlow[0].m_vCmd[0].m_nFrame = 0;
  w.Update(c);
  EXPECT_EQ(c.m_nFacing, 1);
}

TEST(runtime_CmdMove, ChargeWithoutATargetStandsStill) {
  FlowWorld w;
  cFlowCmd charge = Cmd(5, 2);
  MoveTargetSlot(*charge.m_pMove) = 2;
  cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {charge})}, 4, 4);
  const double x0 = c.X(), y0 = c.Y();
  for (int32_t u = 0; u < 5; ++u) PlayUpdate(w, c);
  EXPECT_EQ(c.X(), x0);
  EXPECT_EQ(c.Y(), y0);
  // With a target it heads straight for where the target was at its start.
  cStageChara& t = w.AddChara(w.FlyerDef(), 10, 4);
  c.SetTarget(3, &t);
  c.m_vFlow[0].Reset(c);
  PlayUpdate(w, c);
  EXPECT_GT(c.X(), x0);
  EXPECT_NEAR(c.Y(), y0, 1e-9);
}

// "誘導移動" of a flyer toward a target 32 dots away at 5 dots per update
// (speed 50 tenths, one update a frame), stopping on arrival. Six updates of
// 5 dots leave 2 to go, which is within one step: the seventh update places
// the flyer's centre on the target's centre (2 dots, not 5) and stops the
// command's velocity, and it stays there. A locked axis is not aimed along:
// the other axis alone arrives.
TEST(runtime_CmdMove, HomingStopsOnItsTargetAtArrival) {
  struct Case {
    const char* name;
    int32_t targetCol, targetRow;
    uint8_t lockX, lockY;
    double dx, dy;  // per update, dots
  };
  const Case cases[] = {
      {"both axes", 5, 4, 0, 0, 1, 0},
      {"x locked", 4, 5, 1, 0, 0, 1},
      {"y locked", 5, 4, 0, 1, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FlowWorld w;
    cFlowCmd homing = Cmd(6, 2);
    MoveSpeedBase(*homing.m_pMove) = 50;
    MoveTargetSlot(*homing.m_pMove) = 0;
    MoveStopAtArrival(*homing.m_pMove) = 1;
    MoveLockX(*homing.m_pMove) = k.lockX;
    MoveLockY(*homing.m_pMove) = k.lockY;
    cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {homing})}, 4, 4);
    cStageChara& t = w.AddChara(w.FlyerDef(), k.targetCol, k.targetRow);
    c.SetTarget(1, &t);
    const double x0 = c.X(), y0 = c.Y();
    const double moved[] = {5, 10, 15, 20, 25, 30, 32, 32};
    for (int32_t u = 0; u < 8; ++u) {
      SCOPED_TRACE(testing::Message() << "update " << u + 1);
      // The aim is taken from the screen rectangles, which the frame's
      // drawing refreshes.
      UpdateScreenRect(c);
      UpdateScreenRect(t);
      PlayUpdate(w, c);
      EXPECT_EQ(c.X(), x0 + k.dx * moved[u]);
      EXPECT_EQ(c.Y(), y0 + k.dy * moved[u]);
      const cCmdRun& run = c.m_vFlow[0].m_vCmd[0];
      if (u >= 6) {
        EXPECT_EQ(run.m_dVX, 0);
        EXPECT_EQ(run.m_dVY, 0);
      }
    }
  }
}

}  // namespace
