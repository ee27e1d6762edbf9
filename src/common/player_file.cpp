#include "common/player_file.h"

#include <string>
#include <utility>

#include "common/log.h"
#include "common/save_data.h"
#include "common/util.h"
#include "platform/files.h"

namespace {

constexpr int32_t kMaxBackups = 99;

eFileRead Refuse(const char* path, const char* why) {
  LogPrintfTrace("file refused : %s ( %s )", path, why);
  return kFileDamaged;
}

}  // namespace

eFileRead ReadPlayerFile(const char* path, cSaveData& record, uint64_t maxBytes, bool* trailing) {
  if (trailing) *trailing = false;
  if (!os::FileExists(path)) return kFileMissing;
  if (os::DirectoryExists(path)) return Refuse(path, "a folder");
  // The size first: a file far beyond the format is not read at all.
  uint64_t size = 0;
  if (!os::GetFileSize(path, size)) return Refuse(path, "cannot be read");
  std::string why;
  if (size > maxBytes) {
    Format(why, "%llu bytes, at most %llu", static_cast<unsigned long long>(size),
           static_cast<unsigned long long>(maxBytes));
    return Refuse(path, why.c_str());
  }
  std::string bytes;
  if (!os::ReadWholeFile(path, bytes)) return Refuse(path, "cannot be read");
  if (bytes.size() > maxBytes) return Refuse(path, "grew while read");
  if (bytes.size() < sizeof(int32_t)) return Refuse(path, "no version header");

  // Cleared first: the flag tells a newer file from a damaged one below.
  g_bNewerFile = 0;
  cDataFile* file = OpenDataBytesRead(std::move(bytes), path);
  if (!file) {
    if (!g_bNewerFile.load()) return Refuse(path, "cannot be read");
    Format(why, "version %u, newer than %d", static_cast<uint32_t>(g_ReadVersion.load()), g_DataVersion);
    LogPrintfTrace("file refused : %s ( %s )", path, why.c_str());
    return kFileNewer;
  }
  file->SetPlayerFile(true);
  record.Load(file);
  if (!file->Damaged() && file->Remaining() > 0) {
    // The record is whole; what follows it may be another writer's, so the
    // record is taken and the file is kept aside before it is next written.
    LogPrintfTrace("file has trailing bytes : %s ( %llu bytes after the record, ignored )", path,
                   static_cast<unsigned long long>(file->Remaining()));
    if (trailing) *trailing = true;
  }
  // MarkDamaged has logged the reason of a damaged file.
  return CloseDataFile(file) ? kFileLoaded : kFileDamaged;
}

bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer, uint64_t maxBytes) {
  bool trailing = false;
  const eFileRead found = ReadPlayerFile(path, probe, maxBytes, &trailing);
  if (found == kFileMissing || (found == kFileLoaded && !trailing)) return true;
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
  const char* why = found == kFileNewer ? "newer version" : found == kFileLoaded ? "trailing bytes" : "damaged";
  LogPrintfTrace("file moved aside : %s -> %s ( %s )", path, backup.c_str(), why);
  return true;
}
