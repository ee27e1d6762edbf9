// SIGTERM and SIGINT end the real program in order wherever it waits: the
// first start's question in the message box the program draws itself (on a
// display of the test's own), the start-up dialog, and in play the replay's
// file dialog and the name dialog; SIGHUP in play too. At a stage's end, the window's close box
// and a signal end it from the ranking's name dialog, which then enters
// nothing, and from the result table. Each ends with status 0 through the
// window procedure's close, long before a bound that only a hang misses.
//
// A signal is kept once it came, so one that arrives a moment before its
// box or dialog opens ends that box or dialog as soon as it opens: the
// outcome is the same whenever the signal falls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/png.h"
#include "record_bytes.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::InOrder;
using q4test::OwnDisplay;
using q4test::Player;
using q4test::U8;

// Time for the program to end once signalled; it takes a fraction of a
// second, and only a hang takes this long.
constexpr int kEndMs = 5000;

// The window procedure's close, as it runs before the game thread exists.
const std::vector<std::string> kCloseLines = {"WM_CLOSE 成功！", "thPause.Exit()", "thGame.Exit()", "WM_DESTROY"};

}  // namespace

// A first start (only default\ there) asks whether to make data\ from it.
// SIGTERM while the program's own box asks: the box closes, nothing is
// copied, no failure is reported, and the close runs in order.
TEST(e2e_CloseSignal, TheFirstStartsQuestionInTheProgramsOwnBox) {
  OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the box on";
  q4test::TempDir game, runtime;
  ASSERT_TRUE(q4test::WriteMiniProject(game.path(), "default", "ミニ"));
  q4test::WriteFile(game.path() / "System.ini", "WindowMode=1\nDirect3D=1\nExit\n");
  Player p(game.path(), runtime.path().string(),
           {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}}, false);
  const std::string question = U8(u8"[message box] デフォルトデータ作成の確認: データが存在しません！");
  ASSERT_TRUE(q4test::WaitUntil([&] { return p.Stderr().find(question) != std::string::npos; }, 30000))
      << p.Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the box on show
  ::kill(p.pid(), SIGTERM);
  const int status = p.Wait(kEndMs);
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();

  EXPECT_TRUE(InOrder(p.Trace(), kCloseLines));
  EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos);
  EXPECT_FALSE(fs::exists(game.path() / "data"));
  // The box was the only one: no failure was shown, and none logged.
  const std::string err = p.Stderr();
  EXPECT_EQ(err.find("[message box]", err.find("[message box]") + 1), std::string::npos) << err;
  EXPECT_EQ(p.Log().find("InitApp"), std::string::npos) << p.Log();
  EXPECT_EQ(p.Log().find("の作成に失敗"), std::string::npos) << p.Log();
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// The start-up dialog, headless, waits for a key the script gives only
// after the first frame. SIGTERM ends it: no choice is kept and the close
// runs in order.
TEST(e2e_CloseSignal, TheStartUpDialog) {
  q4test::TempDir game, runtime;
  q4test::WriteFile(game.path() / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
  Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", "#1+60000:key:13"}});
  // The log's machine report comes before the window and the dialog.
  ASSERT_TRUE(q4test::WaitUntil([&] { return p.Log().find("HD Free") != std::string::npos; }, 30000)) << p.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(p.pid(), SIGTERM);
  const int status = p.Wait(kEndMs);
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();

  EXPECT_TRUE(InOrder(p.Trace(), kCloseLines));
  EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos);
  EXPECT_FALSE(fs::exists(game.path() / "user_data" / "Boot.dat"));
  EXPECT_EQ(p.Stderr().find("[dialog]"), std::string::npos) << p.Stderr();  // not answered by its default
  EXPECT_EQ(p.Log().find("InitApp"), std::string::npos) << p.Log();
  EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
}

// In play on the demo project: the title's "リプレイ" opens the file dialog,
// the options' name row the name dialog; each waits for text or a key that
// the script gives a minute later. The signal while it waits ends the game
// as a close does: the threads end in order and the window's placement is
// kept.
TEST(e2e_CloseSignal, TheFileDialogAndTheNameDialogInPlay) {
  auto keys = [](std::vector<int> frames, int key) {
    std::string s;
    for (int f : frames) s += q4test::Key(f, key) + ",";
    return s;
  };
  constexpr int kDown = 40, kDecide = 90;
  struct Case {
    const char* what;
    std::string script;  // opens the dialog and snaps "open" while it waits
    int signal;
  } const cases[] = {
      {"the replay's file dialog",
       keys({30, 34, 38, 42}, kDown) + keys({50}, kDecide) + "#50+1000:snap:open,#50+60000:key:13", SIGTERM},
      {"the name dialog",
       keys({30, 34, 38, 42, 46}, kDown) + keys({55}, kDecide) + keys({90, 94, 98, 102}, kDown) +
           keys({110}, kDecide) + "#110+1000:snap:open,#110+60000:text:ABC",
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), 1);
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", c.script}}, false);
    ASSERT_TRUE(p.WaitForFile("open.png")) << p.Trace();
    ::kill(p.pid(), c.signal);
    const int status = p.Wait(kEndMs);
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();

    const std::string trace = p.Trace();
    EXPECT_TRUE(InOrder(trace, {"GameLoop first frame", "WM_CLOSE 成功！", "thPause.Exit()", "Exit A", "Exit D",
                                "Exit E", "thGame.Exit()", "WM_DESTROY"}));
    EXPECT_TRUE(InOrder(trace, {"Exit A", "GameLoop WM_QUIT!", "Exit D"}));
    EXPECT_EQ(trace.find("In SetStage"), std::string::npos);
    EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat").size(), 32u);
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
  }
}

// SIGHUP, as when the terminal the player was started from is closed, ends
// it in order as SIGTERM does, and the window's placement is kept. Started
// to outlive its terminal (SIGHUP ignored, as nohup starts it), it plays on.
TEST(e2e_CloseSignal, SighupEndsThePlayerInOrderUnlessIgnoredAtItsStart) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "ignored at the start" : "the default");
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), 1);
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (ignored) ::sigaction(SIGHUP, &ignore, &old);  // the child inherits it
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", "#60:snap:a,#120:snap:b"}}, false);
    if (ignored) ::sigaction(SIGHUP, &old, nullptr);
    ASSERT_TRUE(p.WaitForFile("a.png")) << p.Trace();
    ::kill(p.pid(), SIGHUP);
    if (ignored) {
      ASSERT_TRUE(p.WaitForFile("b.png")) << p.Trace();  // frames go on
      EXPECT_EQ(p.Wait(0), -1);
      ::kill(p.pid(), SIGTERM);
    }
    const int status = p.Wait(kEndMs);
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
    EXPECT_TRUE(InOrder(p.Trace(), {"GameLoop first frame", "WM_CLOSE 成功！", "thPause.Exit()", "Exit A",
                                    "GameLoop WM_QUIT!", "Exit D", "Exit E", "thGame.Exit()", "WM_DESTROY"}));
    EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat").size(), 32u);
  }
}

namespace {

// A ranking file of the first stage in free play, with a row of its own in
// every table: "OLD" with the values 100, 0, 5000, 3 and 0.
std::string OldRanking() {
  q4test::RecordBytes w;
  w.I32(833).I32(0).I32(0).I32(5);
  const int32_t values[5] = {100, 0, 5000, 3, 0};
  for (int32_t t = 0; t < 5; ++t) {
    w.I32(1).I32(t == 2 ? 0 : 1).I32(0).I32(20);
    for (int32_t r = 0; r < 20; ++r)
      w.I32(2).I32(r == 0 ? 1 : 0).I32(r == 0 ? values[t] : 0).I32(1).Str(r == 0 ? "OLD" : "");
  }
  return w.str();
}

class e2e_StageEndClose : public ::testing::TestWithParam<int> {
 protected:
  // Plays to the goal, F3, then `script`; sends `signal` (0: none) once the
  // script's "open.png" is there; checks the ordered end. With `ranking`
  // the stage's ranking file is there before the start, and is to be the
  // same file after the end.
  void Close(bool fixedName, const std::string& script, int signal, const std::string& ranking = "") {
    const std::string way =
        std::string(q4test::kWayThroughFirstStage) + ",#800:snap:clear,#810:keydown:114,#813:keyup:114";
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), GetParam());
    q4test::HideFrameRate(game.path());
    std::string ini = q4test::ReadFile(game.path() / "System.ini");
    ini.replace(ini.find("Exit"), 4, "FreeStage=data\\stg4\\w01-1.stg4\nExit");
    q4test::WriteFile(game.path() / "System.ini", ini);
    if (fixedName) {
      fs::create_directories(game.path() / "user_data");
      q4test::WriteFile(game.path() / "user_data" / "Option.dat",
                        q4test::RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(1).I32(1).Str("RO").str());
    }
    const fs::path rankingFile = game.path() / "user_data" / "free" / "w01.rkg";
    if (!ranking.empty()) {
      fs::create_directories(rankingFile.parent_path());
      q4test::WriteFile(rankingFile, ranking);
    }
    Player p(game.path(), runtime.path().string(), {{"QUORVEL4_INJECT", way + script}, {"QUORVEL4_DIGEST", "1"}},
             false);
    ASSERT_TRUE(p.WaitWhilePlaying([&] { return fs::exists(game.path() / "open.png"); }, 90000)) << p.Trace();
    if (signal) ::kill(p.pid(), signal);
    const int status = p.Wait(signal ? kEndMs : 30000);
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();

    const std::string trace = p.Trace();
    EXPECT_TRUE(InOrder(trace, {"Sound 14", "WM_CLOSE 成功！", "thPause.Exit()", "Exit A", "Exit D", "Exit E",
                                "thGame.Exit()", "WM_DESTROY"}));
    EXPECT_TRUE(InOrder(trace, {"thPause.Exit()", "Exit A", "GameLoop WM_QUIT!", "Exit D"}));
    EXPECT_EQ(trace.find("Exit abandoned"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("In SetStage", trace.find("Sound 14")), std::string::npos);  // not played again
    EXPECT_EQ(q4test::ReadFile(game.path() / "user_data" / "Window.dat").size(), 32u);
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
    if (!ranking.empty()) {
      EXPECT_TRUE(q4test::ReadFile(rankingFile) == ranking) << "the ranking file changed";
      EXPECT_EQ(trace.find("Sound 16"), std::string::npos);  // no entry
    }
    // The table was on show when the close came: it covers the middle of the
    // stage-end screen. (A dialog is drawn over the presented frame, and not
    // in its snapshot.)
    if (!fixedName) return;
    std::vector<uint32_t> open, clear;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    ASSERT_TRUE(os::ReadPngFile((game.path() / "open.png").string(), open, &w, &h));
    ASSERT_TRUE(os::ReadPngFile((game.path() / "clear.png").string(), clear, &w2, &h2));
    ASSERT_EQ(w * h, w2 * h2);
    int changed = 0;
    for (int y = 200; y < 280; ++y)
      for (int x = 220; x < 420; ++x) changed += open[size_t(y) * w + x] != clear[size_t(y) * w + x];
    EXPECT_GT(changed, 2000) << "no table over the stage end";
  }
};

}  // namespace

// The demo's first stage played to its goal (named in System.ini, so that it
// starts at once with endless lives), F3 at frame 810 for the ranking entry.
// With the fixed name of the options the result table follows at once and is
// held by its own thread while the game thread waits (reached by its own
// frames: the 30th of the hold that frame 810 starts); with the name asked
// for, the name dialog waits for text that comes only a minute later. The
// close box or a signal there: the dialog ends as cancelled, every thread
// ends in order (the result thread too, also when it started after the close
// had ended the workers), and the program ends with status 0.
TEST_P(e2e_StageEndClose, TheResultTableByTheCloseBoxAndBySigterm) {
  {
    SCOPED_TRACE("the close box");
    Close(true, ",#810.30:snap:open,#810.40:close", 0);
  }
  SCOPED_TRACE("SIGTERM");
  Close(true, ",#810.30:snap:open", SIGTERM);
}

// The name dialog with a ranking file already there: the close box or any
// of the three signals while the dialog waits enters nothing, and the file
// stays as it was, byte for byte.
TEST_P(e2e_StageEndClose, TheNameDialogByTheCloseBoxAndBySignalsEntersNothing) {
  struct Case {
    const char* what;
    const char* script;
    int signal;
  } const cases[] = {
      {"the close box", ",#810+1500:snap:open,#810+2000:close,#810+60000:text:ABC", 0},
      {"SIGTERM", ",#810+1500:snap:open,#810+60000:text:ABC", SIGTERM},
      {"SIGINT", ",#810+1500:snap:open,#810+60000:text:ABC", SIGINT},
      {"SIGHUP", ",#810+1500:snap:open,#810+60000:text:ABC", SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Close(false, c.script, c.signal, OldRanking());
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_StageEndClose, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });
