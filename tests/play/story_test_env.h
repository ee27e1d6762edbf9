// A game folder for the tests of the player's files: the log, a main window
// that counts close requests, the user_data folders, the default system data
// and world map, a fixed local time, and the game state put back afterwards.
#pragma once
#include <filesystem>

#include "common/record_test_env.h"
#include "global_guard.h"
#include "platform/clock.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_slots.h"
#include "project/system_data.h"
#include "project/world_map.h"

namespace q4test {

inline const os::SYSTEMTIME kFixedTime{2024, 5, 1, 6, 13, 45, 7, 250};

class StoryTestEnv : public RecordTestEnv {
 public:
  StoryTestEnv() {
    for (const char* folder : {"user_data/story", "user_data/challenge", "user_data/free", "user_data/rpl4"})
      std::filesystem::create_directories(dir().path() / folder);
    g_SystemData.SetDefault();
    g_WorldMapData.SetDefaults();
    os::SetTestLocalTime(&kFixedTime);
    g_SceneMgr.m_nPlayMode = 0;
    g_SceneMgr.m_nStartMode = 0;
  }
  ~StoryTestEnv() { os::SetTestLocalTime(nullptr); }

 private:
  KeepGame keepGame_;
};

}  // namespace q4test
