// Which flows start: every event a flow can react to calls cChara::RunFlows on
// the character concerned with a trigger number (0 every update, 1 damage
// taken, 3 death, 9..15 block contacts, 18..20 the character's attack hit,
// 21 before the stage starts ...). An idle flow of that trigger starts when
//   - it was not offered in this update already (its trigger latch; the rule
//     switches m_bRule744 and m_bRule525 move or drop this test),
//   - it is not running, paused, stopped, nor started in this update,
//   - for trigger 0, no other flow holds or took its flag number this update,
//   - the event's group matches the flow's group (when the event has one),
//   - its condition list holds and its key sequence matches.
// A flow may take the event's other party (the attacker, the victim ...) into
// one of its target slots while its conditions are tested; when they fail,
// the slot gets back exactly what it held.
//
// Key sequences: a flow's key conditions are steps matched backwards in time
// over the hero's press queues (per key, runs of pressed or released frames,
// newest first). The last step must hold now; each earlier step must hold
// where the later one began, or up to the flow's key gap frames before it.
// Without the key-hold switch a sequence starts its flow once per press: it
// must fail once before it can fire again.
//
// Also here: the areas of the distance conditions, drawn over the frame.
#pragma once
#include <cstdint>
#include <vector>

class cChara;
class cFlowRun;
class cKeyCond;
class cInputRec;
class cCond;
struct DDSURFACEDATA;

// Where a key sequence is read, per key (0..9 the direction queues, 10..18
// the button queues): the run and the frames left in it, counting back.
struct KeyReadPos {
  static constexpr int32_t kKeys = 19;
  int32_t nRun[kKeys] = {};
  int32_t nFrames[kKeys] = {};
};

// The read positions at the newest run of every queue.
void InitKeyReadPos(KeyReadPos& pos, const cInputRec& input);
// Moves every key's read position by `delta` frames: back (delta < 0) into
// older runs, forward towards the newest. False when going back runs past
// the oldest run kept.
bool ShiftKeyHistory(KeyReadPos& pos, const cInputRec& input, int32_t delta);
// One key's run against one requirement (1 pressed, 2 released).
bool MatchKeyState(bool pressed, int32_t frames, const cKeyCond& cond, int32_t requirement);
// One key condition at the read positions; `length` gets its matched length.
// `facingLeft` mirrors the direction keys of a condition with the facing
// switch.
bool MatchKeyCond(const cKeyCond& cond, const KeyReadPos& pos, const cInputRec& input,
                  bool facingLeft, int32_t& length);
// The flow's key sequence on the hero's input record: 1 when it matches.
int32_t MatchKeySequence(cFlowRun& flow, const std::vector<cKeyCond*>& conds, int32_t gap);
// One key condition against the keys' current states only.
int32_t KeyCondHoldsNow(const cInputRec& input, const cKeyCond& cond);

// Target slot `slot` (0..3) of a character takes `object`, the back-references
// kept on both sides. Mode 1: an empty object empties the slot. Mode 0: an
// empty object changes nothing. Any other mode changes nothing.
void SetTargetSlot(cChara& chara, int32_t slot, cChara* object, int32_t mode);

// The distance areas of the characters on screen (the frame's drawing), and
// one area; 1 when something was drawn. The dash phase runs 0..31.
void DrawCharaGroupOverlays(DDSURFACEDATA* target);
int32_t DrawDistanceArea(cChara& chara, DDSURFACEDATA* target, const cCond& cond, int32_t dash);
