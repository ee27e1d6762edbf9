// Rules of a stage in play, on the demo project loaded in process with a
// stage of our own put in place of its first stage's characters: a hero's
// death whose flows clear the stage, the button that ended a pause kept
// through a retry, free play's pause menu, which offers no way to the world
// map, and the HUD's total. Frames run through the play scene's
// phases; sounds are what the scene asks of the window thread. Also the
// world-map cursor that a stage clear moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/main_window.h"
#include "demo_project.h"
#include "frame_steps_fake.h"
#include "media/input.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "play/play_scene.h"
#include "play/story_data.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr UINT kRequestSound = WM_USER + 5;

cFlowCmd Command(int32_t kind) {
  cFlowCmd cmd;
  cmd.Reset();
  cmd.m_nKind = uint8_t(kind);
  cmd.m_vParam.assign(size_t(FindCmdKind(false, kind)->nParams), 0);
  return cmd;
}

cFlow FlowOf(int32_t trigger, std::vector<cFlowCmd> cmds) {
  cFlow f;
  f.m_nTrigger = uint8_t(trigger);
  f.m_vCmd = std::move(cmds);
  return f;
}

// "ステージクリア" with no next stage.
cFlowCmd StageClear() {
  cFlowCmd cmd = Command(kCmdStageClear);
  cmd.m_vParam[0] = 3;
  return cmd;
}

class play_StageRules : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    project_ = std::make_unique<q4demo::DemoProject>(0, "data\\stg4\\w02-1.stg4_001");
    ASSERT_TRUE(project_->ok);
    steps_.sendToMainWindow = [this](UINT message, WPARAM wParam, LPARAM) {
      if (message == kRequestSound) sounds_.push_back(int32_t(wParam));
    };
    previous_ = SetFrameSteps(&steps_);
    // The loaded stage's settings are g_StageOrg's, its placed elements
    // g_Stage's.
    const int32_t at = g_Stage.FindHero();
    ASSERT_GE(at, 0);
    heroPlace_ = g_Stage.vPlacedChara[size_t(at)];
    g_HeroDef.m_vFlow.clear();
  }
  void TearDown() override {
    os::SetKeyDown(os::VK_SPACE, false);
    if (!g_InputRecs.empty()) g_InputRecs[0] = cInputRec();
    g_pGameScene = nullptr;
    scene_.reset();
    SetFrameSteps(previous_);
    project_.reset();
    os::SetMessageBoxResponder(nullptr);
  }

  // The stage's characters: the hero at its place and `others`, no items.
  void PlaceCharacters(std::vector<cCharaDef> others) {
    g_Stage.vPlacedChara = {heroPlace_};
    for (cCharaDef& c : others) g_Stage.vPlacedChara.push_back(c);
    g_Stage.vPlacedItem.clear();
  }
  // A character of another faction than the hero's, no item, `dx` cells
  // right of the hero.
  cCharaDef Other(int32_t dx, std::vector<cFlow> flows) {
    cCharaDef c = g_HeroDef;
    DefController(c) = 1;
    DefFaction(c) = int8_t((DefFaction(g_HeroDef) + 1) % 8);
    c.m_nPlaceValue = -1;
    c.m_x = int16_t(heroPlace_.m_x + dx);
    c.m_y = heroPlace_.m_y;
    c.m_vFlow = std::move(flows);
    return c;
  }
  // The play scene entered on the stage, in play.
  void Enter() {
    scene_ = std::make_unique<cGameScene>();
    g_pGameScene = scene_.get();
    scene_->Enter();
    ASSERT_EQ(scene_->m_bFailed, 0);
    scene_->m_nPhase = kPhasePlay;
    ASSERT_NE(GetHero(), nullptr);
    sounds_.clear();
  }
  int32_t Count(int32_t sound) const { return int32_t(std::count(sounds_.begin(), sounds_.end(), sound)); }
  // The space key down for one playing frame, which opens the pause menu;
  // the input record cleared first.
  void Pause() {
    g_InputRecs[0] = cInputRec();
    os::SetKeyDown(os::VK_SPACE, true);
    scene_->Run();
    os::SetKeyDown(os::VK_SPACE, false);
    ASSERT_EQ(scene_->m_nPhase, kPhasePause);
  }

  // Puts back the working folder and the globals the tests change.
  std::unique_ptr<q4demo::DemoProject> project_;
  q4test::FakeFrameSteps steps_;
  cFrameSteps* previous_ = nullptr;
  std::unique_ptr<cGameScene> scene_;
  std::vector<int32_t> sounds_;
  cCharaDef heroPlace_;
};

// The hero's HP runs out: by another character's "消滅" (the defeat sweep
// that follows it) or by its own flows (a miss). When its death flow clears
// the stage, the stage ends once: sound 14 once, the stage score added to
// the total once, the stage-end phase, the hero not defeated; the frames of
// the stage-end screen that follow add nothing. Without the clear it is a
// miss.
TEST_F(play_StageRules, AHeroDeathThatClearsTheStageEndsItOnce) {
  struct Case {
    const char* what;
    bool byOther;
    cFlowCmd death;
    bool clears;
  } cases[] = {
      {"killed by another, clears", true, StageClear(), true},
      {"kills itself, clears", false, StageClear(), true},
      {"killed by another, no clear", true, Command(kCmdWait), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_HeroDef.m_vFlow = {FlowOf(kTrigDeath, {c.death})};
    cFlowCmd killOther = Command(kCmdVanish);
    killOther.m_vParam[1] = DefFaction(g_HeroDef);  // the hero's group
    killOther.m_vParam[2] = 1;                      // on screen or not
    cFlowCmd killSelf = Command(kCmdStatusOp2);     // "消滅" of itself
    if (c.byOther) {
      PlaceCharacters({Other(3, {FlowOf(0, {killOther})})});
    } else {
      g_HeroDef.m_vFlow.push_back(FlowOf(0, {killSelf}));
      PlaceCharacters({});
    }
    Enter();
    g_StoryData.m_nStageScore = 30;
    g_StoryData.m_nTotalScore = 100;

    scene_->Run();
    cHero& hero = *GetHero();
    EXPECT_EQ(Count(8), 1);
    if (!c.clears) {
      EXPECT_EQ(scene_->m_nPhase, kPhasePlay);
      EXPECT_EQ(hero.m_bDefeated, 1);
      EXPECT_EQ(Count(14), 0);
      EXPECT_EQ(g_StoryData.m_nTotalScore, 100);
      continue;
    }
    EXPECT_EQ(scene_->m_nPhase, kPhaseStageEnd);
    EXPECT_EQ(hero.m_bDefeated, 0);
    EXPECT_EQ(hero.m_nHP, 0);
    EXPECT_EQ(g_PlayState.m_nEndWord, 1);
    EXPECT_EQ(Count(14), 1);
    EXPECT_EQ(g_StoryData.m_nTotalScore, 130);
    for (int f = 0; f < 20 && scene_->m_nPhase == kPhaseStageEnd; ++f) scene_->Run();
    EXPECT_EQ(Count(8), 1);
    EXPECT_EQ(Count(14), 1);
    EXPECT_EQ(g_StoryData.m_nTotalScore, 130);
  }
}

// A character whose HP its own flow ran out, and whose death flow takes a
// stage-palette item that clears the stage: "アイテムの取得" writes the
// stage result word, its defeat reads it and answers 1, so the goal check
// ends the stage, once.
TEST_F(play_StageRules, ADeathFlowTakingAGoalItemEndsTheStage) {
  cItem goal;
  goal.Reset();
  cFlowCmd itemClear;
  itemClear.Reset();
  itemClear.m_bItemCmd = 1;
  itemClear.m_nKind = 2;  // the item command "ステージクリア"
  itemClear.m_vParam.assign(size_t(FindCmdKind(true, 2)->nParams), 0);
  itemClear.m_vParam[0] = 3;
  goal.m_vItemCmd = {itemClear};
  g_Stage.vPaletteItem.push_back(goal);
  cFlowCmd takeGoal = Command(kCmdTakeItem);
  takeGoal.m_vParam[0] = 1;  // the stage palette
  takeGoal.m_vParam[1] = int32_t(g_Stage.vPaletteItem.size()) - 1;
  cFlowCmd code = Command(kCmdRunCode);
  code.m_strLabel = "my.hp = 0";
  PlaceCharacters({Other(3, {FlowOf(0, {code}), FlowOf(kTrigDeath, {takeGoal})})});
  Enter();
  g_StoryData.m_nStageScore = 30;
  g_StoryData.m_nTotalScore = 100;
  scene_->Run();
  EXPECT_EQ(scene_->m_nPhase, kPhaseStageEnd);
  EXPECT_EQ(g_PlayState.m_nEndWord, 1);
  EXPECT_EQ(Count(14), 1);
  EXPECT_EQ(Count(8), 0);
  EXPECT_EQ(g_StoryData.m_nTotalScore, 130);
  EXPECT_EQ(GetHero()->m_bDefeated, 0);
  // The frame erases a character whose goal check ended the stage.
  EXPECT_TRUE(g_CharaList.empty());
}

// "ステージクリア" that moves the world map's cursor: held inside the map,
// and the map-move word (the facing the map's moves write) cleared, so the
// cursor faces down on its new cell. The stage ends in that frame.
TEST_F(play_StageRules, AStageClearMovesTheMapCursorFacingDown) {
  ASSERT_TRUE(LoadWorldMapData());
  const int32_t width = g_WorldMapData.m_nWidth, height = g_WorldMapData.m_nHeight;
  ASSERT_GT(width, 1);
  ASSERT_GT(height, 1);
  cFlowCmd clear = StageClear();
  clear.m_vParam[2] = 1;          // move the cursor
  clear.m_vParam[3] = width + 5;  // beyond the map's right edge
  clear.m_vParam[4] = 1;
  g_HeroDef.m_vFlow = {FlowOf(0, {clear})};
  PlaceCharacters({});
  Enter();
  g_StoryData.m_nMapDir = 3;  // the cursor last walked right
  scene_->Run();
  EXPECT_EQ(scene_->m_nPhase, kPhaseStageEnd);
  EXPECT_EQ(Count(14), 1);
  EXPECT_EQ(g_StoryData.m_nMapX, width - 1);
  EXPECT_EQ(g_StoryData.m_nMapY, 1);
  EXPECT_EQ(g_StoryData.m_nMapDir, 0);
}

// Retry chosen in the pause menu with the decide button: the stage starts
// again and the button, still held, does nothing in play until released.
TEST_F(play_StageRules, ARetryKeepsTheButtonThatChoseItHeld) {
  PlaceCharacters({});
  Enter();
  ASSERT_EQ(g_SceneMgr.m_nPlayMode, kPlayFree);  // retry is offered
  ASSERT_NO_FATAL_FAILURE(Pause());
  cInputRec& rec = g_InputRecs[0];
  // Down twice (released between), to the third item, retry.
  for (uint16_t dir : {uint16_t(8), uint16_t(0), uint16_t(8), uint16_t(0)}) {
    rec.m_wDir = dir;
    rec.m_wButton = 0;
    scene_->Run();
    ASSERT_EQ(scene_->m_nPhase, kPhasePause);
  }
  ASSERT_EQ(g_MenuCursor.m_pCur->nRow, 2);
  rec.m_wButton = 1;
  scene_->Run();
  EXPECT_EQ(scene_->m_nPhase, kPhaseIntro);
  EXPECT_EQ(scene_->m_bPauseEndedByButton, 1);
  for (int f = 0; f < 400 && scene_->m_nPhase == kPhaseIntro; ++f) scene_->Run();
  ASSERT_EQ(scene_->m_nPhase, kPhasePlay);
  EXPECT_EQ(scene_->m_bPauseEndedByButton, 1);

  // In play with the button still down: it reads 0; released, the flag goes.
  rec.m_wButton = 1;
  scene_->Run();
  EXPECT_EQ(rec.m_wButton, 0);
  EXPECT_EQ(scene_->m_bPauseEndedByButton, 1);
  rec.m_wButton = 0;
  scene_->Run();
  EXPECT_EQ(scene_->m_bPauseEndedByButton, 0);
}

// Free play's pause menu, started from the title's "フリー" and from a stage
// given at start-up: three items, to the world map not among them, so the
// cursor goes from retry round to "to title" and back; the items it offers
// do what they say, and none of them leads to the world map.
TEST_F(play_StageRules, FreePlaysPauseMenuHasNoWayToTheWorldMap) {
  struct Case {
    const char* what;
    int32_t freeStage;
    std::vector<uint16_t> moves;  // one press a frame, let go between
    int32_t row, wantPhase;
  } const cases[] = {
      {"from the title, up: retry", 0, {4}, 2, kPhaseIntro},
      {"from the title, down: resume", 0, {8}, 1, kPhasePlay},
      {"a stage given at start-up, up: retry", 1, {4}, 2, kPhaseIntro},
      {"from the title, down three times: to title", 0, {8, 8, 8}, 0, kPhaseFadeOut},
      {"a stage given at start-up, down three times: to title", 1, {8, 8, 8}, 0, kPhaseFadeOut},
  };
  g_SceneMgr.m_nFadeSpeed = 10;  // as start-up sets it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_bFreeStage = c.freeStage;
    // As the start of the game left them.
    g_SceneMgr.m_nNextScene = kScenePlay;
    g_SceneMgr.m_nPrevScene = kSceneTitle;
    g_StoryData.m_bQuitRequest = 0;
    TakeRememberedClose();
    PlaceCharacters({});
    Enter();
    ASSERT_EQ(g_SceneMgr.m_nPlayMode, kPlayFree);
    ASSERT_NO_FATAL_FAILURE(Pause());
    cInputRec& rec = g_InputRecs[0];
    for (uint16_t dir : c.moves)
      for (uint16_t d : {dir, uint16_t(0)}) {
        rec.m_wDir = d;
        scene_->Run();
        ASSERT_EQ(scene_->m_nPhase, kPhasePause);
      }
    EXPECT_EQ(cCmd::CountEnabled(scene_->m_vPauseMenu), 3);
    EXPECT_EQ(g_MenuCursor.m_pCur->nRow, c.row);
    rec.m_wButton = 1;
    scene_->Run();
    rec.m_wButton = 0;
    EXPECT_EQ(scene_->m_nPhase, c.wantPhase);
    EXPECT_EQ(g_StoryData.m_bQuitRequest, 0);
    EXPECT_EQ(Count(1), 1);  // the decide sound
    if (c.wantPhase != kPhaseFadeOut) continue;
    // "to title": the title follows, or with a stage given at start-up the
    // program closes.
    EXPECT_EQ(TakeRememberedClose(), c.freeStage != 0);
    for (int f = 0; f < 400 && scene_->m_nPhase == kPhaseFadeOut; ++f) scene_->Run();
    ASSERT_EQ(scene_->m_nPhase, -1) << "the fade-out did not end";
    EXPECT_EQ(g_SceneMgr.m_nScene, c.freeStage ? kScenePlay : kSceneTitle);
  }
}

// The HUD's score item shows the total alone: the stage score before the
// stage end does not change it.
TEST_F(play_StageRules, TheHudShowsTheTotalScore) {
  StageHud(g_StageOrg) = 1;
  PlaceCharacters({});
  Enter();
  ASSERT_EQ(scene_->m_bHud, 1);
  std::vector<cStatusItem>& items = g_SystemData.m_vStatusItems;
  ASSERT_GE(items.size(), 2u);
  for (cStatusItem& it : items) it.m_bShow = 0;
  items[0].m_bShow = 1;
  items[0].m_nDigits = std::max(items[0].m_nDigits, 6);

  const auto hud = [&](int32_t total, int32_t stage) {
    g_StoryData.m_nTotalScore = total;
    g_StoryData.m_nStageScore = stage;
    DDFillRect(&BackBuffer, 0, 0, 640, 20, 0);
    scene_->DrawHudTexts(&BackBuffer);
    std::vector<uint32_t> px;
    os::DirectDrawSurface* s = BackBuffer.lpDDData->lpSurface;
    for (int y = 0; y < 20; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(s->Bits() + size_t(y) * s->Pitch());
      px.insert(px.end(), row, row + 640);
    }
    return px;
  };
  const std::vector<uint32_t> total100 = hud(100, 0);
  EXPECT_EQ(hud(100, 23), total100);
  EXPECT_NE(hud(123, 0), total100);  // the item does show the total
}

}  // namespace
