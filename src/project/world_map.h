// The world map: a grid of map cells, each showing one tile type, and the
// nodes placed on cells, each listing the stages and other entries it leads
// to. The editor writes it to data\WorldMap.dat; the player reads it once at
// start-up into g_WorldMapData and never writes it.
//
// File (after the int32 data version): the record body (eight int32, the
// name and the text), then the tile types, the cells (uint32 each), the nodes
// (each its body, then its entries) and the default nodes, each list an int32
// count and its elements.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

constexpr const char* kWorldMapPath = "data\\WorldMap.dat";

// A tile type; a map cell holds an index into the tile types.
class cWorldTile : public cSaveData {
 public:
  int32_t m_nValue1 = 0;
  int32_t m_bBlocked = 0;  // the cursor may not move onto it unless a node stands there
  int32_t m_nChip = 0;     // chip n of the chip bitmap: column n mod 5, row n / 5
  std::string m_strName;
  std::string m_strText;

  cWorldTile() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
};

// One entry of a node. It applies while its conditions hold: the game switch
// m_nSwitch (when above 0), the variable m_nVar compared with m_nVarValue by
// m_nVarOp (when not 0) and the count m_nMinCount.
class cWorldNodeEntry : public cSaveData {
 public:
  int32_t m_nType = 0;  // 0: the entry names a stage
  int32_t m_nValue2 = 0;
  int32_t m_nValue3 = 0;
  int32_t m_nValue4 = 0;
  int32_t m_nValue5 = 0;
  int32_t m_nValue6 = 0;
  int32_t m_nSwitch = 0;
  int32_t m_nVar = 0;
  int32_t m_nVarValue = 0;
  int32_t m_nVarOp = 0;     // 0 =, 1 !=, 2 >=, 3 <=, 4 >, 5 <, 6 |v| divisible, 7 not divisible
  int32_t m_nMinCount = 0;  // from 209; older files give 0
  int32_t m_bKeyed = 0;     // from 758: the stage matches only with its keys
  int32_t m_nKeyA = 1;      // from 758
  int32_t m_nKeyB = 0;      // from 758
  std::string m_strText;
  std::string m_strStage;  // the stage file name

  cWorldNodeEntry() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
};

// A node placed on the map, with its entries (a new node has one default entry).
class cWorldNode : public cSaveData {
 public:
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  std::string m_strName;
  std::vector<cWorldNodeEntry> m_vEntry;

  cWorldNode() : m_vEntry(1) { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // The body, then the entries: the list is emptied and filled with as many
  // default entries as stored, each then loaded.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
};

class cWorldMapData : public cSaveData {
 public:
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nPitch = 0;        // cells per grid row: the smallest power of two not below the width
  int32_t m_nPitch_Shift = 0;  // log2 of m_nPitch
  int32_t m_nCursorX = 0;      // start cursor
  int32_t m_nCursorY = 0;
  int32_t m_nBackColor = 0;    // palette number of the background fill
  int32_t m_bBackPicture = 0;  // also draw the background picture
  std::string m_strName;
  std::string m_strText;
  std::vector<cWorldTile> m_vTile;
  std::vector<uint32_t> m_vCell;  // cell (x, y) is element (y << m_nPitch_Shift) + x
  std::vector<cWorldNode> m_vNode;
  std::vector<cWorldNode> m_vDefaultNode;

  cWorldMapData();
  void RegisterFields(int32_t version) override;
  // The file above; then, for a file older than 812, the ten tile types of
  // those versions; then Validate. A grid that does not fit its width,
  // height, pitch and shift marks the file damaged.
  void Load(cDataFile* file) override;
  // Validate, then the file above.
  void Save(cDataFile* file) override;

  void SetDefaults();
  // Keeps the cursor and the cells within the map and the tile types, and
  // removes the nodes that lie beyond its right or bottom edge.
  void Validate();
  // Makes the map w x h, keeping the cells both sizes share. 0, with nothing
  // changed, when a size is below 1 or the grid would be too large.
  int32_t SetSize(int32_t w, int32_t h);
  // The first node at (x, y), or null.
  cWorldNode* FindNode(int32_t x, int32_t y);
  cWorldNode* FindNodeRef(const int32_t* const& position);
  // 1 when an entry of type 0 of some node names the stage `name` (a stage
  // name ending in "."), with the same key when `keyed` is set.
  int32_t HasStageEntry(const std::string& name, int32_t keyed, int32_t keyA, int32_t keyB);

 private:
  bool CheckGrid(cDataFile* file);
};

extern cWorldMapData g_WorldMapData;  // defined with the other global objects (project/globals.cpp)

// The pitch shift of a map `width` cells wide: the number of halvings that
// take width - 1 to 0.
int32_t WorldMapShiftFor(int32_t width);

// Reads the world map into g_WorldMapData. The file is read into a fresh
// record: when it is missing, refused or damaged, false is returned and
// g_WorldMapData keeps what it held.
bool LoadWorldMapData(const char* path = kWorldMapPath);
