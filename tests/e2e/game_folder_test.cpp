// The game folder as people get it, with the real player on the demo,
// headless: deep below folders of long Japanese names, deeper than any path
// the system takes, and unpacked twice (a folder in two spellings).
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

using q4test::Key;

constexpr int kDecide = 90, kDown = 40, kF1 = 112;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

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

std::vector<std::string> Replays(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "user_data" / "rpl4")) names.push_back(e.path().filename().string());
  return names;
}

// The lines of the boxes in a run's error output.
std::string Boxes(const std::string& stderrText) {
  std::string out;
  for (size_t at = 0; (at = stderrText.find("[message box] ", at)) != std::string::npos; ++at)
    out += stderrText.substr(at, stderrText.find(" -> ", at) - at) + "\n";
  return out;
}

// From the title: "リプレイ", the first file of the open dialog (its list is
// entered by Down and the file taken by Enter); closed at frame `close`.
std::string FirstReplayFromTheTitle(int close) {
  return Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," +
         Key(50, kDecide) + ",#50+3000:key:40,#50+3500:key:13,#" + std::to_string(close) + ":close";
}

}  // namespace

// A game folder far deeper than the 260 bytes of the system the kit comes
// from (here over 400 bytes of code page 932, three folders of 60 Japanese
// characters): F1 saves the attempt through the save dialog under the name
// it proposes, and that replay, chosen from the title, plays, read again at
// each restart.
TEST(e2e_GameFolder, ADeepFolderSavesAndPlaysReplays) {
  q4test::TempDir top, runtime;
  const std::string name = Utf8(u8"とても長い名前のフォルダ") + Utf8(u8"ゲームをしまっておく場所です") +
                           Utf8(u8"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめ");
  ASSERT_EQ(name.size(), 180u);  // 60 characters, 120 bytes of code page 932
  const fs::path dir = top.path() / name / name / name;
  fs::create_directories(dir.parent_path());
  // Made where make_demo can name it (it takes its folder in the system's
  // code page), then moved in.
  q4test::MakeDemoFolder(top.path() / "demo", 1);
  fs::rename(top.path() / "demo", dir);

  int status = RunIn(dir, runtime.path(), Key(200, kF1) + ",#240:close", "data\\stg4\\w01-1.stg4_001");
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir / "stderr.txt");
  const std::vector<std::string> replays = Replays(dir);
  ASSERT_EQ(replays.size(), 1u) << q4test::ReadFile(dir / "DU_Vadi.txt");
  EXPECT_EQ(replays[0].rfind("w01-1__", 0), 0u) << replays[0];
  EXPECT_EQ(replays[0].substr(replays[0].size() - 9), ".rpl4_833");
  EXPECT_EQ(q4test::ReadFile(dir / "stderr.txt").find(Utf8(u8"[message box] エラー")), std::string::npos)
      << q4test::ReadFile(dir / "stderr.txt");

  status = RunIn(dir, runtime.path(), FirstReplayFromTheTitle(600), nullptr);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir / "stderr.txt");
  const std::string trace = q4test::ReadFile(dir / "DU_Vadi.txt");
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "In SetStage bLoadStage = 1",
                           "Out SetStage", "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  EXPECT_EQ(q4test::ReadFile(dir / "Report_Game.txt").find("の読み込みに失敗しました"), std::string::npos);
}

// A game folder so deep that no replay's full path is one the system takes
// (its own path 4048 bytes long: the system takes 4095): the game runs, and
// F1 is told in a box and the log instead of doing nothing.
TEST(e2e_GameFolder, AFolderTooDeepForAReplaysPathSaysSo) {
  q4test::TempDir top, runtime;
  fs::path dir = top.path();
  while (dir.string().size() < 4048) {
    const size_t left = 4048 - dir.string().size() - 1;  // after the separator
    size_t part = std::min<size_t>(left, 200);
    if (left - part == 1) --part;  // no folder of no name at the end
    dir /= std::string(part, 'd');
  }
  ASSERT_EQ(dir.string().size(), 4048u);
  fs::create_directories(dir);
  q4test::MakeDemoFolder(dir, 1);

  const int status = RunIn(dir, runtime.path(), Key(200, kF1) + ",#240:close", "data\\stg4\\w01-1.stg4_001");
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir / "stderr.txt");
  EXPECT_TRUE(Replays(dir).empty());
  EXPECT_NE(q4test::ReadFile(dir / "stderr.txt").find(Utf8(u8"[message box] エラー: リプレイファイルを保存できません！")),
            std::string::npos)
      << q4test::ReadFile(dir / "stderr.txt");
  EXPECT_NE(q4test::ReadFile(dir / "Report_Game.txt").find("リプレイファイルを保存できません！\r\nゲームフォルダのパスが長すぎます。\r\n"),
            std::string::npos);
  // The game went on after the box, to the script's close.
  const std::string trace = q4test::ReadFile(dir / "DU_Vadi.txt");
  EXPECT_NE(q4test::FindAfter(trace, "WM_CLOSE", q4test::FindAfter(trace, "ゲームフォルダのパスが長すぎます。", 0)),
            std::string::npos)
      << trace;
}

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
