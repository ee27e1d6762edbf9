#include "app/window_data.h"

#include <algorithm>

#include "common/player_file.h"
#include "platform/window.h"

cWindowData g_WindowData;
const char* const kWindowDataPath = "user_data\\Window.dat";

void cWindowData::RegisterFields(int32_t) {
  PushInt32Field(this, &x);
  PushInt32Field(this, &y);
  PushInt32Field(this, &width);
  PushInt32Field(this, &height);
  PushInt32Field(this, &maximised);
}

void cWindowData::Load(cDataFile* file) {
  cSaveData::Load(file);
  const int32_t screenW = std::max(os::GetSystemMetrics(os::SM_CXSCREEN), 0);
  const int32_t screenH = std::max(os::GetSystemMetrics(os::SM_CYSCREEN), 0);
  x = std::clamp(x, 0, screenW);
  y = std::clamp(y, 0, screenH);
  // The size is bounded as the corner is: the layout adds it to screen
  // coordinates, and no window is larger than the desktop.
  width = std::clamp(width, 0, screenW);
  height = std::clamp(height, 0, screenH);
}

void cWindowData::KeepOnScreen(int32_t outerW, int32_t outerH) {
  const int32_t screenW = std::max(os::GetSystemMetrics(os::SM_CXSCREEN), 0);
  const int32_t screenH = std::max(os::GetSystemMetrics(os::SM_CYSCREEN), 0);
  x = std::clamp(x, 0, std::max(screenW - std::max(outerW, 0), 0));
  y = std::clamp(y, 0, std::max(screenH - std::max(outerH, 0), 0));
}

bool LoadWindowData(cWindowData& data) {
  cWindowData loaded;
  if (ReadPlayerFile(kWindowDataPath, loaded, kMaxSettingsFileBytes) != kFileLoaded) return false;
  data = loaded;
  return true;
}

bool SaveWindowData(cWindowData& data) {
  cWindowData probe;
  return PrepareOverwrite(kWindowDataPath, probe, false, kMaxSettingsFileBytes) && data.SaveFile(kWindowDataPath);
}

void cWindowData::Set(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight, int32_t newMaximised) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  maximised = newMaximised;
}
