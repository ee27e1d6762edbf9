// The world map scene: the entry a node shows, the cursor's walk over a small
// map, the stage a new arrival must play, and the auto-save on the way back
// from a stage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/thread.h"
#include "play/menu_scene_env.h"
#include "play/scene_world_map.h"
#include "play/story_slots.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"
#include "story_bytes.h"

using namespace q4test;

namespace {

struct EntryCase {
  int32_t kind;       // the compare kind
  int32_t v, x;       // the common variable and the entry's value
  bool passes;
};

TEST(play_WorldMap, SelectNodeEntryComparesTheVariable) {
  MenuSceneEnv env;
  const EntryCase cases[] = {
      {0, 3, 3, true},   {0, 3, 4, false}, {1, 3, 4, true},  {1, 3, 3, false},
      {2, 3, 3, true},   {2, 2, 3, false}, {3, 3, 3, true},  {3, 4, 3, false},
      {4, 4, 3, true},   {4, 3, 3, false}, {5, 2, 3, true},  {5, 3, 3, false},
      {6, -9, 3, true},  {6, 10, 3, false}, {6, 7, 0, true},  // x 0 always divides
      {7, 10, 3, true},  {7, -9, 3, false}, {7, 7, 0, false},
      {6, INT32_MIN, 2, true}, {7, INT32_MIN, 3, true},  // |v| beyond int32
      {8, 3, 3, false},  {-1, 3, 3, false},                // unknown kinds fail
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.v << " " << c.x);
    cWorldNode node;
    node.m_vEntry[0].m_nVar = 5;
    node.m_vEntry[0].m_nVarValue = c.x;
    node.m_vEntry[0].m_nVarOp = c.kind;
    g_StoryData.m_vCommonVar[5] = c.v;
    EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node) != nullptr, c.passes);
  }
}

TEST(play_WorldMap, SelectNodeEntryTakesTheFirstThatHolds) {
  MenuSceneEnv env;
  cWorldNode node;
  node.m_vEntry.resize(3);
  node.m_vEntry[0].m_nSwitch = 4;    // needs stage 4 cleared
  node.m_vEntry[1].m_nMinCount = 100;  // needs a sum of bests of 100
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(nullptr), nullptr);
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node), &node.m_vEntry[2]);
  g_StoryData.m_nBestSum = 100;
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node), &node.m_vEntry[1]);
  g_StoryData.m_vStageFlag[4] = 1;
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node), &node.m_vEntry[0]);
  // No variable (number 0) and no required stage (0 or less) ask nothing.
  node.m_vEntry[0].m_nSwitch = -2;
  g_StoryData.m_vStageFlag[4] = 0;
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node), &node.m_vEntry[0]);
  node.m_vEntry.clear();
  EXPECT_EQ(cWorldMapScene::SelectNodeEntry(&node), nullptr);
}

// A map of 5 x 4 cells (grid rows of 8):
//   row 0  . . . . .
//   row 1  . # W . .     # a tile that may not be walked on, W a wall entry
//   row 2  . . N . .     N a node whose only entry fails: walkable ground
//   row 3  . . . . #
class play_WorldMapWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    cWorldMapData& map = g_WorldMapData;
    map.SetSize(5, 4);
    map.m_vTile.resize(2);
    map.m_vTile[0].m_bBlocked = 0;
    map.m_vTile[1].m_bBlocked = 1;
    map.m_vCell.assign(map.m_vCell.size(), 0);
    map.m_vCell[size_t((1 << map.m_nPitch_Shift) + 1)] = 1;
    map.m_vCell[size_t((3 << map.m_nPitch_Shift) + 4)] = 1;
    map.m_vNode.resize(2);
    map.m_vNode[0].m_nX = 2, map.m_vNode[0].m_nY = 1;
    map.m_vNode[0].m_vEntry[0].m_nType = kEntryWall;
    map.m_vNode[1].m_nX = 2, map.m_vNode[1].m_nY = 2;
    map.m_vNode[1].m_vEntry[0].m_nSwitch = 9;  // never cleared here
    map.m_vNode[1].m_vEntry[0].m_nType = kEntryWall;
  }
  MenuSceneEnv env_;
};

struct WalkCase {
  int32_t column, row;
  uint16_t dir;
  int32_t toColumn, toRow;
  int32_t facing;
};

TEST_F(play_WorldMapWalk, OneCellAtATimeWithinTheMap) {
  const WalkCase cases[] = {
      {0, 0, 1, 0, 0, 2},  // the edge: the move is dropped, the facing turns
      {0, 0, 4, 0, 0, 1},
      {4, 3, 2, 4, 3, 3},
      {0, 3, 8, 0, 3, 0},
      {1, 0, 8, 1, 0, 0},  // onto a tile that may not be walked on
      {2, 0, 8, 2, 0, 0},  // onto a wall entry
      {2, 3, 4, 2, 2, 1},  // a node whose entries all fail is ground
      {3, 3, 2, 3, 3, 3},  // (4, 3) may not be walked on
      {1, 1, 3, 0, 1, 2},  // left wins over right
      {3, 2, 12, 3, 1, 1}, // up wins over down
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.column << "," << c.row << " dir " << c.dir);
    cWorldMapScene scene;
    g_MenuCursor.m_pCur->nColumn = c.column;
    g_MenuCursor.m_pCur->nRow = c.row;
    scene.m_SavedCursor = *g_MenuCursor.m_pCur;
    scene.MoveMapCursor(c.dir);
    EXPECT_EQ(g_MenuCursor.m_pCur->nColumn, c.toColumn);
    EXPECT_EQ(g_MenuCursor.m_pCur->nRow, c.toRow);
    EXPECT_EQ(scene.m_nDirection, c.facing);
    EXPECT_EQ(g_MenuCursor.m_pCur->nX, 288);
    EXPECT_EQ(g_MenuCursor.m_pCur->nY, 224);
    EXPECT_EQ(g_StoryData.m_nPrevMapX, c.column);
  }
}

TEST_F(play_WorldMapWalk, TheMapIsRenderedOnlyWhenTheViewMoves) {
  cWorldMapScene scene;
  g_MenuCursor.m_pCur->nColumn = 0;
  g_MenuCursor.m_pCur->nRow = 0;
  scene.MoveMapCursor(0);  // the first view
  EXPECT_EQ(g_WorldMapMemory.nRenders, 1u);
  scene.MoveMapCursor(0);
  scene.MoveMapCursor(1);  // against the edge
  EXPECT_EQ(g_WorldMapMemory.nRenders, 1u);
  scene.MoveMapCursor(2);
  EXPECT_EQ(g_WorldMapMemory.nRenders, 2u);
  EXPECT_EQ(scene.m_nViewX, 1 - 9);
  scene.MoveMapCursor(8);  // blocked at (1, 1): the view stays
  EXPECT_EQ(g_WorldMapMemory.nRenders, 2u);
  EXPECT_EQ(g_StoryData.m_nMapDir, 3);  // a blocked move keeps the last facing
}

TEST(play_WorldMap, MapCellIndexClampsToTheMap) {
  MenuSceneEnv env;
  g_WorldMapData.SetSize(5, 4);  // grid rows of 8
  EXPECT_EQ(cWorldMapScene::MapCellIndex(2, 3), 3 * 8 + 2);
  EXPECT_EQ(cWorldMapScene::MapCellIndex(-4, 9), 3 * 8);
  EXPECT_EQ(cWorldMapScene::MapCellIndex(7, 0), 4);
  EXPECT_EQ(cWorldMapScene::MapCellIndex(7, -1), 4);  // a negative row gives the column alone
}

// The forced start: a new arrival on a stage it must play.
class play_WorldMapArrival : public ::testing::Test {
 protected:
  void SetUp() override {
    StageFileBytes f;
    f.placedCharas = {{CharaBody(833, HeroChara())}};
    WriteFile(env_.dir() / "data/stg4/w1.stg4_833", f.Bytes());
    cWorldMapData& map = g_WorldMapData;
    map.SetSize(5, 4);
    map.m_vTile.resize(1);
    map.m_vCell.assign(map.m_vCell.size(), 0);
    map.m_vNode.resize(1);
    map.m_vNode[0].m_nX = 2, map.m_vNode[0].m_nY = 2;
    cWorldNodeEntry& e = map.m_vNode[0].m_vEntry[0];
    e.m_nType = kEntryStage;
    e.m_nValue3 = 1;  // stage id
    e.m_strStage = "data\\stg4\\w1.stg4";
    e.m_strText = "ステージ1";
    g_StoryData.m_nMapX = 2, g_StoryData.m_nMapY = 2;
    g_StoryData.m_nPrevMapX = 1, g_StoryData.m_nPrevMapY = 2;
    g_StoryData.m_nLives = 3;
  }
  void TearDown() override {
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
  }
  MenuSceneEnv env_;
};

struct ArrivalCase {
  int32_t prevScene;
  int32_t passable, cleared, quit;
  bool starts;
  int32_t column;  // where the cursor ends
};

TEST_F(play_WorldMapArrival, WhichArrivalsStartTheStage) {
  const ArrivalCase cases[] = {
      {4, 0, 0, 0, true, 2},   // after a stage: the next stage to play
      {0, 0, 0, 0, true, 2},   // a new story on a stage
      {2, 0, 0, 0, false, 2},  // never from the map menu
      {4, 1, 0, 0, false, 2},  // a passable stage waits
      {4, 0, 1, 0, false, 2},  // so does a cleared one
      {4, 0, 0, 1, false, 1},  // left through the pause menu: back where it came from
      {4, 0, 1, 1, false, 2},  // unless the stage was cleared
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.prevScene << c.passable << c.cleared << c.quit);
    g_SceneMgr.m_nPrevScene = c.prevScene;
    g_SceneMgr.m_nNextScene = -1;
    g_WorldMapData.m_vNode[0].m_vEntry[0].m_nValue4 = c.passable;
    g_StoryData.m_vStageFlag[1] = c.cleared;
    g_StoryData.m_bQuitRequest = c.quit;
    g_StoryData.m_nPrevMapX = 1;
    cWorldMapScene scene;
    MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
    EXPECT_EQ(scene.m_nPhase, c.starts ? cWorldMapScene::kPhaseEnd : cWorldMapScene::kPhaseMap);
    EXPECT_EQ(g_SceneMgr.m_nNextScene, c.starts ? 4 : -1);
    EXPECT_EQ(g_MenuCursor.m_pCur->nColumn, c.column);
    EXPECT_EQ(g_StoryData.m_bQuitRequest, 0);
    if (c.starts) {
      EXPECT_EQ(g_StoryData.m_nStage, 1);
      EXPECT_EQ(g_StoryData.m_nStagePart, 1);
      EXPECT_EQ(g_StoryData.m_strStage, "data\\stg4\\w1.");
      EXPECT_EQ(g_StoryData.m_nPrevMapX, 2);
      EXPECT_NE(g_WorldMapData.EntryOfNumber(g_StoryData.m_nMapEntry), nullptr);
    }
    env_.TakeCloses();
  }
}

TEST_F(play_WorldMapArrival, AForcedStageThatCannotBeLoadedClosesTheGame) {
  g_WorldMapData.m_vNode[0].m_vEntry[0].m_strStage = "data\\stg4\\none.stg4";
  cWorldMapScene scene;
  env_.TakeCloses();
  MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
  ASSERT_FALSE(env_.boxes.empty());
  EXPECT_NE(env_.boxes.back().find("none.stg4"), std::string::npos);
  EXPECT_GE(env_.TakeCloses(), 1);
}

TEST_F(play_WorldMapArrival, BackFromAStageTheStoryIsSavedToItsSlot) {
  g_StoryData.m_vStageFlag[1] = 1;  // cleared: no forced start
  g_StoryData.m_bAutoSave = 1;
  g_StoryData.m_nSaveSlot = 0;
  g_SceneMgr.m_nPrevScene = 4;
  {
    cWorldMapScene scene;
    MenuSceneEnv::Frame(scene);
  }
  cStoryData read;
  ASSERT_EQ(LoadStorySlot(read, 0), 1);
  EXPECT_EQ(read.m_vStageFlag[1], 1);
  EXPECT_EQ(read.m_bAutoSave, 1);
  // A slot outside 0..98 is written nowhere.
  g_StoryData.m_nSaveSlot = -1;
  std::filesystem::remove(env_.dir() / "user_data/story/Story01.dat");
  {
    cWorldMapScene scene;
    MenuSceneEnv::Frame(scene);
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env_.dir() / "user_data/story")) ++files;
  EXPECT_EQ(files, 0u);
}

// An auto-save that cannot be written is told in a box that names the slot's
// file, the slot keeps what it held, and the map goes on. A folder in the
// file's own place is kept aside like any file that cannot be read, and the
// story is saved.
TEST_F(play_WorldMapArrival, AnAutoSaveThatFailsIsToldAndTheMapGoesOn) {
  namespace fs = std::filesystem;
  const fs::path folder = env_.dir().path() / "user_data/story";
  const fs::path file = folder / "Story02.dat";
  const std::string old = StoryBytes().File(833);
  enum Lay { kFolderInItsPlace, kFolderWhereTheWriteGoes, kNoStoryFolder };
  struct Case {
    const char* what;
    Lay lay;
    bool saved;
  } cases[] = {
      {"a folder in the file's place", kFolderInItsPlace, true},  // first: saved
      {"a folder where the writer's temporary goes", kFolderWhereTheWriteGoes, false},
      {"no story folder", kNoStoryFolder, false},
  };
  int baseCloses = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.lay == kFolderInItsPlace) fs::create_directories(file / "inside");
    if (c.lay == kFolderWhereTheWriteGoes) {
      WriteFile(file, old);
      fs::create_directories(file.string() + ".tmp" + std::to_string(::getpid()));
    }
    if (c.lay == kNoStoryFolder) fs::remove_all(folder);
    g_StorySlots.assign(kStorySlotCount, cStorySlot());
    g_StoryData.m_vStageFlag[1] = 1;  // cleared: no forced start
    g_StoryData.m_bAutoSave = 1;
    g_StoryData.m_nSaveSlot = 1;
    g_StoryData.m_nTotalScore = 4321;
    g_SceneMgr.m_nPrevScene = 4;
    g_SceneMgr.m_nNextScene = -1;
    os::TakeMessageBoxRecords();
    cWorldMapScene scene;
    MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
    EXPECT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseMap);
    EXPECT_EQ(g_SceneMgr.m_nNextScene, -1);
    // The boxes about the player's files (the pictures, which no back-end
    // loads here, may have boxes of their own).
    std::vector<std::string> boxes;
    for (const os::MessageBoxRecord& r : os::TakeMessageBoxRecords())
      if (r.text.find("user_data") != std::string::npos) boxes.push_back(r.caption + ": " + r.text);
    // The map's pictures, which no back-end loads here, ask for the close as
    // many times in every case as in the first, whose save succeeds: a save
    // that fails asks for none.
    const int closes = env_.TakeCloses();
    if (baseCloses < 0) baseCloses = closes;
    EXPECT_EQ(closes, baseCloses);
    EXPECT_EQ(g_StorySlots[1].Used(), c.saved);
    if (c.saved) {
      EXPECT_EQ(boxes, std::vector<std::string>{});
      EXPECT_TRUE(fs::is_directory(folder / "Story02.dat.bak" / "inside"));
      cStoryData read;
      ASSERT_EQ(LoadStorySlot(read, 1), 1);
      EXPECT_EQ(read.m_nTotalScore, 4321);
      continue;
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"エラー: user_data\\story\\Story02.dat に保存できませんでした！"});
    if (c.lay == kFolderWhereTheWriteGoes) EXPECT_EQ(ReadFile(file), old);
    else EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(play_WorldMapArrival, ConfirmingAStageAndStepingBackOffIt) {
  g_StoryData.m_nMapX = 1;  // beside the stage, which must be played
  g_SceneMgr.m_nPrevScene = 2;
  cWorldMapScene scene;
  MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
  ASSERT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseMap);
  MenuSceneEnv::Frame(scene, 2);  // onto the stage: it asks at once
  EXPECT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseConfirm);
  MenuSceneEnv::Frame(scene);  // loads it, the second row preselected
  EXPECT_EQ(scene.m_bStageLoadable, 1);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 1);
  MenuSceneEnv::Frame(scene, 0, 2);  // cancel: the cursor steps back off
  EXPECT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseMap);
  EXPECT_EQ(g_MenuCursor.m_pCur->nColumn, 1);
  MenuSceneEnv::Frame(scene);
  MenuSceneEnv::Frame(scene, 2);
  MenuSceneEnv::Frame(scene);
  MenuSceneEnv::Frame(scene, 4);  // "ステージに挑む"
  MenuSceneEnv::Frame(scene, 0, 1);
  EXPECT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nNextScene, 4);
  EXPECT_EQ(g_StoryData.m_nMapX, 2);
  EXPECT_EQ(g_StoryData.m_nMapDir, 3);
}

// A stage chosen on the map that cannot be read is told, and the map goes
// on; a read that runs out of memory (no room for the loader thread) ends
// the game as no memory, without a word of a file that cannot be read.
TEST_F(play_WorldMapArrival, AChosenStageThatCannotBeReadIsToldAndNoMemoryEndsTheGame) {
  struct Restore {
    ~Restore() { os::FailThreadStartsForTest(0); }
  } restore;
  const struct {
    const char* name;
    const char* stage;
    int failedStarts;
    std::vector<std::string> boxes;
    bool failure;  // the game ends on it, with status 1
  } cases[] = {
      {"no such stage", "data\\stg4\\none.stg4", 0, {"ステージファイル data\\stg4\\none.stg4 が読み込めません！"}, false},
      {"no memory for its read", "data\\stg4\\w1.stg4", 1, {"メモリが不足しています！"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_WorldMapData.m_vNode[0].m_vEntry[0].m_strStage = c.stage;
    g_StoryData.m_nMapX = 1;  // beside the stage
    g_SceneMgr.m_nPrevScene = 2;
    cWorldMapScene scene;
    MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
    ASSERT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseMap);
    MenuSceneEnv::Frame(scene, 2);  // onto the stage: it asks at once
    ASSERT_EQ(scene.m_nPhase, cWorldMapScene::kPhaseConfirm);
    env_.boxes.clear();
    env_.TakeCloses();
    env_.TakeFailure();  // the map's pictures, which no drawing back-end loads here
    os::FailThreadStartsForTest(c.failedStarts);
    MenuSceneEnv::Frame(scene);  // reads it
    os::FailThreadStartsForTest(0);
    EXPECT_EQ(scene.m_bStageLoadable, 0);
    EXPECT_EQ(env_.boxes, c.boxes);
    EXPECT_EQ(env_.TakeFailure(), c.failure);
    EXPECT_EQ(env_.TakeCloses() > 0, c.failure);
    EXPECT_EQ(env_.Log().find("メモリが不足しています！") != std::string::npos, c.failure);
  }
}

TEST_F(play_WorldMapArrival, PanelButtonsActOncePerPress) {
  g_StoryData.m_vStageFlag[1] = 1;
  g_SystemData.m_vRanking[0].m_bOn = 1;
  cWorldMapScene scene;
  MenuSceneEnv::RunWhile(scene, cWorldMapScene::kPhaseBegin);
  MenuSceneEnv::Frame(scene);  // buttons up once: held from before they count as held
  env_.TakeSounds();
  for (int i = 0; i < 5; ++i) MenuSceneEnv::Frame(scene, 0, 4);  // held five frames
  EXPECT_EQ(g_StoryData.m_bRankPanel, 1);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{6});
  MenuSceneEnv::Frame(scene);
  MenuSceneEnv::Frame(scene, 0, 4);
  EXPECT_EQ(g_StoryData.m_bRankPanel, 0);
  // With the story's rankings off the panel is only hidden, silently.
  g_SystemData.m_vRanking[0].m_bOn = 0;
  g_StoryData.m_bRankPanel = 1;
  MenuSceneEnv::Frame(scene);
  MenuSceneEnv::Frame(scene, 0, 4);
  EXPECT_EQ(g_StoryData.m_bRankPanel, 0);
  EXPECT_EQ(env_.TakeSounds(), std::vector<int32_t>{6});
}

}  // namespace
