// A close that lands in the middle of work the real program does (a slow
// disk, QUORVEL4_SLOW_READ, holds the work open while the close comes): the
// work stops, what it left half made goes, and the log holds no failure of
// the files it was reading, which were good.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "demo_player.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// How many times the program's error output says it began to read `path`
// ("[file] read <path>", as QUORVEL4_TRACE=1 has it).
int Reads(const q4test::Player& p, const std::string& path) {
  const std::string err = p.Stderr(), line = "[file] read " + path + "\n";
  int n = 0;
  for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
  return n;
}

}  // namespace

// The first start copies default\ to data\. A close that comes once the copy
// has made some of data\ (the first stage file whole, the second begun)
// stops it, and the half-made data\ goes with it, so that the next start
// asks again and copies the whole: status 0, as for any close during
// start-up, and nothing of it in the log.
TEST(e2e_CloseMidway, ACloseBetweenTheFilesOfTheFirstCopyRemovesTheHalfMadeData) {
  q4test::TempDir game, runtime;
  q4test::MakeDemoFolder(game.path(), 0);
  ASSERT_FALSE(fs::exists(game.path() / "data"));
  q4test::Player p(game.path(), runtime.path().string(),
                   {{"QUORVEL4_MSGBOX_ANSWER", "6"}, {"QUORVEL4_SLOW_READ", "200:default/stg4/"}}, false);
  // The stage files are copied in the order of their names: c01-1, then g01-1.
  ASSERT_TRUE(q4test::WaitUntil([&] { return Reads(p, "default/stg4/g01-1.stg4_001") == 1; }, 60000)) << p.Stderr();
  EXPECT_EQ(q4test::ReadFile(game.path() / "data" / "stg4" / "c01-1.stg4_001"),
            q4test::ReadFile(game.path() / "default" / "stg4" / "c01-1.stg4_001"));
  ::kill(p.pid(), SIGTERM);
  const int status = p.Wait(20000);
  ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << "\n" << p.Stderr();
  EXPECT_FALSE(fs::exists(fs::symlink_status(game.path() / "data")));
  EXPECT_NE(p.Trace().find("folder copy stopped : default -> data ( "), std::string::npos) << p.Trace();
  EXPECT_EQ(p.Log().find("folder copy"), std::string::npos) << p.Log();
  EXPECT_EQ(p.Log().find("InitApp"), std::string::npos) << p.Log();
}

// A close while a picture is read (its size first, then, under Direct3D,
// the texture made from it) stops the read; the picture is good, and the
// log says nothing of it: the trace keeps what failed after the close.
TEST(e2e_CloseMidway, ACloseWhileAPictureIsReadLeavesNoFailureOfItInTheLog) {
  struct Case {
    const char* what;
    int d3d;
    int nth;  // which read of the picture the close comes in
  } const cases[] = {
      {"Direct3D, the picture's size", 1, 1},
      {"Direct3D, the texture", 1, 2},
      {"DirectDraw, the picture's size", 0, 1},
      {"DirectDraw, the copy into the surface", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q4test::TempDir game, runtime;
    q4test::MakeDemoFolder(game.path(), c.d3d);
    fs::copy(game.path() / "default", game.path() / "data", fs::copy_options::recursive);
    q4test::Player p(game.path(), runtime.path().string(), {{"QUORVEL4_SLOW_READ", "30:bmp/Title.bmp"}}, false);
    ASSERT_TRUE(q4test::WaitUntil([&] { return Reads(p, "bmp/Title.bmp") >= c.nth; }, 60000)) << p.Stderr();
    ::kill(p.pid(), SIGTERM);
    const int status = p.Wait(20000);
    ASSERT_TRUE(q4test::ExitedWith(status, 0)) << status << "\n" << p.Stderr();
    const std::string log = p.Log(), trace = p.Trace(), err = p.Stderr();
    // The read the close met stopped at its next piece.
    EXPECT_NE(err.find("[file] refused bmp/Title.bmp\n"), std::string::npos) << err;
    // No picture is named there, neither this one nor one whose read came
    // after the close.
    EXPECT_EQ(log.find(".bmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("異常終了"), std::string::npos) << log;
    EXPECT_NE(trace.find("after the close : "), std::string::npos) << trace;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
  }
}
