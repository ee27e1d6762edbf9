#include "common/refused_file.h"

#include "common/log.h"
#include "common/util.h"
#include "platform/ending.h"
#include "platform/files.h"

void LogRefusedFile(const char* path, const std::string& why) {
  if (!path || !*path || !os::FileExists(path) || os::Ending()) return;
  LogPrintfTrace("file refused : %s ( %s )", LogName(path).c_str(), why.c_str());
}

bool LogIfRefused(const char* path, uint64_t maxBytes) {
  if (!path || !*path || os::Ending()) return false;
  const std::string why = os::RefusalOf(path, maxBytes);
  if (why.empty()) return false;
  LogPrintfTrace("file refused : %s ( %s )", LogName(path).c_str(), why.c_str());
  return true;
}

bool CheckGameFileInside(const char* path) {
  if (IsInsideGameFolder(path)) return true;
  std::string where;
  if (!path || !*path || os::Ending() || !os::FileExists(path) || os::LiesInWorkingFolder(path, &where)) return false;
  LogPrintfTrace("file refused : %s ( outside the game folder : %s )", LogName(path).c_str(), LogName(where).c_str());
  return false;
}
