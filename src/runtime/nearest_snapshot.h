// The nearest-character search of the homing shots, for one walk over the
// attack objects. Every homing shot looks for the nearest character of a
// faction in every update; with hundreds of shots that is hundreds of walks
// over the same faction list, each reading far into every character. While
// the attack objects are stepped no character moves, appears or leaves, so
// the walk's first search of a faction copies what the search reads
// (presence, screen centre, on-screen flag) into a compact list, and the
// later searches of the same walk read the copy. The result is the one
// FindNearestChara gives, ties included.
//
//   cNearestSnapshot pass;                       // the attack objects' walk
//   ... NearestCharaOf(shot, faction) ...        // in the movement types
//   InvalidateNearestSnapshot();                 // after a screen rectangle changes
//
// Outside such a walk the search goes to FindNearestChara directly.
#pragma once
#include <cstdint>

class cChara;
class cGameObj;

class cNearestSnapshot {
 public:
  cNearestSnapshot();
  ~cNearestSnapshot();
  cNearestSnapshot(const cNearestSnapshot&) = delete;
  cNearestSnapshot& operator=(const cNearestSnapshot&) = delete;
};

// The nearest character of faction list `faction` to the object's screen
// centre (null for none, or a faction outside the lists).
cChara* NearestCharaOf(const cGameObj& from, int32_t faction);
// A character's screen rectangle changed during the walk: the copies are
// taken again at the next search.
void InvalidateNearestSnapshot();
