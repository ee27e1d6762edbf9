// Flow commands built in memory for tests that hand a flow to the real stage
// set-up: the command's parameter list sized from the kind table, the given
// parameters set, and no wait.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "stage/cmd_param_table.h"
#include "stage/cond_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_records.h"
#include "stage/palette_records.h"

namespace q4test {

inline cFlowCmd CommandWith(int32_t kind, std::vector<std::pair<int32_t, int32_t>> params) {
  cFlowCmd cmd;
  cmd.Reset();
  cmd.m_nKind = uint8_t(kind);
  cmd.m_vParam.assign(size_t(FindCmdKind(false, kind)->nParams), 0);
  for (const auto& [index, value] : params) cmd.m_vParam.at(size_t(index)) = value;
  cmd.m_bNoWait = 1;
  return cmd;
}

// "ステータスの操作": the character's own status `status` set to `value`.
inline cFlowCmd SetOwnStatus(int32_t status, int32_t value) {
  return CommandWith(22, {{0, 0}, {3, 0}, {4, status}, {5, 0}, {6, 0}, {7, value}});
}

// A flow of the stage-start trigger.
inline cFlow StartFlow(std::vector<cFlowCmd> cmds) {
  cFlow f = MakeDefaultFlow();
  f.m_nTrigger = 21;
  f.m_vCmd = std::move(cmds);
  return f;
}

// A start flow that plays user sound `sound` when the status `status` of
// `whose` (0 the character itself, 5 the system values) equals `value`.
inline cFlow SoundWhenStatus(int32_t status, int32_t value, int32_t sound, int32_t whose = 0) {
  cFlow f = StartFlow({CommandWith(35, {{0, sound}})});
  cCond cond;
  CondKind(cond) = 4;
  CondSubject(cond) = whose;
  CondWhich(cond) = status;
  CondTargetKind(cond) = 0;
  CondSource(cond) = 0;
  CondValue(cond) = value;
  CondOperator(cond) = 0;
  f.m_vCond.push_back(cond);
  return f;
}

}  // namespace q4test
