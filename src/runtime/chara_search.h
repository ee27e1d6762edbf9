// Searches over character lists: the nearest character to a point (homing,
// aimed shots, the target-setting command), the first one that passes a
// filter, and one related to a character. Every search skips characters that
// are removed or defeated; the nearest-searches also skip absent ones.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/chara.h"

// The filters of the searches (all off by default).
struct CharaFilter {
  int32_t bByCharaId = 0;  // the character ID must equal nCharaId
  int32_t nCharaId = 0;
  int32_t bByVar = 0;  // variable nVar compared with nValue by nOp (CompareValue's 0..7)
  int32_t nVar = 0;
  int32_t nValue = 0;
  int32_t nOp = 0;
  int32_t bSkipSelf = 0;  // never the character of identity nIdentity
  int32_t bSkipHero = 0;  // never a character the player controls
  int32_t bSkipBlockChara = 0;  // never a block character
  int32_t bSkipHidden = 0;  // never a character in a hiding state
  int32_t nIdentity = 0;
};

enum eNearestMode : int32_t {
  kNearestPreferOnScreen = 0,  // on screen, else the nearest off screen
  kNearestAll = 1,
  kNearestOnScreen = 2,
};

using CharaPtrList = std::list<cChara*>;

// Whether a character passes a filter (removed and defeated ones never do).
bool PassesCharaFilter(const cChara& chara, const CharaFilter& filter);
// The nearest candidate by |dx| + |dy| from its screen centre; ties keep the
// first in list order. Null when none.
cChara* FindNearestCharaEx(double x, double y, const CharaPtrList& list, int32_t mode,
                           const CharaFilter& filter);
// Mode 2 when the stage limits homing to the screen, else mode 0; no filters.
cChara* FindNearestCharaToPoint(double x, double y, const CharaPtrList& list);
// From an object's screen centre.
cChara* FindNearestChara(const cGameObj& from, const CharaPtrList& list);
// The first character in list order that passes the filter.
cChara* FindCharacter(const CharaPtrList& list, const CharaFilter& filter);
// Walks a relation list from its end: the first character of relation kind
// `kind` (any kind when compareKind is 0) that passes the filter.
cChara* FindRelatedChara(const std::vector<CharaRelation>& relations, int32_t kind,
                         int32_t compareKind, const CharaFilter& filter);
// The hero, then the stage characters: the first of identity `id`.
cChara* FindCharaById(int32_t id);



