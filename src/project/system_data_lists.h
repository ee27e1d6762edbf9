// The list forms of the project's data files: an int32 count (the same bytes
// as the uint32 count some files speak of), then the elements. Counts are
// checked against what the rest of the file can hold before anything is
// allocated; a count that cannot be met marks the file damaged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/save_data.h"

// The fewest bytes of one record body: its field count and string count.
constexpr size_t kMinRecordBytes = 8;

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

// Texts in the stored string form. Carriage returns are dropped as the
// record base drops them from the strings it reads.
void LoadTextVector(std::vector<std::string>& list, cDataFile* file, const char* what);
void SaveTextVector(const std::vector<std::string>& list, cDataFile* file);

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

template <class T>
void SaveRecordVector(std::vector<T>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  for (T& record : list) record.Save(file);
}
