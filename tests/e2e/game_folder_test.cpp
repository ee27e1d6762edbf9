// The game folder as people get it, with the real player on the demo,
// headless: unpacked twice (a folder in two spellings).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_player.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs the player in the game folder `dir` on `stage` (null: none) with
// `script`, as q4test::RunDemoStage does, but with the one-copy guard in the
// runtime folder `runtime`: beside a deep game folder, the socket of the
// window would be longer than such a socket's name may be. Its status, -1
// when it did not end within a minute.
int RunIn(const fs::path& dir, const fs::path& runtime, const std::string& script, const char* stage) {
  std::vector<std::string> args{Q4_PLAYER_EXE};
  if (stage) args.push_back(stage);
  const q4test::ChildCommand command(Q4_PLAYER_EXE, std::move(args), dir.string(),
                                     {{"SDL_VIDEODRIVER", "dummy"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      {"XDG_RUNTIME_DIR", runtime.string()},
                                      {"QUORVEL4_TRACE", "1"},
                                      {"QUORVEL4_INJECT", script}},
                                     {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
  const pid_t pid = command.Start();
  const int status = q4test::WaitForChild(pid, 60000);
  if (status == -1) q4test::KillChild(pid);
  return status;
}

}  // namespace

// A game folder unpacked twice from an archive, as a system whose names are
// one whatever their case leaves it: bmp\ beside BMP\, each with some of the
// pictures. The lookup is without regard to case, so every spelling is
// looked in: the game starts, its pictures found in either, and runs.
TEST(e2e_GameFolder, AFolderInTwoSpellingsIsLookedInWhole) {
  q4test::TempDir dir, runtime;
  q4test::MakeDemoFolder(dir.path(), 1);
  fs::create_directories(dir.path() / "BMP");
  for (const char* name : {"Block.bmp", "Title.bmp", "Window.bmp"})
    fs::rename(dir.path() / "bmp" / name, dir.path() / "BMP" / name);
  const int status = RunIn(dir.path(), runtime.path(), "#60:close", nullptr);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir.path() / "stderr.txt");
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  EXPECT_EQ(trace.find("LoadImage Err"), std::string::npos) << trace.substr(0, 4000);
  EXPECT_NE(trace.find("GameLoop first frame"), std::string::npos);
}
