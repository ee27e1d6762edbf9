// Loads a ranking file from arbitrary bytes into a fresh record, then ranks
// a value in every table, draws nothing and saves it. Nothing may be read
// outside the bytes, no count may lead to a huge allocation, and every total
// of a stage has its table (a later file keeps the rows it holds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/save_data.h"
#include "play/ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.rkg");
  if (!file) return 0;
  // Read as the game reads the player's files: surplus is damage.
  file->SetPlayerFile(true);
  cRankingData ranking;
  ranking.Load(file);
  if (!CloseDataFile(file)) return 0;

  if (ranking.m_vTable.size() < size_t(kRankingTableCount)) std::abort();
  for (cRankingTable& table : ranking.m_vTable) {
    const size_t rows = table.m_vEntry.size();
    const int32_t value = rows ? table.m_vEntry[0].m_nScore : 1;
    const std::string name = rows ? table.m_vEntry[0].m_strName : std::string("a");
    table.FindSlot(value);
    table.Insert(name, value);
    if (table.m_vEntry.size() != rows) std::abort();
    FormatTime(value);
  }
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    ranking.Save(out);
    delete out;
  }
  return 0;
}
