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

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datagram_endpoint.h"
#include "mini_project.h"
#include "player_process.h"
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
