/*
 * Reads the process's user and system processor time from getrusage, each as seconds times a
 * million plus microseconds; on failure both outputs stay untouched.
 */
#include "platform/internal/process_times.h"

#include <sys/resource.h>

namespace os {

bool GetProcessTimes(uint64_t* userMicroseconds, uint64_t* systemMicroseconds) {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
  *userMicroseconds = uint64_t(usage.ru_utime.tv_sec) * 1000000u + uint64_t(usage.ru_utime.tv_usec);
  *systemMicroseconds = uint64_t(usage.ru_stime.tv_sec) * 1000000u + uint64_t(usage.ru_stime.tv_usec);
  return true;
}

}  // namespace os
