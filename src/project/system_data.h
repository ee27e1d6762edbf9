// The system data: the project-wide settings that the editor writes to
// data\System.dat. The game's title, the menus, the fixed texts of the
// screens, the HUD items, the settings of each play mode, the music of the
// menu scenes, the system sound names, the colour settings, the System.ini
// keys with their defaults, and a row of behaviour switches.
//
// Each switch named m_bRuleNNN was added in data version NNN. It defaults to
// the newest behaviour (0), and loading a file older than NNN sets it to the
// behaviour of the version the game was made with. Other fields that older
// files lack get the value those versions behaved with, and lists the layout
// grew since are brought to the current layout (see Upgrade in the source).
//
// One global object, g_SystemData, made with the defaults before start-up,
// loaded once at start-up and only read afterwards.
//
// File (after the int32 data version): the record body (field count, the
// fields of the file's version in order, string count 1, the title), then the
// fifteen lists, each an int32 count and its elements; a list that a version
// does not store keeps its default contents.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "project/options.h"

struct DDSURFACEDATA;

constexpr const char* kSystemDataPath = "data\\System.dat";

// One HUD status item: items 0 and 1 are numbers, 2 and 3 the HP and SP
// gauges, 4 the lives.
class cStatusItem : public cSaveData {
 public:
  int32_t m_bShow = 0;
  int32_t m_bIcon = 0;  // draw the item's icon instead of its label
  std::string m_strLabel;
  int32_t m_nDigits = 0;     // 16 dots are kept per digit
  int32_t m_nItemParam = 0;  // stored from 204; older files give 1
  int32_t m_nLimit = 0;      // from 587
  int32_t m_bPercent = 0;    // from 587: m_nLimit is a percentage of the total

  cStatusItem() { Register(g_DataVersion); }
  cStatusItem(int32_t show, int32_t icon, int32_t digits, std::string label);
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
};

// A switch with a list of flags: the rankings of one play mode, with one flag
// for each of the five ranking tables.
class cModeFlags : public cSaveData {
 public:
  int32_t m_bOn = 0;
  std::vector<uint8_t> m_vFlags;

  cModeFlags() { Register(g_DataVersion); }
  cModeFlags(int32_t on, std::vector<uint8_t> flags) : m_bOn(on), m_vFlags(std::move(flags)) {
    Register(g_DataVersion);
  }
  void RegisterFields(int32_t version) override;
  // The record body, then an int32 flag count and one byte per flag.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
};

// One System.ini key with its default.
class cIniEntry : public cSaveData {
 public:
  int32_t m_nValueKind = 0;  // 0 integer value, 1 text value
  std::string m_strKey;
  int32_t m_nDefault = 0;
  std::string m_strDefault;

  cIniEntry() { Register(g_DataVersion); }
  cIniEntry(int32_t kind, std::string key, int32_t value, std::string text = "");
  void RegisterFields(int32_t version) override;
};

// The fixed lengths of the lists: what the files the editor writes hold and
// what the readers index.
constexpr int32_t kCarryOverCount = 25;
constexpr int32_t kStatusItemCount = 5;
constexpr int32_t kPlayModeCount = 4;
constexpr int32_t kRankingFlagCount = 5;
constexpr int32_t kSystemTextCount = 29;
constexpr int32_t kSystemSoundCount = 17;
constexpr int32_t kSceneBgmCount = 4;
constexpr int32_t kTitleMenuCount = 7;
constexpr int32_t kMapMenuCount = 4;
constexpr int32_t kOptionMenuCount = 6;
constexpr int32_t kRankModeNameCount = 4;
constexpr int32_t kIniKeyCount = 10;

class cSystemData : public cSaveData {
 public:
  // Registered fields, in file order.
  std::string m_strTitle;
  int32_t m_bExtend = 0;
  int32_t m_nExtendScore = 0;
  int32_t m_bPauseBackOnly = 0;
  int32_t m_bFontStyle = 0;
  int32_t m_nFontIndex = 0;
  int32_t m_nFontParam = 0;
  int32_t m_bStageRecordSwitch = 0;
  int32_t m_bReplay = 0;
  int32_t m_bTitlePicture = 0;
  int32_t m_bSaveSlots = 0;
  int32_t m_bLivesCarryOver = 0;
  int32_t m_bContinueChoice = 0;
  int32_t m_bShowLives = 0;
  int32_t m_nSlotCount = 0;  // challenge stages, 0 .. kMaxSlotCount (Validate)
  int32_t m_bChallengeAllOpen = 0;
  int32_t m_bShowStageValue = 0;
  int32_t m_bShowTotalScore = 0;
  int32_t m_bRestoreA = 0;
  int32_t m_bStoryRetry = 0;
  int32_t m_bChallengeBestScore = 0;
  int32_t m_bChallengeTotalScore = 0;
  int32_t m_bRestoreB = 0;
  int32_t m_bChallengeRetry = 0;
  int32_t m_bRestoreC = 0;
  int32_t m_bRestoreD = 0;
  int32_t m_nColorMode = 0;  // 0 256 colours with a palette, 1 full colour
  uint8_t m_byTransR = 0;
  uint8_t m_byTransG = 0;
  uint8_t m_byTransB = 0;
  int32_t m_bRule214 = 0;
  int32_t m_bRule261 = 0;
  int32_t m_bRule272 = 0;
  int32_t m_bRule287 = 0;
  int32_t m_nHiliteSpeed = 0;
  int32_t m_bRule289 = 0;
  int32_t m_bStoryToMap = 0;
  int32_t m_bRule525 = 0;
  int32_t m_bRule555 = 0;
  int32_t m_bRule637 = 0;
  int32_t m_bRule669 = 0;
  int32_t m_bRule677 = 0;
  int32_t m_bRule695 = 0;
  int32_t m_bRule696 = 0;
  int32_t m_bRule697 = 0;
  int32_t m_bRule721 = 0;
  int32_t m_bRule728 = 0;
  int32_t m_bRule733 = 0;
  int32_t m_bRule744 = 0;
  int32_t m_bRule749 = 0;
  int32_t m_bRule752 = 0;
  int32_t m_bRule763A = 0;
  int32_t m_bRule763B = 0;
  int32_t m_bRule768 = 0;
  int32_t m_bRule773 = 0;
  int32_t m_bRule781 = 0;
  int32_t m_bRule782 = 0;
  int32_t m_bRule783 = 0;
  int32_t m_bRule793 = 0;
  int32_t m_bRule805 = 0;
  int32_t m_bRule808 = 0;
  int32_t m_bRule818A = 0;
  int32_t m_bRule818B = 0;
  int32_t m_bRule819 = 0;
  int32_t m_bRule822 = 0;
  int32_t m_bRule827 = 0;
  int32_t m_bRule831 = 0;
  int32_t m_bRule833 = 0;
  int32_t m_nDepthD3D = 0;  // full-screen depth under Direct3D: 1 16 bit, else 32 bit
  int32_t m_nDepthDD = 0;   // under DirectDraw: 1 16 bit, 2 8 bit, else 32 bit

  // The lists, in file order.
  std::vector<uint8_t> m_vCarryOver;         // L1: status values that carry over to the next stage
  std::vector<uint8_t> m_vResetAfterMiss;    // L2 (from 501): carry-over flags cleared after a miss
  std::vector<cStatusItem> m_vStatusItems;   // L3: HUD items
  std::vector<int32_t> m_vLives;             // L4: lives at a game start, by play mode
  std::vector<int32_t> m_vEndlessLives;      // L5 (from 191): endless lives, by play mode
  std::vector<cModeFlags> m_vRanking;        // L6 (from 186): rankings, by play mode
  std::vector<std::string> m_vTexts;         // L7: the fixed texts of the screens
  std::vector<std::string> m_vSystemSounds;  // L8: file names of the system sounds
  std::vector<int32_t> m_vSceneBgm;          // L9: music of the menu scenes
  std::vector<uint8_t> m_vSceneBgmKeep;      // L10 (from 202): keep a tune already playing
  std::vector<cCmd> m_vTitleMenu;            // L11
  std::vector<cCmd> m_vMapMenu;              // L12
  std::vector<cCmd> m_vOptionMenu;           // L13
  std::vector<std::string> m_vRankModeNames; // L14 (from 674)
  std::vector<cIniEntry> m_vIniKeys;         // L15: the System.ini keys

  cSystemData();
  void RegisterFields(int32_t version) override;
  // The record body and the lists; then the upgrade of an older file and
  // Validate. A list shorter than its fixed length after the upgrade marks
  // the file damaged: the readers index every entry of it.
  void Load(cDataFile* file) override;
  // Validate, then the record body and every list.
  void Save(cDataFile* file) override;

  void SetDefault();
  // Keeps the scene music within the database's Bgm list (a number outside
  // it becomes 0, no music) and the font index within g_FontNames.
  void Validate();
  // The number of ranking tables switched on for a play mode (0 when the
  // mode's rankings are off).
  int32_t CountFlagsOn(int32_t playMode);
  // Whether a value is within status item `index`'s limit: a percentage of
  // `total` when the item says so, else the value itself.
  bool IsWithinLimit(int32_t index, int32_t value, int32_t total);
  // The full-screen colour depth when System.ini's Bpp is 0.
  int32_t GetFullScreenDepth(bool bDirect3D) const;

 private:
  void Upgrade(int32_t version);
  bool CheckListLengths(cDataFile* file);
};

extern cSystemData g_SystemData;  // defined with the other global objects (project/globals.cpp)

// The most challenge stages a game has: their files are numbered with two
// digits ("c01-1" .. "c99-1"), and the game state sizes its list of
// challenge records by the count.
constexpr int32_t kMaxSlotCount = 99;

// Font face names by m_nFontIndex (122 names, then an empty end entry).
constexpr int32_t kFontNameCount = 122;
constexpr int32_t kDefaultFontIndex = 60;  // "ＭＳ Ｐゴシック"
extern const char* const g_FontNames[kFontNameCount + 1];

// The x at which texts m_vTexts[first .. first + count - 1] start when they
// are centred on x: the widest in characters (plus one for a cursor), 16 dots
// each, halved. A count below 1 has no width.
int32_t GetCenteredTextX(int32_t x, int32_t first, int32_t count, int32_t cursor);
// The block of texts that DrawTextList draws: the texts joined, each followed
// by a line break and, with a cursor, preceded by a blank; with its box in
// dots (widest in characters, plus one with a cursor, times 16; 16 per text).
struct TextListBlock {
  std::string text;
  int32_t width = 0;
  int32_t height = 0;
};
TextListBlock ComposeTextList(int32_t first, int32_t count, int32_t cursor);
// Draws that block with the second text font at (x, y) on `surface` (the
// callers' back buffer), in a box of the block's size; nothing for a count
// below 1.
void DrawTextList(DDSURFACEDATA* surface, int32_t x, int32_t y, int32_t first, int32_t count, int32_t cursor);

// Whether the stage records keep the flows marked for dropping as they load:
// when the editor started the game, or g_SystemData's keep switch is set.
// The database view answers the stage records with it.
bool KeepMarkedFlowsOnLoad();

// Reads the system data into g_SystemData. The file is read into a fresh
// record: when it is missing, refused or damaged, false is returned and
// g_SystemData keeps what it held.
bool LoadSystemData(const char* path = kSystemDataPath);
