// Replays: the run-length record, the replay file against the bytes of its
// layout, old, newer and damaged files, the proposed file names and the F1
// and F2 keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/main_window.h"
#include "common/util.h"
#include "frame_steps_fake.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "play/replay.h"
#include "play/story_bytes.h"
#include "play/story_test_env.h"
#include "stage/load_error.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"
#include "stage/stage_record_bytes.h"

using namespace q4test;

namespace {

// The replay record's part of a file, from its layout.
std::string ReplayPart(int32_t seed, const std::vector<uint16_t>& v1, const std::vector<uint16_t>& v2,
                       const std::vector<uint32_t>& r1, const std::vector<uint32_t>& r2) {
  RecordBytes w;
  w.I32(1).I32(seed).I32(0);
  w.I32(int32_t(v1.size()));
  for (uint16_t v : v1) w.I16(int16_t(v));
  w.I32(int32_t(v2.size()));
  for (uint16_t v : v2) w.I16(int16_t(v));
  w.I32(int32_t(r1.size()));
  for (uint32_t r : r1) w.U32(r);
  w.I32(int32_t(r2.size()));
  for (uint32_t r : r2) w.U32(r);
  return w.str();
}

// A stage file of a version with a hero, 40 blocks wide.
std::string StageFile(int32_t version, int32_t width = 40) {
  StageFileBytes f(version);
  f.stage.f[1] = width, f.stage.f[4] = 15;
  f.placedCharas = {{CharaBody(version, HeroChara())}};
  f.nameRecords = {NameRecordBody("n")};
  return f.Bytes();
}

class play_Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    // Each test starts from empty records.
    g_Replay1 = cReplayData();
    g_Replay1.ResetPlayback();
    g_Replay2 = cReplayData();
  }
  void TearDown() override {
    os::SetMessageBoxResponder(nullptr);
    g_Stage = cStage();
    g_StageOrg = cStage();
    g_HeroDef = cCharaDef();
    g_Replay1 = cReplayData();
    g_Replay1.ResetPlayback();
    g_Replay2 = cReplayData();
    g_StorySnap1.Reset();
  }
  std::string Rpl(const std::string& name) { return env_.dir() / ("user_data/rpl4/" + name); }
  StoryTestEnv env_;
};

}  // namespace

// Each channel is coded on its own; n frames play back as n frames, then the
// end is reported.
TEST_F(play_Replay, FramesAreRunLengthCodedPerChannel) {
  const uint16_t dir[] = {5, 5, 5, 7, 5};
  const uint16_t button[] = {1, 2, 2, 2, 2};
  cReplayData r;
  for (int i = 0; i < 5; ++i) r.RecordFrame(dir[i], button[i]);
  EXPECT_EQ(r.m_vValue1, (std::vector<uint16_t>{5, 7, 5}));
  EXPECT_EQ(r.m_vRun1, (std::vector<uint32_t>{3, 1, 1}));
  EXPECT_EQ(r.m_vValue2, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(r.m_vRun2, (std::vector<uint32_t>{1, 4}));

  uint16_t w1 = 0, w2 = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(r.PlayFrame(&w1, &w2), 0) << i;
    EXPECT_EQ(w1, dir[i]);
    EXPECT_EQ(w2, button[i]);
  }
  w1 = w2 = 99;
  EXPECT_EQ(r.PlayFrame(&w1, &w2), 1);
  EXPECT_EQ(w1, 99);  // nothing written at the end

  // A copy takes the seed and the frames, not the playback position.
  r.m_nSeed = 17;
  cReplayData copy;
  copy = r;
  EXPECT_EQ(copy.m_nSeed, 17);
  EXPECT_EQ(copy.m_vRun2, r.m_vRun2);
  EXPECT_EQ(copy.PlayFrame(&w1, &w2), 0);
  EXPECT_EQ(w1, 5);

  cReplayData empty;
  EXPECT_EQ(empty.PlayFrame(&w1, &w2), 1);
  EXPECT_FALSE(empty.HasFrames());
}

// The file: the version, the stage as saved for a replay, the replay part
// right after the stage's end marker, the snapshot. Read back, it gives the
// same stage, replay and game state, and the stored stage copy loses its
// element lists.
TEST_F(play_Replay, FileHasTheLayoutOfTheTableAndReadsBack) {
  const std::string stage = StageFile(833);
  WriteFile(env_.dir() / "data/stg4/r.stg4_833", stage);
  ASSERT_EQ(LoadStageFile("data\\stg4\\r.stg4_833", 0, &g_StageOrg, &g_HeroDef), 1);
  g_Replay1.m_nSeed = 0x12345678;
  g_Replay1.RecordFrame(8, 0);
  g_Replay1.RecordFrame(8, 1);
  g_Replay1.RecordFrame(2, 1);
  g_StorySnap1.Reset();
  g_StorySnap1.m_strName = "ABC";
  ASSERT_EQ(SaveReplayFile(g_Replay1, "user_data\\rpl4\\t.rpl4_833", g_Stage, g_StageOrg, g_StorySnap1), 1);

  StoryBytes snapshot(833);
  snapshot.name = "ABC";
  const std::string part = ReplayPart(0x12345678, {8, 2}, {0, 1}, {2, 1}, {1, 2});
  EXPECT_EQ(part.substr(0, 12), std::string("\x01\0\0\0\x78\x56\x34\x12\0\0\0\0", 12));
  const std::string file = ReadFile(Rpl("t.rpl4_833"));
  ASSERT_EQ(file.size(), stage.size() + part.size() + snapshot.Body(833).size());
  EXPECT_EQ(file.substr(stage.size() - 4, 4), std::string("\x15\xCD\x5B\x07", 4));  // the stage's end marker
  EXPECT_EQ(Hex(file.substr(0, stage.size())), Hex(stage));
  EXPECT_EQ(Hex(file.substr(stage.size(), part.size())), Hex(part));
  EXPECT_EQ(file.substr(stage.size() + part.size()), snapshot.Body(833));

  cReplayData replay;
  replay.m_nPos1 = 9;
  cStage played, stored;
  stored.vPlacedChara.resize(3);
  cStoryData story;
  ASSERT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\t.rpl4_833", played, stored, story), 1);
  EXPECT_EQ(replay.m_nSeed, 0x12345678);
  EXPECT_EQ(replay.m_vValue1, g_Replay1.m_vValue1);
  EXPECT_EQ(replay.m_vRun2, g_Replay1.m_vRun2);
  EXPECT_EQ(replay.m_nPos1, 0u);  // plays from the start
  EXPECT_EQ(played.nWidth, 40);
  EXPECT_EQ(played.vPlacedChara.size(), 1u);
  EXPECT_EQ(stored.nWidth, 40);
  ASSERT_EQ(stored.vNameRecord.size(), 1u);
  EXPECT_TRUE(stored.vPlacedChara.empty());
  EXPECT_TRUE(stored.vPaletteBlock.empty());
  EXPECT_EQ(story.m_strName, "ABC");
}

// A file of 172 ends after the replay part: it loads and the game state
// stays as it was. A file of 834 is refused and changes nothing.
TEST_F(play_Replay, OldFilesHaveNoSnapshotAndNewerOnesAreRefused) {
  const std::string part = ReplayPart(99, {1}, {0}, {4}, {4});
  std::string old = StageFile(172) + part;
  WriteFile(Rpl("old.rpl4_172"), old);
  cReplayData replay;
  cStage played, stored;
  cStoryData story;
  story.m_nTotalScore = 55;
  ASSERT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\old.rpl4_172", played, stored, story), 1);
  EXPECT_EQ(replay.m_nSeed, 99);
  EXPECT_EQ(played.nWidth, 40);
  EXPECT_EQ(story.m_nTotalScore, 55);

  std::string newer = StageFile(833, 12) + part + StoryBytes(833).Body(833);
  newer[0] = '\x42';
  WriteFile(Rpl("new.rpl4_834"), newer);
  EXPECT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\new.rpl4_834", played, stored, story), 0);
  EXPECT_EQ(g_bNewerFile.load(), 1);
  EXPECT_EQ(played.nWidth, 40);
  EXPECT_EQ(replay.m_nSeed, 99);
  EXPECT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\none.rpl4_833", played, stored, story), 0);
  EXPECT_EQ(g_bNewerFile.load(), 0);
}

// A stage file whose stage record has one field more than its version stores.
std::string StageFileWithSurplusField() {
  StageFileBytes f(833);
  f.stage.f[1] = 12, f.stage.f[4] = 15;
  f.placedCharas = {{CharaBody(833, HeroChara())}};
  std::string bytes = f.Bytes();
  const std::string body = StageBody(833, f.stage);
  RecordBody b;
  b.Str(f.stage.str);
  for (int k = 1; k <= 98; ++k) {
    if (833 < StageFieldSince(k)) continue;
    if (StageFieldIsDouble(k)) b.F64(f.stage.f[k]);
    else b.I32(int32_t(f.stage.f[k]));
  }
  b.I32(0);
  return bytes.replace(4, body.size(), b.Bytes());
}

// Each damaged file fails whole: nothing of it reaches the records, the log
// names the file and the damage, and nothing asks the game to close (a
// replay is the player's file: refused, and the title stays).
TEST_F(play_Replay, DamagedFilesAreRefusedWithALogLineAndChangeNothing) {
  const std::string stage = StageFile(833, 12);
  const std::string snapshot = StoryBytes(833).Body(833);
  const std::string part = ReplayPart(5, {1}, {0}, {4}, {4});
  std::string huge = part;
  huge.replace(12, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  std::string negative = part;
  negative.replace(12 + 4 + 2, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  // The replay record with a second field, and with a string.
  std::string surplusField = RecordBytes().I32(2).I32(5).I32(9).I32(0).str() + part.substr(12);
  std::string surplusString = RecordBytes().I32(1).I32(5).I32(1).Str("x").str() + part.substr(12);
  StageFileBytes heroless(833);
  heroless.stage.f[1] = 12, heroless.stage.f[4] = 15;
  StageFileBytes badMarker(833);
  badMarker.stage.f[1] = 12, badMarker.stage.f[4] = 15;
  badMarker.placedCharas = {{CharaBody(833, HeroChara())}};
  badMarker.marker = 123456788;
  StageFileBytes wide(833);
  wide.stage.f[1] = 0x7FFFFFF0, wide.stage.f[4] = 15;
  wide.placedCharas = {{CharaBody(833, HeroChara())}};
  StageFileBytes tall(833);
  tall.stage.f[1] = 60, tall.stage.f[4] = 0x00FF000F;  // one byte of 15 made 0xFF
  tall.placedCharas = {{CharaBody(833, HeroChara())}};
  StageFileBytes outsider(833);
  outsider.stage.f[1] = 12, outsider.stage.f[4] = 15;
  CharaBytes rogue;
  rogue.c36 = -1;
  outsider.placedCharas = {{CharaBody(833, HeroChara())}, {CharaBody(833, rogue)}};
  const std::string name = "user_data\\rpl4\\bad.rpl4_833";
  struct Case {
    const char* what;
    std::string bytes;
    std::string log;  // what the log says after "file damaged : <name> ( "
  } cases[] = {
      {"value and run counts differ", stage + ReplayPart(5, {1, 2}, {0}, {4}, {4}) + snapshot, "replay run counts"},
      {"a run of no frame", stage + ReplayPart(5, {1}, {0}, {0}, {4}) + snapshot, "replay run of no frame"},
      // Playback would end before its first frame and start over and over.
      {"a record of no frame", stage + ReplayPart(5, {}, {}, {}, {}) + snapshot, "replay without a frame"},
      {"no frame on channel 2", stage + ReplayPart(5, {1}, {}, {4}, {}) + snapshot, "replay without a frame"},
      {"huge count", stage + huge + snapshot, "replay channel 1 value count"},
      {"negative count", stage + negative + snapshot, "replay channel 2 value count"},
      {"truncated snapshot", stage + part + snapshot.substr(0, 200), ""},
      {"truncated stage", stage.substr(0, 300), ""},
      {"a surplus field in the replay record", stage + surplusField + snapshot, "2 fields stored, 1 known )"},
      {"a surplus string in the replay record", stage + surplusString + snapshot, "1 strings stored, 0 known )"},
      {"a surplus field in the stage record", StageFileWithSurplusField() + part + snapshot, "99 fields stored, 98 known )"},
      {"a stage without a hero", heroless.Bytes() + part + snapshot, "stage without a hero"},
      {"a changed end marker of the stage", badMarker.Bytes() + part + snapshot, "stage end marker"},
      {"a stage 2147483632 blocks wide", wide.Bytes() + part + snapshot, "stage size"},
      {"a stage 16711695 blocks high", tall.Bytes() + part + snapshot, "stage size"},
      {"a character of faction -1", outsider.Bytes() + part + snapshot, "character faction"},
  };
  env_.TakeCloses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Rpl("bad.rpl4_833"), c.bytes);
    const size_t logBefore = env_.Log().size();
    cReplayData replay;
    replay.m_nSeed = 1;
    replay.RecordFrame(3, 3);
    cStage played, stored;
    played.nWidth = 77;
    stored.nWidth = 66;
    cStoryData story;
    story.m_nTotalScore = 55;
    EXPECT_EQ(LoadReplayFile(replay, name.c_str(), played, stored, story), 0);
    EXPECT_EQ(replay.m_nSeed, 1);
    EXPECT_EQ(replay.m_vValue1, (std::vector<uint16_t>{3}));
    EXPECT_EQ(played.nWidth, 77);
    EXPECT_EQ(stored.nWidth, 66);
    EXPECT_EQ(story.m_nTotalScore, 55);
    const std::string log = env_.Log().substr(logBefore);
    EXPECT_NE(log.find("file damaged : " + name + " ( " + c.log), std::string::npos) << log;
    EXPECT_EQ(env_.TakeCloses(), 0);
  }
}

// A replay whose name holds control characters, refused as the window
// thread refuses one chosen in its dialog: the loader's line and the load
// error's line each stay one line, with the characters written out.
TEST_F(play_Replay, ANameCannotWriteALineOfItsOwn) {
  const std::string stage = StageFile(833, 12);
  const std::string name = "user_data\\rpl4\\a\nApp : ver 833\t\x1B.rpl4_833";
  WriteFile(Rpl("a\nApp : ver 833\t\x1B.rpl4_833"), stage + ReplayPart(5, {}, {}, {}, {}) + StoryBytes(833).Body(833));
  const size_t logBefore = env_.Log().size();
  cReplayData replay;
  cStage played, stored;
  cStoryData story;
  EXPECT_EQ(LoadReplayFile(replay, name.c_str(), played, stored, story), 0);
  ShowLoadError(name.c_str());
  const std::string logged = "user_data\\rpl4\\a\\nApp : ver 833\\t\\x1B.rpl4_833";
  EXPECT_EQ(env_.Log().substr(logBefore), "file damaged : " + logged + " ( replay without a frame )\r\n" + logged +
                                               " の読み込みに失敗しました！\r\n");
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// Bytes after a replay that reads whole: it is kept (another writer may add
// to its files), and the log says so with the file's name.
TEST_F(play_Replay, TrailingBytesAreKeptWithALogLine) {
  const std::string bytes = StageFile(833, 12) + ReplayPart(5, {1}, {0}, {4}, {4}) + StoryBytes(833).Body(833);
  WriteFile(Rpl("long.rpl4_833"), bytes + std::string(1000, '\x5A'));
  cReplayData replay;
  cStage played, stored;
  cStoryData story;
  ASSERT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\long.rpl4_833", played, stored, story), 1);
  EXPECT_EQ(replay.m_nSeed, 5);
  EXPECT_EQ(played.nWidth, 12);
  EXPECT_NE(env_.Log().find("file has trailing bytes : user_data\\rpl4\\long.rpl4_833 ( 1000 bytes after the record, ignored )"),
            std::string::npos)
      << env_.Log();
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// A file far above any replay's size is refused before anything of it is
// read (the file here is sparse: it takes no room on the disk).
TEST_F(play_Replay, AFileFarAboveAnyReplayIsRefusedUnread) {
  const std::filesystem::path big = Rpl("big.rpl4_833");
  WriteFile(big, StageFile(833, 12) + ReplayPart(5, {1}, {0}, {4}, {4}) + StoryBytes(833).Body(833));
  std::filesystem::resize_file(big, uint64_t(600) << 20);
  cReplayData replay;
  replay.m_nSeed = 1;
  cStage played, stored;
  cStoryData story;
  EXPECT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\big.rpl4_833", played, stored, story), 0);
  EXPECT_EQ(replay.m_nSeed, 1);
  EXPECT_NE(env_.Log().find("file refused : user_data\\rpl4\\big.rpl4_833 ( 629145600 bytes"), std::string::npos)
      << env_.Log();
}

// A replay chosen in a file dialog is read and written where it was chosen.
// A row of the list is that file, by its name on disk, though another file
// shows the same name ("x\x82" and "x\x83" both show as "x?"), also when the
// replay is read again at its restart by the name it was chosen under; that
// name in a record read from elsewhere finds the other file. One typed by
// its full path outside the game folder is read and written there, the
// player's choice; that path as a name of the game's stays refused. A name
// typed bare stays judged inside the game folder (a link there leading out
// is refused), and so does a row: it is read only below the game folder, and
// a save over a row that is a link replaces the link, never what it points
// at.
TEST_F(play_Replay, AChosenFileIsReadAndWrittenWhereItWasChosen) {
  q4test::TempDir outside;
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  auto systemForm = [](std::string host) {
    std::replace(host.begin(), host.end(), '/', '\\');
    return os::Utf8ToCp932(host);
  };
  auto replayBytes = [](int32_t seed) {
    return StageFile(833, 12) + ReplayPart(seed, {1}, {0}, {4}, {4}) + StoryBytes(833).Body(833);
  };
  // The twin that the name "x?" finds first, and a file outside that a link
  // in the replay folder leads to.
  WriteFile(Rpl("x\x82.rpl4_833"), "damaged");
  WriteFile(outside.path() / "linked.rpl4_833", replayBytes(9));
  std::filesystem::create_symlink(outside.path() / "linked.rpl4_833", Rpl("out.rpl4_833"));
  const std::string outsideName = systemForm((outside.path() / "mine.rpl4_833").string());
  struct Case {
    const char* what;
    os::ChosenFile file;
    std::filesystem::path real;  // the file read and written; empty: refused
    std::string name;            // the replay's name afterwards: what its restart reads again
    const char* refusal;         // the log's reason for a refusal
  } const cases[] = {
      {"a row, one of two shown as x?",
       {cwd + "\\user_data\\rpl4\\x?.rpl4_833", "user_data/rpl4/x\x83.rpl4_833"},
       Rpl("x\x83.rpl4_833"),
       "user_data\\rpl4\\x?.rpl4_833",
       nullptr},
      {"typed by its full path outside", {outsideName, ""}, outside.path() / "mine.rpl4_833", outsideName, nullptr},
      {"typed bare, a link leading out",
       {cwd + "\\user_data\\rpl4\\out.rpl4_833", ""},
       {},
       "",
       "file refused : user_data\\rpl4\\out.rpl4_833 ( outside the game folder : "},
      {"a row, a link leading out",
       {cwd + "\\user_data\\rpl4\\out.rpl4_833", "user_data/rpl4/out.rpl4_833"},
       {},
       "",
       "file refused : user_data\\rpl4\\out.rpl4_833 ( outside the game folder )"},
  };
  int32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read.
    if (!c.real.empty()) WriteFile(c.real, replayBytes(++seed));
    cReplayData replay;
    cStage played, stored;
    cStoryData story;
    const size_t logBefore = env_.Log().size();
    ASSERT_EQ(LoadReplayFile(replay, c.file, played, stored, story), c.real.empty() ? 0 : 1);
    if (c.real.empty()) {
      EXPECT_NE(env_.Log().find(c.refusal, logBefore), std::string::npos) << env_.Log().substr(logBefore);
    } else {
      EXPECT_EQ(replay.m_nSeed, seed);
      EXPECT_EQ(replay.m_File.path, c.name);
      // The restart: the same file again, by the name it was chosen under.
      WriteFile(c.real, replayBytes(++seed));
      ASSERT_EQ(LoadReplayFile(replay, c.name.c_str(), played, stored, story), 1);
      EXPECT_EQ(replay.m_nSeed, seed);
      // That name in a record read from elsewhere is a name of the game's.
      cReplayData other;
      EXPECT_EQ(LoadReplayFile(other, c.name.c_str(), played, stored, story), 0);
    }
    // Written.
    g_Replay1.m_nSeed = ++seed;
    g_Replay1.RecordFrame(1, 2);
    const bool written = SaveReplayFile(g_Replay1, c.file, g_Stage, g_StageOrg, g_StorySnap1) == 1;
    if (!c.real.empty()) {
      EXPECT_TRUE(written);
      const std::string bytes = ReadFile(c.real);
      ASSERT_GE(bytes.size(), 4u);
      EXPECT_EQ(bytes.substr(0, 4), std::string("\x41\x03\0\0", 4));
      EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(&seed), 4)), std::string::npos);
    } else if (c.file.onDisk.empty()) {
      EXPECT_FALSE(written);
    } else {
      EXPECT_TRUE(written);
      EXPECT_FALSE(std::filesystem::is_symlink(Rpl("out.rpl4_833")));
    }
  }
  // Nothing else was written: the twin and the file the link led to.
  EXPECT_EQ(ReadFile(Rpl("x\x82.rpl4_833")), "damaged");
  EXPECT_EQ(ReadFile(outside.path() / "linked.rpl4_833"), replayBytes(9));
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// The proposed name: the stage file's name at the local time, numbered while
// taken, always inside user_data\rpl4; the game folder for an empty stage
// path.
TEST_F(play_Replay, ProposedNamesAtTheLocalTime) {
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  const std::string folder = cwd + "\\user_data\\rpl4\\";
  std::string out;
  ASSERT_EQ(MakeReplayFileName(out, "data\\stg4\\boss.stg4_833"), 1);
  EXPECT_EQ(out, folder + "boss__2024__05_06__13_45.rpl4_833");
  WriteFile(Rpl("boss__2024__05_06__13_45.rpl4_833"), "x");
  ASSERT_EQ(MakeReplayFileName(out, "data\\stg4\\boss.stg4_833"), 1);
  EXPECT_EQ(out, folder + "boss__2024__05_06__13_45 (2).rpl4_833");
  WriteFile(Rpl("boss__2024__05_06__13_45 (2).rpl4_833"), "x");
  ASSERT_EQ(MakeReplayFileName(out, "data\\stg4\\boss.stg4_833"), 1);
  EXPECT_EQ(out, folder + "boss__2024__05_06__13_45 (3).rpl4_833");

  // No stage path: the game folder itself is proposed, for the player to
  // name the file.
  out = "old";
  EXPECT_EQ(MakeReplayFileName(out, ""), 1);
  EXPECT_EQ(out, cwd);
  out = "old";
  EXPECT_EQ(MakeReplayFileName(out, nullptr), 1);
  EXPECT_EQ(out, cwd);

  struct Case {
    const char* stage;
    const char* name;
  } cases[] = {
      {"a/../../x.stg4_833", "x"},
      {"d\\e<v>|l?.stg4_833", "e_v__l_"},
      {"表ソ.stg4_833", "表ソ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ASSERT_EQ(MakeReplayFileName(out, c.stage), 1);
    EXPECT_EQ(out, folder + c.name + "__2024__05_06__13_45.rpl4_833");
  }
}

// A long stage name is cut, on a character's boundary, to 200 bytes at most
// and so that the file's name on disk, numbered up to " (999)", is one the
// system takes (255 bytes of UTF-8, where a double-byte character takes 3
// and a half-width katakana 3 for its 1).
TEST_F(play_Replay, ALongStageNameIsCutToANameTheSystemTakes) {
  std::string cwd;
  ASSERT_TRUE(os::GetCurrentDirectory(cwd));
  const std::string folder = cwd + "\\user_data\\rpl4\\";
  const std::string stamp = "__2024__05_06__13_45.rpl4_833";
  const std::string kanji = "\x95\x5c", kana = "\xb1";  // 表 and ｱ
  struct Case {
    const char* what;
    std::string name;    // of the stage file, without its extension
    std::string want;    // the name cut
  } cases[] = {
      {"latin letters: 200 bytes", std::string(300, 'n'), std::string(200, 'n')},
      {"double-byte characters: 73 of them", [&] { std::string t; for (int i = 0; i < 150; ++i) t += kanji; return t; }(),
       [&] { std::string t; for (int i = 0; i < 73; ++i) t += kanji; return t; }()},
      {"half-width katakana: 73 of them", std::string(150, kana[0]), std::string(73, kana[0])},
      {"a letter before the characters", "a" + std::string(150, kana[0]), "a" + std::string(73, kana[0])},
      {"a cut that a character would pass", "ab" + std::string(150, kana[0]), "ab" + std::string(72, kana[0])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(MakeReplayFileName(out, ("data\\stg4\\" + c.name + ".stg4_833").c_str()), 1);
    EXPECT_EQ(out, folder + c.want + stamp);
    EXPECT_LE(os::Cp932ToUtf8(c.want + " (999)" + stamp).size(), 255u);
  }
}

// The working folder `bytes` bytes deep below the one it was, with its
// user_data\rpl4, for the time of a test: made a folder of 200 bytes at
// most at a time, each entered in turn (no longer path can be given at once).
class DeepGameFolder {
 public:
  explicit DeepGameFolder(size_t bytes) : back_(std::filesystem::current_path()) {
    for (size_t left = bytes; left > 0;) {
      size_t part = std::min<size_t>(left - 1, 200);
      if (left - part - 1 == 1) --part;  // no folder of no name at the end
      const std::string name(part, 'd');
      EXPECT_TRUE(::mkdir(name.c_str(), 0755) == 0 || errno == EEXIST) << std::strerror(errno);
      EXPECT_EQ(::chdir(name.c_str()), 0) << std::strerror(errno);
      left -= part + 1;
    }
    std::filesystem::create_directories("user_data/rpl4");
  }
  ~DeepGameFolder() { std::filesystem::current_path(back_); }

 private:
  std::filesystem::path back_;
};

// However deep the game folder lies, a name is proposed while its full path
// is one the system takes (at most 4095 bytes), the stage's name cut to fit;
// beyond, none is made.
TEST_F(play_Replay, TheFullPathOfTheProposedNameIsOneTheSystemTakes) {
  const std::string stamp = "__2024__05_06__13_45.rpl4_833";
  const std::string tail = "\\user_data\\rpl4\\";
  // Beside the game folder's path, the full path holds its tail (16 bytes)
  // and the name's fixed part, numbered up to " (999)": 21 + 6 + 8 bytes.
  constexpr size_t kMost = 4095 - 16 - 35;
  struct Case {
    size_t depth;      // the game folder's full path, in bytes
    size_t nameBytes;  // of the stage's name kept; -1: no name made
  } cases[] = {
      {300, 5},  // far beyond the 260 bytes of the system the kit comes from
      {kMost - 3, 3},
      {kMost, 0},
      {kMost + 1, size_t(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    std::string cwd;
    ASSERT_TRUE(os::GetCurrentDirectory(cwd));
    ASSERT_LT(cwd.size(), c.depth);
    DeepGameFolder deep(c.depth - cwd.size());
    ASSERT_TRUE(os::GetCurrentDirectory(cwd));
    ASSERT_EQ(cwd.size(), c.depth);
    std::string out = "old";
    if (c.nameBytes == size_t(-1)) {
      EXPECT_EQ(MakeReplayFileName(out, "data\\stg4\\w01-1.stg4_001"), 0);
      EXPECT_EQ(out, "");
      continue;
    }
    ASSERT_EQ(MakeReplayFileName(out, "data\\stg4\\w01-1.stg4_001"), 1);
    EXPECT_EQ(out, cwd + tail + std::string("w01-1").substr(0, c.nameBytes) + stamp);
    EXPECT_LE(out.size() + 6, 4095u);
  }
}

// F1 saves the current attempt, F2 the previous one, F1 first; an empty
// record is refused with sound 3 at once and then once per 60 calls; a key
// acts again only after it was released; nothing in replay playback or while
// replays are off.
TEST_F(play_Replay, SaveKeys) {
  FakeFrameSteps steps;
  std::vector<std::string> sent;
  steps.sendToMainWindow = [&](UINT msg, WPARAM w, LPARAM) {
    sent.push_back(std::to_string(msg - WM_USER) + ":" + std::to_string(w));
    if (msg == WM_USER + 4) {
      g_nFileSelResult = 1;
      g_bFileSelReply = 1;
    }
  };
  SetFrameSteps(&steps);
  os::ReleaseAllKeys();
  for (int i = 0; i < 61; ++i) CheckReplaySaveKeys();  // no refusal waiting from before
  sent.clear();

  // Empty records: sound 3 at calls 1 and 61 while F1 is held.
  os::SetKeyDown(os::VK_F1, true);
  for (int call = 1; call <= 61; ++call) EXPECT_EQ(CheckReplaySaveKeys(), 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"5:3", "5:3"}));
  sent.clear();

  // F1 and F2 held with only the previous attempt recorded: F1 counts (refused).
  g_Replay2.RecordFrame(1, 1);
  os::SetKeyDown(os::VK_F1 + 1, true);
  for (int i = 0; i < 60; ++i) CheckReplaySaveKeys();
  EXPECT_EQ(sent, (std::vector<std::string>{"5:3"}));
  sent.clear();
  os::SetKeyDown(os::VK_F1, false);
  EXPECT_EQ(CheckReplaySaveKeys(), 1);  // F2 alone saves the previous attempt
  EXPECT_EQ(sent, (std::vector<std::string>{"5:1", "4:1"}));
  sent.clear();
  EXPECT_EQ(CheckReplaySaveKeys(), 0);  // still held: not again
  os::SetKeyDown(os::VK_F1 + 1, false);
  CheckReplaySaveKeys();
  g_Replay1.RecordFrame(1, 1);
  os::SetKeyDown(os::VK_F1, true);
  EXPECT_EQ(CheckReplaySaveKeys(), 1);
  EXPECT_EQ(sent, (std::vector<std::string>{"5:1", "4:0"}));
  sent.clear();
  os::ReleaseAllKeys();
  CheckReplaySaveKeys();

  os::SetKeyDown(os::VK_F1, true);
  g_SceneMgr.m_nStartMode = 4;
  EXPECT_EQ(CheckReplaySaveKeys(), 0);
  g_SceneMgr.m_nStartMode = 0;
  g_SystemData.m_bReplay = 0;
  EXPECT_EQ(CheckReplaySaveKeys(), 0);
  EXPECT_TRUE(sent.empty());
  os::ReleaseAllKeys();

  // The title's replay request answers whether one was loaded.
  steps.sendToMainWindow = [&](UINT msg, WPARAM, LPARAM) {
    EXPECT_EQ(msg, UINT(WM_USER + 3));
    g_nFileSelResult = 0;
    g_bFileSelReply = 1;
  };
  EXPECT_EQ(RequestWindowThread(), 0);
  SetFrameSteps(nullptr);
}

// Once the game runs (start-up refuses a replay folder that leads out of the
// game folder, and sees nothing swapped in later), a replay, or the replay
// folder itself, swapped for a link to another game's: a save through it is
// refused with the line a player's file gets, and nothing is written there
// nor put in the link's place; a load through it is refused and takes
// nothing of the replay there.
TEST_F(play_Replay, ASaveOrLoadThroughALinkLeadingOutIsRefused) {
  namespace fs = std::filesystem;
  TempDir outside;
  const fs::path far = fs::canonical(outside.path());
  const fs::path rpl = env_.dir().path() / "user_data" / "rpl4";
  WriteFile(env_.dir() / "data/stg4/r.stg4_833", StageFile(833));
  ASSERT_EQ(LoadStageFile("data\\stg4\\r.stg4_833", 0, &g_StageOrg, &g_HeroDef), 1);
  g_Replay1.m_nSeed = 0x1234;
  g_Replay1.RecordFrame(1, 2);
  ASSERT_EQ(SaveReplayFile(g_Replay1, "user_data\\rpl4\\a.rpl4_833", g_Stage, g_StageOrg, g_StorySnap1), 1);
  {
    cReplayData replay;
    cStage played, stored;
    cStoryData story;
    ASSERT_EQ(LoadReplayFile(replay, "user_data\\rpl4\\a.rpl4_833", played, stored, story), 1);
  }
  // The other game's replays: one of the same name and a second, each a
  // replay that loads.
  WriteFile(far / "rpl4" / "a.rpl4_833", ReadFile(rpl / "a.rpl4_833"));
  WriteFile(far / "rpl4" / "b.rpl4_833", ReadFile(rpl / "a.rpl4_833"));
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* name;
  } const cases[] = {
      {"a replay a link", [&] { fs::create_symlink(far / "rpl4" / "b.rpl4_833", rpl / "b.rpl4_833"); }, "b.rpl4_833"},
      {"the folder a link",
       [&] {
         fs::rename(rpl, rpl.parent_path() / "mine");
         fs::create_directory_symlink(far / "rpl4", rpl);
       },
       "a.rpl4_833"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const std::string path = std::string("user_data\\rpl4\\") + c.name;
    const std::string refused = "file refused : " + path + " ( outside the game folder : " +
                                (far / "rpl4" / c.name).string() + " )\r\n";
    const std::string theirs = ReadFile(far / "rpl4" / c.name);
    size_t before = env_.Log().size();
    g_Replay1.m_nSeed = 0x5678;
    EXPECT_EQ(SaveReplayFile(g_Replay1, path.c_str(), g_Stage, g_StageOrg, g_StorySnap1), 0);
    EXPECT_EQ(env_.Log().substr(before), refused);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(rpl / c.name)) || fs::is_symlink(fs::symlink_status(rpl)));
    EXPECT_TRUE(ReadFile(far / "rpl4" / c.name) == theirs) << "the other game's replay changed";

    before = env_.Log().size();
    cReplayData replay;
    cStage played, stored;
    cStoryData story;
    EXPECT_EQ(LoadReplayFile(replay, path.c_str(), played, stored, story), 0);
    EXPECT_EQ(env_.Log().substr(before), refused);
    EXPECT_EQ(replay.m_nSeed, cReplayData().m_nSeed);
    EXPECT_TRUE(replay.m_vValue1.empty());
  }
  EXPECT_EQ(std::set<std::string>({"a.rpl4_833", "b.rpl4_833"}),
            [&] {
              std::set<std::string> names;
              for (const auto& e : fs::directory_iterator(far / "rpl4")) names.insert(e.path().filename().string());
              return names;
            }());
}

// A replay that cannot be written is named in the log with the system's
// reason: a name longer than a name may be on disk, a folder that is not
// there, a folder that cannot be written.
TEST_F(play_Replay, AFailedSaveTellsTheSystemsReason) {
  g_Replay1.RecordFrame(1, 2);
  std::string longName;
  for (int i = 0; i < 90; ++i) longName += "あ";
  ASSERT_EQ(longName.size(), 180u);  // CP932: a name Windows takes, too long as UTF-8 on disk
  std::filesystem::create_directories(env_.dir() / "user_data/locked");
  ::chmod((env_.dir() / "user_data/locked").c_str(), 0500);
  const bool asRoot = ::geteuid() == 0;  // root writes anywhere
  struct Case {
    std::string path, line;
  } const cases[] = {
      {"user_data\\rpl4\\" + longName + ".rpl4_833",
       "file write failed : user_data\\rpl4\\" + longName + ".rpl4_833 ( " + std::strerror(ENAMETOOLONG) + " )"},
      {"user_data\\none\\a.rpl4_833", "save failed : user_data\\none\\a.rpl4_833 ( " + std::string(std::strerror(ENOENT)) + " )"},
      {"user_data\\locked\\a.rpl4_833",
       "file write failed : user_data\\locked\\a.rpl4_833 ( " + std::string(std::strerror(EACCES)) + " )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (asRoot && c.path.find("locked") != std::string::npos) continue;
    const size_t before = env_.Log().size();
    EXPECT_EQ(SaveReplayFile(g_Replay1, c.path.c_str(), g_Stage, g_StageOrg, g_StorySnap1), 0);
    EXPECT_NE(env_.Log().substr(before).find(c.line + "\r\n"), std::string::npos) << env_.Log().substr(before);
  }
  ::chmod((env_.dir() / "user_data/locked").c_str(), 0700);
}
