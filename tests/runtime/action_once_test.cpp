// Action commands that last several updates: the repeating launchers act
// once per repeat period, every other action command on its first update
// only. Run through the real flow runner and executors.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/stage_chara.h"
#include "stage/move_fields.h"
#include "flow_fixture.h"

namespace {

using q4test::Cmd;
using q4test::Flow;

// A warp 10 dots to the right (kind 5, relative) and an animation command,
// each lasting one tenth of a second: 6 frames of 2 updates, 12 updates.
TEST(runtime_ActionOnce, AWarpAndAnAnimationOfTwelveUpdatesActOnTheirFirst) {
  q4test::FlowWorld w({.nLevel = 2});
  ASSERT_EQ(w.N(), 2);
  cFlowCmd warp = Cmd(kCmdWarp, 1);
  ASSERT_TRUE(warp.m_pMove);
  MoveType(*warp.m_pMove) = 5;
  MovePointMode(*warp.m_pMove) = 0;
  MoveDotsX(*warp.m_pMove) = 10;
  cFlowCmd anime = Cmd(kCmdRunAnime, 1);
  anime.m_vParam[0] = 1;

  cCharaDef def = w.FlyerDef();  // no gravity to move it between updates
  cStageChara& walker = w.AddCharaWithFlows(def, {Flow(0, {warp})}, 5, 5);
  cStageChara& animated = w.AddCharaWithFlows(def, {Flow(0, {anime})}, 8, 5);
  const double x0 = walker.m_rcJudge.left;
  for (int32_t u = 1; u <= 12; ++u) {
    w.Update(walker);
    EXPECT_EQ(walker.m_rcJudge.left, x0 + 10) << "update " << u;
  }
  w.update = 0;
  for (int32_t u = 1; u <= 12; ++u) {
    w.Update(animated);
    EXPECT_EQ(animated.m_lOverlay.size(), 1u) << "update " << u;
  }
}

// A launcher lasting two repeat periods acts at the start of each: its
// sound is asked for twice in 2 x period updates.
TEST(runtime_ActionOnce, ALauncherActsOncePerRepeatPeriod) {
  q4test::FlowWorld w({.nLevel = 1});
  const int32_t period = g_Stage.nSubSteps6;
  ASSERT_GT(period, 1);
  cFlowCmd shot = Cmd(kCmdShot, int16_t(2 * period / 6 / w.N()));
  shot.m_nSound = 3;
  shot.m_bOnScreenSound = 0;
  cStageChara& c = w.AddCharaWithFlows(w.FlyerDef(), {Flow(0, {shot})}, 5, 5);
  for (int32_t u = 0; u < 2 * period; ++u) w.Update(c);
  EXPECT_EQ(w.requests.sounds, (std::vector<int32_t>{19, 19}));
}

}  // namespace
