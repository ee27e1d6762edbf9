// Carried values in process, on a demo stage played as a story stage that
// carries the hero's status over. The stage end before kept 3 lives, HP 7
// of a maximum of 20, the hero's fixed facing and 150 seconds of time; the
// hero's own flow runs its HP out in every attempt. The stage entered takes
// what was carried. Each miss costs a life and the restart keeps what the
// miss left (2, 1, 0), until a miss with none left is the game over; every
// other carried value is taken again at each restart, unless the stage
// resets the flagged values after a miss, when those the system data names
// start again from the stage's own hero. The replay kept of a restarted
// attempt plays back with the lives that attempt had.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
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
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

// Carry-over indices: maximum HP, current HP, fixed facing, time, lives.
constexpr int32_t kCarryMaxHp = 1, kCarryHp = 11, kCarryFacing = 20, kCarryTime = 22, kCarryLives = 23;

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
    for (int32_t index : {kCarryMaxHp, kCarryHp, kCarryFacing, kCarryTime, kCarryLives})
      g_SystemData.m_vCarryOver[size_t(index)] = 1;
    g_SystemData.m_vResetAfterMiss.assign(kCarryOverCount, 0);
    StageCarryOver(g_StageOrg) = 1;
    StageTimeLimitOn(g_StageOrg) = 1;
    KeepCarriedStatus();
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

  // The stage end before: the game started with 5 lives; it kept 3 lives,
  // HP 7, time 150, and of the hero's definition its maximum HP (20) and
  // its fixed facing.
  static void KeepCarriedStatus() {
    g_StoryData.Reset();
    g_StoryData.m_nInitLives = 5;
    cCharaDef kept = g_HeroDef;
    DefMaxHP(kept) = 20;
    DefFixedFacing(kept) = 1;
    SaveCarryOverStatus(g_StoryData, 0, kept, CarryOverValues{7, 0, 150, 3, 0, {}});
  }

  std::unique_ptr<q4demo::DemoProject> project_;
  std::unique_ptr<cGameScene> scene_;
};

// What an attempt starts with.
struct Attempt {
  int32_t lives, hp, maxHp, fixedFacing, timeLeft;
  bool operator==(const Attempt&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Attempt& a) {
  return os << "{lives " << a.lives << ", HP " << a.hp << "/" << a.maxHp << ", fixed facing " << a.fixedFacing
            << ", time " << a.timeLeft << "}";
}

Attempt AttemptOf(const cGameScene& scene) {
  const cHero* hero = GetHero();
  if (!hero) return {};
  return {g_StoryData.m_nLives, hero->m_nHP, DefMaxHP(hero->m_Def), DefFixedFacing(hero->m_Def), scene.TimeLeft()};
}

// The stage's own hero has a maximum HP of 10 and its facing free. Worked
// from the rules: entered, the attempt takes every carried value (3 lives,
// HP 7 of 20, facing fixed, 150 seconds); a restart takes them all again
// but the lives, which keep what the miss left. With the stage's switch
// that resets the flagged values after a miss and the system data naming
// the maximum HP and the HP, a restart starts those from the stage's hero
// (HP 10 of 10) and still takes the fixed facing and the time.
TEST_F(play_CarriedLives, AMissCostsALifeAndTheGameEnds) {
  struct Case {
    const char* name;
    bool resetAfterMiss;
    std::vector<Attempt> attempts;  // entered, then each restart
  } cases[] = {
      {"nothing reset after a miss", false,
       {{3, 7, 20, 1, 150}, {2, 7, 20, 1, 150}, {1, 7, 20, 1, 150}, {0, 7, 20, 1, 150}}},
      {"HP and its maximum reset after a miss", true,
       {{3, 7, 20, 1, 150}, {2, 10, 10, 1, 150}, {1, 10, 10, 1, 150}, {0, 10, 10, 1, 150}}},
  };
  ASSERT_EQ(DefMaxHP(g_HeroDef), 10);
  ASSERT_EQ(DefFixedFacing(g_HeroDef), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepCarriedStatus();
    StageResetFlagged(g_StageOrg) = c.resetAfterMiss ? 1 : 0;
    g_SystemData.m_vResetAfterMiss.assign(kCarryOverCount, 0);
    if (c.resetAfterMiss) g_SystemData.m_vResetAfterMiss[kCarryMaxHp] = g_SystemData.m_vResetAfterMiss[kCarryHp] = 1;
    scene_ = std::make_unique<cGameScene>();
    g_pGameScene = scene_.get();
    scene_->Enter();
    ASSERT_EQ(scene_->m_bFailed, 0);
    scene_->m_nPhase = kPhasePlay;  // past the fade-in
    std::vector<Attempt> attempts{AttemptOf(*scene_)};

    // Each restart, until the game over.
    int32_t phase = scene_->m_nPhase;
    for (int frame = 0; frame < 3000 && scene_->m_nPhase != kPhaseGameOver; ++frame) {
      g_InputRecs[0].m_wDir = 0;
      g_InputRecs[0].m_wButton = 0;
      scene_->Run();
      if (phase == kPhasePlay && scene_->m_nPhase == kPhaseIntro) attempts.push_back(AttemptOf(*scene_));
      phase = scene_->m_nPhase;
    }
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(scene_->m_nPhase, kPhaseGameOver);
    EXPECT_EQ(g_StoryData.m_nLives, 0);
    g_pGameScene = nullptr;
    scene_.reset();
    ClearPlayObjects();
  }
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
