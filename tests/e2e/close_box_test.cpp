// Closes that meet a box the program draws itself, on a display of the
// test's own (Xvfb, with whatever X fonts the machine has): the window's
// close while a full-screen box waits in play answers the box as its close
// box would, and the game thread then ends in order; SIGTERM while the first
// start's question waits ends the player in order, the box being the
// program's own and not the toolkit's (which waits in a child process that
// hears no signal).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "datagram_endpoint.h"
#include "demo_player.h"
#include "mini_project.h"
#include "own_display.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::InOrder;
using q4test::Key;
using q4test::OwnDisplay;
using q4test::Player;
using q4test::U8;

constexpr int kDecide = 90, kCancel = 88, kDown = 40;
// The full-screen box's caption bar.
constexpr uint32_t kBoxTitle = 0x0A246A;

// The demo in `dir` (`d3d`, `windowMode` as System.ini has them), data\ made
// as the first start makes it (whose question would wait on a display), and a
// damaged Option.dat whose every backup name is taken: leaving the options,
// the save fails and its box waits. The script that leaves the options: down
// to "オプション" and out again at once, by frame 90.
std::string DemoWhoseOptionsCannotBeSaved(const fs::path& dir, int d3d, int windowMode) {
  q4test::MakeDemoFolder(dir, d3d);
  fs::copy(dir / "default", dir / "data", fs::copy_options::recursive);
  std::string ini = q4test::ReadFile(dir / "System.ini");
  const size_t at = ini.find("WindowMode=1");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) ini.replace(at, 12, "WindowMode=" + std::to_string(windowMode));
  q4test::WriteFile(dir / "System.ini", ini);
  const fs::path options = dir / "user_data" / "Option.dat";
  q4test::WriteFile(options, "x");
  q4test::WriteFile(options.string() + ".bak", "x");
  for (int n = 2; n <= 99; ++n) q4test::WriteFile(options.string() + ".bak" + std::to_string(n), "x");
  std::string script;
  for (int i = 0; i < 5; ++i) script += Key(30 + 4 * i, kDown) + ",";
  return script + Key(50, kDecide) + "," + Key(90, kCancel);
}

}  // namespace

// Full screen on the demo project, the options left with a damaged
// Option.dat whose every backup name is taken: the save fails and its box
// waits over the picture, on the game thread. The window's close (Alt+F4,
// the window manager's close) comes while it waits: the box is answered,
// the game thread reads its end and returns, and the close runs in order,
// with status 0 and no thread given up. On both back-ends.
TEST(e2e_CloseBox, TheWindowsCloseAnswersAFullScreenBox) {
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the box on";
  for (const int d3d : {1, 0}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    q4test::TempDir game, runtime;
    // The box is on show 3 s after the options are left, and the close comes
    // half a second after that.
    const std::string script = DemoWhoseOptionsCannotBeSaved(game.path(), d3d, 0) + ",#90+3000:snap:box,#90+3500:close";
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Player p(game.path(), runtime.path().string(),
             {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", script}}, false);
    const int status = p.Wait(60000);
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();

    const std::string err = p.Stderr();
    EXPECT_NE(err.find(U8(u8"[message box] エラー: user_data\\Option.dat に保存できませんでした！\n")),
              std::string::npos)
        << err;
    // The box was on show when the close came.
    const q4test::Picture shot = q4test::ReadPicture(game.path() / "box.png");
    int title = 0;
    for (uint32_t px : shot.px) title += (px & 0xFFFFFF) == kBoxTitle;
    EXPECT_GT(title, 1000) << "no box in the snapshot";
    const std::string trace = p.Trace();
    EXPECT_TRUE(InOrder(trace, {"GameLoop first frame", "WM_CLOSE 成功！", "thPause.Exit()", "Exit A",
                                "GameLoop WM_QUIT!", "Exit D", "Exit E", "thGame.Exit()", "WM_DESTROY"}));
    EXPECT_EQ(trace.find("Exit abandoned"), std::string::npos) << trace;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

// The same box answered with Escape, as the box's close box: the box goes
// and the game goes on, hearing keys again: Z on the title goes into the
// options once more (their music a second time), and a fresh Escape, the
// main window's, closes the game. The Escape that answered the box is the
// box's, not the main window's. In full screen, where the box is drawn over
// the picture, and in a window, where it is a dialog.
TEST(e2e_CloseBox, EscapeAnswersABoxAndTheGameGoesOn) {
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the box on";
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "full screen" : "window");
    q4test::TempDir game, runtime;
    // The box is on show 3 s after the options are left, and Escape comes
    // half a second after that; the game goes on from frame 91: the title
    // at about frame 120, Z at frame 150 and Escape at 200.
    const std::string script = DemoWhoseOptionsCannotBeSaved(game.path(), 0, mode) +
                               ",#90+3000:snap:box,#90+3500:key:27,#90+4000:snap:after," + Key(150, kDecide) + "," +
                               Key(200, 27);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Player p(game.path(), runtime.path().string(),
             {{"DISPLAY", display.name()},
              {"SDL_VIDEODRIVER", "x11"},
              {"QUORVEL4_DIGEST", "1"},
              {"QUORVEL4_INJECT", script}}, false);
    const int status = p.Wait(60000);
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
    EXPECT_NE(p.Stderr().find(U8(u8"[message box] エラー: user_data\\Option.dat に保存できませんでした！\n")),
              std::string::npos)
        << p.Stderr();
    // The box was on show, and after Escape the game still ran: the title's
    // picture, without the box, the options a second time, and one close,
    // the fresh Escape's.
    EXPECT_TRUE(fs::exists(game.path() / "box.png"));
    ASSERT_TRUE(fs::exists(game.path() / "after.png")) << "the game ended with the box\n" << p.Trace();
    const q4test::Picture after = q4test::ReadPicture(game.path() / "after.png");
    int title = 0;
    for (uint32_t px : after.px) title += (px & 0xFFFFFF) == kBoxTitle;
    EXPECT_LT(title, 100) << "the box is still there";
    const std::string trace = p.Trace();
    const size_t close = trace.find("WM_CLOSE 成功！");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(trace.find("WM_CLOSE", close + 1), std::string::npos) << trace;
    const size_t options = trace.find("Music 3 0 1");
    ASSERT_NE(options, std::string::npos) << trace;
    EXPECT_LT(trace.find("Music 3 0 1", options + 1), close) << "Z after the box did not reach the game\n" << trace;
  }
}

// A first start (only default\ there) on a display, with no switch of any
// kind: the question is the program's own box, said on the error stream.
// SIGTERM while it waits ends the player in order with status 0, and
// nothing is copied.
TEST(e2e_CloseBox, SigtermWhileTheFirstStartsQuestionWaits) {
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the box on";
  q4test::TempDir game, runtime;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path(), "default", "ミニ"));
  q4test::WriteFile(game.path() / "System.ini", "WindowMode=1\nDirect3D=1\nExit\n");
  Player p(game.path(), runtime.path().string(), {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}}, false);
  const std::string question = U8(u8"[message box] デフォルトデータ作成の確認: データが存在しません！");
  ASSERT_TRUE(q4test::WaitUntil([&] { return p.Stderr().find(question) != std::string::npos; }, 30000))
      << p.Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the box on show
  ::kill(p.pid(), SIGTERM);
  const int status = p.Wait(5000);
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
  EXPECT_TRUE(InOrder(p.Trace(), {"WM_CLOSE 成功！", "thPause.Exit()", "thGame.Exit()", "WM_DESTROY"}));
  EXPECT_FALSE(fs::exists(game.path() / "data"));
  EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
}

// A failure's box on a display, ended by a close signal as a logout or a
// service manager ends it: the failure stays a failure, as when the box is
// answered. Start-up's own failures (data\System.dat damaged, no sound
// output) and the story's first stage damaged, which the world map must
// play: status 1, and the failure's line is the log's last.
TEST(e2e_CloseBox, AFailuresBoxClosedByASignalStaysAFailure) {
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the box on";
  enum Damage { kSystemData, kNoSound, kFirstStageCut, kFirstStageEnd };
  struct Case {
    const char* name;
    Damage damage;
    int signal;
    std::string box;   // on the error output, as the box is shown
    std::string line;  // the log's last line
  };
  const Case cases[] = {
      {"data\\System.dat damaged, SIGTERM", kSystemData, SIGTERM,
       U8(u8"[message box] エラー: data\\System.dat の読み込みに失敗…\n"), "InitApp 9 : data\\System.dat失敗"},
      {"data\\System.dat damaged, SIGHUP", kSystemData, SIGHUP,
       U8(u8"[message box] エラー: data\\System.dat の読み込みに失敗…\n"), "InitApp 9 : data\\System.dat失敗"},
      {"no sound output, SIGINT", kNoSound, SIGINT, U8(u8"[message box] エラー: サウンドの初期化に失敗しました！\n"),
       "InitApp 33 : DS_Init失敗"},
      {"the story's first stage cut short, the read's box, SIGTERM", kFirstStageCut, SIGTERM,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4_001 の読み込みに失敗しました！\n"),
       "異常終了 : ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！"},
      {"the story's first stage without its end, SIGTERM", kFirstStageEnd, SIGTERM,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4_001 が破損しています！\n"),
       "異常終了 : ステージファイル data\\stg4\\w01-1.stg4_001 が破損しています！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), 0);
    fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    std::map<std::string, std::string> env{{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}};
    switch (c.damage) {
      case kSystemData: q4test::WriteFile(game.path() / "data" / "System.dat", "not the system data"); break;
      case kNoSound: env["SDL_AUDIODRIVER"] = "no-such-driver"; break;
      case kFirstStageCut:
      case kFirstStageEnd: {
        const fs::path stage = game.path() / "data" / "stg4" / "w01-1.stg4_001";
        std::string bytes = q4test::ReadFile(stage);
        ASSERT_GT(bytes.size(), 400u);
        if (c.damage == kFirstStageEnd)
          bytes.back() = char(bytes.back() ^ 0x5A);  // part of its end marker
        else
          bytes = bytes.substr(0, 200) + bytes.substr(bytes.size() - 4);  // its end marker kept
        q4test::WriteFile(stage, bytes);
        // "スタート", slot 1 (a new story); the map starts its first stage.
        env["QUORVEL4_INJECT"] = Key(40, kDecide) + "," + Key(60, kDecide) + "," + Key(300, kDecide);
        break;
      }
    }
    Player p(game.path(), runtime.path().string(), env, false);
    ASSERT_TRUE(q4test::WaitUntil([&] { return p.Stderr().find(c.box) != std::string::npos; }, 60000))
        << p.Stderr();
    ::kill(p.pid(), c.signal);
    const int status = p.Wait(10000);
    const std::string log = p.Log(), err = p.Stderr();
    ASSERT_TRUE(ExitedWith(status, 1)) << status << "\n" << err << p.Trace();
    ASSERT_GE(log.size(), c.line.size() + 2);
    EXPECT_EQ(log.substr(log.size() - c.line.size() - 2), c.line + "\r\n") << log;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}
