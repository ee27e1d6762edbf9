#include "common/refused_file.h"

#include <cerrno>

#include "common/log.h"
#include "common/util.h"
#include "platform/ending.h"
#include "platform/files.h"

namespace {
// Whether nothing stands at a path for a refusal to name: no file, and no
// way out of the game folder either (what that leads to is told).
bool NothingThere(const char* path) { return !os::FileExists(path) && errno != EXDEV; }

// The refusal's line; a way out of the game folder says where it leads.
void LogRefusal(const char* path, const std::string& why) {
  if (why != os::kOutsideTheGameFolder) {
    LogPrintfTrace("file refused : %s ( %s )", LogName(path).c_str(), why.c_str());
    return;
  }
  std::string where;
  os::LiesInWorkingFolder(path, &where);
  LogPrintfTrace("file refused : %s ( %s : %s )", LogName(path).c_str(), why.c_str(),
                 LogName(where.empty() ? "?" : where).c_str());
}
}  // namespace

void LogRefusedFile(const char* path, const std::string& why) {
  if (!path || !*path || NothingThere(path) || os::Ending()) return;
  LogRefusal(path, why);
}

bool LogIfRefused(const char* path, uint64_t maxBytes) {
  if (!path || !*path || os::Ending()) return false;
  const std::string why = os::RefusalOf(path, maxBytes);
  if (why.empty()) return false;
  LogRefusal(path, why);
  return true;
}

bool CheckGameFileInside(const char* path) {
  if (IsInsideGameFolder(path)) return true;
  if (!path || !*path || os::Ending() || NothingThere(path)) return false;
  // A name that leaves the game folder by its text is refused by its name;
  // the line is for one whose text leads to a file outside.
  std::string judged = path, where;
  if (!NameStaysInGameFolder(path)) os::GetFullPathName(path, judged);
  if (os::LiesInWorkingFolder(judged, &where)) return false;
  LogPrintfTrace("file refused : %s ( outside the game folder : %s )", LogName(path).c_str(), LogName(where).c_str());
  return false;
}
