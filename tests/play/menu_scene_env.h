// The menu scenes run frame by frame on the test thread: the game folder of
// the story tests, input record 0 set per frame, and the requests to the
// window thread answered at once and recorded (sounds, music, the file and
// name dialogs). No drawing back-end is open: the scenes' drawing calls meet
// empty surfaces and draw nothing, and their pictures fail to load (each a
// close request, which the tests take).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/main_window.h"
#include "frame_steps_fake.h"
#include "media/input.h"
#include "platform/msgbox.h"
#include "play/menu_scene.h"
#include "play/scene_manager.h"
#include "play/story_test_env.h"
#include "play/scene_world_map.h"

namespace q4test {

class MenuSceneEnv : public StoryTestEnv {
 public:
  MenuSceneEnv() {
    if (g_InputRecs.empty()) g_InputRecs.resize(1);
    g_InputRecs[0] = cInputRec();
    steps_.sendToMainWindow = [this](UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_USER + 5) sounds.push_back(int32_t(wParam));
      else if (message == WM_USER + 1) {
        if (nameDialog) nameDialog();
        g_bRankReply.store(1);
      } else if (message == WM_USER + 2 || message == WM_USER + 3) {
        fileRequests.push_back(int32_t(message - WM_USER));
        g_nFileSelResult.store(fileAnswer);
        g_bFileSelReply.store(1);
      } else {
        other.push_back(message);
      }
    };
    old_ = SetFrameSteps(&steps_);
    os::SetMessageBoxResponder([this](const os::MessageBoxRecord& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
    g_SceneMgr.m_nFadeSpeed = 90;  // a fade takes two frames
    g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene = g_SceneMgr.m_nPrevScene = 0;
    g_SceneMgr.m_nChallengeRow = g_SceneMgr.m_nChallengeTop = 0;
    g_SceneMgr.m_bRanking = 0;
    ResetMenuCursor(g_MenuCursor);
    g_StoryData.Reset();
    g_WorldMapMemory = cWorldMapMemory();
  }
  ~MenuSceneEnv() {
    SetFrameSteps(old_);
    os::SetMessageBoxResponder(nullptr);
    ReleaseSceneSurfs();
    ResetMenuCursor(g_MenuCursor);
  }

  // One frame of the scene with this input.
  static void Frame(cScene& scene, uint16_t dir = 0, uint16_t button = 0) {
    g_InputRecs[0].m_wDir = dir;
    g_InputRecs[0].m_wButton = button;
    scene.Run();
  }
  // A button pressed for one frame and released for the next.
  static void Tap(cScene& scene, uint16_t button) {
    Frame(scene, 0, button);
    Frame(scene, 0, 0);
  }
  // Frames until the scene has left `phase` or handed over to another scene
  // (at most `cap`; a fresh scene enters on the first).
  static void RunWhile(cScene& scene, int32_t phase, int cap = 8) {
    g_SceneMgr.m_nScene = -1;
    for (int i = 0; i < cap; ++i) {
      Frame(scene);
      if (scene.m_nPhase != phase || g_SceneMgr.m_nScene != -1) break;
    }
  }
  std::vector<int32_t> TakeSounds() { return std::exchange(sounds, {}); }

  std::vector<int32_t> sounds;
  std::vector<int32_t> fileRequests;  // 2 a stage file, 3 a replay
  std::vector<UINT> other;
  std::vector<std::string> boxes;
  int32_t fileAnswer = 0;
  std::function<void()> nameDialog;

 private:
  FakeFrameSteps steps_;
  cFrameSteps* old_ = nullptr;
};

}  // namespace q4test
