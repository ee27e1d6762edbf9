// A stage's music from the play scene's set-up to the window procedure's
// music control, as start-up connects them (the game thread's send handed
// straight to the procedure): the tune is recorded in the game state, loops
// by the stage's play option, and a retry finds it playing and asks for
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/log.h"
#include "common/state_digest.h"
#include "frame_steps_fake.h"
#include "global_guard.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "project/database.h"
#include "project/system_data.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace {

void MakeStage(cStage& st, int32_t tune, int32_t option) {
  st.Reset();
  st.nWidth = 20;
  st.nHeight = 15;
  st.nHitCheckLevel = 1;
  cCharaDef hero;
  hero.Reset();
  DefGraphic(hero) = 1;
  DefController(hero) = 0;
  hero.m_x = 2;
  hero.m_y = 12;
  st.vPaletteChara = {cCharaDef(), hero};
  st.vPlacedChara = {hero};
  st.nBgm = tune;
  StageBgmOption(st) = option;
}

class app_MusicControl : public q4test::Keeping<q4test::KeepApp, q4test::KeepGame, q4test::KeepLog> {
 protected:
  void SetUp() override {
    g_SystemData.SetDefault();
    g_StoryData.Reset();
    g_Database.m_vBgm.resize(4);
    g_bFreeStage = 1;
    g_SceneMgr.m_nStartMode = kStartFree;
    g_SceneMgr.m_nPlayMode = kPlayFree;
    ConnectWindowWork();
    steps_.sendToMainWindow = [](UINT message, WPARAM wParam, LPARAM lParam) {
      g_MainWnd.MainWndProc(nullptr, message, wParam, lParam);
    };
    oldSteps_ = SetFrameSteps(&steps_);
    SetTraceFile(1, trace_.c_str());
    SetStateDigestOn(true);
  }
  void TearDown() override {
    SetStateDigestOn(false);
    SetTraceFile(0, "");
    SetFrameSteps(oldSteps_);
  }
  void Start(int32_t tune, int32_t option) {
    MakeStage(g_StageOrg, tune, option);
    g_Stage = g_StageOrg;
    g_HeroDef = g_StageOrg.vPlacedChara[0];
  }
  // The music lines of the trace.
  std::string Trace() {
    const std::string all = q4test::ReadFile(trace_);
    std::string music;
    for (size_t at = 0; at < all.size();) {
      const size_t end = std::min(all.find('\n', at), all.size() - 1) + 1;
      if (all.compare(at, 6, "Music ") == 0) music += all.substr(at, end - at);
      at = end;
    }
    return music;
  }

  q4test::TempDir dir_;
  std::string trace_ = dir_ / "trace.txt";
  q4test::FakeFrameSteps steps_;
  cFrameSteps* oldSteps_ = nullptr;
};

}  // namespace

TEST_F(app_MusicControl, TheStagesTuneIsRecordedAndARetryKeepsIt) {
  Start(3, 1);
  cGameScene scene;
  scene.SetStage(0, 1);
  EXPECT_EQ(g_StoryData.m_nBgm, 3);
  EXPECT_EQ(g_StoryData.m_nBgmOption, 1);
  // A miss and the stage again: the tune plays on.
  scene.SetStage(1, 0);
  EXPECT_EQ(Trace(), "Music 4 3 1\r\n");
  // The stage end of a stage that carries the status keeps the tune's
  // number (carry-over index 24).
  StageCarryOver(g_Stage) = 1;
  scene.NextStage();
  ASSERT_EQ(g_StoryData.m_vCarryFlags.at(24), 1);
  EXPECT_EQ(g_StoryData.m_vHero.at(0).m_nValue[4], 3);

  // Another stage whose tune plays once.
  Start(2, 0);
  scene.SetStage(0, 1);
  EXPECT_EQ(g_StoryData.m_nBgm, 2);
  EXPECT_EQ(Trace(), "Music 4 3 1\r\nMusic 4 2 0\r\n");

  // A stage without music stops it and records 0.
  Start(0, 1);
  scene.SetStage(0, 0);
  EXPECT_EQ(g_StoryData.m_nBgm, 0);
  EXPECT_EQ(Trace(), "Music 4 3 1\r\nMusic 4 2 0\r\nMusic 4 0 1\r\n");
}
