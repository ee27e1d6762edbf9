#include "stage/palette_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_test_project.h"
#include "stage/move_shot_records.h"
#include "stage/palette_record_bytes.h"
#include "stage/palette_test_util.h"

namespace {

using q4test::BlockBody;
using q4test::BlockBytes;
using q4test::CharaBody;
using q4test::CharaBytes;
using q4test::CmdBody;
using q4test::CmdBytes;
using q4test::CondBody;
using q4test::CondBytes;
using q4test::FakeFlowProject;
using q4test::FlowBody;
using q4test::FlowBytes;
using q4test::ItemBody;
using q4test::ItemBytes;
using q4test::ReadBody;
using q4test::RecordTestEnv;
using q4test::WriteBody;

int32_t FieldCountOf(const std::string& body) {
  int32_t n;
  std::memcpy(&n, body.data(), 4);
  return n;
}

// A new record holds the defaults of the tables; Reset brings them back and
// leaves the position and the lists alone.
TEST(stage_PaletteRecords, DefaultsAndReset) {
  cBlock block;
  EXPECT_EQ(block.m_vMask, std::vector<uint8_t>(11, 0));
  EXPECT_EQ(block.b12, 1);
  EXPECT_EQ(block.b13, -1);
  cCharaDef chara;
  EXPECT_EQ(chara.m_vMask, std::vector<uint8_t>(37, 0));
  cItem item;
  EXPECT_EQ(item.m_vMask, std::vector<uint8_t>(13, 0));

  // Every field away from its default, then Reset.
  block.m_str = "b";
  block.b5 = 7;
  block.b12 = 2;
  block.b13 = 4;
  block.m_nParentKind = 1;
  block.m_vMask.assign(20, 1);
  block.m_x = 3;
  block.m_vCond.resize(2);
  block.Reset();
  EXPECT_EQ(block.m_str, "");
  EXPECT_EQ(block.b5, 0);
  EXPECT_EQ(block.b12, 1);
  EXPECT_EQ(block.b13, -1);
  EXPECT_EQ(block.m_nParentKind, 0);
  EXPECT_EQ(block.m_vMask, std::vector<uint8_t>(11, 0));
  EXPECT_EQ(block.m_x, 3);
  EXPECT_EQ(block.m_vCond.size(), 2u);

  // The character's non-zero defaults, its place value and its body-attack
  // switch.
  cCharaDef fresh;
  chara.c14 = 0;
  chara.c17 = 0;
  chara.c21 = 0;
  chara.c26 = 0;
  chara.c28 = 0;
  chara.c31 = 0;
  chara.c35 = 0;
  chara.c39 = 0;
  chara.c41 = 0;
  chara.c49 = 0;
  chara.c46 = 5;
  chara.m_nPlaceValue = 9;
  chara.c52 = 1;
  chara.m_nBodyAttack = 1;
  chara.m_y = 4;
  chara.m_vFlow.resize(1);
  chara.Reset();
  EXPECT_TRUE(q4test::ChangedFields(chara, fresh).empty());
  EXPECT_EQ(chara.m_nPlaceValue, 0);
  EXPECT_EQ(chara.m_nBodyAttack, 0);
  EXPECT_EQ(chara.m_y, 4);
  EXPECT_EQ(chara.m_vFlow.size(), 1u);

  cItem freshItem;
  item.i8 = 0;
  item.i10 = 0;
  item.i14 = 0;
  item.i16 = 0;
  item.i17 = 3;
  item.m_vMask.resize(2);
  item.m_vItemCmd.resize(1);
  item.Reset();
  EXPECT_TRUE(q4test::ChangedFields(item, freshItem).empty());
  EXPECT_EQ(item.m_vMask, std::vector<uint8_t>(13, 0));
  EXPECT_EQ(item.m_vItemCmd.size(), 1u);
}

// A block of the current version: every field read from its place, and the
// record saves to the very bytes it was read from.
TEST(stage_PaletteRecords, BlockReadsAndSavesItsLayout) {
  RecordTestEnv env;
  FakeFlowProject project;
  BlockBytes k;
  k.str = "ブロック";
  k.b3 = 3;
  k.b4 = 4;
  k.b5 = 500;
  k.b6 = 2;
  k.b7 = -7;
  k.b8 = 8;
  k.b9 = 9;
  k.b10 = 10;
  k.b11 = 1100;
  k.b12 = 2;
  k.b13 = 5;
  k.b14 = 14;
  k.b15 = -150000;
  k.b18 = 18;
  k.x = 12;
  k.y = -3;
  k.mask = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9};  // longer than the groups: kept
  k.conds = {CondBody(833, CondBytes{.c1 = 2, .c2 = 77})};
  const std::string body = BlockBody(k);
  EXPECT_EQ(FieldCountOf(body), 18);

  cBlock block;
  q4test::BodyRead r = ReadBody(block, 833, body);
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  EXPECT_EQ(block.m_str, "ブロック");
  EXPECT_EQ(block.b5, 500);
  EXPECT_EQ(block.b6, 2);
  EXPECT_EQ(block.b7, -7);
  EXPECT_EQ(block.b10, 10);
  EXPECT_EQ(block.b11, 1100);
  EXPECT_EQ(block.b12, 2);
  EXPECT_EQ(block.b13, 5);
  EXPECT_EQ(block.b14, 14);
  EXPECT_EQ(block.b15, -150000);
  EXPECT_EQ(block.b18, 18);
  EXPECT_EQ(block.m_x, 12);
  EXPECT_EQ(block.m_y, -3);
  EXPECT_EQ(block.m_vMask, k.mask);
  ASSERT_EQ(block.m_vCond.size(), 1u);
  EXPECT_EQ(block.m_vCond[0].m_c2, 77);
  EXPECT_EQ(q4test::Hex(WriteBody(block)), q4test::Hex(body));
}

// A character of the current version, with one flow: 53 fields, read in
// place and saved to the same bytes. The body-attack switch is no field of
// them: a record read over one with the switch on has it off, and setting
// it changes no byte written.
TEST(stage_PaletteRecords, CharaDefReadsAndSavesItsLayout) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  CharaBytes k;
  k.str = "キャラ";
  k.c3 = 3, k.c4 = 4, k.c5 = 5, k.c6 = 6, k.c7 = 7, k.c8 = 8, k.c9 = 9, k.c10 = 10, k.c11 = 1, k.c12 = 1;
  k.c13 = 13, k.c14 = 2, k.c15 = 15, k.c16 = 16, k.c17 = 17, k.c18 = 18, k.c19 = 19, k.c20 = 20, k.c21 = 21;
  k.c22 = 22, k.c23 = 23, k.c24 = 24, k.c25 = 25, k.c26 = 26, k.c27 = 27, k.c28 = 28, k.c29 = 29, k.c30 = 30;
  k.c31 = 31, k.c32 = 32, k.c33 = 33, k.c34 = 34, k.c35 = 35, k.c36 = 36, k.c37 = 37, k.c38 = 38;
  k.c39 = 390000, k.c40 = -40, k.c41 = 4100, k.c42 = 42, k.c43 = 43, k.c44 = 44, k.c45 = 45, k.c46 = 46000;
  k.c47 = 47, k.c48 = -48, k.c49 = 49, k.c50 = 50, k.c51 = -51, k.c52 = 52, k.c53 = 53;
  k.x = 100;
  k.y = 200;
  k.placeValue = 123456;
  k.flows = {FlowBody(833, FlowBytes{.trigger = 2, .keyGap = 3})};
  const std::string body = CharaBody(833, k);
  EXPECT_EQ(FieldCountOf(body), 53);
  // 53 fields of 82 bytes, one string, then the continuation.
  EXPECT_EQ(body.substr(4 + 82, 4), std::string("\x01\x00\x00\x00", 4));

  cCharaDef chara;
  DefBodyAttack(chara) = 1;
  q4test::BodyRead r = ReadBody(chara, 833, body);
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  EXPECT_EQ(chara.m_str, "キャラ");
  EXPECT_EQ(DefCopies(chara), 6);
  EXPECT_EQ(DefFixedFacing(chara), 52);
  EXPECT_EQ(DefBodyAttack(chara), 0);
  EXPECT_EQ(chara.c13, 13);
  EXPECT_EQ(chara.c20, 20);
  EXPECT_EQ(chara.c33, 33);
  EXPECT_EQ(chara.c36, 36);
  EXPECT_EQ(chara.c39, 390000);
  EXPECT_EQ(chara.c41, 4100);
  EXPECT_EQ(chara.c42, 42);
  EXPECT_EQ(chara.c46, 46000);
  EXPECT_EQ(chara.c48, -48);
  EXPECT_EQ(chara.c51, -51);
  EXPECT_EQ(chara.c53, 53);
  EXPECT_EQ(chara.m_x, 100);
  EXPECT_EQ(chara.m_y, 200);
  EXPECT_EQ(chara.m_nPlaceValue, 123456);
  ASSERT_EQ(chara.m_vFlow.size(), 1u);
  EXPECT_EQ(chara.m_vFlow[0].m_nTrigger, 2);
  EXPECT_EQ(q4test::Hex(WriteBody(chara)), q4test::Hex(body));
  DefBodyAttack(chara) = 1;
  EXPECT_EQ(q4test::Hex(WriteBody(chara)), q4test::Hex(body));
}

TEST(stage_PaletteRecords, ItemReadsAndSavesItsLayout) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  ItemBytes k;
  k.str = "アイテム";
  k.i3 = 3, k.i4 = 4, k.i5 = 500, k.i6 = -6, k.i7 = 7, k.i8 = 1, k.i9 = 9, k.i10 = 10, k.i11 = 11, k.i12 = 12;
  k.i13 = 1300, k.i14 = 14, k.i15 = 15, k.i16 = 16, k.i17 = 17;
  k.x = 5;
  k.y = 6;
  // One item command, written with its kind's parameter count.
  cFlowCmd probe;
  probe.m_bItemCmd = 1;
  probe.m_nKind = 2;
  ClampCmdParams(probe);
  k.cmds = {CmdBody(833, CmdBytes{.itemCmd = 1, .kind = 2, .params = probe.m_vParam})};
  const std::string body = ItemBody(k);
  EXPECT_EQ(FieldCountOf(body), 17);

  cItem item;
  q4test::BodyRead r = ReadBody(item, 833, body);
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  EXPECT_EQ(item.m_str, "アイテム");
  EXPECT_EQ(item.i5, 500);
  EXPECT_EQ(item.i6, -6);
  EXPECT_EQ(item.i8, 1);
  EXPECT_EQ(item.i13, 1300);
  EXPECT_EQ(item.i16, 16);
  EXPECT_EQ(item.i17, 17);
  ASSERT_EQ(item.m_vItemCmd.size(), 1u);
  EXPECT_EQ(item.m_vItemCmd[0].m_bItemCmd, 1);
  EXPECT_EQ(q4test::Hex(WriteBody(item)), q4test::Hex(body));
}

// The character's layout by version: the fields a version lacks are absent
// from the file and take their upgrade values; c42 moves up by one below 206
// when it is 2 or more.
TEST(stage_PaletteRecords, CharaDefFieldsByVersion) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  struct Case {
    int32_t version;
    int32_t entries;
    int8_t storedC42;
    int8_t c20, c23, c33, c36, c42;
    int32_t c46;
  } cases[] = {
      {167, 47, 0, 0, 0, 1, 0, 0, 0},    {168, 48, 0, 0, 0, 1, 0, 0, 46},
      {195, 48, 0, 0, 0, 1, 0, 0, 46},   {196, 50, 0, 20, 23, 1, 0, 0, 46},
      {200, 50, 2, 20, 23, 1, 0, 0, 46}, {201, 51, 1, 20, 23, 1, 0, 1, 46},
      {201, 51, 2, 20, 23, 1, 0, 3, 46}, {205, 51, 3, 20, 23, 1, 0, 4, 46},
      {205, 51, -1, 20, 23, 1, 0, -1, 46}, {206, 51, 2, 20, 23, 1, 0, 2, 46},
      {209, 51, 2, 20, 23, 1, 0, 2, 46}, {210, 52, 2, 20, 23, 1, 36, 2, 46},
      {284, 52, 2, 20, 23, 1, 36, 2, 46}, {285, 53, 2, 20, 23, 33, 36, 2, 46},
      {833, 53, 2, 20, 23, 33, 36, 2, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " c42 " << int(c.storedC42));
    CharaBytes k;
    k.c20 = 20, k.c23 = 23, k.c33 = 33, k.c36 = 36, k.c42 = c.storedC42, k.c46 = 46;
    k.c45 = 9;
    k.c53 = 53;
    const std::string body = CharaBody(c.version, k);
    EXPECT_EQ(FieldCountOf(body), c.entries);
    cCharaDef chara;
    // Values the record held before: the upgrades replace them.
    chara.c20 = chara.c23 = chara.c33 = chara.c36 = chara.c42 = 99;
    chara.c46 = 99;
    q4test::BodyRead r = ReadBody(chara, c.version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(chara.c20, c.c20);
    EXPECT_EQ(chara.c23, c.c23);
    EXPECT_EQ(chara.c33, c.c33);
    EXPECT_EQ(chara.c36, c.c36);
    EXPECT_EQ(chara.c42, c.c42);
    EXPECT_EQ(chara.c46, c.c46);
    // The fields around the gated ones stay in step.
    EXPECT_EQ(chara.c45, 9);
    EXPECT_EQ(chara.c53, 53);
    EXPECT_EQ(chara.m_vMask.size(), 37u);
  }
}

// Fixed facing is the byte of field 52. Its place in a body, counted from
// the field table: the field count (4 bytes), then C1..C51, which at 833 are
// 32 bytes (C1, C3..C6, C11, C12, C14, C17, C18, C20, C21, C23, C24,
// C26..C38, C42, C44, C47, C49, C50), 14 int16 (C2, C7..C10, C13, C15, C16,
// C19, C22, C25, C41, C45, C51) and 5 int32 (C39, C40, C43, C46, C48):
// 32 + 28 + 20 = 80, so the byte stands at 84. A version-167 file lacks C20,
// C23, C33, C36 and C42 (a byte each) and C46 (four): 9 bytes fewer, 75. The
// bytes of a new record with that one byte set read as a record whose facing
// is fixed and nothing else changed, and such a record saves to them.
TEST(stage_PaletteRecords, FixedFacingIsTheByteOfField52) {
  RecordTestEnv env;
  FakeFlowProject project(50);
  struct Case {
    int32_t version;
    size_t offset;
  } cases[] = {{833, 84}, {285, 84}, {167, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version);
    std::string body = CharaBody(c.version, CharaBytes{});
    ASSERT_EQ(body.at(c.offset), '\0');
    body[c.offset] = '\x01';
    cCharaDef fresh;
    fresh.Reset();
    cCharaDef chara;
    q4test::BodyRead r = ReadBody(chara, c.version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(DefFixedFacing(chara), 1);
    if (c.version == g_DataVersion) {
      // Of all the fields only the 52nd differs from a new record's.
      EXPECT_EQ(q4test::ChangedFields(chara, fresh), std::vector<int>{52});
      EXPECT_EQ(q4test::Hex(WriteBody(chara)), q4test::Hex(body));
      DefFixedFacing(fresh) = 1;
      EXPECT_EQ(q4test::Hex(WriteBody(fresh)), q4test::Hex(body));
    }
  }
}

// Each version that added a property group inserts an inheriting 1 at the
// group's index and drops the mask's last byte.
TEST(stage_PaletteRecords, CharaDefMaskGetsTheNewGroups) {
  RecordTestEnv env;
  std::vector<uint8_t> stored34(34);
  for (size_t i = 0; i < stored34.size(); ++i) stored34[i] = uint8_t(100 + i);
  std::vector<uint8_t> stored37(37);
  for (size_t i = 0; i < stored37.size(); ++i) stored37[i] = uint8_t(100 + i);
  std::vector<uint8_t> stored40 = stored37;
  stored40.insert(stored40.end(), {7, 8, 9});

  // 167: the three insertions 27, 24, 21 in turn leave 1s at 21, 25 and 29.
  std::vector<uint8_t> want167;
  for (int i = 0; i <= 20; ++i) want167.push_back(uint8_t(100 + i));
  want167.push_back(1);
  for (int i = 21; i <= 23; ++i) want167.push_back(uint8_t(100 + i));
  want167.push_back(1);
  for (int i = 24; i <= 26; ++i) want167.push_back(uint8_t(100 + i));
  want167.push_back(1);
  for (int i = 27; i <= 33; ++i) want167.push_back(uint8_t(100 + i));
  // 205: only the insertion at 21; the stored last byte falls off.
  std::vector<uint8_t> want205;
  for (int i = 0; i <= 20; ++i) want205.push_back(uint8_t(100 + i));
  want205.push_back(1);
  for (int i = 21; i <= 35; ++i) want205.push_back(uint8_t(100 + i));
  // 200: insertions at 24 and 21; the two last bytes fall off.
  std::vector<uint8_t> want200;
  for (int i = 0; i <= 20; ++i) want200.push_back(uint8_t(100 + i));
  want200.push_back(1);
  for (int i = 21; i <= 23; ++i) want200.push_back(uint8_t(100 + i));
  want200.push_back(1);
  for (int i = 24; i <= 34; ++i) want200.push_back(uint8_t(100 + i));
  // 40 stored bytes of an older file are cut to 37 before the insertion.
  std::vector<uint8_t> want205long = want205;

  struct Case {
    int32_t version;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> want;
  } cases[] = {
      {167, stored34, want167},   {200, stored37, want200}, {205, stored37, want205},
      {205, stored40, want205long}, {210, stored37, stored37}, {833, stored40, stored40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.stored.size() << " bytes");
    CharaBytes k;
    k.mask = c.stored;
    cCharaDef chara;
    q4test::BodyRead r = ReadBody(chara, c.version, CharaBody(c.version, k));
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(chara.m_vMask, c.want);
  }
}

// Below 219 a picture of the shot sheet moves up by one, to at most 119, on
// blocks, items and characters alike.
TEST(stage_PaletteRecords, ShotSheetGraphicBelow219) {
  RecordTestEnv env;
  FakeFlowProject project;
  struct Case {
    int32_t version;
    int8_t sheet;
    int16_t stored;
    int16_t want;
  } cases[] = {
      {218, 3, 5, 6},   {218, 3, 118, 119}, {218, 3, 119, 119}, {218, 3, 300, 119},
      {218, 2, 5, 5},   {219, 3, 5, 5},     {219, 3, 119, 119}, {42, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " sheet " << int(c.sheet) << " index "
                                    << c.stored);
    BlockBytes b;
    b.b6 = c.sheet;
    b.b5 = c.stored;
    cBlock block;
    ReadBody(block, c.version, BlockBody(b));
    EXPECT_EQ(block.b5, c.want);
    EXPECT_EQ(block.b6, c.sheet);

    ItemBytes i;
    i.i8 = c.sheet;
    i.i7 = c.stored;
    cItem item;
    ReadBody(item, c.version, ItemBody(i));
    EXPECT_EQ(item.i7, c.want);

    CharaBytes ch;
    ch.c14 = c.sheet;
    ch.c13 = c.stored;
    cCharaDef chara;
    ReadBody(chara, c.version, CharaBody(c.version, ch));
    EXPECT_EQ(chara.c13, c.want);
  }
}

// The character clamps: the parent inside its palette, a dedicated bitmap
// inside Bmp_CharaExc, c35 at least 1, database indices inside their lists,
// and a player-controlled character without c34 and c6.
TEST(stage_PaletteRecords, CharaDefClamps) {
  RecordTestEnv env;
  FakeFlowProject project(5);
  project.counts[DB_BMP_CHARAEXC] = 3;
  project.counts[DB_ANIMESET] = 4;
  project.counts[DB_CHARAEFFECT] = 6;
  project.counts[DB_EFFECT] = 2;
  q4test::CommonPaletteScope common(1, 3, 1);
  q4test::StagePalette stage(1, 2, 1);

  struct ParentCase {
    int8_t kind;
    int16_t index;
    int8_t wantKind;
    int16_t wantIndex;
  } parents[] = {
      {1, 2, 1, 2}, {1, 3, 0, 0}, {1, -1, 0, 0}, {2, 1, 2, 1},
      {2, 2, 0, 0}, {0, 7, 0, 0}, {3, 7, 3, 7}, {-1, 9, -1, 9},
  };
  for (const ParentCase& p : parents) {
    SCOPED_TRACE(testing::Message() << "parent " << int(p.kind) << "/" << p.index);
    cCharaDef chara;
    chara.m_nParentKind = p.kind;
    chara.m_nParentIndex = p.index;
    ClampCharaDefIndices(chara);
    EXPECT_EQ(chara.m_nParentKind, p.wantKind);
    EXPECT_EQ(chara.m_nParentIndex, p.wantIndex);
  }

  struct Case {
    const char* name;
    void (*set)(cCharaDef&);
    bool (*check)(const cCharaDef&);
  } cases[] = {
      {"own bitmap inside", [](cCharaDef& c) { c.c14 = 4, c.c13 = 2; }, [](const cCharaDef& c) { return c.c13 == 2; }},
      {"own bitmap at the count", [](cCharaDef& c) { c.c14 = 4, c.c13 = 3; },
       [](const cCharaDef& c) { return c.c13 == 1; }},
      {"own bitmap negative", [](cCharaDef& c) { c.c14 = 4, c.c13 = -2; },
       [](const cCharaDef& c) { return c.c13 == 1; }},
      {"character sheet not checked", [](cCharaDef& c) { c.c14 = 1, c.c13 = 300; },
       [](const cCharaDef& c) { return c.c13 == 300; }},
      {"c35 0", [](cCharaDef& c) { c.c35 = 0; }, [](const cCharaDef& c) { return c.c35 == 1; }},
      {"c35 255", [](cCharaDef& c) { c.c35 = -1; }, [](const cCharaDef& c) { return c.c35 == 1; }},
      {"c35 9", [](cCharaDef& c) { c.c35 = 9; }, [](const cCharaDef& c) { return c.c35 == 9; }},
      {"AnimeSet last", [](cCharaDef& c) { c.c16 = 3; }, [](const cCharaDef& c) { return c.c16 == 3; }},
      {"AnimeSet at the count", [](cCharaDef& c) { c.c16 = 4; }, [](const cCharaDef& c) { return c.c16 == 0; }},
      {"CharaEffect c19, c22", [](cCharaDef& c) { c.c19 = 6, c.c22 = -1; },
       [](const cCharaDef& c) { return c.c19 == 0 && c.c22 == 0; }},
      {"CharaEffect inside", [](cCharaDef& c) { c.c19 = 5, c.c22 = 5; },
       [](const cCharaDef& c) { return c.c19 == 5 && c.c22 == 5; }},
      {"Effect", [](cCharaDef& c) { c.c45 = 2; }, [](const cCharaDef& c) { return c.c45 == 0; }},
      {"player controlled", [](cCharaDef& c) { c.c26 = 0, c.c34 = 4, c.c6 = 5; },
       [](const cCharaDef& c) { return c.c34 == 0 && c.c6 == 0; }},
      {"computer controlled", [](cCharaDef& c) { c.c26 = 1, c.c34 = 4, c.c6 = 5; },
       [](const cCharaDef& c) { return c.c34 == 4 && c.c6 == 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cCharaDef chara;
    c.set(chara);
    ClampCharaDefIndices(chara);
    EXPECT_TRUE(c.check(chara));
  }
}

// Flows that can never do anything are removed, however many follow one
// another; a flow with a trigger, a group, a condition or a command stays.
TEST(stage_PaletteRecords, EmptyFlowsAreRemoved) {
  cCharaDef chara;
  chara.m_vFlow.resize(8);
  chara.m_vFlow[0].m_nKeyGap = 3;  // the key gap alone does not count
  chara.m_vFlow[2].m_nTrigger = 1;
  chara.m_vFlow[3].m_nGroup = 1;
  chara.m_vFlow[4].m_vCmd.resize(1);
  chara.m_vFlow[5].m_nFlagIndex = 2;
  chara.m_vFlow[6].m_vKeyCond.resize(1);
  ClampCharaDefIndices(chara);
  ASSERT_EQ(chara.m_vFlow.size(), 5u);
  EXPECT_EQ(chara.m_vFlow[0].m_nTrigger, 1);
  EXPECT_EQ(chara.m_vFlow[1].m_nGroup, 1);
  EXPECT_EQ(chara.m_vFlow[2].m_vCmd.size(), 1u);
  EXPECT_EQ(chara.m_vFlow[3].m_nFlagIndex, 2);
  EXPECT_EQ(chara.m_vFlow[4].m_vKeyCond.size(), 1u);
  // The kept commands are fitted to their kinds.
  EXPECT_EQ(chara.m_vFlow[2].m_vCmd[0].m_vParam.size(), size_t(g_FlowCmdKinds[0].nParams));
}

// Flows marked for dropping go as the character loads, unless the project
// keeps them.
TEST(stage_PaletteRecords, MarkedFlowsDroppedUnlessKept) {
  RecordTestEnv env;
  CharaBytes k;
  k.flows = {FlowBody(833, FlowBytes{.drop = 1, .trigger = 1}), FlowBody(833, FlowBytes{.trigger = 2})};
  const std::string body = CharaBody(833, k);
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    FakeFlowProject project;
    project.keep = keep;
    cCharaDef chara;
    ReadBody(chara, 833, body);
    ASSERT_EQ(chara.m_vFlow.size(), keep ? 2u : 1u);
    EXPECT_EQ(chara.m_vFlow.back().m_nTrigger, 2);
  }
}

// Saving applies the checks first: a block without a picture does not hit,
// an item's i16 is at least 1.
TEST(stage_PaletteRecords, SavesAreChecked) {
  RecordTestEnv env;
  cBlock block;
  block.b5 = 0;
  block.b12 = 1;
  block.b18 = 4;
  BlockBytes wantBlock;
  wantBlock.b12 = 0;
  EXPECT_EQ(q4test::Hex(WriteBody(block)), q4test::Hex(BlockBody(wantBlock)));

  cBlock pictured;
  pictured.b5 = 3;
  pictured.b18 = 4;
  BlockBytes wantPictured;
  wantPictured.b5 = 3;
  wantPictured.b18 = 4;
  EXPECT_EQ(q4test::Hex(WriteBody(pictured)), q4test::Hex(BlockBody(wantPictured)));

  cItem item;
  item.i16 = 0;
  ItemBytes wantItem;
  EXPECT_EQ(q4test::Hex(WriteBody(item)), q4test::Hex(ItemBody(wantItem)));
  EXPECT_EQ(item.i16, 1);
}

TEST(stage_PaletteRecords, MirroredOffsets) {
  cCharaDef chara;
  chara.c7 = 10;
  chara.c8 = 4;
  chara.c9 = -6;
  chara.c10 = 2;
  struct Case {
    int8_t mirrorX, mirrorY;
    int32_t n, dir;
    double x, y;
  } cases[] = {
      {0, 0, 0, 0, 10, -6}, {0, 0, 3, 0, 22, 0},  {1, 0, 3, 1, -22, 0},
      {1, 1, 3, 1, -22, 0}, {1, 1, 2, 1, -18, 2}, {1, 1, 2, 0, 18, -2}, {0, 1, 1, 1, 14, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.dir);
    chara.c11 = c.mirrorX;
    chara.c12 = c.mirrorY;
    EXPECT_EQ(chara.GetMirroredOffsetX(c.n, c.dir), c.x);
    EXPECT_EQ(chara.GetMirroredOffsetY(c.n, c.dir), c.y);
  }
  // Large steps wrap in 32 bits rather than overflow.
  chara.c7 = 0;
  chara.c8 = 32767;
  chara.c11 = 0;
  EXPECT_EQ(chara.GetMirroredOffsetX(70000, 0), double(int32_t(uint32_t(32767u * 70000u))));
}

// Copies are deep: the copy's conditions, flows, commands and their attached
// records are its own.
TEST(stage_PaletteRecords, CopiesAreIndependent) {
  cCharaDef source;
  source.m_str = "元";
  source.c13 = 5;
  source.m_vCond.resize(1);
  source.m_vFlow.resize(1);
  source.m_vFlow[0].m_vCmd.resize(1);
  CreateEdShot(source.m_vFlow[0].m_vCmd[0].m_pShot);
  source.m_vFlow[0].m_vCmd[0].m_pShot->s28 = 3;

  cCharaDef copy = source;
  cCharaDef assigned;
  assigned = source;
  for (cCharaDef* c : {&copy, &assigned}) {
    c->m_str = "写";
    c->c13 = 9;
    c->m_vMask[0] = 1;
    c->m_vCond[0].m_c2 = 44;
    c->m_vFlow[0].m_vCmd[0].m_pShot->s28 = 7;
    c->m_vFlow[0].m_vCmd.resize(3);
  }
  EXPECT_EQ(source.m_str, "元");
  EXPECT_EQ(source.c13, 5);
  EXPECT_EQ(source.m_vMask[0], 0);
  EXPECT_EQ(source.m_vCond[0].m_c2, 0);
  ASSERT_EQ(source.m_vFlow[0].m_vCmd.size(), 1u);
  EXPECT_EQ(source.m_vFlow[0].m_vCmd[0].m_pShot->s28, 3);
  // The copy registers its own members.
  copy.Register(g_DataVersion);
  for (const FieldEntry& e : copy.m_vField) {
    EXPECT_GE(static_cast<char*>(e.pointer), reinterpret_cast<char*>(&copy));
    EXPECT_LT(static_cast<char*>(e.pointer), reinterpret_cast<char*>(&copy + 1));
  }

  cItem item;
  item.m_vItemCmd.resize(1);
  CreateEdMove(item.m_vItemCmd[0].m_pMove);
  item.m_vItemCmd[0].m_pMove->m1 = 2;
  cItem itemCopy = item;
  itemCopy.m_vItemCmd[0].m_pMove->m1 = 6;
  EXPECT_EQ(item.m_vItemCmd[0].m_pMove->m1, 2);

  cBlock block;
  block.m_vCond.resize(1);
  cBlock blockCopy;
  blockCopy = block;
  blockCopy.m_vCond[0].m_c1 = 4;
  EXPECT_EQ(block.m_vCond[0].m_c1, 0);
}

// Counts that the rest of the file cannot hold damage the file before any
// list is made; the record stays usable.
TEST(stage_PaletteRecords, CountsBoundedByTheFile) {
  RecordTestEnv env;
  struct Case {
    const char* name;
    std::string body;
  };
  auto blockWith = [](int32_t maskCount) {
    q4test::RecordBody b;
    b.Str("");
    for (int i = 0; i < 18; ++i) b.U8(0);
    b.Cont().I16(0).I16(0).I32(maskCount);
    return b.Bytes();
  };
  CharaBytes bigFlows;
  std::string charaBody = CharaBody(833, bigFlows);
  charaBody.resize(charaBody.size() - 4);
  charaBody += std::string("\xFF\xFF\xFF\x7F", 4);  // flow count
  ItemBytes item;
  std::string itemBody = ItemBody(item);
  itemBody.resize(itemBody.size() - 8);
  itemBody += std::string("\x00\x00\x00\x80", 4);  // a negative condition count

  cBlock block;
  EXPECT_TRUE(ReadBody(block, 833, blockWith(0x7FFFFFFF)).damaged);
  EXPECT_TRUE(ReadBody(block, 833, blockWith(-1)).damaged);
  EXPECT_TRUE(ReadBody(block, 833, blockWith(5)).damaged);  // five bytes promised, none there
  cCharaDef chara;
  EXPECT_TRUE(ReadBody(chara, 833, charaBody).damaged);
  EXPECT_TRUE(chara.m_vFlow.empty());
  cItem it;
  EXPECT_TRUE(ReadBody(it, 833, itemBody).damaged);
  EXPECT_TRUE(it.m_vCond.empty());
  EXPECT_NE(env.Log().find("file damaged"), std::string::npos);
}

}  // namespace
