#include "runtime/flow_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "message_boxes.h"
#include "runtime/stage_chara.h"
#include "stage/move_fields.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

cFlowCmd Cmd(int32_t kind, std::vector<int32_t> params = {}, int16_t time = 0, uint8_t noWait = 0) {
  cFlowCmd c;
  c.m_nKind = uint8_t(kind);
  c.m_vParam = std::move(params);
  c.m_nTimeBase = time;
  c.m_bNoWait = noWait;
  return c;
}

std::string Kinds(const std::vector<cFlowCmd>& cmds) {
  std::string s;
  for (const cFlowCmd& c : cmds) s += std::to_string(c.m_nKind) + " ";
  return s;
}

TEST(runtime_FlowRun, LoopUnrolling) {
  const cFlowCmd wait = Cmd(kCmdWait), jump = Cmd(kCmdJump), shot = Cmd(kCmdShot), turn = Cmd(kCmdTurn);
  struct Case {
    const char* name;
    std::vector<cFlowCmd> cmds;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"loop (3, 2)", {wait, Cmd(kCmdLoop, {3, 2}), jump, shot, turn}, "1 10 11 10 11 10 11 9 "},
      {"block past the end", {wait, Cmd(kCmdLoop, {2, 5}), jump, shot}, "1 10 11 10 11 "},
      {"nested, outer first",
       {Cmd(kCmdLoop, {2, 3}), jump, Cmd(kCmdLoop, {2, 1}), shot},
       "10 11 11 10 11 11 "},
      {"times 0 adds no copies", {Cmd(kCmdLoop, {0, 1}), jump, shot}, "10 11 "},
      {"times 1 adds no copies", {Cmd(kCmdLoop, {1, 2}), jump, shot}, "10 11 "},
      {"a negative block is empty", {wait, Cmd(kCmdLoop, {5, -3}), jump}, "1 10 "},
      {"no parameters", {Cmd(kCmdLoop), jump}, "10 "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<cFlowCmd> cmds = k.cmds;
    ExpandAllLoops(cmds);
    EXPECT_EQ(Kinds(cmds), k.expected);
    // One loop at a time, the first one left each time: the same list.
    std::vector<cFlowCmd> stepwise = k.cmds;
    while (ExpandLoopCmds(stepwise) == 1) {
    }
    EXPECT_EQ(Kinds(stepwise), k.expected);
  }

  // Item commands loop with their own kind (24) and leave the flow kind 39
  // of an item command alone.
  cFlowCmd itemLoop = Cmd(24, {2, 1});
  itemLoop.m_bItemCmd = 1;
  cFlowCmd itemSound = Cmd(20);
  itemSound.m_bItemCmd = 1;
  std::vector<cFlowCmd> items = {itemLoop, itemSound};
  EXPECT_EQ(ExpandLoopCmds(items), 1);
  EXPECT_EQ(Kinds(items), "20 20 ");
  std::vector<cFlowCmd> flowKindInItem = {Cmd(kCmdLoop, {3, 1})};
  flowKindInItem[0].m_bItemCmd = 1;
  EXPECT_EQ(ExpandLoopCmds(flowKindInItem), 0);
}

// An unrolled list beyond the cap is broken data: reported, the game asked
// to close on a failure (status 1), and nothing huge is made.
// Each stop is told in a box that names the length the loops would give.
TEST(runtime_FlowRun, LoopBeyondTheCapIsBrokenData) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  auto told = [](const char* length) {
    return std::vector<std::string>{std::string("エラー: フローのループを展開すると ") + length +
                                    " コマンドになります（上限 20000）。\nデータが壊れています。"};
  };
  std::vector<cFlowCmd> cmds = {Cmd(kCmdLoop, {2000000000, 2}), Cmd(kCmdJump), Cmd(kCmdShot)};
  EXPECT_EQ(ExpandLoopCmds(cmds), -1);
  EXPECT_EQ(Kinds(cmds), "10 11 ");
  EXPECT_EQ(env.TakeCloses(), 1);
  EXPECT_TRUE(env.TakeFailure());
  EXPECT_EQ(boxes.Take(), told("4000000000"));  // 2 + (2000000000 - 1) x 2
  // Nested loops that multiply past the cap stop as well.
  std::vector<cFlowCmd> nested = {Cmd(kCmdLoop, {1000, 2}), Cmd(kCmdLoop, {1000, 1}), Cmd(kCmdWait)};
  ExpandAllLoops(nested);
  EXPECT_LE(int64_t(nested.size()), kMaxUnrolledCmds);
  EXPECT_EQ(env.TakeCloses(), 1);
  EXPECT_TRUE(env.TakeFailure());
  EXPECT_EQ(boxes.Take(), told("20962"));  // 2000 unrolled, + 998 for each inner loop: the 19th is too many
  // An inner block that reaches past its outer block copies the inner loop
  // itself along: it would grow without end.
  std::vector<cFlowCmd> endless = {Cmd(kCmdLoop, {2, 2}), Cmd(kCmdJump), Cmd(kCmdLoop, {2, 2}), Cmd(kCmdShot)};
  ExpandAllLoops(endless);
  EXPECT_LE(int64_t(endless.size()), kMaxUnrolledCmds);
  EXPECT_EQ(env.TakeCloses(), 1);
  EXPECT_TRUE(env.TakeFailure());
  EXPECT_EQ(boxes.Take(), told("20001"));
}

// The copies of a block are deep, so the cap is on their bytes as well: a
// loop over a command with a long label, or with a sub-flow that holds one,
// is broken data told as the command cap tells it, and no copy is made.
TEST(runtime_FlowRun, LoopCopiesBeyondTheByteCapAreBrokenData) {
  q4test::RecordTestEnv env;
  q4test::MessageBoxes boxes;
  cFlowCmd labelled = Cmd(kCmdRunCode);
  labelled.m_strLabel.assign(size_t(1) << 20, ' ');  // 1 MB
  cFlow sub;
  sub.m_vCmd = {labelled};
  cFlowCmd withSubFlow = Cmd(kCmdFlowOp);
  withSubFlow.m_vSubFlow = {sub, sub};
  const std::string toldHead = "エラー: フローのループを展開すると ";
  const std::string toldTail = " バイトになります（上限 134217728）。\nデータが壊れています。";
  struct Case {
    const char* name;
    cFlowCmd block;
    int64_t times;
  };
  const Case cases[] = {
      {"a 1 MB label, 10000 times", labelled, 10000},
      {"a 1 MB label, 129 times", labelled, 129},
      {"two sub-flows with a 1 MB label each, 70 times", withSubFlow, 70},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<cFlowCmd> source = {Cmd(kCmdWait), Cmd(kCmdLoop, {int32_t(k.times), 1}), k.block, Cmd(kCmdWait)};
    const std::string left = "1 " + std::to_string(k.block.m_nKind) + " 1 ";
    std::vector<cFlowCmd> all = source;
    ExpandAllLoops(all);
    EXPECT_EQ(Kinds(all), left);
    std::vector<cFlowCmd> one = source;
    EXPECT_EQ(ExpandLoopCmds(one), -1);
    EXPECT_EQ(Kinds(one), left);
    EXPECT_EQ(env.TakeCloses(), 2);
    EXPECT_TRUE(env.TakeFailure());
    const std::vector<std::string> told = boxes.Take();
    ASSERT_EQ(told.size(), 2u);
    for (const std::string& t : told) {
      ASSERT_GT(t.size(), toldHead.size() + toldTail.size());
      EXPECT_EQ(t.substr(0, toldHead.size()), toldHead);
      EXPECT_EQ(t.substr(t.size() - toldTail.size()), toldTail);
      // The bytes told are at least what the labels' copies would hold.
      const std::string bytes = t.substr(toldHead.size(), t.size() - toldHead.size() - toldTail.size());
      EXPECT_GE(std::stoll(bytes), k.times << 20) << bytes;
    }
  }

  // Within the cap: a 1 KB label 2000 times (inside a loop that repeats the
  // loop twice), and a 1 MB label 20 times.
  cFlowCmd kilo = Cmd(kCmdRunCode);
  kilo.m_strLabel.assign(1024, 'k');
  std::vector<cFlowCmd> fine = {Cmd(kCmdLoop, {2, 2}), Cmd(kCmdLoop, {1000, 1}), kilo};
  ExpandAllLoops(fine);
  EXPECT_EQ(fine.size(), 2000u);
  std::vector<cFlowCmd> big = {Cmd(kCmdLoop, {20, 1}), labelled};
  ExpandAllLoops(big);
  EXPECT_EQ(big.size(), 20u);
  EXPECT_EQ(big.back().m_strLabel.size(), size_t(1) << 20);
  EXPECT_EQ(env.TakeCloses(), 0);
  EXPECT_FALSE(env.TakeFailure());
  EXPECT_EQ(boxes.Take(), std::vector<std::string>{});
}

// Lengths and speeds of the running records: (time step x m + base) x n x 6
// updates and (speed base + step x m) x 0.1 / n dots per update.
TEST(runtime_FlowRun, PreparedLengthsAndSpeeds) {
  WorldFixture w({.nLevel = 2});
  cCharaDef def = WorldFixture::WalkerDef();
  cFlow f;
  cFlowCmd move = Cmd(kCmdLineMove, {}, 3);
  move.m_nTimeStep = 2;
  CreateEdMove(move.m_pMove);
  MoveSpeedBase(*move.m_pMove) = 30;
  MoveSpeedStep(*move.m_pMove) = 10;
  MoveAccel(*move.m_pMove) = 1;
  MoveMaxSpeed(*move.m_pMove) = 50;
  MoveDirSel(*move.m_pMove) = 12;
  f.m_vCmd = {move, Cmd(kCmdLoop, {2, 1}), Cmd(kCmdWait, {}, 1)};
  def.m_vFlow = {f};
  cStageChara& c = w.AddChara(def, 2, 2);  // multiplier 1
  ASSERT_EQ(c.m_vFlow.size(), 1u);
  const cFlowRun& run = c.m_vFlow[0];
  ASSERT_EQ(run.m_vCmd.size(), 3u);  // the loop unrolled
  EXPECT_EQ(run.m_vCmd[0].m_nDuration, (2 * 1 + 3) * 2 * 6);
  EXPECT_DOUBLE_EQ(run.m_vCmd[0].m_dSpeed, (30 + 10) * 0.1 / 2);
  EXPECT_DOUBLE_EQ(run.m_vCmd[0].m_dMaxSpeed, 50 * 0.1 / 2);
  EXPECT_EQ(run.m_vCmd[0].m_nDirSel, 12);
  EXPECT_EQ(run.m_vCmd[1].m_nDuration, 12);
  EXPECT_EQ(run.m_vCmd[2].m_nDuration, 12);
  // Flows added in front: new instances with new tags; the first one keeps
  // its tag whatever its index becomes.
  const int32_t tag = run.m_nTag;
  c.SetupFromDef({f, f}, 1, 0);
  ASSERT_EQ(c.m_vFlow.size(), 3u);
  EXPECT_EQ(c.m_vFlow[2].m_nTag, tag);
  EXPECT_NE(c.m_vFlow[0].m_nTag, tag);
  EXPECT_NE(c.m_vFlow[1].m_nTag, c.m_vFlow[0].m_nTag);
  EXPECT_EQ(c.m_vFlow[0].m_vCmd.size(), 3u);
  c.RemoveFlow(0);
  EXPECT_EQ(c.m_vFlow[1].m_nTag, tag);
  EXPECT_EQ(c.m_vFlow[1].m_nIndex, 1);
  EXPECT_EQ(c.m_vFlow[1].m_pFlow, &c.m_Def.m_vFlow[1]);
}

// The third of time, speed and distance, worked out without an endless or
// undefined value: distance 3 half blocks is 48 dots.
TEST(runtime_FlowRun, SolveMoveParams) {
  WorldFixture w({.nLevel = 1});
  struct Case {
    const char* name;
    int32_t mode, unit, distBase, distStep, multiplier;
    int32_t duration;
    double speed;
    int32_t durationAfter;
    double speedAfter;
  };
  const std::vector<Case> cases = {
      {"time and distance: speed", 1, 0, 3, 0, 0, 12, 1, 12, 4.0},
      {"time 0: the whole distance at once", 1, 0, 3, 0, 0, 0, 1, 0, 48.0},
      {"time and distance in dots, with the step", 1, 1, 10, 5, 2, 4, 1, 4, 5.0},
      {"speed and distance: time", 2, 0, 3, 0, 0, 99, 2.5, 19, 2.5},
      {"speed 0 runs one update", 2, 0, 3, 0, 0, 99, 0, 0, 0},
      {"a negative time is made positive", 2, 1, -10, 0, 0, 99, 3, 3, 3},
      {"time and speed: nothing", 0, 0, 3, 0, 0, 7, 1.5, 7, 1.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cFlowCmd cmd = Cmd(kCmdLineMove);
    CreateEdMove(cmd.m_pMove);
    MoveTimeMode(*cmd.m_pMove) = uint8_t(k.mode);
    MoveDistUnit(*cmd.m_pMove) = uint8_t(k.unit);
    MoveDistBase(*cmd.m_pMove) = int16_t(k.distBase);
    MoveDistStep(*cmd.m_pMove) = int16_t(k.distStep);
    cCmdRun run;
    run.m_nDuration = k.duration;
    run.m_dSpeed = k.speed;
    SolveMoveParams(run, cmd, k.multiplier);
    EXPECT_EQ(run.m_nDuration, k.durationAfter);
    EXPECT_DOUBLE_EQ(run.m_dSpeed, k.speedAfter);
    EXPECT_TRUE(std::isfinite(run.m_dSpeed));
  }
}

TEST(runtime_FlowRun, CirclePreparationWithoutTimeOrSpeed) {
  WorldFixture w({.nLevel = 2});
  struct Case {
    int32_t mode, speedBase;
    int16_t time;
    int32_t duration;
    double speed;
  };
  // Radius 3 half blocks, start 0, end 90 degrees: arc 180 (x n).
  for (const Case& k : std::vector<Case>{{2, 0, 5, 0, 0},       // no speed: no time
                                         {0, 10, 0, 0, 0},      // no time: no speed
                                         {2, 10, 5, 180, 0.5},  // |180| / 0.5 / 2
                                         {0, 10, 1, 12, -7.5}}) {  // -180 / 12 / 2
    SCOPED_TRACE(k.mode * 100 + k.time);
    cCharaDef def = WorldFixture::WalkerDef();
    cFlowCmd cmd = Cmd(kCmdCircleMove, {}, k.time);
    CreateEdMove(cmd.m_pMove);
    cEdMove& m = *cmd.m_pMove;
    MoveTimeMode(m) = uint8_t(k.mode);
    MoveSpeedBase(m) = int16_t(k.speedBase);
    MoveValueBase(m) = 3;
    MoveAngleBase(m) = 0;
    MoveDistBase(m) = 90;
    cFlow f;
    f.m_vCmd = {cmd};
    def.m_vFlow = {f};
    cStageChara& c = w.AddChara(def, 2, 2);
    const cCmdRun& run = c.m_vFlow[0].m_vCmd[0];
    EXPECT_EQ(run.m_nRadius, 3 * 16 * 2);
    EXPECT_EQ(run.m_nEndAngle, 180);
    EXPECT_EQ(run.m_nDuration, k.duration);
    EXPECT_DOUBLE_EQ(run.m_dSpeed, k.speed);
  }
}

// The jump command's preparation replaces the command's own time by the
// jump's length and keeps the start speed.
TEST(runtime_FlowRun, JumpPreparation) {
  WorldFixture w({.nLevel = 4});
  cCharaDef def = WorldFixture::WalkerDef();
  cFlow f;
  f.m_vCmd = {Cmd(kCmdJump, {0, 0, 2}, 9)};
  def.m_vFlow = {f};
  cStageChara& c = w.AddChara(def, 2, 2);
  const cCmdRun& run = c.m_vFlow[0].m_vCmd[0];
  EXPECT_DOUBLE_EQ(run.m_dJumpSpeed, c.JumpSpeedForHeight(2));
  EXPECT_EQ(c.m_Def.m_vFlow[0].m_vCmd[0].m_nTimeBase, c.JumpDuration(2));
  EXPECT_EQ(run.m_nDuration, c.JumpDuration(2) * 4 * 6);
}

// Cues: Anime 1 has a lead-in of 1 + 2 = 3 tenths before its locked frame,
// 3 x 6 x n updates.
TEST(runtime_FlowRun, AnimeCues) {
  WorldFixture w({.nLevel = 2});
  EXPECT_EQ(AnimeLeadIn(1), 3);
  const int32_t lead = 3 * 6 * 2;  // 36 updates
  cFlowCmd animated = Cmd(kCmdWait, {}, 1);
  animated.m_nAnime = 1;
  cFlowCmd jump = Cmd(kCmdJump, {0, 0, 1}, 0);
  jump.m_nAnime = 1;
  struct Case {
    const char* name;
    std::vector<cFlowCmd> cmds;
    std::vector<AnimeCue> cues;
  };
  // Durations at n = 2: time 2 is 24 updates, 4 is 48.
  const std::vector<Case> cases = {
      {"enough time before: fires the lead-in early",
       {Cmd(kCmdWait, {}, 2), Cmd(kCmdWait, {}, 4), animated},
       {{72 - lead, 72 - lead, 1, 0, 18, 6, 1}}},
      {"too little time before: starts with the flow, further in",
       {Cmd(kCmdWait, {}, 2), animated},
       {{0, 0, 1, 12, 6, 6, 1}}},
      {"do-not-wait commands add no time",
       {Cmd(kCmdWait, {}, 4, 1), Cmd(kCmdWait, {}, 2), animated},
       {{0, 0, 1, 12, 6, 6, 1}}},
      {"first command", {animated}, {{0, 0, 1, 0, 18, 6, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cCharaDef def = WorldFixture::WalkerDef();
    cFlow f;
    f.m_vCmd = k.cmds;
    def.m_vFlow = {f};
    cStageChara& c = w.AddChara(def, 2, 2);
    const std::vector<AnimeCue>& cues = c.m_vFlow[0].m_vCue;
    ASSERT_EQ(cues.size(), k.cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
      EXPECT_EQ(cues[i].nFrame, k.cues[i].nFrame);
      EXPECT_EQ(cues[i].nFrame2, k.cues[i].nFrame2);
      EXPECT_EQ(cues[i].nAnime, k.cues[i].nAnime);
      EXPECT_EQ(cues[i].nStartOffset, k.cues[i].nStartOffset);
      EXPECT_EQ(cues[i].nFirst, k.cues[i].nFirst);
      EXPECT_EQ(cues[i].nHold, k.cues[i].nHold);
      EXPECT_EQ(cues[i].bStretch, k.cues[i].bStretch);
    }
  }
  // A jump's cue is not stretched; a movement with a moving animation makes
  // no cue.
  cCharaDef def = WorldFixture::WalkerDef();
  cFlowCmd move = Cmd(kCmdLineMove, {}, 1);
  move.m_nAnime = 1;
  CreateEdMove(move.m_pMove);
  MoveAnimeSel(*move.m_pMove) = 0;
  cFlow f;
  f.m_vCmd = {jump, move};
  def.m_vFlow = {f};
  cStageChara& c = w.AddChara(def, 2, 2);
  ASSERT_EQ(c.m_vFlow[0].m_vCue.size(), 1u);
  EXPECT_EQ(c.m_vFlow[0].m_vCue[0].bStretch, 0);

  // Without a locked frame the lead-in stops at the first control frame.
  g_Database.m_vAnime[1].m_vFrame[2].m_nLock = 0;
  g_Database.m_vAnime[1].m_vFrame[1].m_nPattern = -3;
  g_Database.m_vAnime[1].m_vFrame[1].m_nTime = 500;
  EXPECT_EQ(AnimeLeadIn(1), 1);
}

}  // namespace
