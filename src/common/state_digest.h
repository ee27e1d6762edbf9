// The play-state digest, a test switch: with QUORVEL4_DIGEST=1 in the
// environment the frame step asks the play scene, after each frame, whether
// it ran a playing frame and for a hash of its state, and writes
// "Digest <frame> <hash>" (the frame step's count, 16 hex digits) to the
// trace. Two runs with the same frame-keyed input must write the same lines,
// and a replay the lines of the run it recorded; tests compare them. With the
// switch the window thread also writes "Sound <n>" for every system sound the
// game asks for.
//
//   cStateDigest d;
//   d.Add(hero.m_dX);           // any integer, floating or enum value
//   d.AddText(g_Stage.m_strName);
//   TraceStateDigest(g_nFrameCount, d.Value());
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

class cStateDigest {
 public:
  // 64-bit FNV-1a over the bytes given.
  void AddBytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) m_uHash = (m_uHash ^ p[i]) * 0x100000001B3ull;
  }
  // A value by its bytes (a floating value by its bit pattern, so -0.0 and
  // 0.0 differ and any change shows).
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void Add(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    AddBytes(bytes, sizeof(T));
  }
  // A text with its length, so that ("ab", "c") and ("a", "bc") differ.
  void AddText(std::string_view text) {
    Add(uint64_t(text.size()));
    AddBytes(text.data(), text.size());
  }
  uint64_t Value() const { return m_uHash; }

 private:
  uint64_t m_uHash = 0xCBF29CE484222325ull;
};

// The switch, read from the environment at the first call.
bool StateDigestOn();
// Tests turn it on and off.
void SetStateDigestOn(bool on);
// "Digest <frame> <hash>" to the trace.
void TraceStateDigest(uint32_t frame, uint64_t hash);
