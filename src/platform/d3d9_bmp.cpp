// A small reader of uncompressed BMP files (8 bits with a colour table, 24 and
// 32 bits), for the texture-from-file helper. Every size in the file is
// checked against the file's length before it is used.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/d3d9.h"

namespace os {
namespace {

// Reads four bytes as a little-endian unsigned value. The top byte is widened before its shift by
// 24 so the shift is done in 32 unsigned bits rather than in int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Stores the reason only when the caller passed a string for it, and always returns false, so each
// check below can end with return Fail(...).
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool DecodeBmpPixels(const uint8_t* data, size_t size, ImagePixels* out, std::string* error) {
  // The fixed offsets read below need at least the 14-byte file header and a 40-byte info header,
  // which is why 54 bytes is the least accepted.
  if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
  uint32_t offBits = U32(data + 10);
  uint32_t headerSize = U32(data + 14);
  // The colour table starts right after the info header, so the header's stated size must fit
  // inside what remains after the file header.
  if (headerSize < 40 || headerSize > size - 14) return Fail(error, "unsupported BMP header");
  int32_t width = static_cast<int32_t>(U32(data + 18));
  int32_t height = static_cast<int32_t>(U32(data + 22));
  uint16_t planes = U16(data + 26);
  uint16_t bits = U16(data + 28);
  uint32_t compression = U32(data + 30);
  uint32_t colorsUsed = U32(data + 46);
  if (planes != 1) return Fail(error, "BMP plane count is not 1");
  if (bits != 8 && bits != 24 && bits != 32) return Fail(error, "unsupported BMP bit depth");
  if (compression != 0) return Fail(error, "compressed BMP files are not read");
  // INT32_MIN is refused because its negation, taken below for top-down files, would not fit an
  // int32_t.
  if (width <= 0 || height == 0 || height == INT32_MIN) return Fail(error, "bad BMP size");
  bool topDown = height < 0;
  // For a top-down file the height is negated in 64 bits, so -100 gives 100 rows.
  uint64_t h = topDown ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
  uint64_t w = static_cast<uint64_t>(width);
  // At most 32768 pixels per side and 2^26 (67,108,864) pixels in all. This also keeps the int
  // casts and the size_t product below in range.
  if (w > 32768 || h > 32768 || w * h > (uint64_t{1} << 26)) return Fail(error, "BMP too large");

  uint32_t palette[256];
  std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
  if (bits == 8) {
    // A header count of zero means the full 256 entries.
    uint64_t count = colorsUsed == 0 ? 256 : colorsUsed;
    if (count > 256) return Fail(error, "bad BMP colour count");
    uint64_t start = 14 + static_cast<uint64_t>(headerSize);
    if (start + count * 4 > size) return Fail(error, "BMP colour table cut short");
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = data + start + i * 4;
      // Each colour-table entry is four bytes stored blue, green, red and one unused byte. Alpha
      // is forced opaque, and entries past count keep the opaque black fill.
      palette[i] = 0xFF000000u | static_cast<uint32_t>(e[2]) << 16 | e[1] << 8 | e[0];
    }
  }
  // Each row is padded to a multiple of four bytes: 3 pixels at 24 bits are 9 bytes, and (72 + 31)
  // / 32 * 4 gives 12.
  uint64_t rowBytes = ((w * bits + 31) / 32) * 4;
  // offBits is compared with size first so that size - offBits cannot wrap below zero.
  if (offBits > size || rowBytes * h > size - offBits) return Fail(error, "BMP pixels cut short");

  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->bitsPerPixel = bits;
  out->argb.assign(static_cast<size_t>(w * h), 0);
  for (uint64_t y = 0; y < h; ++y) {
    // Output rows always run top to bottom. In a bottom-up file, the last stored row becomes
    // output row 0.
    uint64_t fileRow = topDown ? y : h - 1 - y;
    const uint8_t* row = data + offBits + fileRow * rowBytes;
    uint32_t* dst = out->argb.data() + y * w;
    for (uint64_t x = 0; x < w; ++x) {
      if (bits == 8) {
        dst[x] = palette[row[x]];  // an index past the table reads black
      } else {
        const uint8_t* p = row + x * (bits / 8);
        // Pixels are stored blue, green, red. At 32 bits the fourth byte is skipped and alpha is
        // always forced opaque.
        dst[x] = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
      }
    }
  }
  return true;
}

bool LoadBmpPixels(const std::string& hostPath, ImagePixels* out, std::string* error) {
  std::ifstream f(hostPath, std::ios::binary);
  if (!f) return Fail(error, "cannot open the file");
  // Reads the whole file into memory and then decodes from that buffer, so every bounds check
  // works against the real file length.
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return DecodeBmpPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error);
}

}  // namespace os
