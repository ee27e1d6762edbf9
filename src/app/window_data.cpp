#include "app/window_data.h"

#include <algorithm>
#include <cstdint>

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
  // The corner is kept on the desktop: all its monitors, so that a place on
  // any of them is kept as it was.
  const RECT desk = os::GetDesktopRect();
  const int32_t deskW = std::max(int32_t(desk.right - desk.left), 0);
  const int32_t deskH = std::max(int32_t(desk.bottom - desk.top), 0);
  x = std::clamp(x, int32_t(desk.left), int32_t(desk.left) + deskW);
  y = std::clamp(y, int32_t(desk.top), int32_t(desk.top) + deskH);
  // The size is bounded as the corner is: the layout adds it to screen
  // coordinates, and no window is larger than the desktop.
  width = std::clamp(width, 0, deskW);
  height = std::clamp(height, 0, deskH);
}

void cWindowData::KeepOnScreen(int32_t outerW, int32_t outerH) {
  // On the monitor the window was on (the one that holds the most of it, or
  // the nearest), whole where it fits: a desktop of monitors of different
  // sizes has places on none.
  outerW = std::max(outerW, 0), outerH = std::max(outerH, 0);
  auto end = [](int32_t from, int32_t size) { return int32_t(std::min<int64_t>(int64_t(from) + size, INT32_MAX)); };
  const RECT m = os::MonitorRectOf(RECT{x, y, end(x, outerW), end(y, outerH)});
  x = std::clamp(x, int32_t(m.left), std::max(int32_t(m.right) - outerW, int32_t(m.left)));
  y = std::clamp(y, int32_t(m.top), std::max(int32_t(m.bottom) - outerH, int32_t(m.top)));
}

bool LoadWindowData(cWindowData& data) {
  cWindowData loaded;
  if (ReadPlayerFile(kWindowDataPath, loaded, kMaxSettingsFileBytes) != kFileLoaded) return false;
  data = loaded;
  return true;
}

bool SaveWindowData(cWindowData& data) {
  cWindowData probe;
  return SavePlayerFile(kWindowDataPath, data, probe, false, kMaxSettingsFileBytes);
}

void cWindowData::Set(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight, int32_t newMaximised) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  maximised = newMaximised;
}
