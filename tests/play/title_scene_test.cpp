// The title scene: the items shown, the words each item writes, and the slot
// lists of a new and a continued story.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "play/game_start.h"
#include "play/menu_scene_env.h"
#include "play/scene_title.h"
#include "play/story_slots.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "record_bytes.h"
#include "test_util.h"

using namespace q4test;

namespace {

class play_TitleScene : public ::testing::Test {
 protected:
  // Only the listed items of the title menu are offered.
  static void Offer(const std::vector<int32_t>& ids) {
    for (cCmd& item : g_SystemData.m_vTitleMenu) item.m_bEnabled = 0;
    for (int32_t id : ids) g_SystemData.m_vTitleMenu[size_t(id)].m_bEnabled = 1;
  }
  // A title scene past its fade in, on the menu.
  void Open(cTitleScene& title) {
    MenuSceneEnv::RunWhile(title, cTitleScene::kPhaseBegin);
    ASSERT_EQ(title.m_nPhase, cTitleScene::kPhaseMenu);
    env_.TakeCloses();  // the pictures of a folder without bitmaps
  }
  MenuSceneEnv env_;
};

struct ItemCase {
  std::vector<int32_t> offered;
  int32_t startMode;
  std::vector<int32_t> shown;
  int32_t row;  // the preselected row
};

TEST_F(play_TitleScene, ShownItemsAndThePreselectedRow) {
  const ItemCase cases[] = {
      {{}, 0, {0}, 0},                    // all off: the first item alone
      {{0, 2, 3, 6}, 2, {0, 2, 3, 6}, 1},  // no gaps; the last choice preselected
      {{0, 1, 2, 3, 4, 5, 6}, 2, {0, 1, 2, 3, 4, 5, 6}, 2},  // back after a challenge
      {{0, 2, 5}, 1, {0, 2, 5}, 1},       // an id not shown: its value is the row
      {{0, 2}, 5, {0, 2}, 0},             // a row past the items is the first
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.offered));
    Offer(c.offered);
    g_SceneMgr.m_nStartMode = c.startMode;
    cTitleScene title;
    MenuSceneEnv::Frame(title);
    EXPECT_EQ(std::vector<int32_t>(title.m_nItemId, title.m_nItemId + title.m_nItemCount), c.shown);
    EXPECT_EQ(g_MenuCursor.m_pCur->nRow, c.row);
    EXPECT_EQ(g_MenuCursor.m_pCur->nY, 240 + 32 * c.row);
  }
}

TEST_F(play_TitleScene, TheCursorWrapsOverTheShownItems) {
  Offer({0, 2, 5});
  cTitleScene title;
  Open(title);
  MenuSceneEnv::Frame(title, 4);  // up from the first row
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 2);
  MenuSceneEnv::Frame(title, 8);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 0);
  // Decide takes the id under the cursor, not the row: row 1 is "チャレンジ".
  MenuSceneEnv::Frame(title, 8);
  MenuSceneEnv::Frame(title, 0, 1);
  EXPECT_EQ(g_SceneMgr.m_nStartMode, 2);
  EXPECT_EQ(title.m_nPhase, cTitleScene::kPhaseEnd);
}

struct WordsCase {
  int32_t id;
  int32_t fileAnswer;  // the dialog's answer for free play and replays
  int32_t startMode, playMode, ranking, phase, nextScene;
};

TEST_F(play_TitleScene, TheWordsEachItemWrites) {
  // Each mode's ranking switch differs from its neighbours', so that the
  // flag shows which mode it was read from.
  const int32_t rankingOn[4] = {1, 0, 1, 0};
  const WordsCase cases[] = {
      {0, 0, 0, 0, 1, cTitleScene::kPhaseNewGame, -1},
      {1, 0, 1, 0, 1, cTitleScene::kPhaseContinue, -1},
      {2, 0, 2, 1, 0, cTitleScene::kPhaseEnd, 3},
      {3, 1, 3, 2, 1, cTitleScene::kPhaseEnd, 4},
      {3, 0, 3, 2, 1, cTitleScene::kPhaseMenu, -1},  // the dialog cancelled
      {4, 1, 4, 3, 0, cTitleScene::kPhaseEnd, 4},
      {4, 0, 4, 3, 0, cTitleScene::kPhaseMenu, -1},
      {5, 0, 5, 9, 7, cTitleScene::kPhaseEnd, 5},  // play mode and flag unchanged
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.id * 10 + c.fileAnswer);
    for (int m = 0; m < 4; ++m) g_SystemData.m_vRanking[size_t(m)].m_bOn = rankingOn[m];
    g_SceneMgr.m_nPlayMode = 9;
    g_SceneMgr.m_bRanking = 7;
    g_SceneMgr.m_nStartMode = c.id;
    g_SceneMgr.m_nNextScene = -1;
    env_.fileAnswer = c.fileAnswer;
    env_.fileRequests.clear();
    cTitleScene title;
    Open(title);
    MenuSceneEnv::Frame(title, 0, 1);
    EXPECT_EQ(g_SceneMgr.m_nStartMode, c.startMode);
    EXPECT_EQ(g_SceneMgr.m_nPlayMode, c.playMode);
    EXPECT_EQ(g_SceneMgr.m_bRanking, c.ranking);
    EXPECT_EQ(title.m_nPhase, c.phase);
    EXPECT_EQ(g_SceneMgr.m_nNextScene, c.nextScene);
    if (c.id == 3 || c.id == 4) {
      EXPECT_EQ(env_.fileRequests, std::vector<int32_t>{c.id == 3 ? 2 : 3});
    }
    EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{1});
    MenuSceneEnv::Frame(title);
  }
}

TEST_F(play_TitleScene, QuitAsksTheWindowToClose) {
  g_SceneMgr.m_nStartMode = 6;
  cTitleScene title;
  Open(title);
  MenuSceneEnv::Frame(title, 0, 1);
  EXPECT_EQ(env_.TakeCloses(), 1);
  EXPECT_EQ(title.m_nPhase, cTitleScene::kPhaseMenu);
}

TEST_F(play_TitleScene, ChallengeStartsFreshWithoutOrAfterADamagedRecord) {
  // The messages about the challenge record (the pictures a folder without
  // bitmaps lacks may be reported too).
  auto ChallengeBoxes = [this] {
    int n = 0;
    for (const std::string& text : env_.boxes) n += text.find("Challenge.dat") != std::string::npos;
    return n;
  };
  g_SystemData.m_nSlotCount = 3;
  g_SceneMgr.m_nStartMode = 2;
  {
    cTitleScene title;
    Open(title);
    g_StoryData.m_nLives = 42;
    MenuSceneEnv::Frame(title, 0, 1);
    EXPECT_EQ(g_StoryData.m_nLives, 0);  // reset
    EXPECT_EQ(g_StoryData.m_vChallenge.size(), 3u);
    EXPECT_EQ(ChallengeBoxes(), 0);  // a missing record is no news
  }
  WriteFile(env_.dir() / "user_data/challenge/Challenge.dat", std::string("\x41\x03\x00\x00\x07", 5));
  {
    cTitleScene title;
    Open(title);
    MenuSceneEnv::Frame(title, 0, 1);
    EXPECT_EQ(g_StoryData.m_vChallenge.size(), 3u);
    EXPECT_EQ(ChallengeBoxes(), 1);  // a damaged one is reported ...
    bool keptAside = false;            // ... and kept under another name
    for (const auto& e : std::filesystem::directory_iterator(env_.dir() / "user_data/challenge"))
      keptAside |= e.path().filename() != "Challenge.dat";
    EXPECT_TRUE(keptAside);
  }
}

TEST_F(play_TitleScene, WithoutSaveSlotsANewStoryStartsAtOnce) {
  g_SystemData.m_bSaveSlots = 0;
  g_WorldMapData.m_nCursorX = 3;
  g_WorldMapData.m_nCursorY = 2;
  cTitleScene title;
  Open(title);
  MenuSceneEnv::Frame(title, 0, 1);
  MenuSceneEnv::Frame(title);
  EXPECT_EQ(title.m_nPhase, cTitleScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nNextScene, 1);
  EXPECT_EQ(g_StoryData.m_nMapX, 3);
  EXPECT_EQ(g_StoryData.m_nSaveSlot, -1);
}

class play_TitleSlots : public play_TitleScene {
 protected:
  void SetUp() override {
    g_SystemData.m_bSaveSlots = 1;
    g_SystemData.m_vEndlessLives[0] = 0;
    // Slot 1 (Story02.dat) is used, slot 2 damaged, slot 3 of a newer version.
    cStoryData saved;
    saved.Reset();
    saved.m_nLives = 5;
    ASSERT_TRUE(SaveStorySlot(saved, 1));
    WriteUnreadableSlots();
  }
  static std::filesystem::path SlotFile(const char* name) { return std::filesystem::path("user_data/story") / name; }
  static const std::string kDamaged, kNewer;
  void WriteUnreadableSlots() {
    WriteFile(env_.dir() / SlotFile("Story03.dat"), kDamaged);
    WriteFile(env_.dir() / SlotFile("Story04.dat"), kNewer);
  }
  // The title on the slot list of `item` (0 new, 1 continue), at `row`.
  void ToSlot(cTitleScene& title, int32_t item, int32_t row) {
    g_SceneMgr.m_nStartMode = item;
    Open(title);
    MenuSceneEnv::Tap(title, 1);
    for (int32_t i = 0; i < row; ++i) MenuSceneEnv::Frame(title, 8);
    env_.TakeSounds();
  }
};

const std::string play_TitleSlots::kDamaged("\x41\x03\x00\x00\x07", 5);
const std::string play_TitleSlots::kNewer = RecordBytes().I32(834).I32(0).I32(0).str();

struct SlotCase {
  int32_t item, row;
  int32_t sound;
  bool starts;
  const char* box;  // the box that says why, or null
};

TEST_F(play_TitleSlots, WhichSlotsStartAStory) {
  const SlotCase cases[] = {
      {0, 0, 1, true, nullptr},   // new story in a free slot
      {0, 1, 3, false, nullptr},  // a used slot is refused
      {0, 2, 1, true, nullptr},   // one that cannot be read takes a new story
      {0, 3, 1, true, nullptr},   // as does one of a newer version
      {1, 1, 1, true, nullptr},   // continue from a used slot
      {1, 0, 3, false, nullptr},  // not from a free one
      // nor from a damaged or newer one, which the player is told
      {1, 2, 3, false,
       "user_data\\story\\Story03.dat を読み込めません！\nファイルが壊れているため、続きから遊べません。"},
      {1, 3, 3, false,
       "user_data\\story\\Story04.dat を読み込めません！\nソフトより上位のバージョンのファイルのため、続きから遊べません。"},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.item * 10 + c.row);
    WriteUnreadableSlots();
    g_StoryData.Reset();
    cTitleScene title;
    ToSlot(title, c.item, c.row);
    env_.boxes.clear();
    MenuSceneEnv::Frame(title, 0, 1);
    EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{c.sound});
    EXPECT_EQ(title.m_nPhase == cTitleScene::kPhaseEnd, c.starts);
    std::vector<std::string> slotBoxes;
    for (const std::string& text : env_.boxes)
      if (text.find("Story") != std::string::npos) slotBoxes.push_back(text);
    EXPECT_EQ(slotBoxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    if (c.starts) {
      EXPECT_EQ(g_SceneMgr.m_nNextScene, 1);
      EXPECT_EQ(g_StoryData.m_nSaveSlot, c.row);
      EXPECT_EQ(g_StoryData.m_bAutoSave, c.item == 0 ? 1 : 0);
      if (c.item == 1) {
        EXPECT_EQ(g_StoryData.m_nLives, 5);
      }
    }
    // A file that cannot be read is kept whole beside the slot, which a new
    // story has then to itself; continuing leaves it where it is.
    const struct {
      int32_t row;
      const char* name;
      const std::string& bytes;
    } unreadable[] = {{2, "Story03.dat", kDamaged}, {3, "Story04.dat", kNewer}};
    for (const auto& u : unreadable) {
      const std::string file = env_.dir() / SlotFile(u.name);
      const bool movedAside = c.item == 0 && c.row == u.row;
      EXPECT_EQ(std::filesystem::exists(file), !movedAside) << u.name;
      EXPECT_EQ(std::filesystem::exists(file + ".bak"), movedAside) << u.name;
      if (movedAside) {
        EXPECT_EQ(ReadFile(file + ".bak"), u.bytes);
      }
      std::filesystem::remove(file + ".bak");
    }
  }
}

TEST_F(play_TitleSlots, TheListShowsTenRowsAndScrolls) {
  cTitleScene title;
  ToSlot(title, 0, 12);
  EXPECT_EQ(title.m_nVisibleRows, 10);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 12);
  EXPECT_EQ(title.m_nListTop, 3);
  EXPECT_EQ(g_MenuCursor.m_pCur->nY, 160 + 16 * 9);
  // Cancel goes back to the menu with its cursor where it was.
  MenuSceneEnv::Frame(title, 0, 2);
  EXPECT_EQ(title.m_nPhase, cTitleScene::kPhaseMenu);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{2});
  EXPECT_EQ(g_MenuCursor.m_vLevels.size(), 1u);
}

}  // namespace
