#include <gtest/gtest.h>

#include <vector>

#include "runtime/chara.h"
#include "runtime/hero.h"
#include "runtime/shot_obj.h"
#include "runtime/stage_chara.h"
#include "flow_fixture.h"
#include "world_fixture.h"

namespace {

using q4test::FiredTrigger;
using q4test::WorldFixture;

TEST(runtime_CharaDamage, AddHPAndAddSP) {
  WorldFixture w;
  struct Case {
    const char* name;
    int32_t invincible, hp, maxHP;
    int32_t delta, force;
    int32_t hpAfter, result;
    bool gauge;  // the gauge shows
  };
  const std::vector<Case> cases = {
      {"loss on an invincible character", 1, 7, 10, -3, 0, 7, 0, false},
      {"forced loss on an invincible character", 2, 7, 10, -3, 1, 4, 0, true},
      {"heal on an invincible character", 1, 7, 10, 2, 0, 9, 0, true},
      {"heal cut at the maximum", 0, 7, 10, 9, 0, 10, 0, true},
      {"reaching 0 returns 1 without gauge", 0, 3, 10, -3, 0, 0, 1, false},
      {"a loss past 0 stops at 0", 0, 3, 10, -2000000000, 0, 0, 1, false},
      {"no change, no gauge", 0, 5, 10, 0, 0, 5, 0, false},
      {"maximum 0: no gauge", 0, 0, 0, 5, 0, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cCharaDef def = WorldFixture::WalkerDef();
    DefInvincible(def) = int8_t(k.invincible);
    DefMaxHP(def) = k.maxHP;
    cStageChara& c = w.AddChara(def, 2, 2);
    c.m_nHP = k.hp;
    EXPECT_EQ(c.AddHP(k.delta, k.force, 1), k.result);
    EXPECT_EQ(c.m_nHP, k.hpAfter);
    EXPECT_EQ(c.m_HPGauge.nTimer, k.gauge ? kGaugeFrames : 0);
  }

  // The gauge measures against the maximum: 4 of 10 is 20 dots of 50, a
  // change of -3 is -15 dots, shrinking over 60 frames.
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  c.m_nHP = 7;
  c.AddHP(-3, 0, 1);
  EXPECT_EQ(c.m_HPGauge.nPercent, 20);
  EXPECT_EQ(c.m_HPGauge.dChange, -15.0);
  EXPECT_EQ(c.m_HPGauge.dStep, -0.25);

  // SP: no invincibility test, never a result; a maximum of 0 or below
  // shows nothing (no division by it).
  struct SpCase {
    int32_t sp, maxSP, delta, spAfter;
    bool gauge;
  };
  for (const SpCase& k : std::vector<SpCase>{{3, 5, -1, 2, true}, {3, 5, 9, 5, true}, {0, 0, -4, 0, false},
                                             {0, -5, 3, 0, false}, {2, 5, -9, 0, true}}) {
    SCOPED_TRACE(k.maxSP * 100 + k.delta);
    cCharaDef def = WorldFixture::WalkerDef();
    DefInvincible(def) = 1;
    DefMaxSP(def) = k.maxSP;
    cStageChara& s = w.AddChara(def, 3, 3);
    s.m_nSP = k.sp;
    s.AddSP(k.delta, 1);
    EXPECT_EQ(s.m_nSP, k.spAfter);
    EXPECT_EQ(s.m_SPGauge.nTimer, k.gauge ? kGaugeFrames : 0);
  }
}

TEST(runtime_CharaDamage, BodyDamage) {
  WorldFixture w({.nLevel = 2});
  struct Case {
    const char* name;
    int32_t power, defence, invincible, hp;
    int32_t hpAfter, died;
  };
  const std::vector<Case> cases = {
      {"power 10 against defence 25", 10, 25, 0, 8, 8, 0},
      {"power -5 heals while invincible", -5, 0, 1, 3, 8, 0},
      {"3 HP hit for 3", 3, 0, 0, 3, 0, 1},
      {"defence taken off", 9, 4, 0, 10, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cCharaDef attackerDef = WorldFixture::WalkerDef();
    DefPower(attackerDef) = k.power;
    DefImpact(attackerDef) = 6;
    DefBodyHitEffect(attackerDef) = 1;
    cCharaDef victimDef = WorldFixture::WalkerDef();
    DefDefence(victimDef) = k.defence;
    DefInvincible(victimDef) = int8_t(k.invincible);
    cStageChara& attacker = w.AddChara(attackerDef, 3, 2);
    cStageChara& victim = w.AddChara(victimDef, 4, 2);
    victim.m_nHP = k.hp;
    attacker.m_dVX = 1;
    const size_t effects = g_EffectList.size();
    EXPECT_EQ(victim.TakeBodyDamage(attacker), k.died);
    EXPECT_EQ(victim.m_nHP, k.hpAfter);
    // The hit effect and the knock-back come whatever the damage.
    EXPECT_EQ(g_EffectList.size(), effects + 1);
    EXPECT_EQ(victim.m_bKnockback, 1);
    EXPECT_GT(victim.m_dKnockX, 0);
  }
}

TEST(runtime_CharaDamage, HitEffectCentredOnTheOverlap) {
  WorldFixture w;
  cEffectObj e;
  // 16 x 16 cells; the rectangles meet in x 20..29, y 0..9: centre (25, 5),
  // the effect's top-left 8 dots up and left of it, moved by up to 4 dots.
  e.Create(1, cRectD{0, 0, 29, 9}, cRectD{20, -5, 40, 20}, 1);
  EXPECT_EQ(e.m_nWidth, 16);
  EXPECT_GE(e.m_dX, 17 - 4);
  EXPECT_LE(e.m_dX, 17 + 4);
  EXPECT_GE(e.m_dY, -3 - 4);
  EXPECT_LE(e.m_dY, -3 + 4);
  // Apart: at the origin, less half the size; scaled by 2 the offset doubles.
  e.Create(1, cRectD{0, 0, 9, 9}, cRectD{50, 50, 60, 60}, 2);
  EXPECT_EQ(e.m_nWidth, 32);
  EXPECT_EQ(e.m_bScaled, 1);
  EXPECT_GE(e.m_dX, -16 - 8);
  EXPECT_LE(e.m_dX, -16 + 8);
  EXPECT_EQ(e.m_Anime.Animations().size(), 1u);
}

// Per-attacker invincibility of 2 frames at n = 3 lasts 6 updates: the
// attacker's entry goes on the sixth tick. Other attackers are not kept off
// once the general countdown (1 frame) has run.
TEST(runtime_CharaDamage, InvincibilityPerAttackerByIdentity) {
  WorldFixture w({.nLevel = 3});
  g_Stage.s97 = 2;  // others per attacker
  g_Stage.s98 = 1;  // others general
  cStageChara& victim = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  cStageChara& a = w.AddChara(WorldFixture::WalkerDef(), 3, 2);
  cStageChara& b = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  victim.StartInvincibleFrom(a);
  EXPECT_EQ(victim.m_nInvincible, 3);
  for (int32_t tick = 1; tick <= 6; ++tick) {
    SCOPED_TRACE(tick);
    EXPECT_TRUE(victim.IsInvincibleTo(a));
    victim.TickInvincible();
    EXPECT_EQ(victim.IsInvincibleTo(b), tick < 3);
  }
  EXPECT_FALSE(victim.IsInvincibleTo(a));
  EXPECT_TRUE(victim.m_lInvincibleFrom.empty());

  // An attacker that leaves is remembered by its identity: a new object at
  // any address is a new attacker.
  victim.StartInvincibleFrom(a);
  cStageChara other;
  other.m_nIdentity = a.m_nIdentity + 100;
  victim.m_nInvincible = 0;
  EXPECT_TRUE(victim.IsInvincibleTo(a));
  EXPECT_FALSE(victim.IsInvincibleTo(other));

  // The hero's own times serve controller 0.
  g_Stage.s95 = 5;
  g_Stage.s96 = 4;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 5, 5);
  hero.StartInvincibleFrom(a);
  EXPECT_EQ(hero.m_nInvincible, 12);
  EXPECT_EQ(hero.m_lInvincibleFrom.back().nSteps, 15);
}

// A targets B (its slot 2), C made B, a shot is owned by B and aimed at A.
struct DefeatScene {
  // `bFlows`: the flows of B.
  explicit DefeatScene(WorldFixture& w, std::vector<cFlow> bFlows = {}) {
    hero = &w.AddHero(WorldFixture::HeroDef(), 1, 1);
    c = &w.AddChara(WorldFixture::WalkerDef(), 2, 2);
    cCharaDef bDef = WorldFixture::WalkerDef();
    bDef.m_vFlow = std::move(bFlows);
    DefScore(bDef) = 50;
    DefDefeatEffect(bDef) = 1;
    cItem itemDef;
    item = WorldFixture::CarriedItem(itemDef);
    b = &w.AddChara(bDef, 3, 2, c, &item);
    a = &w.AddChara(WorldFixture::WalkerDef(), 4, 2);
    a->SetTarget(2, b);
    shot.m_nIdentity = NewObjectId();
    shot.m_pOwner = b;
    b->m_vAttackRef.push_back(AttackRef{&shot, kRelationCreated});
  }
  // The shot goes first: its owner forgets it, as an ending attack object's
  // own unlinking does.
  ~DefeatScene() { std::erase(b->m_vAttackRef, AttackRef{&shot, kRelationCreated}); }
  cHero* hero;
  cStageChara *a, *b, *c;
  cItemObj item;
  cShotObj shot;
};

TEST(runtime_CharaDamage, DefeatUnlinksEveryRelationAndCountsTheScore) {
  WorldFixture w;
  DefeatScene s(w);
  w.rewards.score = 999999 - 9;
  ASSERT_EQ(s.a->Target(2), s.b);
  ASSERT_EQ(s.b->Target(1), s.hero);
  ASSERT_EQ(s.b->m_pCreator, s.c);

  EXPECT_EQ(s.b->Defeat(), 0);
  EXPECT_EQ(w.rewards.score, 999999);
  EXPECT_EQ(w.triggers.Of(*s.b), (std::vector<int32_t>{3}));
  // The carried item went to the hero.
  ASSERT_EQ(w.rewards.taken.size(), 1u);
  EXPECT_EQ(w.rewards.taken[0], std::make_pair(s.b->m_Item.m_nIdentity, s.hero->m_nIdentity));
  // Both directions are gone.
  EXPECT_EQ(s.a->Target(2), nullptr);
  EXPECT_EQ(s.b->Target(1), nullptr);
  EXPECT_EQ(s.b->m_pCreator, nullptr);
  EXPECT_TRUE(s.b->m_vRelation.empty());
  EXPECT_TRUE(s.b->m_vAttackRef.empty());
  EXPECT_EQ(std::count(s.hero->m_vRelation.begin(), s.hero->m_vRelation.end(), CharaRelation{s.b, 0}), 0);
  EXPECT_EQ(std::count(s.c->m_vRelation.begin(), s.c->m_vRelation.end(), CharaRelation{s.b, 4}), 0);
  EXPECT_EQ(s.shot.m_pOwner, nullptr);
  EXPECT_EQ(s.b->m_bDefeated, 1);
  EXPECT_EQ(s.b->m_Effect.m_nNumber, 1);
  // A's own link to the hero stays.
  EXPECT_EQ(s.a->Target(1), s.hero);
}

// A defeat that ends the stage keeps the character in play, linked: its
// carried item's commands answered 1, or one of its death flows ran
// "ステージクリア" (the stage result word the command writes is the one the
// defeat reads).
TEST(runtime_CharaDamage, DefeatKeptInPlayByItsItem) {
  for (int32_t by : {0, 1}) {
    SCOPED_TRACE(by ? "a death flow clears the stage" : "the item's commands");
    q4test::FlowWorld w;
    cFlowCmd clear = q4test::Cmd(kCmdStageClear);
    clear.m_vParam[0] = 3;  // no next stage
    std::vector<cFlow> flows;
    if (by) flows.push_back(q4test::Flow(kTrigDeath, {clear}));
    DefeatScene s(w, flows);
    if (!by) w.rewards.itemResult = 1;
    EXPECT_EQ(g_PlayState.m_nEndWord, 0);
    EXPECT_EQ(s.b->Defeat(), 1);
    EXPECT_EQ(g_PlayState.m_nEndWord, by);
    EXPECT_EQ(s.a->Target(2), s.b);
    EXPECT_EQ(s.b->m_pCreator, s.c);
    EXPECT_EQ(s.shot.m_pOwner, s.b);
    EXPECT_EQ(s.b->m_bDefeated, 0);
  }
}

TEST(runtime_CharaDamage, NegativeScoreStopsAtZero) {
  WorldFixture w;
  cCharaDef def = WorldFixture::WalkerDef();
  DefScore(def) = -80;
  cStageChara& c = w.AddChara(def, 2, 2);
  w.rewards.score = 30;
  EXPECT_EQ(c.Defeat(), 0);
  EXPECT_EQ(w.rewards.score, 0);
}

// A summoned character whose hits count as its creator's hits the hero: the
// hero sees the creator, and the creator hears of it with the credited group.
TEST(runtime_CharaDamage, CreditedSummonHits) {
  // kind 0: power only, 1: impact only, 2: both.
  for (int32_t kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    WorldFixture w;
    cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 1);
    cStageChara& creator = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
    cCharaDef def = WorldFixture::WalkerDef();
    DefPower(def) = kind != 1 ? 4 : 0;
    DefImpact(def) = kind != 0 ? 3 : 0;
    cStageChara& summon = w.AddChara(def, 3, 2, &creator);
    summon.m_bCreditCreator = 1;
    summon.m_nCreditGroup = 6;
    hero.NotifyBodyHit(summon);
    std::vector<FiredTrigger> expected;
    if (kind != 1) {
      expected.push_back({hero.m_nIdentity, 1, creator.m_nIdentity, 0});
      expected.push_back({creator.m_nIdentity, 18, hero.m_nIdentity, 6});
    }
    if (kind != 0) {
      expected.push_back({hero.m_nIdentity, 2, creator.m_nIdentity, 0});
      expected.push_back({creator.m_nIdentity, 19, hero.m_nIdentity, 6});
    }
    EXPECT_EQ(w.triggers.fired, expected);

    // Without the credit the hero sees the summon itself.
    w.triggers.Clear();
    summon.m_bCreditCreator = 0;
    hero.NotifyBodyHit(summon);
    ASSERT_FALSE(w.triggers.fired.empty());
    EXPECT_EQ(w.triggers.fired[0].nOther, summon.m_nIdentity);
    EXPECT_EQ(w.triggers.fired.size(), kind == 2 ? 2u : 1u);
  }
}

TEST(runtime_CharaDamage, AttackObjectHit) {
  WorldFixture w;
  cStageChara& owner = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  cStageChara& victim = w.AddChara(WorldFixture::WalkerDef(), 4, 2);
  cShotObj shot;
  shot.m_nIdentity = NewObjectId();
  shot.m_pOwner = &owner;
  shot.m_nPower = 4;
  shot.m_nImpact = 5;
  shot.m_nFacing = 0;  // flies left: pushes left
  shot.m_bReportHits = 1;
  shot.m_nReportGroup = 2;
  shot.m_rcHit = victim.m_rcDamage;
  victim.m_nHP = 10;
  EXPECT_EQ(victim.TakeAttackDamage(shot), 0);
  EXPECT_EQ(victim.m_nHP, 6);
  EXPECT_LT(victim.m_dKnockX, 0);
  EXPECT_EQ(victim.m_dKnockY, 0);
  victim.NotifyAttackHit(shot);
  EXPECT_EQ(w.triggers.fired,
            (std::vector<FiredTrigger>{{victim.m_nIdentity, 1, owner.m_nIdentity, 0},
                                       {owner.m_nIdentity, 18, victim.m_nIdentity, 2},
                                       {victim.m_nIdentity, 2, owner.m_nIdentity, 0},
                                       {owner.m_nIdentity, 19, victim.m_nIdentity, 2}}));
}

TEST(runtime_CharaDamage, LinkRelationsTwiceAddsOnce) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 1, 1);
  cStageChara& creator = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 3, 2, &creator);
  c.LinkRelations(&creator);
  EXPECT_EQ(std::count(creator.m_vRelation.begin(), creator.m_vRelation.end(), CharaRelation{&c, 4}), 1);
  EXPECT_EQ(std::count(hero.m_vRelation.begin(), hero.m_vRelation.end(), CharaRelation{&c, 0}), 1);
  // A character that goes clears the slots that point at it.
  cStageChara* gone = &c;
  creator.SetTarget(3, gone);
  for (auto it = g_CharaList.begin(); it != g_CharaList.end(); ++it)
    if (&*it == gone) {
      g_CharaList.erase(it);
      break;
    }
  EXPECT_EQ(creator.Target(3), nullptr);
  EXPECT_TRUE(creator.m_vRelation.empty());
  EXPECT_EQ(std::count(hero.m_vRelation.begin(), hero.m_vRelation.end(), CharaRelation{gone, 0}), 0);
}

// Overlays: a paused one is skipped, an ended one erased, and a held overlay
// that has run out shows over one still running.
TEST(runtime_CharaDamage, OverlayFrameChoice) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 2, 2);
  const auto overlay = [&](int32_t pattern, int32_t hold, int32_t counter, int32_t tag,
                           int32_t count2 = 0) {
    cAnimeOverlay& o = c.m_lOverlay.emplace_back();
    o.Anime.SetSteps({{pattern, 100, 0}, {kAnimeStepEnd, 0, 0}});
    o.bHold = hold;
    o.nCounter = counter;
    o.nCount2 = count2;
    o.nFlowTag = tag;
    return &o;
  };
  c.m_Anime.SetSteps({{77, 100, 0}, {kAnimeStepRestart, 0, 0}});
  EXPECT_EQ(c.UpdateEffectAnimes(1), 77);
  overlay(11, 0, 5, 1);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 11);
  overlay(22, 1, 3, 2);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 22);  // a held one before one without hold
  overlay(33, 1, 0, 2, 1);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 33);  // the lowest counter of the held ones
  overlay(44, 1, -1, 2);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 44);  // two run out: the mark is set at the second
  c.FinishEffectsOfFlow(2);  // 22 and 33 (0 + 1 - 1 = 0) paused; 44 (-1 + 0 - 1 < 0) erased
  EXPECT_EQ(c.m_lOverlay.size(), 3u);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 11);
  c.ResumeEffectsOfFlow(2);
  EXPECT_EQ(c.UpdateEffectAnimes(1), 33);
  c.RemoveEffectsOfFlow(2);
  EXPECT_EQ(c.m_lOverlay.size(), 1u);
  // Steps: the counter falls by one per update; an ended overlay goes.
  c.m_lOverlay.front().Anime.SetSteps({{11, 1, 0}, {kAnimeStepEnd, 0, 0}});
  c.UpdateEffectAnimes(0);
  EXPECT_TRUE(c.m_lOverlay.empty());
}

}  // namespace
