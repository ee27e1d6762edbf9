#include "app/window_data.h"

#include <algorithm>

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
  x = std::clamp(x, 0, os::GetSystemMetrics(os::SM_CXSCREEN));
  y = std::clamp(y, 0, os::GetSystemMetrics(os::SM_CYSCREEN));
}

void cWindowData::Set(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight, int32_t newMaximised) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  maximised = newMaximised;
}
