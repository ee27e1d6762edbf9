/*
 * Defines the stage globals, the stored layout of each stage record by file version, the default
 * state of a new stage and the readers for its lists. Each RegisterFields pushes fields in file
 * order and, by version, skips fields an older file lacks or pushes null slots for values it
 * stored but that are no longer kept, so one call list serves every version. The cStage
 * constructor runs Reset after Register, giving the defaults a stage holds before a file is read.
 * LoadGrownList sizes a list from a count read from the file, then loads each element in turn
 * until the file is damaged.
 */
#include "stage/stage_record.h"

cStage g_Stage;
cStage g_StageOrg;
std::string g_StageFilePath;

namespace {
// Kind 2 palette references name the palette of the stage being played.
const bool kStagePaletteInstalled = (SetStagePalette(g_Stage.Palette()), true);
}  // namespace

// ---- cStageIntSet ----

void cStageIntSet::RegisterFields(int32_t version) {
  // Field 0 is stored by every version; fields 1 to 3 only from 125, so an older file leaves them
  // at the values they already had.
  PushInt32Field(this, &m_nValue[0]);
  if (version >= 125)
    for (int i = 1; i <= 3; ++i) PushInt32Field(this, &m_nValue[i]);
  for (int i = 4; i <= 7; ++i) PushInt32Field(this, &m_nValue[i]);
}

void cStageIntSet::Set(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h) {
  const int32_t values[8] = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) m_nValue[i] = values[i];
}

// ---- cBackLayer ----

void cBackLayer::RegisterFields(int32_t version) {
  // l1 is stored only from 62; an older file leaves it as the constructor or Reset left it.
  if (version >= 62) PushInt32Field(this, &l1);
  PushInt32Field(this, &l2);
  PushInt32Field(this, &l3);
  PushInt32Field(this, &l4);
  if (version >= 61) {
    PushDoubleField(this, &l5);
    PushDoubleField(this, &l6);
    PushInt32Field(this, &l7);
    PushInt32Field(this, &l8);
  } else {
    // Two int32 where l5 and l6 are now; dropped.
    PushInt32Field(this, nullptr);
    PushInt32Field(this, nullptr);
  }
  PushStringField(this, &m_str);
  if (version >= 62) {
    PushDoubleField(this, &l9);
    PushDoubleField(this, &l10);
  } else if (version == 61) {
    PushInt32Field(this, nullptr);
    PushInt32Field(this, nullptr);
  }
}

// LoadGrownList's grow step calls this for each layer a file adds beyond the list's current
// length; l2, l4 and the fields after l6 stay as Clear leaves them.
void cBackLayer::Reset() {
  Clear();
  l1 = 1;
  l3 = 16;
  l5 = 0.2;
  l6 = 0.1;
}

// ---- cNameRecord ----

void cNameRecord::RegisterFields(int32_t version) { PushStringField(this, &m_str); }

// ---- cStage ----

void cStage::RegisterFields(int32_t version) {
  // The push order is the file order: moving a push changes which stored value lands in which
  // field.
  PushStringField(this, &m_str);
  for (int32_t* p : {&nWidth, &s2, &s3, &nHeight, &s5, &s6, &s7, &s8, &s9, &s10, &s11, &s12, &nFps, &s14, &s15, &s16,
                     &s17, &s18, &s19, &s20})
    PushInt32Field(this, p);
  PushDoubleField(this, &dGravity);
  PushInt32Field(this, &nHitCheckLevel);
  PushInt32Field(this, &s23);
  PushInt32Field(this, &nBgm);
  if (version >= 166) PushInt32Field(this, &s25);
  if (version >= 199) PushInt32Field(this, &s26);
  PushInt32Field(this, &s27);
  PushInt32Field(this, &s28);
  PushInt32Field(this, &s29);
  if (version >= 183) PushInt32Field(this, &s30);
  if (version >= 184) PushInt32Field(this, &s31);
  PushInt32Field(this, &s32);
  if (version >= 225) PushInt32Field(this, &s33);
  PushInt32Field(this, &s34);
  PushInt32Field(this, &s35);
  // The v155 and v200 groups sit between always-stored fields; a version 180 file, for example,
  // stores s40 to s47 but none of s36 to s39.
  const bool v155 = version >= 155, v200 = version >= 200;
  if (v200)
    for (int32_t* p : {&s36, &s37, &s38, &s39}) PushInt32Field(this, p);
  PushInt32Field(this, &s40);
  PushInt32Field(this, &s41);
  if (v155) {
    PushInt32Field(this, &s42);
    PushInt32Field(this, &s43);
  }
  for (int32_t* p : {&s44, &s45, &s46, &s47}) PushInt32Field(this, p);
  if (v200) {
    PushInt32Field(this, &s48);
    PushInt32Field(this, &s49);
  }
  if (v155) {
    PushInt32Field(this, &s50);
    PushInt32Field(this, &s51);
  }
  if (v200) PushInt32Field(this, &s52);
  for (int32_t* p : {&s53, &s54, &s55}) PushInt32Field(this, p);
  if (v200) PushInt32Field(this, &s56);
  for (int32_t* p : {&s57, &s58, &s59}) PushInt32Field(this, p);
  if (v200)
    for (int32_t* p : {&s60, &s61, &s62, &s63}) PushInt32Field(this, p);
  PushInt32Field(this, &s64);
  PushInt32Field(this, &s65);
  if (v155) {
    PushInt32Field(this, &s66);
    PushInt32Field(this, &s67);
  }
  PushInt32Field(this, &s68);
  PushInt32Field(this, &s69);
  if (v200) {
    PushInt32Field(this, &s70);
    PushInt32Field(this, &s71);
  }
  if (v155) {
    PushInt32Field(this, &s72);
    PushInt32Field(this, &s73);
  }
  for (int32_t* p : {&s74, &s75, &s76, &s77, &s78, &s79, &s80, &s81, &s82, &s83, &s84, &s85, &s86, &nSubSteps})
    PushInt32Field(this, p);
  for (double* p : {&s88, &s89, &dSpeedLimit, &dGravityStep, &s92}) PushDoubleField(this, p);
  for (int32_t* p : {&s93, &s94, &s95, &s96, &s97, &s98}) PushInt32Field(this, p);
}

namespace {
// Makes a list exactly one long: entries beyond the first go, an existing
// first entry stays as it is, an empty list gets one default record.
template <class T>
void KeepOne(std::vector<T>& list) {
  list.resize(1);
}
}  // namespace

// The placed lists are emptied, while each palette list keeps its first entry as it was, or gets
// one default record if it was empty.
void cStage::Reset() {
  Clear();
  vPlacedBlock.clear();
  vPlacedChara.clear();
  vPlacedItem.clear();
  KeepOne(vPaletteBlock);
  KeepOne(vPaletteChara);
  KeepOne(vPaletteItem);

  nFps = 60;
  s14 = 0;
  s15 = 200;
  s16 = 20;
  dGravity = 0.4;
  nHitCheckLevel = 10;
  s23 = 0;
  s27 = 1;
  s94 = 1;
  s30 = 1;
  s31 = 0;
  s32 = 0;
  s33 = 1;
  s34 = 1;
  s35 = 1;
  s96 = 0;
  s95 = 30;
  s98 = 0;
  s97 = 30;

  // A stage starts with one layer; a new one is cleared, not given a new
  // layer's values.
  if (vBackLayer.empty()) {
    vBackLayer.emplace_back();
    vBackLayer.back().Clear();
  }
  // Layers after the first are dropped; the first keeps its values except l2, which is set to 1.
  vBackLayer.resize(1);
  vBackLayer.front().l2 = 1;

  // assign also sets the count, so every stage starts with exactly kStageFlagCount flags, all 1.
  vStageFlags.assign(kStageFlagCount, 1);

  aIntSet[0].Set(0, 0, 0, 0, 0, 0, 0, 0);
  aIntSet[1].Set(0, 0, 0, 0, 0, 0, 0, 0);
  aIntSet[2].Set(0, 0, 0, 0, 0, 0, 0, 0);
  aIntSet[3].Set(1, 1, 1, 1, 0, 0, 0, 0);
  aIntSet[4].Set(1, 1, 1, 1, 10, 10, 10, 10);

  s36 = 16, s37 = 24, s38 = 16, s39 = 16;
  s40 = 16, s41 = 24, s42 = 16, s43 = 16;
  s44 = 12, s45 = 8, s46 = 16, s47 = 16;
  s48 = 1, s49 = 0, s50 = 1, s51 = 0;
  s60 = 16, s61 = 24, s62 = 16, s63 = 16;
  s64 = 12, s65 = 24, s66 = 12, s67 = 16;
  s68 = 30, s69 = 30, s70 = 1, s71 = 0, s72 = 1, s73 = 0;
  s74 = 28, s75 = 28;
  s76 = s77 = s78 = s79 = s80 = s81 = s82 = s83 = 16;
  s84 = 1;
}

// ---- lists ----

void ClearBlockList(std::vector<cBlock>& list) { std::vector<cBlock>().swap(list); }
// Swapping with an empty vector frees the storage as well, which clear() would keep.
void ClearCharaDefList(std::vector<cCharaDef>& list) { std::vector<cCharaDef>().swap(list); }
void ClearItemList(std::vector<cItem>& list) { std::vector<cItem>().swap(list); }

namespace {
// The fewest bytes a record body takes: its field count and string count.
constexpr size_t kMinBodyBytes = 8;

template <class T, class Grow>
void LoadGrownList(std::vector<T>& list, cDataFile* file, const char* what, Grow grow) {
  int32_t count = 0;
  // A failed read, or a count that CheckCount refuses, leaves the list exactly as it was.
  if (!file->ReadInt32(count) || !file->CheckCount(count, kMinBodyBytes, what)) return;
  while (list.size() < size_t(count)) grow(list);
  list.resize(size_t(count));
  for (T& record : list) {
    // Once the file is damaged, reading stops and the remaining records keep their earlier values.
    if (file->Damaged()) return;
    record.Load(file);
  }
}
}  // namespace

void LoadBackLayerList(std::vector<cBackLayer>& list, cDataFile* file) {
  LoadGrownList(list, file, "back layer count", [](std::vector<cBackLayer>& l) { l.emplace_back().Reset(); });
}

void LoadNameRecordList(std::vector<cNameRecord>& list, cDataFile* file) {
  LoadRecordVector(list, file, kMinBodyBytes, "name record count");
}
