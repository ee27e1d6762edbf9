// The demo's gallery stage in the real program, headless, given on the
// command line, on both drawing back-ends at once: Z once to end the first
// message's wait, nothing else. The director's flow
// runs every flow command kind, the item it hands the hero every item
// command kind (tools/demo/gallery.h says what comes when).
//
// The run's trace names every command kind the first time it runs ("Cmd
// <kind>", "ItemCmd <kind>"); a loop command never runs, it is unrolled when
// the flow is set up ("Loop unrolled"). The per-frame digests of the two
// back-ends are the same, and the screen is taken while each visible command
// acts and compared with tests/fixtures/gallery_<what>_<back-end>.png:
//   welcome   the framed message in the middle; the game waits for Z
//   timed     after Z: the welcome gone, the timed message over the director
//   pictures  the panel behind the ground blocks and characters, the logo in
//             front of everything, the explosion on the director
//   tint      the screen tinted: red asked for, green arranged to 255 from
//             a stage variable
//   scr<k>    screen effect kind k (1..13) half-way through
//   chara<k>  character effect kind k on the director
//   noback    the hills hidden
//   gauges    the hero's HP down by 3 and SP by 2, both gauges shown, and
//             the score 1234 up by the script
//   giant     the director twice its size
//   looks     the director in the flyer's graphic
//   summons   the prize block, the helper and the coin summoned in front of
//             the director, its shot and sword swing
//   hold      the game held for a second (taken by the clock during the hold)
//   vanished  the helper gone
//   warp      the director two blocks further left
//   flows     the director's second flow, started by a flow operation,
//             putting explosions on it
//   items     the hero's item: its message, the logo lower down, the screen
//             tinted blue, the explosion on the hero
//   clear     the stage cleared: the clear banner
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo_player.h"
#include "stage/flow_cmd_kinds.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

const char* const kGallery = "data\\stg4\\g01-1.stg4_001";

// The game frame of the director flow's first update.
constexpr int kStart = q4test::kFirstPlayFrame;

// The frames, counted from the flow's first update, at which the pictures
// are taken: the director's commands act for one update each, and each wait
// of t tenths of a second lasts 6t updates, one update a frame.
struct Shot {
  const char* name;
  int frame;  // from kStart
};
constexpr int kWelcomeFrame = 2;
constexpr int kScrEffectStart = 699;
constexpr int kCharaEffectStart = 1648;
constexpr int kEffectEvery = 73;
constexpr int kHoldFrame = 2354;
constexpr int kClearFrame = 2766;

std::vector<Shot> Shots() {
  std::vector<Shot> shots = {{"timed", 200}, {"pictures", 400}, {"tint", 630}};
  static const char* const kScr[] = {"scr1", "scr2", "scr3", "scr4",  "scr5",  "scr6", "scr7",
                                     "scr8", "scr9", "scr10", "scr11", "scr12", "scr13"};
  for (int k = 0; k < 13; ++k) shots.push_back({kScr[k], kScrEffectStart + k * kEffectEvery + 35});
  static const char* const kChara[] = {"chara6", "chara7", "chara11", "chara13"};
  for (int k = 0; k < 4; ++k) shots.push_back({kChara[k], kCharaEffectStart + k * kEffectEvery + 35});
  shots.insert(shots.end(), {{"noback", 1970}, {"gauges", 2040}, {"giant", 2127}, {"looks", 2190},
                             {"summons", 2330}, {"vanished", 2375}, {"warp", 2410}, {"flows", 2470},
                             {"items", 2670}, {"clear", kClearFrame + 90}});
  return shots;
}

// The holding commands stop the game thread: what shows while they hold is
// taken by the clock after their frame, and so is the key that ends the wait.
std::string Script() {
  const std::string welcome = "#" + std::to_string(kStart + kWelcomeFrame);
  std::string s = welcome + "+500:snap:welcome," + welcome + "+1000:keydown:90," + welcome + "+1200:keyup:90";
  for (const Shot& shot : Shots()) s += ",#" + std::to_string(kStart + shot.frame) + ":snap:" + shot.name;
  s += ",#" + std::to_string(kStart + kHoldFrame) + "+400:snap:hold";
  return s + ",#" + std::to_string(kStart + kClearFrame + 100) + ":close";
}

// The kinds named by the trace lines "<prefix><kind> ...".
std::set<int> KindsTraced(const std::string& trace, const std::string& prefix) {
  std::set<int> kinds;
  for (size_t at = 0; (at = trace.find(prefix, at)) != std::string::npos; at += prefix.size())
    if (at == 0 || trace[at - 1] == '\n') kinds.insert(std::atoi(trace.c_str() + at + prefix.size()));
  return kinds;
}

TEST(e2e_Gallery, EveryCommandKindRunsAndShowsOnBothBackEnds) {
  q4test::TempDir dirs[2];
  const int backEnds[2] = {1, 0};
  for (int i = 0; i < 2; ++i) {
    q4test::MakeDemoFolder(dirs[i].path(), backEnds[i]);
    q4test::HideFrameRate(dirs[i].path());
  }
  const std::string script = Script();
  std::future<int> runs[2];
  for (int i = 0; i < 2; ++i)
    runs[i] = std::async(std::launch::async,
                         [&, i] { return q4test::RunDemoStage(dirs[i].path(), script, kGallery, 180); });
  std::vector<std::string> digests[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(backEnds[i] ? "Direct3D" : "DirectDraw");
    const int status = runs[i].get();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string trace = q4test::ReadFile(dirs[i].path() / "DU_Vadi.txt");

    std::set<int> missing;
    const std::set<int> flowKinds = KindsTraced(trace, "Cmd ");
    for (int k = 0; k < kFlowCmdKindCount - 1; ++k)
      if (!flowKinds.count(k)) missing.insert(k);
    EXPECT_TRUE(missing.empty()) << "flow command kinds never run: " << ::testing::PrintToString(missing);
    // The loop (kind 39) works when the flow is set up: two sounds in a row.
    EXPECT_NE(trace.find("Loop unrolled 2 x 1"), std::string::npos);
    missing.clear();
    const std::set<int> itemKinds = KindsTraced(trace, "ItemCmd ");
    for (int k = 0; k < kItemCmdKindCount; ++k)
      if (!itemKinds.count(k)) missing.insert(k);
    EXPECT_TRUE(missing.empty()) << "item command kinds never run: " << ::testing::PrintToString(missing);
    // The sounds asked for (user sound k is system sound k + 16): the
    // director's, its looped one twice and the bonus item's, the item's own.
    const auto sounds = [&](int sound) {
      const std::string line = "\nSound " + std::to_string(sound) + "\r";
      size_t n = 0;
      for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
      return n;
    };
    EXPECT_GE(sounds(17), 1u);
    EXPECT_GE(sounds(18), 3u);
    EXPECT_GE(sounds(19), 1u);
    // Nothing else was traced as a kind.
    EXPECT_EQ(flowKinds.size(), size_t(kFlowCmdKindCount - 1));
    EXPECT_EQ(itemKinds.size(), size_t(kItemCmdKindCount));

    // The director's first command ran in the first playing frame, whose
    // digest follows it.
    const size_t first = trace.find("\nCmd 0 ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(q4test::DigestLines(trace, 0, first).empty());
    const std::vector<std::string> after = q4test::DigestLines(trace, first);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::atoi(after.front().c_str() + 7), kStart) << after.front();

    digests[i] = q4test::PlayedDigests(trace, 1);
    EXPECT_GT(digests[i].size(), size_t(kClearFrame));

    const std::string suffix = backEnds[i] ? "_d3d.png" : "_dd.png";
    for (const Shot& shot : Shots())
      q4test::ExpectFixturePicture(dirs[i].path() / (std::string(shot.name) + ".png"),
                                   std::string("gallery_") + shot.name + suffix);
    for (const char* held : {"welcome", "hold"})
      q4test::ExpectFixturePicture(dirs[i].path() / (std::string(held) + ".png"), std::string("gallery_") + held + suffix);
  }
  EXPECT_TRUE(digests[0] == digests[1]) << "the back-ends played differently";
}

// From the title: a new story, both halves of the first stage cleared as in
// the story's own test, back on the world map with the cursor on the first
// stage; two steps down and the stage's menu play the gallery: its
// director's show starts and goes on past its first message.
TEST(e2e_Gallery, ReachedFromTheWorldMap) {
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 1);
  using q4test::Key;
  using q4test::Shifted;
  constexpr int kDecide = 90, kUp = 38, kDown = 40;
  constexpr int kFirstHalfFrame = 262, kSecondHalfFrame = 1132;
  std::string script = Key(40, kDecide) + "," + Key(60, kDecide) + ",";
  script += Shifted(q4test::kWayThroughFirstStage, kFirstHalfFrame - q4test::kFirstPlayFrame) + ",";
  script += Key(950, kDecide) + ",";
  script += Shifted(q4test::WayThroughSecondLayout(), kSecondHalfFrame - q4test::kFirstPlayFrame) + ",";
  // On the map: down twice, decide, and in the stage's menu up to its first
  // item, "ステージに挑む", and decide. The show's first message holds the
  // game until Z: Z is pressed by the clock, well after the stage has loaded.
  script += Key(2100, kDecide) + "," + Key(2200, kDown) + "," + Key(2260, kDown) + "," + Key(2320, kDecide) + ",";
  script += Key(2360, kUp) + "," + Key(2380, kDecide) + ",#2380+6000:keydown:90,#2380+6300:keyup:90,#2950:close";
  const int status = q4test::RunDemoStage(dir.path(), script, nullptr, 120);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  // Three stage set-ups: the two halves, then the gallery, the only stage
  // with a loop, whose director's show then runs.
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at = q4test::FindAfter(trace, "In SetStage", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  at = q4test::FindAfter(trace, "Loop unrolled 2 x 1", at);
  ASSERT_NE(at, std::string::npos);
  at = q4test::FindAfter(trace, "Out SetStage", at);
  for (const char* line : {"\nCmd 21 ", "\nCmd 19 ", "\nCmd 1 "}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  // The show went on past the wait for Z: the pictures came.
  EXPECT_NE(q4test::FindAfter(trace, "\nCmd 32 ", at), std::string::npos);
}

}  // namespace
