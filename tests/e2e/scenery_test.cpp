// The demo's scenery in the real program, headless, on both drawing
// back-ends: the far background of every stage.
//
// Each stage, given on the command line, is paused: the pause screen shows
// the background layers alone (the project's setting), with the pause menu
// in the middle. Wherever the view stands, the sky fills the screen's upper
// half (no pixel of colour 16, none of the hills' greens) and the hills' feet
// fill its bottom rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "demo_player.h"
#include "test_util.h"

namespace {

using q4test::Picture;
using q4test::ReadPicture;

constexpr int kPause = 32;

// The hills are green where the sky is blue.
bool Hill(uint32_t rgb) {
  const int r = int(rgb >> 16 & 255), g = int(rgb >> 8 & 255), b = int(rgb & 255);
  return g >= r + 40 && g >= b + 40;
}
bool Black(uint32_t rgb) { return q4test::Near(rgb, 0); }

class e2e_Scenery : public ::testing::TestWithParam<int> {};

struct PausedStage {
  const char* stage;
  std::string keys;  // before the pause
};

TEST_P(e2e_Scenery, EveryStageShowsItsSkyAboveAndItsHillsAtTheBottom) {
  // The first room of the gallery holds its first frames for a message that
  // waits for Z (pressed at the 21st held frame, once the message is whole).
  const std::vector<PausedStage> stages = {
      {"data\\stg4\\w01-1.stg4_001", ""}, {"data\\stg4\\w01-2.stg4_001", ""},
      {"data\\stg4\\w02-1.stg4_001", ""}, {"data\\stg4\\c01-1.stg4_001", ""},
      {"data\\stg4\\g01-1.stg4_001", "#174.21:key:90,"}, {"data\\stg4\\g01-2.stg4_001", ""},
  };
  std::vector<q4test::TempDir> dirs(stages.size());
  std::vector<std::future<int>> runs;
  for (size_t i = 0; i < stages.size(); ++i) {
    q4test::MakeDemoFolder(dirs[i].path(), GetParam());
    q4test::HideFrameRate(dirs[i].path());
    const std::string script = stages[i].keys + "#200:keydown:" + std::to_string(kPause) + ",#202:keyup:" +
                               std::to_string(kPause) + ",#210:snap:paused,#215:close";
    runs.push_back(std::async(std::launch::async,
                              [&, i, script] { return q4test::RunDemoStage(dirs[i].path(), script, stages[i].stage); }));
  }
  for (size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(stages[i].stage);
    const int status = runs[i].get();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const Picture paused = ReadPicture(dirs[i].path() / "paused.png");
    ASSERT_EQ(paused.w, 640);
    ASSERT_EQ(paused.h, 480);
    int black = 0, hillsInTheSky = 0, notHills = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 640; ++x) {
        black += Black(paused.At(x, y)) ? 1 : 0;
        hillsInTheSky += Hill(paused.At(x, y)) ? 1 : 0;
      }
    for (int y = 448; y < 480; ++y)
      for (int x = 0; x < 640; ++x) notHills += Hill(paused.At(x, y)) ? 0 : 1;
    EXPECT_EQ(black, 0);
    EXPECT_EQ(hillsInTheSky, 0);
    EXPECT_EQ(notHills, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Scenery, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
