// Decodes arbitrary bytes as a BMP file for the texture-from-file helper.
// Nothing may be read outside the bytes, and no size in the file may lead to a
// huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  os::ImagePixels image;
  std::string error;
  if (os::DecodeBmpPixels(data, size, &image, &error) &&
      image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    __builtin_trap();
  return 0;
}
