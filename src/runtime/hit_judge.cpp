#include "runtime/hit_judge.h"

#include "common/checked_at.h"
#include "project/system_data.h"
#include "runtime/hero.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"
#include "stage/chara_def_fields.h"
#include "stage/palette_inherit.h"

namespace {

cPlayOutcomes* g_pOutcomes = nullptr;

constexpr int32_t kSoundMiss = 8;
constexpr int32_t kSoundDefeat = 9;
constexpr int32_t kTrigItem = 8;

enum eTakeKind : int32_t {
  kTakeOnce = 0,     // taken once, then the item goes
  kTakePerTouch = 1,  // stays; taken once per touch
  kTakeNever = 2,
};

}  // namespace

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
    if (hero->Defeat() == 1 && g_pOutcomes) g_pOutcomes->StageEnd();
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
