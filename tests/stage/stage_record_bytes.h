// Stage files written byte by byte from the stage record's field table, at
// any data version: the version decides which fields, which integer-set and
// back-layer layouts and whether the end marker are present.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stage/palette_record_bytes.h"
#include "stage/record_writer.h"

namespace q4test {

// The version from which stage field k (1..98) is stored; 0 for always.
inline int32_t StageFieldSince(int k) {
  switch (k) {
    case 25: return 166;
    case 26: return 199;
    case 30: return 183;
    case 31: return 184;
    case 33: return 225;
    case 36: case 37: case 38: case 39: case 48: case 49: case 52: case 56:
    case 60: case 61: case 62: case 63: case 70: case 71:
      return 200;
    case 42: case 43: case 50: case 51: case 66: case 67: case 72: case 73:
      return 155;
    default: return 0;
  }
}

// Fields 21 and 88 to 92 are doubles, every other one an int32.
inline bool StageFieldIsDouble(int k) { return k == 21 || (k >= 88 && k <= 92); }

// The stage record's fields and string, starting at the defaults of a new
// stage with the stepping values of level 10 already derived.
struct StageBytes {
  std::string str;
  double f[99] = {};  // f[k] is field k; int32 fields hold whole numbers

  StageBytes() {
    const std::pair<int, double> defaults[] = {
        {13, 60}, {15, 200}, {16, 20}, {21, 0.4}, {22, 10}, {27, 1}, {30, 1}, {33, 1}, {34, 1}, {35, 1},
        {36, 16}, {37, 24}, {38, 16}, {39, 16}, {40, 16}, {41, 24}, {42, 16}, {43, 16}, {44, 12}, {45, 8},
        {46, 16}, {47, 16}, {48, 1}, {50, 1}, {60, 16}, {61, 24}, {62, 16}, {63, 16}, {64, 12}, {65, 24},
        {66, 12}, {67, 16}, {68, 30}, {69, 30}, {70, 1}, {72, 1}, {74, 28}, {75, 28}, {76, 16}, {77, 16},
        {78, 16}, {79, 16}, {80, 16}, {81, 16}, {82, 16}, {83, 16}, {84, 1},
        // level 10: ten updates a frame, speed limit 60
        {87, 10}, {88, 10}, {89, 100}, {90, 60}, {91, 0.4 / 100}, {92, 6}, {93, 80},
        {94, 1}, {95, 30}, {97, 30}};
    for (auto [k, v] : defaults) f[k] = v;
  }
};

// The number of stage fields a file of `version` stores.
inline int32_t StageFieldCount(int32_t version) {
  int32_t n = 0;
  for (int k = 1; k <= 98; ++k) n += version >= StageFieldSince(k) ? 1 : 0;
  return n;
}

inline std::string StageBody(int32_t version, const StageBytes& s) {
  RecordBody b;
  b.Str(s.str);
  for (int k = 1; k <= 98; ++k) {
    if (version < StageFieldSince(k)) continue;
    if (StageFieldIsDouble(k)) b.F64(s.f[k]);
    else b.I32(int32_t(s.f[k]));
  }
  return b.Bytes();
}

// An integer set: eight values, of which a file before 125 stores 1 and 5..8.
inline std::string IntSetBody(int32_t version, const std::vector<int32_t>& v) {
  RecordBody b;
  for (size_t i = 0; i < 8; ++i)
    if (version >= 125 || i == 0 || i >= 4) b.I32(v[i]);
  return b.Bytes();
}

struct BackLayerBytes {
  int32_t l1 = 1, l2 = 0, l3 = 16, l4 = 0;
  double l5 = 0.2, l6 = 0.1;
  int32_t l7 = 0, l8 = 0;
  std::string str;
  double l9 = 0, l10 = 0;
  // What files before 61 hold where l5 and l6 are, and files of 61 where l9
  // and l10 are.
  int32_t old1 = 0, old2 = 0;
};

inline std::string BackLayerBody(int32_t version, const BackLayerBytes& l) {
  RecordBody b;
  if (version >= 62) b.I32(l.l1);
  b.I32(l.l2).I32(l.l3).I32(l.l4);
  if (version >= 61) b.F64(l.l5).F64(l.l6).I32(l.l7).I32(l.l8);
  else b.I32(l.old1).I32(l.old2);
  b.Str(l.str);
  if (version >= 62) b.F64(l.l9).F64(l.l10);
  else if (version == 61) b.I32(l.old1).I32(l.old2);
  return b.Bytes();
}

inline std::string NameRecordBody(const std::string& text) {
  RecordBody b;
  b.Str(text);
  return b.Bytes();
}

// A placed element: its leading int32 (written as 0) and its body.
struct Placed {
  std::string body;
  int32_t lead = 0;
};

inline std::string PlacedList(const std::vector<Placed>& list) {
  RecordBytes w;
  w.I32(int32_t(list.size()));
  for (const Placed& p : list) w.I32(p.lead).Bytes(p.body);
  return w.str();
}

// A block without a picture, as validation leaves it: it never hits.
inline BlockBytes Pictureless() {
  BlockBytes b;
  b.b12 = 0;
  return b;
}

// Every part of a stage file. Without the lists set, the palette lists hold
// two default entries each (what validation leaves), nothing is placed, and
// there is one back layer as a new stage has it.
struct StageFileBytes {
  int32_t version = 833;
  StageBytes stage;
  std::vector<int32_t> flags = std::vector<int32_t>(5, 1);
  std::vector<std::vector<int32_t>> intSets = {
      {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 10, 10, 10, 10}};
  std::vector<std::string> paletteBlocks = {BlockBody(Pictureless()), BlockBody(Pictureless())};
  std::vector<std::string> paletteCharas;
  std::vector<std::string> paletteItems = {ItemBody({}), ItemBody({})};
  std::vector<Placed> placedBlocks, placedCharas, placedItems;
  std::vector<std::string> backLayers;
  std::vector<std::string> nameRecords;
  // The end marker (written from 173 on unless given otherwise).
  std::optional<uint32_t> marker;

  // The records of the defaults are written in the layouts of `v`.
  explicit StageFileBytes(int32_t v = 833) : version(v) {
    paletteCharas = {CharaBody(v, {}), CharaBody(v, {})};
    BackLayerBytes first;
    first.l1 = 0, first.l2 = 1, first.l3 = 0, first.l5 = 0, first.l6 = 0;
    backLayers = {BackLayerBody(v, first)};
  }

  std::string Bytes() const {
    RecordBytes w;
    w.I32(version).Bytes(StageBody(version, stage));
    w.I32(int32_t(flags.size()));
    for (int32_t v : flags) w.I32(v);
    for (const auto& set : intSets) w.Bytes(IntSetBody(version, set));
    w.Bytes(ListOf(paletteBlocks)).Bytes(ListOf(paletteCharas)).Bytes(ListOf(paletteItems));
    w.Bytes(PlacedList(placedBlocks)).Bytes(PlacedList(placedCharas)).Bytes(PlacedList(placedItems));
    w.Bytes(ListOf(backLayers)).Bytes(ListOf(nameRecords));
    if (marker) w.U32(*marker);
    else if (version >= 173) w.U32(123456789);
    return w.str();
  }
};

// A hero: a character with a graphic, controlled by the player.
inline CharaBytes HeroChara() {
  CharaBytes c;
  c.c13 = 1;
  c.c26 = 0;
  return c;
}

}  // namespace q4test
