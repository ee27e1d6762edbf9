// Placeholder bodies of the flow engine's operations, so that characters can
// be built and tested before the engine exists: no flow starts or steps, and a
// trigger is only heard by the installed watch. The flow engine replaces this
// file whole.
#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"

void cChara::RunFlows(int32_t trigger, cChara* other, int32_t group) {
  if (cTriggerWatch* watch = GetTriggerWatch()) watch->OnTrigger(*this, trigger, other, group);
}

void cChara::RunFlowsByTrigger(int32_t trigger) { RunFlows(trigger, nullptr, 0); }

int32_t cStageChara::UpdateFlows(int32_t) { return m_nHP < 1 ? 1 : 0; }
void cStageChara::Jump(cCmdRun&) {}
int32_t cHero::UpdateFlows(int32_t) { return m_nHP < 1 ? 1 : 0; }
void cHero::Jump(cCmdRun&) {}

namespace {
// A flow with a flag number gives it back when it ends.
void ReleaseFlag(cChara& chara, const cFlowRun& run) {
  const int32_t flag = run.m_pFlow ? int8_t(run.m_pFlow->m_nFlagIndex) : 0;
  if (flag <= 0 || size_t(flag) >= chara.m_vFlowFlagB.size()) return;
  chara.m_vFlowFlagB[size_t(flag)] = 1;
  chara.m_bFlagsRaised = 1;
}
}  // namespace

void cFlowRun::Reset(cChara& chara) {
  if (!m_bRunning) return;
  m_bRunning = 0;
  m_vPendingChanges.clear();
  for (cCmdRun& c : m_vCmd) c.m_nRemaining = 0;
  ReleaseFlag(chara, *this);
}

void cFlowRun::Stop(cChara& chara) {
  m_bStopped = 1;
  if (!m_bRunning) return;
  for (cCmdRun& c : m_vCmd) c.m_nRemaining = 0;
  ReleaseFlag(chara, *this);
}

void cFlowRun::Pause() { m_bPaused = 1; }
void cFlowRun::Resume() { m_bPaused = 0; }
