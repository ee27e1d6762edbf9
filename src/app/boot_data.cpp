/*
 * Loads and saves the start-up dialog's record through the player-file helpers, capped at the
 * settings-file size limit.
 */
#include "app/boot_data.h"

#include "common/log.h"
#include "common/player_file.h"

cBootData g_BootData;
const char* const kBootDataPath = "user_data\\Boot.dat";

void cBootData::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nChoice);
  PushInt32Field(this, &m_bNoAsk);
}

bool LoadBootData(cBootData& boot) {
  cBootData loaded;
  // Reads into a scratch record, so a refused or partial file leaves boot as it was.
  if (ReadPlayerFile(kBootDataPath, loaded, kMaxSettingsFileBytes) != kFileLoaded) return false;
  boot = loaded;
  return true;
}

bool SaveBootData(cBootData& boot) {
  cBootData probe;
  if (SavePlayerFile(kBootDataPath, boot, probe, false, kMaxSettingsFileBytes)) return true;
  LogPrintfTrace("%s の保存に失敗しました！", kBootDataPath);
  return false;
}
