/*
 * Evaluates single conditions by kind, joins them into lists by mode, and applies each owner's
 * latch through one shared helper. Block cells and running items are judged about the hero, stage
 * characters about themselves, and flows about the object passed in. This code only ever sets a
 * met flag; it never clears one.
 */
#include "runtime/cond_eval.h"

#include "common/checked_at.h"
#include "runtime/block_map.h"
#include "runtime/chara.h"
#include "runtime/compare_value.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"
#include "runtime/status_ops.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"

namespace {

// The first two settings of a block definition: its condition mode and latch.
int32_t BlockCondMode(const cBlock& b) { return b.b3; }
int32_t BlockCondLatch(const cBlock& b) { return b.b4; }

// An index outside the character's variable vector is reported and reads as 0, so kind 3 then
// compares 0 with the value.
int32_t CharaVar(cChara& c, int32_t index) {
  if (index >= 0 && size_t(index) < c.m_vVar.size()) return c.m_vVar[size_t(index)];
  ReportBadIndex('V', index, int32_t(c.m_vVar.size()), int32_t(sizeof(int32_t)));
  return 0;
}

// The common shape of the owners' checks: an empty list holds; a latched list
// that held keeps holding; otherwise the list decides and a list that holds
// sets the met flag.
template <class Flag>
int32_t CheckList(std::vector<cCond>& list, int32_t mode, int32_t latch, Flag& met, cChara* obj) {
  // This runs before the mode is looked at, so an empty list holds even in mode 1, where
  // EvalConditionList alone would return 0.
  if (list.empty()) return 1;
  // The latch is read before anything is evaluated, so a latched list that has held skips its
  // conditions entirely.
  if (latch && met) return 1;
  if (!EvalConditionList(list, mode, obj)) return 0;
  met = 1;
  return 1;
}

}  // namespace

int32_t EvalCondition(cCond& cond, cChara* obj) {
  const int32_t op = CondOperator(cond);
  const int32_t value = CondValue(cond);
  switch (CondKind(cond)) {
    case 1: {
      // A null variable pointer reads as 0 rather than failing; for example, operator 0 against
      // value 0 then holds.
      const int32_t* v = g_PlayState.CommonVar(CondVarIndex(cond));
      return CompareValue(v ? *v : 0, value, op);
    }
    case 2: {
      const int32_t* v = g_PlayState.StageVar(CondVarIndex(cond));
      return CompareValue(v ? *v : 0, value, op);
    }
    case 3: return obj ? CompareValue(CharaVar(*obj, CondVarIndex(cond)), value, op) : 0;
    case 4: return obj ? TestVarCondition(cond, *obj) : 0;
    case 5: return obj ? obj->TestCond(cond) : 0;
    case 6: return obj ? obj->TestStateCond(cond) : 0;
    case 7: return obj ? obj->TestPositionCond(cond) : 0;
    default: return 0;
  }
}

int32_t EvalConditionList(std::vector<cCond>& list, int32_t mode, cChara* obj) {
  if (mode == 0) {
    for (cCond& c : list)
      if (!EvalCondition(c, obj)) return 0;
    return 1;
  }
  if (mode == 1) {
    for (cCond& c : list)
      if (EvalCondition(c, obj)) return 1;
    return 0;
  }
  return 0;
}

int32_t CheckBlockConditions(cBlockCell& cell) {
  return CheckList(cell.m_vCond, BlockCondMode(cell), BlockCondLatch(cell), cell.m_nCondLatch, GetHero());
}

int32_t CheckCharaConditions(cStageChara& chara) {
  cCharaDef& d = chara.m_Def;
  return CheckList(d.m_vCond, DefCondMode(d), DefCondLatch(d), chara.m_bCondMet, &chara);
}

int32_t CheckItemConditions(cItemObj& item) {
  cItem& d = item.m_Def;
  return CheckList(d.m_vCond, ItemCondMode(d), ItemCondLatch(d), item.m_bCondMet, GetHero());
}

int32_t CheckFlowConditions(cFlowRun& flow, cChara* obj) {
  // A run with no flow has no conditions, so it holds.
  if (!flow.m_pFlow) return 1;
  cFlow& f = *flow.m_pFlow;
  return CheckList(f.m_vCond, f.m_nCondMode, f.m_bCondLatch, flow.m_bCondMet, obj);
}
