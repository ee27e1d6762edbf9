// The play scene's replay requests to the window thread: saving the current
// or the previous attempt on F1 or F2, and choosing a replay to watch.
#include "common/main_window.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "play/play_sound.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "project/system_data.h"

namespace {

constexpr int32_t kStartModeReplay = 4;
constexpr int32_t kRefusalCooldown = 60;
constexpr int kVkF1 = os::VK_F1;
constexpr int kVkF2 = os::VK_F1 + 1;

// Calls left before another refusal may sound.
int32_t g_nRefusalCooldown = 0;
// A save was done for a key that is still held: it acts again once released.
bool g_bSaveKeyLatched = false;

bool KeyDown(int vk) { return os::GetAsyncKeyState(vk) < 0; }

// Sends a file request to the window thread and waits for its reply; the
// window thread's result word.
int32_t RequestFile(UINT message, WPARAM wParam) {
  g_bFileSelReply = 0;
  FrameSteps().SendToMainWindow(message, wParam, 0);
  while (g_bFileSelReply.load() == 0) os::Sleep(1);
  return g_nFileSelResult.load();
}

}  // namespace

int32_t CheckReplaySaveKeys() {
  if (g_SceneMgr.m_nStartMode == kStartModeReplay || g_SystemData.m_bReplay == 0) return 0;
  if (g_nRefusalCooldown > 0) --g_nRefusalCooldown;

  const bool f1 = KeyDown(kVkF1), f2 = KeyDown(kVkF2);
  if (!f1 && !f2) {
    g_bSaveKeyLatched = false;
    return 0;
  }
  if (g_bSaveKeyLatched) return 0;
  const int32_t previous = f1 ? 0 : 1;
  const cReplayData& replay = previous ? g_Replay2 : g_Replay1;
  if (!replay.HasFrames()) {
    if (g_nRefusalCooldown > 0) return 0;
    PlaySE(kSeRefused);
    g_nRefusalCooldown = kRefusalCooldown;
    return 0;
  }
  PlaySE(kSeDecide);
  g_bSaveKeyLatched = true;
  RequestFile(WM_USER + 4, WPARAM(previous));
  return 1;
}

int32_t RequestWindowThread() { return RequestFile(WM_USER + 3, 0) != 0 ? 1 : 0; }
