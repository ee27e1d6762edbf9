// How the real program ends, headless, on the demo project from its title:
// a failure that ends the game (a picture a scene needs, a stage the world
// map needs, a damaged stage file, a bad index in the game's data) shows its
// box, writes the one log line that says why the program ends, and ends the
// process with status 1; the player's own ends (the close box, Escape, the
// title's quit) end it with status 0 and write no such line. (ゲーム中止 in
// the start-up dialog cannot be chosen from a script, which starts with the
// main window, after the dialog.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "datagram_endpoint.h"
#include "demo_player.h"
#include "global_guard.h"
#include "player_process.h"
#include "play/story_data.h"
#include "project/world_map.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::Key;
using q4test::U8;

constexpr int kDecide = 90, kDown = 40, kEscape = 27;

// From the title: "スタート", slot 1 (a new story), and on the world map the
// first stage, which the map starts at once.
const std::string kIntoTheFirstStage = Key(40, kDecide) + "," + Key(60, kDecide) + "," + Key(300, kDecide) +
                                       ",#500:close";

// The line every failure that ends the game writes.
const std::string kEndLine = "異常終了 : ";

// The demo in a folder of its own, drawn by DirectDraw, with data\ made from
// default\ as a first start makes it.
void MakeDemoWithData(const fs::path& dir) {
  q4test::MakeDemoFolder(dir, 0);
  fs::copy(dir / "default", dir / "data", fs::copy_options::recursive);
}

// The first stage's file with its last byte, part of its end marker, changed.
void DamageFirstStagesEnd(const fs::path& dir) {
  const fs::path stage = dir / "data" / "stg4" / "w01-1.stg4_001";
  std::string bytes = q4test::ReadFile(stage);
  ASSERT_FALSE(bytes.empty());
  bytes.back() = char(bytes.back() ^ 0x5A);
  q4test::WriteFile(stage, bytes);
}

// The world map's first stage entry made to ask for a stage flag far beyond
// the story's flags, as damaged data can.
void BadSwitchOnTheFirstStage(const fs::path& dir) {
  q4test::KeepWorkingFolder folder;
  q4test::KeepRecordFiles records;
  fs::current_path(dir);
  cWorldMapData map;
  ASSERT_TRUE(map.LoadFile(kWorldMapPath));
  bool changed = false;
  for (cWorldNode& node : map.m_vNode) {
    if (node.m_nX != map.m_nCursorX || node.m_nY != map.m_nCursorY || node.m_vEntry.empty()) continue;
    node.m_vEntry[0].m_nSwitch = 5000;
    changed = true;
  }
  ASSERT_TRUE(changed) << "no node at the map's start";
  ASSERT_TRUE(map.SaveFile(kWorldMapPath));
}

// The log lines that say why the program ended.
int CountEndLines(const std::string& log) {
  int n = 0;
  for (size_t at = log.find(kEndLine); at != std::string::npos; at = log.find(kEndLine, at + 1)) ++n;
  return n;
}

void Undamaged(const fs::path&) {}

}  // namespace

// Each way the game ends, from the title: a failure shows its box (where it
// has one), writes its line once and ends the process with 1; the player's
// own end writes no such line and shows no box; both close in order.
TEST(e2e_FailureExit, EachEndHasItsStatusAndOnlyAFailureSaysWhy) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& dir);
    std::string script;
    int status;
    std::string box;   // its line on stderr (UTF-8); empty: none is shown
    std::string line;  // the log's line after "異常終了 : " (code page 932); empty: none
  };
  const std::string badIndex = "err V[5000] ( " + std::to_string(kStoryStageFlagCount) + " , " +
                               std::to_string(sizeof(int32_t)) + " )";
  std::string quitItem;
  for (int i = 0; i < 6; ++i) quitItem += Key(40 + 4 * i, kDown) + ",";
  quitItem += Key(70, kDecide);
  const Case cases[] = {
      {"a picture the title needs", [](const fs::path& d) { fs::remove(d / "bmp" / "Title.bmp"); },
       kIntoTheFirstStage, 1, U8(u8"[message box] エラー: bmp\\Title.bmp の読み込みに失敗！ -> 1"),
       "bmp\\Title.bmp の読み込みに失敗！"},
      {"a picture the play scene needs", [](const fs::path& d) { fs::remove(d / "bmp" / "Shot.bmp"); },
       kIntoTheFirstStage, 1, U8(u8"[message box] エラー: bmp\\Shot.bmp の読み込みに失敗！ -> 1"),
       "bmp\\Shot.bmp の読み込みに失敗！"},
      {"a stage the world map needs",
       [](const fs::path& d) { fs::remove(d / "data" / "stg4" / "w01-1.stg4_001"); }, kIntoTheFirstStage, 1,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！ -> 1"),
       "ステージファイル data\\stg4\\w01-1.stg4 が読み込めません！"},
      {"a damaged stage file", DamageFirstStagesEnd, kIntoTheFirstStage, 1,
       U8(u8"[message box] エラー: ステージファイル data\\stg4\\w01-1.stg4_001 が破損しています！ -> 1"),
       "ステージファイル data\\stg4\\w01-1.stg4_001 が破損しています！"},
      {"a bad index in the world map's data", BadSwitchOnTheFirstStage, kIntoTheFirstStage, 1, "", badIndex},
      {"the close box in play", Undamaged, kIntoTheFirstStage, 0, "", ""},
      {"Escape on the title", Undamaged, Key(60, kEscape), 0, "", ""},
      {"the title's quit", Undamaged, quitItem, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir dir;
    MakeDemoWithData(dir.path());
    c.damage(dir.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int status = q4test::RunDemoStage(dir.path(), c.script, nullptr);
    const std::string err = q4test::ReadFile(dir.path() / "stderr.txt");
    const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
    EXPECT_TRUE(q4test::ExitedWith(status, c.status)) << status << "\n" << err;
    if (c.box.empty()) EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
    else EXPECT_NE(err.find(c.box + "\n"), std::string::npos) << err;
    if (c.line.empty()) {
      EXPECT_EQ(CountEndLines(log), 0) << log;
    } else {
      EXPECT_NE(log.find(kEndLine + c.line + "\r\n"), std::string::npos) << log;
      EXPECT_EQ(CountEndLines(log), 1) << log;
    }
    // The close ran in order.
    const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
    EXPECT_NE(trace.find("WM_DESTROY"), std::string::npos) << trace.substr(trace.size() > 2000 ? trace.size() - 2000 : 0);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

