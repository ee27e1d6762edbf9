// What a flow shows, in the real program, headless, on the demo's first
// stage: the guide greets the player with a framed message above itself
// (the coins taken) and the logo picture at the top of the screen, each for
// three seconds, every eight seconds. The screen is taken while both are up
// and again after they have gone, on both back-ends and at every colour
// depth each offers (DirectDraw: 8, 16 and 32 bits; Direct3D: 16 and 32
// bits), full screen (a window takes the desktop's depth).
//
// The expected pictures are tests/fixtures/flow_guide_<when>_<back-end><bpp>.png:
//   shown  frame 260: the stage under the HUD bar, the hero, the guide with
//          its framed "ようこそ！ コイン  0" above it, and "QUORVEL4 DEMO"
//          at screen block (7, 1);
//   gone   frame 480: the same stage without the window and the logo.
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "demo_player.h"
#include "test_util.h"

namespace {

// (back-end: 1 Direct3D, 0 DirectDraw; colour depth)
using Mode = std::tuple<int, int>;

class e2e_FlowDisplay : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    const auto [d3d, bpp] = GetParam();
    q4test::MakeDemoFolder(dir_.path(), d3d);
    q4test::HideFrameRate(dir_.path());
    std::string ini = q4test::ReadFile(dir_.path() / "System.ini");
    const size_t window = ini.find("WindowMode=1"), depth = ini.find("Bpp=0");
    ASSERT_NE(window, std::string::npos);
    ASSERT_NE(depth, std::string::npos);
    ini.replace(depth, 5, "Bpp=" + std::to_string(bpp));
    ini.replace(window, 12, "WindowMode=0");
    q4test::WriteFile(dir_.path() / "System.ini", ini);
  }
  std::string Name(const std::string& when) const {
    const auto [d3d, bpp] = GetParam();
    return "flow_guide_" + when + (d3d ? "_d3d" : "_dd") + std::to_string(bpp) + ".png";
  }
  q4test::TempDir dir_;
};

TEST_P(e2e_FlowDisplay, TheGuidesMessageAndLogoShowForThreeSecondsAndGo) {
  const int status = q4test::RunDemoStage(dir_.path(), "#260:snap:shown,#480:snap:gone,#481:close",
                                          "data\\stg4\\w01-1.stg4_001");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto [d3d, bpp] = GetParam();
  EXPECT_NE(q4test::ReadFile(dir_.path() / "Report_Game.txt").find("Bpp : " + std::to_string(bpp) + "\r\n"),
            std::string::npos);
  q4test::ExpectFixturePicture(dir_.path() / "shown.png", Name("shown"));
  q4test::ExpectFixturePicture(dir_.path() / "gone.png", Name("gone"));
}

std::string BackEndName(const ::testing::TestParamInfo<Mode>& i) {
  return std::get<0>(i.param) ? "Direct3D" : "DirectDraw";
}

// One instantiation per depth, so that each run is named by its back-end.
INSTANTIATE_TEST_SUITE_P(Bpp32, e2e_FlowDisplay, ::testing::Values(Mode{1, 32}, Mode{0, 32}), BackEndName);
INSTANTIATE_TEST_SUITE_P(Bpp16, e2e_FlowDisplay, ::testing::Values(Mode{1, 16}, Mode{0, 16}), BackEndName);
INSTANTIATE_TEST_SUITE_P(Bpp8, e2e_FlowDisplay, ::testing::Values(Mode{0, 8}), BackEndName);

}  // namespace
