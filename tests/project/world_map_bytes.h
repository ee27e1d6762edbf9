// WorldMap.dat written by hand from the file's tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "record_bytes.h"

namespace q4test {

// One tile type as stored: its three ints, then its two strings, each group written after its
// count.
struct TileBytes {
  int32_t value1 = 0, blocked = 0, chip = 0;
  std::string name, text;
};
// Fields marked with a version are written only for files of that version or later; keyed, keyA
// and keyB all follow the 758 threshold.
struct EntryBytes {
  int32_t type = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0, sw = 0, var = 0, varValue = 0, varOp = 0;
  int32_t minCount = 0;     // from 209
  int32_t keyed = 0;        // from 758
  int32_t keyA = 1, keyB = 0;
  std::string text, stage;
};
struct NodeBytes {
  int32_t x = 0, y = 0;
  std::string name;
  std::vector<EntryBytes> entries;
};
struct WorldMapBytes {
  // The defaults give a 20 x 15 map of pitch 32 (1 << shift 5); rows are a pitch apart, so cells
  // needs 32 * 15 = 480 entries.
  int32_t width = 20, height = 15, pitch = 32, shift = 5, cursorX = 9, cursorY = 7, backColor = 16, backPicture = 0;
  std::string name = "ワールド", text;
  std::vector<TileBytes> tiles;
  std::vector<uint32_t> cells = std::vector<uint32_t>(480, 0);
  std::vector<NodeBytes> nodes;
  std::vector<NodeBytes> defaultNodes = {NodeBytes{0, 0, "デフォルト", {EntryBytes{}}}};
};

inline void AddNode(RecordBytes& b, int32_t version, const NodeBytes& n) {
  // Each group is led by its count: two coordinates, then one name, then the entry count and the
  // entries.
  b.I32(2).I32(n.x).I32(n.y).I32(1).Str(n.name);
  b.U32(uint32_t(n.entries.size()));
  for (const EntryBytes& e : n.entries) {
    // An entry's int count by version: 10 before 209, 11 from 209, 14 from 758 (833 gives 10 + 1 +
    // 3).
    b.I32(10 + (version >= 209) + 3 * (version >= 758));
    b.I32(e.type).I32(e.v2).I32(e.v3).I32(e.v4).I32(e.v5).I32(e.v6).I32(e.sw).I32(e.var).I32(e.varValue).I32(e.varOp);
    if (version >= 209) b.I32(e.minCount);
    if (version >= 758) b.I32(e.keyed).I32(e.keyA).I32(e.keyB);
    b.I32(2).Str(e.text).Str(e.stage);
  }
}

// Lays out the version, the eight header ints, the two strings, then the tiles, cells, nodes and
// default nodes, each list after its unsigned size.
inline std::string WorldMapFile(int32_t version, const WorldMapBytes& m) {
  RecordBytes b;
  b.I32(version).I32(8);
  b.I32(m.width).I32(m.height).I32(m.pitch).I32(m.shift).I32(m.cursorX).I32(m.cursorY).I32(m.backColor);
  b.I32(m.backPicture).I32(2).Str(m.name).Str(m.text);
  b.U32(uint32_t(m.tiles.size()));
  for (const TileBytes& t : m.tiles) b.I32(3).I32(t.value1).I32(t.blocked).I32(t.chip).I32(2).Str(t.name).Str(t.text);
  b.U32(uint32_t(m.cells.size()));
  for (uint32_t c : m.cells) b.U32(c);
  b.U32(uint32_t(m.nodes.size()));
  for (const NodeBytes& n : m.nodes) AddNode(b, version, n);
  b.U32(uint32_t(m.defaultNodes.size()));
  for (const NodeBytes& n : m.defaultNodes) AddNode(b, version, n);
  return b.str();
}

}  // namespace q4test
