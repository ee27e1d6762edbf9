// A start where no window can be seen by a person: no display at all, a
// display that names no server, one that stops in the middle of the
// connection's start, or a server that goes away while the program starts
// (before its window, during its first boxes, while it reads). With no video
// driver asked for, the program never runs on an invisible one: it ends by
// itself, with status 1 and a log that says why, and nothing waits for an
// answer nobody can give. A working display that answers late is no such
// display: it is waited for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "display_link.h"
#include "own_display.h"
#include "player_process.h"
#include "test_util.h"

// Last: its macros (None, Status) would rename what the headers above name.
#include <X11/Xlib.h>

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

// Another copy of the player, headless, in the game folder `folder` of its
// own and in the runtime folder of the copies started in `dir`, so that a
// copy started there is asked about it first; run to its first frame. Its
// process number, or -1 when it did not get there.
pid_t StartRunningCopy(const fs::path& folder, const fs::path& dir) {
  q4test::MakeDemoFolder(folder, 1);
  fs::copy(folder / "default", folder / "data", fs::copy_options::recursive);
  const q4test::ChildCommand copy(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, folder.string(),
                                  {{"SDL_VIDEODRIVER", "dummy"},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                   {"QUORVEL4_TRACE", "1"}},
                                  {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT"});
  const pid_t pid = copy.Start();
  if (q4test::WaitUntil([&] { return Read(folder, "DU_Vadi.txt").find("GameLoop first frame") != std::string::npos; },
                        30000))
    return pid;
  q4test::KillChild(pid);
  return -1;
}

// A display server on the loopback that takes connections and stops in the
// middle of the connection's start, as a forwarded display does whose link
// stalls or has nothing behind it: it listens on TCP port 6000 + the display
// number it took, counts what it accepted, and stops by itself after
// `lifeMs` at the latest.
class StalledDisplay {
 public:
  enum class Stall {
    kSilent,    // never a byte
    kHeadOnly,  // the eight bytes of the head of a reply that accepts the connection, then nothing
    kHangsUp,   // nothing, and the connection closed `hangUpMs` after it was taken
  };
  // The length that the head announces for the rest of its reply, in four-byte units.
  static constexpr int kAnnouncedUnits = 100;

  StalledDisplay(Stall stall, int lifeMs, int hangUpMs = 0) {
    // A number with no local server, so that ":N" leads here too.
    fd_ = q4test::ListenAsDisplay(&number_, [](int n) { return !HasLocalSocket(n); });
    if (fd_ < 0) return;
    thread_ = std::thread([this, stall, lifeMs, hangUpMs] {
      struct Taken {
        int fd;
        std::chrono::steady_clock::time_point at;
        size_t read = 0;  // of the connection's first request
        bool headSent = false;
      };
      std::vector<Taken> held;
      const auto now = [] { return std::chrono::steady_clock::now(); };
      const auto end = now() + std::chrono::milliseconds(lifeMs);
      while (!stop_.load() && now() < end) {
        std::vector<pollfd> p{{fd_, POLLIN, 0}};
        for (const Taken& t : held) p.push_back({t.fd, short(t.fd < 0 ? 0 : POLLIN), 0});
        (void)::poll(p.data(), p.size(), 20);
        if (p[0].revents & POLLIN) {
          const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) {
            held.push_back({c, now()});
            accepted_.fetch_add(1);
          }
        }
        for (size_t i = 0; i + 1 < p.size() && i < held.size(); ++i) {
          Taken& t = held[i];
          if (t.fd < 0) continue;
          if (p[i + 1].revents & POLLIN) {
            char request[256];
            const ssize_t n = ::recv(t.fd, request, sizeof request, MSG_DONTWAIT);
            if (n > 0) t.read += size_t(n);
          }
          // The head, once the request's first twelve bytes came: success,
          // protocol 11.0, the rest's length, all in the little-endian order
          // the program asks for.
          if (stall == Stall::kHeadOnly && !t.headSent && t.read >= 12) {
            const unsigned char head[8] = {1, 0, 11, 0, 0, 0, kAnnouncedUnits, 0};
            t.headSent = ::send(t.fd, head, sizeof head, MSG_NOSIGNAL) == sizeof head;
          }
          if (stall == Stall::kHangsUp && now() - t.at >= std::chrono::milliseconds(hangUpMs)) {
            ::close(t.fd);
            t.fd = -1;
          }
        }
      }
      for (const Taken& t : held)
        if (t.fd >= 0) ::close(t.fd);
    });
  }
  ~StalledDisplay() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // "127.0.0.1:N", or empty when no port could be had.
  std::string name() const { return fd_ < 0 ? "" : "127.0.0.1:" + std::to_string(number_); }
  // ":N": the local display of that number, whose socket is not there, so
  // that the display library goes on to this machine's TCP port.
  std::string localName() const { return fd_ < 0 ? "" : ":" + std::to_string(number_); }
  int accepted() const { return accepted_.load(); }

 private:
  // Whether an X server of display `n` listens on this machine's socket, by
  // its file or its abstract name.
  static bool HasLocalSocket(int n) {
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(file)) return true;
    const std::string sockets = q4test::ReadFile("/proc/net/unix");
    for (size_t at = sockets.find("@" + file); at != std::string::npos; at = sockets.find("@" + file, at + 1)) {
      const size_t end = at + 1 + file.size();
      if (end >= sockets.size() || sockets[end] == '\n' || sockets[end] == ' ') return true;
    }
    return false;
  }

  int fd_ = -1, number_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A window manager too busy to answer: it takes the program's requests to
// show a window and grants none, so that the program waits for the server's
// word that its window is shown for as long as the test likes. A place or a
// size asked for is granted.
class WindowManagerThatHoldsMaps {
 public:
  explicit WindowManagerThatHoldsMaps(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureRedirectMask);
    XSync(x_, False);
  }
  // Leaves before the server goes: what it held stays unshown.
  ~WindowManagerThatHoldsMaps() {
    if (x_) XCloseDisplay(x_);
  }
  bool runs() const { return x_ != nullptr; }
  // True once a window asked to be shown, within `ms`.
  bool WaitForAWindowToShow(int ms) {
    return q4test::WaitUntil(
        [&] {
          while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type == MapRequest) return true;
            if (e.type == ConfigureRequest) {
              const XConfigureRequestEvent& r = e.xconfigurerequest;
              XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
              XConfigureWindow(x_, r.window, unsigned(r.value_mask), &changes);
            }
          }
          return false;
        },
        ms);
  }

 private:
  Display* x_;
};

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
      ASSERT_GT(first = StartRunningCopy(other.path(), dir.path()), 0);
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
// library made, nor one made without the ordered end because the window
// thread was held in the display library. The first start's question and
// the start-up dialog show the window they are drawn in: the server goes
// away while the program waits for its word that the window is shown (held
// back by a window manager).
TEST(e2e_NoDisplay, TheDisplayLostDuringStartUpEndsAsALostDisplay) {
  struct Case {
    const char* name;
    bool data;              // data\ made beforehand
    bool running;           // another copy runs (headless), so the one-copy question comes first
    std::string slow;       // QUORVEL4_SLOW_READ
    std::string waitFor;    // on the error output, before the server stops (empty: after `afterMs`)
    int afterMs;
    bool lostLine;          // the lost display's line (else the window's failure or that line)
    bool dialog = false;    // System.ini asks for the start-up dialog
    bool heldShown = false;  // the server stops once the window asked to be shown, held back
  };
  const Case cases[] = {
      {"the one-copy question, before the window", true, true, "", U8(u8"[message box] 二重起動: "), 0, true},
      {"the first start's question", false, false, "", U8(u8"[message box] デフォルトデータ作成の確認: "), 0, true},
      {"a slow read of the database, the window not shown", true, false, "50:data/database",
       "[file] read data/database/AnimeSet.dat\n", 0, true},
      {"at 0.2 s", true, false, "", "", 200, false},
      {"at 0.7 s", true, false, "", "", 700, false},
      {"at 1.2 s", true, false, "", "", 1200, false},
      {"the first start's question, its window being shown", false, false, "", "", 0, true, false, true},
      {"the start-up dialog, its window being shown", true, false, "", "", 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto display = std::make_unique<q4test::OwnDisplay>();
    if (display->name().empty()) GTEST_SKIP() << "no Xvfb";
    std::unique_ptr<WindowManagerThatHoldsMaps> manager;
    if (c.heldShown) {
      manager = std::make_unique<WindowManagerThatHoldsMaps>(display->name());
      ASSERT_TRUE(manager->runs());
    }
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    if (c.data) fs::copy(dir.path() / "default", dir.path() / "data", fs::copy_options::recursive);
    if (c.dialog) q4test::WriteFile(dir.path() / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
    // Another copy, headless, in a game folder of its own and the same
    // runtime folder: the one-copy question comes first.
    q4test::TempDir other;
    pid_t first = -1;
    if (c.running) {
      ASSERT_GT(first = StartRunningCopy(other.path(), dir.path()), 0);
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
    } else if (c.heldShown) {
      EXPECT_TRUE(manager->WaitForAWindowToShow(30000)) << Read(dir.path(), "stderr.txt");
      manager.reset();  // the window is left unshown
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    }
    const auto stopped = std::chrono::steady_clock::now();
    display.reset();  // the server stops
    const int status = q4test::WaitForChild(pid, 10000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count();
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
    const std::string trace = Read(dir.path(), "DU_Vadi.txt");
    EXPECT_EQ(trace.find("the end did not come"), std::string::npos) << trace << "after " << took << " ms";
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

// A display whose server takes the connection and stops in the middle of the
// connection's start: it never sends a byte, or sends the head of an answer
// that accepts the connection and then nothing, or closes the connection a
// while later (a forwarded display whose link stalls, or with nothing behind
// it). The answer is waited for while it comes, whole: the start fails once
// the server was silent for 15 s, or as soon as it hangs up, as with no
// display: status 1, the reason on the error output and in the log. A close
// signal while it waits is a close: status 0, no failure. Either way the
// one-copy lock is given back, so that the next start is not asked about a
// copy nobody sees. A display named by its number alone (":N") whose local
// socket is not there is asked where the display library goes on to by
// itself, this machine's TCP port 6000 + N (an ssh forward there, a
// listener of another program's): it was not asked before, and the library
// waited there for ever.
TEST(e2e_NoDisplay, ADisplayThatStopsInTheConnectionsStartIsAFailedStart) {
  using Stall = StalledDisplay::Stall;
  constexpr int kHangUpMs = 3000;
  const std::string silent = "the display does not answer (DISPLAY=%): ";
  struct Case {
    const char* name;
    Stall stall;
    int signal;       // sent once the connection was taken (0: none)
    std::string why;  // the failure, % standing for the display (empty: a close)
    int withinMs;     // from the connection taken (or from the signal) to the end
    bool local = false;  // DISPLAY=:N, with no local socket: the library goes on to TCP port 6000 + N
    int silenceMs = 0;   // the bound, given by the test switch (0: the program's own)
  };
  const Case cases[] = {
      {"DISPLAY=:N, its TCP port silent", Stall::kSilent, 0, silent + "no answer in 2 seconds", 2000 + 4000, true, 2000},
      {"DISPLAY=:N, its TCP port silent, SIGTERM", Stall::kSilent, SIGTERM, "", 1500, true},
      {"never a byte, left to wait", Stall::kSilent, 0, silent + "no answer in 15 seconds", 25000},
      {"the head only, left to wait", Stall::kHeadOnly, 0,
       silent + "its answer stopped after 8 of 408 bytes (nothing more in 15 seconds)", 25000},
      {"hangs up after 3 s", Stall::kHangsUp, 0, "the display closed the connection before it answered (DISPLAY=%)",
       kHangUpMs + 3000},
      {"never a byte, SIGTERM", Stall::kSilent, SIGTERM, "", 1500},
      {"the head only, SIGTERM", Stall::kHeadOnly, SIGTERM, "", 1500},
      {"the head only, SIGINT", Stall::kHeadOnly, SIGINT, "", 1500},
      {"the head only, SIGHUP", Stall::kHeadOnly, SIGHUP, "", 1500},
      {"hangs up after 3 s, SIGHUP before", Stall::kHangsUp, SIGHUP, "", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer runs a signal's handler only once the thread the signal
    // fell on comes to a call it watches, which a thread of the libraries may
    // not do for seconds: the close would be seen late for a reason of the
    // sanitizer's own. The plain and the address-sanitizer runs time it.
    if (c.signal) continue;
#endif
    StalledDisplay display(c.stall, 120000, kHangUpMs);
    if (display.name().empty()) GTEST_SKIP() << "no loopback port for a display";
    const std::string name = c.local ? display.localName() : display.name();
    std::string why = c.why;
    if (const size_t at = why.find('%'); at != std::string::npos) why.replace(at, 1, name);
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    fs::copy(dir.path() / "default", dir.path() / "data", fs::copy_options::recursive);
    for (int run : {1, 2}) {
      SCOPED_TRACE(run == 1 ? "first start" : "a start right after");
      const int before = display.accepted();
      std::map<std::string, std::string> env;
      if (c.silenceMs) env["QUORVEL4_DISPLAY_SILENCE_MS"] = std::to_string(c.silenceMs);
      const pid_t pid = StartSeen(dir.path(), name, env);
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(q4test::WaitUntil([&] { return display.accepted() > before; }, 30000)) << "never asked";
      const auto from = std::chrono::steady_clock::now();
      if (c.signal) ::kill(pid, c.signal);
      int status = q4test::WaitForChild(pid, 40000);
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
      if (status == -1) q4test::KillChild(pid);
      const std::string err = Read(dir.path(), "stderr.txt"), log = Read(dir.path(), "Report_Game.txt");
      EXPECT_LT(took, c.withinMs);
      if (why.empty()) {
        ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << err;
        EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
        EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
        EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
        EXPECT_EQ(log.find("異常終了"), std::string::npos) << log;
      } else {
        ASSERT_TRUE(ExitedWith(status, 1)) << status << "\n" << err;
        EXPECT_NE(err.find("quorvel4: the window cannot be made; the program ends: " + why + "\n"), std::string::npos)
            << err;
        EXPECT_NE(log.find(kNoWindowLine + why + "\r\n"), std::string::npos) << log;
      }
      // One connection: the library is handed only a display that answered.
      EXPECT_EQ(display.accepted(), before + 1);
      EXPECT_EQ(err.find(U8(u8"既に起動しています")), std::string::npos) << err;
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
  }
}

// A display that answers the program's own ask and then stalls for the
// display library's own connections, as a forwarded display whose link stops
// or an X server that freezes: from the connection's start, after the
// server's answer to it, or once the program asks for its window. The start
// fails as when the display does not answer at all: status 1, the reason on
// the error output and in the log, once the library heard nothing for the
// bound (2 s here, by the test switch). A close signal while the library
// waits ends the program within seconds as a close, status 0, the log's last
// line saying so. Before, the library waited for ever, deaf to every signal.
// A close that the library's failed start follows (its link broken just
// after the signal) is a close too, with no failure told: before, it was told
// as a display that cannot be opened, status 1. A link that breaks as the
// window is asked for is a display lost: its one reason, status 1.
TEST(e2e_NoDisplay, ADisplayThatStallsAfterTheProgramsAskIsAFailedStart) {
  using Mode = q4test::DisplayLink::Mode;
  constexpr int kBoundMs = 2000;
  struct Case {
    const char* name;
    Mode mode;
    int signal;  // sent once the library's connection stalled (0: none)
    // The link broken 800 ms after the stall and the signal (before the
    // wait has held the end for 2 s): the library's connect or its request
    // fails then.
    bool hangUp = false;
  };
  const Case cases[] = {
      {"stalled at the library's start", Mode::kStallAtStart, 0},
      {"stalled after the server's answer", Mode::kStallAfterStart, 0},
      {"stalled as the window is asked for", Mode::kStallAtWindow, 0},
      {"stalled at the library's start, SIGTERM", Mode::kStallAtStart, SIGTERM},
      {"stalled after the server's answer, SIGINT", Mode::kStallAfterStart, SIGINT},
      {"stalled as the window is asked for, SIGHUP", Mode::kStallAtWindow, SIGHUP},
      {"stalled at the library's start, SIGTERM, then the link broken", Mode::kStallAtStart, SIGTERM, true},
      {"stalled as the window is asked for, then the link broken", Mode::kStallAtWindow, 0, true},
  };
  q4test::OwnDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
  // The runs go side by side: each mostly waits on its link.
  struct Run {
    const Case* c;
    std::unique_ptr<q4test::DisplayLink> link;
    std::unique_ptr<q4test::TempDir> dir;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point from{};
    bool waiting = true;  // for the stall (and the signal)
    int status = -1;
    long long tookMs = 0;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
#if defined(__SANITIZE_THREAD__)
    // As above: the sanitizer hears a signal late.
    if (c.signal) continue;
#endif
    Run run{&c, std::make_unique<q4test::DisplayLink>(server.name(), c.mode), std::make_unique<q4test::TempDir>()};
    ASSERT_FALSE(run.link->name().empty()) << "no loopback port for a display";
    q4test::MakeDemoFolder(run.dir->path(), 1);
    fs::copy(run.dir->path() / "default", run.dir->path() / "data", fs::copy_options::recursive);
    runs.push_back(std::move(run));
  }
  // Every folder made first, then every program started at once: a folder
  // made while an earlier program already waits on its stalled link (slow
  // under the sanitizers on a busy machine) held back that program's signal
  // until its own bound of 15 s had passed.
  for (Run& run : runs) {
    // A close comes long before the program's own bound (15 s).
    std::map<std::string, std::string> env;
    if (!run.c->signal) env["QUORVEL4_DISPLAY_SILENCE_MS"] = std::to_string(kBoundMs);
    run.pid = StartSeen(run.dir->path(), run.link->name(), env);
    ASSERT_GT(run.pid, 0);
  }
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto ended = now() + std::chrono::seconds(60);
  size_t left = runs.size();
  while (left > 0 && now() < ended) {
    for (Run& run : runs) {
      if (run.status != -1) continue;
      if (run.waiting && run.link->stalled() > 0) {
        run.waiting = false;
        run.from = now();
        if (run.c->signal) ::kill(run.pid, run.c->signal);
      }
      if (run.c->hangUp && !run.waiting && now() - run.from >= std::chrono::milliseconds(800)) run.link->HangUp();
      int status = 0;
      if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
        run.status = status;
        run.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(now() - run.from).count();
        --left;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // None left behind, whichever check below fails first.
  for (Run& run : runs)
    if (run.status == -1) q4test::KillChild(run.pid);
  for (Run& run : runs) {
    SCOPED_TRACE(run.c->name);
    const fs::path& dir = run.dir->path();
    const std::string err = Read(dir, "stderr.txt"), log = Read(dir, "Report_Game.txt");
    EXPECT_FALSE(run.waiting) << "the library's connection never stalled\n" << err;
    // The program's ask was answered in full; the library's connections
    // came after it.
    EXPECT_GE(run.link->connections(), 2);
    if (run.c->hangUp && !run.c->signal) {
      // The display lost as the window was made (the library ends on its
      // broken connection): the loss, told once.
      ASSERT_TRUE(ExitedWith(run.status, 1)) << run.status << "\n" << err;
      EXPECT_LT(run.tookMs, kBoundMs + 6000);
      EXPECT_TRUE(log.ends_with(kLostLine)) << log << err;
      EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
      EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
      EXPECT_EQ(err.find("no display can be opened"), std::string::npos) << err;
    } else if (run.c->hangUp) {
      // Ended in order on the close, before the watch's bound of 2 s.
      ASSERT_TRUE(ExitedWith(run.status, 0)) << run.status << "\n" << err;
      EXPECT_LT(run.tookMs, 8000);
      EXPECT_EQ(log.find("without its ordered end"), std::string::npos) << log;
      EXPECT_NE(Read(dir, "DU_Vadi.txt").find("closed before the window was made"), std::string::npos);
      EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
      EXPECT_EQ(log.find("異常終了"), std::string::npos) << log;
      EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
    } else if (run.c->signal) {
      ASSERT_TRUE(ExitedWith(run.status, 0)) << run.status << "\n" << err;
      EXPECT_LT(run.tookMs, 8000);
      const std::string line = std::string("終了 : ") + (run.c->signal == SIGTERM ? "SIGTERM"
                                                        : run.c->signal == SIGINT ? "SIGINT"
                                                                                  : "SIGHUP") +
                               " ( the display does not answer : the program ends without its ordered end )\r\n";
      EXPECT_TRUE(log.ends_with(line)) << log;
      EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
      EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
    } else {
      ASSERT_TRUE(ExitedWith(run.status, 1)) << run.status << "\n" << err;
      EXPECT_LT(run.tookMs, kBoundMs + 6000);
      const std::string why = "the display does not answer (DISPLAY=" + run.link->name() +
                              "): the display library's connection heard nothing in 2 seconds";
      EXPECT_NE(err.find("quorvel4: the window cannot be made; the program ends: " + why + "\n"), std::string::npos)
          << err;
      EXPECT_TRUE(log.ends_with(kNoWindowLine + why + "\r\n")) << log;
    }
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

// A working display whose answers come slowly, a piece at a time with
// pauses shorter than the bound (here 2 s by the test switch) though longer
// in all, as over a slow forwarded link: the program's own ask and the
// display library's connections wait while the answer keeps coming, and the
// game runs on it. A bound counted from the start of the answer instead of
// from its last byte fails this start.
TEST(e2e_NoDisplay, ADisplayWhoseAnswerComesSlowlyIsTaken) {
  q4test::OwnDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
  // Each connection's answer in 5 pieces 600 ms apart: 2.4 s of waiting,
  // more than the bound, each pause well within it.
  q4test::DisplayLink link(server.name(), q4test::DisplayLink::Mode::kSlowAnswer, 5, 600);
  ASSERT_FALSE(link.name().empty()) << "no loopback port for a display";
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 1);
  fs::copy(dir.path() / "default", dir.path() / "data", fs::copy_options::recursive);
  const pid_t pid = StartSeen(dir.path(), link.name(), {{"QUORVEL4_DISPLAY_SILENCE_MS", "2000"}});
  ASSERT_GT(pid, 0);
  int status = -1;
  EXPECT_TRUE(q4test::WaitUntil(
      [&] {
        return Read(dir.path(), "DU_Vadi.txt").find("GameLoop first frame") != std::string::npos ||
               (status = q4test::WaitForChild(pid, 0)) != -1;
      },
      60000))
      << Read(dir.path(), "stderr.txt");
  if (status == -1) {
    ::kill(pid, SIGTERM);
    status = q4test::WaitForChild(pid, 10000);
  }
  if (status == -1) q4test::KillChild(pid);
  const std::string err = Read(dir.path(), "stderr.txt"), log = Read(dir.path(), "Report_Game.txt");
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << err;
  // The program's ask and the library's two connections.
  EXPECT_GE(link.connections(), 3);
  EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
  EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
  EXPECT_EQ(log.find("異常終了"), std::string::npos) << log;
  EXPECT_EQ(log.find("without its ordered end"), std::string::npos) << log;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// A working display that answers late, as a server that has just started or
// one on a loaded machine does (here stopped for 6 s as the program starts,
// then let go on): it is waited for, and the game runs on it. A close signal
// while the program waits for it is a close: status 0, no failure, and the
// next start finds no copy running.
TEST(e2e_NoDisplay, AWorkingDisplayThatAnswersLateIsTaken) {
  const std::pair<const char*, int> cases[] = {
      {"let go on after 6 s", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& [name, signal] : cases) {
    SCOPED_TRACE(name);
#if defined(__SANITIZE_THREAD__)
    if (signal) continue;  // as above: the sanitizer hears a signal late
#endif
    q4test::OwnDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    const q4test::GoesOnAtTheEnd goesOn{display.pid()};
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    fs::copy(dir.path() / "default", dir.path() / "data", fs::copy_options::recursive);
    for (int run : {1, 2}) {
      SCOPED_TRACE(run == 1 ? "first start" : "a start right after");
      fs::remove(dir.path() / "Report_Game.txt");  // the last start's
      ::kill(display.pid(), SIGSTOP);
      const pid_t pid = StartSeen(dir.path(), display.name());
      ASSERT_GT(pid, 0);
      // The machine report is the log's last line before the window is made.
      EXPECT_TRUE(q4test::WaitUntil([&] { return Read(dir.path(), "Report_Game.txt").find("HD Free") != std::string::npos; },
                                    30000));
      if (signal) {
        ::kill(pid, signal);
      } else {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        ::kill(display.pid(), SIGCONT);
        EXPECT_TRUE(q4test::WaitUntil(
            [&] { return Read(dir.path(), "DU_Vadi.txt").find("GameLoop first frame") != std::string::npos; }, 60000))
            << Read(dir.path(), "stderr.txt");
        ::kill(pid, SIGTERM);
      }
      const int status = q4test::WaitForChild(pid, 10000);
      ::kill(display.pid(), SIGCONT);
      if (status == -1) q4test::KillChild(pid);
      const std::string err = Read(dir.path(), "stderr.txt"), log = Read(dir.path(), "Report_Game.txt");
      ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << err;
      EXPECT_EQ(err.find("the window cannot be made"), std::string::npos) << err;
      EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
      EXPECT_EQ(log.find(kNoWindowLine), std::string::npos) << log;
      EXPECT_EQ(log.find("異常終了"), std::string::npos) << log;
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
  }
}
