// Menu items and the player's options.
//
// cCmd is one menu item: whether it is offered and its caption. The menus of
// the system data are lists of it; a menu's cursor counts only the offered
// items, and cCmd::GetCmdNum turns that position into the item's index.
//
// cOptionData is the player's options, kept in user_data\Option.dat: the
// record framing with four int32 and the ranking name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

constexpr const char* kOptionDataPath = "user_data\\Option.dat";

class cCmd : public cSaveData {
 public:
  int32_t m_bEnabled = 0;
  std::string m_strCaption;

  cCmd() { Register(g_DataVersion); }
  cCmd(int32_t enabled, std::string caption) : m_bEnabled(enabled), m_strCaption(std::move(caption)) {
    Register(g_DataVersion);
  }
  void RegisterFields(int32_t version) override;

  // The number of offered items of a menu.
  static int32_t CountEnabled(const std::vector<cCmd>& list);
  // The index of the n-th offered item (n from 0). Without one, a debug box
  // "cCmd::GetCmdNum 番号が不正です！" and the index 0.
  static int32_t GetCmdNum(int32_t n, const std::vector<cCmd>& list);
};

// The ranges the option scene keeps each option in.
constexpr int32_t kPaletteNoMax = 23;
constexpr int32_t kSeVolumeMax = 10;
constexpr int32_t kRankModeMax = 3;

class cOptionData : public cSaveData {
 public:
  int32_t m_nPaletteNo = 0;  // hbt palette of 8-bit colour, 0..23
  int32_t m_bBgm = 1;        // music on
  int32_t m_nSeVolume = 7;   // sound-effect volume level, 0..10
  int32_t m_nRankMode = 0;   // ranking registration mode, 0..3
  std::string m_strRankName = "aaa";

  cOptionData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // The stored options, each then brought into the range the option scene
  // keeps it in: the volume level and the ranking mode index tables.
  void Load(cDataFile* file) override;
  void SetDefaults();
};

extern cOptionData g_OptionData;  // defined with the other global objects (project/globals.cpp)

// Sound-effect volume levels 0..10 in hundredths of a decibel.
extern const int32_t g_SeVolumeTable[kSeVolumeMax + 1];
// The volume of a level; a level outside 0..10 is taken as the nearest end.
int32_t SeVolumeOfLevel(int32_t level);

// Reads the options into g_OptionData. The file is read into a fresh record:
// when it is missing, refused or damaged, false is returned (a refusal is
// logged with the file's name) and g_OptionData keeps what it held.
bool LoadOptionData(const char* path = kOptionDataPath);
// Writes g_OptionData whole, through a temporary file; false when it could
// not be written (the previous file then stays). A file there that cannot be
// read as options (damaged, newer) is moved aside first.
bool SaveOptionData(const char* path = kOptionDataPath);
