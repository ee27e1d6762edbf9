/*
 * Runs flows once per update: a flow's step walks its commands up to the frontier, starting each
 * one and dispatching its update through g_CmdExecTable by the command's kind byte. The flow and
 * command in hand are set as the play state's current ones first. This lets a starting command
 * take its flow's pending "アレンジ" changes and lets an executor end its flow's scan through
 * m_bStopScan. Ending or stopping a flow gives its flag number back, and UpdateFlowAnimes fires
 * the cues against each running flow's frame counter.
 */
#include "runtime/flow_runner.h"

#include "common/checked_at.h"
#include "common/log.h"
#include "common/util.h"
#include "project/database_tables.h"
#include "runtime/chara.h"
#include "runtime/cmd_action.h"
#include "runtime/cmd_move.h"
#include "runtime/cmd_present.h"
#include "runtime/play_state.h"
#include "runtime/script.h"
#include "runtime/status_ops.h"

namespace {

void CmdNothing(cChara&, cCmdRun&) {}

// A flow's flag number (a signed byte; 0 none) when it names an entry of the
// flag vectors.
int32_t FlagOf(const cFlowRun& run, const cChara& chara) {
  // Read as a signed byte, so stored values from 128 up turn negative and, like 0 and numbers past
  // the end of m_vFlowFlagB, mean no flag.
  const int32_t flag = run.m_pFlow ? int8_t(run.m_pFlow->m_nFlagIndex) : 0;
  if (flag <= 0 || size_t(flag) >= chara.m_vFlowFlagB.size()) return 0;
  return flag;
}

// A flow with a flag number gives it back when it ends; the character's driver
// clears the released entries at its end.
void ReleaseFlag(cChara& chara, const cFlowRun& run) {
  const int32_t flag = FlagOf(run, chara);
  if (!flag) return;
  chara.m_vFlowFlagB[size_t(flag)] = 1;
  chara.m_bFlagsRaised = 1;
}

int32_t TriggerOf(const cFlowRun& run) { return run.m_pFlow ? run.m_pFlow->m_nTrigger : -1; }

}  // namespace

// Indexed directly by the kind byte, so the entries must keep eCmdKind's order; ExecCmd rejects
// out-of-range kinds before indexing.
CmdExecFn g_CmdExecTable[kFlowCmdKindCount] = {
    CmdNothing,             // 0
    CmdNothing,             // 1 ウエイト: the duration alone makes the wait
    CmdLineMove,            // 2 直線移動
    CmdGroundTurnMove,      // 3 地上折り返し移動
    CmdCircleMove,          // 4 円移動
    CmdChargeMove,          // 5 突撃移動
    CmdHomingMove,          // 6 誘導移動
    CmdAvoidOffscreenMove,  // 7 画面外回避移動
    CmdStopMove,            // 8 移動の無効化
    CmdTurn,                // 9 向き変更
    CmdJump,                // 10 ジャンプ
    CmdShot,                // 11 ショット
    CmdSword,               // 12 ソード
    CmdSummonBlock,         // 13 ブロック召喚
    CmdSummonChara,         // 14 キャラ召喚
    CmdSummonItem,          // 15 アイテム召喚
    CmdFlowOp,              // 16 フローの操作
    CmdStageClear,          // 17 ステージクリア
    CmdGameWait,            // 18 ゲームウエイト
    CmdMessage,             // 19 メッセージ
    CmdWarp,                // 20 ワープ
    CmdSetTarget,           // 21 ターゲットの設定
    CmdStatusOp,            // 22 ステータスの操作
    CmdStatusOp2,           // 23 ステータスの操作2
    CmdVanish,              // 24 消滅
    CmdTakeItem,            // 25 アイテムの取得
    CmdChangeGraphic,       // 26 グラフィックの変更
    CmdChangeAnimeSet,      // 27 基本アニメセットの変更
    CmdRunAnime,            // 28 アニメの実行
    CmdRunEffect,           // 29 エフェクトの実行
    CmdRunCharaEffect,      // 30 キャラエフェクトの実行
    CmdRunScrEffect,        // 31 画面エフェクトの実行
    CmdShowPicture,         // 32 ピクチャーの表示
    CmdScreenColor,         // 33 画面の色を変更
    CmdChangeBack,          // 34 背景の変更
    CmdPlaySE,              // 35 効果音の再生
    CmdPlayBgm,             // 36 BGMの再生
    CmdRunCode,             // 37 コードの実行
    CmdArrange,             // 38 アレンジ
    CmdLoop,                // 39 ループ: loops are unrolled at set-up
};

bool IsHeldMessageCmd(const cFlowCmd& cmd) {
  if (cmd.m_bItemCmd || cmd.m_nKind != kCmdMessage) return false;
  // Parameters past the end of the list read as 0, so a message command with a short parameter
  // list counts as held.
  const auto param = [&](size_t i) { return i < cmd.m_vParam.size() ? cmd.m_vParam[i] : 0; };
  return param(15) == 0 && param(6) == 0;
}

cAnimeOverlay& AddAnimeOverlay(cChara& chara, int32_t anime, int32_t first, int32_t hold,
                               int32_t tag, int32_t kind) {
  cAnimeOverlay& o = chara.m_lOverlay.emplace_back();
  o.bHold = 1;
  o.nCounter = first;
  o.nCount2 = hold;
  o.nFlowTag = tag;
  o.bPaused = 0;
  o.nKind = kind;
  // The overlay plays its own copy of the frames, so a lengthened frame never
  // changes the database's animation.
  if (!g_AnimeRun.empty()) o.Anime.SetSteps(CheckedAt(g_AnimeRun, anime));
  o.Anime.SetAnime(0, true);
  return o;
}

// ---- Commands.

void cCmdRun::Start() {
  // Remaining = duration marks the command started; a duration of 0 still gets one update, because
  // Step decrements before it tests.
  m_nRemaining = m_nDuration;
  m_bDone = 0;
  m_nFrame = 0;
  m_bStarted = 0;
  for (int32_t& w : m_nWork) w = 0;
  // The pending changes come from the play state's current flow, so that flow must be set before a
  // command starts; with none set, nothing is applied.
  cFlowRun* flow = g_PlayState.m_pCurFlow;
  if (m_pCmd && flow)
    ApplyPendingCmdParamChanges(*m_pCmd, g_PlayState.m_pCurChara, &flow->m_vPendingChanges);
}

int32_t cCmdRun::Step() {
  g_PlayState.m_pCurCmd = this;
  if (cChara* chara = g_PlayState.m_pCurChara) chara->ExecCmd(*this);
  // Example: duration 3 counts 3 to 2, 2 to 1, 1 to 0 and finishes in the third update; duration 0
  // drops to -1, finishes in the first and is clamped back to 0, the not-started value.
  --m_nRemaining;
  if (m_nRemaining > 0) return 0;
  m_nRemaining = 0;
  return 1;
}

void cChara::ExecCmd(cCmdRun& run) {
  if (!run.m_pCmd) return;
  const int32_t kind = run.m_pCmd->m_nKind;
  if (kind < 0 || kind >= kFlowCmdKindCount) return;
  if (g_bTraceOn.load(std::memory_order_relaxed)) g_PlayState.TraceCmdKind(false, kind);
  g_CmdExecTable[kind](*this, run);
}

// ---- Flows.

void cFlowRun::Start() {
  m_bRunning = 1;
  m_nFrontier = 0;
  m_nFrame = 0;
  m_bMessageHeld = 0;
  for (cCmdRun& c : m_vCmd) c.m_bDone = 0;
  m_bStartedLatch = 1;
  cChara* chara = g_PlayState.m_pCurChara;
  if (!chara) return;
  const int32_t trigger = TriggerOf(*this);
  // An every-update flow takes its flag number in entry A and in this update's entry C, and either
  // one makes RunFlows skip other every-update flows of that number.
  if (trigger == kTrigAlways) {
    if (const int32_t flag = FlagOf(*this, *chara)) {
      chara->m_vFlowFlagA[size_t(flag)] = 1;
      chara->m_vFlowFlagC[size_t(flag)] = 1;
    }
  }
  if (m_vCmd.empty() || trigger != kTrigStageStart) return;
  // Before the stage starts: the instant commands (kinds from 16 on that do
  // not wait) run their one update now; movement and waiting commands never
  // run.
  g_PlayState.m_pCurFlow = this;
  m_bStopScan = 0;
  m_nFrontier = 0;
  for (size_t i = 0; i < m_vCmd.size(); ++i) {
    m_nFrontier = int32_t(i);
    cCmdRun& c = m_vCmd[i];
    if (!c.m_pCmd || c.m_pCmd->m_nKind < kCmdFlowOp || !c.m_pCmd->m_bNoWait) continue;
    c.Start();
    if (!c.Step()) DebugBoxF("使用時間0なので、ここにくることはあり得ないはず！");
    if (m_bStopScan) break;
    c.m_bDone = 1;
  }
  Reset(*chara);
}

int32_t cFlowRun::Step() {
  g_PlayState.m_pCurFlow = this;
  m_bStopScan = 0;
  const int32_t last = int32_t(m_vCmd.size()) - 1;
  for (int32_t i = 0; i <= m_nFrontier; ++i) {
    // The frontier may stand past the last command. With no commands the flow only counts frames.
    if (i > last || m_vCmd[size_t(i)].m_bDone) continue;
    cCmdRun& c = m_vCmd[size_t(i)];
    const cFlowCmd* cmd = c.m_pCmd;
    const bool noWait = cmd && cmd->m_bNoWait;
    if (c.m_nRemaining == 0) {
      c.Start();
      // Starting a waiting command other than a held message releases the held message.
      if (!(cmd && IsHeldMessageCmd(*cmd)) && !noWait) m_bMessageHeld = 0;
    }
    if (noWait) {
      const int32_t finished = c.Step();
      if (m_bStopScan == kStopScanRestarted) return 0;
      if (finished) {
        c.m_bDone = 1;
        if (i == last) return 1;
      }
      // The loop rereads m_nFrontier, so the next command starts in this same update. Example:
      // do-not-wait A (duration 2), then waiting B (duration 1): in update 1 both start and B
      // finishes; in update 2 A finishes and the command after B starts.
      if (i == m_nFrontier) ++m_nFrontier;
      if (m_bStopScan) return 0;
      continue;
    }
    const int32_t finished = c.Step();
    if (m_bStopScan == kStopScanRestarted) return 0;
    if (!finished) {
      if (m_bStopScan) return 0;
      continue;
    }
    c.m_bDone = 1;
    // The mark lasts until the next waiting command starts.
    if (cmd && IsHeldMessageCmd(*cmd)) m_bMessageHeld = 1;
    if (i == last) return 1;
    ++m_nFrontier;
    break;
  }
  if (last >= 0 && m_vCmd[size_t(last)].m_bDone) return 1;
  // Counts only the updates the flow did not finish in; UpdateFlowAnimes matches the cues' frames
  // against this counter.
  ++m_nFrame;
  return 0;
}

void cFlowRun::Reset(cChara& chara) {
  // Only a running flow is reset, so its flag is given back once.
  if (!m_bRunning) return;
  m_bRunning = 0;
  m_vPendingChanges.clear();
  for (cCmdRun& c : m_vCmd) c.m_nRemaining = 0;
  ReleaseFlag(chara, *this);
}

void cFlowRun::Stop(cChara& chara) {
  // Set before the running test, so an idle flow is barred from starting too.
  m_bStopped = 1;
  if (!m_bRunning) return;
  for (cCmdRun& c : m_vCmd) c.m_nRemaining = 0;
  ReleaseFlag(chara, *this);
}

void cFlowRun::Pause() { m_bPaused = 1; }
void cFlowRun::Resume() { m_bPaused = 0; }

void cChara::UpdateFlowAnimes() {
  for (cFlowRun& run : m_vFlow) {
    if (!run.m_bRunning || run.m_bPaused) continue;
    for (const AnimeCue& cue : run.m_vCue) {
      if (cue.nFrame != run.m_nFrame) continue;
      cAnimeOverlay& o = AddAnimeOverlay(*this, cue.nAnime, cue.nFirst, cue.nHold, run.m_nTag, 5);
      if (cue.nStartOffset != 0) o.Anime.AddTimer(cue.nStartOffset);
      // Lengthens only the overlay's own copy of the frames; for example, hold 3 adds 2 to the
      // first locked frame.
      if (cue.nHold >= 2 && cue.bStretch) o.Anime.StretchFirstLocked(cue.nHold - 1);
    }
  }
}
