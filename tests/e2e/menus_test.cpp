// The menus in the real program, headless, on the demo project with
// frame-keyed input, on both drawing back-ends: the title, a new story in
// save slot 1 whose first stage starts from the world map, the pause menu
// back to the title, the options written to Option.dat, the challenge
// stage started from its list, and free play, which leads neither to the
// world map nor to a story slot.
//
// The expected pictures are tests/fixtures/menu_<what>_<back-end>.png:
//   title     the title picture with the menu box and its cursor on
//             "スタート";
//   slots     the slot list of a new story over the title picture;
//   worldmap  the world map with the cursor on the first stage, its name,
//             and the lives box;
//   continued the world map of a continued story, the first stage cleared
//             with its name and best score, and the second open;
//   mapmenu   the map menu over colour 16 with the total of the best scores;
//   continue_title  the title again, its cursor on "コンティニュー".
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "demo_player.h"
#include "play/story_data.h"
#include "record_bytes.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;

// Keys: Z decides, X cancels, space pauses; the arrows move.
constexpr int kDecide = 90, kCancel = 88, kPause = 32, kUp = 38, kDown = 40, kRight = 39;
constexpr int kMapFrame = 85;  // the world map after its fade in
// From the title: "コンティニュー" and slot 1.
const std::string kContinueSlotOne = Key(20, kDown) + "," + Key(30, kDecide) + "," + Key(40, kDecide);

std::string Snap(int frame, const std::string& name) { return "#" + std::to_string(frame) + ":snap:" + name; }
// The pause key held for two frames from `frame`.
std::string PauseKey(int frame) {
  return "#" + std::to_string(frame) + ":keydown:" + std::to_string(kPause) + ",#" + std::to_string(frame + 2) +
         ":keyup:" + std::to_string(kPause);
}

// The demo's colours of the menu boxes, of their frames and of the list
// cursor.
constexpr uint32_t kBoxColour = 0x182870, kFrameColour = 0xFFFFFF, kCursorColour = 0xF8E040;

// The first (with `last`, the last) column of [x0, x1) in which a row of
// [y, y + h) shows a dot near `colour` or, with `other`, a dot near neither
// it nor the cursor's colour; -1 when there is none.
int Column(const q4test::Picture& p, int x0, int x1, int y, int h, bool last, uint32_t colour, bool other) {
  for (int i = 0; i < x1 - x0; ++i) {
    const int x = last ? x1 - 1 - i : x0 + i;
    for (int row = y; row < y + h; ++row) {
      const uint32_t c = p.At(x, row);
      const bool near = q4test::Near(c, colour);
      if (other ? !near && !q4test::Near(c, kCursorColour) : near) return x;
    }
  }
  return -1;
}

// The dots between the list cursor drawn at (x - 16, y) and the text that
// starts at x on a box: the cursor keeps off the text's first letter.
int GapAfterCursor(const q4test::Picture& p, int x, int y, int h = 16) {
  const int cursorEnd = Column(p, x - 16, x, y, h, true, kCursorColour, false);
  const int textStart = Column(p, x, x + 32, y, h, false, kBoxColour, true);
  EXPECT_NE(cursorEnd, -1) << "no cursor left of " << x << ", " << y;
  EXPECT_NE(textStart, -1) << "no text at " << x << ", " << y;
  return textStart - cursorEnd - 1;
}

// A box of one line of text at y whose middle is at x `centre`, sized to
// its text: between its frame and the text, on either side, a few dots of
// the box's ground, and about as many on the one side as on the other, so
// that the text stands in the middle of its box.
void ExpectCentredWithMargins(const q4test::Picture& p, int y, int centre) {
  const int left = q4test::FirstLineNear(p, true, centre - 200, y + 8, 1, kFrameColour);
  const int right = q4test::FirstLineNear(p, true, centre + 200, y + 8, -1, kFrameColour);
  ASSERT_NE(left, -1) << "no frame left of " << centre << ", " << y;
  ASSERT_GT(right, left + 16) << "no frame right of " << centre << ", " << y;
  const int before = q4test::GroundBeside(p, true, left, y, 16, 1, kBoxColour);
  const int after = q4test::GroundBeside(p, true, right, y, 16, -1, kBoxColour);
  EXPECT_GE(before, 3) << "left of the text at " << y;
  EXPECT_GE(after, 3) << "right of the text at " << y;
  EXPECT_LE(std::abs(before - after), 2) << "the text at " << y << " off the middle: " << before << " dots left, "
                                         << after << " right";
}

class e2e_Menus : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(dir_.path(), GetParam());
    q4test::HideFrameRate(dir_.path());
  }
  std::string Trace() const { return q4test::ReadFile(dir_.path() / "DU_Vadi.txt"); }
  // Runs the player from the title on `script`, which ends it with a close.
  void Run(const std::string& script) {
    const int status = q4test::RunDemoStage(dir_.path(), script, nullptr);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Story01.dat as the first stage's clear leaves it: on its cell, the stage
  // flag set, save slot 0; with what `more` sets besides.
  fs::path SaveClearedStory(const std::function<void(cStoryData&)>& more) {
    cStoryData story = q4test::FirstStageCleared();
    more(story);
    return q4test::WriteStorySlot1(dir_.path(), story);
  }
  // The same with auto-save on, a score, the stage's best score and lives.
  fs::path SaveFirstClearStory() {
    return SaveClearedStory([](cStoryData& story) {
      story.m_bAutoSave = 1;
      story.m_nTotalScore = 4321;
      story.m_nLives = 3;
      cStoryTextRec best;
      best.m_strName = best.m_strKey = "data\\stg4\\w01.";
      best.m_nKeyA = 1;
      best.m_nBest = 500;
      story.m_vStageEntry.push_back(best);
      story.m_nBestSum = 500;
    });
  }
  void ExpectPicture(const std::string& what) {
    q4test::ExpectFixturePicture(dir_.path() / (what + ".png"), "menu_" + what + (GetParam() ? "_d3d" : "_dd") + ".png");
  }
  q4test::TempDir dir_;
};

TEST_P(e2e_Menus, NewStoryOptionsAndChallengeFromTheTitle) {
  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  // The title, "スタート", slot 1: the world map starts the first stage.
  add(Snap(30, "title"));
  add(Key(40, kDecide));
  add(Snap(50, "slots"));
  add(Key(60, kDecide));
  add(Snap(kMapFrame, "worldmap"));
  // In the stage: the pause menu, "タイトルへ".
  add("#300:keydown:" + std::to_string(kPause));
  add("#302:keyup:" + std::to_string(kPause));
  add(Key(320, kDecide));
  // Back on the title: down five times to "オプション".
  for (int i = 0; i < 5; ++i) add(Key(380 + 4 * i, kDown));
  add(Key(410, kDecide));
  add(Snap(445, "options"));
  // The volume (third row) one down, the music (second row) off, the name
  // (fifth row) typed in its dialog, which takes the text and the key given
  // by time after the frame that opens it; then leave.
  add(Key(450, kDown));
  add(Key(454, kDown));
  add(Key(460, kDecide));
  add(Key(466, kDown));
  add(Key(472, kDecide));
  add(Key(478, kUp));
  add(Key(484, kDecide));
  add(Key(490, kUp));
  add(Key(496, kDecide));
  for (int i = 0; i < 3; ++i) add(Key(500 + 4 * i, kDown));
  add(Key(512, kDecide));
  add("#512+3000:text:XYZ");
  add("#512+3500:key:13");
  add(Key(520, kCancel));
  // The title again on "オプション": up three times to "チャレンジ", then c01.
  for (int i = 0; i < 3; ++i) add(Key(550 + 4 * i, kUp));
  add(Key(570, kDecide));
  add(Key(620, kDecide));
  add("#800:close");
  ASSERT_NO_FATAL_FAILURE(Run(script));

  const std::string trace = Trace();
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "In SetStage bLoadStage = 0",
                           "Out SetStage", "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  ExpectPicture("title");
  ExpectPicture("slots");
  ExpectPicture("worldmap");
  // The list cursor leaves a gap before the first slot's number (the list at
  // (160, 160), the numbers 16 dots in; the line's last row is its
  // separator) and before the first option's caption (at (64, 96)).
  EXPECT_GE(GapAfterCursor(q4test::ReadPicture(dir_.path() / "slots.png"), 176, 160, 15), 5);
  EXPECT_GE(GapAfterCursor(q4test::ReadPicture(dir_.path() / "options.png"), 64, 96), 5);
  // The options as left: colour table 0, music off, volume 6, mode 0, the
  // name typed.
  EXPECT_EQ(q4test::ReadFile(dir_.path() / "user_data" / "Option.dat"),
            q4test::RecordBytes().I32(833).I32(4).I32(0).I32(0).I32(6).I32(0).I32(1).Str("XYZ").str());
}

TEST_P(e2e_Menus, AContinuedStoryIsSavedFromTheMapMenu) {
  const fs::path slot = SaveFirstClearStory();

  std::string script = kContinueSlotOne;
  auto add = [&](const std::string& item) { script += "," + item; };
  add(Snap(75, "continued"));
  add(q4test::SaveFromTheMapToSlot1(80));  // the map menu: "セーブ", slot 1, "セーブする"
  add(Snap(115, "mapmenu"));
  add(Key(150, kCancel));
  for (int i = 0; i < 3; ++i) add(Key(156 + 4 * i, kDown));  // "タイトルへ"
  add(Key(170, kDecide));
  add(Key(176, kUp));  // "タイトルへ戻る"
  add(Key(182, kDecide));
  add(Snap(230, "continue_title"));
  add("#240:close");
  ASSERT_NO_FATAL_FAILURE(Run(script));
  EXPECT_EQ(Trace().find("In SetStage"), std::string::npos);  // no stage was forced
  ExpectPicture("continued");
  ExpectPicture("mapmenu");
  // The map menu's box (at (264, 192), its captions 16 dots in) leaves room
  // after its longest caption, "オートセーブ" on the second row, and the
  // cursor a gap before the first.
  const q4test::Picture menu = q4test::ReadPicture(dir_.path() / "mapmenu.png");
  const int boxEnd = Column(menu, 264, 640, 208, 16, true, kBoxColour, false);
  const int textEnd = Column(menu, 280, boxEnd, 208, 16, true, kBoxColour, true);
  EXPECT_GE(boxEnd - textEnd, 8) << boxEnd << ", " << textEnd;
  EXPECT_GE(GapAfterCursor(menu, 280, 192), 5);
  // The texts in boxes sized to them keep off their frames and stand in
  // their middle: the map menu's total of the best scores at y 260, centred
  // on x 320, and on the world map the stage's name at y 184 and its best
  // score at y 204, centred on x 304.
  ExpectCentredWithMargins(menu, 260, 320);
  const q4test::Picture map = q4test::ReadPicture(dir_.path() / "continued.png");
  ExpectCentredWithMargins(map, 184, 304);
  ExpectCentredWithMargins(map, 204, 304);
  // The title came back, with the cursor on "コンティニュー".
  ExpectPicture("continue_title");
  // Written again by the save: the same story, now with its save time.
  cStoryData read;
  ASSERT_TRUE(read.LoadFile(slot.c_str()));
  EXPECT_EQ(read.m_nSaveSlot, 0);
  EXPECT_EQ(read.m_bAutoSave, 1);
  EXPECT_EQ(read.m_vStageFlag[1], 1);
  EXPECT_EQ(read.m_nTotalScore, 4321);
  EXPECT_EQ(read.m_nLives, 3);
  EXPECT_EQ(read.m_nMapX, 9);
  EXPECT_NE(read.m_SaveTime.wYear, 0);
}

// Free play chosen on the title, the first stage picked in the file dialog:
// its pause menu shows to title, resume and retry (the picture of a stage
// given at start-up, tests/fixtures/play_pause_<back-end>.png), and resume
// goes on playing. The first stage played to its goal leads to its second
// part; there the cursor up from the first item is on retry, which starts
// the part again, and the keys that would save a story from the map menu
// follow; then "to title". The world map never shows (its music, number 1,
// is never asked for), no story is saved (sound 5), and the story slot
// already there keeps its bytes, alone in its folder.
TEST_P(e2e_Menus, FreePlayLeadsNeitherToTheWorldMapNorToAStorySlot) {
  const fs::path slot = SaveFirstClearStory();
  const std::string slotBytes = q4test::ReadFile(slot);
  ASSERT_FALSE(slotBytes.empty());

  // The first playing frame of the stage started below, and of its second
  // part after the stage end's decide at frame 1000.
  constexpr int kFirstPlay = 222, kSecondPartPlay = 1182;
  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  // "フリー" and the name typed into the dialog's name box, where it opens.
  for (int i = 0; i < 3; ++i) add(Key(20 + 4 * i, kDown));
  add(Key(40, kDecide));
  add("#40+2800:text:w01-1.stg4_001,#40+3500:key:13");
  // Paused three frames into play; resume.
  add(PauseKey(kFirstPlay + 3));
  add(Snap(kFirstPlay + 13, "pause"));
  add(Key(kFirstPlay + 18, kDown));
  constexpr int kResumed = kFirstPlay + 29;  // the first playing frame after the pause
  add(Key(kResumed - 1, kDecide));
  // To the goal, as from a stage given at start-up, three playing frames
  // fewer before the pause; then on to the second part.
  add(q4test::Shifted(q4test::kWayThroughFirstStage, kResumed - (q4test::kFirstPlayFrame + 3)));
  add(Key(1000, kDecide));
  // In the second part: up to retry.
  add(PauseKey(kSecondPartPlay + 10));
  add(Key(kSecondPartPlay + 20, kUp));
  add(Key(kSecondPartPlay + 30, kDecide));
  // The map menu's keys for "セーブ", slot 1, "セーブする".
  for (const auto& [frame, key] :
       {std::pair{1340, kCancel}, {1390, kDecide}, {1400, kDecide}, {1410, kUp}, {1420, kDecide}})
    add(Key(frame, key));
  // "to title".
  add(PauseKey(1460));
  add(Key(1480, kDecide));
  add("#1570:close");
  const int status = q4test::RunDemoStage(dir_.path(), script, nullptr, 120);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_TRUE(q4test::ReadFile(slot) == slotBytes) << "Story01.dat written over";
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(slot.parent_path())) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"Story01.dat"});
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("\nMusic 1 "), std::string::npos) << "the world map's music";
  EXPECT_EQ(trace.find("\nSound 5\r"), std::string::npos) << "a story saved";
  // The fixture shows the frame rate at the bottom right, from y 462.
  const q4test::Picture pause = q4test::ReadPicture(dir_.path() / "pause.png");
  const q4test::Picture fixture =
      q4test::ReadPicture(q4test::FixturePath(std::string("play_pause_") + (GetParam() ? "d3d" : "dd") + ".png"));
  ASSERT_EQ(pause.w, 640);
  ASSERT_EQ(fixture.w, 640);
  EXPECT_EQ(q4test::DifferIn(pause, fixture, 0, 0, 640, 462), 0);
  // The stage, its second part, that part again, and the title's music.
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "Sound 14", "In SetStage bLoadStage = 1",
                           "Out SetStage", "In SetStage bLoadStage = 1", "Out SetStage", "Music 0 ", "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
}

// With the first stage cleared, the cursor walked onto the second stage
// shows its name above it, as on every other place: a box of 16 dots per
// letter centred on x 304 at y 204, "とりの谷".
TEST_P(e2e_Menus, TheSecondStageShowsItsName) {
  SaveClearedStory([](cStoryData&) {});
  std::string script = kContinueSlotOne;
  auto add = [&](const std::string& item) { script += "," + item; };
  for (int i = 0; i < 10; ++i) add(Key(80 + 4 * i, kRight));  // along the path to (19, 7)
  add(Snap(130, "second"));
  add("#140:close");
  ASSERT_NO_FATAL_FAILURE(Run(script));
  EXPECT_EQ(Trace().find("In SetStage"), std::string::npos);  // no stage was started
  const q4test::Picture map = q4test::ReadPicture(dir_.path() / "second.png");
  const int width = 16 * 4, x = 304 - width / 2, y = 204;
  EXPECT_GT(q4test::ColouredIn(map, kBoxColour, x, y, width, 16), width * 16 / 2);
  EXPECT_NE(Column(map, x, x + width, y, 16, false, kBoxColour, true), -1) << "no letters in the box";
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Menus, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
