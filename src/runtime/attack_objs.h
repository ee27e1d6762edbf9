// The attack objects of the stage being played: every shot and sword, stored
// by value in one list, and beside it one list per faction pointing at the
// stored objects. The play scene owns one holder for the life of a stage and
// points g_pAttackObjs at it; the shot and sword commands add to it, the
// playing frame steps it once per update (Step), hit judgement walks the
// faction lists and erases what a hit ends, and the frame drawing draws the
// list in order.
//
//   cAttackObjs objs;                       // the play scene's member
//   g_pAttackObjs = &objs;
//   for (int32_t u = 1; u <= n; ++u) { ... objs.Step(u); ... AttackHitJudge ... }
//
// Both lists are node-based: adding an object while a list is walked leaves
// every other object where it is, and a faction entry points at the stored
// copy for as long as it lives. EraseAttackObj removes the faction entry
// first, then the object, and hands back the next position, so a walker
// takes its next node from it.
#pragma once
#include <array>
#include <cstdint>
#include <list>

#include "runtime/play_objects.h"
#include "runtime/shot_obj.h"

using AttackList = std::list<cShotObj>;

class cAttackObjs {
 public:
  cAttackObjs() = default;
  // Stops being the play scene's attack objects when it goes.
  ~cAttackObjs();
  cAttackObjs(const cAttackObjs&) = delete;
  cAttackObjs& operator=(const cAttackObjs&) = delete;

  // Stores a copy at the end and registers it in its faction's list; a
  // faction outside 0..7 is reported as broken data (the game closes) and
  // the first list is used. Returns the stored copy.
  cShotObj& AddAttackObj(const cShotObj& obj);
  // Removes the object at `pos` from its faction's list and from the attack
  // list, destroying it; returns the next position.
  AttackList::iterator EraseAttackObj(AttackList::iterator pos);
  // One update of every attack object, in list order: its step, gravity and
  // moves; on the first update of a frame (update 1) a shot beyond its
  // erase area is erased; then any object on a blocking cell.
  void Step(int32_t update);
  // Erases every object.
  void Clear();

  AttackList m_lAttack;
  int32_t m_nCount = 0;  // objects in the list
  std::array<std::list<cShotObj*>, kFactionCount> m_aFaction;
  int32_t m_nFormationCount = 0;  // objects the formations have made this stage
};

// The play scene's attack objects while a stage is set up; null otherwise
// (the commands then fire nothing).
extern cAttackObjs* g_pAttackObjs;
