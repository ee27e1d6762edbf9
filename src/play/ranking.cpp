#include "play/ranking.h"

#include "common/log.h"
#include "play/player_file.h"
#include "play/story_progress.h"
#include "project/paths.h"

cRankingData g_RankingData;

namespace {

// The fewest bytes of a row (field count, used, score, string count, name
// length) and of a table (field count, order, string count, row count).
constexpr size_t kMinEntryBytes = 20;
constexpr size_t kMinTableBytes = 16;
// Files up to this version had three tables of their own order flags.
constexpr int32_t kOldOrderVersion = 180;
// Higher values first, but for the clear time.
constexpr int32_t kDefaultOrder[kRankingTableCount] = {1, 1, 0, 1, 1};

cRankingTable BlankTable(int32_t index) {
  cRankingTable table;
  table.FixEntryCount();
  table.m_bHigherFirst = index < kRankingTableCount ? kDefaultOrder[index] : 1;
  return table;
}

}  // namespace

void cRankingEntry::RegisterFields(int32_t) {
  PushInt32Field(this, &m_bUsed);
  PushInt32Field(this, &m_nScore);
  PushStringField(this, &m_strName);
}

void cRankingTable::RegisterFields(int32_t) { PushInt32Field(this, &m_bHigherFirst); }

void cRankingTable::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (!file->Damaged()) LoadRecordVector(m_vEntry, file, kMinEntryBytes, "ranking row count");
}

void cRankingTable::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveRecordVector(m_vEntry, file);
}

int32_t cRankingTable::FindSlot(int32_t value) const {
  for (size_t i = 0; i < m_vEntry.size(); ++i) {
    const cRankingEntry& row = m_vEntry[i];
    if (row.m_bUsed == 0) return int32_t(i);
    if (m_bHigherFirst ? value > row.m_nScore : value < row.m_nScore) return int32_t(i);
  }
  return -1;
}

void cRankingTable::Insert(const std::string& name, int32_t value) {
  const int32_t slot = FindSlot(value);
  if (m_vEntry.empty()) return;
  cRankingEntry entry;
  entry.Clear();
  entry.m_bUsed = 1;
  entry.m_strName = name;
  entry.m_nScore = value;
  if (slot >= 0) m_vEntry.insert(m_vEntry.begin() + slot, entry);
  else m_vEntry.push_back(entry);
  m_vEntry.pop_back();
}

void cRankingTable::FixEntryCount() { m_vEntry.resize(kRankingRowCount); }

void cRankingData::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (file->Damaged()) return;
  LoadRecordVector(m_vTable, file, kMinTableBytes, "ranking table count");
  // Every total of a stage has its table: missing ones are blank.
  for (int32_t i = int32_t(m_vTable.size()); i < kRankingTableCount; ++i) m_vTable.push_back(BlankTable(i));
  if (file->Version() <= kOldOrderVersion) {
    // Old files become five tables of twenty rows, the last two ranking
    // higher values first. Later files keep the tables and rows they hold.
    m_vTable.resize(kRankingTableCount);
    for (cRankingTable& table : m_vTable) table.FixEntryCount();
    m_vTable[3].m_bHigherFirst = 1;
    m_vTable[4].m_bHigherFirst = 1;
  }
}

void cRankingData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveRecordVector(m_vTable, file);
}

void cRankingData::Reset() {
  Clear();
  m_vTable.clear();
  for (int32_t i = 0; i < kRankingTableCount; ++i) m_vTable.push_back(BlankTable(i));
}

int32_t MakeRankingPath(std::string& out, int32_t playMode, const std::string& stageName, int32_t keyed,
                        int32_t number, int32_t part) {
  out.clear();
  if (playMode < 0 || playMode > 2) return 0;
  std::string name = stageName;
  if (playMode == 0) MakeNumberedStageName(name, keyed, number, part);
  out = std::string(g_DataPath[kPathRankingStory + playMode]) + SafeFileComponent(name) + g_ExtTable[kExtRanking];
  return 1;
}

int32_t LoadRanking(cRankingData& data, int32_t playMode, const std::string& stageName, int32_t keyed,
                    int32_t number, int32_t part) {
  std::string path;
  cRankingData loaded;
  if (!MakeRankingPath(path, playMode, stageName, keyed, number, part) ||
      ReadPlayerFile(path.c_str(), loaded, kMaxRankingFileBytes) != kFileLoaded) {
    data.Reset();
    return 0;
  }
  data = loaded;
  return 1;
}

int32_t SaveRanking(cRankingData& data, int32_t playMode, const std::string& stageName, int32_t keyed,
                    int32_t number, int32_t part, bool* newerKept) {
  if (newerKept) *newerKept = false;
  std::string path;
  if (!MakeRankingPath(path, playMode, stageName, keyed, number, part)) return 0;
  cRankingData probe;
  return SavePlayerFile(path.c_str(), data, probe, true, kMaxRankingFileBytes, newerKept) ? 1 : 0;
}
