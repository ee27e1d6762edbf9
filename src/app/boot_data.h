// The answer of the start-up dialog, kept in "user_data\Boot.dat": the drawing
// back-end the player chose and whether the dialog is to be shown again.
#pragma once
#include <cstdint>

#include "common/save_data.h"

class cBootData : public cSaveData {
 public:
  int32_t m_nChoice = 1;  // 1 Direct3D, 0 DirectDraw
  int32_t m_bNoAsk = 0;   // non-zero: do not show the dialog

  cBootData() { Register(g_DataVersion); }
  // The same two fields in every version.
  void RegisterFields(int32_t version) override;
};

extern cBootData g_BootData;
extern const char* const kBootDataPath;  // "user_data\Boot.dat"

// Reads Boot.dat into `boot` when it holds a whole record; otherwise `boot`
// keeps its values (a refused file is logged with its name).
bool LoadBootData(cBootData& boot);
// Writes `boot` to Boot.dat, a file there that cannot be read (damaged,
// newer) moved aside first. False (logged) when nothing was written.
bool SaveBootData(cBootData& boot);
