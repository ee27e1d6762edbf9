#include "runtime/flow_trigger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "media/input.h"
#include "runtime/compare_value.h"

namespace {

using q4test::Cmd;
using q4test::Flow;
using q4test::FlowWorld;

constexpr uint16_t kLeft = 1, kRight = 2, kDown = 8;
constexpr uint16_t kZ = 1, kX = 2;
// Key numbers of the key conditions: direction queues 0..9, buttons 10..18.
constexpr int32_t kKeyLeft = 1, kKeyRight = 2, kKeyDown = 4, kKeyZ = 11, kKeyX = 12;

// The player's input record, fed frame by frame and given back afterwards.
class InputScript {
 public:
  InputScript() : saved_(g_InputRecs) {
    g_InputRecs.assign(1, cInputRec{});
    ResetKeyQueues(g_InputRecs[0]);
  }
  ~InputScript() { g_InputRecs = saved_; }
  // `frames` frames of these directions and buttons.
  void Feed(uint16_t dir, uint16_t buttons, int32_t frames = 1) {
    for (int32_t i = 0; i < frames; ++i) {
      g_InputRecs[0].m_wDir = dir;
      g_InputRecs[0].m_wButton = buttons;
      UpdateKeyQueues(g_InputRecs[0]);
    }
  }

 private:
  std::vector<cInputRec> saved_;
};

cKeyCond KeyCond(std::map<int32_t, int32_t> keys, int32_t mode = 0, bool anyLength = true,
                 int16_t min = 0, int16_t max = 0, bool facing = false) {
  cKeyCond k;
  for (auto [key, req] : keys) k.m_vKey[size_t(key)] = uint8_t(req);
  k.m_k5 = uint8_t(mode);
  k.m_k4 = anyLength ? 1 : 0;
  k.m_k2 = min;
  k.m_k3 = max;
  k.m_k1 = facing ? 1 : 0;
  return k;
}

// A condition that holds while stage variable 1 equals 1.
cCond StageVarIs1() {
  cCond c;
  c.m_c1 = 2;
  c.m_c9 = 1;
  c.m_c2 = 1;
  return c;
}

// ---- The latches.

struct LatchCase {
  const char* name;
  int32_t rule525, rule744;
  bool restartsAfterEnd;    // fired again in the update it ended in
  bool startsAfterFailure;  // fired again after its conditions failed in this update
};

TEST(runtime_FlowTrigger, TriggerLatches) {
  const LatchCase cases[] = {
      {"once per update", 0, 0, true, false},
      {"early latch", 0, 1, false, false},
      {"multi-start", 1, 0, true, true},
      {"multi-start wins over the early latch", 1, 1, true, true},
  };
  for (const LatchCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    {
      // A flow of two updates: fired while running (update 2), it ends in
      // that update's step and is fired again.
      FlowWorld w;
      g_SystemData.m_bRule525 = tc.rule525;
      g_SystemData.m_bRule744 = tc.rule744;
      cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {Flow(kTrigBlock, {Cmd(11, 0)})}, 5, 5);
      w.RecordExecutors();
      c.m_vFlow[0].m_vCmd[0].m_nDuration = 2;
      c.RunFlowsByTrigger(kTrigBlock);
      c.UpdateFlows(0);
      c.ClearFlowLatches();
      c.RunFlowsByTrigger(kTrigBlock);
      c.UpdateFlows(0);
      ASSERT_FALSE(c.m_vFlow[0].m_bRunning);
      c.RunFlowsByTrigger(kTrigBlock);
      EXPECT_EQ(c.m_vFlow[0].m_bRunning != 0, tc.restartsAfterEnd);
    }
    {
      // Fired with failing conditions, then again once they hold.
      FlowWorld w;
      g_SystemData.m_bRule525 = tc.rule525;
      g_SystemData.m_bRule744 = tc.rule744;
      cFlow f = Flow(kTrigBlock, {Cmd(11, 1)});
      f.m_vCond = {StageVarIs1()};
      cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {f}, 5, 5);
      c.RunFlowsByTrigger(kTrigBlock);
      EXPECT_FALSE(c.m_vFlow[0].m_bRunning);
      g_PlayState.m_vStageVar[1] = 1;
      c.RunFlowsByTrigger(kTrigBlock);
      EXPECT_EQ(c.m_vFlow[0].m_bRunning != 0, tc.startsAfterFailure);
      c.ClearFlowLatches();
      c.RunFlowsByTrigger(kTrigBlock);
      EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
    }
  }
}

// Trigger-0 flows that share a flag number exclude each other: not while one
// holds it, nor in the update in which one took it.
TEST(runtime_FlowTrigger, FlagExclusion) {
  FlowWorld w;
  cFlow a = Flow(0, {Cmd(11, 1)}), b = Flow(0, {Cmd(12, 1)});
  a.m_nFlagIndex = b.m_nFlagIndex = 3;
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {a, b}, 5, 5);
  w.RecordExecutors();
  w.Update(c);
  EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
  EXPECT_FALSE(c.m_vFlow[1].m_bRunning);
  // The first gives the number back in this update: the second still waits
  // for the next one.
  c.m_vFlow[0].Stop(c);
  c.m_vFlowFlagA[3] = 0;
  c.RunFlowsByTrigger(0);
  EXPECT_FALSE(c.m_vFlow[1].m_bRunning);
  w.Update(c);
  EXPECT_TRUE(c.m_vFlow[1].m_bRunning);
}

// A flow may take the event's other party into a target slot while its
// conditions are tested; when they fail, the slot and every back-reference
// are exactly as they were, the order of the old target's relations too.
TEST(runtime_FlowTrigger, BorrowedTargetIsGivenBackExactly) {
  FlowWorld w;
  cFlow f = Flow(kTrigDamaged, {Cmd(11, 1)});
  f.m_bOtherAsTarget = 1;
  f.m_nTargetSlot = 1;
  f.m_vCond = {StageVarIs1()};
  cStageChara& x = w.AddChara(w.WalkerDef(), 1, 1);
  cStageChara& d = w.AddChara(w.WalkerDef(), 2, 1);
  cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {f}, 3, 1);
  cStageChara& e = w.AddChara(w.WalkerDef(), 4, 1);
  cStageChara& y = w.AddChara(w.WalkerDef(), 5, 1);
  d.SetTarget(3, &x);
  c.SetTarget(2, &x);
  e.SetTarget(1, &x);
  const std::vector<CharaRelation> xBefore = x.m_vRelation, yBefore = y.m_vRelation;

  c.RunFlows(kTrigDamaged, &y, 0);
  EXPECT_FALSE(c.m_vFlow[0].m_bRunning);
  EXPECT_EQ(c.Target(2), &x);
  EXPECT_EQ(x.m_vRelation, xBefore);
  EXPECT_EQ(y.m_vRelation, yBefore);

  g_PlayState.m_vStageVar[1] = 1;
  c.ClearFlowLatches();
  c.RunFlows(kTrigDamaged, &y, 0);
  EXPECT_TRUE(c.m_vFlow[0].m_bRunning);
  EXPECT_EQ(c.Target(2), &y);
  EXPECT_EQ(x.m_vRelation.size(), xBefore.size() - 1);
  EXPECT_EQ(y.m_vRelation.back(), (CharaRelation{&c, 1}));
}

// Mode 0 with nothing to put keeps the slot and its old target's
// back-reference; mode 1 empties both.
TEST(runtime_FlowTrigger, TargetSlotModes) {
  FlowWorld w;
  cStageChara& x = w.AddChara(w.WalkerDef(), 1, 1);
  cStageChara& c = w.AddChara(w.WalkerDef(), 2, 1);
  SetTargetSlot(c, 2, &x, 1);
  const std::vector<CharaRelation> before = x.m_vRelation;
  SetTargetSlot(c, 2, nullptr, 0);
  EXPECT_EQ(c.Target(3), &x);
  EXPECT_EQ(x.m_vRelation, before);
  SetTargetSlot(c, 2, nullptr, 7);
  EXPECT_EQ(c.Target(3), &x);
  SetTargetSlot(c, 2, nullptr, 1);
  EXPECT_EQ(c.Target(3), nullptr);
  EXPECT_TRUE(x.m_vRelation.empty());
}

// ---- Key sequences.

struct KeyCase {
  const char* name;
  std::vector<std::vector<int32_t>> feed;  // {dir, buttons, frames}
  std::vector<cKeyCond> conds;
  int32_t gap;
  int32_t facing;  // of the character whose flow it is
  int32_t rule669;
  int32_t result;
};

TEST(runtime_FlowTrigger, KeySequences) {
  std::vector<std::vector<int32_t>> alternating;
  for (int32_t i = 0; i < 40; ++i) alternating.push_back({0, i % 2 ? kZ : 0, 1});
  std::vector<cKeyCond> thirty, thirtyFour;
  // Ending on the newest frame, which holds Z: pressed and released by turns.
  for (int32_t i = 29; i >= 0; --i) thirty.push_back(KeyCond({{kKeyZ, i % 2 ? 2 : 1}}));
  for (int32_t i = 33; i >= 0; --i) thirtyFour.push_back(KeyCond({{kKeyZ, i % 2 ? 2 : 1}}));

  const KeyCase cases[] = {
      {"held now", {{kRight, 0, 3}}, {KeyCond({{kKeyRight, 1}})}, 0, 1, 0, 1},
      {"released now", {{kRight, 0, 3}, {0, 0, 1}}, {KeyCond({{kKeyRight, 2}})}, 0, 1, 0, 1},
      {"held too long", {{kRight, 0, 3}}, {KeyCond({{kKeyRight, 1}}, 0, false, 1, 2)}, 0, 1, 0, 0},
      {"held long enough", {{kRight, 0, 3}}, {KeyCond({{kKeyRight, 1}}, 0, false, 3, 5)}, 0, 1, 0, 1},
      {"down, then right", {{kDown, 0, 2}, {kRight, 0, 2}},
       {KeyCond({{kKeyDown, 1}}), KeyCond({{kKeyRight, 1}})}, 0, 1, 0, 1},
      {"right, then down: not in that order", {{kDown, 0, 2}, {kRight, 0, 2}},
       {KeyCond({{kKeyRight, 1}}), KeyCond({{kKeyDown, 1}})}, 0, 1, 0, 0},
      {"a gap of two frames without a gap allowed", {{kDown, 0, 2}, {0, 0, 2}, {kRight, 0, 2}},
       {KeyCond({{kKeyDown, 1}}), KeyCond({{kKeyRight, 1}})}, 0, 1, 0, 0},
      {"a gap of two frames allowed", {{kDown, 0, 2}, {0, 0, 2}, {kRight, 0, 2}},
       {KeyCond({{kKeyDown, 1}}), KeyCond({{kKeyRight, 1}})}, 2, 1, 0, 1},
      {"a gap of two frames, one allowed", {{kDown, 0, 2}, {0, 0, 2}, {kRight, 0, 2}},
       {KeyCond({{kKeyDown, 1}}), KeyCond({{kKeyRight, 1}})}, 1, 1, 0, 0},
      {"combine 2: two keys match", {{0, kZ | kX, 2}}, {KeyCond({{kKeyZ, 1}, {kKeyX, 1}}, 2)}, 0, 1, 0, 0},
      {"combine 1: one of two", {{0, kZ | kX, 2}}, {KeyCond({{kKeyZ, 1}, {kKeyX, 1}}, 1)}, 0, 1, 0, 1},
      {"combine 2: exactly one", {{0, kZ, 2}}, {KeyCond({{kKeyZ, 1}, {kKeyX, 1}}, 2)}, 0, 1, 0, 1},
      {"combine 0: both needed", {{0, kZ, 2}}, {KeyCond({{kKeyZ, 1}, {kKeyX, 1}}, 0)}, 0, 1, 0, 0},
      {"facing left swaps left and right", {{kLeft, 0, 2}},
       {KeyCond({{kKeyRight, 1}}, 0, true, 0, 0, true)}, 0, 0, 0, 1},
      {"facing right does not", {{kLeft, 0, 2}}, {KeyCond({{kKeyRight, 1}}, 0, true, 0, 0, true)}, 0, 1, 0, 0},
      {"no facing switch: no swap", {{kLeft, 0, 2}}, {KeyCond({{kKeyRight, 1}})}, 0, 0, 0, 0},
      {"an earlier key still held as the later begins: refused", {{0, 0, 3}, {0, kZ | kX, 3}},
       {KeyCond({{kKeyZ, 1}}), KeyCond({{kKeyX, 1}})}, 1, 1, 0, 0},
      {"... allowed by the old rule", {{0, 0, 3}, {0, kZ | kX, 3}},
       {KeyCond({{kKeyZ, 1}}), KeyCond({{kKeyX, 1}})}, 1, 1, 1, 1},
      {"thirty steps back stay in the history", alternating, thirty, 0, 1, 0, 1},
      {"thirty-four steps back run out of it", alternating, thirtyFour, 0, 1, 0, 0},
  };
  for (const KeyCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FlowWorld w;
    InputScript input;
    w.AddHero(w.HeroDef(), 1, 1);
    g_SystemData.m_bRule669 = tc.rule669;
    cFlow f = Flow(kTrigAlways, {Cmd(11, 1)});
    f.m_vKeyCond = tc.conds;
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {f}, 3, 3);
    c.m_nFacing = tc.facing;
    for (const auto& step : tc.feed) input.Feed(uint16_t(step[0]), uint16_t(step[1]), step[2]);
    g_PlayState.m_pCurChara = &c;
    EXPECT_EQ(MatchKeySequence(c.m_vFlow[0], c.m_vFlow[0].m_vKeyCond, tc.gap), tc.result);
    g_PlayState.ClearCurrent();
  }
}

// Without the hold switch a sequence fires once per press; with it, on every
// test while the keys stay held.
TEST(runtime_FlowTrigger, OncePerPressAndHold) {
  for (int32_t hold : {0, 1}) {
    SCOPED_TRACE(hold ? "hold" : "once per press");
    FlowWorld w;
    InputScript input;
    w.AddHero(w.HeroDef(), 1, 1);
    cFlow f = Flow(kTrigAlways, {Cmd(11, 1)});
    f.m_vKeyCond = {KeyCond({{kKeyZ, 1}})};
    f.m_bKeyRepeat = uint8_t(hold);
    cStageChara& c = w.AddCharaWithFlows(w.WalkerDef(), {f}, 3, 3);
    std::vector<int32_t> results;
    for (uint16_t buttons : {kZ, kZ, kZ, uint16_t(0), kZ, kZ}) {
      input.Feed(0, buttons);
      results.push_back(c.TestKeyConds(c.m_vFlow[0]));
    }
    EXPECT_EQ(results, hold ? (std::vector<int32_t>{1, 1, 1, 0, 1, 1})
                            : (std::vector<int32_t>{1, 0, 0, 0, 1, 0}));
  }
}

TEST(runtime_FlowTrigger, KeysHeldNowAndThePressedDirection) {
  InputScript input;
  input.Feed(kRight | kDown, kZ, 4);
  const cInputRec& rec = g_InputRecs[0];
  EXPECT_EQ(KeyCondHoldsNow(rec, KeyCond({{kKeyZ, 1}})), 1);
  EXPECT_EQ(KeyCondHoldsNow(rec, KeyCond({{kKeyZ, 2}})), 0);
  EXPECT_EQ(KeyCondHoldsNow(rec, KeyCond({{kKeyZ, 1}, {kKeyX, 1}}, 1)), 1);
  EXPECT_EQ(KeyCondHoldsNow(rec, KeyCond({{kKeyZ, 1}, {kKeyX, 2}}, 2)), 0);
  EXPECT_EQ(cChara::GetPressedDirKey(rec), 8);  // down-right
  input.Feed(0, 0);
  EXPECT_EQ(cChara::GetPressedDirKey(rec), 0);
}

TEST(runtime_FlowTrigger, CompareValueOperators) {
  struct Row {
    int32_t a, b, op, result;
  } rows[] = {
      {3, 3, 0, 1},  {3, 4, 1, 1},  {4, 4, 2, 1},  {5, 4, 3, 0},  {5, 4, 4, 1},  {4, 5, 5, 1},
      {-6, 3, 6, 1}, {7, 0, 6, 1},  {7, 0, 7, 0},  {7, 3, 7, 1},  {3, 3, 8, 0},  {3, 3, -1, 0},
      {INT32_MIN, -1, 6, 1},        {INT32_MIN, -1, 7, 0},        {INT32_MIN, 3, 7, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " op " << r.op << " " << r.b);
    EXPECT_EQ(CompareValue(r.a, r.b, r.op), r.result);
  }
}

}  // namespace
