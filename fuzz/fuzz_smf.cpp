// Feeds arbitrary bytes to the standard MIDI file reader: it must refuse the
// file or give a well-formed single-track image, never read outside its input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/smf.h"

namespace {
// Walks the image as the player does; every event must lie inside it.
bool WellFormed(const std::vector<uint8_t>& img) {
  if (img.size() < kSmfFirstEvent || std::memcmp(img.data(), "MThd\0\0\0\x06\0\0\0\x01", 12) != 0) return false;
  uint32_t length = uint32_t(img[18]) << 24 | uint32_t(img[19]) << 16 | uint32_t(img[20]) << 8 | img[21];
  if (length != img.size() - kSmfFirstEvent) return false;
  size_t p = kSmfFirstEvent, end = img.size();
  while (p < end) {
    uint32_t v;
    int n = ReadVarLen(img.data() + p, end - p, &v);
    if (!n || p + size_t(n) >= end) return false;
    p += size_t(n);
    uint8_t status = img[p++];
    if (!(status & 0x80)) return false;  // every event carries its status
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      if (status == 0xFF) {
        if (p >= end) return false;
        bool last = img[p] == 0x2F;
        ++p;
        n = ReadVarLen(img.data() + p, end - p, &v);
        if (!n || v > end - p - size_t(n)) return false;
        p += size_t(n) + v;
        if (last) return p == end;  // the end of track closes the image
        continue;
      }
      n = ReadVarLen(img.data() + p, end - p, &v);
      if (!n || v > end - p - size_t(n)) return false;
      p += size_t(n) + v;
    } else {
      size_t count = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (count > end - p) return false;
      p += count;
    }
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = ConvertSmf(data, size, "fuzz.mid");
  if (!image.empty() && !WellFormed(image)) __builtin_trap();
  return 0;
}
