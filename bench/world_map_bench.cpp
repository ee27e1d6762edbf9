// The world map scene's drawing on each back-end: rendering the map picture
// when the view moves (a background picture, 20 x 15 cells and the nodes in
// view, each node choosing its entry), and one frame of the map (the map
// picture, the cursor, the lives box).
#include <benchmark/benchmark.h>

#include "media/draw_core.h"
#include "media/surface.h"
#include "play/menu_scene.h"
#include "play/scene_world_map.h"
#include "play/story_data.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "project/world_map.h"

namespace {

// A 64 x 64 map of five tile kinds with a node on every fourth cell of every
// fourth row, each with an entry that needs a stage cleared before a stage.
void FillMap() {
  cWorldMapData& map = g_WorldMapData;
  map.SetDefaults();
  map.SetSize(64, 64);
  map.m_bBackPicture = 1;
  map.m_vTile.resize(5);
  for (int32_t i = 0; i < 5; ++i) map.m_vTile[size_t(i)].m_nChip = i;
  for (size_t i = 0; i < map.m_vCell.size(); ++i) map.m_vCell[i] = uint32_t(i * 7 % 5);
  map.m_vNode.clear();
  for (int32_t y = 0; y < 64; y += 4)
    for (int32_t x = 0; x < 64; x += 4) {
      cWorldNode& node = map.m_vNode.emplace_back();
      node.m_nX = x;
      node.m_nY = y;
      node.m_vEntry.resize(2);
      node.m_vEntry[0].m_nSwitch = 3;
      node.m_vEntry[0].m_nValue3 = 4;
      node.m_vEntry[1].m_nValue2 = 1;
      node.m_vEntry[1].m_nValue3 = 2;
    }
  g_StoryData.Reset();
  g_StoryData.m_vStageFlag[2] = 1;
  g_StoryData.m_nLives = 12;
}

struct MapScene {
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];

  explicit MapScene(int d3d) {
    DDInit(d3d, nullptr, 640, 480, 32, 0, 0, 1, 60, 0, table, descs, 0);
    for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(i * 7), 0};
    DDCreateSurface(&g_SurfaceTable[kPicMapBack], 2048, 2048, 0, 0, 0, 0, 0);
    DDCreateSurface(&g_SurfaceTable[kPicMapCells], 160, 64, 1, 0, 0, 0, 0);
    DDCreateSurface(&g_SurfaceTable[kPicMapNodes], 64, 64, 1, 0, 0, 0, 0);
    DDCreateSurface(&g_SurfaceTable[kPicIcons], 128, 128, 1, 0, 0, 0, 0);
    DDCreateSurface(&g_SurfaceTable[kPicMapRender], 640, 480, 0, 0, 0, 0, 0);
    for (int n = 0; n < 10; ++n) DDFillRect(&g_SurfaceTable[kPicMapCells], n % 5 * 32, n / 5 * 32, 32, 32, 10 + n);
    DDFillRect(&g_SurfaceTable[kPicMapNodes], 4, 4, 56, 56, 40);
    DDFillRect(&g_SurfaceTable[kPicIcons], 0, 64, 128, 64, 50);
    FillMap();
  }
  ~MapScene() {
    for (int32_t slot : {kPicMapBack, kPicMapCells, kPicMapNodes, kPicIcons, kPicMapRender})
      DDReleaseSurface(&g_SurfaceTable[slot]);
    DDEnd();
  }
};

void BM_WorldMapRender(benchmark::State& state) {
  MapScene scene(int(state.range(0)));
  cWorldMapScene map;
  int32_t step = 0;
  for (auto _ : state) {
    map.m_nViewX = step % 40 - 5;
    map.m_nViewY = step / 40 % 40 - 5;
    ++step;
    map.RenderWorldMap(&g_SurfaceTable[kPicMapRender]);
  }
  state.SetLabel(state.range(0) ? "Direct3D" : "DirectDraw");
}
BENCHMARK(BM_WorldMapRender)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_WorldMapFrame(benchmark::State& state) {
  MapScene scene(int(state.range(0)));
  g_SystemData.m_bShowLives = 1;
  cWorldMapScene map;
  map.RenderWorldMap(&g_SurfaceTable[kPicMapRender]);
  for (auto _ : state) {
    map.DrawWorldMap(false);
    DDFlip(0, 0, 0);
  }
  state.SetLabel(state.range(0) ? "Direct3D" : "DirectDraw");
}
BENCHMARK(BM_WorldMapFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
