// The drawing layer's state that the shell reads before and without the rest
// of the drawing layer: whether it is up, and whether the display is full screen.
#pragma once
#include <atomic>

#include "platform/types.h"

extern std::atomic<int> g_bDDInit;       // the drawing layer is up
extern std::atomic<int> g_DDWindowMode;  // 1 window, 0 full screen

// The message box drawn over a full-screen display; set by the drawing layer
// once it can draw one. Null: the system message box is used.
using FullScreenMesBoxFn = int (*)(const char* text, const char* caption, UINT type);
extern std::atomic<FullScreenMesBoxFn> g_pfnFullScreenMesBox;
