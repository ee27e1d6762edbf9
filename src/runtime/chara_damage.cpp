// Damage, defeat and invincibility of a running character, and the animation
// overlays that flows start on it.
#include <algorithm>
#include <cmath>

#include "common/checked_at.h"
#include "media/blit.h"
#include "project/database.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/play_objects.h"
#include "runtime/shot_obj.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"

namespace {

// The one cap for amounts here: DamageOf clamps damage to 0..kMaxAmount and Defeat clamps the
// summed score to the same range.
constexpr int64_t kMaxAmount = 999999;

// The damage of a power against a defence: power - defence within
// 0..999999; a power of 0 or below is used as it is (it heals).
int64_t DamageOf(int64_t power, int64_t defence) {
  if (power <= 0) return power;
  // A defence above the power gives 0, not a heal: power 120 against defence 150 gives 0. Power
  // 1500000 against defence 0 gives 999999.
  return std::clamp<int64_t>(power - defence, 0, kMaxAmount);
}

void ShowHitEffect(int32_t effect, const cRectD& victim, const cRectD& attacker, double scale) {
  // An effect number of 0 means no hit effect, and nothing is added to g_EffectList.
  if (effect == 0) return;
  cEffectObj& e = g_EffectList.emplace_back();
  e.Create(effect, victim, attacker, scale);
}

// Damage becomes an HP change of the opposite sign, so 300 gives -300 and a heal of -50 gives +50.
// The clamp matters only for a very negative power, which DamageOf passes through unclamped.
int32_t ToDelta(int64_t damage) { return int32_t(std::clamp<int64_t>(-damage, INT32_MIN, INT32_MAX)); }

}  // namespace

void cChara::StartInvincible() {
  // The frame count depends on whether this is the hero (controller 0). It is multiplied by
  // StageSubSteps so the counter runs in sub-steps, and the product is clamped into int32.
  const int64_t frames = StageInvincibleFrames(g_Stage, m_nController == 0);
  m_nInvincible = int32_t(std::clamp<int64_t>(frames * StageSubSteps(), INT32_MIN, INT32_MAX));
}

void cChara::StartInvincibleFrom(const cGameObj& attacker) {
  // Starts the general invincibility, then adds an entry keyed by the attacker's identity. An
  // attacker already listed gets a second entry, and IsInvincibleTo matches either one.
  StartInvincible();
  const int64_t frames = StageInvincibleFromFrames(g_Stage, m_nController == 0);
  m_lInvincibleFrom.push_back(InvincibleEntry{
      attacker.m_nIdentity,
      int32_t(std::clamp<int64_t>(frames * StageSubSteps(), INT32_MIN, INT32_MAX))});
}

bool cChara::IsInvincible() const { return m_nInvincible > 0; }

bool cChara::IsInvincibleTo(const cGameObj& attacker) const {
  if (IsInvincible()) return true;
  return std::any_of(m_lInvincibleFrom.begin(), m_lInvincibleFrom.end(),
                     [&](const InvincibleEntry& e) { return e.nAttackerId == attacker.m_nIdentity; });
}

void cChara::TickInvincible() {
  // Called once per sub-step. The counter floors at 0, so IsInvincible turns false once it runs
  // out.
  if (--m_nInvincible < 0) m_nInvincible = 0;
  for (InvincibleEntry& e : m_lInvincibleFrom) --e.nSteps;
  // An entry is removed once its steps reach 0. An entry created with 0 or fewer steps goes at the
  // first tick.
  m_lInvincibleFrom.remove_if([](const InvincibleEntry& e) { return e.nSteps <= 0; });
}

int32_t cChara::TakeBodyDamage(cChara& attacker) {
  // Body contact uses the attacker's definition power against this character's defence.
  const int64_t damage = DamageOf(DefPower(attacker.m_Def), DefDefence(m_Def));
  const int32_t died = AddHP(ToDelta(damage), 0, 1);
  // The hit effect is placed from the two body rectangles and uses the attacker's definition
  // scale.
  ShowHitEffect(DefBodyHitEffect(attacker.m_Def), m_rcBody, attacker.m_rcBody, DefScale(attacker.m_Def));
  KnockbackFromBody(attacker);
  return died;
}

int32_t cChara::TakeAttackDamage(cShotObj& attack) {
  const int64_t damage = DamageOf(attack.m_nPower, DefDefence(m_Def));
  const int32_t died = AddHP(ToDelta(damage), 0, 1);
  // A shot scale of 0 or below falls back to 1.
  const double scale = attack.m_Def.s26 > 0 ? attack.m_Def.s26 : 1;
  // Shots use this character's damage rectangle and the shot's hit rectangle, not the body
  // rectangles.
  ShowHitEffect(attack.m_nHitEffect, m_rcDamage, attack.m_rcHit, scale);
  KnockbackFromAttack(attack);
  return died;
}

void cChara::NotifyBodyHit(cChara& attacker) {
  // A summoned character whose hits count as its creator's: the victim sees
  // the creator, and the creator hears of the hit.
  cChara* creator = attacker.m_bCreditCreator ? attacker.m_pCreator : nullptr;
  // Without creator credit, the victim's flows see the attacker itself and the attacker runs no
  // flows.
  const auto notify = [&](int32_t victimTrigger, int32_t attackerTrigger) {
    if (creator) {
      RunFlows(victimTrigger, creator, 0);
      creator->RunFlows(attackerTrigger, this, attacker.m_nCreditGroup);
    } else {
      RunFlows(victimTrigger, &attacker, 0);
    }
  };
  // Power and impact are checked apart. A hit with both runs the damaged pair first and then the
  // impacted pair.
  if (DefPower(attacker.m_Def) != 0) notify(kTrigDamaged, kTrigGaveDamage);
  if (DefImpact(attacker.m_Def) != 0) notify(kTrigImpacted, kTrigGaveImpact);
}

void cChara::NotifyAttackHit(cShotObj& attack) {
  cChara* owner = attack.m_pOwner;
  const auto notify = [&](int32_t victimTrigger, int32_t ownerTrigger) {
    // The owner may be null; the victim's flows still run, and the owner's run only when it exists
    // and reports hits.
    RunFlows(victimTrigger, owner, 0);
    if (owner && attack.m_bReportHits) owner->RunFlows(ownerTrigger, this, attack.m_nReportGroup);
  };
  if (attack.m_nPower != 0) notify(kTrigDamaged, kTrigGaveDamage);
  if (attack.m_nImpact != 0) notify(kTrigImpacted, kTrigGaveImpact);
}

int32_t cChara::Defeat() {
  RunFlowsByTrigger(kTrigDeath);
  // The death flows are run and updated once before the rewards are read.
  UpdateFlows(1);
  cDefeatRewards* rewards = GetDefeatRewards();
  if (rewards) {
    // The sum is taken in int64 and clamped before the int32 store, so 999000 + 5000 stores
    // 999999.
    const int64_t score = int64_t(rewards->GetScore()) + DefScore(m_Def);
    rewards->SetScore(int32_t(std::clamp<int64_t>(score, 0, kMaxAmount)));
  }
  int32_t r = 0;
  cItemObj* item = GetItem();
  cHero* hero = GetHero();
  // The effect record applies only when item, hero and rewards all exist; otherwise r stays 0.
  if (item && hero && rewards) r = rewards->ApplyEffectRecord(*item, *hero);
  // The item kept the character in play (a stage clear, say): it stays linked.
  if (g_nItemResult == 1 || r == 1) return 1;
  // In the other case the character is unlinked, marked defeated and given its defeat effect, and
  // Defeat returns 0.
  UnlinkRelations();
  m_bDefeated = 1;
  m_Effect.Start(DefDefeatEffect(m_Def), DefDefeatEffectMode(m_Def), 0);
  return 0;
}

void cChara::RemoveEffectsOfFlow(int32_t tag) {
  m_lOverlay.remove_if([tag](const cAnimeOverlay& o) { return o.nFlowTag == tag; });
}

void cChara::FinishEffectsOfFlow(int32_t tag) {
  for (auto it = m_lOverlay.begin(); it != m_lOverlay.end();) {
    if (it->nFlowTag != tag) {
      ++it;
    } else if (int64_t(it->nCounter) + it->nCount2 - 1 < 0) {
      it = m_lOverlay.erase(it);
    } else {
      it->bPaused = 1;
      ++it;
    }
  }
}

void cChara::ResumeEffectsOfFlow(int32_t tag) {
  // Clears the pause on every overlay of the tag, whether it was paused or not.
  for (cAnimeOverlay& o : m_lOverlay)
    if (o.nFlowTag == tag) o.bPaused = 0;
}

int32_t cChara::UpdateEffectAnimes(int32_t skipMain) {
  if (!skipMain) {
    m_Anime.Update();
    // Paused overlays stay still and finished ones are erased. Each running one loses one from
    // nCounter per update, so a counter of 0 or below marks it as run out.
    for (auto it = m_lOverlay.begin(); it != m_lOverlay.end();) {
      if (it->bPaused) {
        ++it;
      } else if (it->Anime.Update() == kAnimeDone) {
        it = m_lOverlay.erase(it);
      } else {
        --it->nCounter;
        ++it;
      }
    }
  }
  if (m_lOverlay.empty()) return m_Anime.GetFrame();
  // An overlay that has run out but is held shows over the others; the
  // others show while they run, a held one before one without hold.
  const cAnimeOverlay* chosen = nullptr;
  int32_t best = INT32_MAX;
  bool expired = false;
  // Each non-held overlay replaces the choice while no held one has been seen. Any held one
  // displaces it, the lowest counter winning. Held counters 3, -1, -4 pick 3, then -1, then -4,
  // and -4 sets expired.
  for (const cAnimeOverlay& o : m_lOverlay) {
    if (o.bPaused) continue;
    if (expired) {
      if (o.nCounter <= 0 && best <= 0 && o.nCounter > best) chosen = &o, best = o.nCounter;
    } else if (o.bHold) {
      if (o.nCounter <= 0 && best <= 0) {
        chosen = &o, best = o.nCounter;
        expired = true;
      } else if (o.nCounter < best) {
        chosen = &o, best = o.nCounter;
      }
    } else if (best == INT32_MAX) {
      chosen = &o;
    }
  }
  // If every overlay is paused, the main animation's frame is shown.
  return chosen ? chosen->Anime.GetFrame() : m_Anime.GetFrame();
}

int32_t cChara::GetShownGraphic(ShownColour& colour) const {
  int32_t graphic = DefGraphic(m_Def);
  colour = ShownColour{};
  if (!g_Database.m_vAnimeSet.empty()) {
    // A negative anime-set index uses set 0. The three cell offsets add up, so a flying,
    // invincible block character gets all three.
    const cAnimeSetData& set = CheckedAt(g_Database.m_vAnimeSet, m_nAnimeSet < 0 ? 0 : m_nAnimeSet);
    if (DefFlying(m_Def)) graphic += set.m_nCellOffset3;
    if (m_bBlockChara) graphic += set.m_nCellOffset2;
    if (IsInvincible()) graphic += set.m_nCellOffset1;
  }
  // The flash is set only under all four conditions; otherwise colour keeps the default set above.
  if (IsInvincible() && DDColorEffectOn() && g_SystemData.m_bRule287 && DefFlashColour(m_Def) >= 1)
    colour = ShownColour{1, DefFlashColour(m_Def)};
  return graphic;
}
