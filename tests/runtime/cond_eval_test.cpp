#include "runtime/cond_eval.h"

#include <gtest/gtest.h>

#include <vector>

#include "flow_fixture.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"

namespace {

using q4test::FlowWorld;

// Kinds 1..3: variable `index` of the common, stage or character variables
// compared with `value`.
cCond VarCond(int32_t kind, int32_t index, int32_t value, int32_t op) {
  cCond c;
  c.m_c1 = uint8_t(kind);
  CondVarIndex(c) = int16_t(index);
  CondValue(c) = value;
  CondOperator(c) = uint8_t(op);
  return c;
}

TEST(runtime_CondEval, KindsAndOperators) {
  FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  w.common[4] = -6;
  g_PlayState.m_vStageVar[2] = 9;
  c.m_vVar[5] = 3;
  struct Row {
    cCond cond;
    int32_t result;
  } rows[] = {
      {VarCond(1, 4, -6, 0), 1}, {VarCond(1, 4, 3, 6), 1},  {VarCond(1, 4, 0, 6), 1},
      {VarCond(1, 4, 0, 7), 0},  {VarCond(1, 4, 4, 7), 1},  {VarCond(1, 4, 1, 8), 0},
      {VarCond(2, 2, 9, 2), 1},  {VarCond(2, 2, 10, 5), 1}, {VarCond(2, 2, 9, 4), 0},
      {VarCond(3, 5, 3, 3), 1},  {VarCond(3, 5, 3, 1), 0},  {VarCond(0, 5, 3, 0), 0},
      {VarCond(8, 5, 3, 0), 0},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << int(r.cond.m_c1) << " op " << int(CondOperator(r.cond)));
    EXPECT_EQ(EvalCondition(r.cond, &c), r.result);
  }
  // Without an object the character's own tests fail.
  cCond own = VarCond(3, 5, 3, 3);
  EXPECT_EQ(EvalCondition(own, nullptr), 0);
}

TEST(runtime_CondEval, ListModesAndLatches) {
  FlowWorld w;
  cStageChara& c = w.AddChara(w.WalkerDef(), 3, 3);
  std::vector<cCond> none;
  EXPECT_EQ(EvalConditionList(none, 0, &c), 1);
  EXPECT_EQ(EvalConditionList(none, 1, &c), 0);
  std::vector<cCond> two = {VarCond(2, 1, 1, 0), VarCond(2, 2, 1, 0)};
  g_PlayState.m_vStageVar[2] = 1;
  EXPECT_EQ(EvalConditionList(two, 0, &c), 0);
  EXPECT_EQ(EvalConditionList(two, 1, &c), 1);
  EXPECT_EQ(EvalConditionList(two, 2, &c), 0);

  // A latched list, once met, keeps holding; an unlatched one follows.
  for (int32_t latch : {0, 1}) {
    SCOPED_TRACE(latch ? "latched" : "not latched");
    g_PlayState.m_vStageVar[1] = 1;
    c.m_Def.m_vCond = {VarCond(2, 1, 1, 0)};
    DefCondLatch(c.m_Def) = int8_t(latch);
    c.m_bCondMet = 0;
    EXPECT_EQ(CheckCharaConditions(c), 1);
    g_PlayState.m_vStageVar[1] = 0;
    EXPECT_EQ(CheckCharaConditions(c), latch);
  }
  // Items and blocks ask about the hero; without one, a condition about a
  // character fails.
  cItem def;
  def.m_vCond = {VarCond(3, 1, 0, 0)};
  cItemObj& item = w.AddItem(def, 1, 1);
  EXPECT_EQ(CheckItemConditions(item), 0);
  w.AddHero(w.HeroDef(), 1, 1);
  EXPECT_EQ(CheckItemConditions(item), 1);
}

}  // namespace
