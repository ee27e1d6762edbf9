#include "play/player_file.h"

#include <cstring>

#include "common/log.h"
#include "common/save_data.h"
#include "common/util.h"
#include "platform/files.h"

namespace {

constexpr int32_t kMaxBackups = 99;

bool IsReserved(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr(":*?\"<>|", c) != nullptr;
}

}  // namespace

eFileRead ReadPlayerFile(const char* path, cSaveData& record) {
  if (!os::FileExists(path) || os::DirectoryExists(path)) return kFileMissing;
  // Cleared first: a file that cannot even be opened leaves the flag alone.
  g_bNewerFile = 0;
  if (record.LoadFile(path)) return kFileLoaded;
  return g_bNewerFile.load() ? kFileNewer : kFileDamaged;
}

bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer) {
  const eFileRead found = ReadPlayerFile(path, probe);
  if (found == kFileMissing || found == kFileLoaded) return true;
  if (found == kFileNewer && keepNewer) {
    LogPrintfTrace("file kept : %s ( newer version )", path);
    return false;
  }
  std::string backup;
  for (int32_t n = 1; n <= kMaxBackups; ++n) {
    if (n == 1) Format(backup, "%s.bak", path);
    else Format(backup, "%s.bak%d", path, n);
    if (!os::FileExists(backup)) break;
  }
  if (os::FileExists(backup) || !os::RenameFile(path, backup)) {
    LogPrintfTrace("file kept : %s ( cannot be moved aside )", path);
    return false;
  }
  LogPrintfTrace("file moved aside : %s -> %s ( %s )", path, backup.c_str(),
                 found == kFileNewer ? "newer version" : "damaged");
  return true;
}

std::string SafeFileComponent(const std::string& name, size_t maxBytes) {
  // The last separator, walking characters from the start.
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSjisPair(name.c_str() + i)) {
      ++i;
      continue;
    }
    if (name[i] == '\\' || name[i] == '/') start = i + 1;
  }
  std::string out;
  for (size_t i = start; i < name.size();) {
    const size_t width = IsSjisPair(name.c_str() + i) ? 2 : 1;
    if (out.size() + width > maxBytes) break;
    if (width == 2) {
      out.append(name, i, 2);
    } else {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      out += IsReserved(c) ? '_' : char(c);
    }
    i += width;
  }
  return out;
}
