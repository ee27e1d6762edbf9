#include "runtime/item_cmds.h"

#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/script.h"
#include "runtime/status_ops.h"
#include "stage/cmd_arrange.h"

namespace {

constexpr int32_t kItemCmdArrange = 23;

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

}  // namespace

ItemCmdFn g_ItemCmdTable[kItemCmdKindCount] = {
    ItemNothing,     // 0
    ItemFlowChange,  // 1 フローの変更
    ItemNothing,     // 2 ステージクリア
    ItemNothing,     // 3 ゲームウエイト
    ItemNothing,     // 4 メッセージ
    ItemNothing,     // 5 ワープ
    ItemNothing,     // 6 ターゲットの設定
    ItemStatusOp,    // 7 ステータスの操作
    ItemStatusOp2,   // 8 ステータスの操作2
    ItemNothing,     // 9 消滅
    ItemNothing,     // 10 アイテムの取得
    ItemNothing,     // 11 グラフィックの変更
    ItemNothing,     // 12 基本アニメセットの変更
    ItemNothing,     // 13 アニメの実行
    ItemNothing,     // 14 エフェクトの実行
    ItemNothing,     // 15 キャラエフェクトの実行
    ItemNothing,     // 16 画面エフェクトの実行
    ItemNothing,     // 17 ピクチャーの表示
    ItemNothing,     // 18 画面の色を変更
    ItemNothing,     // 19 背景の変更
    ItemNothing,     // 20 効果音の再生
    ItemNothing,     // 21 BGMの再生
    ItemRunCode,     // 22 コードの実行
    ItemNothing,     // 23 アレンジ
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

int32_t cChara::RunItemCmds(const cItem& item) {
  g_PlayState.m_nItemMessage = 0;
  for (const cFlowCmd& source : item.m_vItemCmd) {
    cFlowCmd cmd = source;
    if (cmd.m_nKind != kItemCmdArrange) {
      ApplyCmdParamChangeToChara(cmd, this);
      m_vItemCmdChanges.clear();
    }
    int32_t result = 0;
    if (cmd.m_nKind < kItemCmdKindCount) result = g_ItemCmdTable[cmd.m_nKind](*this, cmd);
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
