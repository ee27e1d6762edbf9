#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_test_project.h"
#include "stage/palette_test_util.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

namespace {

using q4test::BackLayerBody;
using q4test::BackLayerBytes;
using q4test::BlockBody;
using q4test::BlockBytes;
using q4test::CharaBody;
using q4test::FakeFlowProject;
using q4test::HeroChara;
using q4test::Hex;
using q4test::ItemBody;
using q4test::NameRecordBody;
using q4test::ReadBody;
using q4test::RecordTestEnv;
using q4test::StageFieldCount;
using q4test::StageFieldIsDouble;
using q4test::StageFieldSince;
using q4test::StageFileBytes;

struct StageRead {
  bool opened = false;
  bool damaged = true;
  size_t remaining = 0;
};

StageRead ReadStage(cStage& stage, const std::string& bytes) {
  cDataFile* file = OpenDataBytesRead(bytes, "test.stg4_833");
  if (!file) return {};
  stage.Load(file);
  StageRead r{true, file->Damaged(), file->Remaining()};
  CloseDataFile(file);
  return r;
}

// Stage field k (1..98) by its place in the current registration.
double Field(cStage& stage, int k) {
  stage.Register(g_DataVersion);
  const FieldEntry& e = stage.m_vField.at(size_t(k - 1));
  if (e.width == 8) return *static_cast<double*>(e.pointer);
  return *static_cast<int32_t*>(e.pointer);
}

// A distinct value for every field, so that a field read into its
// neighbour's place shows.
StageFileBytes DistinctFields(int32_t version) {
  StageFileBytes f(version);
  for (int k = 1; k <= 98; ++k) f.stage.f[k] = StageFieldIsDouble(k) ? k + 0.5 : 1000 + k;
  f.stage.f[1] = 400, f.stage.f[4] = 300;  // room for the scroll ranges
  f.stage.f[22] = 10;                      // a hit-check level
  f.stage.f[24] = 0;                       // the music inside its list
  return f;
}

// The fields that validation derives or bounds, and those older files get
// from the upgrades, are left to their own tests.
bool KeptAsStored(int k, int32_t version) {
  if (k == 9 || k == 10 || k == 11 || k == 12 || (k >= 87 && k <= 93)) return false;
  if (version < 155 && (k == 42 || k == 43 || k == 66 || k == 67 || k == 50 || k == 51 || k == 72 || k == 73))
    return false;
  return true;
}

// Every field lands in its own member at every version where the layout
// changes, and nothing of the file is left over; fields an older file lacks
// keep the new stage's values or get the upgrade's.
TEST(stage_StageFile, FieldsByVersion) {
  RecordTestEnv env;
  const struct {
    int32_t version;
    int32_t entries;
  } cases[] = {{154, 71}, {155, 79}, {165, 79}, {166, 80}, {182, 80}, {183, 81}, {184, 82},
               {198, 82}, {199, 83}, {200, 97}, {224, 97}, {225, 98}, {833, 98}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(StageFieldCount(c.version), c.entries);
    const StageFileBytes f = DistinctFields(c.version);
    const std::string bytes = f.Bytes();
    int32_t stored;
    std::memcpy(&stored, bytes.data() + 4, 4);
    ASSERT_EQ(stored, c.entries);
    cStage stage;
    StageRead r = ReadStage(stage, bytes);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    for (int k = 1; k <= 98; ++k) {
      if (c.version < StageFieldSince(k) || !KeptAsStored(k, c.version)) continue;
      EXPECT_EQ(Field(stage, k), f.stage.f[k]) << "field " << k;
    }
  }
}

// A version-154 file: the fields added later take the values the upgrades
// give, the integer list becomes five long with its last two 0, and the name
// records are filled up to 1000.
TEST(stage_StageFile, UpgradeOf154) {
  RecordTestEnv env;
  StageFileBytes f = DistinctFields(154);
  f.flags = {7, 8, 9};
  f.nameRecords = {NameRecordBody("a"), NameRecordBody("b"), NameRecordBody("c")};
  cStage stage;
  StageRead r = ReadStage(stage, f.Bytes());
  ASSERT_FALSE(r.damaged);
  EXPECT_EQ(stage.s42, 1040);
  EXPECT_EQ(stage.s43, 1041);
  EXPECT_EQ(stage.s66, 1064);
  EXPECT_EQ(stage.s67, 1065);
  for (int32_t v : {stage.s50, stage.s51, stage.s72, stage.s73, stage.s31, stage.s26, stage.s33})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(stage.s25, 1);
  EXPECT_EQ(stage.s30, 1);
  const int32_t sizes[] = {stage.s36, stage.s37, stage.s38, stage.s39, stage.s48, stage.s49, stage.s52,
                           stage.s56, stage.s60, stage.s61, stage.s62, stage.s63, stage.s70, stage.s71};
  const int32_t expected[] = {16, 24, 16, 16, 1, 0, 0, 5, 16, 30, 16, 30, 1, 1};
  for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(sizes[i], expected[i]) << i;
  EXPECT_EQ(stage.vStageFlags, (std::vector<int32_t>{7, 8, 9, 0, 0}));
  ASSERT_EQ(stage.vNameRecord.size(), 1000u);
  EXPECT_EQ(stage.vNameRecord[0].m_str, "a");
  EXPECT_EQ(stage.vNameRecord[2].m_str, "c");
  EXPECT_EQ(stage.vNameRecord[3].m_str, "");
  EXPECT_EQ(stage.vNameRecord[999].m_str, "");
}

// Between the thresholds: 180 cuts a long integer list to five and zeroes the
// last two; 181 keeps the list as stored; 753 fills the name records, 754
// keeps their count.
TEST(stage_StageFile, ListUpgradeThresholds) {
  RecordTestEnv env;
  const struct {
    int32_t version;
    std::vector<int32_t> flags;
    size_t names;
  } cases[] = {{180, {1, 2, 3, 0, 0}, 1000},
               {181, {1, 2, 3, 4, 5, 6}, 1000},
               {753, {1, 2, 3, 4, 5, 6}, 1000},
               {754, {1, 2, 3, 4, 5, 6}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    StageFileBytes f(c.version);
    f.flags = {1, 2, 3, 4, 5, 6};
    f.nameRecords = {NameRecordBody("x"), NameRecordBody("y")};
    cStage stage;
    ASSERT_FALSE(ReadStage(stage, f.Bytes()).damaged);
    EXPECT_EQ(stage.vStageFlags, c.flags);
    EXPECT_EQ(stage.vNameRecord.size(), c.names);
  }
}

// The end marker: absent before 173 (nothing more is read), read but not
// compared at 173, and part of every later file.
TEST(stage_StageFile, EndMarkerRead) {
  RecordTestEnv env;
  const struct {
    int32_t version;
    std::optional<uint32_t> marker;
    bool extra;  // four more bytes after the file
    bool damaged;
    size_t remaining;
  } cases[] = {
      {172, std::nullopt, false, false, 0},  // no marker: loads, nothing read past the lists
      {172, std::nullopt, true, false, 4},   // four bytes after the lists are not read
      {173, 123456789u, false, false, 0},
      {173, 0u, false, false, 0},            // read, not compared
      {174, 123456789u, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    StageFileBytes f(c.version);
    f.marker = c.marker;
    std::string bytes = f.Bytes();
    if (c.extra) bytes += std::string(4, '\x15');
    cStage stage;
    StageRead r = ReadStage(stage, bytes);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_EQ(r.remaining, c.remaining);
  }
  // A 173 file cut before its marker ends early.
  StageFileBytes f(173);
  std::string bytes = f.Bytes();
  bytes.resize(bytes.size() - 4);
  cStage stage;
  EXPECT_TRUE(ReadStage(stage, bytes).damaged);
}

// A v833 stage with every kind of content reads to the stored values and is
// written back to exactly the same bytes.
TEST(stage_StageFile, Save833Bytes) {
  RecordTestEnv env;
  StageFileBytes f;
  f.stage.str = "stage one";
  f.stage.f[1] = 120, f.stage.f[4] = 40, f.stage.f[9] = 7, f.stage.f[13] = 50, f.stage.f[24] = 2;
  f.stage.f[19] = 15, f.stage.f[98] = 4;
  f.flags = {1, 0, 1, 0, 1};
  f.intSets[1] = {5, 6, 7, 8, 9, 10, 11, 12};
  BlockBytes wall = q4test::Pictureless();
  wall.b5 = 3, wall.b12 = 1, wall.x = 4, wall.y = 9;
  f.paletteBlocks.push_back(BlockBody(wall));
  f.placedBlocks = {{BlockBody(wall)}};
  q4test::CharaBytes hero = HeroChara();
  hero.x = 2, hero.y = 11, hero.placeValue = 77, hero.str = "hero";
  f.placedCharas = {{CharaBody(833, {})}, {CharaBody(833, hero)}};
  q4test::ItemBytes coin;
  coin.i7 = 5, coin.x = 6;
  f.placedItems = {{ItemBody(coin)}};
  BackLayerBytes layer;
  layer.str = "bmp\\back.bmp", layer.l9 = 1.5;
  f.backLayers.push_back(BackLayerBody(833, layer));
  f.nameRecords = {NameRecordBody("name")};
  const std::string bytes = f.Bytes();

  FakeFlowProject project;
  cStage stage;
  ASSERT_FALSE(ReadStage(stage, bytes).damaged);
  EXPECT_EQ(stage.m_str, "stage one");
  EXPECT_EQ(stage.nWidth, 120);
  EXPECT_EQ(stage.nHeight, 40);
  EXPECT_EQ(stage.nFps, 50);
  EXPECT_EQ(stage.nBgm, 2);
  EXPECT_EQ(stage.s19, 15);
  EXPECT_EQ(stage.s98, 4);
  EXPECT_EQ(stage.s45, 8);
  EXPECT_EQ(stage.s65, 24);
  EXPECT_EQ(stage.s67, 16);
  EXPECT_EQ(stage.s83, 16);
  EXPECT_EQ(stage.aIntSet[1].m_nValue[7], 12);
  EXPECT_EQ(stage.aIntSet[4].m_nValue[4], 10);
  ASSERT_EQ(stage.vPaletteBlock.size(), 3u);
  EXPECT_EQ(stage.vPaletteBlock[2].b5, 3);
  ASSERT_EQ(stage.vPlacedChara.size(), 2u);
  EXPECT_EQ(stage.vPlacedChara[1].m_nPlaceValue, 77);
  EXPECT_EQ(stage.FindHero(), 1);
  ASSERT_EQ(stage.vPlacedItem.size(), 1u);
  EXPECT_EQ(stage.vPlacedItem[0].i7, 5);
  ASSERT_EQ(stage.vBackLayer.size(), 2u);
  EXPECT_EQ(stage.vBackLayer[1].m_str, "bmp\\back.bmp");
  EXPECT_EQ(stage.vBackLayer[1].l9, 1.5);
  ASSERT_EQ(stage.vNameRecord.size(), 1u);

  ASSERT_TRUE(stage.SaveFile("saved.stg4_833"));
  const std::string saved = q4test::ReadFile("saved.stg4_833");
  EXPECT_EQ(saved.size(), bytes.size());
  EXPECT_EQ(Hex(saved), Hex(bytes));
}

// The replay form writes the stage's fields, palette and placed lists with the
// integer list, integer sets, back layers and name records of another stage.
TEST(stage_StageFile, SaveForReplayTakesStateParts) {
  RecordTestEnv env;
  StageFileBytes played;
  played.stage.f[1] = 50, played.stage.f[4] = 15;
  played.placedCharas = {{CharaBody(833, HeroChara())}};
  StageFileBytes stored = played;
  stored.flags = {0, 0, 1, 1, 0};
  stored.intSets[0] = {9, 9, 9, 9, 9, 9, 9, 9};
  stored.backLayers.push_back(BackLayerBody(833, {}));
  stored.nameRecords = {NameRecordBody("kept")};
  // The state's own fields and lists are not written.
  StageFileBytes state = stored;
  state.stage.f[1] = 999;
  state.placedCharas.clear();

  cStage stage, stateStage;
  ASSERT_FALSE(ReadStage(stage, played.Bytes()).damaged);
  ASSERT_FALSE(ReadStage(stateStage, state.Bytes()).damaged);
  cDataFile* file = OpenDataFileWrite("replay.bin");
  ASSERT_NE(file, nullptr);
  stage.SaveForReplay(file, stateStage);
  ASSERT_TRUE(CloseDataFile(file));
  EXPECT_EQ(Hex(q4test::ReadFile("replay.bin")), Hex(stored.Bytes()));
}

// A placed element's leading int32 is thrown away whatever it holds, and a
// placed element inheriting from the stage palette takes the values read for
// that entry, while a palette entry inheriting from a later entry sees that
// entry's defaults: the reading stage's own palette, not the global stage's.
TEST(stage_StageFile, PlacedElementsAndStagePalette) {
  RecordTestEnv env;
  StageFileBytes f;
  BlockBytes parent = q4test::Pictureless();
  parent.b5 = 9, parent.b6 = 1, parent.b7 = 4, parent.b12 = 1;
  BlockBytes early;  // palette entry 1: inherits group 2 from entry 2
  early.b1 = 2, early.b2 = 2, early.b5 = 1;
  early.mask[2] = 1;
  f.paletteBlocks = {BlockBody(q4test::Pictureless()), BlockBody(early), BlockBody(parent)};
  BlockBytes placed;
  placed.b1 = 2, placed.b2 = 2, placed.b5 = 1;
  placed.mask[2] = 1;
  f.placedBlocks = {{BlockBody(placed), -12345}, {BlockBody(placed), 0x7FFFFFFF}};
  const q4test::StagePalette other(1, 1, 1);  // what the global references name meanwhile
  cStage stage;
  StageRead r = ReadStage(stage, f.Bytes());
  ASSERT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  ASSERT_EQ(stage.vPlacedBlock.size(), 2u);
  for (const cBlock& b : stage.vPlacedBlock) {
    EXPECT_EQ(b.b5, 9);
    EXPECT_EQ(b.b6, 1);
    EXPECT_EQ(b.b7, 4);
    EXPECT_EQ(b.m_nParentKind, 2);
  }
  EXPECT_EQ(stage.vPaletteBlock[1].b5, 0);  // entry 2's defaults
}

// A placed character's count of extra copies (c6) and its offsets (c7..c12)
// read from their places in the record: kept for a computer-controlled
// character, taken with group 6 from a stage palette entry, and 0 for a
// player-controlled one whatever it holds or inherits.
TEST(stage_StageFile, PlacedCopyCounts) {
  RecordTestEnv env;
  StageFileBytes f;
  q4test::CharaBytes parent;  // stage palette entry 2: four copies
  parent.c6 = 4;
  f.paletteCharas.push_back(CharaBody(833, parent));
  q4test::CharaBytes counted;
  counted.c6 = 3, counted.c7 = 16, counted.c8 = 64, counted.c9 = -8, counted.c10 = -32, counted.c11 = 1;
  q4test::CharaBytes hero = HeroChara();
  hero.c6 = 2;
  q4test::CharaBytes heir;  // group 6 from stage palette entry 2
  heir.c1 = 2, heir.c2 = 2;
  heir.mask[6] = 1;
  q4test::CharaBytes heroHeir = heir;
  heroHeir.c13 = 1, heroHeir.c26 = 0;
  q4test::CharaBytes none;
  none.c6 = -1;  // stored as 255
  f.placedCharas = {{CharaBody(833, counted)}, {CharaBody(833, hero)}, {CharaBody(833, heir)},
                    {CharaBody(833, heroHeir)}, {CharaBody(833, none)}};
  cStage stage;
  StageRead r = ReadStage(stage, f.Bytes());
  ASSERT_FALSE(r.damaged);
  EXPECT_EQ(r.remaining, 0u);
  ASSERT_EQ(stage.vPlacedChara.size(), 5u);
  const int8_t want[] = {3, 0, 4, 0, -1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stage.vPlacedChara[i].c6, want[i]) << "placed " << i;
  // Copy 3 of the first: 64 x 3 + 16 across and -32 x 3 - 8 down, the
  // horizontal one mirrored for a character facing right (direction 1).
  const cCharaDef& first = stage.vPlacedChara[0];
  EXPECT_EQ(first.GetMirroredOffsetX(3, 0), 208.0);
  EXPECT_EQ(first.GetMirroredOffsetX(3, 1), -208.0);
  EXPECT_EQ(first.GetMirroredOffsetY(3, 1), -104.0);
  // Written back, the counts read again as they were.
  ASSERT_TRUE(stage.SaveFile("copies.stg4_833"));
  cStage copy;
  ASSERT_FALSE(ReadStage(copy, q4test::ReadFile("copies.stg4_833")).damaged);
  ASSERT_EQ(copy.vPlacedChara.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(copy.vPlacedChara[i].c6, want[i]) << "written " << i;
}

// Validation: upper bounds of the scroll ranges only, the music inside the
// Bgm list (compared unsigned), palette lists of at least two entries.
TEST(stage_StageFile, Validate) {
  RecordTestEnv env;
  FakeFlowProject project(4);
  const struct {
    int32_t width, height, s9, s10, s11, s12, bgm;
    int32_t e9, e10, e11, e12, eBgm;
  } cases[] = {
      {100, 30, 500, 500, 500, 500, 4, 80, 99, 15, 29, 0},
      {100, 30, -5, -5, -5, -5, -1, -5, -5, -5, -5, 0},
      {100, 30, 80, 99, 15, 29, 3, 80, 99, 15, 29, 3},
      {10, 10, 0, 5, 0, 5, 0, -10, 5, -5, 5, 0},
  };
  for (const auto& c : cases) {
    cStage stage;
    stage.nWidth = c.width, stage.nHeight = c.height;
    stage.s9 = c.s9, stage.s10 = c.s10, stage.s11 = c.s11, stage.s12 = c.s12, stage.nBgm = c.bgm;
    stage.vPaletteChara.clear();
    stage.vPaletteItem.resize(5);
    stage.Validate();
    EXPECT_EQ(stage.s9, c.e9);
    EXPECT_EQ(stage.s10, c.e10);
    EXPECT_EQ(stage.s11, c.e11);
    EXPECT_EQ(stage.s12, c.e12);
    EXPECT_EQ(stage.nBgm, c.eBgm);
    EXPECT_EQ(stage.vPaletteBlock.size(), 2u);
    EXPECT_EQ(stage.vPaletteChara.size(), 2u);
    EXPECT_EQ(stage.vPaletteItem.size(), 5u);
  }
  // Palette lists stored with no entry or one come back with two.
  StageFileBytes f;
  f.paletteBlocks.clear();
  f.paletteCharas.resize(1);
  cStage stage;
  ASSERT_FALSE(ReadStage(stage, f.Bytes()).damaged);
  EXPECT_EQ(stage.vPaletteBlock.size(), 2u);
  EXPECT_EQ(stage.vPaletteChara.size(), 2u);
}

// The stepping values of each hit-check level; levels outside 1..20 keep
// their stored number but step as 1 or 20.
TEST(stage_StageFile, HitCheckLevels) {
  const struct {
    int32_t level, n;
    double limit;
  } cases[] = {{1, 1, 6.0},  {10, 10, 60.0}, {11, 1, 60.0}, {19, 9, 60.0}, {20, 20, 120.0},
               {0, 1, 6.0},  {-7, 1, 6.0},   {21, 20, 120.0}, {1000000, 20, 120.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    cStage stage;
    stage.dGravity = 0.5;
    SetHitCheckLevel(stage, c.level);
    EXPECT_EQ(stage.nHitCheckLevel, c.level);
    EXPECT_EQ(stage.nSubSteps, c.n);
    EXPECT_EQ(stage.nSubSteps6, 6 * c.n);
    EXPECT_EQ(stage.s88, double(c.n));
    EXPECT_EQ(stage.s89, double(c.n * c.n));
    EXPECT_EQ(stage.dSpeedLimit, c.limit);
    EXPECT_EQ(stage.s92, c.limit / c.n);
    EXPECT_EQ(stage.s93, 8 * c.n);
    EXPECT_EQ(stage.dGravityStep, 0.5 / (c.n * c.n));
  }
  // Validation derives them for the stage it checks, whichever it is.
  cStage other;
  other.nHitCheckLevel = 3;
  other.Validate();
  EXPECT_EQ(other.nSubSteps, 3);
}

// A new stage, and Reset on a used one: the first palette entry and back
// layer are kept, the rest go.
TEST(stage_StageRecord, Reset) {
  cStage stage;
  EXPECT_EQ(stage.nFps, 60);
  EXPECT_EQ(stage.s15, 200);
  EXPECT_EQ(stage.dGravity, 0.4);
  EXPECT_EQ(stage.nHitCheckLevel, 10);
  EXPECT_EQ(stage.s33, 1);
  EXPECT_EQ(stage.s95, 30);
  EXPECT_EQ(stage.s97, 30);
  EXPECT_EQ(stage.s45, 8);
  EXPECT_EQ(stage.s84, 1);
  EXPECT_EQ(stage.vStageFlags, std::vector<int32_t>(5, 1));
  EXPECT_EQ(std::vector<int32_t>(stage.aIntSet[3].m_nValue, stage.aIntSet[3].m_nValue + 8),
            (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(stage.aIntSet[4].m_nValue, stage.aIntSet[4].m_nValue + 8),
            (std::vector<int32_t>{1, 1, 1, 1, 10, 10, 10, 10}));
  ASSERT_EQ(stage.vBackLayer.size(), 1u);
  EXPECT_EQ(stage.vBackLayer[0].l1, 0);  // cleared, not a new list layer
  EXPECT_EQ(stage.vBackLayer[0].l2, 1);
  EXPECT_EQ(stage.vBackLayer[0].l5, 0.0);

  stage.vPaletteBlock.resize(3);
  stage.vPaletteBlock[0].b3 = 5;
  stage.vBackLayer.resize(4);
  stage.vBackLayer[0].l3 = 77;
  stage.vPlacedItem.resize(2);
  stage.nFps = 30;
  stage.s36 = 1;
  stage.s53 = 9;
  stage.m_str = "x";
  stage.vStageFlags = {0, 0};
  stage.Reset();
  ASSERT_EQ(stage.vPaletteBlock.size(), 1u);
  EXPECT_EQ(stage.vPaletteBlock[0].b3, 5);
  ASSERT_EQ(stage.vBackLayer.size(), 1u);
  EXPECT_EQ(stage.vBackLayer[0].l3, 77);
  EXPECT_TRUE(stage.vPlacedItem.empty());
  EXPECT_EQ(stage.nFps, 60);
  EXPECT_EQ(stage.s36, 16);
  EXPECT_EQ(stage.s53, 0);
  EXPECT_EQ(stage.m_str, "");
  EXPECT_EQ(stage.vStageFlags, std::vector<int32_t>(5, 1));
}

// The integer set before 125 stores fields 1 and 5 to 8; 2 to 4 keep their values.
TEST(stage_StageRecord, IntSetLayouts) {
  RecordTestEnv env;
  for (int32_t version : {124, 125}) {
    SCOPED_TRACE(version);
    cStageIntSet set;
    set.Set(-1, -2, -3, -4, -5, -6, -7, -8);
    const std::string body = q4test::IntSetBody(version, {1, 2, 3, 4, 5, 6, 7, 8});
    auto r = ReadBody(set, version, body);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    const std::vector<int32_t> expected =
        version < 125 ? std::vector<int32_t>{1, -2, -3, -4, 5, 6, 7, 8} : std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::vector<int32_t>(set.m_nValue, set.m_nValue + 8), expected);
  }
}

// The back layer before 61 drops the two int32 where l5 and l6 are; at 61 two
// int32 stand before the string part in place of l9 and l10.
TEST(stage_StageRecord, BackLayerLayouts) {
  RecordTestEnv env;
  BackLayerBytes l;
  l.l1 = 7, l.l2 = 2, l.l3 = 3, l.l4 = 4, l.l5 = 5.5, l.l6 = 6.5, l.l7 = 7, l.l8 = 8, l.str = "s";
  l.l9 = 9.5, l.l10 = 10.5, l.old1 = 111, l.old2 = 222;
  const struct {
    int32_t version;
    int32_t l1;
    double l5, l6;
    int32_t l7;
    double l9;
  } cases[] = {{60, -1, -1.0, -1.0, -1, -1.0}, {61, -1, 5.5, 6.5, 7, -1.0}, {62, 7, 5.5, 6.5, 7, 9.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    cBackLayer layer;
    layer.l1 = -1, layer.l5 = -1, layer.l6 = -1, layer.l7 = -1, layer.l9 = -1;
    auto r = ReadBody(layer, c.version, BackLayerBody(c.version, l));
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(layer.l1, c.l1);
    EXPECT_EQ(layer.l2, 2);
    EXPECT_EQ(layer.l4, 4);
    EXPECT_EQ(layer.l5, c.l5);
    EXPECT_EQ(layer.l6, c.l6);
    EXPECT_EQ(layer.l7, c.l7);
    EXPECT_EQ(layer.m_str, "s");
    EXPECT_EQ(layer.l9, c.l9);
  }
  // New layers of a list start from the list layer's values.
  cStage stage;
  StageFileBytes f(60);
  f.backLayers = {BackLayerBody(60, l), BackLayerBody(60, l)};
  ASSERT_FALSE(ReadStage(stage, f.Bytes()).damaged);
  ASSERT_EQ(stage.vBackLayer.size(), 2u);
  EXPECT_EQ(stage.vBackLayer[1].l1, 1);
  EXPECT_EQ(stage.vBackLayer[1].l5, 0.2);
  EXPECT_EQ(stage.vBackLayer[1].l6, 0.1);
}

// Damaged files end the read as damaged without reading outside the file or
// allocating for counts the file cannot hold: every cut of a full file, and
// counts and lengths nobody wrote.
TEST(stage_StageFile, DamagedFilesRefused) {
  RecordTestEnv env;
  StageFileBytes f;
  f.stage.str = "name";
  f.placedCharas = {{CharaBody(833, HeroChara())}};
  f.placedBlocks = {{BlockBody({})}};
  f.backLayers.push_back(BackLayerBody(833, {}));
  f.nameRecords = {NameRecordBody("n")};
  const std::string whole = f.Bytes();
  for (size_t cut = 4; cut < whole.size(); ++cut) {
    cStage stage;
    StageRead r = ReadStage(stage, whole.substr(0, cut));
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.damaged) << "cut at " << cut;
  }

  // Offsets of the counts in a minimal file (no placed elements).
  StageFileBytes empty;
  const std::string base = empty.Bytes();
  const size_t flagsAt = 4 + 4 + 416 + 4 + 4;  // version, field count, fields, string count, ""
  auto withInt = [&](size_t at, int32_t v) {
    std::string b = base;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  int32_t flags = 0;
  std::memcpy(&flags, base.data() + flagsAt, 4);
  ASSERT_EQ(flags, 5);
  const size_t paletteAt = flagsAt + 4 + 5 * 4 + 5 * 40;
  const std::string hostile[] = {
      withInt(flagsAt, 0x7FFFFFFF), withInt(flagsAt, -1),  withInt(paletteAt, 0x7FFFFFFF),
      withInt(paletteAt, -3),       withInt(4, 0x7FFFFFFF), withInt(4 + 4 + 416 + 4, 0x7FFFFFF0),
  };
  for (const std::string& bytes : hostile) {
    cStage stage;
    StageRead r = ReadStage(stage, bytes);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.damaged);
  }
}

TEST(stage_StageRecord, FindHero) {
  cStage stage;
  EXPECT_EQ(stage.FindHero(), -1);
  stage.vPlacedChara.resize(4);
  stage.vPlacedChara[0].c26 = 0;  // the player's, but no graphic
  stage.vPlacedChara[1].c13 = 3;  // a graphic, controlled by the computer
  stage.vPlacedChara[2].c13 = 3;
  stage.vPlacedChara[2].c26 = 0;
  stage.vPlacedChara[3] = stage.vPlacedChara[2];
  EXPECT_EQ(stage.FindHero(), 2);
  EXPECT_TRUE(stage.HasHero());
}

}  // namespace
