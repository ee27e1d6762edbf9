// One frame of 500 stage characters running their flows: each has three flows
// of trigger 0 (a move right and back, a status operation and a wait, a short
// script and a wait), offered every update and stepped by the character's
// driver, followed by the step slots. n = 1 and n = 4 updates per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/runtime/world_fixture.h"
#include "runtime/play_state.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/move_fields.h"

namespace {

cFlowCmd Cmd(int32_t kind, int16_t tenths) {
  cFlowCmd cmd;
  cmd.m_nKind = uint8_t(kind);
  if (const CmdKindEntry* entry = FindCmdKind(false, kind)) cmd.m_vParam.assign(size_t(entry->nParams), 0);
  if (kind >= 2 && kind <= 7) CreateEdMove(cmd.m_pMove);
  cmd.m_nTimeBase = tenths;
  return cmd;
}

cFlow Flow(std::vector<cFlowCmd> cmds) {
  cFlow f;
  f.m_nTrigger = 0;
  f.m_vCmd = std::move(cmds);
  return f;
}

void BM_FlowFrame(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  q4test::WorldFixture w({.nLevel = n, .dGravity = 0.4, .nWidth = 60, .nHeight = 20});
  SetTriggerWatch(nullptr);
  std::vector<int32_t> common(1001, 0);
  g_PlayState.ResetStage();
  g_PlayState.m_pCommonVar = &common;

  cFlowCmd right = Cmd(2, 1), left = Cmd(2, 1);
  MoveDirSel(*right.m_pMove) = 3;
  MoveDirSel(*left.m_pMove) = 2;
  cFlowCmd status = Cmd(22, 0);
  status.m_vParam[4] = 0;   // variable
  status.m_vParam[11] = 1;  // v1
  status.m_vParam[5] = 1;   // add
  status.m_vParam[7] = 3;
  cFlowCmd code = Cmd(37, 0);
  code.m_strLabel = "my.v2 = ( my.v2 + my.v1 ) % 7";
  cCharaDef def = q4test::WorldFixture::FlyerDef();
  def.m_vFlow = {Flow({right, left}), Flow({status, Cmd(1, 1)}), Flow({code, Cmd(1, 2)})};
  std::vector<cStageChara*> charas;
  for (int32_t i = 0; i < 500; ++i) charas.push_back(&w.AddChara(def, 2 + i % 50, 2 + i / 50));

  for (auto _ : state) {
    for (cStageChara* c : charas) c->ClearFlowLatches();
    for (int32_t u = 1; u <= n; ++u) {
      g_PlayState.m_nUpdateIndex = u;
      for (cStageChara* c : charas) {
        c->RunFlowsByTrigger(0);
        c->UpdateFlows(0);
        c->StepMoveX();
        c->ApplyGravity();
        c->StepMoveY();
      }
    }
  }
  benchmark::DoNotOptimize(charas.front()->m_vVar[2]);
  state.SetLabel("500 characters, 3 flows each");
  g_PlayState.m_pCommonVar = nullptr;
}
BENCHMARK(BM_FlowFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
