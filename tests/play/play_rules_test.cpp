// The play scene's small rules, worked by hand: the scroll axes of a stage,
// the view's clamp, the schedule of judged updates, the time limit, the play
// time, the lives and the background layers' origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame_timing.h"
#include "global_guard.h"
#include "play/play_rules.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/scroll_axis.h"
#include "play/stage_setup.h"
#include "play/story_data.h"
#include "runtime/play_state.h"
#include "stage/stage_record.h"

namespace {

// Width in blocks -> cells with the margin, width shift, row stride and the
// playfield's end.
TEST(play_ScrollAxis, SetUpOfTheHorizontalAxis) {
  struct Row {
    int32_t width, cells, shift, stride, end;
  };
  const Row rows[] = {
      {1, 21, 5, 32, 11 * 32},   // 1 + 19 = 20: five halvings
      {12, 32, 5, 32, 22 * 32},  // 31: still five
      {13, 33, 6, 64, 23 * 32},  // 32: six, the stride doubles
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    ObjAxis obj;
    cScrollAxis x(obj);
    x.SetUp(0, r.width, r.width * 32);
    EXPECT_EQ(x.Cells(), r.cells);
    EXPECT_EQ(x.m_nWidthShift, r.shift);
    EXPECT_EQ(x.m_nRowStride, r.stride);
    EXPECT_EQ(x.PlayfieldStart(), 320);
    EXPECT_EQ(x.PlayfieldEnd(), r.end);
    // An extent of the stage's size in dots reaches the block map's far edge.
    EXPECT_EQ(x.FarBound(), r.cells * 32);
  }
  ObjAxis obj;
  cScrollAxis y(obj);
  y.SetUp(1, 15, 15 * 32);
  EXPECT_EQ(y.Cells(), 35);
  EXPECT_EQ(y.m_nRowStride, 35);
  EXPECT_EQ(y.PlayfieldEnd(), 25 * 32);
  EXPECT_EQ(y.m_nView, 480);
}

TEST(play_ScrollAxis, RangeAndClamp) {
  ObjAxis obj;
  cScrollAxis x(obj);
  x.SetUp(0, 60, 60 * 32);  // playfield 320 .. 2240
  struct Row {
    int32_t first, last, bFirst, bLast;
    double position;
    int32_t lower, upper;
    double clamped;
    int32_t atLimit;
  };
  const Row rows[] = {
      {0, 0, 0, 0, 100, 320, 2240, 320, 1},         // below the playfield
      {0, 0, 0, 0, 1000, 320, 2240, 1000, 0},       // inside
      {0, 0, 0, 0, 1600, 320, 2240, 1600, 1},       // its right edge touches the limit
      {0, 0, 0, 0, 1599.5, 320, 2240, 1599.5, 0},   // just short of it
      {5, 30, 1, 1, 0, 480, 1312, 480, 1},          // both range switches
      {5, 30, 1, 1, 1000, 480, 1312, 672, 1},       // 1312 - 640
      {10, 12, 1, 1, 700, 640, 736, 640, 1},        // a range shorter than the view: the lower limit
      {20, 3, 1, 1, 900, 960, 960, 960, 1},         // an upper limit below the lower one is raised
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.position);
    x.SetScrollRange(r.first, r.last, r.bFirst, r.bLast);
    EXPECT_EQ(x.Lower(), r.lower);
    EXPECT_EQ(x.Upper(), r.upper);
    x.SetPosition(r.position);
    x.ClampScroll();
    EXPECT_EQ(x.Position(), r.clamped);
    EXPECT_EQ(x.AtLimit(), r.atLimit);
  }
}

TEST(play_ScrollAxis, AutoScrollStepsPerUpdateAndStopsAtTheLimit) {
  ObjAxis obj;
  cScrollAxis x(obj);
  x.SetUp(0, 30, 30 * 32);  // playfield 320 .. 1280
  x.SetScrollRange(0, 0, 0, 0);
  x.SetPosition(320);
  const int32_t savedSteps = g_Stage.nSubSteps;
  g_Stage.nSubSteps = 2;
  x.SetScrollSpeed(1, 300);  // 30 dots a frame over two updates
  g_Stage.nSubSteps = savedSteps;
  ASSERT_EQ(x.AutoScroll(), 1);
  EXPECT_EQ(x.Speed(), 15);
  x.ScrollStep();
  EXPECT_EQ(x.Position(), 335);
  for (int i = 0; i < 1000; ++i) x.ScrollStep();
  EXPECT_EQ(x.Position(), 1280 - 640);
  EXPECT_EQ(x.AtLimit(), 1);
  x.SetScrollSpeed(0, 300);
  EXPECT_EQ(x.Speed(), 0);
  EXPECT_EQ(x.AutoScroll(), 0);
}

TEST(play_StageSetup, JudgeSchedule) {
  struct Row {
    int32_t updates, count;
    std::string schedule;
  };
  const Row rows[] = {{4, 0, "1111"}, {4, 1, "1000"}, {4, 3, "1110"}, {5, 2, "10100"},
                      {4, 4, "1111"}, {1, 0, "1"},    {3, 5, "111"}};
  for (const Row& r : rows) {
    std::string got;
    for (int32_t v : BuildJudgeSchedule(r.updates, r.count)) got += char('0' + v);
    EXPECT_EQ(got, r.schedule) << r.updates << "," << r.count;
  }
}

// The time limit counts once a second of 60 frames, whatever the stage's
// rate: 59 calls leave it, the 60th takes one second.
class play_Rules : public q4test::Keeping<q4test::KeepGame> {
 protected:
  void SetUp() override { CountFrames(0, 0); }
};

TEST_F(play_Rules, TimeLimitTick) {
  cGameScene scene;
  scene.m_bTimeLock = 0;
  scene.SetTimeLeft(2);
  for (int i = 0; i < 59; ++i) EXPECT_EQ(TimeLimitTick(scene, -1), 0);
  EXPECT_EQ(scene.TimeLeft(), 2);
  EXPECT_EQ(TimeLimitTick(scene, -1), 0);
  EXPECT_EQ(scene.TimeLeft(), 1);
  for (int i = 0; i < 59; ++i) EXPECT_EQ(TimeLimitTick(scene, -1), 0);
  EXPECT_EQ(TimeLimitTick(scene, -1), 1);  // the second it runs out
  EXPECT_EQ(scene.TimeLeft(), 0);
  // Kept within 999 going up.
  scene.SetTimeLeft(999);
  for (int i = 0; i < 60; ++i) TimeLimitTick(scene, 1);
  EXPECT_EQ(scene.TimeLeft(), 999);
  // Locked (no time limit): never moves.
  scene.m_bTimeLock = 1;
  scene.SetTimeLeft(5);
  for (int i = 0; i < 600; ++i) EXPECT_EQ(TimeLimitTick(scene, -1), 0);
  EXPECT_EQ(scene.TimeLeft(), 5);
}

TEST_F(play_Rules, PlayTimeInHundredths) {
  cGameScene scene;
  struct Row {
    int32_t framesBefore, centi;
  };
  const Row rows[] = {{0, 1}, {2, 5}, {59, 100}, {6000, 10001}, {359998, 599998}, {359999, 599999}};
  for (const Row& r : rows) {
    scene.m_nPlayFrames = r.framesBefore;
    g_nSystemCounter[1] = 0;
    PlayTime(scene);
    EXPECT_EQ(scene.PlayCentiseconds(), r.centi) << r.framesBefore;
  }
  // At the cap the clock stops, frames included.
  const int32_t frames = scene.m_nPlayFrames;
  PlayTime(scene);
  EXPECT_EQ(scene.PlayCentiseconds(), 599999);
  EXPECT_EQ(scene.m_nPlayFrames, frames);
}

TEST_F(play_Rules, UseLife) {
  struct Row {
    int32_t free, lives, result, after;
  };
  const Row rows[] = {
      {0, 3, 1, 2}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, -1, 0, -1}, {0, kEndless, 1, kEndless}, {1, 0, 1, 0},
  };
  for (const Row& r : rows) {
    g_bFreeStage.store(r.free);
    g_StoryData.m_nLives = r.lives;
    EXPECT_EQ(cGameScene::UseLife(g_StoryData), r.result) << r.lives;
    EXPECT_EQ(g_StoryData.m_nLives, r.after) << r.lives;
  }
}

// The origin of a background picture: with auto-scroll the offset plus the
// view less the margin; else the rounded view less the margin, times the
// parallax factor.
TEST(play_BackLayer, Origin) {
  struct Row {
    double autoOffset, scroll, parallax;
    int32_t autoOn, origin;
  };
  const Row rows[] = {
      {0, 400, 0.5, 0, 40},   // (400 - 320) x 0.5
      {0, 399.6, 0.5, 0, 40}, // the view is rounded first
      {0, 320, 1, 0, 0},
      {0, 1000, 0, 0, 0},     // a factor of 0 stands still
      {10, 400, 0.5, 1, 90},  // auto-scroll ignores the factor
  };
  for (const Row& r : rows)
    EXPECT_EQ(BackLayerOrigin(r.autoOffset, r.scroll, r.parallax, r.autoOn), r.origin) << r.scroll;
}

}  // namespace
