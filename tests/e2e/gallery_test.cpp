// The demo's gallery in the real program, headless, each room given on the
// command line, on both drawing back-ends at once (tools/demo/gallery.h says
// what comes when).
//
// The first room: Z once to end the first message's wait, nothing else. The
// director's flow runs every flow command kind, the item it hands the hero
// every item command kind. The run's trace names every command kind the
// first time it runs ("Cmd <kind>", "ItemCmd <kind>"); a loop command never
// runs, it is unrolled when the flow is set up ("Loop unrolled"). The screen
// is taken while each visible command acts and compared with
// tests/fixtures/gallery_<what>_<back-end>.png:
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
//   hold      the game held for a second (taken at a frame of the hold)
//   vanished  the helper gone
//   warp      the director two blocks further left
//   flows     the director's second flow, started by a flow operation,
//             putting explosions on it
//   items     the hero's item: its message, the logo lower down, the screen
//             tinted blue, the explosion on the hero
//   clear     the stage cleared: the clear banner
//
// The second room, with no input:
//   follow    label "1" over the director (picture mode 1), "2" over the
//             hero (mode 2)
//   followed  both warped two blocks right: the labels stayed where they
//             were made (m_bRule833 clear, the demo's setting)
//   followed833  the same in a run whose System.dat sets m_bRule833: the
//             labels went along with their characters
//   ids       the messages of id 1 and id 2
//   replaced  id 1 replaced by a longer text in its place
//   erased    id 2 erased
//   itemmsg   the heart taken: its message, the heart's small icon, over
//             the hero
//   flash     the target hit and invincible: it flashes in its flash colour
//             under Direct3D; DirectDraw draws no colour effect
//   flash9    the same target turning about (character effect 回転（奥）)
//   flash14   the same target half see-through (character effect 半透明)
//   white     the screen colour white at 100 %
//   copies    the placed characters' extra copies, which stand in every
//             picture of the room: three flyers in a row, one placed with
//             two copies, and a pair of walkers, one placed with a copy
//             whose offset is mirrored
//   keptoff   the brick summoned onto the hero's cell with the switch that
//             keeps it off the hero: nothing there
//   blocked   the same summon without the switch: the brick stands in the
//             hero's cell, and the hero, pushed out, beside it
//
// The digests compared between the back-ends are of the play state (the
// hero, the characters, scores, time, scroll, lists, stage variables), not of
// pixels: what a back-end draws, the screen colour's tint included, never
// reaches them, so every frame is compared, the tinted ones too, and each
// back-end's pictures only with its own fixtures.
// Q4_UPDATE_FIXTURES=1 writes the fixtures anew from the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo_player.h"
#include "platform/png.h"
#include "project/system_data.h"
#include "stage/flow_cmd_kinds.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

const char* const kGallery = "data\\stg4\\g01-1.stg4_001";
const char* const kSecondRoom = "data\\stg4\\g01-2.stg4_001";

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
constexpr int kHoldFrame = 2371;  // the frame whose "ゲームウエイト" holds the game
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

// The holding commands stop the game thread, and with it the game frames;
// what a hold counts is the pause thread's own frames, and the script reaches
// them by their number in the hold ("#<frame>.<k>", the hold that game frame
// <frame> starts). A message that waits for the decide key grows its window
// over its first 10 held frames and takes no key until they are drawn: the
// welcome is taken at its 20th held frame, when the window is whole, and Z
// pressed at its 21st ends the wait, however slowly the frames come.
std::string WelcomeKeys(int frame) { return "#" + std::to_string(frame) + ".21:key:90"; }

// Z moves nothing in the first room (its hero only walks), so the presses
// after the hold change nothing that the back-ends' digests compare.
std::string Script() {
  const int welcome = kStart + kWelcomeFrame;
  std::string s = "#" + std::to_string(welcome) + ".20:snap:welcome," + WelcomeKeys(welcome);
  for (const Shot& shot : Shots()) s += ",#" + std::to_string(kStart + shot.frame) + ":snap:" + shot.name;
  // The game held for a second (60 frames): its 24th held frame.
  s += ",#" + std::to_string(kStart + kHoldFrame) + ".24:snap:hold";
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
  // About 50 s of play; under ThreadSanitizer on a loaded machine a run has
  // taken 150 s, so the limit, which only catches a hang, is well above.
  std::future<int> runs[2];
  for (int i = 0; i < 2; ++i)
    runs[i] = std::async(std::launch::async,
                         [&, i] { return q4test::RunDemoStage(dirs[i].path(), script, kGallery, 360); });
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

// The second room's pictures, frames counted from the director flow's first
// update as in the first room. The acts follow one another (each lasts the
// frames gallery.h gives it): the pictures from frame 1 (warps at 62), the
// messages from 183 (replace at 244, erase at 305), the heart summoned at
// 367 and taken in the next update, the target summoned at 428 and shot at
// 459, the shot meets it at 479 and the target's flow shows the two
// character effects 61 and 134 updates later (at 540 and 613, each for a
// second); the white from 761, full from 791; the second's look at the
// copies from 883; the brick kept off the hero at 943, placed at 1004 (the
// hero pushed out of it in the next update) and taken away at 1065; the
// clear at 1096. The flash pulses with the highlight colours, from 16 up to
// 240 and down again in 30 frames: the three flash pictures are taken at or
// near its peaks: 240 at 506 and 626, 208 at 563, where the turning target
// shows most of its face.
std::vector<Shot> SecondRoomShots() {
  return {{"follow", 31},   {"followed", 92}, {"ids", 213},    {"replaced", 274}, {"erased", 335},
          {"itemmsg", 372}, {"flash", 506},   {"flash9", 563}, {"flash14", 626},  {"white", 800},
          {"copies", 913},  {"keptoff", 973}, {"blocked", 1035}};
}
constexpr int kSecondRoomEnd = 1130;
// The run with m_bRule833 set ends after the warps.
constexpr int kRule833End = 100;

std::string SnapScript(const std::vector<Shot>& shots, int end) {
  std::string s;
  for (const Shot& shot : shots) s += "#" + std::to_string(kStart + shot.frame) + ":snap:" + shot.name + ",";
  return s + "#" + std::to_string(kStart + end) + ":close";
}

using q4test::ColouredIn;
using q4test::DifferIn;
using q4test::Picture;
using q4test::ReadPicture;

// The second room on both back-ends, and again with m_bRule833 set in the
// project's System.dat up to the warps: four runs at once. The pictures are
// compared with the fixtures; where what a picture shows is smaller than the
// comparison's tolerance (a 32-dot target, a 16-dot icon) its pixels are
// counted as well.
TEST(e2e_Gallery, SecondRoomShowsOnBothBackEnds) {
  constexpr int kRuns = 4;
  q4test::TempDir dirs[kRuns];
  const int backEnds[kRuns] = {1, 0, 1, 0};
  const bool rule833[kRuns] = {false, false, true, true};
  for (int i = 0; i < kRuns; ++i) {
    q4test::MakeDemoFolder(dirs[i].path(), backEnds[i]);
    q4test::HideFrameRate(dirs[i].path());
    if (!rule833[i]) continue;
    const std::string system = (dirs[i].path() / "default" / "System.dat").string();
    cSystemData sys;
    ASSERT_TRUE(sys.LoadFile(system.c_str()));
    EXPECT_EQ(sys.m_bRule833, 0) << "the demo's own setting";
    sys.m_bRule833 = 1;
    ASSERT_TRUE(sys.SaveFile(system.c_str()));
  }
  const std::string scripts[2] = {SnapScript(SecondRoomShots(), kSecondRoomEnd),
                                  SnapScript({{"followed", 92}}, kRule833End)};
  std::future<int> runs[kRuns];
  for (int i = 0; i < kRuns; ++i)
    runs[i] = std::async(std::launch::async, [&, i] {
      return q4test::RunDemoStage(dirs[i].path(), scripts[rule833[i] ? 1 : 0], kSecondRoom, 120);
    });
  std::vector<std::string> digests[kRuns];
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(std::string(backEnds[i] ? "Direct3D" : "DirectDraw") + (rule833[i] ? " m_bRule833" : ""));
    const int status = runs[i].get();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string trace = q4test::ReadFile(dirs[i].path() / "DU_Vadi.txt");
    digests[i] = q4test::PlayedDigests(trace, 1);
    const std::string suffix = backEnds[i] ? "_d3d.png" : "_dd.png";
    if (rule833[i]) {
      q4test::ExpectFixturePicture(dirs[i].path() / "followed.png", "gallery_followed833" + suffix);
      continue;
    }
    // The step's warp ran on the hero, the heart sounded when taken (user
    // sound 2), and the shot hit the target once (sound 7).
    EXPECT_NE(trace.find("\nItemCmd 5 "), std::string::npos);
    EXPECT_NE(trace.find("\nSound 18\r"), std::string::npos);
    size_t hits = 0;
    for (size_t at = trace.find("\nSound 7\r"); at != std::string::npos; at = trace.find("\nSound 7\r", at + 1)) ++hits;
    EXPECT_EQ(hits, 1u);
    // The show ran to its end: the stage clear.
    EXPECT_NE(trace.find("\nCmd 17 "), std::string::npos);
    for (const Shot& shot : SecondRoomShots())
      q4test::ExpectFixturePicture(dirs[i].path() / (std::string(shot.name) + ".png"),
                                   std::string("gallery_") + shot.name + suffix);
    // The heart's small icon over the hero, two blocks right of its place:
    // its 47 red dots (the item sheet's heart at 16 dots).
    const Picture message = ReadPicture(dirs[i].path() / "itemmsg.png");
    EXPECT_EQ(ColouredIn(message, 0xE03030, 160, 352, 32, 32), 47);
    // Each copy is a character of its own, drawn in its cell: a flyer's 176
    // red dots at columns 13, 15 and 17 of row 2, a walker's 320 green dots
    // at columns 19 and, mirrored, 17 of row 12 (unmirrored the copy would
    // stand at column 21, off the screen); none at column 15.
    const Picture copies = ReadPicture(dirs[i].path() / "copies.png");
    for (int column : {13, 15, 17}) EXPECT_EQ(ColouredIn(copies, 0xE03030, column * 32, 64, 32, 32), 176) << column;
    for (int column : {15, 17, 19})
      EXPECT_EQ(ColouredIn(copies, 0x40C040, column * 32, 384, 32, 32), column == 15 ? 0 : 320) << column;
    // The hero's cell, column 5 of row 12: no brick while the switch keeps
    // it off the hero; without the switch the whole cell is brick, its 708
    // red and 316 dark red dots.
    const Picture keptOff = ReadPicture(dirs[i].path() / "keptoff.png");
    const Picture blocked = ReadPicture(dirs[i].path() / "blocked.png");
    EXPECT_EQ(ColouredIn(keptOff, 0xE03030, 160, 384, 32, 32) + ColouredIn(keptOff, 0x801818, 160, 384, 32, 32), 0);
    EXPECT_EQ(ColouredIn(blocked, 0xE03030, 160, 384, 32, 32), 708);
    EXPECT_EQ(ColouredIn(blocked, 0x801818, 160, 384, 32, 32), 316);
  }
  EXPECT_TRUE(digests[0] == digests[1]) << "the back-ends played differently";
  // The rule moves pictures only: up to the picture of the warps (frames 0
  // to 92; the run is closed while it plays, so a last frame may or may not
  // come) the play state is that of the other runs.
  constexpr size_t kCompared = 93;
  for (int i = 0; i < kRuns; ++i) ASSERT_GE(digests[i].size(), kCompared) << i;
  for (int i = 1; i < kRuns; ++i)
    EXPECT_TRUE(std::equal(digests[i].begin(), digests[i].begin() + kCompared, digests[0].begin())) << i;
  // The flash: the target's cell, at (257, 384) on the screen, is drawn
  // with the flash colour added under Direct3D and plain under DirectDraw.
  // Added blue leaves the target's white ring white and changes every other
  // dot it has: 345 of the 32 x 32 (its red rings, its ink and its post).
  const Picture d3d = ReadPicture(dirs[0].path() / "flash.png"), dd = ReadPicture(dirs[1].path() / "flash.png");
  EXPECT_EQ(DifferIn(d3d, dd, 257, 384, 32, 32), 345);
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
  // item, "ステージに挑む", and decide. The stage loads while the frames
  // wait, and the show's first message holds the game in frame 2564 until
  // Z, pressed at a frame of that hold.
  script += Key(2100, kDecide) + "," + Key(2200, kDown) + "," + Key(2260, kDown) + "," + Key(2320, kDecide) + ",";
  script += Key(2360, kUp) + "," + Key(2380, kDecide) + "," + WelcomeKeys(2564) + ",#2950:close";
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
  // The welcome (the show's first message) came in frame 2564, the frame
  // its keys are keyed to.
  const size_t welcome = trace.rfind("\nCmd 19 ", at);
  const std::vector<std::string> before = q4test::DigestLines(trace, 0, welcome);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::atoi(before.back().c_str() + 7), 2563) << "the welcome comes in frame 2564";
  // The show went on past the wait for Z: the pictures came.
  EXPECT_NE(q4test::FindAfter(trace, "\nCmd 32 ", at), std::string::npos);
}

}  // namespace
