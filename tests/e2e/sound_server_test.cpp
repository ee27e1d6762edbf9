// The real program on the demo project with a real sound server (PulseAudio
// with a null sink, started by the test; its output recorded from the sink's
// monitor): the server killed and started again while the game runs, and the
// server stopped (SIGSTOP, as a server that hangs) while the game runs or
// before it starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>

#include "demo_player.h"
#include "player_process.h"
#include "pulse_server.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const char kLost[] = "( sound output lost : pulseaudio )";
const char kBack[] = "( sound output opened again : pulseaudio )";
const char kOnAlsa[] = "サウンドサーバーに接続できないため、別の出力先で開きました ( sound output opened on alsa, not on the sound server )";

// The player on the demo project in `dir`, drawn by `d3d`, playing to `server`.
std::unique_ptr<q4test::Player> StartDemo(const fs::path& dir, const q4test::PulseServer& server,
                                          std::map<std::string, std::string> env, const std::string& stage = "") {
  for (const auto& [name, value] : server.ClientEnv()) env[name] = value;
  return std::make_unique<q4test::Player>(dir, (dir / "run").string(), env, false, stage);
}

// The title's menu cursor moved down and up, held as a person holds a key,
// every third of a second for a minute: its sound effect keeps sounding.
std::string CursorMovesForAMinute() {
  std::string s;
  for (int f = 60, n = 0; f < 3660; f += 20, ++n) {
    const std::string key = n % 2 ? "38" : "40";
    s += (s.empty() ? "#" : ",#") + std::to_string(f) + ":keydown:" + key + ",#" + std::to_string(f + 6) +
         ":keyup:" + key;
  }
  return s;
}

// The server killed and started again at a moment of the game: the loss and
// the return are logged, and the sound is heard again on the new server (the
// title's cursor effect, a stage's music, also while a tune loads or a dialog
// waits). Under the old code the log said nothing and the new server heard
// nothing.
TEST(e2e_SoundServer, TheSoundGoesOnOnAServerStartedAgain) {
  struct Case {
    const char* name;
    int d3d;
    const char* stage;     // empty: the title
    const char* slowRead;  // the stage's tune read slowly: the server goes during its load
    bool dialog;           // the title's replay dialog: the server goes while it waits
  };
  const Case cases[] = {
      {"at the title", 0, "", "", false},
      {"in play", 1, "data\\stg4\\w01-1.stg4", "", false},
      {"during a tune's load", 0, "data\\stg4\\w01-1.stg4", "4000:Demo.mid", false},
      {"during a dialog", 1, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::PulseServer server;
    if (!server.ok()) GTEST_SKIP() << server.why();
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), c.d3d);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::map<std::string, std::string> env;
    if (*c.slowRead) {
      env["QUORVEL4_SLOW_READ"] = c.slowRead;
      env["QUORVEL4_DIGEST"] = "1";  // the trace names each music request
    }
    if (!*c.stage) env["QUORVEL4_INJECT"] = CursorMovesForAMinute();
    // Down to リプレイ and Z: its file dialog waits for the Escape that comes
    // nine seconds later; then the cursor moves again.
    if (c.dialog)
      env["QUORVEL4_INJECT"] = "#30:key:40,#34:key:40,#38:key:40,#42:key:40,#50:key:90,#50+1000:snap:open,"
                               "#50+9000:key:27," + CursorMovesForAMinute();
    auto player = StartDemo(dir.path(), server, env, c.stage);
    ASSERT_TRUE(player->WaitForTrace("GameLoop first frame")) << player->Trace();
    if (*c.slowRead) {
      // The stage's music asked for: its tune is being read.
      ASSERT_TRUE(player->WaitForTrace("Music 4 ")) << player->Trace();
    } else if (c.dialog) {
      ASSERT_TRUE(player->WaitForFile("open.png")) << player->Trace();
    } else {
      EXPECT_TRUE(server.HearsSound(15000)) << "the sound before the server went";
    }

    server.Kill();
    EXPECT_TRUE(q4test::WaitUntil([&] { return player->Log().find(kLost) != std::string::npos; }, 5000))
        << player->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server.Start()) << server.why();
    EXPECT_TRUE(q4test::WaitUntil([&] { return player->Log().find(kBack) != std::string::npos; }, 8000))
        << player->Log();
    EXPECT_TRUE(server.HearsSound(20000)) << "the sound on the server started again\n" << player->Log();

    ::kill(player->pid(), SIGTERM);
    const int status = player->Wait(10000);
    EXPECT_TRUE(q4test::ExitedWith(status, 0)) << status << "\n" << player->Stderr();
    EXPECT_EQ(player->Stderr().find("Sanitizer"), std::string::npos) << player->Stderr();
    EXPECT_TRUE(q4test::InOrder(player->Log(), {std::string("サウンドの出力先が失われました！ ") + kLost,
                                                std::string("サウンドの出力先を開き直しました ") + kBack}));
  }
}

// A server that stops answering holds no end: a close while the game runs
// ends it at once, and so does a close while start-up waits for the output;
// a start that the output does not answer within its bound fails as a start
// without a sound output does. Under the old code each of these runs waited
// until the server went on.
TEST(e2e_SoundServer, AStoppedServerHoldsNoEndAndFailsTheStart) {
  struct Case {
    const char* name;
    bool stopFirst;  // stopped before the start, else once the music is heard
    bool close;      // SIGTERM once the server is stopped
    int status;
  };
  const Case cases[] = {
      {"stopped while the game runs, then closed", false, true, 0},
      {"stopped before the start, closed while it waits", true, true, 0},
      {"stopped before the start", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q4test::PulseServer server;
    if (!server.ok()) GTEST_SKIP() << server.why();
    q4test::TempDir dir;
    q4test::MakeDemoFolder(dir.path(), 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (c.stopFirst) server.Signal(SIGSTOP);
    auto player = StartDemo(dir.path(), server, {{"QUORVEL4_MSGBOX_ANSWER", "1"}, {"QUORVEL4_INJECT", CursorMovesForAMinute()}});
    if (c.stopFirst) {
      // Start-up reached the music and the sound, after the fonts.
      ASSERT_TRUE(player->WaitForTrace("\n3\r\n")) << player->Trace();
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    } else {
      ASSERT_TRUE(player->WaitForTrace("GameLoop first frame")) << player->Trace();
      EXPECT_TRUE(server.HearsSound(15000)) << "the sound before the server stopped";
      server.Signal(SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (c.close) ::kill(player->pid(), SIGTERM);
    // The open's bound (5 s) and a margin. A close is waited for 4 s; under a
    // sanitizer on a busy machine the ordered end itself may take longer, and
    // a close held until the server goes on is still seen there (the server
    // goes on only after this wait).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kCloseMs = 12000;
#else
    constexpr int kCloseMs = 4000;
#endif
    const int status = player->Wait(c.close ? kCloseMs : 9000);
    const std::string log = player->Log();
    server.Signal(SIGCONT);
    if (status == -1) {
      ADD_FAILURE() << "the program did not end\n" << log;
      continue;
    }
    EXPECT_TRUE(q4test::ExitedWith(status, c.status)) << status << "\n" << player->Stderr();
    EXPECT_EQ(player->Stderr().find("Sanitizer"), std::string::npos) << player->Stderr();
    const bool failed = log.find("InitApp 33 : DS_Init失敗\r\n") != std::string::npos;
    EXPECT_EQ(failed, c.status == 1) << log;
    // The error output is UTF-8, the test's quoted texts code page 932.
    const std::string soundFailed = reinterpret_cast<const char*>(u8"サウンドの初期化に失敗しました！");
    EXPECT_EQ(player->Stderr().find(soundFailed) != std::string::npos, c.status == 1)
        << player->Stderr();
  }
}

// No server for a while, and an ALSA that cannot open its default output (it
// names a PCM that is not there): while the output is looked for again every
// second, the ALSA library's messages never reach the error output, and the
// log holds one line of them. Once the server is back the sound goes there.
// Under the old code every look printed its lines on the error output and
// the log said nothing of them.
TEST(e2e_SoundServer, TheSoundLibrarysMessagesDoNotFloodTheErrorOutput) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 0);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  q4test::TempDir alsa;
  q4test::WriteFile(alsa.path() / "asound.conf", "pcm.!default { type plug slave.pcm \"nowhere\" }\n");
  std::map<std::string, std::string> env = server.ClientEnv();
  env["SDL_AUDIODRIVER"] = "";  // SDL takes the first driver that opens, ALSA among them
  env["ALSA_CONFIG_PATH"] = (alsa.path() / "asound.conf").string();
  env["QUORVEL4_INJECT"] = CursorMovesForAMinute();
  q4test::Player player(dir.path(), (dir.path() / "run").string(), env, false);
  ASSERT_TRUE(player.WaitForTrace("GameLoop first frame")) << player.Trace();
  EXPECT_TRUE(server.HearsSound(15000)) << "the sound before the server went";

  server.Kill();
  EXPECT_TRUE(q4test::WaitUntil([&] { return player.Log().find(kLost) != std::string::npos; }, 5000))
      << player.Log();
  // The output is looked for a few times while the server is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  ASSERT_TRUE(server.Start()) << server.why();
  EXPECT_TRUE(q4test::WaitUntil([&] { return player.Log().find(kBack) != std::string::npos; }, 8000))
      << player.Log();
  EXPECT_TRUE(server.HearsSound(20000)) << "the sound on the server started again\n" << player.Log();

  ::kill(player.pid(), SIGTERM);
  EXPECT_TRUE(q4test::ExitedWith(player.Wait(10000), 0)) << player.Stderr();
  EXPECT_EQ(player.Stderr().find("ALSA lib"), std::string::npos) << player.Stderr();
  const std::string log = player.Log();
  const std::string told = "サウンドライブラリのメッセージ ( ALSA lib ";
  const size_t at = log.find(told);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "one line\n" << log;
  EXPECT_EQ(log.find("nowhere"), log.rfind("nowhere")) << log;
}

// Started while the desktop's server is down, with an ALSA that reaches a
// card without it (a second server of the test's own, through ALSA's
// PulseAudio plugin): the sound opens on ALSA. The card goes away (its
// server killed): SDL's ALSA driver says its write failed, in the log and
// not on the error output; the card comes back and the sound opens there
// again. Then the desktop's server comes: the sound goes to it for good,
// though ALSA was the driver first opened. The log says so from the start:
// the sound opened on ALSA instead of the server. Under the old code SDL's
// line reached the error output, the sound stayed on ALSA, and the start on
// ALSA was not logged (the server's "opened again" came with no line before).
TEST(e2e_SoundServer, StartedWhileTheServerIsDownTheSoundGoesToItOnceItComes) {
  q4test::PulseServer server;
  if (!server.ok()) GTEST_SKIP() << server.why();
  if (!fs::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so") &&
      !fs::exists("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so"))
    GTEST_SKIP() << "ALSA's PulseAudio plugin (libasound2-plugins) is not installed";
  q4test::PulseServer card;
  if (!card.ok()) GTEST_SKIP() << card.why();
  q4test::TempDir alsa;
  q4test::WriteFile(alsa.path() / "asound.conf", "pcm.!default { type pulse server \"" + card.server() + "\" }\n");
  q4test::TempDir dir;
  q4test::MakeDemoFolder(dir.path(), 0);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  server.Kill();
  std::map<std::string, std::string> env = server.ClientEnv();
  env["SDL_AUDIODRIVER"] = "";  // SDL takes the first driver that opens
  env["ALSA_CONFIG_PATH"] = (alsa.path() / "asound.conf").string();
  env["QUORVEL4_INJECT"] = CursorMovesForAMinute();
  q4test::Player player(dir.path(), (dir.path() / "run").string(), env, false);
  ASSERT_TRUE(player.WaitForTrace("GameLoop first frame")) << player.Trace();
  EXPECT_TRUE(card.HearsSound(15000)) << "the sound on ALSA's card";

  const auto logged = [&](const std::string& line, int ms) {
    return q4test::WaitUntil([&] { return player.Log().find(line) != std::string::npos; }, ms);
  };
  card.Kill();
  EXPECT_TRUE(logged("( sound output lost : alsa )", 5000)) << player.Log();
  EXPECT_TRUE(logged("サウンドライブラリのメッセージ ( ALSA write failed", 5000)) << player.Log();
  ASSERT_TRUE(card.Start()) << card.why();
  EXPECT_TRUE(logged("( sound output opened again : alsa )", 8000)) << player.Log();
  EXPECT_TRUE(card.HearsSound(15000)) << "the sound on ALSA's card again";

  ASSERT_TRUE(server.Start()) << server.why();
  EXPECT_TRUE(logged(kBack, 8000)) << "the sound stayed on ALSA\n" << player.Log();
  EXPECT_TRUE(server.HearsSound(20000)) << "the sound on the server\n" << player.Log();

  ::kill(player.pid(), SIGTERM);
  EXPECT_TRUE(q4test::ExitedWith(player.Wait(10000), 0)) << player.Stderr();
  const std::string err = player.Stderr();
  EXPECT_EQ(err.find("ALSA write failed"), std::string::npos) << err;
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  const std::string log = player.Log();
  EXPECT_TRUE(q4test::InOrder(log, {kOnAlsa, "( sound output lost : alsa )", "( sound output opened again : alsa )",
                                    kBack}))
      << log;
  EXPECT_EQ(log.find(kOnAlsa), log.rfind(kOnAlsa)) << "told once\n" << log;
  EXPECT_EQ(log.find("( sound output lost : pulseaudio )"), std::string::npos) << log;
}

}  // namespace
