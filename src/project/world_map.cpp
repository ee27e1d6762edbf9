/*
 * Loads, checks and saves a world map: a grid of cells naming tile types, stored row by row with a
 * power-of-two pitch at least the width, plus nodes at grid positions that each hold a list of
 * entries. Load reads the record body, then the tile, cell, node and default-node lists, rebuilds
 * the fixed tile types of files before 812, checks the grid geometry against the cell count, and
 * only then runs Validate. Entries get numbers built from their node and position, convertible
 * both ways. LoadWorldMapData reads into a fresh map and replaces g_WorldMapData only when that
 * succeeds.
 */
#include "project/world_map.h"

#include <cstring>

#include "common/log.h"
#include "common/util.h"
#include "project/system_data_lists.h"

namespace {

// A node body also holds its entry count.
constexpr size_t kMinNodeBytes = kMinBodyBytes + 4;
// The largest grid SetSize makes (64 MB of cells); the editor's maps are far smaller.
constexpr int64_t kMaxWorldCells = int64_t(1) << 24;

}  // namespace

// The number of bits needed to hold width - 1, so 1 << shift is the smallest power of two not
// below the width: width 20 gives n = 19, 9, 4, 2, 1, shift 5, pitch 32; width 1 gives shift 0 and
// pitch 1.
int32_t WorldMapShiftFor(int32_t width) {
  int32_t shift = 0;
  for (int32_t n = width - 1; n > 0; n /= 2) ++shift;
  return shift;
}

// ---- tiles, entries, nodes ----

void cWorldTile::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nValue1);
  PushInt32Field(this, &m_bBlocked);
  PushInt32Field(this, &m_nChip);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strText);
}

void cWorldNodeEntry::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nType);
  PushInt32Field(this, &m_nValue2);
  PushInt32Field(this, &m_nValue3);
  PushInt32Field(this, &m_nValue4);
  PushInt32Field(this, &m_nValue5);
  PushInt32Field(this, &m_nValue6);
  PushInt32Field(this, &m_nSwitch);
  PushInt32Field(this, &m_nVar);
  PushInt32Field(this, &m_nVarValue);
  PushInt32Field(this, &m_nVarOp);
  // Stored only from version 209; the keyed-entry fields below only from 758.
  if (version >= 209) PushInt32Field(this, &m_nMinCount);
  if (version >= 758) {
    PushInt32Field(this, &m_bKeyed);
    PushInt32Field(this, &m_nKeyA);
    PushInt32Field(this, &m_nKeyB);
  }
  PushStringField(this, &m_strText);
  PushStringField(this, &m_strStage);
}

void cWorldNodeEntry::Load(cDataFile* file) {
  cSaveData::Load(file);
  // An older file does not store the field, so it is set to 0 instead of keeping the value held
  // before the load.
  if (file->Version() < 209) m_nMinCount = 0;
}

void cWorldNode::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nX);
  PushInt32Field(this, &m_nY);
  PushStringField(this, &m_strName);
}

void cWorldNode::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Cleared first so that a damaged file leaves the node with no entries rather than the ones it
  // held before.
  m_vEntry.clear();
  if (!file->Damaged()) LoadRecordVector(m_vEntry, file, kMinBodyBytes, "entry count");
}

void cWorldNode::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveRecordVector(m_vEntry, file);
}

// ---- the map ----

cWorldMapData::cWorldMapData() {
  Register(g_DataVersion);
  // Defaults: a 20 x 15 map with its cursor at (9, 7) and one default node.
  SetDefaults();
}

void cWorldMapData::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nWidth);
  PushInt32Field(this, &m_nHeight);
  PushInt32Field(this, &m_nPitch);
  PushInt32Field(this, &m_nPitch_Shift);
  PushInt32Field(this, &m_nCursorX);
  PushInt32Field(this, &m_nCursorY);
  PushInt32Field(this, &m_nBackColor);
  PushInt32Field(this, &m_bBackPicture);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strText);
}

void cWorldMapData::SetDefaults() {
  Clear();
  m_strName = "ワールド";
  m_nCursorX = 9;
  m_nCursorY = 7;
  m_nBackColor = 16;
  m_bBackPicture = 0;
  // Emptied before SetSize so that nothing of the old grid is copied into the new one.
  m_vCell.clear();
  // Width 20 gives shift 5 and pitch 32, so the grid holds 15 * 32 = 480 cells.
  SetSize(20, 15);
  m_vNode.clear();
  m_vDefaultNode.assign(1, cWorldNode());
  m_vDefaultNode[0].m_strName = "デフォルト";
}

void cWorldMapData::Load(cDataFile* file) {
  cSaveData::Load(file);
  m_vTile.clear();
  // Each list is read only while the file is still undamaged; the node lists need room for the
  // entry count as well.
  if (!file->Damaged()) LoadRecordVector(m_vTile, file, kMinBodyBytes, "tile count");
  if (!file->Damaged()) LoadValueVector(m_vCell, file, "cell count");
  m_vNode.clear();
  if (!file->Damaged()) LoadRecordVector(m_vNode, file, kMinNodeBytes, "node count");
  m_vDefaultNode.clear();
  if (!file->Damaged()) LoadRecordVector(m_vDefaultNode, file, kMinNodeBytes, "default node count");
  if (file->Version() < 812) {
    // Before 812 the tile types were fixed: five blocked, five open.
    const size_t stored = m_vTile.size();
    // Exactly ten tiles: stored ones keep m_nValue1, added ones get 0; chip = index, and the first
    // five are blocked.
    m_vTile.resize(10);
    for (int32_t i = 0; i < 10; ++i) {
      cWorldTile& tile = m_vTile[size_t(i)];
      if (size_t(i) >= stored) tile.m_nValue1 = 0;
      tile.m_nChip = i;
      tile.m_bBlocked = i < 5 ? 1 : 0;
      tile.m_strName = i < 5 ? "移動不可" : "移動可";
      tile.m_strText.clear();
    }
  }
  // The grid's geometry comes from the file and every cell index is built
  // from it: it must be the one SetSize makes before anything walks the grid.
  if (file->Damaged() || !CheckGrid(file)) return;
  // Reached only with a grid whose geometry has passed CheckGrid.
  Validate();
}

// Three checks in order: a positive size, the pitch and shift that SetSize would make for the
// width, and enough cells for height times pitch. Width 20 needs shift 5 and pitch 32; height 15
// then needs at least 480 cells, and more are allowed. A failure marks the file damaged with the
// reason and returns false.
bool cWorldMapData::CheckGrid(cDataFile* file) {
  std::string reason;
  if (m_nWidth < 1 || m_nHeight < 1) {
    Format(reason, "map size %d x %d", m_nWidth, m_nHeight);
  } else if (m_nPitch_Shift != WorldMapShiftFor(m_nWidth) || int64_t(m_nPitch) != (int64_t(1) << m_nPitch_Shift)) {
    Format(reason, "pitch %d, shift %d for width %d", m_nPitch, m_nPitch_Shift, m_nWidth);
  } else if (int64_t(m_nHeight) * m_nPitch > int64_t(m_vCell.size())) {
    Format(reason, "%d cells for %d rows of %d", int32_t(m_vCell.size()), m_nHeight, m_nPitch);
  } else {
    return true;
  }
  file->MarkDamaged(reason.c_str());
  return false;
}

void cWorldMapData::Save(cDataFile* file) {
  // Validate runs first, so the file holds the clamped cursor, in-range cells and only nodes on
  // the map.
  Validate();
  cSaveData::Save(file);
  SaveRecordVector(m_vTile, file);
  SaveValueVector(m_vCell, file);
  SaveRecordVector(m_vNode, file);
  SaveRecordVector(m_vDefaultNode, file);
}

void cWorldMapData::Validate() {
  if (m_nCursorX >= m_nWidth) m_nCursorX = m_nWidth - 1;
  if (m_nCursorY >= m_nHeight) m_nCursorY = m_nHeight - 1;
  const uint32_t tiles = uint32_t(m_vTile.size());
  // Keeps the row shifts within range for the 64-bit index arithmetic.
  if (m_nPitch_Shift >= 0 && m_nPitch_Shift < 31) {
    // Only the cells the grid holds: a record whose size was set by hand
    // may have fewer.
    for (int64_t y = 0; y < m_nHeight && (y << m_nPitch_Shift) < int64_t(m_vCell.size()); ++y) {
      for (int64_t x = 0; x < m_nWidth; ++x) {
        const uint64_t cell = uint64_t((y << m_nPitch_Shift) + x);
        if (cell >= m_vCell.size()) break;
        // A cell naming a tile past the end of the tile list becomes tile 0.
        if (m_vCell[cell] >= tiles) m_vCell[cell] = 0;
      }
    }
  }
  // Drops every node whose position lies at or beyond the width or height.
  std::erase_if(m_vNode, [this](const cWorldNode& n) { return !(n.m_nX < m_nWidth && n.m_nY < m_nHeight); });
}

// Returns 1 and rebuilds the grid with all cells 0, then copies the overlap of the old grid at the
// same (x, y). Returns 0 without changing anything for a zero or negative size, or when height
// times pitch exceeds kMaxWorldCells. Going from 20 x 15 to 30 x 10 keeps shift 5 and copies rows
// 0 to 9, columns 0 to 19.
int32_t cWorldMapData::SetSize(int32_t w, int32_t h) {
  if (w == 0 || h == 0) {
    DebugBoxF("SetSize()で 0 を指定しました！");
    return 0;
  }
  const int32_t shift = w > 0 ? WorldMapShiftFor(w) : 0;
  if (w < 0 || h < 0 || (int64_t(h) << shift) > kMaxWorldCells) {
    DebugBoxF("SetSize( %d , %d ) : the map would not fit", w, h);
    return 0;
  }
  std::vector<uint32_t> before;
  // The old geometry is kept so that the copy below addresses the old cells with the old pitch.
  const int32_t beforeWidth = m_nWidth, beforeHeight = m_nHeight, beforeShift = m_nPitch_Shift;
  if (!m_vCell.empty()) {
    DebugBoxF("nBeforeWidth = %d,nBeforePitch = %d,nBeforePitch_Shift = %d", m_nWidth, m_nPitch, m_nPitch_Shift);
    before.swap(m_vCell);
  }
  m_nWidth = w;
  m_nHeight = h;
  m_nPitch_Shift = shift;
  m_nPitch = 1 << shift;
  m_vCell.assign(size_t(h) << shift, 0);
  if (!before.empty() && beforeShift >= 0 && beforeShift < 31) {
    for (int64_t y = 0; y < std::min(beforeHeight, h); ++y) {
      for (int64_t x = 0; x < std::min(beforeWidth, w); ++x) {
        const uint64_t from = uint64_t((y << beforeShift) + x);
        // An old cell list shorter than its geometry gives 0 for the missing cells.
        if (from < before.size()) m_vCell[size_t((y << shift) + x)] = before[from];
      }
    }
  }
  return 1;
}

// The first node at the position, or null when there is none.
cWorldNode* cWorldMapData::FindNode(int32_t x, int32_t y) {
  for (cWorldNode& node : m_vNode)
    if (node.m_nX == x && node.m_nY == y) return &node;
  return nullptr;
}

cWorldNode* cWorldMapData::FindNodeRef(const int32_t* const& position) {
  return FindNode(position[0], position[1]);
}

namespace {
// Entry number = (node index << 16) + entry index + 1, with 0 meaning none: node 2, entry 3 gives
// 131076. The node limit of 32768 keeps numbers positive in int32.
constexpr int32_t kEntryBits = 16;  // entries of a node below 65536, nodes below 32768
constexpr size_t kEntryLimit = size_t(1) << kEntryBits;
}  // namespace

// Found by address, so the pointer must point into the current storage of m_vNode; any other
// pointer or null gives 0.
int32_t cWorldMapData::EntryNumber(const cWorldNodeEntry* entry) const {
  if (!entry) return 0;
  for (size_t n = 0; n < m_vNode.size() && n < kEntryLimit / 2; ++n) {
    const std::vector<cWorldNodeEntry>& entries = m_vNode[n].m_vEntry;
    for (size_t e = 0; e < entries.size() && e + 1 < kEntryLimit; ++e)
      if (&entries[e] == entry) return int32_t((n << kEntryBits) + e + 1);
  }
  return 0;
}

const cWorldNodeEntry* cWorldMapData::EntryOfNumber(int32_t number) const {
  if (number <= 0) return nullptr;
  // The reverse split: 131076 - 1 = 131075 gives n = 2 and e = 3.
  const size_t n = size_t(number - 1) >> kEntryBits, e = size_t(number - 1) & (kEntryLimit - 1);
  if (n >= m_vNode.size() || e >= m_vNode[n].m_vEntry.size()) return nullptr;
  return &m_vNode[n].m_vEntry[e];
}

// Returns 1 for a type-0 entry whose stage name equals `name`. An unkeyed query matches only
// unkeyed entries; a keyed one matches only keyed entries with both keys equal. "stage03-1.dat"
// becomes "stage03.", and "intro" becomes "intro.".
int32_t cWorldMapData::HasStageEntry(const std::string& name, int32_t keyed, int32_t keyA, int32_t keyB) {
  for (const cWorldNode& node : m_vNode) {
    for (const cWorldNodeEntry& entry : node.m_vEntry) {
      if (entry.m_nType != 0) continue;
      // The stage name of the entry's file: without its extension, cut after
      // its last "-1" with a "." in place of the "-", else with "." appended.
      std::string stage = entry.m_strStage;
      RemoveExtensionStr(stage);
      const size_t part = stage.rfind("-1");
      if (part != std::string::npos) {
        stage.resize(part + 1);
        stage[part] = '.';
      } else {
        stage += '.';
      }
      if (stage != name) continue;
      if (!keyed) {
        if (!entry.m_bKeyed) return 1;
      } else if (entry.m_bKeyed && entry.m_nKeyA == keyA && entry.m_nKeyB == keyB) {
        return 1;
      }
    }
  }
  return 0;
}

// Reads into a fresh map, so a failed load leaves g_WorldMapData as it was.
bool LoadWorldMapData(const char* path) {
  cWorldMapData loaded;
  if (!loaded.LoadFile(path)) return false;
  g_WorldMapData = loaded;
  return true;
}
