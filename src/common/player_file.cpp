#include "common/player_file.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/log.h"
#include "common/player_file_scope.h"
#include "common/save_data.h"
#include "common/util.h"
#include "platform/beneath.h"
#include "platform/ending.h"
#include "platform/files.h"

namespace {

constexpr int32_t kMaxBackups = 99;

// One refusal: logged as "<kind> : <name> ( <why> )", or handed to a caller
// that words it itself.
struct Report {
  const std::string& name;
  std::string* out;
  void operator()(const char* kind, const std::string& why) const {
    if (out) *out = why;
    else LogPrintfTrace("%s : %s ( %s )", kind, LogName(name).c_str(), why.c_str());
  }
};

// A player's file that leads out of the game folder, told so: where it
// really leads, read from the links on disk.
void LogOutside(const std::string& name, std::string where) {
  if (where.empty()) os::LiesInWorkingFolder(name, &where);
  LogPrintfTrace("file refused : %s ( outside the game folder : %s )", LogName(name).c_str(),
                 LogName(where.empty() ? "?" : where).c_str());
}

// ReadPlayerFile at a place already taken. With `why` given nothing is
// logged: the reason of a refusal, or the trailing bytes, are put there. A
// way out of the game folder met on the way (a folder swapped for a link
// since the place was taken) is refused as a place outside is, logged all
// the same, and read as missing; `outside` tells.
eFileRead ReadPlaced(const std::string& name, cSaveData& record, uint64_t maxBytes, bool* trailing,
                     std::string* why, bool* outside) {
  if (trailing) *trailing = false;
  if (why) why->clear();
  *outside = false;
  const Report report{name, why};
  const auto leadsOut = [&] {
    LogOutside(name, "");
    *outside = true;
    return kFileMissing;
  };
  if (!os::FileExists(name)) return errno == EXDEV ? leadsOut() : kFileMissing;
  if (os::DirectoryExists(name)) return report("file refused", "a folder"), kFileDamaged;
  // The size first: a file far beyond the format is not read at all.
  uint64_t size = 0;
  if (!os::GetFileSize(name, size)) {
    if (errno == EXDEV) return leadsOut();
    return report("file refused", "cannot be read"), kFileDamaged;
  }
  std::string text;
  if (size > maxBytes) {
    Format(text, "%llu bytes, at most %llu", static_cast<unsigned long long>(size),
           static_cast<unsigned long long>(maxBytes));
    return report("file refused", text), kFileDamaged;
  }
  std::string bytes, readWhy;
  if (!os::ReadWholeFile(name, bytes, maxBytes, &readWhy)) {
    if (readWhy == os::kOutsideTheGameFolder) return leadsOut();
    // The program's end stopped the read: nothing is known of the file, and
    // nothing is said of it.
    if (os::Ending()) {
      if (why) *why = readWhy;
      return kFileStopped;
    }
    return report("file refused", readWhy), kFileDamaged;
  }
  if (bytes.size() > maxBytes) return report("file refused", "grew while read"), kFileDamaged;
  if (bytes.size() < sizeof(int32_t)) return report("file refused", "no version header"), kFileDamaged;

  // Cleared first: the flag tells a newer file from a damaged one below.
  g_bNewerFile = 0;
  cDataFile* file = OpenDataBytesRead(std::move(bytes), name.c_str());
  if (!file) {
    if (!g_bNewerFile.load()) return report("file refused", "cannot be read"), kFileDamaged;
    const int32_t version = g_ReadVersion.load();
    if (version > g_DataVersion && version <= kMaxPlausibleVersion) {
      Format(text, "version %d, newer than %d", version, g_DataVersion);
      return report("file refused", text), kFileNewer;
    }
    // Not a newer file: nobody may take it for one.
    g_bNewerFile = 0;
    Format(text, "version %d, no release has it", version);
    return report("file refused", text), kFileDamaged;
  }
  file->SetQuiet(why != nullptr);
  {
    // A bad index met while the record is read is this file's damage, not a
    // reason to close the game.
    cPlayerFileScope scope(file);
    try {
      record.Load(file);
    } catch (const std::out_of_range&) {
      file->MarkDamaged("bad index");
    } catch (const std::bad_alloc&) {
      file->MarkDamaged("too large to read");
    }
  }
  const bool damaged = file->Damaged();
  if (damaged) {
    // Logged by the file itself unless quiet.
    if (why) *why = file->DamageReason();
  } else if (file->Remaining() > 0) {
    // The record is whole; what follows it may be another writer's, so the
    // record is taken and the file is kept aside before it is next written.
    Format(text, "%llu bytes after the record, ignored", static_cast<unsigned long long>(file->Remaining()));
    if (why) *why = "trailing bytes";
    else report("file has trailing bytes", text);
    if (trailing) *trailing = true;
  }
  CloseDataFile(file);
  return damaged ? kFileDamaged : kFileLoaded;
}

// PrepareOverwrite at a place already taken.
bool PrepareOverwritePlaced(const std::string& name, cSaveData& probe, bool keepNewer, uint64_t maxBytes,
                            bool* newerKept) {
  // The file was reported when it was read; here only what is done with it.
  if (newerKept) *newerKept = false;
  bool trailing = false, outside = false;
  std::string why;
  const eFileRead found = ReadPlaced(name, probe, maxBytes, &trailing, &why, &outside);
  if (outside) return false;
  if (found == kFileMissing || (found == kFileLoaded && !trailing)) return true;
  if (found == kFileStopped) {
    // Not read to its end, so not known to be damaged: left as it is. The
    // program ends; its trace alone keeps what the end stopped.
    TracePrintf("file kept : %s ( %s )", LogName(name).c_str(), why.c_str());
    return false;
  }
  if (found == kFileNewer && keepNewer) {
    LogPrintfTrace("file kept : %s ( %s )", LogName(name).c_str(), why.c_str());
    if (newerKept) *newerKept = true;
    return false;
  }
  // Beside the file in the folder it lies in, whatever spelling that has.
  std::string backup;
  if (!os::MoveAside(name, kMaxBackups, backup)) {
    LogPrintfTrace("file kept : %s ( cannot be moved aside )", LogName(name).c_str());
    return false;
  }
  LogPrintfTrace("file moved aside : %s -> %s ( %s )", LogName(name).c_str(), LogName(backup).c_str(), why.c_str());
  return true;
}

}  // namespace

bool PlacePlayerFile(const char* path, std::string& placed) {
  const os::PathBeneath place = os::PathBeneath::LookUp(path ? path : "");
  placed = place.SystemName();
  std::string where;
  if (place.StaysInGameFolder(&where)) return true;
  LogOutside(placed, where.empty() ? "?" : where);
  return false;
}

eFileRead ReadPlayerFile(const char* path, cSaveData& record, uint64_t maxBytes, bool* trailing) {
  if (trailing) *trailing = false;
  std::string name;
  if (!PlacePlayerFile(path, name)) return kFileMissing;
  bool outside = false;
  return ReadPlaced(name, record, maxBytes, trailing, nullptr, &outside);
}

bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer, uint64_t maxBytes, bool* newerKept) {
  if (newerKept) *newerKept = false;
  std::string name;
  return PlacePlayerFile(path, name) && PrepareOverwritePlaced(name, probe, keepNewer, maxBytes, newerKept);
}

bool SavePlayerFile(const char* path, cSaveData& record, cSaveData& probe, bool keepNewer, uint64_t maxBytes,
                    bool* newerKept) {
  if (newerKept) *newerKept = false;
  std::string name;
  if (!PlacePlayerFile(path, name) || !PrepareOverwritePlaced(name, probe, keepNewer, maxBytes, newerKept))
    return false;
  if (record.SaveFile(name.c_str())) return true;
  LogPrintfTrace("save failed : %s", LogName(name).c_str());
  return false;
}
