#include "runtime/flow_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/main_window.h"
#include "flow_fixture.h"
#include "stage/cmd_arrange.h"

namespace {

using q4test::Cmd;
using q4test::ExecRecord;
using q4test::Flow;
using q4test::FlowWorld;

constexpr int32_t kNever = 22;  // a trigger nothing fires: the tests start the flow

// Starts flow `index` of a character as a trigger would.
void StartFlow(cChara& c, size_t index) {
  g_PlayState.m_pCurChara = &c;
  c.m_vFlow[index].Start();
  g_PlayState.ClearCurrent();
}

struct FrontierCmd {
  int32_t kind;
  int32_t duration;
  bool noWait;
};

struct FrontierCase {
  const char* name;
  std::vector<FrontierCmd> cmds;
  std::vector<ExecRecord> log;
  int32_t endsIn;  // the update whose step reports the end
};

TEST(runtime_FlowRunner, FrontierRule) {
  const FrontierCase cases[] = {
      {"all do-not-wait start at once; the last one's end cuts the others off",
       {{11, 3, true}, {12, 1, true}, {13, 2, true}},
       {{11, 1}, {12, 1}, {13, 1}, {11, 2}, {13, 2}},
       2},
      {"a waiting command of duration 1 ends where it starts; the next starts after",
       {{11, 1, false}, {12, 2, false}},
       {{11, 1}, {12, 2}, {12, 3}},
       3},
      {"one waiting command of duration d ends on its d-th step",
       {{11, 4, false}},
       {{11, 1}, {11, 2}, {11, 3}, {11, 4}},
       4},
      {"duration 0 runs one update",
       {{11, 0, false}, {12, 1, false}},
       {{11, 1}, {12, 2}},
       2},
      {"a passed do-not-wait command keeps running beside the waiting ones",
       {{11, 3, true}, {12, 2, false}, {13, 1, false}},
       {{11, 1}, {12, 1}, {11, 2}, {12, 2}, {11, 3}, {13, 3}},
       3},
      {"a command that stops the scan holds the next one back to the next update",
       {{16, 1, true}, {12, 1, false}},
       {{16, 1}, {12, 2}},
       2},
  };
  for (const FrontierCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FlowWorld w;
    std::vector<cFlowCmd> cmds;
    for (const FrontierCmd& fc : tc.cmds) cmds.push_back(Cmd(fc.kind, 0, fc.noWait));
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(kNever, cmds)}, 5, 5);
    w.RecordExecutors();
    // Kind 16 changes its own flow: it stops the scan.
    g_CmdExecTable[16] = [](cChara& chara, cCmdRun& run) {
      FlowWorld::Record(chara, run);
      g_PlayState.m_pCurFlow->m_bStopScan = 1;
    };
    for (size_t i = 0; i < tc.cmds.size(); ++i) c.m_vFlow[0].m_vCmd[i].m_nDuration = tc.cmds[i].duration;
    StartFlow(c, 0);
    int32_t ended = 0;
    for (int32_t u = 1; u <= 8 && !ended; ++u) {
      w.Update(c);
      if (!c.m_vFlow[0].m_bRunning) ended = u;
    }
    EXPECT_EQ(w.log, tc.log);
    EXPECT_EQ(ended, tc.endsIn);
  }
}

// Two "アレンジ" commands in a row change the movement command after them, in
// queue order, and no later command.
TEST(runtime_FlowRunner, ArrangementsApplyToTheNextCommandOnly) {
  FlowWorld w;
  w.common[1] = 30;
  w.common[2] = 5;
  cFlowCmd set = Cmd(38, 0, true), add = Cmd(38, 0, true);
  set.m_vParam = {2, 4, 0, 0, 1};  // 直線移動 "角度" = common 1
  add.m_vParam = {2, 4, 1, 0, 2};  // ... + common 2
  cStageChara& c = w.AddCharaWithFlows(
      w.WalkerDef(), {Flow(kNever, {set, add, Cmd(2, 0), Cmd(2, 0)})}, 5, 5);
  static std::vector<int32_t> angles;
  angles.clear();
  g_CmdExecTable[38] = [](cChara&, cCmdRun& run) {
    QueueCmdParamChange(g_PlayState.m_pCurFlow->m_vPendingChanges, *run.m_pCmd);
  };
  g_CmdExecTable[2] = [](cChara&, cCmdRun& run) { angles.push_back(run.m_pCmd->m_pMove->m3); };
  StartFlow(c, 0);
  for (int32_t u = 0; u < 3; ++u) w.Update(c);
  EXPECT_EQ(angles, (std::vector<int32_t>{35, 0}));
  EXPECT_FALSE(c.m_vFlow[0].m_bRunning);
  EXPECT_TRUE(c.m_vFlow[0].m_vPendingChanges.empty());
}

struct LoopCase {
  const char* name;
  std::vector<int32_t> kinds;  // 39 is a loop with the given parameters
  int32_t times, length;
  int32_t times2, length2;  // a second loop, when there is one
  std::vector<int32_t> ran;
};

TEST(runtime_FlowRunner, LoopsUnrollBeforeTheyRun) {
  const LoopCase cases[] = {
      {"wait, loop(3,2), jump, shot, turn", {1, 39, 10, 11, 9}, 3, 2, 0, 0,
       {1, 10, 11, 10, 11, 10, 11, 9}},
      {"a block past the end repeats what exists", {1, 39, 10, 11}, 2, 5, 0, 0, {1, 10, 11, 10, 11}},
      {"nested loops unroll from the outside in", {39, 12, 39, 13}, 2, 3, 2, 1,
       {12, 13, 13, 12, 13, 13}},
      {"parameter 0 of 0 leaves the block once", {39, 12, 13}, 0, 2, 0, 0, {12, 13}},
      {"a negative parameter 1 is an empty block", {39, 12, 13}, 3, -1, 0, 0, {12, 13}},
  };
  for (const LoopCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FlowWorld w;
    std::vector<cFlowCmd> cmds;
    int32_t loops = 0;
    for (int32_t k : tc.kinds) {
      cFlowCmd cmd = Cmd(k, 0, true);
      if (k == 39) {
        cmd.m_vParam = loops == 0 ? std::vector<int32_t>{tc.times, tc.length}
                                  : std::vector<int32_t>{tc.times2, tc.length2};
        ++loops;
      }
      cmds.push_back(cmd);
    }
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(kNever, cmds)}, 5, 5);
    w.RecordExecutors();
    for (cCmdRun& run : c.m_vFlow[0].m_vCmd) run.m_nDuration = 1;
    StartFlow(c, 0);
    w.Update(c);
    std::vector<int32_t> ran;
    for (const ExecRecord& r : w.log) {
      EXPECT_EQ(r.nUpdate, 1);
      ran.push_back(r.nKind);
    }
    EXPECT_EQ(ran, tc.ran);
  }
}

// Before the stage starts, a stage-start flow runs its instant commands (kind
// 16 or more, not waiting) once each and is idle again; movement and waiting
// commands never run. A command that would last longer is reported while
// tracing is on.
TEST(runtime_FlowRunner, StageStartPassRunsOnlyInstantCommands) {
  FlowWorld w;
  cStageChara& c = w.AddCharaWithFlows(
      w.WalkerDef(),
      {Flow(kTrigStageStart, {Cmd(2, 0, true), Cmd(22, 0, true), Cmd(1, 0), Cmd(37, 0, false),
                              Cmd(23, 0, true), Cmd(35, 1, true)})},
      5, 5);
  w.RecordExecutors();
  g_bTraceOn = 1;
  c.RunFlowsByTrigger(kTrigStageStart);
  g_bTraceOn = 0;
  EXPECT_EQ(w.log, (std::vector<ExecRecord>{{22, 0}, {23, 0}, {35, 0}}));
  EXPECT_FALSE(c.m_vFlow[0].m_bRunning);
  EXPECT_EQ(FlowWorld::Boxes(),
            std::vector<std::string>{"使用時間0なので、ここにくることはあり得ないはず！"});
  EXPECT_EQ(g_PlayState.m_pCurChara, nullptr);
}

// An animation cue fires T x 6 x n updates before its command starts (T the
// animation's lead-in in tenths); a pause holds the flow's frames, so the cue
// fires at the same flow frame after it. The overlay lengthens its own copy
// of the locked frame, never the database's.
TEST(runtime_FlowRunner, CuesFireBeforeTheirCommandAndAfterAPause) {
  for (int32_t n : {1, 2}) {
    for (int32_t pause : {0, 10}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " pause " << pause);
      FlowWorld w({.nLevel = n});
      cFlowCmd animated = Cmd(13, 1);
      animated.m_nAnime = 1;  // lead-in 1 + 2 tenths before its locked frame
      cStageChara& c =
          w.AddCharaWithFlows(w.WalkerDef(), {Flow(kNever, {Cmd(11, 5), animated})}, 5, 5);
      w.RecordExecutors();
      const int32_t lead = 3 * 6 * n;
      const int32_t starts = 5 * 6 * n + 1;  // the update the animated command starts in
      ASSERT_EQ(c.m_vFlow[0].m_vCue.size(), 1u);
      StartFlow(c, 0);
      int32_t fired = 0;
      for (int32_t u = 1; u <= starts + pause && !fired; ++u) {
        if (pause && u == 6) c.m_vFlow[0].Pause();
        if (pause && u == 6 + pause) c.m_vFlow[0].Resume();
        w.Update(c);
        if (!c.m_lOverlay.empty()) fired = u;
      }
      EXPECT_EQ(fired, starts - lead + pause);
      ASSERT_EQ(c.m_lOverlay.size(), 1u);
      const cAnimeOverlay& o = c.m_lOverlay.front();
      EXPECT_EQ(o.nFlowTag, c.m_vFlow[0].m_nTag);
      EXPECT_EQ(o.nCounter, 3 * 6);
      EXPECT_EQ(o.nCount2, 6);
      EXPECT_EQ(o.Anime.Animations().at(0).at(2).nFrames, 18 + 5);
      EXPECT_EQ(g_AnimeRun.at(1).at(2).nFrames, 18);
    }
  }
}

// Ending a flow gives its flag number back; a stopped flow is never stepped
// or started again.
TEST(runtime_FlowRunner, ResetReleasesTheFlagAndStopIsForGood) {
  FlowWorld w;
  cFlow flagged = Flow(0, {Cmd(11, 1)});
  flagged.m_nFlagIndex = 3;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {flagged}, 5, 5);
  w.RecordExecutors();
  w.Update(c);
  EXPECT_EQ(c.m_vFlowFlagA[3], 1);
  EXPECT_EQ(c.m_vFlowFlagC[3], 1);
  c.m_vFlow[0].Reset(c);
  EXPECT_EQ(c.m_vFlowFlagB[3], 1);
  EXPECT_EQ(c.m_bFlagsRaised, 1);
  c.m_vFlow[0].Stop(c);
  const size_t before = w.log.size();
  for (int32_t u = 0; u < 12; ++u) w.Update(c);
  EXPECT_EQ(w.log.size(), before);
  EXPECT_EQ(c.m_vFlowFlagA[3], 0);  // the driver gave the released number back
}

}  // namespace
