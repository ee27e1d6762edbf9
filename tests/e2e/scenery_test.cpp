// The demo's scenery in the real program, headless, on both drawing
// back-ends: the far background of every stage and the world map around the
// cursor.
//
// Each stage, given on the command line, is paused: the pause screen shows
// the background layers alone (the project's setting), with the pause menu
// in the middle. Wherever the view stands, the sky fills the screen's upper
// half (no pixel of colour 16, none of the hills' greens) and the hills' feet
// fill its bottom rows.
//
// On the world map the view keeps the cursor's cell in the tenth column and
// the eighth row; walked to the island's north-west and south-east corners
// the view reaches its furthest on every side, and still no pixel row or
// column of the screen is the map's colour 16 alone: the map's cells fill it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "demo_player.h"
#include "global_guard.h"
#include "play/story_data.h"
#include "project/world_map.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;
using q4test::Picture;
using q4test::ReadPicture;

constexpr int kDecide = 90, kPause = 32, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// The hills are green where the sky is blue.
bool Hill(uint32_t rgb) {
  const int r = int(rgb >> 16 & 255), g = int(rgb >> 8 & 255), b = int(rgb & 255);
  return g >= r + 40 && g >= b + 40;
}
bool Black(uint32_t rgb) { return q4test::Near(rgb, 0); }

class e2e_Scenery : public ::testing::TestWithParam<int> {
 protected:
  q4test::KeepGame keep_;  // the world map a slot is read back with
};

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

TEST_P(e2e_Scenery, TheWorldMapFillsTheScreenWhereverTheCursorGoes) {
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), GetParam());
  q4test::HideFrameRate(dir.path());
  // A story saved on the first stage's cell with that stage cleared, so
  // that the cursor may walk the whole island.
  const fs::path slot = q4test::WriteStorySlot1(dir.path(), q4test::FirstStageCleared());

  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  auto walk = [&](int from, int steps, int key) {
    for (int i = 0; i < steps; ++i) add(Key(from + 4 * i, key));
    return from + 4 * steps;
  };
  add(Key(20, kDown));  // "コンティニュー", slot 1
  add(Key(30, kDecide));
  add(Key(40, kDecide));
  // As far up and left as the island goes, then as far down and right.
  int frame = walk(walk(80, 12, kUp), 24, kLeft);
  add("#" + std::to_string(frame + 10) + ":snap:northwest");
  frame = walk(walk(frame + 20, 12, kDown), 30, kRight);
  add("#" + std::to_string(frame + 10) + ":snap:southeast");
  // The map menu keeps the cursor's cell, and its "セーブ" writes it to slot 1.
  add(q4test::SaveFromTheMapToSlot1(frame + 20));
  add("#" + std::to_string(frame + 100) + ":close");
  const int status = q4test::RunDemoStage(dir.path(), script, nullptr);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(q4test::ReadFile(dir.path() / "DU_Vadi.txt").find("In SetStage"), std::string::npos);

  for (const char* corner : {"northwest", "southeast"}) {
    SCOPED_TRACE(corner);
    const Picture map = ReadPicture(dir.path() / (std::string(corner) + ".png"));
    ASSERT_EQ(map.w, 640);
    ASSERT_EQ(map.h, 480);
    std::vector<bool> rowBlack(480, true), columnBlack(640, true);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (!Black(map.At(x, y))) rowBlack[size_t(y)] = columnBlack[size_t(x)] = false;
    EXPECT_EQ(std::count(rowBlack.begin(), rowBlack.end(), true), 0);
    EXPECT_EQ(std::count(columnBlack.begin(), columnBlack.end(), true), 0);
  }
  // The walk ended on the island's south-east corner. (A slot read back is
  // checked against the world map, here the demo's.)
  ASSERT_TRUE(g_WorldMapData.LoadFile((dir.path() / "default" / "WorldMap.dat").c_str()));
  cStoryData saved;
  ASSERT_TRUE(saved.LoadFile(slot.c_str()));
  EXPECT_EQ(saved.m_nMapX, 19);
  EXPECT_EQ(saved.m_nMapY, 11);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Scenery, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
