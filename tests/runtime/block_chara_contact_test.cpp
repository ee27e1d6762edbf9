#include "runtime/block_chara_contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "global_guard.h"
#include "runtime/hero.h"
#include "runtime/stage_chara.h"
#include "test_util.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

void Place(cChara& c, double x, double y) {
  c.m_rcJudge.left = x;
  c.m_rcJudge.top = y;
  ClampToStageX(c, -1);
  ClampToStageY(c, -1);
}

// A world with block characters (32 x 32 judge boxes), present, their
// previous rectangles saved, at n = 1 (fall threshold 2, drift 0.4).
class BlockCharaWorld {
 public:
  explicit BlockCharaWorld(int32_t level = 1) : w({.nLevel = level}) {}

  cStageChara& Block(double x, double y, double vx = 0, double vy = 0) {
    cCharaDef def = WorldFixture::WalkerDef();
    DefBlockChara(def) = 1;
    cStageChara& b = w.AddChara(def, 1, 1);
    Place(b, x, y);
    b.m_bPresent = 1;
    b.m_dVX = vx;
    b.m_dVY = vy;
    b.m_bJumping = 0;
    b.SaveJudgeRects();
    return b;
  }
  // A walker (16 x 24) at (x, y), its previous rectangle at (x, y - fall).
  cStageChara& Walker(double x, double y, double fall = 0) {
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 1, 1);
    Ready(c, x, y, fall);
    return c;
  }
  void Ready(cChara& c, double x, double y, double fall) {
    Place(c, x, y - fall);
    c.SaveJudgeRects();
    Place(c, x, y);
    c.ClearSideContacts();
    c.m_bPresent = 1;
    c.m_bJumping = 0;
    c.m_dVY = fall;
  }
  int32_t Judge(cChara& c) { return DirectHitJudge(c, g_CharaList); }

  WorldFixture w;
};

// A carrier at (400, 480). The hero falls 6 dots per update and sank 14
// dots into it: its upper half meets the carrier and its previous top was
// above the carrier's, so it lands on top ("D Hit"), and the carrier runs
// 16 and 17 in the first update of the ride only.
TEST(runtime_BlockCharaContact, LandingOnABlockCharacterAndKeepingTheRide) {
  q4test::KeepLog keepLog;
  q4test::TempDir dir;
  const std::string trace = dir / "trace.txt";
  g_bTraceStarted = false;
  SetTraceFile(1, trace.c_str());
  BlockCharaWorld b;
  cStageChara& carrier = b.Block(400, 480);
  cHero& hero = b.w.AddHero(WorldFixture::HeroDef(), 3, 3);
  ASSERT_EQ(hero.m_nJudgeH, 24);
  b.Ready(hero, 404, 480 - 24 + 14, 6);
  hero.m_bJumpUsed = hero.m_bInAir = hero.m_bJumping = hero.m_bNoJump = 1;
  b.w.triggers.Clear();

  EXPECT_EQ(b.Judge(hero), 0);
  EXPECT_EQ(hero.Y(), 480 - 24);
  EXPECT_EQ(hero.m_dVY, 0);
  EXPECT_EQ(hero.m_bRiding, 1);
  EXPECT_EQ(hero.m_nCarrierId, carrier.m_nIdentity);
  EXPECT_EQ(hero.m_bJumping + hero.m_bInAir + hero.m_bJumpUsed + hero.m_bNoJump, 0);
  EXPECT_EQ(b.w.triggers.Of(carrier), (std::vector<int32_t>{16, 17}));
  EXPECT_EQ(b.w.triggers.Of(hero), (std::vector<int32_t>{5, 6}));
  const auto& fired = b.w.triggers.fired;
  EXPECT_EQ(fired[0], (q4test::FiredTrigger{carrier.m_nIdentity, 16, hero.m_nIdentity, 0}));

  // The next update: standing on it, the ride is kept and the carrier's new
  // place remembered; no second 16 or 17.
  b.w.triggers.Clear();
  Place(carrier, 410, 480);
  Place(hero, 414, 480 - 24);
  hero.m_dVY = 0;
  hero.SaveJudgeRects();
  EXPECT_EQ(b.Judge(hero), 0);
  EXPECT_EQ(hero.m_bRiding, 1);
  EXPECT_EQ(hero.m_rcCarrier.left, 410);
  EXPECT_EQ(b.w.triggers.Of(carrier), std::vector<int32_t>{});
  EXPECT_EQ(b.w.triggers.Of(hero), (std::vector<int32_t>{5, 6}));

  // A stage character lands the same way, with 17 only.
  b.w.triggers.Clear();
  cStageChara& c = b.Walker(700, 480 - 24 + 14, 6);
  cStageChara& other = b.Block(696, 480);
  EXPECT_EQ(b.Judge(c), 0);
  EXPECT_EQ(c.m_bRiding, 1);
  EXPECT_EQ(b.w.triggers.Of(other), std::vector<int32_t>{17});

  SetTraceFile(0, "");
  const std::string text = q4test::ReadFile(trace);
  size_t hits = 0;
  for (size_t at = text.find("D Hit"); at != std::string::npos; at = text.find("D Hit", at + 1))
    ++hits;
  EXPECT_EQ(hits, 2u) << text;
}

// Riding: the rider takes the carrier's move since the last judgement; its
// vertical move only while the carrier floats or jumps. The ride ends when
// nothing is left under the feet.
TEST(runtime_BlockCharaContact, RidingFollowsTheCarrierUntilItGoes) {
  BlockCharaWorld b;
  cStageChara& carrier = b.Block(400, 480);
  cStageChara& c = b.Walker(404, 480 - 24);
  c.m_bRiding = 1;
  c.m_nCarrierId = carrier.m_nIdentity;
  c.m_rcCarrier = carrier.m_rcJudge;
  Place(carrier, 403, 478);
  c.m_dVX = 1;
  c.m_dVY = 0.5;
  EXPECT_EQ(RideBlockChara(c, g_CharaList), 0);
  EXPECT_EQ(c.m_dVX, 4);
  EXPECT_EQ(c.m_dVY, 0.5);
  carrier.m_bJumping = 1;
  c.m_dVX = 0;
  RideBlockChara(c, g_CharaList);
  EXPECT_EQ(c.m_dVX, 3);
  EXPECT_EQ(c.m_dVY, -2);

  // The carrier taken out of play: another block character under the feet
  // carries on; with none the ride stops and the side-push flag is set.
  Place(carrier, 400, 480);
  carrier.SaveJudgeRects();
  c.m_dVY = 0;
  c.m_dKnockY = 0;
  cStageChara& next = b.Block(380, 481);
  carrier.m_bRemoved = 1;
  EXPECT_EQ(IsOnCarrier(c, g_CharaList), 0);
  EXPECT_EQ(FindBlockCharaBelow(c, g_CharaList), &next);
  EXPECT_EQ(b.Judge(c), 0);
  EXPECT_EQ(c.m_nCarrierId, next.m_nIdentity);
  EXPECT_EQ(c.m_bRiding, 1);
  next.m_bPresent = 0;
  EXPECT_EQ(b.Judge(c), 0);
  EXPECT_EQ(c.m_bRiding, 0);
  EXPECT_EQ(c.m_bSidePushed, 1);
}

// The head in the underside of a block character moving down: pushed below
// it, falling with it; the old rule keeps the knock-back.
TEST(runtime_BlockCharaContact, PushDownKeepsOrZeroesTheKnockback) {
  for (int32_t rule808 : {0, 1}) {
    SCOPED_TRACE(rule808);
    BlockCharaWorld b;
    g_SystemData.m_bRule808 = rule808;
    cStageChara& block = b.Block(400, 400, 0, 2);
    cStageChara& c = b.Walker(408, 431 - 3);  // top 3 dots inside
    c.m_dKnockY = 1.5;
    EXPECT_EQ(b.Judge(c), 0);
    EXPECT_EQ(c.Y(), 432);
    EXPECT_EQ(c.m_dVY, 2);
    EXPECT_EQ(c.m_dKnockY, rule808 ? 1.5 : 0);
    EXPECT_EQ(c.m_bContactTop, 1);
    EXPECT_EQ(c.m_bJumpUsed + c.m_bInAir + c.m_bJumpLock, 3);
    (void)block;
  }
  // A pusher moving up would press it into a solid block: no push-down.
  BlockCharaWorld b;
  cStageChara& block = b.Block(400, 425, 0, -2);  // y 425..456
  cStageChara& c = b.Walker(408, 454);            // feet at 477, row 14
  BlockCellAt(15, 408 >> 5)->b12 = 1;             // under 457 + 23 = 480
  BlockCellAt(15, 408 >> 5)->b13 = -1;
  EXPECT_EQ(b.Judge(c), 0);
  EXPECT_EQ(c.Y(), 454);
  // Moving down there is no trial: pushed onto the floor, where it lands,
  // and crushed between the two (top and bottom contact).
  block.m_dVY = 2;
  c.ClearSideContacts();
  EXPECT_EQ(b.Judge(c), 2);
  EXPECT_EQ(c.Y(), 456);
  EXPECT_EQ(c.m_bContactTop + c.m_bContactBottom, 2);
  (void)block;
}

// Pressed by block characters from both sides with nothing to stand on: not
// moved sideways, both side flags cleared, pushed below the first block
// character (in list order) over its upper half.
TEST(runtime_BlockCharaContact, PressedFromBothSides) {
  BlockCharaWorld b;
  cStageChara& left = b.Block(370, 380, 0, 0.5);  // y 380..411
  cStageChara& right = b.Block(414, 376);         // x 414..445
  cStageChara& c = b.Walker(400, 404);            // x 400..415, upper half 404..416
  EXPECT_EQ(b.Judge(c), 0);
  EXPECT_EQ(c.X(), 400);
  EXPECT_EQ(c.Y(), 412);
  EXPECT_EQ(c.m_dVY, 0.5);
  EXPECT_EQ(c.m_bContactLeft + c.m_bContactRight, 0);
  EXPECT_EQ(c.m_bSidePushed, 0);
  (void)left;
  (void)right;
}

// A side push into a solid block is taken back a tenth of a dot at a time,
// at most 15 times.
TEST(runtime_BlockCharaContact, UnstickingStopsAfterFifteenTenths) {
  struct Case {
    const char* name;
    int32_t solidCol;
    double endX;
  };
  // Pushed left to x = 400 - 16 - 0.5 = 383.5 by a block character at 400.
  const std::vector<Case> cases = {
      {"out after five tenths", 11, 384.0},   // the left edge leaves column 11
      {"stuck: fifteen tenths", 12, 385.0},  // the right edge stays in column 12
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BlockCharaWorld b;
    b.Block(400, 320);
    cStageChara& c = b.Walker(390, 324);
    BlockCellAt(10, k.solidCol)->b12 = 1;
    BlockCellAt(10, k.solidCol)->b13 = -1;
    EXPECT_EQ(b.Judge(c), 0);
    EXPECT_NEAR(c.X(), k.endX, 1e-6);
    EXPECT_EQ(c.m_bContactRight, 1);
    EXPECT_EQ(c.m_bSidePushed, 1);
  }
}

// Each corner of the box on entry inside a block character: squeezed,
// though only one side was pushed.
TEST(runtime_BlockCharaContact, FourCornerSqueeze) {
  BlockCharaWorld b;
  b.Block(400, 400);
  cStageChara& c = b.Walker(408, 404);
  EXPECT_EQ(b.Judge(c), 2);
  EXPECT_EQ(c.m_bContactLeft, 0);
  EXPECT_EQ(c.m_bContactRight, 1);

  // The bottom corners are taken one dot up: a box whose bottom edge lies
  // on the block character's bottom line is still squeezed; one dot lower
  // it is not.
  cStageChara& d = b.Walker(600, 0);
  const cRectD inside{608, 408, 623, 432};
  b.Block(600, 400);
  Place(d, 608, 409);
  EXPECT_EQ(IsSqueezedByBlockChara(d, inside, g_CharaList), 1);
  const cRectD lower{608, 410, 623, 433};
  Place(d, 608, 410);
  EXPECT_EQ(IsSqueezedByBlockChara(d, lower, g_CharaList), 0);
  d.m_bFloating = 1;
  d.m_nFloatKind = 0;
  Place(d, 608, 404);
  EXPECT_EQ(IsSqueezedByBlockChara(d, inside, g_CharaList), 0);
}

// Floating objects: hit-blocks takes the nearest way out, die-on-touch dies,
// pass-through never meets a block character.
TEST(runtime_BlockCharaContact, FloatingObjects) {
  struct Case {
    const char* name;
    uint8_t kind;
    double vx;       // the object's velocity
    double blockVX;  // the pusher's
    int32_t result;
    double endX;
  };
  // Block character at x 400..431; the object at 424..439 (w 8 <= h 24).
  const std::vector<Case> cases = {
      {"hit-blocks, pushed out", 1, 0, 0, 0, 432},
      {"hit-blocks, the pusher moves away", 1, 0, -1, 0, 424},
      {"hit-blocks, moving into it", 1, -1, -1, 0, 432},
      {"die-on-touch", 2, 0, 0, 2, 424},
      {"pass-through", 0, 0, 0, 0, 424},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BlockCharaWorld b;
    b.Block(400, 400, k.blockVX);
    cStageChara& c = b.Walker(424, 404);
    c.m_bFloating = 1;
    c.m_nFloatKind = k.kind;
    c.m_dVX = k.vx;
    c.m_dMoveVX = 2;
    EXPECT_EQ(b.Judge(c), k.result);
    EXPECT_EQ(c.X(), k.endX);
    EXPECT_EQ(c.m_bSidePushed, k.endX == 432 ? 1 : 0);
    if (k.kind == 1) {
      EXPECT_EQ(c.m_dMoveVX, 0);
    }
    EXPECT_EQ(b.w.triggers.Of(c), k.kind == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{5});
  }
}

TEST(runtime_BlockCharaContact, WhatCountsAsABlockCharacter) {
  BlockCharaWorld b;
  cStageChara& block = b.Block(400, 400);
  cStageChara& c = b.Walker(408, 404);
  const cRectD box = c.m_rcJudge;
  EXPECT_EQ(TouchesBlockCharaExcept(c, box, 0, g_CharaList), 1);
  EXPECT_EQ(TouchesBlockCharaExcept(c, box, block.m_nIdentity, g_CharaList), 0);
  EXPECT_EQ(TouchesBlockCharaExcept(block, block.m_rcJudge, 0, g_CharaList), 0);  // not itself
  for (int32_t* flag : {&block.m_bDefeated, &block.m_bRemoved}) {
    *flag = 1;
    EXPECT_EQ(TouchesBlockCharaExcept(c, box, 0, g_CharaList), 0);
    *flag = 0;
  }
  block.m_bPresent = 0;
  EXPECT_EQ(TouchesBlockCharaExcept(c, box, 0, g_CharaList), 0);
}

}  // namespace
