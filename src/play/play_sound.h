// Sound requests of the scenes: the window thread plays the sound effects.
#pragma once
#include <cstdint>

// System sound numbers (user sound k of the project is system sound k + 16).
constexpr int32_t kSeDecide = 1;
constexpr int32_t kSeCancel = 2;
constexpr int32_t kSeRefused = 3;

// Asks the window thread to play system sound `n` and waits until it has.
void PlaySE(int32_t n);
