// The hero's screen rectangle by the general rule where aiming, searches and
// conditions refresh it (its own rule stays for drawing); and a rider's
// no-jump flag cleared before the block-character triggers that see the ride.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/block_chara_contact.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// A walking hero at x 400.0 with the view at 10.7 and its graphic offset
// o: the general rule takes the view's whole dots first (400 - o - 10); the
// hero's own rule truncates last (trunc(400 - 10.7 - o) = 389 - o).
TEST(runtime_ScreenRect, TheHerosRectangleByTheGeneralRule) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  const int32_t o = hero.m_nOffsetX;
  hero.m_rcJudge.left = 400.0;
  g_ObjAxisX.dScroll = 10.7;
  UpdateScreenRect(hero);
  EXPECT_EQ(hero.m_nScreenLeft, 390 - o);
  EXPECT_EQ(hero.m_nScreenRight, 390 - o + hero.m_nWidth - 1);
  UpdateHeroScreenRect(hero);
  EXPECT_EQ(hero.m_nScreenLeft, 389 - o);
  // A character's rectangle by the same general rule.
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 5, 3);
  c.m_rcJudge.left = 400.0;
  UpdateScreenRect(c);
  EXPECT_EQ(c.m_nScreenLeft, 390 - c.m_nOffsetX);
}

// Records the hero's no-jump flag when each trigger fires.
class NoJumpWatch : public cTriggerWatch {
 public:
  void OnTrigger(cChara& chara, int32_t trigger, cChara*, int32_t) override {
    if (chara.m_nController == 0) seen.push_back({trigger, chara.m_bNoJump});
  }
  std::vector<std::vector<int32_t>> seen;  // {trigger, no-jump}
};

// The hero rides a block character one dot under its feet, meeting no
// block character: its no-jump flag is cleared before trigger 5 and
// trigger 6 run, and the ride is kept.
TEST(runtime_RideTriggers, ARiderThatMetNothingClearsItsNoJumpFlagFirst) {
  WorldFixture w;
  cCharaDef blockDef = WorldFixture::WalkerDef();
  DefBlockChara(blockDef) = 1;
  cStageChara& carrier = w.AddChara(blockDef, 10, 10);
  carrier.m_bPresent = 1;
  carrier.SaveJudgeRects();
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 3, 3);
  const double feet = carrier.m_rcJudge.top - 1.0;
  hero.m_rcJudge.left = carrier.m_rcJudge.left + 4;
  hero.m_rcJudge.top = feet - hero.m_nJudgeH + 1;
  ClampToStageX(hero, -1);
  ClampToStageY(hero, -1);
  ASSERT_EQ(hero.m_rcJudge.bottom, feet);
  hero.SaveJudgeRects();
  hero.m_bPresent = 1;
  hero.m_dVY = 0;
  hero.m_bRiding = 1;
  hero.m_nCarrierId = carrier.m_nIdentity;
  hero.m_rcCarrier = carrier.m_rcJudge;
  hero.m_bNoJump = 1;  // as a no-jump block left it
  NoJumpWatch watch;
  SetTriggerWatch(&watch);
  EXPECT_EQ(DirectHitJudge(hero, g_CharaList), 0);
  SetTriggerWatch(&w.triggers);
  EXPECT_EQ(hero.m_bRiding, 1);
  EXPECT_EQ(hero.m_nCarrierId, carrier.m_nIdentity);
  EXPECT_EQ(watch.seen, (std::vector<std::vector<int32_t>>{{5, 0}, {6, 0}}));
}

}  // namespace
