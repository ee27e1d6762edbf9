// Contact with block characters: characters that others meet as they meet
// blocks. They can be stood on and ridden, they push sideways and down, and
// two of them can squeeze what lies between them.
//
// DirectHitJudge runs once per update for the hero and for each character,
// after its block contact. For an object in a block mode it proposes the
// nearest way out on each side and takes it (or, in die-on-touch mode,
// reports 2). For an ordinary object it gathers four proposals over all
// block characters that meet its box:
//   - left and right: pushed sideways out of a block character;
//   - push-down: its head bumped the underside of a block character;
//   - landing: it fell onto the top of a block character, which becomes its
//     carrier ("D Hit" in the trace), and rides it from then on;
// and resolves them in a fixed order (push-down, landing or the squeeze
// between two, sideways, triggers, squeeze test, unsticking from blocks,
// keeping the ride). The result is 2 when the object is squeezed.
//
// A block character, for all of these: a character of the list with the
// block-character flag, not defeated, not taken out of play, present in this
// update, and not the object itself (by identity). A removal that happens
// while the lists are walked only marks the character (removed flag); the
// list's walker erases it.
//
// A trial move (may a push-down or a landing be taken?) is tested on the
// moved rectangle alone: no copy of the character is made, so nothing of the
// real character (relations, view) is touched.
#pragma once
#include <cstdint>
#include <list>

class cChara;
class cStageChara;
struct cRectD;

// Whether `other` counts as a block character for `obj`.
bool IsBlockCharaFor(const cChara& other, const cChara& obj);

// 2 when the object is squeezed by block characters (or, floating in
// die-on-touch mode, touches one), else 0.
int32_t DirectHitJudge(cChara& obj, std::list<cStageChara>& list);
// A rider moves with its carrier: its x velocity takes the carrier's
// horizontal move since the last judgement (and its y velocity the vertical
// move while the carrier floats or jumps). Always 0.
int32_t RideBlockChara(cChara& obj, std::list<cStageChara>& list);
// Pushes the object out of the block characters it meets, along one axis
// (0 x, 1 y).
void PushOutOfBlockCharas(cChara& obj, std::list<cStageChara>& list, int32_t axis);
// Whether the carrier (by identity) is a block character that meets the
// 5-dot strip under the object's feet.
int32_t IsOnCarrier(const cChara& obj, std::list<cStageChara>& list);
// The first block character in list order that meets that strip, or null.
cStageChara* FindBlockCharaBelow(const cChara& obj, std::list<cStageChara>& list);
// 1 when each corner of the object's judge rectangle, or the same corner of
// `box`, lies inside some block character (the bottom corners 1 dot up).
int32_t IsSqueezedByBlockChara(const cChara& obj, const cRectD& box,
                               std::list<cStageChara>& list);
// 1 when a block character other than the one with identity `exceptId`
// meets the rectangle `box` (tested for `obj`).
int32_t TouchesBlockCharaExcept(const cChara& obj, const cRectD& box, int32_t exceptId,
                                std::list<cStageChara>& list);
