#include "project/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/record_test_env.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "record_bytes.h"

namespace {

using q4test::RecordBytes;
using namespace std::string_literals;

// A working folder with user_data\ and the log open; g_OptionData at its
// defaults before and after.
struct OptionFolder {
  q4test::RecordTestEnv env;
  OptionFolder() {
    std::filesystem::create_directory("user_data");
    g_OptionData.SetDefaults();
  }
  ~OptionFolder() { g_OptionData.SetDefaults(); }
  void Write(const std::string& bytes) { q4test::WriteFile("user_data/Option.dat", bytes); }
  std::string Read() { return q4test::ReadFile("user_data/Option.dat"); }
};

std::string OptionFile(int32_t version, int32_t palette, int32_t bgm, int32_t volume, int32_t mode,
                       const std::string& name) {
  return RecordBytes().I32(version).I32(4).I32(palette).I32(bgm).I32(volume).I32(mode).I32(1).Str(name);
}

void ExpectOptions(const cOptionData& o, int32_t palette, int32_t bgm, int32_t volume, int32_t mode,
                   const std::string& name) {
  EXPECT_EQ(o.m_nPaletteNo, palette);
  EXPECT_EQ(o.m_bBgm, bgm);
  EXPECT_EQ(o.m_nSeVolume, volume);
  EXPECT_EQ(o.m_nRankMode, mode);
  EXPECT_EQ(o.m_strRankName, name);
}

// The defaults are written as 36 bytes; a saved file loads back whole.
TEST(project_OptionData, FileBothWays) {
  OptionFolder folder;
  ASSERT_TRUE(SaveOptionData());
  const std::string defaults = "\x41\x03\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
                               "\x07\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00"
                               "aaa\x00"s;
  EXPECT_EQ(folder.Read(), defaults);
  EXPECT_EQ(defaults, OptionFile(833, 0, 1, 7, 0, "aaa"));

  folder.Write(OptionFile(833, 12, 0, 3, 2, "ＡＢ"));
  ASSERT_TRUE(LoadOptionData());
  ExpectOptions(g_OptionData, 12, 0, 3, 2, "ＡＢ");
  ASSERT_TRUE(SaveOptionData());
  EXPECT_EQ(folder.Read(), OptionFile(833, 12, 0, 3, 2, "ＡＢ"));
  // Files of older versions have the same layout.
  folder.Write(OptionFile(100, 1, 1, 10, 3, "x"));
  ASSERT_TRUE(LoadOptionData());
  ExpectOptions(g_OptionData, 1, 1, 10, 3, "x");
}

// A link planted at the name of the save's temporary: the options are saved,
// and the file the link points at is not touched.
TEST(project_OptionData, TheSaveNeverWritesThroughALinkAtItsTemporary) {
  OptionFolder folder;
  q4test::WriteFile(std::filesystem::absolute("precious"), "keep me");
  std::filesystem::create_symlink(std::filesystem::absolute("precious"),
                                  "user_data/" + os::TemporaryName("Option.dat", long(::getpid())));
  ASSERT_TRUE(SaveOptionData());
  EXPECT_EQ(folder.Read(), OptionFile(833, 0, 1, 7, 0, "aaa"));
  EXPECT_EQ(q4test::ReadFile("precious"), "keep me");
}

// A missing, newer or damaged file leaves the options as they were, says so
// in one log line naming the file, never ends the game, and is kept aside
// whole when the options are next written. Bytes after a whole record are
// reported, the options taken, and the file kept aside as well.
TEST(project_OptionData, BadFilesKeepTheOptionsAndAreKeptAside) {
  OptionFolder folder;
  const std::string good = OptionFile(833, 5, 0, 9, 1, "abc");
  struct Case {
    const char* what;
    std::string bytes;
    std::string logLine;
    bool taken;  // the file's options are taken
  } cases[] = {
      {"newer", OptionFile(834, 5, 0, 9, 1, "abc"), "file refused : user_data\\Option.dat ( version 834, newer than 833 )",
       false},
      {"two extra strings", RecordBytes().I32(833).I32(4).I32(5).I32(0).I32(9).I32(1).I32(3).Str("abc").Str("x").Str(""),
       "file damaged : user_data\\Option.dat ( 3 strings stored, 1 known )", false},
      {"an extra field", RecordBytes().I32(833).I32(5).I32(5).I32(0).I32(9).I32(1).I32(0).I32(1).Str("abc"),
       "file damaged : user_data\\Option.dat ( 5 fields stored, 4 known )", false},
      {"cut in the fields", good.substr(0, 20), "file damaged : user_data\\Option.dat ( ends early )", false},
      {"cut in the name", good.substr(0, good.size() - 1), "file damaged : user_data\\Option.dat ( string length )",
       false},
      {"name length 0x7FFFFFFF", RecordBytes().I32(833).I32(4).I32(5).I32(0).I32(9).I32(1).I32(1).I32(0x7FFFFFFF).str(),
       "file damaged : user_data\\Option.dat ( string length )", false},
      {"negative field count", RecordBytes().I32(833).I32(-1).str(), "file damaged : user_data\\Option.dat ( field count )",
       false},
      {"1000 trailing bytes", good + std::string(1000, '\xEE'),
       "file has trailing bytes : user_data\\Option.dat ( 1000 bytes after the record, ignored )", true},
      {"100 KB", good + std::string(100000, '\0'),
       "file refused : user_data\\Option.dat ( 100036 bytes, at most 65536 )", false},
  };
  EXPECT_FALSE(LoadOptionData());  // no file yet, and nothing said
  EXPECT_EQ(folder.env.Log(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_OptionData.SetDefaults();
    g_OptionData.m_nSeVolume = 4;
    folder.Write(c.bytes);
    const size_t before = folder.env.Log().size();
    EXPECT_EQ(LoadOptionData(), c.taken);
    EXPECT_EQ(folder.env.Log().substr(before), c.logLine + "\r\n");
    if (c.taken) ExpectOptions(g_OptionData, 5, 0, 9, 1, "abc");
    else ExpectOptions(g_OptionData, 0, 1, 4, 0, "aaa");
    // The option scene's save keeps the file first.
    ASSERT_TRUE(SaveOptionData());
    EXPECT_EQ(q4test::ReadFile("user_data/Option.dat.bak"), c.bytes);
    EXPECT_EQ(folder.Read(), OptionFile(833, c.taken ? 5 : 0, c.taken ? 0 : 1, c.taken ? 9 : 4, c.taken ? 1 : 0,
                                        c.taken ? "abc" : "aaa"));
    EXPECT_NE(folder.env.Log().find("file moved aside : user_data\\Option.dat -> user_data\\Option.dat.bak"),
              std::string::npos);
    std::filesystem::remove("user_data/Option.dat.bak");
    EXPECT_EQ(folder.env.TakeCloses(), 0);
  }
  // A good file is simply written over.
  folder.Write(good);
  ASSERT_TRUE(SaveOptionData());
  EXPECT_FALSE(std::filesystem::exists("user_data/Option.dat.bak"));
}

// Values outside the ranges the option scene keeps are brought into them:
// the volume level and the ranking mode index fixed tables.
TEST(project_OptionData, ValuesAreKeptInTheirRanges) {
  OptionFolder folder;
  struct Case {
    int32_t palette, bgm, volume, mode;
    int32_t wantPalette, wantBgm, wantVolume, wantMode;
  };
  const Case cases[] = {
      {23, 1, 10, 3, 23, 1, 10, 3},
      {24, 2, 11, 4, 23, 1, 10, 3},
      {-1, -1, -1, -1, 0, 1, 0, 0},
      {int32_t(0x80000000), 0, int32_t(0x7FFFFFFF), 7, 0, 0, 10, 3},
  };
  for (const Case& c : cases) {
    folder.Write(OptionFile(833, c.palette, c.bgm, c.volume, c.mode, "n"));
    ASSERT_TRUE(LoadOptionData());
    ExpectOptions(g_OptionData, c.wantPalette, c.wantBgm, c.wantVolume, c.wantMode, "n");
  }
}

TEST(project_OptionData, VolumeLevels) {
  const int32_t want[] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};
  for (int32_t level = 0; level <= 10; ++level) EXPECT_EQ(SeVolumeOfLevel(level), want[level]) << level;
  EXPECT_EQ(SeVolumeOfLevel(-1), -10000);
  EXPECT_EQ(SeVolumeOfLevel(11), 0);
  EXPECT_EQ(SeVolumeOfLevel(g_OptionData.m_nSeVolume), -150);
}

// The n-th offered item's index; a position with no item gives 0 after the
// debug box, which shows only while tracing.
TEST(project_Cmd, CmdNumAmongOfferedItems) {
  q4test::RecordTestEnv env;
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  const std::vector<cCmd> mixed = {cCmd(0, "a"), cCmd(1, "b"), cCmd(0, "c"), cCmd(1, "d")};
  const std::vector<cCmd> none = {cCmd(0, "a"), cCmd(0, "b")};
  const std::vector<cCmd> all = {cCmd(1, "a"), cCmd(1, "b"), cCmd(1, "c")};
  EXPECT_EQ(cCmd::CountEnabled(mixed), 2);
  EXPECT_EQ(cCmd::CountEnabled(none), 0);
  EXPECT_EQ(cCmd::CountEnabled(all), 3);
  EXPECT_EQ(cCmd::GetCmdNum(0, mixed), 1);
  EXPECT_EQ(cCmd::GetCmdNum(1, mixed), 3);
  EXPECT_EQ(cCmd::GetCmdNum(2, all), 2);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());

  g_bTraceOn = 1;
  EXPECT_EQ(cCmd::GetCmdNum(0, none), 0);
  EXPECT_EQ(cCmd::GetCmdNum(2, mixed), 0);
  EXPECT_EQ(cCmd::GetCmdNum(-1, all), 0);
  auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "cCmd::GetCmdNum 番号が不正です！");
  g_bTraceOn = 0;
  EXPECT_EQ(cCmd::GetCmdNum(5, mixed), 0);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  os::SetMessageBoxResponder(nullptr);
}

// A menu item in a file: field count 1, the flag, string count 1, the caption.
TEST(project_Cmd, RecordBody) {
  q4test::RecordTestEnv env;
  cCmd item(1, "はじめから");
  cDataFile* out = OpenDataFileWrite("cmd.dat");
  ASSERT_NE(out, nullptr);
  item.Save(out);
  ASSERT_TRUE(CloseDataFile(out));
  const std::string want = RecordBytes().I32(833).I32(1).I32(1).I32(1).Str("はじめから");
  EXPECT_EQ(q4test::ReadFile("cmd.dat"), want);
  cCmd loaded;
  ASSERT_TRUE(loaded.LoadFile("cmd.dat"));
  EXPECT_EQ(loaded.m_bEnabled, 1);
  EXPECT_EQ(loaded.m_strCaption, "はじめから");
}

}  // namespace
