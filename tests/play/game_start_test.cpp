// Starting a game on a stage file and a new story: the reset game state, the
// lives by mode and the stage name.
#include <gtest/gtest.h>

#include <string>

#include "common/util.h"
#include "platform/msgbox.h"
#include "play/game_start.h"
#include "play/play_settings.h"
#include "play/story_test_env.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

using namespace q4test;

namespace {

// Fixture that writes one stage file for the tests to start and resets the globals that StartGame
// fills, so no test inherits another's state.
class play_GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every message box is answered with OK, so a failed load reports its error and the test goes
    // on.
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    StageFileBytes f;
    // f[1] = 30 is read back as the stage width of 30 checked after each start.
    f.stage.f[1] = 30, f.stage.f[4] = 15;
    f.placedCharas = {{CharaBody(833, HeroChara())}};
    WriteFile(env_.dir() / "data/stg4/a.stg4_833", f.Bytes());
  }
  void TearDown() override {
    os::SetMessageBoxResponder(nullptr);
    g_bFreeStage = 0;
    g_Stage = cStage();
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
  }
  StoryTestEnv env_;
};

}  // namespace

// Lives come from mode slot 2: free stage or endless lives give 999999 both initial and current,
// otherwise the set 5 becomes the initial count and one fewer (4) is left to play.
TEST_F(play_GameStart, AStageStartsFromAResetStateWithTheLivesOfFreePlay) {
  struct Case {
    int32_t freeStage, endless;
    int32_t init, lives;
  } cases[] = {{1, 0, 999999, 999999}, {0, 1, 999999, 999999}, {0, 0, 5, 4}};
  char full[MAX_PATH] = "data\\stg4\\a.stg4_833";
  // ToFullPath rewrites the buffer in place, yet the stored stage name below still comes out
  // relative.
  ASSERT_TRUE(ToFullPath(full));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.freeStage << " endless " << c.endless);
    g_bFreeStage = c.freeStage;
    g_SystemData.m_vEndlessLives[2] = c.endless;
    g_SystemData.m_vLives[2] = 5;
    // A score of 77 and the name "old" are set before each start to show that StartGame resets
    // them.
    g_StoryData.m_nTotalScore = 77;
    g_StoryData.m_strName = "old";
    ASSERT_EQ(StartGame(full, 0), 1);
    EXPECT_EQ(g_Stage.nWidth, 30);
    EXPECT_EQ(g_StageOrg.nWidth, 30);
    EXPECT_EQ(g_StoryData.m_nInitLives, c.init);
    EXPECT_EQ(g_StoryData.m_nLives, c.lives);
    EXPECT_EQ(g_StoryData.m_nStage, 1);
    EXPECT_EQ(g_StoryData.m_nStagePart, 1);
    EXPECT_EQ(g_StoryData.m_nTotalScore, 0);
    EXPECT_EQ(g_StoryData.m_strName, "aaa");
    EXPECT_EQ(g_StoryData.m_nSaveSlot, -1);
    EXPECT_EQ(g_StoryData.m_nOpenChallenges, 1);
    // The name of the file given, made relative (as the system's relative
    // paths are, from ".") and cut after its base name.
    EXPECT_EQ(g_StoryData.m_strStage, ".\\data\\stg4\\a.");
    EXPECT_EQ(g_StoryData.m_strStageKey, ".\\data\\stg4\\a.");
    EXPECT_EQ(g_StoryData.m_bSequence, 0);
  }
  // No case may raise a message box when the file loads.
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
}

TEST_F(play_GameStart, TheNewestNumberedFileAndAFailedStart) {
  // Given the bare ".stg4" name, StartGame opens the numbered file that exists, a.stg4_833, and
  // stores its path.
  ASSERT_EQ(StartGame("data\\stg4\\a.stg4", 1), 1);
  EXPECT_EQ(g_StageFilePath, "data\\stg4\\a.stg4_833");
  EXPECT_EQ(g_StoryData.m_strStage, "data\\stg4\\a.");

  g_StoryData.m_nTotalScore = 77;
  // A missing file makes StartGame return 0 after the story data has already been reset, with one
  // message box and no close request.
  EXPECT_EQ(StartGame("data\\stg4\\missing.stg4_833", 0), 0);
  EXPECT_EQ(g_StoryData.m_nTotalScore, 0);  // reset all the same
  EXPECT_EQ(g_StoryData.m_strStage, "");
  EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);  // the loader's report
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// A new story reads lives from mode slot 0 and places the player on the map at 9, 7.
TEST_F(play_GameStart, ANewStoryStartsOnTheMapWithTheStoryLives) {
  g_StoryData.m_nTotalScore = 77;
  g_SystemData.m_vEndlessLives[0] = 0;
  g_SystemData.m_vLives[0] = 3;
  StartGameDefault();
  EXPECT_EQ(g_StoryData.m_nTotalScore, 0);
  EXPECT_EQ(g_StoryData.m_nMapX, 9);
  EXPECT_EQ(g_StoryData.m_nMapY, 7);
  EXPECT_EQ(g_StoryData.m_nInitLives, 3);
  EXPECT_EQ(g_StoryData.m_nLives, 2);
  g_SystemData.m_vEndlessLives[0] = 1;
  StartGameDefault();
  EXPECT_EQ(g_StoryData.m_nInitLives, 999999);
  EXPECT_EQ(g_StoryData.m_nLives, 999999);
}
