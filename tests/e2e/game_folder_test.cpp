// The game folder as people get it, with the real player on the demo,
// headless: deep below folders of long Japanese names, deeper than any path
// the system takes, installed where the player may not write, on a disk that
// fills at the first start, and unpacked twice (a folder in two spellings).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_player.h"
#include "platform/text.h"
#include "player_process.h"
#include "run_as.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;

constexpr int kDecide = 90, kDown = 40, kF1 = 112;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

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

// From the title: "リプレイ", the first file of the open dialog's list;
// closed at frame `close`.
std::string FirstReplayFromTheTitle(int close) {
  return Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," +
         Key(50, kDecide) + "," + q4test::OpenFirstListedFile(50, 2850) + ",#" + std::to_string(close) + ":close";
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

  int status = q4test::RunDemoStage(dir, Key(200, kF1) + ",#240:close", "data\\stg4\\w01-1.stg4_001", 60, runtime.path());
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir / "stderr.txt");
  const std::vector<std::string> replays = Replays(dir);
  ASSERT_EQ(replays.size(), 1u) << q4test::ReadFile(dir / "DU_Vadi.txt");
  EXPECT_EQ(replays[0].rfind("w01-1__", 0), 0u) << replays[0];
  EXPECT_EQ(replays[0].substr(replays[0].size() - 9), ".rpl4_833");
  EXPECT_EQ(q4test::ReadFile(dir / "stderr.txt").find(Utf8(u8"[message box] エラー")), std::string::npos)
      << q4test::ReadFile(dir / "stderr.txt");

  status = q4test::RunDemoStage(dir, FirstReplayFromTheTitle(600), nullptr, 60, runtime.path());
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

  const int status = q4test::RunDemoStage(dir, Key(200, kF1) + ",#240:close", "data\\stg4\\w01-1.stg4_001", 60, runtime.path());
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

// A game installed where the player may not write (run as an unprivileged
// user, for whom the folder's mode holds): the log cannot be made, and a box
// drawn before any window says so and names the folder, as does the error
// output; the status is 1. With a log that can be written but a folder that
// cannot, the first start's copy of default\ to data\ fails and the log
// says why, as the system gives it.
TEST(e2e_GameFolder, AFolderThatCannotBeWrittenIsToldWithTheSystemsReason) {
  const std::optional<q4test::RunAs> user = q4test::UnprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user (nobody) to run the player as, for whom a read-only folder holds";
  q4test::TempDir top;
  fs::permissions(top.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path game = top.path() / "game";
  fs::create_directories(game);
  q4test::MakeDemoFolder(game, 1);
  fs::copy_file(Q4_PLAYER_EXE, q4test::PlayerCopy(game));
  const fs::path run = top.path() / "run";
  fs::create_directories(run);
  ASSERT_EQ(::chown(run.c_str(), user->uid, user->gid), 0);
  fs::remove_all(game / "run");
  for (const auto& e : fs::recursive_directory_iterator(game))
    ::chmod(e.path().c_str(), fs::is_directory(e.path()) ? 0755 : 0644);
  ::chmod(q4test::PlayerCopy(game).c_str(), 0755);
  ::chmod(game.c_str(), 0555);
  struct Writable {
    fs::path game;
    ~Writable() { ::chmod(game.c_str(), 0755); }
  } restore{game};
  const int probe = q4test::TryWriteIn(game, *user);
  if (probe == 2) GTEST_SKIP() << "the player cannot be run as uid " << user->uid;
  if (probe == 0) GTEST_SKIP() << "uid " << user->uid << " can write in a read-only folder: nothing to test";

  const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", run.string()}, {"QUORVEL4_MSGBOX_ANSWER", "6"}};
  int status = q4test::RunPlayerAs(*user, game, "#30:close", nullptr, env);
  ASSERT_TRUE(q4test::ExitedWith(status, 1)) << status << q4test::ReadFile(game / "stderr.txt");
  const std::string denied = std::strerror(EACCES);
  const std::string err = q4test::ReadFile(game / "stderr.txt");
  EXPECT_EQ(Boxes(err), Utf8(u8"[message box] エラー: ゲームフォルダに書き込めません！\n") + game.string() +
                            Utf8(u8"\n\n記録ファイル「Report_Game.txt」を作成できませんでした（") + denied +
                            Utf8(u8"）。\n書き込みのできるフォルダにゲームフォルダをコピーして、そこから起動して下さい。\n\n"
                                 u8"The game folder cannot be written: copy it to a folder you may write in and start "
                                 u8"the game there.\n"))
      << err;
  EXPECT_NE(err.find("quorvel4: the log file cannot be made in " + game.string() + " ( " + denied + " )"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(game / "Report_Game.txt"));

  // A log the player may write, in a folder it may not.
  ::chmod(game.c_str(), 0755);
  q4test::WriteFile(game / "Report_Game.txt", "");
  ASSERT_EQ(::chown((game / "Report_Game.txt").c_str(), user->uid, user->gid), 0);
  ::chmod(game.c_str(), 0555);
  status = q4test::RunPlayerAs(*user, game, "#30:close", nullptr, env);
  ASSERT_TRUE(q4test::ExitedWith(status, 1)) << status << q4test::ReadFile(game / "stderr.txt");
  EXPECT_TRUE(q4test::InOrder(q4test::ReadFile(game / "Report_Game.txt"),
                              {"folder copy failed : default -> data ( data : " + denied + " )",
                               "「data」フォルダの作成に失敗…", "InitApp 3 : CreateDefaultData失敗"}));
  EXPECT_FALSE(fs::exists(game / "data"));
}

// A disk that fills as the first start copies default\ to data\ (a small
// memory disk in a mount space of the test's own): the half-made data\ is
// removed, the log says what could not be written and why, and the box says
// that the disk is full (not that default\ may be broken).
TEST(e2e_GameFolder, AFullDiskAtTheFirstStartIsLoggedWithTheSystemsReason) {
  const char* const unshare = "/usr/bin/unshare";
  if (!fs::exists(unshare)) GTEST_SKIP() << "no unshare to make a mount space with";
  q4test::TempDir top, runtime;
  const fs::path source = top.path() / "source", disk = top.path() / "disk", out = top.path() / "out";
  fs::create_directories(source);
  fs::create_directories(disk);
  fs::create_directories(out);
  q4test::MakeDemoFolder(source, 1);
  fs::remove_all(source / "run");
  // Room for the game as it is and 64 KiB more: default\ holds more than that.
  uintmax_t pages = 0;
  for (const auto& e : fs::recursive_directory_iterator(source))
    if (e.is_regular_file()) pages += (e.file_size() + 4095) / 4096;
  const std::string size = std::to_string(pages * 4 + 64) + "k";
  // In a mount space of its own (root's, or a user's where that may be
  // made): the disk, the game copied onto it, the player, and what it left
  // copied out. 90: no disk could be made here.
  const std::string script =
      "mount -t tmpfs -o size=" + size + " tmpfs '" + disk.string() + "' || exit 90\n"
      "cp -a '" + source.string() + "/.' '" + disk.string() + "/' || exit 90\n"
      "cd '" + disk.string() + "' || exit 90\n"
      "'" Q4_PLAYER_EXE "'\nstatus=$?\n"
      "cp Report_Game.txt '" + out.string() + "/'\nls -A > '" + out.string() + "/left.txt'\nexit $status\n";
  std::vector<std::string> args{unshare, ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "sh", "-c",
                                script};
  const q4test::ChildCommand command(unshare, args, out.string(),
                                     {{"SDL_VIDEODRIVER", "dummy"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      {"XDG_RUNTIME_DIR", runtime.path().string()},
                                      {"QUORVEL4_MSGBOX_ANSWER", "6"},
                                      {"QUORVEL4_INJECT", "#30:close"}},
                                     {"QUORVEL4_SHOW", "QUORVEL4_TRACE"});
  const pid_t pid = command.Start();
  const int status = q4test::WaitForChild(pid, 60000);
  if (status == -1) q4test::KillChild(pid);
  const std::string err = q4test::ReadFile(out / "stderr.txt");
  if (q4test::ExitedWith(status, 90) || (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !fs::exists(out / "left.txt")))
    GTEST_SKIP() << "no memory disk could be mounted here: " << err;
  ASSERT_TRUE(q4test::ExitedWith(status, 1)) << status << err;
  const std::string log = q4test::ReadFile(out / "Report_Game.txt");
  const std::string full = " : " + std::string(std::strerror(ENOSPC)) + " )\r\n";
  const size_t at = log.find("folder copy failed : default -> data ( data\\");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.compare(log.find("\r\n", at) + 2 - full.size(), full.size(), full), 0) << log.substr(at);
  EXPECT_TRUE(q4test::InOrder(log, {"「data」フォルダの作成に失敗…", "ディスクの空き容量が足りません。",
                                     "InitApp 3 : CreateDefaultData失敗"}))
      << log;
  EXPECT_EQ(log.find("「default」フォルダに問題がある"), std::string::npos) << log;
  EXPECT_EQ(Boxes(err), Utf8(u8"[message box] デフォルトデータ作成の確認: データが存在しません！デフォルトデータを作成しますか？\n\n") +
                            Utf8(u8"[message box] エラー: 「data」フォルダの作成に失敗…\nディスクの空き容量が足りません。\n"
                                 u8"空き容量を増やしてから、もう一度起動して下さい。\n\n"
                                 u8"The disk is full: make room on it and start the game again.\n"))
      << err;
  // The half-made data\ is gone.
  EXPECT_EQ(q4test::ReadFile(out / "left.txt").find("\ndata\n"), std::string::npos) << q4test::ReadFile(out / "left.txt");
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
  const int status = q4test::RunDemoStage(dir.path(), "#60:close", nullptr, 60, runtime.path());
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(dir.path() / "stderr.txt");
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  EXPECT_EQ(trace.find("LoadImage Err"), std::string::npos) << trace.substr(0, 4000);
  EXPECT_NE(trace.find("GameLoop first frame"), std::string::npos);
}

namespace {

// Every name below `folder`, with a slash after each folder's, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(e.path().lexically_relative(folder).string() + (e.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A game folder whose folders the player writes in (user_data\ or data\, or
// one of their folders) is a link that leads out of it, as an archive can
// ship one: start-up says so in a box naming the folder and where it leads,
// ends with status 1, and nothing is written outside, neither the window's
// place at the close, nor a replay, nor the folders made at start. A link
// that stays inside the game folder is followed.
TEST(e2e_GameFolder, AFolderThePlayerWritesInThatLeadsOutIsNotWrittenThrough) {
  struct Case {
    const char* what;
    const char* link;  // in the game folder, to the outside folder
    const char* shown;  // the folder as the box names it
    bool withData;      // the outside folder holds the game's data\ (a copy of default\)
  } const cases[] = {
      {"user_data", "user_data", "user_data", false},
      {"user_data\\rpl4", "user_data/rpl4", "user_data\\rpl4", false},
      {"user_data\\story", "user_data/story", "user_data\\story", false},
      {"data", "data", "data", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, outside, runtime;
    const fs::path far = fs::canonical(outside.path());
    q4test::MakeDemoFolder(game.path(), 1);
    if (c.withData) {
      fs::copy(game.path() / "default", far, fs::copy_options::recursive);
    }
    fs::create_directories(game.path() / "user_data");
    fs::remove_all(game.path() / c.link);
    fs::create_symlink(far, game.path() / c.link);
    const std::vector<std::string> before = Listing(far);
    // F1 at a stage saves a replay; the close saves the window's place.
    const int status =
        q4test::RunDemoStage(game.path(), Key(200, kF1) + ",#240:close", "data\\stg4\\w01-1.stg4_001", 60, runtime.path());
    const std::string err = q4test::ReadFile(game.path() / "stderr.txt");
    EXPECT_TRUE(q4test::ExitedWith(status, 1)) << status << err;
    EXPECT_EQ(Listing(far), before);
    const std::string box = std::string("[message box] ") + Utf8(u8"エラー: 「") + c.shown +
                            Utf8(u8"」フォルダに書き込めません！\n") + (game.path() / c.link).string() +
                            Utf8(u8"\n\nこのフォルダはゲームフォルダの外（") + far.string() + Utf8(u8"）を指しています。");
    EXPECT_NE(Boxes(err).find(box), std::string::npos) << err;
    const std::string log = q4test::ReadFile(game.path() / "Report_Game.txt");
    EXPECT_TRUE(q4test::InOrder(log, {std::string("「") + c.shown + "」フォルダに書き込めません！",
                                      "InitApp 3 : PlayerFoldersStayInside失敗"}))
        << log;
  }

  // user_data\ a link to a folder inside the game folder: the game runs and
  // writes there.
  q4test::TempDir game, runtime;
  q4test::MakeDemoFolder(game.path(), 1);
  fs::remove_all(game.path() / "user_data");
  fs::create_directories(game.path() / "saves");
  fs::create_symlink("saves", game.path() / "user_data");
  const int status = q4test::RunDemoStage(game.path(), "#30:close", nullptr, 60, runtime.path());
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << q4test::ReadFile(game.path() / "stderr.txt");
  EXPECT_TRUE(fs::is_regular_file(game.path() / "saves" / "Window.dat"));
  EXPECT_TRUE(fs::is_directory(game.path() / "saves" / "rpl4"));
}

// user_data\ that the player may not write in (run as an unprivileged user,
// for whom the folder's mode holds), or one of its folders, while data\ is
// there: told at start, before any save could fail, in the box a game folder
// that cannot be written has, naming the folder and the system's reason, and
// in the log. The game may still be played.
TEST(e2e_GameFolder, AUserFolderThatCannotBeWrittenIsToldAtStart) {
  const std::optional<q4test::RunAs> user = q4test::UnprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user (nobody) to run the player as, for whom a read-only folder holds";
  for (const char* folder : {"user_data", "user_data/rpl4"}) {
    SCOPED_TRACE(folder);
    q4test::TempDir top;
    ::chmod(top.path().c_str(), 0755);
    const fs::path game = top.path() / "game";
    fs::create_directories(game);
    q4test::MakeDemoFolder(game, 1);
    fs::copy(game / "default", game / "data", fs::copy_options::recursive);
    fs::copy_file(Q4_PLAYER_EXE, q4test::PlayerCopy(game));
    for (const char* sub : {"story", "challenge", "free", "rpl4"}) fs::create_directories(game / "user_data" / sub);
    ASSERT_EQ(::chown(game.c_str(), user->uid, user->gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(game)) ASSERT_EQ(::lchown(e.path().c_str(), user->uid, user->gid), 0);
    ::chmod((game / folder).c_str(), 0555);
    const int probe = q4test::TryWriteIn(game / folder, *user);
    if (probe == 2) GTEST_SKIP() << "the player cannot be run as uid " << user->uid;
    if (probe == 0) GTEST_SKIP() << "uid " << user->uid << " can write in a read-only folder: nothing to test";

    const int status = q4test::RunPlayerAs(*user, game, "#30:close", nullptr);
    const std::string err = q4test::ReadFile(game / "stderr.txt");
    EXPECT_TRUE(q4test::ExitedWith(status, 0)) << status << err;
    std::string shown = folder;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_NE(Boxes(err).find(Utf8(u8"[message box] エラー: ゲームフォルダに書き込めません！\n") + (game / folder).string() +
                              Utf8(u8"\n\n「") + shown + Utf8(u8"」フォルダにファイルを作成できませんでした（") +
                              std::strerror(EACCES) +
                              Utf8(u8"）。\n書き込みのできるフォルダにゲームフォルダをコピーして、そこから起動して下さい。")),
              std::string::npos)
        << err;
    const std::string log = q4test::ReadFile(game / "Report_Game.txt");
    EXPECT_TRUE(q4test::InOrder(log, {"「" + shown + "」フォルダにファイルを作成できませんでした（" +
                                          std::string(std::strerror(EACCES)) + "）。"}))
        << log;
    // Told before the game's first frame, which follows.
    EXPECT_TRUE(q4test::InOrder(q4test::ReadFile(game / "DU_Vadi.txt"),
                                {"ゲームフォルダに書き込めません！", "GameLoop first frame"}));
    ::chmod((game / folder).c_str(), 0755);
  }
}

// A game folder whose path is too long for the system to name its files (its
// own path 4080 bytes: the log's full path would be 4096, the system takes
// 4095) is refused at start in a box drawn before any window, which says the
// path is too long and gives the advice that helps: a folder of a shorter path.
TEST(e2e_GameFolder, AFolderPathTooLongIsToldAsTooLong) {
  q4test::TempDir top, runtime;
  fs::path dir = top.path();
  while (dir.string().size() < 4080) {
    const size_t left = 4080 - dir.string().size() - 1;  // after the separator
    size_t part = std::min<size_t>(left, 200);
    if (left - part == 1) --part;  // no folder of no name at the end
    dir /= std::string(part, 'd');
  }
  ASSERT_EQ(dir.string().size(), 4080u);
  fs::create_directories(dir.parent_path());
  // Made where make_demo can write its files, then moved in.
  q4test::MakeDemoFolder(top.path() / "demo", 1);
  fs::rename(top.path() / "demo", dir);

  const int status = q4test::RunDemoStage(dir, "#30:close", nullptr, 60, runtime.path());
  const std::string err = q4test::ReadFile(dir / "stderr.txt");
  ASSERT_TRUE(q4test::ExitedWith(status, 1)) << status << err;
  EXPECT_EQ(Boxes(err), Utf8(u8"[message box] エラー: ゲームフォルダのパスが長すぎます！\n") + dir.string() +
                            Utf8(u8"\n\n記録ファイル「Report_Game.txt」のパスがシステムの扱える長さ（4095 バイト）を超えます。\n"
                                 u8"パスの短いフォルダにゲームフォルダをコピーして、そこから起動して下さい。\n\n"
                                 u8"The game folder's path is too long for the system: copy the game folder to a "
                                 u8"folder of a shorter path and start the game there.\n"))
      << err;
  EXPECT_NE(err.find("quorvel4: the game folder's path is too long for the system ( " + dir.string() + " )"),
            std::string::npos)
      << err;
}

// A stage given outside the game folder, on the command line or by a link in
// the folder, ends the start with a box and a log line that name the stage
// and say where it lies and why it is not read.
TEST(e2e_GameFolder, AStageOutsideTheGameFolderIsNamedAndWhyIsSaid) {
  q4test::TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  struct Case {
    const char* what;
    bool link;  // data\stg4\far.stg4_001 a link to the stage outside, else the stage's full path on the command line
  } const cases[] = {{"a full path outside", false}, {"a link in the folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), 1);
    fs::copy_file(game.path() / "default" / "stg4" / "w01-1.stg4_001", far / "w01-1.stg4_001",
                  fs::copy_options::overwrite_existing);
    std::string stage = (far / "w01-1.stg4_001").string();
    if (c.link) {
      // data\ made by a first start, then the link beside the real stages.
      ASSERT_TRUE(q4test::ExitedWith(q4test::RunDemoStage(game.path(), "#5:close", nullptr, 60, runtime.path()), 0));
      fs::create_symlink(far / "w01-1.stg4_001", game.path() / "data" / "stg4" / "far.stg4_001");
      stage = "data\\stg4\\far.stg4_001";
    }
    const int status = q4test::RunDemoStage(game.path(), "#240:close", stage.c_str(), 60, runtime.path());
    const std::string err = q4test::ReadFile(game.path() / "stderr.txt");
    EXPECT_TRUE(q4test::ExitedWith(status, 1)) << status << err;
    const std::string text = "ステージファイル " + stage + " の読み込みに失敗しました！\nゲームフォルダの外にあるファイルは読み込みません（" +
                             far.string() + "/w01-1.stg4_001）。";
    const std::string log = q4test::ReadFile(game.path() / "Report_Game.txt");
    EXPECT_TRUE(q4test::InOrder(log, {"ステージファイル " + stage + " の読み込みに失敗しました！",
                                      "ゲームフォルダの外にあるファイルは読み込みません（" + far.string() + "/w01-1.stg4_001）。",
                                      "InitApp 36 : StartGame失敗"}))
        << log;
    EXPECT_NE(Boxes(err).find(Utf8(u8"[message box] エラー: ") + os::Cp932ToUtf8(text)), std::string::npos) << err;
    EXPECT_EQ(q4test::ReadFile(game.path() / "DU_Vadi.txt").find("GameLoop first frame"), std::string::npos);
  }
}
