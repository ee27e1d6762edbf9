// Loads a WorldMap.dat from arbitrary bytes, then walks its grid as the
// world-map scene does, looks stages up, resizes it and saves it. Nothing may
// be read outside the bytes or the grid, and no count or size may lead to a
// huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/save_data.h"
#include "project/world_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cWorldMapData map;
  cDataFile* file = OpenDataBytesRead(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dat");
  if (!file) return 0;
  map.Load(file);
  if (!CloseDataFile(file)) return 0;

  // Every map cell is inside the grid and names a tile type (or 0).
  for (int32_t y = 0; y < map.m_nHeight; ++y)
    for (int32_t x = 0; x < map.m_nWidth; ++x) {
      const uint32_t tile = map.m_vCell.at(size_t((int64_t(y) << map.m_nPitch_Shift) + x));
      if (tile != 0 && tile >= map.m_vTile.size()) __builtin_trap();
    }
  for (const cWorldNode& node : map.m_vNode) {
    map.FindNode(node.m_nX, node.m_nY);
    for (const cWorldNodeEntry& entry : node.m_vEntry) map.HasStageEntry(entry.m_strStage, 0, 1, 0);
  }
  map.HasStageEntry("Stage.", 1, 1, 0);
  map.SetSize(map.m_nWidth + 1, map.m_nHeight);

  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (out) {
    map.Save(out);
    delete out;
  }
  return 0;
}
