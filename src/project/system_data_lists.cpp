/*
 * Reads and writes a list of texts as an int32 count followed by each text in the stored string
 * form; a read stops at its first failure.
 */
#include "project/system_data_lists.h"

#include <algorithm>

void LoadTextVector(std::vector<std::string>& list, cDataFile* file, const char* what) {
  int32_t count = 0;
  if (!file->ReadInt32(count)) return;
  // Every text takes at least its length word.
  if (!file->CheckCount(count, 4, what)) return;
  // Sized before reading, so a failed read leaves the remaining texts empty.
  list.assign(size_t(count), std::string());
  for (std::string& text : list) {
    if (!ReadDataString(file, &text)) return;
    if (g_bStripCR) std::erase(text, '\r');
  }
}

void SaveTextVector(const std::vector<std::string>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  for (const std::string& text : list) WriteDataString(file, text);
}
