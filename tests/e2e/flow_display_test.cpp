// What a flow shows, in the real program, headless, on the demo's first
// stage: the guide greets the player with the logo picture at the top of
// the screen and a framed message under it (the coins taken), each for
// three seconds, every eight seconds. The screen is taken while both are up
// and again after they have gone, on both back-ends and at every colour
// depth each offers (DirectDraw: 8, 16 and 32 bits; Direct3D: 16 and 32
// bits), full screen (a window takes the desktop's depth).
//
// The expected pictures are tests/fixtures/flow_guide_<when>_<back-end><bpp>.png:
//   shown  frame 260: the stage under the HUD bar, the hero, the guide,
//          "QUORVEL4 DEMO" at screen block (7, 1) and under it, at screen
//          block (7, 2), the framed " ようこそ！ コイン  0 " with an empty
//          line above and below;
//   gone   frame 480: the same stage without the window and the logo.
// Q4_UPDATE_FIXTURES=1 writes them anew from the run. Besides the whole
// pictures (which allow a few pixels off), the logo's own rectangle is held
// to its fixture dot for dot: the logo is smaller than what the whole
// comparison forgives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "demo_player.h"
#include "test_util.h"

namespace {

// Where the logo is drawn: screen block (7, 1).
constexpr int kLogoX = 224, kLogoY = 32;

// The width and height of a bitmap file, from its header.
std::pair<int, int> BitmapSize(const std::filesystem::path& file) {
  const std::string bytes = q4test::ReadFile(file);
  if (bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0) return {0, 0};
  auto word = [&](size_t at) {
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
  };
  return {word(18), std::abs(word(22))};
}

// The pixels of a picture's rectangle (x, y, w, h), row by row.
std::vector<uint32_t> Region(const std::filesystem::path& png, int x, int y, int w, int h) {
  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  std::string error;
  if (!os::ReadPngFile(png.string(), px, &pw, &ph, &error)) {
    ADD_FAILURE() << png << ": " << error;
    return {};
  }
  std::vector<uint32_t> out;
  for (int j = y; j < y + h && j < ph; ++j)
    for (int i = x; i < x + w && i < pw; ++i) out.push_back(px[size_t(j) * size_t(pw) + size_t(i)] & 0xFFFFFF);
  return out;
}

// How many pixels of two regions differ by more than `tolerance` in a channel.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  size_t off = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255);
      if (d > tolerance || d < -tolerance) {
        ++off;
        break;
      }
    }
  return off;
}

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
  // The logo's rectangle, dot for dot: the logo there while shown, and gone
  // after. The two fixtures differ there, so that a missing logo shows.
  const auto [w, h] = BitmapSize(dir_.path() / "bmp" / "picture" / "Logo.bmp");
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const std::vector<uint32_t> shownFixture = Region(q4test::FixturePath(Name("shown")), kLogoX, kLogoY, w, h);
  const std::vector<uint32_t> goneFixture = Region(q4test::FixturePath(Name("gone")), kLogoX, kLogoY, w, h);
  ASSERT_EQ(shownFixture.size(), size_t(w) * size_t(h));
  EXPECT_GT(Differing(shownFixture, goneFixture, 8), size_t(w) * size_t(h) / 20) << "the logo is not in the fixture";
  EXPECT_EQ(Differing(Region(dir_.path() / "shown.png", kLogoX, kLogoY, w, h), shownFixture, 0), 0u)
      << "the logo, while shown";
  EXPECT_EQ(Differing(Region(dir_.path() / "gone.png", kLogoX, kLogoY, w, h), goneFixture, 0), 0u)
      << "the logo's place, once gone";
}

std::string BackEndName(const ::testing::TestParamInfo<Mode>& i) {
  return std::get<0>(i.param) ? "Direct3D" : "DirectDraw";
}

// One instantiation per depth, so that each run is named by its back-end.
INSTANTIATE_TEST_SUITE_P(Bpp32, e2e_FlowDisplay, ::testing::Values(Mode{1, 32}, Mode{0, 32}), BackEndName);
INSTANTIATE_TEST_SUITE_P(Bpp16, e2e_FlowDisplay, ::testing::Values(Mode{1, 16}, Mode{0, 16}), BackEndName);
INSTANTIATE_TEST_SUITE_P(Bpp8, e2e_FlowDisplay, ::testing::Values(Mode{0, 8}), BackEndName);

}  // namespace
