// The game on a Japanese desktop whose input method (ibus with anthy) is
// left in hiragana mode, on a display of the test's own with a session bus
// of its own, keys sent by the display server as a person holds them. The
// game's keys never go into a composition: after a letter, F1 still opens
// the save dialog and Escape still closes the game. In the dialog's name
// field the input method takes the keys: a composition of 15 kana is shown
// whole at the caret, the candidate list opens there, and the Enter that
// commits it leaves the dialog open. A composition still open as the focus
// leaves the field is saved under, once, whatever the engine itself does
// with it then; in the file list the candidate list opens at the row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "dialog_input.h"
#include "own_display.h"
#include "platform/dialog.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"
#include "x_desktop.h"

namespace fs = std::filesystem;

namespace {

// The input method of the test's own: a session bus, ibus-daemon with its
// configuration (anthy starting in hiragana mode) and its address under a
// configuration folder of the test's own, which the player is given.
class InputMethod {
 public:
  // `onFocusOut`: what the engine does with a composition as its field loses
  // the focus (its setting): 0 drops it, 1 commits it.
  InputMethod(const std::string& display, const fs::path& home, int onFocusOut = 0)
      : display_(display), home_(home) {
    config_ = home / "config";
    fs::create_directories(config_ / "glib-2.0" / "settings");
    // The engine's settings, read through GLib's key-file backend: hiragana
    // (input mode 0), and what it does on a focus out.
    q4test::WriteFile(config_ / "glib-2.0" / "settings" / "keyfile",
                      "[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\nbehavior-on-focus-out=" +
                          std::to_string(onFocusOut) + "\n");
    bus_ = "unix:path=" + (home / "bus").string();
    // Each with a folder of its own for its error output.
    for (const char* folder : {"dbus", "ibus"}) fs::create_directories(home / folder);
    const q4test::ChildCommand dbus("/usr/bin/dbus-daemon",
                                    {"dbus-daemon", "--session", "--nofork", "--address=" + bus_},
                                    (home / "dbus").string(), {}, {});
    dbusPid_ = dbus.Start();
    if (!q4test::WaitUntil([&] { return fs::exists(home / "bus"); }, 10000)) return;
    const q4test::ChildCommand ibus("/usr/bin/ibus-daemon", {"ibus-daemon", "--panel=disable", "--xim=false"},
                                    (home / "ibus").string(), Env(), {"IBUS_ADDRESS"});
    ibusPid_ = ibus.Start();
    // The daemon writes its address where the player looks for it.
    if (!q4test::WaitUntil([&] { return fs::exists(config_ / "ibus" / "bus") && !fs::is_empty(config_ / "ibus" / "bus"); },
                           20000))
      return;
    // The engine for every input context, once the daemon has it.
    if (!q4test::WaitUntil(
            [&] {
              Run("ibus engine anthy");
              return q4test::CommandOutput(Shell("ibus engine")) == "anthy\n";
            },
            20000))
      return;
    // The panel that opens the candidate list, a stand-in that writes where
    // it is told to open it.
    fs::create_directories(home / "panel");
    places_ = home / "panel" / "places.txt";
    const q4test::ChildCommand panel("/usr/bin/python3",
                                     {"python3", std::string(Q4_SOURCE_DIR) + "/tests/fixtures/ibus_panel.py",
                                      places_.string()},
                                     (home / "panel").string(), Env(), {"IBUS_ADDRESS"});
    panelPid_ = panel.Start();
    ready_ = q4test::WaitUntil([&] { return q4test::ReadFile(places_).find("ready\n") != std::string::npos; }, 20000);
  }
  // The last place the candidate list was to open at: x, y, width, height.
  bool LastPlace(int* x, int* y) const {
    const std::string text = q4test::ReadFile(places_);
    const size_t end = text.rfind('\n');
    if (end == std::string::npos || end == 0) return false;
    const size_t start = text.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string line = text.substr(from, end - from);
    return std::sscanf(line.c_str(), "%d %d", x, y) == 2;
  }
  // The daemon stopped (`answers` false) or going on: while it is stopped, a
  // program waits for its answer to a key in vain, as for an input method
  // on a busy machine, which answers late.
  void Answers(bool answers) const {
    if (ibusPid_ > 0) ::kill(ibusPid_, answers ? SIGCONT : SIGSTOP);
  }
  ~InputMethod() {
    for (pid_t pid : {panelPid_, ibusPid_, dbusPid_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGCONT);
      ::kill(pid, SIGTERM);
      if (q4test::WaitForChild(pid, 5000) == -1) q4test::KillChild(pid);
    }
  }
  bool ready() const { return ready_; }
  // What a program of the desktop has: the bus, the configuration folder;
  // the engine (a Python program) runs on the system's Python.
  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", display_},
            {"DBUS_SESSION_BUS_ADDRESS", bus_},
            {"XDG_CONFIG_HOME", config_.string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"GSETTINGS_BACKEND", "keyfile"},
            {"PATH", "/usr/bin:/bin"}};
  }
  std::string Shell(const std::string& command) const {
    std::string s;
    for (const auto& [name, value] : Env()) s += name + "='" + value + "' ";
    return "env " + s + command + " 2>/dev/null";
  }
  void Run(const std::string& command) const { (void)std::system((Shell(command) + " >/dev/null").c_str()); }

 private:
  std::string display_, bus_;
  fs::path home_, config_, places_;
  pid_t dbusPid_ = -1, ibusPid_ = -1, panelPid_ = -1;
  bool ready_ = false;
};

bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

q4test::Picture Screenshot(const std::string& display, const fs::path& png) {
  return q4test::Screenshot(display, png);
}

bool FindDialog(const q4test::Picture& p, int* x, int* y) { return q4test::FindDialogOnScreen(p, x, y); }

// The longest run of black dots that starts within [left, right) on the rows
// [top, bottom): the composition's underline.
int UnderlineFrom(const q4test::Picture& p, int left, int right, int top, int bottom) {
  int longest = 0;
  for (int row = std::max(top, 0); row < std::min(bottom, p.h); ++row)
    for (int col = std::max(left, 0); col < std::min(right, p.w); ++col) {
      if (p.At(col, row) != 0 || (col > left && p.At(col - 1, row) == 0)) continue;
      int run = 0;
      while (col + run < p.w && p.At(col + run, row) == 0) ++run;
      longest = std::max(longest, run);
    }
  return longest;
}

// What the tests need on the machine; empty when all is there.
std::string Missing() {
  for (const char* program : {"ibus-daemon", "dbus-daemon", "xdotool", "openbox", "xwd", "convert", "xmessage"})
    if (!Have(program)) return std::string("no ") + program + " (scripts/deps installs it)";
  if (!fs::exists("/usr/libexec/ibus-engine-anthy")) return "no ibus-anthy (scripts/deps installs it)";
  return "";
}

// The demo's first stage played on a desktop of the test's own: a display,
// a window manager, the input method with the engine's behaviour on a focus
// out, and the game's window with the focus.
class GameOnDesktop {
 public:
  // Started on `stage` (empty: at the title), with the frame-keyed `script`.
  explicit GameOnDesktop(int onFocusOut = 0, const std::string& stage = "data\\stg4\\w01-1.stg4_001",
                         const std::string& script = "") {
    if (display.name().empty()) return;
    const q4test::ChildCommand openbox("openbox", {"openbox", "--sm-disable"}, home.path().string(),
                                       {{"DISPLAY", display.name()}}, {});
    manager_ = openbox.Start();
    im = std::make_unique<InputMethod>(display.name(), home.path(), onFocusOut);
    if (!im->ready()) return;
    q4test::MakeDemoFolder(game.path(), 1);
    if (::testing::Test::HasFatalFailure()) return;
    fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    std::map<std::string, std::string> env = im->Env();
    env.erase("PATH");
    env.erase("GSETTINGS_BACKEND");
    env["SDL_VIDEODRIVER"] = "x11";
    env["QUORVEL4_DIGEST"] = "1";  // the sounds played, in the trace
    if (!script.empty()) env["QUORVEL4_INJECT"] = script;
    player = std::make_unique<q4test::Player>(game.path(), runtime.path().string(), env, false, stage);
    const std::string focused = std::to_string(player->pid()) + "\n" + q4test::U8(u8"Quorvel4 デモ") + "\n";
    ready_ = q4test::WaitUntil([&] { return Output("xdotool getwindowfocus getwindowpid getwindowname") == focused; },
                               30000);
    window_ = Output("xdotool getwindowfocus");
    while (!window_.empty() && window_.back() == '\n') window_.pop_back();
  }
  ~GameOnDesktop() {
    player.reset();
    im.reset();
    if (manager_ > 0) q4test::KillChild(manager_);
  }
  // Up with the game's window focused; else why not.
  std::string Why() const {
    if (display.name().empty()) return "no Xvfb";
    if (!im || !im->ready()) return "ibus with anthy did not come up: " + q4test::ReadFile(home.path() / "ibus" / "stderr.txt");
    if (!player) return "no demo folder";
    return ready_ ? "" : "the game's window did not get the focus\n" + player->Stderr();
  }
  std::string Output(const std::string& command) const {
    return q4test::CommandOutput("DISPLAY=" + display.name() + " " + command + " 2>/dev/null");
  }
  void Xdotool(const std::string& what) const { q4test::XdotoolOn(display.name(), what); }
  // A dialog shown: its outer top-left.
  bool DialogShown(int* x, int* y) const { return FindDialog(Screenshot(display.name(), home.path() / "shot.png"), x, y); }
  q4test::Picture Shot() const { return Screenshot(display.name(), home.path() / "shot.png"); }
  // The game plays `frames` more frames: 30 s, given again while it still plays.
  bool Plays(size_t frames) const {
    const size_t now = q4test::DigestLines(player->Trace()).size();
    return player->WaitWhilePlaying([&] { return q4test::DigestLines(player->Trace()).size() >= now + frames; }, 30000);
  }
  // F1, held until the save dialog shows.
  bool OpenSaveDialog(int* x, int* y) const {
    Xdotool("keydown F1");
    const bool shown = q4test::WaitUntil([&] { return DialogShown(x, y); }, 20000);
    Xdotool("keyup F1");
    return shown;
  }
  const std::string& window() const { return window_; }

  q4test::OwnDisplay display;
  q4test::TempDir home, game, runtime;
  std::unique_ptr<InputMethod> im;
  std::unique_ptr<q4test::Player> player;

 private:
  pid_t manager_ = -1;
  bool ready_ = false;
  std::string window_;
};

}  // namespace

TEST(e2e_InputMethod, TheGamesKeysNeverGoIntoAComposition) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  GameOnDesktop desk;
  if (desk.display.name().empty()) GTEST_SKIP() << "no Xvfb";
  ASSERT_EQ(desk.Why(), "");
  q4test::Player& p = *desk.player;
  int dx = 0, dy = 0;
  auto dialogShown = [&] { return desk.DialogShown(&dx, &dy); };
  // A letter, as a player tries the keys: in kana mode it would begin a
  // composition, and the keys after it would go there too.
  auto letter = [&] {
    desk.Xdotool("keydown s");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    desk.Xdotool("keyup s");
  };
  ASSERT_TRUE(desk.Plays(30)) << p.Trace();
  letter();
  // F1, held until the save dialog shows: the game read it.
  ASSERT_TRUE(desk.OpenSaveDialog(&dx, &dy)) << "F1 after a letter did not reach the game" << p.Stderr();

  // In the dialog's name field the input method's composition of 15 kana,
  // whole: its underline starts in the field, at the caret, and is as long
  // as the text. The field: (90, 204) - (409, 223) in the dialog's client
  // area, which lies inside a frame of 2 and under a caption of 20.
  const std::string kana = "にほんごにゅうりょくてすとです";
  const int width = os::LayOutStaticText(kana, 10000).width;
  const int left = dx + 2 + 90, top = dy + 22 + 204, right = dx + 2 + 409, bottom = dy + 22 + 223;
  desk.Xdotool("type --delay 40 nihongonyuuryokutesutodesu");
  int underline = 0;
  q4test::WaitUntil(
      [&] {
        underline = UnderlineFrom(desk.Shot(), left, right, top, bottom + 2);
        return underline >= width;
      },
      20000);
  EXPECT_GE(underline, width) << "the composition is not shown whole";
  // The candidate list opens at the composition, in the field.
  int px = -1, py = -1;
  EXPECT_TRUE(q4test::WaitUntil(
      [&] { return desk.im->LastPlace(&px, &py) && px >= left && px < right && py >= top && py < bottom; }, 10000))
      << "the candidate list opens at " << px << ", " << py << ", not in the field at " << left << ", " << top;
  // Enter commits it and leaves the dialog open; Escape then cancels it.
  desk.Xdotool("key Return");
  EXPECT_TRUE(q4test::WaitUntil(
      [&] { return UnderlineFrom(desk.Shot(), left, right, top, bottom + 2) < 20; }, 20000));
  EXPECT_TRUE(dialogShown()) << "the commit's Enter pressed the dialog's button";
  desk.Xdotool("key Escape");
  EXPECT_TRUE(q4test::WaitUntil([&] { return !dialogShown(); }, 20000));

  // The game's again: a letter, then Escape closes the game.
  ASSERT_TRUE(desk.Plays(10)) << "the game did not go on";
  letter();
  desk.Xdotool("key Escape");
  const int status = p.Wait(30000);
  EXPECT_TRUE(q4test::ExitedWith(status, 0)) << "Escape after a letter did not close the game\n" << p.Stderr();
}

// A composition still open as the focus leaves the name field of the save
// dialog is committed there, once, whether the engine drops or commits a
// composition itself as its field loses the focus: a click on 保存 saves
// under the name being composed; so does Enter after the window lost the
// focus to another program's and got it back. (Tab is the engine's while it
// composes: it predicts.) In the
// file list the candidate list opens at the row the typing chooses from.
TEST(e2e_InputMethod, ACompositionIsSavedUnderAsTheFocusLeavesTheField) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  for (const int onFocusOut : {0, 1}) {
    SCOPED_TRACE(onFocusOut ? "the engine commits on a focus out" : "the engine drops it on a focus out");
    GameOnDesktop desk(onFocusOut);
    if (desk.display.name().empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(desk.Why(), "");
    ASSERT_TRUE(desk.Plays(30)) << desk.player->Trace();
    const fs::path replays = desk.game.path() / "user_data" / "rpl4";
    auto saved = [&] {
      std::set<std::string> names;
      if (fs::is_directory(replays))
        for (const auto& e : fs::directory_iterator(replays)) names.insert(e.path().filename().string());
      return names;
    };
    // The field at (90, 204) - (409, 223) in the dialog's client area (a
    // frame of 2, a caption of 20): a composition's underline there.
    int dx = 0, dy = 0;
    auto composing = [&] {
      const int left = dx + 2 + 90, top = dy + 22 + 204, right = dx + 2 + 409, bottom = dy + 22 + 223;
      return UnderlineFrom(desk.Shot(), left, right, top, bottom + 2) >= 20;
    };
    struct Way {
      const char* what;
      const char* typed;   // in kana mode
      const char8_t* name;  // the file saved
      std::function<void(int x, int y)> leave;  // the focus leaves the field (the dialog at x, y); the name is taken
    } const ways[] = {
        {"a click on 保存", "kana", u8"かな.rpl4_833",
         [&](int x, int y) {
           // 保存: (244, 261) - (322, 283) in the dialog's client area.
           desk.Xdotool("mousemove " + std::to_string(x + 2 + 283) + " " + std::to_string(y + 22 + 272) + " click 1");
         }},
        {"the window loses the focus, gets it back, Enter", "umi", u8"うみ.rpl4_833",
         [&](int, int) {
           const q4test::ChildCommand other("/usr/bin/xmessage", {"xmessage", "-geometry", "+0+0", "another program"},
                                            desk.home.path().string(), {{"DISPLAY", desk.display.name()}}, {});
           const pid_t pid = other.Start();
           std::string id;
           EXPECT_TRUE(q4test::WaitUntil(
               [&] {
                 id = desk.Output("xdotool search --onlyvisible --class Xmessage");
                 return !id.empty();
               },
               20000));
           id = id.substr(0, id.find('\n'));
           desk.Xdotool("windowfocus --sync " + id);
           // The game's window again, once the composition is gone from the field.
           EXPECT_TRUE(q4test::WaitUntil([&] { return !composing(); }, 20000));
           desk.Xdotool("windowfocus --sync " + desk.window());
           ::kill(pid, SIGTERM);
           q4test::WaitForChild(pid, 5000);
           desk.Xdotool("key Return");
         }},
    };
    std::set<std::string> want;
    for (const Way& w : ways) {
      SCOPED_TRACE(w.what);
      ASSERT_TRUE(desk.OpenSaveDialog(&dx, &dy)) << desk.player->Stderr();
      desk.Xdotool(std::string("type --delay 40 ") + w.typed);
      ASSERT_TRUE(q4test::WaitUntil(composing, 20000));
      w.leave(dx, dy);
      want.insert(q4test::U8(w.name));
      EXPECT_TRUE(q4test::WaitUntil([&] { return saved() == want; }, 20000))
          << ::testing::PrintToString(saved()) << desk.player->Stderr();
      EXPECT_TRUE(q4test::WaitUntil([&] { return !desk.DialogShown(&dx, &dy); }, 20000));
      ASSERT_TRUE(desk.Plays(10)) << "the game did not go on";
    }
    // The file list: Shift+Tab to it, a composition there; the candidate
    // list opens over the first row shown (none is chosen), at the start of
    // its text. The list: (10, 30) - (409, 195) in the dialog's client area.
    ASSERT_TRUE(desk.OpenSaveDialog(&dx, &dy));
    desk.Xdotool("key shift+Tab");
    desk.Xdotool("type --delay 40 ka");
    int px = -1, py = -1;
    const int listLeft = dx + 2 + 10, rowTop = dy + 22 + 30 + 2;
    EXPECT_TRUE(q4test::WaitUntil(
        [&] { return desk.im->LastPlace(&px, &py) && px >= listLeft && px < listLeft + 8 && py >= rowTop && py < rowTop + 14; },
        10000))
        << "the candidate list opens at " << px << ", " << py << ", not at the list's first row " << listLeft << ", "
        << rowTop;
    // The composition shows there (its underline on the row), not in the
    // name field: the focus moved before the letters were typed.
    EXPECT_TRUE(q4test::WaitUntil(
        [&] { return UnderlineFrom(desk.Shot(), listLeft, listLeft + 60, rowTop, rowTop + 16) >= 10; }, 20000))
        << "the composition does not show on the list's first row";
    desk.Xdotool("key Return");  // commits it: a row is chosen by it
    desk.Xdotool("key Escape");
    EXPECT_TRUE(q4test::WaitUntil([&] { return !desk.DialogShown(&dx, &dy); }, 20000));
    EXPECT_EQ(saved(), want) << "saved twice";
  }
}

// Enter or Escape held on a composition in a name field past the keyboard's
// repeat delay (the display server's, 660 ms), as a person holds a key a
// moment too long: Escape drops the composition, Enter commits it, and
// neither the press nor its repeats reach the dialog, which stays open: a
// composition begun after the key is let go shows in the field. So also
// where the input method answers the press late, after the player's wait for
// it (the repeats it lets through then come after its commit). A fresh
// Enter then takes the committed name: in the save dialog (the replay is
// saved under it) and in the name dialog of the options (the options, as
// they are left, keep it as the default name).
TEST(e2e_InputMethod, AKeyHeldOnACompositionIsTheInputMethodsUntilItIsLetGo) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  // From the title: down to the options and in, down to the name and in.
  std::string toTheName;
  for (int i = 0; i < 5; ++i) toTheName += q4test::Key(40 + 4 * i, 40) + ",";
  toTheName += q4test::Key(62, 90);
  for (int i = 0; i < 4; ++i) toTheName += "," + q4test::Key(110 + 4 * i, 40);
  toTheName += "," + q4test::Key(130, 90);
  // The replays saved, as one text.
  auto saved = [](const GameOnDesktop& desk) {
    std::string names;
    const fs::path replays = desk.game.path() / "user_data" / "rpl4";
    if (fs::is_directory(replays))
      for (const auto& e : fs::directory_iterator(replays)) names += e.path().filename().string() + "\n";
    return names;
  };
  struct Case {
    const char* what;
    std::string stage, script;
    RECT field;  // the name field in the dialog's client area
    std::function<bool(const GameOnDesktop&, int* x, int* y)> open;
    std::function<void(const GameOnDesktop&)> leave;  // once the dialog is gone: what keeps the name
    std::function<std::string(const GameOnDesktop&)> kept;  // what holds the name then
    std::string want;
  } const cases[] = {
      {"the save dialog", "data\\stg4\\w01-1.stg4_001", "", RECT{90, 204, 409, 223},
       [](const GameOnDesktop& desk, int* x, int* y) { return desk.Plays(30) && desk.OpenSaveDialog(x, y); },
       [](const GameOnDesktop&) {}, saved, q4test::U8(u8"かなうみ.rpl4_833") + "\n"},
      {"the name dialog of the options", "", toTheName, RECT{63, 9, 153, 28},
       [](const GameOnDesktop& desk, int* x, int* y) {
         return q4test::WaitUntil([&] { return desk.DialogShown(x, y); }, 60000);
       },
       [](const GameOnDesktop& desk) {
         // X leaves the options, which writes them.
         desk.Xdotool("keydown x");
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         desk.Xdotool("keyup x");
       },
       [](const GameOnDesktop& desk) {
         const std::string options = q4test::ReadFile(desk.game.path() / "user_data" / "Option.dat");
         return options.size() > 28 ? options.substr(28) : "";  // the name, after seven numbers
       },
       q4test::RecordBytes().Str("かなう").str()},  // a ranking name keeps six bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameOnDesktop desk(0, c.stage, c.script);
    if (desk.display.name().empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(desk.Why(), "");
    int dx = 0, dy = 0;
    ASSERT_TRUE(c.open(desk, &dx, &dy)) << desk.player->Stderr();
    auto composing = [&] {
      const int left = dx + 2 + c.field.left, top = dy + 22 + c.field.top;
      const int right = dx + 2 + c.field.right, bottom = dy + 22 + c.field.bottom;
      return UnderlineFrom(desk.Shot(), left, right, top, bottom + 2) >= 20;
    };
    auto compose = [&](const char* typed) {
      desk.Xdotool(std::string("type --delay 40 ") + typed);
      return q4test::WaitUntil(composing, 20000);
    };
    // Held past the repeat delay: the server repeats it some dozen times.
    auto hold = [&](const char* key) {
      desk.Xdotool(std::string("keydown ") + key);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      desk.Xdotool(std::string("keyup ") + key);
    };
    ASSERT_TRUE(compose("umi"));
    hold("Escape");
    ASSERT_TRUE(compose("kana")) << "the held Escape's repeats reached the dialog" << desk.player->Stderr();
    hold("Return");
    ASSERT_TRUE(compose("umi")) << "the held Enter's repeats reached the dialog: " << c.kept(desk)
                                << desk.player->Stderr();
    // An input method that answers late: the player's wait for its answer
    // runs out and the press comes through; the input method then commits,
    // and the repeats it lets through come after.
    desk.im->Answers(false);
    desk.Xdotool("keydown Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    desk.im->Answers(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    desk.Xdotool("keyup Return");
    ASSERT_TRUE(compose("umi")) << "the late answered Enter or its repeats reached the dialog: " << c.kept(desk)
                              << desk.player->Stderr();
    // A tap of Escape drops this one; a fresh Enter takes the name.
    desk.Xdotool("key Escape");
    ASSERT_TRUE(q4test::WaitUntil([&] { return !composing(); }, 20000));
    desk.Xdotool("key Return");
    EXPECT_TRUE(q4test::WaitUntil([&] { return !desk.DialogShown(&dx, &dy); }, 20000));
    c.leave(desk);
    EXPECT_TRUE(q4test::WaitUntil([&] { return c.kept(desk) == c.want; }, 20000)) << c.kept(desk);
  }
}
