// Keys held as people hold them on the program's boxes and dialogs, on a
// display of the test's own, where a box waits for a person: a key that a
// box or dialog took is theirs until it is let go. Space that answers a box
// or presses a dialog's button does not also pause the game; Escape held past
// the key repeat's delay cancels a dialog or answers a box, and its repeats
// do not close the game; Enter held on the name of a replay that is there
// does not answer the question it brings. After each, the game hears a fresh
// key. Between the boxes and dialogs of the start-up, whose windows come and
// go (the question before a second copy, the first start's question, the
// start-up dialog), Enter held into the next one answers nothing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "own_display.h"
#include "player_process.h"
#include "test_util.h"
#include "x_desktop.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::Key;
using q4test::Player;

constexpr int kF1 = 112;

// Items of the script a given number of milliseconds after frame 200, where
// F1 opens the save dialog and the game waits on it.
std::string At(int ms, const std::string& action) { return "#200+" + std::to_string(ms) + ":" + action; }

// A key pressed at `ms`, repeating from `repeatAt` (as the keyboard repeats a
// held key, every 40 ms, 4 times) and let go after its repeats. The repeats
// come while the game, going on from frame 200, is short of frame 255.
std::string Held(int vk, int ms, int repeatAt) {
  const std::string k = std::to_string(vk);
  std::string s = At(ms, "keydown:" + k);
  for (int i = 0; i < 4; ++i) s += "," + At(repeatAt + 40 * i, "keydown:" + k);
  return s + "," + At(repeatAt + 160, "keyup:" + k);
}

// Where `line` starts in the trace, as a whole line; npos when absent.
size_t LineAt(const std::string& trace, const std::string& line) {
  const size_t at = trace.find("\n" + line);
  return at == std::string::npos ? at : at + 1;
}

}  // namespace

// The demo's first stage from the command line, F1 at frame 200, and keys on
// the dialog and the box after it, as the rows give them; then a fresh key at
// frame 260: Space, which pauses the game (sound 4), or Escape, which closes
// it. The game must have played on to frame 255 before either: no pause and
// no close came from the keys the box or the dialog took. All rows at once,
// each on a display of its own (the game plays only while its window has the
// focus).
TEST(e2e_DialogKeys, AKeyThatAnsweredABoxOrADialogActsNowhereBehindIt) {
  // The name "d" is a folder's: its save fails, and its box waits.
  const std::string failedSave = At(2000, "text:d") + "," + At(2300, "key:13");
  struct Case {
    const char* what;
    int d3d, windowMode;
    std::string keys;
    int fresh;          // the key at frame 260: Space (0x20) or Escape (0x1B)
    bool replaySaved;   // under the proposed name
  } const cases[] = {
      {"the full-screen box under DirectDraw, Space", 0, 0,
       failedSave + "," + At(3800, "keydown:32") + "," + At(3920, "keyup:32"), 0x20, false},
      {"the box in the window under Direct3D, Space", 1, 1,
       failedSave + "," + At(3800, "keydown:32") + "," + At(3920, "keyup:32"), 0x20, false},
      {"the save dialog's button reached by Tab, Space", 1, 1,
       At(2000, "key:9") + "," + At(2300, "keydown:32") + "," + At(2420, "keyup:32"), 0x20, true},
      {"the save dialog, Escape held past the repeat delay", 1, 1, Held(0x1B, 2000, 2600), 0x1B, false},
      {"the full-screen box, Escape held past the repeat delay", 0, 0, failedSave + "," + Held(0x1B, 3800, 4400),
       0x1B, false},
      // "a" is a replay there: the question before replacing it comes, and is
      // answered No by a fresh Escape; another cancels the dialog.
      {"Enter held on a name that is there", 1, 1,
       At(2000, "text:a") + "," + Held(0x0D, 2300, 3200) + "," + At(4500, "key:27") + "," + At(5000, "key:27"), 0x20,
       false},
  };
  struct Run {
    q4test::OwnDisplay display;
    q4test::TempDir game, runtime;
    std::unique_ptr<Player> player;
  };
  std::vector<Run> runs(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Run& r = runs[i];
    if (r.display.name().empty()) GTEST_SKIP() << "no Xvfb to show the boxes on";
    q4test::MakeDemoFolder(r.game.path(), c.d3d);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    fs::copy(r.game.path() / "default", r.game.path() / "data", fs::copy_options::recursive);
    std::string ini = q4test::ReadFile(r.game.path() / "System.ini");
    ini.replace(ini.find("WindowMode=1"), 12, "WindowMode=" + std::to_string(c.windowMode));
    q4test::WriteFile(r.game.path() / "System.ini", ini);
    const fs::path replays = r.game.path() / "user_data" / "rpl4";
    fs::create_directories(replays / "d.rpl4_833");
    q4test::WriteFile(replays / "a.rpl4_833", "old");
    const std::string fresh = std::to_string(c.fresh);
    const std::string script = Key(200, kF1) + "," + c.keys + ",#260:keydown:" + fresh + ",#262:keyup:" + fresh +
                               (c.fresh == 0x20 ? ",#300:close" : "");
    r.player = std::make_unique<Player>(
        r.game.path(), r.runtime.path().string(),
        std::map<std::string, std::string>{{"DISPLAY", r.display.name()},
                                           {"SDL_VIDEODRIVER", "x11"},
                                           {"QUORVEL4_DIGEST", "1"},
                                           {"QUORVEL4_INJECT", script}},
        false, "data\\stg4\\w01-1.stg4_001");
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Run& r = runs[i];
    SCOPED_TRACE(c.what);
    const int status = r.player->Wait(90000);
    const std::string trace = r.player->Trace(), err = r.player->Stderr();
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << err << trace;
    const size_t played = LineAt(trace, "Digest 255 ");
    EXPECT_NE(played, std::string::npos) << "the game did not go on\n" << trace;
    if (played == std::string::npos) continue;
    if (c.fresh == 0x20) {
      EXPECT_GT(LineAt(trace, "Sound 4"), played) << "paused by the key the box or dialog took\n" << trace;
      EXPECT_NE(LineAt(trace, "Sound 4"), std::string::npos) << "the fresh Space did not pause\n" << trace;
    }
    const size_t closed = LineAt(trace, "WM_CLOSE 成功！");
    EXPECT_GT(closed, played) << trace;
    EXPECT_EQ(trace.find("WM_CLOSE", closed + 1), std::string::npos) << trace;
    size_t saved = 0;
    for (const auto& e : fs::directory_iterator(r.game.path() / "user_data" / "rpl4"))
      saved += e.path().filename().string().rfind("w01-1__", 0) == 0;
    EXPECT_EQ(saved, c.replaySaved ? 1u : 0u);
    EXPECT_EQ(q4test::ReadFile(r.game.path() / "user_data" / "rpl4" / "a.rpl4_833"), "old");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

namespace {

// xdotool on `display`: `what` (a key held, let go ...).
void Xdotool(const std::string& display, const std::string& what) {
  EXPECT_EQ(std::system(("DISPLAY=" + display + " xdotool " + what + " >/dev/null 2>&1").c_str()), 0) << what;
}

// The window that has the focus on `display`: "<process id>\n<name>\n", or
// nothing while no window has it.
std::string Focused(const std::string& display) {
  return q4test::CommandOutput("DISPLAY=" + display + " xdotool getwindowfocus getwindowpid getwindowname 2>/dev/null");
}

// Waits (30 s at most) until a window of the process `pid` named `name` has
// the focus: keys typed before then go elsewhere, however slow the machine.
bool FocusComesTo(const std::string& display, pid_t pid, const std::string& name) {
  const std::string focused = std::to_string(pid) + "\n" + name + "\n";
  return q4test::WaitUntil([&] { return Focused(display) == focused; }, 30000);
}

// The demo's title, which the window shown for the start-up dialog bears.
const std::string kDemoTitle = q4test::U8(u8"Quorvel4 デモ");

}  // namespace

// Keys of the display server itself, held by xdotool, with openbox giving
// each window the focus as it shows: Enter held answers a box of the
// start-up, whose window then goes, and the start-up dialog follows in the
// game's window; Enter is held on there a second and a half (past the
// server's repeat delay): its repeats, which the server now sends there,
// answer nothing in it, and a fresh Escape ends the game there ("ゲーム中止")
// before it played a frame. Each key waits for the window it is meant for to
// have the focus.
// The box before a second copy (in a window of its own, before the game's
// window is there; Yes ends the running copy) and the first start's
// question (in the game's window, shown for its time).
TEST(e2e_DialogKeys, EnterHeldIntoTheStartUpDialogAnswersNothing) {
  if (std::system("command -v xdotool >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xdotool or openbox (scripts/deps installs them)";
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to show the boxes on";
  q4test::TempDir home;
  const q4test::ChildCommand openbox("openbox", {"openbox", "--sm-disable"}, home.path().string(),
                                     {{"DISPLAY", display.name()}}, {});
  const pid_t manager = openbox.Start();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the window manager takes the display
  struct Case {
    const char* what;
    bool secondCopy;
    std::string box;      // its line on the error output
    std::string caption;  // the name of the window it is in
  } const cases[] = {
      {"the box before a second copy", true, q4test::U8(u8"[message box] 二重起動: 既に起動しています。"),
       q4test::U8(u8"二重起動")},
      {"the first start's question", false, q4test::U8(u8"[message box] デフォルトデータ作成の確認: データが存在しません！"),
       q4test::U8(u8"デフォルトデータ作成の確認")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime, first;
    q4test::MakeDemoFolder(game.path(), 2);  // the start-up dialog asks for the back-end
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (c.secondCopy) fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    // The copy that runs already, unseen, for the same user.
    std::unique_ptr<Player> running;
    if (c.secondCopy) {
      running = std::make_unique<Player>(first.path(), runtime.path().string(), std::map<std::string, std::string>{});
      ASSERT_TRUE(running->WaitForTrace("GameLoop first frame")) << running->Stderr();
    }
    Player p(game.path(), runtime.path().string(), {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}}, false);
    ASSERT_TRUE(q4test::WaitUntil([&] { return p.Stderr().find(c.box) != std::string::npos; }, 30000)) << p.Stderr();
    ASSERT_TRUE(FocusComesTo(display.name(), p.pid(), c.caption)) << Focused(display.name()) << p.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box drawn
    Xdotool(display.name(), "keydown Return");
    EXPECT_TRUE(FocusComesTo(display.name(), p.pid(), kDemoTitle)) << Focused(display.name()) << p.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Xdotool(display.name(), "keyup Return");
    // The start-up dialog stays: the game does not start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos) << p.Trace();
    if (c.secondCopy) {
      EXPECT_NE(running->Wait(5000), -1) << "the running copy was not ended";
    }
    Xdotool(display.name(), "key Escape");
    const int status = p.Wait(20000);
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
    EXPECT_EQ(p.Trace().find("GameLoop first frame"), std::string::npos);
    EXPECT_TRUE(fs::exists(game.path() / "data"));  // the question answered Yes
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
  }
  q4test::KillChild(manager);
}

// Shift and Ctrl in a dialog are the keyboard's own, with keys of the display
// server: Ctrl held while Escape closes the save dialog, and let go once the
// game has the keys, is up in the next save dialog, where "xa" typed over the
// proposed name is the name; Shift so held and let go leaves End to move the
// caret, and "b" is added to the proposed name.
TEST(e2e_DialogKeys, ShiftAndCtrlLetGoInTheGameAreUpInTheNextDialog) {
  for (const char* program : {"xdotool", "openbox", "xwd", "convert"})
    if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "no " << program << " (scripts/deps installs it)";
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
  q4test::TempDir home, game, runtime;
  const q4test::ChildCommand openbox("openbox", {"openbox", "--sm-disable"}, home.path().string(),
                                     {{"DISPLAY", display.name()}}, {});
  const pid_t manager = openbox.Start();
  q4test::MakeDemoFolder(game.path(), 1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
  Player p(game.path(), runtime.path().string(),
           {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_DIGEST", "1"}}, false,
           "data\\stg4\\w01-1.stg4_001");
  ASSERT_TRUE(FocusComesTo(display.name(), p.pid(), kDemoTitle)) << Focused(display.name()) << p.Stderr();
  const fs::path shot = home.path() / "shot.png";
  int dx = 0, dy = 0;
  auto dialogShown = [&] { return q4test::FindDialogOnScreen(q4test::Screenshot(display.name(), shot), &dx, &dy); };
  // The game plays `frames` more frames.
  auto plays = [&](size_t frames) {
    const size_t now = q4test::DigestLines(p.Trace()).size();
    return q4test::WaitUntil([&] { return q4test::DigestLines(p.Trace()).size() >= now + frames; }, 30000);
  };
  // F1 held until the save dialog shows (the game reads it by its state).
  auto saveDialog = [&] {
    Xdotool(display.name(), "keydown F1");
    const bool shown = q4test::WaitUntil(dialogShown, 20000);
    Xdotool(display.name(), "keyup F1");
    return shown;
  };
  ASSERT_TRUE(plays(30)) << p.Trace();
  struct Case {
    const char* modifier;
    const char* keys;  // in the next dialog
  } const cases[] = {{"ctrl", "type xa"}, {"shift", "key Home End b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    ASSERT_TRUE(saveDialog());
    Xdotool(display.name(), std::string("keydown ") + c.modifier);
    Xdotool(display.name(), "key Escape");
    EXPECT_TRUE(q4test::WaitUntil([&] { return !dialogShown(); }, 20000));
    ASSERT_TRUE(plays(10)) << "the game did not go on";
    Xdotool(display.name(), std::string("keyup ") + c.modifier);
    ASSERT_TRUE(plays(10));
    ASSERT_TRUE(saveDialog());
    Xdotool(display.name(), c.keys);
    Xdotool(display.name(), "key Return");
    EXPECT_TRUE(q4test::WaitUntil([&] { return !dialogShown(); }, 20000));
  }
  Xdotool(display.name(), "key Escape");
  EXPECT_TRUE(ExitedWith(p.Wait(30000), 0)) << p.Stderr();
  std::vector<std::string> saved;
  for (const auto& e : fs::directory_iterator(game.path() / "user_data" / "rpl4")) saved.push_back(e.path().filename());
  std::sort(saved.begin(), saved.end());
  ASSERT_EQ(saved.size(), 2u) << ::testing::PrintToString(saved);
  EXPECT_TRUE(saved[0].rfind("w01-1__", 0) == 0 && saved[0].back() == 'b') << saved[0];
  EXPECT_EQ(saved[1], "xa.rpl4_833");
  q4test::KillChild(manager);
}
