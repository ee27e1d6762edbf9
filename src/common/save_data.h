// The record base of every stored record, and the record files.
//
// A record does not describe its file layout by hand: for a given data version
// it registers which of its members are stored, in which order, as raw fields
// (pointer, element count, element width) and as strings. Loading and saving
// walk that registration. A file carries the data version it was written with;
// a file of an older version is read with the registration of that version, so
// a member that an older version lacks keeps the value it had before loading.
//
// A record file is, little-endian:
//   int32 version                         (once, at the start of the file)
//   int32 N, then N fields                (each count x width bytes, as in memory)
//   int32 S, then S strings               (int32 L = length + 1, then L bytes with
//                                          the NUL when L != 1; "" is the int32 1)
//   continuation                          (only records that override Load/Save)
// Every record body of one file is read with the file's version.
//
// A record is a short class of registrations:
//
//   class cWindowData : public cSaveData {
//    public:
//     int32_t m_x = 0, m_y = 0;
//     int16_t m_flags[4] = {};
//     double m_scale = 1.0;
//     std::string m_title;
//     cWindowData() { Register(g_DataVersion); }
//     void RegisterFields(int32_t version) override {
//       PushInt32Field(this, &m_x);
//       PushInt32Field(this, &m_y);
//       if (version >= 700) PushInt16Field(this, m_flags, 4);  // added in 700
//       if (version < 650) PushInt32Field(this, nullptr);      // dropped in 650: read, discarded
//       PushDoubleField(this, &m_scale);
//       PushStringField(this, &m_title);
//     }
//   };
//
//   cWindowData w;
//   if (!w.LoadFile("user_data\\Window.dat")) { ...keep defaults, report... }
//   if (!w.SaveFile("user_data\\Window.dat")) { ...the old file is still there... }
//
// RegisterFields only appends: the lists are emptied before every call made
// through Register, and every operation here registers again before it walks
// the lists. A record whose file holds more (lists of sub-records) overrides
// Load and Save: its Load calls cSaveData::Load and then reads the rest with
// file->ReadInt32 / file->CheckCount / the sub-records' Load; its Save calls
// cSaveData::Save and writes the rest in the same order. Old layouts are told
// apart by file->Version() (the same value as g_ReadVersion).
//
// Bad input is never trusted: a read past the end, a negative count or one the
// rest of the file cannot hold marks the file damaged (logged once, with the
// file's name); LoadFile and CloseDataFile then return false. A failed load may
// leave part of the file's values in the record, so a caller that must keep
// its values loads into a fresh record and assigns it only on success:
//   cWindowData loaded;
//   if (loaded.LoadFile(name)) g_Window = loaded;
#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "record files are stored as the memory image");

class cSaveData;

// One registered raw field. A null pointer stands for a value that an older
// layout stored and the record no longer keeps: its bytes are read and discarded.
struct FieldEntry {
  cSaveData* owner;
  void* pointer;
  int32_t count;  // elements
  int8_t width;   // bytes per element: 1, 2, 4 or 8
};

// One registered string member (code page 932 text).
struct StringFieldEntry {
  cSaveData* owner;
  std::string* pointer;
};

// The current data version (833). Fixed at compile time, so it holds before
// any global record is constructed and registers.
extern int32_t g_DataVersion;
// The version read from the header of the file opened last by OpenDataFileRead.
extern std::atomic<int32_t> g_ReadVersion;
// Set when the file opened last was refused because its version is newer than
// g_DataVersion; cleared when a file opens.
extern std::atomic<int32_t> g_bNewerFile;
// When set, carriage returns are deleted from the strings records load.
extern std::atomic<int32_t> g_bStripCR;

// An open record file. Reading works on the whole file in memory, so nothing
// can be read outside it; writing collects the bytes and CloseDataFile puts
// them in place through a temporary file and a rename.
class cDataFile {
 public:
  const std::string& Name() const { return m_Name; }
  int32_t Version() const { return m_Version; }  // the version of the file's header
  bool ForWriting() const { return m_bWrite; }

  // Reading. A read that the rest of the file cannot give reads nothing and
  // marks the file damaged; once damaged, every further read fails.
  bool Read(void* destination, size_t bytes);
  bool ReadInt32(int32_t& value);
  bool Skip(size_t bytes);
  size_t Remaining() const { return m_bDamaged ? 0 : m_Data.size() - m_Pos; }
  size_t Position() const { return m_Pos; }
  size_t Size() const { return m_Data.size(); }
  bool Seek(size_t position);
  // True when `count` elements of at least `bytesEach` bytes can follow;
  // otherwise (negative or too large) the file is marked damaged. Call it
  // before allocating for a count read from the file.
  bool CheckCount(int32_t count, size_t bytesEach, const char* what);
  // Marks the file damaged and logs the first reason with the file's name
  // (unless the file is quiet: a caller that reports it in its own words).
  void MarkDamaged(const char* what);
  // Stops the read where it is (the program ends, or its caller stops it):
  // every further read fails as in a damaged file, and Damaged() is true so
  // that the readers stop, but the file is no damaged file: the log says
  // nothing of it (the trace notes it) and Stopped() tells it apart.
  void Stop();
  bool Damaged() const { return m_bDamaged; }
  bool Stopped() const { return m_bStopped; }
  const std::string& DamageReason() const { return m_strReason; }
  void SetQuiet(bool on) { m_bQuiet = on; }
  // A file the player's game wrote for itself (a save, the options, the
  // rankings). In such a file a field or string that the record does not know
  // is damage: the file is refused and the game goes on. In the game's data
  // the same surplus is the editor's fault and closes the program in order.
  void SetPlayerFile(bool on) { m_bPlayerFile = on; }
  bool PlayerFile() const { return m_bPlayerFile; }

  // Writing.
  void Write(const void* source, size_t bytes);
  void WriteInt32(int32_t value);

 private:
  friend cDataFile* OpenDataFileRead(const char* name);
  friend cDataFile* OpenDataBytesRead(std::string bytes, const char* name);
  friend cDataFile* OpenDataFileWrite(const char* name);
  friend cDataFile* OpenDataFileWriteOnDisk(const char* name, const std::string& onDisk);
  friend bool CloseDataFile(cDataFile* file);
  cDataFile() = default;
  const std::string& Bytes() const { return m_Data; }

  std::string m_Name;
  std::string m_OnDisk;  // where it is written, when named by its path on disk
  std::string m_Data;
  size_t m_Pos = 0;
  int32_t m_Version = 0;
  bool m_bWrite = false;
  bool m_bDamaged = false;
  bool m_bStopped = false;
  bool m_bPlayerFile = false;
  bool m_bQuiet = false;
  std::string m_strReason;
};

// Opens a record file for reading and reads its header into g_ReadVersion. A
// null or empty name opens "err". Null when the file cannot be opened, has no
// whole header, or is newer than g_DataVersion (compared unsigned, so any
// negative version too); a newer file sets g_bNewerFile, an opened one clears it.
cDataFile* OpenDataFileRead(const char* name);
// The same over bytes already in memory; `name` is used in reports.
cDataFile* OpenDataBytesRead(std::string bytes, const char* name);
// Opens a record file for writing and writes the header g_DataVersion. Null
// when the file cannot be made there (its folder does not exist).
cDataFile* OpenDataFileWrite(const char* name);
// The same for the file at `onDisk`, its path on disk below the game folder
// (os::WriteFileOnDisk writes it there at the close); `name` names it in the
// log.
cDataFile* OpenDataFileWriteOnDisk(const char* name, const std::string& onDisk);
// Closes and frees a file; a null file is ignored (true). A file being written
// is put in place now: false, with a log line, when that fails, and then the
// file that was there before is left as it was. A file being read gives false
// when it was found damaged.
bool CloseDataFile(cDataFile* file);

// The stored form of one string: int32 length + 1, then the text and its NUL
// when the length word is not 1. ReadDataString reads one (into `out`, or
// discards it for null); a length that is not positive or that the rest of the
// file cannot hold marks the file damaged before anything is allocated. The
// text read ends at its first NUL. WriteDataString writes `text` up to its
// first NUL.
bool ReadDataString(cDataFile* file, std::string* out);
void WriteDataString(cDataFile* file, const std::string& text);

// Registration lists. Entries within one list share their owner, so moving
// them (erase, insert) keeps every entry naming its member.
size_t PushField(std::vector<FieldEntry>& list, size_t position, const FieldEntry& entry);
size_t PushStringField(std::vector<StringFieldEntry>& list, size_t position, const StringFieldEntry& entry);
void EraseFields(std::vector<FieldEntry>& list, size_t first, size_t last);
void EraseStringFields(std::vector<StringFieldEntry>& list, size_t first, size_t last);
void ResizeFields(std::vector<FieldEntry>& list, size_t n, const FieldEntry& entry);
void ResizeStringFields(std::vector<StringFieldEntry>& list, size_t n, const StringFieldEntry& entry);
// Points `destination` at the member of its own owner that `source` names in
// source's owner (the same offset), with source's count and width; the
// destination keeps its owner. A null pointer (a value an older layout stored
// and the record discards) stays null.
FieldEntry& RebaseFieldEntry(FieldEntry& destination, const FieldEntry& source);
StringFieldEntry& RebaseStringFieldEntry(StringFieldEntry& destination, const StringFieldEntry& source);

class cSaveData {
 public:
  std::vector<FieldEntry> m_vField;
  std::vector<StringFieldEntry> m_vString;

  cSaveData() = default;
  // A copy starts unregistered: its lists would otherwise name the source's
  // members. Every walk registers again first.
  cSaveData(const cSaveData&) : cSaveData() {}
  // The base part of assigning one record to another of the same class: the
  // target stands registered for the current version, naming its own members.
  // The derived record's member-by-member assignment copies the values.
  cSaveData& operator=(const cSaveData& source);
  virtual ~cSaveData() = default;

  virtual void Hook1(int32_t version) {}
  // Appends the entries of the members stored at `version`. Call it through
  // Register, which empties the lists first.
  virtual void RegisterFields(int32_t version) {}
  // Read and write one record body at the file's current position.
  virtual void Load(cDataFile* file);
  virtual void Save(cDataFile* file);

  // Empties both lists and calls RegisterFields.
  void Register(int32_t version);
  // Empty one registration list, keeping its storage.
  void ClearFields();
  void ClearStringFields();
  // Take over the registration of a record of the same class: the list is
  // made as long as the source's and every entry rebased onto this record.
  void AssignFields(const cSaveData& source);
  void AssignStringFields(const cSaveData& source);
  void LoadStrings(cDataFile* file);
  void SaveStrings(cDataFile* file);
  // Whole files. LoadFile is false when the file cannot be opened, was refused
  // or is damaged (the record may then hold part of the file's values).
  // SaveFile is false when the file could not be written; the old file stays.
  bool LoadFile(const char* name);
  bool SaveFile(const char* name);
  // Zeroes every registered field and empties every registered string;
  // members that are not registered are left as they are.
  void Clear();
  // Copies every registered value from a record of the same class.
  void CopyFrom(cSaveData& source);
  // Deletes every carriage return from each registered string.
  void StripCR();
};

// The typed registrations: `count` elements of 4, 2, 1 or 8 bytes. A null
// pointer registers a value that an older layout stored and that is discarded.
namespace save_data_detail {
template <class T>
constexpr bool kStorable =
    std::is_trivially_copyable_v<T> && !std::is_same_v<std::remove_cv_t<T>, bool> && !std::is_pointer_v<T>;
}

inline size_t PushRawField(cSaveData* owner, void* pointer, int32_t count, int8_t width) {
  return PushField(owner->m_vField, owner->m_vField.size(), FieldEntry{owner, pointer, count, width});
}

template <int W, class T>
size_t PushWidthField(cSaveData* owner, T* pointer, int32_t count) {
  static_assert(sizeof(T) == W && save_data_detail::kStorable<T>, "the member's width is the field's");
  return PushRawField(owner, pointer, count, W);
}
template <class T>
size_t PushInt32Field(cSaveData* owner, T* pointer, int32_t count = 1) { return PushWidthField<4>(owner, pointer, count); }
template <class T>
size_t PushInt16Field(cSaveData* owner, T* pointer, int32_t count = 1) { return PushWidthField<2>(owner, pointer, count); }
template <class T>
size_t PushInt8Field(cSaveData* owner, T* pointer, int32_t count = 1) { return PushWidthField<1>(owner, pointer, count); }
template <class T>
size_t PushDoubleField(cSaveData* owner, T* pointer, int32_t count = 1) { return PushWidthField<8>(owner, pointer, count); }
inline size_t PushInt32Field(cSaveData* owner, std::nullptr_t, int32_t count = 1) {
  return PushRawField(owner, nullptr, count, 4);
}
inline size_t PushInt16Field(cSaveData* owner, std::nullptr_t, int32_t count = 1) {
  return PushRawField(owner, nullptr, count, 2);
}
inline size_t PushInt8Field(cSaveData* owner, std::nullptr_t, int32_t count = 1) {
  return PushRawField(owner, nullptr, count, 1);
}
inline size_t PushDoubleField(cSaveData* owner, std::nullptr_t, int32_t count = 1) {
  return PushRawField(owner, nullptr, count, 8);
}
inline size_t PushStringField(cSaveData* owner, std::string* pointer) {
  return PushStringField(owner->m_vString, owner->m_vString.size(), StringFieldEntry{owner, pointer});
}
// `count` consecutive strings (an array of them), each its own string entry.
inline size_t PushStringFields(cSaveData* owner, std::string* pointer, int32_t count) {
  const size_t first = owner->m_vString.size();
  for (int32_t i = 0; i < count; ++i) PushStringField(owner, pointer + i);
  return first;
}

// Lists in record files: an int32 count (the same bytes as the uint32 count
// some files speak of), then the elements. The count is checked against what
// the rest of the file can hold before anything is allocated; a count that
// cannot be met marks the file damaged.

// Plain values (bytes, int32, uint32), each as its bytes.
template <class T>
void LoadValueVector(std::vector<T>& list, cDataFile* file, const char* what) {
  int32_t count = 0;
  if (!file->ReadInt32(count)) return;
  if (!file->CheckCount(count, sizeof(T), what)) return;
  list.assign(size_t(count), T{});
  file->Read(list.data(), list.size() * sizeof(T));
}

template <class T>
void SaveValueVector(const std::vector<T>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  file->Write(list.data(), list.size() * sizeof(T));
}

// Records: the list is resized to the count, keeping the records it holds
// (new ones default-constructed), and each is loaded in place, so a field
// that the file's version lacks keeps its value. Stops at damage.
template <class T>
void LoadRecordVector(std::vector<T>& list, cDataFile* file, size_t minBytes, const char* what) {
  int32_t count = 0;
  if (!file->ReadInt32(count)) return;
  if (!file->CheckCount(count, minBytes, what)) return;
  list.resize(size_t(count));
  for (T& record : list) {
    if (file->Damaged()) return;
    record.Load(file);
  }
}

// Assigns one list of records to another element by element: the target
// takes the source's length (new elements are default records), then each
// element is assigned from the source's element at the same index.
template <class T>
void CopyRecordVector(std::vector<T>& target, const std::vector<T>& source) {
  if (&target == &source) return;
  target.resize(source.size());
  for (size_t i = 0; i < source.size(); ++i) target[i] = source[i];
}

template <class T>
void SaveRecordVector(std::vector<T>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  for (T& record : list) record.Save(file);
}
