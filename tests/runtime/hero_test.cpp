#include <gtest/gtest.h>

#include <vector>

#include "common/record_test_env.h"
#include "project/globals.h"
#include "runtime/chara_graphic.h"
#include "runtime/hero.h"
#include "stage/cond_fields.h"
#include "stage/move_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// From flying to walking: a grace of 2 updates in which a squeeze restores
// the judge rectangle saved at the change, once, instead of killing.
TEST(runtime_Hero, FormChangeAndSqueezeGrace) {
  WorldFixture w({.nLevel = 3});
  cCharaDef def = WorldFixture::HeroDef();
  DefFlying(def) = 1;
  cHero& hero = w.AddHero(def, 4, 4);
  EXPECT_EQ(hero.m_bFloating, 1);
  EXPECT_EQ(hero.m_nJudgeH, 16);  // the stage's flying hero judge
  hero.m_dVX = 2;
  hero.m_dMoveVY = 1;
  const cRectD before = hero.m_rcJudge;
  hero.SetForm(0, 0, 1, 1);
  EXPECT_EQ(hero.m_bFloating, 0);
  EXPECT_EQ(hero.m_nJudgeH, 24);
  EXPECT_EQ(hero.m_dVX, 0);
  EXPECT_EQ(hero.m_dMoveVY, 0);
  EXPECT_EQ(hero.m_nFormGrace, 2);
  // A squeeze in the grace restores the saved rectangle once.
  hero.m_rcJudge.top += 5;
  EXPECT_EQ(hero.CheckSqueezeGrace(), 1);
  EXPECT_EQ(hero.m_rcJudge.top, before.top);
  EXPECT_EQ(hero.m_bSqueezeGrace, 0);
  EXPECT_EQ(hero.CheckSqueezeGrace(), 1);  // still protected, nothing restored
  hero.m_nFormGrace = 0;
  EXPECT_EQ(hero.CheckSqueezeGrace(), 0);
  // Taking off: jumping, with a hold of 8n.
  hero.SetForm(1, 0, 0, 0);
  EXPECT_EQ(hero.m_bJumping, 1);
  EXPECT_EQ(hero.m_nJumpHold, 24);
}

// On a slippery block (kind 3, factor m) the move velocity changes by
// (4 / n) / n / 60 x (m - 1) each update, and never turns round.
TEST(runtime_Hero, SlideOnASlipperyBlock) {
  WorldFixture w({.nLevel = 2});
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 4, 4);
  hero.m_bUnderOn = 1;
  hero.m_nUnderKind = 3;
  hero.m_dUnderFactor = 2;
  hero.m_bDecelX = 0;
  hero.m_dMoveVX = 1;
  const double x = hero.X();
  hero.StepMoveX();
  const double k = 4.0 / 2 / 2 / 60;
  EXPECT_DOUBLE_EQ(hero.m_dMoveVX, 1 + k);
  EXPECT_DOUBLE_EQ(hero.X(), x + 1 + k);
  hero.m_dUnderFactor = 0;  // slows: -k per update, stopping at 0
  hero.m_dMoveVX = k / 2;
  hero.StepMoveX();
  EXPECT_EQ(hero.m_dMoveVX, 0);
}

TEST(runtime_Hero, TouchedItemsByIdentity) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 4, 4);
  cItem def;
  cItemObj& item = w.AddItem(def, 5, 5);
  EXPECT_TRUE(hero.IsNewItemContact(item));
  hero.AddItemContact(item);
  hero.AddItemContact(item);
  EXPECT_FALSE(hero.IsNewItemContact(item));
  EXPECT_EQ(hero.m_lTouchedItems.size(), 1u);
  // Another item, wherever it lives, is new.
  cItemObj other;
  other.m_nIdentity = item.m_nIdentity + 1;
  EXPECT_TRUE(hero.IsNewItemContact(other));
  hero.ForgetItemContact(item);
  EXPECT_TRUE(hero.IsNewItemContact(item));
}

TEST(runtime_Hero, BoxListSortedByArea) {
  WorldFixture w;
  g_Stage.s52 = 1;
  g_Stage.s55 = 2;
  g_Stage.s59 = 7;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 4, 4);
  ASSERT_EQ(hero.m_vBox.size(), 4u);
  for (size_t i = 1; i < 4; ++i)
    EXPECT_GE(hero.m_vBox[i - 1].w * hero.m_vBox[i - 1].h, hero.m_vBox[i].w * hero.m_vBox[i].h);
  for (const HeroBoxEntry& b : hero.m_vBox) {
    if (b.nKind == 0) {
      EXPECT_EQ(b.nMode, 1);
    }
    if (b.nKind == 3) {
      EXPECT_EQ(b.nMode, 2);
      EXPECT_EQ(b.nColour, 236);
    }
  }
}

// A move toward a point within one step, stopping on arrival, ends on it.
TEST(runtime_Hero, MoveTowardArrives) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::FlyerDef(), 4, 4);
  cFlowCmd cmd;
  cmd.m_nKind = kCmdLineMove;
  CreateEdMove(cmd.m_pMove);
  MoveStopAtArrival(*cmd.m_pMove) = 1;
  cCmdRun run;
  run.m_pCmd = &cmd;
  run.m_dSpeed = 3;
  UpdateScreenRect(c);
  const int32_t cx = c.m_nScreenLeft + c.m_nWidth / 2, cy = c.m_nScreenTop + c.m_nHeight / 2;
  MoveToward(c, run, nullptr, cx + 20, cy, 0, true);
  EXPECT_EQ(run.m_dVX, 3);
  EXPECT_EQ(run.m_nDir, 2);
  const double x = c.X();
  MoveToward(c, run, nullptr, cx + 2, cy + 1, 0, true);
  EXPECT_EQ(c.X(), x + 2);  // placed on the point
  EXPECT_EQ(run.m_dVX, 0);
  EXPECT_EQ(run.m_dVY, 0);
  // Without the stop switch the velocity stays.
  MoveStopAtArrival(*cmd.m_pMove) = 0;
  MoveTowardX(c, run, nullptr, cx + 1, 0, true);
  EXPECT_EQ(run.m_dVX, 3);
}

TEST(runtime_Hero, ShownGraphic) {
  WorldFixture w;
  g_SystemData.m_bRule287 = 1;
  cCharaDef def = WorldFixture::WalkerDef();
  DefFlashColour(def) = 3;
  DefGraphic(def) = 20;
  cStageChara& c = w.AddChara(def, 2, 2);
  ShownColour colour;
  EXPECT_EQ(c.GetShownGraphic(colour), 20);
  EXPECT_EQ(colour.bOn, 0);
  c.m_nInvincible = 5;
  EXPECT_EQ(c.GetShownGraphic(colour), 24);  // + the set's first offset (4)
  // No back-end that tints is open: no flash (the flash is chara_flash_test's).
  EXPECT_EQ(colour.bOn, 0);
  c.m_bBlockChara = 1;
  EXPECT_EQ(c.GetShownGraphic(colour), 32);
}

// The position test refreshes the character's own screen rectangle, but
// not while playing back a replay of a version before 782.
TEST(runtime_Hero, PositionTestFollowsThePlaybackVersion) {
  WorldFixture w;
  w.AddHero(WorldFixture::HeroDef(), 8, 5);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 5);
  cCond cond;
  CondKind(cond) = 7;
  CondWhich(cond) = 0;
  CondDistBlocks(cond) = 2;
  c.m_nScreenLeft = 9999;  // stale
  g_nPlaybackVersion = 781;
  EXPECT_EQ(c.TestPositionCond(cond), 0);
  EXPECT_EQ(c.m_nScreenLeft, 9999);
  g_nPlaybackVersion = 833;
  c.TestPositionCond(cond);
  EXPECT_NE(c.m_nScreenLeft, 9999);
}

TEST(runtime_Hero, GraphicSources) {
  WorldFixture w;
  const DDSURFACEDATA saved4 = g_SurfaceTable[4], saved6 = g_SurfaceTable[6];
  g_SurfaceTable[4].nWidth = g_SurfaceTable[4].nHeight = 640;
  g_SurfaceTable[6].nWidth = g_SurfaceTable[6].nHeight = 640;
  GraphicSource s;
  GetGraphicRect(s, 0, kGraphicBlock, 17, 0, nullptr, 0);
  EXPECT_EQ(s.pSurf[0], &g_SurfaceTable[2]);
  EXPECT_EQ(s.pSurf[1], &g_SurfaceTable[3]);
  EXPECT_EQ(s.x, 32);
  EXPECT_EQ(s.y, 64);
  GetGraphicRect(s, 0, kGraphicChara, 16, 3, nullptr, 0);  // group 1, row 1
  EXPECT_EQ(s.pSurf[0], &g_SurfaceTable[6]);
  EXPECT_EQ(s.pSurf[1], &g_SurfaceTable[24]);
  EXPECT_EQ(s.x, 96);
  EXPECT_EQ(s.y, 32);
  GetGraphicRect(s, 0, kGraphicChara, 16, 23, nullptr, 0);  // frames from 20: the second sheet
  EXPECT_EQ(s.pSurf[0], &g_SurfaceTable[4]);                // not loaded: the fallback
  EXPECT_EQ(s.x, 0);
  GetGraphicRect(s, 2, kGraphicItem, 31, 0, nullptr, 1);
  EXPECT_EQ(s.pSurf[0], &g_SurfaceTable[40]);
  EXPECT_EQ(s.x, 2 * 64 + 32);
  EXPECT_EQ(s.y, 32);
  GetGraphicRect(s, 0, kGraphicEffect, 31, 0, nullptr, 0);
  EXPECT_EQ(s.x, 64);
  EXPECT_EQ(s.y, 32);
  g_SurfaceTable[4] = saved4;
  g_SurfaceTable[6] = saved6;
}

}  // namespace

namespace {

// An overlay's first locked frame is lengthened in its own copy: the
// database's step table stays as it was for the next overlay.
TEST(runtime_Hero, CueStretchChangesOnlyTheOverlay) {
  WorldFixture w;
  const std::vector<AnimeStep> before = g_AnimeRun[1];
  cAnimeOverlay overlay;
  overlay.Anime.SetSteps(g_AnimeRun[1]);
  overlay.Anime.StretchFirstLocked(5);
  EXPECT_EQ(overlay.Anime.Animations()[0][2].nFrames, 3 * 6 + 5);  // the locked third frame
  EXPECT_EQ(overlay.Anime.Animations()[0][0].nFrames, 1 * 6);
  EXPECT_EQ(g_AnimeRun[1], before);
  // No locked frame: nothing changes.
  cAnimePlayer plain;
  plain.SetSteps({{1, 6, 0}, {kAnimeStepEnd, 0, 0}});
  plain.StretchFirstLocked(5);
  EXPECT_EQ(plain.Animations()[0][0].nFrames, 6);
}

TEST(runtime_Hero, AnimationSetOutsideTheListIsReported) {
  q4test::RecordTestEnv env;
  WorldFixture w;
  cCharaDef def = WorldFixture::WalkerDef();
  DefAnimeSet(def) = 7;
  cStageChara& c = w.AddChara(def, 2, 2);
  EXPECT_EQ(env.TakeCloses(), 1);
  EXPECT_EQ(c.m_Anime.Animations().size(), g_Database.m_vAnimeSet[0].m_vSlot.size());
  EXPECT_NE(env.Log().find("err V[7] ( 1 ,"), std::string::npos);
}

}  // namespace
