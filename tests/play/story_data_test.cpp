// The game-state record and its files: the bytes of a saved reset record,
// files of older versions, damaged files, the save slots and Challenge.dat.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/util.h"
#include "play/story_bytes.h"
#include "play/story_data.h"
#include "play/story_progress.h"
#include "play/story_slots.h"
#include "play/story_test_env.h"
#include "project/system_data.h"
#include "stage/chara_def_fields.h"
#include "stage/record_writer.h"

using namespace q4test;

namespace {

class play_StoryData : public ::testing::Test {
 protected:
  std::string SlotFile(int slot) { return env_.dir() / ("user_data/story/Story" + Two(slot + 1) + ".dat"); }
  std::string ChallengeFile() { return env_.dir() / "user_data/challenge/Challenge.dat"; }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  StoryTestEnv env_;
};

// A record with a value of its own in every field and list.
StoryBytes Marked(int32_t version) {
  StoryBytes s(version);
  for (int k = 1; k <= 35; ++k) s.f[k] = 100 + k;
  s.f[2] = 3, s.f[3] = 4;  // on the 20 x 15 world map
  s.f[27] = 30;  // within the 40 challenge slots of the default system data
  s.f[28] = 5;
  s.f[31] = 2;
  s.stage = "s.", s.key = "k.", s.name = "p";
  s.carry.assign(25, 0);
  s.carry[7] = 1;
  StoryEntryBytes e{1, 2, 3, 7, "e.", "ek."};
  s.entries = {StoryEntryBody(version, e)};
  s.challenges = {{1, 500}};
  s.stageFlags[0] = 0;
  s.stageFlags[9] = 1;
  s.commonVars.assign(version < 754 ? 1000 : 1001, 0);
  s.commonVars[999] = 77;
  return s;
}

}  // namespace

TEST_F(play_StoryData, ASavedResetRecordHasTheLayoutOfTheTable) {
  g_StoryData.Reset();
  g_StoryData.m_nMapEntry = 0x12345678;  // an int32 as stored, never an address
  ASSERT_TRUE(SaveStorySlot(g_StoryData, 0));

  StoryBytes want(833);
  want.f[4] = 0x12345678;
  std::memcpy(want.time, &kFixedTime, sizeof want.time);
  const std::string file = ReadFile(SlotFile(0));
  EXPECT_EQ(Hex(file.substr(0, 8 + 35 * 4 + 4)), Hex(want.File(833).substr(0, 8 + 35 * 4 + 4)));
  EXPECT_EQ(file, want.File(833));
  EXPECT_EQ(file.substr(0, 8), std::string("\x41\x03\x00\x00\x23\x00\x00\x00", 8));
  EXPECT_TRUE(g_StorySlots[0].Used());
  EXPECT_EQ(FormatSlotTime(g_StorySlots[0].m_Time), "2024/05/06 13:45\n");

  EXPECT_EQ(MakeStorySlotPath(0), "user_data\\story\\Story01.dat");
  EXPECT_EQ(MakeStorySlotPath(9), "user_data\\story\\Story10.dat");
  EXPECT_EQ(MakeStorySlotPath(98), "user_data\\story\\Story99.dat");
}

// The saved hero is stored whole: a stage end that keeps the hero's fixed
// facing (carry-over index 20, the only one the system data carries here)
// writes it into the slot as the byte of field 52 of the saved hero's
// definition, the slot read back holds it, and the next stage's hero takes
// it from there.
TEST_F(play_StoryData, ASlotKeepsTheSavedHerosFixedFacing) {
  g_SystemData.m_vCarryOver.assign(kCarryOverCount, 0);
  g_SystemData.m_vCarryOver[20] = 1;
  g_StoryData.Reset();
  cCharaDef hero;
  hero.Reset();
  DefFixedFacing(hero) = 1;
  SaveCarryOverStatus(g_StoryData, 0, hero, CarryOverValues{});
  ASSERT_TRUE(SaveStorySlot(g_StoryData, 0));

  StoryBytes want(833);
  want.f[1] = 1;  // carry-over on
  want.carry[20] = 1;
  CharaBytes saved;
  saved.c52 = 1;
  const int32_t none[5] = {};
  const std::string heroBody = StoryHeroBody(833, none, saved);
  want.heroes = {heroBody};
  std::memcpy(want.time, &kFixedTime, sizeof want.time);
  const std::string file = ReadFile(SlotFile(0)), wantFile = want.File(833);
  const size_t at = wantFile.find(heroBody);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Hex(file.substr(at, heroBody.size())), Hex(heroBody));
  EXPECT_TRUE(file == wantFile) << "a difference outside the saved hero";

  cStoryData story;
  story.Reset();
  ASSERT_EQ(LoadStorySlot(story, 0), 1);
  ASSERT_EQ(story.m_vHero.size(), 1u);
  EXPECT_EQ(DefFixedFacing(story.m_vHero[0].m_Def), 1);
  cCharaDef next;
  next.Reset();
  ApplyCarryOverStatus(story, 0, next);
  EXPECT_EQ(DefFixedFacing(next), 1);
}

// Each older layout loads with what its version played with: fields it does
// not store keep the values of a reset record (the music option 1 before 166),
// 25 carry-over flags of 1 before 501, no stage key before 724, per-stage
// keys from their names before 759, stage flag 0 set before 804, and always
// 1001 common variables.
TEST_F(play_StoryData, OlderVersionsLoadWithTheirDefaults) {
  g_SystemData.m_vEndlessLives[0] = 0;  // the lives stay as saved
  for (int32_t version : {165, 181, 500, 723, 753, 758, 803, 833}) {
    SCOPED_TRACE(version);
    const StoryBytes s = Marked(version);
    WriteFile(SlotFile(3), s.File(version));
    cStoryData story;
    ASSERT_EQ(LoadStorySlot(story, 3), 1);

    const int32_t* got[36] = {nullptr,
                              &story.m_bCarryOver, &story.m_nMapX, &story.m_nMapY, &story.m_nMapEntry,
                              &story.m_nMapCycle, &story.m_bKeyed, &story.m_nKeyA, &story.m_nKeyB,
                              &story.m_nStage, &story.m_nStagePart, &story.m_nInitLives, &story.m_nLives,
                              &story.m_nStageScore, &story.m_nTotalScore, &story.m_nBestSum,
                              &story.m_nTimeLeftTotal, &story.m_nPlayTimeTotal, &story.m_nHpTotal,
                              &story.m_nSpTotal, &story.m_bSequence, &story.m_nBgm, &story.m_nBgmOption,
                              &story.m_nMapDir, &story.m_bQuitRequest, &story.m_nPrevMapX, &story.m_nPrevMapY,
                              &story.m_nOpenChallenges, &story.m_nSaveSlot, &story.m_bAutoSave,
                              &story.m_bRankPanel, &story.m_nRankPage, &story.m_bNextStart,
                              &story.m_nNextStartX, &story.m_nNextStartY, &story.m_nNextStartMode};
    for (int k = 1; k <= 35; ++k) {
      SCOPED_TRACE(k);
      int32_t want = version >= StoryFieldSince(k) ? s.f[k] : 0;
      if (k == 22 && version < 166) want = 1;
      if (k == 28) want = 3;  // the slot it was read from
      EXPECT_EQ(*got[k], want);
    }
    EXPECT_EQ(story.m_strStage, "s.");
    EXPECT_EQ(story.m_strStageKey, version >= 724 ? "k." : "");
    EXPECT_EQ(story.m_strName, "p");
    ASSERT_EQ(story.m_vCarryFlags.size(), 25u);
    EXPECT_EQ(story.m_vCarryFlags[0], version < 501 ? 1 : 0);
    EXPECT_EQ(story.m_vCarryFlags[7], 1);
    ASSERT_EQ(story.m_vStageEntry.size(), 1u);
    const cStoryTextRec& e = story.m_vStageEntry[0];
    EXPECT_EQ(e.m_nBest, 7);
    EXPECT_EQ(e.m_strName, "e.");
    EXPECT_EQ(e.m_strKey, version >= 759 ? "ek." : "e.");
    EXPECT_EQ(e.m_bKeyed, version >= 759 ? 1 : 0);
    ASSERT_EQ(story.m_vChallenge.size(), size_t(g_SystemData.m_nSlotCount));
    EXPECT_EQ(story.m_vChallenge[0].m_nA, 1);
    EXPECT_EQ(story.m_vChallenge[0].m_nB, 500);
    ASSERT_EQ(story.m_vStageFlag.size(), 1000u);
    EXPECT_EQ(story.m_vStageFlag[0], version < 804 ? 1 : 0);
    EXPECT_EQ(story.m_vStageFlag[9], 1);
    ASSERT_EQ(story.m_vCommonVar.size(), 1001u);  // variable 1000 is read by number
    EXPECT_EQ(story.m_vCommonVar[999], 77);
    ASSERT_EQ(story.m_vHero.size(), 1u);
  }
}

// A damaged or newer file is told apart from a missing one, is never taken
// over in part, and is moved aside before its slot is written again.
TEST_F(play_StoryData, DamagedAndNewerFilesAreRefusedAndKept) {
  const std::string whole = Marked(833).File(833);
  StoryBytes huge = Marked(833);
  huge.commonVars.clear();
  std::string hugeFile = huge.File(833);
  hugeFile.replace(hugeFile.size() - 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // common variable count
  std::string newer = whole;
  newer[0] = '\x42';  // 834

  struct Case {
    const char* what;
    std::string bytes;
    eFileRead state;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() - 9), kFileDamaged},
      {"huge count", hugeFile, kFileDamaged},
      {"header only", whole.substr(0, 4), kFileDamaged},
      {"newer", newer, kFileNewer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(SlotFile(0), c.bytes);
    WriteFile(ChallengeFile(), c.bytes);
    g_StoryData.Reset();
    g_StoryData.m_nTotalScore = 4321;
    EXPECT_EQ(LoadStorySlot(g_StoryData, 0), 0);
    EXPECT_EQ(LoadChallengeData(g_StoryData), c.state);
    EXPECT_EQ(g_StoryData.m_nTotalScore, 4321);
    EXPECT_EQ(g_StoryData.m_strName, "aaa");
    ScanStorySlots(g_StorySlots);
    EXPECT_EQ(g_StorySlots[0].m_nState, c.state);
    EXPECT_TRUE(g_StorySlots[0].Unreadable());

    // The first write moves the file aside, whole.
    ASSERT_TRUE(SaveStorySlot(g_StoryData, 0));
    ASSERT_TRUE(SaveChallengeData(g_StoryData));
    EXPECT_EQ(ReadFile(SlotFile(0) + ".bak"), c.bytes);
    EXPECT_EQ(ReadFile(ChallengeFile() + ".bak"), c.bytes);
    EXPECT_EQ(LoadStorySlot(g_StoryData, 0), 1);
    EXPECT_NE(env_.Log().find("file moved aside"), std::string::npos);
    std::filesystem::remove(SlotFile(0) + ".bak");
    std::filesystem::remove(ChallengeFile() + ".bak");
  }

  std::filesystem::remove(SlotFile(0));
  std::filesystem::remove(ChallengeFile());
  EXPECT_EQ(LoadStorySlot(g_StoryData, 0), 0);
  EXPECT_EQ(LoadChallengeData(g_StoryData), kFileMissing);
  ScanStorySlots(g_StorySlots);
  EXPECT_EQ(g_StorySlots[0].m_nState, kFileMissing);
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// A negative list count is damage too, wherever it stands.
TEST_F(play_StoryData, ANegativeCountIsDamage) {
  StoryBytes s = Marked(833);
  s.entries.clear();
  std::string bytes = s.File(833);
  // After the per-stage entry count come the challenge slots (count and one
  // slot), the stage flags and the common variables.
  const size_t entryCountAt = bytes.size() - (4 + 16) - (4 + 1000 * 4) - (4 + 1001 * 4) - 4;
  ASSERT_EQ(bytes.substr(entryCountAt, 4), std::string(4, '\0'));
  bytes.replace(entryCountAt, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  WriteFile(SlotFile(1), bytes);
  cStoryData story;
  EXPECT_EQ(LoadStorySlot(story, 1), 0);
  ScanStorySlots(g_StorySlots);
  EXPECT_EQ(g_StorySlots[1].m_nState, kFileDamaged);
}

// Each damage of a story slot or Challenge.dat: one log line that names the
// file, the game state as it was, the slot listed as unreadable, no close
// request, and the file kept aside whole when the slot is written again. A
// whole record with bytes after it is taken, reported, and kept aside too.
TEST_F(play_StoryData, EachDamageIsLoggedWithTheFileAndKept) {
  const std::string whole = Marked(833).File(833);
  // Offsets in an 833 file of Marked: the field count, the string count after
  // the 35 fields, and the end of the three strings "s.", "k." and "p".
  constexpr size_t kFieldCountAt = 4, kStringCountAt = 8 + 35 * 4, kStringsEnd = kStringCountAt + 4 + 7 + 7 + 6;
  std::string extraField = whole;
  extraField.replace(kFieldCountAt, 4, RecordBytes().I32(36).str());
  extraField.insert(kStringCountAt, RecordBytes().I32(0).str());
  std::string extraString = whole;
  extraString.replace(kStringCountAt, 4, RecordBytes().I32(4).str());
  extraString.insert(kStringsEnd, RecordBytes().Str("").str());
  auto with = [](auto change) {
    StoryBytes b = Marked(833);
    change(b);
    return b.File(833);
  };
  std::string newer = whole;
  newer[0] = '\x42';

  struct Case {
    const char* what;
    std::string bytes;
    eFileRead state;
    const char* logLine;  // %s: the file's name
  } cases[] = {
      {"36 fields", extraField, kFileDamaged, "file damaged : %s ( 36 fields stored, 35 known )"},
      {"a fourth string", extraString, kFileDamaged, "file damaged : %s ( 4 strings stored, 3 known )"},
      {"no saved hero", with([](StoryBytes& b) { b.heroes.clear(); }), kFileDamaged,
       "file damaged : %s ( saved hero count 0, at least 1 expected )"},
      {"no stage flags", with([](StoryBytes& b) { b.stageFlags.clear(); }), kFileDamaged,
       "file damaged : %s ( stage flag count 0, 1000 expected )"},
      {"999 stage flags", with([](StoryBytes& b) { b.stageFlags.resize(999); }), kFileDamaged,
       "file damaged : %s ( stage flag count 999, 1000 expected )"},
      {"1000 common variables", with([](StoryBytes& b) { b.commonVars.resize(1000); }), kFileDamaged,
       "file damaged : %s ( common variable count 1000, 1001 expected )"},
      {"no common variables", with([](StoryBytes& b) { b.commonVars.clear(); }), kFileDamaged,
       "file damaged : %s ( common variable count 0, 1001 expected )"},
      {"24 carry-over flags", with([](StoryBytes& b) { b.carry.resize(24); }), kFileDamaged,
       "file damaged : %s ( carry-over flag count 24, 25 expected )"},
      {"newer", newer, kFileNewer, "file refused : %s ( version 834, newer than 833 )"},
      {"1000 trailing bytes", whole + std::string(1000, '\x7F'), kFileLoaded,
       "file has trailing bytes : %s ( 1000 bytes after the record, ignored )"},
  };
  const std::string slotName = "user_data\\story\\Story01.dat";
  const std::string challengeName = "user_data\\challenge\\Challenge.dat";
  auto line = [](const char* format, const std::string& name) {
    std::string text;
    Format(text, format, name.c_str());
    return text + "\r\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(SlotFile(0), c.bytes);
    WriteFile(ChallengeFile(), c.bytes);
    g_StoryData.Reset();
    g_StoryData.m_nTotalScore = 4321;
    size_t before = env_.Log().size();
    EXPECT_EQ(LoadStorySlot(g_StoryData, 0), c.state == kFileLoaded ? 1 : 0);
    EXPECT_EQ(env_.Log().substr(before), line(c.logLine, slotName));
    before = env_.Log().size();
    EXPECT_EQ(LoadChallengeData(g_StoryData), c.state);
    EXPECT_EQ(env_.Log().substr(before), line(c.logLine, challengeName));
    if (c.state == kFileLoaded) {
      EXPECT_EQ(g_StoryData.m_vCommonVar[999], 77);
      EXPECT_EQ(g_StoryData.m_vStageFlag[9], 1);
    } else {
      EXPECT_EQ(g_StoryData.m_nTotalScore, 4321);
      EXPECT_EQ(g_StoryData.m_strName, "aaa");
    }
    ScanStorySlots(g_StorySlots);
    EXPECT_EQ(g_StorySlots[0].m_nState, c.state);

    ASSERT_TRUE(SaveStorySlot(g_StoryData, 0));
    ASSERT_TRUE(SaveChallengeData(g_StoryData));
    EXPECT_EQ(ReadFile(SlotFile(0) + ".bak"), c.bytes);
    EXPECT_EQ(ReadFile(ChallengeFile() + ".bak"), c.bytes);
    EXPECT_EQ(LoadStorySlot(g_StoryData, 0), 1);
    std::filesystem::remove(SlotFile(0) + ".bak");
    std::filesystem::remove(ChallengeFile() + ".bak");
    EXPECT_EQ(env_.TakeCloses(), 0);
  }
  EXPECT_EQ(env_.Log().find("err V["), std::string::npos);

  // Layouts older than the fixed lengths keep being read and made whole: no
  // stage flags before 804, 999 common variables before 754.
  StoryBytes old = Marked(753);
  old.stageFlags.clear();
  old.commonVars.resize(999);
  WriteFile(SlotFile(3), old.File(753));
  cStoryData story;
  ASSERT_EQ(LoadStorySlot(story, 3), 1);
  EXPECT_EQ(story.m_vStageFlag.size(), 1000u);
  EXPECT_EQ(story.m_vStageFlag[0], 1);
  EXPECT_EQ(story.m_vCommonVar.size(), 1001u);
}

// A slot far above any size a game state reaches is refused before it is
// read (300 MB, sparse here, would otherwise be read whole each time the
// slot list opens); a folder or an unreadable file in a slot's place is
// logged and listed as unreadable.
TEST_F(play_StoryData, HugeFoldersAndUnreadableSlotsAreRefused) {
  WriteFile(SlotFile(0), Marked(833).File(833));
  std::filesystem::resize_file(SlotFile(0), uintmax_t(300) << 20);
  std::filesystem::create_directory(SlotFile(1));
  ScanStorySlots(g_StorySlots);
  EXPECT_EQ(g_StorySlots[0].m_nState, kFileDamaged);
  EXPECT_EQ(g_StorySlots[1].m_nState, kFileDamaged);
  EXPECT_TRUE(g_StorySlots[1].Unreadable());
  EXPECT_NE(env_.Log().find("file refused : user_data\\story\\Story01.dat ( 314572800 bytes, at most 33554432 )\r\n"),
            std::string::npos)
      << env_.Log();
  EXPECT_NE(env_.Log().find("file refused : user_data\\story\\Story02.dat ( a folder )\r\n"), std::string::npos);
  // Saving over either keeps it aside.
  ASSERT_TRUE(SaveStorySlot(g_StoryData, 1));
  EXPECT_TRUE(std::filesystem::is_directory(SlotFile(1) + ".bak"));
  EXPECT_EQ(LoadStorySlot(g_StoryData, 1), 1);

  if (::geteuid() != 0) {
    WriteFile(SlotFile(2), Marked(833).File(833));
    ::chmod(SlotFile(2).c_str(), 0);
    EXPECT_EQ(LoadStorySlot(g_StoryData, 2), 0);
    EXPECT_NE(env_.Log().find("file refused : user_data\\story\\Story03.dat ( cannot be read )\r\n"),
              std::string::npos);
    ::chmod(SlotFile(2).c_str(), 0644);
  }
  EXPECT_EQ(env_.TakeCloses(), 0);
}

// Whatever save slot a file names, a loaded slot writes back to itself; no
// write goes outside slots 0..98; a failed write leaves the slot as it was.
TEST_F(play_StoryData, SlotsStayInTheirRange) {
  StoryBytes s = Marked(833);
  s.f[28] = 42;
  WriteFile(SlotFile(5), s.File(833));
  ASSERT_EQ(LoadStorySlot(g_StoryData, 5), 1);
  EXPECT_EQ(g_StoryData.m_nSaveSlot, 5);

  for (int32_t bad : {-1, 99, 150}) EXPECT_FALSE(SaveStorySlot(g_StoryData, bad));
  EXPECT_EQ(LoadStorySlot(g_StoryData, 99), 0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(env_.dir() / "user_data/story")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);

  std::filesystem::remove_all(env_.dir() / "user_data/story");
  EXPECT_FALSE(SaveStorySlot(g_StoryData, 2));
  EXPECT_FALSE(g_StorySlots[2].Used());
  EXPECT_NE(env_.Log().find("save failed"), std::string::npos);
}

// Validate keeps the values that index lists and maps in range.
TEST_F(play_StoryData, ValidateKeepsIndexesInRange) {
  cStoryData story;
  story.m_nRankPage = 7;
  story.m_nSaveSlot = 150;
  story.m_nMapX = 20;  // the default map is 20 x 15, its start (9, 7)
  story.m_nMapY = -3;
  story.m_nOpenChallenges = 100;
  story.m_vHero.clear();
  story.m_vCarryFlags.resize(30);
  story.m_vStageFlag.resize(10);
  story.m_vCommonVar.clear();
  story.Validate();
  EXPECT_EQ(story.m_nRankPage, 4);
  EXPECT_EQ(story.m_nSaveSlot, -1);
  EXPECT_EQ(story.m_nMapX, 9);
  EXPECT_EQ(story.m_nMapY, 7);
  EXPECT_EQ(story.m_nOpenChallenges, g_SystemData.m_nSlotCount);
  EXPECT_EQ(story.m_vChallenge.size(), size_t(g_SystemData.m_nSlotCount));
  EXPECT_EQ(story.m_vHero.size(), 1u);
  EXPECT_EQ(story.m_vCarryFlags.size(), 25u);
  EXPECT_EQ(story.m_vStageFlag.size(), 1000u);
  EXPECT_EQ(story.m_vCommonVar.size(), 1001u);

  story.m_nRankPage = -2;
  story.m_nSaveSlot = 98;
  story.m_nMapX = 19;
  story.Validate();
  EXPECT_EQ(story.m_nRankPage, 0);
  EXPECT_EQ(story.m_nSaveSlot, 98);
  EXPECT_EQ(story.m_nMapX, 19);
}

// After a load the lives follow the play mode: endless in an endless mode, a
// record saved with endless lives gets the mode's start lives otherwise.
TEST_F(play_StoryData, LivesRuleAfterALoad) {
  struct Case {
    int32_t endless;
    int32_t savedInit, savedLives;
    int32_t wantInit, wantLives;
  } cases[] = {
      {1, 3, 2, 999999, 999999},
      {0, 999999, 999999, 999999, 4},
      {0, 5, 3, 5, 3},
  };
  for (int32_t mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " endless " << c.endless << " lives " << c.savedLives);
      g_SystemData.m_vEndlessLives[size_t(mode)] = c.endless;
      g_SystemData.m_vLives[size_t(mode)] = 4;
      StoryBytes s(833);
      s.f[11] = c.savedInit;
      s.f[12] = c.savedLives;
      cStoryData story;
      if (mode == 0) {
        WriteFile(SlotFile(0), s.File(833));
        ASSERT_EQ(LoadStorySlot(story, 0), 1);
      } else {
        WriteFile(ChallengeFile(), s.File(833));
        ASSERT_EQ(LoadChallengeData(story), kFileLoaded);
      }
      EXPECT_EQ(story.m_nInitLives, c.wantInit);
      EXPECT_EQ(story.m_nLives, c.wantLives);
    }
  }
}

// A record copies whole, lists and saved hero included, and a reset gives
// the state of a new run.
TEST_F(play_StoryData, CopyAndReset) {
  cStoryData a;
  a.m_nTotalScore = 9;
  a.m_strStage = "x.";
  a.m_vHero[0].m_nValue[2] = 33;
  a.m_vHero[0].m_Def.c13 = 5;
  a.m_vStageEntry.resize(2);
  a.m_vStageEntry[1].m_strKey = "k.";
  a.m_vCommonVar[1000] = 8;
  cStoryData b;
  b = a;
  EXPECT_EQ(b.m_nTotalScore, 9);
  EXPECT_EQ(b.m_strStage, "x.");
  EXPECT_EQ(b.m_vHero[0].m_nValue[2], 33);
  EXPECT_EQ(b.m_vHero[0].m_Def.c13, 5);
  EXPECT_EQ(b.m_vStageEntry[1].m_strKey, "k.");
  EXPECT_EQ(b.m_vCommonVar[1000], 8);

  b.Reset();
  EXPECT_EQ(b.m_nTotalScore, 0);
  EXPECT_EQ(b.m_strStage, "");
  EXPECT_EQ(b.m_strName, "aaa");
  EXPECT_EQ(b.m_nSaveSlot, -1);
  EXPECT_EQ(b.m_nOpenChallenges, 1);
  EXPECT_EQ(b.m_vHero.size(), 1u);
  EXPECT_EQ(b.m_vHero[0].m_Def.c13, 0);
  EXPECT_TRUE(b.m_vStageEntry.empty());
  EXPECT_EQ(b.m_vStageFlag[0], 1);
  EXPECT_EQ(b.m_vCommonVar[1000], 0);
  for (int32_t flag : b.m_vCarryFlags) EXPECT_EQ(flag, 0);
}
