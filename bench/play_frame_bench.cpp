// One playing frame of the play scene with its drawing, on each back-end at
// 32 bits: the demo's largest stage (made by make_demo in a temporary game
// folder) with 500 characters more and the attack list filled to 1000 shots
// before every frame (what left play is replaced outside the timing). And the
// stage entry: the scene's Enter (pictures, stage images, SetStage) and
// SetStage alone. The play frame runs a fixed 300 frames, so that two builds
// play the same frames (the stage changes as frames go by: characters leave).
//
// Figures (CPU time per frame, median of 5 runs of 300 frames, one core:
// taskset -c 7, RelWithDebInfo; the machine shared with other builds and
// tests, load average 3.5 to 3.9 on 8 cores):
//   before (main without them): Direct3D 10.3 ms, DirectDraw 8.8 ms
//   after:                      Direct3D  2.7 ms, DirectDraw 2.2 ms
// What went: every attack against every character of the other factions
// and every body against every body (now a grid of cells gives the
// candidates, hit_judge.cpp and rect_grid.h), the block characters gathered
// again for each character (now kept until the roster changes), and the
// shots of the demo, which draw from a picture without a texture under
// Direct3D and were shaded pixel by pixel (now one fill). Left, by a
// profile of the Direct3D frame: hit judgement about a third (a grid query
// per attack, the hit-list search), drawing about a third (back layers,
// the draw queue), the attack objects' moves and the characters' steps.
//
// Second round (taskset -c 3, min and max of 5 to 7 runs of 300 frames,
// main and this build interleaved; the machine is a shared virtual one and
// the same binary varies by up to half between minutes, so only the
// interleaved pairs compare):
//   load average 2.4 to 2.9:  Direct3D 2.31-2.44 ms -> 1.92-2.08 ms,
//                             DirectDraw 1.83-1.94 ms -> 1.60-1.66 ms
//   load average 10 to 11:    Direct3D 2.69-4.23 ms -> 2.29-2.93 ms,
//                             DirectDraw 3.03-3.33 ms -> 2.54-3.01 ms
// What went: the hit-list search walked list nodes (now one vector), grid
// queries sorted or de-duplicated their candidates (now each cell holds a
// bit set where the grid is small, read in index order), the block cells
// were looked up through calls, and the back layers' clear stretches were
// tested four texels at a time (now sixteen, with SSE2).
// Left: the play frame runs 16 updates, and every update walks the 1000
// attack objects (704 bytes each) and the 500 characters (2 kB each)
// several times (steps, activation, hit judgement), so the update waits on
// memory more than it computes: hit judgement about half of the update
// (1000 attacks against each of two factions per update, about 15000 grid
// queries a frame), the attacks' moves a fifth, the characters' steps a
// sixth. Under Direct3D the drawing is a quarter of the frame, most of it
// reading the back layers' texels (mostly clear) from memory; skipping
// clear rows would need a per-texture summary kept in step with every
// write to the texture.
//
// Today's figures (the README's): taskset -c 7, 5 runs of 300 frames, load
// average 0.6 to 1.2 on 8 cores with nothing else running: Direct3D
// 2.13-2.20 ms, DirectDraw 1.86-1.92 ms a frame. The second round's lower
// DirectDraw figures came from a quieter minute of the shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/util.h"
#include "media/draw_core.h"
#include "media/font.h"
#include "media/surface.h"
#include "platform/files.h"
#include "platform/random.h"
#include "../tests/play/demo_project.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/stage_images.h"
#include "play/stage_setup.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/globals.h"
#include "project/system_data.h"
#include "runtime/effect_run.h"
#include "runtime/hit_judge.h"
#include "runtime/play_displays.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/palette_common.h"
#include "stage/shot_fields.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kCharas = 500, kShots = 1000;
constexpr const char* kStage = "data\\stg4\\w02-1.stg4_001";  // 100 blocks wide

// 500 characters over the stage's air, five rows of a hundred, in two
// factions, linked as the stage set-up links the map's.
void AddCharas(cGameScene& scene) {
  const cCharaDef& def = g_Stage.vPaletteChara.at(2);  // the flyer
  int32_t serial = scene.m_nCharaSerial;
  const size_t before = g_CharaList.size();
  for (int32_t i = 0; i < kCharas; ++i) {
    cCharaDef d = def;
    d.m_vFlow.clear();
    DefFaction(d) = int8_t(1 + i % 2);
    CreateMapCharacters(g_CharaList, i % 100, 1 + i / 100, serial, d, nullptr, 0);
  }
  scene.m_nCharaSerial = serial;
  auto it = g_CharaList.begin();
  std::advance(it, before);
  for (; it != g_CharaList.end(); ++it) {
    FactionCharas(it->m_nFaction).push_back(&*it);
    it->LinkRelations(nullptr);
  }
}

// Fills the attack list to kShots: shots of the hero's faction flying
// straight left and right across the view, judged against blocks and the
// characters of the two other factions.
void TopUp(cGameScene& scene) {
  if (g_CharaList.empty()) return;
  cStageChara& shooter = g_CharaList.front();
  for (int32_t i = scene.m_Attack.m_nCount; i < kShots; ++i) {
    cEdShot def;
    ShotSpeed(def) = 20;
    ShotVanishOnHit(def) = 0;  // they stay in play through their hits
    ShotInheritFaction(def) = 0;  // the hero's faction: they hit the characters
    ShotFaction(def) = 0;
    ShotLaunch launch;
    launch.dSpeed = 2;
    launch.dVX = (i % 2) ? 2 : -2;
    launch.nCurX = int32_t(g_ObjAxisX.dScroll) + os::rand() % 640;
    launch.nCurY = int32_t(g_ObjAxisY.dScroll) + os::rand() % 400;
    cShotObj shot;
    shot.Setup(shooter, kCmdShot, def, launch);
    shot.m_bFloating = 1;  // flying straight, not falling onto the ground
    RegisterAttackRelations(scene.m_Attack.AddAttackObj(shot));
  }
}

void BM_PlayFrame(benchmark::State& state) {
  q4demo::DemoProject project(int(state.range(0)), kStage);
  if (!project.ok) {
    state.SkipWithError("the demo project did not load");
    return;
  }
  auto scene = std::make_unique<cGameScene>();
  g_pGameScene = scene.get();
  scene->Enter();
  AddCharas(*scene);
  scene->m_nPhase = kPhasePlay;
  int64_t restarts = 0, shotsAfter = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (scene->m_nPhase != kPhasePlay || (GetHero() && GetHero()->m_bDefeated)) {
      scene->SetStage(1, 0);
      AddCharas(*scene);
      scene->m_nPhase = kPhasePlay;
      ++restarts;
    }
    TopUp(*scene);
    state.ResumeTiming();
    scene->PlayPhase();
    state.PauseTiming();
    shotsAfter += scene->m_Attack.m_nCount;
    ++frames;
    state.ResumeTiming();
  }
  state.counters["charas"] = double(g_CharaList.size());
  state.counters["shots_left"] = frames ? double(shotsAfter) / double(frames) : 0;
  state.counters["restarts"] = double(restarts);
  g_pGameScene = nullptr;
  scene.reset();
}
BENCHMARK(BM_PlayFrame)->Arg(1)->Arg(0)->ArgName("d3d")->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_StageEntry(benchmark::State& state) {
  q4demo::DemoProject project(int(state.range(0)), kStage);
  if (!project.ok) {
    state.SkipWithError("the demo project did not load");
    return;
  }
  for (auto _ : state) {
    auto scene = std::make_unique<cGameScene>();
    g_pGameScene = scene.get();
    scene->Enter();
    benchmark::DoNotOptimize(g_CharaList.size());
    g_pGameScene = nullptr;
    scene.reset();
  }
}
BENCHMARK(BM_StageEntry)->Arg(1)->Arg(0)->ArgName("d3d")->Unit(benchmark::kMillisecond);

void BM_SetStage(benchmark::State& state) {
  q4demo::DemoProject project(int(state.range(0)), kStage);
  if (!project.ok) {
    state.SkipWithError("the demo project did not load");
    return;
  }
  auto scene = std::make_unique<cGameScene>();
  g_pGameScene = scene.get();
  scene->Enter();
  for (auto _ : state) scene->SetStage(1, 0);
  g_pGameScene = nullptr;
  scene.reset();
}
BENCHMARK(BM_SetStage)->Arg(1)->Arg(0)->ArgName("d3d")->Unit(benchmark::kMicrosecond);

}  // namespace
