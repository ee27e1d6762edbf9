#include "stage/cmd_arrange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "global_guard.h"
#include "stage/cmd_param_table.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_records.h"
#include "stage/flow_test_project.h"
#include "stage/move_shot_records.h"

namespace {

using q4test::FakeFlowProject;
using q4test::RecordTestEnv;

// The running game's variables, installed for the lifetime of the object.
class FakeArrangeVars : public cArrangeVars {
 public:
  FakeArrangeVars() : previous_(GetArrangeVars()) { SetArrangeVars(this); }
  ~FakeArrangeVars() override { SetArrangeVars(previous_); }
  FakeArrangeVars(const FakeArrangeVars&) = delete;
  FakeArrangeVars& operator=(const FakeArrangeVars&) = delete;

  const std::vector<int32_t>& GetCommonVars() const override { return common; }
  const std::vector<int32_t>* GetStageVars() const override { return stage ? &*stage : nullptr; }

  std::vector<int32_t> common = std::vector<int32_t>(8, 0);
  std::optional<std::vector<int32_t>> stage = std::vector<int32_t>(8, 0);

 private:
  const cArrangeVars* previous_;
};

class FakeChara : public cArrangeChara {
 public:
  const std::vector<int32_t>& GetCharaVars() const override { return vars; }
  const CmdParamChangeList& GetItemCmdChanges() const override { return itemChanges; }

  std::vector<int32_t> vars = std::vector<int32_t>(8, 0);
  CmdParamChangeList itemChanges;
};

// A command of a flow kind (or an item kind) as a load leaves it: its
// parameter vector at its kind's length and, for the kinds that keep their
// settings there, a new movement or shot record.
cFlowCmd MakeCmd(int32_t kind, bool item = false) {
  cFlowCmd cmd;
  cmd.m_bItemCmd = item ? 1 : 0;
  cmd.m_nKind = uint8_t(kind);
  const CmdKindEntry* entry = FindCmdKind(item, kind);
  if (entry) cmd.m_vParam.assign(size_t(entry->nParams), 0);
  const int32_t flowKind = EffectiveFlowKind(item, kind);
  if ((flowKind >= 2 && flowKind <= 7) || flowKind == 20) CreateEdMove(cmd.m_pMove);
  if (flowKind >= 11 && flowKind <= 15) CreateEdShot(cmd.m_pShot);
  return cmd;
}

// Every member the rows may reach, by its place name: m1..m33, s1..s64 (s3
// and s29 by element) and p0.. for the parameters.
std::map<std::string, int64_t> Fields(const cFlowCmd& cmd) {
  std::map<std::string, int64_t> f;
  if (const cEdMove* m = cmd.m_pMove.get()) {
#define Q4_M(n) f["m" #n] = int64_t(m->m##n);
    Q4_M(1) Q4_M(2) Q4_M(3) Q4_M(4) Q4_M(5) Q4_M(6) Q4_M(7) Q4_M(8) Q4_M(9) Q4_M(10) Q4_M(11)
    Q4_M(12) Q4_M(13) Q4_M(14) Q4_M(15) Q4_M(16) Q4_M(17) Q4_M(18) Q4_M(19) Q4_M(20) Q4_M(21)
    Q4_M(22) Q4_M(23) Q4_M(24) Q4_M(25) Q4_M(26) Q4_M(27) Q4_M(28) Q4_M(29) Q4_M(30) Q4_M(31)
    Q4_M(32) Q4_M(33)
#undef Q4_M
  }
  if (const cEdShot* s = cmd.m_pShot.get()) {
#define Q4_S(n) f["s" #n] = int64_t(s->s##n);
    Q4_S(1) Q4_S(2) Q4_S(4) Q4_S(5) Q4_S(6) Q4_S(7) Q4_S(8) Q4_S(9) Q4_S(10) Q4_S(11) Q4_S(12)
    Q4_S(13) Q4_S(14) Q4_S(15) Q4_S(16) Q4_S(17) Q4_S(18) Q4_S(19) Q4_S(20) Q4_S(21) Q4_S(22)
    Q4_S(23) Q4_S(24) Q4_S(25) Q4_S(26) Q4_S(27) Q4_S(28) Q4_S(30) Q4_S(31) Q4_S(32) Q4_S(33)
    Q4_S(34) Q4_S(35) Q4_S(36) Q4_S(37) Q4_S(38) Q4_S(39) Q4_S(40) Q4_S(41) Q4_S(42) Q4_S(43)
    Q4_S(44) Q4_S(45) Q4_S(46) Q4_S(47) Q4_S(48) Q4_S(49) Q4_S(50) Q4_S(51) Q4_S(52) Q4_S(53)
    Q4_S(54) Q4_S(55) Q4_S(56) Q4_S(57) Q4_S(58) Q4_S(59) Q4_S(60) Q4_S(61) Q4_S(62) Q4_S(63)
    Q4_S(64)
#undef Q4_S
    for (int i = 0; i < 3; ++i) {
      f["s3[" + std::to_string(i) + "]"] = s->s3[i];
      f["s29[" + std::to_string(i) + "]"] = s->s29[i];
    }
  }
  for (size_t i = 0; i < cmd.m_vParam.size(); ++i) f["p" + std::to_string(i)] = cmd.m_vParam[i];
  return f;
}

// The names of the members whose values differ between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, int64_t>& before,
                                 const std::map<std::string, int64_t>& after) {
  std::vector<std::string> names;
  for (const auto& [name, value] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != value) names.push_back(name);
  }
  return names;
}

class stage_CmdArrange : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override { BuildCmdParamTable(); }

  // Applies {kind, row, operation, common variable 1} with that variable
  // holding v.
  void Arrange(cFlowCmd& cmd, int32_t kind, int32_t row, int32_t operation, int32_t v) {
    vars.common[1] = v;
    ApplyCmdParamChange(cmd, {kind, row, operation, 0, 1}, nullptr);
  }

  FakeArrangeVars vars;
};

// The table has one list per flow kind; the kinds the editor can arrange
// have their rows, the rest none, and a rebuild restores a damaged table.
TEST_F(stage_CmdArrange, TableShape) {
  const std::map<int32_t, size_t> rowCounts = {
      {2, 6},  {5, 6},  {6, 6},  {11, 29}, {12, 4}, {13, 6}, {14, 8}, {15, 7}, {17, 5}, {19, 5},
      {20, 6}, {21, 3}, {22, 2}, {24, 1},  {26, 2}, {29, 5}, {32, 6}, {33, 4}, {34, 1},
  };
  g_CmdParamTable.resize(45);
  g_CmdParamTable[2].clear();
  g_CmdParamTable[40].resize(3);
  BuildCmdParamTable();
  ASSERT_EQ(g_CmdParamTable.size(), size_t(kFlowCmdKindCount));
  size_t total = 0;
  for (int32_t kind = 0; kind < kFlowCmdKindCount; ++kind) {
    SCOPED_TRACE(kind);
    auto it = rowCounts.find(kind);
    EXPECT_EQ(g_CmdParamTable[size_t(kind)].size(), it == rowCounts.end() ? 0u : it->second);
    total += g_CmdParamTable[size_t(kind)].size();
    // Getters and setters exist for the kinds with rows and for 3, 4 and 7.
    const bool arrangeable = it != rowCounts.end() || kind == 3 || kind == 4 || kind == 7;
    EXPECT_EQ(g_CmdParamGet[kind] != nullptr, arrangeable);
    EXPECT_EQ(g_CmdParamSet[kind] != nullptr, arrangeable);
  }
  EXPECT_EQ(total, 112u);
}

TEST_F(stage_CmdArrange, SpotRows) {
  struct Case {
    int32_t kind, row;
    const char* label;
    int32_t lo, hi;
  } cases[] = {
      {2, 0, "目標X(bl)", -640, 640},
      {6, 1, "分身値による増加誘導性能の悪さ", 0, 10},
      {11, 2, "フォーメーション固有1", 0, INT32_MAX},
      {11, 5, "発射数", 1, 127},
      {11, 25, "分身値よる増加存在時間", -99, 99},
      {11, 27, "威力", -999999, 999999},
      {11, 28, "衝撃", -20, 20},
      {14, 0, "存在時間(1/10s)", 1, 9999},
      {17, 0, "次のステージの番号", 1, 99},
      {26, 0, "グラフィック", 1, 119},
      {29, 4, "表示倍率(%)", 1, 1000},
      {33, 3, "%", 0, 100},
      {34, 0, "背景番号", 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.row));
    const cParamInfo& info = g_CmdParamTable[size_t(c.kind)][size_t(c.row)];
    EXPECT_EQ(info.strLabel, c.label);
    EXPECT_EQ(info.nMin, c.lo);
    EXPECT_EQ(info.nMax, c.hi);
  }
  // Labels are code page 932: "発射数".
  EXPECT_EQ(g_CmdParamTable[11][5].strLabel, "\x94\xad\x8e\xcb\x90\x94");
}

// Each row's getter and setter reach exactly the member the editor's table
// names, and nothing else.
TEST_F(stage_CmdArrange, EveryRowReachesItsField) {
  const std::map<int32_t, std::vector<std::string>> reaches = {
      {2, {"m8", "m10", "m9", "m11", "m3", "m4"}},
      {5, {"m8", "m10", "m9", "m11", "m3", "m4"}},
      {6, {"m27", "m28", "m8", "m10", "m9", "m11"}},
      {11, {"s20", "s21", "s3[0]", "s3[1]", "s3[2]", "s1", "s13", "s8", "s9", "s11", "s14", "s15", "s16", "s17", "s24",
            "s29[0]", "s29[1]", "s29[2]", "s32", "s33", "s35", "s36", "s37", "s39", "s42", "s43", "s48", "s49", "s51"}},
      {12, {"s24", "s21", "s49", "s51"}},
      {13, {"s3[0]", "s3[1]", "s3[2]", "s1", "s14", "s16"}},
      {14, {"s37", "s24", "s3[0]", "s3[1]", "s3[2]", "s1", "s14", "s16"}},
      {15, {"s37", "s3[0]", "s3[1]", "s3[2]", "s1", "s14", "s16"}},
      {17, {"p1", "p6", "p7", "p3", "p4"}},
      {19, {"p13", "p1", "p2", "p3", "p4"}},
      {20, {"m24", "m25", "m8", "m9", "m10", "m11"}},
      {21, {"p2", "p10", "p13"}},
      {22, {"p8", "p9"}},
      {24, {"p1"}},
      {26, {"p1", "p2"}},
      {29, {"p2", "p3", "p4", "p5", "p6"}},
      {32, {"p13", "p2", "p3", "p4", "p5", "p7"}},
      {33, {"p0", "p1", "p2", "p3"}},
      {34, {"p0"}},
  };
  for (const auto& [kind, names] : reaches) {
    ASSERT_EQ(g_CmdParamTable[size_t(kind)].size(), names.size());
    for (int32_t row = 0; row < int32_t(names.size()); ++row) {
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(row));
      cFlowCmd cmd = MakeCmd(kind);
      const auto before = Fields(cmd);
      g_CmdParamSet[kind](57, row, cmd);
      EXPECT_EQ(Changed(before, Fields(cmd)), std::vector<std::string>{names[size_t(row)]});
      int32_t got = -1;
      EXPECT_TRUE(g_CmdParamGet[kind](got, row, cmd));
      EXPECT_EQ(got, 57);
    }
  }
}

// Getters widen as the field's type is; setters cut to the field's width.
// "消滅値" (s48) and "衝撃" (s51) are read as signed bytes, as the running
// attack reads them, so that a negative value survives.
TEST_F(stage_CmdArrange, FieldWidths) {
  cFlowCmd shot = MakeCmd(11);
  shot.m_pShot->s1 = 200;      // 8 bits, zero-extended
  shot.m_pShot->s20 = -300;    // 16 bits, sign-extended
  shot.m_pShot->s49 = -70000;  // 32 bits
  shot.m_pShot->s51 = 0xFB;    // -5 as a signed byte
  shot.m_pShot->s48 = 0xFF;    // -1 as a signed byte
  cFlowCmd move = MakeCmd(6);
  move.m_pMove->m27 = -5;
  struct Case {
    const cFlowCmd* cmd;
    int32_t kind, row, want;
  } reads[] = {{&shot, 11, 5, 200}, {&shot, 11, 0, -300}, {&shot, 11, 27, -70000}, {&shot, 11, 28, -5},
               {&shot, 11, 26, -1}, {&move, 6, 0, -5}};
  for (const Case& c : reads) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.row));
    int32_t got = 0;
    EXPECT_TRUE(g_CmdParamGet[c.kind](got, c.row, *c.cmd));
    EXPECT_EQ(got, c.want);
  }
  g_CmdParamSet[11](70000, 0, shot);  // 16 bits
  EXPECT_EQ(shot.m_pShot->s20, int16_t(70000 - 65536));
  g_CmdParamSet[11](-20, 28, shot);  // 8 bits
  EXPECT_EQ(shot.m_pShot->s51, 0xEC);
}

// Every row's own range fits the field it reaches, so a value kept in range
// is stored as it is. The formation and trajectory rows take their range
// from the parameter descriptions, which are 16-bit.
TEST_F(stage_CmdArrange, RowRangesFitTheirFields) {
  for (int32_t kind = 0; kind < kFlowCmdKindCount; ++kind) {
    for (int32_t row = 0; row < int32_t(g_CmdParamTable[size_t(kind)].size()); ++row) {
      const cParamInfo& info = g_CmdParamTable[size_t(kind)][size_t(row)];
      if (info.nMax == INT32_MAX) continue;  // a formation or trajectory row
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(row));
      for (int32_t v : {info.nMin, info.nMax}) {
        cFlowCmd cmd = MakeCmd(kind);
        if (kind == 26) cmd.m_vParam[0] = 1;  // not the dedicated bitmaps
        Arrange(cmd, kind, row, 0, v);
        int32_t got = 0;
        EXPECT_TRUE(g_CmdParamGet[kind](got, row, cmd));
        EXPECT_EQ(got, v);
      }
    }
  }
}

// The operations on "威力" (s49, 32 bits, -999999..999999).
TEST_F(stage_CmdArrange, Operations) {
  struct Case {
    const char* name;
    int32_t op, current, v, want;
  } cases[] = {
      {"set", 0, 7, 123, 123},
      {"set past the top", 0, 7, 1000000, 999999},
      {"add", 1, 100, 23, 123},
      {"add past the top", 1, 999990, 100, 999999},
      {"add at the int32 top", 1, INT32_MAX, 1, 999999},
      {"subtract", 2, 100, 123, -23},
      {"subtract past the bottom", 2, -999990, 100, -999999},
      {"subtract at the int32 bottom", 2, INT32_MIN, 1, -999999},
      {"multiply", 3, 3, -7, -21},
      {"multiply, 32-bit product wraps negative", 3, 50000, 50000, 999999},
      {"multiply, signs differ", 3, -50000, 50000, -999999},
      {"multiply, both negative", 3, -50000, -50000, 999999},
      {"multiply, wrap that keeps the sign", 3, 65536, 65537, 999999},
      {"multiply by zero", 3, 999999, 0, 0},
      {"divide", 4, 7, 2, 3},
      {"divide, truncated toward zero", 4, -7, 2, -3},
      {"divide by zero", 4, 77, 0, 77},
      {"divide the int32 bottom by -1", 4, INT32_MIN, -1, 999999},
      {"remainder", 5, 7, 3, 1},
      {"remainder, sign of the dividend", 5, -7, 3, -1},
      {"remainder, negative divisor", 5, 7, -3, 1},
      {"remainder by zero", 5, 77, 0, 77},
      {"remainder of the int32 bottom by -1", 5, INT32_MIN, -1, 0},
      {"per cent, half away from zero", 6, 3, 50, 2},
      {"per cent, negative half away from zero", 6, -3, 50, -2},
      {"per cent, below a half", 6, 1, 49, 0},
      {"per cent, minus a half", 6, -1, 50, -1},
      {"per cent, more than all", 6, 200, 150, 300},
      {"per cent, far past the top", 6, INT32_MAX, INT32_MAX, 999999},
      {"unknown operation", 7, 77, 5, 77},
      {"negative operation", -1, 77, 5, 77},
      {"current out of range is brought back", 1, 5000000, 0, 999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd = MakeCmd(11);
    cmd.m_pShot->s49 = c.current;
    Arrange(cmd, 11, 27, c.op, c.v);
    EXPECT_EQ(cmd.m_pShot->s49, c.want);
  }
}

// Kept inside the row's range, at its edges and beyond them, for fields of
// every kind: an 8-bit shot member, 16-bit movement members, a parameter.
TEST_F(stage_CmdArrange, ClampsToTheRow) {
  struct Case {
    int32_t kind, row, v;
    const char* field;
    int64_t want;
  } cases[] = {
      {11, 5, 500, "s1", 127},  {11, 5, 0, "s1", 1},         {11, 5, 127, "s1", 127},
      {11, 5, 1, "s1", 1},      {11, 5, -1, "s1", 1},        {11, 5, INT32_MIN, "s1", 1},
      {11, 28, -21, "s51", 0xEC}, {11, 28, -3, "s51", 0xFD}, {11, 28, 21, "s51", 20},
      {2, 4, 7200, "m3", 7200}, {2, 4, 7201, "m3", 7200},    {2, 4, -7201, "m3", -7200},
      {6, 0, 11, "m27", 10},    {6, 0, -1, "m27", 0},        {20, 0, 65, "m24", 64},
      {33, 0, 256, "p0", 255},  {33, 0, -1, "p0", 0},        {33, 0, 255, "p0", 255},
      {17, 0, 0, "p1", 1},      {17, 0, 100, "p1", 99},      {19, 2, 16, "p2", 15},
      {14, 0, 10000, "s37", 9999}, {14, 0, 0, "s37", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.row) + " v " + std::to_string(c.v));
    cFlowCmd cmd = MakeCmd(c.kind);
    Arrange(cmd, c.kind, c.row, 0, c.v);
    EXPECT_EQ(Fields(cmd).at(c.field), c.want);
  }
}

// An 8-bit member keeps the sign of "衝撃" across changes, and a stored shot
// count above the row's range is read as it is (zero-extended) and lowered.
TEST_F(stage_CmdArrange, EightBitMembersAcrossChanges) {
  cFlowCmd sword = MakeCmd(12);
  Arrange(sword, 12, 3, 0, -5);
  Arrange(sword, 12, 3, 1, -10);
  int32_t got = 0;
  ASSERT_TRUE(g_CmdParamGet[12](got, 3, sword));
  EXPECT_EQ(got, -15);
  Arrange(sword, 12, 3, 2, 100);
  ASSERT_TRUE(g_CmdParamGet[12](got, 3, sword));
  EXPECT_EQ(got, -20);

  cFlowCmd shot = MakeCmd(11);
  shot.m_pShot->s1 = 200;
  Arrange(shot, 11, 5, 1, 0);
  EXPECT_EQ(shot.m_pShot->s1, 127);
}

// The formation and trajectory rows take the range of the command's
// formation (s2) or trajectory (s28) parameter description; a choice outside those
// keeps the row's own range, cut to the 16-bit member.
TEST_F(stage_CmdArrange, FormationAndTrajectoryRanges) {
  struct Case {
    const char* name;
    int32_t kind, row;
    uint8_t s2, s28;
    int32_t v;
    const char* field;
    int64_t want;
  } cases[] = {
      {"拡散 角度", 11, 2, 2, 0, 500, "s3[0]", 180},
      {"拡散 角度 in range", 11, 2, 2, 0, 90, "s3[0]", 90},
      {"直進A, empty second parameter description", 11, 3, 0, 0, 30, "s3[1]", 0},
      {"落雷 列の数, bottom", 11, 3, 3, 0, 0, "s3[1]", 1},
      {"落雷 列の数, top", 11, 3, 3, 0, 99, "s3[1]", 50},
      {"落雷 列の間隔", 11, 4, 3, 0, 41, "s3[2]", 40},
      {"ブロック召喚, 包囲 距離", 13, 0, 5, 0, 41, "s3[0]", 40},
      {"ブロック召喚, 落雷 列の数", 13, 1, 3, 0, 0, "s3[1]", 1},
      {"キャラ召喚, 落雷 列の間隔", 14, 4, 3, 0, 99, "s3[2]", 40},
      {"アイテム召喚, 拡散 角度", 15, 1, 2, 0, 181, "s3[0]", 180},
      {"アイテム召喚, 拡散 third parameter description empty", 15, 3, 2, 0, 5, "s3[2]", 0},
      {"ウェーブ 波の最大", 11, 15, 0, 8, 101, "s29[0]", 100},
      {"ウェーブ 開始角度", 11, 17, 0, 8, 360, "s29[2]", 359},
      {"近いキャラを狙う 対象勢力", 11, 16, 0, 2, 8, "s29[1]", 7},
      {"直進, empty parameter description", 11, 15, 0, 0, 5, "s29[0]", 0},
      {"trajectory rows ignore the formation", 11, 15, 5, 9, 50, "s29[0]", 40},
      {"formation past the table", 11, 2, 6, 0, 70000, "s3[0]", 32767},
      {"formation far past the table", 13, 0, 255, 0, -5, "s3[0]", 0},
      {"formation past the table, in range", 14, 3, 9, 0, 1234, "s3[1]", 1234},
      {"trajectory past the table", 11, 16, 0, 10, 40000, "s29[1]", 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd = MakeCmd(c.kind);
    cmd.m_pShot->s2 = c.s2;
    cmd.m_pShot->s28 = c.s28;
    Arrange(cmd, c.kind, c.row, 0, c.v);
    EXPECT_EQ(Fields(cmd).at(c.field), c.want);
  }
}

// Which variable gives the operand: common and stage variables from index
// 1, character variables from index 0; anything else changes nothing.
TEST_F(stage_CmdArrange, Variables) {
  vars.common = {901, 11, 12};
  vars.stage = std::vector<int32_t>{902, 21, 22};
  FakeChara chara;
  chara.vars = {31, 32, 33};
  struct Case {
    const char* name;
    int32_t type, index;
    bool bChara;
    int32_t want;  // 0: unchanged
  } cases[] = {
      {"common 1", 0, 1, true, 11},
      {"common last", 0, 2, true, 12},
      {"common 0", 0, 0, true, 0},
      {"common at the count", 0, 3, true, 0},
      {"common negative", 0, -1, true, 0},
      {"stage 1", 1, 1, true, 21},
      {"stage 0", 1, 0, true, 0},
      {"stage at the count", 1, 3, true, 0},
      {"character 0", 2, 0, true, 31},
      {"character last", 2, 2, true, 33},
      {"character at the count", 2, 3, true, 0},
      {"character negative", 2, -1, true, 0},
      {"no character", 2, 0, false, 0},
      {"unknown type", 3, 1, true, 0},
      {"negative type", -1, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd = MakeCmd(22);  // 乱数の最小値: any of these values is in range
    ApplyCmdParamChange(cmd, {22, 0, 0, c.type, c.index}, c.bChara ? &chara : nullptr);
    EXPECT_EQ(cmd.m_vParam[8], c.want);
  }
}

// Without a running play scene, or before the runtime installs its
// variables, common and stage variables are out of reach.
TEST_F(stage_CmdArrange, VariablesNotThere) {
  vars.common = {0, 5};
  vars.stage.reset();
  cFlowCmd cmd = MakeCmd(22);
  ApplyCmdParamChange(cmd, {22, 0, 0, 1, 1}, nullptr);
  EXPECT_EQ(cmd.m_vParam[8], 0);
  ApplyCmdParamChange(cmd, {22, 0, 0, 0, 1}, nullptr);
  EXPECT_EQ(cmd.m_vParam[8], 5);

  SetArrangeVars(nullptr);
  FakeChara chara;
  chara.vars = {6};
  cmd = MakeCmd(22);
  ApplyCmdParamChange(cmd, {22, 0, 0, 0, 1}, &chara);
  EXPECT_EQ(cmd.m_vParam[8], 0);
  ApplyCmdParamChange(cmd, {22, 0, 0, 2, 0}, &chara);
  EXPECT_EQ(cmd.m_vParam[8], 6);
  SetArrangeVars(&vars);
}

// A change reaches only commands of the kind it names, by effective kind.
TEST_F(stage_CmdArrange, Targeting) {
  vars.common[1] = 42;
  struct Case {
    const char* name;
    int32_t cmdKind;
    bool item;
    int32_t changeKind;
    int32_t row;
    const char* field;
    int64_t want;
  } cases[] = {
      {"item ステージクリア by flow kind 17", 2, true, 17, 0, "p1", 42},
      {"item ステージクリア not by its item kind", 2, true, 2, 0, "p1", 0},
      {"item 背景の変更 by flow kind 34", 19, true, 34, 0, "p0", 8},
      {"another kind", 29, false, 32, 1, "p2", 0},
      {"the same kind", 29, false, 29, 0, "p2", 42},
      {"フローの操作 has no setter", 16, false, 16, 0, "p0", 0},
      {"item フローの変更 is no flow kind", 1, true, 16, 0, "p0", 0},
      {"アレンジ has no setter", 38, false, 38, 0, "p0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd = MakeCmd(c.cmdKind, c.item);
    ApplyCmdParamChange(cmd, {c.changeKind, c.row, 0, 0, 1}, nullptr);
    EXPECT_EQ(Fields(cmd).at(c.field), c.want);
  }
}

// Kinds the tables do not know, and the movement kinds without rows, change
// nothing and report nothing.
TEST_F(stage_CmdArrange, KindsWithoutRowsOrUnknown) {
  RecordTestEnv env;
  vars.common[1] = 42;
  for (int32_t kind : {3, 4, 7}) {
    SCOPED_TRACE(kind);
    cFlowCmd cmd = MakeCmd(kind);
    const auto before = Fields(cmd);
    ApplyCmdParamChange(cmd, {kind, 0, 0, 0, 1}, nullptr);
    EXPECT_EQ(Changed(before, Fields(cmd)), std::vector<std::string>{});
  }
  struct Case {
    uint8_t kindByte;
    bool item;
    int32_t changeKind;
  } unknown[] = {{40, false, 40}, {200, false, -56}, {200, false, 200}, {25, true, 40}, {30, true, 45}};
  for (const Case& c : unknown) {
    cFlowCmd cmd;
    cmd.m_bItemCmd = c.item;
    cmd.m_nKind = c.kindByte;
    cmd.m_vParam.assign(20, 0);
    ApplyCmdParamChange(cmd, {c.changeKind, 0, 0, 0, 1}, nullptr);
    EXPECT_EQ(cmd.m_vParam, std::vector<int32_t>(20, 0));
  }
  EXPECT_EQ(env.Log(), "");
  EXPECT_EQ(env.TakeCloses(), 0);
}

// A row the kind does not have is reported as a bad index and the main
// window asked to close; the command is left as it is. A change whose
// variable is out of range stops before the row is looked at.
TEST_F(stage_CmdArrange, BadRowIsReported) {
  vars.common[1] = 42;
  const std::string size = std::to_string(sizeof(cParamInfo));
  struct Case {
    int32_t kind, row;
    std::string report;
  } cases[] = {
      {2, 6, "err V[6] ( 6 , " + size + " )"},
      {2, -1, "err V[-1] ( 6 , " + size + " )"},
      {34, 1, "err V[1] ( 1 , " + size + " )"},
      {11, INT32_MAX, "err V[2147483647] ( 29 , " + size + " )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    RecordTestEnv env;
    cFlowCmd cmd = MakeCmd(c.kind);
    const auto before = Fields(cmd);
    ApplyCmdParamChange(cmd, {c.kind, c.row, 0, 0, 1}, nullptr);
    EXPECT_EQ(Changed(before, Fields(cmd)), std::vector<std::string>{});
    EXPECT_EQ(env.Log(), c.report + "\r\n異常終了 : " + c.report + "\r\n");
    EXPECT_EQ(env.Trace(), c.report + "\r\n");
    EXPECT_EQ(env.TakeCloses(), 1);
  }
  RecordTestEnv env;
  cFlowCmd cmd = MakeCmd(2);
  ApplyCmdParamChange(cmd, {2, 6, 0, 0, 0}, nullptr);  // common variable 0
  EXPECT_EQ(env.Log(), "");
  EXPECT_EQ(env.TakeCloses(), 0);
}

// A command stored without its movement or shot record, or with a short
// parameter vector, holds no field to change: nothing is made or written.
TEST_F(stage_CmdArrange, CommandsWithoutTheirRecords) {
  RecordTestEnv env;
  vars.common[1] = 3;
  for (int32_t kind : {2, 5, 6, 20, 11, 12, 13, 14, 15}) {
    SCOPED_TRACE(kind);
    cFlowCmd cmd = MakeCmd(kind);
    cmd.m_pMove.reset();
    cmd.m_pShot.reset();
    const int32_t rows = int32_t(g_CmdParamTable[size_t(kind)].size());
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t op = 0; op <= 6; ++op) ApplyCmdParamChange(cmd, {kind, row, op, 0, 1}, nullptr);
    EXPECT_FALSE(cmd.m_pMove);
    EXPECT_FALSE(cmd.m_pShot);
    int32_t got = 77;
    EXPECT_FALSE(g_CmdParamGet[kind](got, 0, cmd));
    EXPECT_EQ(got, 77);
  }
  cFlowCmd message = MakeCmd(19);
  message.m_vParam.resize(5);  // メッセージID is parameter 13
  ApplyCmdParamChange(message, {19, 0, 0, 0, 1}, nullptr);
  ApplyCmdParamChange(message, {19, 1, 0, 0, 1}, nullptr);
  EXPECT_EQ(message.m_vParam, (std::vector<int32_t>{0, 3, 0, 0, 0}));
  // An empty item command is executed as アイテム召喚 but holds no shot record.
  cFlowCmd itemZero;
  itemZero.m_bItemCmd = 1;
  ApplyCmdParamChange(itemZero, {15, 4, 0, 0, 1}, nullptr);
  EXPECT_FALSE(itemZero.m_pShot);
  cFlowCmd empty = MakeCmd(33);
  empty.m_vParam.clear();
  ApplyCmdParamChange(empty, {33, 0, 0, 0, 1}, nullptr);
  EXPECT_TRUE(empty.m_vParam.empty());
  // A change shorter than five values is no change.
  cFlowCmd shot = MakeCmd(11);
  ApplyCmdParamChange(shot, {11, 5, 0, 0}, nullptr);
  ApplyCmdParamChange(shot, {}, nullptr);
  EXPECT_EQ(shot.m_pShot->s1, 0);
  EXPECT_EQ(env.Log(), "");
}

// グラフィックの変更 of a dedicated character bitmap (parameter 0 is 4): a
// number past the Bmp_CharaExc list, or any number while it is empty, becomes 1.
TEST_F(stage_CmdArrange, GraphicChangeOfDedicatedBitmaps) {
  FakeFlowProject project;
  struct Case {
    const char* name;
    int32_t p0, count, row, v;
    int32_t want;  // the row's parameter after the change
  } cases[] = {
      {"inside the list", 4, 10, 0, 9, 9},
      {"at the count", 4, 10, 0, 10, 1},
      {"past the count", 4, 10, 0, 50, 1},
      {"clamped to 119 first, then past the count", 4, 10, 0, 500, 1},
      {"clamped to 1 first", 4, 10, 0, -5, 1},
      {"empty list", 4, 0, 0, 5, 1},
      {"large list", 4, 200, 0, 500, 119},
      {"another graphic kind", 3, 10, 0, 50, 50},
      {"the offset row is not a bitmap", 4, 0, 1, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project.counts[DB_BMP_CHARAEXC] = c.count;
    cFlowCmd cmd = MakeCmd(26);
    cmd.m_vParam[0] = c.p0;
    Arrange(cmd, 26, c.row, 0, c.v);
    EXPECT_EQ(cmd.m_vParam[size_t(1 + c.row)], c.want);
  }
}

// Without a project database there is no list to compare with.
TEST_F(stage_CmdArrange, GraphicChangeWithoutDatabase) {
  ASSERT_EQ(GetFlowProject(), nullptr);
  cFlowCmd cmd = MakeCmd(26);
  cmd.m_vParam[0] = 4;
  Arrange(cmd, 26, 0, 0, 50);
  EXPECT_EQ(cmd.m_vParam[1], 50);
}

// Queued changes apply in queue order, each to the value the one before it
// left, and each takes its variable's value when it is applied.
TEST_F(stage_CmdArrange, QueueOrder) {
  vars.common = {0, 10, 5, 2};
  const CmdParamChange set10 = {22, 0, 0, 0, 1}, add5 = {22, 0, 1, 0, 2}, times2 = {22, 0, 3, 0, 3},
                       other = {21, 2, 0, 0, 1}, otherRow = {22, 1, 0, 0, 2};
  struct Case {
    const char* name;
    CmdParamChangeList list;
    int32_t want8, want9;
  } cases[] = {
      {"set, add", {set10, add5}, 15, 0},
      {"add, set", {add5, set10}, 10, 0},
      {"set, add, multiply", {set10, add5, times2}, 30, 0},
      {"set, multiply, add", {set10, times2, add5}, 25, 0},
      {"other kinds and rows pass by", {other, set10, otherRow, add5}, 15, 5},
      {"empty", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd = MakeCmd(22);
    ApplyCmdParamChangeToFlow(cmd, nullptr, &c.list);
    EXPECT_EQ(cmd.m_vParam[8], c.want8);
    EXPECT_EQ(cmd.m_vParam[9], c.want9);
  }
  // Each step is kept in range before the next: 900000 × 2 stops at 999999.
  vars.common = {0, 900000, 2, 1};
  const CmdParamChangeList steps = {{22, 0, 0, 0, 1}, {22, 0, 3, 0, 2}, {22, 0, 2, 0, 3}};
  cFlowCmd cmd = MakeCmd(22);
  ApplyCmdParamChangeToFlow(cmd, nullptr, &steps);
  EXPECT_EQ(cmd.m_vParam[8], 999998);
  ApplyCmdParamChangeToFlow(cmd, nullptr, nullptr);
  EXPECT_EQ(cmd.m_vParam[8], 999998);
}

// The character's item-command changes reach the item commands it runs.
TEST_F(stage_CmdArrange, CharacterItemCommandChanges) {
  FakeChara chara;
  chara.vars = {7, 3};
  chara.itemChanges = {{17, 0, 0, 2, 0}, {17, 0, 1, 2, 1}, {34, 0, 0, 2, 1}};
  cFlowCmd clear = MakeCmd(2, true);  // item ステージクリア
  ApplyCmdParamChangeToChara(clear, &chara);
  EXPECT_EQ(clear.m_vParam[1], 10);
  cFlowCmd back = MakeCmd(19, true);  // item 背景の変更
  ApplyCmdParamChangeToChara(back, &chara);
  EXPECT_EQ(back.m_vParam[0], 3);
  EXPECT_EQ(chara.itemChanges.size(), 3u);  // kept for the next item command
  cFlowCmd none = MakeCmd(2, true);
  ApplyCmdParamChangeToChara(none, nullptr);
  EXPECT_EQ(none.m_vParam[1], 0);
}

// The runtime's side: an "アレンジ" queues a copy of its parameters; a
// command that starts takes the flow's pending changes and empties the list,
// while an "アレンジ" starting leaves the list for itself to add to.
TEST_F(stage_CmdArrange, PendingListAsCommandsStart) {
  vars.common = {0, 4, 6};
  CmdParamChangeList pending;
  cFlowCmd arrange = MakeCmd(38);
  arrange.m_vParam = {33, 0, 0, 0, 1};
  ApplyPendingCmdParamChanges(arrange, nullptr, &pending);
  QueueCmdParamChange(pending, arrange);
  arrange.m_vParam = {33, 0, 1, 0, 2};
  cFlowCmd itemArrange = MakeCmd(23, true);
  ApplyPendingCmdParamChanges(itemArrange, nullptr, &pending);  // also アレンジ: the list stays
  QueueCmdParamChange(pending, arrange);
  arrange.m_vParam[0] = 34;  // the queued copies do not follow the command
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0], (CmdParamChange{33, 0, 0, 0, 1}));
  EXPECT_EQ(pending[1], (CmdParamChange{33, 0, 1, 0, 2}));

  vars.common[1] = 100;  // the value at the time the command starts counts
  cFlowCmd colour = MakeCmd(33);
  ApplyPendingCmdParamChanges(colour, nullptr, &pending);
  EXPECT_EQ(colour.m_vParam[0], 106);
  EXPECT_TRUE(pending.empty());

  // A command of another kind empties the list without being changed.
  QueueCmdParamChange(pending, arrange);
  cFlowCmd wait = MakeCmd(1);
  ApplyPendingCmdParamChanges(wait, nullptr, &pending);
  EXPECT_TRUE(pending.empty());
  cFlowCmd later = MakeCmd(34);
  ApplyPendingCmdParamChanges(later, nullptr, &pending);
  EXPECT_EQ(later.m_vParam[0], 0);
  ApplyPendingCmdParamChanges(later, nullptr, nullptr);
}

// Before start-up has built the table a change finds nothing to change by.
TEST(stage_CmdArrangeNoTable, ChangesNothingBeforeTheTableIsBuilt) {
  std::vector<std::vector<cParamInfo>> saved;
  saved.swap(g_CmdParamTable);
  FakeArrangeVars vars;
  vars.common[1] = 9;
  cFlowCmd cmd = MakeCmd(34);
  ApplyCmdParamChange(cmd, {34, 0, 0, 0, 1}, nullptr);
  EXPECT_EQ(cmd.m_vParam[0], 0);
  saved.swap(g_CmdParamTable);
}

}  // namespace
