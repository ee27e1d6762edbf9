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
