// A damaged tune in the real program, headless, on the demo project: the
// first stage's tune (bgm\Demo.mid) cut to 100 bytes, a device that never
// ends in its place, or a file larger than any tune. The title's menu leads
// into the first stage, whose music request meets the file: the music's
// reader refuses it at once with one log line naming it (and, for what is
// no tune file at all, one before it that says why), the stage plays on in
// silence, and the scripted close ends the program in order with status 0.
// The audio device runs (the headless driver pulls the mix on its own
// thread), so a tune handed to the synthesiser that kept it rendering for
// good would hold the close and the test's bound would see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_player.h"
#include "test_util.h"

namespace {

using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90;

TEST(e2e_DamagedTune, TheFirstStagePlaysOnInSilenceAndClosesInOrder) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    void (*damage)(const fs::path& tune);
    std::string line;  // the refusal in the log (code page 932)
    std::string why;   // the line before it, for a file refused unread; empty: none
  };
  const Case cases[] = {
      {"cut to 100 bytes",
       [](const fs::path& tune) {
         const std::string bytes = q4test::ReadFile(tune);
         ASSERT_GT(bytes.size(), 100u);
         q4test::WriteFile(tune, bytes.substr(0, 100));
       },
       "Midi bgm\\Demo.mid Init トラック1が壊れています(18)", ""},
      {"a device that never ends",
       [](const fs::path& tune) {
         fs::remove(tune);
         fs::create_symlink("/dev/zero", tune);
       },
       // A device lies outside the game folder: refused for that before anything else.
       "Midi bgm\\Demo.mid Create ファイルが開けません", "file refused : bgm\\Demo.mid ( outside the game folder : /dev/zero )"},
      {"larger than a tune can be",
       [](const fs::path& tune) { fs::resize_file(tune, (uint64_t(16) << 20) + 1); },
       "Midi bgm\\Demo.mid Create ファイルが開けません",
       "file refused : bgm\\Demo.mid ( 16777217 bytes, at most 16777216 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    c.damage(dir.path() / "bgm" / "Demo.mid");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const std::string script = Key(40, kDecide) + "," + Key(60, kDecide) + "," + Key(300, kDecide) + ",#400:close";
    const int status = q4test::RunDemoStage(dir.path(), script, nullptr);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
    // The stage's music was asked for (looping) as the stage was set up, and
    // the stage went on: frames played after the request, up to the close.
    const size_t music = FindAfter(trace, "\nMusic 4 1 1", 0);
    ASSERT_NE(music, std::string::npos) << trace.substr(0, 4000);
    const size_t close = FindAfter(trace, "WM_CLOSE", music);
    ASSERT_NE(close, std::string::npos);
    EXPECT_NE(FindAfter(trace, "Out SetStage", music), std::string::npos);
    EXPECT_GT(q4test::DigestLines(trace, music, close).size(), 60u) << "frames played after the tune was asked for";
    // One refusal, naming the file.
    const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
    const std::string line = c.line + "\r\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    const size_t why = log.find("file refused : ");
    if (c.why.empty()) {
      EXPECT_EQ(why, std::string::npos) << log;
    } else {
      EXPECT_EQ(log.substr(why, c.why.size() + 2 + line.size()), c.why + "\r\n" + line) << log;
      EXPECT_EQ(log.find("file refused : ", why + 1), std::string::npos) << log;
    }
  }
}

}  // namespace
