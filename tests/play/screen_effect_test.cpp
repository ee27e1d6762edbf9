// The screen effects' timing, worked by hand, on the drawing layer opened
// headless with the play scene's work surfaces: a move of 60 x 30 dots in a
// tenth (six frames) steps 10 and 5 dots a frame, a frozen frame moves and
// times nothing, and a shake swings by 4 x amplitude x count / frames.
#include <gtest/gtest.h>

#include <memory>

#include "common/util.h"
#include "global_guard.h"
#include "media/draw_core.h"
#include "media/surface.h"
#include "platform/msgbox.h"
#include "play/screen_effect.h"
#include "project/database.h"
#include "project/globals.h"
#include "runtime/effect_run.h"
#include "runtime/play_displays.h"
#include "test_util.h"

namespace {

class play_ScreenEffect : public q4test::Keeping<q4test::KeepGame, q4test::KeepDrawing> {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<q4test::TempDir>(true);
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
    ASSERT_TRUE(DDInit(0, nullptr, 640, 480, 32, 0, 0, 1, 60, 0, g_SurfaceTable, g_BmpTable.data(), kSurfaceCount));
    ASSERT_TRUE(DDLoadSurfaceTable(g_SurfaceTable, kWork, 6));
  }
  void TearDown() override {
    for (int32_t i : kWork) DDReleaseSurface(&g_SurfaceTable[i]);
    DDEnd();
    os::SetMessageBoxResponder(nullptr);
    dir_.reset();
  }
  // Record 1 of the given kind and parameters, started forward once.
  void Start(int32_t kind, std::initializer_list<int32_t> params) {
    g_Database.m_vScrEffect.resize(2);
    cScrEffectData& r = g_Database.m_vScrEffect[1];
    r.m_nKind = kind;
    int32_t i = 0;
    for (int32_t p : params) r.m_nParam[i++] = p;
    g_Database.MakeEffectWorkCopies();
    BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);
    g_ScrEffect.Start(1, 0, 0);
    ASSERT_EQ(g_ScrEffect.m_nNumber, 1);
  }

  static constexpr int32_t kWork[6] = {65, 66, 67, 68, 69, 70};
  std::unique_ptr<q4test::TempDir> dir_;
};

TEST_F(play_ScreenEffect, MoveStepsByTheFrameAndFrozenNeverMoves) {
  Start(1, {1, 0, 0, 60, 30});  // a tenth: six frames
  // The first frame starts the working values at the start position.
  EXPECT_EQ(RunScreenEffectStep(1), 0);
  EXPECT_EQ(g_ScreenEffect.m_nX, 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(RunScreenEffectStep(1), 0);
  EXPECT_EQ(g_ScreenEffect.m_nX, 0);
  EXPECT_EQ(g_ScreenEffect.m_nFrames, 0);
  EXPECT_EQ(g_ScrEffect.m_dTime, 0);
  for (int t = 1; t <= 5; ++t) {
    EXPECT_EQ(RunScreenEffectStep(0), 0) << t;
    EXPECT_EQ(g_ScreenEffect.m_nX, 10 * t);
    EXPECT_EQ(g_ScreenEffect.m_nY, 5 * t);
    // Frozen in between: nothing moves.
    EXPECT_EQ(RunScreenEffectStep(1), 0);
    EXPECT_EQ(g_ScreenEffect.m_nX, 10 * t);
  }
  // The sixth or seventh advancing frame ends it (a tenth is six sixths).
  int ended = 0;
  for (int t = 6; t <= 8 && !ended; ++t) ended = RunScreenEffectStep(0);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(g_ScrEffect.m_nNumber, 0);
  EXPECT_EQ(RunScreenEffectStep(0), 0);  // no effect runs any more
}

TEST_F(play_ScreenEffect, ShakeSwingsBetweenTheAmplitudes) {
  Start(2, {1, 6, 1});  // amplitude 6, once, in six frames: 4 dots a frame
  RunScreenEffectStep(1);
  const double want[] = {4, 6, 2, -2, -6, -2};
  for (double w : want) {
    RunScreenEffectStep(0);
    EXPECT_EQ(g_ScreenEffect.m_dOffset, w);
  }
}

// Bad records are bounded: a time of 0 counts as one tenth, a strip count
// of 0 as 1, a zoom to a width of 0 divides by nothing.
TEST_F(play_ScreenEffect, BadRecordsAreBounded) {
  struct Row {
    int32_t kind;
    std::initializer_list<int32_t> params;
  };
  const Row rows[] = {
      {2, {0, 6, 1}},        // time 0
      {4, {1, 0, 10, 0}},    // split, no strips
      {11, {1, 0, 0}},       // zoom to width 0
      {10, {1, 100, 0, 0}},  // circle with bands of 0
  };
  for (const Row& r : rows) {
    Start(r.kind, r.params);
    int ended = 0;
    for (int i = 0; i < 20 && !ended; ++i) ended = RunScreenEffectStep(0);
    EXPECT_EQ(ended, 1) << "kind " << r.kind;
  }
}

}  // namespace
