// PNG files of whole pictures, 0x00RRGGBB per pixel: the snapshots of the
// test switches are written with them, and tests read them back. Written as
// 8-bit RGB without alpha; any PNG that libpng reads is read (palette, grey,
// 16-bit and alpha forms are turned into 8-bit RGB, alpha dropped).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// `path` is in the system's form (files.h). False when the file cannot be
// written; no half-written file is left under the name.
bool WritePngFile(std::string_view path, const uint32_t* pixels, int width, int height);
// The largest side a read picture may have.
constexpr uint32_t kPngMaxSide = 4096;
// False (with the reason in `error` when given) for a missing or damaged file,
// or a picture with a side above kPngMaxSide.
bool ReadPngFile(std::string_view path, std::vector<uint32_t>& pixels, int* width, int* height,
                 std::string* error = nullptr);
// The same from bytes in memory.
bool DecodePng(const uint8_t* bytes, size_t size, std::vector<uint32_t>& pixels, int* width, int* height,
               std::string* error = nullptr);

}  // namespace os
