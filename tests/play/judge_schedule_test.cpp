// The judging schedule in the playing frame, update by update: the stage's
// judging count N spreads the updates of a frame in which attacks are judged
// against characters and the defeat sweep may run (see BuildJudgeSchedule;
// N = 0 judges in every update). Stages of 4 updates a frame.
//
// The sweep and a late victim (hit-check level 4). A shot of the hero's
// faction lies from the start over two characters in one place: the first
// is there from the start, the second appears from update 2 on (a guard's
// flow sets the stage variable it waits for in update 1). The first one's
// flow for a shot's hit runs a victim's HP out, which marks a sweep; the
// victim never appears, so only a sweep can reach it. The sweep is asked for
// after each character's flows and at the hero's step.
//
// Worked from the rules, updates counted from 1 over the frames:
//   N   schedule   first hit   second hit   victim swept (its death flows)
//   0   1111       1           2            2
//   1   1000       1           5            5 (update 1 of the next frame)
//   2   1010       1           3            3
//   3   1110       1           2            2
//   4   1111       1           2            2
// The hit in update 1 starts the first one's flow; it runs in update 2 and
// marks the sweep there, and the first update from then on that the
// schedule names sweeps. The second character is hit in the first update
// the schedule names once it is there.
//
// A fast shot (hit-check level 14: 4 updates a frame, at most 15 dots an
// update). The hero's shot, a 16-dot hit box, flies right at 56 dots a
// frame, 14 an update, level with a character whose target box spans L to
// L + 29 (30 dots, the stage's default). They overlap while the shot's left
// edge x lies in L - 15 .. L + 29. The shot starts at L - 35, so after its
// move in update u x = L - 35 + 14u:
//   update   1       2      3      4       5
//   x        L - 21  L - 7  L + 7  L + 21  L + 35
//   overlap  no      yes    yes    yes     no
// so it is hit in the first judged update among 2 to 4:
//   N = 0 (the most) and N = 4, 3: update 2; N = 2 (1010): update 3;
//   N = 1 (1000): the shot is judged in updates 1 and 5 only, before and
//   after the character, and passes it unharmed.
#include <gtest/gtest.h>

#include "global_guard.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "flow_cmd_builders.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "project/system_data.h"
#include "runtime/attack_objs.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/play_objects.h"
#include "runtime/shot_formation.h"
#include "runtime/shot_obj.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/cond_fields.h"
#include "stage/flow_cmd_kinds.h"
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

// 20 x 15 blocks with a floor in row 13, at hit-check level `level`, judged
// `judgeCount` times a frame; objects off screen are judged too.
void FloorStage(cStage& st, int32_t level, int32_t judgeCount) {
  st.Reset();
  st.nWidth = 20;
  st.nHeight = 15;
  st.s2 = 20 * 32;
  st.s3 = 15 * 32;
  st.nHitCheckLevel = level;
  StageJudgeCount(st) = judgeCount;
  st.s94 = 0;
  cBlock floor;
  floor.Reset();
  floor.b12 = 1;
  for (int16_t x = 0; x < 20; ++x) {
    floor.m_x = x;
    floor.m_y = 13;
    st.vPlacedBlock.push_back(floor);
  }
}

// 20 x 15 blocks with a floor; the victim (never present), the two hit
// characters and the guard, placed in that order.
void MakeStage(cStage& st, int32_t judgeCount) {
  FloorStage(st, 4, judgeCount);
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
}

// 20 x 15 blocks with a floor, judged 4 times a frame at the most with a
// speed limit of 15 dots an update (level 14); the hero at column 2 and one
// character of faction 1 at column 12, off the hero's way.
void MakeFastShotStage(cStage& st, int32_t judgeCount) {
  FloorStage(st, 14, judgeCount);
  cCharaDef hero = Placed(2, 12, 0, 0);
  cCharaDef target = Placed(12, 12, 1, 1);
  st.vPaletteChara = {cCharaDef(), hero, target};
  st.vPlacedChara = {hero, target};
}

// A straight shot of faction 0, power 1, without range or lifetime.
cEdShot FastShotDef() {
  cEdShot def;
  def.SetDefaults();
  ShotCount(def) = 1;
  ShotInheritFaction(def) = 0;
  ShotFaction(def) = 0;
  ShotScale(def) = 1;
  ShotMoveType(def) = 0;
  ShotPower(def) = 1;
  return def;
}

// The update (counted over the frames) in which a character of faction 1
// was first hit by an attack.
struct ShotHitAt : cTriggerWatch {
  void OnTrigger(cChara& chara, int32_t trigger, cChara*, int32_t) override {
    const cGameScene* scene = GetGameScene();
    if (trigger == kTrigShotHit && DefFaction(chara.m_Def) == 1 && hitAt == 0)
      hitAt = scene ? scene->m_nUpdateCount : -1;
  }
  int32_t hitAt = 0;
};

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

class play_JudgeSchedule : public q4test::Keeping<q4test::KeepGame> {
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
  // Sets the stage of g_StageOrg up in `scene`, four updates a frame.
  static void Start(cGameScene& scene) {
    g_Stage = g_StageOrg;
    g_HeroDef = g_StageOrg.vPlacedChara[0];
    g_pGameScene = &scene;
    scene.SetStage(0, 1);
    ASSERT_EQ(scene.m_bFailed, 0);
    ASSERT_EQ(g_Stage.nSubSteps, 4);
  }
};

TEST_F(play_JudgeSchedule, TheSweepAndTheAttacksWaitForAJudgedUpdate) {
  struct Row {
    int32_t count, firstHit, secondHit, swept;
  };
  const Row rows[] = {{0, 1, 2, 2}, {1, 1, 5, 5}, {2, 1, 3, 3}, {3, 1, 2, 2}, {4, 1, 2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "judging count " << r.count);
    MakeStage(g_StageOrg, r.count);
    cGameScene scene;
    ASSERT_NO_FATAL_FAILURE(Start(scene));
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

TEST_F(play_JudgeSchedule, AFastShotPassesACharacterBetweenTwoJudgedUpdates) {
  struct Row {
    int32_t count, hitAt;  // hitAt 0: never hit
  };
  const Row rows[] = {{0, 2}, {4, 2}, {3, 2}, {2, 3}, {1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "judging count " << r.count);
    MakeFastShotStage(g_StageOrg, r.count);
    cGameScene scene;
    ASSERT_NO_FATAL_FAILURE(Start(scene));
    ASSERT_DOUBLE_EQ(g_Stage.s92, 15.0);
    ASSERT_EQ(g_CharaList.size(), 1u);
    cHero* hero = GetHero();
    ASSERT_NE(hero, nullptr);
    const cStageChara& target = g_CharaList.front();
    const cRectD box = target.m_rcDamage;
    const int32_t left = DoubleToInt32(box.left);
    ASSERT_EQ(box.left, left);
    ASSERT_EQ(box.right - box.left + 1, 30);

    // The hero's shot, launched by its definition as the shot command does.
    cEdShot def = FastShotDef();
    ShotLaunch launch;
    launch.dSpeed = 56;
    launch.dVX = 56;
    launch.nCurX = left - 35;
    launch.nCurY = DoubleToInt32((box.top + box.bottom) / 2) - 8;
    cShotObj made;
    made.Setup(*hero, kCmdShot, def, launch);
    cShotObj& shot = scene.m_Attack.AddAttackObj(made);
    RegisterAttackRelations(shot);
    ASSERT_EQ(shot.m_rcHit.right - shot.m_rcHit.left + 1, 16);

    ShotHitAt watch;
    SetTriggerWatch(&watch);
    scene.m_nPhase = kPhasePlay;
    for (int frame = 0; frame < 2; ++frame) scene.PlayPhase();
    SetTriggerWatch(nullptr);
    EXPECT_EQ(scene.m_nUpdateCount, 8);
    EXPECT_EQ(watch.hitAt, r.hitAt);
    EXPECT_EQ(target.m_nHP, r.hitAt ? 9 : 10);
    // The character stayed where it was, and the shot flew on past it: 8
    // updates of 14 dots.
    EXPECT_EQ(target.m_rcDamage.left, box.left);
    ASSERT_EQ(scene.m_Attack.m_lAttack.size(), 1u);
    EXPECT_EQ(scene.m_Attack.m_lAttack.front().m_rcHit.left, left - 35 + 8 * 14);
    g_pGameScene = nullptr;
  }
}

}  // namespace
