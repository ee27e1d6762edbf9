// Feeds arbitrary bytes to the PNG reader of the snapshots: it must refuse
// or decode, never read outside its input or take more than its limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (os::DecodePng(data, size, pixels, &w, &h)) {
    if (w <= 0 || h <= 0 || uint32_t(w) > os::kPngMaxSide || uint32_t(h) > os::kPngMaxSide ||
        pixels.size() != size_t(w) * size_t(h))
      __builtin_trap();
  }
  return 0;
}
