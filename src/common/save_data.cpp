/*
 * Reads and writes record files that are held wholly in memory. OpenDataFileRead and
 * OpenDataBytesRead take the whole file and check its int32 version header. cDataFile hands out
 * bounded reads and collects written bytes, and CloseDataFile then writes the collected bytes or
 * reports whether a read found damage. cSaveData walks its registration lists to move each
 * registered member to or from the file, first the field count and fields, then the string count
 * and strings. Damage is sticky: after the first MarkDamaged or Stop every later read fails, so a
 * record's loaders may keep calling and just get nothing.
 */
#include "common/save_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/checked_at.h"
#include "common/log.h"
#include "common/refused_file.h"
#include "common/util.h"
#include "common/player_file_scope.h"
#include "common/version.h"
#include "platform/chosen_file.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/text.h"

// constinit puts the value in place during static initialization, before any global record's
// constructor registers with it.
constinit int32_t g_DataVersion = kDataVersion;
std::atomic<int32_t> g_ReadVersion{0};
std::atomic<int32_t> g_bNewerFile{0};
// On from the start, so Load deletes carriage returns from every registered string unless a caller
// clears this.
std::atomic<int32_t> g_bStripCR{1};

// ---- the open file ----

bool cDataFile::Read(void* destination, size_t bytes) {
  // In a write-mode file m_Data holds output, so there is nothing to read; a damaged or stopped
  // file refuses every read.
  if (m_bWrite || m_bDamaged) return false;
  // Written as bytes > size - pos so that a huge request cannot wrap around; m_Pos never exceeds
  // the size, so the subtraction cannot underflow.
  if (bytes > m_Data.size() - m_Pos) {
    MarkDamaged("ends early");
    return false;
  }
  // A zero-byte read never touches destination.
  if (bytes) std::memcpy(destination, m_Data.data() + m_Pos, bytes);
  m_Pos += bytes;
  return true;
}

bool cDataFile::ReadInt32(int32_t& value) { return Read(&value, sizeof value); }

bool cDataFile::Skip(size_t bytes) {
  if (m_bWrite || m_bDamaged) return false;
  if (bytes > m_Data.size() - m_Pos) {
    MarkDamaged("ends early");
    return false;
  }
  m_Pos += bytes;
  return true;
}

bool cDataFile::Seek(size_t position) {
  if (m_bWrite || m_bDamaged) return false;
  if (position > m_Data.size()) {
    MarkDamaged("position outside the file");
    return false;
  }
  m_Pos = position;
  return true;
}

bool cDataFile::CheckCount(int32_t count, size_t bytesEach, const char* what) {
  if (m_bDamaged) return false;
  // The product is taken in 64 bits: a count of 2,000,000,000 with 4 bytes each is 8,000,000,000,
  // which a 32-bit size would wrap.
  if (count < 0 || uint64_t(count) * uint64_t(bytesEach) > Remaining()) {
    MarkDamaged(what);
    return false;
  }
  return true;
}

void cDataFile::MarkDamaged(const char* what) {
  // Only the first reason is kept and logged; later damage to the same file adds nothing.
  if (m_bDamaged) return;
  m_bDamaged = true;
  m_strReason = what ? what : "";
  if (!m_bQuiet) LogPrintfTrace("file damaged : %s ( %s )", LogName(m_Name).c_str(), m_strReason.c_str());
}

void cDataFile::Stop() {
  // A file already damaged stays damaged and not stopped, so Stopped() is true only for a read
  // halted while it was still intact.
  if (m_bDamaged) return;
  m_bDamaged = true;
  m_bStopped = true;
  m_strReason = "reading stopped";
  TracePrintf("file read stopped : %s", LogName(m_Name).c_str());
}

void cDataFile::Write(const void* source, size_t bytes) {
  // A read-mode file ignores writes; nothing reaches the disk until CloseDataFile.
  if (!m_bWrite || !bytes) return;
  m_Data.append(static_cast<const char*>(source), bytes);
}

void cDataFile::WriteInt32(int32_t value) { Write(&value, sizeof value); }

namespace {
// Kept per thread, so a reader on one thread never sees another thread's player file; scopes nest
// by saving the previous pointer.
thread_local cDataFile* t_pPlayerFile = nullptr;
}  // namespace

cPlayerFileScope::cPlayerFileScope(cDataFile* file) : m_pPrevious(t_pPlayerFile) {
  t_pPlayerFile = file;
  if (file) file->SetPlayerFile(true);
}
// Restores the previous file but leaves the player flag set on the file that was in scope.
cPlayerFileScope::~cPlayerFileScope() { t_pPlayerFile = m_pPrevious; }
cDataFile* PlayerFileBeingRead() { return t_pPlayerFile; }

cDataFile* OpenDataBytesRead(std::string bytes, const char* name) {
  auto* file = new cDataFile;
  file->m_Name = name ? name : "";
  file->m_Data = std::move(bytes);
  int32_t version = 0;
  // A file shorter than 4 bytes fails here and is freed, so the caller gets null.
  if (!file->ReadInt32(version)) {
    // Not even a header: no version to read the file with, so it is refused.
    g_bNewerFile = 0;
    delete file;
    return nullptr;
  }
  g_ReadVersion = version;
  // Unsigned, so that a negative version counts as newer than any.
  if (uint32_t(version) > uint32_t(g_DataVersion)) {
    g_bNewerFile = 1;
    delete file;
    return nullptr;
  }
  g_bNewerFile = 0;
  // Load registers with this version, so an older file is walked with the field lists of its own
  // layout.
  file->m_Version = version;
  return file;
}

cDataFile* OpenDataFileRead(const char* name) {
  const char* path = (name && *name) ? name : "err";
  std::string bytes, why;
  // The whole file, up to os::kMaxRecordFileBytes, is read at once; `why` receives the text that
  // LogRefusedFile logs.
  if (!os::ReadWholeFile(path, bytes, os::kMaxRecordFileBytes, &why)) {
    // A file that is there but is no file of its kind (a device, a pipe, far
    // too large) is named in the log with why; the caller's message follows.
    if (os::FileExists(path) && !os::Ending()) g_bNewerFile = 0;
    LogRefusedFile(path, why);
    return nullptr;
  }
  return OpenDataBytesRead(std::move(bytes), path);
}

namespace {
// The folder part of a path in the system's form ("" when there is none). A
// trail byte 0x5C of a double-byte character is not a separator.
std::string FolderOf(const char* path) {
  // Example: "user_data\\Window.dat" cuts at 9 and gives "user_data"; "\\x" cuts at 0 and keeps
  // the one separator, so a root folder is not empty.
  size_t cut = std::string::npos;
  for (size_t i = 0; path[i]; ++i) {
    if (os::IsSjisLead(static_cast<unsigned char>(path[i])) && path[i + 1]) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  if (cut == std::string::npos) return "";
  return std::string(path, cut == 0 ? 1 : cut);
}
}  // namespace

cDataFile* OpenDataFileWrite(const char* name) {
  if (!name || !*name) return nullptr;
  std::string folder = FolderOf(name);
  // Cleared so that an errno left by DirectoryExists can be told apart from none.
  errno = 0;
  if (!folder.empty() && !os::DirectoryExists(folder)) {
    // The caller's log line tells why: no such folder, or a file in its place.
    if (errno == 0 || os::FileExists(folder)) errno = ENOTDIR;
    return nullptr;
  }
  auto* file = new cDataFile;
  file->m_Name = name;
  file->m_bWrite = true;
  file->m_Version = g_DataVersion;
  // The header takes the first four bytes of m_Data, and the record bodies written by Save follow
  // it.
  file->WriteInt32(g_DataVersion);
  return file;
}

// The folder is not checked here; CloseDataFile writes to onDisk instead of to the name.
cDataFile* OpenDataFileWriteOnDisk(const char* name, const std::string& onDisk) {
  auto* file = new cDataFile;
  file->m_Name = name ? name : "";
  file->m_OnDisk = onDisk;
  file->m_bWrite = true;
  file->m_Version = g_DataVersion;
  file->WriteInt32(g_DataVersion);
  return file;
}

bool CloseDataFile(cDataFile* file) {
  if (!file) return true;
  bool ok;
  if (file->m_bWrite) {
    // A temporary file beside the target, renamed over it when complete: a
    // failed write leaves the previous file as it was.
    ok = file->m_OnDisk.empty() ? os::WriteFileAtomic(file->m_Name, file->m_Data.data(), file->m_Data.size())
                                : os::WriteFileOnDisk(file->m_OnDisk, file->m_Data.data(), file->m_Data.size());
    if (!ok) LogPrintfTrace("file write failed : %s ( %s )", LogName(file->m_Name).c_str(), os::LastErrorText().c_str());
  } else {
    // A read file is not written back; the result only says whether damage or a Stop was recorded,
    // since Stop also sets m_bDamaged.
    ok = !file->m_bDamaged;
  }
  delete file;
  return ok;
}

// ---- registration lists ----

size_t PushField(std::vector<FieldEntry>& list, size_t position, const FieldEntry& entry) {
  // A position past the end appends; the return value is the index where the entry was placed.
  if (position > list.size()) position = list.size();
  list.insert(list.begin() + std::ptrdiff_t(position), entry);
  return position;
}

size_t PushStringField(std::vector<StringFieldEntry>& list, size_t position, const StringFieldEntry& entry) {
  if (position > list.size()) position = list.size();
  list.insert(list.begin() + std::ptrdiff_t(position), entry);
  return position;
}

template <class E>
static void EraseRange(std::vector<E>& list, size_t first, size_t last) {
  // A last beyond the list means its end, and an empty or reversed range does nothing.
  if (last > list.size()) last = list.size();
  if (first >= last) return;
  list.erase(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(last));
}

void EraseFields(std::vector<FieldEntry>& list, size_t first, size_t last) { EraseRange(list, first, last); }
void EraseStringFields(std::vector<StringFieldEntry>& list, size_t first, size_t last) {
  EraseRange(list, first, last);
}
void ResizeFields(std::vector<FieldEntry>& list, size_t n, const FieldEntry& entry) { list.resize(n, entry); }
void ResizeStringFields(std::vector<StringFieldEntry>& list, size_t n, const StringFieldEntry& entry) {
  list.resize(n, entry);
}

namespace {

// The same member of another record of the same class: the offset from the
// source's owner applied to the destination's owner.
template <class P>
P* Rebased(P* pointer, const cSaveData* from, const cSaveData* to) {
  if (!pointer) return nullptr;
  // Example: a member 24 bytes into the source's owner is named 24 bytes into the destination's
  // owner.
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(pointer) - reinterpret_cast<std::uintptr_t>(from);
  return reinterpret_cast<P*>(reinterpret_cast<std::uintptr_t>(to) + offset);
}

}  // namespace

FieldEntry& RebaseFieldEntry(FieldEntry& destination, const FieldEntry& source) {
  destination.pointer = Rebased(source.pointer, source.owner, destination.owner);
  destination.count = source.count;
  destination.width = source.width;
  return destination;
}

StringFieldEntry& RebaseStringFieldEntry(StringFieldEntry& destination, const StringFieldEntry& source) {
  destination.pointer = Rebased(source.pointer, source.owner, destination.owner);
  return destination;
}

// ---- the record ----

namespace {

size_t FieldBytes(const FieldEntry& e) {
  // A non-positive count or width stores nothing, so such an entry neither reads nor writes any
  // bytes.
  if (e.count <= 0 || e.width <= 0) return 0;
  return size_t(e.count) * size_t(e.width);
}

}  // namespace

bool ReadDataString(cDataFile* file, std::string* out) {
  int32_t length = 0;
  if (!file->ReadInt32(length)) return false;
  // Length word 1 is the empty string, with no bytes after it.
  if (length == 1) {
    if (out) out->clear();
    return true;
  }
  // Checked before allocating: a length of 2,000,000,000 in a 100-byte file damages the file
  // instead of reserving that memory; 0 and negatives are damage too.
  if (length < 1 || size_t(length) > file->Remaining()) {
    file->MarkDamaged("string length");
    return false;
  }
  std::string text(size_t(length), '\0');
  if (!file->Read(text.data(), text.size())) return false;
  RecalcStringLength(text);
  if (out) *out = std::move(text);
  return true;
}

void WriteDataString(cDataFile* file, const std::string& text) {
  // Up to the first NUL; the length word counts the NUL written after it.
  const size_t size = ::strnlen(text.c_str(), text.size());
  file->WriteInt32(int32_t(size + 1));
  if (size) {
    file->Write(text.data(), size);
    file->Write("", 1);
  }
}

namespace {

void DeleteCR(std::string& s) { std::erase(s, '\r'); }

std::string SurplusText(const char* what, int32_t stored, int32_t known) {
  std::string text;
  Format(text, "%d %s stored, %d known", stored, what, known);
  return text;
}

}  // namespace

cSaveData& cSaveData::operator=(const cSaveData& source) {
  if (this == &source) return *this;
  Register(g_DataVersion);
  const_cast<cSaveData&>(source).Hook1(g_DataVersion);
  // The target takes the source's registration, every entry naming the
  // target's own member. A copy not yet registered has none to give (and a
  // source is never changed here): the target keeps its own.
  if (!source.m_vField.empty() || !source.m_vString.empty()) {
    AssignFields(source);
    AssignStringFields(source);
  }
  return *this;
}

void cSaveData::Register(int32_t version) {
  // Both lists are emptied first because RegisterFields only appends.
  ClearFields();
  ClearStringFields();
  RegisterFields(version);
}

void cSaveData::ClearFields() { EraseFields(m_vField, 0, m_vField.size()); }
void cSaveData::ClearStringFields() { EraseStringFields(m_vString, 0, m_vString.size()); }

void cSaveData::AssignFields(const cSaveData& source) {
  // Entries added by the resize already have this record as owner; existing ones get it reset, so
  // rebasing always lands in this record.
  ResizeFields(m_vField, source.m_vField.size(), FieldEntry{this, nullptr, 0, 0});
  for (size_t i = 0; i < m_vField.size(); ++i) {
    m_vField[i].owner = this;
    RebaseFieldEntry(m_vField[i], source.m_vField[i]);
  }
}

void cSaveData::AssignStringFields(const cSaveData& source) {
  ResizeStringFields(m_vString, source.m_vString.size(), StringFieldEntry{this, nullptr});
  for (size_t i = 0; i < m_vString.size(); ++i) {
    m_vString[i].owner = this;
    RebaseStringFieldEntry(m_vString[i], source.m_vString[i]);
  }
}

void cSaveData::Load(cDataFile* file) {
  // Registered with the file's version so an old file is read in its old layout; the final step
  // registers again with the current version for later walks.
  Register(file->Version());
  int32_t count = 0;
  bool ok = file->ReadInt32(count);
  // A negative count is damage, while a count below the registered number reads only that many
  // fields and leaves the rest untouched.
  if (ok && count < 0) {
    file->MarkDamaged("field count");
    ok = false;
  }
  const int32_t registered = int32_t(m_vField.size());
  // An entry with a null pointer is skipped by its byte size, passing over a dropped value without
  // storing it.
  for (int32_t i = 0; ok && i < count && i < registered; ++i) {
    FieldEntry& e = CheckedAt(m_vField, i);
    size_t bytes = FieldBytes(e);
    ok = e.pointer ? file->Read(e.pointer, bytes) : file->Skip(bytes);
  }
  // In a player file a surplus field count is damage and nothing more is read.
  if (ok && count > registered && file->PlayerFile()) {
    file->MarkDamaged(SurplusText("fields", count, registered).c_str());
    ok = false;
  } else if (ok && count > registered) {
    // More fields than this version registers: reported, and the program is
    // asked to close; their bytes (entry 0's size each) are passed over.
    if (registered == 0) {
      ReportBadIndex('V', 0, 0, int32_t(sizeof(FieldEntry)));
      file->MarkDamaged("fields of a record that stores none");
      ok = false;
    } else {
      const FieldEntry& first = CheckedAt(m_vField, registered);
      uint64_t surplus = uint64_t(count - registered) * uint64_t(FieldBytes(first));
      if (surplus > file->Remaining()) {
        file->MarkDamaged("field count");
        ok = false;
      } else {
        ok = file->Skip(size_t(surplus));
      }
    }
  }
  // Strings are read only when the fields came through intact.
  if (ok) LoadStrings(file);
  // Runs even after a failed load, on whatever each string holds at that point.
  if (g_bStripCR)
    for (StringFieldEntry& s : m_vString)
      if (s.pointer) DeleteCR(*s.pointer);
  if (file->Version() != g_DataVersion) Register(g_DataVersion);
}

void cSaveData::LoadStrings(cDataFile* file) {
  int32_t count = 0;
  if (!file->ReadInt32(count)) return;
  // Every string takes at least its 4-byte length.
  if (!file->CheckCount(count, 4, "string count")) return;
  const int32_t registered = int32_t(m_vString.size());
  if (count > registered && file->PlayerFile()) {
    file->MarkDamaged(SurplusText("strings", count, registered).c_str());
    return;
  }
  // Strings are read in registration order, and a null pointer discards the text.
  for (int32_t i = 0; i < count && i < registered; ++i)
    if (!ReadDataString(file, CheckedAt(m_vString, i).pointer)) return;
  if (count > registered) {
    if (registered == 0)
      ReportBadIndex('V', 0, 0, int32_t(sizeof(StringFieldEntry)));
    else
      CheckedAt(m_vString, registered);
    // Surplus strings are read and dropped so that the position ends after this record's strings.
    for (int32_t i = registered; i < count; ++i)
      if (!ReadDataString(file, nullptr)) return;
  }
}

void cSaveData::Save(cDataFile* file) {
  // Saved with the current registration, matching the version header that OpenDataFileWrite wrote.
  Register(g_DataVersion);
  file->WriteInt32(int32_t(m_vField.size()));
  static const char kZeros[64] = {};
  for (const FieldEntry& e : m_vField) {
    size_t bytes = FieldBytes(e);
    if (e.pointer) {
      file->Write(e.pointer, bytes);
    } else {
      // A dropped field is written as zeros in 64-byte pieces; example: 100 bytes go as 64 and
      // then 36.
      for (size_t done = 0; done < bytes; done += sizeof kZeros)
        file->Write(kZeros, std::min(sizeof kZeros, bytes - done));
    }
  }
  SaveStrings(file);
}

void cSaveData::SaveStrings(cDataFile* file) {
  file->WriteInt32(int32_t(m_vString.size()));
  for (const StringFieldEntry& s : m_vString) {
    if (!s.pointer) {
      // A null string entry is stored as the empty string, the length word 1.
      file->WriteInt32(1);
      continue;
    }
    // The member itself is cut at its first NUL, as it is written.
    std::string& text = *s.pointer;
    RecalcStringLength(text);
    WriteDataString(file, text);
  }
}

bool cSaveData::LoadFile(const char* name) {
  cDataFile* file = OpenDataFileRead(name);
  if (!file) return false;
  Load(file);
  // The result is CloseDataFile's, so damage found by Load makes it false.
  return CloseDataFile(file);
}

bool cSaveData::SaveFile(const char* name) {
  cDataFile* file = OpenDataFileWrite(name);
  if (!file) return false;
  Save(file);
  return CloseDataFile(file);
}

void cSaveData::Clear() {
  Register(g_DataVersion);
  // Each registered field is zeroed over count × width bytes; entries with a null pointer have no
  // member to clear.
  for (const FieldEntry& e : m_vField)
    if (e.pointer) std::memset(e.pointer, 0, FieldBytes(e));
  for (const StringFieldEntry& s : m_vString)
    if (s.pointer) s.pointer->clear();
}

void cSaveData::CopyFrom(cSaveData& source) {
  Register(g_DataVersion);
  // Both records register with the current version, so index i names the same member on each side.
  source.Register(g_DataVersion);
  for (int32_t i = 0; i < int32_t(m_vField.size()); ++i) {
    const FieldEntry& to = m_vField[size_t(i)];
    const FieldEntry& from = CheckedAt(source.m_vField, i);
    if (!to.pointer || !from.pointer) continue;
    // Copies the smaller of the two sizes; memmove allows the two regions to overlap.
    std::memmove(to.pointer, from.pointer, std::min(FieldBytes(to), FieldBytes(from)));
  }
  for (int32_t i = 0; i < int32_t(m_vString.size()); ++i) {
    const StringFieldEntry& to = m_vString[size_t(i)];
    const StringFieldEntry& from = CheckedAt(source.m_vString, i);
    // A string that is the same object on both sides is left alone.
    if (to.pointer && from.pointer && to.pointer != from.pointer) *to.pointer = *from.pointer;
  }
}

void cSaveData::StripCR() {
  // Registers first: a copied record's lists would otherwise be stale.
  Register(g_DataVersion);
  for (const StringFieldEntry& s : m_vString)
    if (s.pointer) DeleteCR(*s.pointer);
}
