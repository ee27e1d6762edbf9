// The progress rules on the game state: stage names and keys, bests, the
// stage-start state, the carry-over of five status values, the world-map
// cycle and the ranking page.
#include <gtest/gtest.h>

#include <string>

#include "play/play_settings.h"
#include "play/story_progress.h"
#include "play/story_test_env.h"

using namespace q4test;

namespace {

class play_StoryProgress : public ::testing::Test {
 protected:
  void TearDown() override { g_bFreeStage = 0; }
  StoryTestEnv env_;
  cStoryData story_;
};

}  // namespace

TEST_F(play_StoryProgress, StageNamesKeysAndTheSequenceFlag) {
  struct Case {
    const char* file;
    int32_t keyed, number, part;
    const char* name;
    const char* key;
    int32_t sequence;
  } cases[] = {
      {"challenge\\c07-1.stg4", 0, 0, 0, "challenge\\c07.", "challenge\\c07.", 1},
      {"stage\\boss.stg4", 0, 0, 0, "stage\\boss.", "stage\\boss.", 0},
      {"a-1-1.stg4", 0, 0, 0, "a-1.", "a-1.", 1},  // the rightmost suffix counts
      {"stage\\boss.stg4", 1, 12, 3, "stage\\boss.", "stage\\boss_c012_3.", 0},
      {"c07-1.stg4_833", 1, 5, 2, "c07.", "c07_c005_2.", 1},
      {"stg-1\\boss.stg4", 0, 0, 0, "stg.", "stg.", 1},  // the whole path is searched
      {"noext", 0, 0, 0, "", "", 0},
      {nullptr, 0, 0, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    SetStoryStageFile(story_, c.file, c.keyed, c.number, c.part);
    EXPECT_EQ(story_.m_strStage, c.name);
    EXPECT_EQ(story_.m_strStageKey, c.key);
    EXPECT_EQ(story_.m_bSequence, c.sequence);
    EXPECT_EQ(story_.m_bKeyed, c.keyed);
    EXPECT_EQ(story_.m_nKeyA, c.number);
    EXPECT_EQ(story_.m_nKeyB, c.part);
  }

  struct Numbered {
    const char* in;
    int32_t keyed, number, part;
    const char* out;
  } numbered[] = {
      {"c07.", 0, 5, 2, "c07."},
      {"c07.", 1, 5, 2, "c07_c005_2."},
      {"c07", 1, 5, 2, "c07_c005_2"},
      {"x.", 1, 1234, 0, "x_c1234_0."},
  };
  for (const Numbered& n : numbered) {
    std::string name = n.in;
    MakeNumberedStageName(name, n.keyed, n.number, n.part);
    EXPECT_EQ(name, n.out);
  }
}

TEST_F(play_StoryProgress, BestsAreKeptPerStageKey) {
  RecordStageBest(story_, "a.", "a.", 0, 0, 0, 300);
  EXPECT_EQ(story_.m_nBestSum, 300);
  RecordStageBest(story_, "a.", "a.", 0, 0, 0, 500);  // raised: +200
  EXPECT_EQ(story_.m_nBestSum, 500);
  RecordStageBest(story_, "other.", "a.", 0, 0, 0, 400);  // lower: nothing
  EXPECT_EQ(story_.m_nBestSum, 500);
  RecordStageBest(story_, "b.", "b_c001_1.", 1, 1, 1, 70);
  ASSERT_EQ(story_.m_vStageEntry.size(), 2u);  // one entry per key
  EXPECT_EQ(story_.m_vStageEntry[0].m_strName, "a.");
  EXPECT_EQ(FindStageEntryValue(story_, "a."), 500);
  EXPECT_EQ(FindStageEntryValue(story_, "b_c001_1."), 70);
  EXPECT_EQ(FindStageEntryValue(story_, "b."), 0);
  EXPECT_EQ(story_.m_nBestSum, 570);

  // Only the stages on the world map count: a node names stage a's file.
  cWorldNode node;
  node.m_vEntry[0].m_strStage = "a.stg4";
  g_WorldMapData.m_vNode = {node};
  SumWorldMapStageValues(story_);
  EXPECT_EQ(story_.m_nBestSum, 500);
}

// A retry goes back fully; after a miss the variables go back by the play
// mode's switch (a FreeStage start has its own, replay playback always), the
// score always, the lives never.
TEST_F(play_StoryProgress, StageStartStateComesBackByMode) {
  struct Case {
    int32_t full, playMode, freeStage;
    int32_t restoreA, restoreB, restoreC, restoreD;
    bool variables, lives;
  } cases[] = {
      {1, 0, 0, 0, 0, 0, 0, true, true},
      {0, 0, 0, 1, 0, 0, 0, true, false},
      {0, 0, 0, 0, 1, 1, 1, false, false},
      {0, 1, 0, 0, 1, 0, 0, true, false},
      {0, 2, 0, 0, 0, 1, 0, true, false},
      {0, 2, 0, 1, 1, 0, 1, false, false},
      {0, 2, 1, 0, 0, 0, 1, true, false},
      {0, 0, 1, 1, 1, 1, 0, false, false},
      {0, 3, 0, 0, 0, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "full " << c.full << " mode " << c.playMode << " free " << c.freeStage);
    g_SceneMgr.m_nPlayMode = c.playMode;
    g_bFreeStage = c.freeStage;
    g_SystemData.m_bRestoreA = c.restoreA, g_SystemData.m_bRestoreB = c.restoreB;
    g_SystemData.m_bRestoreC = c.restoreC, g_SystemData.m_bRestoreD = c.restoreD;
    cStoryData story;
    story.m_vCommonVar[5] = 1, story.m_nLives = 3, story.m_nTotalScore = 100;
    SaveStageStartState(story);
    story.m_vCommonVar[5] = 2, story.m_nLives = 2, story.m_nTotalScore = 150;
    RestoreStageStartState(story, c.full);
    EXPECT_EQ(story.m_vCommonVar[5], c.variables ? 1 : 2);
    EXPECT_EQ(story.m_nLives, c.lives ? 3 : 2);
    EXPECT_EQ(story.m_nTotalScore, 100);
  }

  // Nothing was saved yet: the variables stay as they are.
  cStoryData fresh;
  fresh.m_vCommonVar[5] = 9;
  RestoreStageStartState(fresh, 1);
  ASSERT_EQ(fresh.m_vCommonVar.size(), 1001u);
  EXPECT_EQ(fresh.m_vCommonVar[5], 9);
}

// The five kept values travel from a stage end to the next stage's set-up
// only for indices the system data carries and the record has flagged; a
// reset record carries nothing, and a miss clears the configured flags.
TEST_F(play_StoryProgress, CarryOverOfTheKeptValues) {
  int32_t hp = -1, sp = -1;
  cCharaDef def;
  CarriedStageValues none = ApplyCarryOverStatus(story_, 0, def);
  CarryOverHeroValues(story_, 0, &hp, &sp);
  EXPECT_FALSE(none.bTimeLeft);
  EXPECT_FALSE(none.bBgm);
  EXPECT_FALSE(none.bLives);
  EXPECT_EQ(hp, -1);

  g_SystemData.m_vCarryOver.assign(25, 1);
  g_SystemData.m_vCarryOver[12] = 0;  // SP does not carry
  story_.m_nLives = 1;
  SaveCarryOverStatus(story_, 0, def, CarryOverValues{30, 40, 5000, 7, 3});
  EXPECT_EQ(story_.m_bCarryOver, 1);
  EXPECT_EQ(story_.m_vCarryFlags[11], 1);
  EXPECT_EQ(story_.m_vCarryFlags[12], 0);

  const CarriedStageValues carried = ApplyCarryOverStatus(story_, 0, def);
  EXPECT_TRUE(carried.bTimeLeft);
  EXPECT_EQ(carried.nTimeLeft, 5000);
  EXPECT_TRUE(carried.bBgm);
  EXPECT_EQ(carried.nBgm, 3);
  // The lives are handed back for the stage's set-up to take on entry; the
  // game state keeps its own until then.
  EXPECT_TRUE(carried.bLives);
  EXPECT_EQ(carried.nLives, 7);
  EXPECT_EQ(story_.m_nLives, 1);
  CarryOverHeroValues(story_, 0, &hp, &sp);
  EXPECT_EQ(hp, 30);
  EXPECT_EQ(sp, -1);

  // A second hero gets its own saved record.
  SaveCarryOverStatus(story_, 1, def, CarryOverValues{11, 0, 0, 0, 0});
  ASSERT_EQ(story_.m_vHero.size(), 2u);
  CarryOverHeroValues(story_, 1, &hp, nullptr);
  EXPECT_EQ(hp, 11);

  g_SystemData.m_vResetAfterMiss.assign(25, 0);
  g_SystemData.m_vResetAfterMiss[11] = 1;
  ResetFlaggedSlots(story_);
  EXPECT_EQ(story_.m_vCarryFlags[11], 0);
  EXPECT_EQ(story_.m_vCarryFlags[22], 1);
  hp = -1;
  CarryOverHeroValues(story_, 0, &hp, nullptr);
  EXPECT_EQ(hp, -1);
}

TEST_F(play_StoryProgress, NewMapCycle) {
  story_.m_nMapX = 1, story_.m_nMapY = 2;
  story_.m_vStageFlag[0] = 0;
  story_.m_vStageFlag[5] = 1;
  StartNewMapCycle(story_);
  EXPECT_EQ(story_.m_nMapCycle, 1);
  EXPECT_EQ(story_.m_vStageFlag[0], 1);
  EXPECT_EQ(story_.m_vStageFlag[5], 0);
  EXPECT_EQ(story_.m_nMapX, 9);
  EXPECT_EQ(story_.m_nMapY, 7);
}

TEST_F(play_StoryProgress, RankingPagesSkipThePagesThatAreOff) {
  g_SystemData.m_vRanking[1].m_vFlags = {1, 0, 1, 0, 1};
  struct Case {
    int32_t from, step, to;
  } cases[] = {
      {0, 1, 2}, {0, 2, 4}, {0, -1, 4}, {4, 1, 0}, {2, -2, 4}, {0, 3, 0}, {0, 0, 0},
      {1, 0, 2},  // an off page moves on to the next one that is on
      {3, -1, 2}, {0, 2000000000, 4}, {0, -2000000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.step);
    story_.m_nRankPage = c.from;
    CycleRankingPage(story_, 1, c.step);
    EXPECT_EQ(story_.m_nRankPage, c.to);
  }
  g_SystemData.m_vRanking[1].m_vFlags = {0, 0, 0, 0, 0};
  story_.m_nRankPage = 3;
  CycleRankingPage(story_, 1, 1);
  EXPECT_EQ(story_.m_nRankPage, 3);
}
