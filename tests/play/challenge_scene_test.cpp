// The challenge list: how many stages it lists and shows, its scrolling, the
// stage it starts and the list it reopens on.
#include <gtest/gtest.h>

#include <vector>

#include "play/menu_scene_env.h"
#include "play/scene_challenge.h"
#include "project/system_data.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

using namespace q4test;

namespace {

// Fixture for the challenge list. Every test starts with 12 slots, only opened stages listed, and
// a 12-entry challenge record. The stage and hero globals that loading a stage can change are
// reset afterwards.
class play_Challenge : public ::testing::Test {
 protected:
  void SetUp() override {
    g_SceneMgr.m_nPlayMode = 1;
    g_SystemData.m_bChallengeAllOpen = 0;
    g_SystemData.m_nSlotCount = 12;
    g_StoryData.m_vChallenge.resize(12);
  }
  void TearDown() override {
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
  }
  // Runs the list out of its opening phase and requires it to reach the list phase. It then drops
  // the sounds made so far, so each test's TakeSounds sees only the sounds its own inputs caused.
  void Open(cChallengeScene& list) {
    MenuSceneEnv::RunWhile(list, cChallengeScene::kPhaseBegin);
    ASSERT_EQ(list.m_nPhase, cChallengeScene::kPhaseList);
    env_.TakeSounds();
  }
  MenuSceneEnv env_;
};

TEST_F(play_Challenge, StagesListedAndRowsShown) {
  struct Case {
    int32_t allOpen, open, top;
    int32_t count, rows;
  };
  // Fields: all open, opened, top, then the expected count and rows. The count is the opened
  // stages, or all 12 slots when all are open. The rows are at most 10 and never more than remain
  // below the top: with 12 stages and top 5, 12 - 5 = 7 rows.
  const Case cases[] = {
      {0, 1, 0, 1, 1},  {0, 12, 0, 12, 10}, {0, 12, 2, 12, 10},
      {0, 12, 5, 12, 7}, {1, 1, 0, 12, 10},  {1, 1, 5, 12, 7},
  };
  for (const Case& c : cases) {
    // A single trace label built from the three inputs, e.g. all open 1, opened 1, top 5 gives
    // 115.
    SCOPED_TRACE(c.allOpen * 100 + c.open * 10 + c.top);
    g_SystemData.m_bChallengeAllOpen = c.allOpen;
    g_StoryData.m_nOpenChallenges = c.open;
    cChallengeScene list;
    list.m_nListTop = c.top;
    list.UpdateChallengeCount();
    EXPECT_EQ(list.m_nStageCount, c.count);
    EXPECT_EQ(list.m_nVisibleRows, c.rows);
  }
}

TEST_F(play_Challenge, TwelveOpenStagesScrollAndTurnPages) {
  g_StoryData.m_nOpenChallenges = 12;
  cChallengeScene list;
  Open(list);
  // Rows 0 to 9 fit on the first page, so nine presses move the cursor without scrolling.
  for (int i = 0; i < 9; ++i) MenuSceneEnv::Frame(list, 8);
  EXPECT_EQ(list.m_nListTop, 0);
  MenuSceneEnv::Frame(list, 8);  // past the tenth row
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 10);
  EXPECT_EQ(list.m_nListTop, 1);
  // Row 10 scrolls the top to 1, and the cursor stays on the tenth visible slot (offset 9 from the
  // top).
  EXPECT_EQ(g_MenuCursor.m_pCur->nY, 160 + 32 * 9);
  // The current stage number is the row plus one: row 10 gives c11.
  EXPECT_EQ(g_StoryData.m_strStage, "data\\stg4\\c11.");  // the row's stage is current
  MenuSceneEnv::Frame(list, 1);  // a page back
  EXPECT_EQ(list.m_nListTop, 0);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 1);
  MenuSceneEnv::Frame(list, 2);  // and forward to the end
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 10);
  EXPECT_EQ(list.m_nListTop, 2);
}

TEST_F(play_Challenge, AStageStartsAndTheListReopensOnItsRow) {
  StageFileBytes f;
  f.placedCharas = {{CharaBody(833, HeroChara())}};
  // The list is expected to start the _010 file. Row 7 (c08) gets no file, which the end of this
  // test relies on.
  WriteFile(env_.dir() / "data/stg4/c07-1.stg4_001", f.Bytes());
  WriteFile(env_.dir() / "data/stg4/c07-1.stg4_010", f.Bytes());
  g_StoryData.m_nOpenChallenges = 12;
  g_SystemData.m_vLives[1] = 4;
  g_SystemData.m_vEndlessLives[1] = 0;
  {
    cChallengeScene list;
    Open(list);
    // Six presses reach row 6, which is c07.
    for (int i = 0; i < 6; ++i) MenuSceneEnv::Frame(list, 8);
    MenuSceneEnv::Frame(list, 0, 1);
    EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{1});
    EXPECT_EQ(list.m_nPhase, cChallengeScene::kPhaseEnd);
    EXPECT_EQ(g_StageFilePath, "data\\stg4\\c07-1.stg4_010");
    EXPECT_EQ(g_StoryData.m_strStage, "data\\stg4\\c07.");
    EXPECT_EQ(g_StoryData.m_nStage, 7);
    EXPECT_EQ(g_StoryData.m_nStagePart, 1);
    EXPECT_EQ(g_StoryData.m_bSequence, 1);
    EXPECT_EQ(g_StoryData.m_nInitLives, 4);
    EXPECT_EQ(g_StoryData.m_nLives, 3);
    MenuSceneEnv::RunWhile(list, cChallengeScene::kPhaseEnd);
    EXPECT_EQ(g_SceneMgr.m_nScene, 4);
    EXPECT_EQ(g_SceneMgr.m_nPrevScene, 3);
  }
  cChallengeScene again;
  MenuSceneEnv::Frame(again);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 6);
  EXPECT_EQ(again.m_nListTop, 0);
  // A stage whose file is missing is refused with its name; the list stays.
  Open(again);
  // One more press moves to row 7. Its file was never written, so confirming is refused with sound
  // 3 and a message box naming it.
  MenuSceneEnv::Frame(again, 8);
  MenuSceneEnv::Frame(again, 0, 1);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{3});
  ASSERT_FALSE(env_.boxes.empty());
  EXPECT_NE(env_.boxes.back().find("c08-1.stg4"), std::string::npos);
  EXPECT_EQ(again.m_nPhase, cChallengeScene::kPhaseList);
}

TEST_F(play_Challenge, AnEmptyListStartsNothing) {
  // Each case leaves nothing to start: no stages opened, a negative opened count, or all open with
  // no slots.
  const int32_t cases[][3] = {{0, 12, 0}, {0, 12, -3}, {1, 0, 1}};  // all open, stages, opened
  for (const auto& c : cases) {
    g_SystemData.m_bChallengeAllOpen = c[0];
    g_SystemData.m_nSlotCount = c[1];
    g_StoryData.m_nOpenChallenges = c[2];
    cChallengeScene list;
    Open(list);
    MenuSceneEnv::Frame(list, 0, 1);
    EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{3});
    EXPECT_EQ(list.m_nPhase, cChallengeScene::kPhaseList);
    // No message box may name a stage file, since no stage was chosen.
    for (const std::string& text : env_.boxes) EXPECT_EQ(text.find("stg4"), std::string::npos) << text;
    MenuSceneEnv::Frame(list);
  }
}

TEST_F(play_Challenge, CancelReturnsToTheTitle) {
  g_StoryData.m_nOpenChallenges = 1;
  cChallengeScene list;
  Open(list);
  MenuSceneEnv::Frame(list, 0, 2);
  MenuSceneEnv::RunWhile(list, cChallengeScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nScene, 0);
  EXPECT_EQ(g_SceneMgr.m_nPrevScene, 3);
}

TEST_F(play_Challenge, PageButtonsActOncePerPress) {
  g_StoryData.m_nOpenChallenges = 1;
  g_SystemData.m_vRanking[1].m_bOn = 1;
  g_SystemData.m_vRanking[1].m_vFlags.assign(g_SystemData.m_vRanking[1].m_vFlags.size(), 1);
  cChallengeScene list;
  Open(list);
  MenuSceneEnv::Frame(list);
  // The page is read after one frame without input, so it is the page the opened list shows.
  const int32_t page = g_StoryData.m_nRankPage;
  // The button is held over four frames, yet only one page turn and one sound are expected.
  for (int i = 0; i < 4; ++i) MenuSceneEnv::Frame(list, 0, 8);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{6});
  EXPECT_NE(g_StoryData.m_nRankPage, page);
}

}  // namespace
