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
