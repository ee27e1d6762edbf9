#include "runtime/play_state.h"

#include "common/checked_at.h"
#include "runtime/game_obj.h"

cPlayState g_PlayState;

namespace {
const std::vector<int32_t> kNoVars;

int32_t* VarAt(std::vector<int32_t>* vars, int32_t index) {
  if (vars && index >= 0 && size_t(index) < vars->size()) return &(*vars)[size_t(index)];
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
}

void cPlayState::ClearCurrent() {
  m_pCurChara = nullptr;
  m_pCurFlow = nullptr;
  m_pCurCmd = nullptr;
  m_pCurOther = nullptr;
  m_nCurGroup = 0;
}

const std::vector<int32_t>& cPlayState::GetCommonVars() const {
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
