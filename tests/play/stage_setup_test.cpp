// Stage set-up through the play scene's own SetStage, without drawing: the
// hero's status carried from one stage end to the next stage, the stage's
// tune kept on a retry, the map characters placed outside the stage, a
// summoned block kept off the hero, the data version a replay plays back by,
// and what a game start leaves of the common variables.
#include <gtest/gtest.h>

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
#include "stage/stage_record_bytes.h"
#include "play/story_bytes.h"
#include "play/story_test_env.h"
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
// to 17, its score on defeat to 500, make it invincible, flying and twice
// as big; its stage end
// keeps the status, and the next stage's own hero (maximum HP 10) starts
// with what the system data carries: not the score on defeat (index 9,
// off by default). A stage without the carry-over switch keeps its own,
// HP included.
TEST_F(play_SetStage, TheHerosStatusCarriesToTheNextStage) {
  StageCarryOver(g_StageOrg) = 1;
  g_HeroDef.m_vFlow = {FlowOf(kTrigStageStart, {q4test::SetOwnStatus(3, 25), q4test::SetOwnStatus(1, 17),
                                                q4test::SetOwnStatus(14, 500),
                                                SetOwnSwitch(4, 1), SetOwnSwitch(3, 1), SetOwnSwitch(5, 2)})};
  cGameScene scene;
  g_Stage = g_StageOrg;  // the stage as the loader gives it
  scene.SetStage(0, 1);
  ASSERT_EQ(scene.m_bFailed, 0);
  cHero* hero = GetHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(DefMaxHP(hero->m_Def), 25);
  ASSERT_EQ(hero->m_nHP, 17);
  ASSERT_EQ(DefScore(hero->m_Def), 500);
  ASSERT_EQ(DefInvincible(hero->m_Def), 1);
  ASSERT_EQ(DefFlying(hero->m_Def), 1);
  ASSERT_EQ(DefGiant(hero->m_Def), 2);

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
  EXPECT_EQ(DefScore(hero->m_Def), 0);
  // Its form: flying, at twice the size.
  EXPECT_EQ(DefFlying(hero->m_Def), 1);
  EXPECT_EQ(DefGiant(hero->m_Def), 2);
  EXPECT_EQ(hero->m_nJudgeW, 2 * hero->m_nBaseJudgeW);

  // The saved hero is stored with the game state: a save file holds it.
  ASSERT_TRUE(g_StoryData.SaveFile("story.dat"));
  cStoryData loaded;
  ASSERT_TRUE(loaded.LoadFile("story.dat"));
  ASSERT_EQ(loaded.m_vHero.size(), 1u);
  EXPECT_EQ(DefMaxHP(loaded.m_vHero[0].m_Def), 25);
  EXPECT_EQ(DefInvincible(loaded.m_vHero[0].m_Def), 1);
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

// "ブロック召喚" run by a character's flow places a block beside it, on the
// hero's cell: when the command keeps blocks off the hero, the cell stays as
// it was; when it keeps them off characters only, the block lands.
TEST_F(play_SetStage, ASummonedBlockKeptOffTheHero) {
  for (int32_t refuseHero : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "refuse the hero " << refuseHero);
    MakeStage(g_StageOrg);
    g_HeroDef = g_StageOrg.vPlacedChara[0];
    cCharaDef summoner = Walker(1, 12);
    DefFacing(summoner) = 1;  // facing right, towards the hero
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
    ShotBlockRefuseHero(shot) = uint8_t(refuseHero);
    ShotBlockRefuseCharas(shot) = 1;
    summoner.m_vFlow = {FlowOf(kTrigAlways, {summon})};
    g_StageOrg.vPlacedChara.push_back(summoner);
    cGameScene scene;
    g_Stage = g_StageOrg;  // the stage as the loader gives it
    scene.SetStage(0, 1);
    ASSERT_EQ(g_CharaList.size(), 1u);
    cHero* hero = GetHero();
    ASSERT_NE(hero, nullptr);
    const int32_t col = int32_t(hero->m_rcJudge.left + hero->m_nJudgeW / 2) >> 5;
    const int32_t row = int32_t(hero->m_rcJudge.top + hero->m_nJudgeH / 2) >> 5;
    const cBlockCell* cell = BlockCellAt(row, col);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->b5, 0);
    cStageChara& c = g_CharaList.front();
    c.RunFlowsByTrigger(kTrigAlways);
    c.UpdateFlows(0);
    EXPECT_EQ(cell->b5, refuseHero ? 0 : 1);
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
