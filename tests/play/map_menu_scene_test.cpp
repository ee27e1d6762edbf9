// The map menu: its items, saving to a slot, the auto-save switch and the
// way back to the map or the title.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "play/menu_scene_env.h"
#include "play/scene_map_menu.h"
#include "play/story_slots.h"
#include "project/system_data.h"

using namespace q4test;

namespace {

class play_MapMenu : public ::testing::Test {
 protected:
  void Open(cMapMenuScene& menu) {
    MenuSceneEnv::RunWhile(menu, cMapMenuScene::kPhaseBegin);
    ASSERT_EQ(menu.m_nPhase, cMapMenuScene::kPhaseMenu);
    env_.TakeSounds();
  }
  // Decides the menu's row `row`.
  void Choose(cMapMenuScene& menu, int32_t row) {
    for (int32_t i = 0; i < row; ++i) MenuSceneEnv::Frame(menu, 8);
    MenuSceneEnv::Tap(menu, 1);
  }
  bool SlotFile(int32_t slot) {
    return std::filesystem::exists(env_.dir() / ("user_data/story/Story0" + std::to_string(slot + 1) + ".dat"));
  }
  MenuSceneEnv env_;
};

TEST_F(play_MapMenu, ItemsLeadToTheirPhases) {
  struct Case {
    std::vector<int32_t> offered;
    int32_t row;
    int32_t phase;
  };
  const Case cases[] = {
      {{}, 0, cMapMenuScene::kPhaseSave},  // none offered: "セーブ" alone
      {{0, 1, 2, 3}, 1, cMapMenuScene::kPhaseAutoSave},
      {{1, 3}, 1, cMapMenuScene::kPhaseToTitle},
      {{2, 3}, 0, cMapMenuScene::kPhaseEnd},  // "もどる" passes through its phase
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.offered));
    for (cCmd& item : g_SystemData.m_vMapMenu) item.m_bEnabled = 0;
    for (int32_t id : c.offered) g_SystemData.m_vMapMenu[size_t(id)].m_bEnabled = 1;
    cMapMenuScene menu;
    Open(menu);
    for (int32_t i = 0; i < c.row; ++i) MenuSceneEnv::Frame(menu, 8);
    MenuSceneEnv::Frame(menu, 0, 1);
    MenuSceneEnv::Frame(menu);
    EXPECT_EQ(menu.m_nPhase, c.phase);
  }
}

TEST_F(play_MapMenu, CancelGoesBackToTheMapWhichForcesNothing) {
  cMapMenuScene menu;
  Open(menu);
  MenuSceneEnv::Frame(menu, 0, 2);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{2});
  MenuSceneEnv::RunWhile(menu, cMapMenuScene::kPhaseBack);
  MenuSceneEnv::RunWhile(menu, cMapMenuScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nScene, 1);
  EXPECT_EQ(g_SceneMgr.m_nPrevScene, 2);
}

TEST_F(play_MapMenu, SavingMakesTheSlotTheStorys) {
  g_StoryData.m_nSaveSlot = -1;
  g_StoryData.m_nTotalScore = 1234;
  cMapMenuScene menu;
  Open(menu);
  Choose(menu, 0);
  // No slot yet: the list opens on the first one.
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 0);
  EXPECT_EQ(menu.m_nVisibleRows, 10);
  MenuSceneEnv::Frame(menu, 8);
  MenuSceneEnv::Frame(menu, 8);
  MenuSceneEnv::Tap(menu, 1);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 1);  // "やっぱりやめる" preselected
  MenuSceneEnv::Tap(menu, 1);
  EXPECT_FALSE(SlotFile(2));
  MenuSceneEnv::Tap(menu, 1);
  MenuSceneEnv::Frame(menu, 4);
  env_.TakeSounds();
  MenuSceneEnv::Frame(menu, 0, 1);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{5});
  EXPECT_EQ(g_StoryData.m_nSaveSlot, 2);
  EXPECT_TRUE(g_StorySlots[2].Used());
  cStoryData read;
  ASSERT_EQ(LoadStorySlot(read, 2), 1);
  EXPECT_EQ(read.m_nSaveSlot, 2);
  EXPECT_EQ(read.m_nTotalScore, 1234);
  EXPECT_EQ(menu.m_nSubStep, 1);
}

TEST_F(play_MapMenu, AFailedSaveIsRefusedAndReported) {
  g_StoryData.m_nSaveSlot = 4;
  // No story folder: the slot's file cannot be written. (A folder in the
  // file's place would be moved aside like any file that cannot be read.)
  std::filesystem::remove_all(env_.dir() / "user_data/story");
  cMapMenuScene menu;
  Open(menu);
  Choose(menu, 0);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 4);  // the list opens on the story's slot
  MenuSceneEnv::Tap(menu, 1);
  MenuSceneEnv::Frame(menu, 4);
  env_.TakeSounds();
  MenuSceneEnv::Frame(menu, 0, 1);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{3});
  ASSERT_FALSE(env_.boxes.empty());
  EXPECT_NE(env_.boxes.back().find("Story05.dat"), std::string::npos);
  EXPECT_FALSE(g_StorySlots[4].Used());
  EXPECT_EQ(g_StoryData.m_nSaveSlot, 4);
}

// Switching auto-save on saves the story with the switch on, to the slot the
// story was saved to; with no slot yet the message shows instead.
TEST_F(play_MapMenu, AutoSaveOnSavesWithTheSwitchOn) {
  struct Case {
    int32_t slot, autoSave;
    int32_t row;            // the row chosen
    int32_t preselected;    // the row the list opens on
    bool written;
    int32_t autoSaveAfter;
  };
  const Case cases[] = {
      {3, 0, 0, 1, true, 1},
      {3, 1, 1, 0, false, 0},
      {-1, 0, 0, -1, false, 0},  // no slot: the message instead of the choice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot * 10 + c.row);
    std::filesystem::remove(env_.dir() / "user_data/story/Story04.dat");
    g_StoryData.m_nSaveSlot = c.slot;
    g_StoryData.m_bAutoSave = c.autoSave;
    cMapMenuScene menu;
    Open(menu);
    Choose(menu, 1);
    if (c.preselected >= 0) {
      EXPECT_EQ(menu.m_nSubStep, 1);
      EXPECT_EQ(g_MenuCursor.m_pCur->nRow, c.preselected);
      MenuSceneEnv::Frame(menu, c.row < c.preselected ? 4 : c.row > c.preselected ? 8 : 0);
    } else {
      EXPECT_EQ(menu.m_nSubStep, 2);
    }
    env_.TakeSounds();
    MenuSceneEnv::Frame(menu, 0, 1);
    EXPECT_EQ(menu.m_nPhase, cMapMenuScene::kPhaseMenu);
    EXPECT_EQ(g_StoryData.m_bAutoSave, c.autoSaveAfter);
    EXPECT_EQ(SlotFile(3), c.written);
    // The decide sound alone, also when switching on saved the story.
    EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{1});
    if (c.written) {
      cStoryData read;
      ASSERT_EQ(LoadStorySlot(read, 3), 1);
      EXPECT_EQ(read.m_bAutoSave, 1);
    }
  }
}

TEST_F(play_MapMenu, ToTheTitleAsksFirst) {
  cMapMenuScene menu;
  Open(menu);
  Choose(menu, 3);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 1);
  MenuSceneEnv::Frame(menu, 0, 1);  // "やっぱりやめる"
  EXPECT_EQ(menu.m_nPhase, cMapMenuScene::kPhaseMenu);
  MenuSceneEnv::Frame(menu);
  Choose(menu, 0);  // the menu's cursor stayed on its row
  EXPECT_EQ(menu.m_nPhase, cMapMenuScene::kPhaseToTitle);
  MenuSceneEnv::Frame(menu, 4);
  MenuSceneEnv::Frame(menu, 0, 1);
  EXPECT_EQ(menu.m_nPhase, cMapMenuScene::kPhaseEnd);
  MenuSceneEnv::RunWhile(menu, cMapMenuScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nScene, 0);
}

}  // namespace
