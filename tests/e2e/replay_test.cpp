// Replays in the real program, headless, on the demo project.
//
// A short replay: the first stage is started on the command line and F1
// saves the attempt after about thirty frames, long before the stage's end.
// Chosen on the title ("リプレイ", the first file of the open dialog), it
// plays those frames, starts over from the stage's start state, and does so
// again and again: each round plays the same frames as the recording did.
//
// What a save cut short by a kill leaves behind (a temporary file of a
// process that is gone, in user_data\rpl4 and in user_data) is removed at
// start-up and never offered in the dialog.
//
// A replay with one byte of its stage changed, or with no frame in its
// record, is refused when it is chosen: the message names the file, the
// title stays, and the game goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_player.h"
#include "platform/files.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90, kDown = 40, kF1 = 112;

bool EndedInOrder(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A process number that no process has now.
long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return long(child);
}

class e2e_Replay : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(dir_.path(), GetParam());
    q4test::HideFrameRate(dir_.path());
  }
  std::string Trace() const { return q4test::ReadFile(dir_.path() / "DU_Vadi.txt"); }

  // Plays the first stage from the command line and saves the attempt with
  // F1 at `frame`; the replay's path.
  fs::path RecordShortReplay(int frame, std::string* trace) {
    const int status = q4test::RunDemoStage(dir_.path(), Key(frame, kF1) + ",#" + std::to_string(frame + 40) + ":close",
                                            "data\\stg4\\w01-1.stg4_001");
    EXPECT_TRUE(EndedInOrder(status)) << status;
    *trace = Trace();
    std::vector<fs::path> replays;
    for (const auto& e : fs::directory_iterator(dir_.path() / "user_data" / "rpl4")) replays.push_back(e.path());
    EXPECT_EQ(replays.size(), 1u);
    return replays.empty() ? fs::path() : replays[0];
  }

  // From the title: "リプレイ", then the first file of the open dialog; the
  // program is closed at `closeFrame`.
  int PlayFirstReplay(int closeFrame) {
    return q4test::RunDemoStage(dir_.path(),
                                Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) +
                                    "," + Key(50, kDecide) + ",#50+3000:key:40,#50+3500:key:13,#" +
                                    std::to_string(closeFrame) + ":close",
                                nullptr);
  }

  q4test::TempDir dir_;
};

TEST_P(e2e_Replay, AShortReplayLoopsRoundAfterRound) {
  std::string recording;
  const fs::path replay = RecordShortReplay(200, &recording);
  ASSERT_FALSE(replay.empty());

  // Left by saves that a kill cut short: the first sorts before the replay,
  // so the dialog would take it if it listed it.
  const long gone = EndedProcess();
  const fs::path staleReplay = dir_.path() / "user_data" / "rpl4" / os::TemporaryName("a.rpl4_833", gone);
  const fs::path staleOption = dir_.path() / "user_data" / os::TemporaryName("Option.dat", gone);
  q4test::WriteFile(staleReplay, std::string(100, '\x41'));
  q4test::WriteFile(staleOption, "half");

  const int status = PlayFirstReplay(1000);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(EndedInOrder(status)) << status;
  const std::string trace = Trace();
  EXPECT_FALSE(fs::exists(staleReplay));
  EXPECT_FALSE(fs::exists(staleOption));
  EXPECT_NE(trace.find("stale temporary files removed : user_data\\rpl4 ( 1 )"), std::string::npos);
  EXPECT_NE(trace.find("stale temporary files removed : user_data ( 1 )"), std::string::npos);

  // The replay set up once from the title, then read again at each restart;
  // the close is the script's, after the third round.
  size_t at = 0;
  for (const char* line : {"In SetStage bLoadStage = 0", "Out SetStage", "In SetStage bLoadStage = 1", "Out SetStage",
                           "In SetStage bLoadStage = 1", "Out SetStage", "In SetStage bLoadStage = 1",
                           "Out SetStage", "WM_CLOSE"}) {
    at = FindAfter(trace, line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
  }
  EXPECT_EQ(trace.find("の読み込みに失敗しました"), std::string::npos);

  // Every round plays the recorded frames, the same each time.
  const std::vector<std::string> recorded = q4test::PlayedDigests(recording, 1);
  const std::vector<std::string> first = q4test::PlayedDigests(trace, 1);
  ASSERT_GE(first.size(), 20u);
  ASSERT_LE(first.size(), 40u);
  ASSERT_GE(recorded.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), recorded.begin()));
  // A round that a restart began starts with the digest of the frame that
  // ended the round before (the state as set up again); then the same frames.
  const std::vector<std::string> second = q4test::PlayedDigests(trace, 2);
  ASSERT_EQ(second.size(), first.size() + 1);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin() + 1));
  EXPECT_EQ(q4test::PlayedDigests(trace, 3), second);
}

TEST_P(e2e_Replay, AReplayWithADamagedStageIsRefusedAndTheTitleStays) {
  std::string recording;
  const fs::path replay = RecordShortReplay(200, &recording);
  ASSERT_FALSE(replay.empty());
  // One byte of the stage's end marker changed.
  std::string bytes = q4test::ReadFile(replay);
  const size_t marker = bytes.find(std::string("\x15\xCD\x5B\x07", 4));
  ASSERT_NE(marker, std::string::npos);
  bytes[marker] = '\x16';
  q4test::WriteFile(replay, bytes);

  // After the refusal the title takes keys again: down to "オプション" and in.
  const int status = q4test::RunDemoStage(
      dir_.path(),
      Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," + Key(50, kDecide) +
          ",#50+3000:key:40,#50+3500:key:13," + Key(80, kDown) + "," + Key(90, kDecide) + ",#160:close",
      nullptr);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(EndedInOrder(status)) << status;
  const std::string trace = Trace();
  const std::string log = q4test::ReadFile(dir_.path() / "Report_Game.txt");
  // The dialog gives the file's full path.
  const std::string name = "\\user_data\\rpl4\\" + replay.filename().string();
  EXPECT_NE(log.find(name + " ( stage end marker )"), std::string::npos) << log;
  EXPECT_NE(log.find(name + " の読み込みに失敗しました！"), std::string::npos) << log;
  EXPECT_NE(q4test::ReadFile(dir_.path() / "stderr.txt").find("[message box]"), std::string::npos);
  EXPECT_EQ(trace.find("In SetStage"), std::string::npos);
  EXPECT_EQ(trace.find("err V["), std::string::npos);
  // The title went on to the option scene, and the close was the script's.
  EXPECT_NE(trace.find("WM_CLOSE"), std::string::npos);
}

// The recorded replay with its record emptied: the seed stays, the four
// arrays hold nothing, the game state follows. Chosen on the title, it is
// refused as damaged with the load error's message, and the title stays.
TEST_P(e2e_Replay, AReplayWithNoFrameIsRefusedAndTheTitleStays) {
  std::string recording;
  const fs::path replay = RecordShortReplay(200, &recording);
  ASSERT_FALSE(replay.empty());
  const std::string bytes = q4test::ReadFile(replay);
  // The replay record starts right after the stage's end marker: one field
  // (the seed), no string, then the four arrays.
  const size_t marker = bytes.find(std::string("\x15\xCD\x5B\x07", 4));
  ASSERT_NE(marker, std::string::npos);
  const size_t record = marker + 4;
  ASSERT_LT(record + 12, bytes.size());
  auto i32 = [&](size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  ASSERT_EQ(i32(record), 1);
  ASSERT_EQ(i32(record + 8), 0);
  size_t at = record + 12;
  for (const size_t width : {2u, 2u, 4u, 4u}) {
    ASSERT_LE(at + 4, bytes.size());
    const int32_t count = i32(at);
    ASSERT_GT(count, 0);
    at += 4 + size_t(count) * width;
  }
  ASSERT_LE(at, bytes.size());
  const std::string empty(16, '\0');
  q4test::WriteFile(replay, bytes.substr(0, record + 12) + empty + bytes.substr(at));

  // "リプレイ", the file, then down to "オプション" and in, as the title goes on.
  const int status = q4test::RunDemoStage(
      dir_.path(),
      Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," + Key(50, kDecide) +
          ",#50+3000:key:40,#50+3500:key:13," + Key(80, kDown) + "," + Key(90, kDecide) + ",#160:close",
      nullptr);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(EndedInOrder(status)) << status;
  const std::string trace = Trace();
  const std::string log = q4test::ReadFile(dir_.path() / "Report_Game.txt");
  const std::string name = "\\user_data\\rpl4\\" + replay.filename().string();
  EXPECT_NE(log.find(name + " ( replay without a frame )\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(name + " の読み込みに失敗しました！\r\n"), std::string::npos) << log;
  EXPECT_NE(q4test::ReadFile(dir_.path() / "stderr.txt").find("[message box]"), std::string::npos);
  EXPECT_EQ(trace.find("In SetStage"), std::string::npos);
  EXPECT_EQ(trace.find("err V["), std::string::npos);
  EXPECT_NE(trace.find("WM_CLOSE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Replay, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

}  // namespace
