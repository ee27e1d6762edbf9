// Stage set-up through the play scene's own SetStage, without drawing: the
// hero's status carried from one stage end to the next stage, the stage's
// tune kept on a retry, the map characters placed outside the stage, the
// extra copies of a placed character and of a summoned one, a summoned
// block kept off the hero or a character, the data version a replay plays
// back by, and what a game start leaves of the common variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/main_window.h"
#include "frame_steps_fake.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "project/system_data.h"
#include "runtime/block_map.h"
#include "runtime/flow_run.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/cmd_param_table.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/shot_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "flow_cmd_builders.h"
#include "record_bytes.h"
#include "stage/flow_record_bytes.h"
#include "stage/stage_record_bytes.h"
#include "play/story_bytes.h"
#include "play/story_test_env.h"
#include "project/system_data_bytes.h"
#include "stage/palette_test_util.h"
#include "test_util.h"

namespace {

constexpr int32_t kStatusOp2 = 23;

// "ステータスの操作2": the character's own switch `which` set to `value`.
cFlowCmd SetOwnSwitch(int32_t which, int32_t value) {
  return q4test::CommandWith(kStatusOp2, {{0, 0}, {1, which}, {2, value}});
}

cFlow FlowOf(int32_t trigger, std::vector<cFlowCmd> cmds) {
  cFlow f = MakeDefaultFlow();
  f.m_nTrigger = uint8_t(trigger);
  f.m_vCmd = std::move(cmds);
  return f;
}

cCharaDef Hero(int16_t x, int16_t y) {
  cCharaDef hero;
  hero.Reset();
  DefGraphic(hero) = 1;
  DefController(hero) = 0;
  hero.m_x = x;
  hero.m_y = y;
  return hero;
}

cCharaDef Walker(int16_t x, int16_t y) {
  cCharaDef walker;
  walker.Reset();
  DefGraphic(walker) = 2;
  DefController(walker) = 1;
  walker.m_x = x;
  walker.m_y = y;
  walker.m_nPlaceValue = -1;  // no carried item
  return walker;
}

// A stage of 20 x 15 blocks with a floor on row 13 and the hero at (2, 12).
void MakeStage(cStage& st) {
  st.Reset();
  st.nWidth = 20;
  st.nHeight = 15;
  st.s2 = 20 * 32;
  st.s3 = 15 * 32;
  st.nHitCheckLevel = 1;
  st.vPaletteChara = {cCharaDef(), Hero(2, 12)};
  st.vPlacedChara = {Hero(2, 12)};
  cBlock floor;
  floor.Reset();
  floor.b5 = 1;
  floor.b12 = 1;
  for (int16_t x = 0; x < 20; ++x) {
    floor.m_x = x;
    floor.m_y = 13;
    st.vPlacedBlock.push_back(floor);
  }
  st.vPaletteBlock = {cBlock(), floor};
}

class play_SetStage : public ::testing::Test {
 protected:
  void SetUp() override {
    g_SystemData.SetDefault();
    g_StoryData.Reset();
    MakeStage(g_StageOrg);
    g_Stage = g_StageOrg;
    g_HeroDef = g_StageOrg.vPlacedChara[0];
    g_bFreeStage = 1;
    g_SceneMgr.m_nStartMode = kStartFree;
    g_SceneMgr.m_nPlayMode = kPlayFree;
    BuildCmdParamTable();
    oldSteps_ = SetFrameSteps(&steps_);
  }
  void TearDown() override { SetFrameSteps(oldSteps_); }
  // A folder of its own, made the working folder; the game's globals put back.
  q4test::StoryTestEnv env_;
  q4test::FakeFrameSteps steps_;
  cFrameSteps* oldSteps_ = nullptr;
};

}  // namespace

// The first stage's start flows raise the hero's maximum HP to 25, set its HP
// to 17, its score on defeat to 500, its body-attack power to 7, make it
// invincible, flying, twice as big and its facing fixed; its stage end
// keeps the status, and the next stage's own hero (maximum HP 10) starts
// with what the system data carries: the score on defeat (index 8), not the
// body-attack power (index 18, off by default). A stage without the
// carry-over switch keeps its own, HP included.
TEST_F(play_SetStage, TheHerosStatusCarriesToTheNextStage) {
  StageCarryOver(g_StageOrg) = 1;
  g_HeroDef.m_vFlow = {FlowOf(kTrigStageStart, {q4test::SetOwnStatus(3, 25), q4test::SetOwnStatus(1, 17),
                                                q4test::SetOwnStatus(14, 500), q4test::SetOwnStatus(9, 7),
                                                SetOwnSwitch(4, 1), SetOwnSwitch(3, 1), SetOwnSwitch(5, 2),
                                                SetOwnSwitch(2, 1)})};
  cGameScene scene;
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  ASSERT_EQ(scene.m_bFailed, 0);
  cHero* hero = GetHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(DefMaxHP(hero->m_Def), 25);
  ASSERT_EQ(hero->m_nHP, 17);
  ASSERT_EQ(DefScore(hero->m_Def), 500);
  ASSERT_EQ(DefPower(hero->m_Def), 7);
  ASSERT_EQ(DefInvincible(hero->m_Def), 1);
  ASSERT_EQ(DefFlying(hero->m_Def), 1);
  ASSERT_EQ(DefGiant(hero->m_Def), 2);
  ASSERT_EQ(DefFixedFacing(hero->m_Def), 1);

  // The stage end of free play keeps the status and plays on.
  EXPECT_EQ(scene.NextStage(), kScenePlay);
  EXPECT_EQ(g_StoryData.m_bCarryOver, 1);
  ASSERT_EQ(g_StoryData.m_vHero.size(), 1u);
  EXPECT_EQ(DefMaxHP(g_StoryData.m_vHero[0].m_Def), 25);

  // The next stage, with a hero of its own as the stage loader gives it.
  MakeStage(g_StageOrg);
  StageCarryOver(g_StageOrg) = 1;
  g_HeroDef = g_StageOrg.vPlacedChara[0];
  ASSERT_EQ(DefMaxHP(g_HeroDef), 10);
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  hero = GetHero();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(DefMaxHP(hero->m_Def), 25);
  EXPECT_EQ(hero->m_nHP, 17);
  EXPECT_EQ(DefInvincible(hero->m_Def), 1);
  EXPECT_EQ(DefScore(hero->m_Def), 500);
  EXPECT_EQ(DefPower(hero->m_Def), 0);
  // Its form: flying, at twice the size.
  EXPECT_EQ(DefFlying(hero->m_Def), 1);
  EXPECT_EQ(DefGiant(hero->m_Def), 2);
  EXPECT_EQ(hero->m_nJudgeW, 2 * hero->m_nBaseJudgeW);
  // Its facing fixed, and still no copies.
  EXPECT_EQ(DefFixedFacing(hero->m_Def), 1);
  EXPECT_EQ(DefCopies(hero->m_Def), 0);

  // The saved hero is stored with the game state: a save file holds it.
  ASSERT_TRUE(g_StoryData.SaveFile("story.dat"));
  cStoryData loaded;
  ASSERT_TRUE(loaded.LoadFile("story.dat"));
  ASSERT_EQ(loaded.m_vHero.size(), 1u);
  EXPECT_EQ(DefMaxHP(loaded.m_vHero[0].m_Def), 25);
  EXPECT_EQ(DefInvincible(loaded.m_vHero[0].m_Def), 1);
  EXPECT_EQ(DefFixedFacing(loaded.m_vHero[0].m_Def), 1);
  EXPECT_EQ(loaded.m_vHero[0].m_nValue[0], 17);

  // Without the stage's switch nothing is taken over.
  StageCarryOver(g_StageOrg) = 0;
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  EXPECT_EQ(DefMaxHP(GetHero()->m_Def), 10);
  EXPECT_EQ(GetHero()->m_nHP, 10);

  // The HP carried without the maximum it was reached with is held within
  // the new hero's own maximum.
  g_SystemData.m_vCarryOver[1] = 0;
  StageCarryOver(g_StageOrg) = 1;
  g_Stage = g_StageOrg;
  scene.SetStage(0, 1);
  EXPECT_EQ(DefMaxHP(GetHero()->m_Def), 10);
  EXPECT_EQ(GetHero()->m_nHP, 10);
  EXPECT_EQ(DefInvincible(GetHero()->m_Def), 1);
}

// The look of a saved hero without a graphic number comes over with the
// number 1, so that the hero still shows.
TEST_F(play_SetStage, ACarriedLookWithoutAGraphicTakesTheFirst) {
  StageCarryOver(g_StageOrg) = 1;
  g_StoryData.m_bCarryOver = 1;
  g_StoryData.m_vCarryFlags.assign(25, 0);
  g_StoryData.m_vCarryFlags[0] = 1;
  DefGraphic(g_StoryData.m_vHero[0].m_Def) = 0;
  DefAnimeSet(g_StoryData.m_vHero[0].m_Def) = 0;
  DefGraphicKind(g_StoryData.m_vHero[0].m_Def) = SHEET_OWN_BITMAP;
  DefGraphic(g_HeroDef) = 7;
  cGameScene scene;
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  ASSERT_NE(GetHero(), nullptr);
  EXPECT_EQ(DefGraphic(GetHero()->m_Def), 1);
  EXPECT_EQ(DefGraphicKind(GetHero()->m_Def), SHEET_OWN_BITMAP);
}

namespace {

// Two stages in a row as free play plays them: the first stage's hero,
// whose faction (3), hit-box kind (2), body-attack power (7), score on
// defeat (500) and fixed facing (1) differ from those of the next stage's
// own hero, ends its stage; the next stage is set up carrying what the
// system data carries. The running hero of the next stage, and, for
// comparison, that of the same stage set up carrying nothing.
struct NextStageHeroes {
  cCharaDef carried, own;
};
NextStageHeroes PlayTwoStages() {
  NextStageHeroes out;
  MakeStage(g_StageOrg);
  StageCarryOver(g_StageOrg) = 1;
  cCharaDef& first = g_StageOrg.vPlacedChara[0];
  DefFaction(first) = 3;
  DefHitBoxKind(first) = 2;
  DefPower(first) = 7;
  DefScore(first) = 500;
  DefFixedFacing(first) = 1;
  g_HeroDef = first;
  g_StoryData.Reset();
  cGameScene scene;
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  EXPECT_EQ(scene.m_bFailed, 0);
  if (!GetHero()) return out;
  EXPECT_EQ(scene.NextStage(), kScenePlay);

  MakeStage(g_StageOrg);
  g_HeroDef = g_StageOrg.vPlacedChara[0];
  for (int32_t carries : {1, 0}) {
    StageCarryOver(g_StageOrg) = carries;
    g_Stage = g_StageOrg;
    scene.SetStage(0, 1);
    EXPECT_EQ(scene.m_bFailed, 0);
    if (GetHero()) (carries ? out.carried : out.own) = GetHero()->m_Def;
  }
  return out;
}

}  // namespace

// Indices 9, 15 and 18 carry the faction, the hit-box kind and the
// body-attack power: a game made before each of those fields existed has
// its switch list grown at that place (a 0 at 9, a 0 at 14 that a later
// insertion moves to 15, a 1 at 16 that two later ones move to 18). With
// one of them alone switched on, the next stage's hero takes that field of
// the hero that ended the stage and is its own hero in every other.
TEST_F(play_SetStage, TheFactionTheHitBoxKindAndThePowerEachCarryAlone) {
  struct Case {
    int32_t index;
    int field;  // the definition's field: c36, c42, c46
    int32_t (*value)(const cCharaDef&);
    int32_t want;
  } cases[] = {
      {9, 36, [](const cCharaDef& d) { return int32_t(DefFaction(d)); }, 3},
      {15, 42, [](const cCharaDef& d) { return int32_t(DefHitBoxKind(d)); }, 2},
      {18, 46, [](const cCharaDef& d) { return int32_t(DefPower(d)); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    g_SystemData.m_vCarryOver.assign(kCarryOverCount, 0);
    g_SystemData.m_vCarryOver[size_t(c.index)] = 1;
    NextStageHeroes heroes = PlayTwoStages();
    EXPECT_EQ(q4test::ChangedFields(heroes.carried, heroes.own), std::vector<int>{c.field});
    EXPECT_EQ(c.value(heroes.carried), c.want);
  }
}

// A game of data version 167 had 22 carry-over indices and switched them
// all on. Read and upgraded, its System.dat carries the body-attack power,
// whose switch the upgrade gives it switched on, and neither the faction
// nor the hit-box kind, which its heroes never had.
TEST_F(play_SetStage, AGameOf167CarriesThePowerButNotTheFactionOrTheHitBoxKind) {
  q4test::SysLists lists = q4test::DefaultSysLists();
  lists.carry.assign(22, 1);
  std::filesystem::create_directory("data");
  q4test::WriteFile("data/System.dat", q4test::SystemDatFile(167, q4test::DefaultSysValues(), "", lists));
  ASSERT_TRUE(LoadSystemData());
  NextStageHeroes heroes = PlayTwoStages();
  EXPECT_EQ(DefPower(heroes.carried), 7);
  EXPECT_EQ(DefFaction(heroes.carried), 0);
  EXPECT_EQ(DefHitBoxKind(heroes.carried), 0);
  EXPECT_EQ(DefPower(heroes.own), 0);
}

// Map characters placed outside the stage are dropped where they stand: the
// stage's far bound (its extent setting + 640 dots) does not pull them in.
TEST_F(play_SetStage, MapCharactersOutsideTheStageAreDropped) {
  struct Case {
    int16_t x, y;
    size_t kept;
  } cases[] = {
      {10, 12, 1}, {19, 12, 1}, {20, 12, 0}, {25, 12, 0}, {-1, 12, 0}, {10, 15, 0}, {10, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
    MakeStage(g_StageOrg);
    g_StageOrg.s2 = 0;  // the far bound at 640 dots, inside the block map
    g_StageOrg.s3 = 0;
    g_StageOrg.vPlacedChara.push_back(Walker(c.x, c.y));
    cGameScene scene;
    g_Stage = g_StageOrg;  // the stage as the loader gives it
    scene.SetStage(0, 1);
    EXPECT_EQ(g_CharaList.size(), c.kept);
  }
}

// A placed character with extra copies makes one character more per copy,
// copy k at the cell plus (step x k + base) dots on each axis, the
// horizontal or vertical offset negated when it is mirrored and the
// character starts facing right. The walker stands at column 5, row 10 with
// the stage's walking judge box (16 x 24, bottom aligned): its judge box at
// (15 x 32 + 8 + 0.5, 20 x 32 + 8) = (488.5, 648) before the offsets. Each
// is a character of its own: its own identity, flows and faction entry, and
// its start position moved with it; one that lands outside the stage (the
// object range runs from 10 x 32 = 320 to 30 x 32 = 960 dots across) is
// dropped.
TEST_F(play_SetStage, PlacedCopiesStandAtTheirSteps) {
  struct Pos {
    double left, top;
  };
  struct Case {
    const char* name;
    int8_t copies;
    int16_t c7, c8, c9, c10;
    int8_t c11, c12, facing;
    std::vector<Pos> want;
  } cases[] = {
      {"no copies, the base offsets", 0, 16, 64, -8, -32, 0, 0, 1, {{504.5, 640}}},
      {"a negative count makes none", -1, 0, 32, 0, 0, 0, 0, 1, {{488.5, 648}}},
      {"one copy a cell right", 1, 0, 32, 0, 0, 0, 0, 1, {{488.5, 648}, {520.5, 648}}},
      {"three copies", 3, 16, 64, -8, -32, 0, 0, 1,
       {{504.5, 640}, {568.5, 608}, {632.5, 576}, {696.5, 544}}},
      {"mirrored across, facing right; the last left of the stage", 3, 16, 64, -8, -32, 1, 0, 1,
       {{472.5, 640}, {408.5, 608}, {344.5, 576}}},
      {"mirrored both ways, facing left", 3, 16, 64, -8, -32, 1, 1, 0,
       {{504.5, 640}, {568.5, 608}, {632.5, 576}, {696.5, 544}}},
      {"mirrored down, facing right", 3, 16, 64, -8, -32, 0, 1, 1,
       {{504.5, 656}, {568.5, 688}, {632.5, 720}, {696.5, 752}}},
      {"the last right of the stage", 3, 0, 160, 0, 0, 0, 0, 1, {{488.5, 648}, {648.5, 648}, {808.5, 648}}},
  };
  // Every instance counts itself in common variable 1 and fixes its facing.
  const cFlowCmd count = q4test::CommandWith(22, {{0, 1}, {1, 0}, {2, 1}, {5, 1}, {6, 0}, {7, 1}});
  g_SystemData.m_bRule697 = 1;  // the start flows of every character, active or not
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeStage(g_StageOrg);
    cCharaDef walker = Walker(5, 10);
    DefCopies(walker) = c.copies;
    walker.c7 = c.c7, walker.c8 = c.c8, walker.c9 = c.c9, walker.c10 = c.c10;
    walker.c11 = c.c11, walker.c12 = c.c12;
    DefFacing(walker) = c.facing;
    walker.m_vFlow = {FlowOf(kTrigStageStart, {count, SetOwnSwitch(2, 1)})};
    g_StageOrg.vPlacedChara.push_back(walker);
    g_StoryData.m_vCommonVar.at(1) = 0;
    cGameScene scene;
    g_Stage = g_StageOrg;  // the stage as the loader gives it
    scene.SetStage(0, 1);
    ASSERT_EQ(scene.m_bFailed, 0);
    ASSERT_EQ(g_CharaList.size(), c.want.size());
    EXPECT_EQ(g_StoryData.m_vCommonVar.at(1), int32_t(c.want.size()));
    EXPECT_EQ(FactionCharas(0).size(), c.want.size() + 1);  // with the hero
    std::vector<int32_t> ids{GetHero()->m_nIdentity};
    size_t k = 0;
    for (const cStageChara& ch : g_CharaList) {
      SCOPED_TRACE(testing::Message() << "instance " << k);
      EXPECT_EQ(ch.m_rcJudge.left, c.want[k].left);
      EXPECT_EQ(ch.m_rcJudge.top, c.want[k].top);
      EXPECT_EQ(ch.m_dStartX, c.want[k].left);
      EXPECT_EQ(ch.m_dStartY, c.want[k].top);
      EXPECT_EQ(ch.m_vFlow.size(), 1u);
      EXPECT_EQ(DefFixedFacing(ch.m_Def), 1);
      EXPECT_EQ(DefCopies(ch.m_Def), c.copies);  // the switch leaves the count
      ids.push_back(ch.m_nIdentity);
      ++k;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  }
}

// A stage file holding a walker with two copies and a hero whose copy byte
// is set: the loader keeps the walker's count and clears the hero's, and the
// set-up makes three walkers, each two cells further (the step of -64 dots
// mirrored for a walker facing right), and one hero.
TEST_F(play_SetStage, CopiesFromAStageFile) {
  q4test::StageFileBytes f;
  f.stage.f[1] = 20, f.stage.f[4] = 15;
  q4test::CharaBytes hero = q4test::HeroChara();
  hero.x = 2, hero.y = 12, hero.c6 = 5;
  q4test::CharaBytes walker;
  walker.c13 = 2, walker.x = 5, walker.y = 10, walker.placeValue = -1;
  walker.c6 = 2, walker.c8 = -64, walker.c11 = 1;
  f.placedCharas = {{q4test::CharaBody(833, hero)}, {q4test::CharaBody(833, walker)}};
  q4test::WriteFile(env_.dir() / "data/stg4/copies.stg4_833", f.Bytes());
  ASSERT_EQ(LoadStageFile("data\\stg4\\copies.stg4_833", 0, &g_StageOrg, &g_HeroDef), 1);
  ASSERT_EQ(g_Stage.vPlacedChara.size(), 2u);
  EXPECT_EQ(DefCopies(g_Stage.vPlacedChara[0]), 0);
  EXPECT_EQ(DefCopies(g_HeroDef), 0);
  EXPECT_EQ(DefCopies(g_Stage.vPlacedChara[1]), 2);

  cGameScene scene;
  scene.SetStage(0, 1);
  ASSERT_EQ(scene.m_bFailed, 0);
  ASSERT_EQ(g_CharaVec.size(), 1u);
  std::vector<double> lefts;
  for (const cStageChara& c : g_CharaList) {
    lefts.push_back(c.m_rcJudge.left);
    EXPECT_EQ(c.m_rcJudge.top, 648);
  }
  EXPECT_EQ(lefts, (std::vector<double>{488.5, 552.5, 616.5}));
}

// A character's fixed facing as a stage file holds it reaches the running
// character. A walker stands on the floor facing right; its one flow, of the
// trigger "always", walks it to the left ("直線移動", direction 左, a dot a
// frame for a second). With the byte of its fixed facing 0 the walk turns it
// to face left; with the byte 1 it walks on facing right.
TEST_F(play_SetStage, AStageFilesFixedFacingReachesTheCharacter) {
  struct Case {
    const char* name;
    int8_t fixed;
    int32_t facing;
  } cases[] = {{"free", 0, 0}, {"fixed", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::StageFileBytes f;
    f.stage.f[1] = 20, f.stage.f[4] = 15;
    f.stage.f[2] = 20 * 32, f.stage.f[3] = 15 * 32;  // the playfield reaches the block map's far edge
    q4test::CharaBytes hero = q4test::HeroChara();
    hero.x = 2, hero.y = 12;
    q4test::CharaBytes walker;
    walker.c13 = 2, walker.x = 10, walker.y = 12, walker.placeValue = -1;
    walker.c52 = c.fixed;
    const std::string walk = q4test::CmdBody(
        833, q4test::CmdBytes{.kind = 2, .timeBase = 10, .move = q4test::EdMoveBody(833, {.m2 = 2})});
    walker.flows = {q4test::FlowBody(833, q4test::FlowBytes{.trigger = 0, .keyGap = 3, .cmds = {walk}})};
    f.placedCharas = {{q4test::CharaBody(833, hero)}, {q4test::CharaBody(833, walker)}};
    for (int16_t x = 0; x < 20; ++x) {
      q4test::BlockBytes floor;
      floor.b5 = 1, floor.b12 = 1, floor.x = x, floor.y = 13;
      f.placedBlocks.push_back({q4test::BlockBody(floor)});
    }
    q4test::WriteFile(env_.dir() / "data/stg4/facing.stg4_833", f.Bytes());
    ASSERT_EQ(LoadStageFile("data\\stg4\\facing.stg4_833", 0, &g_StageOrg, &g_HeroDef), 1);
    ASSERT_EQ(g_Stage.vPlacedChara.size(), 2u);
    EXPECT_EQ(DefFixedFacing(g_Stage.vPlacedChara[1]), c.fixed);

    cGameScene scene;
    g_pGameScene = &scene;
    scene.SetStage(0, 1);
    ASSERT_EQ(scene.m_bFailed, 0);
    ASSERT_EQ(g_CharaList.size(), 1u);
    const cStageChara& w = g_CharaList.front();
    EXPECT_EQ(DefFixedFacing(w.m_Def), c.fixed);
    ASSERT_EQ(w.m_nFacing, 1);
    const double start = w.m_rcJudge.left;
    scene.m_nPhase = kPhasePlay;
    for (int frame = 0; frame < 20; ++frame) scene.PlayPhase();
    EXPECT_LT(w.m_rcJudge.left, start - 10);  // it walked
    EXPECT_EQ(w.m_nFacing, c.facing);
    g_pGameScene = nullptr;
  }
}

// "ブロック召喚" run by a character's flow places a block in front of it,
// on the cell of the hero or of another character: the command's switch for
// that kind of object keeps the block off (the cell stays as it was), the
// other switch does not, and the Z order that a shot record may hold keeps
// nothing off.
TEST_F(play_SetStage, ASummonedBlockKeptOffTheHeroOrACharacter) {
  struct Case {
    const char* name;
    bool heroOnCell;  // else a character stands there and the hero away
    uint8_t refuseHero, refuseCharas, zOrder;
    bool placed;
  } cases[] = {
      {"kept off the hero", true, 1, 0, 0, false},
      {"kept off characters: lands on the hero", true, 0, 1, 0, true},
      {"kept off characters", false, 0, 1, 0, false},
      {"kept off the hero: lands on a character", false, 1, 0, 0, true},
      {"a Z order keeps nothing off", true, 0, 0, 7, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MakeStage(g_StageOrg);
    if (!k.heroOnCell) g_StageOrg.vPlacedChara[0] = Hero(10, 12);
    g_HeroDef = g_StageOrg.vPlacedChara[0];
    cCharaDef summoner = Walker(1, 12);
    DefFacing(summoner) = 1;  // facing right, towards cell (2, 12)
    cFlowCmd summon = q4test::CommandWith(kCmdSummonBlock, {});
    CreateEdShot(summon.m_pShot);
    cEdShot& shot = *summon.m_pShot;
    shot.SetDefaults();
    ShotFormation(shot) = 0;
    ShotCount(shot) = 1;
    ShotDirMode(shot) = 0;  // forward
    ShotSummonPalette(shot) = 1;
    ShotSummonEntry(shot) = 1;
    ShotBlockSummon(shot) = 0;
    ShotBlockRefuseHero(shot) = k.refuseHero;
    ShotBlockRefuseCharas(shot) = k.refuseCharas;
    ShotZOrder(shot) = k.zOrder;
    summoner.m_vFlow = {FlowOf(kTrigAlways, {summon})};
    g_StageOrg.vPlacedChara.push_back(summoner);
    if (!k.heroOnCell) g_StageOrg.vPlacedChara.push_back(Walker(2, 12));
    cGameScene scene;
    g_Stage = g_StageOrg;  // the stage as the loader gives it
    scene.SetStage(0, 1);
    ASSERT_EQ(g_CharaList.size(), k.heroOnCell ? 1u : 2u);
    cStageChara& c = g_CharaList.front();
    ASSERT_FALSE(c.m_vFlow.empty());  // the summoner
    const cChara* occupant = k.heroOnCell ? static_cast<const cChara*>(GetHero()) : &g_CharaList.back();
    ASSERT_NE(occupant, nullptr);
    ASSERT_TRUE(occupant->m_bPresent);
    if (!k.heroOnCell) {
      ASSERT_GE(GetHero()->m_rcJudge.left, occupant->m_rcJudge.right + 32);  // the hero stands away
    }
    const int32_t col = int32_t(occupant->m_rcJudge.left + occupant->m_nJudgeW / 2) >> 5;
    const int32_t row = int32_t(occupant->m_rcJudge.top + occupant->m_nJudgeH / 2) >> 5;
    const cBlockCell* cell = BlockCellAt(row, col);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->b5, 0);
    c.RunFlowsByTrigger(kTrigAlways);
    c.UpdateFlows(0);
    EXPECT_EQ(cell->b5, k.placed ? 1 : 0);
  }
}

// "キャラ召喚" run by a character's flow makes the summoned definition's
// extra copies too, as the map's characters do. The summoner walks at cell
// (5, 12) facing right; its summon stands forward, in the cell to its
// right, (6, 12): 32 x 32 dots from (16 x 32, 22 x 32) = (512, 704) with the
// margins, the walking judge box (16 x 24, bottom aligned) from (520.5, 712).
// Copy k stands (step x k + base) dots from there on each axis, negated
// where the definition mirrors that axis and the summon faces right (the
// summoner's facing, turned by the record's flip switch). Each copy is asked
// on its own: one on the floor (row 13) or outside the stage (the object
// range runs from 320 to 960 dots across and to 800 down) is dropped, and
// the others stay, each a character of its own, linked to the hero and to
// the summoner and filed under its faction. The stored start position moves
// with the copy, unless m_bRule768 keeps it at the command's position.
TEST_F(play_SetStage, SummonedCopiesStandAtTheirSteps) {
  struct Pos {
    double left, top;
  };
  struct Case {
    const char* name;
    int8_t copies;
    int16_t c7, c8, c9, c10;
    int8_t c11, c12;
    uint8_t flip, rule768;
    std::vector<Pos> want;
  } cases[] = {
      {"one, at the command's position", 0, 0, 0, 0, 0, 0, 0, 0, 0, {{520.5, 712}}},
      {"one, moved by the base offsets", 0, 16, 64, -8, -32, 0, 0, 0, 0, {{536.5, 704}}},
      {"two copies two cells apart", 2, 0, 64, 0, 0, 0, 0, 0, 0, {{520.5, 712}, {584.5, 712}, {648.5, 712}}},
      {"up and across from the base", 2, 16, 64, -8, -32, 0, 0, 0, 0,
       {{536.5, 704}, {600.5, 672}, {664.5, 640}}},
      {"mirrored across: the summon faces right", 2, 0, 64, 0, 0, 1, 0, 0, 0,
       {{520.5, 712}, {456.5, 712}, {392.5, 712}}},
      {"mirrored across, but flipped to face left", 2, 0, 64, 0, 0, 1, 0, 1, 0,
       {{520.5, 712}, {584.5, 712}, {648.5, 712}}},
      {"mirrored down: the floor, under it, below the stage", 2, 0, 0, 0, -32, 0, 1, 0, 0,
       {{520.5, 712}, {520.5, 776}}},
      {"the last right of the stage", 3, 0, 160, 0, 0, 0, 0, 0, 0, {{520.5, 712}, {680.5, 712}, {840.5, 712}}},
      {"m_bRule768: the start stays at the command's position", 2, 0, 64, 0, 0, 0, 0, 0, 1,
       {{520.5, 712}, {584.5, 712}, {648.5, 712}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MakeStage(g_StageOrg);
    g_SystemData.m_bRule768 = k.rule768;
    cCharaDef summoned = Walker(0, 0);
    DefSummonKind(summoned) = 1;
    DefSize(summoned) = 1;
    DefFaction(summoned) = 3;
    DefCopies(summoned) = k.copies;
    summoned.c7 = k.c7, summoned.c8 = k.c8, summoned.c9 = k.c9, summoned.c10 = k.c10;
    summoned.c11 = k.c11, summoned.c12 = k.c12;
    g_StageOrg.vPaletteChara.push_back(summoned);
    cCharaDef summoner = Walker(5, 12);
    DefFacing(summoner) = 1;  // facing right
    cFlowCmd summon = q4test::CommandWith(kCmdSummonChara, {});
    CreateEdShot(summon.m_pShot);
    cEdShot& shot = *summon.m_pShot;
    shot.SetDefaults();
    ShotFormation(shot) = 0;
    ShotCount(shot) = 1;
    ShotDirMode(shot) = 0;  // forward
    ShotSummonPalette(shot) = 1;
    ShotSummonEntry(shot) = int16_t(g_StageOrg.vPaletteChara.size() - 1);
    ShotSummonFlip(shot) = k.flip;
    summoner.m_vFlow = {FlowOf(kTrigAlways, {summon})};
    g_StageOrg.vPlacedChara.push_back(summoner);
    cGameScene scene;
    g_Stage = g_StageOrg;  // the stage as the loader gives it
    scene.SetStage(0, 1);
    ASSERT_EQ(g_CharaList.size(), 1u);
    cStageChara& by = g_CharaList.front();
    by.RunFlowsByTrigger(kTrigAlways);
    by.UpdateFlows(0);
    ASSERT_EQ(g_CharaList.size(), k.want.size() + 1);
    EXPECT_EQ(FactionCharas(3).size(), k.want.size());
    std::vector<int32_t> ids{GetHero()->m_nIdentity, by.m_nIdentity};
    size_t n = 0;
    for (auto it = std::next(g_CharaList.begin()); it != g_CharaList.end(); ++it, ++n) {
      const cStageChara& c = *it;
      SCOPED_TRACE(testing::Message() << "copy " << n);
      EXPECT_EQ(c.m_rcJudge.left, k.want[n].left);
      EXPECT_EQ(c.m_rcJudge.top, k.want[n].top);
      EXPECT_EQ(c.m_dStartX, k.rule768 ? 520.5 : k.want[n].left);
      EXPECT_EQ(c.m_dStartY, k.rule768 ? 712 : k.want[n].top);
      EXPECT_EQ(c.m_nFacing, k.flip ? 0 : 1);
      EXPECT_EQ(c.m_pCreator, &by);
      ASSERT_FALSE(c.m_vTarget.empty());
      EXPECT_EQ(c.m_vTarget[0], GetHero());
      const std::list<cChara*>& faction = FactionCharas(3);
      EXPECT_NE(std::find(faction.begin(), faction.end(), &c), faction.end());
      ids.push_back(c.m_nIdentity);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  }
}

// Playback of a replay follows the rules of the data version it was made
// with: a replay file of version 781 (its bytes from the file layout) and
// one written by this player's own writer are each read by the replay load,
// and the stage's set-up for their playback takes the file's version; a new
// attempt of a stage plays by the current version.
TEST_F(play_SetStage, PlaybackTakesTheReplaysDataVersion) {
  q4test::StageFileBytes f(781);
  f.stage.f[1] = 20, f.stage.f[4] = 15;
  f.placedCharas = {{q4test::CharaBody(781, q4test::HeroChara())}};
  f.nameRecords = {q4test::NameRecordBody("n")};
  q4test::RecordBytes replay;
  replay.I32(1).I32(5).I32(0);                 // the seed
  replay.I32(1).I16(0).I32(1).I16(0);          // one value per channel
  replay.I32(1).U32(60).I32(1).U32(60);        // held for 60 frames
  q4test::WriteFile(env_.dir() / "old.rpl4_781", f.Bytes() + replay.str() + q4test::StoryBytes(781).Body(781));

  g_SceneMgr.m_nStartMode = kStartReplay;
  g_SceneMgr.m_nPlayMode = kPlayReplay;
  ASSERT_EQ(LoadReplayFile(g_Replay1, "old.rpl4_781", g_Stage, g_StageOrg, g_StoryData), 1);
  cGameScene scene;
  scene.SetStage(0, 1);
  ASSERT_EQ(scene.m_bFailed, 0);
  EXPECT_EQ(g_nPlaybackVersion, 781);

  // A replay of this player.
  ASSERT_EQ(SaveReplayFile(g_Replay1, "new.rpl4_833", g_Stage, g_StageOrg, g_StoryData), 1);
  ASSERT_EQ(LoadReplayFile(g_Replay1, "new.rpl4_833", g_Stage, g_StageOrg, g_StoryData), 1);
  scene.SetStage(0, 1);
  EXPECT_EQ(g_nPlaybackVersion, g_DataVersion);

  // The old replay again, then a stage played anew.
  ASSERT_EQ(LoadReplayFile(g_Replay1, "old.rpl4_781", g_Stage, g_StageOrg, g_StoryData), 1);
  scene.SetStage(0, 1);
  EXPECT_EQ(g_nPlaybackVersion, 781);
  g_SceneMgr.m_nStartMode = kStartFree;
  g_SceneMgr.m_nPlayMode = kPlayFree;
  MakeStage(g_StageOrg);
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  EXPECT_EQ(g_nPlaybackVersion, g_DataVersion);
}

// A game start resets the run's counts but sets no common variable: the
// variables stay as the game state holds them (a stage's start flows set
// what an author wants set).
TEST_F(play_SetStage, AGameStartSetsNoCommonVariable) {
  g_StoryData.m_vCommonVar.assign(1001, 0);
  g_StoryData.m_vCommonVar[0] = 4;
  g_StoryData.m_vCommonVar[7] = 9;
  g_StoryData.m_nTotalScore = 300;
  const std::vector<int32_t> before = g_StoryData.m_vCommonVar;
  cGameScene scene;
  scene.GameStartReset();
  EXPECT_EQ(g_StoryData.m_nTotalScore, 0);
  EXPECT_EQ(g_StoryData.m_vCommonVar, before);
}
