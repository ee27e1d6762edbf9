// The player's own files damaged as a player might find them: the real
// program reports each in its log by name, starts with the defaults, keeps
// the damaged files aside before it writes over them, and goes on until it is
// closed in order. And saves that cannot be written, in a user_data that the
// player may not write: each is told in a box, and the game goes on.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_player.h"
#include "play/ranking.h"
#include "play/story_data.h"
#include "player_process.h"
#include "record_bytes.h"
#include "run_as.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;
using q4test::RecordBytes;

constexpr int kDecide = 90, kCancel = 88, kUp = 38, kDown = 40;

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = q4test::ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  q4test::WriteFile(file, text.replace(at, from.size(), to));
}

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// `root` and every entry under it, with its bytes (folders as such) and its
// modification time in nanoseconds.
std::map<std::string, std::string> FolderState(const fs::path& root) {
  std::map<std::string, std::string> out;
  const auto note = [&](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    const std::string when = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    const std::string what = fs::is_directory(p) ? std::string("folder") : q4test::ReadFile(p);
    out[fs::relative(p, root).string()] = what + " @" + when;
  };
  note(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) note(e.path());
  return out;
}

// Makes every folder and file under `root` read-only (or writable again for
// its owner), the folder itself included.
void SetReadOnly(const fs::path& root, bool readOnly) {
  const auto mode = [&](const fs::path& p) {
    const bool folder = fs::is_directory(p);
    ::chmod(p.c_str(), readOnly ? (folder ? 0555 : 0444) : (folder ? 0755 : 0644));
  };
  for (const auto& e : fs::recursive_directory_iterator(root)) mode(e.path());
  mode(root);
}

// The lines of the error boxes in a run's error output.
std::string ErrorBoxes(const std::string& stderrText) {
  std::string out;
  const std::string head = "[message box] " + Utf8(u8"エラー");
  for (size_t at = 0; (at = stderrText.find(head, at)) != std::string::npos; ++at)
    out += stderrText.substr(at, stderrText.find('\n', at) - at + 1);
  return out;
}

}  // namespace

TEST(e2e_PlayerFiles, DamagedFilesAreReportedKeptAsideAndTheGameGoesOn) {
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 2);  // the back-end asked for in the start-up dialog
  Replace(dir.path() / "System.ini", "WindowMode=1", "WindowMode=2");
  const fs::path user = dir.path() / "user_data";
  fs::create_directories(user / "story");
  // The options with two strings more than they hold.
  const std::string option = RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(0).I32(3).Str("abc").Str("x").Str("y");
  // The start-up answer with a third field.
  const std::string boot = RecordBytes().I32(833).I32(3).I32(0).I32(1).I32(5).I32(0);
  // A window far larger than any desktop, in a resizable window.
  const std::string window = RecordBytes().I32(833).I32(5).I32(20).I32(30).I32(0x7fffffff).I32(0x7fffffff).I32(0).I32(0);
  // A story slot with a 36th field.
  RecordBytes slotBytes;
  slotBytes.I32(833).I32(36);
  for (int i = 0; i < 36; ++i) slotBytes.I32(0);
  const std::string slot = slotBytes.str();
  q4test::WriteFile(user / "Option.dat", option);
  q4test::WriteFile(user / "Boot.dat", boot);
  q4test::WriteFile(user / "Window.dat", window);
  q4test::WriteFile(user / "story" / "Story01.dat", slot);

  // The title: "コンティニュー" lists the slots; back; down to "オプション" and
  // out of it again, which writes the options; then the close box.
  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  add(Key(30, kDown));
  add(Key(40, kDecide));
  add("#55:snap:slots");
  add(Key(60, kCancel));
  for (int i = 0; i < 4; ++i) add(Key(80 + 4 * i, kDown));
  add(Key(100, kDecide));
  add("#140:snap:options");
  add(Key(150, kCancel));
  add("#200:close");
  const int status = q4test::RunDemoStage(dir.path(), script, nullptr);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << q4test::ReadFile(dir.path() / "stderr.txt");

  const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
  for (const char* line : {
           "file damaged : user_data\\Boot.dat ( 3 fields stored, 2 known )\r\n",
           "file moved aside : user_data\\Boot.dat -> user_data\\Boot.dat.bak ( 3 fields stored, 2 known )\r\n",
           "file damaged : user_data\\Option.dat ( 3 strings stored, 1 known )\r\n",
           "file damaged : user_data\\story\\Story01.dat ( 36 fields stored, 35 known )\r\n",
           "file moved aside : user_data\\Option.dat -> user_data\\Option.dat.bak ( 3 strings stored, 1 known )\r\n",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("err V["), std::string::npos) << log;
  // Read once, reported once: moving it aside says why without a second line.
  const std::string bootLine = "file damaged : user_data\\Boot.dat";
  EXPECT_EQ(log.find(bootLine, log.find(bootLine) + 1), std::string::npos) << log;

  // Each damaged file is kept whole; the new ones are whole records.
  EXPECT_EQ(q4test::ReadFile(user / "Boot.dat.bak"), boot);
  EXPECT_EQ(q4test::ReadFile(user / "Option.dat.bak"), option);
  EXPECT_EQ(q4test::ReadFile(user / "Boot.dat"), RecordBytes().I32(833).I32(2).I32(1).I32(0).I32(0).str());
  EXPECT_EQ(q4test::ReadFile(user / "Option.dat"),
            RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(0).I32(1).Str("aaa").str());
  // The slot was only listed: it stays as it was.
  EXPECT_EQ(q4test::ReadFile(user / "story" / "Story01.dat"), slot);
  // The window took a size within the desktop, and kept it at the close.
  const std::string placed = q4test::ReadFile(user / "Window.dat");
  ASSERT_EQ(placed.size(), 32u);
  int32_t width = 0, height = 0;
  std::memcpy(&width, placed.data() + 16, 4);
  std::memcpy(&height, placed.data() + 20, 4);
  EXPECT_GT(width, 0);
  EXPECT_LT(width, 100000);
  EXPECT_GT(height, 0);
  EXPECT_LT(height, 100000);
  EXPECT_TRUE(fs::exists(dir.path() / "slots.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "options.png"));
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  EXPECT_NE(trace.find("WM_CLOSE"), std::string::npos);
}

// A user_data that the player may not write (run as an unprivileged user, for
// whom the read-only folders are what they say): the options written as the
// option screen is left, the story's auto-save on the way back to the world
// map, and a ranking entry at a stage's end each fail, each is told in a box
// that names the file and the game goes on; no file of user_data changes.
//
// The first run, in a window: the title's "オプション" and back (the options'
// box), the title's "スタート" in slot 1, whose first stage the world map
// starts; the hero walks into the pit, and the continue choice's "マップへ
// 戻る" goes back to the world map (the auto-save's box), where the stage's
// list still answers. The second run, in full screen, plays the first stage
// given on the command line to its goal: F3 enters the fixed name of the
// options (the ranking's box), the result table follows (Z closes it at its
// 30th frame) and the stage plays again.
TEST(e2e_UnwritableSaves, EachFailedSaveIsToldAndTheGameGoesOn) {
  const std::optional<q4test::RunAs> user = q4test::UnprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user (nobody) to run the player as, for whom a read-only folder holds";
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 1);
  const fs::path user_data = dir.path() / "user_data";
  for (const char* folder : {"story", "challenge", "free", "rpl4"}) fs::create_directories(user_data / folder);
  // The options: the ranking entered under the fixed name "RO".
  q4test::WriteFile(user_data / "Option.dat",
                    RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(1).I32(1).Str("RO").str());
  // The first stage's free-play ranking with a row the new score beats.
  RecordBytes ranking;
  ranking.I32(833).I32(0).I32(0).I32(5);
  for (int32_t t = 0; t < 5; ++t) {
    ranking.I32(1).I32(t == 2 ? 0 : 1).I32(0).I32(20);
    for (int32_t r = 0; r < 20; ++r)
      ranking.I32(2).I32(r == 0 && t == 0 ? 1 : 0).I32(r == 0 && t == 0 ? 100 : 0).I32(1).Str(r == 0 && t == 0 ? "OLD" : "");
  }
  q4test::WriteFile(user_data / "free" / "w01.rkg", ranking.str());
  q4test::WriteFile(user_data / "story" / "Story02.dat", "another story, not touched");
  fs::copy_file(Q4_PLAYER_EXE, q4test::PlayerCopy(dir.path()));
  if (user->drop) {
    ::chown(dir.path().c_str(), user->uid, user->gid);
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) ::lchown(e.path().c_str(), user->uid, user->gid);
  }
  SetReadOnly(user_data, true);
  struct Writable {
    fs::path root;
    ~Writable() { SetReadOnly(root, false); }
  } restore{user_data};
  const int probe = q4test::TryWriteIn(user_data / "story", *user);
  if (probe == 2) GTEST_SKIP() << "the player cannot be run as uid " << user->uid;
  if (probe == 0) GTEST_SKIP() << "uid " << user->uid << " can write in a read-only folder: nothing to test";
  const auto before = FolderState(user_data);
  ASSERT_EQ(before.size(), 8u);

  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  for (int i = 0; i < 5; ++i) add(Key(30 + 4 * i, kDown));  // "オプション"
  add(Key(50, kDecide));
  add(Key(90, kCancel));  // left at once
  for (int i = 0; i < 5; ++i) add(Key(140 + 4 * i, kUp));  // "スタート", slot 1
  add(Key(165, kDecide));
  add(Key(185, kDecide));
  add("#395:keydown:39");  // right into the pit
  add("#620:keyup:39");
  add(Key(700, kDown));  // "マップへ戻る"
  add(Key(710, kDecide));
  add("#800:snap:map");
  add(Key(810, kDecide));  // "やっぱりやめる" in the stage's list
  add("#830:close");
  int status = q4test::RunPlayerAs(*user, dir.path(), script, nullptr);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(dir.path() / "stderr.txt");
  // Told at start, then at each save that fails.
  const std::string atStart = Utf8(u8"[message box] エラー: ゲームフォルダに書き込めません！\n");
  EXPECT_EQ(ErrorBoxes(q4test::ReadFile(dir.path() / "stderr.txt")),
            atStart + Utf8(u8"[message box] エラー: user_data\\Option.dat に保存できませんでした！ -> 1\n"
                           u8"[message box] エラー: user_data\\story\\Story01.dat に保存できませんでした！ -> 1\n"));
  std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  size_t at = 0;
  for (const char* line : {"save failed : user_data\\Option.dat", "In SetStage bLoadStage = 0", "Out SetStage",
                           "Dead 2", "save failed : user_data\\story\\Story01.dat", "Sound 1", "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "map.png"));

  Replace(dir.path() / "System.ini", "WindowMode=1", "WindowMode=0");
  status = q4test::RunPlayerAs(*user, dir.path(),
                       std::string(q4test::kWayThroughFirstStage) +
                           ",#810:keydown:114,#813:keyup:114,#810.30:key:90,#900:close",
                       "data\\stg4\\w01-1.stg4");
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(dir.path() / "stderr.txt");
  EXPECT_EQ(ErrorBoxes(q4test::ReadFile(dir.path() / "stderr.txt")),
            atStart + Utf8(u8"[message box] エラー: user_data\\free\\w01.rkg に保存できませんでした！ -> 1\n"));
  trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  at = 0;
  EXPECT_NE(q4test::ReadFile(dir.path() / "Report_Game.txt").find("Mode : Fullscreen"), std::string::npos);
  for (const char* line : {"Out SetStage", "Sound 14", "Sound 16",
                           "save failed : user_data\\free\\w01.rkg", "In SetStage bLoadStage = 1", "Out SetStage",
                           "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }

  EXPECT_EQ(FolderState(user_data), before);
}

namespace {

// 300 bytes of noise, the same in every run; its header is no version any
// release has.
std::string Noise(uint32_t seed) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += char((seed = seed * 1103515245u + 12345u) >> 24);
  return bytes;
}

int32_t HeaderOf(const std::string& bytes) {
  int32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  return version;
}

}  // namespace

// A ranking file of random bytes, as a player might find one, is damage: read
// at the stage's start it is reported, and the first entry moves it aside
// whole and writes the ranking anew. One of a version a later release may
// have is left alone, and the entry that cannot be written there is told.
// Each run plays the first stage, given on the command line, to its goal;
// F3 enters the fixed name of the options, and the result table follows.
TEST(e2e_PlayerFiles, ARankingOfRandomBytesIsMovedAsideAndTheEntryWritten) {
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 1);
  const fs::path user = dir.path() / "user_data";
  fs::create_directories(user / "free");
  q4test::WriteFile(user / "Option.dat",
                    RecordBytes().I32(833).I32(4).I32(0).I32(1).I32(7).I32(1).I32(1).Str("RND").str());
  const fs::path ranking = user / "free" / "w01.rkg";
  const std::string noise = Noise(11);
  const int32_t version = HeaderOf(noise);
  ASSERT_TRUE(version < 0 || version > 9999) << version;
  q4test::WriteFile(ranking, noise);
  const std::string script =
      std::string(q4test::kWayThroughFirstStage) + ",#810:keydown:114,#813:keyup:114,#810.30:key:90,#900:close";
  int status = q4test::RunDemoStage(dir.path(), script, "data\\stg4\\w01-1.stg4");
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << q4test::ReadFile(dir.path() / "stderr.txt");

  EXPECT_EQ(ErrorBoxes(q4test::ReadFile(dir.path() / "stderr.txt")), "");
  const std::string why = "( version " + std::to_string(version) + ", no release has it )";
  const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
  size_t at = 0;
  for (const std::string& line : {"file refused : user_data\\free\\w01.rkg " + why + "\r\n",
                                  "file moved aside : user_data\\free\\w01.rkg -> user_data\\free\\w01.rkg.bak " +
                                      why + "\r\n"}) {
    at = q4test::FindAfter(log, line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << log;
  }
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  EXPECT_NE(q4test::FindAfter(trace, "Sound 16", q4test::FindAfter(trace, "Sound 14", 0)), std::string::npos);
  EXPECT_EQ(trace.find("save failed"), std::string::npos);
  EXPECT_EQ(q4test::ReadFile(user / "free" / "w01.rkg.bak"), noise);
  cRankingData saved;
  ASSERT_TRUE(saved.LoadFile(ranking.c_str()));
  ASSERT_EQ(saved.m_vTable.size(), 5u);
  ASSERT_FALSE(saved.m_vTable[0].m_vEntry.empty());
  EXPECT_EQ(saved.m_vTable[0].m_vEntry[0].m_bUsed, 1);
  EXPECT_EQ(saved.m_vTable[0].m_vEntry[0].m_strName, "RND");

  // A newer one: kept as it is, and the entry that it stops is told.
  fs::remove(user / "free" / "w01.rkg.bak");
  const std::string newer = RecordBytes().I32(834).I32(0).I32(0).I32(0).str();
  q4test::WriteFile(ranking, newer);
  status = q4test::RunDemoStage(dir.path(), script, "data\\stg4\\w01-1.stg4");
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << q4test::ReadFile(dir.path() / "stderr.txt");
  EXPECT_NE(q4test::ReadFile(dir.path() / "stderr.txt")
                .find(Utf8(u8"[message box] エラー: user_data\\free\\w01.rkg に保存できませんでした！\n"
                           u8"ソフトより上位のバージョンのファイルは上書きできません。 -> 1\n")),
            std::string::npos)
      << q4test::ReadFile(dir.path() / "stderr.txt");
  EXPECT_NE(q4test::ReadFile(dir.path() / "Report_Game.txt")
                .find("file kept : user_data\\free\\w01.rkg ( version 834, newer than 833 )\r\n"),
            std::string::npos);
  EXPECT_EQ(q4test::ReadFile(ranking), newer);
  EXPECT_FALSE(fs::exists(user / "free" / "w01.rkg.bak"));
}

// A story slot of random bytes: "コンティニュー" on it is refused with a box
// that names the file and says it is damaged; "スタート" on it starts a new
// story there, the damaged file kept whole beside it. The new story's first
// stage starts from the world map, the hero walks into the pit, and "マップへ
// 戻る" goes back to the world map, whose auto-save writes the slot.
TEST(e2e_PlayerFiles, ADamagedStorySlotSaysWhyItCannotContinueAndTakesANewStory) {
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 1);
  const fs::path story = dir.path() / "user_data" / "story";
  fs::create_directories(story);
  const std::string noise = Noise(5);
  q4test::WriteFile(story / "Story01.dat", noise);

  std::string script;
  auto add = [&](const std::string& item) { script += (script.empty() ? "" : ",") + item; };
  add(Key(30, kDown));  // "コンティニュー"
  add(Key(40, kDecide));
  add(Key(60, kDecide));  // slot 1: refused, with the box
  add(Key(80, kCancel));
  add(Key(100, kUp));  // "スタート"
  add(Key(110, kDecide));
  add(Key(130, kDecide));  // slot 1: a new story
  add("#340:keydown:39");   // right into the pit
  add("#565:keyup:39");
  add(Key(645, kDown));  // "マップへ戻る"
  add(Key(655, kDecide));
  add("#745:snap:map");
  add("#760:close");
  const int status = q4test::RunDemoStage(dir.path(), script, nullptr);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << q4test::ReadFile(dir.path() / "stderr.txt");

  const std::string errors = q4test::ReadFile(dir.path() / "stderr.txt");
  EXPECT_NE(errors.find(Utf8(u8"[message box] エラー: user_data\\story\\Story01.dat を読み込めません！\n"
                             u8"ファイルが壊れているため、続きから遊べません。 -> 1\n")),
            std::string::npos)
      << errors;
  const std::string boxes = ErrorBoxes(errors);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;  // that box alone
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  size_t at = 0;
  for (const char* line : {"Sound 3", "In SetStage bLoadStage = 0", "Out SetStage", "Dead 2", "WM_CLOSE"}) {
    at = q4test::FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  EXPECT_EQ(trace.find("save failed"), std::string::npos);
  EXPECT_NE(q4test::ReadFile(dir.path() / "Report_Game.txt")
                .find("file moved aside : user_data\\story\\Story01.dat -> user_data\\story\\Story01.dat.bak ( "),
            std::string::npos);
  EXPECT_EQ(q4test::ReadFile(story / "Story01.dat.bak"), noise);
  cStoryData saved;
  ASSERT_TRUE(saved.LoadFile((story / "Story01.dat").c_str()));
  EXPECT_EQ(saved.m_nSaveSlot, 0);
  EXPECT_EQ(saved.m_bAutoSave, 1);
  EXPECT_TRUE(fs::exists(dir.path() / "map.png"));
}
