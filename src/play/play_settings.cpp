/*
 * Defines the two run settings; each reads 0 until start-up writes it.
 */
#include "play/play_settings.h"

std::atomic<int32_t> g_bFreeStage{0};
std::atomic<int32_t> g_bEnglish{0};
