// Feeds arbitrary bytes to the BMP reader: it must refuse or decode, never
// read outside its input or allocate beyond its picture limit.
#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  os::BmpImage img;
  if (os::DecodeBmp(data, size, img)) {
    volatile uint32_t sum = 0;
    for (uint32_t p : img.pixels) sum = sum + p;
    if (img.pixels.size() != size_t(img.width) * size_t(img.height)) __builtin_trap();
  }
  return 0;
}
