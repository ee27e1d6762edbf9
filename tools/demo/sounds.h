// The demo project's sound effects: short tones synthesised in integer
// arithmetic (so the bytes are the same everywhere) and written as 16-bit mono
// PCM WAV files.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bytes.h"

namespace demo {

// Builds the demo's sound effects as the bytes of 16-bit mono WAV files at 22050 samples a second.
// Effects lists each file with its parts. MakeEffect feeds those parts in order to one Synth,
// whose Add appends the samples for each part, and Wav then wraps all the samples in a RIFF
// header. The phase lives in the Synth and carries over from one part to the next, so tones played
// one after another join without a jump.
constexpr uint32_t kSampleRate = 22050;

enum class Wave { kSquare, kTriangle, kNoise };

// One part of an effect: a tone gliding from one frequency to another (in Hz)
// over `ms` milliseconds, fading out linearly.
struct ToneSpec {
  Wave wave;
  uint32_t fromHz;
  uint32_t toHz;
  uint32_t ms;
  int32_t level;  // peak amplitude, at most 32767
};

class Synth {
 public:
  void Add(const ToneSpec& t) {
    // The sample count truncates: 35 ms gives 22050*35/1000 = 771 samples. Under 1 ms gives none,
    // and the loop below then never divides by n.
    const uint32_t n = kSampleRate * t.ms / 1000;
    // Seeded from the number of samples so far, the noise comes out the same on every run.
    Lcg noise(0x51A7u + uint32_t(samples_.size()));
    int32_t held = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t hz = uint32_t(int64_t(t.fromHz) + (int64_t(t.toHz) - int64_t(t.fromHz)) * i / n);
      // The phase is a 32-bit fraction of one cycle that wraps on overflow. At 1320 Hz each sample
      // adds 1320*2^32/22050, so it wraps 1320 times a second; its top bit gives the square wave.
      phase_ += uint32_t(uint64_t(hz) * 0x100000000ull / kSampleRate);
      int32_t v = 0;  // -32768 .. 32767 before the level
      switch (t.wave) {
        case Wave::kSquare: v = (phase_ & 0x80000000u) ? 32767 : -32767; break;
        case Wave::kTriangle: {
          const int32_t p = int32_t(phase_ >> 16);  // 0 .. 65535
          v = p < 32768 ? p * 2 - 32767 : (65535 - p) * 2 - 32767;
          break;
        }
        case Wave::kNoise:
          // Each noise value is held for four samples, which lowers the noise's pitch.
          if ((i & 3) == 0) held = int32_t(noise.Next()) * 2 - 32767;
          v = held;
          break;
      }
      // The fade runs linearly from full level at the first sample down to 1/n at the last.
      const int64_t fade = int64_t(n - i);
      samples_.push_back(int16_t(int64_t(v) * t.level / 32767 * fade / n));
    }
  }
  // Adds silence and leaves the phase where it was.
  void Rest(uint32_t ms) { samples_.resize(samples_.size() + kSampleRate * ms / 1000, 0); }

  std::string Wav() const {
    std::string s = "RIFF";
    const uint32_t data = uint32_t(samples_.size() * 2);
    // The RIFF size counts everything after this field: "WAVE", the 8+16-byte fmt chunk, and the
    // data chunk's header and samples.
    PutU32(s, 4 + (8 + 16) + (8 + data));
    s += "WAVEfmt ";
    PutU32(s, 16);
    PutU16(s, 1);  // PCM
    PutU16(s, 1);  // mono
    PutU32(s, kSampleRate);
    // Bytes per second, then a block align of 2 bytes for one 16-bit channel.
    PutU32(s, kSampleRate * 2);
    PutU16(s, 2);
    PutU16(s, 16);
    s += "data";
    PutU32(s, data);
    for (int16_t v : samples_) PutU16(s, uint16_t(v));
    return s;
  }

 private:
  uint32_t phase_ = 0;
  std::vector<int16_t> samples_;
};

inline std::string MakeEffect(std::initializer_list<ToneSpec> parts) {
  Synth s;
  for (const ToneSpec& t : parts) s.Add(t);
  return s.Wav();
}

// The effects by file name (under wave\).
struct NamedEffect {
  const char* file;
  std::string bytes;
};

inline std::vector<NamedEffect> Effects() {
  using W = Wave;
  return {
      {"Cursor.wav", MakeEffect({{W::kSquare, 1320, 1320, 35, 6000}})},
      {"Decide.wav", MakeEffect({{W::kSquare, 880, 880, 50, 7000}, {W::kSquare, 1760, 1760, 90, 7000}})},
      {"Cancel.wav", MakeEffect({{W::kSquare, 660, 330, 120, 7000}})},
      {"Buzzer.wav", MakeEffect({{W::kSquare, 110, 110, 180, 8000}})},
      {"Pause.wav", MakeEffect({{W::kTriangle, 988, 988, 60, 12000}, {W::kTriangle, 1319, 1319, 120, 12000}})},
      {"Jump.wav", MakeEffect({{W::kSquare, 300, 900, 150, 6000}})},
      {"Coin.wav", MakeEffect({{W::kSquare, 988, 988, 60, 6000}, {W::kSquare, 1319, 1319, 220, 6000}})},
      {"Hit.wav", MakeEffect({{W::kNoise, 0, 0, 120, 12000}})},
      {"Miss.wav", MakeEffect({{W::kTriangle, 880, 110, 600, 16000}})},
      {"Clear.wav", MakeEffect({{W::kTriangle, 523, 523, 120, 14000},
                                {W::kTriangle, 659, 659, 120, 14000},
                                {W::kTriangle, 784, 784, 120, 14000},
                                {W::kTriangle, 1047, 1047, 400, 14000}})},
      {"Extend.wav", MakeEffect({{W::kSquare, 784, 784, 80, 6000}, {W::kSquare, 1568, 1568, 200, 6000}})},
  };
}

}  // namespace demo
