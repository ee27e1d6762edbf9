// Sound requests of the scenes: the window thread plays the sound effects.
#pragma once
#include <cstdint>

// System sound numbers (user sound k of the project is system sound k + 16).
constexpr int32_t kSeDecide = 1;
constexpr int32_t kSeCancel = 2;
constexpr int32_t kSeRefused = 3;
constexpr int32_t kSeMapMenu = 4;  // the map menu opens
constexpr int32_t kSeSaved = 5;    // the story was saved
constexpr int32_t kSePage = 6;     // the ranking panel shown, hidden or turned

// Asks the window thread to play system sound `n` and waits until it has.
void PlaySE(int32_t n);
