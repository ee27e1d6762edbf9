// The play scene in the real program, headless, on the demo project with a
// stage given on the command line and frame-keyed input, on both drawing
// back-ends: the stage set-up's trace, the banner and the pause menu as
// pictures, a retry from the pause menu, and "to title", which ends the
// program in order.
//
// A walk to the right into the first stage's open pit: "Dead 2" and the
// stage again; F1 on the way saves the attempt under user_data/rpl4, and the
// file reads back with its recorded frames.
//
// The HUD shows the endless lives of a stage started on the command line
// inside the screen, the hero hit on the way stays itself while it is
// invincible, and the lift is drawn as a platform of its own.
//
// The expected pictures are tests/fixtures/play_<what>_<back-end>.png:
//   banner  frame 100: the first stage under the HUD bar (score, stage
//           score, HP and SP gauges, lives), the hero and the guide
//           standing on the ground, the five coins over the bricks, and
//           the second banner "GO!" in the middle of the screen (the
//           stage banner "STAGE 1" has had its 80 frames);
//   pause   frame 210: the pause menu of free play (to title, resume,
//           retry; never to the world map) in its window with the cursor on
//           the first item, over the stage's far background of sky and hills
//           alone (the system data shows only the background while paused);
//   invincible, invincible_over  the hero hit by the thorn and invincible,
//           and a second later in the air over the lift
//           (TheHeroStaysItselfWhileInvincible).
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "demo_player.h"
#include "platform/bitmap.h"
#include "play/replay.h"
#include "play/story_data.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

class e2e_PlayScene : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { q4test::MakeDemoFolder(dir_.path(), GetParam()); }

  // Runs the player on a demo stage with `script`; its exit status
  // (-1 when it did not end within a minute).
  int Run(const std::string& script, const char* stage = "data\\stg4\\w01-1.stg4_001") {
    return q4test::RunDemoStage(dir_.path(), script, stage);
  }

  std::string Trace() const { return q4test::ReadFile(dir_.path() / "DU_Vadi.txt"); }

  void ExpectPicture(const std::string& what) {
    q4test::ExpectFixturePicture(dir_.path() / (what + ".png"), "play_" + what + (GetParam() ? "_d3d" : "_dd") + ".png");
  }

  q4test::TempDir dir_;
};

using q4test::FindAfter;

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
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 2000);
  }
  // "to title" came before the script's close: the program ended long before frame 1200.
  EXPECT_EQ(trace.find("Frames shown : 1"), std::string::npos);
  ExpectPicture("banner");
  ExpectPicture("pause");
}

// Closed as soon as the window shows: with a stage on the command line the
// window's messages are looked at while the stage's music and set-up start,
// so the close mostly comes before start-up is through (how soon the window
// event arrives varies). Then the window goes and no game thread starts;
// otherwise the game closes as usual. Either way the program ends cleanly
// (the sanitizer builds found a game thread running while the end freed
// what it used).
TEST_P(e2e_PlayScene, ACloseAtTheStartEndsCleanly) {
  const int status = Run("0:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"DSCreate", "WM_CLOSE", "WM_DESTROY", "Frames shown"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 3000);
  }
  if (trace.find("closed while starting") != std::string::npos) {
    EXPECT_EQ(trace.find("GameLoop"), std::string::npos);
    EXPECT_LT(trace.find("WM_DESTROY"), trace.find("closed while starting"));
  }
  EXPECT_EQ(q4test::ReadFile(dir_.path() / "stderr.txt").find("Sanitizer"), std::string::npos);
}

TEST_P(e2e_PlayScene, MissInThePitAndReplaySave) {
  const int status = Run("#180:keydown:39,#250:key:112,#400:keyup:39,#500:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string trace = Trace();
  size_t at = FindAfter(trace, "Out SetStage", 0);
  ASSERT_NE(at, std::string::npos);
  at = FindAfter(trace, "Dead 2", at);
  ASSERT_NE(at, std::string::npos) << trace.substr(0, 3000);
  EXPECT_NE(FindAfter(trace, "In SetStage bLoadStage = 1", at), std::string::npos);
  // No other death came first.
  EXPECT_EQ(trace.find("Dead "), trace.find("Dead 2"));

  std::vector<fs::path> replays;
  for (const auto& e : fs::directory_iterator(dir_.path() / "user_data" / "rpl4")) replays.push_back(e.path());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].filename().string().rfind("w01-1__", 0), 0u) << replays[0];
  cReplayData replay;
  cStage stage, stageOrg;
  cStoryData snapshot;
  // Read as the player reads it, from its game folder: only inside it.
  const fs::path here = fs::current_path();
  fs::current_path(dir_.path());
  const int32_t loaded = LoadReplayFile(replay, replays[0].c_str(), stage, stageOrg, snapshot);
  fs::current_path(here);
  ASSERT_EQ(loaded, 1);
  EXPECT_TRUE(replay.HasFrames());
  EXPECT_EQ(stageOrg.nWidth, 60);
}

// Started on a stage, the game has endless lives, 999999, and the HUD's
// lives item shows all six digits inside the screen: each 16-dot cell after
// the lives icon (the face, found by its skin colour) holds the same "9",
// and the bar's face after the sixth is bare up to its right edge. (An
// item with room for two digits runs the last ones past the edge.)
TEST_P(e2e_PlayScene, EndlessLivesFitTheHud) {
  const int status = Run("#176:snap:hud,#177:close");
  ASSERT_NE(status, -1) << "the program did not end";
  const q4test::Picture hud = q4test::ReadPicture(dir_.path() / "hud.png");
  ASSERT_EQ(hud.w, 640);
  // The bar's face (dark blue) inside its bevel: rows 2 to 17, columns 2 to
  // 637; a text's dots are those of another colour.
  constexpr uint32_t kFace = 0x182870, kSkin = 0xF8C8A0;
  const auto textDots = [&](int x0, int x1) {
    int n = 0;
    for (int y = 2; y < 18; ++y)
      for (int x = x0; x < x1; ++x) n += q4test::Near(hud.At(x, y), kFace) ? 0 : 1;
    return n;
  };
  int face = 640;  // the lives icon's leftmost skin dot, 2 dots into its cell
  for (int y = 2; y < 18; ++y)
    for (int x = 0; x < 640; ++x)
      if (q4test::Near(hud.At(x, y), kSkin)) face = std::min(face, x);
  ASSERT_LT(face, 640) << "the lives icon";
  const int digits = face - 2 + 16;
  ASSERT_LE(digits + 6 * 16, 638) << "the six digits' cells end inside the bar";
  const int nine = textDots(digits, digits + 16);
  EXPECT_GT(nine, 0);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(textDots(digits + 16 * k, digits + 16 * (k + 1)), nine) << "digit " << k;
  EXPECT_EQ(textDots(digits + 6 * 16, 638), 0);
}

// Hit by the thorn on the way through the first stage (its body hurts,
// sound 7, in frame 410), the hero is invincible for a second, the stage's
// setting, and stays itself: its own figure's dots in its cell, drawn from
// the character sheet's hero row, glowing in its flash colour where the
// back-end draws colour effects (Direct3D: not one of the 10 x 8 dots of
// its blue body is left as it is) and plain under DirectDraw, over the far
// background's sky and hills. Once the second is over it is plain on both.
// The pictures (the hero just past the thorn, whose dots reach 8 dots into
// the hero's cell, and later in the air over the lift)
// are tests/fixtures/play_invincible_<back-end>.png and
// play_invincible_over_<back-end>.png.
TEST_P(e2e_PlayScene, TheHeroStaysItselfWhileInvincible) {
  q4test::HideFrameRate(dir_.path());
  const std::string script = std::string(q4test::kWayThroughFirstStage) +
                             ",#420:snap:invincible,#520:snap:invincible_over,#521:close";
  const int status = Run(script);
  ASSERT_NE(status, -1) << "the program did not end";
  const std::string trace = Trace();
  const size_t hit = trace.find("\nSound 7\r");
  ASSERT_NE(hit, std::string::npos);
  const std::vector<std::string> before = q4test::DigestLines(trace, 0, hit);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::atoi(before.back().c_str() + 7), 409) << "the hit comes in frame 410";
  EXPECT_EQ(trace.find("\nSound 7\r", hit + 1), std::string::npos) << "no second hit";

  // The hero's figure: the dots of its cell of the sheet (row 1, column 0).
  os::BmpImage sheet;
  ASSERT_TRUE(os::LoadBmpFile((dir_.path() / "bmp" / "Character1.bmp").string(), sheet));
  int figure = 0;
  for (int y = 32; y < 64; ++y)
    for (int x = 0; x < 32; ++x) figure += sheet.index[size_t(y) * size_t(sheet.width) + size_t(x)] != 0;
  ASSERT_GT(figure, 0);
  // Its dots in the pictures: those of none of the colours of the stage's
  // far background (the hills picture), from 9 dots into its cell (the
  // thorn's end at 8; the hero, turned left, starts at 9) to the cell's
  // right edge.
  os::BmpImage hills;
  ASSERT_TRUE(os::LoadBmpFile((dir_.path() / "bmp" / "Hills.bmp").string(), hills));
  const std::set<uint32_t> back(hills.pixels.begin(), hills.pixels.end());
  constexpr uint32_t kBody = 0x3050E0;
  const auto dots = [&back](const q4test::Picture& p, int x0, int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 32; ++y)
      for (int x = x0 + 9; x < x0 + 32; ++x)
        n += std::any_of(back.begin(), back.end(), [&](uint32_t c) { return q4test::Near(p.At(x, y), c); }) ? 0 : 1;
    return n;
  };
  const bool d3d = GetParam() != 0;
  const q4test::Picture invincible = q4test::ReadPicture(dir_.path() / "invincible.png");
  EXPECT_EQ(dots(invincible, 304, 384), figure);
  EXPECT_EQ(q4test::ColouredIn(invincible, kBody, 313, 384, 23, 32), d3d ? 0 : 80);
  const q4test::Picture over = q4test::ReadPicture(dir_.path() / "invincible_over.png");
  EXPECT_EQ(dots(over, 304, 293), figure);
  EXPECT_EQ(q4test::ColouredIn(over, kBody, 313, 293, 23, 32), 80);
  ExpectPicture("invincible");
  ExpectPicture("invincible_over");
}

// The first stage's lift looks like a platform: it is drawn from its own
// cell of the character sheet (row 7, column 0), a block of planks with an
// orange edge. Below the HUD bar at frame 520 of the way (the coins taken,
// the prize block behind) nothing else shows that orange, so the picture
// holds as many orange dots as the cell: the whole lift and nothing but it.
TEST_P(e2e_PlayScene, TheLiftIsDrawnFromItsOwnCell) {
  q4test::HideFrameRate(dir_.path());
  const int status = Run(std::string(q4test::kWayThroughFirstStage) + ",#520:snap:lift,#521:close");
  ASSERT_NE(status, -1) << "the program did not end";
  constexpr uint8_t kOrangeIndex = 11;
  constexpr uint32_t kOrange = 0xF89830;
  os::BmpImage sheet;
  ASSERT_TRUE(os::LoadBmpFile((dir_.path() / "bmp" / "Character1.bmp").string(), sheet));
  ASSERT_GE(sheet.height, 256);
  int edge = 0;
  for (int y = 224; y < 256; ++y)
    for (int x = 0; x < 32; ++x) edge += sheet.index[size_t(y) * size_t(sheet.width) + size_t(x)] == kOrangeIndex;
  ASSERT_GT(edge, 0);
  const q4test::Picture lift = q4test::ReadPicture(dir_.path() / "lift.png");
  EXPECT_EQ(q4test::ColouredIn(lift, kOrange, 0, 20, 640, 460), edge);
}

// The digest lines of `trace` for frames up to `last`.
std::vector<std::string> Digests(const std::string& trace, int last) {
  std::vector<std::string> out;
  for (const std::string& line : q4test::DigestLines(trace))
    if (std::atoi(line.c_str() + 7) <= last) out.push_back(line);
  return out;
}

// The same frame-keyed input twice on the timed two-update stage (walks,
// jumps, a turn): every playing frame's digest and the last picture are the
// same.
TEST_P(e2e_PlayScene, TwoRunsRepeatExactly) {
  const std::string script =
      "#180:keydown:39,#230:keydown:90,#250:keyup:90,#300:keyup:39,#310:keydown:37,#330:keydown:90,"
      "#335:keyup:90,#400:keyup:37,#700:snap:end,#701:close";
  q4test::HideFrameRate(dir_.path());
  std::vector<std::string> digests[2];
  std::string pictures[2];
  for (int run = 0; run < 2; ++run) {
    ASSERT_NE(Run(script, "data\\stg4\\w01-2.stg4_001"), -1);
    digests[run] = Digests(Trace(), 690);
    pictures[run] = q4test::ReadFile(dir_.path() / "end.png");
  }
  ASSERT_GT(digests[0].size(), 500u);
  EXPECT_EQ(digests[0], digests[1]);
  ASSERT_FALSE(pictures[0].empty());
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the last pictures differ";
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_PlayScene, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
