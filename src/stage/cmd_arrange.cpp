#include "stage/cmd_arrange.h"

#include <atomic>
#include <cmath>

#include "common/checked_at.h"
#include "stage/cmd_param_table.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_project.h"
#include "stage/flow_records.h"
#include "stage/move_shot_records.h"

namespace {

std::atomic<const cArrangeVars*> g_pArrangeVars{nullptr};

constexpr int32_t kArrangeKind = 38;        // アレンジ
constexpr int32_t kGraphicChangeKind = 26;  // グラフィックの変更
constexpr int32_t kDedicatedGraphic = 4;    // its parameter 0: a Bmp_CharaExc record

// The rows of the shot and the summons whose ranges depend on the shot's
// formation (s2) or trajectory (s28): three rows per choice, read from the
// formation and trajectory parameter descriptions.
struct ChoiceRows {
  int32_t nKind;
  int32_t nFirstRow;
  bool bTrajectory;
};
constexpr ChoiceRows kChoiceRows[] = {
    {11, 2, false}, {13, 0, false}, {14, 2, false}, {15, 1, false}, {11, 15, true},
};

// The operand of a change, when its variable exists.
bool ReadOperand(int32_t type, int32_t index, const cArrangeChara* chara, int32_t& value) {
  const std::vector<int32_t>* vars = nullptr;
  int32_t first = 1;  // common and stage variable 0 is not a variable
  const cArrangeVars* source = g_pArrangeVars;
  switch (type) {
    case 0:
      if (source) vars = &source->GetCommonVars();
      break;
    case 1:
      if (source) vars = source->GetStageVars();
      break;
    case 2:
      if (chara) vars = &chara->GetCharaVars();
      first = 0;
      break;
    default:  // the editor stores no other type
      break;
  }
  if (!vars || index < first || size_t(index) >= vars->size()) return false;
  value = (*vars)[size_t(index)];
  return true;
}

// The range of a row: the table's, or for the formation and trajectory rows
// the parameter description of the command's formation or trajectory. A choice
// outside the parameter description tables (not the editor's) keeps the table's range.
void GetRowLimits(int32_t kind, int32_t row, const cParamInfo& info, const cFlowCmd& cmd, int64_t& lo,
                  int64_t& hi) {
  lo = info.nMin;
  hi = info.nMax;
  if (!cmd.m_pShot) return;
  for (const ChoiceRows& choice : kChoiceRows) {
    if (choice.nKind != kind || row < choice.nFirstRow || row >= choice.nFirstRow + kShotParamsPerChoice) continue;
    const int32_t n = choice.bTrajectory ? cmd.m_pShot->s28 : cmd.m_pShot->s2;
    const int32_t count = choice.bTrajectory ? kShotTrajectoryCount : kShotFormationCount;
    if (n >= count) return;
    const int32_t at = n * kShotParamsPerChoice + row - choice.nFirstRow;
    const ParamDesc& ps = choice.bTrajectory ? g_ShotTrajectoryParams[at] : g_ShotFormationParams[at];
    lo = ps.nMin;
    hi = ps.nMax;
    return;
  }
}

// The values a field of the given type holds.
void GetFieldLimits(eCmdParamField type, int64_t& lo, int64_t& hi) {
  lo = INT32_MIN;
  hi = INT32_MAX;
  switch (type) {
    case CPF_U8: lo = 0, hi = UINT8_MAX; break;
    case CPF_I8: lo = INT8_MIN, hi = INT8_MAX; break;
    case CPF_I16: lo = INT16_MIN, hi = INT16_MAX; break;
    case CPF_I32: break;
  }
}

// The new value by the operation. Computed in 64 bits: no int32 sum,
// difference, product or quotient can overflow there, and the result is
// brought into the row's range afterwards (a product past the range
// saturates at its end).
int64_t Operate(int32_t operation, int32_t current, int32_t v) {
  switch (operation) {
    case 0: return v;
    case 1: return int64_t(current) + v;
    case 2: return int64_t(current) - v;
    case 3: return int64_t(current) * v;
    case 4: return v == 0 ? current : int64_t(current) / v;
    case 5: return v == 0 ? current : int64_t(current) % v;
    case 6:  // per cent, to the nearest integer, halves away from zero
      return int64_t(std::round(double(current) * double(v) / 100.0));
    default: return current;
  }
}

int64_t Clamp(int64_t x, int64_t lo, int64_t hi) {
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

}  // namespace

void SetArrangeVars(const cArrangeVars* vars) { g_pArrangeVars = vars; }
const cArrangeVars* GetArrangeVars() { return g_pArrangeVars; }

void ApplyCmdParamChange(cFlowCmd& cmd, const CmdParamChange& change, const cArrangeChara* chara) {
  if (change.size() < size_t(CPC_SIZE)) return;
  const int32_t kind = EffectiveFlowKind(cmd.m_bItemCmd != 0, int8_t(cmd.m_nKind));
  if (change[CPC_KIND] != kind || kind < 0 || kind >= kFlowCmdKindCount || !g_CmdParamSet[kind]) return;
  const int32_t row = change[CPC_ROW];

  int32_t current = 0;
  const bool bHeld = g_CmdParamGet[kind](current, row, cmd);

  int32_t v = 0;
  if (!ReadOperand(change[CPC_VAR_TYPE], change[CPC_VAR_INDEX], chara, v)) return;

  // Before start-up has built the table there is nothing to change by.
  if (g_CmdParamTable.size() <= size_t(kind)) return;
  const std::vector<cParamInfo>& rows = CheckedAt(g_CmdParamTable, kind);
  // 地上折り返し移動, 円移動 and 画面外回避移動 have no changeable parameter.
  if (rows.empty()) return;
  if (row < 0 || size_t(row) >= rows.size()) {
    // Reported as every bad index is; the change is dropped.
    ReportBadIndex('V', row, int32_t(rows.size()), int32_t(sizeof(cParamInfo)));
    return;
  }
  // A command stored without the record that holds the field: nothing to change.
  if (!bHeld) return;

  int64_t lo, hi;
  GetRowLimits(kind, row, rows[size_t(row)], cmd, lo, hi);
  int64_t x = Clamp(Operate(change[CPC_OPERATION], current, v), lo, hi);
  // Only a range that the field cannot hold (a formation or trajectory
  // outside the parameter description tables) is cut here: the value saturates, not wraps.
  int64_t fieldLo, fieldHi;
  GetFieldLimits(GetCmdParamFieldType(kind, row), fieldLo, fieldHi);
  x = Clamp(x, fieldLo, fieldHi);

  if (kind == kGraphicChangeKind && row == 0 && !cmd.m_vParam.empty() && cmd.m_vParam[0] == kDedicatedGraphic) {
    // The dedicated character bitmaps: a number past the Bmp_CharaExc list
    // becomes 1. Without the database there is nothing to compare with.
    if (const cFlowProject* project = GetFlowProject()) {
      const int32_t count = project->GetDbCount(DB_BMP_CHARAEXC);
      if (count <= 0 || x >= count) x = 1;
    }
  }
  g_CmdParamSet[kind](int32_t(x), row, cmd);
}

void ApplyCmdParamChangeToFlow(cFlowCmd& cmd, const cArrangeChara* chara, const CmdParamChangeList* flowChanges) {
  if (!flowChanges) return;
  for (const CmdParamChange& change : *flowChanges) ApplyCmdParamChange(cmd, change, chara);
}

void ApplyCmdParamChangeToChara(cFlowCmd& cmd, const cArrangeChara* chara) {
  if (!chara) return;
  for (const CmdParamChange& change : chara->GetItemCmdChanges()) ApplyCmdParamChange(cmd, change, chara);
}

void QueueCmdParamChange(CmdParamChangeList& list, const cFlowCmd& arrangeCmd) {
  list.push_back(arrangeCmd.m_vParam);
}

void ApplyPendingCmdParamChanges(cFlowCmd& cmd, const cArrangeChara* chara, CmdParamChangeList* flowChanges) {
  if (!flowChanges) return;
  if (EffectiveFlowKind(cmd.m_bItemCmd != 0, int8_t(cmd.m_nKind)) == kArrangeKind) return;
  ApplyCmdParamChangeToFlow(cmd, chara, flowChanges);
  flowChanges->clear();
}
