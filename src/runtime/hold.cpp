#include "runtime/hold.h"

#include <atomic>

WaitRequest g_WaitRequest = {};

namespace {
cHoldRunner* g_pHoldRunner = nullptr;
// Read by the pause thread's drawing while the game thread waits.
std::atomic<int32_t> g_bHeld{0};

constexpr int32_t kSoundDecide = 1;
constexpr int32_t kSoundWaitEnd = 12;
}  // namespace

void SetHoldRunner(cHoldRunner* runner) { g_pHoldRunner = runner; }
cHoldRunner* GetHoldRunner() { return g_pHoldRunner; }

bool IsCloseRequested() { return g_pHoldRunner && g_pHoldRunner->CloseRequested(); }

bool IsGameHeld() { return g_bHeld.load() != 0; }

bool HoldGame(int32_t mode, int32_t button, int32_t countdown, int32_t noGrow) {
  cHoldRunner* runner = g_pHoldRunner;
  // A closing game does not hold: every hold would only delay the close.
  if (!runner || runner->CloseRequested()) return false;
  InitWaitRequest(&g_WaitRequest, mode, button, countdown, noGrow);
  g_bHeld.store(1);
  if (!runner->StartHold()) {
    g_bHeld.store(0);
    return false;
  }
  runner->WaitHold();
  g_bHeld.store(0);
  return true;
}

int32_t StepWaitRequest(WaitRequest& request, bool decide, int32_t& sound) {
  sound = 0;
  if (request.step > 0) {
    --request.step;
    return 0;
  }
  if (request.a != 0) {
    if (!decide) return 0;
    sound = request.mode == kWaitMessage ? kSoundWaitEnd : kSoundDecide;
    return 2;
  }
  --request.b;
  return request.b < 0 ? 1 : 0;
}
