/*
 * Serves nearest-character searches from per-faction copies while a cNearestSnapshot exists, and
 * from FindNearestChara otherwise. The guard's constructor and destructor both mark every copy
 * stale, so no copy outlives the walk it was taken in. The first NearestCharaOf of a faction in a
 * walk fills that faction's copy, and later calls of the walk read only the copy.
 * InvalidateNearestSnapshot drops all copies at once, so each faction's next search refills its
 * copy.
 */
#include "runtime/nearest_snapshot.h"

#include <array>
#include <vector>

#include "runtime/chara_search.h"
#include "runtime/play_objects.h"
#include "stage/stage_fields.h"
#include "stage/stage_record.h"

namespace {

struct Candidate {
  cChara* pChara;
  double dX, dY;  // screen centre
  int32_t bOnScreen;
};

struct FactionCopy {
  bool bValid = false;
  std::vector<Candidate> vCand;
};

// Active while a walk runs; the copies live as long as it does.
bool g_bActive = false;
std::array<FactionCopy, kFactionCount> g_Copies;

// Only present characters that pass the default CharaFilter enter the copy, so the search loop
// needs no such test; list order is kept, which keeps the first-of-equals rule.
void Fill(FactionCopy& copy, const std::list<cChara*>& list) {
  copy.vCand.clear();
  for (cChara* c : list) {
    if (!c || !c->m_bPresent || !PassesCharaFilter(*c, CharaFilter{})) continue;
    copy.vCand.push_back(Candidate{c, double(c->m_nScreenLeft + c->m_nWidth / 2),
                                   double(c->m_nScreenTop + c->m_nHeight / 2), c->m_bOnScreen});
  }
  copy.bValid = true;
}

}  // namespace

cNearestSnapshot::cNearestSnapshot() {
  InvalidateNearestSnapshot();
  g_bActive = true;
}

cNearestSnapshot::~cNearestSnapshot() {
  g_bActive = false;
  InvalidateNearestSnapshot();
}

void InvalidateNearestSnapshot() {
  for (FactionCopy& copy : g_Copies) copy.bValid = false;
}

cChara* NearestCharaOf(const cGameObj& from, int32_t faction) {
  if (faction < 0 || faction >= kFactionCount) return nullptr;
  const std::list<cChara*>& list = g_FactionCharas[size_t(faction)];
  if (!g_bActive) return FindNearestChara(from, list);
  FactionCopy& copy = g_Copies[size_t(faction)];
  if (!copy.bValid) Fill(copy, list);
  // As FindNearestCharaToPoint: the on-screen ones first (only them when
  // the stage limits homing to the screen); the first of equals wins.
  const double x = from.m_nScreenLeft + from.m_nWidth / 2, y = from.m_nScreenTop + from.m_nHeight / 2;
  const bool onScreenOnly = StageHomingOnScreen(g_Stage);
  const Candidate* bestOn = nullptr;
  const Candidate* bestOff = nullptr;
  double dOn = 0, dOff = 0;
  for (const Candidate& c : copy.vCand) {
    // The distance is the sum of the two axis distances: a candidate at (10, 20) seen from (13,
    // 16) is 3 + 4 = 7 away. The strict < keeps the first of equal distances.
    const double d = (c.dX > x ? c.dX - x : x - c.dX) + (c.dY > y ? c.dY - y : y - c.dY);
    if (c.bOnScreen) {
      if (!bestOn || d < dOn) bestOn = &c, dOn = d;
    } else if (!bestOff || d < dOff) {
      bestOff = &c, dOff = d;
    }
  }
  if (bestOn) return bestOn->pChara;
  return (!onScreenOnly && bestOff) ? bestOff->pChara : nullptr;
}
