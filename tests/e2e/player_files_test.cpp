// The player's own files damaged as a player might find them: the real
// program reports each in its log by name, starts with the defaults, keeps
// the damaged files aside before it writes over them, and goes on until it is
// closed in order.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "demo_player.h"
#include "player_process.h"
#include "record_bytes.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;
using q4test::RecordBytes;

constexpr int kDecide = 90, kCancel = 88, kDown = 40;

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = q4test::ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  q4test::WriteFile(file, text.replace(at, from.size(), to));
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

  // The title: "つづきから" lists the slots; back; down to "オプション" and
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
