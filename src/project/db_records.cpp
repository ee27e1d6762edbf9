/*
 * Implements reading, writing and defaults for the database record classes. RegisterFields
 * chooses, by data version, which fields the base cSaveData framing reads and writes, and in what
 * order. Load runs that base read, then any nested list through LoadNestedList, then version
 * fix-ups: m_nExtra zeroed before 153, animation-set slots reshaped before 128, effect parameters
 * refilled before 511. Save writes the base body, then the nested list, in the same order Load
 * reads them. The Default helpers build the element that new nested entries are copied from.
 */
#include "project/db_records.h"

#include <iterator>

#include "common/checked_at.h"
#include "stage/flow_cmd_kinds.h"

namespace {

// Each nested element is a whole body; an animation also has its frame count.
constexpr size_t kMinFrameBytes = kMinRecordBytes;
// An animation slot holds a whole body plus its own uint32 frame count, so at least 12 bytes.
constexpr size_t kMinAnimeBytes = kMinRecordBytes + 4;
constexpr size_t kMinSwordElemBytes = kMinRecordBytes;
constexpr size_t kMinEffectElemBytes = kMinRecordBytes;

// Files before this version may hold m_nExtra, but not a meaningful one.
constexpr int32_t kExtraKeptFrom = 153;

cAnimeFrame DefaultFrame() {
  cAnimeFrame frame;
  frame.SetDefaults();
  return frame;
}

cAnimeData DefaultAnime() {
  cAnimeData anime;
  anime.SetDefault();
  return anime;
}

cSwordTypeElem DefaultSwordElem() {
  cSwordTypeElem elem;
  elem.SetDefaults();
  return elem;
}

cEffectElem DefaultEffectElem() {
  cEffectElem elem;
  elem.SetDefaults();
  return elem;
}

void DropOldExtra(cDataFile* file, int32_t& extra) {
  // A version-151 file does register m_nExtra (from 151), but the value read is replaced by 0
  // here.
  if (file->Version() < kExtraKeptFrom) extra = 0;
}

}  // namespace

// ---- animations ----

void cAnimeFrame::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nPattern);
  PushInt32Field(this, &m_nTime);
  PushInt32Field(this, &m_nLock);
}

void cAnimeFrame::SetDefaults() {
  Clear();
  m_nTime = 1;
}

void cAnimeData::RegisterFields(int32_t version) {
  // The three values come before the name only from version 55. An older file leaves them at
  // whatever the record held.
  if (version >= 55) {
    PushInt16Field(this, &m_wValue1);
    PushInt8Field(this, &m_byValue2);
    PushInt16Field(this, &m_wValue3);
  }
  PushStringField(this, &m_strName);
}

void cAnimeData::Load(cDataFile* file) {
  cSaveData::Load(file);
  LoadNestedList(m_vFrame, file, DefaultFrame(), kMinFrameBytes, "animation frame count");
}

void cAnimeData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveNestedList(m_vFrame, file);
}

void cAnimeData::SetDefault() {
  Clear();
  m_vFrame.assign(1, DefaultFrame());
  m_byValue2 = 1;
}

void cAnimeSetData::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nCellOffset1);
  PushInt32Field(this, &m_nCellOffset2);
  if (version >= 119) PushInt32Field(this, &m_nCellOffset3);
  PushStringField(this, &m_strName);
}

void cAnimeSetData::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Each slot the file adds starts as a copy of this default animation.
  const cAnimeData slot = DefaultAnime();
  LoadNestedList(m_vSlot, file, slot, kMinAnimeBytes, "animation slot count");
  const int32_t version = file->Version();
  if (version < 119) m_vSlot.resize(4, slot);
  // For files before 128 the slot list is made exactly four long: extra slots are dropped and
  // missing ones become default animations. This keeps indices 2 and 3 in range, and their names
  // are then overwritten whatever the file stored.
  if (version < 128) {
    m_vSlot.resize(4, slot);
    CheckedAt(m_vSlot, 2).m_strName = "飛行";
    CheckedAt(m_vSlot, 3).m_strName = "飛行移動";
  }
}

void cAnimeSetData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveNestedList(m_vSlot, file);
}

void cAnimeSetData::SetDefaults() {
  Clear();
  m_nCellOffset1 = 4;
  m_nCellOffset2 = 8;
  m_nCellOffset3 = 0;
  static const char* const kSlotNames[] = {"立ち", "立ち移動", "飛行", "飛行移動"};
  // The number of names sets the slot count, four.
  m_vSlot.assign(std::size(kSlotNames), DefaultAnime());
  for (int32_t i = 0; i < int32_t(std::size(kSlotNames)); ++i) CheckedAt(m_vSlot, i).m_strName = kSlotNames[i];
}

// ---- character bitmaps ----

void cBmpCharaExcData::RegisterFields(int32_t version) {
  // Extra is read from 152, and the two cell fields from 172. Older files leave the cell fields as
  // the record held them.
  if (version >= 152) PushInt32Field(this, &m_nExtra);
  if (version >= 172) {
    PushInt32Field(this, &m_bBigCell);
    PushInt32Field(this, &m_nCellBlocks);
  }
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strFile);
}

void cBmpCharaExcData::Load(cDataFile* file) {
  cSaveData::Load(file);
  DropOldExtra(file, m_nExtra);
}

void cBmpCharaExcData::SetDefaults() {
  Clear();
  m_nCellBlocks = 2;
}

// ---- sword types ----

void cSwordTypeElem::RegisterFields(int32_t version) {
  PushInt32Field(this, &m_nOffsetX);
  PushInt32Field(this, &m_nOffsetY);
  // The mirror fields sit between the offsets and the placement, so the field order itself depends
  // on the version.
  if (version >= 138) {
    PushInt32Field(this, &m_bMirrorX);
    PushInt32Field(this, &m_bMirrorY);
  }
  PushInt32Field(this, &m_nPlace);
  PushInt32Field(this, &m_nSrcX);
  PushInt32Field(this, &m_nSrcY);
  PushInt32Field(this, &m_nSizeX);
  PushInt32Field(this, &m_nSizeY);
  PushInt32Field(this, &m_nTime);
}

void cSwordTypeElem::SetDefaults() {
  Clear();
  m_bMirrorX = 1;
}

void cSwordTypeData::RegisterFields(int32_t version) {
  if (version >= 151) PushInt32Field(this, &m_nExtra);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strFileA);
  PushStringField(this, &m_strFileB);
}

void cSwordTypeData::Load(cDataFile* file) {
  cSaveData::Load(file);
  LoadNestedList(m_vElem, file, DefaultSwordElem(), kMinSwordElemBytes, "sword element count");
  DropOldExtra(file, m_nExtra);
}

void cSwordTypeData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveNestedList(m_vElem, file);
}

void cSwordTypeData::SetDefaults() {
  Clear();
  m_vElem.assign(1, DefaultSwordElem());
  // The element's time is set here, after its own defaults, so the sword type's one step lasts
  // 1/10 s.
  CheckedAt(m_vElem, 0).m_nTime = 1;
}

// ---- effect animations ----

void cEffectElem::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nPattern);
  PushInt32Field(this, &m_nTime);
}

void cEffectElem::SetDefaults() {
  Clear();
  m_nTime = 1;
}

void cEffectData::RegisterFields(int32_t version) {
  if (version >= 151) PushInt32Field(this, &m_nExtra);
  PushInt32Field(this, &m_nCellWidth);
  PushInt32Field(this, &m_nCellHeight);
  PushInt32Field(this, &m_bScale);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strFile);
}

void cEffectData::Load(cDataFile* file) {
  cSaveData::Load(file);
  LoadNestedList(m_vElem, file, DefaultEffectElem(), kMinEffectElemBytes, "effect element count");
  DropOldExtra(file, m_nExtra);
}

void cEffectData::Save(cDataFile* file) {
  cSaveData::Save(file);
  SaveNestedList(m_vElem, file);
}

void cEffectData::SetDefaults() {
  Clear();
  m_nCellWidth = 32;
  m_nCellHeight = 32;
  m_bScale = 0;
  m_vElem.assign(1, DefaultEffectElem());
}

// ---- character and screen effects ----

namespace {

// Files before 511 did not keep the roughness of the wave and circle
// effects: it takes the parameter's default from the kinds' table.
constexpr int32_t kEffectParamsKeptFrom = 511;

// One row of a pre-511 upgrade: for a record of this kind, parameter `param` takes the default
// given by the kinds' table.
struct ParamUpgrade {
  int32_t kind;
  int32_t param;
};

constexpr ParamUpgrade kCharaUpgrades[] = {{4, 4}, {5, 4}, {10, 3}};
constexpr ParamUpgrade kScrUpgrades[] = {{6, 4}, {7, 4}, {10, 3}};

template <size_t N>
constexpr bool RowsInside(const ParamUpgrade (&cases)[N], int32_t kinds) {
  for (const ParamUpgrade& c : cases)
    if (c.kind >= kinds || c.param >= cEffectKindData::kParamCount) return false;
  return true;
}
static_assert(RowsInside(kCharaUpgrades, kCharaEffectKindCount));
static_assert(RowsInside(kScrUpgrades, kScrEffectKindCount));

template <size_t N>
void UpgradeParams(cEffectKindData& record, const ParamUpgrade (&cases)[N], const ParamDesc* table) {
  for (const ParamUpgrade& c : cases) {
    // Records of any other kind keep the parameters they loaded.
    if (record.m_nKind != c.kind) continue;
    // The table holds kEffectParamsPerKind descriptors per kind, in kind order. The row for kind
    // 10, parameter 3 is therefore 10 * kEffectParamsPerKind + 3.
    const size_t row = size_t(c.kind * kEffectParamsPerKind + c.param);
    record.m_nParam[c.param] = table[row].nDefault;
  }
}

}  // namespace

void cEffectKindData::RegisterFields(int32_t) {
  PushInt32Field(this, &m_nKind);
  // The five parameters are registered as one array field, not five separate ones.
  PushInt32Field(this, m_nParam, kParamCount);
  PushStringField(this, &m_strName);
}

void cEffectKindData::SetDefaults() {
  Clear();
  m_nKind = 1;
}

void cCharaEffectData::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Only files older than 511 are changed; newer files keep the stored parameters.
  if (file->Version() < kEffectParamsKeptFrom) UpgradeParams(*this, kCharaUpgrades, g_CharaEffectParams);
}

void cScrEffectData::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (file->Version() < kEffectParamsKeptFrom) UpgradeParams(*this, kScrUpgrades, g_ScrEffectParams);
}

// ---- pictures, sounds and music ----

void cNamedFileData::RegisterFields(int32_t version) {
  if (version >= 151) PushInt32Field(this, &m_nExtra);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strFile);
}

void cNamedFileData::Load(cDataFile* file) {
  cSaveData::Load(file);
  DropOldExtra(file, m_nExtra);
}

void cBgmData::RegisterFields(int32_t version) {
  if (version >= 151) PushInt32Field(this, &m_nExtra);
  // Volume is read only from 814. Older files leave it at the value the record held.
  if (version >= 814) PushInt32Field(this, &m_nVolume);
  PushStringField(this, &m_strName);
  PushStringField(this, &m_strFile);
}

void cBgmData::Load(cDataFile* file) {
  cSaveData::Load(file);
  DropOldExtra(file, m_nExtra);
}

void cBgmData::SetDefaults() {
  Clear();
  m_nVolume = 100;
}
