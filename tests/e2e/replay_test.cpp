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
//
// A replay of an older data version plays back by the rules of its version
// (e2e_OldReplay, below).
//
// A replay of an attempt that a miss began plays from the game state of that
// attempt, from its first round on (e2e_ReplayOfARetry, below).
//
// A replay is read and written where the player chose it (e2e_ReplayFiles,
// below): a row of the open dialog's list by its name on disk, one typed by
// its full path outside the game folder there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "demo_data_test.h"
#include "demo_player.h"
#include "flow_cmd_builders.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "play/replay.h"
#include "play/story_data.h"
#include "project/database.h"
#include "runtime/flow_run.h"
#include "runtime/status_ops.h"
#include "stage/chara_def_fields.h"
#include "stage/cmd_param_table.h"
#include "stage/cond_fields.h"
#include "stage/palette_common.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using q4test::FindAfter;
using q4test::Key;

constexpr int kDecide = 90, kDown = 40, kF1 = 112;

bool EndedInOrder(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// From the title: down to "リプレイ" and in, then the first file of the open
// dialog (it opens on frame 50 and waits for the keys given by time after it).
std::string ChooseFirstReplay() {
  return Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," + Key(50, kDecide) +
         "," + q4test::OpenFirstListedFile(50, 2850);
}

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
                                ChooseFirstReplay() + ",#" + std::to_string(closeFrame) + ":close",
                                nullptr);
  }

  // Chooses the first replay from the title, as PlayFirstReplay, then goes
  // down to "オプション" and in; checks that the replay was refused as damaged
  // (`reason` in the log with its file), that no stage was set up, and that
  // the title went on to the option scene until the script's close.
  void ExpectRefusedAndTheTitleGoesOn(const fs::path& replay, const std::string& reason) {
    const int status = q4test::RunDemoStage(
        dir_.path(),
        ChooseFirstReplay() + "," + Key(80, kDown) + "," + Key(90, kDecide) + ",#160:close",
        nullptr);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(EndedInOrder(status)) << status;
    const std::string trace = Trace();
    const std::string log = q4test::ReadFile(dir_.path() / "Report_Game.txt");
    // Named inside the game folder, as the game's other files are, in the
    // log and in the box.
    const std::string name = "user_data\\rpl4\\" + replay.filename().string();
    EXPECT_NE(log.find("\r\nfile damaged : " + name + " ( " + reason + " )\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n" + name + " の読み込みに失敗しました！\r\n"), std::string::npos) << log;
    const std::string err = q4test::ReadFile(dir_.path() / "stderr.txt");
    EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"[message box] エラー: ") + name +
                       reinterpret_cast<const char*>(u8" の読み込みに失敗しました！ -> 1\n")),
              std::string::npos)
        << err;
    EXPECT_EQ(trace.find("In SetStage"), std::string::npos);
    EXPECT_EQ(trace.find("err V["), std::string::npos);
    // After the refusal the title took the keys: the decide on "オプション"
    // (sound 1) and the option scene's music (slot 3), then the close.
    size_t at = 0;
    for (const std::string& line : {name + " の読み込みに失敗しました！", std::string("Sound 1"), std::string("Music 3 0 1"),
                                   std::string("WM_CLOSE")}) {
      at = q4test::FindAfter(trace, line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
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

  // After the refusal the title takes keys again.
  ExpectRefusedAndTheTitleGoesOn(replay, "stage end marker");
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

  ExpectRefusedAndTheTitleGoesOn(replay, "replay without a frame");
}

// F1 opens the save dialog in its name field with the proposed name
// selected: a name typed at once, with no Tab or click first, replaces it,
// and Enter saves the replay under that name.
TEST_P(e2e_Replay, F1AndANameTypedAtOnceSaveTheReplayUnderIt) {
  const int status = q4test::RunDemoStage(
      dir_.path(), Key(200, kF1) + ",#200+1000:text:myrun,#200+1500:key:13,#240:close", "data\\stg4\\w01-1.stg4_001");
  EXPECT_TRUE(EndedInOrder(status)) << status;
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(dir_.path() / "user_data" / "rpl4"))
    replays.push_back(e.path().filename().string());
  EXPECT_EQ(replays, std::vector<std::string>{"myrun.rpl4_833"});
}

INSTANTIATE_TEST_SUITE_P(BackEnds, e2e_Replay, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Direct3D" : "DirectDraw"; });

// Where a replay file is, as the player chose it in the file dialogs. The
// drawing back-end plays no part: Direct3D only, the suite's runs without
// its parameter.
class e2e_ReplayFiles : public e2e_Replay {
 protected:
  void SetUp() override {
    q4test::MakeDemoFolder(dir_.path(), 1);
    q4test::HideFrameRate(dir_.path());
  }
  // From the title: "リプレイ", then the open dialog's name field.
  static std::string ToTheOpenDialog() {
    return Key(30, kDown) + "," + Key(34, kDown) + "," + Key(38, kDown) + "," + Key(42, kDown) + "," +
           Key(50, kDecide);
  }
  // Checks that the replay chosen played the recorded frames from the title
  // and was read again at its restart, until the script's close.
  void ExpectPlayedAndReadAgain(int status, const std::string& recording) {
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(EndedInOrder(status)) << status;
    const std::string trace = Trace();
    size_t at = 0;
    for (const char* line :
         {"In SetStage bLoadStage = 0", "Out SetStage", "In SetStage bLoadStage = 1", "Out SetStage", "WM_CLOSE"}) {
      at = FindAfter(trace, line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << trace.substr(0, 4000);
    }
    EXPECT_EQ(trace.find("の読み込みに失敗しました"), std::string::npos);
    const std::vector<std::string> recorded = q4test::PlayedDigests(recording, 1);
    const std::vector<std::string> played = q4test::PlayedDigests(trace, 1);
    ASSERT_GE(played.size(), 20u);
    ASSERT_GE(recorded.size(), played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), recorded.begin()));
  }
};

// Two replays whose names on disk differ only in a byte code page 932
// cannot read both show as "x?.rpl4_833", each a row of its own. The second
// row, chosen from the title, plays its own file, not the first (damaged),
// and so does the restart that reads the replay again by its name.
TEST_F(e2e_ReplayFiles, EachReplayIsARowOfItsOwnAndPlaysItsOwnFile) {
  std::string recording;
  const fs::path replay = RecordShortReplay(200, &recording);
  ASSERT_FALSE(replay.empty());
  fs::rename(replay, replay.parent_path() / "x\x83.rpl4_833");
  q4test::WriteFile(replay.parent_path() / "x\x82.rpl4_833", "damaged");
  // Shift+Tab to the list, Down to its first row, Down to its second, Enter.
  const std::string secondRow =
      "#50+2850:keydown:16,#50+2900:key:9,#50+2950:keyup:16,#50+3000:key:40,#50+3150:key:40,#50+3500:key:13";
  const int status = q4test::RunDemoStage(dir_.path(), ToTheOpenDialog() + "," + secondRow + ",#320:close", nullptr);
  ExpectPlayedAndReadAgain(status, recording);
  EXPECT_EQ(q4test::ReadFile(replay.parent_path() / "x\x82.rpl4_833"), "damaged");
}

// A replay saved by its full path typed in the save dialog, outside the
// game folder, is written there; typed by that full path in the open
// dialog from the title, it plays, and is read there again at its restart.
TEST_F(e2e_ReplayFiles, AReplayTypedByItsFullPathOutsideTheGameFolderIsSavedAndPlayedThere) {
  q4test::TempDir outside;
  const fs::path file = outside.path() / "mine.rpl4_833";
  int status = q4test::RunDemoStage(
      dir_.path(), Key(200, kF1) + ",#200+1000:text:" + file.string() + ",#200+1500:key:13,#240:close",
      "data\\stg4\\w01-1.stg4_001");
  EXPECT_TRUE(EndedInOrder(status)) << status;
  const std::string recording = Trace();
  ASSERT_TRUE(fs::is_regular_file(file)) << Trace().substr(0, 4000);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "user_data" / "rpl4"));
  status = q4test::RunDemoStage(
      dir_.path(), ToTheOpenDialog() + ",#50+2850:text:" + file.string() + ",#50+3350:key:13,#320:close", nullptr);
  ExpectPlayedAndReadAgain(status, recording);
}

// A replay made before data version 782 plays back by the rule of its
// version: a character's position condition tests the character where it
// was last placed on the screen, not where it is now.
//
// The first stage, changed: one update a frame (hit-check level 1), only
// the hero and a watcher, placed on the ground ahead of it. Each frame in
// which the hero is within 4 blocks of the watcher across, the watcher's
// flow plays user sound 1 (sound 17) and counts the frame in stage variable
// 5. The hero walks right from frame 180; the view follows it. The attempt
// is saved with F1 a little after the hero came within reach. The saved
// file, its data version set to 782 and then to 781 (its records read the
// same at either), is played back from the title.
//
// Worked from the rules: the watcher's flow is offered in the frame's one
// update after the hero has moved and the view has followed it by the
// hero's step v; the watcher's place on the screen was taken before, at the
// start of the update. Version 782 tests the watcher anew and comes within
// reach in the frame k where the recording did; version 781 tests it v dots
// further right, which the hero closes one frame later: within reach from
// frame k + 1. Before frame k every frame is as recorded; from k on the
// count (in the digest) of version 781 lags by one.
class e2e_OldReplay : public q4test::DemoDataTest {};

// The index (from 1) of the first frame of the first round played that
// asked for `sound`, counted in the digests after the first "Out SetStage";
// 0 when none did.
int FirstFrameWith(const std::string& trace, const std::string& sound) {
  const size_t start = trace.find("Out SetStage");
  const size_t at = trace.find(sound + "\r\n", start);
  if (start == std::string::npos || at == std::string::npos) return 0;
  return int(q4test::DigestLines(trace, start, at).size()) + 1;
}

TEST_F(e2e_OldReplay, APositionConditionFollowsTheReplaysVersion) {
  ASSERT_EQ(LoadStageFile("data\\stg4\\w01-1.stg4", 1, nullptr, nullptr), 1);
  g_Stage.nHitCheckLevel = 1;
  const int32_t hero = g_Stage.FindHero();
  ASSERT_GE(hero, 0);
  cCharaDef heroDef = g_Stage.vPlacedChara[size_t(hero)];
  cCharaDef watcher;
  watcher.Reset();
  DefGraphic(watcher) = 1;
  DefController(watcher) = 1;
  DefFaction(watcher) = 5;
  watcher.m_x = 16;
  watcher.m_y = 12;
  watcher.m_nPlaceValue = -1;
  cCond reach;
  CondKind(reach) = 7;
  CondSubject(reach) = 0;  // the hero
  CondWhich(reach) = 0;       // across, on both sides
  CondDistBlocks(reach) = 8;  // half blocks
  cFlowCmd count = q4test::CommandWith(kCmdRunCode, {});
  count.m_strLabel = "my.S5 = my.S5 + 1";
  cFlow watch = MakeDefaultFlow();
  watch.m_nTrigger = 0;
  watch.m_vCond = {reach};
  watch.m_vCmd = {q4test::CommandWith(kCmdPlaySE, {{0, 1}}), count};
  watcher.m_vFlow = {watch};
  g_Stage.vPlacedChara = {heroDef, watcher};
  ASSERT_TRUE(g_Stage.SaveFile("data\\stg4\\w01-1.stg4_002"));

  // The recording.
  const int status = q4test::RunDemoStage(Dir(), "#180:keydown:39,#330:key:112,#370:close", "data\\stg4\\w01-1.stg4");
  ASSERT_TRUE(EndedInOrder(status)) << status;
  const std::string recording = Trace();
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(Dir() / "user_data" / "rpl4")) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  const std::string bytes = q4test::ReadFile(saved[0]);
  ASSERT_GE(bytes.size(), 4u);
  ASSERT_EQ(bytes.substr(0, 4), std::string("\x41\x03\0\0", 4));  // 833

  // Played back from the title with its version set to `version`: the
  // trace of one round.
  auto playBack = [&](int32_t version) {
    std::string changed = bytes;
    std::memcpy(changed.data(), &version, 4);
    q4test::WriteFile(saved[0], changed);
    fs::remove(Dir() / "DU_Vadi.txt");
    const int played = q4test::RunDemoStage(Dir(), ChooseFirstReplay() + ",#400:close", nullptr);
    EXPECT_TRUE(EndedInOrder(played)) << played;
    return Trace();
  };
  const std::string at782 = playBack(782);
  const std::string at781 = playBack(781);

  // The recording came within reach at frame k; the replay holds the frames
  // up to F1 (at least k + 1 of them).
  const int k = FirstFrameWith(recording, "Sound 17");
  const std::vector<std::string> recorded = q4test::PlayedDigests(recording, 1);
  const std::vector<std::string> new782 = q4test::PlayedDigests(at782, 1);
  const std::vector<std::string> old781 = q4test::PlayedDigests(at781, 1);
  ASSERT_GT(k, 1);
  ASSERT_GT(int(new782.size()), k);
  ASSERT_EQ(old781.size(), new782.size());
  ASSERT_GE(recorded.size(), new782.size());
  // Version 782: every frame as recorded.
  EXPECT_EQ(FirstFrameWith(at782, "Sound 17"), k);
  EXPECT_TRUE(std::equal(new782.begin(), new782.end(), recorded.begin()));
  // Version 781: within reach one frame later; as recorded before frame k,
  // a count behind from frame k to the end.
  EXPECT_EQ(FirstFrameWith(at781, "Sound 17"), k + 1);
  for (size_t i = 0; i < old781.size(); ++i) {
    if (int(i) + 1 < k)
      EXPECT_EQ(old781[i], recorded[i]) << "frame " << i + 1;
    else
      EXPECT_NE(old781[i], recorded[i]) << "frame " << i + 1;
  }
}


// A replay of an attempt that followed two misses plays that attempt from
// the game state it was recorded with, from its first round on, as it does
// each time it starts over. A new story (five lives, the first taken) on the
// first stage: the hero walks into the open pit twice and the continue
// choice retries each time, so the attempts start with 4, 3 and 2 lives; the
// third is saved with F1, and its file holds those 2. The hero's start flows
// tell the lives by a sound as each attempt is set up: 4 user sound 3 (sound
// 19), 3 user sound 2 (sound 18), 2 user sound 1 (sound 17). Watched from
// the title, every round is set up with 2 lives and plays the recorded
// frames, lives included in each frame's digest.
class e2e_ReplayOfARetry : public q4test::DemoDataTest {};

// Per set-up of `trace` (from "In SetStage" to "Out SetStage"), which of the
// sounds 17 to 19 it asked for, by their numbers.
std::vector<std::string> LivesSoundsAtSetUps(const std::string& trace) {
  std::vector<std::string> out;
  for (size_t in = trace.find("In SetStage"); in != std::string::npos; in = trace.find("In SetStage", in + 1)) {
    const std::string setUp = trace.substr(in, trace.find("Out SetStage", in) - in);
    std::string told;
    for (const char* sound : {"17", "18", "19"})
      if (setUp.find(std::string("Sound ") + sound + "\r\n") != std::string::npos)
        told += (told.empty() ? "" : " ") + std::string(sound);
    out.push_back(told);
  }
  return out;
}

TEST_F(e2e_ReplayOfARetry, TheFirstRoundStartsFromTheRecordedGameState) {
  ChangeStage("w01-1", [](cStage& st) {
    AddHeroFlows(st, {q4test::SoundWhenStatus(kSysLives, 4, 3, kWhoseSystem),
                      q4test::SoundWhenStatus(kSysLives, 3, 2, kWhoseSystem),
                      q4test::SoundWhenStatus(kSysLives, 2, 1, kWhoseSystem)});
  });
  // "スタート" and slot 1; the first attempt plays from frame 262. Right held
  // into the pit, the miss at about 450 and the continue choice from about
  // 520: retry; the second miss at about 880: retry with right let go. The
  // third attempt (from about 1160) walks a little, and F1 saves it.
  const std::string story = Key(40, kDecide) + "," + Key(60, kDecide) + ",#270:keydown:39," + Key(530, kDecide) +
                            ",#990:keyup:39," + Key(1000, kDecide) + ",#1180:keydown:39,#1230:keyup:39," +
                            Key(1260, kF1) + ",#1300:close";
  int status = q4test::RunDemoStage(Dir(), story, nullptr, 90);
  ASSERT_TRUE(EndedInOrder(status)) << status;
  const std::string recording = Trace();
  ASSERT_EQ(LivesSoundsAtSetUps(recording), (std::vector<std::string>{"19", "18", "17"})) << recording.substr(0, 4000);
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(Dir() / "user_data" / "rpl4")) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  {
    cReplayData replay;
    cStage stage, stageOrg;
    cStoryData snapshot;
    ASSERT_EQ(LoadReplayFile(replay, ("user_data\\rpl4\\" + saved[0].filename().string()).c_str(), stage, stageOrg,
                             snapshot),
              1);
    EXPECT_EQ(snapshot.m_nLives, 2);
  }

  status = q4test::RunDemoStage(Dir(), ChooseFirstReplay() + ",#480:close", nullptr);
  ASSERT_TRUE(EndedInOrder(status)) << status;
  const std::string replay = Trace();
  // The first round set up from the title, the later ones as the replay
  // starts over: each with the attempt's 2 lives.
  const std::vector<std::string> told = LivesSoundsAtSetUps(replay);
  ASSERT_GE(told.size(), 3u) << replay.substr(0, 4000);
  for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], "17") << "round " << i + 1;
  const std::vector<std::string> recorded = q4test::PlayedDigests(recording, 3);
  const std::vector<std::string> first = q4test::PlayedDigests(replay, 1);
  const std::vector<std::string> second = q4test::PlayedDigests(replay, 2);
  ASSERT_GE(first.size(), 80u);
  ASSERT_GE(recorded.size(), first.size());
  size_t differ = 0;
  for (size_t i = 0; i < first.size(); ++i) differ += first[i] != recorded[i] ? 1 : 0;
  EXPECT_EQ(differ, 0u) << "of " << first.size() << " frames of the first round differ from the recording";
  // The second round starts with the digest of the frame that ended the
  // first, then plays the same frames.
  ASSERT_EQ(second.size(), first.size() + 1);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin() + 1));
}

}  // namespace
