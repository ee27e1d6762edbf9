// The test program's watchdog (test_watchdog.cpp).
#pragma once

namespace q4test {

// The watchdog's limit in seconds from the text of Q4_TEST_TIMEOUT: a whole
// number of seconds above 0 (a week at most); anything else, or no text,
// gives 0, no watchdog.
int WatchdogSeconds(const char* text);

}  // namespace q4test
