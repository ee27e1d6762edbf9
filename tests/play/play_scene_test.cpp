// The play scene without drawing: the pause menu of each play mode, the live
// input rules of a playing frame, and what a restart of the stage leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/main_window.h"
#include "common/record_test_env.h"
#include "common/state_digest.h"
#include "common/thread.h"
#include "global_guard.h"
#include "message_boxes.h"
#include "runtime/hold.h"

#include "media/input.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/test_script.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "project/system_data.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

// Enabled flags of to title, resume, retry and to the map.
std::string Enabled(const std::vector<cCmd>& menu) {
  std::string s;
  for (const cCmd& c : menu) s += c.m_bEnabled ? '1' : '0';
  return s;
}

class play_PauseMenu : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override { g_SystemData.SetDefault(); }
};

TEST_F(play_PauseMenu, ItemsPerPlayMode) {
  struct Row {
    int32_t mode, allowRetry, allowMap, cleared;
    std::string enabled;
  };
  const Row rows[] = {
      {kPlayFree, 0, 0, 0, "1110"},
      {kPlayFree, 1, 1, 1, "1110"},  // free play never goes to the map
      {kPlayReplay, 1, 1, 1, "1110"},
      {kPlayStory, 1, 1, 1, "1111"},
      {kPlayStory, 1, 1, 0, "1100"},  // the stage not cleared yet
      {kPlayStory, 0, 1, 1, "1101"},
      {kPlayStory, 1, 0, 1, "1110"},
      {kPlayChallenge, 1, 1, 1, "1110"},
      {kPlayChallenge, 1, 1, 0, "1100"},
      {kPlayChallenge, 0, 1, 1, "1100"},
  };
  for (const Row& r : rows) {
    g_SystemData.m_bStoryRetry = g_SystemData.m_bChallengeRetry = r.allowRetry;
    g_SystemData.m_bStoryToMap = r.allowMap;
    g_StoryData.m_nStage = 2;
    g_StoryData.m_vStageFlag.assign(4, 0);
    g_StoryData.m_vChallenge.assign(4, cIntPair());
    if (r.cleared) {
      g_StoryData.m_vStageFlag[2] = 1;
      g_StoryData.m_vChallenge[1].m_nA = 1;
    }
    const std::vector<cCmd> menu = BuildPauseMenu(r.mode);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(Enabled(menu), r.enabled) << "mode " << r.mode << " retry " << r.allowRetry << " map "
                                        << r.allowMap << " cleared " << r.cleared;
  }
}

// A button held while a pause ends reads 0 until it has been released once.
TEST(play_LiveInput, ButtonHeldThroughAPauseReadsZeroUntilReleased) {
  cHero hero;
  cInputRec rec;
  int32_t ended = 1;  // the pause was closed by a button
  struct Step {
    uint16_t dir, held;
    uint16_t readButtons;
    int32_t flagAfter;
  };
  const Step steps[] = {
      {2, 1, 0, 1},  // still held: nothing
      {2, 3, 0, 1},  // another one joins: still nothing
      {2, 0, 0, 0},  // let go: the flag clears
      {2, 1, 1, 0},  // a new press counts
  };
  for (const Step& s : steps) {
    rec.m_wDir = s.dir;
    rec.m_wButton = s.held;
    ApplyLiveInputRules(rec, hero, ended);
    EXPECT_EQ(rec.m_wButton, s.readButtons);
    EXPECT_EQ(rec.m_wDir, s.dir);  // the direction is never held back
    EXPECT_EQ(ended, s.flagAfter);
  }
  // The hero's switches clear what they name.
  hero.m_bNoDirInput = 1;
  rec.m_wDir = 2;
  rec.m_wButton = 1;
  ApplyLiveInputRules(rec, hero, ended);
  EXPECT_EQ(rec.m_wDir, 0);
  EXPECT_EQ(rec.m_wButton, 1);
  hero.m_bNoDirInput = 0;
  hero.m_bNoButtonInput = 1;
  rec.m_wDir = 2;
  ApplyLiveInputRules(rec, hero, ended);
  EXPECT_EQ(rec.m_wDir, 2);
  EXPECT_EQ(rec.m_wButton, 0);
}

// A small stage: 20 x 15 blocks, a floor, the hero at (2, 12), a walker at
// (10, 12) and an item at (5, 12).
void MakeStage(cStage& st) {
  st.Reset();
  st.nWidth = 20;
  st.nHeight = 15;
  st.s2 = 20 * 32;
  st.s3 = 15 * 32;
  st.nHitCheckLevel = 1;
  cCharaDef hero;
  hero.Reset();
  hero.c13 = 1;
  hero.c26 = 0;
  hero.m_x = 2;
  hero.m_y = 12;
  cCharaDef walker;
  walker.Reset();
  walker.c13 = 2;
  walker.c26 = 1;
  walker.m_x = 10;
  walker.m_y = 12;
  walker.m_nPlaceValue = -1;  // no carried item
  st.vPaletteChara = {cCharaDef(), hero, walker};
  st.vPlacedChara = {hero, walker};
  cItem item;
  item.Reset();
  item.m_x = 5;
  item.m_y = 12;
  st.vPaletteItem = {cItem(), item};
  st.vPlacedItem = {item};
  cBlock floor;
  floor.Reset();
  floor.b12 = 1;
  for (int16_t x = 0; x < 20; ++x) {
    floor.m_x = x;
    floor.m_y = 13;
    st.vPlacedBlock.push_back(floor);
  }
}

class play_Restart : public q4test::Keeping<q4test::KeepGame> {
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
  }
};

// Nothing of an attempt survives the restart: the characters and items are
// the map's again, the attack objects, effect displays and the screen effect
// are gone, the stage variables and the time limit start afresh.
TEST_F(play_Restart, NothingSurvivesARestart) {
  cGameScene scene;
  scene.SetStage(0, 1);
  ASSERT_EQ(scene.m_bFailed, 0);
  ASSERT_NE(GetHero(), nullptr);
  const size_t charas = g_CharaList.size(), items = g_ItemList.size();
  EXPECT_EQ(charas, 1u);
  EXPECT_EQ(items, 1u);
  EXPECT_TRUE(scene.m_Attack.m_lAttack.empty());

  // What play leaves behind.
  g_CharaList.push_back(g_CharaList.front());
  g_ItemList.clear();
  cShotObj shot;
  scene.m_Attack.AddAttackObj(shot);
  ASSERT_EQ(scene.m_Attack.m_nCount, 1);
  g_EffectList.emplace_back();
  g_ScrEffect.m_nNumber = 1;
  g_PlayState.m_vStageVar.assign(1000, 7);
  GetHero()->m_rcJudge.left += 100;
  const double heroX = g_StageOrg.vPlacedChara[0].m_x * 32;

  scene.SetStage(1, 0);
  EXPECT_EQ(g_CharaList.size(), charas);
  EXPECT_EQ(g_ItemList.size(), items);
  EXPECT_EQ(scene.m_Attack.m_nCount, 0);
  EXPECT_TRUE(scene.m_Attack.m_lAttack.empty());
  EXPECT_TRUE(g_EffectList.empty());
  EXPECT_EQ(g_ScrEffect.m_nNumber, 0);
  ASSERT_EQ(g_PlayState.m_vStageVar.size(), 1000u);
  EXPECT_EQ(g_PlayState.m_vStageVar[0], 0);
  EXPECT_EQ(scene.m_bTimeLock, 1);  // no time limit: locked at 999
  EXPECT_EQ(scene.TimeLeft(), 999);
  ASSERT_NE(GetHero(), nullptr);
  EXPECT_NEAR(GetHero()->m_rcJudge.left, heroX + 320, 32);  // back at its place (the margin is 320)
}

// Counts the frames the pause thread presents.
class CountingSteps : public cFrameSteps {
 public:
  void PresentFrame() override { ++presented; }
  std::atomic<int32_t> presented{0};
};

uint64_t DigestOf(cGameScene& scene) {
  cStateDigest d;
  scene.m_bPlayedFrame = 1;
  EXPECT_TRUE(scene.DigestPlayState(d));
  return d.Value();
}

// "ゲームウエイト" of 5 tenths: the pause thread presents exactly 30 frames
// and the play state is as it was.
TEST_F(play_Restart, AWaitOfFiveTenthsPresentsThirtyFrames) {
  cGameScene scene;
  scene.SetStage(0, 1);
  CountingSteps steps;
  cFrameSteps* old = SetFrameSteps(&steps);
  g_bActive = 1;
  const uint64_t before = DigestOf(scene);
  EXPECT_TRUE(HoldGame(kWaitCount, 0, 30, 0));
  EXPECT_EQ(steps.presented.load(), 30);
  EXPECT_EQ(DigestOf(scene), before);
  SetFrameSteps(old);
}

// A close asked for during a hold ends the hold two seconds later; a hold
// asked for while closing does not start.
TEST_F(play_Restart, ACloseDuringAHoldEndsItTwoSecondsLater) {
  cGameScene scene;
  scene.SetStage(0, 1);
  CountingSteps steps;
  cFrameSteps* old = SetFrameSteps(&steps);
  g_bActive = 1;
  std::thread closer([&] {
    while (steps.presented.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    scene.m_bQuitRequest.store(1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HoldGame(kWaitCount, 0, 2000000000, 0));  // frames run unpaced here
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  closer.join();
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 10000);
  EXPECT_FALSE(HoldGame(kWaitCount, 0, 30, 0));
  scene.m_bQuitRequest.store(0);
  SetFrameSteps(old);
}

// The test script reaches the frames of a hold by their count: a press at the
// fifth held frame of the hold that this game frame starts ends a wait for
// the decide button there (four frames presented before it); the same press
// keyed to another game frame's hold never comes.
TEST_F(play_Restart, AHeldFrameOfTheScriptComesBeforeItsPoll) {
  cGameScene scene;
  scene.SetStage(0, 1);
  // The program's own poll of the keys.
  struct PollingSteps : CountingSteps {
    void UpdateInput() override { ::UpdateInput(g_InputRecs); }
  } steps;
  cFrameSteps* old = SetFrameSteps(&steps);
  g_bActive = 1;
  os::ReleaseAllKeys();
  g_InputRecs.resize(1);  // read by the default keys: Z decides
  constexpr int kDecideKey = 'Z';
  const std::string frame = std::to_string(g_nFrameCount);
  os::SetFrameScript("#" + frame + ".5:key:" + std::to_string(kDecideKey));
  // Should the press never come, the close request ends the hold.
  std::atomic<bool> ended{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 5000 && !ended.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended.load()) scene.m_bQuitRequest.store(1);
  });
  EXPECT_TRUE(HoldGame(kWaitCount, 1, 0, 0));
  ended = true;
  watchdog.join();
  EXPECT_EQ(scene.m_bQuitRequest.load(), 0) << "the press did not come";
  scene.m_bQuitRequest.store(0);
  EXPECT_EQ(steps.presented.load(), 4);
  EXPECT_LT(os::GetAsyncKeyState(kDecideKey), 0);  // released before the next game frame's poll
  os::RunFrameScript(g_nFrameCount + 1);
  EXPECT_GE(os::GetAsyncKeyState(kDecideKey), 0);

  // Keyed to the next game frame, the press is not this hold's: a countdown
  // of 30 frames runs out without it.
  steps.presented = 0;
  os::SetFrameScript("#" + std::to_string(g_nFrameCount + 1) + ".2:key:" + std::to_string(kDecideKey));
  EXPECT_TRUE(HoldGame(kWaitCount, 0, 30, 0));
  EXPECT_EQ(steps.presented.load(), 30);
  EXPECT_GE(os::GetAsyncKeyState(kDecideKey), 0);
  os::SetFrameScript("");
  os::ReleaseAllKeys();
  SetFrameSteps(old);
}

// Under DirectDraw, surfaces lost in a held frame (the pause and the result
// workers run the same frames) that cannot be restored end the game as a
// failure, with the line that says why.
TEST_F(play_Restart, LostSurfacesInAHeldFrameEndTheGameAsAFailure) {
  cGameScene scene;
  scene.SetStage(0, 1);
  struct LosingSteps : CountingSteps {
    bool RestoreLostSurfaces() override { return false; }
  } steps;
  cFrameSteps* old = SetFrameSteps(&steps);
  const eDrawBackEnd backEnd = g_DrawBackEnd.load();
  g_DrawBackEnd = kBackEndDirectDraw;
  g_bActive = 1;
  {
    q4test::RecordTestEnv env;
    EXPECT_TRUE(HoldGame(kWaitCount, 0, 3, 0));
    EXPECT_TRUE(ClosedOnFailure());
    EXPECT_EQ(env.Log(), "異常終了 : サーフェスの復元に失敗\r\n");
    EXPECT_GE(env.TakeCloses(), 1);
  }
  g_DrawBackEnd = backEnd;
  SetFrameSteps(old);
}

// A replay being played is read again for each attempt; one that can no
// longer be read (gone or changed since it was chosen) is said, and the game
// ends on it as a failure, with the line that says why.
TEST_F(play_Restart, AReplayThatCannotBeReadAgainEndsTheGameAsAFailure) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  g_SceneMgr.m_nStartMode = kStartReplay;
  g_StageFilePath = "user_data\\rpl4\\gone.rpl4";
  cGameScene scene;
  scene.SetStage(1, 1);
  EXPECT_EQ(scene.m_bFailed, 1);
  EXPECT_EQ(boxes.Take().size(), 1u);
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_NE(env.Log().find("\r\n異常終了 : リプレイファイル user_data\\rpl4\\gone.rpl4 の読み込みに失敗\r\n"),
            std::string::npos)
      << env.Log();
  EXPECT_EQ(env.TakeCloses(), 1);
}

// A free stage plays again from its file once its play ends; a file that can
// no longer be read then ends the game as a failure, with the line that says
// why.
TEST_F(play_Restart, AFreeStageThatCannotBeReadAgainEndsTheGameAsAFailure) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  g_StageFilePath = "data\\stg4\\gone.stg4_833";
  cGameScene scene;
  scene.m_nPhase = kPhasePlay;
  g_SceneMgr.m_nFadeSpeed = 10;
  for (int i = 0; i < 1000 && scene.m_nPhase != -1; ++i) scene.End();  // the fade-out, then the end
  ASSERT_EQ(scene.m_nPhase, -1);
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_NE(env.Log().find("異常終了 : ステージファイル data\\stg4\\gone.stg4_833 の読み込みに失敗\r\n"),
            std::string::npos)
      << env.Log();
  EXPECT_GE(env.TakeCloses(), 1);
}

// A retry (the play scene entered again from itself) loads the back
// pictures again; pictures that cannot be made end the game as a failure,
// with the line that says why. (No drawing layer stands here, so no surface
// can be made.)
TEST_F(play_Restart, BackPicturesThatCannotBeMadeOnARetryEndTheGameAsAFailure) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  g_SceneMgr.m_nPrevScene = kScenePlay;
  cGameScene scene;
  scene.Enter();
  EXPECT_EQ(scene.m_bFailed, 1);
  EXPECT_TRUE(ClosedOnFailure());
  EXPECT_NE(env.Log().find("異常終了 : サーフェスの作成に失敗\r\n"), std::string::npos) << env.Log();
  EXPECT_EQ(env.TakeCloses(), 1);
}

// An error thrown out of a held frame (no memory, broken data) ends the hold
// and the game as a failure, with the line that says why, instead of the
// process.
TEST_F(play_Restart, AnErrorInAHeldFrameEndsTheGameAsAFailure) {
  struct Case {
    const char* name;
    void (*fail)();
    const char* line;
  } const cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, "異常終了 : メモリが不足しています！\r\n"},
      {"an error", [] { throw std::runtime_error("broken"); }, "異常終了 : thPause : broken\r\n"},
  };
  cGameScene scene;
  scene.SetStage(0, 1);
  struct FailingSteps : CountingSteps {
    void PresentFrame() override {
      if (++presented == 3) fail();
    }
    void (*fail)() = nullptr;
  } steps;
  cFrameSteps* old = SetFrameSteps(&steps);
  g_bActive = 1;
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::RecordTestEnv env;
    steps.presented = 0;
    steps.fail = c.fail;
    EXPECT_TRUE(HoldGame(kWaitCount, 0, 30, 0));
    EXPECT_EQ(steps.presented.load(), 3);
    EXPECT_TRUE(ClosedOnFailure());
    EXPECT_EQ(env.Log(), c.line);
    EXPECT_EQ(env.TakeCloses(), 1);
  }
  os::TakeMessageBoxRecords();
  os::SetMessageBoxResponder(nullptr);
  SetFrameSteps(old);
}

}  // namespace
