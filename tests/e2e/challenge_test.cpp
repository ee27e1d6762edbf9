// The challenge in the real program, headless, on the demo project with
// frame-keyed input, on both drawing back-ends: "チャレンジ" on the title,
// its one stage (data\stg4\c01-1) chosen from the list and fought through to
// its goal; decide brings the list back on the stage's row, now marked
// cleared with its best score, and user_data\challenge\Challenge.dat holds
// both.
//
// The expected picture is tests/fixtures/challenge_list_<back-end>.png: the
// list over the whole-screen box, its title, the total of the best scores
// (700), the cursor on "チャレンジ1" with the cleared mark and 700.
// Q4_UPDATE_FIXTURES=1 writes it anew from the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_player.h"
#include "play/story_data.h"
#include "test_util.h"

namespace {

using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90, kDown = 40;
constexpr int kStageFrame = 272;  // the stage's first playing frame in the run below


class e2e_Challenge : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(dir_.path(), GetParam());
    q4test::HideFrameRate(dir_.path());
  }
  q4test::TempDir dir_;
};

TEST_P(e2e_Challenge, TheStageClearedKeepsItsBestAndTheListReturnsOnItsRow) {
  const std::string script = Key(30, kDown) + "," + Key(34, kDown) + "," + Key(40, kDecide) + "," +
                             Key(90, kDecide) + "," +
                             q4test::Shifted(q4test::WayThroughSecondLayout(), kStageFrame - q4test::kFirstPlayFrame) +
                             "," + Key(1200, kDecide) + ",#1280:snap:list,#1290:close";
  const int status = q4test::RunDemoStage(dir_.path(), script, nullptr);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string trace = q4test::ReadFile(dir_.path() / "DU_Vadi.txt");
  size_t at = 0;
  for (const char* line : {"Out SetStage", "Sound 9", "Sound 9", "Sound 9", "Sound 9", "Sound 14", "Sound 1",
                           "WM_CLOSE"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  EXPECT_EQ(trace.find("Dead "), std::string::npos);

  cStoryData challenge;
  ASSERT_TRUE(challenge.LoadFile((dir_.path() / "user_data" / "challenge" / "Challenge.dat").c_str()));
  ASSERT_GE(challenge.m_vChallenge.size(), 1u);
  EXPECT_EQ(challenge.m_vChallenge[0].m_nA, 1);    // cleared
  EXPECT_EQ(challenge.m_vChallenge[0].m_nB, 700);  // the best score: four enemies
  EXPECT_EQ(challenge.m_nBestSum, 700);
  q4test::ExpectFixturePicture(dir_.path() / "list.png",
                               std::string("challenge_list_") + (GetParam() ? "d3d" : "dd") + ".png");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Challenge, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
