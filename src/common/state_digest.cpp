/*
 * Keeps the digest switch as one flag that starts unread, is set by the first StateDigestOn call
 * or by a test, and prints digest trace lines.
 */
#include "common/state_digest.h"

#include <atomic>

#include "common/log.h"
#include "platform/test_script.h"

namespace {
// -1: not read yet.
std::atomic<int> g_nDigestOn{-1};
}  // namespace

bool StateDigestOn() {
  int on = g_nDigestOn.load();
  if (on < 0) {
    on = os::StateDigestRequested() ? 1 : 0;
    g_nDigestOn.store(on);
  }
  return on != 0;
}

// Once this has stored 0 or 1, StateDigestOn never asks the environment again.
void SetStateDigestOn(bool on) { g_nDigestOn.store(on ? 1 : 0); }

void TraceStateDigest(uint32_t frame, uint64_t hash) {
  TracePrintf("Digest %u %016llx", unsigned(frame), static_cast<unsigned long long>(hash));
}
