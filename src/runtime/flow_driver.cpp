// The per-update flow driver of the stage characters and the hero (their
// UpdateFlows slot) and the action of the jump command (their Jump slot).
//
// Once per update, before its motion steps, a character's driver resets its
// velocity for the update (0, or the auto-scroll speed for a character that
// moves with the scroll), fires its flows' animation cues and steps each
// running flow once; the movement commands add to the velocity as they run.
// Then flows marked for deletion go, released flag numbers are given back, and
// the animation follows the movement commands' request (or the standing one
// when the character does not move). The result 1 tells the playing frame
// that the character's HP fell below 1 (or that it was removed).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/numeric.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/flow_trigger.h"
#include "runtime/hero.h"
#include "runtime/item_cmds.h"
#include "runtime/play_state.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_record.h"

namespace {

constexpr double kRideJumpFactor = 1.0199999809265137;  // the float 1.02
constexpr double kReleaseCut = 0.3;

int32_t Param(const cFlowCmd* cmd, size_t i) {
  return cmd && i < cmd->m_vParam.size() ? cmd->m_vParam[i] : 0;
}

// The velocity a character starts an update with: the auto-scroll's for one
// that moves with the scroll.
void ResetVelocity(cChara& c, bool scrollRule) {
  if (scrollRule || !c.m_bWithScroll) {
    c.m_dVX = 0;
    if (c.m_bFloating) c.m_dVY = 0;
  } else {
    c.m_dVX = g_ObjAxisX.ActiveSpeed();
    if (c.m_bFloating) c.m_dVY = g_ObjAxisY.ActiveSpeed();
  }
}

void ResetUpdateWords(cChara& c) {
  c.m_bGravityStop = 0;
  c.m_bDecelX = c.m_bDecelY = 1;
  c.m_bAnimeOverride = c.m_nOverridePriority = c.m_nOverrideAnime = 0;
}

// Steps every running flow once; 1 when the driver is to stop at once (the
// character was removed, when that is tested, or its HP fell below 1 in a
// flow that is not a death flow).
int32_t StepFlows(cChara& c, int32_t deadOnly, bool testRemoved) {
  for (size_t i = 0; i < c.m_vFlow.size(); ++i) {
    cFlowRun& run = c.m_vFlow[i];
    if (!run.m_bRunning) continue;
    if (run.m_vCmd.empty()) {
      run.Reset(c);
      continue;
    }
    if (run.m_bPaused || run.m_bStopped) continue;
    const int32_t trigger = run.m_pFlow ? run.m_pFlow->m_nTrigger : -1;
    if (deadOnly && trigger != kTrigDeath) continue;
    const int32_t ended = run.Step();
    // A command may have changed the flow list; the flow is found again by
    // its place.
    if (ended && i < c.m_vFlow.size()) c.m_vFlow[i].Reset(c);
    if (testRemoved && c.m_bRemoved) return 1;
    if (!deadOnly && trigger != kTrigDeath && c.m_nHP < 1) return 1;
  }
  return 0;
}

// Flows marked for deletion go; released flag numbers are given back.
void AfterFlows(cChara& c) {
  if (c.m_bDeletePending) {
    for (int32_t i = int32_t(c.m_vFlow.size()) - 1; i >= 0; --i)
      if (c.m_vFlow[size_t(i)].m_bDelete) c.RemoveFlow(i);
    c.m_bDeletePending = 0;
  }
  if (c.m_bFlagsRaised) {
    for (size_t k = 0; k < c.m_vFlowFlagB.size() && k < c.m_vFlowFlagA.size(); ++k) {
      if (!c.m_vFlowFlagB[k]) continue;
      c.m_vFlowFlagA[k] = 0;
      c.m_vFlowFlagB[k] = 0;
    }
    c.m_bFlagsRaised = 0;
  }
}

void ChooseAnime(cChara& c) {
  if (c.m_bAnimeOverride)
    c.m_Anime.ChangeAnime(c.m_nOverrideAnime, true);
  else if (c.m_dMoveVX == 0 && c.m_dMoveVY == 0)
    c.m_Anime.ChangeAnime(c.m_bFloating ? 2 : 0, true);
}

}  // namespace

int32_t cStageChara::UpdateFlows(int32_t deadOnly) {
  // Every way out leaves no current character, flow or command behind: the
  // playing frame may erase this character next.
  cCurrentCharaScope current(this);
  g_PlayState.m_nCmdWord = 0;
  ResetVelocity(*this, g_SystemData.m_bRule214 != 0);
  ResetUpdateWords(*this);
  if (m_nFormGrace > 0) --m_nFormGrace;
  UpdateFlowAnimes();
  if (StepFlows(*this, deadOnly, true)) return 1;
  g_PlayState.ClearCurrent();
  AfterFlows(*this);
  ChooseAnime(*this);
  return m_nHP < 1 ? 1 : 0;
}

int32_t cHero::UpdateFlows(int32_t deadOnly) {
  cCurrentCharaScope current(this);
  g_PlayState.m_nCmdWord = 0;
  if (g_SystemData.m_bRule214) {
    if (!m_bFloating) {
      m_dVX = 0;
    } else {
      m_dVX = g_ObjAxisX.ActiveSpeed();
      m_dVY = g_ObjAxisY.ActiveSpeed();
    }
  } else {
    ResetVelocity(*this, false);
  }
  ResetUpdateWords(*this);
  m_nUpdateWord[0] = m_nUpdateWord[1] = 0;
  m_bJumpHandled = 0;
  if (m_nFormGrace > 0 && --m_nFormGrace == 0) m_bSqueezeGrace = 0;
  UpdateFlowAnimes();
  if (StepFlows(*this, deadOnly, false)) return 1;
  g_PlayState.ClearCurrent();
  // Flow changes that item commands queued while the flows ran: taken out of
  // the queue first, and applied now, so that none of them queues again.
  std::vector<cFlowCmd> pending;
  pending.swap(m_vPendingFlowChange);
  for (const cFlowCmd& cmd : pending) ApplyFlowChange(*this, cmd, true);
  AfterFlows(*this);
  ChooseAnime(*this);
  ++m_nUpdateCount;
  if (!m_bJumpHandled) {
    m_nJumpHoldCount = 0;
    m_bJumpReady = 1;
    m_bJumpLock = 0;
  }
  return m_nHP < 1 ? 1 : 0;
}

void cStageChara::Jump(cCmdRun& run) {
  const bool can = !m_bJumping && !m_bJumpLock && !m_bKnockback && !m_nJumpHold;
  const auto start = [&] {
    run.m_bStarted = 1;
    if (run.m_pCmd) g_PlayState.PlayUserSE(run.m_pCmd->m_nSound, run.m_pCmd->m_bOnScreenSound, *this);
    m_dVY = run.m_dJumpSpeed;
    m_bInAir = 1;
    m_bJumpUsed = 1;
    m_bRiding = 0;
  };
  if (g_SystemData.m_bRule749) {
    if (can) start();
    return;
  }
  if (!run.m_bStarted) {
    if (can) {
      start();
    } else if (run.m_nFrame + 1 >= 4 * StageSubSteps()) {
      // It could not jump for four frames: the command gives up.
      run.m_bStarted = 0;
      m_bJumpLock = 0;
      m_bKnockback = 0;
      run.m_nRemaining = 0;
    }
    return;
  }
  if (IsStanding()) {
    m_bJumpLock = 0;
    m_bKnockback = 0;
    run.m_nRemaining = 0;
  }
}

void cHero::Jump(cCmdRun& run) {
  if (m_bFloating || m_bJumpHandled) return;
  const cFlowCmd* cmd = run.m_pCmd;
  const cFlowRun* flow = g_PlayState.m_pCurFlow;
  const bool hasKeys = flow && !flow->m_vKeyCond.empty();
  bool held = true;
  if (Param(cmd, 0) != 0)
    held = hasKeys && m_pInput && flow->m_vKeyCond.back() &&
           KeyCondHoldsNow(*m_pInput, *flow->m_vKeyCond.back());
  const int32_t n = StageSubSteps();
  const int32_t d = run.m_nDuration;
  double v = run.m_dJumpSpeed;
  if (Param(cmd, 0) == 2) {
    // The height follows the running speed.
    const double s = std::fabs(m_dMoveVX);
    const double a = 10.0 * n;
    const double fast = Param(cmd, 1) / a;
    int32_t height = 0;
    if (s >= fast)
      height = Param(cmd, 2);
    else if (s <= Param(cmd, 3) / a)
      height = Param(cmd, 4);
    else
      height = DoubleToInt32(Param(cmd, 4) + double(Param(cmd, 2) - Param(cmd, 4)) * s / fast);
    v = JumpSpeedForDots(height * 16.0);
  }
  const auto sound = [&] {
    if (cmd) g_PlayState.PlayUserSE(cmd->m_nSound, cmd->m_bOnScreenSound, *this);
  };
  const bool mayUse = !m_bJumpUsed || m_bRiding;
  if (held && !m_bHoldLock) {
    ++m_nJumpHoldCount;
    const int32_t c = m_nJumpHoldCount;
    if (c >= d && mayUse && m_bJumpReady && !m_bJumpLock && (m_dVY < 0 || m_bRiding)) {
      // Held to the end of the rise: the hold is over.
      m_bJumpUsed = 1;
      m_bJumpReady = 0;
    } else if (!m_bJumping && c <= n && mayUse && m_bJumpReady && !m_bJumpLock && !m_bKnockback &&
               !run.m_bStarted) {
      m_bInAir = 1;
      if (!m_bRiding) {
        m_dVY = v;
        run.m_bStarted = 1;
        sound();
      } else if (g_PlayState.m_nUpdateIndex == n) {
        // From a character it rides, only in the frame's last update.
        m_bRiding = 0;
        m_dVY = v * kRideJumpFactor;
        run.m_bStarted = 1;
        sound();
      }
    }
  } else {
    const int32_t c = m_nJumpHoldCount;
    if (c > 0 && c < d && !m_bJumpUsed && !m_bJumpLock && !m_bHoldLock && !m_bKnockback) {
      // Let go early: the rise is cut, once.
      m_bRiding = 0;
      if (m_dVY < 0) m_dVY *= kReleaseCut;
      m_bJumpUsed = 1;
    }
    m_nJumpHoldCount = 0;
    m_bJumpReady = 1;
    m_bJumpLock = 0;
  }
  if (IsStanding() && m_dVY >= 0) {
    if (!hasKeys) {
      m_nJumpHoldCount = 0;
      m_bJumpReady = 1;
      m_bJumpLock = 0;
      m_bKnockback = 0;
      run.m_bStarted = 0;
    } else if (!held) {
      m_nJumpHoldCount = 0;
      m_bJumpReady = 1;
      m_bJumpLock = 0;
      m_bKnockback = 0;
      run.m_nRemaining = 0;
    }
  }
  m_bJumpHandled = 1;
}
