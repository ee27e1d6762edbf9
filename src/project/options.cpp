/*
 * Registers the fields of the menu items and the player's options, holds the sound-effect volume
 * table, and reads and writes the options file. The order of the Push calls in each RegisterFields
 * is the order of the values in the stored record. cOptionData::Load reads the record through
 * cSaveData and then brings each option into range. LoadOptionData copies into g_OptionData only
 * after a whole read succeeds.
 */
#include "project/options.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/player_file.h"
#include "common/util.h"

// Indexed by level: level 0 gives -10000 and level 7, the default, gives -150.
const int32_t g_SeVolumeTable[kSeVolumeMax + 1] = {-10000, -3000, -2000, -1300, -800, -500,
                                                   -300,   -150,  -80,   -30,   0};

// ---- cCmd ----

void cCmd::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_bEnabled);
  PushStringField(this, &m_strCaption);
}

int32_t cCmd::CountEnabled(const std::vector<cCmd>& list) {
  int32_t n = 0;
  for (const cCmd& item : list)
    if (item.m_bEnabled) ++n;
  return n;
}

// Counts only enabled items: for enabled flags {1,0,1} and n=1, index 1 is skipped and 2 is
// returned.
int32_t cCmd::GetCmdNum(int32_t n, const std::vector<cCmd>& list) {
  int32_t seen = 0;
  for (int32_t i = 0; i < int32_t(list.size()); ++i) {
    if (!list[size_t(i)].m_bEnabled) continue;
    if (seen == n) return i;
    ++seen;
  }
  DebugBoxF("cCmd::GetCmdNum 番号が不正です！");
  return 0;
}

// ---- cOptionData ----

void cOptionData::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nPaletteNo);
  PushInt32Field(this, &m_bBgm);
  PushInt32Field(this, &m_nSeVolume);
  PushInt32Field(this, &m_nRankMode);
  PushStringField(this, &m_strRankName);
}

void cOptionData::Load(cDataFile* file) {
  cSaveData::Load(file);
  // A player's file is outside the project: the levels index fixed tables.
  m_nPaletteNo = std::clamp(m_nPaletteNo, 0, kPaletteNoMax);
  // Any nonzero value that was stored becomes 1.
  m_bBgm = m_bBgm ? 1 : 0;
  m_nSeVolume = std::clamp(m_nSeVolume, 0, kSeVolumeMax);
  m_nRankMode = std::clamp(m_nRankMode, 0, kRankModeMax);
}

void cOptionData::SetDefaults() {
  Clear();
  m_bBgm = 1;
  m_nSeVolume = 7;
  m_strRankName = "aaa";
}

// A level of 12 reads g_SeVolumeTable[10], which is 0.
int32_t SeVolumeOfLevel(int32_t level) { return g_SeVolumeTable[std::clamp(level, 0, kSeVolumeMax)]; }

bool LoadOptionData(const char* path) {
  cOptionData loaded;
  if (ReadPlayerFile(path, loaded, kMaxSettingsFileBytes) != kFileLoaded) return false;
  g_OptionData = loaded;
  return true;
}

bool SaveOptionData(const char* path) {
  // A file that was refused at start-up (damaged, newer) is kept aside first.
  cOptionData probe;
  return SavePlayerFile(path, g_OptionData, probe, false, kMaxSettingsFileBytes);
}
