// The main window's placement, kept in "user_data\Window.dat" between runs.
#pragma once
#include <cstdint>

#include "common/save_data.h"

class cWindowData : public cSaveData {
 public:
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maximised = 0;

  cWindowData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // The record load, then the corner is kept on the desktop (all its
  // monitors): x in [left, right], y in [top, bottom]; the client size
  // likewise, width in [0, desktop width], height in [0, desktop height] (0:
  // no size kept).
  void Load(cDataFile* file) override;
  // The corner moved so that a window of outerW x outerH placed there is
  // wholly on the monitor it was on (the one that holds the most of it, or
  // the nearest) where it fits (one larger than the monitor has its top-left
  // corner on it): a place saved on a larger screen, or one reaching where
  // no monitor is, comes back in sight. The file is not changed.
  void KeepOnScreen(int32_t outerW, int32_t outerH);
  void Set(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight, int32_t newMaximised);
};

extern cWindowData g_WindowData;
extern const char* const kWindowDataPath;  // "user_data\Window.dat"

// Reads Window.dat into `data` when it holds a whole record; otherwise `data`
// keeps its values (a refused file is logged with its name).
bool LoadWindowData(cWindowData& data);
// Writes `data` to Window.dat, a file there that cannot be read (damaged,
// newer) moved aside first. False when nothing was written.
bool SaveWindowData(cWindowData& data);
