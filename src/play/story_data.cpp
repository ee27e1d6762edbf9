/*
 * Loads, saves, resets and repairs the game state of one run and the records in its lists. Each
 * record class registers its int32 and string fields for a given data version, and the cSaveData
 * framing loads and saves them in that order. cStoryData then adds the save time and six lists,
 * always in the same order. Load reads with the file's version, fills in what older layouts lack
 * and ends with Validate. A list whose length the state fixes but which holds another length marks
 * the file damaged instead of being read on.
 */
#include "play/story_data.h"

#include <algorithm>
#include <climits>
#include <string>

#include "common/util.h"
#include "project/system_data.h"
#include "project/world_map.h"

// Each of the three states is built by the constructor's Reset, so it starts as a new run.
cStoryData g_StoryData;
cStoryData g_StorySnap1;
cStoryData g_StorySnap2;

namespace {

// The fewest bytes of a list element in a file: a record's field count and
// string count, and for a saved hero the definition's own least.
constexpr size_t kMinRecordBytes = 8;
// A saved hero's element holds its own framing and then a whole definition record, so the two
// least sizes add up.
constexpr size_t kMinHeroBytes = kMinRecordBytes + kMinCharaDefBytes;

// The versions that changed the layout.
constexpr int32_t kCarryFlagsSince = 501;
constexpr int32_t kStageKeySince = 724;
constexpr int32_t kEntryKeySince = 759;
constexpr int32_t kStageFlagZeroSince = 804;
constexpr int32_t kBgmOptionSince = 166;
constexpr int32_t kCommonVarAllSince = 754;

// The lists whose length the state fixes: another length (0 included) is
// damage, since reading on would lose the progress they hold. `most` is
// either `least` or INT32_MAX (no upper bound).
void ExpectCount(cDataFile* file, size_t count, int32_t least, int32_t most, const char* what) {
  // An already damaged file keeps its first message. For example, 24 carry-over flags against
  // least = most = 25 marks "carry-over flag count 24, 25 expected".
  if (file->Damaged() || (count >= size_t(least) && count <= size_t(most))) return;
  std::string text;
  if (least == most) Format(text, "%s %u, %d expected", what, unsigned(count), least);
  else Format(text, "%s %u, at least %d expected", what, unsigned(count), least);
  file->MarkDamaged(text.c_str());
}

}  // namespace

// ---- the list elements ----

void cStoryIntRec::RegisterFields(int32_t) {
  // All five values are stored in every version, so the version argument is not used.
  for (int32_t& value : m_nValue) PushInt32Field(this, &value);
}

void cStoryIntRec::Load(cDataFile* file) {
  cSaveData::Load(file);
  // The definition's record follows the five values. Nothing more is read once the framing has
  // marked the file damaged.
  if (!file->Damaged()) m_Def.Load(file);
}

void cStoryIntRec::Save(cDataFile* file) {
  cSaveData::Save(file);
  m_Def.Save(file);
}

void cStoryTextRec::RegisterFields(int32_t version) {
  // The registration order is the file order. The three key fields come before m_nBest, and the
  // key string comes after the name, only from version 759.
  if (version >= kEntryKeySince) {
    PushInt32Field(this, &m_bKeyed);
    PushInt32Field(this, &m_nKeyA);
    PushInt32Field(this, &m_nKeyB);
  }
  PushInt32Field(this, &m_nBest);
  PushStringField(this, &m_strName);
  if (version >= kEntryKeySince) PushStringField(this, &m_strKey);
}

void cStoryTextRec::Load(cDataFile* file) {
  cSaveData::Load(file);
  // An older entry has its name copied into its key, because FindStageEntryValue and
  // RecordStageBest match entries by key alone.
  if (file->Version() < kEntryKeySince) {
    m_strKey = m_strName;
    m_bKeyed = 0;
  }
}

void cIntPair::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nA);
  PushInt32Field(this, &m_nB);
}

// ---- the game state ----

void cStoryData::RegisterFields(int32_t version) {
  auto push = [this](int32_t* field) { PushInt32Field(this, field); };
  push(&m_bCarryOver);
  push(&m_nMapX);
  push(&m_nMapY);
  push(&m_nMapEntry);
  push(&m_nMapCycle);
  // Each gated field is registered only from the version shown. The order of this list decides
  // where every later field sits in the file.
  if (version >= 758) {
    push(&m_bKeyed);
    push(&m_nKeyA);
    push(&m_nKeyB);
  }
  // These nine fields are stored in every version, in this order.
  for (int32_t* field : {&m_nStage, &m_nStagePart, &m_nInitLives, &m_nLives, &m_nStageScore, &m_nTotalScore,
                         &m_nBestSum, &m_nTimeLeftTotal, &m_nPlayTimeTotal})
    push(field);
  if (version >= 182) {
    push(&m_nHpTotal);
    push(&m_nSpTotal);
  }
  push(&m_bSequence);
  push(&m_nBgm);
  if (version >= kBgmOptionSince) push(&m_nBgmOption);
  if (version >= 194) push(&m_nMapDir);
  if (version >= 190) push(&m_bQuitRequest);
  if (version >= 191) {
    push(&m_nPrevMapX);
    push(&m_nPrevMapY);
  }
  push(&m_nOpenChallenges);
  push(&m_nSaveSlot);
  if (version >= 169) push(&m_bAutoSave);
  push(&m_bRankPanel);
  push(&m_nRankPage);
  if (version >= 678) {
    push(&m_bNextStart);
    push(&m_nNextStartX);
    push(&m_nNextStartY);
  }
  if (version >= 679) push(&m_nNextStartMode);

  // The strings come after all the int32 fields. The stage key is stored only from 724.
  PushStringField(this, &m_strStage);
  if (version >= kStageKeySince) PushStringField(this, &m_strStageKey);
  PushStringField(this, &m_strName);
}

void cStoryData::Load(cDataFile* file) {
  // The version is taken before any reading and decides every gate below.
  const int32_t version = file->Version();
  cSaveData::Load(file);
  // The save time is copied as raw bytes of the struct.
  if (!file->Damaged()) file->Read(&m_SaveTime, sizeof m_SaveTime);
  if (version >= kCarryFlagsSince) {
    if (!file->Damaged()) LoadValueVector(m_vCarryFlags, file, "carry-over flag count");
    // The length is checked even after a failed read, because ExpectCount returns at once on a
    // damaged file.
    ExpectCount(file, m_vCarryFlags.size(), kStoryCarryFlagCount, kStoryCarryFlagCount, "carry-over flag count");
  } else {
    // Before the flags were stored every status carried over.
    m_vCarryFlags.assign(kStoryCarryFlagCount, 1);
  }
  if (!file->Damaged()) LoadRecordVector(m_vHero, file, kMinHeroBytes, "saved hero count");
  // A state always holds a hero's record, however many heroes there are.
  ExpectCount(file, m_vHero.size(), 1, INT32_MAX, "saved hero count");
  // Stage entries and challenge slots have no fixed length here; Validate sizes the challenge
  // slots later.
  if (!file->Damaged()) LoadRecordVector(m_vStageEntry, file, kMinRecordBytes, "stage entry count");
  if (!file->Damaged()) LoadRecordVector(m_vChallenge, file, kMinRecordBytes, "challenge slot count");
  if (!file->Damaged()) LoadValueVector(m_vStageFlag, file, "stage flag count");
  // Files of the layouts that fix a list's length must hold it whole; older
  // ones are brought to it by Validate, as they always were.
  if (version >= kStageFlagZeroSince)
    ExpectCount(file, m_vStageFlag.size(), kStoryStageFlagCount, kStoryStageFlagCount, "stage flag count");
  // Common variables must number exactly 1001 only from version 754; shorter older lists are
  // padded by Validate.
  if (!file->Damaged()) LoadValueVector(m_vCommonVar, file, "common variable count");
  if (version >= kCommonVarAllSince)
    ExpectCount(file, m_vCommonVar.size(), kCommonVarCount, kCommonVarCount, "common variable count");

  // Files older than 166 get play option 1.
  if (version < kBgmOptionSince) m_nBgmOption = 1;
  // Before 804, stage flag 0 is always set. The resize gives an empty list an element 0 to set,
  // and Validate then pads the list to 1000.
  if (version < kStageFlagZeroSince) {
    if (m_vStageFlag.empty()) m_vStageFlag.resize(1);
    m_vStageFlag[0] = 1;
  }
  Validate();
}

void cStoryData::Save(cDataFile* file) {
  cSaveData::Save(file);
  // Save always writes the current layout, with no version gates.
  file->Write(&m_SaveTime, sizeof m_SaveTime);
  SaveValueVector(m_vCarryFlags, file);
  SaveRecordVector(m_vHero, file);
  SaveRecordVector(m_vStageEntry, file);
  SaveRecordVector(m_vChallenge, file);
  SaveValueVector(m_vStageFlag, file);
  SaveValueVector(m_vCommonVar, file);
}

void cStoryData::Reset() {
  // The base record is cleared first, then each list is given its new-run length.
  Clear();
  m_SaveTime = os::SYSTEMTIME{};
  m_vCarryFlags.assign(kStoryCarryFlagCount, 0);
  m_vHero.assign(1, cStoryIntRec());
  m_vStageFlag.assign(kStoryStageFlagCount, 0);
  m_vStageFlag[0] = 1;
  m_vCommonVar.assign(kCommonVarCount, 0);
  m_vStageEntry.clear();
  m_vChallenge.clear();
  m_nOpenChallenges = 1;
  // A slot of -1 means that saves write no story slot.
  m_nSaveSlot = -1;
  m_strName = "aaa";
  m_vStartCommonVar.clear();
  m_nStartLives = 0;
  m_nStartTotalScore = 0;
}

void cStoryData::Validate() {
  const cWorldMapData& map = g_WorldMapData;
  // A position off the world-map grid goes back to the map's cursor start.
  if (m_nMapX < 0 || m_nMapX >= map.m_nWidth) m_nMapX = map.m_nCursorX;
  if (m_nMapY < 0 || m_nMapY >= map.m_nHeight) m_nMapY = map.m_nCursorY;

  // A negative system slot count is treated as 0. The resize cuts extra slots or adds blank pairs.
  const int32_t slots = std::max(g_SystemData.m_nSlotCount, 0);
  m_vChallenge.resize(size_t(slots));
  if (m_nOpenChallenges > slots) m_nOpenChallenges = slots;

  // Longer lists are cut and shorter ones padded with 0. Only the hero list keeps any length of at
  // least one.
  m_vCarryFlags.resize(kStoryCarryFlagCount);
  if (m_vHero.empty()) m_vHero.resize(1);
  m_vStageFlag.resize(kStoryStageFlagCount);
  m_vCommonVar.resize(kCommonVarCount);

  // The ranking page is clamped to 0..4, while a save slot out of range reverts to -1.
  m_nRankPage = std::clamp(m_nRankPage, 0, kRankingPageCount - 1);
  if (m_nSaveSlot < -1 || m_nSaveSlot >= kStorySlotCount) m_nSaveSlot = -1;
}
