/*
 * Registers, defaults, upgrades and checks the movement (cEdMove) and shot (cEdShot) records
 * attached to flow commands. The version passed to RegisterFields decides which fields are pushed,
 * in their stored order, so older files skip fields added later. Load runs cSaveData::Load and
 * then, for an older file, Upgrade fills the skipped fields. The shot's Validate runs after every
 * load and before every save. The holder functions build a cleared record with its defaults.
 */
#include "stage/move_shot_records.h"

#include "stage/flow_project.h"
#include "stage/mirrored_offset.h"

// ---- cEdMove ----

void cEdMove::RegisterFields(int32_t version) {
  // The push order is the stored layout: a new field goes where it is stored, guarded by its
  // version, or every later field of older files is misread.
  PushInt8Field(this, &m1);
  PushInt8Field(this, &m2);
  PushInt16Field(this, &m3);
  PushInt16Field(this, &m4);
  if (version >= 158) PushInt8Field(this, &m5);
  PushInt8Field(this, &m6);
  PushInt8Field(this, &m7);
  PushInt16Field(this, &m8);
  PushInt16Field(this, &m9);
  PushInt16Field(this, &m10);
  PushInt16Field(this, &m11);
  PushInt8Field(this, &m12);
  PushInt8Field(this, &m13);
  PushInt8Field(this, &m14);
  PushInt8Field(this, &m15);
  PushInt8Field(this, &m16);
  PushInt8Field(this, &m17);
  PushInt8Field(this, &m18);
  PushInt8Field(this, &m19);
  if (version >= 162) PushInt8Field(this, &m20);
  PushInt8Field(this, &m21);
  PushInt16Field(this, &m22);
  PushInt16Field(this, &m23);
  PushInt16Field(this, &m24);
  PushInt16Field(this, &m25);
  if (version >= 159) PushInt8Field(this, &m26);
  PushInt16Field(this, &m27);
  PushInt16Field(this, &m28);
  PushInt8Field(this, &m29);
  PushInt16Field(this, &m30);
  PushDoubleField(this, &m31);
  if (version >= 162) PushInt8Field(this, &m32);
  if (version >= 767) PushInt8Field(this, &m33);
}

// Starting values for a record made by CreateEdMove, applied after Clear; unlisted fields keep
// what Clear left.
void cEdMove::SetDefaults() {
  m5 = 1;
  m6 = 1;
  m7 = 1;
  m13 = 1;
  m16 = 1;
  m18 = 1;
  m22 = 10;
  m31 = 1.0;
}

void cEdMove::Upgrade(int32_t version) {
  if (version < 158) m5 = 0;
  if (version < 159) m26 = 0;
  if (version < 162) {
    m20 = 0;
    m32 = 0;
  }
  // Runs after the 162 step, so a file older than 162 keeps m32 at 0; an 829 file with m32 1 loads
  // as 2.
  if (version < 830 && m32 == 1) m32 = 2;
}

void cEdMove::Load(cDataFile* file) {
  cSaveData::Load(file);
  // A current-version file keeps exactly what was read.
  if (file->Version() < g_DataVersion) Upgrade(file->Version());
}

// ---- cEdShot ----

void cEdShot::RegisterFields(int32_t version) {
  PushInt8Field(this, &s1);
  PushInt8Field(this, &s2);
  // s3 is three int16 values pushed by one call.
  PushInt16Field(this, s3, 3);
  if (version >= 671) PushInt8Field(this, &s4);
  PushInt8Field(this, &s5);
  PushInt8Field(this, &s6);
  if (version >= 767) PushInt8Field(this, &s7);
  PushInt16Field(this, &s8);
  PushInt16Field(this, &s9);
  if (version >= 158) PushInt8Field(this, &s10);
  PushInt16Field(this, &s11);
  PushInt8Field(this, &s12);
  PushInt8Field(this, &s13);
  PushInt16Field(this, &s14);
  PushInt16Field(this, &s15);
  PushInt16Field(this, &s16);
  PushInt16Field(this, &s17);
  PushInt8Field(this, &s18);
  PushInt8Field(this, &s19);
  PushInt16Field(this, &s20);
  PushInt8Field(this, &s21);
  PushInt8Field(this, &s22);
  PushInt8Field(this, &s23);
  PushInt8Field(this, &s24);
  PushInt8Field(this, &s25);
  PushInt8Field(this, &s26);
  PushInt8Field(this, &s27);
  PushInt8Field(this, &s28);
  PushInt16Field(this, s29, 3);
  if (version >= 767) PushInt8Field(this, &s30);
  if (version >= 211) PushInt8Field(this, &s31);
  PushInt16Field(this, &s32);
  PushInt16Field(this, &s33);
  if (version >= 213) {
    PushInt8Field(this, &s34);
    PushInt16Field(this, &s35);
    PushInt16Field(this, &s36);
  }
  PushInt16Field(this, &s37);
  PushInt8Field(this, &s38);
  PushInt16Field(this, &s39);
  PushInt8Field(this, &s40);
  PushInt8Field(this, &s41);
  PushInt16Field(this, &s42);
  PushInt16Field(this, &s43);
  PushInt8Field(this, &s44);
  PushInt8Field(this, &s45);
  if (version >= 636) PushInt8Field(this, &s46);
  PushInt8Field(this, &s47);
  PushInt8Field(this, &s48);
  PushInt32Field(this, &s49);
  PushInt16Field(this, &s50);
  PushInt8Field(this, &s51);
  PushInt16Field(this, &s52);
  PushInt8Field(this, &s53);
  PushInt16Field(this, &s54);
  PushInt8Field(this, &s55);
  PushInt8Field(this, &s56);
  if (version >= 197) PushInt8Field(this, &s57);
  PushInt8Field(this, &s58);
  PushInt16Field(this, &s59);
  PushInt8Field(this, &s60);
  PushInt8Field(this, &s61);
  PushInt8Field(this, &s62);
  if (version >= 762) {
    PushInt8Field(this, &s63);
    PushInt8Field(this, &s64);
  }
}

void cEdShot::SetDefaults() {
  s10 = 1;
  s18 = 1;
  s23 = 1;
  s26 = 1;
}

void cEdShot::Upgrade(int32_t version) {
  if (version < 158) s10 = 0;
  // Files before 197 lack s57, so it starts as a copy of s56.
  if (version < 197) s57 = s56;
  // Below 212 the switch follows the sword type, even in the 211 files that
  // already store it.
  if (version < 212) s31 = (s28 >= 4 && s28 <= 7) ? 1 : 0;
  if (version < 213) {
    s34 = 0;
    s35 = 0;
    s36 = 0;
  }
  if (version < 636) s46 = s45;
  if (version < 671) s4 = 0;
}

// s26 is read signed: 0 and 128..255 become 1, e.g. 200 is -56 as int8, so it becomes 1. With 10
// effects, an s52 of 10 becomes 0 and 9 stays. Without a project only s26 is checked.
void cEdShot::Validate() {
  if (int8_t(s26) <= 0) s26 = 1;
  if (const cFlowProject* project = GetFlowProject()) {
    // Sign-extended and compared unsigned: a negative index is out of range too.
    if (uint32_t(int32_t(s52)) >= uint32_t(project->GetDbCount(DB_EFFECT))) s52 = 0;
  }
}

void cEdShot::Load(cDataFile* file) {
  cSaveData::Load(file);
  if (file->Version() < g_DataVersion) Upgrade(file->Version());
  // Runs for every version, including current files.
  Validate();
}

void cEdShot::Save(cDataFile* file) {
  // Checked before writing, so the saved s26 is at least 1.
  Validate();
  cSaveData::Save(file);
}

// X offset of instance n: s15 × n + s14, negated only when direction is 1 and s18 is set; s14 4,
// s15 8, n 2, direction 1 gives -20.
double cEdShot::GetMuzzleX(int32_t n, int32_t direction) const {
  return MirroredOffset(s14, s15, n, direction == 1 && s18 != 0);
}

// Same rule for Y, with s16, s17 and mirror switch s19.
double cEdShot::GetMuzzleY(int32_t n, int32_t direction) const {
  return MirroredOffset(s16, s17, n, direction == 1 && s19 != 0);
}

// ---- holders ----

void CreateEdMove(boost::shared_ptr<cEdMove>& holder) {
  // The record is cleared and given its defaults before the holder takes it, so the holder never
  // points at an unprepared record.
  boost::shared_ptr<cEdMove> record(new cEdMove);
  record->Clear();
  record->SetDefaults();
  holder = record;
}

// Same steps as CreateEdMove, for a shot record.
void CreateEdShot(boost::shared_ptr<cEdShot>& holder) {
  boost::shared_ptr<cEdShot> record(new cEdShot);
  record->Clear();
  record->SetDefaults();
  holder = record;
}
