/*
 * Defines the shared drawing-layer flags: not up, windowed, system message box.
 */
#include "media/draw_state.h"

std::atomic<int> g_bDDInit{0};
std::atomic<int> g_DDWindowMode{1};
std::atomic<FullScreenMesBoxFn> g_pfnFullScreenMesBox{nullptr};
