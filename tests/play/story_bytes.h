// Game-state files written byte by byte from the record's field table, at any
// data version: the version decides which of the 35 fields, which strings and
// which lists are present, and the layout of the per-stage entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stage/palette_record_bytes.h"
#include "stage/record_writer.h"

namespace q4test {

// The first version that stores field k (1..35); 0 for always.
inline int32_t StoryFieldSince(int k) {
  switch (k) {
    case 6: case 7: case 8: return 758;
    case 18: case 19: return 182;
    case 22: return 166;
    case 23: return 194;
    case 24: return 190;
    case 25: case 26: return 191;
    case 29: return 169;
    case 32: case 33: case 34: return 678;
    case 35: return 679;
    default: return 0;
  }
}

struct StoryEntryBytes {
  int32_t keyed = 0, keyA = 0, keyB = 0, best = 0;
  std::string name, key;
};

inline std::string StoryEntryBody(int32_t version, const StoryEntryBytes& e) {
  RecordBody b;
  if (version >= 759) b.I32(e.keyed).I32(e.keyA).I32(e.keyB);
  b.I32(e.best).Str(e.name);
  if (version >= 759) b.Str(e.key);
  return b.Bytes();
}

// A saved hero: five values, then a character definition's own record.
inline std::string StoryHeroBody(int32_t version, const int32_t (&values)[5], const CharaBytes& def = {}) {
  RecordBody b;
  for (int32_t v : values) b.I32(v);
  b.Then(CharaBody(version, def));
  return b.Bytes();
}

struct StoryBytes {
  int32_t f[36] = {};  // f[k] is field k
  std::string stage, key, name;
  uint16_t time[8] = {};
  std::vector<int32_t> carry = std::vector<int32_t>(25, 0);
  std::vector<std::string> heroes;  // bodies
  std::vector<std::string> entries;
  std::vector<std::pair<int32_t, int32_t>> challenges;
  std::vector<int32_t> stageFlags = std::vector<int32_t>(1000, 0);
  std::vector<int32_t> commonVars = std::vector<int32_t>(1001, 0);

  // A reset record: open challenges 1, no save slot, name "aaa", one blank
  // hero, stage flag 0 set.
  explicit StoryBytes(int32_t version = 833) {
    f[27] = 1;
    f[28] = -1;
    name = "aaa";
    const int32_t zero[5] = {};
    heroes = {StoryHeroBody(version, zero)};
    stageFlags[0] = 1;
  }

  // The record body (no version word).
  std::string Body(int32_t version) const {
    RecordBody b;
    for (int k = 1; k <= 35; ++k)
      if (version >= StoryFieldSince(k)) b.I32(f[k]);
    b.Str(stage);
    if (version >= 724) b.Str(key);
    b.Str(name);
    RecordBytes& w = b.Cont();
    for (uint16_t t : time) w.I16(int16_t(t));
    if (version >= 501) {
      w.I32(int32_t(carry.size()));
      for (int32_t v : carry) w.I32(v);
    }
    w.Bytes(ListOf(heroes)).Bytes(ListOf(entries));
    w.I32(int32_t(challenges.size()));
    for (auto [a, c] : challenges) w.I32(2).I32(a).I32(c).I32(0);
    w.I32(int32_t(stageFlags.size()));
    for (int32_t v : stageFlags) w.I32(v);
    w.I32(int32_t(commonVars.size()));
    for (int32_t v : commonVars) w.I32(v);
    return b.Bytes();
  }
  // A whole file: the version word and the body.
  std::string File(int32_t version) const {
    RecordBytes w;
    w.I32(version).Bytes(Body(version));
    return w.str();
  }
};

}  // namespace q4test
