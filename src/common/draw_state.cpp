/*
 * Holds the drawing layer's shared state at its start values: down, windowed, no back-end.
 */
#include "common/draw_state.h"

std::atomic<int> g_bDDInit{0};
std::atomic<int> g_DDWindowMode{1};
std::atomic<cFullScreenMesBox*> g_pFullScreenMesBox{nullptr};
std::atomic<eDrawBackEnd> g_DrawBackEnd{kBackEndNone};
std::atomic<int> g_bDDVideoStretch{0};
