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
      if (DrawBackEnd() == kBackEndDirectDraw && !FrameSteps().RestoreLostSurfaces()) PostMainWindowClose();
      m_wPrevButtons = Buttons();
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
};

unsigned PauseThreadProc(void* argument) {
  cGameScene& scene = *static_cast<cGameScene*>(argument);
  cWorkerLoop loop(scene);
  WaitRequest& w = scene.m_Wait;
  while (loop.NextFrame()) {
    if (CheckReplaySaveKeys()) continue;
    if (w.step > 0) {
      --w.step;
    } else if (w.a != 0) {
      if (loop.NewlyPressed(1)) {
        scene.PlaySE(w.mode == 1 ? kSoundWaitEnd : kSoundDecide);
        scene.m_bPauseEndedByButton = 1;
        break;
      }
    } else if (--w.b < 0) {
      break;
    }
    scene.DrawFrame(0, 1, 0, 1);
    loop.Present();
  }
  return 0;
}

unsigned ResultThreadProc(void* argument) {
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
  return 0;
}

// Starts a worker and waits until it has ended. A thread that cannot start
// ends the hold at once.
void RunWorker(cThread& thread, os::ThreadProc proc, cGameScene& scene, const char* name) {
  if (!StartThreadWithHandshake(thread, proc, &scene)) {
    LogPrintfTrace("%s could not be started", name);
    thread.Wait();
    return;
  }
  thread.Wait();
}

}  // namespace

void cGameScene::RunHold(int32_t mode, int32_t waitButton, int32_t countdown, int32_t c) {
  InitWaitRequest(&m_Wait, mode, waitButton, countdown, c);
  // In replay playback the viewer's keys read during the hold do not reach
  // the recorded input that the frames after it read.
  const bool replaying = g_SceneMgr.m_nStartMode == kStartReplay && !g_InputRecs.empty();
  cInputRec saved;
  if (replaying) saved = g_InputRecs[0];
  RunWorker(thPause, &PauseThreadProc, *this, "thPause");
  if (replaying) g_InputRecs[0] = saved;
}

void cGameScene::RunResultThread() { RunWorker(thResult, &ResultThreadProc, *this, "thResult"); }
