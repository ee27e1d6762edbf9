// Settings of the run that start-up decides and the scenes read. Start-up
// writes them before the game thread runs.
#pragma once
#include <atomic>
#include <cstdint>

// 1 when the game was started on one stage file named at start-up (FreeStage
// or the command line).
extern std::atomic<int32_t> g_bFreeStage;
// System.ini's English: English captions instead of Japanese ones.
extern std::atomic<int32_t> g_bEnglish;
