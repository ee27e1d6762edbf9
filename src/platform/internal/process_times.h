// The processor time the process has used so far.
#pragma once
#include <cstdint>

namespace os {

// User and system time of the whole process in microseconds; false when the
// system cannot tell.
bool GetProcessTimes(uint64_t* userMicroseconds, uint64_t* systemMicroseconds);

}  // namespace os
