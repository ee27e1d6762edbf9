/*
 * Tests the common palette file and its checks: each test builds palette bytes with the record
 * helpers, writes them to data/CommonPalette.cplt4, and reads them through LoadCommonPalette into
 * g_CommonPalette. Results are then checked field by field, or saved with SaveFile and compared as
 * hex against bytes built the same way. CommonPaletteScope sizes the global palette's block,
 * character and item lists for each test. StagePalette and FakeFlowProject supply the stage
 * palette and project counts that validation checks references against.
 */
#include "stage/palette_common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_test_project.h"
#include "stage/palette_record_bytes.h"
#include "stage/palette_test_util.h"

namespace {

using q4test::BlockBody;
using q4test::BlockBytes;
using q4test::CharaBody;
using q4test::CharaBytes;
using q4test::CmdBody;
using q4test::CmdBytes;
using q4test::CommonPaletteFile;
using q4test::CondBody;
using q4test::CondBytes;
using q4test::FlowBody;
using q4test::FlowBytes;
using q4test::ItemBody;
using q4test::ItemBytes;

// A working folder with data\ and the log open.
struct PaletteFolder {
  q4test::RecordTestEnv env;
  // create_directory only reports false when data already exists, so building several folders in a
  // row does not fail.
  PaletteFolder() { std::filesystem::create_directory("data"); }
  // LoadCommonPalette reads this same path; deleting it in BadFilesLoseNothing makes the load
  // fail.
  void Write(const std::string& bytes) { q4test::WriteFile("data/CommonPalette.cplt4", bytes); }
  std::string Read() { return q4test::ReadFile("data/CommonPalette.cplt4"); }
};

// アイテムの取得 of the given palette (0 common, 1 stage) and item.
std::string TakeItemCmd(bool item, int32_t palette, int32_t index) {
  // The vector is sized from kind 25's entry, even for item commands, and zero-filled so every
  // parameter slot is present in the bytes.
  std::vector<int32_t> params(size_t(g_FlowCmdKinds[25].nParams), 0);
  params[0] = palette;
  params[1] = index;
  // The flag chooses the table: kind 10 among item commands, kind 25 among flow commands, both
  // filled with the same palette and index pair.
  return CmdBody(833, CmdBytes{.itemCmd = uint8_t(item), .kind = uint8_t(item ? 10 : 25), .params = params});
}

// The file both ways: entry 0 of each list comes back as the default entry
// whatever the file held (its position and lists kept), the others as
// stored; saving writes the expected bytes.
TEST(stage_CommonPalette, FileBothWays) {
  PaletteFolder folder;
  q4test::FakeFlowProject project;
  q4test::CommonPaletteScope scope(1, 1, 1);
  // One condition is shared so the junk block and the expected saved block carry identical
  // condition bytes.
  const std::string cond = CondBody(833, CondBytes{.c1 = 1, .c2 = 9});

  // Entry 0 of each list is filled with junk so the test can tell which stored values the load
  // resets and which it keeps.
  BlockBytes junkBlock;
  junkBlock.str = "ゴミ";
  junkBlock.b5 = 9;
  junkBlock.b12 = 2;
  junkBlock.x = 4;
  junkBlock.y = 5;
  // An all-ones mask of eleven bytes is read back as eleven zeros (checked below).
  junkBlock.mask.assign(11, 1);
  junkBlock.conds = {cond};
  BlockBytes floor;
  floor.str = "床";
  floor.b5 = 3;
  floor.b16 = 1;
  floor.b17 = 1;
  floor.x = 7;

  CharaBytes junkChara;
  junkChara.c13 = 5;
  junkChara.c39 = 99;
  junkChara.placeValue = 77;
  junkChara.flows = {FlowBody(833, FlowBytes{.trigger = 1})};
  CharaBytes enemy;
  enemy.str = "敵";
  enemy.c13 = 2;
  enemy.placeValue = 3;
  enemy.flows = {FlowBody(833, FlowBytes{.trigger = 2, .cmds = {TakeItemCmd(false, 0, 1)}})};

  ItemBytes junkItem;
  junkItem.str = "z";
  junkItem.i16 = 5;
  ItemBytes coin;
  coin.str = "コイン";
  coin.i7 = 4;
  coin.i16 = 2;
  coin.cmds = {TakeItemCmd(true, 0, 1)};

  // Each list holds the junk entry first and a real entry second, all written with version 833.
  folder.Write(CommonPaletteFile(833, {BlockBody(junkBlock), BlockBody(floor)},
                                 {CharaBody(833, junkChara), CharaBody(833, enemy)},
                                 {ItemBody(junkItem), ItemBody(coin)}));
  ASSERT_TRUE(LoadCommonPalette());
  ASSERT_EQ(g_CommonPalette.vBlock.size(), 2u);
  ASSERT_EQ(g_CommonPalette.vChara.size(), 2u);
  ASSERT_EQ(g_CommonPalette.vItem.size(), 2u);
  cBlock freshBlock;
  cCharaDef freshChara;
  cItem freshItem;
  // An empty ChangedFields means every stored field equals a freshly constructed block; the
  // string, mask and lists are checked on their own below.
  EXPECT_TRUE(q4test::ChangedFields(g_CommonPalette.vBlock[0], freshBlock).empty());
  EXPECT_EQ(g_CommonPalette.vBlock[0].m_str, "");
  EXPECT_EQ(g_CommonPalette.vBlock[0].m_vMask, std::vector<uint8_t>(11, 0));
  EXPECT_EQ(g_CommonPalette.vBlock[0].m_vCond.size(), 1u);
  // The position survives: x stays 4 although the other stored fields were reset.
  EXPECT_EQ(g_CommonPalette.vBlock[0].m_x, 4);
  EXPECT_TRUE(q4test::ChangedFields(g_CommonPalette.vChara[0], freshChara).empty());
  // The place value 77 is reset to 0, while the one flow is kept.
  EXPECT_EQ(g_CommonPalette.vChara[0].m_nPlaceValue, 0);
  EXPECT_EQ(g_CommonPalette.vChara[0].m_vFlow.size(), 1u);
  EXPECT_TRUE(q4test::ChangedFields(g_CommonPalette.vItem[0], freshItem).empty());
  EXPECT_EQ(g_CommonPalette.vBlock[1].m_str, "床");
  EXPECT_EQ(g_CommonPalette.vBlock[1].b17, 1);
  EXPECT_EQ(g_CommonPalette.vChara[1].c13, 2);
  EXPECT_EQ(g_CommonPalette.vChara[1].m_nPlaceValue, 3);
  EXPECT_EQ(g_CommonPalette.vItem[1].m_str, "コイン");
  EXPECT_EQ(g_CommonPalette.vItem[1].i16, 2);

  ASSERT_TRUE(g_CommonPalette.SaveFile(kCommonPalettePath));
  BlockBytes defaultBlock;  // a block without a picture is saved not hitting
  // The junk b12 of 2 is expected back as 0, because the default entry has no picture.
  defaultBlock.b12 = 0;
  defaultBlock.x = 4;
  defaultBlock.y = 5;
  defaultBlock.conds = {cond};
  CharaBytes defaultChara;
  // The junk character's flow list is kept, so the expected default character carries it
  // unchanged.
  defaultChara.flows = junkChara.flows;
  const std::string want = CommonPaletteFile(833, {BlockBody(defaultBlock), BlockBody(floor)},
                                             {CharaBody(833, defaultChara), CharaBody(833, enemy)},
                                             {ItemBody(ItemBytes{}), ItemBody(coin)});
  EXPECT_EQ(q4test::Hex(folder.Read()), q4test::Hex(want));
}

// The smallest file: three empty lists. Lists stored with fewer than two
// entries are filled up to two by the save's validation.
TEST(stage_CommonPalette, ShortListsFilledOnSave) {
  PaletteFolder folder;
  q4test::CommonPaletteScope scope(1, 1, 1);
  const std::string empty = CommonPaletteFile(833, {}, {}, {});
  // 41 03 00 00 is 833 as a little-endian int32; the twenty zero bytes that follow hold only
  // zeros.
  EXPECT_EQ(q4test::Hex(empty), "41 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  folder.Write(empty);
  ASSERT_TRUE(LoadCommonPalette());
  // Loading keeps an empty list empty; only the save's validation fills lists up to two entries.
  EXPECT_TRUE(g_CommonPalette.vBlock.empty());

  BlockBytes junk;
  junk.b5 = 8;
  // One block, no characters and one item: every list is below two entries.
  folder.Write(CommonPaletteFile(833, {BlockBody(junk)}, {}, {ItemBody(ItemBytes{.i16 = 0})}));
  ASSERT_TRUE(LoadCommonPalette());
  ASSERT_TRUE(g_CommonPalette.SaveFile(kCommonPalettePath));
  BlockBytes saved;  // default, without a picture, so not hitting
  saved.b12 = 0;
  // Each list is saved as two default entries, whatever single entry was stored.
  const std::string want = CommonPaletteFile(833, {BlockBody(saved), BlockBody(saved)},
                                             {CharaBody(833, {}), CharaBody(833, {})},
                                             {ItemBody({}), ItemBody({})});
  EXPECT_EQ(q4test::Hex(folder.Read()), q4test::Hex(want));
}

// A file that cannot be used leaves the palette as it was.
TEST(stage_CommonPalette, BadFilesLoseNothing) {
  PaletteFolder folder;
  // Three characters give index 2 somewhere to hold a marker string that every failed load must
  // leave in place.
  q4test::CommonPaletteScope scope(1, 3, 1);
  g_CommonPalette.vChara[2].m_str = "残る";
  // One default block, so trimming three bytes off the end cuts a record in the middle.
  const std::string good = CommonPaletteFile(833, {BlockBody({})}, {}, {});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"newer version", CommonPaletteFile(834, {}, {}, {})},
      {"negative version", CommonPaletteFile(-1, {}, {}, {})},
      {"three bytes", std::string("\x41\x03\x00", 3)},
      {"cut short", good.substr(0, good.size() - 3)},
      {"huge block count", q4test::RecordFile(833, q4test::RecordBytes().I32(0).I32(0).I32(0x7FFFFFFF))},
      {"negative item count",
       q4test::RecordFile(833, q4test::RecordBytes().I32(0).I32(0).I32(0).I32(0).I32(-2))},
      {"a field in a record of none", q4test::RecordFile(833, q4test::RecordBytes().I32(1).I32(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write(c.bytes);
    // Each bad file must fail the load without touching the list sizes or the marker.
    EXPECT_FALSE(LoadCommonPalette());
    ASSERT_EQ(g_CommonPalette.vChara.size(), 3u);
    EXPECT_EQ(g_CommonPalette.vChara[2].m_str, "残る");
  }
  // A missing file fails too, and the palette stays as it was.
  std::filesystem::remove("data/CommonPalette.cplt4");
  EXPECT_FALSE(LoadCommonPalette());
  EXPECT_EQ(g_CommonPalette.vChara.size(), 3u);
}

// Validation checks every entry's references: parents and a block's item
// against the common palette itself (kind 1) and the current stage palette
// (kind 2), and the palette references of the commands.
TEST(stage_CommonPalette, ValidateChecksReferences) {
  q4test::FakeFlowProject project;
  // The stage palette holds 2 blocks, 2 characters and 3 items; kind 2 references are checked
  // against these counts.
  q4test::StagePalette stage(2, 2, 3);
  cCommonPalette palette;
  palette.vBlock.resize(3);
  palette.vChara.resize(2);
  palette.vItem.resize(2);
  palette.vBlock[1].b5 = 1;
  palette.vBlock[1].b16 = 1;
  palette.vBlock[1].b17 = 2;  // the common palette holds two items
  palette.vBlock[2].b5 = 1;
  palette.vBlock[2].b16 = 2;
  palette.vBlock[2].b17 = 2;  // the stage palette holds three
  palette.vBlock[2].m_nParentKind = 1;
  // Index 3 is past this palette's three blocks, so validation clears the kind to 0 (checked
  // below).
  palette.vBlock[2].m_nParentIndex = 3;
  palette.vChara[1].m_nParentKind = 2;
  // Stage character 1 exists among two, so this parent is kept at first.
  palette.vChara[1].m_nParentIndex = 1;
  palette.vChara[1].m_vFlow.resize(1);
  palette.vChara[1].m_vFlow[0].m_nTrigger = 1;
  cFlowCmd take;
  take.m_nKind = 25;
  // Expected back as {0, 1}: an out-of-range item index in a command becomes 1 while the palette
  // kind stays.
  take.m_vParam = {0, 2};  // common item 2: outside
  palette.vChara[1].m_vFlow[0].m_vCmd = {take, take};
  palette.vChara[1].m_vFlow[0].m_vCmd[1].m_vParam = {1, 2};  // stage item 2: inside
  cFlowCmd takeItem;
  takeItem.m_bItemCmd = 1;
  takeItem.m_nKind = 10;
  takeItem.m_vParam = {1, 3};  // stage item 3: outside
  palette.vItem[1].m_vItemCmd = {takeItem};

  // Kind 1 references are measured against this local palette, not g_CommonPalette.
  palette.Validate();
  EXPECT_EQ(palette.vBlock[1].b16, 0);
  EXPECT_EQ(palette.vBlock[1].b17, 0);
  EXPECT_EQ(palette.vBlock[2].b16, 2);
  EXPECT_EQ(palette.vBlock[2].b17, 2);
  EXPECT_EQ(palette.vBlock[2].m_nParentKind, 0);
  EXPECT_EQ(palette.vChara[1].m_nParentKind, 2);
  EXPECT_EQ(palette.vChara[1].m_vFlow[0].m_vCmd[0].m_vParam, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(palette.vChara[1].m_vFlow[0].m_vCmd[1].m_vParam, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(palette.vItem[1].m_vItemCmd[0].m_vParam, (std::vector<int32_t>{1, 1}));

  // With a smaller stage palette the character's stage parent goes.
  q4test::StagePalette smaller(1, 1, 1);
  palette.Validate();
  EXPECT_EQ(palette.vChara[1].m_nParentKind, 0);
  EXPECT_EQ(palette.vChara[1].m_nParentIndex, 0);
}

// Copies of the palette are deep.
TEST(stage_CommonPalette, CopiesAreIndependent) {
  // A freshly built palette already holds one entry per list, so index 0 is valid without
  // resizing.
  cCommonPalette a;
  a.vChara[0].m_vFlow.resize(1);
  a.vItem[0].m_str = "a";
  cCommonPalette b = a;
  b.vChara[0].m_vFlow[0].m_nTrigger = 3;
  b.vItem[0].m_str = "b";
  b.vBlock.resize(4);
  // Changes to the copy's flows, strings and list size must leave the original untouched.
  EXPECT_EQ(a.vChara[0].m_vFlow[0].m_nTrigger, 0);
  EXPECT_EQ(a.vItem[0].m_str, "a");
  EXPECT_EQ(a.vBlock.size(), 1u);
}

}  // namespace
