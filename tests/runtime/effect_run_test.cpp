#include "runtime/effect_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "project/database.h"
#include "world_fixture.h"

namespace {

using q4test::WorldFixture;

// Sets character effect 1 and rebuilds the prepared definitions.
void SetCharaEffect(int32_t kind, int32_t duration, int32_t start, int32_t end) {
  cCharaEffectData& e = g_Database.m_vCharaEffect[1];
  e.m_nKind = kind;
  e.m_nParam[0] = duration;
  e.m_nParam[1] = start;
  e.m_nParam[2] = end;
  g_Database.MakeEffectWorkCopies();
  BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
}

// Steps until the runner reports its end; 0 when it has not ended by `limit`.
int32_t StepsToEnd(cEffectRun& run, int32_t limit = 1000) {
  for (int32_t k = 1; k <= limit; ++k)
    if (run.Step()) return k;
  return 0;
}

// The step on which an effect ends follows the double arithmetic of
// |end - start| / (time x 6) accumulated frame by frame: 0 to 10 over one
// tenth is not over after six additions of 10/6 (9.999...), while 10 to 0
// is; a time-only run of 6 tenths ends after 36 additions of 1/6.
TEST(runtime_EffectRun, StepsToTheEnd) {
  WorldFixture w;
  struct Case {
    const char* name;
    int32_t kind, duration, start, end, mode, loop;
    int32_t steps;  // 0: not over after 1000 steps
  };
  const std::vector<Case> cases = {
      {"0 to 10 over one tenth", 4, 1, 0, 10, kEffectForward, 0, 7},
      {"0 to 7 over one tenth", 4, 1, 0, 7, kEffectForward, 0, 6},
      {"0 to 10 in reverse", 4, 1, 0, 10, kEffectReverse, 0, 6},
      {"there and back", 4, 1, 0, 10, kEffectBounce, 0, 7 + 6},
      {"time only: start equals end, 6 tenths", 11, 6, 5, 5, kEffectForward, 0, 36},
      {"blinking counts time, one tenth", 6, 1, 4, 0, kEffectForward, 0, 7},
      {"translucent counts time", 14, 2, 9, 9, kEffectForward, 0, 13},
      {"no time: over at once", 4, 0, 0, 10, kEffectForward, 0, 1},
      {"no time in reverse", 4, -3, 0, 10, kEffectReverse, 0, 1},
      {"looping never ends", 4, 1, 0, 10, kEffectForward, 1, 0},
      {"looping there and back never ends", 4, 1, 0, 10, kEffectBounce, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetCharaEffect(k.kind, k.duration, k.start, k.end);
    cEffectRun run;
    run.Start(1, k.mode, k.loop);
    EXPECT_EQ(run.m_nNumber, 1);
    EXPECT_EQ(StepsToEnd(run), k.steps);
  }
}

TEST(runtime_EffectRun, ReverseDefinitionsSwapInTheWorkingCopy) {
  WorldFixture w;
  SetCharaEffect(4, 1, 2, 30);
  cEffectRun run;
  run.Start(1, kEffectReverse, 0);
  EXPECT_EQ(run.m_bReversed, 1);
  EXPECT_EQ(run.m_nStart, 30);
  EXPECT_EQ(run.m_nEnd, 2);
  EXPECT_EQ(run.m_dCurrent, 30);
  ASSERT_NE(run.m_pRecord, nullptr);
  EXPECT_EQ(run.m_pRecord->m_nParam[1], 30);  // what the renderer reads
  EXPECT_EQ(g_Database.m_vCharaEffect[1].m_nParam[1], 2);  // the loaded record
  // Building the tables again swaps nothing back.
  BuildCharaEffectTables(g_CharaEffFwd, g_CharaEffRev);
  EXPECT_EQ(g_CharaEffRev[1].m_nStart, 30);
  // Blinking has no start and end to swap.
  SetCharaEffect(6, 3, 4, 0);
  run.Start(1, kEffectReverse, 0);
  EXPECT_EQ(run.m_nStart, 0);
  EXPECT_EQ(run.m_nEnd, 3);
  EXPECT_EQ(g_Database.m_vCharaEffectWork[1].m_nParam[1], 4);

  // There and back: forward, then the reverse definition, then the end.
  SetCharaEffect(4, 1, 0, 10);
  run.Start(1, kEffectBounce, 0);
  EXPECT_EQ(StepsToEnd(run, 7), 0);
  EXPECT_EQ(run.m_bReversed, 1);
  EXPECT_EQ(run.m_dCurrent, 10);
  EXPECT_EQ(run.m_nCounter, 0);
}

TEST(runtime_EffectRun, NumbersOutsideTheTables) {
  WorldFixture w;
  cEffectRun run;
  run.Start(0, kEffectForward, 0);
  EXPECT_EQ(run.m_nNumber, 0);
  EXPECT_EQ(StepsToEnd(run), 1);
  // An unknown kind prepares no values and ends at once.
  SetCharaEffect(99, 5, 0, 10);
  run.Start(1, kEffectForward, 0);
  EXPECT_EQ(StepsToEnd(run), 1);
  // Without prepared tables nothing runs.
  g_CharaEffFwd.clear();
  g_CharaEffRev.clear();
  run.Start(1, kEffectForward, 0);
  EXPECT_EQ(run.m_nNumber, 0);
}

TEST(runtime_EffectRun, ScreenEffectRunner) {
  WorldFixture w;
  // Rotation 0 to 90 over 2 tenths: 7.5 degrees a frame, over once the
  // truncated value passes 90 (97.5, the 13th frame).
  cScrEffectRun run;
  run.Start(1, kEffectForward, 0);
  EXPECT_DOUBLE_EQ(run.m_dStep, 7.5);
  int32_t k = 0;
  while (!run.Step(run.m_nStart, run.m_nEnd, run.m_dStep) && k < 100) ++k;
  EXPECT_EQ(k + 1, 13);

  // A move runs on time with two coordinate channels; reversed, the pairs
  // change places.
  cScrEffectData& move = g_Database.m_vScrEffect[1];
  move.m_nKind = 1;
  move.m_nParam[0] = 1;
  move.m_nParam[1] = 10;
  move.m_nParam[2] = 20;
  move.m_nParam[3] = 100;
  move.m_nParam[4] = 200;
  g_Database.MakeEffectWorkCopies();
  BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);
  run.Start(1, kEffectReverse, 0);
  EXPECT_EQ(run.m_bTimeOnly, 1);
  EXPECT_EQ(run.m_nStart, 100);
  EXPECT_EQ(run.m_nStart2, 200);
  EXPECT_EQ(run.m_nEnd, 10);
  EXPECT_EQ(run.m_nEnd2, 20);
  EXPECT_EQ(run.m_pRecord->m_nParam[1], 100);
  EXPECT_EQ(run.m_pRecord->m_nParam[4], 20);
  k = 0;
  while (!run.Step(0, 0, run.m_dStep) && k < 100) ++k;
  EXPECT_EQ(k + 1, 7);
  // No time: over at once.
  move.m_nParam[0] = 0;
  BuildScrEffectTables(g_ScrEffFwd, g_ScrEffRev);
  run.Start(1, kEffectForward, 0);
  EXPECT_EQ(run.Step(0, 0, run.m_dStep), 1);
}

}  // namespace
