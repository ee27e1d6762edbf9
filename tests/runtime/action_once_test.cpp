// Action commands that last several updates: the repeating launchers act
// once per repeat period, every other action command on its first update
// only. Run through the real flow runner and executors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/database.h"
#include "runtime/attack_objs.h"
#include "runtime/flow_trigger.h"
#include "runtime/hero.h"
#include "runtime/play_displays.h"
#include "runtime/stage_chara.h"
#include "stage/move_fields.h"
#include "stage/palette_common.h"
#include "flow_fixture.h"
#include "shot_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

constexpr int32_t kNever = 22;  // a trigger nothing fires
constexpr int32_t kVictims = 3;  // the faction that "消滅" empties

// The common palette as a test leaves it: restored when the guard goes.
struct CommonPaletteGuard {
  cCommonPalette saved = g_CommonPalette;
  ~CommonPaletteGuard() { g_CommonPalette = saved; }
};

// What a row of the table reaches: the world, the acting character with its
// flows (0: the command under test, 1: a waiting flow of group 1 that no
// trigger starts), the hero and a character of the victims' faction.
struct Scene {
  q4test::FlowWorld& w;
  cStageChara& actor;
  cHero& hero;
  cStageChara& victim;
  double lastActorX = 0, lastHeroX = 0;
};

void StartFlow(cChara& c, int32_t flow) {
  g_PlayState.m_pCurChara = &c;
  c.m_vFlow[size_t(flow)].Start();
  g_PlayState.ClearCurrent();
}

// "ワープ" 10 dots across, relative to the warping character; item kind 5
// is the same command on an item.
cFlowCmd Warp(cFlowCmd cmd) {
  if (!cmd.m_pMove) CreateEdMove(cmd.m_pMove);
  MoveType(*cmd.m_pMove) = 5;
  MovePointMode(*cmd.m_pMove) = 0;
  MoveDotsX(*cmd.m_pMove) = 10;
  return cmd;
}

struct OnceRow {
  const char* name;
  int32_t kind;
  std::vector<int32_t> params;  // the command's parameters from 0; the rest 0
  // Before the first update (may be empty).
  std::function<void(Scene&)> prepare;
  // Whether the command acted in the update just run; undoes what it did,
  // so that acting again would show.
  std::function<bool(Scene&)> actedAndUndo;
};

// Every action command but the launchers, lasting one tenth of a second (6
// frames of 2 updates: 12 updates), acts on its first update and on no
// other.
TEST(runtime_ActionOnce, EveryOtherActionCommandActsOnItsFirstUpdateOnly) {
  const std::vector<OnceRow> rows = {
      {"16 フローの操作: ends flow group 1", kCmdFlowOp, {1, 2, 1, 0},
       [](Scene& s) { StartFlow(s.actor, 1); },
       [](Scene& s) {
         const bool acted = !s.actor.m_vFlow[1].m_bRunning;
         if (acted) StartFlow(s.actor, 1);
         return acted;
       }},
      {"17 ステージクリア: no next stage", kCmdStageClear, {3},
       nullptr,
       [](Scene&) {
         const bool acted = g_PlayState.m_nEndWord != 0;
         g_PlayState.m_nEndWord = 0;
         return acted;
       }},
      {"20 ワープ: 10 dots", kCmdWarp, {},
       nullptr,
       [](Scene& s) {
         const bool acted = s.actor.m_rcJudge.left != s.lastActorX;
         s.lastActorX = s.actor.m_rcJudge.left;
         return acted;
       }},
      {"21 ターゲットの設定: the hero into slot 4", kCmdSetTarget,
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       [](Scene& s) { SetTargetSlot(s.actor, 3, nullptr, 1); },
       [](Scene& s) {
         const bool acted = s.actor.Target(4) == &s.hero;
         SetTargetSlot(s.actor, 3, nullptr, 1);
         return acted;
       }},
      {"24 消滅: the victims' faction", kCmdVanish, {0, kVictims, 1},
       nullptr,
       [](Scene& s) {
         const bool acted = s.victim.m_bRemoved != 0;
         s.victim.m_bRemoved = 0;
         return acted;
       }},
      {"25 アイテムの取得: an item that warps the hero", kCmdTakeItem, {0, 1},
       [](Scene& s) {
         cFlowCmd warp;
         warp.m_bItemCmd = 1;
         warp.m_nKind = 5;  // ワープ
         g_CommonPalette.vItem.assign(2, cItem{});
         g_CommonPalette.vItem[1].m_vItemCmd = {Warp(warp)};
         s.lastHeroX = s.hero.m_rcJudge.left;
       },
       [](Scene& s) {
         const bool acted = s.hero.m_rcJudge.left != s.lastHeroX;
         s.lastHeroX = s.hero.m_rcJudge.left;
         return acted;
       }},
      {"26 グラフィックの変更: graphic 7", kCmdChangeGraphic, {0, 7, 0},
       nullptr,
       [](Scene& s) {
         const bool acted = DefGraphic(s.actor.m_Def) == 7;
         DefGraphic(s.actor.m_Def) = 1;
         s.actor.m_nGraphic = 1;
         return acted;
       }},
      {"27 基本アニメセットの変更: set 1", kCmdChangeAnimeSet, {1},
       [](Scene&) { g_Database.m_vAnimeSet.push_back(g_Database.m_vAnimeSet[0]); },
       [](Scene& s) {
         const bool acted = s.actor.m_nAnimeSet == 1;
         s.actor.SetAnimeSet(0, false);
         return acted;
       }},
      {"28 アニメの実行: animation 1", kCmdRunAnime, {1},
       nullptr,
       [](Scene& s) {
         const bool acted = !s.actor.m_lOverlay.empty();
         s.actor.m_lOverlay.clear();
         return acted;
       }},
  };
  for (const OnceRow& row : rows) {
    SCOPED_TRACE(row.name);
    CommonPaletteGuard palette;
    q4test::FlowWorld w({.nLevel = 2});
    ASSERT_EQ(w.N(), 2);
    cHero& hero = w.AddHero(w.HeroDef(), 2, 2);
    cCharaDef victimDef = w.FlyerDef();
    DefFaction(victimDef) = kVictims;
    cStageChara& victim = w.AddChara(victimDef, 9, 5);

    cFlowCmd cmd = Cmd(row.kind, 1);
    for (size_t i = 0; i < row.params.size(); ++i) cmd.m_vParam.at(i) = row.params[i];
    if (row.kind == kCmdWarp) cmd = Warp(cmd);
    cFlow waiting = Flow(kNever, {Cmd(kCmdWait, 100)});
    waiting.m_nGroup = 1;
    cStageChara& actor = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {cmd}), waiting}, 5, 5);
    for (cChara* c : {(cChara*)&hero, (cChara*)&victim, (cChara*)&actor}) c->m_bOnScreen = 1;

    Scene s{w, actor, hero, victim, actor.m_rcJudge.left, hero.m_rcJudge.left};
    if (row.prepare) row.prepare(s);
    std::vector<int32_t> acted;
    for (int32_t u = 1; u <= 12; ++u) {
      w.Update(actor);
      if (row.actedAndUndo(s)) acted.push_back(u);
    }
    EXPECT_EQ(acted, std::vector<int32_t>{1});
    ClearPlayDisplays();
  }
}

// A launcher lasting two repeat periods (6 updates at n = 1) acts at the
// start of each: its sound is asked for and its objects made in updates 1
// and 7 only.
TEST(runtime_ActionOnce, ALauncherActsOncePerRepeatPeriod) {
  for (int32_t kind : {kCmdShot, kCmdSword, kCmdSummonBlock, kCmdSummonChara, kCmdSummonItem}) {
    SCOPED_TRACE(kind);
    CommonPaletteGuard palette;
    const std::vector<cSwordTypeData> swords = g_Database.m_vSwordType;
    q4test::FlowWorld w({.nLevel = 1});
    const int32_t period = g_Stage.nSubSteps6;
    ASSERT_EQ(period, 6);
    cAttackObjs objs;
    g_pAttackObjs = &objs;
    q4test::SummonLog summons;
    SetSummonHost(&summons);
    g_Database.m_vSwordType.assign(1, cSwordTypeData{});
    g_Database.m_vSwordType[0].SetDefaults();
    g_CommonPalette.vBlock.assign(2, cBlock{});
    g_CommonPalette.vBlock[1].b5 = 1;
    g_CommonPalette.vChara.assign(2, w.WalkerDef());
    DefSummonKind(g_CommonPalette.vChara[1]) = 1;
    DefSize(g_CommonPalette.vChara[1]) = 1;
    g_CommonPalette.vItem.assign(2, cItem{});
    ItemSize(g_CommonPalette.vItem[1]) = 1;

    cFlowCmd cmd = Cmd(kind, 2);  // 2 tenths: 12 frames, two periods
    cmd.m_nSound = 3;
    cmd.m_bOnScreenSound = 0;
    CreateEdShot(cmd.m_pShot);
    *cmd.m_pShot = q4test::ShotDef(q4test::kFormStraightA, 1);
    ShotSummonPalette(*cmd.m_pShot) = 0;  // common palette
    ShotSummonEntry(*cmd.m_pShot) = 1;
    cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {cmd})}, 5, 5);
    std::vector<int32_t> made;
    size_t count = 0;
    for (int32_t u = 1; u <= 2 * period; ++u) {
      w.Update(c);
      const size_t now = objs.m_lAttack.size() + summons.calls.size();
      if (now != count) made.push_back(u);
      count = now;
    }
    EXPECT_EQ(made, (std::vector<int32_t>{1, 1 + period}));
    EXPECT_EQ(w.requests.sounds, (std::vector<int32_t>{19, 19}));

    objs.Clear();
    g_pAttackObjs = nullptr;
    SetSummonHost(nullptr);
    g_Database.m_vSwordType = swords;
  }
}

}  // namespace
