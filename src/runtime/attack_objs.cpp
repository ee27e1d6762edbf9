#include "runtime/attack_objs.h"

#include <algorithm>

#include "common/checked_at.h"
#include "runtime/nearest_snapshot.h"
#include "stage/stage_record.h"

cAttackObjs* g_pAttackObjs = nullptr;

namespace {

// The stage's erase areas of attack objects: the fourth for the shots of a
// character the player controls, the fifth for the others'.
EraseArea ShotEraseArea(const cShotObj& shot) {
  const cStageIntSet& set = g_Stage.aIntSet[shot.m_nController == 0 ? 3 : 4];
  const int32_t* v = set.m_nValue;
  return EraseArea{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

// The faction list of an object; a faction outside the lists is broken data
// (reported, the game closes) and the first list stands in.
std::list<cShotObj*>& FactionList(std::array<std::list<cShotObj*>, kFactionCount>& lists,
                                  const cShotObj& obj) {
  const int32_t faction = ShotFactionIndex(obj.m_Def);
  if (faction < 0 || faction >= kFactionCount) {
    ReportBadIndex('V', faction, kFactionCount, 12);
    return lists[0];
  }
  return lists[size_t(faction)];
}

}  // namespace

cAttackObjs::~cAttackObjs() {
  if (g_pAttackObjs == this) g_pAttackObjs = nullptr;
  Clear();
}

cShotObj& cAttackObjs::AddAttackObj(const cShotObj& obj) {
  cShotObj& stored = m_lAttack.emplace_back(obj);
  ++m_nCount;
  FactionList(m_aFaction, stored).push_back(&stored);
  return stored;
}

AttackList::iterator cAttackObjs::EraseAttackObj(AttackList::iterator pos) {
  std::list<cShotObj*>& faction = FactionList(m_aFaction, *pos);
  const auto entry = std::find(faction.begin(), faction.end(), &*pos);
  if (entry != faction.end()) faction.erase(entry);
  --m_nCount;
  return m_lAttack.erase(pos);
}

void cAttackObjs::Step(int32_t update) {
  cNearestSnapshot pass;
  for (auto it = m_lAttack.begin(); it != m_lAttack.end();) {
    cShotObj& obj = *it;
    if (obj.m_bSpent || obj.Step()) {
      it = EraseAttackObj(it);
      continue;
    }
    obj.ApplyGravity();
    obj.MoveY();
    obj.MoveX();
    if (obj.m_bIsShot && update == 1 && IsBeyondEraseArea(obj, ShotEraseArea(obj))) {
      it = EraseAttackObj(it);
      continue;
    }
    if (obj.HitsBlock()) {
      it = EraseAttackObj(it);
      continue;
    }
    ++it;
  }
}

void cAttackObjs::Clear() {
  for (auto& list : m_aFaction) list.clear();
  m_lAttack.clear();
  m_nCount = 0;
  m_nFormationCount = 0;
}
