// Holds: the game thread hands the frame loop to a worker thread and waits
// for it. The pause thread (thPause) draws the frozen frame and reads the
// input until its wait request ends; the result thread (thResult) shows the
// ranking table until it is closed. While a worker runs the game thread only
// waits, so the two never touch the scene at once.
#include <cstdint>

#include "common/log.h"
#include "common/main_window.h"
#include "common/thread.h"
#include "common/util.h"
#include "media/draw_core.h"
#include "media/input.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/test_script.h"
#include "play/play_scene.h"
#include "play/play_settings.h"
#include "play/ranking.h"
#include "play/replay.h"
#include "play/scene_manager.h"
#include "play/story_data.h"
#include "play/story_progress.h"

namespace {

constexpr uint32_t kQuitDelayMs = 2000;

uint16_t Buttons() { return g_InputRecs.empty() ? 0 : g_InputRecs[0].m_wButton; }

// What every worker frame shares: the message pump (WM_QUIT ends the
// thread), the sleep while the window is inactive, the close request (the
// thread quits 2 s after it first sees it), the frame's time, lost surfaces
// and the input.
class cWorkerLoop {
 public:
  explicit cWorkerLoop(cGameScene& scene) : m_Scene(scene) {}

  // false when the thread is to end; true with a frame to run.
  bool NextFrame() {
    for (;;) {
      os::MSG msg;
      if (os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        continue;
      }
      if (m_Scene.m_bQuitRequest.load()) {
        const uint32_t now = os::timeGetTime();
        if (!m_bQuitSeen) {
          m_bQuitSeen = true;
          m_dwQuitSeen = now;
        } else if (now - m_dwQuitSeen >= kQuitDelayMs) {
          os::PostQuitMessage(0);
          continue;
        }
      }
      if (g_bActive.load() == 0) {
        os::Sleep(1);
        continue;
      }
      g_SceneMgr.WaitFrameTime();
      if (DrawBackEnd() == kBackEndDirectDraw && !FrameSteps().RestoreLostSurfaces())
        PostFailureClose("サーフェスの復元に失敗");
      m_wPrevButtons = Buttons();
      // The test script's input for this held frame reaches the key state
      // before the poll.
      os::RunHeldFrameScript(g_nFrameCount, ++m_nHeldFrames);
      FrameSteps().UpdateInput();
      if (!g_InputRecs.empty()) UpdateKeyQueues(g_InputRecs[0]);
      return true;
    }
  }
  // Pressed this frame and not the one before.
  bool NewlyPressed(uint16_t bit) const { return (Buttons() & bit) && !(m_wPrevButtons & bit); }
  void Present() { PresentFrame(); }

 private:
  cGameScene& m_Scene;
  bool m_bQuitSeen = false;
  uint32_t m_dwQuitSeen = 0;
  uint16_t m_wPrevButtons = 0;
  uint32_t m_nHeldFrames = 0;
};

// A worker's frames, run so that an error thrown out of them (no memory,
// broken data) ends the game in order, as on the game thread, and not the
// process.
template <class Fn>
unsigned RunWorker(const char* name, Fn frames) {
  try {
    frames();
  } catch (...) {
    EndOnCaughtError(name);
  }
  return 0;
}

void PauseFrames(void* argument) {
  cGameScene& scene = *static_cast<cGameScene*>(argument);
  cWorkerLoop loop(scene);
  while (loop.NextFrame()) {
    if (CheckReplaySaveKeys()) continue;
    int32_t sound = 0;
    const int32_t ended = StepWaitRequest(g_WaitRequest, loop.NewlyPressed(1), sound);
    if (sound) scene.PlaySE(sound);
    if (ended == 2) scene.m_bPauseEndedByButton = 1;
    if (ended) break;
    scene.DrawFrame(0, 1, 0, 1);
    loop.Present();
  }
}

void ResultFrames(void* argument) {
  cGameScene& scene = *static_cast<cGameScene*>(argument);
  cWorkerLoop loop(scene);
  const int32_t mode = g_SceneMgr.m_nPlayMode;
  CycleRankingPage(g_StoryData, mode, 0);
  while (loop.NextFrame()) {
    if (loop.NewlyPressed(1)) {
      scene.PlaySE(kSoundDecide);
      break;
    }
    if (loop.NewlyPressed(8)) {
      const int32_t before = g_StoryData.m_nRankPage;
      CycleRankingPage(g_StoryData, mode, 1);
      if (g_StoryData.m_nRankPage != before) scene.PlaySE(kSoundPage);
      continue;
    }
    scene.DrawFrame(0, 1, 0, 1);
    const int32_t page = g_StoryData.m_nRankPage;
    const int32_t row = page >= 0 && size_t(page) < scene.m_vRankSlot.size() ? scene.m_vRankSlot[size_t(page)] : -1;
    DrawRankingTable(g_RankingData, &BackBuffer, 184, 64, page, row);
    loop.Present();
  }
}

unsigned PauseThreadProc(void* argument) {
  return RunWorker("thPause", [argument] { PauseFrames(argument); });
}

unsigned ResultThreadProc(void* argument) {
  return RunWorker("thResult", [argument] { ResultFrames(argument); });
}

}  // namespace

// A worker that cannot start ends its hold at once.
bool cGameScene::StartHold() {
  m_bRestoreInput = g_SceneMgr.m_nStartMode == kStartReplay && !g_InputRecs.empty();
  if (m_bRestoreInput) m_HeldInput = g_InputRecs[0];
  if (StartThreadWithHandshake(thPause, &PauseThreadProc, this)) return true;
  LogPrintfTrace("%s could not be started", "thPause");
  thPause.Wait();
  if (m_bRestoreInput) g_InputRecs[0] = m_HeldInput;
  return false;
}

void cGameScene::WaitHold() {
  thPause.Wait();
  if (m_bRestoreInput) g_InputRecs[0] = m_HeldInput;
  m_bRestoreInput = 0;
}

bool cGameScene::CloseRequested() { return m_bQuitRequest.load() != 0; }

void cGameScene::RunHold(int32_t mode, int32_t waitButton, int32_t countdown, int32_t c) {
  HoldGame(mode, waitButton, countdown, c);
}

void cGameScene::RunResultThread() {
  if (StartThreadWithHandshake(thResult, &ResultThreadProc, this)) {
    thResult.Wait();
    return;
  }
  LogPrintfTrace("%s could not be started", "thResult");
  thResult.Wait();
}
