/*
 * Logs a failed data-file read by name, adding the newer-version reason when g_bNewerFile is set.
 */
#include "stage/load_error.h"

#include "common/log.h"
#include "common/save_data.h"

void ShowLoadError(const char* name) {
  if (!name) name = "";
  if (g_bNewerFile)
    LogPrintfMsg("%s の読み込みに失敗しました！\nソフトより上位のバージョンのファイルは使用できません。", LogName(name).c_str());
  else
    LogPrintfMsg("%s の読み込みに失敗しました！", LogName(name).c_str());
}
