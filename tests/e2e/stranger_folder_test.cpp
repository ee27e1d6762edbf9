// A game folder as a stranger's archive may bring it, with the real player,
// headless: symbolic links and pipes where the log, the trace or the factory
// copy default\ stand. The player writes nothing outside the game folder and
// never waits on a pipe: the log and the trace are made as plain files (what
// stood there is moved aside), and the first start's copy of default\ takes
// folders and regular files only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datagram_endpoint.h"
#include "demo_player.h"
#include "mini_project.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::InOrder;
using q4test::Player;
using q4test::U8;

// Time for the program to end once signalled, or to fail its start; it takes
// a fraction of a second, and only a hang takes this long.
constexpr int kEndMs = 10000;

constexpr const char* kKeys = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJd user@host\n";

// What the archive put in a name's place.
enum Planted { kLink, kRelativeLink, kDanglingLink, kPipe };
const char* const kPlantedNames[] = {"link to a file outside", "relative link to a file outside", "dangling link",
                                     "pipe"};

void Plant(Planted kind, const fs::path& at, const fs::path& outside) {
  switch (kind) {
    case kLink: fs::create_symlink(outside / "authorized_keys", at); break;
    case kRelativeLink: fs::create_symlink(fs::relative(outside / "authorized_keys", at.parent_path()), at); break;
    case kDanglingLink: fs::create_symlink(outside / "made_here", at); break;
    case kPipe: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
  }
}

// A path in the system's form, as the log names the game folder's files.
std::string SystemForm(const fs::path& path) {
  std::string s = path.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The text of a file in the game folder, read only when it is a plain file:
// a pipe left in its place would hold the reader.
std::string PlainText(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "(no plain file)";
  return q4test::ReadFile(path);
}

}  // namespace

// The log's or the trace's name holding a link (to a file of the user's, by
// its full path or a relative one, or to nothing) or a pipe nobody reads:
// the game starts, the file outside is untouched and nothing is made there,
// the thing is moved aside as it was and the log says so, and a close signal
// ends the game at once. All eight run side by side, each in its own folder.
TEST(e2e_StrangersFolder, TheLogAndTheTraceAreNeverWrittenThroughALinkOrAPipe) {
  struct Run {
    std::string name;
    Planted kind;
    q4test::TempDir game, runtime, outside;
    std::unique_ptr<Player> player;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const std::string name : {"Report_Game.txt", "DU_Vadi.txt"})
    for (const Planted kind : {kLink, kRelativeLink, kDanglingLink, kPipe}) {
      auto run = std::make_unique<Run>();
      run->name = name;
      run->kind = kind;
      q4test::WriteFile(run->outside.path() / "authorized_keys", kKeys);
      Plant(kind, run->game.path() / name, run->outside.path());
      run->player = std::make_unique<Player>(run->game.path(), run->runtime.path().string(),
                                             std::map<std::string, std::string>{});
      runs.push_back(std::move(run));
    }
  for (auto& run : runs) {
    SCOPED_TRACE(run->name + ", " + kPlantedNames[run->kind]);
    Player& p = *run->player;
    const fs::path game = run->game.path();
    const auto log = [&] { return PlainText(game / "Report_Game.txt"); };
    const auto trace = [&] { return PlainText(game / "DU_Vadi.txt"); };
    // The game starts and plays, then a close signal ends it in order.
    int status = -1;
    q4test::WaitUntil(
        [&] {
          if (trace().find("GameLoop first frame") != std::string::npos) return true;
          status = p.Wait(0);
          return status != -1;
        },
        30000);
    EXPECT_NE(trace().find("GameLoop first frame"), std::string::npos) << p.Stderr() << log();
    if (status == -1) {
      ::kill(p.pid(), SIGTERM);
      status = p.Wait(kEndMs);
    }
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << p.Stderr();

    EXPECT_EQ(q4test::ReadFile(run->outside.path() / "authorized_keys"), kKeys);
    EXPECT_FALSE(fs::exists(fs::symlink_status(run->outside.path() / "made_here")));
    struct stat st {};
    ASSERT_EQ(::lstat((game / run->name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(fs::symlink_status(game / (run->name + ".bak")).type(),
              run->kind == kPipe ? fs::file_type::fifo : fs::file_type::symlink);
    const std::string shown = run->name == "Report_Game.txt" ? SystemForm(game / run->name) : run->name;
    const std::string moved = "file moved aside : " + shown + " -> " + shown + ".bak ( " +
                              (run->kind == kPipe ? "a pipe" : "a symbolic link") + " )";
    // The log's own move is its first line, the trace's comes as the trace
    // is first written.
    if (run->name == "Report_Game.txt")
      EXPECT_EQ(log().rfind(moved + "\r\nApp : ver 833\r\n", 0), 0u) << log();
    else
      EXPECT_TRUE(InOrder(log(), {"App : ver 833", moved}));
    EXPECT_NE(trace().find("WM_CLOSE"), std::string::npos) << trace();
  }
}

// The first start copies default\ to data\. A default\ that holds a link (to
// a file of the user's, to a device that never ends, two links to itself), a
// pipe, or that is itself a link to a folder outside: the copy fails at once
// as a failed copy does, with its box, its log line naming the entry and why,
// and no data\ left; the file outside is untouched.
TEST(e2e_StrangersFolder, TheFirstCopyTakesFoldersAndRegularFilesOnly) {
  struct Case {
    const char* entry;  // in default\ (empty: default\ itself)
    std::function<void(const fs::path& game, const fs::path& outside)> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"keys", [](const fs::path& g, const fs::path& o) { fs::create_symlink(o / "authorized_keys", g / "default" / "keys"); },
       "default\\keys : a symbolic link"},
      {"zero", [](const fs::path& g, const fs::path&) { fs::create_symlink("/dev/zero", g / "default" / "zero"); },
       "default\\zero : a symbolic link"},
      {"a", [](const fs::path& g, const fs::path&) {
         fs::create_directory_symlink(".", g / "default" / "a");
         fs::create_directory_symlink(".", g / "default" / "b");
       },
       "default\\a : a symbolic link"},
      {"", [](const fs::path& g, const fs::path& o) {
         fs::rename(g / "default", o / "default");
         fs::create_directory_symlink(o / "default", g / "default");
       },
       "default : a symbolic link"},
      {"pipe", [](const fs::path& g, const fs::path&) { ASSERT_EQ(::mkfifo((g / "default" / "pipe").c_str(), 0644), 0); },
       "default\\pipe : a pipe"},
  };
  struct Run {
    const Case* c;
    q4test::TempDir game, runtime, outside;
    std::unique_ptr<Player> player;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    auto run = std::make_unique<Run>();
    run->c = &c;
    q4test::WriteFile(run->outside.path() / "authorized_keys", kKeys);
    EXPECT_TRUE(q4test::WriteMiniProject(run->game.path(), "default"));
    c.plant(run->game.path(), run->outside.path());
    // Yes to the first start's question; a game that did start ends itself.
    run->player = std::make_unique<Player>(
        run->game.path(), run->runtime.path().string(),
        std::map<std::string, std::string>{{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_INJECT", "#30:close"}}, false);
    runs.push_back(std::move(run));
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->c->why);
    Player& p = *run->player;
    const int status = p.Wait(kEndMs);
    EXPECT_TRUE(ExitedWith(status, 1)) << status << "\n" << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_NE(err.find(U8(u8"[message box] エラー: 「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。")),
              std::string::npos)
        << err;
    EXPECT_TRUE(InOrder(PlainText(run->game.path() / "Report_Game.txt"), {"folder copy failed : default -> data ( " + std::string(run->c->why) + " )",
                                  "「data」フォルダの作成に失敗…", "InitApp 3 : CreateDefaultData失敗"}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(run->game.path() / "data")));
    EXPECT_EQ(q4test::ReadFile(run->outside.path() / "authorized_keys"), kKeys);
  }
}

namespace {

// `root` and everything under it, links as links: each entry's kind, its
// bytes or where it points, its inode and its modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  const auto note = [&](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    const std::string what = S_ISLNK(st.st_mode)  ? "link to " + fs::read_symlink(p).string()
                             : S_ISDIR(st.st_mode) ? std::string("folder")
                                                   : q4test::ReadFile(p);
    out[p.lexically_relative(root).string()] = what + " #" + std::to_string(st.st_ino) + " @" +
                                          std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  };
  note(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) note(e.path());
  return out;
}

// The names under `root` that end in `suffix` (links too), relative to it.
std::vector<std::string> NamesEndingIn(const fs::path& root, const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(e.path().lexically_relative(root).string());
  }
  return names;
}

}  // namespace

// Another game's user_data beside the game folder, holding player files
// (a window's place, options, a story slot), and the game folder reaching it
// in a spelling a case-blind lookup takes for user_data's: a folder USER_DATA
// or User_Data beside the real user_data, user_data\STORY beside story, or
// one file of the player's a link to a file there (also under another case
// of its name). Whatever spelling the lookup takes, a player's file outside
// is neither read, nor moved aside into the game folder, nor written: a
// folder spelling that leads out ends the start with the box of a folder
// that leads out, naming that spelling; a file that leads out is refused
// with the line the game's files get, and a save to it fails. Nothing
// outside changes and nothing is made there. And a link that points at
// nothing where a damaged file would be kept aside keeps its name.
TEST(e2e_StrangersFolder, APlayersFileOutsideIsUsedInNoSpellingOfItsFolder) {
  constexpr int kDown = 40, kDecide = 90, kCancel = 88;
  using q4test::Key;
  struct Row {
    const char* what;
    std::function<void(const fs::path& game)> plant;  // the other game is at ../OtherGame
    std::string script;
    int status;
    std::string spelling;  // the folder spelling the start-up box names; empty: the game runs
    std::function<std::vector<std::string>(const std::string& far)> lines;  // in the log, in order
    std::string box;  // a box's text the error output holds, or empty
  };
  const auto link = [](const std::string& to, const fs::path& at) { fs::create_symlink(to, at); };
  const std::string options = Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) +
                              "," + Key(46, kDown) + "," + Key(50, kDecide) + "," + Key(90, kCancel) + ",#130:close";
  const std::vector<Row> rows = {
      {"USER_DATA beside user_data", [&](const fs::path& g) { link("../OtherGame/user_data", g / "USER_DATA"); },
       "#30:close", 1, "USER_DATA", nullptr, ""},
      {"User_Data beside user_data", [&](const fs::path& g) { link("../OtherGame/user_data", g / "User_Data"); },
       "#30:close", 1, "User_Data", nullptr, ""},
      {"user_data\\STORY beside story",
       [&](const fs::path& g) { link("../../OtherGame/user_data/story", g / "user_data" / "STORY"); },
       "#30:close", 1, "user_data\\STORY", nullptr, ""},
      {"a story slot a link to one outside",
       [&](const fs::path& g) {
         link("../../../OtherGame/user_data/story/Story01.dat", g / "user_data" / "story" / "Story01.dat");
       },
       // The title's slot list reads every slot.
       Key(30, kDown) + "," + Key(40, kDecide) + "," + Key(60, kCancel) + ",#90:close", 0, "",
       [](const std::string& far) {
         return std::vector<std::string>{"file refused : user_data\\story\\Story01.dat ( outside the game folder : " +
                                         far + "/user_data/story/Story01.dat )"};
       },
       ""},
      {"the window's place and the options links to files outside",
       [&](const fs::path& g) {
         link("../../OtherGame/user_data/Window.dat", g / "user_data" / "WINDOW.DAT");
         link("../../OtherGame/user_data/Option.dat", g / "user_data" / "Option.dat");
       },
       // Out of the options writes them; the close writes the window's place.
       options, 0, "",
       [](const std::string& far) {
         const std::string window =
             "file refused : user_data\\WINDOW.DAT ( outside the game folder : " + far + "/user_data/Window.dat )";
         const std::string option =
             "file refused : user_data\\Option.dat ( outside the game folder : " + far + "/user_data/Option.dat )";
         return std::vector<std::string>{window, option, option, window};
       },
       U8(u8"[message box] エラー: user_data\\Option.dat に保存できませんでした！")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    q4test::TempDir top, runtime;
    const fs::path game = top.path() / "game", other = top.path() / "OtherGame";
    const std::string far = fs::canonical(top.path()).string() + "/OtherGame";
    q4test::MakeDemoFolder(game, 1);
    // The game's own user_data, with every folder of it, as it is shipped.
    for (const char* folder : {"story", "challenge", "free", "rpl4"})
      fs::create_directories(game / "user_data" / folder);
    // The other game's files: a damaged window's place, whole options, and a
    // story slot whose first bytes are no version.
    q4test::WriteFile(other / "user_data" / "Window.dat", std::string("\x41\x03\x00\x00", 4) + "damaged");
    q4test::WriteFile(other / "user_data" / "Option.dat",
                      q4test::RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(0).I32(1).Str("OTH"));
    q4test::WriteFile(other / "user_data" / "story" / "Story01.dat", "SECRET, not a story");
    row.plant(game);
    const auto before = Snapshot(other);

    const int status = q4test::RunDemoStage(game, row.script, nullptr, 60, runtime.path());
    const std::string err = q4test::ReadFile(game / "stderr.txt");
    const std::string log = q4test::ReadFile(game / "Report_Game.txt");
    EXPECT_TRUE(ExitedWith(status, row.status)) << status << "\n" << err;
    EXPECT_EQ(Snapshot(other), before);
    EXPECT_EQ(NamesEndingIn(game, ".bak"), std::vector<std::string>{});
    // Nothing of the other game's files reached the log: not the slot's
    // first bytes ("SECR") as a version, nor the window's place as damaged.
    EXPECT_EQ(log.find("version 1380140371"), std::string::npos) << log;
    EXPECT_EQ(log.find("file damaged"), std::string::npos) << log;
    if (!row.spelling.empty()) {
      std::string shown = row.spelling;
      std::replace(shown.begin(), shown.end(), '\\', '/');
      std::string to = far + "/user_data";
      if (row.spelling.find("STORY") != std::string::npos) to += "/story";
      EXPECT_NE(err.find(U8(u8"[message box] エラー: 「") + row.spelling + U8(u8"」フォルダに書き込めません！\n") +
                         (game / shown).string() + U8(u8"\n\nこのフォルダはゲームフォルダの外（") + to +
                         U8(u8"）を指しています。")),
                std::string::npos)
          << err;
      EXPECT_TRUE(InOrder(log, {"「" + row.spelling + "」フォルダに書き込めません！",
                                "InitApp 3 : PlayerFoldersStayInside失敗"}));
    } else {
      EXPECT_TRUE(InOrder(log, row.lines(far)));
      EXPECT_NE(q4test::ReadFile(game / "DU_Vadi.txt").find("WM_CLOSE"), std::string::npos);
    }
    if (!row.box.empty()) {
      EXPECT_NE(err.find(row.box), std::string::npos) << err;
    }
  }
}

// A damaged window's place is kept aside before it is written again: a link
// that points at nothing (outside the game folder) at its first name to keep
// it is left as it is, and the file goes to the next name, which the log
// names as it lies on disk; nothing is made where the link points.
TEST(e2e_StrangersFolder, AKeptFileNeverTakesTheNameOfALink) {
  q4test::TempDir top, runtime;
  const fs::path game = top.path() / "game", other = top.path() / "OtherGame";
  q4test::MakeDemoFolder(game, 1);
  fs::create_directories(other);
  const std::string damaged = std::string("\x41\x03\x00\x00", 4) + "damaged";
  q4test::WriteFile(game / "user_data" / "window.DAT", damaged);
  fs::create_symlink("../../OtherGame/made_here", game / "user_data" / "window.DAT.bak");
  const int status = q4test::RunDemoStage(game, "#30:close", nullptr, 60, runtime.path());
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(game / "stderr.txt");
  EXPECT_EQ(fs::read_symlink(game / "user_data" / "window.DAT.bak"), "../../OtherGame/made_here");
  EXPECT_TRUE(fs::is_empty(other));
  EXPECT_EQ(q4test::ReadFile(game / "user_data" / "window.DAT.bak2"), damaged);
  EXPECT_TRUE(InOrder(q4test::ReadFile(game / "Report_Game.txt"),
                      {"file damaged : user_data\\window.DAT ( ends early )",
                       "file moved aside : user_data\\window.DAT -> user_data\\window.DAT.bak2 ( ends early )"}));
  // The window's place is written anew, in the one file of its name.
  EXPECT_EQ(q4test::ReadFile(game / "user_data" / "window.DAT").size(), 32u);
}
