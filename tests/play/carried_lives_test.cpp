// Carried lives in process, on a demo stage played as a story stage that
// carries the hero's status over: the game state carries 3 lives from the
// stage before, and the hero's own flow runs its HP out in every attempt.
// The stage entered takes the 3 carried lives; each miss costs one and the
// restart keeps what the miss left (2, 1, 0), until a miss with none left
// is the game over. The replay kept of a restarted attempt plays back with
// the lives that attempt had.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "demo_project.h"
#include "flow_cmd_builders.h"
#include "play/play_scene.h"
#include "play/replay.h"
#include "play/story_progress.h"
#include "platform/msgbox.h"
#include "runtime/flow_run.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/play_objects.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kCarryLives = 23;  // the carry-over index of the lives

class play_CarriedLives : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    project_ = std::make_unique<q4demo::DemoProject>(0, "data\\stg4\\w02-1.stg4_001");
    ASSERT_TRUE(project_->ok);
    // A story game: lives counted, no ranking, no continue choice (a miss
    // retries at once).
    g_bFreeStage = 0;
    g_SceneMgr.m_nStartMode = 0;
    g_SceneMgr.m_nPlayMode = kPlayStory;
    g_SceneMgr.m_bRanking = 0;
    g_SystemData.m_bContinueChoice = 0;
    g_SystemData.m_bReplay = 1;
    g_SystemData.m_vCarryOver.assign(kCarryOverCount, 0);
    g_SystemData.m_vCarryOver[kCarryLives] = 1;
    g_SystemData.m_vResetAfterMiss.assign(kCarryOverCount, 0);
    StageCarryOver(g_StageOrg) = 1;
    // The stage end before kept 3 lives for this stage.
    g_StoryData.Reset();
    g_StoryData.m_nInitLives = 5;
    SaveCarryOverStatus(g_StoryData, 0, g_HeroDef, CarryOverValues{0, 0, 0, 3, 0, {}});
    // The hero's own flow runs its HP out.
    cFlow out = MakeDefaultFlow();
    out.m_nTrigger = uint8_t(kTrigAlways);
    out.m_vCmd = {q4test::SetOwnStatus(1, 0)};
    g_HeroDef.m_vFlow.push_back(out);
  }
  // The project puts back the working folder and the game's globals as it
  // goes; the scene and the running objects go first.
  void TearDown() override {
    g_pGameScene = nullptr;
    scene_.reset();
    ClearPlayObjects();
    project_.reset();
    os::SetMessageBoxResponder(nullptr);
  }

  std::unique_ptr<q4demo::DemoProject> project_;
  std::unique_ptr<cGameScene> scene_;
};

TEST_F(play_CarriedLives, AMissCostsALifeAndTheGameEnds) {
  scene_ = std::make_unique<cGameScene>();
  g_pGameScene = scene_.get();
  scene_->Enter();
  ASSERT_EQ(scene_->m_bFailed, 0);
  scene_->m_nPhase = kPhasePlay;  // past the fade-in
  // Entered: the carried lives, not the 5 - 1 of the game's start.
  EXPECT_EQ(g_StoryData.m_nLives, 3);

  // The lives at each restart, until the game over.
  std::vector<int32_t> restarts;
  int32_t phase = scene_->m_nPhase;
  for (int frame = 0; frame < 3000 && scene_->m_nPhase != kPhaseGameOver; ++frame) {
    g_InputRecs[0].m_wDir = 0;
    g_InputRecs[0].m_wButton = 0;
    scene_->Run();
    if (phase == kPhasePlay && scene_->m_nPhase == kPhaseIntro) restarts.push_back(g_StoryData.m_nLives);
    phase = scene_->m_nPhase;
  }
  EXPECT_EQ(restarts, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(scene_->m_nPhase, kPhaseGameOver);
  EXPECT_EQ(g_StoryData.m_nLives, 0);
}

// The replay of an attempt after a miss: played back, it is set up as an
// entered stage and takes the carried lives of its snapshot, which are the
// lives the attempt had.
TEST_F(play_CarriedLives, TheReplayOfARestartedAttemptKeepsItsLives) {
  scene_ = std::make_unique<cGameScene>();
  g_pGameScene = scene_.get();
  scene_->Enter();
  ASSERT_EQ(scene_->m_bFailed, 0);
  scene_->m_nPhase = kPhasePlay;  // past the fade-in
  int32_t phase = scene_->m_nPhase;
  bool restarted = false;
  for (int frame = 0; frame < 3000 && !restarted; ++frame) {
    scene_->Run();
    restarted = phase == kPhasePlay && scene_->m_nPhase == kPhaseIntro;
    phase = scene_->m_nPhase;
  }
  ASSERT_TRUE(restarted);
  ASSERT_EQ(g_StoryData.m_nLives, 2);
  // The snapshot of the attempt carries the lives it starts with; the game's
  // own record still carries what the stage end kept.
  cCharaDef scratch;
  EXPECT_EQ(ApplyCarryOverStatus(g_StorySnap1, 0, scratch).nLives, 2);
  EXPECT_EQ(ApplyCarryOverStatus(g_StoryData, 0, scratch).nLives, 3);

  // The attempt played back from its snapshot, as a replay file gives it.
  g_StoryData = g_StorySnap1;
  g_SceneMgr.m_nStartMode = kStartReplay;
  g_SceneMgr.m_nPlayMode = kPlayReplay;
  scene_->SetStage(0, 1);
  ASSERT_EQ(scene_->m_bFailed, 0);
  EXPECT_EQ(g_StoryData.m_nLives, 2);
}

}  // namespace
