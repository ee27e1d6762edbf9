// Reading the player's own files: every kind of damage is refused with one
// log line naming the file, the program is never asked to close, and a file
// that cannot be read is kept aside before it is overwritten.
#include "common/player_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/window_data.h"
#include "common/record_test_env.h"
#include "common/save_data.h"
#include "folder_swapper.h"
#include "platform/ending.h"
#include "record_bytes.h"
#include "test_util.h"

namespace {

using q4test::ReadFile;
using q4test::RecordBytes;
using q4test::RecordTestEnv;
using q4test::WriteFile;

// A small player's record: two int32 and a name.
struct Settings : cSaveData {
  int32_t m_a = 5;
  int32_t m_b = 6;
  std::string m_name = "def";
  Settings() { Register(g_DataVersion); }
  void RegisterFields(int32_t) override {
    PushInt32Field(this, &m_a);
    PushInt32Field(this, &m_b);
    PushStringField(this, &m_name);
  }
};

const std::string kWhole = RecordBytes().I32(833).I32(2).I32(1).I32(2).I32(1).Str("abc");

struct Damage {
  const char* what;
  std::string bytes;
  eFileRead result;
  std::string logLine;  // empty: nothing logged
  bool takesValues;     // the record holds the file's 1, 2, "abc"
};

const Damage kDamages[] = {
    {"whole", kWhole, kFileLoaded, "", true},
    {"a surplus field", RecordBytes().I32(833).I32(3).I32(1).I32(2).I32(3).I32(1).Str("abc"), kFileDamaged,
     "file damaged : p.dat ( 3 fields stored, 2 known )", false},
    {"two surplus strings", RecordBytes().I32(833).I32(2).I32(1).I32(2).I32(3).Str("abc").Str("x").Str("y"),
     kFileDamaged, "file damaged : p.dat ( 3 strings stored, 1 known )", false},
    {"cut inside the string", kWhole.substr(0, kWhole.size() - 2), kFileDamaged,
     "file damaged : p.dat ( string length )", false},
    {"cut inside the fields", kWhole.substr(0, 10), kFileDamaged, "file damaged : p.dat ( ends early )", false},
    {"header only", kWhole.substr(0, 4), kFileDamaged, "file damaged : p.dat ( ends early )", false},
    {"two bytes", "\x41\x03", kFileDamaged, "file refused : p.dat ( no version header )", false},
    {"empty", "", kFileDamaged, "file refused : p.dat ( no version header )", false},
    {"1000 trailing bytes", kWhole + std::string(1000, '\x5A'), kFileLoaded,
     "file has trailing bytes : p.dat ( 1000 bytes after the record, ignored )", true},
    {"newer", RecordBytes().I32(834).I32(2).I32(1).I32(2).I32(1).Str("abc"), kFileNewer,
     "file refused : p.dat ( version 834, newer than 833 )", false},
    {"negative version", RecordBytes().I32(-1).I32(2).I32(1).I32(2).I32(1).Str("abc"), kFileDamaged,
     "file refused : p.dat ( version -1, no release has it )", false},
    {"above the size bound", kWhole + std::string(2100, '\0'), kFileDamaged,
     "file refused : p.dat ( 2128 bytes, at most 2048 )", false},
};

constexpr uint64_t kBound = 2048;

}  // namespace

TEST(common_PlayerFile, EachDamageIsRefusedWithALineNamingTheFile) {
  RecordTestEnv env;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    WriteFile(env.dir() / "p.dat", d.bytes);
    const size_t logBefore = env.Log().size();
    Settings r;
    bool trailing = true;
    EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound, &trailing), d.result);
    const std::string logged = env.Log().substr(logBefore);
    if (d.logLine.empty()) EXPECT_EQ(logged, "");
    else EXPECT_EQ(logged, d.logLine + "\r\n");
    EXPECT_EQ(trailing, d.what == std::string("1000 trailing bytes"));
    if (d.takesValues) {
      EXPECT_EQ(r.m_a, 1);
      EXPECT_EQ(r.m_b, 2);
      EXPECT_EQ(r.m_name, "abc");
    }
    // The player's file never ends the game.
    EXPECT_EQ(env.TakeCloses(), 0);
  }
  EXPECT_EQ(env.Log().find("err V["), std::string::npos);
}

TEST(common_PlayerFile, MissingFoldersAndUnreadableFiles) {
  RecordTestEnv env;
  Settings r;
  EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound), kFileMissing);
  EXPECT_EQ(env.Log(), "");  // a fresh game has none: nothing to say

  std::filesystem::create_directory(env.dir() / "p.dat");
  EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound), kFileDamaged);
  EXPECT_EQ(env.Log(), "file refused : p.dat ( a folder )\r\n");
  std::filesystem::remove(env.dir() / "p.dat");

  // Something there that is no plain file: refused without waiting on it.
  ASSERT_EQ(::mkfifo((env.dir() / "p.dat").c_str(), 0644), 0);
  EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound), kFileDamaged);
  EXPECT_EQ(env.Log(), "file refused : p.dat ( a folder )\r\nfile refused : p.dat ( cannot be read )\r\n");
  std::filesystem::remove(env.dir() / "p.dat");

  // A file without read permission (root reads it all the same).
  if (::geteuid() != 0) {
    WriteFile(env.dir() / "p.dat", kWhole);
    ::chmod((env.dir() / "p.dat").c_str(), 0);
    EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound), kFileDamaged);
    EXPECT_NE(env.Log().find("file refused : p.dat ( cannot be read )\r\n", 60), std::string::npos) << env.Log();
    ::chmod((env.dir() / "p.dat").c_str(), 0644);
  }
  EXPECT_EQ(env.TakeCloses(), 0);
}

// Before the file is written again: whatever is not a whole record and nothing
// more is moved aside with its bytes; a newer file is either moved aside or,
// where asked, left alone and not overwritten.
TEST(common_PlayerFile, AFileThatCannotBeReadIsKeptAsideBeforeItIsOverwritten) {
  RecordTestEnv env;
  const std::string bak = env.dir() / "p.dat.bak";
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    WriteFile(env.dir() / "p.dat", d.bytes);
    Settings probe;
    EXPECT_TRUE(PrepareOverwrite("p.dat", probe, false, kBound));
    if (d.result == kFileLoaded && d.what != std::string("1000 trailing bytes")) {
      EXPECT_FALSE(std::filesystem::exists(bak));
      EXPECT_EQ(ReadFile(env.dir() / "p.dat"), d.bytes);
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(env.dir() / "p.dat"));
    EXPECT_EQ(ReadFile(bak), d.bytes);
    // The line says why, in the words of the line that reported the read.
    const size_t open = d.logLine.find("( ");
    const std::string why = d.result == kFileLoaded ? "( trailing bytes )" : d.logLine.substr(open);
    EXPECT_NE(env.Log().find("file moved aside : p.dat -> p.dat.bak " + why + "\r\n"), std::string::npos)
        << env.Log();
    std::filesystem::remove(bak);
  }

  // A second backup does not replace the first.
  WriteFile(env.dir() / "p.dat", "x");
  WriteFile(bak, "first");
  Settings probe;
  EXPECT_TRUE(PrepareOverwrite("p.dat", probe, false, kBound));
  EXPECT_EQ(ReadFile(bak), "first");
  EXPECT_EQ(ReadFile(env.dir() / "p.dat.bak2"), "x");

  // Newer, to be kept where it is, which the caller is told; a file that
  // cannot be moved aside is refused for another reason.
  const std::string newer = kDamages[9].bytes;
  WriteFile(env.dir() / "p.dat", newer);
  bool newerKept = false;
  EXPECT_FALSE(PrepareOverwrite("p.dat", probe, true, kBound, &newerKept));
  EXPECT_TRUE(newerKept);
  EXPECT_EQ(ReadFile(env.dir() / "p.dat"), newer);
  WriteFile(env.dir() / "q.dat", "x");
  for (int n = 1; n <= 99; ++n) WriteFile(env.dir() / ("q.dat.bak" + (n == 1 ? std::string() : std::to_string(n))), "");
  EXPECT_FALSE(PrepareOverwrite("q.dat", probe, true, kBound, &newerKept));
  EXPECT_FALSE(newerKept);
  EXPECT_EQ(ReadFile(env.dir() / "q.dat"), "x");
  EXPECT_NE(env.Log().find("file kept : q.dat ( cannot be moved aside )\r\n"), std::string::npos);
  EXPECT_NE(env.Log().find("file kept : p.dat ( version 834, newer than 833 )\r\n"), std::string::npos);
  EXPECT_EQ(env.TakeCloses(), 0);
}

// A version above this player's that a later release may have is newer, and
// kept where the caller keeps newer files; one that no release can have (below
// 0, or thousands above), as random bytes give, is damage like any other and
// is moved aside even there.
TEST(common_PlayerFile, OnlyAVersionALaterReleaseMayHaveIsNewer) {
  RecordTestEnv env;
  const auto headed = [](int32_t version) {
    return RecordBytes().I32(version).I32(2).I32(1).I32(2).I32(1).Str("abc").str();
  };
  std::string noise;
  for (uint32_t s = 7, i = 0; i < 300; ++i) noise += char((s = s * 1103515245u + 12345u) >> 24);
  int32_t noiseVersion = 0;
  std::memcpy(&noiseVersion, noise.data(), 4);
  ASSERT_TRUE(noiseVersion < 0 || noiseVersion > 9999) << noiseVersion;

  struct Case {
    std::string bytes;
    eFileRead result;
    std::string why;
  };
  const Case cases[] = {
      {headed(834), kFileNewer, "version 834, newer than 833"},
      {headed(9999), kFileNewer, "version 9999, newer than 833"},
      {headed(10000), kFileDamaged, "version 10000, no release has it"},
      {headed(0x7fffffff), kFileDamaged, "version 2147483647, no release has it"},
      {headed(-834), kFileDamaged, "version -834, no release has it"},
      {noise, kFileDamaged, "version " + std::to_string(noiseVersion) + ", no release has it"},
  };
  const std::string bak = env.dir() / "p.dat.bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(env.dir() / "p.dat", c.bytes);
    size_t before = env.Log().size();
    Settings r;
    EXPECT_EQ(ReadPlayerFile("p.dat", r, kBound), c.result);
    EXPECT_EQ(env.Log().substr(before), "file refused : p.dat ( " + c.why + " )\r\n");
    EXPECT_EQ(r.m_a, 5);  // nothing read

    before = env.Log().size();
    Settings probe;
    bool newerKept = false;
    const bool newer = c.result == kFileNewer;
    EXPECT_EQ(PrepareOverwrite("p.dat", probe, true, kBound, &newerKept), !newer);
    EXPECT_EQ(newerKept, newer);
    if (newer) {
      EXPECT_EQ(ReadFile(env.dir() / "p.dat"), c.bytes);
      EXPECT_FALSE(std::filesystem::exists(bak));
      EXPECT_EQ(env.Log().substr(before), "file kept : p.dat ( " + c.why + " )\r\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(env.dir() / "p.dat"));
      EXPECT_EQ(ReadFile(bak), c.bytes);
      EXPECT_EQ(env.Log().substr(before), "file moved aside : p.dat -> p.dat.bak ( " + c.why + " )\r\n");
      std::filesystem::remove(bak);
    }
  }
  EXPECT_EQ(env.TakeCloses(), 0);
}

namespace {

// Every entry under `root` with its bytes, or where it points for a link.
std::map<std::string, std::string> Entries(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::path& p = e.path();
    out[fs::relative(p, root).string()] = fs::is_symlink(p)          ? "-> " + fs::read_symlink(p).string()
                                          : fs::is_directory(p)      ? std::string("folder")
                                                                     : ReadFile(p);
  }
  return out;
}

}  // namespace

// Another game's user_data outside, reached from the game folder through a
// spelling of user_data (USER_DATA beside the real user_data) or through a
// file of the player's that is a link: such a file is refused with the line
// the game's files get, as missing, and is neither read, nor moved aside,
// nor written; nothing outside changes, and nothing is made in the game
// folder. A lookup never looks in a spelling that leads out: a name in the
// spelling inside does not find the files there.
TEST(common_PlayerFile, AFileOutsideTheGameFolderIsNeitherReadMovedNorWritten) {
  namespace fs = std::filesystem;
  q4test::TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  WriteFile(far / "user_data" / "damaged.dat", "\x41\x03");
  WriteFile(far / "user_data" / "whole.dat", kWhole);
  RecordTestEnv env;
  fs::create_directories(env.dir() / "user_data");
  fs::create_symlink(far / "user_data", env.dir() / "USER_DATA");
  fs::create_symlink(far / "user_data" / "whole.dat", env.dir().path() / "user_data" / "link.dat");
  fs::create_symlink(far / "user_data" / "none.dat", env.dir().path() / "user_data" / "none.dat");
  const auto outsideBefore = Entries(far);
  const auto insideBefore = Entries(env.dir().path() / "user_data");
  struct Case {
    const char* path;
    std::string line;
  } const cases[] = {
      {"USER_DATA\\damaged.dat", "file refused : USER_DATA\\damaged.dat ( outside the game folder : " +
                                      far.string() + "/user_data/damaged.dat )"},
      {"USER_DATA\\whole.dat",
       "file refused : USER_DATA\\whole.dat ( outside the game folder : " + far.string() + "/user_data/whole.dat )"},
      {"user_data\\link.dat",
       "file refused : user_data\\link.dat ( outside the game folder : " + far.string() + "/user_data/whole.dat )"},
      // A link that points at nothing: a file would be made where it points.
      {"user_data\\none.dat",
       "file refused : user_data\\none.dat ( outside the game folder : " + far.string() + "/user_data/none.dat )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    size_t before = env.Log().size();
    Settings r;
    EXPECT_EQ(ReadPlayerFile(c.path, r, kBound), kFileMissing);
    EXPECT_EQ(r.m_a, 5);  // nothing read
    EXPECT_EQ(env.Log().substr(before), c.line + "\r\n");

    before = env.Log().size();
    Settings probe;
    bool newerKept = true;
    EXPECT_FALSE(PrepareOverwrite(c.path, probe, false, kBound, &newerKept));
    EXPECT_FALSE(newerKept);
    EXPECT_EQ(env.Log().substr(before), c.line + "\r\n");

    before = env.Log().size();
    Settings record;
    EXPECT_FALSE(SavePlayerFile(c.path, record, probe, false, kBound));
    EXPECT_EQ(env.Log().substr(before), c.line + "\r\n");
  }
  const size_t before = env.Log().size();
  Settings r;
  EXPECT_EQ(ReadPlayerFile("user_data\\whole.dat", r, kBound), kFileMissing);
  EXPECT_EQ(r.m_a, 5);
  EXPECT_EQ(env.Log().substr(before), "");
  EXPECT_EQ(Entries(far), outsideBefore);
  EXPECT_EQ(Entries(env.dir().path() / "user_data"), insideBefore);
}

// Inside the game folder the place the lookup takes is the place used: a
// file found in another spelling of its folder (user_data\STORY beside
// story) is moved aside and written there, each named as it lies on disk.
// A name to keep it under is judged without following a link: one that
// points at nothing keeps its name.
TEST(common_PlayerFile, AFileIsKeptAsideAndWrittenWhereItWasFound) {
  namespace fs = std::filesystem;
  q4test::TempDir outside;
  RecordTestEnv env;
  const fs::path user = env.dir().path() / "user_data";
  fs::create_directories(user / "story");
  WriteFile(user / "STORY" / "Story01.dat", "\x41\x03");
  Settings probe, record;
  record.m_a = 7;
  ASSERT_TRUE(SavePlayerFile("user_data\\story\\Story01.dat", record, probe, false, kBound));
  EXPECT_NE(env.Log().find("file moved aside : user_data\\STORY\\Story01.dat -> user_data\\STORY\\Story01.dat.bak "
                           "( no version header )\r\n"),
            std::string::npos)
      << env.Log();
  EXPECT_EQ(ReadFile(user / "STORY" / "Story01.dat.bak"), "\x41\x03");
  EXPECT_TRUE(fs::is_empty(user / "story"));
  Settings read;
  EXPECT_EQ(ReadPlayerFile("user_data\\story\\Story01.dat", read, kBound), kFileLoaded);
  EXPECT_EQ(read.m_a, 7);
  ASSERT_TRUE(read.LoadFile((user / "STORY" / "Story01.dat").c_str()));

  // A link at the first name to keep it under, pointing at nothing outside.
  WriteFile(user / "w.dat", "\x41\x03");
  fs::create_symlink(outside.path() / "made_here", user / "w.dat.bak");
  EXPECT_TRUE(PrepareOverwrite("user_data\\w.dat", probe, false, kBound));
  EXPECT_EQ(fs::read_symlink(user / "w.dat.bak"), outside.path() / "made_here");
  EXPECT_EQ(ReadFile(user / "w.dat.bak2"), "\x41\x03");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_NE(env.Log().find("file moved aside : user_data\\w.dat -> user_data\\w.dat.bak2 ( no version header )\r\n"),
            std::string::npos)
      << env.Log();
}

// The program's end stops the read of a player's file longer than one piece
// of the read (a story, Challenge.dat): that is no damage. Nothing is logged,
// the file is not moved aside, and a save that comes then leaves the file as
// it is rather than write over what it could not read; the trace says why.
// Under the old code the whole file was refused as unreadable and moved
// aside.
TEST(common_PlayerFile, AReadTheProgramsEndStoppedIsNoDamage) {
  RecordTestEnv env;
  constexpr uint64_t kLarge = uint64_t(1) << 20;
  const std::string whole = RecordBytes().I32(833).I32(2).I32(1).I32(2).I32(1).Str(std::string(300000, 'a'));
  WriteFile(env.dir() / "p.dat", whole);
  os::SetEndingForTest(true);
  Settings r;
  EXPECT_EQ(ReadPlayerFile("p.dat", r, kLarge), kFileStopped);
  EXPECT_EQ(r.m_a, 5);
  Settings probe, record;
  EXPECT_FALSE(PrepareOverwrite("p.dat", probe, false, kLarge));
  EXPECT_FALSE(SavePlayerFile("p.dat", record, probe, false, kLarge));
  os::SetEndingForTest(false);
  EXPECT_EQ(ReadFile(env.dir() / "p.dat"), whole);
  EXPECT_FALSE(std::filesystem::exists(env.dir() / "p.dat.bak"));
  EXPECT_EQ(env.Log(), "");
  EXPECT_NE(env.Trace().find("file kept : p.dat ( reading stopped: the program ends )\r\n"), std::string::npos)
      << env.Trace();
  // Read again once the program goes on, the file is whole.
  EXPECT_EQ(ReadPlayerFile("p.dat", r, kLarge), kFileLoaded);
  EXPECT_EQ(r.m_name.size(), 300000u);
}

// Another local user who shares the game folder swaps user_data for a link to
// another game's user_data and back, as fast as the system lets it (one
// exchange of the two names each time), while the player saves its window's
// place again and again. Each save lands in the game's own user_data or fails
// with a line in the log; nothing of the other game's is read, moved aside
// or replaced, and nothing is made there.
TEST(common_PlayerFile, AFolderSwappedForALinkNeverTakesASave) {
  namespace fs = std::filesystem;
  q4test::TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  WriteFile(far / "user_data" / "Window.dat", "the other game's window");
  RecordTestEnv env;
  fs::create_directories(env.dir().path() / "user_data");
  const auto outsideBefore = Entries(far);

  q4test::FolderWatch watch(far / "user_data");
  q4test::FolderSwapper swapper("user_data", "swap", far / "user_data");
  // Not one save may go elsewhere: a few hundred give the swap every chance.
  int failedSilently = 0, changedOutside = 0;
  std::string theirs = ReadFile(far / "user_data" / "Window.dat");
  for (int i = 0; i < 300; ++i) {
    cWindowData data;
    data.Set(0, 0, i, i, 0);
    const size_t before = env.Log().size();
    if (!SaveWindowData(data) && env.Log().size() == before) ++failedSilently;
    if (const std::string now = ReadFile(far / "user_data" / "Window.dat"); now != theirs) {
      ++changedOutside;
      theirs = now;
    }
  }
  swapper.Stop();
  EXPECT_GT(swapper.swaps(), 0);
  EXPECT_EQ(changedOutside, 0) << "saves that replaced the other game's window";
  EXPECT_EQ(failedSilently, 0);
  EXPECT_EQ(Entries(far), outsideBefore);
  EXPECT_EQ(watch.Changed(), std::set<std::string>{}) << "names changed in the other game's folder";
  // In the game's own folder only its window's place, whole.
  for (const auto& [name, bytes] : Entries(env.dir().path() / "user_data")) {
    EXPECT_EQ(name, "Window.dat");
  }
  cWindowData data;
  data.Set(0, 0, 640, 480, 0);
  ASSERT_TRUE(SaveWindowData(data));
  cWindowData read;
  ASSERT_TRUE(LoadWindowData(read));
  EXPECT_EQ(read.width, 640);
}
