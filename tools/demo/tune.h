// The demo project's music: a short two-voice loop written as a standard MIDI
// file of format 0 (one track, 96 ticks a quarter note).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace demo {

struct MidiEvent {
  uint32_t tick;
  int order;  // at the same tick: note-offs (0) before set-up (1) before note-ons (2)
  std::string bytes;
};

inline void PutVarLen(std::string& s, uint32_t v) {
  uint8_t buf[4];
  int n = 0;
  do {
    buf[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v && n < 4);
  while (n > 1) PutU8(s, buf[--n] | 0x80);
  PutU8(s, buf[0]);
}

// `transpose` shifts every note by semitones and `tempo` is microseconds a
// quarter note, so that the scenes' tunes differ.
inline std::string MakeTune(int transpose, uint32_t tempo) {
  constexpr uint32_t kQuarter = 96;
  std::vector<MidiEvent> events;
  auto setup = [&](std::string b) { events.push_back({0, 1, std::move(b)}); };
  std::string t = "\xFF\x51\x03";
  t += char(tempo >> 16), t += char(tempo >> 8), t += char(tempo);
  setup(t);
  setup(std::string("\xC0\x50", 2));  // channel 1: square lead
  setup(std::string("\xC1\x21", 2));  // channel 2: finger bass
  setup(std::string("\xB0\x07\x64", 3));
  setup(std::string("\xB1\x07\x5A", 3));
  auto note = [&](int channel, uint32_t at, uint32_t length, int key, int velocity) {
    const char k = char(std::clamp(key + transpose, 0, 127));
    events.push_back({at, 2, std::string{char(0x90 | channel), k, char(velocity)}});
    events.push_back({at + length, 0, std::string{char(0x80 | channel), k, char(64)}});
  };
  // Melody in eighth notes (0: rest), four bars.
  static const int kMelody[32] = {72, 76, 79, 76, 72, 0, 74, 76, 77, 76, 74, 72, 71, 0, 67, 0,
                                  72, 76, 79, 84, 83, 79, 76, 74, 72, 74, 71, 67, 72, 0, 0, 0};
  for (uint32_t i = 0; i < 32; ++i)
    if (kMelody[i]) note(0, i * kQuarter / 2, kQuarter / 2 - 8, kMelody[i], 96);
  static const int kBass[8] = {48, 43, 41, 43, 48, 45, 43, 48};
  for (uint32_t i = 0; i < 16; ++i) note(1, i * kQuarter, kQuarter - 12, kBass[i / 2], 80);
  events.push_back({32 * kQuarter / 2, 3, std::string("\xFF\x2F\x00", 3)});
  std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  std::string track;
  uint32_t now = 0;
  for (const MidiEvent& e : events) {
    PutVarLen(track, e.tick - now);
    now = e.tick;
    track += e.bytes;
  }
  std::string s = "MThd";
  PutBE32(s, 6);
  PutBE16(s, 0);
  PutBE16(s, 1);
  PutBE16(s, kQuarter);
  s += "MTrk";
  PutBE32(s, uint32_t(track.size()));
  return s + track;
}

}  // namespace demo
