// The message boxes of the real program keep all their text: on a display of
// the test's own (with whatever X fonts the machine has), drawn by the
// program inside its window on both back-ends, never by the toolkit,
// the box without a sound device shows its last words, the fix, and a stage
// file named by a long path is named whole. The snapshot, taken while the
// box waits, shows the box over the window's ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datagram_endpoint.h"
#include "demo_player.h"
#include "own_display.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Picture;

// The dialog host's colours: the caption bar, and the default button's frame.
constexpr uint32_t kCaptionBar = 0x2B579A, kDefaultFrame = 0x3399FF;

bool Dark(uint32_t rgb) { return (rgb >> 16 & 255) < 128 && (rgb >> 8 & 255) < 128 && (rgb & 255) < 128; }

// The lines of text the box shows: between its caption bar and its button,
// the bands of rows that hold dark dots, each a line.
int TextLines(const Picture& p) {
  int top = -1, left = p.w, right = 0;
  for (int y = 0; y < p.h && top < 0; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.At(x, y) == kCaptionBar) {
        top = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  if (top < 0) return -1;
  int y = top;
  while (y < p.h && p.At(left, y) == kCaptionBar) ++y;  // below the caption
  int lines = 0;
  bool inLine = false;
  for (; y < p.h; ++y) {
    bool button = false, ink = false;
    for (int x = left; x <= right; ++x) {
      button = button || p.At(x, y) == kDefaultFrame;
      ink = ink || Dark(p.At(x, y));
    }
    if (button) break;
    lines += ink && !inLine;
    inLine = ink;
  }
  return lines;
}

struct Case {
  const char* what;
  const char* d3d;     // System.ini's Direct3D
  const char* audio;   // the sound driver asked for
  bool longPath;       // a damaged stage named on the command line
  const char* fixture;
  int lines;
  std::string message;  // the box's text, as the program writes it to stderr
};

}  // namespace

// Each box once on each back-end, side by side on one display, answered by
// Enter after the snapshot; start-up then ends with status 1.
TEST(e2e_MessageBox, TheProgramsBoxShowsItsWholeText) {
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the boxes on";
  std::string path = "data\\stg4";
  while (path.size() < 220) path += "\\a_folder_of_the_game";
  path += "\\stage.stg4_833";
  const std::string noSound = q4test::U8(
      u8"サウンドの初期化に失敗しました！\n音声の出力先が見つかりません。\n\nNo sound output could be opened. "
      u8"Without a sound device, start the player with SDL_AUDIODRIVER=dummy to play without sound.");
  const std::string damaged = q4test::U8(u8"ステージファイル ") + path + q4test::U8(u8" が破損しています！");
  // The no-sound text: its two Japanese lines, an empty one, and the English
  // sentence in two lines. The damaged stage: "ステージファイル", and the path
  // in three lines, the last with the rest of the message.
  const Case cases[] = {
      {"no sound, Direct3D", "1", "nosuchdriver", false, "message_box_no_sound.png", 4, noSound},
      {"no sound, DirectDraw", "0", "nosuchdriver", false, "message_box_no_sound.png", 4, noSound},
      {"a long path, Direct3D", "1", "dummy", true, "message_box_long_path.png", 4, damaged},
      {"a long path, DirectDraw", "0", "dummy", true, "message_box_long_path.png", 4, damaged},
  };
  struct Run {
    q4test::TempDir game, runtime;
    std::unique_ptr<q4test::Player> player;
  };
  std::vector<Run> runs(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Run& r = runs[i];
    ASSERT_TRUE(q4test::WriteMiniProject(r.game.path()));
    q4test::WriteFile(r.game.path() / "System.ini", std::string("Direct3D=") + c.d3d + "\nWindowMode=1\nExit\n");
    std::string stage;
    if (c.longPath) {
      std::string slashed = path;
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      const fs::path file = r.game.path() / slashed;
      fs::create_directories(file.parent_path());
      // A stage file of this version whose end marker is missing.
      q4test::WriteFile(file, q4test::RecordBytes().I32(833).I32(0).I32(0).str());
      stage = path;
    }
    // The box comes up in the first second; the snapshot waits five, for a
    // slow machine.
    r.player = std::make_unique<q4test::Player>(
        r.game.path(), r.runtime.path().string(),
        std::map<std::string, std::string>{{"DISPLAY", display.name()},
                                           {"SDL_VIDEODRIVER", "x11"},
                                           {"SDL_AUDIODRIVER", c.audio},
                                           {"QUORVEL4_INJECT", "5000:snap:box,5500:key:13"}},
        false, stage);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Run& r = runs[i];
    SCOPED_TRACE(c.what);
    const int status = r.player->Wait(30000);
    EXPECT_TRUE(q4test::ExitedWith(status, 1)) << status << "\n" << r.player->Stderr() << r.player->Trace();
    EXPECT_NE(r.player->Stderr().find("[message box] " + q4test::U8(u8"エラー: ") + c.message + "\n"),
              std::string::npos)
        << r.player->Stderr();
    const fs::path shot = r.game.path() / "box.png";
    ASSERT_TRUE(fs::exists(shot)) << r.player->Stderr();
    EXPECT_EQ(TextLines(q4test::ReadPicture(shot)), c.lines);
    q4test::ExpectFixturePicture(shot, c.fixture);
  }
}
