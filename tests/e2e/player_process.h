// The player program run as its own process in a game folder, headless,
// with its own runtime folder for the single-instance guard and the editor
// link; its stderr (the texts of its message boxes), log and trace are read
// back from the folder.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "mini_project.h"
#include "test_util.h"

namespace q4test {

// One run of the player in its own game folder, which holds a small valid
// project unless the test has laid out the folder itself, with a stage file
// named on its command line when `stage` is not empty.
class Player {
 public:
  Player(const std::filesystem::path& folder, const std::string& runtime, std::map<std::string, std::string> env,
         bool writeProject = true, const std::string& stage = "")
      : folder_(folder) {
    std::filesystem::create_directories(folder / "user_data");
    if (writeProject) {
      EXPECT_TRUE(q4test::WriteMiniProject(folder));
    }
    env.try_emplace("SDL_VIDEODRIVER", "dummy");  // a test may show it on a display of its own
    env.try_emplace("SDL_AUDIODRIVER", "dummy");  // a test may ask for a driver that is not there
    env["XDG_RUNTIME_DIR"] = runtime;
    env.try_emplace("QUORVEL4_TRACE", "1");
    // The player's own variables that the test process may hold are passed
    // on only when the run sets them.
    std::vector<std::string> args{Q4_PLAYER_EXE};
    if (!stage.empty()) args.push_back(stage);
    const ChildCommand command(Q4_PLAYER_EXE, std::move(args), folder.string(), env,
                               {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER", "QUORVEL4_INJECT", "QUORVEL4_TRACE"});
    pid_ = command.Start();
  }
  ~Player() {
    if (pid_ > 0 && !reaped_) KillChild(pid_);
  }
  pid_t pid() const { return pid_; }
  // The wait status, or -1 when the program is still running after `ms`.
  int Wait(int ms = 10000) {
    const int status = WaitForChild(pid_, ms);
    reaped_ = reaped_ || status != -1;
    return status;
  }
  // Waits until the trace holds `line`: 10 s, given again while the trace
  // still grows (WaitWhilePlaying).
  bool WaitForTrace(const std::string& line) {
    return WaitWhilePlaying([&] { return Trace().find(line) != std::string::npos; }, 10000);
  }
  // Waits for `name` in the game folder, such as a snapshot the script takes
  // once the game has run some frames (30 s at most).
  bool WaitForFile(const std::string& name) {
    return q4test::WaitUntil([&] { return std::filesystem::exists(folder_ / name); }, 30000);
  }
  // Waits until `done`, `ms` at a time: a program still playing when the time
  // is up is given the time again (WaitWhileTraceGrows).
  bool WaitWhilePlaying(const std::function<bool()>& done, int ms) {
    return q4test::WaitWhileTraceGrows(folder_ / "DU_Vadi.txt", [&] { return q4test::WaitUntil(done, ms); });
  }
  std::string Trace() const { return q4test::ReadFile(folder_ / "DU_Vadi.txt"); }
  std::string Log() const { return q4test::ReadFile(folder_ / "Report_Game.txt"); }
  std::string Stderr() const { return q4test::ReadFile(folder_ / "stderr.txt"); }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Log lines: these appear in this order, each whole (others may come between).
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    const size_t at = text.find(line + "\r\n", pos);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << text;
    pos = at + line.size() + 2;
  }
  return ::testing::AssertionSuccess();
}

inline bool ExitedWith(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

}  // namespace q4test
