// The defeat-sweep schedule in the playing frame, update by update. A stage
// of 4 updates a frame (hit-check level 4) and a sweep count N. A shot of
// the hero's faction lies from the start over two characters in one place:
// the first is there from the start, the second appears from update 2 on
// (a guard's flow sets the stage variable it waits for in update 1). The
// first one's flow for a shot's hit runs a victim's HP out, which marks a
// sweep; the victim never appears, so only a sweep can reach it. The sweep
// is asked for after each character's flows and at the hero's step.
//
// Worked from the rules, updates counted from 1 over the frames:
//   N   schedule   first hit   second hit   victim swept (its death flows)
//   0   1111       1           2            2
//   1   1000       1           2            5 (update 1 of the next frame)
//   2   1010       1           2            3
//   3   1110       1           2            2
//   4   1111       1           2            2
// The hit in update 1 starts the first one's flow; it runs in update 2 and
// marks the sweep there, and the first update from then on that the
// schedule names sweeps. The attack judgement runs in every update, so the
// second character is hit in the update it appears in, whatever the
// schedule.
#include <gtest/gtest.h>

#include "global_guard.h"

#include <cstdint>
#include <string>
#include <vector>

#include "flow_cmd_builders.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/play_objects.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"
#include "stage/shot_fields.h"
#include "stage/stage_fields.h"
#include "stage/stage_loader.h"
#include "stage/stage_record.h"

namespace {

constexpr int32_t kTrigShotHit = 7;  // "ショットに当たった時"
constexpr int32_t kVictimFaction = 3, kFirstFaction = 2, kSecondFaction = 4, kGuardFaction = 1;

// A stage variable condition: stage variable `index` equals `value`.
cCond StageVarIs(int32_t index, int32_t value) {
  cCond c;
  CondKind(c) = 2;
  CondVarIndex(c) = index;
  CondValue(c) = value;
  CondOperator(c) = 0;
  return c;
}

cCharaDef Placed(int16_t x, int16_t y, int32_t controller, int32_t faction) {
  cCharaDef d;
  d.Reset();
  DefGraphic(d) = 1;
  DefController(d) = controller;
  DefFaction(d) = int8_t(faction);
  DefMaxHP(d) = 10;
  d.m_x = x;
  d.m_y = y;
  d.m_nPlaceValue = -1;
  return d;
}

// 20 x 15 blocks with a floor; the victim (never present), the two hit
// characters and the guard, placed in that order.
void MakeStage(cStage& st, int32_t sweepCount) {
  st.Reset();
  st.nWidth = 20;
  st.nHeight = 15;
  st.s2 = 20 * 32;
  st.s3 = 15 * 32;
  st.nHitCheckLevel = 4;
  StageSweepCount(st) = sweepCount;
  st.s94 = 0;  // objects off screen are judged too
  auto code = [](const char* text) {
    cFlowCmd c = q4test::CommandWith(kCmdRunCode, {});
    c.m_strLabel = text;
    return c;
  };
  cCharaDef hero = Placed(2, 12, 0, 0);
  cCharaDef victim = Placed(10, 12, 1, kVictimFaction);
  victim.m_vCond = {StageVarIs(2, 1)};
  // Hit: the first character of the victim's faction into target slot 1,
  // its HP to 0.
  cCharaDef first = Placed(14, 12, 1, kFirstFaction);
  cFlow hit = MakeDefaultFlow();
  hit.m_nTrigger = uint8_t(kTrigShotHit);
  hit.m_vCmd = {q4test::CommandWith(kCmdSetTarget, {{0, 0}, {1, 3}, {2, kVictimFaction}}), code("tg1.hp = 0")};
  first.m_vFlow = {hit};
  cCharaDef second = Placed(14, 12, 1, kSecondFaction);
  second.m_vCond = {StageVarIs(1, 1)};
  // Once, in update 1: the stage variable the second one waits for.
  cCharaDef guard = Placed(6, 12, 1, kGuardFaction);
  cFlow once = MakeDefaultFlow();
  once.m_nTrigger = uint8_t(kTrigAlways);
  once.m_vCond = {StageVarIs(0, 0)};
  once.m_vCmd = {code("my.S1 = 1"), code("my.S0 = 1")};
  guard.m_vFlow = {once};
  st.vPaletteChara = {cCharaDef(), hero, victim, first, second, guard};
  st.vPlacedChara = {hero, victim, first, second, guard};
  cBlock floor;
  floor.Reset();
  floor.b12 = 1;
  for (int16_t x = 0; x < 20; ++x) {
    floor.m_x = x;
    floor.m_y = 13;
    st.vPlacedBlock.push_back(floor);
  }
}

// The update (counted over the frames) in which each watched trigger fired
// first.
struct FirstFired : cTriggerWatch {
  void OnTrigger(cChara& chara, int32_t trigger, cChara*, int32_t) override {
    const cGameScene* scene = GetGameScene();
    const int32_t update = scene ? scene->m_nUpdateCount : -1;
    const int32_t faction = DefFaction(chara.m_Def);
    auto first = [&](int32_t& at) {
      if (at == 0) at = update;
    };
    if (trigger == kTrigDeath && faction == kVictimFaction) first(victimSwept);
    if (trigger == kTrigShotHit && faction == kFirstFaction) first(firstHit);
    if (trigger == kTrigShotHit && faction == kSecondFaction) first(secondHit);
  }
  int32_t victimSwept = 0, firstHit = 0, secondHit = 0;
};

class play_SweepSchedule : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override {
    g_SystemData.SetDefault();
    g_StoryData.Reset();
    g_bFreeStage = 1;
    g_SceneMgr.m_nStartMode = kStartFree;
    g_SceneMgr.m_nPlayMode = kPlayFree;
  }
  void TearDown() override {
    SetTriggerWatch(nullptr);
    g_pGameScene = nullptr;
    ClearPlayObjects();
  }
};

TEST_F(play_SweepSchedule, TheSweepWaitsForAScheduledUpdateAndAttacksAreJudgedInEvery) {
  struct Row {
    int32_t count, firstHit, secondHit, swept;
  };
  const Row rows[] = {{0, 1, 2, 2}, {1, 1, 2, 5}, {2, 1, 2, 3}, {3, 1, 2, 2}, {4, 1, 2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "sweep count " << r.count);
    MakeStage(g_StageOrg, r.count);
    g_Stage = g_StageOrg;
    g_HeroDef = g_StageOrg.vPlacedChara[0];
    cGameScene scene;
    g_pGameScene = &scene;
    scene.SetStage(0, 1);
    ASSERT_EQ(scene.m_bFailed, 0);
    ASSERT_EQ(g_Stage.nSubSteps, 4);
    ASSERT_EQ(g_CharaList.size(), 4u);
    const cStageChara& first = *std::next(g_CharaList.begin());
    ASSERT_EQ(DefFaction(first.m_Def), kFirstFaction);
    cShotObj shot;
    ShotFaction(shot.m_Def) = 0;
    shot.m_nFaction = 0;
    shot.m_bIsShot = 1;
    shot.m_bFloating = 1;
    shot.m_rcHit = shot.m_rcJudge = first.m_rcDamage;
    shot.m_nPower = 1;
    scene.m_Attack.AddAttackObj(shot);

    FirstFired watch;
    SetTriggerWatch(&watch);
    scene.m_nPhase = kPhasePlay;
    for (int frame = 0; frame < 2; ++frame) scene.PlayPhase();
    SetTriggerWatch(nullptr);
    EXPECT_EQ(scene.m_nUpdateCount, 8);
    EXPECT_EQ(watch.firstHit, r.firstHit);
    EXPECT_EQ(watch.secondHit, r.secondHit);
    EXPECT_EQ(watch.victimSwept, r.swept);
    g_pGameScene = nullptr;
  }
}

}  // namespace
