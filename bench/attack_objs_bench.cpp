// One frame of a busy stage's moving objects: 1000 attack objects (a third
// flying straight, a third homing on the nearest character of the other
// faction, a third waving), each tested against the block map every update,
// beside 500 characters in two factions stepped through their motion slots.
// The frame is n updates (hit-check level n); what leaves play is replaced
// between frames, outside the timing.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

#include "platform/random.h"
#include "project/system_data.h"
#include "runtime/attack_objs.h"
#include "runtime/block_map.h"
#include "runtime/play_objects.h"
#include "runtime/shot_formation.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kMargin = 10;
constexpr int32_t kWidth = 200, kHeight = 30;  // blocks
constexpr int32_t kShots = 1000, kCharas = 500;

void SetUpStage(int32_t n) {
  g_SystemData = cSystemData{};
  g_Stage.Reset();
  g_Stage.nWidth = kWidth;
  g_Stage.nHeight = kHeight;
  g_Stage.dGravity = 0.4;
  SetHitCheckLevel(n);
  const int32_t cellsX = kWidth + 2 * kMargin, cellsY = kHeight + 2 * kMargin;
  const int32_t x0 = kMargin * 32, y0 = kMargin * 32;
  g_ObjAxisX = ObjAxis{2000, x0, x0 + kWidth * 32, x0, x0 + kWidth * 32, cellsX, cellsX * 32, 0, 0, 0};
  g_ObjAxisY = ObjAxis{double(y0), y0, y0 + kHeight * 32, y0, y0 + kHeight * 32, cellsY, cellsY * 32, 0, 0, 0};
  // Rows of a power of two cells, every cell empty to begin with.
  g_nBlockMapShift = int32_t(std::bit_width(uint32_t(cellsX - 1)));
  g_nBlockMapRows = cellsY;
  g_BlockMap.assign(size_t(cellsY) << g_nBlockMapShift, cBlockCell{});
  for (cBlockCell& cell : g_BlockMap) cell.b12 = 0;
  // A floor, and pillars every 8 blocks in the lower third.
  for (int32_t c = 0; c < cellsX; ++c) {
    for (int32_t r = kMargin + kHeight - 2; r < kMargin + kHeight; ++r) BlockCellAt(r, c)->b12 = 1;
    if (c % 8 == 0)
      for (int32_t r = kMargin + 2 * kHeight / 3; r < kMargin + kHeight; ++r) BlockCellAt(r, c)->b12 = 1;
  }
}

void AddCharas() {
  for (int32_t i = 0; i < kCharas; ++i) {
    cCharaDef def;
    DefGraphic(def) = 1;
    DefController(def) = 1;
    DefFlying(def) = 1;
    DefMaxHP(def) = 10;
    DefFaction(def) = int8_t(i % 2);
    cStageChara& c = g_CharaList.emplace_back();
    c.Init(NewObjectId(), def, nullptr, 0, 0, 0, 0, 1);
    c.SetBlockPos(50 + i % 40, 2 + i / 40 % 16);
    c.LinkRelations(nullptr);
    c.m_bPresent = c.m_bOnScreen = 1;
    c.m_dMoveVX = (i % 3 - 1) * 0.5;
    UpdateScreenRect(c);
    g_FactionCharas[size_t(c.m_nFaction)].push_back(&c);
  }
}

// Fills the attack list up to kShots, fired by characters of faction 0.
void TopUp(cAttackObjs& objs) {
  cStageChara& shooter = g_CharaList.front();
  for (int32_t i = objs.m_nCount; i < kShots; ++i) {
    cEdShot def;
    ShotInheritFaction(def) = 0;
    ShotFaction(def) = 0;
    ShotSpeed(def) = 20;
    switch (i % 3) {
      case 1:  // homing on the nearest character of faction 1
        ShotMoveType(def) = 5;
        ShotMoveParam(def)[1] = 999;
        ShotMoveParam(def)[2] = 1;
        break;
      case 2:  // a wave of 2 half blocks
        ShotMoveType(def) = 8;
        ShotMoveParam(def)[0] = 2;
        ShotMoveParam(def)[1] = 4;
        break;
      default: break;
    }
    ShotLaunch launch;
    launch.dSpeed = 2;
    launch.dVX = (i % 2) ? 2 : -2;
    launch.nCurX = 2000 - 200 + os::rand() % 1000;
    launch.nCurY = 400 + os::rand() % 400;
    cShotObj shot;
    shot.Setup(shooter, kCmdShot, def, launch);
    RegisterAttackRelations(objs.AddAttackObj(shot));
  }
}

void BM_AttackObjsFrame(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  os::srand(1);
  SetUpStage(n);
  ClearPlayObjects();
  ResetObjectIds();
  AddCharas();
  cAttackObjs objs;
  TopUp(objs);
  for (auto _ : state) {
    for (int32_t u = 1; u <= n; ++u) {
      for (cStageChara& c : g_CharaList) {
        c.ApplyGravity();
        c.StepMoveX();
        c.StepMoveY();
      }
      objs.Step(u);
    }
    for (cStageChara& c : g_CharaList) UpdateScreenRect(c);
    if (objs.m_nCount < kShots) {
      state.PauseTiming();
      TopUp(objs);
      state.ResumeTiming();
    }
  }
  state.counters["shots"] = double(objs.m_nCount);
  objs.Clear();
  ClearPlayObjects();
}
BENCHMARK(BM_AttackObjsFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
