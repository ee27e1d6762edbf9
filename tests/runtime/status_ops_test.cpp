#include "runtime/status_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/main_window.h"
#include "flow_fixture.h"
#include "stage/cond_fields.h"

namespace {

using q4test::Cmd;
using q4test::FlowWorld;

struct OpRow {
  int32_t target, operand, op, min, max, result;
};

TEST(runtime_StatusOps, ApplyVarOp) {
  const OpRow rows[] = {
      {119, 1, 1, 0, 119, 119},               // mark 119 + 1
      {3, 8, 0, 0, 7, 7},                     // Z set to 8
      {999999, 999999, 3, kVarMin, kVarMax, 999999},
      {65536, 65536, 3, INT32_MIN, INT32_MAX, INT32_MAX},  // not the wrapped 0
      {-65536, 65536, 3, INT32_MIN, INT32_MAX, INT32_MIN},
      {INT32_MAX, 1, 1, INT32_MIN, INT32_MAX, INT32_MAX},
      {INT32_MIN, 1, 2, INT32_MIN, INT32_MAX, INT32_MIN},
      {5, 0, 4, kVarMin, kVarMax, 5},         // division by 0: unchanged
      {5, 0, 5, kVarMin, kVarMax, 5},
      {INT32_MIN, -1, 4, INT32_MIN, INT32_MAX, INT32_MAX},
      {INT32_MIN, -1, 5, INT32_MIN, INT32_MAX, 0},
      {-7, 2, 4, kVarMin, kVarMax, -3},       // truncated toward zero
      {-7, 3, 5, kVarMin, kVarMax, -1},       // sign of the target
      {3, 50, 6, kVarMin, kVarMax, 2},        // percent, half away from zero
      {-3, 50, 6, kVarMin, kVarMax, -2},
      {INT32_MAX, INT32_MAX, 6, INT32_MIN, INT32_MAX, INT32_MAX},
      {150, 1, 9, 0, 119, 119},               // no such operation: only held
  };
  for (const OpRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.target << " op " << r.op << " " << r.operand);
    EXPECT_EQ(ApplyVarOp(r.target, r.operand, r.op, r.min, r.max), r.result);
  }
  EXPECT_EQ(ApplyOpChar(5, 300, 1, 0, 7), 7);
  EXPECT_EQ(ApplyOpChar(-20, -5, 1, -20, 20), -20);
  EXPECT_EQ(ApplyOpChar(16, 16, 3, -128, 127), 127);  // not 16 x 16 cut to 8 bits
  EXPECT_EQ(ApplyOpShort(100, 1000, 3, 0, 119), 119);
}

// "ステータスの操作" parameters: 0 target kind, 1/2 variable kind and index,
// 3/4 whose and which, 5 operation, 6 source, 7 constant, 8/9 random bounds,
// 10/11 source variable kind and index, 12/13 source whose and which, 14
// percent, 15/16 HP and SP options (forced, gauge).
cFlowCmd StatusCmd(std::vector<int32_t> p) {
  cFlowCmd cmd = Cmd(22);
  p.resize(cmd.m_vParam.size(), 0);
  cmd.m_vParam = p;
  return cmd;
}

TEST(runtime_StatusOps, StatusOperationOnACharacter) {
  FlowWorld w;
  cHero& hero = w.AddHero(w.HeroDef(), 1, 1);
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  DefMark(c.m_Def) = 119;
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusMark, 1, 0, 1}));
  EXPECT_EQ(DefMark(c.m_Def), 119);
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusZ, 0, 0, 8}));
  EXPECT_EQ(DefZOrder(c.m_Def), 7);
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusPower, 0, 0, 999999}));
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusPower, 3, 0, 999999}));
  EXPECT_EQ(DefPower(c.m_Def), 999999);
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusPower, 4, 0, 0}));
  EXPECT_EQ(DefPower(c.m_Def), 999999);

  // HP: through the HP change, with its options.
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusHP, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(c.m_nHP, 7);
  EXPECT_EQ(c.m_HPGauge.nTimer, kGaugeFrames);
  DefInvincible(c.m_Def) = 1;
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusHP, 2, 0, 3}));
  EXPECT_EQ(c.m_nHP, 7);
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusHP, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(c.m_nHP, 4);
  // Percent of the target's own value: 50 % of 4 set.
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusHP, 0, 0, 50, 0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(c.m_nHP, 2);
  // SP without a maximum: no gauge and no division by it.
  DefMaxSP(c.m_Def) = 0;
  c.m_nSP = 0;
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusSP, 2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(c.m_nSP, 0);
  EXPECT_EQ(c.m_SPGauge.nTimer, 0);

  // The sight belongs to the player's character.
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusSight, 0, 0, 9}));
  EXPECT_EQ(DefSight(c.m_Def), 0);
  ExecStatusOp(c, StatusCmd({0, 0, 0, 1, kStatusSight, 0, 0, 9}));  // target slot 1: the hero
  EXPECT_EQ(DefSight(hero.m_Def), 9);
  EXPECT_EQ(hero.m_nSightDist, 9 * 16);
  // An empty target slot: nothing.
  ExecStatusOp(c, StatusCmd({0, 0, 0, 2, kStatusPower, 0, 0, 5}));
  EXPECT_EQ(DefPower(c.m_Def), 999999);
  // Operand from a status of the hero (source 2) and from a variable.
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusVar, 0, 2, 0, 0, 0, 0, 3, 1, kStatusSight}));
  EXPECT_EQ(c.m_vVar[3], 9);
  w.common[2] = 41;
  ExecStatusOp(c, StatusCmd({1, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 2}));
  EXPECT_EQ(w.common[1], 41);
  // A random operand between bounds given either way round.
  for (int32_t i = 0; i < 20; ++i) {
    ExecStatusOp(c, StatusCmd({1, 1, 7, 0, 0, 0, 1, 0, 6, 1}));
    EXPECT_GE(g_PlayState.m_vStageVar[7], 1);
    EXPECT_LE(g_PlayState.m_vStageVar[7], 6);
  }
}

// A variable index outside its list is reported and the game asked to close,
// but nothing is read or written in its place.
TEST(runtime_StatusOps, BadVariableIndexWritesNothing) {
  FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  w.common[0] = 12;
  TakeRememberedClose();
  ExecStatusOp(c, StatusCmd({1, 0, 5000, 0, 0, 0, 0, 7}));
  ExecStatusOp(c, StatusCmd({0, 0, 0, 0, kStatusVar, 0, 0, 7, 0, 0, 0, 9}));
  ExecStatusOp(c, StatusCmd({1, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, -1}));
  EXPECT_EQ(w.common[0], 12);
  EXPECT_EQ(w.common[1], 7 * 0);  // the bad source read 0
  EXPECT_EQ(c.m_vVar[0], 0);
  EXPECT_TRUE(TakeRememberedClose());
}

TEST(runtime_StatusOps, SystemValues) {
  FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  w.requests.lives = kLivesEndless;
  ExecStatusOp(c, StatusCmd({0, 0, 0, kWhoseSystem, kSysLives, 1, 0, 1}));
  EXPECT_EQ(w.requests.lives, kLivesEndless);
  g_SystemData.m_bRule819 = 0;
  EXPECT_EQ(GetSystemValue(kSysLives), 100);
  g_SystemData.m_bRule819 = 1;
  EXPECT_EQ(GetSystemValue(kSysLives), 0);
  w.requests.lives = 98;
  ExecStatusOp(c, StatusCmd({0, 0, 0, kWhoseSystem, kSysLives, 1, 0, 5}));
  EXPECT_EQ(w.requests.lives, 99);
  g_Stage.s17 = 1;
  ExecStatusOp(c, StatusCmd({0, 0, 0, kWhoseSystem, kSysScrollX, 0, 0, 600}));
  EXPECT_EQ(g_Stage.s19, 480);
  EXPECT_EQ(w.requests.scroll, (std::vector<std::vector<int32_t>>{{0, 1, 480}}));
  g_nSystemCounter[0] = 50;
  EXPECT_EQ(GetSystemValue(kSysTime), 0);  // no time limit
  g_PlayState.m_bTimeLimit = 1;
  EXPECT_EQ(GetSystemValue(kSysTime), 50);
  w.rewards.score = 999990;
  ExecStatusOp(c, StatusCmd({0, 0, 0, kWhoseSystem, kSysScore, 1, 0, 100}));
  EXPECT_EQ(w.rewards.score, 999999);
  g_nSystemCounter[0] = 0;
}

// A kind-4 condition: c5/c6 the compared status (c7 0) or c8/c9 a variable
// (c7 1); c10 the source; c2 the constant; c15 the operator; c16 percent.
cCond StatusCond(int32_t whose, int32_t which, int32_t value, int32_t op, bool percent = false) {
  cCond c;
  c.m_c1 = 4;
  CondSubject(c) = uint8_t(whose);
  CondWhich(c) = uint8_t(which);
  CondValue(c) = value;
  CondOperator(c) = uint8_t(op);
  CondPercent(c) = percent ? 1 : 0;
  return c;
}

TEST(runtime_StatusOps, StatusConditions) {
  FlowWorld w;
  w.AddHero(w.HeroDef(), 1, 1);
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  c.m_nHP = 5;  // of 10
  struct Row {
    const char* name;
    cCond cond;
    int32_t result;
  } rows[] = {
      {"HP = 5", StatusCond(0, kStatusHP, 5, 0), 1},
      {"HP = 50 % of the maximum", StatusCond(0, kStatusHP, 50, 0, true), 1},
      {"max HP with percent compares with 0", StatusCond(0, kStatusMaxHP, 100, 0, true), 0},
      {"... whatever the percentage", StatusCond(0, kStatusMaxHP, 500, 4, true), 1},
      {"divisible by 0", StatusCond(0, kStatusHP, 0, 6), 1},
      {"an empty target slot", StatusCond(2, kStatusHP, 5, 1), 0},
      {"the hero's HP", StatusCond(1, kStatusHP, 10, 0), 1},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TestVarCondition(r.cond, c), r.result);
  }
  // The sight of a character the player does not control gives no value.
  cCond sight = StatusCond(0, kStatusHP, 0, 1);
  CondSource(sight) = 2;
  CondSourceSubject(sight) = 0;
  CondSourceWhich(sight) = kStatusSight;
  EXPECT_EQ(TestVarCondition(sight, c), 0);
  CondSourceSubject(sight) = 1;  // the hero's
  EXPECT_EQ(TestVarCondition(sight, c), 1);
  // A random source keeps what it drew as the compare value.
  cCond random = StatusCond(0, kStatusHP, 0, 1);
  CondSource(random) = 1;
  CondRandLow(random) = 7;
  CondRandHigh(random) = 7;
  EXPECT_EQ(TestVarCondition(random, c), 1);
  EXPECT_EQ(CondValue(random), 7);
  // Endless lives compare as 0 or 100.
  w.requests.lives = kLivesEndless;
  for (int32_t rule : {0, 1}) {
    g_SystemData.m_bRule819 = rule;
    cCond lives = StatusCond(kWhoseSystem, kSysLives, rule ? 0 : 100, 0);
    EXPECT_EQ(TestVarCondition(lives, c), 1);
  }
}

}  // namespace
