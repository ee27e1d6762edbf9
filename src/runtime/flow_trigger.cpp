/*
 * Starts a character's flows when an event fires, and matches their key sequences against the
 * hero's press queues. RunFlows walks the flows of the given trigger and filters them by latch,
 * state, flag number and group. It may lend the event's other party to a target slot while the
 * conditions and key conditions are tested, and it restores the play state's current pointers
 * afterwards. A key sequence is read backwards through a KeyReadPos: MatchKeyCond tests one step,
 * and ShiftKeyHistory moves every key back by the matched length to reach the step before.
 */
#include "runtime/flow_trigger.h"

#include <algorithm>
#include <atomic>

#include "common/checked_at.h"
#include "media/input.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/cond_eval.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "stage/chara_def_fields.h"

namespace {

const cKeyQueue* QueueOf(const cInputRec& input, int32_t key) {
  if (key < int32_t(kDirQueueCount)) {
    if (size_t(key) < input.m_vDirQueue.size()) return &input.m_vDirQueue[size_t(key)];
    return nullptr;
  }
  const size_t b = size_t(key) - kDirQueueCount;
  return b < input.m_vButtonQueue.size() ? &input.m_vButtonQueue[b] : nullptr;
}

int32_t RunLength(const cInputRec& input, int32_t key, int32_t run) {
  const cKeyQueue* q = QueueOf(input, key);
  if (!q || run < 0 || size_t(run) >= q->size()) return 0;
  return int32_t((*q)[size_t(run)].m_nFrames);
}

bool RunPressed(const cInputRec& input, int32_t key, int32_t run) {
  const cKeyQueue* q = QueueOf(input, key);
  if (!q || run < 0 || size_t(run) >= q->size()) return false;
  return (*q)[size_t(run)].m_bPressed != 0;
}

// The direction key a left-facing character's mirrored condition reads:
// left and right, up-left and up-right, down-left and down-right change
// places.
int32_t Mirrored(int32_t key) {
  switch (key) {
    case 1: return 2;
    case 2: return 1;
    case 5: return 7;
    case 7: return 5;
    case 6: return 8;
    case 8: return 6;
    default: return key;
  }
}

bool CombineHolds(int32_t mode, int32_t matches, int32_t misses) {
  // Mode 0 holds when no tested key fails, so a condition without requirements holds; mode 1 needs
  // at least one match, mode 2 exactly one; any other mode never holds.
  switch (mode) {
    case 0: return misses == 0;
    case 1: return matches >= 1;
    case 2: return matches == 1;
    default: return false;
  }
}

const cInputRec* HeroInput() {
  cHero* hero = GetHero();
  return hero ? hero->m_pInput : nullptr;
}

bool CurrentFacesLeft() {
  const cChara* c = g_PlayState.m_pCurChara;
  return c && c->m_nFacing == 0;
}

// Target slot k's back-reference in its target's relation list, by position,
// so that a borrowed slot can be given back exactly.
struct BorrowedSlot {
  cChara* pTarget = nullptr;
  size_t nRelation = 0;
};

BorrowedSlot Borrow(cChara& chara, int32_t slot, cChara* other) {
  BorrowedSlot b;
  // Target slots 0..3 sit at target indices 1..4. The pair's position is found before the slot
  // changes; when the pair is absent, the position is the list's size.
  b.pTarget = chara.Target(slot + 1);
  if (b.pTarget) {
    const CharaRelation pair{&chara, slot};
    const auto& rel = b.pTarget->m_vRelation;
    b.nRelation = size_t(std::find(rel.begin(), rel.end(), pair) - rel.begin());
  }
  SetTargetSlot(chara, slot, other, 1);
  return b;
}

void GiveBack(cChara& chara, int32_t slot, const BorrowedSlot& b) {
  SetTargetSlot(chara, slot, b.pTarget, 1);
  if (!b.pTarget) return;
  auto& rel = b.pTarget->m_vRelation;
  const CharaRelation pair{&chara, slot};
  const auto at = std::find(rel.begin(), rel.end(), pair);
  // When the pair is gone or the list is now shorter than its old position, the order is left
  // alone; otherwise the pair moves back to where it stood before the borrow.
  if (at == rel.end() || b.nRelation >= rel.size()) return;
  rel.erase(at);
  rel.insert(rel.begin() + int64_t(b.nRelation), pair);
}

}  // namespace

// ---- Target slots.

void SetTargetSlot(cChara& chara, int32_t slot, cChara* object, int32_t mode) {
  if (slot < 0 || slot >= kTargetSlots) {
    ReportBadIndex('V', slot, kTargetSlots, int32_t(sizeof(cChara*)));
    return;
  }
  if (mode != 0 && mode != 1) return;
  // Mode 0 keeps what the slot holds when there is nothing to put in it.
  if (mode == 0 && !object) return;
  chara.SetTarget(slot + 1, object);
}

// ---- Key sequences.

void InitKeyReadPos(KeyReadPos& pos, const cInputRec& input) {
  for (int32_t k = 0; k < KeyReadPos::kKeys; ++k) {
    pos.nRun[k] = 0;
    pos.nFrames[k] = RunLength(input, k, 0);
  }
}

bool ShiftKeyHistory(KeyReadPos& pos, const cInputRec& input, int32_t delta) {
  const int32_t last = int32_t(kKeyQueueLength) - 1;
  bool ok = true;
  for (int32_t k = 0; k < KeyReadPos::kKeys; ++k) {
    int32_t& run = pos.nRun[k];
    int32_t& left = pos.nFrames[k];
    if (delta < 0) {
      int64_t d = -int64_t(delta);
      // A key's remaining frames are used up before it steps into the next older run, so empty
      // runs are passed over. Example: with 5 frames left in run 0 and delta -7, run 1 of 3 frames
      // is entered with 2 still to go, leaving 1.
      while (d >= left) {
        d -= left;
        // Past the oldest run kept, the key stops at 0 frames and the shift fails, while the other
        // keys still move.
        if (run >= last) {
          left = 0;
          d = 0;
          ok = false;
          break;
        }
        ++run;
        left = RunLength(input, k, run);
      }
      left -= int32_t(d);
    } else if (delta > 0) {
      // Frames beyond the current run move into newer runs, clamped to the length of run 0.
      // Example: with 1 frame left in run 1 of 3 frames and delta +3, 4 exceeds 3, so run 0 is
      // entered with 1 frame.
      int64_t f = int64_t(left) + delta;
      while (f > RunLength(input, k, run) && run > 0) {
        f -= RunLength(input, k, run);
        --run;
      }
      left = int32_t(std::min<int64_t>(f, RunLength(input, k, run)));
    }
  }
  return ok;
}

bool MatchKeyState(bool pressed, int32_t frames, const cKeyCond& cond, int32_t requirement) {
  if (requirement == 1) {
    if (!pressed) return false;
    if (cond.m_k4) return frames >= 1;
    return frames >= cond.m_k2 && frames <= cond.m_k3;
  }
  if (requirement == 2) return !pressed && frames >= 1;
  return false;
}

bool MatchKeyCond(const cKeyCond& cond, const KeyReadPos& pos, const cInputRec& input,
                  bool facingLeft, int32_t& length) {
  int32_t matches = 0, misses = 0;
  int32_t shortest = INT32_MAX, longest = 0, one = 0;
  const int32_t keys = std::min<int32_t>(int32_t(cond.m_vKey.size()), KeyReadPos::kKeys);
  for (int32_t k = 0; k < keys; ++k) {
    const int32_t req = cond.m_vKey[size_t(k)];
    if (req != 1 && req != 2) continue;
    // Only direction keys of a condition with m_k1 are mirrored, and then the mirrored key's own
    // position and queue are read.
    const int32_t key = (k < int32_t(kDirQueueCount) && cond.m_k1 && facingLeft) ? Mirrored(k) : k;
    const int32_t frames = pos.nFrames[key];
    if (MatchKeyState(RunPressed(input, key, pos.nRun[key]), frames, cond, req)) {
      ++matches;
      shortest = std::min(shortest, frames);
      longest = std::max(longest, frames);
      one = frames;
    } else {
      ++misses;
    }
  }
  // The length is how far the sequence steps back to where this step began: mode 0 gives the
  // shortest matched run (0 with no match), mode 1 the longest, other modes the last one matched.
  switch (cond.m_k5) {
    case 0: length = matches ? shortest : 0; break;
    case 1: length = longest; break;
    default: length = one; break;
  }
  return CombineHolds(cond.m_k5, matches, misses);
}

int32_t MatchKeySequence(cFlowRun& flow, const std::vector<cKeyCond*>& conds, int32_t gap) {
  const cInputRec* input = HeroInput();
  if (!input || conds.empty()) return 0;
  const bool left = CurrentFacesLeft();
  KeyReadPos pos;
  InitKeyReadPos(pos, *input);
  const auto match = [&](size_t i, int32_t& len) {
    return conds[i] && MatchKeyCond(*conds[i], pos, *input, left, len);
  };
  size_t i = conds.size() - 1;
  int32_t length = 0;
  if (!match(i, length)) return 0;
  const bool hold = flow.m_pFlow && flow.m_pFlow->m_bKeyRepeat;
  // With the key-hold switch, a sequence that matched at the last test keeps firing while its last
  // step holds, and its earlier steps are not read again.
  if (hold && flow.m_bKeyMatched) return 1;
  while (i > 0) {
    if (!ShiftKeyHistory(pos, *input, -length)) return 0;
    --i;
    if (match(i, length)) continue;
    if (gap <= 0) return 0;
    int32_t tried = 0;
    bool found = false;
    while (tried < gap) {
      if (!ShiftKeyHistory(pos, *input, -1)) return 0;
      ++tried;
      if (match(i, length)) {
        found = true;
        break;
      }
    }
    if (found) continue;
    // Nothing matched within the gap: move to one frame after where the later step began and test
    // there. Example: with gap 3 and three failed tries, the shift is 4 frames forward, one frame
    // past that start.
    ShiftKeyHistory(pos, *input, tried + 1);
    if (!match(i, length)) return 0;
    // Matched only a frame after where the later step began: the later step
    // must not hold here too (unless the old rule lets them overlap).
    int32_t later = 0;
    if (!g_SystemData.m_bRule669 && match(i + 1, later)) return 0;
  }
  return 1;
}

int32_t KeyCondHoldsNow(const cInputRec& input, const cKeyCond& cond) {
  int32_t matches = 0, misses = 0;
  const int32_t keys = std::min<int32_t>(int32_t(cond.m_vKey.size()), KeyReadPos::kKeys);
  for (int32_t k = 0; k < keys; ++k) {
    const int32_t req = cond.m_vKey[size_t(k)];
    if (req != 1 && req != 2) continue;
    const bool pressed = RunPressed(input, k, 0);
    // Only the newest run's pressed state counts, not its length; in mode 1 the first match
    // settles the result.
    if ((req == 1) == pressed) {
      ++matches;
      if (cond.m_k5 == 1) break;
    } else {
      ++misses;
    }
  }
  return CombineHolds(cond.m_k5, matches, misses) ? 1 : 0;
}

int32_t cChara::GetPressedDirKey(const cInputRec& input) {
  for (int32_t k = 0; k < int32_t(kDirQueueCount); ++k)
    if (RunPressed(input, k, 0)) return k;
  return 0;
}

int32_t cChara::TestKeyConds(cFlowRun& flow) {
  if (flow.m_vKeyCond.empty()) return 1;
  const cFlow* f = flow.m_pFlow;
  const int32_t gap = f ? int8_t(f->m_nKeyGap) : 0;
  if (f && f->m_bKeyRepeat) {
    const int32_t result = MatchKeySequence(flow, flow.m_vKeyCond, gap);
    flow.m_bKeyMatched = result > 0;
    return result;
  }
  // Without the key-hold switch the shortcut is never taken; instead m_bKeyEdge needs a failed
  // test between two firings.
  flow.m_bKeyMatched = 0;
  int32_t result = MatchKeySequence(flow, flow.m_vKeyCond, gap);
  if (!result) {
    flow.m_bKeyEdge = 0;
    return 0;
  }
  if (flow.m_bKeyEdge) {
    // Still held since the last test: not a new press.
    result = 0;
    const int32_t flag = f ? int8_t(f->m_nFlagIndex) : 0;
    // An every-update flow with a flag number still marks that number taken (entry A, tested by
    // RunFlows) on the current character and released (entry B) on this one.
    if (f && f->m_nTrigger == kTrigAlways && flag > 0 && flag < kFlowFlagCount) {
      if (cChara* cur = g_PlayState.m_pCurChara) cur->m_vFlowFlagA[size_t(flag)] = 1;
      m_vFlowFlagB[size_t(flag)] = 1;
      m_bFlagsRaised = 1;
    }
  }
  flow.m_bKeyEdge = 1;
  return result;
}

// ---- Triggers.

void cChara::ClearFlowLatches() {
  for (cFlowRun& run : m_vFlow) run.m_bTriggerLatch = run.m_bStartedLatch = 0;
  std::fill(m_vFlowFlagC.begin(), m_vFlowFlagC.end(), 0);
}

namespace {
std::atomic<uint64_t> g_nTriggerActivity{0};
}  // namespace

uint64_t TriggerActivity() { return g_nTriggerActivity.load(std::memory_order_relaxed); }

void cChara::RunFlowsByTrigger(int32_t trigger) { RunFlows(trigger, nullptr, 0); }

void cChara::RunFlows(int32_t trigger, cChara* other, int32_t group) {
  if (cTriggerWatch* watch = GetTriggerWatch()) {
    g_nTriggerActivity.fetch_add(1, std::memory_order_relaxed);
    watch->OnTrigger(*this, trigger, other, group);
  }
  // A trigger fired while another character's flow runs (damage done by a
  // command, say) gives the running flow its current pointers back after.
  cChara* const prevChara = g_PlayState.m_pCurChara;
  cFlowRun* const prevFlow = g_PlayState.m_pCurFlow;
  cCmdRun* const prevCmd = g_PlayState.m_pCurCmd;
  g_PlayState.m_pCurChara = this;
  // With m_bRule744 alone, the latch is tested first, so a flow offered once in the update is not
  // offered again even when it could not start. With neither switch, it is tested after the state,
  // flag and group checks. With m_bRule525 there is no latch.
  const bool early = g_SystemData.m_bRule744 && !g_SystemData.m_bRule525;
  const bool once = !g_SystemData.m_bRule744 && !g_SystemData.m_bRule525;
  for (size_t i = 0; i < m_vFlow.size(); ++i) {
    cFlowRun& run = m_vFlow[i];
    const cFlow* flow = run.m_pFlow;
    if (!flow || int32_t(flow->m_nTrigger) != trigger) continue;
    g_nTriggerActivity.fetch_add(1, std::memory_order_relaxed);
    if (early) {
      if (run.m_bTriggerLatch) continue;
      run.m_bTriggerLatch = 1;
    }
    // m_bStartedLatch also bars a flow that started and ended in this update, as a stage-start
    // flow does.
    if (run.m_bRunning || run.m_bPaused || run.m_bStopped || run.m_bStartedLatch) continue;
    const int32_t flag = int8_t(flow->m_nFlagIndex);
    if (trigger == kTrigAlways && flag > 0 && flag < kFlowFlagCount &&
        (m_vFlowFlagA[size_t(flag)] || m_vFlowFlagC[size_t(flag)]))
      continue;
    if (group >= 1 && int8_t(flow->m_nGroup) != group) continue;
    if (once) {
      if (run.m_bTriggerLatch) continue;
      run.m_bTriggerLatch = 1;
    }
    const int32_t slot = int8_t(flow->m_nTargetSlot);
    const bool borrow = flow->m_bOtherAsTarget && other && slot >= 0 && slot < kTargetSlots;
    BorrowedSlot borrowed;
    if (borrow) borrowed = Borrow(*this, slot, other);
    // Key conditions are tested only when the condition list holds, so a failed condition leaves
    // the key edge unchanged. A flow that starts keeps the borrowed slot.
    if (!CheckFlowConditions(run, this) || !TestKeyConds(run)) {
      if (borrow) GiveBack(*this, slot, borrowed);
      continue;
    }
    int32_t dir = 0;
    if (!g_InputRecs.empty()) {
      const int32_t player = m_nController == 0 ? DefPlayer(m_Def) : 0;
      dir = GetPressedDirKey(CheckedAt(g_InputRecs, player));
    }
    run.m_nPressedDir = dir;
    run.Start();
  }
  g_PlayState.m_pCurChara = prevChara;
  g_PlayState.m_pCurFlow = prevFlow;
  g_PlayState.m_pCurCmd = prevCmd;
}
