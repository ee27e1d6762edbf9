#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_records.h"
#include "stage/flow_test_project.h"
#include "stage/move_shot_records.h"

namespace {

using q4test::FakeFlowProject;

// A sword command's type is kept inside the SwordType list and its time base
// is the sum of the type's frame times, held at 9999 once reached.
TEST(stage_FlowClamp, SwordTypeAndTime) {
  FakeFlowProject project;
  project.counts[DB_SWORDTYPE] = 5;
  project.swords = {{5000, 6000}, {10, 20, 30}, {}, {-30000, -30000}, {9998, 5, -10}};
  struct Case {
    const char* name;
    bool shot;
    uint8_t s28;
    int16_t wantS28;
    int16_t wantTime;
  } cases[] = {
      {"sum held at 9999", true, 0, 0, 9999},
      {"plain sum", true, 1, 1, 60},
      {"no frames", true, 2, 2, 0},
      {"negative frames stay in range", true, 3, 3, -32768},
      {"held at 9999, then lowered", true, 4, 4, 9989},
      {"one past the list", true, 5, 0, 9999},
      {"far past the list", true, 255, 0, 9999},
      {"no shot record: nothing to check", false, 0, 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd;
    cmd.m_nKind = 12;
    cmd.m_nTimeBase = 77;
    if (c.shot) {
      CreateEdShot(cmd.m_pShot);
      cmd.m_pShot->s28 = c.s28;
    }
    ClampCmdParams(cmd);
    EXPECT_EQ(cmd.m_nTimeBase, c.wantTime);
    if (c.shot) {
      EXPECT_EQ(cmd.m_pShot->s28, c.wantS28);
    } else {
      EXPECT_FALSE(cmd.m_pShot);
    }
  }
}

// With no SwordType record at all there is no sword: the type becomes 0 and
// the stored time base stays, and nothing ends the program.
TEST(stage_FlowClamp, EmptySwordTypeListMeansNoSwords) {
  q4test::RecordTestEnv env;
  FakeFlowProject project;
  project.counts[DB_SWORDTYPE] = 0;
  project.swords.clear();
  for (uint8_t s28 : {uint8_t(0), uint8_t(7)}) {
    cFlowCmd cmd;
    cmd.m_nKind = 12;
    cmd.m_nTimeBase = 40;
    CreateEdShot(cmd.m_pShot);
    cmd.m_pShot->s28 = s28;
    ClampCmdParams(cmd);
    EXPECT_EQ(cmd.m_pShot->s28, 0);
    EXPECT_EQ(cmd.m_nTimeBase, 40);
  }
  EXPECT_EQ(env.TakeCloses(), 0);
}

// The sword check runs as a command loads, from the shot record in the file.
TEST(stage_FlowClamp, SwordTimedWhenLoaded) {
  q4test::RecordTestEnv env;
  FakeFlowProject project;
  project.counts[DB_SWORDTYPE] = 2;
  project.swords = {{1, 2}, {100, 200, 300}};
  q4test::CmdBytes c;
  c.kind = 12;
  c.timeBase = 5;
  c.shot = q4test::EdShotBody833({.s28 = 1});
  cFlowCmd cmd;
  cDataFile* file = OpenDataBytesRead(q4test::RecordFile(833, q4test::CmdBody(833, c)), "sword.dat");
  ASSERT_NE(file, nullptr);
  cmd.Load(file);
  EXPECT_EQ(file->Remaining(), 0u);
  EXPECT_TRUE(CloseDataFile(file));
  EXPECT_EQ(cmd.m_nTimeBase, 600);

  // Item commands have no sword: item kind 12 is 基本アニメセットの変更.
  cFlowCmd item;
  item.m_bItemCmd = 1;
  item.m_nKind = 12;
  item.m_nTimeBase = 5;
  CreateEdShot(item.m_pShot);
  item.m_pShot->s28 = 200;
  ClampCmdParams(item);
  EXPECT_EQ(item.m_nTimeBase, 5);
  EXPECT_EQ(item.m_pShot->s28, 200);
}

struct ShotRefCase {
  const char* name;
  uint8_t item;
  uint8_t kind;
  bool shot;
  uint8_t palette;  // s53 or s58
  int16_t index;    // s54 or s59
  uint8_t wantPalette;
  int16_t wantIndex;
};

// Palette references of shots, swords and summons: a table of in-range,
// edge and out-of-range values for each field, against a common palette and
// a stage palette of different sizes.
TEST(stage_FlowClamp, PaletteReferencesOfShotRecords) {
  const PaletteSizes sizes = {{4, 5}, {6, 7}, {8, 9}};
  const ShotRefCase cases[] = {
      // ショット and ソード: s53 1 common, 2 stage; s54 an item; out of range clears both.
      {"shot, last common item", 0, 11, true, 1, 7, 1, 7},
      {"shot, one past the common items", 0, 11, true, 1, 8, 0, 0},
      {"shot, last stage item", 0, 11, true, 2, 8, 2, 8},
      {"shot, one past the stage items", 0, 11, true, 2, 9, 0, 0},
      {"shot, negative item", 0, 11, true, 1, -1, 0, 0},
      {"shot, no palette", 0, 11, true, 0, 500, 0, 500},
      {"shot, unknown palette", 0, 11, true, 3, 500, 3, 500},
      {"sword, one past the common items", 0, 12, true, 1, 8, 0, 0},
      {"sword, first item", 0, 12, true, 2, 0, 2, 0},
      // Summons: s58 0 common, 1 stage; s59 becomes 1.
      {"block summon, last common block", 0, 13, true, 0, 3, 0, 3},
      {"block summon, one past", 0, 13, true, 0, 4, 0, 1},
      {"block summon, last stage block", 0, 13, true, 1, 4, 1, 4},
      {"block summon, one past the stage blocks", 0, 13, true, 1, 5, 1, 1},
      {"block summon, negative", 0, 13, true, 0, -1, 0, 1},
      {"block summon, unknown palette", 0, 13, true, 2, 500, 2, 500},
      {"chara summon, one past the common characters", 0, 14, true, 0, 6, 0, 1},
      {"chara summon, last stage character", 0, 14, true, 1, 6, 1, 6},
      {"item summon, one past the stage items", 0, 15, true, 1, 9, 1, 1},
      {"item summon, last common item", 0, 15, true, 0, 7, 0, 7},
      // Other kinds and item commands leave the shot record alone.
      {"wait command", 0, 1, true, 1, 500, 1, 500},
      {"item kind 0", 1, 0, true, 0, 500, 0, 500},
  };
  for (const ShotRefCase& c : cases) {
    SCOPED_TRACE(c.name);
    cFlowCmd cmd;
    cmd.m_bItemCmd = c.item;
    cmd.m_nKind = c.kind;
    CreateEdShot(cmd.m_pShot);
    const bool summon = (c.kind >= 13 && c.kind <= 15) || c.item;
    (summon ? cmd.m_pShot->s58 : cmd.m_pShot->s53) = c.palette;
    (summon ? cmd.m_pShot->s59 : cmd.m_pShot->s54) = c.index;
    ClampCmdParams2(cmd, sizes);
    EXPECT_EQ(summon ? cmd.m_pShot->s58 : cmd.m_pShot->s53, c.wantPalette);
    EXPECT_EQ(summon ? cmd.m_pShot->s59 : cmd.m_pShot->s54, c.wantIndex);
  }
  // Commands without their shot record are passed over.
  for (uint8_t kind : {11, 12, 13, 14, 15}) {
    cFlowCmd cmd;
    cmd.m_nKind = kind;
    ClampCmdParams2(cmd, sizes);
    EXPECT_FALSE(cmd.m_pShot);
  }
  cFlowCmd item0;
  item0.m_bItemCmd = 1;
  ClampCmdParams2(item0, sizes);
  EXPECT_FALSE(item0.m_pShot);
}

TEST(stage_FlowClamp, ItemTakingReferences) {
  const PaletteSizes sizes = {{4, 5}, {6, 7}, {8, 9}};
  struct Case {
    uint8_t item;
    uint8_t kind;
    std::vector<int32_t> params;
    std::vector<int32_t> want;
  } cases[] = {
      {0, 25, {0, 7}, {0, 7}},     {0, 25, {0, 8}, {0, 1}},    {1, 10, {1, 8}, {1, 8}},
      {0, 25, {1, 9}, {1, 1}},     {0, 25, {0, -1}, {0, 1}},   {0, 25, {2, 500}, {2, 500}},
      {0, 25, {-1, 500}, {-1, 500}}, {1, 10, {0, 8}, {0, 1}},  {1, 10, {1, 9}, {1, 1}},
      {1, 25, {0, 500}, {0, 500}},  // item kind 25 is no kind; item 10 is the one
      {0, 10, {0, 500}, {0, 500}},  // flow kind 10 is ジャンプ
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.item) << " " << int(c.kind) << " " << c.params[0] << " "
                                    << c.params[1]);
    cFlowCmd cmd;
    cmd.m_bItemCmd = c.item;
    cmd.m_nKind = c.kind;
    cmd.m_vParam = c.params;
    ClampCmdParams2(cmd, sizes);
    EXPECT_EQ(cmd.m_vParam, c.want);
  }
}

TEST(stage_FlowClamp, PaletteChecksReachSubFlows) {
  const PaletteSizes sizes = {{4, 5}, {6, 7}, {8, 9}};
  cFlow flow;
  flow.m_vCmd.resize(1);
  flow.m_vCmd[0].m_nKind = 16;
  flow.m_vCmd[0].m_vSubFlow.resize(1);
  flow.m_vCmd[0].m_vSubFlow[0].m_vCmd.resize(2);
  cFlowCmd& summon = flow.m_vCmd[0].m_vSubFlow[0].m_vCmd[0];
  summon.m_nKind = 14;
  CreateEdShot(summon.m_pShot);
  summon.m_pShot->s59 = 6;
  cFlowCmd& take = flow.m_vCmd[0].m_vSubFlow[0].m_vCmd[1];
  take.m_nKind = 25;
  take.m_vParam = {1, 9};
  flow.ClampCommandRefs(sizes);
  EXPECT_EQ(summon.m_pShot->s59, 1);
  EXPECT_EQ(take.m_vParam, (std::vector<int32_t>{1, 1}));
}

}  // namespace
