/*
 * Defines the shared counter that every roster stamp and flag bumps.
 */
#include "runtime/roster_stamp.h"

std::atomic<uint64_t> g_nRosterChanges{0};
