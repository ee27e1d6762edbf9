// The game's keys under the keyboard layouts its players use, on a display of
// the test's own whose layout is set as a person sets theirs (setxkbmap), the
// keys held through the display server as a person holds them: the key
// labelled Z is the game's Z, wherever the layout puts it; where the layout
// gives no Latin letter, the key at the US Z's place is.
#include <gtest/gtest.h>
#include <signal.h>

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

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::Player;

// xdotool on `display`: `what` (a key held, let go ...).
void Xdotool(const std::string& display, const std::string& what) {
  EXPECT_EQ(std::system(("DISPLAY=" + display + " xdotool " + what + " >/dev/null 2>&1").c_str()), 0) << what;
}

// The window that has the focus on `display`: "<process id>\n<name>\n".
std::string Focused(const std::string& display) {
  return q4test::CommandOutput("DISPLAY=" + display + " xdotool getwindowfocus getwindowpid getwindowname 2>/dev/null");
}

// How many times the trace holds `line` as a whole line.
size_t Lines(const std::string& trace, const std::string& line) {
  size_t n = 0;
  for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) {
    const size_t end = at + line.size();
    n += (at == 0 || trace[at - 1] == '\n') && (end == trace.size() || trace[end] == '\r' || trace[end] == '\n');
  }
  return n;
}

// The title's sounds: a choice made (Z), a choice taken back (X).
const std::string kDecideSound = "Sound 1", kCancelSound = "Sound 2";

}  // namespace

// Each layout on a display of its own, with openbox giving the game's window
// the focus. On the title, the layout's Z held chooses the first item (the
// list of story slots comes); there the key at the other place held, and X
// with it, takes the choice back: the other key chose nothing (it would have
// started a story, where X takes nothing back). Each row: the layout, the
// keysyms of its Z and X keys and of the key at the other's place (xdotool
// finds the key that gives each).
TEST(e2e_Keyboard, TheKeyLabelledZIsTheGamesZUnderEachLayout) {
  if (std::system("command -v xdotool >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
                  "command -v setxkbmap >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xdotool, openbox or setxkbmap (scripts/deps installs them)";
  struct Case {
    const char* layout;
    const char* z;      // the key the game must take for Z
    const char* x;      // and for X
    const char* other;  // a key it must not take for Z: the one at the other place
  } const cases[] = {
      {"us", "z", "x", "y"},
      {"de", "z", "x", "y"},                                 // Z where a US keyboard has Y, Y where it has Z
      {"fr", "z", "x", "w"},                                 // Z where a US keyboard has W, W where it has Z
      {"ru", "Cyrillic_ya", "Cyrillic_che", "Cyrillic_en"},  // no Latin letters: the US Z's place, X's, Y's
      {"jp", "z", "x", "y"},
  };
  struct Run {
    q4test::OwnDisplay display;
    q4test::TempDir game, runtime, home;
    pid_t manager = -1;
    std::unique_ptr<Player> player;
  };
  std::vector<Run> runs(std::size(cases));
  const std::string title = q4test::U8(u8"Quorvel4 デモ");
  for (size_t i = 0; i < std::size(cases); ++i) {
    Run& r = runs[i];
    if (r.display.name().empty()) GTEST_SKIP() << "no Xvfb";
    const std::string on = "DISPLAY=" + r.display.name() + " ";
    ASSERT_EQ(std::system((on + "setxkbmap " + cases[i].layout + " >/dev/null 2>&1").c_str()), 0) << cases[i].layout;
    const q4test::ChildCommand openbox("openbox", {"openbox", "--sm-disable"}, r.home.path().string(),
                                       {{"DISPLAY", r.display.name()}}, {});
    r.manager = openbox.Start();
    q4test::MakeDemoFolder(r.game.path(), 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    fs::copy(r.game.path() / "default", r.game.path() / "data", fs::copy_options::recursive);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    Run& r = runs[i];
    r.player = std::make_unique<Player>(
        r.game.path(), r.runtime.path().string(),
        std::map<std::string, std::string>{
            {"DISPLAY", r.display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_DIGEST", "1"}},
        false);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Run& r = runs[i];
    SCOPED_TRACE(c.layout);
    const std::string d = r.display.name();
    Player& p = *r.player;
    const std::string focused = std::to_string(p.pid()) + "\n" + title + "\n";
    ASSERT_TRUE(q4test::WaitUntil([&] { return Focused(d) == focused; }, 60000)) << Focused(d) << p.Stderr();
    // Holds `key` until the trace holds `sound` `n` times, let go and held
    // again every 3 s: a press held while the title still fades in is taken
    // by no menu.
    auto holdUntil = [&](const std::string& key, const std::string& sound, size_t n) {
      for (int attempt = 0; attempt < 10; ++attempt) {
        Xdotool(d, "keydown " + key);
        const bool heard = q4test::WaitUntil([&] { return Lines(p.Trace(), sound) >= n; }, 3000);
        Xdotool(d, "keyup " + key);
        if (heard) return true;
      }
      return false;
    };
    // Z chooses: the slot list.
    EXPECT_TRUE(holdUntil(c.z, kDecideSound, 1)) << "the key labelled Z chose nothing\n" << p.Trace();
    // The other key held, and X with it: the choice is taken back, and the
    // other key chose nothing.
    Xdotool(d, std::string("keydown ") + c.other);
    EXPECT_TRUE(holdUntil(c.x, kCancelSound, 1)) << "X took nothing back\n" << p.Trace();
    Xdotool(d, std::string("keyup ") + c.other);
    EXPECT_EQ(Lines(p.Trace(), kDecideSound), 1u) << "the key at the other place chose\n" << p.Trace();
    ::kill(p.pid(), SIGTERM);
    const int status = p.Wait(30000);
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr();
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
    q4test::KillChild(r.manager);
  }
}
