#pragma once
#include <cstdint>
// The data version of the files this player reads and writes.
constexpr int32_t kDataVersion = 833;
#define Q4_VERSION_TEXT "833"
