/*
 * Loads, saves and copies the flow records: conditions, key conditions, condition lists, commands
 * and flows. Each record registers its fixed fields according to the file version, then reads or
 * writes its variable parts in a set order. A flow holds its conditions, key conditions and
 * commands. A command holds optional movement, shot and condition-list records behind presence
 * flags, then its sub-flows and its parameter vector, so cFlow::Load and cFlowCmd::Load recurse
 * into each other under a depth limit. A command's load ends with the version upgrade, the
 * dropping of marked sub-flows and the clamping of its parameters. Saving clamps before anything
 * is written.
 */
#include "stage/flow_records.h"

#include <boost/make_shared.hpp>
#include <utility>

#include "common/log.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/flow_project.h"
#include "stage/flow_upgrade.h"
#include "stage/move_shot_records.h"

namespace {

// The fewest bytes a body of each record can take in a file: its field and
// string counts, and the flags and counts of its continuation. A list count
// is checked against them before the list is made.
constexpr size_t kMinCondBytes = 8;
constexpr size_t kMinKeyCondBytes = 8 + 4;        // the key count
constexpr size_t kMinFlowCmdBytes = 8 + 4 * 4;   // two holder flags, sub-flow and parameter counts
constexpr size_t kMinFlowBytes = 8 + 3 * 4;      // three list counts

// Sub-flows nest inside commands inside flows. Real projects nest a few
// levels; a damaged file could nest thousands and exhaust the stack.
constexpr int32_t kMaxFlowNesting = 100;
// Thread-local, so loads running on different threads each count their own depth. The Nest guard
// in cFlowCmd::Load raises it and lowers it again when the guard leaves scope, even by an
// exception.
thread_local int32_t t_nFlowNesting = 0;

template <class T>
void LoadList(std::vector<T>& list, cDataFile* file, size_t minBytes, const char* what) {
  LoadRecordVector(list, file, minBytes, what);
}

// Holder framing: the holder is emptied, then made again and loaded when the
// stored flag says a record follows.
template <class T, class Create>
bool LoadHolder(cDataFile* file, boost::shared_ptr<T>& holder, Create create) {
  // Emptied first, so a record from an earlier load of the same object cannot survive when the
  // flag now reads 0 or the read fails.
  ResetEdHolder(holder);
  int32_t present = 0;
  // If the flag cannot be read, the holder stays empty and false stops the caller from reading
  // further parts at a wrong offset.
  if (!file->ReadInt32(present)) return false;
  if (present) {
    // Any nonzero flag counts as present, although SaveHolder writes only 1 or 0.
    create(holder);
    holder->Load(file);
  }
  // holder->Load reports failure only through the file's damaged state, so this result also covers
  // the record's own body.
  return !file->Damaged();
}

template <class T>
void SaveHolder(cDataFile* file, const boost::shared_ptr<T>& holder) {
  // Mirrors LoadHolder: the flag 1 and then the body, or the flag 0 alone.
  if (holder) {
    file->WriteInt32(1);
    holder->Save(file);
  } else {
    file->WriteInt32(0);
  }
}

// A copy of the source's record of its own for the target, or nothing.
template <class T>
void CopyHolder(boost::shared_ptr<T>& target, const boost::shared_ptr<T>& source) {
  ResetEdHolder(target);
  // make_shared copies the source record into a new object, so editing the copied command's record
  // leaves the source's untouched.
  if (source) target = boost::make_shared<T>(*source);
}

}  // namespace

// ---- cCond ----

void cCond::RegisterFields(int32_t version) {
  // Registration order is the file order. Example: a version-100 file holds c1 (1 byte), c2 (4),
  // the two dropped 2-byte values (4), then c15, c16 and c17 (1 each), 12 bytes in all. From
  // version 110, c3..c14 take the place of the dropped values.
  PushInt8Field(this, &m_c1);
  PushInt32Field(this, &m_c2);
  if (version >= 110) {
    PushInt32Field(this, &m_c3);
    PushInt32Field(this, &m_c4);
    PushInt8Field(this, &m_c5);
    PushInt8Field(this, &m_c6);
    PushInt8Field(this, &m_c7);
    PushInt8Field(this, &m_c8);
    PushInt16Field(this, &m_c9);
    PushInt8Field(this, &m_c10);
    PushInt8Field(this, &m_c11);
    PushInt8Field(this, &m_c12);
    PushInt8Field(this, &m_c13);
    PushInt16Field(this, &m_c14);
  } else {
    // Two 2-byte values of the old layout, read and dropped.
    PushInt16Field(this, nullptr);
    PushInt16Field(this, nullptr);
  }
  PushInt8Field(this, &m_c15);
  if (version >= 43) PushInt8Field(this, &m_c16);
  PushInt8Field(this, &m_c17);
}

void cCond::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Runs after the raw fields are read, so the upgrade can rewrite old values according to the
  // file's version.
  UpgradeCond(*this, file->Version());
}

// ---- cKeyCond ----

void cKeyCond::RegisterFields(int32_t version) {
  PushInt8Field(this, &m_k1);
  PushInt16Field(this, &m_k2);
  PushInt16Field(this, &m_k3);
  PushInt8Field(this, &m_k4);
  PushInt8Field(this, &m_k5);
}

void cKeyCond::Load(cDataFile* file) {
  cSaveData::Load(file);
  int32_t count = 0;
  // On a failed read or count check the function returns before resizing, so m_vKey keeps whatever
  // it held before.
  if (!file->ReadInt32(count)) return;
  if (!file->CheckCount(count, 1, "key count")) return;
  m_vKey.resize(size_t(count), 0);
  // The read length equals the element count, while the parameter read multiplies by
  // sizeof(int32_t), so each key entry here is one byte.
  file->Read(m_vKey.data(), m_vKey.size());
}

void cKeyCond::Save(cDataFile* file) {
  cSaveData::Save(file);
  file->WriteInt32(int32_t(m_vKey.size()));
  file->Write(m_vKey.data(), m_vKey.size());
}

void cKeyCond::Reset() {
  Clear();
  // Gives a fresh key condition all kKeyCount entries, each 0.
  m_vKey.assign(kKeyCount, 0);
}

// ---- cCondList ----

void cCondList::RegisterFields(int32_t version) {
  PushInt8Field(this, &m_l1);
  PushInt8Field(this, &m_l2);
}

void cCondList::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Files of 764 and 765 hold the two bytes alone.
  if (file->Version() >= 766 && !file->Damaged()) LoadRecordList72(m_vCond, file);
}

void cCondList::Save(cDataFile* file) {
  cSaveData::Save(file);
  // The condition list is always written, but Load reads it back only for file versions from 766
  // on.
  SaveRecordList(m_vCond, file);
}

void CreateCondList(CondListHolder& holder) {
  auto list = boost::make_shared<cCondList>();
  list->Clear();
  holder = std::move(list);
}

void AssignEdMove(EdMoveHolder& target, const EdMoveHolder& source) { CopyHolder(target, source); }
void AssignEdShot(EdShotHolder& target, const EdShotHolder& source) { CopyHolder(target, source); }
void AssignCondList(CondListHolder& target, const CondListHolder& source) { CopyHolder(target, source); }

// ---- cFlowCmd ----

cFlowCmd::cFlowCmd() { Register(g_DataVersion); }

// Default-constructs the base and then shares one code path with copy assignment, including its
// deep copy of the attached records.
cFlowCmd::cFlowCmd(const cFlowCmd& source) : cSaveData() { *this = source; }

cFlowCmd::cFlowCmd(cFlowCmd&& source) noexcept : cSaveData() { *this = std::move(source); }

cFlowCmd::~cFlowCmd() = default;

// Shared by copy and move assignment, so a new scalar member has to be added here to be carried
// over by either.
void cFlowCmd::CopyPlainMembers(const cFlowCmd& source) {
  m_bItemCmd = source.m_bItemCmd;
  m_nKind = source.m_nKind;
  m_nTimeBase = source.m_nTimeBase;
  m_nTimeStep = source.m_nTimeStep;
  m_bNoWait = source.m_bNoWait;
  m_nSound = source.m_nSound;
  m_bOnScreenSound = source.m_bOnScreenSound;
  m_nAnime = source.m_nAnime;
}

cFlowCmd& cFlowCmd::operator=(const cFlowCmd& source) {
  // Without this check, AssignEdMove would empty m_pMove before copying from that same holder, and
  // the record would be lost.
  if (this == &source) return *this;
  cSaveData::operator=(source);
  CopyPlainMembers(source);
  m_vParam = source.m_vParam;
  m_strLabel = source.m_strLabel;
  // Attached records of its own, never shared with the source.
  AssignEdMove(m_pMove, source.m_pMove);
  AssignEdShot(m_pShot, source.m_pShot);
  AssignCondList(m_pCondList, source.m_pCondList);
  // Each sub-flow is copied through cFlow's assignment, which copies its commands in turn, so
  // nested records are duplicated at every depth.
  m_vSubFlow = source.m_vSubFlow;
  return *this;
}

cFlowCmd& cFlowCmd::operator=(cFlowCmd&& source) noexcept {
  if (this == &source) return *this;
  // The registration stays this record's own; the values and the attached
  // records move over (the source is left without them).
  CopyPlainMembers(source);
  // The plain members are copied, so the source keeps its kind and times but is left without its
  // vectors, label and attached records.
  m_vParam = std::move(source.m_vParam);
  m_strLabel = std::move(source.m_strLabel);
  m_pMove = std::move(source.m_pMove);
  m_pShot = std::move(source.m_pShot);
  m_pCondList = std::move(source.m_pCondList);
  m_vSubFlow = std::move(source.m_vSubFlow);
  return *this;
}

void cFlowCmd::RegisterFields(int32_t version) {
  // The version is not consulted: every file stores these nine fields in this order.
  PushInt8Field(this, &m_bItemCmd);
  PushInt8Field(this, &m_nKind);
  PushStringField(this, &m_strLabel);
  PushInt16Field(this, &m_nTimeBase);
  PushInt16Field(this, &m_nTimeStep);
  PushInt8Field(this, &m_bNoWait);
  PushInt16Field(this, &m_nSound);
  PushInt8Field(this, &m_bOnScreenSound);
  PushInt16Field(this, &m_nAnime);
}

void cFlowCmd::Load(cDataFile* file) {
  cSaveData::Load(file);
  // The && chain stops at the first failure, so the shot record is not read from a misaligned
  // position after a damaged movement record.
  bool ok = !file->Damaged() && LoadHolder(file, m_pMove, [](EdMoveHolder& h) { CreateEdMove(h); }) &&
            LoadHolder(file, m_pShot, [](EdShotHolder& h) { CreateEdShot(h); });
  if (file->Version() < 764) {
    ResetEdHolder(m_pCondList);  // not stored before 764: none left from an earlier load
  } else if (ok) {
    ok = LoadHolder(file, m_pCondList, CreateCondList);
  }
  if (ok) {
    // Every nested command load passes through this check inside LoadFlowVector. With the top
    // command at depth 0, a command 100 levels down marks the file damaged instead of recursing
    // further.
    if (t_nFlowNesting >= kMaxFlowNesting) {
      file->MarkDamaged("sub-flows nested too deep");
      ok = false;
    } else {
      struct Nest {
        Nest() { ++t_nFlowNesting; }
        ~Nest() { --t_nFlowNesting; }
      } nest;
      LoadFlowVector(m_vSubFlow, file);
      ok = !file->Damaged();
    }
  }
  int32_t count = 0;
  // On any failure m_vParam keeps its earlier contents. ClampCmdParams later resizes it to the
  // kind's count when the kind is known.
  if (ok && file->ReadInt32(count) && file->CheckCount(count, 4, "parameter count")) {
    m_vParam.resize(size_t(count), 0);
    file->Read(m_vParam.data(), m_vParam.size() * sizeof(int32_t));
  }
  // Runs even after damage, once every part that could be read is in place.
  UpgradeFlowCmd(*this, file->Version());
  // An unknown kind is only traced: the command is kept, and ClampCmdParams leaves its parameter
  // vector unsized.
  if (!FindCmdKind(m_bItemCmd != 0, int8_t(m_nKind)))
    TracePrintf("unknown command kind %d (item %d)", int32_t(int8_t(m_nKind)), int32_t(m_bItemCmd));
  // Marked sub-flows are dropped unless an installed project view asks to keep them; with no view
  // installed they are dropped.
  if (ShouldDropMarkedFlows()) DropMarkedSubFlows(m_vSubFlow);
  // Runs last, so it sees the upgraded kind and the final sub-flow list; it also reaches the
  // sub-flows through ClampCommands.
  ClampCmdParams(*this);
}

void cFlowCmd::Save(cDataFile* file) {
  // Save changes the command before writing: the file receives the clamped parameter length and
  // the clamped indices.
  ClampCmdParams(*this);
  cSaveData::Save(file);
  // The same order Load reads: fields, movement, shot, condition list, sub-flows, then the
  // parameter count and values.
  SaveHolder(file, m_pMove);
  SaveHolder(file, m_pShot);
  SaveHolder(file, m_pCondList);
  SaveRecordList(m_vSubFlow, file);
  file->WriteInt32(int32_t(m_vParam.size()));
  file->Write(m_vParam.data(), m_vParam.size() * sizeof(int32_t));
}

void cFlowCmd::Reset() {
  Clear();
  ResetEdHolder(m_pMove);
  ResetEdHolder(m_pShot);
  ResetEdHolder(m_pCondList);
  // A reset command starts with m_bOnScreenSound set to 1, not the value Clear leaves.
  m_bOnScreenSound = 1;
}

// ---- cFlow ----

cFlow::cFlow(const cFlow& source) : cSaveData() { *this = source; }

// Lists every stored member, so a new cFlow member has to be added here. Commands are copied
// through cFlowCmd's assignment, so each copied command gets attached records of its own.
cFlow& cFlow::operator=(const cFlow& source) {
  if (this == &source) return *this;
  cSaveData::operator=(source);
  m_strLabel = source.m_strLabel;
  m_nGroup = source.m_nGroup;
  m_nFlagIndex = source.m_nFlagIndex;
  m_bDrop = source.m_bDrop;
  m_vCond = source.m_vCond;
  m_nCondMode = source.m_nCondMode;
  m_bCondLatch = source.m_bCondLatch;
  m_nTrigger = source.m_nTrigger;
  m_bOtherAsTarget = source.m_bOtherAsTarget;
  m_nTargetSlot = source.m_nTargetSlot;
  m_nKeyGap = source.m_nKeyGap;
  m_bKeyRepeat = source.m_bKeyRepeat;
  CopyRecordVector(m_vKeyCond, source.m_vKeyCond);
  m_vCmd = source.m_vCmd;
  return *this;
}

void cFlow::RegisterFields(int32_t version) {
  // A field that is not registered for a version is neither read nor written: the label appears
  // from 676, m_bOtherAsTarget from 762 and m_nTargetSlot from 767.
  if (version >= 676) PushStringField(this, &m_strLabel);
  PushInt8Field(this, &m_nGroup);
  PushInt8Field(this, &m_nFlagIndex);
  PushInt8Field(this, &m_bDrop);
  PushInt8Field(this, &m_nCondMode);
  PushInt8Field(this, &m_bCondLatch);
  PushInt8Field(this, &m_nTrigger);
  if (version >= 762) PushInt8Field(this, &m_bOtherAsTarget);
  if (version >= 767) PushInt8Field(this, &m_nTargetSlot);
  PushInt8Field(this, &m_nKeyGap);
  PushInt8Field(this, &m_bKeyRepeat);
}

void cFlow::Load(cDataFile* file) {
  cSaveData::Load(file);
  // Each list is read only while the file is undamaged, so one failure stops the later lists from
  // being read at a wrong offset.
  if (!file->Damaged()) LoadRecordList72(m_vCond, file);
  if (!file->Damaged()) LoadKeyCondList(m_vKeyCond, file);
  if (!file->Damaged()) LoadFlowCmdList(m_vCmd, file);
  UpgradeFlowTrigger(*this, file->Version());
  // The label is the editor's; the player keeps none.
  m_strLabel.clear();
  ClampCommands();
}

void cFlow::Save(cDataFile* file) {
  ClampCommands();
  cSaveData::Save(file);
  SaveRecordList(m_vCond, file);
  SaveRecordList(m_vKeyCond, file);
  SaveRecordList(m_vCmd, file);
}

void cFlow::ClampCommands() {
  for (cFlowCmd& cmd : m_vCmd) ClampCmdParams(cmd);
}

// ---- lists ----

void DropMarkedSubFlows(std::vector<cFlow>& flows) {
  // Removes every flow whose m_bDrop is nonzero and keeps the others in their order.
  std::erase_if(flows, [](const cFlow& f) { return f.m_bDrop != 0; });
}

bool ShouldDropMarkedFlows() {
  const cFlowProject* project = GetFlowProject();
  // True unless a view is installed and asks to keep marked flows.
  return !(project && project->KeepMarkedFlows());
}

// Each list passes its record's smallest body size, so a stored count is weighed against the bytes
// that many records need before the list is made.
void LoadRecordList72(std::vector<cCond>& list, cDataFile* file) {
  LoadList(list, file, kMinCondBytes, "condition count");
}
void LoadKeyCondList(std::vector<cKeyCond>& list, cDataFile* file) {
  LoadList(list, file, kMinKeyCondBytes, "key condition count");
}
void LoadFlowCmdList(std::vector<cFlowCmd>& list, cDataFile* file) {
  LoadList(list, file, kMinFlowCmdBytes, "command count");
}
void LoadFlowVector(std::vector<cFlow>& list, cDataFile* file) { LoadList(list, file, kMinFlowBytes, "flow count"); }
