#include "project/paths.h"

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "common/util.h"
#include "platform/files.h"
#include "platform/msgbox.h"

const char* const g_DataFolders[kDataFolderCount + 1] = {
    "user_data",      "user_data\\story", "user_data\\challenge", "user_data\\free", "user_data\\rpl4",
    "data",           "data\\database",   "data\\stg4",           "data\\stg4\\old_ver", "data\\work",
    "data\\plt4",     "bmp",              "bmp\\back",            "bmp\\chara_sp",   "bmp\\effect",
    "bmp\\picture",   "bmp\\sword",       "bmp\\convert",         "bmp\\plt",        "bmp\\hbt",
    "wave",           "bgm",              nullptr};

const char* const g_DataPath[kDataPathCount] = {
    "data\\",
    "default\\",
    "data\\stg4\\old_ver\\",
    "data\\work\\",
    "e_data\\EditConfig.dat",
    "data\\PrjOption.dat",
    "default\\PrjOption.dat",
    "data\\CommonPalette.cplt4",
    "default\\CommonPalette.cplt4",
    "data\\GValInfo.dat",
    "default\\GValInfo.dat",
    "data\\stg4\\Default.stg4_***",
    "default\\stg4\\Default.stg4_***",
    "data\\WorldMap.dat",
    "default\\WorldMap.dat",
    "data\\database\\AnimeSet.dat",
    "default\\database\\AnimeSet.dat",
    "data\\database\\Anime.dat",
    "default\\database\\Anime.dat",
    "data\\database\\Bmp_CharaExc.dat",
    "default\\database\\Bmp_CharaExc.dat",
    "data\\database\\SwordType.dat",
    "default\\database\\SwordType.dat",
    "data\\database\\Effect.dat",
    "default\\database\\Effect.dat",
    "data\\database\\CharaEffect.dat",
    "default\\database\\CharaEffect.dat",
    "data\\database\\ScrEffect.dat",
    "default\\database\\ScrEffect.dat",
    "data\\database\\Picture.dat",
    "default\\database\\Picture.dat",
    "data\\database\\Sound.dat",
    "default\\database\\Sound.dat",
    "data\\database\\Bgm.dat",
    "default\\database\\Bgm.dat",
    "data\\System.dat",
    "default\\System.dat",
    "data\\stg4\\c",
    "user_data\\story\\",
    "user_data\\challenge\\",
    "user_data\\free\\",
    "user_data\\story\\Story",
    "user_data\\challenge\\Challenge.dat",
    "user_data\\Option.dat",
    "user_data\\",
    "user_data\\KeyConfig.dat",
    "user_data\\Boot.dat",
    "user_data\\Window.dat",
};

const char* const g_ExtTable[kExtCount] = {"cplt4", "stg4", "plt4", "rkg"};

const char* const g_CharaVarLabels[9] = {"1 キャラ変数-1", "2 キャラ変数-2", "3 キャラ変数-3", "4 キャラ変数-4", "5 キャラ変数-5",
                                         "6 キャラ変数-6", "7 キャラ変数-7", "8 キャラ変数-8", ""};
const char* const g_CalcOpLabels[8] = {"＝", "＋", "－", "×", "÷", "÷ X の余り", "X ％", ""};
const char* const g_CompareLabels[9] = {"である", "でない", "以上", "以下", "より上", "より下", "の倍数である", "の倍数でない", ""};
const char* const g_IfLabels[3] = {"なら", "でないなら", ""};
const char* const g_ColorLabels[11] = {"なし", "白", "黒", "赤", "緑", "青", "黄", "赤紫", "青紫", "4色", ""};

int32_t CreateDefaultData(HWND owner, bool* diskFull) {
  if (diskFull) *diskFull = false;
  if (os::DirectoryExists(g_DataPath[kPathData])) return 1;
  // A default\ that leads out of the game folder is there all the same: the
  // copy refuses it and says why.
  errno = 0;
  if (!os::DirectoryExists(g_DataPath[kPathDefault]) && errno != EXDEV) return 0;
  if (os::MessageBox(owner, "データが存在しません！デフォルトデータを作成しますか？\n", "デフォルトデータ作成の確認",
                     MB_YESNO) == IDNO)
    return 0;
  // The folders as the game folder names them (the working directory is the
  // game folder), so that a failure's line names them so too.
  const std::string from = "default", to = "data";
  std::string why;
  os::CopyFault fault = os::CopyFault::kNone;
  if (os::CopyFolder(from, to, &why, &fault)) return 1;
  // A partial copy would pass the first test next time: remove it, and then
  // say why the copy failed (a full disk has room again for the line).
  os::RemoveFolder(to);
  // Stopped by the program's end: no failure of the game folder's.
  if (fault == os::CopyFault::kStopped) {
    TracePrintf("folder copy stopped : %s -> %s ( %s )", from.c_str(), to.c_str(), LogName(why).c_str());
    return 0;
  }
  LogPrintfTrace("folder copy failed : %s -> %s ( %s )", from.c_str(), to.c_str(), LogName(why).c_str());
  if (diskFull) *diskFull = fault == os::CopyFault::kNoSpace;
  return 0;
}

bool IsPlayerFolder(const char* folder) {
  for (const char* top : {"data", "user_data"}) {
    const size_t n = std::strlen(top);
    if (std::strncmp(folder, top, n) == 0 && (folder[n] == '\0' || folder[n] == '\\')) return true;
  }
  return false;
}

const char* DefaultDataFailureMessage(bool diskFull) {
  if (diskFull)
    return "「data」フォルダの作成に失敗…\nディスクの空き容量が足りません。\n"
           "空き容量を増やしてから、もう一度起動して下さい。\n\n"
           "The disk is full: make room on it and start the game again.";
  return "「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。";
}

void MakeDataFolders() {
  for (int32_t i = 0; g_DataFolders[i]; ++i) {
    // Made on the handle of the folder it lies in, got beneath the game
    // folder: below a link that leads out of it nothing is made, and such a
    // folder is left as missing.
    os::CreateDirectory(g_DataFolders[i]);
    // The player's folders: what a save cut short by a kill left there goes.
    if (std::strncmp(g_DataFolders[i], "user_data", 9) == 0)
      if (const int removed = os::RemoveStaleTemporaries(g_DataFolders[i]))
        LogPrintfTrace("stale temporary files removed : %s ( %d )", g_DataFolders[i], removed);
  }
}

bool FindFolderLeadingOut(std::string& folder, std::string& shown, std::string& where) {
  for (int32_t i = 0; g_DataFolders[i]; ++i)
    if (IsPlayerFolder(g_DataFolders[i]) && os::FindSpellingLeadingOut(g_DataFolders[i], folder, shown, where))
      return true;
  return false;
}

bool FindUnwritableUserFolder(std::string& folder, std::string& why) {
  for (int32_t i = 0; g_DataFolders[i]; ++i) {
    if (std::strncmp(g_DataFolders[i], "user_data", 9) != 0 || os::CanWriteIn(g_DataFolders[i], &why)) continue;
    folder = g_DataFolders[i];
    return true;
  }
  return false;
}
