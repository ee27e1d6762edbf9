// The option scene: editing a value with wrap-around and cancel, the music
// switch applied as the scene ends, and Option.dat as it is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/main_window.h"
#include "media/bgm.h"
#include "media/sound.h"
#include "platform/msgbox.h"
#include "play/menu_scene_env.h"
#include "play/scene_option.h"
#include "project/globals.h"
#include "project/options.h"
#include "project/system_data.h"
#include "record_bytes.h"
#include "wav_writer.h"

using namespace q4test;

namespace {

class play_OptionScene : public ::testing::Test {
 protected:
  void SetUp() override {
    g_OptionData.SetDefaults();
    g_SceneMgr.m_nStartMode = 5;
  }
  void TearDown() override {
    g_OptionData.SetDefaults();
    g_Bgm.m_bInit = 0;
  }
  void Open(cOptionScene& options) {
    MenuSceneEnv::RunWhile(options, cOptionScene::kPhaseBegin);
    ASSERT_EQ(options.m_nPhase, cOptionScene::kPhaseOptions);
    env_.TakeSounds();
  }
  // Starts editing the item on `row`.
  static void Edit(cOptionScene& options, int32_t row) {
    for (int32_t i = 0; i < row; ++i) MenuSceneEnv::Frame(options, 8);
    MenuSceneEnv::Tap(options, 1);
  }
  // Leaves with button 2 and runs the fade out.
  static void Leave(cOptionScene& options) {
    MenuSceneEnv::Frame(options, 0, 2);
    MenuSceneEnv::RunWhile(options, cOptionScene::kPhaseEnd);
  }
  std::string OptionFile() { return ReadFile(env_.dir() / "user_data/Option.dat"); }
  MenuSceneEnv env_;
};

// Option.dat: the data version, four int32, one string.
std::string OptionBytes(int32_t palette, int32_t bgm, int32_t volume, int32_t mode, const std::string& name) {
  return RecordBytes().I32(833).I32(4).I32(palette).I32(bgm).I32(volume).I32(mode).I32(1).Str(name).str();
}

TEST_F(play_OptionScene, ValuesWrapAround) {
  struct Case {
    int32_t row;  // the item (all six offered by default)
    int32_t from;
    uint16_t dir;
    int32_t to;
  };
  const Case cases[] = {
      {2, 10, 4, 0}, {2, 0, 8, 10}, {2, 5, 4, 6},
      {0, 23, 4, 0}, {0, 0, 8, 23},
      {1, 1, 4, 0},  {3, 3, 4, 0},
      {2, 10, 12, 10},  // up and down in one frame: both, up first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.from * 10 + c.dir);
    cOptionScene options;
    Open(options);
    Edit(options, c.row);
    ASSERT_EQ(options.m_nSubStep, 2);
    *options.m_pValue = c.from;
    MenuSceneEnv::Frame(options, c.dir);
    EXPECT_EQ(*options.m_pValue, c.to);
    MenuSceneEnv::Frame(options, 0, 1);
    EXPECT_EQ(options.m_nSubStep, 1);
    g_OptionData.SetDefaults();
  }
}

TEST_F(play_OptionScene, CancelRestoresTheOldValue) {
  cOptionScene options;
  Open(options);
  Edit(options, 2);
  MenuSceneEnv::Frame(options, 8);
  MenuSceneEnv::Frame(options, 8);
  EXPECT_EQ(g_OptionData.m_nSeVolume, 5);
  MenuSceneEnv::Frame(options, 0, 2);
  EXPECT_EQ(g_OptionData.m_nSeVolume, 7);
  EXPECT_EQ(options.m_nSubStep, 1);
  EXPECT_EQ(g_MenuCursor.m_pCur->nRow, 2);  // the item's row again
}

TEST_F(play_OptionScene, TheVolumeReachesEveryCopyOfAnEffectAndCancelRestoresIt) {
  os::SetAudioDeviceMode(os::AudioDeviceMode::Offline);
  HWND window = os::CreateMessageWindow();
  ASSERT_TRUE(DS_Init(window, 22050, 8, 1));
  WriteFile(env_.dir() / "a.wav", PcmWav(1, 22050, 8, "\x90\x70\x90\x70"));
  std::vector<DSSOUNDDEF> defs(2);
  std::strcpy(defs[0].szFileName, "a.wav");
  defs[0].nBuffers = 3;  // three copies that play in turn
  std::strcpy(defs[1].szFileName, "a.wav");
  g_SoundObjs.assign(2, DSSOUNDDATA{});
  ASSERT_EQ(DS_LoadSounds(g_SoundObjs, defs, 0), 1);
  ASSERT_EQ(g_SoundObjs[0].nBuffers, 3);
  auto volumes = [] {
    std::vector<int32_t> v;
    for (DSSOUNDDATA& e : g_SoundObjs)
      for (int32_t b = 0; b < e.nBuffers; ++b) v.push_back(DS_GetVolume(e, b));
    return v;
  };
  {
    cOptionScene options;
    Open(options);
    Edit(options, 2);
    MenuSceneEnv::Frame(options, 8);  // level 6: -300
    EXPECT_EQ(volumes(), std::vector<int32_t>(4, -300));
    MenuSceneEnv::Frame(options, 8);  // level 5: -500
    EXPECT_EQ(volumes(), std::vector<int32_t>(4, -500));
    MenuSceneEnv::Frame(options, 0, 2);  // cancel: level 7 again
    EXPECT_EQ(volumes(), std::vector<int32_t>(4, -150));
  }
  for (DSSOUNDDATA& e : g_SoundObjs) DS_ReleaseSound(e);
  g_SoundObjs.clear();
  DS_End();
  os::DestroyMessageWindow(window);
  os::SetAudioDeviceMode(os::AudioDeviceMode::Device);
}

TEST_F(play_OptionScene, LeavingWritesOptionDatEveryTime) {
  {
    cOptionScene options;
    Open(options);
    Leave(options);
    EXPECT_EQ(g_SceneMgr.m_nScene, 0);
    EXPECT_EQ(g_SceneMgr.m_nPrevScene, 5);
  }
  EXPECT_EQ(OptionFile(), OptionBytes(0, 1, 7, 0, "aaa"));
  EXPECT_EQ(OptionFile().size(), 36u);

  env_.nameDialog = [] { g_OptionData.m_strRankName = "ABC"; };
  cOptionScene options;
  Open(options);
  Edit(options, 2);  // the volume down
  MenuSceneEnv::Frame(options, 8);
  MenuSceneEnv::Tap(options, 1);
  MenuSceneEnv::Frame(options, 4);  // the music off
  Edit(options, 0);
  MenuSceneEnv::Frame(options, 4);
  MenuSceneEnv::Tap(options, 1);
  Edit(options, 3);  // the name, through the window thread's dialog
  EXPECT_EQ(options.m_nSubStep, 1);
  MenuSceneEnv::Frame(options, 8);  // "もどる"
  MenuSceneEnv::Frame(options, 0, 1);
  MenuSceneEnv::RunWhile(options, cOptionScene::kPhaseEnd);
  EXPECT_EQ(g_SceneMgr.m_nScene, 0);
  EXPECT_EQ(OptionFile(), OptionBytes(0, 0, 6, 0, "ABC"));
}

// Options that cannot be written are told in a box that names Option.dat,
// the file there stays as it was, and the title follows; the options hold
// for the rest of the run. A folder in the file's own place is kept aside
// like any file that cannot be read, and the options are written.
TEST_F(play_OptionScene, OptionsThatCannotBeWrittenAreToldAndTheTitleFollows) {
  namespace fs = std::filesystem;
  const fs::path user = env_.dir().path() / "user_data";
  const fs::path file = user / "Option.dat";
  const std::string old = OptionBytes(3, 1, 2, 1, "old");
  enum Lay { kFolderInItsPlace, kFolderWhereTheWriteGoes, kNoUserFolder };
  struct Case {
    const char* what;
    Lay lay;
    bool written;
  } cases[] = {
      {"a folder in the file's place", kFolderInItsPlace, true},
      {"a folder where the writer's temporary goes", kFolderWhereTheWriteGoes, false},
      {"no user_data folder", kNoUserFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(user);
    fs::create_directories(user);
    if (c.lay == kFolderInItsPlace) fs::create_directories(file / "inside");
    if (c.lay == kFolderWhereTheWriteGoes) {
      WriteFile(file, old);
      fs::create_directories(file.string() + ".tmp" + std::to_string(::getpid()));
    }
    if (c.lay == kNoUserFolder) fs::remove_all(user);
    g_OptionData.SetDefaults();
    g_OptionData.m_nSeVolume = 4;
    os::TakeMessageBoxRecords();
    cOptionScene options;
    Open(options);
    Leave(options);
    EXPECT_EQ(g_SceneMgr.m_nScene, 0);
    EXPECT_EQ(g_SceneMgr.m_nPrevScene, 5);
    EXPECT_EQ(g_OptionData.m_nSeVolume, 4);
    // The boxes about the player's files (the pictures, which no back-end
    // loads here, may have boxes of their own).
    std::vector<std::string> boxes;
    for (const os::MessageBoxRecord& r : os::TakeMessageBoxRecords())
      if (r.text.find("user_data") != std::string::npos) boxes.push_back(r.caption + ": " + r.text);
    if (c.written) {
      EXPECT_EQ(boxes, std::vector<std::string>{});
      EXPECT_EQ(OptionFile(), OptionBytes(0, 1, 4, 0, "aaa"));
      EXPECT_TRUE(fs::is_directory(user / "Option.dat.bak" / "inside"));
      continue;
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"エラー: user_data\\Option.dat に保存できませんでした！"});
    if (c.lay == kFolderWhereTheWriteGoes) EXPECT_EQ(ReadFile(file), old);
    else EXPECT_FALSE(fs::exists(user));
  }
}

TEST_F(play_OptionScene, TheMusicSwitchActsOnTheWindowThreadAsTheSceneEnds) {
  struct Case {
    int32_t running, bgm;
    bool sent;
  };
  const Case cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running * 10 + c.bgm);
    g_Bgm.m_bInit = c.running;
    g_OptionData.m_bBgm = c.bgm;
    g_SceneMgr.m_nBgmTune = 0;
    g_SystemData.m_vSceneBgm[3] = 2;
    cOptionScene options;
    Open(options);  // the scene asked for its music
    ASSERT_NE(g_SceneMgr.m_nBgmTune, 0);
    env_.other.clear();
    Leave(options);
    EXPECT_EQ(env_.other == std::vector<UINT>{kMsgApplyBgmOption}, c.sent) << ::testing::PrintToString(env_.other);
    // Forgotten, the music is asked for again by the next scene.
    EXPECT_EQ(g_SceneMgr.m_nBgmTune == 0, c.sent);
  }
}

}  // namespace
