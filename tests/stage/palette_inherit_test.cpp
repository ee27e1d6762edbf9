#include "stage/palette_inherit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_test_project.h"
#include "stage/move_shot_records.h"
#include "stage/palette_common.h"
#include "stage/palette_record_bytes.h"
#include "stage/palette_test_util.h"

namespace {

using q4test::ChangedFields;
using q4test::CommonPaletteScope;
using q4test::StagePalette;

// Every stored field of a record set to a value of its own (field n holds n
// in each byte, so no two fields share a value and none is a default).
void FillDistinct(cSaveData& record) {
  record.Register(g_DataVersion);
  for (size_t i = 0; i < record.m_vField.size(); ++i) {
    const FieldEntry& e = record.m_vField[i];
    std::memset(e.pointer, int(i + 1), size_t(e.count) * size_t(e.width));
  }
}

// Each property group copies exactly its fields from the parent: for every
// group, a child whose mask names only that group changes in exactly the
// listed fields (numbered as stored, 1-based).
template <class T>
void CheckGroups(std::vector<T>& palette, size_t condGroup, const std::vector<std::vector<int>>& groups) {
  FillDistinct(palette[1]);
  palette[1].m_str = "親";
  palette[1].m_vCond.resize(2);
  for (size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(testing::Message() << "group " << g);
    T child;
    child.m_nParentKind = PALETTE_STAGE;
    child.m_nParentIndex = 1;
    child.m_vMask.assign(child.m_vMask.size(), 0);
    child.m_vMask[g] = 1;
    T before = child;
    child.ApplyInherit();
    EXPECT_EQ(ChangedFields(child, before), groups[g]);
    EXPECT_EQ(child.m_str, g == 0 ? "親" : "");
    EXPECT_EQ(child.m_vCond.size(), g == condGroup ? 2u : 0u);
  }
}

TEST(stage_PaletteInherit, BlockGroupsCopyWholeGroups) {
  StagePalette stage(2, 1, 1);
  CheckGroups(stage.blocks_, 1, {{}, {3, 4}, {5, 6, 7}, {8}, {9}, {10, 11}, {12}, {13}, {14, 15}, {16, 17}, {18}});
}

TEST(stage_PaletteInherit, ItemGroupsCopyWholeGroups) {
  StagePalette stage(1, 1, 2);
  stage.items_[1].m_vItemCmd.resize(2);
  CheckGroups(stage.items_, 1,
              {{}, {3, 4}, {5}, {6}, {7, 8, 9}, {10}, {11}, {12, 13}, {16}, {15}, {14}, {17}, {}});
  cItem child;
  child.m_nParentKind = PALETTE_STAGE;
  child.m_nParentIndex = 1;
  child.m_vMask[12] = 1;
  child.ApplyInherit();
  EXPECT_EQ(child.m_vItemCmd.size(), 2u);
}

TEST(stage_PaletteInherit, CharaGroupsCopyWholeGroups) {
  StagePalette stage(1, 2, 1);
  // The parent's flows: groups other than 36 leave the child's alone.
  stage.charas_[1].m_vFlow.resize(2);
  stage.charas_[1].m_vFlow[1].m_nTrigger = 4;
  CheckGroups(stage.charas_, 4, {{},       {26, 27}, {28},     {29},     {3, 4},   {5},      {6},      {7, 8, 11},
                              {9, 10, 12}, {13, 14, 15}, {16}, {17},     {18},     {19, 20, 21}, {22, 23}, {24, 25},
                              {31},     {30},     {32, 33}, {34},     {35},     {36},     {37, 38}, {39},
                              {40},     {42},     {43},     {44},     {45},     {46},     {47},     {41},
                              {52, 53}, {50, 51}, {48},     {49},     {}});
  cCharaDef child;
  child.m_nParentKind = PALETTE_STAGE;
  child.m_nParentIndex = 1;
  child.m_vMask[36] = 1;
  child.m_vFlow.resize(5);
  child.ApplyInherit();
  ASSERT_EQ(child.m_vFlow.size(), 2u);
  EXPECT_EQ(child.m_vFlow[1].m_nTrigger, 4);
}

// The edge cases of the reference itself: index 0 names no parent; a
// reference outside its list (or negative) is dropped and nothing copied; a
// kind outside 0..2 makes the record its own parent.
TEST(stage_PaletteInherit, ReferenceEdgeCases) {
  CommonPaletteScope common(3, 3, 3);
  StagePalette stage(2, 2, 2);
  g_CommonPalette.vBlock[1].b8 = 11;
  g_CommonPalette.vBlock[2].b8 = 12;
  stage.blocks_[1].b8 = 21;
  stage.blocks_[0].b8 = 20;
  g_CommonPalette.vBlock[0].b8 = 10;
  struct Case {
    const char* name;
    int8_t kind;
    int16_t index;
    int8_t wantB8;
    int8_t kindAfterInherit;
    int8_t kindAfterValidate;
    int16_t indexAfterValidate;
  } cases[] = {
      {"common 1", 1, 1, 11, 1, 1, 1},
      {"common 2", 1, 2, 12, 1, 1, 2},
      {"common, index 0", 1, 0, 7, 1, 1, 0},
      {"stage, index 0", 2, 0, 7, 2, 2, 0},
      {"stage 1", 2, 1, 21, 2, 2, 1},
      {"stage, index at the count", 2, 2, 7, 0, 0, 0},
      {"common, index at the count", 1, 3, 7, 0, 0, 0},
      {"common, index -1", 1, -1, 7, 0, 0, 0},
      {"no palette", 0, 1, 7, 0, 0, 0},
      {"kind 3: its own parent", 3, 1, 7, 3, 3, 1},
      {"kind 255: its own parent", -1, 1, 7, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cBlock block;
    block.b5 = 1;
    block.b8 = 7;
    block.m_vMask.assign(11, 1);
    block.m_nParentKind = c.kind;
    block.m_nParentIndex = c.index;
    block.ApplyInherit();
    EXPECT_EQ(block.b8, c.wantB8);
    EXPECT_EQ(block.m_nParentKind, c.kindAfterInherit);
    EXPECT_EQ(block.m_nParentIndex, c.index);  // the copy step leaves the index
    block.ValidatePalette();
    EXPECT_EQ(block.m_nParentKind, c.kindAfterValidate);
    EXPECT_EQ(block.m_nParentIndex, c.indexAfterValidate);
  }
}

// A character that is its own parent keeps its values; with group 36 set and
// no flows it is given the one default flow.
TEST(stage_PaletteInherit, SelfParentIsHarmless) {
  cCharaDef chara;
  FillDistinct(chara);
  chara.m_nParentKind = 5;
  chara.m_nParentIndex = 2;
  chara.m_str = "自分";
  chara.m_vCond.resize(3);
  chara.m_vMask.assign(37, 1);
  chara.m_vFlow.resize(2);
  chara.m_vFlow[1].m_nTrigger = 6;
  cCharaDef before = chara;
  chara.ApplyInherit();
  EXPECT_TRUE(ChangedFields(chara, before).empty());
  EXPECT_EQ(chara.m_str, "自分");
  EXPECT_EQ(chara.m_vCond.size(), 3u);
  ASSERT_EQ(chara.m_vFlow.size(), 2u);
  EXPECT_EQ(chara.m_vFlow[1].m_nTrigger, 6);

  cCharaDef alone;
  alone.m_nParentKind = 5;
  alone.m_nParentIndex = 2;
  alone.m_vMask[36] = 1;
  alone.ApplyInherit();
  ASSERT_EQ(alone.m_vFlow.size(), 1u);
  EXPECT_EQ(alone.m_vFlow[0].m_nKeyGap, 3);
}

// Only the mask bytes that name a group count: a longer mask's extra bytes
// are passed over, a shorter mask uses the groups it has.
TEST(stage_PaletteInherit, MaskLengths) {
  StagePalette stage(1, 1, 2);
  FillDistinct(stage.items_[1]);
  cItem longer;
  longer.m_nParentKind = PALETTE_STAGE;
  longer.m_nParentIndex = 1;
  longer.m_vMask.assign(40, 0);
  longer.m_vMask[13] = longer.m_vMask[39] = 1;
  cItem before = longer;
  longer.ApplyInherit();
  EXPECT_TRUE(ChangedFields(longer, before).empty());

  cItem shorter;
  shorter.m_nParentKind = PALETTE_STAGE;
  shorter.m_nParentIndex = 1;
  shorter.m_vMask = {0, 0, 1};
  before = shorter;
  shorter.ApplyInherit();
  EXPECT_EQ(ChangedFields(shorter, before), std::vector<int>{5});
}

// Group 36 from a parent without flows leaves exactly one default flow; the
// clamp that runs next as the character loads removes it, as it is empty.
TEST(stage_PaletteInherit, FlowsFromAParentWithoutFlows) {
  q4test::RecordTestEnv env;
  StagePalette stage(1, 2, 1);
  cCharaDef chara;
  chara.m_nParentKind = PALETTE_STAGE;
  chara.m_nParentIndex = 1;
  chara.m_vMask[36] = 1;
  chara.m_vFlow.resize(3);
  chara.ApplyInherit();
  ASSERT_EQ(chara.m_vFlow.size(), 1u);
  EXPECT_EQ(chara.m_vFlow[0].m_nKeyGap, 3);
  EXPECT_TRUE(chara.m_vFlow[0].m_vCmd.empty());

  q4test::CharaBytes k;
  k.c2 = 1;
  k.c1 = 2;
  k.mask[36] = 1;
  k.flows = {q4test::FlowBody(833, q4test::FlowBytes{.trigger = 3})};
  cCharaDef loaded;
  EXPECT_FALSE(q4test::ReadBody(loaded, 833, q4test::CharaBody(833, k)).damaged);
  EXPECT_TRUE(loaded.m_vFlow.empty());
}

TEST(stage_PaletteInherit, GetPaletteItem) {
  CommonPaletteScope common(1, 1, 3);
  StagePalette stage(1, 1, 2);
  struct Case {
    int32_t kind, index;
    cItem* want;
  } cases[] = {
      {1, 0, &g_CommonPalette.vItem[0]}, {1, 2, &g_CommonPalette.vItem[2]}, {1, 3, nullptr},
      {1, -1, nullptr},                  {2, 1, &stage.items_[1]},          {2, 2, nullptr},
      {0, 1, nullptr},                   {3, 1, nullptr},                   {-1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.index);
    EXPECT_EQ(GetPaletteItem(c.kind, c.index), c.want);
  }
}

// Without an installed stage palette, kind 2 names a stage that holds no
// file: one default entry per list.
TEST(stage_PaletteInherit, StagePaletteBeforeAnyStage) {
  const PaletteLists installed = InstalledStagePalette();
  SetStagePalette(PaletteLists{});
  EXPECT_NE(GetPaletteItem(2, 0), nullptr);
  EXPECT_EQ(GetPaletteItem(2, 1), nullptr);
  cBlock block;
  block.m_nParentKind = PALETTE_STAGE;
  block.m_nParentIndex = 1;
  block.ValidatePalette();
  EXPECT_EQ(block.m_nParentKind, 0);
  EXPECT_EQ(block.m_nParentIndex, 0);
  SetStagePalette(installed);
}

// A block's item reference and an item's own checks.
TEST(stage_PaletteInherit, ItemReferencesAndItemChecks) {
  CommonPaletteScope common(1, 1, 4);
  StagePalette stage(1, 1, 2);
  struct RefCase {
    int8_t kind;
    int16_t index;
    int8_t wantKind;
    int16_t wantIndex;
  } refs[] = {{1, 3, 1, 3}, {1, 4, 0, 0}, {2, 1, 2, 1}, {2, 2, 0, 0}, {2, -3, 0, 0}, {0, 9, 0, 9}, {3, 9, 3, 9}};
  for (const RefCase& r : refs) {
    SCOPED_TRACE(testing::Message() << int(r.kind) << "/" << r.index);
    cBlock block;
    block.b16 = r.kind;
    block.b17 = r.index;
    block.ValidateItemPaletteRef();
    EXPECT_EQ(block.b16, r.wantKind);
    EXPECT_EQ(block.b17, r.wantIndex);
  }

  q4test::FakeFlowProject project;
  project.counts[DB_SOUND] = 4;
  struct ItemCase {
    int8_t i16;
    int16_t i17;
    int8_t wantI16;
    int16_t wantI17;
  } items[] = {{0, 3, 1, 3}, {-1, 4, 1, 0}, {5, -1, 5, 0}, {1, 0, 1, 0}};
  for (const ItemCase& c : items) {
    cItem item;
    item.i16 = c.i16;
    item.i17 = c.i17;
    item.m_vItemCmd.resize(1);
    item.m_vItemCmd[0].m_bItemCmd = 1;
    item.m_vItemCmd[0].m_nKind = 10;  // アイテムの取得
    item.ValidatePalette();
    EXPECT_EQ(item.i16, c.wantI16);
    EXPECT_EQ(item.i17, c.wantI17);
    EXPECT_EQ(item.m_vItemCmd[0].m_vParam.size(), size_t(g_ItemCmdKinds[10].nParams));
  }
}

// The order of resolution inside one palette file: an entry whose parent
// comes later in its list copies that entry's defaults; one whose parent came
// earlier copies the values read. References that form a cycle or point at
// the entry itself load like any other.
TEST(stage_PaletteInherit, OrderWithinAPaletteFile) {
  q4test::RecordTestEnv env;
  CommonPaletteScope common(1, 1, 1);
  auto block = [](int8_t kind, int16_t index, int16_t b11, std::vector<uint8_t> mask) {
    q4test::BlockBytes b;
    b.b1 = kind;
    b.b2 = index;
    b.b5 = 1;
    b.b11 = b11;
    b.mask = std::move(mask);
    return q4test::BlockBody(b);
  };
  std::vector<uint8_t> group5(11, 0);
  group5[5] = 1;
  const std::string file = q4test::CommonPaletteFile(
      833,
      {block(0, 0, 0, std::vector<uint8_t>(11, 0)),
       block(1, 2, 100, group5),   // 1 <- 2, read later: its default
       block(1, 1, 200, group5),   // 2 <- 1, read before: the value it took
       block(1, 4, 300, group5),   // 3 <- 4 <- 3: a cycle
       block(1, 3, 400, group5),
       block(1, 5, 500, group5)},  // 5 <- 5: itself
      {}, {});
  cCommonPalette palette;
  cDataFile* f = OpenDataBytesRead(file, "cycle.cplt4");
  ASSERT_NE(f, nullptr);
  palette.Load(f);
  EXPECT_TRUE(CloseDataFile(f));
  ASSERT_EQ(palette.vBlock.size(), 6u);
  EXPECT_EQ(palette.vBlock[1].b11, 0);
  EXPECT_EQ(palette.vBlock[2].b11, 0);
  EXPECT_EQ(palette.vBlock[3].b11, 0);
  EXPECT_EQ(palette.vBlock[4].b11, 0);
  EXPECT_EQ(palette.vBlock[5].b11, 500);
  // Kind 1 named the palette being read, not the global one.
  EXPECT_EQ(g_CommonPalette.vBlock.size(), 1u);
}

// The same order with values that show which way each copy went: entry 1
// takes entry 2's default b10, entry 2 takes entry 1's stored b10.
TEST(stage_PaletteInherit, ForwardReferenceCopiesDefaults) {
  q4test::RecordTestEnv env;
  std::vector<uint8_t> group5(11, 0);
  group5[5] = 1;
  q4test::BlockBytes one;
  one.b1 = 1, one.b2 = 2, one.b5 = 1, one.b10 = 11, one.b11 = 111, one.mask = group5;
  q4test::BlockBytes two;
  two.b1 = 1, two.b2 = 1, two.b5 = 1, two.b10 = 22, two.b11 = 222, two.mask = group5;
  q4test::BlockBytes three;
  three.b5 = 1, three.b10 = 33, three.b11 = 333;
  q4test::BlockBytes four;
  four.b1 = 1, four.b2 = 3, four.b5 = 1, four.b10 = 44, four.mask = group5;
  const std::string file = q4test::CommonPaletteFile(
      833, {q4test::BlockBody({}), q4test::BlockBody(one), q4test::BlockBody(two), q4test::BlockBody(three),
            q4test::BlockBody(four)},
      {}, {});
  cCommonPalette palette;
  cDataFile* f = OpenDataBytesRead(file, "order.cplt4");
  ASSERT_NE(f, nullptr);
  palette.Load(f);
  EXPECT_TRUE(CloseDataFile(f));
  EXPECT_EQ(palette.vBlock[1].b10, 0);
  EXPECT_EQ(palette.vBlock[1].b11, 0);
  EXPECT_EQ(palette.vBlock[2].b10, 0);  // entry 1 held its default copy by then
  EXPECT_EQ(palette.vBlock[2].b11, 0);
  EXPECT_EQ(palette.vBlock[4].b10, 33);
  EXPECT_EQ(palette.vBlock[4].b11, 333);
}

}  // namespace
