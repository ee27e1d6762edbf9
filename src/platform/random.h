// The C runtime's random numbers as the games were made with them: replay files
// store the seed, so a replay plays back only with this exact generator.
// State is per thread.
#pragma once

namespace os {
constexpr int kRandMax = 0x7FFF;  // RAND_MAX of the runtime the games were made with
void srand(unsigned int seed);
int rand();
}  // namespace os
