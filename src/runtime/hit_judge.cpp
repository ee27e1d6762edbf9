#include "runtime/hit_judge.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/checked_at.h"
#include "project/system_data.h"
#include "runtime/attack_objs.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/rect_grid.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/palette_inherit.h"
#include "stage/shot_fields.h"
#include "stage/stage_fields.h"

namespace {

cPlayOutcomes* g_pOutcomes = nullptr;

constexpr int32_t kSoundMiss = 8;
constexpr int32_t kSoundDefeat = 9;
constexpr int32_t kSoundHit = 7;
constexpr int32_t kTrigItem = 8;
constexpr int32_t kTrigTouched = 4;          // a character's body touched it
constexpr int32_t kTrigShot = 7;             // an attack hit it
constexpr int32_t kTrigGaveHit = 20;         // its attack or its summon hit someone
constexpr int32_t kBlockCharaShotsPass = 2;  // the block-character setting shots pass

enum eTakeKind : int32_t {
  kTakeOnce = 0,      // taken once, then the item goes
  kTakePerTouch = 1,  // stays; taken once per touch
  kTakeNever = 2,
};

void EraseAttack(cAttackObjs& attacks, const cShotObj* attack) {
  for (auto it = attacks.m_lAttack.begin(); it != attacks.m_lAttack.end(); ++it) {
    if (&*it == attack) {
      attacks.EraseAttackObj(it);
      return;
    }
  }
}

// Whether an object takes part in the attack and body loops: on screen when
// the stage judges only what is on screen.
bool TakesPart(const cGameObj& obj, bool onScreenOnly) { return !onScreenOnly || obj.m_bOnScreen; }

bool CanBeHitByAttack(const cChara& v, bool onScreenOnly) {
  return TakesPart(v, onScreenOnly) && v.m_bPresent && !v.m_bDefeated &&
         DefBlockChara(v.m_Def) != kBlockCharaShotsPass;
}

bool TakesPartInBodies(const cChara& c, bool onScreenOnly) {
  return TakesPart(c, onScreenOnly) && !c.m_bBlockChara && c.m_bPresent && !c.m_bDefeated;
}

bool HasBodyAttack(const cChara& c) {
  return DefPower(c.m_Def) != 0 || DefBodyAttack(c.m_Def) != 0;
}

// The judgement's state that every way out settles: the judging flag, and
// the attack marked to vanish that has not been erased yet.
struct JudgingScope {
  explicit JudgingScope(cAttackObjs& a) : attacks(a) { g_bJudgingHits = 1; }
  ~JudgingScope() {
    if (marked) EraseAttack(attacks, marked);
    g_bJudgingHits = 0;
  }
  cAttackObjs& attacks;
  const cShotObj* marked = nullptr;
};

// One attack against one character. 1 or 2 when the hit ends the stage or
// is a miss; sets `vanish` when the attack is to vanish after this faction,
// and `acted` once flows may have run (triggers, damage, defeat).
int32_t AttackHitsChara(cShotObj& a, cChara& v, bool& vanish, bool& acted) {
  const int32_t id = v.m_nIdentity;
  const bool effective = a.m_nPower != 0 || a.m_nImpact != 0 || ShotItemPalette(a.m_Def) != 0;
  // Both tests only skip the pair; the cheap one goes first.
  if (effective && v.IsInvincible()) return 0;
  if (a.m_lHitIds.Contains(id)) return 0;

  acted = true;
  v.RunFlows(kTrigShot, a.m_pOwner, 0);
  if (a.m_pOwner && a.m_bReportHits) a.m_pOwner->RunFlows(kTrigGaveHit, &v, a.m_nReportGroup);
  // The new rule: a harmless attack is only felt.
  if (!effective && g_SystemData.m_bRule763B) return 0;

  const int32_t dead = v.TakeAttackDamage(a);
  v.NotifyAttackHit(a);
  if (dead) {
    if (v.m_nController == 1) g_PlayState.PlaySE(kSoundDefeat);
    const int32_t r = DefeatCharacter(v);
    if (r == 1 || r == 2) return r;
  } else {
    g_PlayState.PlaySE(kSoundHit);
    if (effective || g_SystemData.m_bRule763B) v.StartInvincible();
  }

  if (!ShotVanishOnHit(a.m_Def)) {
    a.m_lHitIds.Add(id);
  } else {
    const int32_t passes = v.m_bBlockChara ? ShotPassBlockCharas(a.m_Def) : ShotPassCharas(a.m_Def);
    if (passes == 1)
      a.m_lHitIds.Add(id);
    else
      vanish = true;
  }

  cHero* hero = GetHero();
  if (ShotItemPalette(a.m_Def) != 0 && hero)
    return GivePaletteItem(ShotItemPalette(a.m_Def), ShotItem(a.m_Def), *hero);
  return 0;
}

// One rectangle of each object of a list, in list order, beside the object.
template <typename T, typename Member>
void GatherRects(const std::list<T*>& list, Member rect, std::vector<cRectD>& rects,
                 std::vector<T*>& objects) {
  rects.clear();
  objects.clear();
  for (T* o : list) {
    rects.push_back(o->*rect);
    objects.push_back(o);
  }
}

// The damage rectangles of a faction's characters in list order, copied so
// that the walk over them stays in one block of memory. Characters are only
// marked while hits are judged and new ones only join at the end, so after
// flows have run the copy is made again and the walk goes on from the same
// place.
struct Victims {
  std::vector<cRectD> vRect;
  std::vector<cChara*> vChara;

  void Copy(const std::list<cChara*>& list) {
    GatherRects(list, &cChara::m_rcDamage, vRect, vChara);
  }
  // Copies again; false when nothing changed.
  bool CopyAgain(const std::list<cChara*>& list) {
    size_t i = 0;
    bool same = list.size() == vChara.size();
    for (auto it = list.begin(); same && it != list.end(); ++it, ++i)
      same = *it == vChara[i] && SameRect((*it)->m_rcDamage, vRect[i]);
    if (!same) Copy(list);
    return !same;
  }
  static bool SameRect(const cRectD& a, const cRectD& b) {
    // By bits: a NaN that stays is no change.
    return std::memcmp(&a, &b, sizeof(cRectD)) == 0;
  }
};

// One faction's attacks against one faction's characters. Each attack meets
// the characters in list order; the grid (when the lists are long) only
// leaves out the characters whose rectangles cannot overlap the attack's, so
// the same pairs are judged in the same order. Whenever flows have run, the
// rectangles are copied again, and the grid and the attack's candidates are
// made again from the copy if anything moved.
int32_t AttacksAgainstFaction(cAttackObjs& attacks, JudgingScope& scope, bool onScreenOnly,
                              std::list<cShotObj*>& attackList,
                              const std::list<cChara*>& victimList) {
  static Victims victims;  // the game thread's, kept for their capacity
  static cRectGrid grid;
  static std::vector<uint32_t> candidates;
  victims.Copy(victimList);
  const bool useGrid = UseBroadPhase(attackList.size(), victims.vRect.size());
  if (useGrid) grid.Build(victims.vRect);
  for (auto ai = attackList.begin(); ai != attackList.end();) {
    cShotObj& a = **ai++;
    if (a.m_bSpent || !TakesPart(a, onScreenOnly)) continue;
    bool vanish = false;
    cRectD asked = a.m_rcHit;
    if (useGrid) grid.Query(asked, candidates);
    size_t k = 0;
    for (size_t i = 0;;) {
      if (useGrid) {
        if (k == candidates.size()) break;
        i = candidates[k++];
      } else if (i == victims.vRect.size()) {
        break;
      }
      const size_t at = i++;
      if (!cRectD::Intersects(victims.vRect[at], a.m_rcHit)) continue;
      cChara& v = *victims.vChara[at];
      if (!CanBeHitByAttack(v, onScreenOnly)) continue;
      bool acted = false;
      const int32_t r = AttackHitsChara(a, v, vanish, acted);
      if (vanish) scope.marked = &a;
      if (r != 0) return r;
      if (!acted) continue;
      const bool moved = victims.CopyAgain(victimList);
      if (!useGrid) continue;
      if (moved) grid.Build(victims.vRect);
      if (moved || !Victims::SameRect(asked, a.m_rcHit)) {
        asked = a.m_rcHit;
        grid.Query(asked, candidates);
        k = size_t(std::upper_bound(candidates.begin(), candidates.end(), uint32_t(at)) -
                   candidates.begin());
      }
    }
    scope.marked = nullptr;
    if (vanish && !a.m_bSpent) EraseAttack(attacks, &a);
  }
  return 0;
}

int32_t AttacksAgainstCharas(cAttackObjs& attacks, JudgingScope& scope, bool onScreenOnly) {
  for (int32_t fa = 0; fa < kFactionCount; ++fa) {
    std::list<cShotObj*>& attackList = attacks.m_aFaction[size_t(fa)];
    for (int32_t fc = 0; fc < kFactionCount; ++fc) {
      const std::list<cChara*>& victimList = g_FactionCharas[size_t(fc)];
      if (fc == fa || attackList.empty() || victimList.empty()) continue;
      const int32_t r = AttacksAgainstFaction(attacks, scope, onScreenOnly, attackList, victimList);
      if (r != 0) return r;
    }
  }
  return 0;
}

// The body hit of two characters of different factions whose body boxes
// overlap and that both take part. `acted` is set when anything may have
// changed: a trigger that ran something (TriggerActivity), a hit (damage,
// knock-back, defeat). A touch that no flow listens for changes nothing.
// 1 or 2 when a defeat ends the stage or is a miss.
int32_t BodyPair(cChara& x, cChara& y, bool notifyAtOnce, bool& acted) {
  const bool xCan = !x.IsInvincibleTo(y), yCan = !y.IsInvincibleTo(x);
  if (!xCan && !yCan) return 0;
  const uint64_t activity = TriggerActivity();
  // A summon whose hits count as its creator's: the victim feels the
  // creator, and the creator hears of the hit.
  const auto touched = [](cChara& victim, cChara& by) {
    if (by.m_pCreator && by.m_bCreditCreator) {
      victim.RunFlows(kTrigTouched, by.m_pCreator, 0);
      by.m_pCreator->RunFlows(kTrigGaveHit, &victim, by.m_nCreditGroup);
    } else {
      victim.RunFlows(kTrigTouched, &by, 0);
    }
  };
  if (xCan) touched(x, y);
  if (yCan) touched(y, x);
  const bool xHit = xCan && HasBodyAttack(y), yHit = yCan && HasBodyAttack(x);
  acted = xHit || yHit || TriggerActivity() != activity;
  int32_t xDead = 0, yDead = 0;
  if (xHit) {
    xDead = x.TakeBodyDamage(y);
    if (notifyAtOnce) x.NotifyBodyHit(y);
  }
  if (yHit) {
    yDead = y.TakeBodyDamage(x);
    if (notifyAtOnce) y.NotifyBodyHit(x);
  }
  if (!notifyAtOnce) {
    if (xHit) x.NotifyBodyHit(y);
    if (yHit) y.NotifyBodyHit(x);
  }
  if (xHit || yHit) g_PlayState.PlaySE(kSoundHit);
  const auto settle = [](cChara& victim, cChara& by, int32_t dead) {
    if (!dead) {
      victim.StartInvincibleFrom(by);
      return 0;
    }
    if (victim.m_nController == 1) g_PlayState.PlaySE(kSoundDefeat);
    return DefeatCharacter(victim);
  };
  if (xHit) {
    const int32_t r = settle(x, y, xDead);
    if (r == 1 || r == 2) return r;
  }
  if (yHit) {
    const int32_t r = settle(y, x, yDead);
    if (r == 1 || r == 2) return r;
  }
  return 0;
}

bool BodiesMeet(cChara& x, cChara& y, bool onScreenOnly) {
  return cRectD::Intersects(x.m_rcBody, y.m_rcBody) && TakesPartInBodies(x, onScreenOnly) &&
         TakesPartInBodies(y, onScreenOnly);
}

// The body boxes of a faction's characters in list order, with their places
// in the list, and the grid over them. Good until a body hit may have run
// flows (anything may have moved or joined), then made again.
struct BodyTargets {
  using It = std::list<cChara*>::iterator;
  std::vector<cRectD> vRect;
  std::vector<It> vIt;
  cRectGrid grid;

  void Make(std::list<cChara*>& list) {
    vRect.clear();
    vIt.clear();
    for (It it = list.begin(); it != list.end(); ++it) {
      vRect.push_back((*it)->m_rcBody);
      vIt.push_back(it);
    }
    grid.Build(vRect);
  }
};

// Each character X of faction i against each character Y of faction j, in
// list order. With the grid, X meets only the Ys whose boxes may overlap its
// own, in list order, until a pair acts; the rest of that X's walk is then
// the plain one from the next Y (taken before the pair acted, as the plain
// walk takes it), and the next X has the boxes gathered again.
int32_t BodiesOfFactions(std::list<cChara*>& listI, std::list<cChara*>& listJ, bool onScreenOnly) {
  static BodyTargets targets;  // the game thread's, kept for its capacity
  static std::vector<uint32_t> candidates;
  const bool notifyAtOnce = g_SystemData.m_bRule763A != 0;
  const bool useGrid = UseBroadPhase(listI.size(), listJ.size());
  bool fresh = false;
  for (auto xi = listI.begin(); xi != listI.end();) {
    cChara& x = **xi++;
    auto yi = listJ.begin();
    if (useGrid) {
      if (!fresh) targets.Make(listJ);
      fresh = true;
      targets.grid.Query(x.m_rcBody, candidates);
      bool handOver = false;
      for (uint32_t k : candidates) {
        const BodyTargets::It at = targets.vIt[k];
        cChara& y = **at;
        if (!BodiesMeet(x, y, onScreenOnly)) continue;
        const auto next = std::next(at);
        bool acted = false;
        const int32_t r = BodyPair(x, y, notifyAtOnce, acted);
        if (r != 0) return r;
        if (acted) {
          fresh = false;
          handOver = true;
          yi = next;
          break;
        }
      }
      if (!handOver) continue;
    }
    while (yi != listJ.end()) {
      cChara& y = **yi++;
      if (!BodiesMeet(x, y, onScreenOnly)) continue;
      bool acted = false;
      const int32_t r = BodyPair(x, y, notifyAtOnce, acted);
      if (r != 0) return r;
    }
  }
  return 0;
}

int32_t BodyHits(bool onScreenOnly) {
  for (int32_t fi = 0; fi < kFactionCount; ++fi) {
    for (int32_t fj = fi + 1; fj < kFactionCount; ++fj) {
      const int32_t r = BodiesOfFactions(g_FactionCharas[size_t(fi)], g_FactionCharas[size_t(fj)],
                                         onScreenOnly);
      if (r != 0) return r;
    }
  }
  return 0;
}

// Whether attacks p and q clash, and which of them vanish.
bool Clash(const cShotObj& p, const cShotObj& q, bool& pGoes, bool& qGoes) {
  const bool pClash = ShotClash(p.m_Def) != 0, qClash = ShotClash(q.m_Def) != 0;
  if (!cRectD::Intersects(p.m_rcJudge, q.m_rcJudge) || (!pClash && !qClash)) return false;
  pGoes = pClash, qGoes = qClash;
  if (pClash && qClash) {
    const int32_t pv = ShotVanishValue(p.m_Def), qv = ShotVanishValue(q.m_Def);
    pGoes = pv <= qv;
    qGoes = qv <= pv;
  }
  return true;
}

// The judge rectangles of one faction's attacks in list order, and the grid
// over them. Clashes run no flows and move nothing: the only change while
// they are judged is the erasing of the attack met, which the walk marks.
struct ClashTargets {
  std::vector<cRectD> vRect;
  std::vector<cShotObj*> vAttack;
  std::vector<uint8_t> vGone;
  cRectGrid grid;

  void Make(const std::list<cShotObj*>& list) {
    GatherRects(list, &cShotObj::m_rcJudge, vRect, vAttack);
    vGone.assign(vAttack.size(), 0);
    grid.Build(vRect);
  }
};

void AttacksAgainstAttacks(cAttackObjs& attacks, JudgingScope& scope) {
  static ClashTargets targets;  // the game thread's, kept for its capacity
  static std::vector<uint32_t> candidates;
  for (int32_t fi = 0; fi < kFactionCount; ++fi) {
    for (int32_t fj = fi + 1; fj < kFactionCount; ++fj) {
      std::list<cShotObj*>& listI = attacks.m_aFaction[size_t(fi)];
      std::list<cShotObj*>& listJ = attacks.m_aFaction[size_t(fj)];
      // Nothing to meet: the walk over the first list would do nothing.
      if (listI.empty() || listJ.empty()) continue;
      const bool useGrid = UseBroadPhase(listI.size(), listJ.size());
      if (useGrid) targets.Make(listJ);
      for (auto pi = listI.begin(); pi != listI.end();) {
        cShotObj& p = **pi++;
        bool vanish = false;
        const auto meet = [&](cShotObj& q) {
          bool pGoes = false, qGoes = false;
          if (!Clash(p, q, pGoes, qGoes)) return false;
          if (pGoes) {
            vanish = true;
            scope.marked = &p;
          }
          if (qGoes) EraseAttack(attacks, &q);
          return qGoes;
        };
        if (useGrid) {
          targets.grid.Query(p.m_rcJudge, candidates);
          for (uint32_t k : candidates)
            if (!targets.vGone[k] && meet(*targets.vAttack[k])) targets.vGone[k] = 1;
        } else {
          for (auto qi = listJ.begin(); qi != listJ.end();) meet(**qi++);
        }
        scope.marked = nullptr;
        if (vanish) EraseAttack(attacks, &p);
      }
    }
  }
}

}  // namespace

std::vector<int32_t> g_vJudgeSchedule;
int32_t g_bJudgingHits = 0;

bool IsJudgedUpdate() {
  if (g_vJudgeSchedule.empty()) return true;
  const int32_t u = g_PlayState.m_nUpdateIndex;
  if (u < 1 || u > int32_t(g_vJudgeSchedule.size())) return true;
  return g_vJudgeSchedule[size_t(u - 1)] != 0;
}

int32_t AttackHitJudge(cAttackObjs& attacks) {
  JudgingScope scope(attacks);
  const bool onScreenOnly = StageJudgesOnScreenOnly(g_Stage);
  if (IsJudgedUpdate()) {
    if (const int32_t r = AttacksAgainstCharas(attacks, scope, onScreenOnly); r != 0) return r;
  }
  // Attacks a flow marked finished go in every update, judged or not: the
  // clash loop does not look at that mark.
  for (auto it = attacks.m_lAttack.begin(); it != attacks.m_lAttack.end();)
    it = it->m_bSpent ? attacks.EraseAttackObj(it) : std::next(it);
  const int32_t r = BodyHits(onScreenOnly);
  if (r != 0) return r;
  AttacksAgainstAttacks(attacks, scope);
  return 0;
}

void SetPlayOutcomes(cPlayOutcomes* outcomes) { g_pOutcomes = outcomes; }
cPlayOutcomes* GetPlayOutcomes() { return g_pOutcomes; }

int32_t JudgeGoalCheck(cChara& chara) {
  return g_pOutcomes ? g_pOutcomes->GoalCheck(chara) : DefeatCharacter(chara);
}

std::list<cChara*>& FactionCharas(int32_t faction) {
  if (faction >= 0 && faction < kFactionCount) return g_FactionCharas[size_t(faction)];
  ReportBadIndex('V', faction, kFactionCount, int32_t(sizeof(std::list<cChara*>)));
  return g_FactionCharas[0];
}

void TakeOutOfPlay(cChara& chara) {
  chara.UnlinkRelations();
  FactionCharas(chara.m_nFaction).remove(&chara);
  chara.m_bRemoved = 1;
}

int32_t DefeatSweep() {
  cHero* hero = GetHero();
  if (hero && !hero->m_bDefeated && hero->m_nHP <= 0) {
    g_PlayState.PlaySE(kSoundMiss);
    if (hero->Defeat() == 1 && g_pOutcomes) g_pOutcomes->EndStage();
    return 1;
  }
  for (auto it = g_CharaList.begin(); it != g_CharaList.end();) {
    cStageChara& chara = *it++;
    if (chara.m_bRemoved) {
      TakeOutOfPlay(chara);
      continue;
    }
    if (chara.m_nHP > 0) continue;
    const int32_t r = JudgeGoalCheck(chara);
    if (!g_SystemData.m_bRule272) {
      TakeOutOfPlay(chara);
      if (r != 0) return 1;
    } else if (r == 1) {
      TakeOutOfPlay(chara);
      return 1;
    } else {
      // The old rule keeps a defeated character in the list.
      g_PlayState.PlaySE(kSoundDefeat);
      if (r != 0) return 1;
    }
  }
  g_PlayState.m_bDefeatSweep = 0;
  return 0;
}

int32_t DefeatCharacter(cChara& victim) {
  if (&victim == GetHero()) return 2;
  if (victim.m_bDefeated) return 0;
  return victim.Defeat();
}

int32_t ItemPickUp(cHero& hero) {
  for (auto it = g_ItemList.begin(); it != g_ItemList.end();) {
    const auto current = it++;
    cItemObj& item = *current;
    const int32_t take = ItemTakeKind(item.m_Def);
    if (!item.m_bPresent || take == kTakeNever) continue;
    if (!cRectD::Intersects(item.m_rcJudge, hero.m_rcThird)) {
      // Left behind: a per-touch item may be taken again.
      if (take == kTakePerTouch) hero.ForgetItemContact(item);
      continue;
    }
    hero.RunFlowsByTrigger(kTrigItem);
    if (take == kTakePerTouch) {
      if (!hero.IsNewItemContact(item)) continue;
      hero.AddItemContact(item);
    }
    cDefeatRewards* rewards = GetDefeatRewards();
    const int32_t r = rewards ? rewards->ApplyEffectRecord(item, hero) : 0;
    if (take == kTakeOnce) g_ItemList.erase(current);
    if (r != 0) return r;
  }
  return 0;
}

int32_t GivePaletteItem(int32_t paletteKind, int32_t index, cHero& hero) {
  const cItem* def = GetPaletteItem(paletteKind, index);
  cDefeatRewards* rewards = GetDefeatRewards();
  if (!def || !rewards) return 0;
  cItemObj item;
  item.Setup(NewObjectId(), *def, 0);
  return rewards->ApplyEffectRecord(item, hero);
}
