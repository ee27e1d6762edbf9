#include "project/world_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "global_guard.h"
#include "message_boxes.h"
#include "platform/msgbox.h"
#include "project/world_map_bytes.h"

namespace {

using q4test::EntryBytes;
using q4test::NodeBytes;
using q4test::TileBytes;
using q4test::WorldMapBytes;
using q4test::WorldMapFile;

// A working folder with data\ and the log open; g_WorldMapData at its
// defaults before and after.
struct MapFolder {
  q4test::RecordTestEnv env;
  q4test::SavedGlobals keep;
  MapFolder() {
    keep.Keep(g_WorldMapData);
    std::filesystem::create_directory("data");
    g_WorldMapData.SetDefaults();
  }
  void Write(const std::string& bytes) { q4test::WriteFile("data/WorldMap.dat", bytes); }
  std::string Read() { return q4test::ReadFile("data/WorldMap.dat"); }
};

void ExpectEntry(const cWorldNodeEntry& g, const EntryBytes& w) {
  EXPECT_EQ(std::vector<int32_t>({g.m_nType, g.m_nValue2, g.m_nValue3, g.m_nValue4, g.m_nValue5, g.m_nValue6,
                                  g.m_nSwitch, g.m_nVar, g.m_nVarValue, g.m_nVarOp, g.m_nMinCount, g.m_bKeyed,
                                  g.m_nKeyA, g.m_nKeyB}),
            std::vector<int32_t>({w.type, w.v2, w.v3, w.v4, w.v5, w.v6, w.sw, w.var, w.varValue, w.varOp,
                                  w.minCount, w.keyed, w.keyA, w.keyB}));
  EXPECT_EQ(g.m_strText, w.text);
  EXPECT_EQ(g.m_strStage, w.stage);
}

void ExpectNodes(const std::vector<cWorldNode>& got, const std::vector<NodeBytes>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].m_nX, want[i].x);
    EXPECT_EQ(got[i].m_nY, want[i].y);
    EXPECT_EQ(got[i].m_strName, want[i].name);
    ASSERT_EQ(got[i].m_vEntry.size(), want[i].entries.size());
    for (size_t e = 0; e < want[i].entries.size(); ++e) ExpectEntry(got[i].m_vEntry[e], want[i].entries[e]);
  }
}

// A small map: 3 x 2 (pitch 4), three tile types, two nodes.
WorldMapBytes SmallMap() {
  WorldMapBytes m;
  m.width = 3;
  m.height = 2;
  m.pitch = 4;
  m.shift = 2;
  m.cursorX = 1;
  m.cursorY = 1;
  m.backColor = 200;
  m.backPicture = 1;
  m.name = "島";
  m.text = "WorldBack.bmp";
  m.tiles = {{5, 1, 0, "海", "t0"}, {6, 0, 7, "草原", ""}, {7, 0, 12, "道", "t2"}};
  m.cells = {0, 1, 2, 0, 2, 2, 1, 0};
  EntryBytes a{0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 1, 3, 4, "一面", "Stage-1.stg4"};
  EntryBytes b{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, "", ""};
  m.nodes = {{0, 1, "始まり", {a, b}}, {2, 0, "", {}}};
  m.defaultNodes = {{0, 0, "デフォルト", {EntryBytes{}}}};
  return m;
}

// ---- the file ----

// The defaults are written as the tables give them; a file loads back to
// the values it holds and saves back to the same bytes.
TEST(project_WorldMap, FileBothWays) {
  MapFolder folder;
  cWorldMapData map;
  ASSERT_TRUE(map.SaveFile("data\\WorldMap.dat"));
  EXPECT_EQ(folder.Read(), WorldMapFile(833, WorldMapBytes{}));
  EXPECT_EQ(folder.Read().size(), 2104u);

  const WorldMapBytes m = SmallMap();
  const std::string file = WorldMapFile(833, m);
  folder.Write(file);
  ASSERT_TRUE(LoadWorldMapData());
  const cWorldMapData& g = g_WorldMapData;
  EXPECT_EQ(std::vector<int32_t>({g.m_nWidth, g.m_nHeight, g.m_nPitch, g.m_nPitch_Shift, g.m_nCursorX, g.m_nCursorY,
                                  g.m_nBackColor, g.m_bBackPicture}),
            std::vector<int32_t>({3, 2, 4, 2, 1, 1, 200, 1}));
  EXPECT_EQ(g.m_strName, "島");
  EXPECT_EQ(g.m_strText, "WorldBack.bmp");
  ASSERT_EQ(g.m_vTile.size(), 3u);
  EXPECT_EQ(g.m_vTile[1].m_nValue1, 6);
  EXPECT_EQ(g.m_vTile[2].m_nChip, 12);
  EXPECT_EQ(g.m_vTile[0].m_bBlocked, 1);
  EXPECT_EQ(g.m_vTile[1].m_strName, "草原");
  EXPECT_EQ(g.m_vTile[2].m_strText, "t2");
  EXPECT_EQ(g.m_vCell, m.cells);
  ExpectNodes(g.m_vNode, m.nodes);
  ExpectNodes(g.m_vDefaultNode, m.defaultNodes);

  ASSERT_TRUE(g_WorldMapData.SaveFile("data\\WorldMap.dat"));
  EXPECT_EQ(folder.Read(), file);
}

// Entries of files before 209 have no minimum count, before 758 no keys;
// before 812 the tile types were the fixed ten, whatever the file held.
TEST(project_WorldMap, OlderVersions) {
  struct Case {
    int32_t version;
    bool tenTiles;
  };
  for (const Case c : {Case{100, true}, Case{208, true}, Case{209, true}, Case{757, true}, Case{758, true},
                       Case{811, true}, Case{812, false}}) {
    SCOPED_TRACE(c.version);
    MapFolder folder;
    WorldMapBytes m = SmallMap();
    for (NodeBytes& n : m.nodes)
      for (EntryBytes& e : n.entries) {
        if (c.version < 209) e.minCount = 0;
        if (c.version < 758) e.keyed = 0, e.keyA = 1, e.keyB = 0;
      }
    folder.Write(WorldMapFile(c.version, m));
    ASSERT_TRUE(LoadWorldMapData());
    ExpectNodes(g_WorldMapData.m_vNode, m.nodes);
    const std::vector<cWorldTile>& tiles = g_WorldMapData.m_vTile;
    if (!c.tenTiles) {
      EXPECT_EQ(tiles.size(), 3u);
      continue;
    }
    ASSERT_EQ(tiles.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(tiles[size_t(i)].m_nChip, i);
      EXPECT_EQ(tiles[size_t(i)].m_bBlocked, i < 5 ? 1 : 0);
      EXPECT_EQ(tiles[size_t(i)].m_strName, i < 5 ? "移動不可" : "移動可");
      EXPECT_EQ(tiles[size_t(i)].m_strText, "");
      EXPECT_EQ(tiles[size_t(i)].m_nValue1, i < 3 ? 5 + i : 0);  // kept for the stored ones
    }
    // The grid keeps its indices.
    EXPECT_EQ(g_WorldMapData.m_vCell, m.cells);
  }
}

// The file's geometry builds every cell index: a grid that SetSize would not
// make is refused, and the map loaded before stays.
TEST(project_WorldMap, DamagedFilesAreRefused) {
  MapFolder folder;
  folder.Write(WorldMapFile(833, SmallMap()));
  ASSERT_TRUE(LoadWorldMapData());
  const std::string good = WorldMapFile(833, SmallMap());

  auto change = [](auto f) {
    WorldMapBytes m = SmallMap();
    f(m);
    return WorldMapFile(833, m);
  };
  auto withInt = [&](size_t at, int32_t value) {
    std::string b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // Where the tile count is: after the version, the body, the name and the text.
  const size_t tileCount = 4 + 4 + 32 + 4 + 4 + std::strlen("島") + 1 + 4 + std::strlen("WorldBack.bmp") + 1;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"shift 40", change([](WorldMapBytes& m) { m.shift = 40; })},
      {"negative shift", change([](WorldMapBytes& m) { m.shift = -1; })},
      {"pitch not 1 << shift", change([](WorldMapBytes& m) { m.pitch = 8; })},
      {"shift too small for the width", change([](WorldMapBytes& m) { m.width = 5; })},
      {"too few cells", change([](WorldMapBytes& m) { m.cells.resize(7); })},
      {"zero height", change([](WorldMapBytes& m) { m.height = 0; })},
      {"negative width", change([](WorldMapBytes& m) { m.width = -3; })},
      {"huge height", change([](WorldMapBytes& m) { m.height = 0x40000000; })},
      {"huge height, cut short", [&] {
         const std::string b = change([](WorldMapBytes& m) { m.height = 0x7A000002; });
         return b.substr(0, b.size() - 5);
       }()},
      {"huge tile count", withInt(tileCount, 0x7FFFFFFF)},
      {"cut short", good.substr(0, good.size() - 3)},
      {"newer", withInt(0, 834)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write(c.bytes);
    EXPECT_FALSE(LoadWorldMapData());
    EXPECT_EQ(g_WorldMapData.m_nWidth, 3);
    EXPECT_EQ(g_WorldMapData.m_vCell, SmallMap().cells);
    EXPECT_EQ(g_WorldMapData.m_vNode.size(), 2u);
  }
  // More cells than the grid needs are kept as stored.
  folder.Write(change([](WorldMapBytes& m) { m.cells.push_back(1); }));
  ASSERT_TRUE(LoadWorldMapData());
  EXPECT_EQ(g_WorldMapData.m_vCell.size(), 9u);
}

// ---- validation, size, look-ups ----

// Tracing is on, as it is in these tests: each resize of a map that has
// cells says the size it had in a debug box (a new map's is 20 wide).
const std::string kNewMapResized = "エラー: nBeforeWidth = 20,nBeforePitch = 32,nBeforePitch_Shift = 5";

TEST(project_WorldMap, Validate) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  cWorldMapData map;
  ASSERT_EQ(map.SetSize(5, 15), 1);
  EXPECT_EQ(boxes.Take(), std::vector<std::string>{kNewMapResized});
  map.m_vTile.resize(3);
  map.m_nCursorX = 7;
  map.m_nCursorY = 15;
  map.m_vCell[(2 << map.m_nPitch_Shift) + 4] = 3;  // no such tile type
  map.m_vCell[(2 << map.m_nPitch_Shift) + 3] = 2;
  map.m_vCell[(2 << map.m_nPitch_Shift) + 5] = 9;  // beyond the width: not a map cell
  const std::pair<int32_t, int32_t> nodes[] = {{5, 3}, {4, 14}, {6, 0}, {-1, 0}, {0, 15}, {2, 2}};
  for (auto [x, y] : nodes) {
    map.m_vNode.emplace_back();
    map.m_vNode.back().m_nX = x;
    map.m_vNode.back().m_nY = y;
  }
  map.Validate();
  EXPECT_EQ(map.m_nCursorX, 4);
  EXPECT_EQ(map.m_nCursorY, 14);
  EXPECT_EQ(map.m_vCell[(2 << map.m_nPitch_Shift) + 4], 0u);
  EXPECT_EQ(map.m_vCell[(2 << map.m_nPitch_Shift) + 3], 2u);
  EXPECT_EQ(map.m_vCell[(2 << map.m_nPitch_Shift) + 5], 9u);
  std::vector<std::pair<int32_t, int32_t>> kept;
  for (const cWorldNode& n : map.m_vNode) kept.emplace_back(n.m_nX, n.m_nY);
  EXPECT_EQ(kept, (std::vector<std::pair<int32_t, int32_t>>{{4, 14}, {-1, 0}, {2, 2}}));

  map.m_nCursorX = -1;
  map.Validate();
  EXPECT_EQ(map.m_nCursorX, -1);
}

TEST(project_WorldMap, SetSize) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  struct Shift {
    int32_t width, shift, pitch;
  };
  for (const Shift s : {Shift{1, 0, 1}, Shift{2, 1, 2}, Shift{16, 4, 16}, Shift{17, 5, 32}, Shift{20, 5, 32}}) {
    cWorldMapData map;
    ASSERT_EQ(map.SetSize(s.width, 3), 1);
    EXPECT_EQ(map.m_nPitch_Shift, s.shift) << s.width;
    EXPECT_EQ(map.m_nPitch, s.pitch) << s.width;
    EXPECT_EQ(map.m_vCell.size(), size_t(3 * s.pitch)) << s.width;
  }
  EXPECT_EQ(boxes.Take(), std::vector<std::string>(5, kNewMapResized));

  // 10 x 5 (pitch 16) grown to 20 x 15: the old block at the top left.
  cWorldMapData map;
  ASSERT_EQ(map.SetSize(10, 5), 1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 16; ++x) map.m_vCell[size_t((y << 4) + x)] = uint32_t(100 * y + x + 1);
  ASSERT_EQ(map.SetSize(20, 15), 1);
  ASSERT_EQ(map.m_vCell.size(), 480u);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(map.m_vCell[size_t((y << 5) + x)], (x < 10 && y < 5) ? uint32_t(100 * y + x + 1) : 0u) << x << "," << y;
  EXPECT_EQ(boxes.Take(),
            (std::vector<std::string>{kNewMapResized, "エラー: nBeforeWidth = 10,nBeforePitch = 16,nBeforePitch_Shift = 4"}));

  // Shrunk to 8 x 8: only x, y < 8 stay.
  ASSERT_EQ(map.SetSize(8, 8), 1);
  ASSERT_EQ(map.m_vCell.size(), 64u);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      ASSERT_EQ(map.m_vCell[size_t((y << 3) + x)], (y < 5) ? uint32_t(100 * y + x + 1) : 0u) << x << "," << y;
  EXPECT_EQ(boxes.Take(), std::vector<std::string>{kNewMapResized});  // from 20 x 15

  // A zero, negative or overlarge size changes nothing, and is reported in
  // the debug box.
  const std::vector<uint32_t> before = map.m_vCell;
  const std::string zero = "エラー: SetSize()で 0 を指定しました！";
  struct Refused {
    int32_t w, h;
    std::string box;
  } const refused[] = {
      {0, 3, zero},
      {0, 15, zero},
      {20, 0, zero},
      {-4, 4, "エラー: SetSize( -4 , 4 ) : the map would not fit"},
      {4, -4, "エラー: SetSize( 4 , -4 ) : the map would not fit"},
      {0x40000001, 1, "エラー: SetSize( 1073741825 , 1 ) : the map would not fit"},
      {1 << 20, 1 << 20, "エラー: SetSize( 1048576 , 1048576 ) : the map would not fit"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
    EXPECT_EQ(map.SetSize(r.w, r.h), 0);
    EXPECT_EQ(map.m_nWidth, 8);
    EXPECT_EQ(map.m_nPitch, 8);
    EXPECT_EQ(map.m_vCell, before);
    EXPECT_EQ(boxes.Take(), std::vector<std::string>{r.box});
  }
}

TEST(project_WorldMap, FindNode) {
  cWorldMapData map;
  map.m_vNode.resize(3);
  map.m_vNode[0].m_nX = 1, map.m_vNode[0].m_nY = 2;
  map.m_vNode[1].m_nX = 3, map.m_vNode[1].m_nY = 4;
  map.m_vNode[2].m_nX = 3, map.m_vNode[2].m_nY = 4;
  EXPECT_EQ(map.FindNode(3, 4), &map.m_vNode[1]);
  EXPECT_EQ(map.FindNode(2, 1), nullptr);
  const int32_t cursor[2] = {1, 2};
  const int32_t* position = cursor;
  EXPECT_EQ(map.FindNodeRef(position), &map.m_vNode[0]);
}

TEST(project_WorldMap, HasStageEntry) {
  cWorldMapData map;
  map.m_vNode.resize(2);
  auto entry = [](int32_t type, const char* stage, int32_t keyed = 0, int32_t a = 1, int32_t b = 0) {
    cWorldNodeEntry e;
    e.m_nType = type;
    e.m_strStage = stage;
    e.m_bKeyed = keyed;
    e.m_nKeyA = a;
    e.m_nKeyB = b;
    return e;
  };
  map.m_vNode[0].m_vEntry = {entry(0, "Stage-1.stg4"), entry(1, "Other.stg4"), entry(0, "A-2.stg4")};
  map.m_vNode[1].m_vEntry = {entry(0, "Keyed.stg4", 1, 3, 2), entry(0, "B-10.stg4"), entry(0, "ステージ-1.stg4")};
  struct Case {
    const char* name;
    int32_t keyed, a, b;
    int32_t want;
  };
  const Case cases[] = {
      {"Stage.", 0, 0, 0, 1},      // Stage-1.stg4 reduces to "Stage."
      {"Stage-1.", 0, 0, 0, 0},
      {"A-2.", 0, 0, 0, 1},        // no "-1": "." appended
      {"Other.", 0, 0, 0, 0},      // only entries of type 0 count
      {"B.", 0, 0, 0, 1},          // the last "-1" of B-10
      {"ステージ.", 0, 0, 0, 1},
      {"stage.", 0, 0, 0, 0},      // case counts
      {"Keyed.", 0, 0, 0, 0},      // a keyed entry never matches an unkeyed request
      {"Keyed.", 1, 3, 2, 1},
      {"Keyed.", 1, 3, 1, 0},
      {"Keyed.", 1, 2, 2, 0},
      {"Stage.", 1, 1, 0, 0},      // nor an unkeyed entry a keyed one
  };
  for (const Case& c : cases)
    EXPECT_EQ(map.HasStageEntry(c.name, c.keyed, c.a, c.b), c.want) << c.name << " " << c.keyed;
}

}  // namespace
