#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/boot_data.h"
#include "app/system_ini.h"
#include "global_guard.h"
#include "platform/msgbox.h"
#include "common/record_test_env.h"
#include "record_bytes.h"
#include "test_util.h"

namespace {

using q4test::ReadFile;
using q4test::RecordTestEnv;
using q4test::WriteFile;

template <size_t N>
std::string Bin(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

// Boot.dat as the player writes it: version 833, two fields, choice,
// do-not-ask, no strings.
const std::string kBootD3DAsk = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x00\x00\x00\x00");
const std::string kBootDDNoAsk = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00");
const std::string kBootD3DNoAsk = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00");
const std::string kBootDDAsk = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x00\x00\x00\x00");
// A choice that is neither back-end, not to be asked.
const std::string kBootOddNoAsk = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x07\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00");
// DirectDraw, not to be asked, written by a newer player (834).
const std::string kBootNewer = Bin(
    "\x42\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00");
// The same written by an older player (700): the layout is the same.
const std::string kBootOlder = Bin(
    "\xbc\x02\x00\x00"
    "\x02\x00\x00\x00"
    "\x00\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x00\x00\x00\x00");
// Cut after the choice (DirectDraw): do-not-ask and the strings are missing.
const std::string kBootCut = Bin(
    "\x41\x03\x00\x00"
    "\x02\x00\x00\x00"
    "\x00\x00\x00\x00");

// The start-up dialog as a player answers it.
struct Player {
  static inline int calls = 0;
  static inline int seenChoice = -1;
  static inline int seenNoAsk = -1;
  static inline int answer = 1;     // 1 start, 0 cancel
  static inline int pickChoice = -1;  // -1: leave as shown
  static inline int pickNoAsk = -1;
  static int Dialog(cBootData& boot) {
    ++calls;
    seenChoice = boot.m_nChoice;
    seenNoAsk = boot.m_bNoAsk;
    if (answer == 0) return 0;
    if (pickChoice >= 0) boot.m_nChoice = pickChoice;
    if (pickNoAsk >= 0) boot.m_bNoAsk = pickNoAsk;
    // As the dialog's Start button does.
    SaveBootData(boot);
    return 1;
  }
  static void Reset(int newAnswer, int newChoice, int newNoAsk) {
    calls = 0;
    seenChoice = seenNoAsk = -1;
    answer = newAnswer;
    pickChoice = newChoice;
    pickNoAsk = newNoAsk;
  }
};

// A game folder with user_data, the scripted player, and the start-up's
// globals and the message boxes put back afterwards.
class BootEnv : public RecordTestEnv {
 public:
  BootEnv() {
    std::filesystem::create_directory(dir().path() / "user_data");
    Player::Reset(1, -1, -1);
    SetStartupDialog(&Player::Dialog);
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    os::TakeMessageBoxRecords();
  }
  ~BootEnv() {
    os::SetMessageBoxResponder(nullptr);
    os::TakeMessageBoxRecords();
  }
  std::filesystem::path BootPath() const { return dir().path() / "user_data" / "Boot.dat"; }
  std::optional<std::string> BootFile() const {
    if (!std::filesystem::exists(BootPath())) return std::nullopt;
    return ReadFile(BootPath());
  }

 private:
  q4test::KeepApp keepApp_;
};

TEST(app_BootData, RecordWritesAndReadsTheFileOfTheTable) {
  BootEnv env;
  cBootData boot;
  EXPECT_EQ(boot.m_nChoice, 1);
  EXPECT_EQ(boot.m_bNoAsk, 0);
  ASSERT_TRUE(boot.SaveFile(kBootDataPath));
  EXPECT_EQ(*env.BootFile(), kBootD3DAsk);

  boot.m_nChoice = 0;
  boot.m_bNoAsk = 1;
  ASSERT_TRUE(boot.SaveFile(kBootDataPath));
  EXPECT_EQ(*env.BootFile(), kBootDDNoAsk);

  WriteFile(env.BootPath(), kBootD3DNoAsk);
  cBootData read;
  ASSERT_TRUE(read.LoadFile(kBootDataPath));
  EXPECT_EQ(read.m_nChoice, 1);
  EXPECT_EQ(read.m_bNoAsk, 1);
}

struct ChoiceCase {
  const char* what;
  std::optional<std::string> file;  // Boot.dat before; none: missing
  int32_t direct3D;                 // the setting
  int answer, pickChoice, pickNoAsk;  // the player, when asked
  bool ok;
  int32_t wantDirect3D;
  int dialogs;                      // 0 or 1
  int seenChoice, seenNoAsk;        // what the dialog showed
  std::optional<std::string> fileAfter;
};

TEST(app_BootData, BackEndChoice) {
  const std::vector<ChoiceCase> cases = {
      {"no file: asked with Direct3D, started as shown", std::nullopt, 2, 1, -1, -1, true, 1, 1, 1, 0, kBootD3DAsk},
      {"no file: DirectDraw picked, not to ask again", std::nullopt, 2, 1, 0, 1, true, 0, 1, 1, 0, kBootDDNoAsk},
      {"no file: cancelled, nothing written", std::nullopt, 2, 0, -1, -1, false, 2, 1, 1, 0, std::nullopt},
      {"kept answer: DirectDraw without asking", kBootDDNoAsk, 2, 1, -1, -1, true, 0, 0, -1, -1, kBootDDNoAsk},
      {"kept answer: Direct3D without asking", kBootD3DNoAsk, 4, 1, -1, -1, true, 1, 0, -1, -1, kBootD3DNoAsk},
      {"kept DirectDraw, asked again", kBootDDAsk, 2, 1, -1, -1, true, 0, 1, 0, 0, kBootDDAsk},
      {"kept DirectDraw, Direct3D picked", kBootDDAsk, 2, 1, 1, -1, true, 1, 1, 0, 0, kBootD3DAsk},
      {"kept answer, cancelled: file untouched", kBootDDAsk, 2, 0, 1, 1, false, 2, 1, 0, 0, kBootDDAsk},
      {"an odd choice is DirectDraw", kBootOddNoAsk, 2, 1, -1, -1, true, 0, 0, -1, -1, kBootOddNoAsk},
      {"a newer file is refused: defaults", kBootNewer, 2, 1, -1, -1, true, 1, 1, 1, 0, kBootD3DAsk},
      {"an older file is read", kBootOlder, 2, 1, -1, -1, true, 0, 0, -1, -1, kBootOlder},
      {"a cut file keeps none of its values", kBootCut, 2, 1, -1, -1, true, 1, 1, 1, 0, kBootD3DAsk},
      {"Direct3D set: no file read, no dialog", kBootDDNoAsk, 1, 1, -1, -1, true, 1, 0, -1, -1, kBootDDNoAsk},
      {"DirectDraw set: no file read, no dialog", kBootD3DNoAsk, 0, 1, -1, -1, true, 0, 0, -1, -1, kBootD3DNoAsk},
      {"a negative setting is Direct3D", std::nullopt, -1, 1, -1, -1, true, 1, 0, -1, -1, std::nullopt},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    BootEnv env;
    if (c.file) WriteFile(env.BootPath(), *c.file);
    Player::Reset(c.answer, c.pickChoice, c.pickNoAsk);
    SysIni ini = g_SysIni;
    ini.Direct3D = c.direct3D;
    EXPECT_EQ(ChooseBackEnd(ini), c.ok);
    EXPECT_EQ(ini.Direct3D, c.wantDirect3D);
    EXPECT_EQ(Player::calls, c.dialogs);
    EXPECT_EQ(Player::seenChoice, c.seenChoice);
    EXPECT_EQ(Player::seenNoAsk, c.seenNoAsk);
    EXPECT_EQ(env.BootFile(), c.fileAfter);
  }
}

// Each damage of Boot.dat: one log line naming the file, the defaults shown
// by the dialog, no close request, and the file kept aside whole when Start
// writes the answer. A whole record with bytes after it is taken, reported,
// and kept aside when it is next written.
TEST(app_BootData, DamagedFilesAreReportedAndKeptAside) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* logLine;
    int seenChoice, seenNoAsk;  // -1: not asked
    std::string fileAfter;
    bool keptAside;
  } cases[] = {
      {"a third field", q4test::RecordBytes().I32(833).I32(3).I32(0).I32(1).I32(9).I32(0),
       "file damaged : user_data\\Boot.dat ( 3 fields stored, 2 known )", 1, 0, kBootD3DAsk, true},
      {"a string", q4test::RecordBytes().I32(833).I32(2).I32(0).I32(1).I32(1).Str("x"),
       "file damaged : user_data\\Boot.dat ( 1 strings stored, 0 known )", 1, 0, kBootD3DAsk, true},
      {"newer", kBootNewer, "file refused : user_data\\Boot.dat ( version 834, newer than 833 )", 1, 0, kBootD3DAsk,
       true},
      {"cut after the choice", kBootCut, "file damaged : user_data\\Boot.dat ( ends early )", 1, 0, kBootD3DAsk, true},
      {"70000 bytes", kBootDDNoAsk + std::string(70000 - 20, '\0'),
       "file refused : user_data\\Boot.dat ( 70000 bytes, at most 65536 )", 1, 0, kBootD3DAsk, true},
      {"trailing bytes, asked", kBootDDAsk + std::string(1000, 'x'),
       "file has trailing bytes : user_data\\Boot.dat ( 1000 bytes after the record, ignored )", 0, 0, kBootDDAsk,
       true},
      {"trailing bytes, not asked: nothing written", kBootDDNoAsk + std::string(1000, 'x'),
       "file has trailing bytes : user_data\\Boot.dat ( 1000 bytes after the record, ignored )", -1, -1,
       kBootDDNoAsk + std::string(1000, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootEnv env;
    WriteFile(env.BootPath(), c.bytes);
    Player::Reset(1, -1, -1);
    SysIni ini = g_SysIni;
    ini.Direct3D = 2;
    ASSERT_TRUE(ChooseBackEnd(ini));
    // Started as shown; the one file not asked about holds DirectDraw.
    EXPECT_EQ(ini.Direct3D, c.seenChoice == 1 ? 1 : 0);
    EXPECT_EQ(Player::seenChoice, c.seenChoice);
    EXPECT_EQ(Player::seenNoAsk, c.seenNoAsk);
    EXPECT_EQ(env.Log().substr(0, env.Log().find("\r\n") + 2), std::string(c.logLine) + "\r\n");
    EXPECT_EQ(env.BootFile(), c.fileAfter);
    const std::filesystem::path bak = env.dir().path() / "user_data" / "Boot.dat.bak";
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(bak), c.bytes);
      EXPECT_NE(env.Log().find("file moved aside : user_data\\Boot.dat -> user_data\\Boot.dat.bak"),
                std::string::npos);
    } else {
      EXPECT_FALSE(std::filesystem::exists(bak));
    }
    EXPECT_EQ(env.TakeCloses(), 0);
  }
}

TEST(app_BootData, TheStandInDialogStartsWithTheSettingsShown) {
  BootEnv env;
  SetStartupDialog(nullptr);
  SysIni ini = g_SysIni;
  ini.Direct3D = 2;
  ASSERT_TRUE(ChooseBackEnd(ini));
  EXPECT_EQ(ini.Direct3D, 1);
  EXPECT_EQ(env.BootFile(), kBootD3DAsk);

  WriteFile(env.BootPath(), kBootDDAsk);
  ini.Direct3D = 2;
  ASSERT_TRUE(ChooseBackEnd(ini));
  EXPECT_EQ(ini.Direct3D, 0);
  EXPECT_EQ(env.BootFile(), kBootDDAsk);
  EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
}

// A project's own key records.
struct ProjectKey {
  std::string m_strKey;
  int32_t m_nDefault;
  std::string m_strDefault;
};

// A file that cannot be read is told and the defaults hold. "Key = Value" is
// read as the file is read (the key takes the empty value: 0) and told, with
// the keys so read, so that the author learns why the game does not start as
// the file seems to say.
TEST(app_SystemIni, StartUpReadsTheFileAndFallsBackToTheDefaults) {
  const std::string failed = "System.ini の読み込みに失敗しました！";
  const std::string blank =
      "System.ini の Direct3D、WindowMode の値が空です！\n「=」の後の空白で値が終わるため、値のない設定として読みました。\n"
      "「キー=値」のように、空白を入れずに書いて下さい。";
  struct Case {
    const char* what;
    std::optional<std::string> ini;
    std::string message;  // empty: none
    int dialogs;
    int32_t direct3D, windowMode, bpp;
  };
  const std::vector<Case> cases = {
      {"a proper file", "Direct3D=0\nWindowMode=1\nExit\n", "", 0, 0, 1, 0},
      {"a proper file that asks", "Bpp=16\r\nExit\r\n", "", 1, 1, 0, 16},
      {"no file: message, defaults, asked", std::nullopt, failed, 1, 1, 0, 0},
      {"no Exit: message, the read values are dropped", "Direct3D=0\nWindowMode=1\nBpp=16\n", failed, 1, 1, 0, 0},
      {"blanks after '=': read as empty, and told", "Direct3D = 1\r\nWindowMode = 1\r\nBpp =16\r\nDirect3D = 1\r\nExit\r\n",
       blank, 0, 0, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootEnv env;
    if (c.ini) WriteFile(env.dir().path() / "System.ini", *c.ini);
    std::memset(&g_SysIni, 0x55, sizeof g_SysIni);
    ASSERT_TRUE(LoadStartupSettings(DefaultIniKeys()));
    EXPECT_EQ(g_SysIni.Direct3D, c.direct3D);
    EXPECT_EQ(g_SysIni.WindowMode, c.windowMode);
    EXPECT_EQ(g_SysIni.Bpp, c.bpp);
    EXPECT_EQ(g_SysIni.VSync, 2);
    EXPECT_EQ(g_SysIni.English, 0);
    EXPECT_EQ(Player::calls, c.dialogs);
    auto boxes = os::TakeMessageBoxRecords();
    if (!c.message.empty()) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.message);
      std::string logged;  // the log's lines end in CR LF
      for (const char ch : c.message) logged += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      EXPECT_NE(env.Log().find(logged + "\r\n"), std::string::npos) << env.Log();
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(env.Log().find("System.ini"), std::string::npos);
    }
  }
}

TEST(app_SystemIni, StartUpTakesTheProjectsKeysAndTheCancel) {
  {
    BootEnv env;
    std::vector<ProjectKey> records;
    for (const IniKey& k : DefaultIniKeys()) records.push_back({k.key, k.nDefault, k.strDefault});
    records[0].m_nDefault = 0;  // this project plays on DirectDraw
    records[8].m_strDefault = "data\\stg4\\first.stg4";
    ASSERT_TRUE(LoadStartupSettings(IniKeysOf(records)));  // no System.ini
    EXPECT_EQ(g_SysIni.Direct3D, 0);
    EXPECT_STREQ(g_SysIni.FreeStage, "data\\stg4\\first.stg4");
    EXPECT_EQ(Player::calls, 0);
    EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);
  }
  {
    BootEnv env;
    WriteFile(env.dir().path() / "System.ini", "Exit\n");
    Player::Reset(0, -1, -1);
    EXPECT_FALSE(LoadStartupSettings(DefaultIniKeys()));
    EXPECT_EQ(Player::calls, 1);
    EXPECT_FALSE(env.BootFile());
    EXPECT_TRUE(os::TakeMessageBoxRecords().empty());
  }
}

}  // namespace
