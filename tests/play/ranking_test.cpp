// Ranking records and files: the bytes of the table, old files made five
// tables of twenty rows and later ones kept as they are, damaged and newer files, row placement, the
// file path and the number and time texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/util.h"
#include "play/ranking.h"
#include "play/story_test_env.h"
#include "stage/record_writer.h"

using namespace q4test;

namespace {

struct Row {
  int32_t used = 0, score = 0;
  std::string name;
};
struct Table {
  int32_t order = 1;
  std::vector<Row> rows = std::vector<Row>(20);
};

// A ranking file written from the layout of the table.
std::string RankingFile(int32_t version, const std::vector<Table>& tables) {
  RecordBytes w;
  w.I32(version).I32(0).I32(0).I32(int32_t(tables.size()));
  for (const Table& t : tables) {
    w.I32(1).I32(t.order).I32(0).I32(int32_t(t.rows.size()));
    for (const Row& r : t.rows) w.I32(2).I32(r.used).I32(r.score).I32(1).Str(r.name);
  }
  return w.str();
}

std::vector<Table> BlankTables() {
  std::vector<Table> tables(5);
  tables[2].order = 0;
  return tables;
}

class play_Ranking : public ::testing::Test {
 protected:
  std::string File(const char* name) { return env_.dir() / (std::string("user_data/challenge/") + name); }
  StoryTestEnv env_;
};

}  // namespace

TEST_F(play_Ranking, FilesHaveTheLayoutOfTheTable) {
  cRankingData data;
  ASSERT_EQ(SaveRanking(data, 1, "data\\stg4\\c07.", 0, 0, 0), 1);
  const std::string blank = ReadFile(File("c07.rkg"));
  EXPECT_EQ(blank.size(), 2096u);
  EXPECT_EQ(Hex(blank), Hex(RankingFile(833, BlankTables())));

  data.m_vTable[0].Insert("ABC", 1500);
  ASSERT_EQ(SaveRanking(data, 1, "data\\stg4\\c07.", 0, 0, 0), 1);
  std::vector<Table> want = BlankTables();
  want[0].rows[0] = Row{1, 1500, "ABC"};
  const std::string one = ReadFile(File("c07.rkg"));
  EXPECT_EQ(one.size(), 2100u);
  EXPECT_EQ(Hex(one), Hex(RankingFile(833, want)));

  cRankingData loaded;
  loaded.m_vTable[3].m_vEntry[0].m_bUsed = 1;  // replaced by what the file holds
  ASSERT_EQ(LoadRanking(loaded, 1, "data\\stg4\\c07.", 0, 0, 0), 1);
  EXPECT_EQ(loaded.m_vTable[0].m_vEntry[0].m_strName, "ABC");
  EXPECT_EQ(loaded.m_vTable[0].m_vEntry[0].m_nScore, 1500);
  EXPECT_EQ(loaded.m_vTable[3].m_vEntry[0].m_bUsed, 0);
}

// Files of 180 and older read as five tables of twenty rows, tables 3 and 4
// ranking higher values first. Later files keep the tables and rows they
// hold; only tables missing below five are added, blank (every total of a
// stage end has its table).
TEST_F(play_Ranking, OldFilesAreMadeFiveTablesOfTwentyRowsLaterOnesKeepTheirRows) {
  std::vector<Table> three(3);
  three[0].rows[0] = Row{1, 9, "x"};
  three[1].rows.resize(4);
  for (Table& t : three) t.order = 0;
  std::vector<Table> seven = BlankTables();
  seven.resize(7);
  seven[1].rows.resize(25);
  seven[1].rows[24] = Row{1, 5, "late"};
  seven[3].rows.resize(2);
  seven[3].order = 0;
  struct Case {
    int32_t version;
    std::vector<Table> tables;
    size_t tableCount;
    std::vector<size_t> rows;  // per table
    int32_t order3, order4, order2;
  } cases[] = {
      {180, three, 5, {20, 20, 20, 20, 20}, 1, 1, 0},
      {181, three, 5, {20, 4, 20, 20, 20}, 1, 1, 0},
      {833, three, 5, {20, 4, 20, 20, 20}, 1, 1, 0},
      {833, seven, 7, {20, 25, 20, 2, 20, 20, 20}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.tables.size());
    WriteFile(File("c.rkg"), RankingFile(c.version, c.tables));
    cRankingData data;
    ASSERT_EQ(LoadRanking(data, 1, "c.", 0, 0, 0), 1);
    ASSERT_EQ(data.m_vTable.size(), c.tableCount);
    for (size_t k = 0; k < c.tableCount; ++k) EXPECT_EQ(data.m_vTable[k].m_vEntry.size(), c.rows[k]) << k;
    EXPECT_EQ(data.m_vTable[3].m_bHigherFirst, c.order3);
    EXPECT_EQ(data.m_vTable[4].m_bHigherFirst, c.order4);
    EXPECT_EQ(data.m_vTable[2].m_bHigherFirst, c.order2);
    EXPECT_EQ(data.m_vTable[0].m_bHigherFirst, c.tables[0].order);  // kept as read
    EXPECT_EQ(data.m_vTable[0].m_vEntry[0].m_strName, c.tables[0].rows[0].name);
  }
  // A kept row beyond the twentieth is where the file put it, and a table
  // of two rows takes a third value below its two.
  WriteFile(File("c.rkg"), RankingFile(833, seven));
  cRankingData data;
  ASSERT_EQ(LoadRanking(data, 1, "c.", 0, 0, 0), 1);
  EXPECT_EQ(data.m_vTable[1].m_vEntry[24].m_strName, "late");
  cRankingTable& two = data.m_vTable[3];
  two.Insert("a", 10);
  two.Insert("b", 20);
  EXPECT_EQ(two.FindSlot(30), -1);  // lower first: 30 comes after 10 and 20
  EXPECT_EQ(two.m_vEntry.size(), 2u);
}

// A damaged or newer file reads as blank tables, with one log line naming
// it, and never ends the game; the next save moves a damaged file aside and
// leaves a newer one alone; a missing folder fails. A whole file with bytes
// after it is read, reported, and kept aside when it is next written.
TEST_F(play_Ranking, DamagedAndNewerFilesAreNotTakenOverNorLost) {
  const std::string whole = RankingFile(833, BlankTables());
  std::string hugeTables = whole;
  hugeTables.replace(12, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  std::string negativeRows = whole;
  negativeRows.replace(16 + 12, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  std::string newer = whole;
  newer[0] = '\x42';
  // The own part of the ranking stores no field; here it holds one.
  std::string ownField = whole;
  ownField.replace(4, 4, RecordBytes().I32(1).I32(77).str());
  // The first row of the first table with a second string.
  std::string rowString = whole;
  const size_t firstRow = 16 + 16;
  rowString.replace(firstRow + 12, 8, RecordBytes().I32(2).Str("").Str("").str());
  const char* const name = "user_data\\challenge\\d.rkg";
  struct Case {
    const char* what;
    std::string bytes;
    int32_t loaded;
    std::string logLine;
  } cases[] = {
      {"truncated", whole.substr(0, 1000), 0, "file damaged : %s ( ranking row count )"},
      {"huge table count", hugeTables, 0, "file damaged : %s ( ranking table count )"},
      {"negative row count", negativeRows, 0, "file damaged : %s ( ranking row count )"},
      {"a field in the own part", ownField, 0, "file damaged : %s ( 1 fields stored, 0 known )"},
      {"a second string in a row", rowString, 0, "file damaged : %s ( 2 strings stored, 1 known )"},
      {"newer", newer, 0, "file refused : %s ( version 834, newer than 833 )"},
      {"2 MB", whole + std::string(2 << 20, '\0'), 0, "file refused : %s ( 2099248 bytes, at most 1048576 )"},
      {"1000 trailing bytes", whole + std::string(1000, '\x11'), 1,
       "file has trailing bytes : %s ( 1000 bytes after the record, ignored )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(File("d.rkg"), c.bytes);
    cRankingData data;
    data.m_vTable[0].Insert("OLD", 5);
    const size_t before = env_.Log().size();
    EXPECT_EQ(LoadRanking(data, 1, "d.", 0, 0, 0), c.loaded);
    std::string line;
    Format(line, c.logLine.c_str(), name);
    EXPECT_EQ(env_.Log().substr(before), line + "\r\n");
    ASSERT_EQ(data.m_vTable.size(), 5u);
    EXPECT_EQ(data.m_vTable[0].m_vEntry[0].m_bUsed, 0);

    const bool isNewer = c.what == std::string("newer");
    data.m_vTable[0].Insert("NEW", 7);
    bool newerKept = !isNewer;
    EXPECT_EQ(SaveRanking(data, 1, "d.", 0, 0, 0, &newerKept), isNewer ? 0 : 1);
    EXPECT_EQ(newerKept, isNewer);
    if (isNewer) {
      EXPECT_EQ(ReadFile(File("d.rkg")), c.bytes);
      EXPECT_NE(env_.Log().find("file kept"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(File("d.rkg.bak")), c.bytes);
      EXPECT_EQ(LoadRanking(data, 1, "d.", 0, 0, 0), 1);
      EXPECT_EQ(data.m_vTable[0].m_vEntry[0].m_strName, "NEW");
      std::filesystem::remove(File("d.rkg.bak"));
    }
  }
  std::filesystem::remove_all(env_.dir() / "user_data/free");
  cRankingData data;
  EXPECT_EQ(SaveRanking(data, 2, "f.", 0, 0, 0), 0);
  EXPECT_NE(env_.Log().find("save failed"), std::string::npos);
  EXPECT_EQ(LoadRanking(data, 3, "f.", 0, 0, 0), 0);  // replay playback keeps none
  EXPECT_EQ(env_.TakeCloses(), 0);
  EXPECT_EQ(env_.Log().find("err V["), std::string::npos);
}

TEST_F(play_Ranking, RowsGoBelowEqualValues) {
  for (int32_t higherFirst : {1, 0}) {
    SCOPED_TRACE(higherFirst);
    cRankingTable t;
    t.FixEntryCount();
    t.m_bHigherFirst = higherFirst;
    EXPECT_EQ(t.FindSlot(-5), 0);  // a blank table takes anything
    const int32_t sign = higherFirst ? 1 : -1;
    t.Insert("A", 100 * sign);
    t.Insert("B", 300 * sign);
    t.Insert("C", 100 * sign);  // a tie goes below
    ASSERT_EQ(t.m_vEntry.size(), 20u);
    EXPECT_EQ(t.m_vEntry[0].m_strName, "B");
    EXPECT_EQ(t.m_vEntry[1].m_strName, "A");
    EXPECT_EQ(t.m_vEntry[2].m_strName, "C");
    EXPECT_EQ(t.m_vEntry[3].m_bUsed, 0);

    for (int i = 0; i < 18; ++i) t.Insert("F", 200 * sign);
    EXPECT_EQ(t.m_vEntry[19].m_strName, "A");  // C fell off
    const std::vector<cRankingEntry> full = t.m_vEntry;
    EXPECT_EQ(t.FindSlot(100 * sign), -1);
    t.Insert("D", 50 * sign);  // worse than every row: nothing changes
    for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(t.m_vEntry[i].m_strName, full[i].m_strName);
    t.Insert("E", 250 * sign);
    EXPECT_EQ(t.m_vEntry[1].m_strName, "E");
    EXPECT_EQ(t.m_vEntry.size(), 20u);
  }
}

TEST_F(play_Ranking, PathsStayInTheModesFolder) {
  struct Case {
    int32_t mode;
    const char* name;
    int32_t keyed, number, part;
    int32_t ok;
    const char* path;
  } cases[] = {
      {1, "data\\stg4\\c07.", 0, 0, 0, 1, "user_data\\challenge\\c07.rkg"},
      {0, "stage\\boss.", 1, 12, 3, 1, "user_data\\story\\boss_c012_3.rkg"},
      {1, "stage\\boss.", 1, 12, 3, 1, "user_data\\challenge\\boss.rkg"},  // numbered in story mode only
      {2, "free.", 0, 0, 0, 1, "user_data\\free\\free.rkg"},
      {3, "free.", 0, 0, 0, 0, ""},
      {-1, "free.", 0, 0, 0, 0, ""},
      {2, "a/../x.", 0, 0, 0, 1, "user_data\\free\\x.rkg"},
      {2, "a\\x/../../evil:*?.", 0, 0, 0, 1, "user_data\\free\\evil___.rkg"},
      {2, "表ソ.", 0, 0, 0, 1, "user_data\\free\\表ソ.rkg"},  // trail bytes 0x5C are not separators
      {2, "", 0, 0, 0, 1, "user_data\\free\\rkg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = "old";
    EXPECT_EQ(MakeRankingPath(path, c.mode, c.name, c.keyed, c.number, c.part), c.ok);
    EXPECT_EQ(path, c.path);
  }
  std::string path;
  MakeRankingPath(path, 2, std::string(300, 'n') + ".", 0, 0, 0);
  EXPECT_EQ(path, "user_data\\free\\" + std::string(200, 'n') + "rkg");
}

TEST_F(play_Ranking, NumberAndTimeTexts) {
  EXPECT_EQ(FormatTime(0), "00:00.00");
  EXPECT_EQ(FormatTime(12345), "02:03.45");
  EXPECT_EQ(FormatTime(599999), "99:59.99");
  EXPECT_EQ(FormatTime(600000), "100:00.00");

  EXPECT_EQ(IntToStr(7, 3, 1, 0), "007");
  EXPECT_EQ(IntToStr(7, 3, 0, 0), "  7");
  EXPECT_EQ(IntToStr(0, 3, 0, 0), "  0");
  EXPECT_EQ(IntToStr(-42, 1, 1, 0), "-42");
  EXPECT_EQ(IntToStr(5, 2, 1, 1), "+05");
  EXPECT_EQ(IntToStr(-2147483647 - 1, 0, 1, 0), "-2147483648");

  EXPECT_EQ(CountDigits(0), 1);
  EXPECT_EQ(CountDigits(9), 1);
  EXPECT_EQ(CountDigits(10), 2);
  EXPECT_EQ(CountDigits(-12345), 5);
  EXPECT_EQ(CountDigits(-2147483647 - 1), 10);

  std::vector<cCmd> menu = {cCmd(1, "はい"), cCmd(0, "いいえ、ちがいます"), cCmd(1, "やめる")};
  EXPECT_EQ(GetCenteredListX(320, menu), 320 - 16 * 4 / 2);
  EXPECT_EQ(GetCenteredListX(320, {cCmd(0, "x")}), 320);
}
