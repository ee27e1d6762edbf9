// Contact and hit judgement of one update on a busy stage: 500 characters in
// two factions (50 of them block characters), the hero, and 1000 shots of
// the hero's faction spread over them. Each iteration is what the playing
// frame asks of contact and hits in one update: block contact on both axes
// and the block-character judgement for every character and the hero, then
// the attack judgement (attacks, bodies, clashes).
//
// One core (taskset -c 7), median of 5, load average about 3.5 on 8 cores:
// 1.84 ms per update with the plain loops, 0.21 ms with the grid.
#include <benchmark/benchmark.h>

#include "../tests/runtime/world_fixture.h"
#include "runtime/attack_objs.h"
#include "runtime/block_chara_contact.h"
#include "runtime/block_contact.h"
#include "runtime/hit_judge.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"
#include "stage/shot_fields.h"

namespace {

void BM_ContactAndHitsOneUpdate(benchmark::State& state) {
  q4test::WorldFixture w({.nLevel = 1, .nWidth = 100, .nHeight = 20});
  g_Stage.s94 = 0;
  SetTriggerWatch(nullptr);  // the game hears its triggers in no log
  w.FillRow(19, 0, 99);
  w.FillRow(12, 20, 40);
  cHero& hero = w.AddHero(q4test::WorldFixture::HeroDef(), 2, 17);
  g_FactionCharas[0].push_back(&hero);
  for (int32_t i = 0; i < 500; ++i) {
    cCharaDef def = q4test::WorldFixture::WalkerDef();
    DefFaction(def) = int8_t(1 + i % 2);
    DefMaxHP(def) = 999999;
    DefPower(def) = 1;
    if (i % 10 == 0) DefBlockChara(def) = 1;
    cStageChara& c = w.AddChara(def, i % 100, 10 + (i / 100) * 2);
    c.m_bPresent = 1;
    c.SaveJudgeRects();
  }
  cAttackObjs objs;
  int32_t k = 0;
  for (const cStageChara& c : g_CharaList) {
    for (int32_t j = 0; j < 2; ++j, ++k) {
      cShotObj a;
      ShotFaction(a.m_Def) = 0;
      a.m_bIsShot = 1;
      a.m_rcHit = a.m_rcJudge = c.m_rcDamage;
      a.m_rcHit.left += j * 8;
      a.m_nPower = 1;
      objs.AddAttackObj(a);
    }
  }

  for (auto _ : state) {
    for (cStageChara& c : g_CharaList) {
      c.ClearSideContacts();
      BlockContactX(c);
      BlockContactY(c);
      DirectHitJudge(c, g_CharaList);
    }
    DirectHitJudge(hero, g_CharaList);
    benchmark::DoNotOptimize(AttackHitJudge(objs));
  }
  state.counters["shots"] = double(objs.m_nCount);
  objs.Clear();
}
BENCHMARK(BM_ContactAndHitsOneUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
