// A fixture for the end-to-end tests that change the demo's data before they
// run the player: the demo folder (DirectDraw, the frame rate hidden) made
// the working folder, with data\ made from default\ so that a stage can be
// changed and saved first; the database and the common palette loaded for
// those changes, and the game's globals put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "demo_player.h"
#include "global_guard.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "project/database.h"
#include "stage/cmd_param_table.h"
#include "stage/palette_common.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace q4test {

class DemoDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDemoFolder(env_.dir().path(), 0);
    HideFrameRate(env_.dir().path());
    ASSERT_TRUE(os::CopyFolder("default", "data"));
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    BuildCmdParamTable();
    ASSERT_EQ(db_.LoadAll(), 1);
    ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  }
  void TearDown() override { os::SetMessageBoxResponder(nullptr); }
  std::filesystem::path Dir() const { return env_.dir().path(); }
  // The program's trace of its last run.
  std::string Trace() const { return ReadFile(Dir() / "DU_Vadi.txt"); }

  // The demo's stage-palette index of the hero.
  static constexpr int16_t kHeroIndex = 1;

  // Loads the newest file of a demo stage into g_Stage, lets `change` change
  // it and saves it as the stage's newest file.
  template <class Change>
  void ChangeStage(const char* name, Change change) {
    const std::string path = std::string("data\\stg4\\") + name + ".stg4";
    ASSERT_EQ(LoadStageFile(path.c_str(), 1, nullptr, nullptr), 1);
    change(g_Stage);
    ASSERT_TRUE(g_Stage.SaveFile((path + "_002").c_str()));
  }

  // The hero's flows get `flows` in its palette entry and where it is placed
  // (the placed hero takes its flows from the entry).
  static void AddHeroFlows(cStage& st, const std::vector<cFlow>& flows) {
    int32_t placed = 0;
    for (cCharaDef& c : st.vPlacedChara)
      if (c.m_nParentKind == PALETTE_STAGE && c.m_nParentIndex == kHeroIndex) {
        c.m_vFlow.insert(c.m_vFlow.end(), flows.begin(), flows.end());
        ++placed;
      }
    ASSERT_EQ(placed, 1);
    cCharaDef& entry = st.vPaletteChara.at(kHeroIndex);
    entry.m_vFlow.insert(entry.m_vFlow.end(), flows.begin(), flows.end());
  }

  KeepGame keep_;  // first: kept before SetUp, put back after TearDown
  RecordTestEnv env_;
  cDatabase db_;
};

}  // namespace q4test
