// The stage end: the totals of a cleared stage and its extra lives, the
// ranking places it takes, the ranking entry, the path of the next part of a
// sequence, what follows the stage-end screen by the way the game started
// (with Challenge.dat checked byte by byte), and a taken item's effect.
// The holds run for real: the extra-life display on the pause thread
// (thPause) and the result table on the result thread (thResult), their
// frames driven by the fake frame steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/main_window.h"
#include "common/thread.h"
#include "frame_steps_fake.h"
#include "media/input.h"
#include "platform/msgbox.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/ranking.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_bytes.h"
#include "play/story_data.h"
#include "play/story_test_env.h"
#include "project/options.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "runtime/hero.h"
#include "runtime/message.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

using namespace q4test;
namespace fs = std::filesystem;

namespace {

constexpr UINT kRequestSound = WM_USER + 5;
constexpr UINT kRequestName = WM_USER + 1;

// The item command "ステージクリア" with no next stage.
cFlowCmd StageClearCmd() {
  cFlowCmd clear;
  clear.Reset();
  clear.m_bItemCmd = 1;
  clear.m_nKind = 2;
  clear.m_vParam.assign(size_t(FindCmdKind(true, 2)->nParams), 0);
  clear.m_vParam[0] = 3;
  return clear;
}

class play_StageEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
    previousSteps_ = SetFrameSteps(&steps_);
    steps_.sendToMainWindow = [this](UINT message, WPARAM wParam, LPARAM) {
      if (message == kRequestSound) sounds_.push_back(int32_t(wParam));
      if (message == kRequestName) {
        ++namesAsked_;
        scene_->m_strRankName = typedName_;
        if (nameReply_) g_bRankReply = 1;
      }
    };
    // The worker threads' frames: the decide button is pressed at once, so a
    // result table closes on its first frame; a countdown ignores it.
    steps_.updateInput = [this] {
      ++workerFrames_;
      if (!g_InputRecs.empty()) g_InputRecs[0].m_wButton = 1;
    };
    if (g_InputRecs.empty()) g_InputRecs.resize(1);
    g_InputRecs[0].m_wButton = 0;
    wasActive_ = g_bActive.load();
    g_bActive = 1;
    g_RankingData.Reset();
    g_OptionData.m_nRankMode = 0;
    g_OptionData.m_strRankName = "aaa";
    g_SceneMgr.m_bRanking = 1;
    scene_ = std::make_unique<cGameScene>();
    scene_->m_vRankSlot.assign(5, -1);
    scene_->m_vOffered.assign(5, 0);
    g_CharaVec.clear();
    g_CharaVec.push_back(std::make_unique<cHero>());
    g_Stage.vStageFlags.assign(5, 1);
  }
  void TearDown() override {
    scene_.reset();
    g_CharaVec.clear();
    SetFrameSteps(previousSteps_);
    g_InputRecs[0].m_wButton = 0;
    g_bActive = wasActive_;
    g_bFreeStage = 0;
    g_bFromEditor = 0;
    g_bRankReply = 0;
    g_nNextStage = 0;
    g_strNextStage.clear();
    g_SceneMgr.m_bRanking = 0;
    g_RankingData.Reset();
    g_OptionData = cOptionData();
    g_Stage = cStage();
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
    g_Replay1 = cReplayData();
    g_Replay2 = cReplayData();
    os::SetMessageBoxResponder(nullptr);
  }

  cHero& Hero() { return *g_CharaVec[0]; }
  int32_t Count(int32_t sound) const { return int32_t(std::count(sounds_.begin(), sounds_.end(), sound)); }
  void TakeSounds() { sounds_.clear(); }
  // A stage file at `relative` (under the game folder).
  void WriteStage(const std::string& relative, int32_t width = 30) {
    StageFileBytes f;
    f.stage.f[1] = width, f.stage.f[4] = 15;
    f.placedCharas = {{CharaBody(833, HeroChara())}};
    WriteFile(env_.dir() / relative, f.Bytes());
  }
  // The game state of a part of a numbered sequence.
  void InSequence(const std::string& name, int32_t part) {
    g_StoryData.m_strStage = name;
    g_StoryData.m_bSequence = 1;
    g_StoryData.m_nStagePart = part;
  }

  StoryTestEnv env_;
  FakeFrameSteps steps_;
  cFrameSteps* previousSteps_ = nullptr;
  std::unique_ptr<cGameScene> scene_;
  std::vector<int32_t> sounds_;
  int32_t namesAsked_ = 0;
  std::string typedName_ = "ABC";
  bool nameReply_ = true;
  int32_t workerFrames_ = 0;
  int32_t wasActive_ = 0;
};

}  // namespace

// Extra lives: k = total / N - old total / N, each with sound 15 and a hold
// of the pause thread (31 frames: 30 drawn, the last ends it).
TEST_F(play_StageEnd, ExtraLivesByTheTotalsCrossingMultiplesOfTheScore) {
  struct Case {
    int32_t every, extend, total, stageScore, lives;
    int32_t wantLives, wantSounds;
  } cases[] = {
      {1000, 1, 2999, 101, 3, 4, 1},       // 2 -> 3: one life
      {1000, 1, 0, 2500, 3, 5, 2},         // two lives, one hold each
      {1000, 1, 2999, 101, 99, 99, 1},     // capped at 99, the sound still plays
      {1000, 1, 2999, 101, 999999, 999999, 0},  // endless lives take none
      {0, 1, 2999, 101, 3, 3, 0},          // N = 0: none
      {1000, 0, 2999, 101, 3, 3, 0},       // switched off
      {1000, 1, 1000, 999, 3, 3, 0},       // within one multiple
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.every << " total " << c.total << " + " << c.stageScore
                                    << " lives " << c.lives);
    g_SystemData.m_nExtendScore = c.every;
    g_SystemData.m_bExtend = c.extend;
    g_StoryData.m_nTotalScore = c.total;
    g_StoryData.m_nStageScore = c.stageScore;
    g_StoryData.m_nLives = c.lives;
    TakeSounds();
    workerFrames_ = 0;
    // Each held frame shows one extra-life mark following the hero.
    int32_t framesWithMark = 0;
    steps_.updateInput = [&] {
      ++workerFrames_;
      int32_t marks = 0;
      for (const cMessage& m : g_MessageList)
        if (m.m_nKind == kMessageLife && m.m_nCharaId == Hero().m_nIdentity && m.m_nPosMode == 4) ++marks;
      if (marks == 1) ++framesWithMark;
    };
    scene_->AddStageTotals();
    EXPECT_EQ(framesWithMark, workerFrames_);
    EXPECT_TRUE(g_MessageList.empty()) << "the mark goes with its hold";
    EXPECT_EQ(g_StoryData.m_nTotalScore, c.total + c.stageScore);
    EXPECT_EQ(g_StoryData.m_nLives, c.wantLives);
    EXPECT_EQ(Count(15), c.wantSounds);
    EXPECT_EQ(workerFrames_, 31 * c.wantSounds);
  }
}

TEST_F(play_StageEnd, TheFurtherTotalsAndALockedTime) {
  struct Case {
    int32_t lock, timeLeft;
    int32_t wantTimeTotal;
  } cases[] = {{0, 120, 130}, {1, 999, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lock " << c.lock);
    g_StoryData.m_nTimeLeftTotal = 10;
    g_StoryData.m_nPlayTimeTotal = 500;
    g_StoryData.m_nHpTotal = 1;
    g_StoryData.m_nSpTotal = 2;
    scene_->m_bTimeLock = c.lock;
    scene_->SetTimeLeft(c.timeLeft);
    Hero().m_nHP = 7;
    Hero().m_nSP = 3;
    scene_->AddStageTotals();
    EXPECT_EQ(g_StoryData.m_nTimeLeftTotal, c.wantTimeTotal);
    EXPECT_EQ(g_StoryData.m_nPlayTimeTotal, 500 + scene_->PlayCentiseconds());
    EXPECT_EQ(g_StoryData.m_nHpTotal, 8);
    EXPECT_EQ(g_StoryData.m_nSpTotal, 5);
  }
}

// A score that would pass the largest total stays at it instead of wrapping.
TEST_F(play_StageEnd, ATotalThatWouldOverflowStaysAtTheLargestValue) {
  g_StoryData.m_nTotalScore = 2147483000;
  g_StoryData.m_nStageScore = 1000;
  scene_->AddStageTotals();
  EXPECT_EQ(g_StoryData.m_nTotalScore, 2147483647);
}

// The close asked for during an extra-life display: the main window is asked
// to close and the lives left are not given.
TEST_F(play_StageEnd, ACloseDuringTheExtraLifeDisplaySkipsTheRest) {
  g_SystemData.m_nExtendScore = 100;
  g_SystemData.m_bExtend = 1;
  g_StoryData.m_nTotalScore = 0;
  g_StoryData.m_nStageScore = 500;
  g_StoryData.m_nLives = 3;
  steps_.updateInput = [this] {
    ++workerFrames_;
    scene_->m_bQuitRequest = 1;
  };
  env_.TakeCloses();
  scene_->AddStageTotals();
  EXPECT_EQ(g_StoryData.m_nLives, 4);
  EXPECT_EQ(Count(15), 1);
  EXPECT_GE(env_.TakeCloses(), 1);
}

TEST_F(play_StageEnd, TheNextPartsPath) {
  WriteStage("data/stg4/c07-2.stg4");
  WriteStage("data/stg4/c07-3.stg4_001");  // saved only as a numbered file
  WriteStage("data/stg4/boss.stg4");
  struct Case {
    const char* name;
    int32_t sequence, n;
    const char* next;  // the name a flow set
    const char* want;
  } cases[] = {
      {"data\\stg4\\c07.", 1, 2, "", "data\\stg4\\c07-2.stg4"},
      {"data\\stg4\\c07.", 1, 3, "", "data\\stg4\\c07-3.stg4"},
      {"data\\stg4\\c07.", 1, 4, "", ""},     // no such part
      {"data\\stg4\\c07.", 0, 2, "", ""},     // not a sequence
      {"data\\stg4\\c07.", 1, 0, "", ""},     // no next part
      {"data\\stg4\\c07.", 1, 2, "data\\stg4\\boss.", "data\\stg4\\boss.stg4"},
      {"data\\stg4\\c07.", 1, 2, "data\\stg4\\none.", ""},
      {"data\\stg4\\c07.", 1, 2, "..\\boss.", ""},  // outside the game folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " n " << c.n << " next " << c.next);
    g_StoryData.m_strStage = c.name;
    g_StoryData.m_bSequence = c.sequence;
    g_strNextStage = c.next;
    std::string out = "stale";
    const int32_t found = scene_->MakeNextStagePath(out, c.n);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(found, *c.want ? 1 : 0);
    EXPECT_EQ(scene_->IsLastStage(c.n), *c.want ? 0 : 1);
  }
}

// Which totals take a ranking place: only the last part of a sequence (any
// part of a free stage given at start-up), never in a game the editor
// started, and only the totals both the play mode and the stage rank.
TEST_F(play_StageEnd, RankingPlacesOfAClearedStage) {
  WriteStage("data/stg4/w01-2.stg4");
  struct Case {
    int32_t freeStage, ranking, nextPart, editor;
    bool offered, placed;
  } cases[] = {
      {0, 1, 0, 0, true, true},    // the last part
      {0, 1, 2, 0, false, false},  // a part follows
      {0, 0, 0, 0, false, false},  // rankings off for the mode
      {1, 1, 2, 0, true, true},    // a free stage ranks every part
      {1, 0, 2, 0, true, true},
      {0, 1, 0, 1, true, false},   // started by the editor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.freeStage << " ranking " << c.ranking << " next "
                                    << c.nextPart << " editor " << c.editor);
    InSequence("data\\stg4\\w01.", 1);
    g_bFreeStage = c.freeStage;
    g_SceneMgr.m_bRanking = c.ranking;
    g_SceneMgr.m_nPlayMode = 2;
    g_bFromEditor = c.editor;
    g_nNextStage = c.nextPart;
    scene_->m_bRankEntered = 1;
    scene_->m_bTimeLock = 0;
    scene_->SetTimeLeft(0);
    scene_->m_vOffered.assign(5, -7);
    g_StoryData.m_nTotalScore = 0;
    g_StoryData.m_nStageScore = 300;
    g_StoryData.m_nTimeLeftTotal = 40;
    TakeSounds();
    scene_->StageEnd();
    EXPECT_EQ(Count(14), 1);
    EXPECT_EQ(scene_->m_bRankEntered, 0);
    EXPECT_EQ(scene_->m_vOffered[0], c.offered ? 300 : -7);
    EXPECT_EQ(scene_->m_vOffered[1], c.offered ? 40 : -7);
    EXPECT_EQ(scene_->m_bNewRecord, c.placed ? 1 : 0);
    const std::vector<int32_t> none(5, -1), first(5, 0);
    EXPECT_EQ(scene_->m_vRankSlot, c.placed ? first : none);
  }
}

TEST_F(play_StageEnd, OnlyTheTotalsThatTheModeAndTheStageRankTakePlaces) {
  g_bFreeStage = 1;
  g_SceneMgr.m_nPlayMode = 2;
  g_SystemData.m_vRanking[2].m_vFlags = {1, 1, 0, 1, 1};
  g_Stage.vStageFlags = {1, 0, 1, 1, 1};
  // Table 3 is full of better values.
  for (int32_t i = 0; i < 20; ++i) g_RankingData.m_vTable[3].Insert("zzz", 1000);
  Hero().m_nHP = 5;
  scene_->StageEnd();
  EXPECT_EQ(scene_->m_vRankSlot, (std::vector<int32_t>{0, -1, -1, -1, 0}));
  EXPECT_EQ(scene_->m_bNewRecord, 1);
}

// The entry: the name from the dialog (options 0 and 2) or the options' name
// (1 and 3), sound 16, the rows inserted and the file written, and the
// result table shown; once per stage end.
TEST_F(play_StageEnd, TheRankingEntryByTheNameOption) {
  struct Case {
    int32_t option;
    int32_t asked;
    const char* name;
  } cases[] = {{0, 1, "ABC"}, {2, 1, "ABC"}, {1, 0, "XYZ"}, {3, 0, "XYZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option);
    fs::remove(env_.dir() / "user_data/free/w01.rkg");
    g_RankingData.Reset();
    g_OptionData.m_nRankMode = c.option;
    g_OptionData.m_strRankName = "XYZ";
    g_StoryData.m_strName = "old";
    g_StoryData.m_strStage = "data\\stg4\\w01.";
    g_SceneMgr.m_nPlayMode = 2;
    scene_->m_bNewRecord = 1;
    scene_->m_bRankEntered = 0;
    scene_->m_vRankSlot = {0, -1, -1, -1, -1};
    scene_->m_vOffered = {1234, 5, 6, 7, 8};
    namesAsked_ = 0;
    workerFrames_ = 0;
    g_InputRecs[0].m_wButton = 0;
    TakeSounds();
    scene_->RankingEntry();
    scene_->RankingEntry();  // once per stage end
    EXPECT_EQ(namesAsked_, c.asked);
    EXPECT_EQ(g_StoryData.m_strName, c.asked ? "ABC" : "old");
    EXPECT_EQ(Count(16), 1);
    EXPECT_EQ(scene_->m_bRankEntered, 1);
    EXPECT_EQ(workerFrames_, 1) << "the result table, closed by its first decide";
    EXPECT_EQ(Count(1), 1);

    cRankingData saved;
    ASSERT_EQ(LoadRanking(saved, 2, "data\\stg4\\w01.", 0, 0, 0), 1);
    EXPECT_EQ(saved.m_vTable[0].m_vEntry[0].m_strName, c.name);
    EXPECT_EQ(saved.m_vTable[0].m_vEntry[0].m_nScore, 1234);
    EXPECT_EQ(saved.m_vTable[0].m_vEntry[1].m_bUsed, 0);
    EXPECT_EQ(saved.m_vTable[1].m_vEntry[0].m_bUsed, 0);
  }
}

// A ranking entry that does not reach its file: a box names the file, and
// says why when a newer version's file is there (which stays as it was); the
// result table is shown all the same, and the entry is made once.
TEST_F(play_StageEnd, ARankingEntryThatCannotBeWrittenIsTold) {
  const fs::path file = env_.dir().path() / "user_data/free/w01.rkg";
  const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
  cRankingData blank;
  ASSERT_TRUE(blank.SaveFile("user_data\\free\\w01.rkg"));
  const std::string whole = ReadFile(file);
  std::string newer = whole;
  newer[0] = '\x42';  // version 834
  struct Case {
    const char* what;
    std::string bytes;
    bool folderForTheWrite;
    const char* box;
  } cases[] = {
      {"a newer file", newer, false,
       "user_data\\free\\w01.rkg に保存できませんでした！\n"
       "ソフトより上位のバージョンのファイルは上書きできません。"},
      {"a folder where the writer's temporary goes", whole, true, "user_data\\free\\w01.rkg に保存できませんでした！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.bytes);
    fs::remove_all(temporary);
    if (c.folderForTheWrite) fs::create_directories(temporary);
    g_RankingData.Reset();
    g_OptionData.m_nRankMode = 1;
    g_OptionData.m_strRankName = "XYZ";
    g_StoryData.m_strStage = "data\\stg4\\w01.";
    g_SceneMgr.m_nPlayMode = 2;
    scene_->m_bNewRecord = 1;
    scene_->m_bRankEntered = 0;
    scene_->m_vRankSlot = {0, -1, -1, -1, -1};
    scene_->m_vOffered = {1234, 5, 6, 7, 8};
    workerFrames_ = 0;
    g_InputRecs[0].m_wButton = 0;
    TakeSounds();
    os::TakeMessageBoxRecords();
    scene_->RankingEntry();
    scene_->RankingEntry();
    std::vector<std::string> boxes;
    for (const os::MessageBoxRecord& r : os::TakeMessageBoxRecords()) boxes.push_back(r.caption + ": " + r.text);
    EXPECT_EQ(boxes, std::vector<std::string>{std::string("エラー: ") + c.box});
    EXPECT_EQ(ReadFile(file), c.bytes);
    EXPECT_EQ(Count(16), 1);
    EXPECT_EQ(scene_->m_bRankEntered, 1);
    EXPECT_EQ(workerFrames_, 1) << "the result table, closed by its first decide";
    // The table shown holds the entry that the file could not take.
    EXPECT_EQ(g_RankingData.m_vTable[0].m_vEntry[0].m_strName, "XYZ");
  }
  fs::remove_all(temporary);
}

TEST_F(play_StageEnd, NoEntryWithoutANewRecordOrRankings) {
  struct Case {
    int32_t ranking, newRecord, entered;
  } cases[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    g_SceneMgr.m_bRanking = c.ranking;
    scene_->m_bNewRecord = c.newRecord;
    scene_->m_bRankEntered = c.entered;
    scene_->m_vRankSlot = {0, -1, -1, -1, -1};
    scene_->RankingEntry();
    EXPECT_EQ(namesAsked_, 0);
    EXPECT_TRUE(sounds_.empty());
  }
  EXPECT_FALSE(fs::exists(env_.dir() / "user_data/free/w01.rkg"));
}

// The game closes while the name is asked for: the name dialog's reply
// never comes and the wait gives up, or the close ended the dialog and the
// window thread, as it does then, made the play scene's close request before
// its reply. Nothing is entered, and F3 still held asks for no second name.
TEST_F(play_StageEnd, NothingIsEnteredWhenTheGameClosesDuringTheName) {
  for (const bool reply : {false, true}) {
    SCOPED_TRACE(reply ? "the close ended the dialog" : "no reply");
    steps_.sendToMainWindow = [this, reply](UINT message, WPARAM wParam, LPARAM) {
      if (message == kRequestSound) sounds_.push_back(int32_t(wParam));
      if (message != kRequestName) return;
      ++namesAsked_;
      scene_->m_bQuitRequest = 1;
      if (reply) g_bRankReply = 1;
    };
    namesAsked_ = 0;
    scene_->m_bQuitRequest = 0;
    g_StoryData.m_strStage = "data\\stg4\\w01.";
    g_SceneMgr.m_nPlayMode = 2;
    scene_->m_bNewRecord = 1;
    scene_->m_vRankSlot = {0, -1, -1, -1, -1};
    scene_->RankingEntry();
    scene_->RankingEntry();
    EXPECT_EQ(namesAsked_, 1);
    EXPECT_EQ(scene_->m_bRankEntered, 0);
    EXPECT_EQ(Count(16), 0);
    EXPECT_FALSE(fs::exists(env_.dir() / "user_data/free/w01.rkg"));
  }
}

// What follows the stage-end screen, by the start mode: the next part when
// there is one (loaded, the replays emptied, the same scene again), else the
// mode's own way on.
TEST_F(play_StageEnd, WhatFollowsByTheStartMode) {
  WriteStage("data/stg4/w01-2.stg4", 44);
  struct Case {
    int32_t startMode, freeStage, sequence, next;
    int32_t wantScene, wantPart, wantWidth;
  } cases[] = {
      {3, 0, 1, 2, 4, 2, 44},   // free play: the next part
      {3, 0, 1, 3, 0, 1, 0},    // no such part: the title
      {3, 1, 1, 2, 4, 1, 0},    // a free stage given at start-up plays again
      {3, 0, 0, 2, 4, 1, 0},    // not a sequence: the same stage again
      {0, 0, 1, 2, 4, 2, 44},   // a story's next part
      {2, 0, 1, 2, 4, 2, 44},   // a challenge's next part
      {4, 0, 1, 2, 4, 1, 0},    // replay: from its start again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.startMode << " free " << c.freeStage << " seq "
                                    << c.sequence << " next " << c.next);
    g_StageOrg = cStage();
    g_SceneMgr.m_nStartMode = c.startMode;
    g_bFreeStage = c.freeStage;
    InSequence("data\\stg4\\w01.", 1);
    g_StoryData.m_bSequence = c.sequence;
    g_StoryData.m_bNextStart = 1;
    g_nNextStage = c.next;
    g_Replay1.m_vValue1 = {1, 2};
    EXPECT_EQ(scene_->NextStage(), c.wantScene);
    EXPECT_EQ(g_StoryData.m_nStagePart, c.wantPart);
    EXPECT_EQ(g_StageOrg.nWidth, c.wantWidth);
    EXPECT_EQ(g_Replay1.m_vValue1.empty(), c.wantWidth != 0) << "the replay emptied with a new part";
    if (c.startMode == 3 && (c.freeStage || !c.sequence)) {
      EXPECT_EQ(g_StoryData.m_bNextStart, 0);
    }
  }
}

// A story's last part: its stage flag, its best, and the world-map entry's
// after-clear kind.
TEST_F(play_StageEnd, AStorysLastPartByTheMapEntrysAfterClearKind) {
  cWorldNode node;
  node.m_nX = 3, node.m_nY = 4;
  node.m_vEntry.resize(2);
  g_WorldMapData.m_vNode = {node};
  struct Case {
    int32_t kind;
    int32_t wantScene, wantCycles;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "after-clear kind " << c.kind);
    g_StoryData.Reset();
    g_WorldMapData.m_vNode[0].m_vEntry[1].m_nValue6 = c.kind;
    g_SceneMgr.m_nStartMode = 1;
    InSequence("data\\stg4\\w05.", 2);
    g_StoryData.m_strStageKey = "data\\stg4\\w05.";
    g_StoryData.m_nMapX = 3, g_StoryData.m_nMapY = 4, g_StoryData.m_nMapEntry = 1;
    g_StoryData.m_nStage = 7;
    g_StoryData.m_nTotalScore = 640;
    g_nNextStage = 0;
    EXPECT_EQ(scene_->NextStage(), c.wantScene);
    EXPECT_EQ(g_StoryData.m_vStageFlag[7], c.kind == 1 ? 0 : 1) << "a new map cycle clears the flags";
    ASSERT_EQ(g_StoryData.m_vStageEntry.size(), 1u);
    EXPECT_EQ(g_StoryData.m_vStageEntry[0].m_nBest, 640);
    EXPECT_EQ(g_StoryData.m_nMapCycle, c.wantCycles);
    EXPECT_EQ(g_StoryData.m_nStagePart, 2);
  }
}

// A challenge's last part: the slot's cleared flag and best, the sum of
// bests, the open count (capped by the number of challenge stages), and
// Challenge.dat written as the record's bytes.
TEST_F(play_StageEnd, AChallengeRecordAndItsFile) {
  struct Case {
    int32_t stage, best, total, open, slots;
    int32_t wantBest, wantSum, wantOpen;
  } cases[] = {
      {3, 100, 250, 2, 5, 250, 1150, 4},  // a better score raises the sum
      {3, 300, 250, 2, 5, 300, 1000, 4},  // a lower one leaves it
      {3, 100, 250, 2, 3, 250, 1150, 3},  // three challenge stages: three open
      {1, 0, 50, 4, 5, 50, 1050, 4},      // an earlier challenge opens none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " best " << c.best << " total " << c.total);
    g_SystemData.m_nSlotCount = c.slots;
    g_StoryData.Reset();
    g_StoryData.m_vChallenge.assign(size_t(c.slots), cIntPair());
    g_StoryData.m_vChallenge[size_t(c.stage - 1)].m_nB = c.best;
    g_StoryData.m_nBestSum = 1000;
    g_StoryData.m_nOpenChallenges = c.open;
    g_StoryData.m_nStage = c.stage;
    g_StoryData.m_nStagePart = 1;
    g_StoryData.m_nTotalScore = c.total;
    g_StoryData.m_strStage = "data\\stg4\\c03.";
    g_StoryData.m_bSequence = 1;
    g_SceneMgr.m_nStartMode = 2;
    g_nNextStage = 0;
    EXPECT_EQ(scene_->NextStage(), 3);
    EXPECT_EQ(g_StoryData.m_vChallenge[size_t(c.stage - 1)].m_nA, 1);
    EXPECT_EQ(g_StoryData.m_vChallenge[size_t(c.stage - 1)].m_nB, c.wantBest);
    EXPECT_EQ(g_StoryData.m_nBestSum, c.wantSum);
    EXPECT_EQ(g_StoryData.m_nOpenChallenges, c.wantOpen);

    StoryBytes want;
    want.f[9] = c.stage;    // stage number
    want.f[10] = 1;         // stage part
    want.f[14] = c.total;   // total score
    want.f[15] = c.wantSum;
    want.f[20] = 1;         // sequence
    want.f[27] = c.wantOpen;
    want.stage = "data\\stg4\\c03.";
    want.challenges.assign(size_t(c.slots), {0, 0});
    want.challenges[size_t(c.stage - 1)] = {1, c.wantBest};
    EXPECT_EQ(ReadFile(env_.dir() / "user_data/challenge/Challenge.dat"), want.File(833));
  }
}

// Challenge.dat that cannot be written: the player is told, the old file
// stays and the game goes on to the challenge list.
TEST_F(play_StageEnd, AChallengeFileThatCannotBeWrittenIsReportedAndKept) {
  const fs::path file = env_.dir() / "user_data/challenge/Challenge.dat";
  const std::string old = StoryBytes().File(833);
  WriteFile(file, old);
  // The writer's temporary file cannot be made.
  fs::create_directories(file.string() + ".tmp" + std::to_string(::getpid()));
  g_SystemData.m_nSlotCount = 3;
  g_StoryData.m_vChallenge.assign(3, cIntPair());
  g_StoryData.m_nStage = 1;
  g_SceneMgr.m_nStartMode = 2;
  EXPECT_EQ(scene_->NextStage(), 3);
  EXPECT_EQ(ReadFile(file), old);
  const auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Challenge.dat"), std::string::npos);
}

// A taken item: nothing for an item that is never taken or has nothing to
// do; else its sound (user sound k is system sound k + 16) and its
// commands, whose result is the answer.
TEST_F(play_StageEnd, ATakenItemsSoundAndCommands) {
  const cFlowCmd clear = StageClearCmd();
  struct Case {
    int32_t take, sound;
    bool withClear;
    int32_t want;
    std::vector<int32_t> wantSounds;
  } cases[] = {
      {0, 3, false, 0, {19}},
      {1, 0, true, 1, {}},
      {0, 2, true, 1, {18}},
      {2, 3, true, 0, {}},   // never taken
      {0, 0, false, 0, {}},  // nothing to do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "take " << c.take << " sound " << c.sound << " clear " << c.withClear);
    cItem def;
    def.Reset();
    ItemTakeKind(def) = int8_t(c.take);
    ItemSound(def) = int16_t(c.sound);
    if (c.withClear) def.m_vItemCmd = {clear};
    cItemObj item;
    item.Setup(1, def, 0);
    Hero().m_nHP = 5;
    TakeSounds();
    EXPECT_EQ(scene_->ApplyEffectRecord(item, Hero()), c.want);
    EXPECT_EQ(sounds_, c.wantSounds);
  }
}

// The goal check of a character whose HP ran out: a defeat that ends the
// stage (its carried item clears it) ends it with the totals and the
// stage-end phase; an ordinary defeat goes on; the hero is a miss (sound 8).
TEST_F(play_StageEnd, TheGoalCheckOfADefeatedCharacter) {
  const cFlowCmd clear = StageClearCmd();
  cItem goal;
  goal.Reset();
  goal.m_vItemCmd = {clear};
  cItemObj carried;
  carried.Setup(90, goal, 1);

  struct Case {
    const char* what;
    bool hero, carries;
    int32_t want, wantPhase;
    std::vector<int32_t> wantSounds;
  } cases[] = {
      {"ordinary", false, false, 0, kPhasePlay, {}},
      {"carries the goal", false, true, 1, kPhaseStageEnd, {14}},
      {"the hero", true, false, 2, kPhasePlay, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_CharaList.clear();
    cStageChara& chara = g_CharaList.emplace_back();
    cCharaDef def;
    def.Reset();
    chara.Init(91, def, c.carries ? &carried : nullptr, 0, 0, 0, 0, 1);
    Hero().m_nHP = c.hero ? 0 : 5;
    chara.m_nHP = 0;
    scene_->m_nPhase = kPhasePlay;
    TakeSounds();
    EXPECT_EQ(scene_->GoalCheck(c.hero ? static_cast<cChara&>(Hero()) : chara), c.want);
    EXPECT_EQ(scene_->m_nPhase, c.wantPhase);
    EXPECT_EQ(sounds_, c.wantSounds);
  }
  g_CharaList.clear();
}
