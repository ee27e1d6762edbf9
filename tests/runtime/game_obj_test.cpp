/*
 * Checks the game-object layer by worked tables. It covers clamping to the view, the range or the
 * stage, and the codes those clamps return. It also covers speed limits and stepping, gravity,
 * deceleration, scaling, screen and cell rectangles, and the visibility and erase tests. The rest
 * covers knockback, circular and aimed motion, range judges and copying. The fixture fixes both
 * axes, gravity 0.9 and hit-check level 3 before each test and clears rules 214 and 733, so every
 * expected number is worked against those values. CountingObj overrides the refresh and scale
 * slots so the tests can count and log what the shared functions call.
 */
#include "runtime/game_obj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "common/util.h"
#include "global_guard.h"
#include "project/system_data.h"
#include "stage/stage_record.h"

namespace {

// A stage 100 x 30 blocks; the view may show x 320..2880, y 96..864 and the
// objects may stand in x 160..3040, y 32..928.
class runtime_GameObj : public q4test::Keeping<q4test::KeepGame> {
 protected:
  // Every test starts from these axes, gravity 0.9, level 3 and both rules clear; the speed
  // limits, gravity step, scroll rules and bottom rule below are worked out against exactly these
  // values.
  void SetUp() override {
    g_ObjAxisX = ObjAxis{0, 320, 2880, 160, 3040, 100, 3200, 0, 0};
    g_ObjAxisY = ObjAxis{0, 96, 864, 32, 928, 30, 960, 0, 0};
    g_Stage.dGravity = 0.9;
    SetHitCheckLevel(3);
    g_SystemData.m_bRule214 = 0;
    g_SystemData.m_bRule733 = 0;
  }

  // Builds an object of identity 7 whose judge and graphic are both w x h, then places the judge
  // at (x, y); right and bottom are inclusive, so a 32-wide object at 0 ends at 31.
  static cGameObj Obj(double x, double y, int32_t w, int32_t h) {
    cGameObj o;
    o.Init(7, 1, 0, 0, 0, nullptr, 0, 0, 0, w, h, w, h, 1, 0, 0);
    o.m_rcJudge.left = x;
    o.m_rcJudge.top = y;
    o.m_rcJudge.right = x + w - 1;
    o.m_rcJudge.bottom = y + h - 1;
    return o;
  }
};

// Counts the judge-refresh slots that the clamps call.
struct CountingObj : cGameObj {
  // x and y count the judge refreshes per axis; calls logs the scale slots with each double times
  // ten truncated to int, so 2.0 reads as 20.
  int x = 0, y = 0;
  std::vector<std::string> calls;
  void UpdateJudgeX() override { ++x; }
  void UpdateJudgeY() override { ++y; }
  void ScaleSizes(double s) override { calls.push_back("ScaleSizes " + std::to_string(int(s * 10))); }
  void OnScaleChanged(double n, double o, int32_t f) override {
    calls.push_back("OnScaleChanged " + std::to_string(int(n * 10)) + " " +
                    std::to_string(int(o * 10)) + " " + std::to_string(f));
  }
};

// Mode passed to the clamp, judge size on that axis, start and expected low edge, and the expected
// return code.
struct ClampCase {
  int32_t mode;
  int32_t size;
  double in;
  double out;
  int32_t code;
};

TEST_F(runtime_GameObj, ClampToStageXTable) {
  // With size 32, mode 0 keeps the object in the view 320..2880 (2860 becomes 2880 - 32 = 2848),
  // mode 1 in the range 160..3040, mode 2 in the stage 0..3200, and mode 7 moves nothing. Rows
  // left in place give 0 inside the view, 1 outside it but within the range, and 2 outside the
  // range; 2849 gives 1 because its right edge 2880 passes the view's last dot 2879. Mode 2 gives
  // 3 when it moves the object, while moved rows of modes 0 and 1 give 0.
  const ClampCase cases[] = {
      {0, 32, 300, 320, 0},      {0, 32, 2860, 2848, 0},    {0, 32, 1000, 1000, 0},
      {0, 3000, 100, 320, 0},    // wider than the view: the low bound wins
      {1, 3000, 100, 160, 0},    {1, 32, 100, 160, 0},      {1, 32, 3020, 3008, 0},
      {1, 32, 200, 200, 1},      {1, 32, 2848, 2848, 0},    {1, 32, 2849, 2849, 1},
      {1, 32, 1000, 1000, 0},    {2, 32, 0, 0, 2},          {2, 32, -0.5, 0, 3},
      {2, 32, 3169, 3168, 3},    {2, 32, 3168, 3168, 2},    {2, 32, 200, 200, 1},
      {2, 32, 2848, 2848, 0},    {2, 32, 2849, 2849, 1},    {2, 32, 1000.25, 1000.25, 0},
      {7, 32, -5, -5, 0},
  };
  // Each row checks the new left, that right follows as left + size - 1, and that the clamp
  // refreshed the judge exactly once, even in mode 7 where nothing moves.
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size << " x " << c.in);
    CountingObj o;
    o.m_nJudgeW = c.size;
    o.m_rcJudge.left = c.in;
    EXPECT_EQ(ClampToStageX(o, c.mode), c.code);
    EXPECT_EQ(o.m_rcJudge.left, c.out);
    EXPECT_EQ(o.m_rcJudge.right, c.out + c.size - 1);
    EXPECT_EQ(o.x, 1);
  }
}

// With the scroll and range minimums at 0, x 0 lies inside the view, so mode 2 reports 0 where the
// table, with the fixture's range starting at 160, reports 2.
TEST_F(runtime_GameObj, ClampToStageXAtZeroIsInsideWhenTheRangesAllowIt) {
  g_ObjAxisX.nScrollMin = g_ObjAxisX.nRangeMin = 0;
  cGameObj o = Obj(0, 0, 32, 32);
  EXPECT_EQ(ClampToStageX(o, 2), 0);
  EXPECT_EQ(o.X(), 0);
}

TEST_F(runtime_GameObj, ClampToStageYTable) {
  // Y codes are split by side: 1, 2, 3 above the view, range or stage and 4, 5, 6 below them. So
  // 840, with bottom 871 past the view's 864, gives 4, and 940 moved to 960 - 32 = 928 gives 6. A
  // judge 960 high or more is left alone; at 959 only tops 0 and 1 fit, so 2 is moved to 1.
  const ClampCase cases[] = {
      {0, 32, 50, 96, 0},     {0, 32, 850, 832, 0},   {1, 32, 10, 32, 0},
      {1, 32, 920, 896, 0},   {1, 32, 50, 50, 1},     {1, 32, 840, 840, 4},
      {1, 32, 500, 500, 0},   {2, 32, -1, 0, 3},      {2, 32, 940, 928, 6},
      {2, 32, 10, 10, 2},     {2, 32, 900, 900, 5},   {2, 32, 50, 50, 1},
      {2, 32, 840, 840, 4},   {2, 32, 500, 500, 0},   {2, 32, 832, 832, 0},
      // As tall as the stage or taller: never clamped, code 0.
      {2, 960, -3, -3, 0},    {2, 960, 10, 10, 0},    {2, 1000, -3, -3, 0},
      {2, 959, -3, 0, 3},     {2, 959, 2, 1, 6},
  };
  // As for X, every row keeps bottom = top + size - 1 and refreshes the judge once.
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size << " y " << c.in);
    CountingObj o;
    o.m_nJudgeH = c.size;
    o.m_rcJudge.top = c.in;
    EXPECT_EQ(ClampToStageY(o, c.mode), c.code);
    EXPECT_EQ(o.m_rcJudge.top, c.out);
    EXPECT_EQ(o.m_rcJudge.bottom, c.out + c.size - 1);
    EXPECT_EQ(o.y, 1);
  }
}

TEST_F(runtime_GameObj, ClampsRefreshTheCellRectangleTruncatingTowardZero) {
  cGameObj o = Obj(0, 0, 32, 40);
  o.m_rcJudge.left = 95.9;  // right 126.9
  o.m_rcJudge.top = 63.5;   // bottom 102.5
  ClampToStageX(o, 7);
  ClampToStageY(o, 7);
  EXPECT_EQ(o.m_nCellLeft, 2);
  EXPECT_EQ(o.m_nCellRight, 3);
  EXPECT_EQ(o.m_nCellTop, 1);
  EXPECT_EQ(o.m_nCellBottom, 3);
  // Negative coordinates: -40.5 truncates to -40, and -40 >> 5 is -2.
  o.m_rcJudge.left = -40.5;
  ClampToStageX(o, 7);
  EXPECT_EQ(o.m_nCellLeft, -2);
  EXPECT_EQ(o.m_nCellRight, -1);  // right -9.5 -> -9 -> -1
}

// StepX and StepY first cut the speed to the level's limit and keep the cut value in the velocity,
// then move and clamp with the given mode; 9.5 and -7 become 6 and -6, taking (1000, 500) to
// (1006, 494).
TEST_F(runtime_GameObj, StepLimitsSpeedThenMovesAndClamps) {
  // Level 3: three updates a frame, 6 dots each at most; level 13 steps like
  // 3 with 60 / 3 = 20 dots.
  cGameObj o = Obj(1000, 500, 32, 32);
  o.m_dVX = 9.5;
  o.m_dVY = -7;
  EXPECT_EQ(o.StepX(2), 0);
  EXPECT_EQ(o.StepY(2), 0);
  EXPECT_EQ(o.X(), 1006);
  EXPECT_EQ(o.Y(), 494);
  EXPECT_EQ(o.m_dVX, 6);
  EXPECT_EQ(o.m_dVY, -6);
  SetHitCheckLevel(13);
  o.m_dVX = -25;
  o.m_rcJudge.left = 15;
  // At level 13 the limit is 20, so -25 becomes -20, left 15 moves to -5, and mode 2 puts it back
  // at 0 and returns 3.
  EXPECT_EQ(o.StepX(2), 3);
  EXPECT_EQ(o.m_dVX, -20);
  EXPECT_EQ(o.X(), 0);
}

// With gravity 0.9 at level 3 a walker gains 0.9 / 9 per call; move mode 2 makes a flyer, which
// ApplyGravity leaves alone.
TEST_F(runtime_GameObj, GravityActsOnlyOnWalkers) {
  cGameObj walker = Obj(0, 0, 32, 32);
  walker.m_dVY = 1;
  walker.ApplyGravity();
  EXPECT_DOUBLE_EQ(walker.m_dVY, 1 + 0.9 / 9);
  cGameObj flyer = Obj(0, 0, 32, 32);
  flyer.SetMoveMode(2);
  flyer.m_dVY = 1;
  flyer.ApplyGravity();
  EXPECT_EQ(flyer.m_dVY, 1);
}

// The speed moves toward zero by the deceleration, and a step that would pass zero stops at it: 1
// and -1 with 2 both give 0. With the switch off nothing changes.
TEST_F(runtime_GameObj, DecelerationStopsAtZeroWithoutCrossing) {
  struct Case {
    double v, decel;
    bool on;
    double out;
  } cases[] = {
      {5, 2, true, 3}, {1, 2, true, 0}, {-1, 2, true, 0}, {-5, 2, true, -3},
      {0, 2, true, 0}, {5, 2, false, 5}, {2, 2, true, 0},
  };
  for (const Case& c : cases) {
    cGameObj o;
    o.m_dDecel = c.decel;
    double v = c.v;
    ApplyDeceleration(o, v, c.on);
    EXPECT_EQ(v, c.out) << c.v << " " << c.on;
  }
}

// Init clears the velocity and the present flag, turns a life of -1 into kLifeEndless, starts
// animation 1 of the table at its first frame 9, and keeps base sizes beside the working ones.
TEST_F(runtime_GameObj, InitAndMoveModes) {
  const AnimeFrameSrc a0[] = {{1, 1, 0}, {-1, 0, 0}};
  const AnimeFrameSrc a1[] = {{9, 2, 1}, {-2, 0, 0}};
  const AnimeFrameSrc* table[] = {a0, a1, nullptr};
  cGameObj o;
  o.m_dVX = 3;
  o.m_bPresent = 1;
  o.Init(12, 1, 2, 3, 44, table, 1, 4, 5, 24, 30, 32, 36, -1, 3, 2);
  EXPECT_EQ(o.m_nLife, kLifeEndless);
  EXPECT_EQ(o.m_Anime.CurrentAnime(), 1);
  EXPECT_EQ(o.m_Anime.GetFrame(), 9);
  EXPECT_EQ(o.m_dVX, 0);
  EXPECT_EQ(o.m_bPresent, 0);
  EXPECT_EQ(o.m_nBaseJudgeW, 24);
  EXPECT_EQ(o.m_nJudgeH, 30);
  EXPECT_EQ(o.m_nBaseOffsetY, 5);
  EXPECT_EQ(o.m_nHeight, 36);
  EXPECT_EQ(o.m_nParamMul, 2);
  // GetFacingSign gives -1 for the facing Init leaves and for 0, and 1 for 5.
  EXPECT_EQ(GetFacingSign(o), -1);
  o.m_nFacing = 0;
  EXPECT_EQ(GetFacingSign(o), -1);
  o.m_nFacing = 5;
  EXPECT_EQ(GetFacingSign(o), 1);

  // Each row is a move mode, then the expected floating flag and float kind; mode 0 clears
  // floating, modes 1 to 3 set it with kinds 0 to 2.
  const int32_t modes[][3] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {3, 1, 2}};
  for (const auto& m : modes) {
    o.SetMoveMode(m[0]);
    EXPECT_EQ(o.m_bFloating, m[1]);
    EXPECT_EQ(o.m_nFloatKind, m[2]);
  }
  o.SetMoveMode(4);  // unknown: unchanged
  EXPECT_EQ(o.m_bFloating, 1);
  EXPECT_EQ(o.m_nFloatKind, 2);
}

TEST_F(runtime_GameObj, SetScaleScalesKeepsTheCentreAndCallsTheSlots) {
  CountingObj o;
  o.Init(1, 1, 0, 0, 0, nullptr, 0, 4, 6, 21, 30, 32, 40, 1, 0, 0);
  o.m_rcJudge.left = 1000;
  EXPECT_EQ(o.SetScale(1.0, 1.0, 0), 1.0);
  EXPECT_EQ(o.m_nJudgeW, 21);
  EXPECT_TRUE(o.calls.empty());

  EXPECT_EQ(o.SetScale(2.0, 1.0, 1), 2.0);
  EXPECT_EQ(o.m_nJudgeW, 42);
  EXPECT_EQ(o.m_nJudgeH, 60);
  EXPECT_EQ(o.m_nOffsetX, 8);
  EXPECT_EQ(o.m_nWidth, 64);
  EXPECT_EQ(o.m_nBaseJudgeW, 21);
  // Half the base width (10, integer) times the change moves x left.
  EXPECT_EQ(o.X(), 990);
  EXPECT_EQ(o.m_rcJudge.right, 990 + 42 - 1);
  // The order is checked too: OnScaleChanged(new, old, flag) runs before ScaleSizes(new).
  EXPECT_EQ(o.calls, (std::vector<std::string>{"OnScaleChanged 20 10 1", "ScaleSizes 20"}));
}

// The screen rectangle is the judge position less the scroll and the offset (4, 6), truncated
// toward zero, and as large as the graphic (40 x 48). The walker rows fit the whole part of the
// scroll: 90.5 - 100 - 4 = -13.5, which gives -13. The flyer off the view lands at -54 against the
// walker's -53.
TEST_F(runtime_GameObj, ScreenRectangleFollowsTheScroll) {
  struct Case {
    const char* name;
    int32_t floating, withScroll;
    double autoX, autoY;
    int32_t atLimitX;
    double x, y;
    int32_t left, top;
  } cases[] = {
      {"walker", 0, 0, 0, 0, 0, 200.6, 80.9, 96, 24},
      {"walker left of the view truncates toward zero", 0, 0, 0, 0, 0, 90.5, 80.9, -13, 24},
      {"flyer, no auto-scroll", 1, 0, 0, 0, 0, 200.6, 80.9, 96, 24},
      {"flyer off the view", 1, 0, 0, 0, 0, 50.3, 80.9, -54, 24},
      {"walker off the view", 0, 0, 0, 0, 0, 50.3, 80.9, -53, 24},
      {"flyer riding the auto-scroll", 1, 1, 1.5, 0, 0, 200.6, 80.9, 95, 24},
      {"flyer not riding it", 1, 0, 1.5, 0, 0, 200.6, 80.9, 96, 24},
      {"flyer, auto-scroll at its limit", 1, 1, 1.5, 0, 1, 200.6, 80.9, 96, 24},
      {"flyer, vertical auto-scroll", 1, 0, 0, -2, 0, 200.6, 80.9, 96, 25},
  };
  // Each row sets both scrolls and the auto-scroll state itself, so no row depends on the one
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ObjAxisX.dScroll = 100.7;
    g_ObjAxisY.dScroll = 50.2;
    g_ObjAxisX.dAutoSpeed = c.autoX;
    g_ObjAxisX.bAtLimit = c.atLimitX;
    g_ObjAxisY.dAutoSpeed = c.autoY;
    cGameObj o;
    o.Init(1, 1, 0, 0, 0, nullptr, 0, 4, 6, 32, 32, 40, 48, 1, c.floating ? 1 : 0, 0);
    o.m_bWithScroll = c.withScroll;
    o.m_rcJudge.left = c.x;
    o.m_rcJudge.top = c.y;
    UpdateScreenRect(o);
    EXPECT_EQ(o.m_nScreenLeft, c.left);
    EXPECT_EQ(o.m_nScreenTop, c.top);
    EXPECT_EQ(o.m_nScreenRight, c.left + 39);
    EXPECT_EQ(o.m_nScreenBottom, c.top + 47);
  }
}

// With the scroll at (1000, 200) the rows show a view of x 1000..1639 and y 200..679. A 32-wide
// object is on screen from left 969, whose right edge 1000 touches the view, up to left 1639.
TEST_F(runtime_GameObj, OnScreenAndInsideStage) {
  g_ObjAxisX.dScroll = 1000;
  g_ObjAxisY.dScroll = 200;
  struct Case {
    double x, y;
    bool onScreen, ignoreX, ignoreY, axes;
  } cases[] = {
      {969, 300, true, false, false, true},    // right 1000 touches the view
      {968, 300, false, false, false, false},  // right 999
      {1639, 300, true, false, false, true},
      {1640, 300, false, false, false, false},
      {1640, 300, false, true, false, true},   // x ignored
      {1200, 680, false, false, false, false},
      {1200, 680, false, false, true, true},   // y ignored
      {1200, 169, true, false, false, true},   // bottom 200
  };
  for (const Case& c : cases) {
    cGameObj o = Obj(c.x, c.y, 32, 32);
    EXPECT_EQ(IsOnScreen(o), c.onScreen) << c.x << "," << c.y;
    // IsOnScreenAxes skips the axis whose flag is set, so left 1640 passes once x is ignored.
    EXPECT_EQ(IsOnScreenAxes(o, c.ignoreX, c.ignoreY), c.axes) << c.x << "," << c.y;
  }
  // true tests the stage 0..3200 x 0..960 and false the range 160..3040 x 32..928. The far edge
  // must stay below the high bound: 3168 + 31 = 3199 fits, 3169 does not, and -0.5 fails at the
  // low side.
  EXPECT_TRUE(IsInsideStage(Obj(0, 0, 32, 32), true));
  EXPECT_FALSE(IsInsideStage(Obj(0, 0, 32, 32), false));
  EXPECT_TRUE(IsInsideStage(Obj(3168, 928, 32, 32), true));
  EXPECT_FALSE(IsInsideStage(Obj(3169, 928, 32, 32), true));
  EXPECT_FALSE(IsInsideStage(Obj(-0.5, 100, 32, 32), true));
  EXPECT_TRUE(IsInsideStage(Obj(160, 32, 32, 32), false));
  EXPECT_TRUE(IsInsideStage(Obj(3008, 896, 32, 32), false));
  EXPECT_FALSE(IsInsideStage(Obj(3008, 897, 32, 32), false));
}

// all switches every margin on; none leaves only the stage edges. The rows show margins of 64 dots
// left, 32 right and top, and 0 below, each compared with >=, so the equal row already counts as
// beyond.
TEST_F(runtime_GameObj, EraseAreaMarginsAndStageEdges) {
  g_ObjAxisX.dScroll = 1000;
  g_ObjAxisY.dScroll = 200;
  EraseArea all{1, 1, 1, 1, 2, 1, 1, 0};
  EraseArea none{};
  struct Case {
    const char* name;
    double x, y;
    bool useAll;
    bool beyond;
  } cases[] = {
      {"on screen, at the left edge of the stage too", 0, 300, true, false},
      {"left margin, equal", 905, 300, true, true},  // trunc(1000 - 64) = 936 >= right 936
      {"left margin, one inside", 906, 300, true, false},
      {"right margin, equal", 1672, 300, true, true},
      {"right margin, one inside", 1671, 300, true, false},
      {"bottom margin 0", 1200, 680, true, true},
      {"below the view, switch off", 1200, 681, false, false},
      {"top margin, equal", 1200, 137, true, true},  // trunc(200 - 32) = 168 >= bottom 168
      {"top margin, one inside", 1200, 138, true, false},
      {"left stage edge", 0, 300, false, true},
      {"just inside the left edge", 0.5, 300, false, false},
      {"right stage edge", 3168, 300, false, true},  // right 3199
      {"top stage edge", 1700, 0, false, true},
      {"bottom stage edge", 1700, 928, false, true},  // bottom 959
      {"above the bottom edge", 1700, 927, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cGameObj o = Obj(c.x, c.y, 32, 32);
    // The first row needs the view at the stage's left edge. It sets the scroll to 0, checks that
    // an on-screen object at x 0 is not beyond, and puts the scroll back before the other rows.
    if (std::string(c.name).find("on screen") == 0) {
      g_ObjAxisX.dScroll = 0;
      EXPECT_FALSE(IsBeyondEraseArea(o, all));
      g_ObjAxisX.dScroll = 1000;
      continue;
    }
    // With the switches off, touching the stage's outermost dot counts as beyond: left 0, right
    // 3199, top 0 or bottom 959. Rows at 0.5 and 927 stay inside.
    EXPECT_EQ(IsBeyondEraseArea(o, c.useAll ? all : none), c.beyond);
  }
}

// Edges are inclusive, so rectangles sharing only a corner or a side intersect, while a gap of
// half a dot keeps them apart; Clear zeroes every side.
TEST_F(runtime_GameObj, RectanglesTouchingEdgesIntersect) {
  const cRectD a{0, 0, 10, 10};
  EXPECT_TRUE(cRectD::Intersects(a, cRectD{10, 10, 20, 20}));
  EXPECT_TRUE(cRectD::Intersects(a, cRectD{-5, 10, 0, 12}));
  EXPECT_FALSE(cRectD::Intersects(a, cRectD{10.5, 0, 20, 10}));
  EXPECT_FALSE(cRectD::Intersects(a, cRectD{0, -8, 10, -0.5}));
  cRectD c{1, 2, 3, 4};
  c.Clear();
  EXPECT_EQ(c.right, 0);
}

// The strength is shared in proportion to the two weights over the sum of their sizes, keeping
// each share's sign, and each share then goes through the formula above. -10 with 3 and -1 gives
// -10 x 3 / 4 = -7.5 and -10 x -1 / 4 = 2.5. A strength of 0 leaves the velocity as it was;
// weights of 0 and 0 zero it.
TEST_F(runtime_GameObj, KnockbackVelocitySharesTheStrength) {
  // n = 3: v = (sqrt(1 + 384 |s|) - 1) / 6.
  double vx = 7, vy = 8;
  KnockbackVelocity(vx, vy, 0, 3, 4);
  EXPECT_EQ(vx, 7);
  EXPECT_EQ(vy, 8);
  KnockbackVelocity(vx, vy, 5, 0, 0);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 0);
  KnockbackVelocity(vx, vy, -10, 3, -1);  // sx = -7.5, sy = 2.5
  EXPECT_DOUBLE_EQ(vx, -(std::sqrt(1 + 384 * 7.5) - 1) / 6);
  EXPECT_DOUBLE_EQ(vy, (std::sqrt(1 + 384 * 2.5) - 1) / 6);
  KnockbackVelocity(vx, vy, 4, -2, 0);
  EXPECT_DOUBLE_EQ(vx, -(std::sqrt(1 + 384 * 4.0) - 1) / 6);
  EXPECT_EQ(vy, 0);
  // 360 per second comes to 2 per step at this level.
  EXPECT_DOUBLE_EQ(PerSecondToPerStep(360), 2);
}

// DX advances the phase by its fourth argument, 3 to 5; DY takes 1079 to 1080, which is 360 times
// the level and wraps to 0.
TEST_F(runtime_GameObj, CircleMotionAndItsPhase) {
  // n = 3, speed 90 degrees a frame, radius 10.
  const double a = 90 * 0.017453292519943295;
  int32_t phase = 3;
  const double dx = CircleMoveDX(10, 90, phase, 2, 1);
  EXPECT_DOUBLE_EQ(dx, 10 * std::cos((3 / 3.0 + 1) * a) * a / 3);
  EXPECT_EQ(phase, 5);
  phase = 1079;
  const double dy = CircleMoveDY(10, 90, phase, 1, 0);
  EXPECT_DOUBLE_EQ(dy, -(10 * std::sin(1079 / 3.0 * a) * a / 3) * a / 3);
  EXPECT_EQ(phase, 0);  // 1080 = 360 x 3 wraps
  phase = 0;
  // A speed too large for a double gives no motion, never NaN or infinity.
  EXPECT_EQ(CircleMoveDX(1e10, 1e308, phase, 1, 0), 0);
  EXPECT_EQ(CircleMoveDY(10, 1e308, phase, 1, 1), 0);
  EXPECT_EQ(CircleMoveDX(10, INFINITY, phase, 1, 1), 0);
}

// The speed is split along the line from the start to the point, so (30, -40) at speed 5 gives (3,
// -4). dir follows the sign of vx: 1 left, 2 right, 0 none. When the last argument is set, the
// call reports arrival as 1 once both distances lie within one step, here 3 and 4 at speed 4.
TEST_F(runtime_GameObj, AimVelocityDirectAwayAndArrival) {
  double vx = 9, vy = 9;
  int32_t dir = -1;
  EXPECT_EQ(AimVelocity(vx, vy, dir, nullptr, 0, 0, 30, -40, 5, 0, false, true), 0);
  EXPECT_DOUBLE_EQ(vx, 3);
  EXPECT_DOUBLE_EQ(vy, -4);
  EXPECT_EQ(dir, 2);
  // Within one step on both axes: arrived.
  EXPECT_EQ(AimVelocity(vx, vy, dir, nullptr, 10, 10, 7, 14, 4, 0, false, true), 1);
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(AimVelocity(vx, vy, dir, nullptr, 10, 10, 7, 14, 4, 0, false, false), 0);
  // The same point: no division by zero, no motion.
  EXPECT_EQ(AimVelocity(vx, vy, dir, nullptr, 5, 5, 5, 5, 3, 0, false, true), 1);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 0);
  EXPECT_EQ(dir, 0);
  // Away, not plain: diagonally at speed / sqrt 2, result 0.
  EXPECT_EQ(AimVelocity(vx, vy, dir, nullptr, 10, 10, 11, 3, -4, 0, false, true), 0);
  EXPECT_DOUBLE_EQ(vx, -4 * g_InvSqrt2);
  EXPECT_DOUBLE_EQ(vy, 4 * g_InvSqrt2);
  EXPECT_EQ(dir, 1);
  // Away and plain: straight away from the point.
  AimVelocity(vx, vy, dir, nullptr, 0, 0, 30, 40, -5, 0, true, false);
  EXPECT_DOUBLE_EQ(vx, -3);
  EXPECT_DOUBLE_EQ(vy, -4);
}

TEST_F(runtime_GameObj, AimVelocityWithTheAutoScroll) {
  // The auto-scroll moves 1 across and 0.5 down per step. Each call below starts from the plain
  // aim (3, 4) at speed 5 toward (30, 40), then adds or removes that scroll.
  g_ObjAxisX.dAutoSpeed = 1;
  g_ObjAxisY.dAutoSpeed = 0.5;
  cGameObj riding, still;
  riding.m_bWithScroll = 1;
  double vx, vy;
  int32_t dir;
  // Newer rule clear: a mover riding the scroll aiming at a still object
  // takes the scroll off; both riding: nothing.
  AimVelocity(vx, vy, dir, &still, 0, 0, 30, 40, 5, 1, false, false);
  EXPECT_DOUBLE_EQ(vx, 2);
  EXPECT_DOUBLE_EQ(vy, 3.5);
  AimVelocity(vx, vy, dir, &riding, 0, 0, 30, 40, 5, 1, false, false);
  EXPECT_DOUBLE_EQ(vx, 3);
  EXPECT_DOUBLE_EQ(vy, 4);
  // Neither rides the scroll: nothing either.
  AimVelocity(vx, vy, dir, &still, 0, 0, 30, 40, 5, 0, false, false);
  EXPECT_DOUBLE_EQ(vx, 3);
  EXPECT_DOUBLE_EQ(vy, 4);
  // At its limit the x axis adds nothing.
  g_ObjAxisX.bAtLimit = 1;
  AimVelocity(vx, vy, dir, &still, 0, 0, 30, 40, 5, 1, false, false);
  EXPECT_DOUBLE_EQ(vx, 3);
  EXPECT_DOUBLE_EQ(vy, 3.5);
  g_ObjAxisX.bAtLimit = 0;
  // Away move: the same subtraction.
  AimVelocity(vx, vy, dir, &still, 0, 0, 30, 40, -4, 1, false, false);
  EXPECT_DOUBLE_EQ(vx, -4 * g_InvSqrt2 - 1);
  EXPECT_DOUBLE_EQ(vy, -4 * g_InvSqrt2 - 0.5);

  // A still mover aiming at a point that rides the scroll meets it: the
  // velocity has the given speed and v - s points at the point.
  g_ObjAxisY.dAutoSpeed = 0;
  EXPECT_EQ(AimVelocity(vx, vy, dir, &riding, 0, 0, 30, 40, 5, 0, false, false), 0);
  EXPECT_NEAR(std::hypot(vx, vy), 5, 1e-12);
  // A zero cross product of (vx - 1, vy) with (30, 40) shows that the velocity relative to the
  // scroll points at the target.
  EXPECT_NEAR((vx - 1) * 40 - vy * 30, 0, 1e-12);
  EXPECT_EQ(dir, 2);
  // Too slow to catch it: no real meeting, the plain aim stays, no direction.
  dir = 77;
  EXPECT_EQ(AimVelocity(vx, vy, dir, &riding, 0, 0, 30, 0, 0.5, 0, false, true), 0);
  EXPECT_DOUBLE_EQ(vx, 0.5);
  EXPECT_EQ(vy, 0);
  EXPECT_EQ(dir, 77);

  // Newer rule set: the scroll is added whoever moves.
  g_SystemData.m_bRule214 = 1;
  AimVelocity(vx, vy, dir, nullptr, 0, 0, 30, 40, 5, 0, false, false);
  EXPECT_DOUBLE_EQ(vx, 4);
  EXPECT_DOUBLE_EQ(vy, 4);
}

// Moves on x only and zeroes vy. Arrival needs a distance below the speed: 2.5 at speed 3 arrives,
// 3 does not, and 10 to 10 arrives while heading left. With the newer rule clear a riding target
// changes nothing; with it set the scroll speed 2 is added, giving 5.
TEST_F(runtime_GameObj, AimVelocityOnOneAxis) {
  double vx = 5, vy = 5;
  int32_t dir = 0;
  EXPECT_EQ(AimVelocityX(vx, vy, dir, nullptr, 10, 10, 3, 0, true), 1);  // from >= to
  EXPECT_EQ(vx, -3);
  EXPECT_EQ(vy, 0);
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(AimVelocityX(vx, vy, dir, nullptr, 10, 12.5, 3, 0, true), 1);
  EXPECT_EQ(vx, 3);
  EXPECT_EQ(dir, 2);
  EXPECT_EQ(AimVelocityX(vx, vy, dir, nullptr, 10, 13, 3, 0, true), 0);  // strictly
  cGameObj riding;
  riding.m_bWithScroll = 1;
  g_ObjAxisX.dAutoSpeed = 2;
  AimVelocityX(vx, vy, dir, &riding, 0, 100, 3, 0, false);
  EXPECT_EQ(vx, 3);
  g_SystemData.m_bRule214 = 1;
  AimVelocityX(vx, vy, dir, &riding, 0, 100, 3, 0, false);
  EXPECT_EQ(vx, 5);
  dir = 9;
  EXPECT_EQ(AimVelocityY(vx, vy, dir, nullptr, 50, 20, 4, 0, true), 0);
  EXPECT_EQ(vy, -4);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(dir, 0);
}

// With both lengths 0 the flag picks the whole span [100, 130] or the centre 115. A nonzero length
// reaches that far past its own edge (100 - 20 = 80, 130 + 8 = 138), and the side whose length is
// 0 sits at the centre.
TEST_F(runtime_GameObj, JudgeRangeIntervals) {
  struct Case {
    int32_t pos, size, lenLow, lenHigh;
    bool whole;
    int32_t low, high;
  } cases[] = {
      {100, 31, 0, 0, true, 100, 130},   // half 15, centre 115
      {100, 31, 0, 0, false, 115, 115},
      {100, 31, 20, 0, false, 80, 115},
      {100, 31, 0, 8, true, 115, 138},
      {100, 31, 5, 8, true, 95, 138},
  };
  for (const Case& c : cases) {
    int32_t low = 0, high = 0;
    CalcJudgeRange(low, high, c.pos, c.size, c.lenLow, c.lenHigh, c.whole);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

// The own span is the centre point [115, 115]. The target shrinks by the true-to value 1 on each
// side, so [116, 200] becomes [117, 199] and misses, while [114, 200] becomes [115, 199] and hits.
TEST_F(runtime_GameObj, RangeJudgeTestsTheTargetsTrueSpanAndTraces) {
  q4test::RecordTestEnv env;
  cGameObj o;
  o.m_nController = 1;
  o.m_nIdentity = 42;
  // [115, 115] against the target drawn at [116, 200] less 1 on each side.
  EXPECT_EQ(RangeJudge(o, 100, 31, 116, 200, 1, 0, 0, false, false, nullptr), 0);
  EXPECT_EQ(RangeJudge(o, 100, 31, 114, 200, 1, 0, 0, false, false, nullptr), 1);
  EXPECT_EQ(RangeJudge(o, 100, 31, 50, 116, 1, 0, 0, false, false, nullptr), 1);
  EXPECT_EQ(RangeJudge(o, 100, 31, 50, 115, 1, 0, 0, false, false, nullptr), 0);
  // A non-hero judge writes a trace that starts with the identity and then the values just used.
  std::string trace = env.Trace();
  std::erase(trace, '\r');  // the trace file ends its lines as text files do
  EXPECT_EQ(trace.find("Addr = 42\nnJudgeLeft(Up) = 115, nJudgeRight(Down) = 115\n"
                             "nTargetBltLeft(Up) = 116, nTargetBltRight(Down) = 200, "
                             "nTargetTrueToX(Y) = 1\nnLenghLeft(Up) = 0, nLenghRight(Down) = 0"),
            0u);

  // Bottom rule: a target whose judge fills its graphic keeps its high side.
  cGameObj target;
  target.m_rcJudge = cRectD{0, 10, 0, 40};  // judge height 30
  target.m_nHeight = 32;                    // 30 + 1 + 1 >= 32
  EXPECT_EQ(RangeJudge(o, 100, 31, 50, 115, 1, 0, 0, false, true, &target), 1);
  target.m_nHeight = 33;
  EXPECT_EQ(RangeJudge(o, 100, 31, 50, 115, 1, 0, 0, false, true, &target), 0);
  target.m_nHeight = 32;
  // Rule 733 turns the bottom rule off, so the same target loses its high side again and misses.
  g_SystemData.m_bRule733 = 1;
  EXPECT_EQ(RangeJudge(o, 100, 31, 50, 115, 1, 0, 0, false, true, &target), 0);

  // The hero's judge writes nothing.
  const std::string before = env.Trace();
  o.m_nController = 0;
  RangeJudge(o, 100, 31, 50, 115, 1, 0, 0, false, false, nullptr);
  EXPECT_EQ(env.Trace(), before);
}

// The centre x is screen left plus half the width, truncated: 100 + 16 = 116, plus the x offset 3
// gives 119. The centre y is -20 + 20 = 0, plus -5. A locked coordinate stays at the caller's -1,
// and with both locks the rows expect the same result as the y lock alone.
TEST_F(runtime_GameObj, MoveTargetFollowsTheLocks) {
  cGameObj o;
  o.m_nScreenLeft = 100;
  o.m_nScreenTop = -20;
  o.m_nWidth = 33;   // centre x 116
  o.m_nHeight = 40;  // centre y 0
  struct Case {
    bool xLock, yLock;
    double x, y;
  } cases[] = {
      {false, false, 119, -5},
      {true, false, -1, -5},
      {false, true, 119, -1},
      {true, true, 119, -1},
  };
  for (const Case& c : cases) {
    double x = -1, y = -1;
    o.GetMoveTarget(x, y, c.xLock, c.yLock, 3, -5);
    EXPECT_EQ(x, c.x) << c.xLock << c.yLock;
    EXPECT_EQ(y, c.y) << c.xLock << c.yLock;
  }
}

// Copies into a CountingObj and compares base fields only, including the reserved ones, the move
// speed and the animation state after one Update; float kind 1 follows from Init's move mode 2.
TEST_F(runtime_GameObj, CopyFromTakesEveryBaseField) {
  const AnimeFrameSrc a0[] = {{3, 2, 0}, {-2, 0, 0}};
  const AnimeFrameSrc* table[] = {a0, nullptr};
  cGameObj a = Obj(12.5, 7.25, 20, 22);
  a.Init(3, 1, 1, 2, 9, table, 0, 1, 2, 20, 22, 30, 30, 1, 2, 4);
  a.m_nReserved1 = 11;
  a.m_nReserved4 = 12;
  a.m_dMoveVY = -1.5;
  a.m_Anime.Update();
  CountingObj b;
  b.CopyFrom(a);
  EXPECT_EQ(b.m_nIdentity, 3);
  EXPECT_EQ(b.m_nReserved1, 11);
  EXPECT_EQ(b.m_nReserved4, 12);
  EXPECT_EQ(b.m_dMoveVY, -1.5);
  EXPECT_EQ(b.m_Anime.Timer(), 1);
  EXPECT_EQ(b.m_Anime.GetFrame(), 3);
  EXPECT_EQ(b.m_nFloatKind, 1);
}

}  // namespace
