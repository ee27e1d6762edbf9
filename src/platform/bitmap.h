// BMP files: the reader behind loading a bitmap from a file. It takes the
// Windows and OS/2 headers, 1, 4 and 8 bits with a colour table (8 and 4 also
// run-length coded), 16 and 32 bits with or without channel masks, and 24 bits.
// Nothing in a file is trusted: a size, count or offset that the file cannot
// hold refuses the file with a reason instead of reading past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace os {

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BmpImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;         // as stored in the file: 1, 4, 8, 16, 24 or 32
  std::vector<RGBQUAD> colors;  // the colour table of an indexed image (at most 256)
  std::vector<uint8_t> index;   // indexed images: one colour-table index per pixel
  std::vector<uint32_t> pixels; // every image: 0x00RRGGBB per pixel
  // Both planes hold the top row first, width entries per row.
  bool Indexed() const { return bitCount <= 8; }
};

// Largest picture accepted, per side and in total (a 64-megapixel limit keeps
// a hostile header from asking for gigabytes).
constexpr int32_t kBmpMaxSide = 32768;
constexpr int64_t kBmpMaxPixels = int64_t(1) << 26;

// Decodes a whole BMP file held in memory. False (with the reason in `error`
// when given) for anything that is not a complete, well-formed BMP.
bool DecodeBmp(const uint8_t* data, size_t size, BmpImage& out, std::string* error = nullptr);
// Reads a file (a path in the system's form) and decodes it.
bool LoadBmpFile(std::string_view path, BmpImage& out, std::string* error = nullptr);

}  // namespace os
