#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "judge_fake.h"
#include "runtime/attack_objs.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/stage_chara.h"
#include "stage/shot_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// A world of factions: characters of a chosen faction, present, and attack
// objects whose hit box is a chosen rectangle.
class HitWorld : public WorldFixture {
 public:
  HitWorld() {
    g_vJudgeSchedule.clear();
    g_Stage.s94 = 0;   // judge objects off screen too
    g_Stage.s98 = 30;  // others' invincibility after a hit, in frames
  }
  ~HitWorld() {
    objs.Clear();
    g_vJudgeSchedule.clear();
    g_PlayState.m_nUpdateIndex = 1;
  }

  cStageChara& Chara(int32_t faction, int32_t col, int32_t hp = 10) {
    cCharaDef def = WalkerDef();
    DefFaction(def) = int8_t(faction);
    DefMaxHP(def) = hp;
    cStageChara& c = AddChara(def, col, 4);
    c.m_bPresent = 1;
    return c;
  }
  // An attack of a faction over the damage rectangle of `over`.
  cShotObj& Attack(int32_t faction, const cChara& over, int32_t power = 3,
                   cChara* owner = nullptr) {
    cShotObj a;
    ShotFaction(a.m_Def) = uint8_t(faction);
    a.m_nFaction = faction;
    a.m_bIsShot = 1;
    a.m_rcHit = a.m_rcJudge = over.m_rcDamage;
    a.m_nPower = power;
    a.m_pOwner = owner;
    return objs.AddAttackObj(a);
  }
  int32_t Judge() { return AttackHitJudge(objs); }
  bool Alive(const cShotObj* a) const {
    return std::any_of(objs.m_lAttack.begin(), objs.m_lAttack.end(),
                       [&](const cShotObj& s) { return &s == a; });
  }

  cAttackObjs objs;
  q4test::JudgeSceneFake scene;
};

TEST(runtime_AttackHit, OncePerVictimAcrossFactionsOnly) {
  HitWorld w;
  cStageChara& owner = w.Chara(0, 1);
  cStageChara& v = w.Chara(1, 5);
  cStageChara& friendOf = w.Chara(0, 5);  // the attack's own faction
  cCharaDef passDef = WorldFixture::WalkerDef();
  DefFaction(passDef) = 1;
  DefBlockChara(passDef) = 2;  // shots pass through this block character
  cStageChara& passed = w.AddChara(passDef, 5, 4);
  passed.m_bPresent = 1;
  w.triggers.Clear();
  cShotObj& a = w.Attack(0, v, 3, &owner);
  a.m_bReportHits = 1;
  a.m_nReportGroup = 4;
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(w.Judge(), 0);
  EXPECT_EQ(v.m_nHP, 7);
  EXPECT_EQ(friendOf.m_nHP, 10);
  EXPECT_EQ(passed.m_nHP, 10);
  EXPECT_EQ(a.m_lHitIds.Ids(), std::vector<int32_t>{v.m_nIdentity});
  EXPECT_EQ(w.scene.sounds, std::vector<int32_t>{7});
  EXPECT_GT(v.m_nInvincible, 0);
  // 7 and 1 from the attack; invincible from then on, so the bodies of the
  // other faction over it do not even touch it.
  EXPECT_EQ(w.triggers.Of(v), (std::vector<int32_t>{7, 1}));
  ASSERT_GE(w.triggers.fired.size(), 2u);
  EXPECT_EQ(w.triggers.fired[1], (q4test::FiredTrigger{owner.m_nIdentity, 20, v.m_nIdentity, 4}));
  EXPECT_EQ(g_bJudgingHits, 0);
}

// The attack list stores a copy of the launched object: the copy carries the
// characters the object has hit already and passes over them, and what the
// copy hits from then on is its own.
TEST(runtime_AttackHit, AStoredCopyKeepsWhomTheObjectHasHit) {
  HitWorld w;
  cStageChara& hit = w.Chara(1, 5);
  cStageChara& fresh = w.Chara(1, 5);
  cShotObj launched;
  ShotFaction(launched.m_Def) = 0;
  launched.m_bIsShot = 1;
  launched.m_rcHit = launched.m_rcJudge = hit.m_rcDamage;
  launched.m_nPower = 3;
  launched.m_lHitIds.Add(hit.m_nIdentity);
  cShotObj& stored = w.objs.AddAttackObj(launched);
  EXPECT_EQ(w.Judge(), 0);
  EXPECT_EQ(hit.m_nHP, 10);
  EXPECT_EQ(fresh.m_nHP, 7);
  EXPECT_EQ(stored.m_lHitIds.Ids(), (std::vector<int32_t>{hit.m_nIdentity, fresh.m_nIdentity}));
  EXPECT_EQ(launched.m_lHitIds.Ids(), std::vector<int32_t>{hit.m_nIdentity});
}

// An attack that vanishes on a hit: passing through characters it hits each
// once and flies on; otherwise it is erased once it has met the faction.
TEST(runtime_AttackHit, VanishingAttacks) {
  for (int32_t passes : {0, 1}) {
    SCOPED_TRACE(passes);
    HitWorld w;
    cStageChara& v1 = w.Chara(1, 5);
    cStageChara& v2 = w.Chara(1, 5);
    cShotObj& a = w.Attack(0, v1, 2);
    ShotVanishOnHit(a.m_Def) = 1;
    ShotPassCharas(a.m_Def) = uint8_t(passes);
    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(v1.m_nHP, 8);
    EXPECT_EQ(v2.m_nHP, 8);
    EXPECT_EQ(w.Alive(&a), passes == 1);
    EXPECT_EQ(w.objs.m_aFaction[0].size(), passes == 1 ? 1u : 0u);
    if (passes) {
      v1.m_nInvincible = v2.m_nInvincible = 0;
      EXPECT_EQ(w.Judge(), 0);
      EXPECT_EQ(v1.m_nHP, 8);  // each once
    }
  }
  // Against a block character the block-character byte decides.
  HitWorld w;
  cCharaDef def = WorldFixture::WalkerDef();
  DefFaction(def) = 1;
  DefBlockChara(def) = 1;
  cStageChara& block = w.AddChara(def, 5, 4);
  block.m_bPresent = 1;
  cShotObj& a = w.Attack(0, block, 2);
  ShotVanishOnHit(a.m_Def) = 1;
  ShotPassCharas(a.m_Def) = 1;
  EXPECT_EQ(w.Judge(), 0);
  EXPECT_FALSE(w.Alive(&a));
}

// Invincible victims are spared effective attacks only. A harmless attack
// (no power, impact or item) is felt (trigger 7) by an invincible one too;
// with the old rule it is then damage and bookkeeping without invincibility,
// with the new one nothing more.
TEST(runtime_AttackHit, InvincibilityAndHarmlessAttacks) {
  for (int32_t rule763B : {0, 1}) {
    SCOPED_TRACE(rule763B);
    HitWorld w;
    g_SystemData.m_bRule763B = rule763B;
    cStageChara& v = w.Chara(1, 5);
    v.m_nInvincible = 3;
    cShotObj& effective = w.Attack(0, v, 2);
    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(v.m_nHP, 10);
    EXPECT_TRUE(w.triggers.Of(v).empty());
    w.objs.Clear();

    cShotObj& harmless = w.Attack(0, v, 0);
    v.m_nInvincible = 0;
    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(w.triggers.Of(v), std::vector<int32_t>{7});
    EXPECT_EQ(v.m_nInvincible, 0);
    EXPECT_EQ(harmless.m_lHitIds.Ids().size(), rule763B ? 0u : 1u);
    EXPECT_EQ(w.scene.sounds, rule763B ? std::vector<int32_t>{} : std::vector<int32_t>{7});
    (void)effective;
  }
}

// A hit that defeats: sound 9 and the defeat; the hero's defeat is a miss,
// returned at once, and the vanishing attack is erased all the same.
TEST(runtime_AttackHit, DefeatsAndTheMiss) {
  HitWorld w;
  cStageChara& v = w.Chara(1, 5, 2);
  DefScore(v.m_Def) = 30;
  w.Attack(0, v, 5);
  EXPECT_EQ(w.Judge(), 0);
  EXPECT_EQ(v.m_bDefeated, 1);
  EXPECT_EQ(w.rewards.score, 30);
  EXPECT_EQ(w.scene.sounds, std::vector<int32_t>{9});

  // The attack is marked to vanish on its first victim and then defeats the
  // hero behind it: the miss comes back at once, the marked attack goes.
  cStageChara& first = w.Chara(0, 8);
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 8, 4);
  g_FactionCharas[0].push_back(&hero);
  hero.m_bPresent = 1;
  hero.m_nHP = 1;
  first.m_rcDamage = hero.m_rcDamage;
  cShotObj& a = w.Attack(1, hero, 5);
  ShotVanishOnHit(a.m_Def) = 1;
  EXPECT_EQ(w.Judge(), 2);
  EXPECT_EQ(first.m_nHP, 5);
  EXPECT_FALSE(w.Alive(&a));
  EXPECT_EQ(g_bJudgingHits, 0);
  EXPECT_EQ(hero.m_bDefeated, 0);  // the playing frame defeats the hero
}

// The attack's item goes to the hero; a stage result of it ends the judgement.
TEST(runtime_AttackHit, AttackItemGoesToTheHero) {
  HitWorld w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 2, 4);
  cStageChara& v = w.Chara(1, 5);
  cShotObj& a = w.Attack(0, v, 0);
  ShotItemPalette(a.m_Def) = 2;
  ShotItem(a.m_Def) = 0;
  w.rewards.itemResult = 1;
  EXPECT_EQ(w.Judge(), 1);
  ASSERT_EQ(w.rewards.taken.size(), 1u);
  EXPECT_EQ(w.rewards.taken[0].second, hero.m_nIdentity);
  EXPECT_GT(v.m_nInvincible, 0);  // an item makes the attack effective
}

// With the stage's on-screen switch only objects on screen take part in the
// attack loop. In an update the judging schedule leaves out, the attack loop
// does not run, while bodies, clashes and the erasing of finished attacks go
// on; the next update it names judges the attack again.
TEST(runtime_AttackHit, TheScreenAndTheJudgingScheduleGateTheAttackLoop) {
  HitWorld w;
  cStageChara& v = w.Chara(1, 5);
  cShotObj& a = w.Attack(0, v, 1);
  g_Stage.s94 = 1;
  w.Judge();
  EXPECT_EQ(v.m_nHP, 10);
  v.m_bOnScreen = 1;
  w.Judge();
  EXPECT_EQ(v.m_nHP, 10);
  a.m_bOnScreen = 1;
  w.Judge();
  EXPECT_EQ(v.m_nHP, 9);
  g_Stage.s94 = 0;
  a.m_lHitIds.Clear();
  v.m_nInvincible = 0;

  // Elsewhere: two bodies of different factions, two attacks that clash (q
  // vanishes) and an attack a flow has finished.
  cStageChara& x = w.Chara(2, 8);
  cStageChara& y = w.Chara(3, 8);
  DefPower(y.m_Def) = 3;
  cStageChara& spot = w.Chara(5, 11);
  spot.m_bPresent = 0;  // only the place of the attacks
  cShotObj& p = w.Attack(6, spot, 0);
  cShotObj& q = w.Attack(7, spot, 0);
  ShotClash(q.m_Def) = 1;
  cShotObj& finished = w.Attack(6, spot, 0);
  finished.m_bSpent = 1;

  g_vJudgeSchedule = {1, 0};
  g_PlayState.m_nUpdateIndex = 2;
  ASSERT_FALSE(IsJudgedUpdate());
  EXPECT_EQ(w.Judge(), 0);
  EXPECT_EQ(v.m_nHP, 9);
  EXPECT_TRUE(a.m_lHitIds.Ids().empty());
  EXPECT_EQ(x.m_nHP, 7);
  EXPECT_TRUE(w.Alive(&p));
  EXPECT_FALSE(w.Alive(&q));
  EXPECT_FALSE(w.Alive(&finished));
  EXPECT_EQ(w.objs.m_nCount, 2);

  g_PlayState.m_nUpdateIndex = 1;
  ASSERT_TRUE(IsJudgedUpdate());
  EXPECT_EQ(w.Judge(), 0);
  EXPECT_EQ(v.m_nHP, 8);
}

// Clashes: the attack with the clash flag vanishes; with both flags the
// smaller vanish value, and both on equal values.
TEST(runtime_AttackHit, ClashTable) {
  struct Case {
    int8_t pClash, qClash, pValue, qValue;
    bool pStays, qStays;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, true, true},  {1, 0, 0, 0, false, true}, {0, 1, 0, 0, true, false},
      {1, 1, 3, 5, false, true}, {1, 1, 5, 3, true, false}, {1, 1, -2, -2, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(k.pClash) << int(k.qClash) << " " << int(k.pValue) << " " << int(k.qValue));
    HitWorld w;
    cStageChara& spot = w.Chara(5, 5);
    spot.m_bPresent = 0;  // only the place of the two attacks
    cShotObj& p = w.Attack(1, spot, 0);
    cShotObj& q = w.Attack(2, spot, 0);
    cShotObj& same = w.Attack(1, spot, 0);  // same faction as p: never clashes
    ShotClash(p.m_Def) = uint8_t(k.pClash);
    ShotClash(q.m_Def) = uint8_t(k.qClash);
    ShotClash(same.m_Def) = 1;
    ShotVanish(p.m_Def) = uint8_t(k.pValue);
    ShotVanish(q.m_Def) = uint8_t(k.qValue);
    ShotVanish(same.m_Def) = uint8_t(k.pValue);
    if (!k.qClash) ShotClash(same.m_Def) = 0;
    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(w.Alive(&p), k.pStays);
    EXPECT_EQ(w.Alive(&q), k.qStays);
    EXPECT_EQ(w.objs.m_nCount, int32_t(w.objs.m_lAttack.size()));
  }
}

// Bodies of two factions: each is hit by the other's body attack, feels the
// touch (trigger 4), and becomes invincible to that one attacker. With the
// new rule each damage is followed by its notification at once; with the
// old one both damages come first.
TEST(runtime_AttackHit, BodyHitsAndTheNotificationOrder) {
  for (int32_t rule763A : {0, 1}) {
    SCOPED_TRACE(rule763A);
    HitWorld w;
    g_SystemData.m_bRule763A = rule763A;
    cStageChara& x = w.Chara(0, 5);
    cStageChara& y = w.Chara(3, 5, 100);
    DefPower(x.m_Def) = 2;
    DefPower(y.m_Def) = 3;
    cStageChara& block = w.Chara(1, 5);
    block.m_bBlockChara = 1;
    DefPower(block.m_Def) = 9;
    cStageChara& mate = w.Chara(0, 5);  // x's faction: no body hit between them
    DefPower(mate.m_Def) = 9;

    // What y's HP was when x heard of its damage (trigger 1).
    struct Watch : cTriggerWatch {
      void OnTrigger(cChara& c, int32_t t, cChara*, int32_t) override {
        if (t == 1 && c.m_nIdentity == xId) yHP = yp->m_nHP;
        log->OnTrigger(c, t, nullptr, 0);
      }
      int32_t xId = 0;
      cChara* yp = nullptr;
      int32_t yHP = -1;
      cTriggerWatch* log = nullptr;
    } watch;
    watch.xId = x.m_nIdentity;
    watch.yp = &y;
    watch.log = &w.triggers;
    SetTriggerWatch(&watch);

    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(x.m_nHP, 7);   // y's 3; not its mate's 9, not the block character's
    EXPECT_EQ(y.m_nHP, 98);  // x's 2; then invincible, to x's mate too
    EXPECT_EQ(mate.m_nHP, 7);
    EXPECT_EQ(watch.yHP, rule763A ? 100 : 98);
    EXPECT_EQ(w.triggers.Of(x), (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(w.scene.sounds, (std::vector<int32_t>{7, 7}));
    EXPECT_TRUE(x.IsInvincibleTo(y));
    EXPECT_TRUE(y.IsInvincibleTo(x));
    EXPECT_EQ(block.m_nHP, 10);
    SetTriggerWatch(&w.triggers);
  }
}

// An attack with an impact knocks its victim back: the strength less the
// victim's impact defence (kept in 0..20), along the attack's facing or, with
// its switch, along its flight, shared between the axes by the direction's
// parts; each axis gets (sqrt(1 + 128 n |s|) - 1) / 2n dots per update (n = 1
// here) with the sign of its part. The victim's next horizontal step moves it
// by that velocity, held to the stage's speed limit of 6 dots.
TEST(runtime_AttackHit, ImpactKnocksTheVictimBack) {
  const double k1 = (std::sqrt(129.0) - 1) / 2;   // strength 1: 5.1789...
  const double k6 = (std::sqrt(769.0) - 1) / 2;   // strength 6: 13.365...
  const double kx = (std::sqrt(1 + 128 * 15.0 / 7) - 1) / 2;  // 5 x 3/7: 7.795...
  const double ky = (std::sqrt(1 + 128 * 20.0 / 7) - 1) / 2;  // 5 x 4/7: 9.074...
  struct Case {
    const char* name;
    int8_t impact, defence;
    int32_t facing, along;
    double shotVX, shotVY;
    double knockX, knockY, stepX;
  };
  const Case cases[] = {
      {"facing right", 1, 0, 1, 0, 0, 0, k1, 0, k1},
      {"facing left, the defence takes 2 of 3", 3, 2, 0, 0, 0, 0, -k1, 0, -k1},
      {"beyond the speed limit", 6, 0, 1, 0, 0, 0, k6, 0, 6},
      {"along its flight", 5, 0, 1, 1, 3, -4, kx, -ky, 6},
      {"a defence as strong as the impact", 2, 2, 1, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HitWorld w;
    cStageChara& v = w.Chara(1, 5);
    DefImpactDefence(v.m_Def) = k.defence;
    cShotObj& a = w.Attack(0, v, 0);
    a.m_nImpact = k.impact;
    a.m_nFacing = k.facing;
    a.m_bKnockAlong = k.along;
    a.m_dShotVX = k.shotVX;
    a.m_dShotVY = k.shotVY;
    const double x0 = v.X();
    EXPECT_EQ(w.Judge(), 0);
    EXPECT_EQ(v.m_bKnockback, 1);
    EXPECT_DOUBLE_EQ(v.m_dKnockX, k.knockX);
    EXPECT_DOUBLE_EQ(v.m_dKnockY, k.knockY);
    v.StepMoveX();
    EXPECT_DOUBLE_EQ(v.X(), x0 + k.stepX);
  }
}

}  // namespace
