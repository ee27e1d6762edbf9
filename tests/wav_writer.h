// WAV files written byte by byte from the RIFF layout: "RIFF", size, "WAVE",
// then chunks of id, little-endian size, data and a pad byte after odd data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace q4test {

inline void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A chunk with its declared size (the body's own unless given) and its pad byte.
inline std::string Chunk(const char* id, const std::string& body, int64_t declared = -1) {
  std::string s(id, 4);
  Put32(s, uint32_t(declared < 0 ? body.size() : uint64_t(declared)));
  s += body;
  if (body.size() & 1) s += '\0';
  return s;
}

// A format chunk body: tag, channels, rate, bytes per second, block align,
// bits; `cbSize` >= 0 appends the 18-byte form's extra-size word.
inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                           int cbSize = -1) {
  std::string s;
  uint16_t align = uint16_t(channels * bits / 8);
  Put16(s, tag);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * align);
  Put16(s, align);
  Put16(s, bits);
  if (cbSize >= 0) Put16(s, uint16_t(cbSize));
  return s;
}

// "RIFF", the size of what follows (the real one unless given), the form type.
inline std::string Riff(const std::string& chunks, const char* form = "WAVE",
                        int64_t declared = -1) {
  std::string s = "RIFF";
  Put32(s, uint32_t(declared < 0 ? chunks.size() + 4 : uint64_t(declared)));
  s += std::string(form, 4);
  s += chunks;
  return s;
}

inline std::string PcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

inline std::string Samples16(const std::vector<int16_t>& v) {
  std::string s;
  for (int16_t x : v) Put16(s, uint16_t(x));
  return s;
}
inline std::string Samples8(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace q4test
