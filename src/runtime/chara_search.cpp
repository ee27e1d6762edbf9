/*
 * Implements the character searches on one shared test: PassesCharaFilter rejects removed and
 * defeated characters and then applies each enabled filter. FindNearestCharaEx ranks the present
 * characters that pass by the |dx| + |dy| distance of their screen centre and keeps separate
 * on-screen and off-screen winners. FindCharacter and FindRelatedChara return the first character
 * that passes, and FindCharaById matches identities across the hero vector and the stage character
 * list.
 */
#include "runtime/chara_search.h"

#include <cmath>

#include "common/checked_at.h"
#include "runtime/compare_value.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"

bool PassesCharaFilter(const cChara& chara, const CharaFilter& filter) {
  if (chara.m_bRemoved || chara.m_bDefeated) return false;
  if (filter.bByCharaId && DefCharaId(chara.m_Def) != filter.nCharaId) return false;
  if (filter.bSkipSelf && chara.m_nIdentity == filter.nIdentity) return false;
  // A controller of 0 counts as the player's.
  if (filter.bSkipHero && chara.m_nController == 0) return false;
  if (filter.bSkipBlockChara && chara.m_bBlockChara) return false;
  // Either of the two hiding states excludes the character.
  if (filter.bSkipHidden && (chara.m_nHideState[0] || chara.m_nHideState[1])) return false;
  if (filter.bByVar) {
    // A variable outside the list is reported and compares as 0.
    int32_t value = 0;
    if (filter.nVar >= 0 && size_t(filter.nVar) < chara.m_vVar.size())
      value = chara.m_vVar[size_t(filter.nVar)];
    else
      ReportBadIndex('V', filter.nVar, int32_t(chara.m_vVar.size()), int32_t(sizeof(int32_t)));
    // CompareValue receives the character's value first and the filter's value second, with nOp
    // choosing the comparison.
    if (!CompareValue(value, filter.nValue, filter.nOp)) return false;
  }
  return true;
}

namespace {
double Distance(const cChara& c, double x, double y) {
  // Example: left 100 and width 32 put the centre at x = 116; from the point (120, y) that adds 4
  // to the distance.
  const double cx = c.m_nScreenLeft + c.m_nWidth / 2;
  const double cy = c.m_nScreenTop + c.m_nHeight / 2;
  return std::fabs(cx - x) + std::fabs(cy - y);
}
}  // namespace

cChara* FindNearestCharaEx(double x, double y, const CharaPtrList& list, int32_t mode,
                           const CharaFilter& filter) {
  // Strict < keeps the earliest candidate on a tie, one best per side of the screen.
  cChara* bestOn = nullptr;
  cChara* bestOff = nullptr;
  double dOn = 0, dOff = 0;
  for (cChara* c : list) {
    if (!c || !c->m_bPresent || !PassesCharaFilter(*c, filter)) continue;
    const double d = Distance(*c, x, y);
    // Mode 1 ranks every candidate as if on screen.
    const bool onScreen = mode == kNearestAll || c->m_bOnScreen;
    if (onScreen) {
      if (!bestOn || d < dOn) bestOn = c, dOn = d;
    } else if (!bestOff || d < dOff) {
      bestOff = c, dOff = d;
    }
  }
  // Mode 0 falls back to the nearest off-screen character; mode 2 never does; in mode 1 every
  // candidate is already ranked as on screen.
  if (mode == kNearestPreferOnScreen && !bestOn) return bestOff;
  return bestOn;
}

cChara* FindNearestCharaToPoint(double x, double y, const CharaPtrList& list) {
  const int32_t mode = StageHomingOnScreen(g_Stage) ? kNearestOnScreen : kNearestPreferOnScreen;
  return FindNearestCharaEx(x, y, list, mode, CharaFilter{});
}

cChara* FindNearestChara(const cGameObj& from, const CharaPtrList& list) {
  return FindNearestCharaToPoint(from.m_nScreenLeft + from.m_nWidth / 2,
                                 from.m_nScreenTop + from.m_nHeight / 2, list);
}

cChara* FindCharacter(const CharaPtrList& list, const CharaFilter& filter) {
  // Unlike the nearest-searches, this does not test m_bPresent.
  for (cChara* c : list)
    if (c && PassesCharaFilter(*c, filter)) return c;
  return nullptr;
}

cChara* FindRelatedChara(const std::vector<CharaRelation>& relations, int32_t kind,
                         int32_t compareKind, const CharaFilter& filter) {
  // Walking from the end returns the most recently added matching relation first.
  for (auto it = relations.rbegin(); it != relations.rend(); ++it) {
    if (compareKind && it->nKind != kind) continue;
    if (it->pChara && PassesCharaFilter(*it->pChara, filter)) return it->pChara;
  }
  return nullptr;
}

cChara* FindCharaById(int32_t id) {
  // Null hero entries are skipped; the hero list is searched before the stage characters, so a
  // hero wins an identity clash.
  for (const auto& hero : g_CharaVec)
    if (hero && hero->m_nIdentity == id) return hero.get();
  for (cStageChara& c : g_CharaList)
    if (c.m_nIdentity == id) return &c;
  return nullptr;
}
