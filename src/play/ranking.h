// Rankings: per stage and play mode (story, challenge, free play) five tables
// of 20 rows, one per ranked total of a finished stage (score, time left,
// clear time, HP left, SP left), kept in a file under user_data\story\,
// user_data\challenge\ or user_data\free\ named after the stage.
//
// Ranking file, little-endian:
//   int32 data version
//   int32 0, int32 0                      the ranking data's own part
//   int32 5                               tables
//   per table:  int32 1, int32 order, int32 0, int32 20 (rows)
//   per row:    int32 2, int32 used, int32 score, int32 1, the name (string)
// A blank file is 2096 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "media/draw_core.h"
#include "project/options.h"

constexpr int32_t kRankingTableCount = 5;
constexpr int32_t kRankingRowCount = 20;

class cRankingEntry : public cSaveData {
 public:
  int32_t m_bUsed = 0;
  std::string m_strName;  // code page 932
  int32_t m_nScore = 0;

  cRankingEntry() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
};

class cRankingTable : public cSaveData {
 public:
  std::vector<cRankingEntry> m_vEntry;
  int32_t m_bHigherFirst = 0;  // order flag: 1 higher values rank first, 0 lower ones

  cRankingTable() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // The own part, then the row count and the rows.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;

  // The row a new value would take, -1 when it does not rank: the first
  // unused row, or the first row it beats (an equal value goes below).
  int32_t FindSlot(int32_t value) const;
  // Puts a used row with the name and value at FindSlot and drops the last
  // row: the table keeps its length, and a value that does not rank changes
  // nothing.
  void Insert(const std::string& name, int32_t value);
  // Exactly 20 rows: extra rows dropped, blank rows added.
  void FixEntryCount();
};

class cRankingData : public cSaveData {
 public:
  std::vector<cRankingTable> m_vTable;

  cRankingData() {
    Register(g_DataVersion);
    Reset();
  }
  // Reads the tables and makes them 5 tables of 20 rows whatever the file
  // held (blank tables and rows added, extra ones dropped); a file of version
  // 180 or older ranks tables 3 and 4 higher-first.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // 5 blank tables of 20 rows, ordered higher-first but for table 2 (clear time).
  void Reset();
};

extern cRankingData g_RankingData;

// The ranking file of a stage in play mode 0, 1 or 2: the mode's folder, the
// file part of the stage name (numbered by the three integers in play mode
// 0, made safe by SafeFileComponent) and "rkg" ("data\stg4\c07." in mode 1
// gives "user_data\challenge\c07.rkg"). 0, and `out` empty, for any other mode.
int32_t MakeRankingPath(std::string& out, int32_t playMode, const std::string& stageName, int32_t keyed,
                        int32_t number, int32_t part);
// Reads the stage's ranking into `data`: 1 when read whole; else 0 with the
// data reset (no file, a damaged or newer one, or a mode without rankings).
int32_t LoadRanking(cRankingData& data, int32_t playMode, const std::string& stageName, int32_t keyed,
                    int32_t number, int32_t part);
// Writes the stage's ranking: 1 when written. A damaged file there is moved
// aside first; a newer one is kept and nothing is written, which `newerKept`
// (when given) tells. Failures are logged.
int32_t SaveRanking(cRankingData& data, int32_t playMode, const std::string& stageName, int32_t keyed,
                    int32_t number, int32_t part, bool* newerKept = nullptr);

// The number of decimal digits of a value (its sign not counted; 0 has one).
int32_t CountDigits(int32_t value);
// The digits of |value|, at least `width` of them; with `keepZeros` 0 the
// leading zeros but the last digit are blanks; "-" before a negative value,
// with `plus` "+" before any other.
std::string IntToStr(int32_t value, int32_t width, int32_t keepZeros, int32_t plus);
// A time in 1/100 s as "mm:ss.hh" (12345 gives "02:03.45", 600000 "100:00.00").
std::string FormatTime(int32_t value);

// The x of a menu list centred on `centre`: its widest offered caption and
// a cursor, 16 dots per character.
int32_t GetCenteredListX(int32_t centre, const std::vector<cCmd>& menu);

// Draws ranking table `table` (its index k picks the title and the value
// format) at (x, y) with font 1, marking row `highlight` (-1: none).
void DrawRanking(const cRankingTable& table, DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t k,
                 int32_t highlight);
void DrawRankingTable(const cRankingData& data, DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t k,
                      int32_t highlight);
// The result panel of a finished stage at (x, y): the totals the stage and
// the play mode rank (all five given in `totals`, in table order), each with
// its label, and a new-record mark for each total that took a row (`rows`,
// -1 for none).
void DrawResultPanel(DDSURFACEDATA* surface, int32_t x, int32_t y, const int32_t totals[kRankingTableCount],
                     const int32_t rows[kRankingTableCount]);
