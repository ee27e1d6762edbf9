/*
 * Keeps the run's progress in the game state: stage names and keys, per-stage best values and
 * their sum, the stage-start copy that a retry returns to, the hero status carried between stages,
 * world-map cycles and the ranking page. Carry-over works in two halves. SaveCarryOverStatus
 * writes the values and definition fields the system data carries into the saved hero and sets
 * their flags. ApplyCarryOverStatus, SetCarriedLives and CarryOverHeroValues read them back only
 * where Carried finds the system switch, the record flag, the state's carry-over mark and a valid
 * hero all present. Stage entries are matched by their key string only.
 */
#include "play/story_progress.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/util.h"
#include "play/play_settings.h"
#include "play/scene_manager.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/chara_def_fields.h"

namespace {

// The carry-over indices of the five kept current values, in their order.
constexpr int32_t kCarriedValueIndex[5] = {11, 12, 22, 23, 24};
// These are positions both in kCarriedValueIndex and in a saved hero's m_nValue.
constexpr int32_t kCarryHp = 0, kCarrySp = 1, kCarryTime = 2, kCarryLives = 3, kCarryBgm = 4;

bool SystemCarries(int32_t index) { return CheckedAt(g_SystemData.m_vCarryOver, index) != 0; }

// Both the system data and the record carry index `index` of hero `hero`.
bool Carried(const cStoryData& story, int32_t hero, int32_t index) {
  // The hero range test comes before any m_vHero access, so callers may index the hero list once
  // this is true.
  return story.m_bCarryOver != 0 && hero >= 0 && size_t(hero) < story.m_vHero.size() && SystemCarries(index) &&
         CheckedAt(story.m_vCarryFlags, index) != 0;
}

}  // namespace

// With keyed set, "stage\boss." with number 7 and part 2 becomes "stage\boss_c007_2.". The
// trailing dot is taken off and put back after the suffix. With keyed 0 the name is left
// unchanged.
void MakeNumberedStageName(std::string& name, int32_t keyed, int32_t number, int32_t part) {
  if (keyed == 0) return;
  const bool dot = !name.empty() && name.back() == '.';
  if (dot) name.pop_back();
  std::string suffix;
  Format(suffix, "_c%03d_%d", number, part);
  name += suffix;
  if (dot) name += '.';
}

void SetStoryStageFile(cStoryData& story, const char* name, int32_t keyed, int32_t number, int32_t part) {
  // A null name is treated as an empty one.
  std::string stage = name ? name : "";
  story.m_bKeyed = keyed;
  story.m_nKeyA = number;
  story.m_nKeyB = part;
  story.m_bSequence = 0;
  // Neither '-' nor '1' nor '.' can be the trail byte of a double-byte
  // character, so the bytes are searched as they are.
  size_t suffix = std::string::npos;
  // The scan runs from the end, so the last "-1" wins. For example, "stage\boss-1.dat" is cut to
  // "stage\boss" and a dot is added. Names shorter than two bytes never match.
  for (size_t i = stage.size(); i >= 2; --i) {
    if (stage[i - 2] == '-' && stage[i - 1] == '1') {
      suffix = i - 2;
      break;
    }
  }
  if (suffix != std::string::npos) {
    story.m_bSequence = 1;
    stage.resize(suffix);
    stage += '.';
  } else {
    // Without "-1", the name is kept up to and including its last dot, so "stage\boss.dat" becomes
    // "stage\boss.". A name without any dot becomes empty.
    const size_t dot = stage.rfind('.');
    stage.resize(dot == std::string::npos ? 0 : dot + 1);
  }
  story.m_strStage = stage;
  // The key starts as the cut name and is numbered only when keyed is set.
  story.m_strStageKey = stage;
  MakeNumberedStageName(story.m_strStageKey, keyed, number, part);
}

// The first entry with a matching key gives its best value. No entry also gives 0, so it cannot be
// told apart from a best of 0.
int32_t FindStageEntryValue(const cStoryData& story, const std::string& key) {
  for (const cStoryTextRec& entry : story.m_vStageEntry)
    if (entry.m_strKey == key) return entry.m_nBest;
  return 0;
}

// The sum is rebuilt from scratch and counts only the entries the world map still holds.
void SumWorldMapStageValues(cStoryData& story) {
  int32_t sum = 0;
  for (const cStoryTextRec& entry : story.m_vStageEntry)
    if (g_WorldMapData.HasStageEntry(entry.m_strName, entry.m_bKeyed, entry.m_nKeyA, entry.m_nKeyB))
      sum += entry.m_nBest;
  story.m_nBestSum = sum;
}

void RecordStageBest(cStoryData& story, const std::string& name, const std::string& key, int32_t keyed,
                     int32_t number, int32_t part, int32_t value) {
  // Only a higher value updates an entry, and the sum grows by the difference. A best of 300
  // raised to 500 adds 200, while a value at or below the best changes nothing.
  for (cStoryTextRec& entry : story.m_vStageEntry) {
    if (entry.m_strKey != key) continue;
    if (value <= entry.m_nBest) return;
    story.m_nBestSum += value - entry.m_nBest;
    entry.m_nBest = value;
    return;
  }
  // A new key adds an entry, and its whole value goes into the sum.
  cStoryTextRec entry;
  entry.m_strName = name;
  entry.m_strKey = key;
  entry.m_bKeyed = keyed;
  entry.m_nKeyA = number;
  entry.m_nKeyB = part;
  entry.m_nBest = value;
  story.m_vStageEntry.push_back(entry);
  story.m_nBestSum += value;
}

void SaveStageStartState(cStoryData& story) {
  story.m_vStartCommonVar = story.m_vCommonVar;
  story.m_nStartLives = story.m_nLives;
  story.m_nStartTotalScore = story.m_nTotalScore;
}

// With full set, the variables, the total score and the lives all return. Otherwise the variables
// return only where the restore switch for free stages (D) or for play mode 0, 1 or 2 (A, B or C)
// is set, or always for any other mode. The lives are kept.
void RestoreStageStartState(cStoryData& story, int32_t full) {
  bool variables = true;
  if (full == 0) {
    if (g_bFreeStage.load() != 0) {
      variables = g_SystemData.m_bRestoreD != 0;
    } else {
      switch (g_SceneMgr.m_nPlayMode) {
        case 0: variables = g_SystemData.m_bRestoreA != 0; break;
        case 1: variables = g_SystemData.m_bRestoreB != 0; break;
        case 2: variables = g_SystemData.m_bRestoreC != 0; break;
        default: variables = true; break;
      }
    }
  }
  // No stage start was saved yet: the variables stay rather than vanish.
  if (variables && !story.m_vStartCommonVar.empty()) story.m_vCommonVar = story.m_vStartCommonVar;
  story.m_nTotalScore = story.m_nStartTotalScore;
  if (full != 0) story.m_nLives = story.m_nStartLives;
}

namespace {

// Copies the definition values of carry-over index `index` from `from` to
// `to` (nothing for the indices whose values are not the definition's).
void CopyCarriedFields(int32_t index, cCharaDef& to, const cCharaDef& from) {
  // Indices 11, 12 and 22 to 24 have no case, because their values are kept in the saved hero's
  // m_nValue rather than in the definition.
  switch (index) {
    case 0:
      DefGraphic(to) = DefGraphic(from);
      DefAnimeSet(to) = DefAnimeSet(from);
      DefGraphicKind(to) = DefGraphicKind(from);
      break;
    case 1: DefMaxHP(to) = DefMaxHP(from); break;
    case 2: DefMaxSP(to) = DefMaxSP(from); break;
    case 3: DefCharaId(to) = DefCharaId(from); break;
    case 4:
      DefFlying(to) = DefFlying(from);
      DefGiant(to) = DefGiant(from);
      DefTransparent(to) = DefTransparent(from);
      break;
    case 5: DefZOrder(to) = DefZOrder(from); break;
    case 6: DefMark(to) = DefMark(from); break;
    case 7: DefSight(to) = DefSight(from); break;
    case 8: DefScore(to) = DefScore(from); break;
    case 9: DefFaction(to) = DefFaction(from); break;
    case 10:
      DefImpact(to) = DefImpact(from);
      DefImpactDefence(to) = DefImpactDefence(from);
      break;
    case 13: DefDefence(to) = DefDefence(from); break;
    case 14: DefStopping(to) = DefStopping(from); break;
    case 15: DefHitBoxKind(to) = DefHitBoxKind(from); break;
    case 16: DefInvincible(to) = DefInvincible(from); break;
    case 17: DefScrollSync(to) = DefScrollSync(from); break;
    case 18: DefPower(to) = DefPower(from); break;
    case 19: DefFlashColour(to) = DefFlashColour(from); break;
    case 20: DefFixedFacing(to) = DefFixedFacing(from); break;
    case 21: to.m_vMask = from.m_vMask; break;
    default: break;
  }
}

// The slot of a carried current value in the saved hero's five int32, or -1.
int32_t CarriedValueSlot(int32_t index) {
  // For example, index 23 gives slot 3, the lives, while index 13 gives -1.
  for (int32_t k = 0; k < 5; ++k)
    if (kCarriedValueIndex[k] == index) return k;
  return -1;
}

}  // namespace

void SaveCarryOverStatus(cStoryData& story, int32_t hero, const cCharaDef& def, const CarryOverValues& values) {
  // A negative hero leaves the state untouched, including the carry-over mark.
  if (hero < 0) return;
  story.m_bCarryOver = 1;
  // The hero list grows so that this index exists; any new heroes in between are blank.
  if (size_t(hero) >= story.m_vHero.size()) story.m_vHero.resize(size_t(hero) + 1);
  cStoryIntRec& saved = story.m_vHero[size_t(hero)];
  // The order matches kCarryHp through kCarryBgm.
  const int32_t current[5] = {values.nHp, values.nSp, values.nTimeLeft, values.nLives, values.nBgm};
  for (int32_t index = 0; index < kCarryOverCount; ++index) {
    if (!SystemCarries(index)) continue;
    const int32_t slot = CarriedValueSlot(index);
    if (slot >= 0) {
      // A carried current value goes into its m_nValue slot.
      saved.m_nValue[slot] = current[slot];
    } else if (index == 4) {
      // The form is handed over apart from the definition.
      DefFlying(saved.m_Def) = int8_t(values.form.nFlying);
      DefGiant(saved.m_Def) = values.form.nGiant;
      DefTransparent(saved.m_Def) = values.form.nTransparent;
    } else {
      CopyCarriedFields(index, saved.m_Def, def);
    }
    // Only the indices that the system carries are flagged; other flags keep their earlier values.
    CheckedAt(story.m_vCarryFlags, index) = 1;
  }
}

CarriedStageValues ApplyCarryOverStatus(const cStoryData& story, int32_t hero, cCharaDef& def) {
  CarriedStageValues out;
  // With no mark or a hero out of range, the result has every flag false.
  if (story.m_bCarryOver == 0 || hero < 0 || size_t(hero) >= story.m_vHero.size()) return out;
  const cStoryIntRec& saved = story.m_vHero[size_t(hero)];
  for (int32_t index = 0; index < kCarryOverCount; ++index) {
    // The value indices are left to the flagged outputs below.
    if (!Carried(story, hero, index) || CarriedValueSlot(index) >= 0) continue;
    CopyCarriedFields(index, def, saved.m_Def);
    // A look without a graphic number would show nothing.
    if (index == 0 && DefGraphic(def) == 0) DefGraphic(def) = 1;
  }
  // Each value comes with a flag, so that a carried 0 can be told apart from a value that was not
  // carried.
  if (Carried(story, hero, kCarriedValueIndex[kCarryTime])) {
    out.bTimeLeft = true;
    out.nTimeLeft = saved.m_nValue[kCarryTime];
  }
  if (Carried(story, hero, kCarriedValueIndex[kCarryBgm])) {
    out.bBgm = true;
    out.nBgm = saved.m_nValue[kCarryBgm];
  }
  if (Carried(story, hero, kCarriedValueIndex[kCarryLives])) {
    out.bLives = true;
    out.nLives = saved.m_nValue[kCarryLives];
  }
  return out;
}

void SetCarriedLives(cStoryData& story, int32_t hero, int32_t lives) {
  // Carried has already checked the hero range, so the index is valid here.
  if (Carried(story, hero, kCarriedValueIndex[kCarryLives])) story.m_vHero[size_t(hero)].m_nValue[kCarryLives] = lives;
}

void CarryOverHeroValues(const cStoryData& story, int32_t hero, int32_t* hp, int32_t* sp) {
  // A null pointer is skipped, and a value that is not carried leaves its target unchanged.
  if (hp && Carried(story, hero, kCarriedValueIndex[kCarryHp])) *hp = story.m_vHero[size_t(hero)].m_nValue[kCarryHp];
  if (sp && Carried(story, hero, kCarriedValueIndex[kCarrySp])) *sp = story.m_vHero[size_t(hero)].m_nValue[kCarrySp];
}

void ResetFlaggedSlots(cStoryData& story) {
  // Clearing a flag makes Carried fail for that index until SaveCarryOverStatus sets it again.
  for (int32_t i = 0; i < int32_t(story.m_vCarryFlags.size()); ++i)
    if (CheckedAt(g_SystemData.m_vResetAfterMiss, i) != 0) story.m_vCarryFlags[size_t(i)] = 0;
}

void StartNewMapCycle(cStoryData& story) {
  // A new cycle clears every stage flag except flag 0 and puts the position back at the map's
  // cursor start.
  ++story.m_nMapCycle;
  FillVector(story.m_vStageFlag, 0);
  CheckedAt(story.m_vStageFlag, 0) = 1;
  story.m_nMapX = g_WorldMapData.m_nCursorX;
  story.m_nMapY = g_WorldMapData.m_nCursorY;
}

void CycleRankingPage(cStoryData& story, int32_t playMode, int32_t step) {
  const cModeFlags& mode = CheckedAt(g_SystemData.m_vRanking, playMode);
  auto on = [&](int32_t page) { return CheckedAt(mode.m_vFlags, page) != 0; };
  int32_t pagesOn = 0;
  for (int32_t page = 0; page < kRankingPageCount; ++page) pagesOn += on(page) ? 1 : 0;
  // With no ranking page on, the stored page is left as it is.
  if (pagesOn == 0) return;
  // The page wraps in both directions: page 0 moving by -1 gives 4, and page 4 moving by +1 gives
  // 0.
  auto next = [](int32_t p, int32_t dir) { return (p + dir + kRankingPageCount) % kRankingPageCount; };
  int32_t page = std::clamp(story.m_nRankPage, 0, kRankingPageCount - 1);
  const int32_t dir = step < 0 ? -1 : 1;
  // After the first move the pages that are on come round again every
  // pagesOn moves, so a long step ends where a short one does.
  int64_t count = step < 0 ? -int64_t(step) : int64_t(step);
  // For example, with 2 pages on, a step of 5 gives count 1 + 4 % 2 = 1, which is one move. A step
  // of 0 gives no moves.
  if (count > 0) count = 1 + (count - 1) % pagesOn;
  for (int64_t i = 0; i < count; ++i) {
    page = next(page, dir);
    while (!on(page)) page = next(page, dir);
  }
  while (!on(page)) page = next(page, 1);
  story.m_nRankPage = page;
}
