#include "play/scene_manager.h"

#include <cstdio>
#include <new>

#include "common/draw_state.h"
#include "common/frame_timing.h"
#include "common/log.h"
#include "common/main_window.h"
#include "common/state_digest.h"
#include "common/util.h"
#include "platform/clock.h"
#include "platform/test_script.h"

cSceneManager g_SceneMgr;

namespace {
cFrameSteps g_NoFrameSteps;
std::atomic<cFrameSteps*> g_pFrameSteps{&g_NoFrameSteps};
}  // namespace

cFrameSteps* SetFrameSteps(cFrameSteps* steps) { return g_pFrameSteps.exchange(steps ? steps : &g_NoFrameSteps); }
cFrameSteps& FrameSteps() { return *g_pFrameSteps.load(); }
std::atomic<cGameSceneBase*> g_pGameScene{nullptr};

uint32_t g_nFrameCount = 0;
uint32_t g_nFpsNow = 0;
uint32_t g_dwFrameWorkTime = 0;
uint32_t g_dwWorkTimeRing[16] = {};
int32_t g_nWorkTimeIndex = 0;
uint32_t g_nFpsAvg = 0;

namespace {
SceneFactory g_SceneFactories[kSceneCount];
}

void RegisterSceneFactory(int32_t index, SceneFactory factory) {
  if (index >= 0 && index < kSceneCount) g_SceneFactories[index] = std::move(factory);
}

std::unique_ptr<cScene>* cSceneManager::Slot(int32_t index) {
  switch (index) {
    case kSceneTitle: return &m_pTitleScene;
    case kSceneWorldMap: return &m_pWorldMapScene;
    case kSceneMapMenu: return &m_pMapMenuScene;
    case kSceneChallenge: return &m_pChallengeScene;
    case kScenePlay: return &m_pGameScene;
    case kSceneOption: return &m_pOptionScene;
    default: return nullptr;
  }
}

cScene* cSceneManager::GetScene(int32_t index) const {
  auto* self = const_cast<cSceneManager*>(this);
  auto* slot = self->Slot(index);
  return slot ? slot->get() : nullptr;
}

void cSceneManager::DeleteScene(int32_t index) {
  auto* slot = Slot(index);
  if (!slot || !*slot) return;
  // Nobody may reach the play scene through the global while it is deleted.
  if (index == kScenePlay) g_pGameScene.store(nullptr);
  slot->reset();
}

void cSceneManager::SetScene(int32_t index) {
  static const int32_t kDeleteOrder[] = {kSceneTitle,     kSceneMapMenu, kSceneWorldMap,
                                         kSceneChallenge, kScenePlay,    kSceneOption};
  for (int32_t i : kDeleteOrder)
    if (i != index) DeleteScene(i);

  auto* slot = Slot(index);
  if (!slot || *slot) return;
  const SceneFactory& factory = g_SceneFactories[index];
  if (!factory) return;
  std::unique_ptr<cScene> scene;
  try {
    scene = factory();
  } catch (const std::bad_alloc&) {
    scene.reset();
  }
  if (!scene) {
    MemoryErr();
    return;
  }
  if (index == kScenePlay) g_pGameScene.store(dynamic_cast<cGameSceneBase*>(scene.get()));
  *slot = std::move(scene);
}

void cSceneManager::DeleteScenes() {
  static const int32_t kStorageOrder[] = {kSceneTitle,     kSceneWorldMap, kSceneMapMenu,
                                          kSceneChallenge, kSceneOption,   kScenePlay};
  for (int32_t i : kStorageOrder) DeleteScene(i);
}

void cSceneManager::WaitFrameTime() {
  if (DrawBackEnd() != kBackEndDirectDraw) return;
  while (!IsFrameDue(m_nFps)) os::Sleep(1);
}

bool cSceneManager::GameFrame() {
  WaitFrameTime();
  ++g_nFrameCount;
  ResetStopwatch();

  if (DrawBackEnd() == kBackEndDirectDraw && !FrameSteps().RestoreLostSurfaces()) return false;

  // The test script's input for this frame reaches the key state before the poll.
  os::RunFrameScript(g_nFrameCount);
  FrameSteps().UpdateInput();

  try {
    SetScene(m_nScene);
  } catch (...) {
    ReportSceneException("SetScene");
  }

  // A scene that could not be made is not run; its failure has asked for the
  // close. Nor is any scene once a failure has asked for it: the scene would
  // step on and meet the same failure again (the world map, whose stage to
  // play cannot be read, would ask for it once more and show its box twice)
  // in the frames before the close arrives.
  if (cScene* scene = ClosedOnFailure() ? nullptr : GetScene(m_nScene)) {
    try {
      scene->Run();
    } catch (...) {
      ReportSceneException("Run");
    }
  }

  g_nFpsNow = CountFps(1);
  g_dwFrameWorkTime = LapTime(1);
  if (cGameSceneBase* game = g_pGameScene.load()) {
    game->m_nMeasuredFps = int32_t(g_nFpsNow);
    if (StateDigestOn()) {
      cStateDigest digest;
      if (game->DigestPlayState(digest)) TraceStateDigest(g_nFrameCount, digest.Value());
    }
  }

  int32_t showFps = FrameSteps().ShowFps();
  if (showFps != 0) {
    g_dwWorkTimeRing[g_nWorkTimeIndex] = g_dwFrameWorkTime;
    if (++g_nWorkTimeIndex >= 16) {
      g_nWorkTimeIndex = 0;
      uint32_t sum = 0;
      for (uint32_t t : g_dwWorkTimeRing) sum += t;
      g_nFpsAvg = sum >> 4;
    }
    char text[32];  // the frame step allocates nothing
    std::snprintf(text, sizeof text, "FPS%2d(%2d)", int(g_nFpsNow), int(g_nFpsAvg));
    if (showFps == 2)
      FrameSteps().DrawFpsText(0, 549, 469, false, text);
    else
      FrameSteps().DrawFpsText(1, 495, 463, true, text);
  }

  PresentFrame();
  return true;
}

void PresentFrame() { FrameSteps().PresentFrame(); }

void RequestBgm(int32_t tune, int32_t keep, int32_t slot) {
  if (tune != 0 && keep != 0 && g_SceneMgr.m_nBgmTune == tune && g_SceneMgr.m_bBgmKeep != 0) return;
  g_SceneMgr.m_nBgmTune = tune;
  g_SceneMgr.m_bBgmKeep = uint8_t(keep != 0);
  FrameSteps().SendToMainWindow(WM_USER + 6, WPARAM(slot), 0);
}
