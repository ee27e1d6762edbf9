#include "project/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "platform/ending.h"
#include "platform/msgbox.h"
#include "project/globals.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Every box is answered with `answer` and kept.
class Boxes {
 public:
  explicit Boxes(int answer) {
    os::SetMessageBoxResponder([answer](const os::MessageBoxRecord&) { return answer; });
    os::TakeMessageBoxRecords();
  }
  ~Boxes() { os::SetMessageBoxResponder(nullptr); }
  std::vector<os::MessageBoxRecord> Take() { return os::TakeMessageBoxRecords(); }
};

void WriteDefault() {
  fs::create_directories("default/database");
  q4test::WriteFile("default/System.dat", "sys");
  q4test::WriteFile("default/database/Bgm.dat", "bgm");
}

}  // namespace

TEST(project_Paths, ExistingDataIsUsedWithoutLookingAtDefault) {
  q4test::TempDir dir(true);
  fs::create_directories("data");  // empty: the files fail later, on their own terms
  WriteDefault();
  Boxes boxes(IDNO);
  EXPECT_EQ(CreateDefaultData(nullptr), 1);
  EXPECT_TRUE(boxes.Take().empty());
  EXPECT_FALSE(fs::exists("data/System.dat"));
}

TEST(project_Paths, DataIsCopiedWholeFromDefaultWhenThePlayerAgrees) {
  q4test::TempDir dir(true);
  WriteDefault();
  Boxes boxes(IDYES);
  EXPECT_EQ(CreateDefaultData(nullptr), 1);
  auto shown = boxes.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "データが存在しません！デフォルトデータを作成しますか？\n");
  EXPECT_EQ(shown[0].caption, "デフォルトデータ作成の確認");
  EXPECT_EQ(shown[0].type, UINT(MB_YESNO));
  EXPECT_EQ(q4test::ReadFile("data/System.dat"), "sys");
  EXPECT_EQ(q4test::ReadFile("data/database/Bgm.dat"), "bgm");
  EXPECT_FALSE(fs::exists("data/default"));  // the contents, not the folder inside data
}

TEST(project_Paths, NoDataIsMadeWithoutDefaultOrAgainstTheAnswer) {
  {
    q4test::TempDir dir(true);
    Boxes boxes(IDYES);
    EXPECT_EQ(CreateDefaultData(nullptr), 0);
    EXPECT_TRUE(boxes.Take().empty());  // no default\: nothing to ask
    EXPECT_FALSE(fs::exists("data"));
  }
  {
    q4test::TempDir dir(true);
    WriteDefault();
    Boxes boxes(IDNO);
    EXPECT_EQ(CreateDefaultData(nullptr), 0);
    EXPECT_EQ(boxes.Take().size(), 1u);
    EXPECT_FALSE(fs::exists("data"));
  }
}

// A copy that fails half-way leaves no data\ behind, so that the next start
// asks again instead of using a partial project; the log says what could not
// be copied and why. What fails it here is what a stranger's archive may
// bring: a link in default\ (to nothing, to a file of the user's), or
// default\ itself a link to a folder outside, none of which is followed.
TEST(project_Paths, AFailedCopyIsRemoved) {
  namespace fs = std::filesystem;
  struct Case {
    const char* planted;
    const char* why;
  } cases[] = {
      {"default/zz_broken.dat", "default\\zz_broken.dat : a symbolic link"},
      {"default/zz_keys", "default\\zz_keys : a symbolic link"},
      {"default", "default : a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    q4test::TempDir outside;
    q4test::WriteFile(outside.path() / "keys", "the user's keys");
    q4test::WriteFile(outside.path() / "folder" / "System.dat", "outside");
    q4test::RecordTestEnv env;
    if (std::string(c.planted) == "default") {
      fs::create_directory_symlink(outside.path() / "folder", "default");
    } else {
      WriteDefault();
      fs::create_symlink(std::string(c.planted) == "default/zz_keys" ? outside.path() / "keys" : fs::path("nowhere"),
                         c.planted);
    }
    Boxes boxes(IDYES);
    EXPECT_EQ(CreateDefaultData(nullptr), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status("data")));
    EXPECT_EQ(q4test::ReadFile(outside.path() / "keys"), "the user's keys");
    EXPECT_NE(env.Log().find("folder copy failed : default -> data ( " + std::string(c.why) + " )\r\n"),
              std::string::npos)
        << env.Log();
  }
}

// A close (a signal, the window's close) that comes as the copy runs stops
// it: the half-made data\ is removed, and it is no failure of the game
// folder's, so the log says nothing of it.
TEST(project_Paths, ACloseStopsTheCopy) {
  q4test::RecordTestEnv env;
  WriteDefault();
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) {
    os::SetEndingForTest(true);
    return IDYES;
  });
  EXPECT_EQ(CreateDefaultData(nullptr), 0);
  os::SetMessageBoxResponder(nullptr);
  EXPECT_FALSE(std::filesystem::exists("data"));
  EXPECT_EQ(env.Log().find("folder copy"), std::string::npos) << env.Log();
  EXPECT_NE(env.Trace().find("folder copy stopped : default -> data ( default : copying stopped: the program ends )"),
            std::string::npos)
      << env.Trace();
}

TEST(project_Paths, FoldersAreMadeAndExistingOnesKept) {
  q4test::TempDir dir(true);
  fs::create_directories("data");
  q4test::WriteFile("data/keep.dat", "k");
  MakeDataFolders();
  for (const char* folder : {"user_data", "user_data/story", "user_data/challenge", "user_data/free", "user_data/rpl4",
                             "data/database", "data/stg4", "data/stg4/old_ver", "data/work", "data/plt4", "bmp",
                             "bmp/back", "bmp/chara_sp", "bmp/effect", "bmp/picture", "bmp/sword", "bmp/convert",
                             "bmp/plt", "bmp/hbt", "wave", "bgm"})
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_EQ(q4test::ReadFile("data/keep.dat"), "k");
  EXPECT_EQ(g_DataFolders[kDataFolderCount], nullptr);
}

// A folder of the list below a link that leads out of the game folder is
// not made: nothing is made outside the folder. Below a link that stays
// inside, the folders are made where it leads.
TEST(project_Paths, NoFolderIsMadeThroughALinkThatLeadsOut) {
  q4test::TempDir outside;
  q4test::TempDir dir(true);
  fs::create_directories("pictures");
  fs::create_symlink(outside.path(), "bmp");
  fs::create_symlink(outside.path() / "gone", "wave");
  fs::create_directories("data");
  fs::create_symlink("../pictures", "data/stg4");
  MakeDataFolders();
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists(outside.path() / "gone"));
  EXPECT_TRUE(fs::is_directory("pictures/old_ver"));  // data\stg4\old_ver, inside
  EXPECT_TRUE(fs::is_directory("user_data/rpl4"));
  EXPECT_TRUE(fs::is_directory("data/plt4"));
}

TEST(project_Paths, TablesNameTheFilesTheLoadersOpen) {
  const struct {
    int32_t index;
    const char* path;
  } rows[] = {{kPathData, "data\\"},
              {kPathDefault, "default\\"},
              {kPathCommonPalette, "data\\CommonPalette.cplt4"},
              {kPathWorldMap, "data\\WorldMap.dat"},
              {15, "data\\database\\AnimeSet.dat"},
              {34, "default\\database\\Bgm.dat"},
              {kPathSystemData, "data\\System.dat"},
              {kPathChallengeStage, "data\\stg4\\c"},
              {kPathStorySlot, "user_data\\story\\Story"},
              {kPathOptionData, "user_data\\Option.dat"},
              {kPathKeyConfig, "user_data\\KeyConfig.dat"},
              {kPathBootData, "user_data\\Boot.dat"},
              {kPathWindowData, "user_data\\Window.dat"}};
  for (const auto& row : rows) EXPECT_STREQ(g_DataPath[row.index], row.path) << row.index;
  EXPECT_STREQ(g_ExtTable[kExtStage], "stg4");
  EXPECT_STREQ(g_ExtTable[kExtRanking], "rkg");
}

TEST(project_Globals, BitmapTableRows) {
  const struct {
    int32_t slot;
    const char* file;
    int32_t params[10];
  } rows[] = {
      {0, "bmp\\plt\\Palette.bmp", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {5, "bmp\\Character1.bmp", {1, 0, 0, 1, 0, 0, 32, 0, 0, 0}},
      {12, "bmp\\Character5.bmp", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {19, "bmp\\Character8.bmp", {1, 0, 0, 1, 0, 1, 32, 0, 0, 0}},
      {31, "bmp\\Character5.bmp", {1, 1, 0, 1, 0, 1, 32, 0, 0, 0}},
      {39, "bmp\\Shot.bmp", {1, 1, 0, 1, 0, 0, 16, 0, 0, 0}},
      {45, "bmp\\Window.bmp", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {54, "bmp\\WorldBack.bmp", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {62, "背景その8.bmp", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {64, "E", {1, 1, 0, 0, 0, 0, 0, 0, 256, 960}},
      {69, "E", {1, 0, 2, 0, 0, 0, 0, 0, 1024, 1024}},
      {70, "E", {1, 1, 1, 0, 0, 0, 0, 0, 1024, 1024}},
  };
  for (const auto& row : rows) {
    const BmpTableEntry& e = g_BmpTable[row.slot];
    EXPECT_STREQ(e.szFile, row.file) << row.slot;
    const int32_t got[10] = {e.nParam0, e.nParam1, e.nParam2, e.nParam3, e.nParam4,
                             e.nParam5, e.nParam6, e.nParam7, e.nParam8, e.nParam9};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], row.params[i]) << row.slot << " param " << i;
  }
  EXPECT_EQ(g_FontTable[1].nHeight, 16);
  EXPECT_EQ(g_FontTable[2].nGlyphCache, 0);
  EXPECT_STREQ(g_SysBgmOgg[4].name, "bgm\\Stage.ogg");
  EXPECT_STREQ(g_SysBgmMid[1].name, "bgm\\WorldMap.mid");
}

TEST(project_Globals, ViewSlotsLinkToTheirParents) {
  InitGlobalTableLinks();
  std::vector<int32_t> parent(kSurfaceCount, -1);
  const int32_t links[][2] = {{3, 2},   {5, 4},   {7, 6},   {9, 8},   {11, 10}, {13, 12}, {15, 14}, {17, 16},
                              {19, 18}, {21, 20}, {22, 4},  {23, 4},  {24, 6},  {25, 6},  {26, 8},  {27, 8},
                              {28, 10}, {29, 10}, {30, 12}, {31, 12}, {32, 14}, {33, 14}, {34, 16}, {35, 16},
                              {36, 18}, {37, 18}, {38, 20}, {39, 20}, {41, 40}, {44, 43}, {68, 67}};
  for (const auto& l : links) parent[l[0]] = l[1];
  for (int32_t slot = 0; slot < kSurfaceCount; ++slot) {
    const DDSURFACEDATA* expected = parent[slot] < 0 ? nullptr : &g_SurfaceTable[parent[slot]];
    EXPECT_EQ(g_SurfaceTable[slot].lpParent, expected) << slot;
  }
  for (DDSURFACEDATA& sd : g_SurfaceTable) sd.lpParent = nullptr;
}
