// The menus in the real program, headless, on the demo project with
// frame-keyed input, on both drawing back-ends: the title, a new story in
// save slot 1 whose first stage starts from the world map, the pause menu
// back to the title, the options written to Option.dat, and the challenge
// stage started from its list.
//
// The expected pictures are tests/fixtures/menu_<what>_<back-end>.png:
//   title     the title picture with the menu box and its cursor on
//             "はじめから";
//   slots     the slot list of a new story over the title picture;
//   worldmap  the world map with the cursor on the first stage, its name,
//             and the lives box;
//   continued the world map of a continued story, the first stage cleared
//             and the second open;
//   mapmenu   the map menu over colour 16;
//   continue_title  the title again, its cursor on "つづきから".
// Q4_UPDATE_FIXTURES=1 writes them anew from the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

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
// From the title: "つづきから" and slot 1.
const std::string kContinueSlotOne = Key(20, kDown) + "," + Key(30, kDecide) + "," + Key(40, kDecide);

std::string Snap(int frame, const std::string& name) { return "#" + std::to_string(frame) + ":snap:" + name; }

// The demo's colours of the menu boxes and of the list cursor.
constexpr uint32_t kBoxColour = 0x182870, kCursorColour = 0xF8E040;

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
    cStoryData story;
    story.Reset();
    story.m_nMapX = 9;
    story.m_nMapY = 7;
    story.m_vStageFlag[1] = 1;
    story.m_nSaveSlot = 0;
    more(story);
    fs::create_directories(dir_.path() / "user_data" / "story");
    const fs::path slot = dir_.path() / "user_data" / "story" / "Story01.dat";
    EXPECT_TRUE(story.SaveFile(slot.c_str()));
    return slot;
  }
  void ExpectPicture(const std::string& what) {
    q4test::ExpectFixturePicture(dir_.path() / (what + ".png"), "menu_" + what + (GetParam() ? "_d3d" : "_dd") + ".png");
  }
  q4test::TempDir dir_;
};

TEST_P(e2e_Menus, NewStoryOptionsAndChallengeFromTheTitle) {
  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  // The title, "はじめから", slot 1: the world map starts the first stage.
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
  // Auto-save on, a score and lives.
  const fs::path slot = SaveClearedStory([](cStoryData& story) {
    story.m_bAutoSave = 1;
    story.m_nTotalScore = 4321;
    story.m_nLives = 3;
  });

  std::string script = kContinueSlotOne;
  auto add = [&](const std::string& item) { script += "," + item; };
  add(Snap(75, "continued"));
  add(Key(80, kCancel));  // the map menu
  add(Snap(115, "mapmenu"));
  add(Key(120, kDecide));  // "セーブ": the list opens on slot 1
  add(Key(130, kDecide));
  add(Key(136, kUp));  // "セーブする"
  add(Key(142, kDecide));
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
  // The title came back, with the cursor on "つづきから".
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
