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
