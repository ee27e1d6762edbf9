// The demo project in a folder, on a chosen drawing back-end, and one run of
// the player in it: headless, traced, with the play-state digest and a
// frame-keyed input script.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "test_util.h"

namespace q4test {

// Builds the demo project into `dir` with System.ini's Direct3D set to
// `direct3D` and, without `showFps`, the frame-rate text off (it shows the
// machine's timing, not the game's); false when it could not.
inline bool MakeDemoProject(const std::filesystem::path& dir, int direct3D, bool showFps = true) {
  const std::filesystem::path demo = std::filesystem::path(Q4_PLAYER_EXE).parent_path() / "make_demo";
  const std::string command = "'" + demo.string() + "' '" + dir.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::filesystem::create_directories(dir / "user_data");
  std::filesystem::create_directories(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::string ini = ReadFile(dir / "System.ini");
  const size_t at = ini.find("Direct3D=1");
  if (at == std::string::npos) return false;
  ini.replace(at, 10, "Direct3D=" + std::to_string(direct3D));
  const size_t fps = ini.find("ShowFps=1");
  if (!showFps && fps != std::string::npos) ini.replace(fps, 9, "ShowFps=0");
  WriteFile(dir / "System.ini", ini);
  return true;
}

// Runs the player in `dir` with `script` (and the stage `stage` on the
// command line unless null); its exit status, -1 when it did not end within
// a minute.
inline int RunDemoPlayer(const std::filesystem::path& dir, const std::string& script, const char* stage) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(99);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("QUORVEL4_TRACE", "1", 1);
    ::setenv("QUORVEL4_DIGEST", "1", 1);
    ::setenv("QUORVEL4_INJECT", script.c_str(), 1);
    ::unsetenv("QUORVEL4_SHOW");
    ::unsetenv("QUORVEL4_MSGBOX_ANSWER");
    if (!std::freopen("stderr.txt", "w", stderr)) ::_exit(97);
    if (stage) ::execl(Q4_PLAYER_EXE, Q4_PLAYER_EXE, stage, static_cast<char*>(nullptr));
    else ::execl(Q4_PLAYER_EXE, Q4_PLAYER_EXE, static_cast<char*>(nullptr));
    ::_exit(98);
  }
  for (int i = 0; i < 60000; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// The position just past `needle` in `text` from `from`, or npos.
inline size_t FindAfter(const std::string& text, const std::string& needle, size_t from) {
  const size_t at = text.find(needle, from);
  return at == std::string::npos ? std::string::npos : at + needle.size();
}

}  // namespace q4test
