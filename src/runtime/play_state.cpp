/*
 * Keeps the single play state that flows and commands share, and the bounded access to its
 * variables. Stage variables are sized to kStageVarCount at construction and at every ResetStage,
 * while common variables are borrowed through m_pCommonVar. Both go through VarAt, which reports
 * an index outside its list and returns null. The constructor installs the object as the
 * arrange-variable source at once. cCurrentCharaScope sets only the current character but clears
 * the whole current set on exit.
 */
#include "runtime/play_state.h"

#include "common/checked_at.h"
#include "common/log.h"
#include "stage/flow_cmd_kinds.h"
#include "runtime/game_obj.h"

cPlayState g_PlayState;

namespace {
const std::vector<int32_t> kNoVars;

int32_t* VarAt(std::vector<int32_t>* vars, int32_t index) {
  if (vars && index >= 0 && size_t(index) < vars->size()) return &(*vars)[size_t(index)];
  // A null common list reports size 0, so every index fails until the play scene points
  // m_pCommonVar at a list.
  ReportBadIndex('V', index, vars ? int32_t(vars->size()) : 0, int32_t(sizeof(int32_t)));
  return nullptr;
}
}  // namespace

cPlayState::cPlayState() {
  m_vStageVar.assign(kStageVarCount, 0);
  Install();
}

void cPlayState::Install() const { SetArrangeVars(this); }

void cPlayState::ResetStage() {
  m_vStageVar.assign(kStageVarCount, 0);
  ClearCurrent();
  m_nCmdWord = 0;
  m_nUpdateIndex = 1;
  m_bDefeatSweep = 0;
  m_nEndWord = 0;
  m_nItemMessage = 0;
  m_nTracedCmdKinds = 0;
  m_nTracedItemCmdKinds = 0;
}

void cPlayState::TraceCmdKind(bool itemCmd, int32_t kind) {
  const int32_t count = itemCmd ? kItemCmdKindCount : kFlowCmdKindCount;
  if (kind < 0 || kind >= count) return;
  uint64_t& seen = itemCmd ? m_nTracedItemCmdKinds : m_nTracedCmdKinds;
  // One bit per kind: kind 5 is bit 32. A second run of kind 5 returns above, so each kind is
  // printed once until ResetStage clears the mask.
  const uint64_t bit = uint64_t(1) << kind;
  if (seen & bit) return;
  seen |= bit;
  const CmdKindEntry& entry = itemCmd ? g_ItemCmdKinds[kind] : g_FlowCmdKinds[kind];
  TracePrintf("%s %d %s", itemCmd ? "ItemCmd" : "Cmd", int(kind), entry.label);
}

void cPlayState::ClearCurrent() {
  m_pCurChara = nullptr;
  m_pCurFlow = nullptr;
  m_pCurCmd = nullptr;
  m_pCurOther = nullptr;
  m_nCurGroup = 0;
}

const std::vector<int32_t>& cPlayState::GetCommonVars() const {
  // Without common variables the arrange source sees an empty list rather than a null reference.
  return m_pCommonVar ? *m_pCommonVar : kNoVars;
}

const std::vector<int32_t>* cPlayState::GetStageVars() const { return &m_vStageVar; }

int32_t* cPlayState::CommonVar(int32_t index) { return VarAt(m_pCommonVar, index); }
int32_t* cPlayState::StageVar(int32_t index) { return VarAt(&m_vStageVar, index); }

void cPlayState::PlaySE(int32_t sound) {
  if (m_pRequests) m_pRequests->PlaySE(sound);
}

void cPlayState::PlayUserSE(int32_t sound, int32_t onScreenOnly, const cGameObj& obj) {
  if (sound == 0) return;
  if (onScreenOnly && !obj.m_bOnScreen) return;
  PlaySE(sound + 16);
}

cCurrentCharaScope::cCurrentCharaScope(cChara* chara) { g_PlayState.m_pCurChara = chara; }
cCurrentCharaScope::~cCurrentCharaScope() { g_PlayState.ClearCurrent(); }
