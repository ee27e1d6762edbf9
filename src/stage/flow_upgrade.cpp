#include "stage/flow_upgrade.h"

#include <algorithm>
#include <vector>

#include "stage/flow_cmd_kinds.h"
#include "stage/flow_records.h"
#include "stage/move_shot_records.h"

namespace {

// Byte members hold kinds and choices, compared as signed numbers.
int32_t S8(uint8_t v) { return int8_t(v); }

// Adds to a stored byte, wrapping as the byte does.
void AddByte(uint8_t& v, int32_t d) { v = uint8_t(v + d); }

// Adds to a stored 32-bit value, wrapping rather than overflowing.
void AddInt(int32_t& v, int32_t d) { v = int32_t(uint32_t(v) + uint32_t(d)); }

// One step up, held at 119.
int32_t UpTo119(int32_t v) { return v >= 119 ? 119 : v + 1; }

// ---- flows ----

constexpr int32_t kMovedTrigger131 = 11;  // triggers from here on moved up 1 after 131
constexpr int32_t kMovedTrigger164 = 5;   // ... up 2 before 164
constexpr int32_t kMovedTrigger762 = 18;  // ... up 3 before 762

// ---- conditions ----

constexpr int32_t kCondStatus = 4;   // ステータス条件
constexpr int32_t kCondStatus2 = 5;  // ステータス条件2
constexpr int32_t kCondStatus3 = 6;  // ステータス条件3
constexpr int32_t kCondDistance = 7;  // 距離条件

// The status choice lists of a ステータス条件 gained an entry at `first`:
// c6 (when c7 is 0 and c5 is no variable) and c12 (when c10 is 2 and c11 is
// no variable) move up from there.
void MoveCondStatusChoices(cCond& c, int32_t first) {
  if (S8(c.m_c7) == 0 && S8(c.m_c5) != 2 && S8(c.m_c6) >= first) AddByte(c.m_c6, 1);
  if (S8(c.m_c10) == 2 && S8(c.m_c11) != 2 && S8(c.m_c12) >= first) AddByte(c.m_c12, 1);
}

// ---- commands ----

// Parameter i, the vector padded with zeros to hold it. An old command
// stored with fewer values than a rule reads counts the missing ones as 0,
// which is what the length check after loading gives them anyway.
int32_t& P(cFlowCmd& cmd, size_t i) {
  if (cmd.m_vParam.size() <= i) cmd.m_vParam.resize(i + 1, 0);
  return cmd.m_vParam[i];
}

void ResizeParams(cFlowCmd& cmd, size_t n) { cmd.m_vParam.resize(n, 0); }

// Resize to n, then move p[i]..p[n-2] up one place (the last value is lost)
// and put v at i.
void InsertParam(cFlowCmd& cmd, size_t i, int32_t v, size_t n) {
  ResizeParams(cmd, n);
  std::vector<int32_t>& p = cmd.m_vParam;
  std::copy_backward(p.begin() + ptrdiff_t(i), p.end() - 1, p.end());
  p[i] = v;
}

// The status rows of ステータスの操作 gained an entry at `first`: p[4]
// (when p[0] is 0 and p[3] no variable) and p[13] (when p[6] is 2 and p[12]
// no variable) move up from there.
void MoveCmdStatusChoices(cFlowCmd& cmd, int32_t first) {
  if (P(cmd, 0) == 0 && P(cmd, 3) != 2 && P(cmd, 4) >= first) AddInt(P(cmd, 4), 1);
  if (P(cmd, 6) == 2 && P(cmd, 12) != 2 && P(cmd, 13) >= first) AddInt(P(cmd, 13), 1);
}

// At 734 消滅 was inserted as flow kind 24 (item kind 9): every kind from
// there moved up one.
constexpr int32_t kInsertedKind734 = 24;

void MoveKindsAt734(cFlowCmd& cmd) {
  const int32_t first = cmd.m_bItemCmd ? kInsertedKind734 - kItemCmdKindOffset : kInsertedKind734;
  if (S8(cmd.m_nKind) >= first) AddByte(cmd.m_nKind, 1);
}

// アレンジ (p[0] the arranged kind, p[1] its parameter row) arranged only
// shots before 726. At 727 the shot's rows gained entries: inserting rows at
// 2, 3, 4, 14, 15, 16 and 17 of the new numbering, in order.
void MoveArrangedShotRow(cFlowCmd& cmd) {
  if (P(cmd, 0) != 11) return;
  int32_t& row = P(cmd, 1);
  for (int32_t t : {2, 3, 4, 14, 15, 16, 17})
    if (row >= t) AddInt(row, 1);
}

constexpr int32_t kAnyKind = -1;

struct CmdRule {
  int32_t nBelow;   // applies to files older than this version
  int32_t nKind;    // the flow kind, as numbered at that version (kAnyKind: every command)
  bool bFlowOnly;   // item commands are passed over
  void (*pfnApply)(cFlowCmd& cmd);
};

// In the order they run. An item command of kind j takes the rules of flow
// kind j + 15 that are not flow-only.
const CmdRule kCmdRules[] = {
    {145, 17, false, [](cFlowCmd& c) { ResizeParams(c, 9); }},  // ステージクリア
    {166, 35, false, [](cFlowCmd& c) {  // BGMの再生
       ResizeParams(c, 2);
       P(c, 1) = 1;
     }},
    {168, 22, false, [](cFlowCmd& c) { MoveCmdStatusChoices(c, 10); }},  // ステータスの操作
    {189, 21, false, [](cFlowCmd& c) { InsertParam(c, 2, 0, 16); }},     // ターゲットの設定
    {194, 31, false, [](cFlowCmd& c) { InsertParam(c, 6, 1, 15); }},     // ピクチャーの表示
    {195, 29, false, [](cFlowCmd& c) { InsertParam(c, 1, 0, 3); }},      // キャラエフェクトの実行
    {195, 30, false, [](cFlowCmd& c) { InsertParam(c, 1, 0, 3); }},      // 画面エフェクトの実行
    {203, 14, true, [](cFlowCmd& c) { c.m_vParam.clear(); }},            // キャラ召喚
    {203, 15, true, [](cFlowCmd& c) { c.m_vParam.clear(); }},            // アイテム召喚
    {203, 16, true, [](cFlowCmd& c) { ResizeParams(c, 4); }},            // フローの操作
    {203, 22, false, [](cFlowCmd& c) { MoveCmdStatusChoices(c, 5); }},
    {210, 23, false, [](cFlowCmd& c) {  // ステータスの操作2
       if (P(c, 0) != 2 && P(c, 1) >= 6) AddInt(P(c, 1), 1);
     }},
    {219, 25, false, [](cFlowCmd& c) {  // グラフィックの変更
       if (P(c, 0) == 3) P(c, 1) = UpTo119(P(c, 1));
     }},
    {220, 11, true, [](cFlowCmd& c) {  // ショット
       if (c.m_pShot) c.m_pShot->s20 = int16_t(UpTo119(c.m_pShot->s20));
     }},
    {514, 5, true, [](cFlowCmd& c) {  // 突撃移動
       if (!c.m_pMove) return;
       c.m_pMove->m3 = 0;
       c.m_pMove->m4 = 0;
       c.m_pMove->m5 = 1;
     }},
    {545, 19, false, [](cFlowCmd& c) {  // メッセージ
       ResizeParams(c, 18);
       P(c, 10) = 1;
     }},
    {545, 31, false, [](cFlowCmd& c) {
       ResizeParams(c, 15);
       P(c, 11) = 0;
     }},
    {546, 19, false, [](cFlowCmd& c) { P(c, 10) = (P(c, 0) == 0 || P(c, 0) == 7) ? 1 : 0; }},
    {547, 19, false, [](cFlowCmd& c) {
       ResizeParams(c, 18);
       P(c, 11) = P(c, 12) = P(c, 13) = 0;
       P(c, 14) = 1;
       P(c, 15) = 0;
     }},
    {547, 31, false, [](cFlowCmd& c) {
       ResizeParams(c, 15);
       P(c, 12) = P(c, 13) = 0;
     }},
    {556, 19, false, [](cFlowCmd& c) {
       ResizeParams(c, 18);
       P(c, 16) = 1;
     }},
    {722, 17, false, [](cFlowCmd& c) {
       if (P(c, 0) >= 2) AddInt(P(c, 0), 1);
     }},
    {723, 19, false, [](cFlowCmd& c) {
       ResizeParams(c, 18);
       P(c, 17) = 0;
     }},
    {723, 31, false, [](cFlowCmd& c) {
       ResizeParams(c, 15);
       P(c, 14) = 0;
     }},
    {726, 37, false, [](cFlowCmd& c) {  // アレンジ
       ResizeParams(c, 5);
       P(c, 0) = 11;
     }},
    {727, 37, false, MoveArrangedShotRow},
    {734, kAnyKind, false, MoveKindsAt734},
    // From here on the kinds are today's.
    {734, 38, false, [](cFlowCmd& c) {  // アレンジ: the arranged kind moved too
       if (P(c, 0) >= kInsertedKind734) AddInt(P(c, 0), 1);
     }},
    {747, 21, false, [](cFlowCmd& c) {
       ResizeParams(c, 16);
       P(c, 10) = 0;
       P(c, 11) = 1;
       P(c, 14) = 0;
     }},
    {760, 16, true, [](cFlowCmd& c) {
       ResizeParams(c, 4);
       P(c, 3) = 0;
     }},
    {764, 16, true, [](cFlowCmd& c) {  // older files hold no condition list
       CreateCondList(c.m_pCondList);
       c.m_pCondList->m_l1 = 0;
     }},
    {767, 9, true, [](cFlowCmd& c) {  // 向き変更
       if (P(c, 0) >= 4) AddInt(P(c, 0), 6);
     }},
    {767, 20, false, [](cFlowCmd& c) {  // ワープ: the position mode
       if (c.m_pMove && S8(c.m_pMove->m1) >= 2) AddByte(c.m_pMove->m1, 3);
     }},
    {767, 21, false, [](cFlowCmd& c) { InsertParam(c, 0, 0, 16); }},
    {767, 22, false, [](cFlowCmd& c) {
       if (P(c, 0) == 0 && P(c, 3) >= 2) AddInt(P(c, 3), 3);
       if (P(c, 6) == 2 && P(c, 12) >= 2) AddInt(P(c, 12), 3);
     }},
    {767, 23, false, [](cFlowCmd& c) {
       if (P(c, 0) >= 2) AddInt(P(c, 0), 3);
     }},
    {820, 23, false, [](cFlowCmd& c) { ResizeParams(c, 5); }},
};

// Whether a rule names the command's kind. Kinds are only compared here,
// never used to index anything, so an unknown kind simply matches nothing.
bool RuleMatches(const CmdRule& rule, const cFlowCmd& cmd) {
  if (rule.nKind == kAnyKind) return true;
  const int32_t kind = S8(cmd.m_nKind);
  if (!cmd.m_bItemCmd) return kind == rule.nKind;
  return !rule.bFlowOnly && kind == rule.nKind - kItemCmdKindOffset;
}

}  // namespace

void UpgradeFlowTrigger(cFlow& flow, int32_t version) {
  if (version >= g_DataVersion) return;
  uint8_t& t = flow.m_nTrigger;
  if (version <= 131 && S8(t) >= kMovedTrigger131) AddByte(t, 1);
  if (version < 163 && t != 0) flow.m_nFlagIndex = 0;
  if (version < 164 && S8(t) >= kMovedTrigger164) AddByte(t, 2);
  if (version < 762 && S8(t) >= kMovedTrigger762) AddByte(t, 3);
}

void UpgradeCond(cCond& c, int32_t version) {
  if (version >= g_DataVersion) return;
  if (version < 160 && S8(c.m_c1) >= kCondStatus2) AddByte(c.m_c1, 2);
  if (version < 161 && S8(c.m_c1) == kCondStatus3 && S8(c.m_c6) == 2) c.m_c15 ^= 1;
  if (version < 168 && S8(c.m_c1) == kCondStatus) MoveCondStatusChoices(c, 10);
  if (version < 203 && S8(c.m_c1) == kCondStatus) MoveCondStatusChoices(c, 5);
  if (version < 210 && S8(c.m_c1) == kCondStatus2 && S8(c.m_c5) != 2 && S8(c.m_c6) >= 6) AddByte(c.m_c6, 1);
  if (version < 657 && S8(c.m_c1) == kCondDistance) c.m_c5 = 0;
  if (version < 745 && S8(c.m_c1) == kCondDistance) c.m_c7 = 0;
  if (version < 746 && S8(c.m_c1) == kCondDistance) {
    c.m_c10 = 1;
    c.m_c11 = 1;
  }
  if (version < 767 && (S8(c.m_c1) == kCondStatus || S8(c.m_c1) == kCondStatus2)) {
    if (S8(c.m_c5) >= 2) AddByte(c.m_c5, 3);
    if (S8(c.m_c11) >= 2) AddByte(c.m_c11, 3);
  }
}

void UpgradeFlowCmd(cFlowCmd& cmd, int32_t version) {
  if (version >= g_DataVersion) return;
  for (const CmdRule& rule : kCmdRules)
    if (version < rule.nBelow && RuleMatches(rule, cmd)) rule.pfnApply(cmd);
}

int32_t MapLegacyKind(int32_t keyIndex, int32_t bSwitch, int32_t facing, int32_t startMode, int32_t version) {
  // Keys 1..8 to "左", "右", "上", "下", "左上", "左下", "右上", "右下"; 9 to "前".
  static constexpr int32_t kKeyDirections[10] = {0, 2, 3, 6, 7, 8, 9, 10, 11, 0};
  const int32_t facingSide = facing != 0 ? 3 : 2;  // "右" or "左"
  if (keyIndex <= 0 || keyIndex > 9) return facingSide;
  if (keyIndex == 9) {
    const bool replay = startMode == kStartModeReplay;
    const bool replayOf778 = replay && (version == 778 || version == 779);
    const bool replayBefore778 = replay && version <= 777;
    if (replayOf778 || (bSwitch == 0 && !replayBefore778)) return facingSide;
  }
  return kKeyDirections[keyIndex];
}
