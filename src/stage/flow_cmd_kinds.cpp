/*
 * Defines the constant tables that give the small integers stored in flow records their labels and
 * shapes: the flow and item command kinds with their exact parameter counts, the trigger and
 * condition-kind labels, and the parameter descriptions of character effects, screen effects, shot
 * formations and shot trajectories. Two lookups close the file. FindCmdKind turns a stored kind
 * byte into a table entry, or null. EffectiveFlowKind maps an item command kind onto the flow kind
 * it runs as. The clamping code relies on both to size each parameter vector and to choose which
 * database references to check.
 */
#include "stage/flow_cmd_kinds.h"

// Indexed by the flow kind byte. The second number is the length ClampCmdParams resizes m_vParam
// to, so changing it grows or truncates the parameter vector of every stored command of that kind
// on its next load or save. Kinds with 0 keep nothing in the parameter vector.
const CmdKindEntry g_FlowCmdKinds[kFlowCmdKindCount] = {
    {"", 0},                        // 0: no command
    {"ウエイト", 0},                // 1
    {"直線移動", 0},                // 2
    {"地上折り返し移動", 0},        // 3
    {"円移動", 0},                  // 4
    {"突撃移動", 0},                // 5
    {"誘導移動", 0},                // 6
    {"画面外回避移動", 0},          // 7
    {"移動の無効化", 0},            // 8
    {"向き変更", 1},                // 9
    {"ジャンプ", 5},                // 10
    {"ショット", 0},                // 11
    {"ソード", 0},                  // 12
    {"ブロック召喚", 0},            // 13
    {"キャラ召喚", 0},              // 14
    {"アイテム召喚", 0},            // 15
    {"フローの操作", 4},            // 16
    {"ステージクリア", 9},          // 17
    {"ゲームウエイト", 1},          // 18
    {"メッセージ", 18},             // 19
    {"ワープ", 0},                  // 20
    {"ターゲットの設定", 16},       // 21
    {"ステータスの操作", 18},       // 22
    {"ステータスの操作2", 5},       // 23
    {"消滅", 3},                    // 24
    {"アイテムの取得", 2},          // 25
    {"グラフィックの変更", 3},      // 26
    {"基本アニメセットの変更", 1},  // 27
    {"アニメの実行", 1},            // 28
    {"エフェクトの実行", 8},        // 29
    {"キャラエフェクトの実行", 3},  // 30
    {"画面エフェクトの実行", 3},    // 31
    {"ピクチャーの表示", 15},       // 32
    {"画面の色を変更", 8},          // 33
    {"背景の変更", 2},              // 34
    {"効果音の再生", 1},            // 35
    {"BGMの再生", 2},               // 36
    {"コードの実行", 0},            // 37
    {"アレンジ", 5},                // 38
    {"ループ", 2},                  // 39
};

// Item kinds 2 to 24 carry the same label and count as flow kind k + 15. For example, item 10
// アイテムの取得 with 2 parameters matches flow 25. EffectiveFlowKind depends on that offset, so the two
// tables must change together. Item kind 1 has no flow counterpart.
const CmdKindEntry g_ItemCmdKinds[kItemCmdKindCount] = {
    {"", 0},                        // 0: no command
    {"フローの変更", 2},            // 1: item only
    {"ステージクリア", 9},          // 2 = flow 17
    {"ゲームウエイト", 1},          // 3
    {"メッセージ", 18},             // 4
    {"ワープ", 0},                  // 5
    {"ターゲットの設定", 16},       // 6
    {"ステータスの操作", 18},       // 7
    {"ステータスの操作2", 5},       // 8
    {"消滅", 3},                    // 9
    {"アイテムの取得", 2},          // 10
    {"グラフィックの変更", 3},      // 11
    {"基本アニメセットの変更", 1},  // 12
    {"アニメの実行", 1},            // 13
    {"エフェクトの実行", 8},        // 14
    {"キャラエフェクトの実行", 3},  // 15
    {"画面エフェクトの実行", 3},    // 16
    {"ピクチャーの表示", 15},       // 17
    {"画面の色を変更", 8},          // 18
    {"背景の変更", 2},              // 19
    {"効果音の再生", 1},            // 20
    {"BGMの再生", 2},               // 21
    {"コードの実行", 0},            // 22
    {"アレンジ", 5},                // 23
    {"ループ", 2},                  // 24 = flow 39
};

// There are 23 labelled triggers and then an empty entry, 24 in all. An extra initializer is a
// compile error, but a missing one would silently leave a null pointer at the end.
const char* const g_TriggerLabels[kTriggerLabelCount] = {
    "常時",
    "ダメージを受けた時",
    "衝撃を受けた時",
    "死亡した時",
    "キャラに当たった時",
    "ブロックキャラに当たった時",
    "ブロックキャラに乗っている時",
    "ショットに当たった時",
    "アイテムに当たった時",
    "ブロックに当たった時",
    "自分の左右にブロックが当たった時",
    "自分の左にブロックが当たった時",
    "自分の右にブロックが当たった時",
    "自分の上下にブロックが当たった時",
    "自分の上にブロックが当たった時",
    "自分の下にブロックが当たった時",
    "主人公に乗られている時",
    "キャラに乗られている時",
    "アタックでダメージを与えた時",
    "アタックで衝撃を与えた時",
    "アタックを当てた時",
    "ステージ開始前",
    "なし（フローの操作コマンドで実行）",
    "",
};

// Indexed by the condition kind held in c1 (1..7). Entry 0 is empty because 0 names no condition
// kind.
const char* const g_CondKindLabels[kCondKindLabelCount] = {
    "",
    "コモン変数条件",
    "ステージ変数条件",
    "キャラ変数条件",
    "ステータス条件",
    "ステータス条件2",
    "ステータス条件3",
    "距離条件",
};

namespace {
// The padding slot: an empty label, range 0..0 and default 0. It keeps every kind at a fixed
// number of rows, so a row stays a plain multiplication.
constexpr ParamDesc kNone = MakeParamSpecEntry("", 0, 0, 0);
}  // namespace

// Five rows per effect kind, with kind 0 all padding: 17 kinds x 5 = 85. Example: 分割（横） is kind 2,
// so its 分割数 sits at row 2 x 5 + 3 = 13, with range 2..16 and default 4. Every bound must fit
// int16_t.
const ParamDesc g_CharaEffectParams[kCharaEffectParamCount] = {
    // 0: no effect
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    // 1: 破裂
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始位置(dot)", 0, 999, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 999, 32),
    kNone,
    kNone,
    // 2: 分割（横）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始位置(dot)", 0, 999, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 999, 32),
    MakeParamSpecEntry("分割数", 2, 16, 4),
    kNone,
    // 3: 分割（縦）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始位置(dot)", 0, 999, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 999, 32),
    MakeParamSpecEntry("分割数", 2, 16, 4),
    kNone,
    // 4: 波（横）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始幅(dot)", 0, 999, 0),
    MakeParamSpecEntry("終了幅(dot)", 0, 999, 32),
    MakeParamSpecEntry("波の数", 2, 16, 2),
    MakeParamSpecEntry("波の粗さ(dot)", 1, 4, 2),
    // 5: 波（縦）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始幅(dot)", 0, 999, 0),
    MakeParamSpecEntry("終了幅(dot)", 0, 999, 32),
    MakeParamSpecEntry("波の数", 2, 16, 2),
    MakeParamSpecEntry("波の粗さ(dot)", 1, 4, 2),
    // 6: 点滅
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("点滅間隔(1/60s)", 1, 9999, 2),
    kNone,
    kNone,
    kNone,
    // 7: 回転A
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始角度", 0, 9999, 0),
    MakeParamSpecEntry("終了角度", 0, 9999, 1440),
    kNone,
    kNone,
    // 8: 回転B
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始角度", 0, 9999, 0),
    MakeParamSpecEntry("終了角度", 0, 9999, 1440),
    kNone,
    kNone,
    // 9: 回転（奥）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始位置(dot)", 0, 9999, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 9999, 256),
    kNone,
    kNone,
    // 10: 円
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 5),
    MakeParamSpecEntry("開始半径(dot)", 0, 32, 32),
    MakeParamSpecEntry("終了半径(dot)", 0, 32, 0),
    MakeParamSpecEntry("円の粗さ(dot)", 1, 4, 2),
    kNone,
    // 11: 拡大
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始幅(dot)", 0, 320, 32),
    MakeParamSpecEntry("終了幅(dot)", 0, 320, 64),
    kNone,
    kNone,
    // 12: レンズ
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始距離", 0, 100, 100),
    MakeParamSpecEntry("終了距離", 0, 100, 5),
    MakeParamSpecEntry("ズレX(dot)", -16, 16, 0),
    MakeParamSpecEntry("ズレY(dot)", -16, 16, 0),
    // 13: 色変化
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始合成度", 1, 4, 1),
    MakeParamSpecEntry("終了合成度", 1, 4, 1),
    MakeParamSpecEntry("色", 16, 207, 16),
    kNone,
    // 14: 半透明
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("点滅間隔(1/60s)", 1, 9999, 9999),
    kNone,
    kNone,
    kNone,
    // 15: モザイク
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始強度", 1, 16, 1),
    MakeParamSpecEntry("終了強度", 1, 16, 8),
    kNone,
    kNone,
    // 16: ぼかし
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始強度", 1, 4, 1),
    MakeParamSpecEntry("終了強度", 1, 4, 4),
    kNone,
    kNone,
};

// The same five-row layout for the 14 screen-effect kinds (70 rows). Example: 移動 is kind 1, so it
// uses rows 5..9, and its 終了座標X is row 8 with default 640. 拡大's 6400 still fits int16_t.
const ParamDesc g_ScrEffectParams[kScrEffectParamCount] = {
    // 0: no effect
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    // 1: 移動
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始座標X(dot)", -640, 640, 0),
    MakeParamSpecEntry("開始座標Y(dot)", -480, 480, 0),
    MakeParamSpecEntry("終了座標X(dot)", -640, 640, 640),
    MakeParamSpecEntry("終了座標Y(dot)", -480, 480, 0),
    // 2: 振動（横）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("振動幅(dot)", 1, 640, 4),
    MakeParamSpecEntry("振動回数", 1, 9999, 4),
    kNone,
    kNone,
    // 3: 振動（縦）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("振動幅(dot)", 1, 480, 4),
    MakeParamSpecEntry("振動回数", 1, 9999, 4),
    kNone,
    kNone,
    // 4: 分割（横）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始位置(dot)", 0, 640, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 640, 640),
    MakeParamSpecEntry("分割数", 2, 240, 15),
    kNone,
    // 5: 分割（縦）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始位置(dot)", 0, 480, 0),
    MakeParamSpecEntry("終了位置(dot)", 0, 480, 480),
    MakeParamSpecEntry("分割数", 2, 320, 20),
    kNone,
    // 6: 波（横）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始幅(dot)", 0, 640, 0),
    MakeParamSpecEntry("終了幅(dot)", 0, 640, 640),
    MakeParamSpecEntry("波の数", 2, 240, 4),
    MakeParamSpecEntry("波の粗さ(dot)", 1, 48, 8),
    // 7: 波（縦）
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始幅(dot)", 0, 480, 0),
    MakeParamSpecEntry("終了幅(dot)", 0, 480, 480),
    MakeParamSpecEntry("波の数", 2, 320, 4),
    MakeParamSpecEntry("波の粗さ(dot)", 1, 64, 10),
    // 8: 点滅
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("点滅間隔(1/60s)", 1, 9999, 10),
    kNone,
    kNone,
    kNone,
    // 9: 回転
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始角度", 0, 9999, 0),
    MakeParamSpecEntry("終了角度", 0, 9999, 1440),
    kNone,
    kNone,
    // 10: 円
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始半径(dot)", 0, 640, 640),
    MakeParamSpecEntry("終了半径(dot)", 0, 640, 0),
    MakeParamSpecEntry("円の粗さ(dot)", 1, 48, 8),
    kNone,
    // 11: 拡大
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始幅(dot)", 0, 6400, 640),
    MakeParamSpecEntry("終了幅(dot)", 0, 6400, 1280),
    kNone,
    kNone,
    // 12: レンズ
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始距離", 0, 1500, 1500),
    MakeParamSpecEntry("終了距離", 0, 1500, 5),
    MakeParamSpecEntry("ズレX(dot)", -320, 320, 0),
    MakeParamSpecEntry("ズレY(dot)", -240, 240, 0),
    // 13: モザイク
    MakeParamSpecEntry("実行時間(1/10s)", 1, 9999, 10),
    MakeParamSpecEntry("開始強度", 1, 240, 1),
    MakeParamSpecEntry("終了強度", 1, 240, 60),
    kNone,
    kNone,
};

// Shifted by one against the parameter table: entry k - 1 names kind k. So 破裂 at index 0 is kind
// 1, whose parameters start at row 5. The empty entry at index 16 fills the count to
// kCharaEffectKindCount.
const char* const g_CharaEffectNames[kCharaEffectKindCount] = {
    "破裂", "分割（横）", "分割（縦）", "波（横）", "波（縦）", "点滅", "回転A", "回転B",
    "回転（奥）", "円", "拡大", "レンズ", "色変化", "半透明", "モザイク", "ぼかし", "",
};

// Thirteen names plus an empty end entry make kScrEffectKindCount (14), with the same k - 1 shift
// as the character effects.
const char* const g_ScrEffectNames[kScrEffectKindCount] = {
    "移動", "振動（横）", "振動（縦）", "分割（横）", "分割（縦）", "波（横）", "波（縦）",
    "点滅", "回転", "円", "拡大", "レンズ", "モザイク", "",
};

// Six formations and an empty end entry, so kShotFormationCount + 1 = 7.
const char* const g_ShotFormationLabels[kShotFormationCount + 1] = {
    "直進A", "直進B", "拡散", "落雷", "爆発", "包囲", "",
};

// Three rows per formation: row = formation x 3 + n. Example: 落雷 is formation 3, so its 列の数 is row
// 3 x 3 + 1 = 10, with range 1..50. The braced entries fill label, nMin, nMax and nDefault in
// member order, just as MakeParamSpecEntry does. 爆発 has only padding.
const ParamDesc g_ShotFormationParams[kShotFormationCount * kShotParamsPerChoice] = {
    {"間隔(hbl)", 0, 40, 0}, kNone, kNone,                                       // 直進A
    {"間隔(hbl)", 0, 40, 0}, kNone, kNone,                                       // 直進B
    {"角度", 0, 180, 30}, kNone, kNone,                                          // 拡散
    {"間隔(hbl)", 0, 40, 0}, {"列の数", 1, 50, 1}, {"列の間隔(hbl)", 0, 40, 0},  // 落雷
    kNone, kNone, kNone,                                                         // 爆発
    {"距離(hbl)", 0, 40, 6}, kNone, kNone,                                       // 包囲
};

// Ten trajectories and an empty end entry, so kShotTrajectoryCount + 1 = 11.
const char* const g_ShotTrajectoryLabels[kShotTrajectoryCount + 1] = {
    "直進",
    "主人公を狙う",
    "近いキャラを狙う",
    "ターゲットを狙う",
    "主人公へ誘導",
    "近いキャラへ誘導（対象死亡時、誘導を無効化）",
    "ターゲットへ誘導",
    "近いキャラへ誘導（対象死亡時、対象を変更）",
    "ウェーブ",
    "落下",
    "",
};

// Row = trajectory x 3 + n. Example: ウェーブ is trajectory 8, so its 開始角度 is row 26, with range
// 0..359. 対象勢力 sits in slot 1 for trajectory 2 but in slot 2 for trajectories 5 and 7, so no code
// may assume a fixed slot for it.
const ParamDesc g_ShotTrajectoryParams[kShotTrajectoryCount * kShotParamsPerChoice] = {
    // 直進
    kNone, kNone, kNone,
    // 主人公を狙う
    {"軌道変更(hbl)", 0, 40, 0}, kNone, kNone,
    // 近いキャラを狙う
    {"軌道変更(hbl)", 0, 40, 0}, {"対象勢力", 0, 7, 0}, kNone,
    // ターゲットを狙う
    {"軌道変更(hbl)", 0, 40, 0}, kNone, kNone,
    // 主人公へ誘導
    {"誘導開始(hbl)", 0, 40, 0}, {"誘導終了(hbl)", 0, 999, 999}, kNone,
    // 近いキャラへ誘導（対象死亡時、誘導を無効化）
    {"誘導開始(hbl)", 0, 40, 0}, {"誘導終了(hbl)", 0, 999, 999}, {"対象勢力", 0, 7, 0},
    // ターゲットへ誘導
    {"誘導開始(hbl)", 0, 40, 0}, {"誘導終了(hbl)", 0, 999, 999}, kNone,
    // 近いキャラへ誘導（対象死亡時、対象を変更）
    {"誘導開始(hbl)", 0, 40, 0}, {"誘導終了(hbl)", 0, 999, 999}, {"対象勢力", 0, 7, 0},
    // ウェーブ
    {"波の最大(hbl)", 0, 100, 4}, {"波の速度", 0, 100, 4}, {"開始角度", 0, 359, 0},
    // 落下
    {"軌道変更(hbl)", 0, 40, 0}, kNone, kNone,
};

// Chooses the table by bItemCmd and bounds-checks kind against that table's length. Callers pass
// the byte through int8_t, so stored bytes 128..255 arrive as -128..-1 and fail the check just
// like kinds past the end. For example, flow kind 39 gives ループ, while item kind 25 gives null.
const CmdKindEntry* FindCmdKind(bool bItemCmd, int32_t kind) {
  if (bItemCmd) {
    if (kind < 0 || kind >= kItemCmdKindCount) return nullptr;
    return &g_ItemCmdKinds[kind];
  }
  if (kind < 0 || kind >= kFlowCmdKindCount) return nullptr;
  return &g_FlowCmdKinds[kind];
}

// A flow kind is returned unchanged, and no range check is made for either table, so a caller that
// indexes by the result must have checked the kind first. Example: item 10 gives 25, and item 24
// gives 39.
int32_t EffectiveFlowKind(bool bItemCmd, int32_t kind) {
  if (!bItemCmd) return kind;
  // -1 matches no entry in kParamRefs and is not 26, so ClampParamRefs checks nothing for an item
  // フローの変更 command.
  if (kind == 1) return -1;
  return kind + kItemCmdKindOffset;
}
