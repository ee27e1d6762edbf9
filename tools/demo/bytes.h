// Little-endian byte writers for the demo project's generated files.
#pragma once
#include <cstdint>
#include <string>

namespace demo {

inline void PutU8(std::string& s, uint32_t v) { s += char(v & 0xFF); }
inline void PutU16(std::string& s, uint32_t v) {
  PutU8(s, v);
  PutU8(s, v >> 8);
}
inline void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}
// Big-endian, as standard MIDI files store their numbers.
inline void PutBE16(std::string& s, uint32_t v) {
  PutU8(s, v >> 8);
  PutU8(s, v);
}
inline void PutBE32(std::string& s, uint32_t v) {
  PutBE16(s, v >> 16);
  PutBE16(s, v & 0xFFFF);
}

// A small generator of its own, so that the generated noise and patterns are
// the same on every run and every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_;
};

}  // namespace demo
