#include "runtime/block_contact.h"

#include <gtest/gtest.h>

#include <vector>

#include "judge_fake.h"
#include "runtime/block_effect.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/stage_chara.h"
#include "stage/stage_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// A solid (or killing) cell at playfield cell (row, col): tests here work in
// playfield dots, where cell c spans c x 32 .. c x 32 + 31.
cBlockCell& Cell(int32_t row, int32_t col, int8_t kind = 1) {
  cBlockCell* cell = BlockCellAt(row, col);
  cell->b12 = kind;
  cell->b13 = -1;
  return *cell;
}

// Places an object's judge rectangle (judge width and height kept) and
// refreshes its cells.
void Place(cChara& c, double x, double y) {
  c.m_rcJudge.left = x;
  c.m_rcJudge.top = y;
  ClampToStageX(c, -1);
  ClampToStageY(c, -1);
}

// The walker's judge box is 16 x 24; it stands in row 12 here (y 388..411).
constexpr double kRowY = 12 * 32 + 4;

TEST(runtime_BlockContact, PushOutIsExactToTheLineAndStillObjectsTestLeftFirst) {
  struct Case {
    const char* name;
    double x, vx;
    std::vector<int32_t> solidCols;
    double endX;
    int32_t left, right, side;
    std::vector<int32_t> triggers;
  };
  const std::vector<Case> cases = {
      {"left edge in a solid cell", 40.0, -1, {1}, 64.0, 1, 0, 0, {9, 10, 11}},
      {"right edge 95.5 in a solid cell", 80.5, 1, {2}, 48.5, 0, 1, 1, {9, 10, 12}},
      // Both edges in one solid cell: the first side tested decides.
      {"standing still: left first", 40.0, 0, {1}, 64.0, 1, 0, 0, {9, 10, 11}},
      {"moving right: right first", 40.0, 1, {1}, 16.0, 0, 1, 1, {9, 10, 12}},
      {"no block", 40.0, 0, {}, 40.0, 0, 0, -1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WorldFixture w;
    for (int32_t col : k.solidCols) Cell(12, col);
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
    w.triggers.Clear();
    Place(c, k.x, kRowY);
    c.m_dVX = k.vx;
    c.m_dMoveVX = 3;
    EXPECT_EQ(BlockContactX(c), 0);
    EXPECT_EQ(c.X(), k.endX);
    EXPECT_EQ(c.m_bContactLeft, k.left);
    EXPECT_EQ(c.m_bContactRight, k.right);
    EXPECT_EQ(c.m_nLastBlockSide, k.side);
    EXPECT_EQ(c.m_dMoveVX, k.triggers.empty() ? 3 : 0);
    EXPECT_EQ(w.triggers.Of(c), k.triggers);
  }
}

// A vertical edge is probed at k + 1 points, base judge height - 1 apart:
// with the walker's 24-dot height from y 320, k = 1 probes 320 and 343 (row
// 10), k = 2 also 366 (row 11). A factor below 1 probes as 1.
TEST(runtime_BlockContact, ProbePointsFollowTheSizeFactor) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  Cell(11, 20);  // x 640..671
  struct Case {
    int8_t k;
    int32_t kind;
  };
  for (const Case& k : std::vector<Case>{{1, 0}, {2, 1}, {0, 0}, {-1, 0}, {3, 1}}) {
    SCOPED_TRACE(int(k.k));
    DefGiant(c.m_Def) = k.k;
    EXPECT_EQ(ScanEdgeCells(c, 650, 320, 650, 360).nKind, k.kind);
    EXPECT_EQ(FindFootCell(c).nKind, 0);  // nothing under it, and no division by zero
  }
  // Probes past the bottom are held on the last row.
  DefGiant(c.m_Def) = 5;
  const int32_t lastRow = g_nBlockMapRows - 1;
  Cell(lastRow, 3);
  EXPECT_EQ(ScanEdgeCells(c, 100, g_ObjAxisY.nDots - 30, 120, 0).pCell,
            &g_BlockMap[0]);  // not an edge
  EXPECT_EQ(ScanEdgeCells(c, 100, g_ObjAxisY.nDots - 30, 100, g_ObjAxisY.nDots).nKind, 1);
  EXPECT_EQ(ScanEdgeCells(c, 100, g_ObjAxisY.nDots - 30, 100, g_ObjAxisY.nDots).pCell,
            BlockCellAt(lastRow, 3));
}

// A playfield extent beyond the block map (a far bound set past the stage)
// must not wrap a probe into the next row: it is held on the row's last cell.
TEST(runtime_BlockContact, ProbesStayInsideTheBlockMap) {
  WorldFixture w;  // 40 cells wide in a stride of 64
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  const int32_t stride = 1 << g_nBlockMapShift;
  Cell(13, 0);           // what a wrapped probe of row 12 would read
  Cell(12, stride - 1);  // the row's last cell
  g_ObjAxisX.nDots = stride * 32 + 200;
  const ProbedCell p = ScanEdgeCells(c, stride * 32 + 100, kRowY, stride * 32 + 100, kRowY + 23);
  EXPECT_EQ(p.pCell, BlockCellAt(12, stride - 1));
  EXPECT_EQ(p.nKind, 1);
}

// Horizontal edges keep the strongest cell, ties to the probe nearest the
// middle; the foot cell likewise from an odd number of probes.
TEST(runtime_BlockContact, EdgeTiesGoToTheMiddle) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  c.m_nBaseJudgeW = 33;  // probes 32 apart: x 300, 332, 364 with k = 2
  DefGiant(c.m_Def) = 2;
  Cell(12, 9);
  Cell(12, 10);
  Cell(12, 11);
  EXPECT_EQ(ScanEdgeCells(c, 300, 400, 364, 400).pCell, BlockCellAt(12, 10));
  Cell(12, 11, 2);
  EXPECT_EQ(ScanEdgeCells(c, 300, 400, 364, 400).pCell, BlockCellAt(12, 11));
  // Foot cell: judge 300..363 (width 64), k = 1: probes 300, 332, 363.
  c.m_nJudgeW = 64;
  Place(c, 300, 400 - 23);
  Cell(12, 11, 1);
  EXPECT_EQ(FindFootCell(c).pCell, BlockCellAt(12, 10));
}

// Kind of cell x object class x block mode, on the left edge.
TEST(runtime_BlockContact, KindClassAndBlockModeTable) {
  struct Case {
    int8_t kind;
    int32_t controller;  // 0 the hero's rules, 1 an ordinary character
    int32_t mode;        // -1 off, else the floating kind
    int32_t result;
    bool pushed;
  };
  const std::vector<Case> cases = {
      {1, 1, -1, 0, true}, {1, 0, -1, 0, true}, {1, 1, 0, 0, false},  {1, 1, 1, 0, true},
      {1, 1, 2, 2, false}, {2, 1, -1, 0, true}, {2, 0, -1, 2, false}, {2, 0, 0, 0, false},
      {2, 0, 1, 2, false}, {2, 1, 1, 0, true},  {2, 1, 2, 2, false},  {0, 0, -1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.kind) << " " << k.controller << " " << k.mode);
    WorldFixture w;
    Cell(12, 1, k.kind);
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
    c.m_nController = k.controller;
    c.m_bFloating = k.mode >= 0;
    c.m_nFloatKind = uint8_t(k.mode < 0 ? 1 : k.mode);
    Place(c, 40.0, kRowY);
    EXPECT_EQ(BlockContactLeft(c), k.result);
    EXPECT_EQ(c.X(), k.pushed ? 64.0 : 40.0);
    // The same on the other edges: the vertical and the horizontal tests
    // give the same result.
    Place(c, 40.0, kRowY);
    EXPECT_EQ(BlockContactX(c), k.result);
    if (k.mode == 0) {
      EXPECT_EQ(BlockContactY(c), 0);
      EXPECT_EQ(BlockContactSides(c), 0);
      EXPECT_EQ(BlockContactFloorCeiling(c), 0);
      EXPECT_EQ(IsPositionBlocked(c), 0);
    }
  }
}

// A hero on a killing block dies whatever the side; a floating hero in
// hit-blocks mode too, even when the right side is tested first.
TEST(runtime_BlockContact, KillingBlockKillsTheHeroOnEverySide) {
  WorldFixture w;
  cHero& hero = w.AddHero(WorldFixture::HeroDef(), 5, 5);
  const double x = hero.X(), y = hero.Y();
  const int32_t col = int32_t(x) >> 5, row = int32_t(y) >> 5;
  Cell(row, col, 2);
  EXPECT_EQ(BlockContactLeft(hero), 2);
  EXPECT_EQ(BlockContactRight(hero), 2);
  EXPECT_EQ(BlockContactTop(hero), 2);
  EXPECT_EQ(BlockContactBottom(hero), 2);
  hero.m_bFloating = 1;
  hero.m_nFloatKind = 1;
  EXPECT_EQ(BlockContactX(hero), 2);
  EXPECT_EQ(BlockContactY(hero), 2);
  EXPECT_EQ(hero.X(), x);
  EXPECT_EQ(hero.Y(), y);
}

// The foot test lands a falling object on the line above the block; a
// rising one passes up through the block unless the old rule is set.
TEST(runtime_BlockContact, RisingThroughAFloorAndLanding) {
  struct Case {
    const char* name;
    double vy;
    int32_t rule677;
    bool floating;
    bool lands;
  };
  const std::vector<Case> cases = {
      {"falling", 2, 0, false, true},
      {"rising", -2, 0, false, false},
      {"rising, old rule", -2, 1, false, true},
      {"rising, hit-blocks mode", -2, 0, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WorldFixture w;
    g_SystemData.m_bRule677 = k.rule677;
    Cell(13, 3);
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
    w.triggers.Clear();
    c.m_bFloating = k.floating;
    c.m_nFloatKind = 1;
    Place(c, 100, 13 * 32 + 5 - 23);  // the feet 5 dots into row 13
    c.m_dVY = k.vy;
    EXPECT_EQ(BlockContactY(c), 0);
    EXPECT_EQ(c.m_pBlockUnder, BlockCellAt(13, 3));
    EXPECT_EQ(c.m_rcJudge.bottom, k.lands ? 13 * 32 - 1 : 13 * 32 + 5);
    EXPECT_EQ(c.m_pLastLanded, k.lands ? BlockCellAt(13, 3) : nullptr);
    const std::vector<int32_t> landing = {9, 13, 15};
    EXPECT_EQ(w.triggers.Of(c), k.lands ? landing : std::vector<int32_t>());
  }
}

// Walking off an edge: after the stage's fall delay the object is airborne;
// the floor-and-ceiling test leaves an empty cell underfoot alone.
TEST(runtime_BlockContact, FallDelayCountsUpdatesWithoutGround) {
  WorldFixture w;
  g_Stage.s85 = 3;
  ASSERT_EQ(StageFallDelay(g_Stage), 3);
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  c.m_bJumping = 0;
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(BlockContactBottom(c), 0);
    EXPECT_EQ(c.m_nNoGroundSteps, k);
    EXPECT_EQ(c.m_bJumping, k == 3 ? 1 : 0);
  }
  c.m_bJumping = 0;
  c.m_pBlockUnder = BlockCellAt(0, 0);
  EXPECT_EQ(BlockContactFloorCeiling(c), 0);
  EXPECT_EQ(c.m_nNoGroundSteps, 3);
  EXPECT_EQ(c.m_pBlockUnder, BlockCellAt(0, 0));
  EXPECT_EQ(c.m_bJumping, 0);
}

// In an auto-scrolling view the bottom edge kills a walking object; in a
// block mode it is only pushed back.
TEST(runtime_BlockContact, KeepInViewAtTheViewsEdges) {
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating);
    WorldFixture w;
    g_ObjAxisY.bAutoScroll = 1;
    cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
    c.m_bFloating = floating;
    c.m_nFloatKind = 1;
    const double viewTop = g_ObjAxisY.dScroll;
    Place(c, 400, viewTop + 480 - 10);
    EXPECT_EQ(KeepInViewY(c), floating ? 0 : 2);
    EXPECT_EQ(c.Y(), viewTop + 480 - 24 - 1);
    EXPECT_EQ(c.m_bContactBottom, 1);
    Place(c, 400, viewTop - 3);
    EXPECT_EQ(KeepInViewY(c), 0);
    EXPECT_EQ(c.Y(), viewTop);
    EXPECT_EQ(c.m_bContactTop, 1);
  }
  // Without auto-scroll and block mode nothing is held.
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  Place(c, g_ObjAxisX.dScroll - 20, kRowY);
  KeepInViewX(c);
  EXPECT_EQ(c.X(), g_ObjAxisX.dScroll - 20);
  g_ObjAxisX.bAutoScroll = 1;
  KeepInViewX(c);
  EXPECT_EQ(c.X(), g_ObjAxisX.dScroll);
  EXPECT_EQ(c.m_bContactLeft, 1);
  Place(c, g_ObjAxisX.dScroll + 630, kRowY);
  KeepInViewX(c);
  EXPECT_EQ(c.X(), g_ObjAxisX.dScroll + 640 - 16 - 1);
}

TEST(runtime_BlockContact, PositionBlockedByBlocksAndBlockCharacters) {
  WorldFixture w;
  cStageChara& c = w.AddChara(WorldFixture::WalkerDef(), 4, 4);
  EXPECT_EQ(IsPositionBlocked(c), 0);
  cCharaDef blockDef = WorldFixture::WalkerDef();
  DefBlockChara(blockDef) = 1;
  cStageChara& b = w.AddChara(blockDef, 4, 4);
  b.m_bPresent = 1;
  c.m_bPresent = 1;
  EXPECT_EQ(IsPositionBlocked(c), 1);
  EXPECT_EQ(IsPositionBlocked(b), 0);  // itself does not count
  b.m_bDefeated = 1;
  EXPECT_EQ(IsPositionBlocked(c), 0);
  b.m_bDefeated = 0;
  b.m_bPresent = 0;
  EXPECT_EQ(IsPositionBlocked(c), 0);
  Cell(c.m_nCellBottom, c.m_nCellRight);
  EXPECT_EQ(IsPositionBlocked(c), 1);
  c.m_bFloating = 1;
  c.m_nFloatKind = 0;
  EXPECT_EQ(IsPositionBlocked(c), 0);
}

// ---- Special blocks.

class BlockEffectWorld {
 public:
  explicit BlockEffectWorld(int32_t level) : w({.nLevel = level}) {
    hero = &w.AddHero(WorldFixture::HeroDef(), 5, 5);
    hero->m_pBlockUnder = &Cell(16, 15);
    w.SetBlock(5, 6);
  }
  WorldFixture w;
  cHero* hero = nullptr;
};

TEST(runtime_BlockEffect, SpeedChangeHalvesTheVelocityEachUpdate) {
  BlockEffectWorld b(2);
  cHero& hero = *b.hero;
  hero.m_pBlockUnder->b14 = 3;
  hero.m_pBlockUnder->b15 = 50;
  hero.m_dVX = 4;
  const std::vector<double> expected = {2, 1, 0.5, 0.25};
  for (double vx : expected) {
    EXPECT_EQ(ApplyBlockEffect(hero), 0);
    EXPECT_EQ(hero.m_dVX, vx);
    EXPECT_EQ(hero.m_nUnderKind, 3);
    EXPECT_EQ(hero.m_dUnderFactor, 0.5);
  }
}

// A push block acts for one frame of updates (n = 4); the run that began on
// the block finishes after the hero stepped off, then lets it drop onto a
// block 4 dots below (y velocity 7 / n).
TEST(runtime_BlockEffect, PushFinishesItsFrameThenSnapsToGround) {
  BlockEffectWorld b(4);
  cHero& hero = *b.hero;
  hero.m_pBlockUnder->b14 = 5;
  hero.m_pBlockUnder->b15 = 10;  // 10 x 0.1 / 4 = 0.25 per update
  hero.m_dMoveVX = -2;
  hero.m_bJumping = 0;
  hero.m_dVY = 0;
  ASSERT_EQ(ApplyBlockEffect(hero), 0);
  EXPECT_EQ(hero.m_dVX, 0.25);
  EXPECT_EQ(hero.m_dMoveVX, 0);  // against the push
  hero.m_pBlockUnder = nullptr;  // stepped off
  for (double vx : {0.5, 0.75}) {
    ApplyBlockEffect(hero);
    EXPECT_EQ(hero.m_dVX, vx);
    EXPECT_EQ(hero.m_dVY, 0);
  }
  // The hero's feet are on the line above the stage row 6 block: the
  // fourth update ends the run and snaps.
  Place(hero, hero.X(), b.w.CellY(6) - hero.m_nJudgeH - 2);
  hero.m_dVX = 0.75;
  ApplyBlockEffect(hero);
  EXPECT_EQ(hero.m_dVX, 1.0);
  EXPECT_EQ(hero.m_nBlockEffectSteps, 0);
  EXPECT_EQ(hero.m_dVY, 7.0 / 4);
  ApplyBlockEffect(hero);
  EXPECT_EQ(hero.m_dVX, 1.0);
  EXPECT_EQ(hero.m_bUnderOn, 0);
}

TEST(runtime_BlockEffect, JumpPadAndNoJump) {
  BlockEffectWorld b(2);
  cHero& hero = *b.hero;
  cBlockCell& cell = *hero.m_pBlockUnder;
  q4test::JudgeSceneFake outcomes;
  cell.b14 = 2;
  ApplyBlockEffect(hero);
  EXPECT_EQ(hero.m_bNoJump, 1);
  cell.b14 = 1;
  cell.b15 = 0x104;  // the low byte: 4 half blocks
  cell.b16 = 2;      // the stage palette's item 0
  cell.b17 = 0;
  ApplyBlockEffect(hero);
  EXPECT_EQ(hero.m_bNoJump, 0);
  EXPECT_EQ(outcomes.sounds, std::vector<int32_t>{10});
  EXPECT_DOUBLE_EQ(hero.m_dVY, hero.JumpSpeedForHeight(4));
  EXPECT_EQ(hero.m_nJumpHold, JumpFramesForSpeed(hero.m_dVY));
  EXPECT_EQ(hero.m_bJumpUsed, 1);
  EXPECT_EQ(hero.m_bInAir, 1);
  EXPECT_EQ(b.w.rewards.taken.size(), 1u);  // the pad's item
  // A stage result of the item is the pad's result.
  hero.m_nBlockItemCooldown = 0;
  b.w.rewards.itemResult = 1;
  EXPECT_EQ(ApplyBlockEffect(hero), 1);
  // A block mode ignores every special block.
  hero.m_bFloating = 1;
  cell.b14 = 2;
  EXPECT_EQ(ApplyBlockEffect(hero), 0);
  EXPECT_EQ(hero.m_bNoJump, 0);
}

// A block's item is given once per 60 frames (n x 60 updates) while the hero
// stands on it; being airborne or landing on another cell ends the wait.
TEST(runtime_BlockEffect, BlockItemOncePerSixtyFrames) {
  BlockEffectWorld b(2);
  cHero& hero = *b.hero;
  cBlockCell& cell = *hero.m_pBlockUnder;
  cell.b16 = 2;
  cell.b17 = 0;
  hero.m_bJumping = 0;
  int32_t given = 0;
  std::vector<int32_t> when;
  for (int32_t k = 1; k <= 241; ++k) {
    EXPECT_EQ(GiveBlockItem(hero), 0);
    if (int32_t(b.w.rewards.taken.size()) != given) {
      given = int32_t(b.w.rewards.taken.size());
      when.push_back(k);
    }
  }
  EXPECT_EQ(when, (std::vector<int32_t>{1, 121, 241}));
  // In the air the wait ends at once.
  hero.m_bJumping = 1;
  GiveBlockItem(hero);
  EXPECT_EQ(hero.m_nBlockItemCooldown, 0);
  hero.m_bJumping = 0;
  GiveBlockItem(hero);
  EXPECT_EQ(b.w.rewards.taken.size(), 4u);
  // Landing on another cell ends it too.
  hero.m_pLastLanded = BlockCellAt(17, 15);
  GiveBlockItem(hero);
  EXPECT_EQ(hero.m_nBlockItemCooldown, 0);
  // A missing palette item gives nothing and starts no wait.
  cell.b17 = 99;
  GiveBlockItem(hero);
  EXPECT_EQ(b.w.rewards.taken.size(), 4u);
  EXPECT_EQ(hero.m_nBlockItemCooldown, 0);
}

TEST(runtime_BlockEffect, SnapToGroundRules) {
  BlockEffectWorld b(2);
  cHero& hero = *b.hero;
  hero.m_bJumping = 0;
  Place(hero, hero.X(), b.w.CellY(6) - hero.m_nJudgeH - 3);  // 3 dots above the block
  hero.m_dVY = 0.5;
  SnapToGround(hero);
  EXPECT_EQ(hero.m_dVY, 3.5);
  hero.m_dVY = 0.6;  // above 1 / n
  SnapToGround(hero);
  EXPECT_EQ(hero.m_dVY, 0.6);
  Place(hero, hero.X(), b.w.CellY(6) - hero.m_nJudgeH - 8);  // too high
  hero.m_dVY = 0;
  SnapToGround(hero);
  EXPECT_EQ(hero.m_dVY, 0);
  g_SystemData.m_bRule793 = 1;
  SnapToGround(hero);
  EXPECT_EQ(hero.m_dVY, 1.0);
  hero.m_dVY = -1;
  SnapToGround(hero);
  EXPECT_EQ(hero.m_dVY, -1);
}

}  // namespace
