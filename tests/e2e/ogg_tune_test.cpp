// The first stage's tune as an Ogg Vorbis file, in the real program, headless,
// on the demo project (its music database names bgm\Demo.ogg in place of
// bgm\Demo.mid): a tune at 192 kHz plays into the captured output at its
// pitch, where the mix overran its buffer and the program aborted; a chain of
// 20,000 links is refused with a line at once, where its opening held the
// stage's start and every close for the length of the file.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_player.h"
#include "ogg_pages.h"
#include "player_process.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::ExitedWith;
using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90;
// From the title: "スタート", slot 1, and on the world map the first stage.
const std::string kIntoTheFirstStage = Key(40, kDecide) + "," + Key(60, kDecide) + "," + Key(300, kDecide);

// The demo whose stage tune is `tune`, written as bgm\Demo.ogg.
void MakeDemoWithOggTune(const fs::path& dir, const std::string& tune) {
  q4test::MakeDemoFolder(dir, 0);
  const fs::path database = dir / "default" / "database" / "Bgm.dat";
  std::string bytes = q4test::ReadFile(database);
  const size_t at = bytes.find("Demo.mid");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 8, "Demo.ogg");  // a name of the same length: the record's framing holds
  q4test::WriteFile(database, bytes);
  q4test::WriteFile(dir / "bgm" / "Demo.ogg", tune);
}

// The player on the demo in `dir`, headless, with `script` and the audio
// driver `audio`.
pid_t StartDemo(const fs::path& dir, const std::string& script, std::map<std::string, std::string> env) {
  env.emplace("SDL_VIDEODRIVER", "dummy");
  env.emplace("SDL_AUDIODRIVER", "dummy");
  env["XDG_RUNTIME_DIR"] = (dir / "run").string();
  env["QUORVEL4_TRACE"] = "1";
  env["QUORVEL4_DIGEST"] = "1";
  env["QUORVEL4_INJECT"] = script;
  const q4test::ChildCommand command(Q4_PLAYER_EXE, {Q4_PLAYER_EXE}, dir.string(), env,
                                     {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
  return command.Start();
}

struct Reap {
  pid_t pid;
  ~Reap() {
    if (pid > 0) q4test::KillChild(pid);
  }
};

// The frequency of the left channel's tone in frames [from, to) of 16-bit
// stereo: from its first to its last rising zero crossing.
double ToneHz(const std::string& raw, size_t from, size_t to) {
  const auto left = [&](size_t i) {
    return int16_t(uint8_t(raw[i * 4]) | (uint8_t(raw[i * 4 + 1]) << 8));
  };
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to && i * 4 + 4 <= raw.size(); ++i) {
    if (left(i - 1) < 0 && left(i) >= 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  return crossings > 1 ? (crossings - 1) * 44100.0 / double(last - first) : 0.0;
}

}  // namespace

// The stage's tune is a 192 kHz Ogg Vorbis tone of 440 Hz: the stage plays
// with it, the program closes in order with status 0, and the output the
// disk driver captured holds the tone at 440 Hz. It aborted as the tune
// played ("corrupted size vs. prev_size", nothing in the log).
TEST(e2e_OggTune, AStageTuneAt192kHzPlaysAtItsPitch) {
  q4test::TempDir dir;
  const std::string tone = q4test::SoxOggTone(dir.path() / "scratch.ogg", 192000, 2, 30, 440);
  if (tone.empty()) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  MakeDemoWithOggTune(dir.path(), tone);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path raw = dir.path() / "output.raw";
  const pid_t pid = StartDemo(dir.path(), kIntoTheFirstStage + ",#600:close",
                              {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}});
  ASSERT_GT(pid, 0);
  Reap reap{pid};
  const int status = q4test::WaitForChild(pid, 120000);
  if (status != -1) reap.pid = -1;
  const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
  const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
  ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(dir.path() / "stderr.txt");
  const size_t music = FindAfter(trace, "\nMusic 4 1 1", 0);
  ASSERT_NE(music, std::string::npos) << trace.substr(0, 4000);
  EXPECT_GT(q4test::DigestLines(trace, music).size(), 60u) << "frames played after the tune was asked for";
  EXPECT_EQ(log.find("file refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("tune ended"), std::string::npos) << log;
  // The tune sounds from the stage's start to the close: the last loud
  // frames of the captured output are its (the title's and the map's MIDI
  // tunes come before).
  const std::string out = q4test::ReadFile(raw);
  size_t end = out.size() / 4;
  while (end > 0 && std::abs(int(int16_t(uint8_t(out[end * 4 - 4]) | (uint8_t(out[end * 4 - 3]) << 8)))) < 4000) --end;
  ASSERT_GT(end, size_t(44100)) << "a second of the tune captured";
  EXPECT_NEAR(ToneHz(out, end - 30000, end - 2000), 440.0, 4.4);
}

// The stage's tune is a chain of 20,000 links (a file of some 70 MB): it is
// refused at once with one line that names it, and the stage plays on in
// silence; a SIGTERM as the tune opens is answered at once, the program
// closing in order with status 0. Every link's headers were read as the
// file opened: the stage's start waited for over a minute on a busy machine
// (700 MB taken), and so did a close.
TEST(e2e_OggTune, AChainOfTooManyLinksIsRefusedAndACloseAsItOpensIsAnswered) {
  q4test::TempDir dir;
  const std::string link = q4test::SoxOggTone(dir.path() / "scratch.ogg", 44100, 2, 0.05, 440);
  if (link.empty()) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
  std::string chain;
  chain.reserve(link.size() * 20000);
  for (uint32_t i = 0; i < 20000; ++i) chain += q4test::OggWithSerial(link, 1000 + i);
  MakeDemoWithOggTune(dir.path(), chain);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  chain.clear();
  chain.shrink_to_fit();
  const std::string line = "file refused : bgm\\Demo.ogg ( more than 64 links )\r\n";

  {
    SCOPED_TRACE("played into the stage");
    const pid_t pid = StartDemo(dir.path(), kIntoTheFirstStage + ",#600:close", {});
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    const int status = q4test::WaitForChild(pid, 120000);
    if (status != -1) reap.pid = -1;
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(dir.path() / "stderr.txt");
    const std::string trace = q4test::ReadFile(dir.path() / "DU_Vadi.txt");
    const std::string log = q4test::ReadFile(dir.path() / "Report_Game.txt");
    const size_t music = FindAfter(trace, "\nMusic 4 1 1", 0);
    ASSERT_NE(music, std::string::npos) << trace.substr(0, 4000);
    EXPECT_NE(FindAfter(trace, "Out SetStage", music), std::string::npos);
    EXPECT_GT(q4test::DigestLines(trace, music).size(), 60u) << "frames played after the tune was asked for";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("SIGTERM as the tune opens");
    fs::remove(dir.path() / "DU_Vadi.txt");
    const pid_t pid = StartDemo(dir.path(), kIntoTheFirstStage + ",#3000:close", {});
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    ASSERT_TRUE(q4test::WaitUntil(
        [&] { return q4test::ReadFile(dir.path() / "DU_Vadi.txt").find("\nMusic 4 1 1") != std::string::npos; },
        60000));
    ::kill(pid, SIGTERM);
    // The close is answered and the program ends in order within seconds
    // (the opening alone took over a minute).
    const int status = q4test::WaitForChild(pid, 10000);
    if (status != -1) reap.pid = -1;
    ASSERT_TRUE(ExitedWith(status, 0)) << status << "\n" << q4test::ReadFile(dir.path() / "stderr.txt");
    EXPECT_TRUE(q4test::InOrder(q4test::ReadFile(dir.path() / "DU_Vadi.txt"),
                                {"Music 4 1 1", "WM_CLOSE 成功！", "thGame.Exit()", "WM_DESTROY"}));
  }
}
