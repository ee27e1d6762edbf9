// A story played in the real program, headless, on the demo project with
// frame-keyed input, on both drawing back-ends.
//
// The first run starts a new story in slot 1 from the title; the world map
// starts the first stage, which comes in two halves. The first half is
// played to the goal, F1 on the stage-end screen saves that attempt under
// user_data\rpl4 (the save dialog takes its proposed name), and decide goes
// on to the second half, which is fought through (four enemies defeated
// with the sword) to its goal; each clear brings an extra life. Decide
// leaves for the world map: the stage is cleared, the second stage is open,
// and the story is saved by itself to user_data\story\Story01.dat. The map
// menu leads back to the title; "コンティニュー" and slot 1 give the same map.
//
// The second run chooses "リプレイ" on the title and the saved replay in the
// open dialog: it plays the first half again, frame for frame as recorded.
//
// The expected pictures are tests/fixtures/story_<what>_<back-end>.png:
//   firstclear  the first half's stage-end screen: the clear banner and the
//               result panel with the totals so far (500 points, the time,
//               HP 6), and the guide's greeting and the logo still up;
//   map         the world map after the clear, the cursor on the first stage
//               with its name and best score, the second stage's node open
//               beside it.
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_player.h"
#include "play/story_data.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90, kCancel = 88, kUp = 38, kDown = 40, kF1 = 112;
// The first playing frames of the two halves in a story started as below.
constexpr int kFirstHalfFrame = 262, kSecondHalfFrame = 1132;


class e2e_Story : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(dir_.path(), GetParam());
    q4test::HideFrameRate(dir_.path());
  }
  std::string Trace() const { return q4test::ReadFile(dir_.path() / "DU_Vadi.txt"); }
  std::string FixtureName() const { return std::string("story_map_") + (GetParam() ? "d3d" : "dd") + ".png"; }
  q4test::TempDir dir_;
};

TEST_P(e2e_Story, BothPartsClearTheStageTheStoryIsSavedAndItsReplayPlaysBack) {
  using q4test::Shifted;
  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  add(Key(40, kDecide));  // "スタート"
  add(Key(60, kDecide));  // slot 1
  add(Shifted(q4test::kWayThroughFirstStage, kFirstHalfFrame - q4test::kFirstPlayFrame));
  add("#920:snap:firstclear");
  add(Key(930, kF1));
  add(Key(950, kDecide));  // the second half
  add(Shifted(q4test::WayThroughSecondLayout(), kSecondHalfFrame - q4test::kFirstPlayFrame));
  add(Key(2100, kDecide));  // to the world map
  add("#2150:snap:cleared");
  add(Key(2160, kCancel));  // the map menu: "タイトルへ", "タイトルへ戻る"
  for (int i = 0; i < 3; ++i) add(Key(2196 + 4 * i, kDown));
  add(Key(2210, kDecide));
  add(Key(2216, kUp));
  add(Key(2222, kDecide));
  add(Key(2280, kDown));  // "コンティニュー", slot 1
  add(Key(2290, kDecide));
  add(Key(2300, kDecide));
  add("#2340:snap:continued");
  add("#2350:close");
  int status = q4test::RunDemoStage(dir_.path(), script, nullptr, 120);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string story = Trace();
  size_t at = 0;
  // Each half's clear adds its score to the total, which passes 500 and then
  // 1000: an extra life each time (sound 15).
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "Sound 14", "Sound 15",
                           "In SetStage bLoadStage = 1", "Out SetStage", "Sound 9", "Sound 9", "Sound 9", "Sound 9",
                           "Sound 14", "Sound 15", "WM_CLOSE"}) {
    at = FindAfter(story, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << story.substr(0, 4000);
  }
  EXPECT_EQ(story.find("Dead "), std::string::npos);

  // Saved by the game on its return to the map: save slot 0 with auto-save
  // on, the first stage cleared on its cell, both halves' score.
  cStoryData saved;
  ASSERT_TRUE(saved.LoadFile((dir_.path() / "user_data" / "story" / "Story01.dat").c_str()));
  EXPECT_EQ(saved.m_nSaveSlot, 0);
  EXPECT_EQ(saved.m_bAutoSave, 1);
  ASSERT_GT(saved.m_vStageFlag.size(), 1u);
  EXPECT_EQ(saved.m_vStageFlag[1], 1);
  EXPECT_EQ(saved.m_nTotalScore, 1200);  // 500 in coins, 700 for four enemies
  EXPECT_EQ(saved.m_nLives, 6);           // five, one for the first life, two extra
  EXPECT_EQ(saved.m_nMapX, 9);
  EXPECT_EQ(saved.m_nMapY, 7);

  q4test::ExpectFixturePicture(dir_.path() / "firstclear.png",
                               std::string("story_firstclear_") + (GetParam() ? "d3d" : "dd") + ".png");
  q4test::ExpectFixturePicture(dir_.path() / "cleared.png", FixtureName());
  // Continued: the same map at the same place.
  EXPECT_TRUE(q4test::PicturesMatch(dir_.path() / "continued.png", q4test::FixturePath(FixtureName())));

  std::vector<fs::path> replays;
  for (const auto& e : fs::directory_iterator(dir_.path() / "user_data" / "rpl4")) replays.push_back(e.path());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].filename().string().rfind("w01-1__", 0), 0u) << replays[0];

  // The replay, chosen in the open dialog (the list's first file): the
  // dialog opens on frame 50 and waits for the keys given by time after it.
  status = q4test::RunDemoStage(dir_.path(),
                                Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) +
                                    "," + Key(50, kDecide) + "," + q4test::OpenFirstListedFile(50, 2850) + ",#800:close",
                                nullptr);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string replay = Trace();
  const std::vector<std::string> recorded = q4test::PlayedDigests(story, 1);
  const std::vector<std::string> played = q4test::PlayedDigests(replay, 1);
  ASSERT_GT(recorded.size(), 500u);
  EXPECT_EQ(played, recorded);
  // Its end state: the goal reached again.
  EXPECT_NE(FindAfter(replay, "Sound 14", FindAfter(replay, "Out SetStage", 0)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Story, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
