// The stage end in the real program, headless, on the demo project with its
// first stage given on the command line and frame-keyed input, on both
// drawing back-ends.
//
// The way to the goal: the hero walks right, jumps the pit, touches the
// enemy whose body hurts (sound 7, HP 10 to 6), takes the five coins (100
// points each, user sound 2 = sound 18; each goes once taken), jumps onto
// the lift and rides it, is pushed on by the pushing blocks, is thrown over
// the staircase by the jump pad (sound 10) and reaches the goal: sound 14,
// the clear banner, F3, the name dialog answered "ABC" (sound 16),
// user_data\free\w01.rkg written, the result table shown, and decide plays
// the stage again. A second run starts the hero over the pit with spikes
// put in it: it falls in, "Dead 4", sound 8, and the stage starts again.
// At the start every coin the stage places on the first screen is drawn.
//
// A stage given at start-up plays with endless lives, which take no extra
// life; the extra-life display is tested in tests/play.
//
// The expected pictures are tests/fixtures/stage_end_<what>_<back-end>.png:
//   clear   the stage-end screen with the clear banner, the result panel,
//           the HP gauge down to 6 of 10 and the F3 hint; the logo and
//           under it the guide's greeting (five coins taken) stay up, since
//           the stage end's frames are held and do not count them;
//   result  the result table of the score with ABC on its first row;
//   dialog  the replay's save dialog over the stage-end screen (its folder
//           line and proposed name, which carry the run's folder and clock,
//           are left out of the comparison).
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/record_test_env.h"
#include "demo_player.h"
#include "global_guard.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "project/database.h"
#include "record_bytes.h"
#include "stage/palette_common.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::FindAfter;

// The file dialog in the picture, with its shadow: 280 x 196 dialog units
// and its frame and caption, in the middle.
constexpr RECT kDialog{108, 81, 536, 403};

// The demo's stage-palette indices of the hero and the spikes.
constexpr int16_t kHeroIndex = 1;
constexpr int16_t kSpikesIndex = 2;

class e2e_StageEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(env_.dir().path(), GetParam());
    // data\ made from default\ here, so that the stage can be changed first.
    ASSERT_TRUE(os::CopyFolder("default", "data"));
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  }
  void TearDown() override { os::SetMessageBoxResponder(nullptr); }

  // The first stage with the hero at (heroX, heroY) and spikes at the bottom
  // of its pit (columns 18 to 20), which the demo leaves open; saved as the
  // stage's newest file.
  void SaveStage(int16_t heroX, int16_t heroY) {
    cDatabase db;
    ASSERT_EQ(db.LoadAll(), 1);
    ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
    ASSERT_EQ(LoadStageFile("data\\stg4\\w01-1.stg4", 1, nullptr, nullptr), 1);
    int32_t moved = 0;
    for (cCharaDef& c : g_Stage.vPlacedChara)
      if (c.m_nParentKind == PALETTE_STAGE && c.m_nParentIndex == kHeroIndex) c.m_x = heroX, c.m_y = heroY, ++moved;
    ASSERT_EQ(moved, 1);
    for (int16_t x = 18; x <= 20; ++x) {
      cBlock spikes = g_Stage.vPaletteBlock.at(kSpikesIndex);
      spikes.m_nParentKind = PALETTE_STAGE;
      spikes.m_nParentIndex = kSpikesIndex;
      spikes.m_x = x;
      spikes.m_y = 14;
      g_Stage.vPlacedBlock.push_back(spikes);
    }
    ASSERT_TRUE(g_Stage.SaveFile("data\\stg4\\w01-1.stg4_002"));
  }

  // Runs the player on the first stage with `script`; its exit status (-1
  // when it did not end within a minute).
  int Run(const std::string& script) { return q4test::RunDemoStage(env_.dir().path(), script, "data\\stg4\\w01-1.stg4"); }

  std::string Trace() const { return q4test::ReadFile(env_.dir().path() / "DU_Vadi.txt"); }

  void ExpectPicture(const std::string& what) {
    q4test::ExpectFixturePicture(env_.dir().path() / (what + ".png"),
                                 "stage_end_" + what + (GetParam() ? "_d3d" : "_dd") + ".png");
  }

  q4test::KeepGame keep_;  // first: kept before SetUp, put back after TearDown
  q4test::RecordTestEnv env_;
};

// A ranking file of five blank tables (the clear time ranks lower first)
// with `name` and the given values on the first row of each.
std::string RankingWithFirstRows(const std::string& name, const int32_t (&values)[5]) {
  q4test::RecordBytes w;
  w.I32(833).I32(0).I32(0).I32(5);
  for (int32_t t = 0; t < 5; ++t) {
    w.I32(1).I32(t == 2 ? 0 : 1).I32(0).I32(20);
    for (int32_t r = 0; r < 20; ++r)
      w.I32(2).I32(r == 0 ? 1 : 0).I32(r == 0 ? values[t] : 0).I32(1).Str(r == 0 ? name : "");
  }
  return w.str();
}

TEST_P(e2e_StageEnd, TheWayToTheGoalRankingEntryAndThePlayAgain) {
  // Right held from frame 180: Z over the pit, the thorn's hit, the coins, Z
  // onto the lift, the pushing blocks, the jump pad over the staircase and
  // the goal. F3 on the stage-end screen asks for the name, which the window
  // thread's dialog takes while the game waits; the result table closes with
  // Z, and Z on the stage-end screen plays the stage again. What the game
  // waits on is answered by the state it waits in, however slowly it comes:
  // the name once the dialog that F3 at frame 810 asks for is on show, the
  // result table by its own frames (those of the hold frame 810 starts).
  const int status = Run(
      std::string(q4test::kWayThroughFirstStage) +
      ",#800:snap:clear,#810:keydown:114,#813:keyup:114,"
      "#810+dialog:text:ABC,#810+dialog:key:13,#810.30:snap:result,#810.40:key:90,"
      "#880:keydown:90,#883:keyup:90,#1100:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"Out SetStage", "Sound 7", "Sound 18", "Sound 18", "Sound 18", "Sound 18", "Sound 18",
                           "Sound 10", "Sound 14", "Sound 16", "Sound 1", "Sound 1", "In SetStage", "Out SetStage",
                           "WM_CLOSE"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 3000);
  }
  EXPECT_EQ(trace.find("Dead"), std::string::npos);

  // Every total ranks in free play: score 500, no time limit (0 left), the
  // play time, HP 6 left, SP 0.
  const std::string file = q4test::ReadFile(env_.dir().path() / "user_data/free/w01.rkg");
  ASSERT_EQ(file.size(), 2096u + 5 * 4);
  int32_t playTime = 0;
  // Table 2's first value: after the 16-byte header, two tables of 16 bytes
  // and rows of 20 bytes (24 with the name), its 16-byte head and two words.
  std::memcpy(&playTime, file.data() + 16 + 2 * (16 + 24 + 19 * 20) + 16 + 8, 4);
  const int32_t values[5] = {500, 0, playTime, 6, 0};
  EXPECT_EQ(file, RankingWithFirstRows("ABC", values));
  EXPECT_GT(playTime, 900) << "about ten seconds of play";

  // The text boxes (their dark blue ground: the guide's greeting, far behind
  // the hero, and the result panel) stand whole inside the screen, clear of
  // its side edges by 8 dots, between the HUD bar and the hints' line at
  // y 456 (where Direct3D's frame-rate box ends at the right edge).
  constexpr uint32_t kBoxGround = 0x182870;
  const q4test::Picture clear = q4test::ReadPicture(env_.dir().path() / "clear.png");
  EXPECT_GT(q4test::ColouredIn(clear, kBoxGround, 8, 20, 624, 436), 0);
  EXPECT_EQ(q4test::ColouredIn(clear, kBoxGround, 0, 20, 8, 436), 0) << "at the left edge";
  EXPECT_EQ(q4test::ColouredIn(clear, kBoxGround, 632, 20, 8, 436), 0) << "at the right edge";

  // The greeting's box (its frame at the message's place, screen block
  // (7, 2), in the fonts' white) keeps a few dots of its ground around the
  // text on every side.
  constexpr uint32_t kFrame = 0xFFFFFF;
  const int left = 7 * 32, top = 2 * 32;
  ASSERT_TRUE(q4test::Near(clear.At(left, top), kFrame));
  int right = left, bottom = top;
  while (right + 1 < clear.w && q4test::Near(clear.At(right + 1, top), kFrame)) ++right;
  while (bottom + 1 < clear.h && q4test::Near(clear.At(left, bottom + 1), kFrame)) ++bottom;
  ASSERT_GT(right - left, 32);
  ASSERT_GT(bottom - top, 16);
  const int inside = bottom - top - 1, across = right - left - 1;
  EXPECT_GE(q4test::GroundBeside(clear, true, left, top + 1, inside, 1, kBoxGround), 3) << "left";
  EXPECT_GE(q4test::GroundBeside(clear, true, right, top + 1, inside, -1, kBoxGround), 3) << "right";
  EXPECT_GE(q4test::GroundBeside(clear, false, top, left + 1, across, 1, kBoxGround), 3) << "above";
  EXPECT_GE(q4test::GroundBeside(clear, false, bottom, left + 1, across, -1, kBoxGround), 3) << "below";
  EXPECT_LT(q4test::GroundBeside(clear, false, top, left + 1, across, 1, kBoxGround), inside) << "no text";

  // The new-record mark stands in the 16 dots between a table's left frame
  // and its text and keeps a few dots of ground from both: in the result
  // panel (its box at (336, 224), the frame a dot outside it) on the score's
  // line, and in the result table (its frame's corner at (184, 64)) on the
  // new first row, before the rank.
  constexpr uint32_t kMarkYellow = 0xF8E040;
  auto expectMarkKeepsOff = [&](const q4test::Picture& p, int frame, int y) {
    EXPECT_GE(q4test::GroundBeside(p, true, frame, y, 16, 1, kBoxGround), 3) << "before the mark at " << y;
    const int markEnd = q4test::FirstLineNear(p, true, frame + 17, y + 8, -1, kMarkYellow);
    ASSERT_GT(markEnd, frame) << "no mark at " << y;
    EXPECT_GE(q4test::GroundBeside(p, true, markEnd, y, 16, 1, kBoxGround), 3) << "after the mark at " << y;
  };
  expectMarkKeepsOff(clear, 335, 224);
  expectMarkKeepsOff(q4test::ReadPicture(env_.dir().path() / "result.png"), 184, 64 + 16);

  ExpectPicture("clear");
  ExpectPicture("result");
}

// F1 on the stage-end screen asks for the replay's file name. The dialog
// lies over the last whole frame, which stays as it was around it, and shows
// its folder as the system names it; Escape closes it (both once the dialog
// is on show). F1 again, with nothing in the script to answer it, saves
// under the proposed name, and the dialog's texts go to the program's error
// output.
TEST_P(e2e_StageEnd, TheReplaySaveDialogShowsItsFolderOverTheLastWholeFrame) {
  q4test::HideFrameRate(env_.dir().path());
  const int status = Run(std::string(q4test::kWayThroughFirstStage) +
                         ",#809:snap:before,#810:keydown:112,#813:keyup:112,#810+dialog:snap:dialog,#810+dialog:key:27,"
                         "#830:keydown:112,#833:keyup:112,#900:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string folder = env_.dir().path().string() + "/user_data/rpl4";
  const std::string err = q4test::ReadFile(env_.dir().path() / "stderr.txt");
  EXPECT_NE(err.find(": " + folder + " | "), std::string::npos) << err;
  size_t saved = 0;
  for (const auto& e : fs::directory_iterator(env_.dir().path() / "user_data/rpl4"))
    saved += e.path().extension() == ".rpl4_833";
  EXPECT_EQ(saved, 1u);

  // Around the dialog and its shadow, the frame before F1 dot for dot.
  const q4test::Picture before = q4test::ReadPicture(env_.dir().path() / "before.png");
  const q4test::Picture dialog = q4test::ReadPicture(env_.dir().path() / "dialog.png");
  ASSERT_EQ(dialog.w * dialog.h, 640 * 480);
  ASSERT_EQ(before.w * before.h, 640 * 480);
  int around = 0, inside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool in = x >= kDialog.left && x < kDialog.right && y >= kDialog.top && y < kDialog.bottom;
      (in ? inside : around) += dialog.At(x, y) != before.At(x, y);
    }
  EXPECT_EQ(around, 0);
  EXPECT_GT(inside, 50000) << "no dialog in the picture";

  // The dialog as drawn, but for the run's own folder and the clock in the
  // proposed name.
  const fs::path fixture = q4test::FixturePath(std::string("stage_end_dialog_") + (GetParam() ? "d3d" : "dd") + ".png");
  const char* update = std::getenv("Q4_UPDATE_FIXTURES");
  if (update && std::string(update) == "1")
    fs::copy_file(env_.dir().path() / "dialog.png", fixture, fs::copy_options::overwrite_existing);
  const q4test::Picture want = q4test::ReadPicture(fixture);
  ASSERT_EQ(want.w * want.h, 640 * 480);
  int off = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool varies = (x >= 115 && x < 525 && y >= 108 && y < 131) || (x >= 195 && x < 525 && y >= 303 && y < 330);
      off += !varies && !q4test::Near(dialog.At(x, y), want.At(x, y));
    }
  EXPECT_LE(off, 640 * 480 / 200);
}

// A coin is taken once and goes. Right held over the pit and the five
// coins, then left back over their places and right again: five coin sounds
// (user sound 2 = sound 18) and no more, the HUD (the stage score) as it
// was after the first pass, and no coin drawn where they stood, with the
// hero back on their places (frame 591) and past them again (frame 690).
TEST_P(e2e_StageEnd, ACoinIsTakenOnceAndGoes) {
  q4test::HideFrameRate(env_.dir().path());
  const int status = Run(
      "#180:keydown:39,#340:keydown:90,#370:keyup:90,#515:keyup:39,#516:snap:first,#520:keydown:37,#590:keyup:37,"
      "#591:snap:back,#595:keydown:39,#680:keyup:39,#690:snap:again,#700:close");
  ASSERT_NE(status, -1) << "the program did not end";
  const std::string trace = Trace();
  size_t taken = 0;
  for (size_t at = trace.find("\nSound 18\r"); at != std::string::npos; at = trace.find("\nSound 18\r", at + 1))
    ++taken;
  EXPECT_EQ(taken, 5u);
  EXPECT_EQ(trace.find("Dead"), std::string::npos);
  const fs::path dir = env_.dir().path();
  const q4test::Picture first = q4test::ReadPicture(dir / "first.png");
  // The coins' row (row 12 of the stage, on the screen from y 384), where
  // nothing else of the coin's yellow stands.
  constexpr uint32_t kCoinYellow = 0xF8E040;
  EXPECT_EQ(q4test::ColouredIn(first, kCoinYellow, 0, 384, 640, 32), 0);
  for (const char* later : {"back", "again"}) {
    SCOPED_TRACE(later);
    const q4test::Picture p = q4test::ReadPicture(dir / (std::string(later) + ".png"));
    EXPECT_EQ(q4test::DifferIn(p, first, 0, 0, 640, 20), 0) << "the HUD";
    EXPECT_EQ(q4test::ColouredIn(p, kCoinYellow, 0, 384, 640, 32), 0);
  }
}

// Every coin the first stage places on its first screen (20 x 15 cells,
// where the view stands at the start) is on the map and drawn at frame
// 100: the five over the bricks, each in its own cell. A placed character
// that carries an item would take that item off the map; the stage's
// characters carry none.
TEST_P(e2e_StageEnd, EveryCoinPlacedOnTheFirstScreenIsDrawn) {
  cDatabase db;
  ASSERT_EQ(db.LoadAll(), 1);
  ASSERT_TRUE(LoadCommonPalette(kCommonPalettePath));
  ASSERT_EQ(LoadStageFile("data\\stg4\\w01-1.stg4", 1, nullptr, nullptr), 1);
  constexpr int16_t kCoinGraphic = 0;  // the coin's cell of the item sheet
  std::vector<std::pair<int, int>> coins;
  for (const cItem& item : g_Stage.vPlacedItem)
    if (item.i7 == kCoinGraphic && item.m_x < 20 && item.m_y < 15) coins.emplace_back(item.m_x, item.m_y);
  EXPECT_EQ(coins.size(), 5u) << "the coins over the bricks";

  q4test::HideFrameRate(env_.dir().path());
  const int status = Run("#100:snap:start,#110:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const q4test::Picture start = q4test::ReadPicture(env_.dir().path() / "start.png");
  constexpr uint32_t kCoinYellow = 0xF8E040;
  size_t drawn = 0;
  std::string missing;
  for (const auto& [x, y] : coins) {
    if (q4test::ColouredIn(start, kCoinYellow, x * 32, y * 32, 32, 32) > 100) ++drawn;
    else missing += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }
  EXPECT_EQ(drawn, coins.size()) << "no coin drawn at" << missing;
}

TEST_P(e2e_StageEnd, AFallIntoTheSpikesIsAMissAndTheStageStartsAgain) {
  SaveStage(19, 10);
  const int status = Run("#400:close");
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"Out SetStage", "Dead 4", "Sound 8", "In SetStage bLoadStage = 1", "Out SetStage"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 3000);
  }
  EXPECT_EQ(trace.find("Sound 14"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_StageEnd, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
