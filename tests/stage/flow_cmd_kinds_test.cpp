/*
 * Checks the static command-kind tables against fixed expectations. It covers the sizes and
 * parameter totals of the flow and item kind tables, the item kinds that match flow kinds fifteen
 * places on, and the stored label bytes. It also checks the bounds-checked lookups FindCmdKind and
 * EffectiveFlowKind, and the label, minimum, maximum and default of rows in the effect, shot
 * formation and trajectory parameter tables. Each test only reads globals, so none needs setup and
 * they may run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stage/flow_cmd_kinds.h"
#include "stage/record_writer.h"

namespace {

using q4test::Hex;

// The parameter total and both array lengths pin the shape of the tables. Adding a kind or
// changing one count moves the sum away from 136, and this test fails first.
TEST(stage_FlowCmdKinds, KindTablesHaveTheirSizesAndCounts) {
  int32_t sum = 0;
  for (const auto& k : g_FlowCmdKinds) sum += k.nParams;
  EXPECT_EQ(sum, 136);
  EXPECT_EQ(sizeof(g_FlowCmdKinds) / sizeof(g_FlowCmdKinds[0]), 40u);
  EXPECT_EQ(sizeof(g_ItemCmdKinds) / sizeof(g_ItemCmdKinds[0]), 25u);

  // Item kinds 2..24 are flow kinds 17..39 under the same label and count.
  for (int j = 2; j < kItemCmdKindCount; ++j) {
    // Pairs item kind j with flow kind j + 15, for example item 2 with flow 17. The loop starts at
    // 2 because item kinds 0 and 1 have no such partner, as the checks below show.
    EXPECT_STREQ(g_ItemCmdKinds[j].label, g_FlowCmdKinds[j + 15].label) << j;
    EXPECT_EQ(g_ItemCmdKinds[j].nParams, g_FlowCmdKinds[j + 15].nParams) << j;
  }
  // Item kind 1 is its own command, not flow kind 16.
  EXPECT_STREQ(g_ItemCmdKinds[1].label, "フローの変更");
  // Item kind 1 takes 2 parameters while flow kind 16 takes 4. Code that maps an item kind onto a
  // flow kind must not do so for kind 1.
  EXPECT_EQ(g_ItemCmdKinds[1].nParams, 2);
  EXPECT_STREQ(g_FlowCmdKinds[16].label, "フローの操作");
  EXPECT_EQ(g_FlowCmdKinds[16].nParams, 4);
  // Index 0 of both tables is a blank entry with an empty label.
  EXPECT_STREQ(g_FlowCmdKinds[0].label, "");
  EXPECT_STREQ(g_ItemCmdKinds[0].label, "");
}

TEST(stage_FlowCmdKinds, SpotKindsByNumber) {
  struct Case {
    int kind;
    const char* label;
    int32_t n;
  } cases[] = {
      {9, "向き変更", 1},   {10, "ジャンプ", 5},  {12, "ソード", 0},
      {19, "メッセージ", 18}, {21, "ターゲットの設定", 16}, {22, "ステータスの操作", 18},
      {32, "ピクチャーの表示", 15}, {36, "BGMの再生", 2}, {39, "ループ", 2},
  };
  // Spot checks taken from across the flow table; each failure message names its kind.
  for (const auto& c : cases) {
    EXPECT_STREQ(g_FlowCmdKinds[c.kind].label, c.label) << c.kind;
    EXPECT_EQ(g_FlowCmdKinds[c.kind].nParams, c.n) << c.kind;
  }
}

TEST(stage_FlowCmdKinds, LabelsAreCodePage932) {
  // ソード: its first character has the trail byte 0x5C.
  EXPECT_EQ(Hex(g_FlowCmdKinds[12].label), "83 5C 81 5B 83 68");
  // Full-width parentheses stay full width.
  EXPECT_STREQ(g_TriggerLabels[22], "なし（フローの操作コマンドで実行）");
  EXPECT_STREQ(g_CharaEffectNames[1], "分割（横）");
  EXPECT_STREQ(g_ShotTrajectoryLabels[7], "近いキャラへ誘導（対象死亡時、対象を変更）");
}

// FindCmdKind returns a pointer into the matching table only for an index inside it, and nullptr
// for anything past the end or negative. Item kinds look in the item table, so 24 is found there
// while 25 is not.
TEST(stage_FlowCmdKinds, FindCmdKindRefusesUnknownKinds) {
  struct Case {
    bool item;
    int32_t kind;
    const CmdKindEntry* want;
  } cases[] = {
      {false, 0, &g_FlowCmdKinds[0]},  {false, 39, &g_FlowCmdKinds[39]},
      {false, 40, nullptr},            {false, -1, nullptr},
      {false, 255, nullptr},           {true, 24, &g_ItemCmdKinds[24]},
      {true, 25, nullptr},             {true, -128, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCmdKind(c.item, c.kind), c.want) << c.item << " " << c.kind;
  // EffectiveFlowKind gives the flow kind a command is checked as. Flow kinds pass through, and
  // item k becomes flow k + 15, so 0 gives 15 and 10 gives 25. Item kind 1 has no flow counterpart
  // and gives -1.
  EXPECT_EQ(EffectiveFlowKind(false, 12), 12);
  EXPECT_EQ(EffectiveFlowKind(true, 0), 15);
  EXPECT_EQ(EffectiveFlowKind(true, 10), 25);
  EXPECT_EQ(EffectiveFlowKind(true, 1), -1);
}

TEST(stage_FlowCmdKinds, TriggersAndConditionKinds) {
  EXPECT_STREQ(g_TriggerLabels[0], "常時");
  EXPECT_STREQ(g_TriggerLabels[18], "アタックでダメージを与えた時");
  EXPECT_STREQ(g_TriggerLabels[21], "ステージ開始前");
  // Entry 23 of the trigger labels and entry 0 of the condition kinds hold empty labels.
  EXPECT_STREQ(g_TriggerLabels[23], "");
  EXPECT_STREQ(g_CondKindLabels[0], "");
  EXPECT_STREQ(g_CondKindLabels[7], "距離条件");
}

// Checks one ParamDesc row's label, minimum, maximum and default, and tags any failure with where.
void ExpectParam(const ParamDesc& s, const char* cp932, int lo, int hi, int def, const char* where) {
  EXPECT_STREQ(s.label, cp932) << where;
  EXPECT_EQ(s.nMin, lo) << where;
  EXPECT_EQ(s.nMax, hi) << where;
  EXPECT_EQ(s.nDefault, def) << where;
}

TEST(stage_FlowCmdKinds, EffectParamsByRow) {
  // Rows read by the database upgrades of old effect records.
  ExpectParam(g_CharaEffectParams[53], "円の粗さ(dot)", 1, 4, 2, "chara 53");
  ExpectParam(g_CharaEffectParams[24], "波の粗さ(dot)", 1, 4, 2, "chara 24");
  ExpectParam(g_CharaEffectParams[29], "波の粗さ(dot)", 1, 4, 2, "chara 29");
  ExpectParam(g_CharaEffectParams[64], "ズレY(dot)", -16, 16, 0, "chara 64");
  ExpectParam(g_CharaEffectParams[71], "点滅間隔(1/60s)", 1, 9999, 9999, "chara 71");
  ExpectParam(g_CharaEffectParams[84], "", 0, 0, 0, "chara 84");
  ExpectParam(g_ScrEffectParams[5], "実行時間(1/10s)", 1, 9999, 10, "scr 5");
  ExpectParam(g_ScrEffectParams[9], "終了座標Y(dot)", -480, 480, 0, "scr 9");
  ExpectParam(g_ScrEffectParams[34], "波の粗さ(dot)", 1, 48, 8, "scr 34");
  ExpectParam(g_ScrEffectParams[39], "波の粗さ(dot)", 1, 64, 10, "scr 39");
  ExpectParam(g_ScrEffectParams[53], "円の粗さ(dot)", 1, 48, 8, "scr 53");
  ExpectParam(g_ScrEffectParams[52], "終了半径(dot)", 0, 640, 0, "scr 52");
  ExpectParam(g_ScrEffectParams[57], "終了幅(dot)", 0, 6400, 1280, "scr 57");
  ExpectParam(g_ScrEffectParams[67], "終了強度", 1, 240, 60, "scr 67");
  // The first kEffectParamsPerKind rows of each table belong to kind 0 and are all blank with zero
  // bounds.
  for (int p = 0; p < kEffectParamsPerKind; ++p) {
    ExpectParam(g_CharaEffectParams[p], "", 0, 0, 0, "chara kind 0");
    ExpectParam(g_ScrEffectParams[p], "", 0, 0, 0, "scr kind 0");
  }
  EXPECT_STREQ(g_CharaEffectNames[9], "円");  // names kind 10
  // Index 16 of the character effect names and index 13 of the screen effect names hold empty
  // labels.
  EXPECT_STREQ(g_CharaEffectNames[16], "");
  EXPECT_STREQ(g_ScrEffectNames[12], "モザイク");
  EXPECT_STREQ(g_ScrEffectNames[13], "");
}

// Each row is tagged with the formation or trajectory it belongs to and, where it has several, its
// slot number.
TEST(stage_FlowCmdKinds, ShotFormationAndTrajectoryParams) {
  ExpectParam(g_ShotFormationParams[6], "角度", 0, 180, 30, "拡散");
  ExpectParam(g_ShotFormationParams[9], "間隔(hbl)", 0, 40, 0, "落雷 0");
  ExpectParam(g_ShotFormationParams[10], "列の数", 1, 50, 1, "落雷 1");
  ExpectParam(g_ShotFormationParams[11], "列の間隔(hbl)", 0, 40, 0, "落雷 2");
  ExpectParam(g_ShotFormationParams[12], "", 0, 0, 0, "爆発");
  ExpectParam(g_ShotFormationParams[15], "距離(hbl)", 0, 40, 6, "包囲");
  ExpectParam(g_ShotTrajectoryParams[7], "対象勢力", 0, 7, 0, "近いキャラを狙う 1");
  ExpectParam(g_ShotTrajectoryParams[13], "誘導終了(hbl)", 0, 999, 999, "主人公へ誘導 1");
  ExpectParam(g_ShotTrajectoryParams[24], "波の最大(hbl)", 0, 100, 4, "ウェーブ 0");
  ExpectParam(g_ShotTrajectoryParams[25], "波の速度", 0, 100, 4, "ウェーブ 1");
  ExpectParam(g_ShotTrajectoryParams[26], "開始角度", 0, 359, 0, "ウェーブ 2");
  ExpectParam(g_ShotTrajectoryParams[27], "軌道変更(hbl)", 0, 40, 0, "落下 0");
  ExpectParam(g_ShotTrajectoryParams[29], "", 0, 0, 0, "落下 2");
  EXPECT_STREQ(g_ShotFormationLabels[3], "落雷");
  EXPECT_STREQ(g_ShotTrajectoryLabels[8], "ウェーブ");
  EXPECT_STREQ(g_ShotTrajectoryLabels[10], "");
}

}  // namespace
