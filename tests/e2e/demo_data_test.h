// A fixture for the end-to-end tests that change the demo's data before they
// run the player: the demo folder (DirectDraw, the frame rate hidden) made
// the working folder, with data\ made from default\ so that a stage can be
// changed and saved first; the database and the common palette loaded for
// those changes, and the game's globals put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/record_test_env.h"
#include "demo_player.h"
#include "global_guard.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "project/database.h"
#include "stage/cmd_param_table.h"
#include "stage/palette_common.h"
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

  KeepGame keep_;  // first: kept before SetUp, put back after TearDown
  RecordTestEnv env_;
  cDatabase db_;
};

}  // namespace q4test
