#include "runtime/item_cmds.h"

#include "common/log.h"

#include "runtime/chara.h"
#include "runtime/cmd_action.h"
#include "runtime/cmd_present.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_displays.h"
#include "runtime/play_state.h"
#include "runtime/script.h"
#include "runtime/status_ops.h"
#include "stage/cmd_arrange.h"

namespace {

constexpr int32_t kItemCmdArrange = 23;
constexpr int32_t kItemIconSheet = 2;  // the item sheet of DrawObjIcon16

int32_t ItemNothing(cChara&, const cFlowCmd&) { return 0; }

int32_t ItemFlowChange(cChara& chara, const cFlowCmd& cmd) { return ApplyFlowChange(chara, cmd, false); }

int32_t ItemStatusOp(cChara& chara, const cFlowCmd& cmd) {
  ExecStatusOp(chara, cmd);
  return 0;
}

int32_t ItemStatusOp2(cChara& chara, const cFlowCmd& cmd) {
  ExecStatusOp2(chara, cmd);
  return 0;
}

int32_t ItemRunCode(cChara& chara, const cFlowCmd& cmd) {
  RunCode(cmd.m_strLabel, chara);
  return 0;
}

int32_t ItemStageClear(cChara&, const cFlowCmd& cmd) { return ExecStageClear(cmd); }

int32_t ItemTakeItem(cChara&, const cFlowCmd& cmd) {
  bool ran = false;
  return ExecTakeItem(cmd, ran);
}

int32_t ItemChangeAnimeSet(cChara& chara, const cFlowCmd& cmd) {
  chara.SetAnimeSet(int16_t(cmd.m_vParam.empty() ? 0 : cmd.m_vParam[0]), false);
  return 0;
}

int32_t ItemRunAnime(cChara& chara, const cFlowCmd& cmd) {
  ExecRunAnime(chara, cmd, -1);
  return 0;
}

// The item's first message grows in as a flow's does; every later one of the
// same pass shows at once, as a held flow's message does.
int32_t ItemMessage(cChara& chara, const cFlowCmd& cmd) {
  ExecMessage(chara, cmd, g_PlayState.m_nItemMessage);
  g_PlayState.m_nItemMessage = 1;
  return 0;
}

int32_t ItemScreenColor(cChara&, const cFlowCmd& cmd) {
  ChangeScreenColor(cmd.m_vParam);
  return 0;
}

int32_t ItemArrange(cChara& chara, const cFlowCmd& cmd) {
  ExecArrange(chara, cmd, true);
  return 0;
}

// The workers that answer nothing: the pass goes on.
template <void (*Worker)(cChara&, const cFlowCmd&)>
int32_t ItemWorker(cChara& chara, const cFlowCmd& cmd) {
  Worker(chara, cmd);
  return 0;
}

template <void (*Worker)(const cFlowCmd&)>
int32_t ItemCmdWorker(cChara&, const cFlowCmd& cmd) {
  Worker(cmd);
  return 0;
}

}  // namespace

ItemCmdFn g_ItemCmdTable[kItemCmdKindCount] = {
    ItemNothing,     // 0
    ItemFlowChange,  // 1 フローの変更
    ItemStageClear,  // 2 ステージクリア
    ItemWorker<ExecGameWait>,  // 3 ゲームウエイト
    ItemMessage,     // 4 メッセージ
    ItemWorker<ExecWarp>,  // 5 ワープ
    ItemWorker<ExecSetTarget>,  // 6 ターゲットの設定
    ItemStatusOp,    // 7 ステータスの操作
    ItemStatusOp2,   // 8 ステータスの操作2
    ItemWorker<ExecVanish>,  // 9 消滅
    ItemTakeItem,    // 10 アイテムの取得
    ItemWorker<ExecChangeGraphic>,  // 11 グラフィックの変更
    ItemChangeAnimeSet,  // 12 基本アニメセットの変更
    ItemRunAnime,    // 13 アニメの実行
    ItemWorker<ExecRunEffect>,  // 14 エフェクトの実行
    ItemWorker<ExecRunCharaEffect>,  // 15 キャラエフェクトの実行
    ItemCmdWorker<ExecRunScrEffect>,  // 16 画面エフェクトの実行
    ItemWorker<ExecShowPicture>,  // 17 ピクチャーの表示
    ItemScreenColor,  // 18 画面の色を変更
    ItemCmdWorker<ExecChangeBack>,  // 19 背景の変更
    ItemWorker<ExecPlaySE>,  // 20 効果音の再生
    ItemCmdWorker<ExecPlayBgm>,  // 21 BGMの再生
    ItemRunCode,     // 22 コードの実行
    ItemArrange,     // 23 アレンジ
    ItemNothing,     // 24 ループ: loops are unrolled when the item is set up
};

int32_t ApplyFlowChange(cChara& chara, const cFlowCmd& cmd, bool now) {
  cHero* hero = GetHero();
  if (!now && hero && g_PlayState.m_pCurChara == hero) {
    hero->m_vPendingFlowChange.push_back(cmd);
    return 0;
  }
  const int32_t mode = cmd.m_vParam.empty() ? 0 : cmd.m_vParam[0];
  const int32_t group = cmd.m_vParam.size() > 1 ? cmd.m_vParam[1] : 0;
  switch (mode) {
    case 0: chara.SetupFromDef(cmd.m_vSubFlow, 1, -1); break;
    case 1: chara.SetupFromDef(cmd.m_vSubFlow, 1, chara.RemoveFlowsOfGroup(group)); break;
    case 2: chara.RemoveFlowsOfGroup(group); break;
    default: break;
  }
  return 0;
}

int32_t cChara::RunItemCmds(cItem& item) {
  g_PlayState.m_nItemMessage = 0;
  // The queued arrangements change the item's own command, as they change a
  // flow's: an item taken again runs its commands as they were left. Each
  // command runs from a copy, which stays valid whatever the command does to
  // the objects around it.
  for (cFlowCmd& own : item.m_vItemCmd) {
    if (own.m_nKind != kItemCmdArrange) {
      ApplyCmdParamChangeToChara(own, this);
      m_vItemCmdChanges.clear();
    }
    const cFlowCmd cmd = own;
    int32_t result = 0;
    if (cmd.m_nKind < kItemCmdKindCount) {
      if (g_bTraceOn.load(std::memory_order_relaxed)) g_PlayState.TraceCmdKind(true, cmd.m_nKind);
      result = g_ItemCmdTable[cmd.m_nKind](*this, cmd);
    }
    if (m_nHP < 1) return 2;
    if (result != 0) return result;
  }
  return m_nHP < 1 ? 2 : 0;
}

void FillFlowCmds(std::vector<cFlowCmd>& cmds, size_t count, const cFlowCmd& value) {
  cmds.insert(cmds.end(), count, value);
}

void AssignFlowCmds(std::vector<cFlowCmd>::iterator first, std::vector<cFlowCmd>::iterator last,
                    const cFlowCmd& source) {
  for (; first != last; ++first) *first = source;
}

void cChara::ShowItemMessage(int32_t message) {
  // The taken item's icon rises above the character for half a second.
  cMessage& m = g_MessageList.emplace_back();
  m.SetMessage({.nKind = kMessageIcon,
                .nIcon = {kItemIconSheet, message, 0},
                .nPosMode = 4,
                .nPin = 1,
                .nTiming = kMessageTimed,
                .nTime = 30,
                .bCountHeld = 1,
                .nCharaId = m_nIdentity});
  g_PlayState.m_nItemMessage = 1;
}
