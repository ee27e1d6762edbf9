// The play scene in the real program, headless, on the demo project with a
// stage given on the command line and frame-keyed input, on both drawing
// back-ends: the stage set-up's trace, the banner and the pause menu as
// pictures, a retry from the pause menu, and "to title", which ends the
// program in order.
//
// The expected pictures are tests/fixtures/play_<what>_<back-end>.png:
//   banner  frame 100: the stage drawn under the HUD bar, the STAGE banner
//           with the part number in the middle of the screen;
//   pause   frame 210: the pause menu (to title, resume, retry, to the map)
//           with the cursor on the first item.
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo_run.h"
#include "picture_match.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

class e2e_PlayScene : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(q4test::MakeDemoProject(dir_.path(), GetParam())); }

  // Runs the player on the first demo stage with `script`; its exit status
  // (-1 when it did not end within a minute).
  int Run(const std::string& script) { return q4test::RunDemoPlayer(dir_.path(), script, "data\\stg4\\w01-1.stg4_001"); }

  std::string Trace() const { return q4test::ReadFile(dir_.path() / "DU_Vadi.txt"); }

  void ExpectPicture(const std::string& what) {
    q4test::ExpectFixturePicture(dir_.path() / (what + ".png"), "play_" + what + (GetParam() ? "_d3d" : "_dd") + ".png");
  }

  q4test::TempDir dir_;
};

TEST_P(e2e_PlayScene, BannerPauseRetryAndToTitle) {
  // The banner, the pause menu (space), the cursor down twice to retry and
  // decide (Z); after the new attempt's banner the pause again and decide on
  // "to title", which closes the program started on a stage.
  const int status = Run(
      "#100:snap:banner,#200:keydown:32,#202:keyup:32,#210:snap:pause,#215:key:40,#225:key:40,#235:key:90,"
      "#420:keydown:32,#422:keyup:32,#440:key:90,#1200:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "A", "B", "10", "11", "12", "C", "D", "Out SetStage",
                           "Digest", "In SetStage bLoadStage = 1", "Out SetStage", "WM_CLOSE", "WM_DESTROY"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 2000);
  }
  // "to title" came before the script's close: the program ended long before frame 1200.
  EXPECT_EQ(trace.find("Frames shown : 1"), std::string::npos);
  ExpectPicture("banner");
  ExpectPicture("pause");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_PlayScene, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
