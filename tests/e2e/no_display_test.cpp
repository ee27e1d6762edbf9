// A start where no window can be seen by a person: no display at all, a
// display that names no server, or a server that goes away while the program
// starts (before its window, during its first boxes, while it reads). With no
// video driver asked for, the program never runs on an invisible one: it ends
// by itself, with status 1 and a log that says why, and nothing waits for an
// answer nobody can give.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "own_display.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::U8;

// The player started in `dir` as from a desktop's terminal: no video driver
// asked for, the display given by `display` (empty: no DISPLAY at all).
pid_t StartSeen(const fs::path& dir, const std::string& display, std::map<std::string, std::string> env = {}) {
  env["SDL_AUDIODRIVER"] = "dummy";
  env["XDG_RUNTIME_DIR"] = (dir / "run").string();
  env["QUORVEL4_TRACE"] = "1";
  if (!display.empty()) env["DISPLAY"] = display;
  std::initializer_list<const char*> unset = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "QUORVEL4_SHOW",
                                              "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT"};
  std::initializer_list<const char*> unsetAll = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY", "QUORVEL4_SHOW",
                                                 "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT"};
  const q4test::ChildCommand command(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, dir.string(), env,
                                     display.empty() ? unsetAll : unset);
  return command.Start();
}

std::string Read(const fs::path& dir, const char* name) { return q4test::ReadFile(dir / name); }

const std::string kLostLine = "異常終了 : 画面との接続が切れました\r\n";
const std::string kNoWindowLine = "CreateWindow失敗 : ";

}  // namespace

// No display (an ssh session, a text console) or one that names no server (a
// stale session): the window cannot be made. Start-up ends at once with the
// window's failure: its log line with the reason, the reason on the error
// output, status 1; the first start's question is never asked (no data\ is
// made behind the user's back), and a start right after finds no copy
// running. While another copy runs, the one-copy question that nobody can
// see is never taken for a Yes: the running copy goes on, and the start
// fails as the window's would (the log, which would be the running copy's,
// is not made).
TEST(e2e_NoDisplay, NoDisplayIsAFailedStartThatWaitsForNothing) {
  // A display number that no server on this machine listens on.
  int number = 7000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
    ++number;
  const std::string stale = ":" + std::to_string(number);
  struct Case {
    const char* name;
    std::string display;
    const char* why;  // on the error output
    bool running;     // another copy runs (headless) for the same user
  };
  const Case cases[] = {
      {"DISPLAY unset", "", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set", false},
      {"DISPLAY names no server", stale, "no display can be opened (DISPLAY=", false},
      {"DISPLAY unset, while a copy runs", "", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir dir, other;
    q4test::MakeDemoFolder(dir.path(), 1);
    pid_t first = -1;
    if (c.running) {
      q4test::MakeDemoFolder(other.path(), 1);
      fs::copy(other.path() / "default", other.path() / "data", fs::copy_options::recursive);
      const q4test::ChildCommand copy(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, other.path().string(),
                                      {{"SDL_VIDEODRIVER", "dummy"},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                                       {"QUORVEL4_TRACE", "1"}},
                                      {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT"});
      first = copy.Start();
      ASSERT_TRUE(q4test::WaitUntil(
          [&] { return Read(other.path(), "DU_Vadi.txt").find("GameLoop first frame") != std::string::npos; },
          30000));
    }
    for (int run : {1, 2}) {
      SCOPED_TRACE(run == 1 ? "first start" : "a start right after");
      const int status = q4test::WaitForChild(StartSeen(dir.path(), c.display), 15000);
      const std::string err = Read(dir.path(), "stderr.txt"), log = Read(dir.path(), "Report_Game.txt");
      ASSERT_TRUE(ExitedWith(status, 1)) << status << "\n" << err;
      EXPECT_NE(err.find(std::string("quorvel4: the window cannot be made; the program ends: ") + c.why),
                std::string::npos)
          << err;
      EXPECT_NE(err.find(U8(u8"[message box] エラー: ウインドウが生成出来ません！")), std::string::npos) << err;
      if (c.running) {
        EXPECT_NE(err.find(U8(u8"[message box] 二重起動: 既に起動しています")), std::string::npos) << err;
        EXPECT_EQ(q4test::WaitForChild(first, 0), -1) << "the running copy was ended";
        EXPECT_FALSE(fs::exists(dir.path() / "Report_Game.txt")) << log;
      } else {
        EXPECT_NE(log.find(kNoWindowLine), std::string::npos) << log;
        EXPECT_EQ(err.find(U8(u8"既に起動しています")), std::string::npos) << err;
      }
      EXPECT_EQ(err.find(U8(u8"デフォルトデータ作成の確認")), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir.path() / "data"));
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
    if (first > 0) {
      ::kill(first, SIGTERM);
      EXPECT_TRUE(ExitedWith(q4test::WaitForChild(first, 10000), 0)) << "the running copy ends as it was asked";
    }
  }
}

// The display server goes away while the program starts: while a box waits
// before there is a window (the one-copy question), while the first start's
// question waits, while start-up reads its data with the window made but not
// shown, and at moments of the first second and a half. Each run ends by
// itself, within seconds, with status 1: the window's failure when the server
// was gone before the window was made, else the lost display's line, as a
// display lost later ends the game (on the error output while the one-copy
// question waits: the log would be the running copy's); never an end the
// library made.
TEST(e2e_NoDisplay, TheDisplayLostDuringStartUpEndsAsALostDisplay) {
  struct Case {
    const char* name;
    bool data;              // data\ made beforehand
    bool running;           // another copy runs (headless), so the one-copy question comes first
    std::string slow;       // QUORVEL4_SLOW_READ
    std::string waitFor;    // on the error output, before the server stops (empty: after `afterMs`)
    int afterMs;
    bool lostLine;          // the lost display's line (else the window's failure or that line)
  };
  const Case cases[] = {
      {"the one-copy question, before the window", true, true, "", U8(u8"[message box] 二重起動: "), 0, true},
      {"the first start's question", false, false, "", U8(u8"[message box] デフォルトデータ作成の確認: "), 0, true},
      {"a slow read of the database, the window not shown", true, false, "50:data/database",
       "[file] read data/database/AnimeSet.dat\n", 0, true},
      {"at 0.2 s", true, false, "", "", 200, false},
      {"at 0.7 s", true, false, "", "", 700, false},
      {"at 1.2 s", true, false, "", "", 1200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto display = std::make_unique<q4test::OwnDisplay>();
    if (display->name().empty()) GTEST_SKIP() << "no Xvfb";
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    if (c.data) fs::copy(dir.path() / "default", dir.path() / "data", fs::copy_options::recursive);
    // Another copy, headless, in a game folder of its own and the same
    // runtime folder: the one-copy question comes first.
    q4test::TempDir other;
    pid_t first = -1;
    if (c.running) {
      q4test::MakeDemoFolder(other.path(), 1);
      fs::copy(other.path() / "default", other.path() / "data", fs::copy_options::recursive);
      const q4test::ChildCommand copy(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, other.path().string(),
                                      {{"SDL_VIDEODRIVER", "dummy"},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                                       {"QUORVEL4_TRACE", "1"}},
                                      {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT"});
      first = copy.Start();
      ASSERT_TRUE(q4test::WaitUntil(
          [&] { return Read(other.path(), "DU_Vadi.txt").find("GameLoop first frame") != std::string::npos; },
          30000));
    }
    std::map<std::string, std::string> env;
    if (!c.slow.empty()) env["QUORVEL4_SLOW_READ"] = c.slow;
    const pid_t pid = StartSeen(dir.path(), display->name(), env);
    if (!c.waitFor.empty()) {
      // Said on the error output as the box comes, then shown in a window of
      // the program's on the server.
      EXPECT_TRUE(q4test::WaitUntil(
          [&] { return Read(dir.path(), "stderr.txt").find(c.waitFor) != std::string::npos; }, 30000))
          << Read(dir.path(), "stderr.txt");
      const std::string search = "DISPLAY=" + display->name() + " xdotool search --pid " + std::to_string(pid) +
                                 " >/dev/null 2>&1";
      EXPECT_TRUE(q4test::WaitUntil([&] { return std::system(search.c_str()) == 0; }, 10000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    }
    display.reset();  // the server stops
    const int status = q4test::WaitForChild(pid, 10000);
    if (status == -1) q4test::KillChild(pid);
    if (first > 0) {
      ::kill(first, SIGTERM);
      EXPECT_TRUE(ExitedWith(q4test::WaitForChild(first, 10000), 0));
    }
    const std::string err = Read(dir.path(), "stderr.txt"), log = Read(dir.path(), "Report_Game.txt");
    ASSERT_TRUE(ExitedWith(status, 1)) << status << "\n" << err << Read(dir.path(), "DU_Vadi.txt");
    const bool lost = log.find(kLostLine) != std::string::npos;
    if (c.running) {
      // Asked before the log is opened: the log would be the running copy's,
      // and the reason is on the error output.
      EXPECT_FALSE(fs::exists(dir.path() / "Report_Game.txt")) << log;
      EXPECT_NE(err.find(U8(u8"quorvel4: the display went away; the program ends: 画面との接続が切れました")),
                std::string::npos)
          << err;
    } else if (c.lostLine) EXPECT_TRUE(lost) << log;
    else EXPECT_TRUE(lost || log.find(kNoWindowLine) != std::string::npos) << log;
    EXPECT_EQ(log.find("exit() がライブラリから呼ばれました"), std::string::npos) << log;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}
