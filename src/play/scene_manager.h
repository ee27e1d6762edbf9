// The scene manager and the frame step. The manager owns at most one scene
// object: a scene change deletes the old object and creates a fresh one, so
// that returning to a scene starts it again at phase -1. GameFrame runs one
// frame on the game thread: wait for the frame's time, restore lost
// surfaces, read input, change scene, run the scene, measure (and show) the
// frame rate, present.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/types.h"
#include "play/scene.h"

// Scene indices.
constexpr int32_t kSceneTitle = 0;
constexpr int32_t kSceneWorldMap = 1;
constexpr int32_t kSceneMapMenu = 2;  // the menu opened from the world map
constexpr int32_t kSceneChallenge = 3;
constexpr int32_t kScenePlay = 4;
constexpr int32_t kSceneOption = 5;
constexpr int32_t kSceneCount = 6;

// The steps of a frame around the scene: the drawing layer's, the input
// layer's and the settings'. Start-up installs the program's own once, before
// the game thread runs; the tests install a recording fake. This base does
// nothing (and answers the neutral value), so the frame step runs in the same
// order whatever is installed.
class cFrameSteps {
 public:
  virtual ~cFrameSteps() = default;
  // Restores lost DirectDraw surfaces; false when they cannot be restored.
  virtual bool RestoreLostSurfaces() { return true; }
  // Polls the keyboard and the joystick into the input records.
  virtual void UpdateInput() {}
  // Prepares the key repeat of input record 0 before a scene runs its phase.
  virtual void PrepareKeyRepeat() {}
  // System.ini's ShowFps.
  virtual int32_t ShowFps() const { return 0; }
  // Draws the frame-rate text into the back buffer with font `font` at
  // (x, y), as a text in a box (rect) or as plain text.
  virtual void DrawFpsText(int32_t font, int32_t x, int32_t y, bool rect, const char* text) {}
  // Shows the finished frame (and, under Direct3D, waits for its time).
  virtual void PresentFrame() {}
  // Sends a message to the main window and waits until it has been handled.
  virtual void SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {}
};
// Installs the steps (null: the do-nothing base); returns the ones replaced.
cFrameSteps* SetFrameSteps(cFrameSteps* steps);
cFrameSteps& FrameSteps();

// Makes the scene object of one index. The scenes register theirs at
// start-up; an index with no factory has no scene. A null result or
// std::bad_alloc counts as an allocation failure.
using SceneFactory = std::function<std::unique_ptr<cScene>()>;
void RegisterSceneFactory(int32_t index, SceneFactory factory);

class cSceneManager {
 public:
  cSceneManager() = default;
  cSceneManager(const cSceneManager&) = delete;
  cSceneManager& operator=(const cSceneManager&) = delete;
  ~cSceneManager() { DeleteScenes(); }

  // One frame; false only when lost DirectDraw surfaces could not be restored.
  bool GameFrame();
  // Makes sure that the scene object of `index` exists and no other one does.
  void SetScene(int32_t index);
  // Deletes every scene object, in storage order.
  void DeleteScenes();
  // The DirectDraw frame gate: polls IsFrameDue (m_nFps) with 1 ms sleeps.
  void WaitFrameTime();
  // The scene object of an index, or null.
  cScene* GetScene(int32_t index) const;

  // The scene objects, in storage order (null when absent).
  std::unique_ptr<cScene> m_pTitleScene;
  std::unique_ptr<cScene> m_pWorldMapScene;
  std::unique_ptr<cScene> m_pMapMenuScene;
  std::unique_ptr<cScene> m_pChallengeScene;
  std::unique_ptr<cScene> m_pOptionScene;
  std::unique_ptr<cScene> m_pGameScene;

  int32_t m_nScene = 0;       // the current scene
  int32_t m_nNextScene = 0;   // where the current scene's End switches to
  int32_t m_nPrevScene = 0;   // the scene left last (written by each End)
  int32_t m_nStartMode = 0;   // the title entry that started the game
  int32_t m_nPlayMode = 0;    // 0 story, 1 challenge, 2 free, 3 replay
  int32_t m_nChallengeRow = 0;  // the challenge list's row and top,
  int32_t m_nChallengeTop = 0;  // kept between visits of the challenge scene
  int32_t m_bRanking = 0;     // rankings are kept in this play mode
  int32_t m_nFps = 0;         // frames per second (start-up sets 60)
  int32_t m_nFadeSpeed = 0;   // the step of every scene's fade (start-up sets 10)
  int32_t m_nBgmTune = 0;     // the last music request
  uint8_t m_bBgmKeep = 0;

 private:
  std::unique_ptr<cScene>* Slot(int32_t index);
  void DeleteScene(int32_t index);
};

extern cSceneManager g_SceneMgr;

// The play scene while its object exists, else null.
extern std::atomic<cGameSceneBase*> g_pGameScene;

// Frame-rate meter.
extern uint32_t g_nFrameCount;          // frames run
extern uint32_t g_nFpsNow;              // frames of the last whole second
extern uint32_t g_dwFrameWorkTime;      // the last frame's work time in ms
extern uint32_t g_dwWorkTimeRing[16];   // the last 16 work times (while ShowFps is on)
extern int32_t g_nWorkTimeIndex;
extern uint32_t g_nFpsAvg;              // their mean in ms

// Shows the finished frame (also called by the pause and result threads).
void PresentFrame();
// A scene's music request: sends WM_USER+6 with `slot` to the main window
// unless the same tune is asked again with keep set both times.
void RequestBgm(int32_t tune, int32_t keep, int32_t slot);
