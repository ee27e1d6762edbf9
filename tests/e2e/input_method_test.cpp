// The game on a Japanese desktop whose input method (ibus with anthy) is
// left in hiragana mode, on a display of the test's own with a session bus
// of its own, keys sent by the display server as a person holds them. The
// game's keys never go into a composition: after a letter, F1 still opens
// the save dialog and Escape still closes the game. In the dialog's name
// field the input method takes the keys: a composition of 15 kana is shown
// whole at the caret, the candidate list opens there, and the Enter that
// commits it leaves the dialog open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "dialog_input.h"
#include "own_display.h"
#include "platform/dialog.h"
#include "player_process.h"
#include "test_util.h"
#include "x_desktop.h"

namespace fs = std::filesystem;

namespace {

// The input method of the test's own: a session bus, ibus-daemon with its
// configuration (anthy starting in hiragana mode) and its address under a
// configuration folder of the test's own, which the player is given.
class InputMethod {
 public:
  InputMethod(const std::string& display, const fs::path& home) : display_(display), home_(home) {
    config_ = home / "config";
    fs::create_directories(config_ / "glib-2.0" / "settings");
    // The engine's settings, read through GLib's key-file backend: hiragana (0).
    q4test::WriteFile(config_ / "glib-2.0" / "settings" / "keyfile",
                      "[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n");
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
  ~InputMethod() {
    for (pid_t pid : {panelPid_, ibusPid_, dbusPid_}) {
      if (pid <= 0) continue;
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

void Xdotool(const std::string& display, const std::string& what) { q4test::XdotoolOn(display, what); }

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

}  // namespace

TEST(e2e_InputMethod, TheGamesKeysNeverGoIntoAComposition) {
  for (const char* program : {"ibus-daemon", "dbus-daemon", "xdotool", "openbox", "xwd", "convert"})
    if (!Have(program)) GTEST_SKIP() << "no " << program << " (scripts/deps installs it)";
  if (!fs::exists("/usr/libexec/ibus-engine-anthy")) GTEST_SKIP() << "no ibus-anthy (scripts/deps installs it)";
  q4test::OwnDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
  q4test::TempDir home, game, runtime;
  const q4test::ChildCommand openbox("openbox", {"openbox", "--sm-disable"}, home.path().string(),
                                     {{"DISPLAY", display.name()}}, {});
  const pid_t manager = openbox.Start();
  InputMethod im(display.name(), home.path());
  ASSERT_TRUE(im.ready()) << "ibus with anthy did not come up: " << q4test::ReadFile(home.path() / "ibus" / "stderr.txt");

  q4test::MakeDemoFolder(game.path(), 1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
  std::map<std::string, std::string> env = im.Env();
  env.erase("PATH");
  env.erase("GSETTINGS_BACKEND");
  env["SDL_VIDEODRIVER"] = "x11";
  env["QUORVEL4_DIGEST"] = "1";  // the sounds played, in the trace
  q4test::Player p(game.path(), runtime.path().string(), env, false, "data\\stg4\\w01-1.stg4_001");
  const std::string focused = std::to_string(p.pid()) + "\n" + q4test::U8(u8"Quorvel4 デモ") + "\n";
  ASSERT_TRUE(q4test::WaitUntil(
      [&] {
        return q4test::CommandOutput("DISPLAY=" + display.name() +
                                     " xdotool getwindowfocus getwindowpid getwindowname 2>/dev/null") == focused;
      },
      30000));
  // The game plays `frames` more frames.
  auto plays = [&](size_t frames) {
    const size_t now = q4test::DigestLines(p.Trace()).size();
    return q4test::WaitUntil([&] { return q4test::DigestLines(p.Trace()).size() >= now + frames; }, 30000);
  };
  const fs::path shot = home.path() / "shot.png";
  int dx = 0, dy = 0;
  auto dialogShown = [&] { return FindDialog(Screenshot(display.name(), shot), &dx, &dy); };
  // A letter, as a player tries the keys: in kana mode it would begin a
  // composition, and the keys after it would go there too.
  auto letter = [&] {
    Xdotool(display.name(), "keydown s");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Xdotool(display.name(), "keyup s");
  };
  ASSERT_TRUE(plays(30)) << p.Trace();
  letter();
  // F1, held until the save dialog shows: the game read it.
  Xdotool(display.name(), "keydown F1");
  const bool shown = q4test::WaitUntil(dialogShown, 20000);
  Xdotool(display.name(), "keyup F1");
  ASSERT_TRUE(shown) << "F1 after a letter did not reach the game" << p.Stderr();

  // In the dialog's name field the input method's composition of 15 kana,
  // whole: its underline starts in the field, at the caret, and is as long
  // as the text. The field: (90, 204) - (409, 223) in the dialog's client
  // area, which lies inside a frame of 2 and under a caption of 20.
  const std::string kana = "にほんごにゅうりょくてすとです";
  const int width = os::LayOutStaticText(kana, 10000).width;
  const int left = dx + 2 + 90, top = dy + 22 + 204, right = dx + 2 + 409, bottom = dy + 22 + 223;
  Xdotool(display.name(), "type --delay 40 nihongonyuuryokutesutodesu");
  int underline = 0;
  q4test::WaitUntil(
      [&] {
        underline = UnderlineFrom(Screenshot(display.name(), shot), left, right, top, bottom + 2);
        return underline >= width;
      },
      20000);
  EXPECT_GE(underline, width) << "the composition is not shown whole";
  // The candidate list opens at the composition, in the field.
  int px = -1, py = -1;
  EXPECT_TRUE(q4test::WaitUntil(
      [&] { return im.LastPlace(&px, &py) && px >= left && px < right && py >= top && py < bottom; }, 10000))
      << "the candidate list opens at " << px << ", " << py << ", not in the field at " << left << ", " << top;
  // Enter commits it and leaves the dialog open; Escape then cancels it.
  Xdotool(display.name(), "key Return");
  EXPECT_TRUE(q4test::WaitUntil(
      [&] { return UnderlineFrom(Screenshot(display.name(), shot), left, right, top, bottom + 2) < 20; }, 20000));
  EXPECT_TRUE(dialogShown()) << "the commit's Enter pressed the dialog's button";
  Xdotool(display.name(), "key Escape");
  EXPECT_TRUE(q4test::WaitUntil([&] { return !dialogShown(); }, 20000));

  // The game's again: a letter, then Escape closes the game.
  ASSERT_TRUE(plays(10)) << "the game did not go on";
  letter();
  Xdotool(display.name(), "key Escape");
  const int status = p.Wait(30000);
  EXPECT_TRUE(q4test::ExitedWith(status, 0)) << "Escape after a letter did not close the game\n" << p.Stderr();
  q4test::KillChild(manager);
}
