#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <thread>

#include "platform/beneath.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "test_util.h"

namespace {

using q4test::TempDir;
using q4test::WriteFile;

TEST(platform_Files, MapsSystemPathsToFilesOnDisk) {
  TempDir dir(true);
  WriteFile(dir.path() / "data" / "stg4" / "Stage1.stg4_833", "x");
  WriteFile(dir.path() / "bmp" / "\xE8\xA1\xA8.bmp", "y");                    // 表.bmp in UTF-8 on disk
  WriteFile(dir.path() / "\xE6\x97\xA5\xE6\x9C\xAC" / "Sub" / "a.txt", "z");  // 日本\Sub\a.txt

  // another case, backslashes
  EXPECT_TRUE(os::FileExists("DATA\\stg4\\stage1.STG4_833"));
  // 表 is 0x95 0x5C: its trail byte is not a separator
  EXPECT_TRUE(os::FileExists("bmp\\\x95\x5C.bmp"));
  EXPECT_TRUE(os::FileExists("bmp\\\x95\x5C.BMP"));
  EXPECT_TRUE(os::FileExists("\x93\xFA\x96\x7B\\sub\\A.txt"));
  EXPECT_FALSE(os::FileExists("bmp\\\x95\x5C"));
  EXPECT_EQ(os::HostPath("data\\STG4\\new.stg4_833"), "data/stg4/new.stg4_833");

  std::string got;
  ASSERT_TRUE(os::ReadWholeFile("Bmp\\\x95\x5C.bmp", got, os::kMaxPictureFileBytes));
  EXPECT_EQ(got, "y");
  EXPECT_TRUE(os::DirectoryExists("DATA"));
  EXPECT_FALSE(os::DirectoryExists("data\\stg4\\stage1.stg4_833"));
}

TEST(platform_Files, FolderNamesThatCp932CannotHoldStillWork) {
  TempDir top;
  // a game folder named with a character CP932 lacks (é) and one (U+301C)
  // that CP932 holds but gives back as another character
  for (const char* name : {"caf\xC3\xA9", "game\xE3\x80\x9C" "1"}) {
    std::filesystem::path game = top.path() / name;
    std::filesystem::create_directories(game);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(game);
    std::string full;
    ASSERT_TRUE(os::GetFullPathName("Report_Game.txt", full));
    FILE* f = os::OpenFile(full, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(game / "Report_Game.txt")) << name;
    std::filesystem::current_path(old);
  }
  // a file named with U+301C on disk, asked for by its CP932 name (81 60)
  q4test::WriteFile(top.path() / "a\xE3\x80\x9C" "b.txt", "wave");
  std::string got;
  std::string cwd;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(top.path());
  EXPECT_TRUE(os::ReadWholeFile("A\x81\x60" "b.txt", got, os::kMaxRecordFileBytes));
  std::filesystem::current_path(old);
  EXPECT_EQ(got, "wave");
}

TEST(platform_Files, FindsFilesByPatternWithoutCase) {
  TempDir dir(true);
  WriteFile(dir.path() / "data" / "stg4" / "a.stg4_833", "");
  WriteFile(dir.path() / "data" / "stg4" / "B.STG4_001", "");
  WriteFile(dir.path() / "data" / "stg4" / "c.txt", "");
  WriteFile(dir.path() / "data" / "stg4" / "\xE8\xA1\xA8.stg4_1", "");
  auto names = os::FindFiles("data\\stg4\\*.stg4_*");
  std::vector<std::string> want = {"B.STG4_001", "a.stg4_833", "\x95\x5C.stg4_1"};
  EXPECT_EQ(names, want);
  EXPECT_TRUE(os::WildcardMatch("s?.b*", "SX.BMP"));
  EXPECT_FALSE(os::WildcardMatch("s?.b*", "s.bmp"));
  EXPECT_TRUE(os::WildcardMatch("?.bmp", "\xE8\xA1\xA8.bmp"));  // one character, three bytes
  EXPECT_TRUE(os::WildcardMatch("*.*", "noext"));
  EXPECT_TRUE(os::WildcardMatch("*.stg4_*", "\xE8\xA1\xA8.stg4_1"));
}

// Names as an archive made on Windows leaves them: CP932 bytes on disk, whose
// lead and trail bytes are no UTF-8 (a lead of 0xC0-0xF7 is taken there for
// the start of a longer character, a trail byte may be a Latin letter), beside
// a name in UTF-8. A pattern (in CP932, as the program gives it) steps over
// them a character at a time. Each row: the pattern and every name it lists.
TEST(platform_Files, FindsCp932NamesCharacterByCharacter) {
  TempDir dir(true);
  const std::string go = "\x8C\xEAx.rpl4_833";                                                // 語x
  const std::string replay = "\x83\x8A\x83\x76\x83\x8C\x83\x43\x93\xFA\x96\x7B\x8C\xEA.rpl4_833";  // リプレイ日本語
  const std::string test = "\x83\x65\x83\x58\x83\x67.rpl4_833";                                // テスト
  const std::string halfWidth = "\xC3\xDE\xBD\xC4.rpl4_833";                                   // ﾃﾞｽﾄ
  const std::string a = "\x83\x41.rpl4_833";                                                   // ア: trail 'A'
  const std::string table = "\x95\x5C.rpl4_833";                                               // 表, UTF-8 on disk
  const auto folder = dir.path() / "user_data" / "rpl4";
  for (const std::string& name : {go, replay, test, halfWidth, a}) WriteFile(folder / name, "x");
  WriteFile(folder / "\xE8\xA1\xA8.rpl4_833", "x");
  WriteFile(folder / "note.txt", "x");
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } const cases[] = {
      {"*.rpl4_*", {a, test, replay, go, table, halfWidth}},
      {"?.rpl4_833", {a, table}},                 // one character, of two or three bytes
      {"*a.rpl4_*", {}},                          // no trail byte is a letter
      {"\x8C\xEA*", {go}},                        // 語*
      {"*\x8C\xEA.RPL4_833", {replay}},           // *語, another case
      {"\x83\x65?\x83\x67.*", {test}},            // テ?ト
      {"*\xC4.rpl4_833", {halfWidth}},            // *ﾄ
  };
  for (const Case& c : cases) EXPECT_EQ(os::FindFiles("user_data\\rpl4\\" + c.pattern), c.names) << c.pattern;
}

TEST(platform_Files, AtomicWriteReplacesWholeOrNothing) {
  TempDir dir(true);
  ASSERT_TRUE(os::WriteFileAtomic("save.dat", "first", 5));
  ASSERT_TRUE(os::WriteFileAtomic("SAVE.dat", "second", 6));  // same file, other case
  EXPECT_EQ(q4test::ReadFile(dir.path() / "save.dat"), "second");
  // a folder that does not exist: the write fails and nothing is left behind
  EXPECT_FALSE(os::WriteFileAtomic("nofolder\\x.dat", "z", 1));
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// Something planted at the name of the temporary: a link to another file,
// a file left there. The save makes a new temporary (the link's target is
// never written), and the saved file is a plain file with the new bytes.
TEST(platform_Files, AnAtomicWriteNeverWritesThroughWhatStandsAtItsTemporary) {
  TempDir dir(true);
  const std::string tmp = os::TemporaryName("Option.dat", long(::getpid()));
  q4test::WriteFile(dir.path() / "precious", "keep me");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } const cases[] = {
      {"a link to a file", [&] { std::filesystem::create_symlink(dir.path() / "precious", dir.path() / tmp); }},
      {"a link to nothing", [&] { std::filesystem::create_symlink(dir.path() / "gone", dir.path() / tmp); }},
      {"a file", [&] { q4test::WriteFile(dir.path() / tmp, "left behind, longer than the save"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    ASSERT_TRUE(os::WriteFileAtomic("Option.dat", "new", 3));
    EXPECT_EQ(q4test::ReadFile(dir.path() / "Option.dat"), "new");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.path() / "Option.dat")));
    EXPECT_EQ(q4test::ReadFile(dir.path() / "precious"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / tmp)));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
  }
  // A folder at the name cannot be taken away: the save fails and changes nothing.
  std::filesystem::create_directory(dir.path() / tmp);
  EXPECT_FALSE(os::WriteFileAtomic("Option.dat", "newer", 5));
  EXPECT_EQ(q4test::ReadFile(dir.path() / "Option.dat"), "new");
}

// A process number that no process has: a child that has ended and been
// waited for.
long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return long(child);
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The temporary of an atomic write is "<name>.tmp<pid>": it is recognised by
// that form alone.
TEST(platform_Files, TemporaryNamesOfAtomicWrites) {
  EXPECT_EQ(os::TemporaryName("a.rpl4_833", 4711), "a.rpl4_833.tmp4711");
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {"a.rpl4_833.tmp4711", true}, {"Option.dat.tmp1", true},  {"x.tmp", false},
      {"x.tmp12a", false},          {"x.tmpl", false},          {"tmp123", false},
      {"x.rpl4_833", false},        {"a.tmp1.rpl4_833", false}, {".tmp9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(os::IsTemporaryName(c.name), c.temporary) << c.name;
}

// What a killed save leaves behind: a temporary of a process that is gone.
// It is never listed, and the clean-up deletes it; the temporaries of live
// processes (this one, its parent) and files of other names stay.
TEST(platform_Files, StaleTemporariesAreNeverListedAndAreRemoved) {
  TempDir dir(true);
  const auto rpl = dir.path() / "user_data" / "rpl4";
  const std::string dead = os::TemporaryName("w01-1__2024.rpl4_833", EndedProcess());
  const std::string own = os::TemporaryName("mine.rpl4_833", long(::getpid()));
  const std::string parent = os::TemporaryName("theirs.rpl4_833", long(::getppid()));
  for (const std::string& name : {dead, own, parent, std::string("kept.rpl4_833"), std::string("note.tmp")})
    WriteFile(rpl / name, "x");
  EXPECT_EQ(os::FindFiles("user_data\\rpl4\\*.rpl4_*"), (std::vector<std::string>{"kept.rpl4_833"}));
  EXPECT_EQ(os::FindFiles("user_data\\rpl4\\*"), (std::vector<std::string>{"kept.rpl4_833", "note.tmp"}));

  EXPECT_EQ(os::RemoveStaleTemporaries("user_data\\rpl4"), 1);
  EXPECT_EQ(Names(rpl), (std::set<std::string>{own, parent, "kept.rpl4_833", "note.tmp"}));
  EXPECT_EQ(os::RemoveStaleTemporaries("user_data\\rpl4"), 0);
  EXPECT_EQ(os::RemoveStaleTemporaries("user_data\\none"), 0);
}

// A write's own temporary is gone once the write is done.
TEST(platform_Files, AtomicWriteLeavesNoTemporary) {
  TempDir dir(true);
  ASSERT_TRUE(os::WriteFileAtomic("s.dat", "abc", 3));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"s.dat"}));
  uint64_t size = 0;
  ASSERT_TRUE(os::GetFileSize("S.DAT", size));
  EXPECT_EQ(size, 3u);
  std::filesystem::create_directories(dir.path() / "folder");
  EXPECT_FALSE(os::GetFileSize("folder", size));
  EXPECT_FALSE(os::GetFileSize("none.dat", size));
}

TEST(platform_Files, FullAndRelativePathsInSystemForm) {
  TempDir dir(true);
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  EXPECT_EQ(cwd[0], '\\');
  EXPECT_TRUE(os::PathIsRelative("a\\b"));
  EXPECT_FALSE(os::PathIsRelative("\\a"));
  EXPECT_FALSE(os::PathIsRelative("C:\\a"));

  std::string full;
  ASSERT_TRUE(os::GetFullPathName("x\\..\\Report_Game.txt", full));
  EXPECT_EQ(full, cwd + "\\Report_Game.txt");

  std::string rel;
  ASSERT_TRUE(os::PathRelativePathTo(rel, cwd, cwd + "\\data\\a.stg"));
  EXPECT_EQ(rel, ".\\data\\a.stg");
  ASSERT_TRUE(os::PathRelativePathTo(rel, cwd + "\\data", cwd + "\\bmp\\a.bmp"));
  EXPECT_EQ(rel, "..\\bmp\\a.bmp");
  EXPECT_FALSE(os::PathRelativePathTo(rel, "C:\\a", "D:\\b"));
}

TEST(platform_Files, CopiesAFolderTree) {
  TempDir dir(true);
  WriteFile(dir.path() / "default" / "System.dat", "sys");
  WriteFile(dir.path() / "default" / "stg4" / "s.stg4_833", "stage");
  std::string why = "old";
  ASSERT_TRUE(os::CopyFolder("default", "data", &why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(q4test::ReadFile(dir.path() / "data" / "stg4" / "s.stg4_833"), "stage");
  EXPECT_FALSE(os::CopyFolder("missing", "data2"));
}

// A copy that fails names the first thing that failed, as the caller named
// the folders, with the reason: a folder that is not there, and a target
// that is there already, a folder or a link to one outside, which the copy
// never writes into.
TEST(platform_Files, AFailedCopySaysWhatFailedAndWhy) {
  TempDir outside;
  TempDir dir(true);
  WriteFile(dir.path() / "default" / "System.dat", std::string(100000, 's'));
  WriteFile(dir.path() / "default" / "stg4" / "s.stg4_833", "stage");
  WriteFile(dir.path() / "blocked" / "stg4", "a file");
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "linked");
  struct Case {
    const char* from;
    const char* to;
    std::string why;
  } cases[] = {
      {"default", "blocked", std::string("blocked : ") + std::strerror(EEXIST)},
      {"default", "linked", std::string("linked : ") + std::strerror(EEXIST)},
      {"missing", "data", std::string("missing : ") + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string why;
    EXPECT_FALSE(os::CopyFolder(c.from, c.to, &why));
    EXPECT_EQ(why, c.why);
  }
  EXPECT_EQ(q4test::ReadFile(dir.path() / "blocked" / "stg4"), "a file");
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A game folder comes from a stranger's archive, and default\ may hold
// anything. The copy takes folders and regular files only, judged without
// following a link: a link (to a file outside, by a relative path, to a
// device that never ends, to the folder itself, to nothing), a pipe, and
// default\ itself a link, each fails the copy at once, named with what it
// is; nothing outside is read into the copy, and nothing is made there.
TEST(platform_Files, ACopyTakesFoldersAndRegularFilesOnly) {
  namespace fs = std::filesystem;
  TempDir outside;
  WriteFile(outside.path() / "secret.txt", "the user's own");
  fs::create_directories(outside.path() / "folder");
  WriteFile(outside.path() / "folder" / "System.dat", "outside");
  struct Case {
    const char* name;                                   // planted in default\ (empty: default\ itself)
    std::function<void(const fs::path&)> plant;         // given the planted entry's path
    const char* why;
  } cases[] = {
      {"secret", [&](const fs::path& p) { fs::create_symlink(outside.path() / "secret.txt", p); },
       "default\\secret : a symbolic link"},
      {"relative", [&](const fs::path& p) { fs::create_symlink(fs::relative(outside.path() / "secret.txt", p.parent_path()), p); },
       "default\\relative : a symbolic link"},
      {"dangling", [&](const fs::path& p) { fs::create_symlink(outside.path() / "made_here", p); },
       "default\\dangling : a symbolic link"},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "default\\zero : a symbolic link"},
      {"a", [](const fs::path& p) {
         fs::create_directory_symlink(".", p);
         fs::create_directory_symlink(".", p.parent_path() / "b");
       },
       "default\\a : a symbolic link"},
      {"", [&](const fs::path& p) { fs::create_directory_symlink(outside.path() / "folder", p); },
       "default : a symbolic link"},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "default\\pipe : a pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir(true);
    if (*c.name) {
      WriteFile(dir.path() / "default" / "System.dat", "sys");
      c.plant(dir.path() / "default" / c.name);
    } else {
      c.plant(dir.path() / "default");
    }
    std::string why;
    EXPECT_FALSE(os::CopyFolder("default", "data", &why));
    EXPECT_EQ(why, c.why);
    if (*c.name) EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "data" / c.name)));
    else EXPECT_FALSE(fs::exists(dir.path() / "data"));
    EXPECT_EQ(q4test::ReadFile(outside.path() / "secret.txt"), "the user's own");
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside.path() / "made_here")));
  }
}

// Once the program ends, a copy stops between the pieces of a file (and
// between files): a close never waits for a large default\ to be copied.
TEST(platform_Files, ACopyStopsOnceTheProgramEnds) {
  namespace fs = std::filesystem;
  TempDir dir(true);
  constexpr uintmax_t kLarge = uintmax_t(256) << 20;
  fs::create_directories("default");
  {
    std::ofstream big("default/Big.dat", std::ios::binary);
    big.seekp(std::streamoff(kLarge - 1));
    big.put('x');
  }
  os::SetEndingForTest(false);
  // The end comes as soon as the copy has begun writing the file.
  std::thread closer([] {
    q4test::WaitUntil([] { return fs::exists("data/Big.dat"); }, 20000);
    os::SetEndingForTest(true);
  });
  std::string why;
  const bool copied = os::CopyFolder("default", "data", &why);
  closer.join();
  const uintmax_t written = fs::exists("data/Big.dat") ? fs::file_size("data/Big.dat") : 0;
  os::SetEndingForTest(false);
  EXPECT_FALSE(copied);
  EXPECT_EQ(why, "data\\Big.dat : copying stopped: the program ends");
  EXPECT_LT(written, kLarge);

  // The end already under way: nothing is copied at all.
  fs::remove_all("data");
  os::SetEndingForTest(true);
  EXPECT_FALSE(os::CopyFolder("default", "data", &why));
  os::SetEndingForTest(false);
  EXPECT_EQ(why, "default : copying stopped: the program ends");
  EXPECT_FALSE(fs::exists("data"));
}

// A folder in several spellings side by side, as an archive unpacked twice
// leaves them: a file is found in whichever holds it, the written spelling
// looked in first; a file that is in none (to be made) goes to the folder as
// written; a folder lists the files of every spelling, each once.
TEST(platform_Files, EverySpellingOfAFolderIsLookedIn) {
  TempDir dir(true);
  WriteFile(dir.path() / "bmp" / "Title.bmp", "title");
  WriteFile(dir.path() / "BMP" / "Title.bmp", "TITLE");
  WriteFile(dir.path() / "BMP" / "Block.bmp", "block");
  WriteFile(dir.path() / "Bmp" / "chara_sp" / "hero.bmp", "hero");
  std::filesystem::create_directories(dir.path() / "bmp" / "chara_sp");
  const struct {
    const char* path;
    const char* host;
  } cases[] = {
      {"bmp\\Block.bmp", "BMP/Block.bmp"},
      {"bmp\\BLOCK.BMP", "BMP/Block.bmp"},
      {"bmp\\Title.bmp", "bmp/Title.bmp"},
      {"BMP\\title.bmp", "BMP/Title.bmp"},
      {"bmp\\CHARA_SP\\hero.bmp", "Bmp/chara_sp/hero.bmp"},
      {"bmp\\new.bmp", "bmp/new.bmp"},
      {"bmp\\chara_sp\\new.bmp", "bmp/chara_sp/new.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::HostPath(c.path), c.host) << c.path;
  std::string got;
  ASSERT_TRUE(os::ReadWholeFile("bmp\\Block.bmp", got, os::kMaxPictureFileBytes));
  EXPECT_EQ(got, "block");
  EXPECT_TRUE(os::FileExists("bmp\\chara_sp\\HERO.bmp"));
  EXPECT_EQ(os::FindFiles("bmp\\*.bmp"), (std::vector<std::string>{"Block.bmp", "Title.bmp"}));
  EXPECT_EQ(os::FindFiles("BMP\\chara_sp\\*"), std::vector<std::string>{"hero.bmp"});
  EXPECT_EQ(os::FindFiles("bmp\\*", true), std::vector<std::string>{"chara_sp"});
}

}  // namespace

namespace {

// The "[file] ..." lines that `act` writes on the error output with
// QUORVEL4_TRACE set to `trace` (nullptr: unset).
std::string FileUseLines(const char* trace, const std::function<void()>& act) {
  const char* old = std::getenv("QUORVEL4_TRACE");
  const std::string saved = old ? old : "";
  if (trace) ::setenv("QUORVEL4_TRACE", trace, 1);
  else ::unsetenv("QUORVEL4_TRACE");
  testing::internal::CaptureStderr();
  act();
  std::string err = testing::internal::GetCapturedStderr();
  if (old) ::setenv("QUORVEL4_TRACE", saved.c_str(), 1);
  else ::unsetenv("QUORVEL4_TRACE");
  std::string out;
  for (size_t at = 0; (at = err.find("[file] ", at)) != std::string::npos; at = err.find('\n', at))
    out += err.substr(at, err.find('\n', at) - at + 1);
  return out;
}

}  // namespace

// A damage sweep tells from these lines whether a run read the file it
// damaged: each file opened to read (found or not) and each one looked for is
// named by its path on disk; files opened to write are not.
TEST(platform_Files, TheTraceNamesTheFilesReadAndLookedFor) {
  TempDir dir(true);
  WriteFile(dir.path() / "data" / "stg4" / "Stage1.stg4_833", "x");
  auto act = [] {
    FILE* f = os::OpenFile("DATA\\stg4\\stage1.STG4_833", "rb");
    if (f) std::fclose(f);
    EXPECT_EQ(os::OpenFile("data\\stg4\\none.stg4_833", "rt"), nullptr);
    EXPECT_FALSE(os::FileExists("user_data\\Boot.dat"));
    if (FILE* w = os::OpenFile("written.txt", "wb")) std::fclose(w);
    if (FILE* u = os::OpenFile("written.txt", "rb+")) std::fclose(u);
  };
  EXPECT_EQ(FileUseLines("1", act),
            "[file] read data/stg4/Stage1.stg4_833\n"
            "[file] absent data/stg4/none.stg4_833\n"
            "[file] look user_data/Boot.dat\n");
  EXPECT_EQ(FileUseLines(nullptr, act), "");
  EXPECT_EQ(FileUseLines("0", act), "");
}

// The newest of a stage's numbered files, "<name>_nnn", is the highest number:
// found in one listing of the folder, as a lookup of each name would find it
// (without regard to case, in every spelling of the folder, by its name in
// UTF-8 or in code page 932 bytes as an archive made on Windows leaves it);
// only three digits make a number. The trace names each name looked for,
// from 999 down to the one found, as a look at each in turn would.
TEST(platform_Files, TheHighestNumberedNameIsFoundInOneListing) {
  TempDir dir(true);
  for (const char* name : {"data/stg4/a.stg4_001", "data/STG4/A.stg4_010", "data/stg4/a.stg4_0100",
                           "data/stg4/a.stg4_x12", "data/stg4/ab.stg4_500", "data/stg4/\x95\x5c.stg4_002",
                           "data/stg4/\xE8\xA1\xA8.stg4_003"})
    WriteFile(dir.path() / name, "");
  std::filesystem::create_directories(dir.path() / "data" / "stg4" / "a.stg4_007");  // a folder counts too
  const struct {
    const char* path;
    int last;
  } cases[] = {
      {"data\\stg4\\a.stg4", 10},
      {"DATA\\Stg4\\A.STG4", 10},
      {"data\\stg4\\\x95\x5c.stg4", 3},  // 表 in code page 932, on disk in both forms
      {"data\\stg4\\ab.stg4", 500},
      {"data\\stg4\\none.stg4", -1},
      {"none\\a.stg4", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(os::LastNumberedName(c.path), c.last) << c.path;
  const std::string lines = FileUseLines("1", [] { EXPECT_EQ(os::LastNumberedName("data\\stg4\\a.stg4"), 10); });
  EXPECT_EQ(lines.rfind("[file] look data/stg4/a.stg4_999\n", 0), 0u) << lines.substr(0, 200);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 990);
  EXPECT_NE(lines.find("[file] look data/stg4/a.stg4_010\n"), std::string::npos);
}

// What stands in a file's place may be no file a game holds: a device that
// never ends (reached by an absolute link, which leads out of the game
// folder), a pipe whose open alone would wait for a writer, a folder, or a
// file larger than any of its kind. Each is refused at once, and says why.
TEST(platform_Files, AReadRefusesAtOnceWhatIsNoFileOfItsKind) {
  TempDir dir(true);
  WriteFile(dir.path() / "bmp" / "Small.bmp", "BM-small");
  WriteFile(dir.path() / "bmp" / "Large.bmp", std::string(4097, 'x'));
  std::filesystem::create_directories(dir.path() / "bmp" / "Folder.bmp");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "bmp" / "Zero.bmp");
  ASSERT_EQ(::mkfifo((dir.path() / "bmp" / "Pipe.bmp").c_str(), 0644), 0);
  struct Case {
    const char* name;
    uint64_t bound;
    bool read;
    const char* why;
    bool opens;  // by OpenFile, to read, which knows no bound
  };
  const Case cases[] = {
      {"bmp\\Small.bmp", 8, true, "", true},
      {"bmp\\Large.bmp", 4096, false, "4097 bytes, at most 4096", true},
      {"bmp\\Large.bmp", 4097, true, "", true},
      {"bmp\\Folder.bmp", 4096, false, "a folder", false},
      {"bmp\\Zero.bmp", 4096, false, "outside the game folder", false},
      {"bmp\\Pipe.bmp", 4096, false, "not a regular file", false},
      {"bmp\\None.bmp", 4096, false, "cannot be opened", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = "stale", why;
    // A pipe without a writer would block the read here for good.
    EXPECT_EQ(os::ReadWholeFile(c.name, got, c.bound, &why), c.read);
    EXPECT_EQ(why, c.why);
    if (!c.read) {
      EXPECT_EQ(got, "");
    }
    FILE* f = os::OpenFile(c.name, "rb");
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) std::fclose(f);
  }
}

// Once the program ends, a long read stops at its next piece; a file of one
// piece (a player's small file, read again as the end writes it) is read whole.
TEST(platform_Files, AReadStopsBetweenItsPiecesOnceTheProgramEnds) {
  TempDir dir(true);
  WriteFile(dir.path() / "Small.dat", std::string(1000, 's'));
  WriteFile(dir.path() / "Large.dat", std::string(3 << 20, 'l'));
  std::string got, why;
  os::SetEndingForTest(true);
  EXPECT_TRUE(os::ReadWholeFile("Small.dat", got, 1 << 20, &why));
  EXPECT_EQ(got.size(), 1000u);
  EXPECT_FALSE(os::ReadWholeFile("Large.dat", got, 4 << 20, &why));
  EXPECT_EQ(why, "reading stopped: the program ends");
  EXPECT_EQ(got, "");
  os::SetEndingForTest(false);
  EXPECT_TRUE(os::ReadWholeFile("Large.dat", got, 4 << 20, &why));
  EXPECT_EQ(got.size(), size_t(3 << 20));
}

// Where a path really is, in a game folder whose links lead in and out of
// it: absolute and relative, to files and to folders, through a folder's
// link and then up out of where it led, to nothing, and round in a loop.
// What a relative link that stays inside reaches is inside; a link that
// leads out is outside, and says where it leads. The way is judged as each
// use takes it, by the kernel's rule: an absolute link is outside even where
// it points inside, and so is a way out of the folder and back in, which
// says where it left.
TEST(platform_Files, APathIsJudgedByWhereItReallyLies) {
  TempDir outside;
  const std::filesystem::path far = std::filesystem::canonical(outside.path());
  WriteFile(far / "secret.txt", "s");
  WriteFile(far / "sub" / "x.bmp", "x");
  TempDir dir(true);
  namespace fs = std::filesystem;
  WriteFile(dir.path() / "bmp" / "a.bmp", "a");
  fs::create_directories(dir.path() / "user_data");
  fs::create_symlink(far / "secret.txt", dir.path() / "bmp" / "abs.bmp");
  fs::create_symlink("../" + far.lexically_relative(fs::canonical(dir.path())).string() + "/secret.txt",
                     dir.path() / "bmp" / "rel.bmp");
  fs::create_symlink(far / "gone.txt", dir.path() / "bmp" / "dangling.bmp");
  fs::create_symlink("a.bmp", dir.path() / "bmp" / "same.bmp");
  fs::create_symlink("bmp", dir.path() / "pictures");
  fs::create_symlink("../" + fs::canonical(dir.path()).filename().string() + "/bmp", dir.path() / "around");
  fs::create_symlink(far / "sub", dir.path() / "far");
  fs::create_symlink(".", dir.path() / "here");
  fs::create_symlink("loop2", dir.path() / "loop1");
  fs::create_symlink("loop1", dir.path() / "loop2");
  fs::create_symlink("..", dir.path() / "up");
  fs::create_symlink(fs::canonical(dir.path()) / "bmp" / "a.bmp", dir.path() / "bmp" / "absin.bmp");
  const std::string farText = far.string();
  const std::string above = fs::canonical(dir.path()).parent_path().string();
  struct Case {
    const char* path;
    bool inside;
    std::string where;  // empty: not looked at
  } const cases[] = {
      {"bmp\\a.bmp", true, ""},
      {"BMP\\A.BMP", true, ""},             // found as a lookup finds it
      {"bmp\\same.bmp", true, ""},          // a link that stays inside
      {"pictures\\a.bmp", true, ""},        // a folder's link that stays inside
      {"around\\a.bmp", false, above},     // out and back in: where it left
      {"here\\here\\bmp\\a.bmp", true, ""},
      {"bmp\\missing.bmp", true, ""},       // not there: where it would be made
      {"user_data\\rpl4", true, ""},
      {"bmp\\abs.bmp", false, farText + "/secret.txt"},
      {"bmp\\absin.bmp", false, fs::canonical(dir.path()).string() + "/bmp/a.bmp"},
      {"bmp\\rel.bmp", false, farText + "/secret.txt"},
      {"bmp\\dangling.bmp", false, farText + "/gone.txt"},  // where it would be made
      {"far\\x.bmp", false, farText + "/sub/x.bmp"},
      {"far", false, farText + "/sub"},
      {"far\\new\\folder", false, farText + "/sub/new/folder"},
      {"far\\..\\secret.txt", false, farText + "/secret.txt"},  // ".." from where the link led
      {"up\\x", false, ""},
      {"..\\x", false, ""},
      {"loop1\\x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string where = "stale";
    EXPECT_EQ(os::LiesInWorkingFolder(c.path, &where), c.inside);
    if (!c.where.empty()) {
      EXPECT_EQ(where, c.where);
    }
  }
  // A full path inside the folder is inside; one outside is not.
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  EXPECT_TRUE(os::LiesInWorkingFolder(cwd + "\\bmp\\a.bmp"));
  EXPECT_FALSE(os::LiesInWorkingFolder("\\etc\\hostname"));
}

// A name is looked up in whichever spelling of its folders holds it, but
// only in folders beneath the game folder: a spelling that leads out (USER_DATA
// to another game's user_data) is never looked in, and is taken only as
// written, where each use of it is refused. The place is named as it lies on
// disk, and is that same place to every function that takes a path.
TEST(platform_Files, ANameIsLookedUpOnlyBeneathTheGameFolder) {
  namespace fs = std::filesystem;
  TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  TempDir dir(true);
  const fs::path game = fs::canonical(dir.path());
  WriteFile(far / "user_data" / "Window.dat", "w");
  WriteFile(far / "user_data" / "story" / "Story01.dat", "s");
  WriteFile(game / "bmp" / "a.bmp", "a");
  WriteFile(game / "user_data" / "Mine.dat", "m");
  fs::create_directories(game / "user_data" / "story");
  fs::create_directories(game / "Saves");
  fs::create_symlink("../OtherGame", game / "nothing");  // points at nothing
  fs::create_symlink(far / "user_data", game / "USER_DATA");
  fs::create_symlink(far / "user_data" / "Window.dat", game / "user_data" / "Slot.dat");
  fs::create_symlink(far / "gone.dat", game / "user_data" / "Gone.dat");
  fs::create_symlink("../bmp/a.bmp", game / "user_data" / "Same.dat");
  const std::string farText = far.string();
  struct Case {
    const char* path;
    const char* name;  // as it lies on disk
    bool inside;
    std::string where;
  } const cases[] = {
      // Only in USER_DATA, which leads out: not there for the lookup.
      {"user_data\\Window.dat", "user_data\\Window.dat", true, ""},
      {"user_data\\story\\Story01.dat", "user_data\\story\\Story01.dat", true, ""},
      // Written so: taken so, and refused.
      {"USER_DATA\\Window.dat", "USER_DATA\\Window.dat", false, farText + "/user_data/Window.dat"},
      // In user_data: there, whatever USER_DATA holds.
      {"user_data\\Mine.dat", "user_data\\Mine.dat", true, ""},
      {"USER_DATA\\mine.DAT", "user_data\\Mine.dat", true, ""},
      {"user_data\\New.dat", "user_data\\New.dat", true, ""},  // where it would be made
      // The file itself a link.
      {"user_data\\Slot.dat", "user_data\\Slot.dat", false, farText + "/user_data/Window.dat"},
      {"user_data\\Gone.dat", "user_data\\Gone.dat", false, farText + "/gone.dat"},
      {"user_data\\Same.dat", "user_data\\Same.dat", true, ""},
      {"saves\\x.dat", "Saves\\x.dat", true, ""},
      {"BMP\\A.BMP", "bmp\\a.bmp", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const os::PathBeneath place = os::PathBeneath::LookUp(c.path);
    EXPECT_EQ(place.SystemName(), c.name);
    std::string where = "stale";
    EXPECT_EQ(place.StaysInGameFolder(&where), c.inside);
    EXPECT_EQ(where, c.where);
    // The name is that same place to the functions that take a path.
    EXPECT_EQ(os::HostPath(place.SystemName()), os::HostPath(c.path));
  }
  std::string got;
  EXPECT_FALSE(os::ReadWholeFile("user_data\\Window.dat", got, 100));
  // A full path keeps its start as given.
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  const os::PathBeneath full = os::PathBeneath::LookUp(cwd + "\\USER_DATA\\MINE.dat");
  EXPECT_EQ(full.SystemName(), cwd + "\\user_data\\Mine.dat");
  EXPECT_TRUE(full.StaysInGameFolder());
  EXPECT_FALSE(os::PathBeneath::LookUp("\\etc\\hostname").StaysInGameFolder());
}

// Every spelling of a folder on disk is judged, not only the one a lookup
// takes first: USER_DATA or User_Data beside user_data, STORY beside story,
// a link in a spelling that points at nothing outside.
TEST(platform_Files, EverySpellingOfAFolderIsJudged) {
  namespace fs = std::filesystem;
  TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  fs::create_directories(far / "user_data" / "story");
  struct Case {
    const char* what;
    std::function<void(const fs::path& game)> plant;
    const char* folder;
    const char* spelling;  // empty: every one stays inside
    std::string where;
  } const cases[] = {
      {"USER_DATA beside user_data", [&](const fs::path& g) { fs::create_symlink(far / "user_data", g / "USER_DATA"); },
       "user_data", "USER_DATA", far.string() + "/user_data"},
      {"User_Data beside it", [&](const fs::path& g) { fs::create_symlink(far / "user_data", g / "User_Data"); },
       "user_data", "User_Data", far.string() + "/user_data"},
      {"STORY beside story",
       [&](const fs::path& g) { fs::create_symlink(far / "user_data" / "story", g / "user_data" / "STORY"); },
       "user_data\\story", "user_data\\STORY", far.string() + "/user_data/story"},
      {"story below USER_DATA", [&](const fs::path& g) { fs::create_symlink(far / "user_data", g / "USER_DATA"); },
       "user_data\\story", "USER_DATA\\story", far.string() + "/user_data/story"},
      {"a link that points at nothing", [&](const fs::path& g) { fs::create_symlink(far / "none", g / "USER_DATA"); },
       "user_data", "USER_DATA", far.string() + "/none"},
      {"user_data itself, pointing at nothing",
       [&](const fs::path& g) {
         fs::remove_all(g / "user_data");
         fs::create_symlink(far / "none", g / "user_data");
       },
       "user_data", "user_data", far.string() + "/none"},
      {"spellings that stay inside",
       [&](const fs::path& g) {
         fs::create_directories(g / "saves");
         fs::create_symlink("saves", g / "USER_DATA");
         fs::create_directories(g / "user_data" / "STORY");
       },
       "user_data\\story", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir(true);
    fs::create_directories(dir.path() / "user_data" / "story");
    c.plant(dir.path());
    std::string spelling = "stale", shown = "stale", where = "stale";
    EXPECT_EQ(os::FindSpellingLeadingOut(c.folder, spelling, shown, where), *c.spelling != 0);
    if (!*c.spelling) continue;
    EXPECT_EQ(spelling, c.spelling);
    std::string onDisk = c.spelling;
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
    EXPECT_EQ(shown, (fs::canonical(dir.path()) / onDisk).string());
    EXPECT_EQ(where, c.where);
  }
}

// A file is moved aside beside itself, under the first name at which nothing
// stands: a file, a folder or a link (one that points at nothing too) keeps
// its name, and nothing is ever replaced.
TEST(platform_Files, AFileIsMovedAsideOnlyToAFreeName) {
  namespace fs = std::filesystem;
  TempDir outside;
  TempDir dir(true);
  WriteFile(dir.path() / "User" / "w.DAT", "damaged");
  WriteFile(dir.path() / "User" / "w.DAT.bak", "first");
  fs::create_symlink(outside.path() / "made_here", dir.path() / "User" / "w.DAT.bak2");
  fs::create_directories(dir.path() / "User" / "w.DAT.bak3");
  std::string backup, why = "stale";
  ASSERT_TRUE(os::MoveAside("User\\w.DAT", 9, backup, &why));
  EXPECT_EQ(backup, "User\\w.DAT.bak4");
  EXPECT_EQ(q4test::ReadFile(dir.path() / "User" / "w.DAT.bak4"), "damaged");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "User" / "w.DAT")));
  EXPECT_EQ(q4test::ReadFile(dir.path() / "User" / "w.DAT.bak"), "first");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "User" / "w.DAT.bak2"));
  EXPECT_TRUE(fs::is_empty(outside.path()));

  // Every name taken: the file stays, and why is said.
  WriteFile(dir.path() / "User" / "w.DAT", "again");
  EXPECT_FALSE(os::MoveAside("User\\w.DAT", 4, backup, &why));
  EXPECT_EQ(why, "every name to move it aside to is taken");
  EXPECT_EQ(q4test::ReadFile(dir.path() / "User" / "w.DAT"), "again");
  // Nothing there to move.
  EXPECT_FALSE(os::MoveAside("User\\none.dat", 4, backup, &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
}

// A folder the player writes in is tried by making a file there and taking
// it away again: one it may write in leaves nothing behind, one it may not
// (or that is not there) says why.
TEST(platform_Files, AFolderIsTriedForWritingAndLeftAsItWas) {
  TempDir dir(true);
  std::filesystem::create_directories(dir.path() / "user_data");
  std::string why = "stale";
  EXPECT_TRUE(os::CanWriteIn("user_data", &why));
  EXPECT_EQ(why, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "user_data"));
  // A link planted at the probe's name is taken away, not written through.
  WriteFile(dir.path() / "keep", "keep");
  std::filesystem::create_symlink(dir.path() / "keep",
                                  dir.path() / "user_data" / os::TemporaryName("write_check", long(::getpid())));
  EXPECT_TRUE(os::CanWriteIn("user_data"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "user_data"));
  EXPECT_EQ(q4test::ReadFile(dir.path() / "keep"), "keep");

  EXPECT_FALSE(os::CanWriteIn("missing", &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  // Where modes hold (not for root), a folder of mode 555 cannot be written.
  ::chmod((dir.path() / "user_data").c_str(), 0555);
  if (::access((dir.path() / "user_data").c_str(), W_OK) != 0) {
    EXPECT_FALSE(os::CanWriteIn("user_data", &why));
    EXPECT_EQ(why, std::strerror(EACCES));
  }
  ::chmod((dir.path() / "user_data").c_str(), 0755);
}
