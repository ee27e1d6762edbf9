/*
 * Reads, writes, upgrades and checks the three palette definition kinds (blocks, characters,
 * items) and their lists. Each record's Load first reads the registered fields through cSaveData,
 * then the position, inheritance mask, condition list and kind-specific lists, skipping each step
 * once the file is damaged. It then adjusts values from older versions, copies inherited groups
 * from its parent and clamps references. Save clamps first, then writes in the same order Load
 * reads. The list helpers read a counted list of records, reset entry 0, and pad lists to two
 * entries.
 */
#include "stage/palette_records.h"

#include <algorithm>
#include <utility>

#include "stage/flow_project.h"
#include "stage/mirrored_offset.h"
#include "stage/palette_inherit.h"

namespace {

// A stored index is compared unsigned, so a negative one is out of range too.
bool OutOfRange(int32_t index, int32_t count) { return uint32_t(index) >= uint32_t(count); }

void ReadPosition(cDataFile* file, int16_t& x, int16_t& y) {
  // y is read only after x was read.
  if (file->Read(&x, sizeof x)) file->Read(&y, sizeof y);
}

void WritePosition(cDataFile* file, int16_t x, int16_t y) {
  file->Write(&x, sizeof x);
  file->Write(&y, sizeof y);
}

// int32 n and n bytes; the mask takes exactly the stored length.
void ReadMask(cDataFile* file, std::vector<uint8_t>& mask) {
  int32_t n = 0;
  // On a failed read or a refused count the mask keeps what it held; otherwise its length is
  // exactly n, whatever the record's group count.
  if (!file->ReadInt32(n) || !file->CheckCount(n, 1, "mask length")) return;
  mask.resize(size_t(n), 0);
  file->Read(mask.data(), mask.size());
}

void WriteMask(cDataFile* file, const std::vector<uint8_t>& mask) {
  file->WriteInt32(int32_t(mask.size()));
  file->Write(mask.data(), mask.size());
}

// The new property group of a version: the mask is made `groups` long, a 1
// is inserted at `index` (the group then comes from the parent) and the last
// byte falls off, so the length stays.
void InsertInheritedGroup(std::vector<uint8_t>& mask, size_t groups, size_t index) {
  // Example: mask {1,0,1}, groups 5, index 2: resize gives {1,0,1,0,0}, insert gives
  // {1,0,1,1,0,0}, and pop_back gives {1,0,1,1,0}. A mask longer than groups is cut to groups
  // first.
  mask.resize(groups, 0);
  mask.insert(mask.begin() + std::ptrdiff_t(index), 1);
  mask.pop_back();
}

// Files before 219 counted the shot sheet's pictures one lower.
void UpgradeShotGraphic(int32_t version, int8_t sheet, int16_t& graphic) {
  // Example: a version-200 file on the shot sheet turns graphic 4 into 5; a graphic already at
  // kMaxShotSheetGraphic stays there.
  if (version < 219 && sheet == SHEET_SHOT) graphic = int16_t(std::min(graphic + 1, int32_t(kMaxShotSheetGraphic)));
}

// No conditions, no key conditions, no commands, and group, flag index and
// trigger 0: a flow that can never do anything.
bool IsEmptyFlow(const cFlow& flow) {
  // ClampCharaDefIndices erases the flows that pass this test.
  return flow.m_vCond.empty() && flow.m_vKeyCond.empty() && flow.m_vCmd.empty() && flow.m_nGroup == 0 &&
         flow.m_nFlagIndex == 0 && flow.m_nTrigger == 0;
}

template <class T>
void LoadDefinitionList(std::vector<T>& list, cDataFile* file, size_t minBytes, const char* what) {
  int32_t count = 0;
  if (!file->ReadInt32(count)) return;
  // A refused count leaves the previous list untouched; the clear happens only after the count
  // passes.
  if (!file->CheckCount(count, minBytes, what)) return;
  list.clear();
  list.resize(size_t(count));
  for (T& record : list) {
    // Once the file is damaged the loop stops, and the remaining entries stay as resize made them,
    // without Load or Reset.
    if (file->Damaged()) return;
    record.Load(file);
  }
}

template <class T>
void ResetFirst(std::vector<T>& list) {
  // Only entry 0 is reset; an empty list stays empty.
  if (!list.empty()) list.front().Reset();
}

template <class T>
void FillUpTo2(std::vector<T>& list) {
  // Existing entries are untouched and added ones are Reset, so a list of 3 stays as it is and an
  // empty one gets two default entries.
  while (list.size() < 2) {
    list.emplace_back();
    list.back().Reset();
  }
}

}  // namespace

// ---- cBlock ----

void cBlock::RegisterFields(int32_t version) {
  // Registration order is the stored field order; the version is not consulted, so every version
  // reads the same block layout.
  PushStringField(this, &m_str);
  PushInt8Field(this, &m_nParentKind);
  PushInt16Field(this, &m_nParentIndex);
  PushInt8Field(this, &b3);
  PushInt8Field(this, &b4);
  PushInt16Field(this, &b5);
  PushInt8Field(this, &b6);
  PushInt16Field(this, &b7);
  PushInt8Field(this, &b8);
  PushInt8Field(this, &b9);
  PushInt8Field(this, &b10);
  PushInt16Field(this, &b11);
  PushInt8Field(this, &b12);
  PushInt8Field(this, &b13);
  PushInt8Field(this, &b14);
  PushInt32Field(this, &b15);
  PushInt8Field(this, &b16);
  PushInt16Field(this, &b17);
  PushInt8Field(this, &b18);
}

// An all-zero mask inherits nothing.
void cBlock::Reset() {
  Clear();
  m_vMask.assign(kGroupCount, 0);
  b12 = 1;
  b13 = -1;
}

void cBlock::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (!file->Damaged()) ReadPosition(file, m_x, m_y);
  if (!file->Damaged()) ReadMask(file, m_vMask);
  if (!file->Damaged()) LoadRecordList72(m_vCond, file);
  // Runs before ApplyInherit, so only the record's own stored values are shifted; inherited values
  // are copied as the parent holds them.
  UpgradeShotGraphic(file->Version(), b6, b5);
  ApplyInherit();
  ValidatePalette();
}

void cBlock::Save(cDataFile* file) {
  // Checked before writing, so what is written has passed the same checks that Load applies.
  ValidatePalette();
  cSaveData::Save(file);
  WritePosition(file, m_x, m_y);
  WriteMask(file, m_vMask);
  SaveRecordList(m_vCond, file);
}

// ---- cCharaDef ----

void cCharaDef::RegisterFields(int32_t version) {
  PushStringField(this, &m_str);
  PushInt8Field(this, &m_nParentKind);
  PushInt16Field(this, &m_nParentIndex);
  PushInt8Field(this, &c3);
  PushInt8Field(this, &c4);
  PushInt8Field(this, &c5);
  PushInt8Field(this, &c6);
  PushInt16Field(this, &c7);
  PushInt16Field(this, &c8);
  PushInt16Field(this, &c9);
  PushInt16Field(this, &c10);
  PushInt8Field(this, &c11);
  PushInt8Field(this, &c12);
  PushInt16Field(this, &c13);
  PushInt8Field(this, &c14);
  PushInt16Field(this, &c15);
  PushInt16Field(this, &c16);
  PushInt8Field(this, &c17);
  PushInt8Field(this, &c18);
  PushInt16Field(this, &c19);
  // Fields gated by a version are absent from older files and keep their prior values; Upgrade
  // then sets them.
  if (version >= 196) PushInt8Field(this, &c20);
  PushInt8Field(this, &c21);
  PushInt16Field(this, &c22);
  if (version >= 196) PushInt8Field(this, &c23);
  PushInt8Field(this, &c24);
  PushInt16Field(this, &c25);
  PushInt8Field(this, &c26);
  PushInt8Field(this, &c27);
  PushInt8Field(this, &c28);
  PushInt8Field(this, &c29);
  PushInt8Field(this, &c30);
  PushInt8Field(this, &c31);
  PushInt8Field(this, &c32);
  if (version >= 285) PushInt8Field(this, &c33);
  PushInt8Field(this, &c34);
  PushInt8Field(this, &c35);
  if (version >= 210) PushInt8Field(this, &c36);
  PushInt8Field(this, &c37);
  PushInt8Field(this, &c38);
  PushInt32Field(this, &c39);
  PushInt32Field(this, &c40);
  PushInt16Field(this, &c41);
  if (version >= 201) PushInt8Field(this, &c42);
  PushInt32Field(this, &c43);
  PushInt8Field(this, &c44);
  PushInt16Field(this, &c45);
  if (version >= 168) PushInt32Field(this, &c46);
  PushInt8Field(this, &c47);
  PushInt32Field(this, &c48);
  PushInt8Field(this, &c49);
  PushInt8Field(this, &c50);
  PushInt16Field(this, &c51);
  PushInt8Field(this, &c52);
  PushInt8Field(this, &c53);
}

void cCharaDef::Reset() {
  Clear();
  m_vMask.assign(kGroupCount, 0);
  m_nPlaceValue = 0;
  m_nBodyAttack = 0;
  c14 = 1;
  c17 = 3;
  c21 = 1;
  c26 = 1;
  c28 = 1;
  c31 = 1;
  c35 = 1;
  c39 = 10;
  c41 = 10;
  c49 = 1;
}

void cCharaDef::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Cleared on every load, so a reused record never keeps a value from before.
  m_nBodyAttack = 0;  // not stored
  if (!file->Damaged()) ReadPosition(file, m_x, m_y);
  if (!file->Damaged()) file->Read(&m_nPlaceValue, sizeof m_nPlaceValue);
  if (!file->Damaged()) ReadMask(file, m_vMask);
  if (!file->Damaged()) LoadRecordList72(m_vCond, file);
  if (!file->Damaged()) LoadFlowVector(m_vFlow, file);
  if (ShouldDropMarkedFlows()) DropMarkedSubFlows(m_vFlow);
  // Only files older than the current version are upgraded, and each step is keyed on the file's
  // version.
  if (file->Version() < g_DataVersion) Upgrade(file->Version());
  ApplyInherit();
  ClampCharaDefIndices(*this);
}

void cCharaDef::Upgrade(int32_t version) {
  // The steps run in ascending version order, and the mask inserts depend on it. A file before 168
  // gets the group inserted at 27, then one at 24, then one at 21, so that first group ends at 29,
  // the one copying c46, and the one inserted at 24 ends at 25, copying c42.
  if (version < 168) {
    c46 = 0;
    InsertInheritedGroup(m_vMask, kGroupCount, 27);
  }
  if (version < 196) {
    c20 = 0;
    c23 = 0;
  }
  if (version < 201) {
    c42 = 0;
    InsertInheritedGroup(m_vMask, kGroupCount, 24);
  }
  // Only files from 201 to 205 reach this with c42 as stored, since older ones just got 0; values
  // 2 and up move one higher, so 2 becomes 3.
  if (version < 206 && c42 >= 2) ++c42;
  if (version < 210) {
    c36 = 0;
    InsertInheritedGroup(m_vMask, kGroupCount, 21);
  }
  UpgradeShotGraphic(version, c14, c13);
  // c33 is registered only from 285 on, so older files get 1 here.
  if (version < 285) c33 = 1;
}

void cCharaDef::Save(cDataFile* file) {
  // Clamped before writing, which may also drop empty flows and an out-of-range parent.
  ClampCharaDefIndices(*this);
  cSaveData::Save(file);
  WritePosition(file, m_x, m_y);
  file->WriteInt32(m_nPlaceValue);
  WriteMask(file, m_vMask);
  SaveRecordList(m_vCond, file);
  SaveRecordList(m_vFlow, file);
}

double cCharaDef::GetMirroredOffsetX(int32_t n, int32_t dir) const {
  // Mirroring is asked for only with direction 1 and c11 set; every other direction passes false.
  return MirroredOffset(c7, c8, n, dir == 1 && c11 != 0);
}

double cCharaDef::GetMirroredOffsetY(int32_t n, int32_t dir) const {
  return MirroredOffset(c9, c10, n, dir == 1 && c12 != 0);
}

void ClampCharaDefIndices(cCharaDef& chara) { ClampCharaDefIndices(chara, CurrentPalettes()); }

void ClampCharaDefIndices(cCharaDef& chara, const PaletteContext& palettes) {
  DropBadParentRef(chara, palettes);
  const cFlowProject* project = GetFlowProject();
  // Checked only on the own-bitmap sheet, and reset to 1 rather than 0.
  if (project && chara.c14 == SHEET_OWN_BITMAP && OutOfRange(chara.c13, project->GetDbCount(DB_BMP_CHARAEXC)))
    chara.c13 = 1;
  if (chara.c35 < 1) chara.c35 = 1;
  // Without a loaded project these database indices are left as they are.
  if (project) {
    if (OutOfRange(chara.c16, project->GetDbCount(DB_ANIMESET))) chara.c16 = 0;
    if (OutOfRange(chara.c19, project->GetDbCount(DB_CHARAEFFECT))) chara.c19 = 0;
    if (OutOfRange(chara.c22, project->GetDbCount(DB_CHARAEFFECT))) chara.c22 = 0;
    if (OutOfRange(chara.c45, project->GetDbCount(DB_EFFECT))) chara.c45 = 0;
  }
  if (chara.c26 == 0) {
    chara.c34 = 0;
    chara.c6 = 0;
  }
  // Commands are clamped before empty flows are erased, so the test sees the clamped lists; a
  // character may end up with no flows.
  for (cFlow& flow : chara.m_vFlow) flow.ClampCommands();
  std::erase_if(chara.m_vFlow, IsEmptyFlow);
}

void ClampCharaDefIndices2(cCharaDef& chara, const PaletteSizes& sizes) {
  // This second pass needs the palette sizes, so the common palette's Validate calls it separately
  // from ClampCharaDefIndices.
  for (cFlow& flow : chara.m_vFlow) flow.ClampCommandRefs(sizes);
}

// ---- cItem ----

void cItem::RegisterFields(int32_t version) {
  PushStringField(this, &m_str);
  PushInt8Field(this, &m_nParentKind);
  PushInt16Field(this, &m_nParentIndex);
  PushInt8Field(this, &i3);
  PushInt8Field(this, &i4);
  PushInt16Field(this, &i5);
  PushInt16Field(this, &i6);
  PushInt16Field(this, &i7);
  PushInt8Field(this, &i8);
  PushInt16Field(this, &i9);
  PushInt8Field(this, &i10);
  PushInt8Field(this, &i11);
  PushInt8Field(this, &i12);
  PushInt16Field(this, &i13);
  PushInt8Field(this, &i14);
  PushInt8Field(this, &i15);
  PushInt8Field(this, &i16);
  PushInt16Field(this, &i17);
}

void cItem::Reset() {
  Clear();
  m_vMask.assign(kGroupCount, 0);
  i8 = SHEET_ITEM;
  i10 = 6;
  i14 = 1;
  i16 = 1;
}

void cItem::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (!file->Damaged()) ReadPosition(file, m_x, m_y);
  if (!file->Damaged()) ReadMask(file, m_vMask);
  if (!file->Damaged()) LoadRecordList72(m_vCond, file);
  if (!file->Damaged()) LoadFlowCmdList(m_vItemCmd, file);
  UpgradeShotGraphic(file->Version(), i8, i7);
  ApplyInherit();
  ValidatePalette();
}

void cItem::Save(cDataFile* file) {
  ValidatePalette();
  cSaveData::Save(file);
  WritePosition(file, m_x, m_y);
  WriteMask(file, m_vMask);
  SaveRecordList(m_vCond, file);
  SaveRecordList(m_vItemCmd, file);
}

void cItem::ClampCmds(const PaletteSizes& sizes) {
  for (cFlowCmd& cmd : m_vItemCmd) ClampCmdParams2(cmd, sizes);
}

// ---- flow lists ----

void ResizeFlowVector(std::vector<cFlow>& list, size_t n, const cFlow& value) { list.resize(n, value); }

// CopyFlows pads and refills flow lists with this value.
cFlow MakeDefaultFlow() {
  cFlow flow;
  flow.Clear();
  flow.m_nKeyGap = 3;
  return flow;
}

// ---- palette lists ----

void LoadBlockList(std::vector<cBlock>& list, cDataFile* file) {
  // The minimum record size is passed to CheckCount along with the count.
  LoadDefinitionList(list, file, kMinBlockBytes, "block count");
}
void LoadCharaDefList(std::vector<cCharaDef>& list, cDataFile* file) {
  LoadDefinitionList(list, file, kMinCharaDefBytes, "character count");
}
void LoadItemList(std::vector<cItem>& list, cDataFile* file) {
  LoadDefinitionList(list, file, kMinItemBytes, "item count");
}

void ResetFirstEntry(std::vector<cBlock>& list) { ResetFirst(list); }
void ResetFirstEntry(std::vector<cCharaDef>& list) { ResetFirst(list); }
void ResetFirstEntry(std::vector<cItem>& list) { ResetFirst(list); }

// The common palette's Validate calls these before it checks the entries.
void FillPaletteList(std::vector<cBlock>& list) { FillUpTo2(list); }
void FillPaletteList(std::vector<cCharaDef>& list) { FillUpTo2(list); }
void FillPaletteList(std::vector<cItem>& list) { FillUpTo2(list); }
