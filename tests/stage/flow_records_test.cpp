/*
 * Tests loading and saving of condition, key condition, condition list, flow and command records
 * through in-memory files, at data versions whose layouts add or drop fields. LoadBody wraps a
 * body in a file of a given version and reports damage and unread bytes. SaveBody writes a record
 * and returns its body so it can be compared with the writers' bytes. Further tests cover deep
 * copies and assignment, the fitting of parameter vectors to each kind's count, and the clamping
 * of stored indices against a FakeFlowProject. The rest refuse hostile counts, deep nesting and
 * truncated bodies.
 */
#include "stage/flow_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_test_project.h"
#include "stage/move_shot_records.h"
#include "stage/record_writer.h"
#include "test_util.h"

namespace {

using q4test::RecordBytes;
using q4test::CmdBody;
using q4test::CmdBytes;
using q4test::CondBody;
using q4test::CondBytes;
using q4test::CondListBody;
using q4test::FakeFlowProject;
using q4test::FlowBody;
using q4test::FlowBytes;
using q4test::KeyCondBody;
using q4test::KeyCondBytes;
using q4test::RecordFile;
using q4test::RecordTestEnv;

// damaged is the file's damage flag after Load, and remaining is the number of unread bytes. A
// clean load of a whole body has damaged false and remaining 0.
struct LoadResult {
  bool damaged;
  size_t remaining;
};

// Loads one record body from a file of the given version held in memory.
LoadResult LoadBody(cSaveData& record, int32_t version, const std::string& body) {
  // RecordFile puts the version into the file, so the record reads its fields by that version's
  // registration.
  cDataFile* file = OpenDataBytesRead(RecordFile(version, body), "flow.dat");
  EXPECT_NE(file, nullptr);
  // A file that fails to open is reported as damaged, so a test expecting a clean load still
  // fails.
  if (!file) return {true, 0};
  record.Load(file);
  // Damage and remaining bytes are taken before CloseDataFile, while the file object is still
  // open.
  LoadResult r{file->Damaged(), file->Remaining()};
  CloseDataFile(file);
  return r;
}

// The body a record saves (without the file's header).
std::string SaveBody(cSaveData& record) {
  // Every call writes the same file name, so each save replaces the previous one.
  cDataFile* file = OpenDataFileWrite("saved.dat");
  EXPECT_NE(file, nullptr);
  record.Save(file);
  EXPECT_TRUE(CloseDataFile(file));
  // The file is read back only after CloseDataFile has returned true. The first four bytes are
  // dropped to leave the body alone.
  return q4test::ReadFile("saved.dat").substr(4);
}

TEST(stage_FlowRecords, ConditionLayoutByVersion) {
  RecordTestEnv env;
  CondBytes c;
  c.c1 = 3;
  c.c2 = -70000;
  c.c3 = 11;
  c.c4 = 12;
  c.c5 = 5;
  c.c6 = 6;
  c.c7 = 7;
  c.c8 = 8;
  c.c9 = -9;
  c.c10 = 10;
  c.c11 = 11;
  c.c12 = 12;
  c.c13 = 13;
  c.c14 = 1400;
  c.c15 = 2;
  c.c16 = 16;
  c.c17 = 17;
  c.old1 = 0x5555;
  c.old2 = 0x6666;
  // entries is the field count the writer puts first. It is 6 at 42, then 7 once c16 is written
  // from 43. From 110 it is 17, when c3 to c14 replace old1 and old2.
  struct Case {
    int32_t version;
    int32_t entries;
    bool operands;  // c3..c14 stored
    bool c16;
  } cases[] = {{42, 6, false, false}, {43, 7, false, true}, {109, 7, false, true}, {110, 17, true, true},
               {833, 17, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    const std::string body = CondBody(k.version, c);
    int32_t entries;
    // The count is copied from the first four bytes of the body in host byte order.
    std::memcpy(&entries, body.data(), 4);
    EXPECT_EQ(entries, k.entries);
    cCond cond;
    cond.m_c16 = 99;  // a member the file lacks keeps its value
    cond.m_c9 = 99;
    LoadResult r = LoadBody(cond, k.version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(cond.m_c1, 3);
    EXPECT_EQ(cond.m_c2, -70000);
    EXPECT_EQ(cond.m_c15, 2);
    EXPECT_EQ(cond.m_c17, 17);
    EXPECT_EQ(cond.m_c16, k.c16 ? 16 : 99);
    // m_c9 was preset to 99, so a version without operands shows it untouched, while m_c3, m_c13
    // and m_c14 show their constructed 0. At 109, old1 and old2 are read past; remaining 0
    // confirms this.
    EXPECT_EQ(cond.m_c9, k.operands ? -9 : 99);
    EXPECT_EQ(cond.m_c3, k.operands ? 11 : 0);
    EXPECT_EQ(cond.m_c14, k.operands ? 1400 : 0);
    EXPECT_EQ(cond.m_c13, k.operands ? 13 : 0);
    // Whatever it came from, it saves in the current layout.
    if (k.operands && k.c16) {
      // Only loads that had every current field are compared. A missing member would save its
      // preset 99 and differ from the 833 bytes.
      EXPECT_EQ(SaveBody(cond), CondBody(833, c));
    }
  }
}

TEST(stage_FlowRecords, KeyConditionLoadsItsKeysAndSavesThem) {
  RecordTestEnv env;
  KeyCondBytes k;
  k.keys = {1, 2, 0, 1};
  k.k1 = 1;
  k.k2 = -3;
  k.k3 = 300;
  k.k4 = 1;
  k.k5 = 2;
  cKeyCond key;
  // A new key condition starts with 19 zero keys. The load replaces the whole vector, here with 4
  // keys, rather than writing into its first entries.
  EXPECT_EQ(key.m_vKey, std::vector<uint8_t>(19, 0));
  LoadResult r = LoadBody(key, 833, KeyCondBody(k));
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  EXPECT_EQ(key.m_vKey, k.keys);
  EXPECT_EQ(key.m_k2, -3);
  EXPECT_EQ(key.m_k3, 300);
  EXPECT_EQ(key.m_k5, 2);
  EXPECT_EQ(SaveBody(key), KeyCondBody(k));
  // Reset brings the keys back to 19 zeros and the other members back to 0.
  key.Reset();
  EXPECT_EQ(key.m_vKey, std::vector<uint8_t>(19, 0));
  EXPECT_EQ(key.m_k3, 0);
}

TEST(stage_FlowRecords, FlowLayoutByVersion) {
  RecordTestEnv env;
  FlowBytes f;
  f.label = "ラベル";
  f.group = 2;
  f.flagIndex = 3;
  f.condMode = 1;
  f.condLatch = 1;
  f.trigger = 5;
  f.otherAsTarget = 1;
  f.targetSlot = 4;
  f.keyGap = 3;
  f.keyRepeat = 1;
  f.conds = {CondBody(833, CondBytes{.c1 = 1, .c2 = 5}), CondBody(833, CondBytes{.c1 = 2})};
  f.keyConds = {KeyCondBody(KeyCondBytes{})};
  f.cmds = {CmdBody(833, CmdBytes{.kind = 18, .params = {7}})};
  // entries counts the flow's fields: 8 fixed ones, plus otherAsTarget from 762 and targetSlot
  // from 767. The label string is written only from 676.
  struct Case {
    int32_t version;
    int32_t entries;
    int32_t strings;
    bool other;
    bool slot;
  } cases[] = {{675, 8, 0, false, false}, {676, 8, 1, false, false}, {761, 8, 1, false, false},
               {762, 9, 1, true, false},   {766, 9, 1, true, false},  {767, 10, 1, true, true},
               {833, 10, 1, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    // Sub-records are written at the flow's version too, as in a file.
    FlowBytes fv = f;
    fv.conds = {CondBody(k.version, CondBytes{.c1 = 1, .c2 = 5}), CondBody(k.version, CondBytes{.c1 = 2})};
    fv.cmds = {CmdBody(k.version, CmdBytes{.kind = 18, .params = {7}})};
    const std::string body = FlowBody(k.version, fv);
    int32_t entries;
    std::memcpy(&entries, body.data(), 4);
    EXPECT_EQ(entries, k.entries);
    cFlow flow;
    // Both are preset to 9, so versions that lack these fields show the value kept.
    flow.m_nTargetSlot = 9;
    flow.m_bOtherAsTarget = 9;
    LoadResult r = LoadBody(flow, k.version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(flow.m_strLabel, "");  // the label is never kept
    EXPECT_EQ(flow.m_nGroup, 2);
    EXPECT_EQ(flow.m_nFlagIndex, 3);
    EXPECT_EQ(flow.m_nCondMode, 1);
    EXPECT_EQ(flow.m_bCondLatch, 1);
    EXPECT_EQ(flow.m_nTrigger, 5);
    EXPECT_EQ(flow.m_bOtherAsTarget, k.other ? 1 : 9);
    EXPECT_EQ(flow.m_nTargetSlot, k.slot ? 4 : 9);
    EXPECT_EQ(flow.m_nKeyGap, 3);
    EXPECT_EQ(flow.m_bKeyRepeat, 1);
    ASSERT_EQ(flow.m_vCond.size(), 2u);
    EXPECT_EQ(flow.m_vCond[0].m_c2, 5);
    EXPECT_EQ(flow.m_vCond[1].m_c1, 2);
    EXPECT_EQ(flow.m_vKeyCond.size(), 1u);
    ASSERT_EQ(flow.m_vCmd.size(), 1u);
    EXPECT_EQ(flow.m_vCmd[0].m_nKind, 18);
    EXPECT_EQ(flow.m_vCmd[0].m_vParam, std::vector<int32_t>{7});
  }
}

// A command's attached records: the condition-list holder is in the stream
// from 764 on, and the list inside it from 766 on.
TEST(stage_FlowRecords, CommandHoldersByVersion) {
  RecordTestEnv env;
  FakeFlowProject project;
  const std::string move = q4test::EdMoveBody833(4, 25);
  const std::string shot = q4test::EdShotBody833({.s2 = 3});
  struct Case {
    int32_t version;
    bool condListFlag;
    bool conditions;
  } cases[] = {{763, false, false}, {764, true, false}, {765, true, false},
               {766, true, true},   {767, true, true},  {833, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    CmdBytes c;
    c.kind = 18;
    c.params = {5};
    // A condition list is always supplied, but CmdBody writes its holder only from 764 and
    // CondListBody writes its conditions only from 766. Older bodies therefore lack one or both.
    c.condList = CondListBody(k.version, 1, 2, {CondBody(k.version, CondBytes{.c1 = 3, .c2 = 42})});
    // Movement and shot records are only written at the current layout here.
    if (k.version == 833) {
      c.move = move;
      c.shot = shot;
    }
    const std::string body = CmdBody(k.version, c);
    cFlowCmd cmd;
    LoadResult r = LoadBody(cmd, k.version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(cmd.m_vParam, std::vector<int32_t>{5});
    // At 764 and 765 a holder is created with l1 and l2 read, but with no conditions.
    ASSERT_EQ(bool(cmd.m_pCondList), k.condListFlag);
    if (k.condListFlag) {
      EXPECT_EQ(cmd.m_pCondList->m_l1, 1);
      EXPECT_EQ(cmd.m_pCondList->m_l2, 2);
      ASSERT_EQ(cmd.m_pCondList->m_vCond.size(), k.conditions ? 1u : 0u);
      if (k.conditions) {
        EXPECT_EQ(cmd.m_pCondList->m_vCond[0].m_c2, 42);
      }
    }
    if (k.version == 833) {
      ASSERT_TRUE(cmd.m_pMove);
      EXPECT_EQ(cmd.m_pMove->m1, 4);
      EXPECT_EQ(cmd.m_pMove->m22, 25);
      ASSERT_TRUE(cmd.m_pShot);
      EXPECT_EQ(cmd.m_pShot->s2, 3);
    } else {
      EXPECT_FALSE(cmd.m_pMove);
      EXPECT_FALSE(cmd.m_pShot);
    }
  }
}

TEST(stage_FlowRecords, CommandWithoutAttachedRecordsWritesThreeZeroFlags) {
  RecordTestEnv env;
  FakeFlowProject project;
  cFlowCmd cmd;
  cmd.m_nKind = 9;  // 向き変更, one parameter
  cmd.m_vParam = {2};
  RecordBytes want;
  want.I32(8).I8(0).I8(9).I16(0).I16(0).I8(0).I16(0).I8(1).I16(0);  // fields
  want.I32(1).I32(1);                                               // one empty label
  want.I32(0).I32(0).I32(0);                                        // move, shot, condList
  want.I32(0);                                                      // no sub-flows
  want.I32(1).I32(2);                                               // the parameter
  // The byte 1 after the sound is m_bOnScreenSound, whose default is 1, so even a default command
  // does not save as all zeros.
  EXPECT_EQ(SaveBody(cmd), want.str());
}

// A whole flow at the current version, with every kind of attached record and
// a nested sub-flow, saves to the bytes of the tables.
TEST(stage_FlowRecords, CurrentVersionFlowSavesToItsTableBytes) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  const std::string subFlow = FlowBody(833, FlowBytes{.group = 1, .trigger = 22, .keyGap = 3,
                                                      .cmds = {CmdBody(833, CmdBytes{.kind = 1})}});
  CmdBytes c;
  c.kind = 16;  // フローの操作
  c.label = "操作";
  c.timeBase = 12;
  c.timeStep = -2;
  c.noWait = 1;
  c.sound = 7;
  c.onScreenSound = 0;
  c.anime = 9;
  c.move = q4test::EdMoveBody833(2, 30);
  c.shot = q4test::EdShotBody833({.s2 = 4, .s53 = 1, .s54 = 6, .s58 = 1, .s59 = 2});
  c.condList = CondListBody(833, 1, 0, {CondBody(833, CondBytes{.c1 = 7, .c2 = 100, .c9 = 3, .c17 = 1})});
  c.subFlows = {subFlow};
  c.params = {1, 2, 3, 4};
  FlowBytes f;
  f.group = 4;
  f.trigger = 21;
  f.otherAsTarget = 1;
  f.targetSlot = 2;
  f.keyGap = 3;
  f.conds = {CondBody(833, CondBytes{.c1 = 4, .c5 = 1, .c14 = -5})};
  f.keyConds = {KeyCondBody(KeyCondBytes{.keys = std::vector<uint8_t>(19, 1), .k5 = 1})};
  f.cmds = {CmdBody(833, c), CmdBody(833, CmdBytes{.itemCmd = 0, .kind = 36, .params = {3, 1}})};
  const std::string body = FlowBody(833, f);

  cFlow flow;
  LoadResult r = LoadBody(flow, 833, body);
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  ASSERT_EQ(flow.m_vCmd.size(), 2u);
  const cFlowCmd& cmd = flow.m_vCmd[0];
  EXPECT_EQ(cmd.m_strLabel, "操作");
  EXPECT_EQ(cmd.m_nTimeStep, -2);
  EXPECT_EQ(cmd.m_bOnScreenSound, 0);
  ASSERT_EQ(cmd.m_vSubFlow.size(), 1u);
  EXPECT_EQ(cmd.m_vSubFlow[0].m_nTrigger, 22);
  // Saving the loaded flow must give back the same body byte for byte, including the sub-flow,
  // holders and conditions.
  EXPECT_EQ(SaveBody(flow), body);

  // The same flow built in memory saves to the same bytes.
  cFlow built;
  built.m_nGroup = 4;
  built.m_nTrigger = 21;
  built.m_bOtherAsTarget = 1;
  built.m_nTargetSlot = 2;
  built.m_nKeyGap = 3;
  built.m_vCond.resize(1);
  built.m_vCond[0].m_c1 = 4;
  built.m_vCond[0].m_c5 = 1;
  built.m_vCond[0].m_c14 = -5;
  built.m_vKeyCond.resize(1);
  built.m_vKeyCond[0].m_vKey.assign(19, 1);
  built.m_vKeyCond[0].m_k5 = 1;
  built.m_vCmd.resize(2);
  cFlowCmd& b = built.m_vCmd[0];
  b.m_nKind = 16;
  b.m_strLabel = "操作";
  b.m_nTimeBase = 12;
  b.m_nTimeStep = -2;
  b.m_bNoWait = 1;
  b.m_nSound = 7;
  b.m_bOnScreenSound = 0;
  b.m_nAnime = 9;
  CreateEdMove(b.m_pMove);
  b.m_pMove->m1 = 2;
  b.m_pMove->m22 = 30;
  CreateEdShot(b.m_pShot);
  b.m_pShot->s2 = 4;
  b.m_pShot->s53 = 1;
  b.m_pShot->s54 = 6;
  b.m_pShot->s58 = 1;
  b.m_pShot->s59 = 2;
  CreateCondList(b.m_pCondList);
  b.m_pCondList->m_l1 = 1;
  b.m_pCondList->m_vCond.resize(1);
  b.m_pCondList->m_vCond[0].m_c1 = 7;
  b.m_pCondList->m_vCond[0].m_c2 = 100;
  b.m_pCondList->m_vCond[0].m_c9 = 3;
  b.m_pCondList->m_vCond[0].m_c17 = 1;
  b.m_vSubFlow.resize(1);
  b.m_vSubFlow[0].m_nGroup = 1;
  b.m_vSubFlow[0].m_nTrigger = 22;
  b.m_vSubFlow[0].m_nKeyGap = 3;
  b.m_vSubFlow[0].m_vCmd.resize(1);
  b.m_vSubFlow[0].m_vCmd[0].m_nKind = 1;
  b.m_vParam = {1, 2, 3, 4};
  built.m_vCmd[1].m_nKind = 36;
  built.m_vCmd[1].m_vParam = {3, 1};
  // The flow built in memory uses holders made by CreateEdMove, CreateEdShot and CreateCondList,
  // and it saves to the loaded body's bytes. So the defaults of new records must equal those the
  // writers put in EdMoveBody and EdShotBody.
  EXPECT_EQ(SaveBody(built), body);
}

// Each kind's parameter vector has exactly the kind's count after a load and
// after a save, whatever count the file held.
TEST(stage_FlowRecords, ParameterVectorTakesItsKindsCount) {
  RecordTestEnv env;
  FakeFlowProject project(1000);
  for (int item = 0; item < 2; ++item) {
    const int32_t kinds = item ? kItemCmdKindCount : kFlowCmdKindCount;
    for (int32_t kind = 0; kind < kinds; ++kind) {
      const int32_t want = item ? g_ItemCmdKinds[kind].nParams : g_FlowCmdKinds[kind].nParams;
      // Stored counts of 0, 3 and 20 give vectors both shorter and longer than the kind needs.
      // Missing entries become 0 and extra ones are dropped.
      for (int32_t stored : {0, 3, 20}) {
        SCOPED_TRACE(testing::Message() << "item " << item << " kind " << kind << " stored " << stored);
        CmdBytes c;
        c.itemCmd = uint8_t(item);
        c.kind = uint8_t(kind);
        c.params.assign(size_t(stored), 2);
        cFlowCmd cmd;
        LoadResult r = LoadBody(cmd, 833, CmdBody(833, c));
        EXPECT_FALSE(r.damaged);
        ASSERT_EQ(int32_t(cmd.m_vParam.size()), want);
        // For example, kind 9 has one parameter, so with 3 stored it keeps {2}. Kind 19 has 18, so
        // with 3 stored it gets three 2s and fifteen 0s.
        for (int32_t i = 0; i < want; ++i) EXPECT_EQ(cmd.m_vParam[size_t(i)], i < stored ? 2 : 0) << i;
        // A command changed in memory is fitted again when saved.
        cmd.m_vParam.assign(size_t(stored), 2);
        const std::string saved = SaveBody(cmd);
        int32_t count;
        // The count is written just before the last want parameters, so it starts 4 * (want + 1)
        // bytes from the end of the saved body.
        std::memcpy(&count, saved.data() + saved.size() - 4 * (size_t(want) + 1), 4);
        EXPECT_EQ(count, want);
        // Saving also fits the vector in memory, not only the bytes written.
        EXPECT_EQ(int32_t(cmd.m_vParam.size()), want);
      }
    }
  }
}

TEST(stage_FlowRecords, LoadedFlowLabelIsEmptied) {
  RecordTestEnv env;
  cFlow flow;
  EXPECT_FALSE(LoadBody(flow, 833, FlowBody(833, FlowBytes{.label = "テキスト"})).damaged);
  // The label is read from the file and then cleared, even though the body holds text.
  EXPECT_EQ(flow.m_strLabel, "");
}

TEST(stage_FlowRecords, DefaultsAndReset) {
  cFlowCmd cmd;
  EXPECT_EQ(cmd.m_bOnScreenSound, 1);
  EXPECT_FALSE(cmd.m_pMove || cmd.m_pShot || cmd.m_pCondList);
  // m_vField has 8 entries and m_vString has 1, the same counts a saved command writes before its
  // fields and strings.
  EXPECT_EQ(cmd.m_vField.size(), 8u);
  EXPECT_EQ(cmd.m_vString.size(), 1u);
  cmd.m_nKind = 5;
  cmd.m_nTimeBase = 3;
  cmd.m_bOnScreenSound = 0;
  cmd.m_strLabel = "x";
  cmd.m_vParam = {1, 2};
  CreateEdMove(cmd.m_pMove);
  CreateEdShot(cmd.m_pShot);
  CreateCondList(cmd.m_pCondList);
  // Reset returns registered members to their defaults, which sets m_bOnScreenSound back to 1, and
  // empties all three holders.
  cmd.Reset();
  EXPECT_EQ(cmd.m_nKind, 0);
  EXPECT_EQ(cmd.m_nTimeBase, 0);
  EXPECT_EQ(cmd.m_bOnScreenSound, 1);
  EXPECT_EQ(cmd.m_strLabel, "");
  EXPECT_FALSE(cmd.m_pMove || cmd.m_pShot || cmd.m_pCondList);
  // The parameters are not a registered member and stay.
  EXPECT_EQ(cmd.m_vParam, (std::vector<int32_t>{1, 2}));

  // CreateCondList fills an empty holder with a new list whose l1 is 0 and which holds no
  // conditions.
  CondListHolder list;
  CreateCondList(list);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->m_l1, 0);
  EXPECT_TRUE(list->m_vCond.empty());
}

TEST(stage_FlowRecords, CopiesAreDeep) {
  cFlowCmd source;
  source.m_nKind = 16;
  source.m_vParam = {1, 2, 3, 4};
  source.m_strLabel = "元";
  CreateEdMove(source.m_pMove);
  source.m_pMove->m3 = 7;
  CreateEdShot(source.m_pShot);
  source.m_pShot->s28 = 2;
  CreateCondList(source.m_pCondList);
  source.m_pCondList->m_vCond.resize(1);
  source.m_pCondList->m_vCond[0].m_c2 = 10;
  source.m_vSubFlow.resize(1);
  source.m_vSubFlow[0].m_vCmd.resize(1);
  CreateEdShot(source.m_vSubFlow[0].m_vCmd[0].m_pShot);
  source.m_vSubFlow[0].m_vCmd[0].m_pShot->s2 = 1;

  // Each copy must own new attached records: different pointers with use_count 1, holding the
  // source's values. Writes through the copy, down to a nested sub-flow's shot, must leave the
  // source unchanged.
  auto check = [&](cFlowCmd& copy) {
    ASSERT_TRUE(copy.m_pMove && copy.m_pShot && copy.m_pCondList);
    EXPECT_NE(copy.m_pMove, source.m_pMove);
    EXPECT_NE(copy.m_pShot, source.m_pShot);
    EXPECT_NE(copy.m_pCondList, source.m_pCondList);
    EXPECT_EQ(copy.m_pMove.use_count(), 1);
    EXPECT_EQ(copy.m_pMove->m3, 7);
    EXPECT_EQ(copy.m_pCondList->m_vCond[0].m_c2, 10);
    copy.m_pMove->m3 = 8;
    copy.m_pShot->s28 = 3;
    copy.m_pCondList->m_vCond[0].m_c2 = 11;
    copy.m_vSubFlow[0].m_vCmd[0].m_pShot->s2 = 5;
    copy.m_vParam[0] = 9;
    copy.m_strLabel = "写";
    EXPECT_EQ(source.m_pMove->m3, 7);
    EXPECT_EQ(source.m_pShot->s28, 2);
    EXPECT_EQ(source.m_pCondList->m_vCond[0].m_c2, 10);
    EXPECT_EQ(source.m_vSubFlow[0].m_vCmd[0].m_pShot->s2, 1);
    EXPECT_EQ(source.m_vParam[0], 1);
    EXPECT_EQ(source.m_strLabel, "元");
    // The copy's registration names its own members.
    copy.Register(g_DataVersion);
    // After Register, every field entry's owner is the copy, so the copy loads and saves its own
    // members, not the source's.
    for (const FieldEntry& e : copy.m_vField) EXPECT_EQ(e.owner, &copy);
  };
  {
    cFlowCmd copy(source);
    check(copy);
  }
  {
    cFlowCmd copy;
    CreateEdMove(copy.m_pMove);  // replaced, not written through
    copy = source;
    check(copy);
  }
  {
    // Copies of a flow copy its commands deeply; a growing vector keeps them whole.
    cFlow flow;
    flow.m_vCmd.push_back(source);
    std::vector<cFlow> flows;
    // Five push_backs grow the vector, so flows already in it are moved or copied. The last one
    // must still hold its own records.
    for (int i = 0; i < 5; ++i) flows.push_back(flow);
    cFlow copy = flows[4];
    check(copy.m_vCmd[0]);
    EXPECT_EQ(flows[4].m_vCmd[0].m_pMove->m3, 7);
  }
  {
    // Commands moved as their vector grows keep their attached records.
    std::vector<cFlowCmd> cmds;
    for (int i = 0; i < 9; ++i) cmds.push_back(source);
    for (cFlowCmd& moved : cmds) {
      ASSERT_TRUE(moved.m_pMove && moved.m_pCondList);
      EXPECT_EQ(moved.m_pMove->m3, 7);
      // use_count 1 shows that each element holds its movement record alone, with no holder shared
      // between elements.
      EXPECT_EQ(moved.m_pMove.use_count(), 1);
      EXPECT_EQ(moved.m_vSubFlow[0].m_vCmd[0].m_pShot->s2, 1);
    }
    // A command moved out of the vector must pass the same checks against source as a copy does.
    cFlowCmd taken = std::move(cmds[0]);
    check(taken);
  }
  {
    cFlowCmd empty;
    cFlowCmd target = source;
    target = empty;  // an empty source leaves the target's holders empty
    EXPECT_FALSE(target.m_pMove || target.m_pShot || target.m_pCondList);
  }
}

// A flow assigned over another takes every stored member; its key conditions
// are assigned one by one, the list taking the source's length whether it
// grows or shrinks.
TEST(stage_FlowRecords, AssignedFlowTakesEveryMemberAndItsKeyConditions) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  const std::string key1 = KeyCondBody(KeyCondBytes{.keys = {2, 0, 1}, .k1 = 1, .k2 = 4, .k3 = 9, .k5 = 2});
  const std::string key2 = KeyCondBody(KeyCondBytes{.keys = std::vector<uint8_t>(19, 1), .k4 = 1});
  const std::string key3 = KeyCondBody(KeyCondBytes{.keys = {0, 0, 0, 0, 2}, .k2 = 1});
  FlowBytes two{.group = 4, .flagIndex = 3, .drop = 1, .condMode = 1, .condLatch = 1, .trigger = 21,
                .otherAsTarget = 1, .targetSlot = 2, .keyGap = 5, .keyRepeat = 1,
                .conds = {CondBody(833, CondBytes{.c1 = 4, .c14 = -5})},
                .keyConds = {key1, key2},
                .cmds = {CmdBody(833, CmdBytes{.kind = 36, .params = {3, 1}})}};
  // The targets are loaded with one, three and no key conditions, so assignment has to resize the
  // list both up and down.
  FlowBytes one{.group = 1, .keyConds = {key3}};
  FlowBytes three{.trigger = 2, .keyConds = {key3, key3, key3}};
  struct Case {
    const char* name;
    FlowBytes target;
  };
  const Case cases[] = {{"grows from one", one}, {"shrinks from three", three}, {"from none", FlowBytes{}}};
  cFlow source;
  ASSERT_FALSE(LoadBody(source, 833, FlowBody(833, two)).damaged);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cFlow target;
    ASSERT_FALSE(LoadBody(target, 833, FlowBody(833, c.target)).damaged);
    target = source;
    ASSERT_EQ(target.m_vKeyCond.size(), 2u);
    EXPECT_EQ(target.m_vKeyCond[0].m_vKey, (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_EQ(target.m_vKeyCond[1].m_k4, 1);
    // The assigned flow saves the source's exact body, so no member kept a value from the target.
    EXPECT_EQ(SaveBody(target), FlowBody(833, two));
    // The copy constructor must give the same bytes as assignment does.
    cFlow constructed(source);
    EXPECT_EQ(SaveBody(constructed), FlowBody(833, two));
  }
  // No request to end the program was recorded during these loads and assignments.
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(stage_FlowRecords, MarkedSubFlowsDroppedUnlessKept) {
  RecordTestEnv env;
  CmdBytes c;
  c.kind = 16;
  c.params = {0, 0, 0, 0};
  // Each sub-flow gets a distinct group, so the groups that remain show which flows survived the
  // load.
  auto flow = [](uint8_t drop, uint8_t group) { return FlowBody(833, FlowBytes{.group = group, .drop = drop}); };
  c.subFlows = {flow(0, 1), flow(1, 2), flow(1, 3), flow(0, 4), flow(1, 5)};
  const std::string body = CmdBody(833, c);
  struct Case {
    bool keep;
    std::vector<uint8_t> groups;
  } cases[] = {{false, {1, 4}}, {true, {1, 2, 3, 4, 5}}};
  for (const Case& k : cases) {
    FakeFlowProject project;
    project.keep = k.keep;
    cFlowCmd cmd;
    EXPECT_FALSE(LoadBody(cmd, 833, body).damaged);
    std::vector<uint8_t> groups;
    for (const cFlow& f : cmd.m_vSubFlow) groups.push_back(f.m_nGroup);
    EXPECT_EQ(groups, k.groups) << "keep " << k.keep;
  }
  std::vector<cFlow> flows(3);
  flows[0].m_bDrop = 1;
  flows[1].m_bDrop = 1;
  flows[2].m_nGroup = 7;
  // DropMarkedSubFlows also works on a plain vector: it removes the two marked flows and keeps the
  // unmarked one.
  DropMarkedSubFlows(flows);
  ASSERT_EQ(flows.size(), 1u);
  EXPECT_EQ(flows[0].m_nGroup, 7);
}

// Index checks against the project's lists: a table of in-range, edge and
// out-of-range values for each checked field.
TEST(stage_FlowRecords, StoredIndicesKeptInsideTheProject) {
  RecordTestEnv env;
  FakeFlowProject project;
  project.counts[DB_ANIME] = 5;
  project.counts[DB_SOUND] = 6;
  project.counts[DB_ANIMESET] = 3;
  project.counts[DB_BMP_CHARAEXC] = 4;
  project.counts[DB_EFFECT] = 2;
  project.counts[DB_CHARAEFFECT] = 7;
  project.counts[DB_SCREFFECT] = 8;
  project.counts[DB_PICTURE] = 9;
  project.counts[DB_BGM] = 1;
  // Each case pairs the parameters a command holds with what the clamp must leave. For kind 26, a
  // first parameter of 4 means the second refers to a Bmp_CharaExc record, so with 4 of them 3
  // stays while 4 and -1 become 1. For kind 27, the AnimeSet reference of 3 against 3 records
  // becomes 0.
  struct Case {
    uint8_t item;
    uint8_t kind;
    std::vector<int32_t> params;
    std::vector<int32_t> want;
  } cases[] = {
      {0, 26, {4, 3, 0}, {4, 3, 0}},    // グラフィックの変更: last Bmp_CharaExc
      {0, 26, {4, 4, 0}, {4, 1, 0}},    // one past
      {0, 26, {4, -1, 0}, {4, 1, 0}},   // negative
      {0, 26, {3, 99, 0}, {3, 99, 0}},  // not an exchange picture: not checked
      {0, 27, {2}, {2}},                {0, 27, {3}, {0}},  // 基本アニメセットの変更 becomes 0
      {0, 28, {4}, {4}},                {0, 28, {5}, {1}},
      {0, 29, {1, 5, 5, 5, 5, 5, 5, 5}, {1, 5, 5, 5, 5, 5, 5, 5}},
      {0, 29, {2, 5, 5, 5, 5, 5, 5, 5}, {1, 5, 5, 5, 5, 5, 5, 5}},
      {0, 30, {6, 0, 0}, {6, 0, 0}},    {0, 30, {7, 0, 0}, {1, 0, 0}},
      {0, 31, {8, 0, 0}, {1, 0, 0}},    {0, 31, {-100, 0, 0}, {1, 0, 0}},
      {0, 32, std::vector<int32_t>(15, 9), [] { std::vector<int32_t> v(15, 9); v[0] = 1; return v; }()},
      {0, 35, {5}, {5}},                {0, 35, {6}, {1}},  // 効果音の再生 equal to the count
      {0, 36, {0, 7}, {0, 7}},          {0, 36, {1, 7}, {1, 7}},  // BGMの再生: one Bgm record
      {0, 36, {2, 7}, {1, 7}},
      {0, 24, {99, 99, 99}, {99, 99, 99}},  // 消滅: no reference
      // Item commands are checked as their flow kinds (item k = flow k + 15).
      {1, 20, {6}, {1}},                {1, 20, {5}, {5}},
      {1, 12, {3}, {0}},                {1, 11, {4, 9, 0}, {4, 1, 0}},
      {1, 1, {100, 100}, {100, 100}},   // フローの変更: no reference
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "item " << int(k.item) << " kind " << int(k.kind) << " p0 " << k.params[0]);
    cFlowCmd cmd;
    cmd.m_bItemCmd = k.item;
    cmd.m_nKind = k.kind;
    cmd.m_vParam = k.params;
    // ClampCmdParams edits m_vParam in place, fitting its length to the kind and replacing
    // out-of-range references.
    ClampCmdParams(cmd);
    EXPECT_EQ(cmd.m_vParam, k.want);
  }

  // m_nAnime and m_nSound are checked on load against counts of 5 and 6. Values in range stay,
  // while values at or past the count, or negative, become 0; for example, anime 5 and sound 6
  // both become 0.
  struct IndexCase {
    int16_t anime, sound;
    int16_t wantAnime, wantSound;
  } indices[] = {
      {0, 0, 0, 0}, {4, 5, 4, 5}, {5, 6, 0, 0}, {-1, -1, 0, 0}, {32767, 100, 0, 0},
  };
  for (const IndexCase& k : indices) {
    SCOPED_TRACE(testing::Message() << k.anime << " " << k.sound);
    CmdBytes c;
    c.kind = 1;
    c.anime = k.anime;
    c.sound = k.sound;
    cFlowCmd cmd;
    EXPECT_FALSE(LoadBody(cmd, 833, CmdBody(833, c)).damaged);
    EXPECT_EQ(cmd.m_nAnime, k.wantAnime);
    EXPECT_EQ(cmd.m_nSound, k.wantSound);
  }
}

// Checks reach the commands of nested sub-flows.
TEST(stage_FlowRecords, ChecksReachNestedCommands) {
  FakeFlowProject project;
  project.counts[DB_SOUND] = 2;
  cFlowCmd cmd;
  cmd.m_nKind = 16;
  cmd.m_vSubFlow.resize(1);
  cmd.m_vSubFlow[0].m_vCmd.resize(1);
  cFlowCmd& inner = cmd.m_vSubFlow[0].m_vCmd[0];
  inner.m_nKind = 35;
  inner.m_vParam = {2, 1, 1};
  inner.m_nSound = 2;
  // Clamping the outer command reaches its sub-flow. The inner kind 35 is cut to one parameter,
  // that parameter 2 becomes 1, and its sound of 2, equal to the count, becomes 0.
  ClampCmdParams(cmd);
  EXPECT_EQ(inner.m_vParam, std::vector<int32_t>{1});
  EXPECT_EQ(inner.m_nSound, 0);
}

// A kind byte that no table holds never indexes past a table: the command is
// kept as stored.
TEST(stage_FlowRecords, UnknownKindKeptAsStored) {
  RecordTestEnv env;
  FakeFlowProject project;
  struct Case {
    uint8_t item, kind;
  } cases[] = {{0, 40}, {0, 127}, {0, 200}, {0, 255}, {1, 25}, {1, 128}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.item) << " " << int(k.kind));
    CmdBytes c;
    c.itemCmd = k.item;
    c.kind = k.kind;
    c.params = {1, 2, 3};
    const std::string body = CmdBody(833, c);
    cFlowCmd cmd;
    // An unknown kind is not treated as damage. All stored parameters are kept because there is no
    // count to fit them to, and saving writes the body back unchanged.
    EXPECT_FALSE(LoadBody(cmd, 833, body).damaged);
    EXPECT_EQ(cmd.m_vParam, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(SaveBody(cmd), body);
  }
  // Read as a signed byte, as kinds are compared; one trace line per command read.
  const std::string trace = env.Trace();
  // The kind byte 200 is logged as -56.
  EXPECT_NE(trace.find("unknown command kind -56 (item 0)"), std::string::npos);
  EXPECT_NE(trace.find("unknown command kind 25 (item 1)"), std::string::npos);
  size_t lines = 0;
  for (size_t at = trace.find("unknown command kind"); at != std::string::npos;
       at = trace.find("unknown command kind", at + 1))
    ++lines;
  // Six loads give exactly six lines, so the saves add none.
  EXPECT_EQ(lines, 6u);
}

// Without a project view (before the database is loaded) the parameter
// vectors are still fitted and no index is changed.
TEST(stage_FlowRecords, NoProjectLeavesIndicesAlone) {
  // No FakeFlowProject is alive in this test, so GetFlowProject returns nullptr.
  ASSERT_EQ(GetFlowProject(), nullptr);
  cFlowCmd cmd;
  cmd.m_nKind = 35;
  cmd.m_nSound = 500;
  cmd.m_vParam = {500, 1};
  ClampCmdParams(cmd);
  EXPECT_EQ(cmd.m_nSound, 500);
  // The vector is still cut to kind 35's one parameter, but 500 stays because there is no count to
  // compare it with.
  EXPECT_EQ(cmd.m_vParam, std::vector<int32_t>{500});
}

// Counts that the file cannot hold mark it damaged before anything is
// allocated for them.
TEST(stage_FlowRecords, HostileCountsRefused) {
  RecordTestEnv env;
  FakeFlowProject project;
  // Builds a kind 9 command with empty holders and no sub-flows, whose parameter count is count
  // but which is followed by only one value.
  auto cmdWithParams = [](int32_t count) {
    q4test::RecordBody b;
    b.U8(0).U8(9).Str("").I16(0).I16(0).U8(0).I16(0).U8(1).I16(0);
    b.Cont().I32(0).I32(0).I32(0).I32(0).I32(count).I32(1);
    return b.Bytes();
  };
  // Builds a flow whose condition, key condition or command count (which = 0, 1 or 2) is set to
  // count, with the other two counts 0 and no records behind any of them.
  auto flowWithCount = [](int which, int32_t count) {
    q4test::RecordBody b;
    b.Str("").U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    for (int i = 0; i < 3; ++i) b.Cont().I32(i == which ? count : 0);
    return b.Bytes();
  };
  // Builds a key condition whose key count is count, followed by a single key byte.
  auto keysWithCount = [](int32_t count) {
    q4test::RecordBody b;
    b.U8(0).I16(0).I16(0).U8(0).U8(0);
    b.Cont().I32(count).I8(1);
    return b.Bytes();
  };
  struct Case {
    const char* name;
    cSaveData* record;
    std::string body;
  };
  cFlowCmd cmd;
  cFlow flow;
  cKeyCond key;
  const Case cases[] = {
      {"parameters 0x7FFFFFFF", &cmd, cmdWithParams(0x7FFFFFFF)},
      {"parameters -1", &cmd, cmdWithParams(-1)},
      {"parameters 2", &cmd, cmdWithParams(2)},
      {"conditions 0x7FFFFFFF", &flow, flowWithCount(0, 0x7FFFFFFF)},
      {"key conditions -5", &flow, flowWithCount(1, -5)},
      {"commands 100000000", &flow, flowWithCount(2, 100000000)},
      {"keys 0x7FFFFFFF", &key, keysWithCount(0x7FFFFFFF)},
      {"keys 2", &key, keysWithCount(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LoadBody(*c.record, 833, c.body).damaged);
  }
  // The vectors stay no larger than a valid body makes them, so nothing was allocated for the
  // hostile counts.
  EXPECT_LE(cmd.m_vParam.size(), 1u);
  EXPECT_TRUE(flow.m_vCond.empty() && flow.m_vKeyCond.empty() && flow.m_vCmd.empty());
  EXPECT_LE(key.m_vKey.size(), 19u);
  // The log names the file and, in parentheses, the count that was refused.
  EXPECT_NE(env.Log().find("flow.dat ( parameter count )"), std::string::npos);

  // Three commands cannot fit in 40 bytes (a command takes at least 24),
  // though five empty bodies of 8 bytes would: refused at the count.
  cFlow tight;
  // flowWithCount(2, 3) claims three commands and is followed by only 40 zero bytes.
  const std::string body = flowWithCount(2, 3) + std::string(40, '\0');
  EXPECT_TRUE(LoadBody(tight, 833, body).damaged);
  EXPECT_TRUE(tight.m_vCmd.empty());
  // The log names the command count as the field that was refused.
  EXPECT_NE(env.Log().find("flow.dat ( command count )"), std::string::npos);
}

// Sub-flows nested deeper than any project needs are refused, not followed
// down until the stack runs out.
TEST(stage_FlowRecords, DeepNestingRefused) {
  RecordTestEnv env;
  FakeFlowProject project;
  // Each step wraps the previous command in a flow placed inside a new command's sub-flows, 300
  // levels deep.
  std::string body = CmdBody(833, CmdBytes{.kind = 1});
  for (int depth = 0; depth < 300; ++depth)
    body = CmdBody(833, CmdBytes{.kind = 1, .subFlows = {FlowBody(833, FlowBytes{.cmds = {body}})}});
  cFlowCmd cmd;
  EXPECT_TRUE(LoadBody(cmd, 833, body).damaged);
  // The load stops with a logged nesting message and marks the file damaged, instead of recursing
  // 300 times.
  EXPECT_NE(env.Log().find("nested too deep"), std::string::npos);

  // Twenty levels are an ordinary project.
  std::string fine = CmdBody(833, CmdBytes{.kind = 1});
  for (int depth = 0; depth < 20; ++depth)
    fine = CmdBody(833, CmdBytes{.kind = 1, .subFlows = {FlowBody(833, FlowBytes{.cmds = {fine}})}});
  cFlowCmd ok;
  LoadResult r = LoadBody(ok, 833, fine);
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  // Twenty levels load fully and save back to the same bytes.
  EXPECT_EQ(SaveBody(ok), fine);
}

TEST(stage_FlowRecords, TruncatedFlowRefusedAtEveryCut) {
  RecordTestEnv env;
  FakeFlowProject project;
  CmdBytes c;
  c.kind = 19;
  c.params = std::vector<int32_t>(18, 3);
  c.move = q4test::EdMoveBody833(1, 2);
  c.condList = CondListBody(833, 0, 0, {CondBody(833, CondBytes{.c1 = 1})});
  c.subFlows = {FlowBody(833, FlowBytes{.cmds = {CmdBody(833, CmdBytes{.kind = 9, .params = {1}})}})};
  // The body holds a key condition and a kind 19 command with 18 parameters, a movement record, a
  // condition list and a sub-flow. Cuts therefore fall inside every kind of nested record.
  const std::string body = FlowBody(833, FlowBytes{.keyConds = {KeyCondBody({})}, .cmds = {CmdBody(833, c)}});
  // Every prefix shorter than the body, from empty to one byte short, must load as damaged.
  for (size_t cut = 0; cut < body.size(); ++cut) {
    SCOPED_TRACE(cut);
    cFlow flow;
    EXPECT_TRUE(LoadBody(flow, 833, body.substr(0, cut)).damaged);
    // Commands read before the cut still hold exactly their kind's parameter count, so a partial
    // load never leaves a vector of the wrong length.
    for (const cFlowCmd& cmd : flow.m_vCmd)
      EXPECT_EQ(int32_t(cmd.m_vParam.size()), g_FlowCmdKinds[cmd.m_nKind].nParams);
  }
}

}  // namespace
