// Where the project's and the player's files live, relative to the current
// directory: the folders made at every start, the table of data paths (a
// file is named by its index), the extension table, and the making of
// data\ from its factory copy default\.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

constexpr int32_t kDataFolderCount = 22;
// The folders made at every start, in order, then a null entry.
extern const char* const g_DataFolders[kDataFolderCount + 1];

constexpr int32_t kDataPathCount = 48;
extern const char* const g_DataPath[kDataPathCount];
// Indices of g_DataPath that this player opens.
enum eDataPath : int32_t {
  kPathData = 0,            // "data\"
  kPathDefault = 1,         // "default\"
  kPathCommonPalette = 7,   // "data\CommonPalette.cplt4"
  kPathWorldMap = 13,       // "data\WorldMap.dat"
  kPathSystemData = 35,     // "data\System.dat"
  kPathChallengeStage = 37, // "data\stg4\c"
  kPathRankingStory = 38,
  kPathRankingChallenge = 39,
  kPathRankingFree = 40,
  kPathStorySlot = 41,
  kPathChallengeData = 42,
  kPathOptionData = 43,
  kPathUserData = 44,
  kPathKeyConfig = 45,
  kPathBootData = 46,
  kPathWindowData = 47,
};

constexpr int32_t kExtCount = 4;
// Extensions without the dot: "cplt4", "stg4", "plt4", "rkg".
extern const char* const g_ExtTable[kExtCount];
constexpr int32_t kExtStage = 1;
constexpr int32_t kExtRanking = 3;

// The editor's choice labels for character variables, calculations,
// comparisons, conditions and colours, each ended by an empty entry. They are
// vocabulary shared with the editor; the player reads none of them.
extern const char* const g_CharaVarLabels[9];
extern const char* const g_CalcOpLabels[8];
extern const char* const g_CompareLabels[9];
extern const char* const g_IfLabels[3];
extern const char* const g_ColorLabels[11];

// 1 when data\ can be used: it existed, or it was copied whole from
// default\ after the player agreed (asked with a box owned by `owner`).
// 0 when default\ is missing, the player said No, or the copy failed (a
// partial copy is removed, so the next start asks again). The copy takes
// folders and regular files only: a link, a pipe or a device in the default folder
// fails it, and the log names it. `diskFull` (when given) tells whether the
// copy failed for want of room on the disk.
int32_t CreateDefaultData(HWND owner, bool* diskFull = nullptr);
// The message start-up shows when CreateDefaultData fails: that the disk is
// full, or else that default\ may be broken.
const char* DefaultDataFailureMessage(bool diskFull);

// Makes every folder of g_DataFolders that is missing; failures are left to
// the files that need the folder. A folder that would be made outside the
// game folder (below a link that leads out of it) is not made. In the
// player's folders (user_data and below) the temporaries of saves that a
// kill or crash cut short are deleted.
void MakeDataFolders();

// The folders the player writes in: data\ and its folders, user_data\ and
// its folders, as g_DataFolders lists them.
bool IsPlayerFolder(const char* folder);
// The first of the player's folders that leads out of the game folder (a
// link to a folder outside, or a folder below such a link, made or not
// yet), in any spelling on disk (USER_DATA or User_Data beside user_data,
// user_data\STORY beside user_data\story: a lookup may take any of them):
// nothing is written through it. False when every one stays inside; else
// `folder` names that spelling as it lies on disk, `shown` gives its full
// path, and `where` where it really leads (empty when that is not known).
bool FindFolderLeadingOut(std::string& folder, std::string& shown, std::string& where);
// The first of user_data\ and its folders in which no file can be made, with
// the system's reason in `why`; false when the player can write in all.
bool FindUnwritableUserFolder(std::string& folder, std::string& why);
