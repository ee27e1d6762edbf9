// How the real program ends when its end comes in the middle of something:
// a close while a file is read (a slow disk, QUORVEL4_SLOW_READ), a game file
// that is a device, a pipe or larger than its kind, and a display that goes
// away under the window. Each ends by itself, in order, with a status and a
// log that agree, and never by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "datagram_endpoint.h"
#include "demo_player.h"
#include "display_link.h"
#include "own_display.h"
#include "player_process.h"
#include "test_util.h"
// Last: Xlib's names are macros.
#include "window_close.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::Key;
using q4test::Player;
using q4test::U8;

constexpr int kDecide = 90;

// From the title: "スタート", slot 1, and on the world map the first stage.
const std::string kIntoTheFirstStage = Key(40, kDecide) + "," + Key(60, kDecide) + "," + Key(300, kDecide);

// The line every failure that ends the game writes.
const std::string kEndLine = "異常終了 : ";

// The demo in a folder of its own (`d3d`: 1 Direct3D, 0 DirectDraw, in a
// window), with data\ made from default\ as a first start makes it.
void MakeDemoWithData(const fs::path& dir, int d3d = 0) {
  q4test::MakeDemoFolder(dir, d3d);
  fs::copy(dir / "default", dir / "data", fs::copy_options::recursive);
}

}  // namespace

// A close while a file is read from a slow disk: the read stops at its next
// piece and the program ends at once in order, as a close does: status 0, no
// box, no failure line, no thread given up on, the window's place kept. The
// close is a signal (SIGTERM), or the window's own close as a window manager
// sends it on a display (the close box, Alt+F4: WM_DELETE_WINDOW). Before the
// window exists (start-up reads the database) the close stops start-up
// between its steps: no window is ever shown.
TEST(e2e_Ends, ACloseWhileAFileIsReadStopsTheReadAndEndsInOrder) {
  enum How { kSignal, kWindowsClose };
  struct Case {
    const char* name;
    const char* slow;     // the slow files: QUORVEL4_SLOW_READ
    std::string script;   // what leads to the read
    const char* read;     // the read the close comes in ("[file] read <path>")
    int nth;              // which read of that file (the stage's head is checked first)
    bool windowShown;
    How how;
  };
  const std::string intoTheMap = Key(40, kDecide) + "," + Key(60, kDecide);
  const Case cases[] = {
      {"the title's picture", "50:bmp/Title.bmp", "", "bmp/Title.bmp", 1, true, kSignal},
      {"the world map's picture", "50:bmp/WorldMapChip.bmp", intoTheMap, "bmp/WorldMapChip.bmp", 1, true, kSignal},
      {"the first stage's file", "50:w01-1.stg4", kIntoTheFirstStage, "data/stg4/w01-1.stg4_001", 2, true, kSignal},
      {"the database, before the window", "50:data/database", "", "data/database/AnimeSet.dat", 1, false, kSignal},
      {"the world map's picture, closed by the window", "50:bmp/WorldMapChip.bmp", intoTheMap,
       "bmp/WorldMapChip.bmp", 1, true, kWindowsClose},
      {"the first stage's file, closed by the window", "50:w01-1.stg4", kIntoTheFirstStage,
       "data/stg4/w01-1.stg4_001", 2, true, kWindowsClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<q4test::OwnDisplay> display;
    std::map<std::string, std::string> env{{"QUORVEL4_INJECT", c.script}, {"QUORVEL4_SLOW_READ", c.slow}};
    if (c.how == kWindowsClose) {
      display = std::make_unique<q4test::OwnDisplay>();
      if (display->name().empty()) GTEST_SKIP() << "no Xvfb";
      env["DISPLAY"] = display->name();
      env["SDL_VIDEODRIVER"] = "x11";
    }
    q4test::TempDir dir;
    MakeDemoWithData(dir.path());
    Player p(dir.path(), (dir.path() / "run").string(), env, false);
    const std::string reading = std::string("[file] read ") + c.read + "\n";
    const auto reads = [&] {
      const std::string err = p.Stderr();
      int n = 0;
      for (size_t at = err.find(reading); at != std::string::npos; at = err.find(reading, at + 1)) ++n;
      return n;
    };
    ASSERT_TRUE(q4test::WaitUntil([&] { return reads() >= c.nth; }, 60000)) << p.Stderr();
    if (c.how == kSignal) ::kill(p.pid(), SIGTERM);
    else ASSERT_TRUE(q4test::SendWindowClose(display->name(), p.pid()));
    const int status = p.Wait(20000);
    const std::string trace = p.Trace(), log = p.Log(), err = p.Stderr();
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << err << trace;
    EXPECT_EQ(trace.find("Exit abandoned"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("without freeing"), std::string::npos) << trace;
    EXPECT_EQ(log.find(kEndLine), std::string::npos) << log;
    EXPECT_EQ(log.find("InitApp"), std::string::npos) << log;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
    EXPECT_EQ(trace.find("DDInit成功") != std::string::npos, c.windowShown) << trace;
    EXPECT_EQ(fs::exists(dir.path() / "user_data" / "Window.dat"), c.windowShown);
    if (c.windowShown) {
      // The read the close met stopped at its next piece.
      EXPECT_NE(err.find(std::string("[file] refused ") + c.read + "\n"), std::string::npos) << err;
      EXPECT_TRUE(q4test::InOrder(trace, {"WM_CLOSE 成功！", "thGame.Exit()", "WM_DESTROY"}));
    }
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

// A game file that is no file of its kind (a device that never ends, a pipe
// nobody writes, a file larger than any of its kind) is a failed read at
// once: the read failure's own message, naming the file, the log's line on
// why the file was refused, and the program's end as for any failed read.
TEST(e2e_Ends, AGameFileThatIsNoFileOfItsKindIsAFailedReadAtOnce) {
  struct Case {
    const char* name;
    const char* file;  // in the game folder
    enum Kind { kDevice, kPipe, kTooLarge } kind;
    std::string box;      // (UTF-8)
    std::string refused;  // the log's refusal (code page 932)
    std::string line;     // the log's line of the failure (code page 932)
  };
  const std::string tooLarge = std::to_string((uint64_t(64) << 20) + 1) + " bytes, at most " +
                               std::to_string(uint64_t(64) << 20);
  const Case cases[] = {
      {"the title's picture, a device", "bmp/Title.bmp", Case::kDevice,
       U8(u8"[message box] エラー: bmp\\Title.bmp の読み込みに失敗！ -> 1"),
       "file refused : bmp\\Title.bmp ( outside the game folder : /dev/zero )", kEndLine + "bmp\\Title.bmp の読み込みに失敗！"},
      {"the system data, a device", "data/System.dat", Case::kDevice,
       U8(u8"[message box] エラー: data\\System.dat の読み込みに失敗… -> 1"),
       // Reached by an absolute link: refused as outside the game folder.
       "file refused : data\\System.dat ( outside the game folder : /dev/zero )", "InitApp 9 : data\\System.dat失敗"},
      {"the system data, too large", "data/System.dat", Case::kTooLarge,
       U8(u8"[message box] エラー: data\\System.dat の読み込みに失敗… -> 1"),
       "file refused : data\\System.dat ( " + tooLarge + " )", "InitApp 9 : data\\System.dat失敗"},
      {"the first stage, a device", "data/stg4/w01-1.stg4_001", Case::kDevice,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！ -> 1"),
       // A device lies outside the game folder: the loader refuses it for that.
       "ステージファイル data\\stg4\\w01-1.stg4 の読み込みに失敗しました！\r\n"
       "ゲームフォルダの外にあるファイルは読み込みません（/dev/zero）。",
       kEndLine + "ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！"},
      {"the first stage, a pipe", "data/stg4/w01-1.stg4_001", Case::kPipe,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！ -> 1"),
       "file refused : data\\stg4\\w01-1.stg4_001 ( not a regular file )",
       kEndLine + "ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir dir;
    MakeDemoWithData(dir.path());
    const fs::path file = dir.path() / c.file;
    switch (c.kind) {
      case Case::kDevice:
        fs::remove(file);
        fs::create_symlink("/dev/zero", file);
        break;
      case Case::kPipe:
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        break;
      case Case::kTooLarge:
        fs::resize_file(file, (uint64_t(64) << 20) + 1);
        break;
    }
    const int status = q4test::RunDemoStage(dir.path(), kIntoTheFirstStage + ",#500:close", nullptr);
    const std::string err = q4test::ReadFile(dir.path() / "stderr.txt");
    const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
    EXPECT_TRUE(ExitedWith(status, 1)) << status << "\n" << err;
    EXPECT_NE(err.find(c.box + "\n"), std::string::npos) << err;
    if (!c.refused.empty()) {
      EXPECT_NE(log.find(c.refused + "\r\n"), std::string::npos) << log;
    }
    EXPECT_NE(log.find(c.line + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

// Memory runs out as a stage is read: the challenge's list is shown, the
// program's address space is then capped a little above what it holds (well
// below a thread's stack), and its first stage is chosen. The read finds no
// room for the thread that reads it: on both back-ends that is no memory, not
// a file that cannot be read; the game ends on it in order with its box and
// its line, and status 1, where it was told as an unreadable file and the
// list went on.
TEST(e2e_Ends, AStageReadThatRunsOutOfMemoryEndsTheGameOnIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  constexpr int kDown = 40;
  const std::string script = Key(30, kDown) + "," + Key(34, kDown) + "," + Key(40, kDecide) +
                             ",#80:snap:list," + Key(400, kDecide) + ",#800:close";
  for (int d3d : {1, 0}) {
    SCOPED_TRACE(d3d ? "Direct3D" : "DirectDraw");
    q4test::TempDir dir;
    MakeDemoWithData(dir.path(), d3d);
    const q4test::ChildCommand command(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, dir.path().string(),
                                       {{"SDL_VIDEODRIVER", "dummy"},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                                        {"QUORVEL4_TRACE", "1"},
                                        {"QUORVEL4_INJECT", script}},
                                       {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
    // A thread's stack as most systems give it (8 MiB), whatever this one's is.
    const pid_t pid = command.Start([] {
      rlimit stack{};
      if (::getrlimit(RLIMIT_STACK, &stack) != 0) return false;
      stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, rlim_t(8) << 20);
      return ::setrlimit(RLIMIT_STACK, &stack) == 0;
    });
    ASSERT_GT(pid, 0);
    struct Reap {
      pid_t pid;
      ~Reap() { q4test::KillChild(pid); }
    } reap{pid};
    ASSERT_TRUE(q4test::WaitUntil([&] { return fs::exists(dir.path() / "list.png"); }, 60000));
    long held = 0;  // kB
    {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) held = std::stol(line.substr(7));
    }
    ASSERT_GT(held, 0);
    rlimit capped{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, nullptr, &capped), 0);
    capped.rlim_cur = (rlim_t(held) << 10) + (rlim_t(2) << 20);
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &capped, nullptr), 0);
    const int status = q4test::WaitForChild(pid, 60000);
    if (status != -1) reap.pid = -1;
    const std::string err = q4test::ReadFile(dir.path() / "stderr.txt");
    const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
    const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
    EXPECT_TRUE(ExitedWith(status, 1)) << status << "\n" << err;
    // The stage was asked for and its head checked; its read is what failed.
    EXPECT_NE(err.find("[file] read data/stg4/c01-1.stg4_001\n"), std::string::npos) << err;
    EXPECT_EQ(trace.find("Out SetStage"), std::string::npos);
    size_t boxes = 0;
    for (size_t at = err.find("[message box]"); at != std::string::npos; at = err.find("[message box]", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << err;
    EXPECT_NE(err.find(U8(u8"[message box] エラー: メモリが不足しています！ -> 1\n")), std::string::npos) << err;
    EXPECT_NE(log.find(kEndLine + "メモリが不足しています！\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(kEndLine), log.rfind(kEndLine)) << log;
    EXPECT_TRUE(q4test::InOrder(trace, {"WM_CLOSE 成功！", "thGame.Exit()", "WM_DESTROY"}));
  }
}

// The address space capped from the start at sizes where start-up, the
// first frame or the story's first stage runs out of room (below about 130
// MB here): each run ends by itself, never on a signal, and a run that fails
// tells the lack of memory, whatever could not be made (a thread, the sound output,
// the game thread, a frame's buffer, the synthesiser's SoundFont, an
// allocation of the synthesiser's run-time as it renders), with that one
// failure line as the log's last. The SoundFont that did not load for want
// of memory is not told as a damaged one. A cap large enough (300 MB) plays
// into the stage and closes with 0: it ran out before, where 160 MB did not,
// as the allocator reserved 64 MB of the address space for each thread. Under
// the old code the SoundFont's load faulted
// (at 70 MB under Direct3D, with no line), the synthesiser's run-time ended
// the process as a library's exit(), and each SoundFont was told as one that
// does not load ("Out of memory").
TEST(e2e_Ends, MemoryThatRunsOutAtAnyStepIsToldAsMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  const std::string memoryLine = kEndLine + "メモリが不足しています！\r\n";
  struct Run {
    std::string name;
    std::unique_ptr<q4test::TempDir> dir;
    pid_t pid = -1;
    bool largeEnough = false;
  };
  // The last cap, well above what the game takes, must play into the stage
  // and close with 0.
  constexpr int kLargeEnough = 300;
  std::vector<std::pair<int, int>> caps;  // back-end, MB
  for (int d3d : {1, 0}) {
    for (int mb = 70; mb <= 130; mb += 5) caps.emplace_back(d3d, mb);
    caps.emplace_back(d3d, kLargeEnough);
  }
  // A few runs at once: a run that plays into the stage mostly waits for its
  // frames, and one after another they would take minutes on a busy machine.
  constexpr size_t kAtOnce = 4;
  for (size_t first = 0; first < caps.size(); first += kAtOnce) {
    std::vector<Run> runs;
    for (size_t i = first; i < std::min(caps.size(), first + kAtOnce); ++i) {
      const auto [d3d, mb] = caps[i];
      Run run{std::string(d3d ? "Direct3D, " : "DirectDraw, ") + std::to_string(mb) + " MB",
              std::make_unique<q4test::TempDir>(), -1, mb == kLargeEnough};
      const fs::path& dir = run.dir->path();
      MakeDemoWithData(dir, d3d);
      const q4test::ChildCommand command(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, dir.string(),
                                         {{"SDL_VIDEODRIVER", "dummy"},
                                          {"SDL_AUDIODRIVER", "dummy"},
                                          {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                          {"QUORVEL4_TRACE", "1"},
                                          {"QUORVEL4_INJECT", kIntoTheFirstStage + ",#500:close"}},
                                         {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
      const rlim_t cap = rlim_t(mb) << 20;
      run.pid = command.Start([cap] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
        limit.rlim_cur = std::min(limit.rlim_max, cap);
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
      });
      EXPECT_GT(run.pid, 0) << run.name;
      runs.push_back(std::move(run));
    }
    for (Run& run : runs) {
      SCOPED_TRACE(run.name);
      const int status = q4test::WaitForChild(run.pid, 60000);
      if (status == -1) q4test::KillChild(run.pid);
      const std::string err = q4test::ReadFile(run.dir->path() / "stderr.txt");
      const std::string log = q4test::ReadFile(run.dir->path() / "Report_Game.txt");
      // How each cap ended, for the reader of the run.
      std::printf("  %s: %s\n", run.name.c_str(),
                  ExitedWith(status, 0)   ? "status 0"
                  : ExitedWith(status, 1) ? (log.ends_with(memoryLine) ? "status 1, out of memory" : "status 1")
                                          : ("wait status " + std::to_string(status)).c_str());
      if (run.largeEnough) EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << err << log;
      else EXPECT_TRUE(ExitedWith(status, 0) || ExitedWith(status, 1)) << status << "\n" << err << log;
      EXPECT_EQ(log.find("SoundFont "), std::string::npos) << log;
      if (!ExitedWith(status, 1)) {
        EXPECT_EQ(log.find(kEndLine), std::string::npos) << log;
        continue;
      }
      EXPECT_EQ(log.substr(log.size() - std::min(log.size(), memoryLine.size())), memoryLine) << log;
      EXPECT_EQ(log.find(kEndLine), log.rfind(kEndLine)) << log;
      EXPECT_EQ(log.find("InitApp "), std::string::npos) << log;
      // Its box where memory was left to show one: never another failure's.
      EXPECT_EQ(err.find(U8(u8"サウンドの初期化に失敗しました")), std::string::npos) << err;
    }
  }
}

// Whether `text` is UTF-8 throughout.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Memory runs out as the display library starts: the program's own ask of a
// real display is held back while the test caps the address space a little
// above what the program holds then (0 to 8 MB more), and the display
// library then connects and makes the window under that cap. Each run ends
// by itself or by the close of its box, never by a signal; one that fails
// tells the lack of memory, with that line as the log's last, and its error
// output is UTF-8 throughout (the box's text too). Before, memory that ran
// out as the library started was told as "no display can be opened … x11
// not available" with the box "ウインドウが生成出来ません！", or as the
// display's loss ("画面との接続が切れました"), the box's text reached the
// error output as raw code page 932 bytes, and some runs ended by a signal:
// the X library faulted on an allocation it does not check, or an error of
// the program's own for want of memory ended it (std::terminate). A fault of
// the library's is told only through the program's out-of-memory hook.
TEST(e2e_Ends, MemoryThatRunsOutAsTheDisplayLibraryStartsIsToldAsMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
  q4test::OwnDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
  const std::string memoryLine = kEndLine + "メモリが不足しています！\r\n";
  struct Run {
    int marginKb;
    std::unique_ptr<q4test::DisplayLink> link;
    std::unique_ptr<q4test::TempDir> dir;
    pid_t pid = -1;
  };
  // Where the memory runs out moves with each step of the libraries' start:
  // a fine step over the first megabyte, where the X library's own work
  // finds no room (its connection breaks, or it faults on an allocation it
  // does not check), and a few wider ones, where SDL's does.
  std::vector<int> marginsKb;
  for (int kb = 0; kb < 1024; kb += 64) marginsKb.push_back(kb);
  for (int kb : {2048, 8192}) marginsKb.push_back(kb);
  int toldAsMemory = 0;
  q4test::TempDir demo;
  MakeDemoWithData(demo.path(), 1);
  // Side by side: each run mostly waits.
  std::vector<Run> runs;
  for (const int marginKb : marginsKb) {
    Run run{marginKb, std::make_unique<q4test::DisplayLink>(server.name(), q4test::DisplayLink::Mode::kFirstAnswerHeld),
            std::make_unique<q4test::TempDir>()};
    ASSERT_FALSE(run.link->name().empty()) << "no loopback port for a display";
    const fs::path& dir = run.dir->path();
    fs::copy(demo.path(), dir, fs::copy_options::recursive);
    const q4test::ChildCommand command(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, dir.string(),
                                       {{"DISPLAY", run.link->name()},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                        {"QUORVEL4_TRACE", "1"},
                                        // The held answer waited for while the others start.
                                        {"QUORVEL4_DISPLAY_SILENCE_MS", "120000"}},
                                       {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER",
                                        "QUORVEL4_INJECT"});
    run.pid = command.Start();
    ASSERT_GT(run.pid, 0);
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) {
    // The program asks the display: what it holds now, and the cap above it.
    ASSERT_TRUE(q4test::WaitUntil([&] { return run.link->connections() > 0; }, 30000));
    long held = 0;  // kB
    {
      std::ifstream status("/proc/" + std::to_string(run.pid) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) held = std::stol(line.substr(7));
    }
    ASSERT_GT(held, 0) << q4test::ReadFile(run.dir->path() / "stderr.txt");
    rlimit capped{};
    ASSERT_EQ(::prlimit(run.pid, RLIMIT_AS, nullptr, &capped), 0);
    capped.rlim_cur = rlim_t(held + run.marginKb) << 10;
    ASSERT_EQ(::prlimit(run.pid, RLIMIT_AS, &capped, nullptr), 0);
    run.link->Release();
  }
  for (Run& run : runs) {
    SCOPED_TRACE(std::to_string(run.marginKb) + " KB above what it held");
    const fs::path& dir = run.dir->path();
    // A failure's box shown on the display waits for a person (its line has
    // no answer): the close ends it.
    int status = -1;
    q4test::WaitUntil(
        [&] {
          status = q4test::WaitForChild(run.pid, 0);
          const std::string err = q4test::ReadFile(dir / "stderr.txt");
          const size_t box = err.rfind("[message box] ");
          return status != -1 || (box != std::string::npos && err.find(" -> ", box) == std::string::npos &&
                                  err.find('\n', box) != std::string::npos);
        },
        20000);
    if (status == -1) {
      ::kill(run.pid, SIGTERM);
      status = q4test::WaitForChild(run.pid, 15000);
    }
    if (status == -1) q4test::KillChild(run.pid);
    const std::string err = q4test::ReadFile(dir / "stderr.txt");
    const std::string log = q4test::ReadFile(dir / "Report_Game.txt");
    const bool memory = ExitedWith(status, 1) && log.ends_with(memoryLine);
    toldAsMemory += memory;
    std::printf("  %d KB: %s\n", run.marginKb,
                ExitedWith(status, 0)   ? "status 0"
                : memory                ? "status 1, out of memory"
                : ExitedWith(status, 1) ? "status 1"
                                        : ("wait status " + std::to_string(status)).c_str());
    ASSERT_TRUE(ExitedWith(status, 0) || ExitedWith(status, 1)) << status << "\n" << err << log;
    if (ExitedWith(status, 1)) {
      EXPECT_TRUE(memory) << err << log;
    }
    EXPECT_EQ(err.find("no display can be opened"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be started"), std::string::npos) << err;
    EXPECT_EQ(log.find("画面との接続が切れました"), std::string::npos) << log;
    EXPECT_TRUE(IsUtf8(err)) << err;
  }
  // The caps reached the library's start: some runs ran out there.
  EXPECT_GT(toldAsMemory, 0);
}

// The display goes away under the running game: its server stops (the user
// logs out), its client is killed (xkill), or its window is destroyed by
// another program (xdotool). On both back-ends the game ends in order on that failure:
// the log says why, the window's place is kept, the status is 1, and no
// signal ends it.
TEST(e2e_Ends, TheDisplayGoingAwayEndsTheGameInOrderOnAFailure) {
  if (std::system("command -v xdotool >/dev/null 2>&1 && command -v xkill >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xdotool or xkill";
  enum How { kServerStops, kClientKilled, kWindowDestroyed };
  struct Case {
    const char* name;
    How how;
    std::string line;  // after "異常終了 : " (code page 932)
    // The window's place kept. A window destroyed from outside is unmapped
    // first: when the program hears that before the window's loss, it takes
    // the window as minimised, and the close of a minimised window keeps the
    // place saved before (none here); when not, the place is kept. Either is
    // an end in order.
    std::optional<bool> placeKept;
  };
  const Case cases[] = {
      {"the server stops", kServerStops, "画面との接続が切れました", true},
      {"the client is killed", kClientKilled, "画面との接続が切れました", true},
      {"the window is destroyed", kWindowDestroyed, "ウインドウが外部から破棄されました", std::nullopt},
  };
  for (int d3d : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (d3d ? ", Direct3D" : ", DirectDraw"));
      auto display = std::make_unique<q4test::OwnDisplay>();
      if (display->name().empty()) GTEST_SKIP() << "no Xvfb";
      q4test::TempDir dir;
      MakeDemoWithData(dir.path(), d3d);
      Player p(dir.path(), (dir.path() / "run").string(),
               {{"DISPLAY", display->name()}, {"SDL_VIDEODRIVER", "x11"}, {"QUORVEL4_INJECT", "#60:snap:on"}}, false);
      ASSERT_TRUE(p.WaitForFile("on.png")) << p.Stderr();
      // The window's id, from its process number.
      const std::string on = "DISPLAY=" + display->name() + " ";
      std::string id;
      if (FILE* search = ::popen((on + "xdotool search --pid " + std::to_string(p.pid()) + " 2>/dev/null").c_str(), "r")) {
        char line[64] = "";
        if (std::fgets(line, sizeof line, search)) id = std::to_string(std::strtoul(line, nullptr, 10));
        ::pclose(search);
      }
      ASSERT_NE(id, "0");
      ASSERT_FALSE(id.empty());
      switch (c.how) {
        case kServerStops: display.reset(); break;
        case kClientKilled: EXPECT_EQ(std::system((on + "xkill -id " + id + " >/dev/null 2>&1").c_str()), 0); break;
        case kWindowDestroyed: EXPECT_EQ(std::system((on + "xdotool windowclose " + id + " >/dev/null 2>&1").c_str()), 0); break;
      }
      const int status = p.Wait(20000);
      const std::string trace = p.Trace(), log = p.Log(), err = p.Stderr();
      ASSERT_TRUE(ExitedWith(status, 1)) << status << "\n" << err << trace;
      EXPECT_NE(log.find(kEndLine + c.line + "\r\n"), std::string::npos) << log;
      EXPECT_TRUE(q4test::InOrder(trace, {"WM_CLOSE 成功！", "thGame.Exit()", "WM_DESTROY"}));
      if (c.placeKept) {
        EXPECT_EQ(fs::exists(dir.path() / "user_data" / "Window.dat"), *c.placeKept);
      }
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
  }
}

// The display's server stops under the running game (an X server that
// freezes, a forwarded display whose link stops): the window thread then
// waits in the display library for an answer that does not come. A close
// signal still ends the game within seconds: the log's last line says the
// close and the status is 0. Before, the game ended only once the server went
// on. A server stopped for longer than the bound of the start (1 s here, by
// the test switch) and let go on is no failed start: the game plays on, and
// a close then ends it in order.
TEST(e2e_Ends, AStoppedDisplayHoldsNoClose) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer hears a signal late";
#endif
  struct Case {
    const char* name;
    int d3d;
    int signal;  // sent while the server is stopped (0: the server goes on after 3 s, then SIGTERM)
    const char* line;
  };
  const Case cases[] = {
      {"Direct3D, SIGTERM", 1, SIGTERM, "終了 : SIGTERM"},
      {"DirectDraw, SIGHUP", 0, SIGHUP, "終了 : SIGHUP"},
      {"Direct3D, stopped 3 s and let go on", 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::OwnDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    const q4test::GoesOnAtTheEnd goesOn{display.pid()};
    q4test::TempDir dir;
    MakeDemoWithData(dir.path(), c.d3d);
    Player p(dir.path(), (dir.path() / "run").string(),
             {{"DISPLAY", display.name()},
              {"SDL_VIDEODRIVER", "x11"},
              {"QUORVEL4_DISPLAY_SILENCE_MS", "1000"},
              {"QUORVEL4_INJECT", "#60:snap:on"}},
             false);
    ASSERT_TRUE(p.WaitForFile("on.png")) << p.Stderr();
    ::kill(display.pid(), SIGSTOP);
    if (c.signal) {
      // The window thread comes to a reply it waits for within a frame or two.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto from = std::chrono::steady_clock::now();
      ::kill(p.pid(), c.signal);
      const int status = p.Wait(15000);
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
      ::kill(display.pid(), SIGCONT);
      const std::string log = p.Log();
      ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
      EXPECT_LT(took, 8000);
      EXPECT_TRUE(log.ends_with(std::string(c.line) +
                                " ( the display does not answer : the program ends without its ordered end )\r\n"))
          << log;
      EXPECT_EQ(log.find(kEndLine), std::string::npos) << log;
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ::kill(display.pid(), SIGCONT);
      // Still running, on no failure of its own.
      EXPECT_EQ(p.Wait(1000), -1) << p.Stderr() << p.Log();
      ::kill(p.pid(), SIGTERM);
      const int status = p.Wait(15000);
      const std::string log = p.Log();
      ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr() << p.Trace();
      EXPECT_TRUE(q4test::InOrder(p.Trace(), {"WM_CLOSE 成功！", "thGame.Exit()", "WM_DESTROY"}));
      EXPECT_EQ(log.find(kEndLine), std::string::npos) << log;
      EXPECT_EQ(log.find("without its ordered end"), std::string::npos) << log;
      EXPECT_EQ(p.Stderr().find("the window cannot be made"), std::string::npos) << p.Stderr();
    }
    EXPECT_EQ(p.Stderr().find("Sanitizer"), std::string::npos) << p.Stderr();
  }
}
