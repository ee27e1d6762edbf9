#include "play/scene_manager.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/draw_state.h"
#include "common/frame_timing.h"
#include "common/log.h"
#include "common/state_digest.h"
#include "app/main_window.h"
#include "common/main_window.h"
#include "global_guard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/test_script.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "frame_steps_fake.h"
#include "test_util.h"

namespace {

q4test::FakeFrameSteps g_steps;

// What the test scenes do and what they saw.
struct SceneScript {
  int fadeFrames = 1;    // Begin reports the fade complete on this call
  int playFrames = -1;   // frames in the own phase before leaving (-1: stay)
  int leaveTo = 0;       // the next scene when leaving
  DWORD workMs = 0;      // time a Run takes
  enum Throw { kNone, kInCtor, kInEnter, kInRun, kUnknownInRun } throwAt = kNone;
  bool allocFails = false;
  bool nullFromFactory = false;
};
SceneScript g_script[kSceneCount];
std::vector<std::string> g_events;
int g_constructed[kSceneCount];
int g_destroyed[kSceneCount];
cGameSceneBase* g_gameSceneSeenAtDelete = nullptr;

void Event(const std::string& what, int index) { g_events.push_back(what + " " + std::to_string(index)); }

template <class Base>
class cTestScene : public Base {
 public:
  explicit cTestScene(int index) : m_index(index) {
    if (g_script[index].throwAt == SceneScript::kInCtor) throw std::runtime_error("ctor failed\r\nin x");
    this->template SetPhases<cTestScene>({&cTestScene::Play});
    ++g_constructed[index];
    Event("new", index);
  }
  ~cTestScene() override {
    ++g_destroyed[m_index];
    if (m_index == kScenePlay) g_gameSceneSeenAtDelete = g_pGameScene.load();
    Event("del", m_index);
  }
  void Run() override {
    Event("run", m_index);
    os::AdvanceTestClock(Script().workMs);
    if (Script().throwAt == SceneScript::kInRun) throw std::out_of_range("invalid vector<T> subscript");
    if (Script().throwAt == SceneScript::kUnknownInRun) throw 42;
    this->RunPhases();
  }
  void Enter() override {
    Event("enter", m_index);
    if (Script().throwAt == SceneScript::kInEnter) throw std::runtime_error("enter failed");
  }
  void Begin() override {
    Event("begin", m_index);
    if (++m_nFade >= Script().fadeFrames) this->m_nPhase = 1;
  }
  void Play() {
    Event("play", m_index);
    if (Script().playFrames >= 0 && ++m_nPlayed > Script().playFrames) {
      g_SceneMgr.m_nNextScene = Script().leaveTo;
      this->m_nPhase = this->LastPhase();
    }
  }
  void End() override {
    Event("end", m_index);
    g_SceneMgr.m_nPrevScene = m_index;
    g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene;
  }

 private:
  const SceneScript& Script() const { return g_script[m_index]; }
  int m_index;
  int m_nFade = 0;
  int m_nPlayed = 0;
};

std::unique_ptr<cScene> MakeTestScene(int index) {
  if (g_script[index].allocFails) throw std::bad_alloc();
  if (g_script[index].nullFromFactory) return nullptr;
  if (index == kScenePlay) return std::make_unique<cTestScene<cGameSceneBase>>(index);
  return std::make_unique<cTestScene<cScene>>(index);
}

// A fresh scene manager with the test scenes, the test clock, a main window
// to receive close requests and answered message boxes; the game's globals
// and the trace's settings put back after.
class SceneManagerTest : public ::testing::Test {
 private:
  q4test::KeepLog keepLog_;
  q4test::KeepGame keepGame_;

 protected:
  void SetUp() override {
    os::InstallTestClock(100000);
    ResetFrameTiming();
    g_steps.Clear();
    SetFrameSteps(&g_steps);
    g_DrawBackEnd = kBackEndNone;
    g_SceneMgr.DeleteScenes();
    g_SceneMgr.m_nScene = g_SceneMgr.m_nNextScene = g_SceneMgr.m_nPrevScene = 0;
    g_SceneMgr.m_nBgmTune = 0;
    g_SceneMgr.m_bBgmKeep = 0;
    g_SceneMgr.m_nFps = 60;
    g_SceneMgr.m_nFadeSpeed = 10;
    for (int i = 0; i < kSceneCount; ++i) {
      g_script[i] = SceneScript{};
      g_constructed[i] = g_destroyed[i] = 0;
      RegisterSceneFactory(i, [i] { return MakeTestScene(i); });
    }
    g_events.clear();
    g_gameSceneSeenAtDelete = nullptr;
    g_nFrameCount = g_nFpsNow = g_dwFrameWorkTime = g_nFpsAvg = 0;
    g_nWorkTimeIndex = 0;
    for (auto& t : g_dwWorkTimeRing) t = 0;
    m_window = os::CreateMessageWindow();
    SetMainWindow(m_window);
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  }
  void TearDown() override {
    g_SceneMgr.DeleteScenes();
    for (int i = 0; i < kSceneCount; ++i) RegisterSceneFactory(i, nullptr);
    SetMainWindow(nullptr);
    os::DestroyMessageWindow(m_window);
    os::SetMessageBoxResponder(nullptr);
    g_steps.Clear();
    SetFrameSteps(nullptr);
    g_DrawBackEnd = kBackEndNone;
    ResetFrameTiming();
    os::UninstallTestClock();
  }

  // Close requests that reached the main window since the last call.
  int TakeCloseRequests() {
    int n = 0;
    os::MSG msg;
    while (os::PeekMessage(&msg, m_window, 0, 0, os::PM_REMOVE)) n += msg.message == WM_CLOSE;
    return n;
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> e;
    e.swap(g_events);
    return e;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(g_SceneMgr.GameFrame());
  }
  // Records the frame step's calls to the drawing and input layers.
  void RecordHooks(eDrawBackEnd backEnd, int32_t showFps = 0) {
    g_DrawBackEnd = backEnd;
    g_steps.restoreLostSurfaces = [] {
      g_events.push_back("restore");
      return true;
    };
    g_steps.updateInput = [] { g_events.push_back("input"); };
    g_steps.prepareKeyRepeat = [] { g_events.push_back("key repeat"); };
    g_steps.showFps = [showFps] { return showFps; };
    g_steps.drawFpsText = [](int32_t font, int32_t x, int32_t y, bool rect, const char* text) {
      g_events.push_back("fps " + std::to_string(font) + " " + std::to_string(x) + "," + std::to_string(y) +
                         (rect ? " rect " : " ") + text);
    };
    g_steps.presentFrame = [] { g_events.push_back("present"); };
  }

  HWND m_window = nullptr;
  // The record of a failure that ended the game, cleared for each test.
  q4test::KeepLog m_keepLog;
};

using play_SceneManager = SceneManagerTest;

TEST_F(play_SceneManager, FrameStepRunsItsStepsInOrder) {
  RecordHooks(kBackEndDirectDraw, 1);
  ASSERT_TRUE(g_SceneMgr.GameFrame());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"restore", "input", "new 0", "run 0", "key repeat", "enter 0",
                                                     "begin 0", "fps 1 495,463 rect FPS 0( 0)", "present"}));
  EXPECT_EQ(g_nFrameCount, 1u);
  ASSERT_TRUE(g_SceneMgr.GameFrame());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"restore", "input", "run 0", "key repeat", "play 0",
                                                     "fps 1 495,463 rect FPS 0( 0)", "present"}));
  // Under Direct3D there is nothing to restore in the frame step.
  RecordHooks(kBackEndDirect3D);
  ASSERT_TRUE(g_SceneMgr.GameFrame());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "run 0", "key repeat", "play 0", "present"}));
}

TEST_F(play_SceneManager, UnrestorableSurfacesEndTheFrameAtOnce) {
  RecordHooks(kBackEndDirectDraw, 1);
  g_steps.restoreLostSurfaces = [] {
    g_events.push_back("restore");
    return false;
  };
  EXPECT_FALSE(g_SceneMgr.GameFrame());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"restore"}));
  EXPECT_EQ(g_nFrameCount, 1u);
  EXPECT_EQ(g_SceneMgr.GetScene(0), nullptr);
}

TEST_F(play_SceneManager, NothingConnectedStillRunsTheScenes) {
  Frames(3);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"new 0", "run 0", "enter 0", "begin 0", "run 0", "play 0",
                                                     "run 0", "play 0"}));
  EXPECT_EQ(os::timeGetTime(), 100000u);  // no back-end: no frame gate
}

// Once a failure has asked for the close, the frames before it arrives still
// present but run no scene, so that the scene does not meet its failure again
// (and show its box a second time).
TEST_F(play_SceneManager, AFailureThatClosesTheGameStopsTheScenes) {
  Frames(2);
  TakeEvents();
  PostFailureClose("the stage cannot be read");
  EXPECT_EQ(TakeCloseRequests(), 1);
  RecordHooks(kBackEndDirect3D);
  Frames(2);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "present", "input", "present"}));
}

TEST_F(play_SceneManager, SceneChangeDeletesTheOldObjectAndCreatesAFreshOne) {
  g_script[0] = {2, 1, kScenePlay};
  g_script[4] = {1, 0, kSceneTitle};
  Frames(4);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"new 0", "run 0", "enter 0", "begin 0",  // fade 1 of 2
                                                     "run 0", "begin 0",                     // fade done
                                                     "run 0", "play 0",                      // stays a frame
                                                     "run 0", "play 0",                      // leaves
                                                     }));
  Frames(1);  // the last phase hands over
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"run 0", "end 0"}));
  EXPECT_EQ(g_SceneMgr.m_nScene, kScenePlay);
  EXPECT_EQ(g_SceneMgr.m_nPrevScene, kSceneTitle);
  EXPECT_NE(g_SceneMgr.GetScene(kSceneTitle), nullptr);  // deleted only by the next frame
  EXPECT_EQ(g_pGameScene.load(), nullptr);

  Frames(1);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"del 0", "new 4", "run 4", "enter 4", "begin 4"}));
  cScene* play = g_SceneMgr.GetScene(kScenePlay);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(g_pGameScene.load(), play);
  EXPECT_EQ(g_SceneMgr.GetScene(kSceneTitle), nullptr);

  Frames(3);  // play leaves at once for the title
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"run 4", "play 4", "run 4", "end 4", "del 4", "new 0", "run 0",
                                                     "enter 0", "begin 0"}));
  EXPECT_EQ(g_pGameScene.load(), nullptr);
  EXPECT_EQ(g_gameSceneSeenAtDelete, nullptr);  // cleared before the object went
  // returning to the title starts a fresh object at phase -1
  EXPECT_EQ(g_constructed[0], 2);
  EXPECT_EQ(g_destroyed[0], 1);
  EXPECT_EQ(g_constructed[4], 1);
  EXPECT_EQ(g_destroyed[4], 1);
  EXPECT_EQ(g_SceneMgr.m_nPrevScene, kScenePlay);

  // shut-down deletes the play scene too, clearing the global first
  g_SceneMgr.m_nScene = kScenePlay;
  Frames(1);
  ASSERT_NE(g_pGameScene.load(), nullptr);
  g_gameSceneSeenAtDelete = g_pGameScene.load();
  g_SceneMgr.DeleteScenes();
  EXPECT_EQ(g_pGameScene.load(), nullptr);
  EXPECT_EQ(g_gameSceneSeenAtDelete, nullptr);
  EXPECT_EQ(g_destroyed[4], 2);
}

TEST_F(play_SceneManager, RequestingTheCurrentSceneKeepsItsObjectAndPhase) {
  g_script[3].fadeFrames = 3;
  g_SceneMgr.m_nScene = kSceneChallenge;
  Frames(2);
  cScene* scene = g_SceneMgr.GetScene(kSceneChallenge);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->m_nPhase, 0);
  g_SceneMgr.SetScene(kSceneChallenge);
  Frames(1);
  EXPECT_EQ(g_SceneMgr.GetScene(kSceneChallenge), scene);
  EXPECT_EQ(scene->m_nPhase, 1);
  EXPECT_EQ(g_constructed[3], 1);
  EXPECT_EQ(g_destroyed[3], 0);
}

TEST_F(play_SceneManager, DeletionOrders) {
  for (int i = 0; i < kSceneCount; ++i) g_SceneMgr.SetScene(i);  // each change leaves one object
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"new 0", "del 0", "new 1", "del 1", "new 2", "del 2", "new 3",
                                                     "del 3", "new 4", "del 4", "new 5"}));
  // All six at once (as no scene change leaves them): a change deletes the
  // others in the order 0, 2, 1, 3, 4, 5 ...
  auto makeAllButOptions = [this] {
    g_SceneMgr.m_pTitleScene = MakeTestScene(0);
    g_SceneMgr.m_pWorldMapScene = MakeTestScene(1);
    g_SceneMgr.m_pMapMenuScene = MakeTestScene(2);
    g_SceneMgr.m_pChallengeScene = MakeTestScene(3);
    g_SceneMgr.m_pGameScene = MakeTestScene(4);
    TakeEvents();
  };
  makeAllButOptions();
  g_SceneMgr.SetScene(kSceneOption);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"del 0", "del 2", "del 1", "del 3", "del 4"}));
  // ... and DeleteScenes in storage order: title, world map, menu, challenge, options, play
  makeAllButOptions();
  g_SceneMgr.DeleteScenes();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"del 0", "del 1", "del 2", "del 3", "del 5", "del 4"}));
  for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(g_SceneMgr.GetScene(i), nullptr);
}

TEST_F(play_SceneManager, IndexOutsideTheTableLeavesNoSceneAndRunsNothing) {
  RecordHooks(kBackEndDirect3D);
  Frames(1);
  TakeEvents();
  for (int32_t index : {-1, 6, 1000}) {
    g_SceneMgr.m_nScene = index;
    Frames(1);
    for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(g_SceneMgr.GetScene(i), nullptr);
    if (index == -1)
      EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "del 0", "present"}));
    else
      EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "present"})) << index;
  }
  EXPECT_EQ(g_constructed[0], 1);
  EXPECT_EQ(g_destroyed[0], 1);
}

TEST_F(play_SceneManager, SceneThatCannotBeMadeIsNeverRun) {
  struct Case {
    const char* name;
    SceneScript script;
    bool memoryMessage;
  } cases[] = {
      {"allocation", {.allocFails = true}, true},
      {"null from factory", {.nullFromFactory = true}, true},
      {"constructor throws", {.throwAt = SceneScript::kInCtor}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_SceneMgr.DeleteScenes();
    g_SceneMgr.m_nScene = kSceneTitle;
    Frames(1);
    TakeEvents();
    TakeCloseRequests();
    os::TakeMessageBoxRecords();

    g_script[kScenePlay] = c.script;
    g_SceneMgr.m_nScene = kScenePlay;
    RecordHooks(kBackEndDirect3D);
    Frames(2);  // the frame goes on, and the next one tries again
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "del 0", "present", "input", "present"}));
    EXPECT_EQ(g_pGameScene.load(), nullptr);
    EXPECT_EQ(g_SceneMgr.GetScene(kScenePlay), nullptr);
    EXPECT_EQ(TakeCloseRequests(), 2);
    auto boxes = os::TakeMessageBoxRecords();
    if (c.memoryMessage) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0].text, "メモリが不足しています！");
      EXPECT_EQ(boxes[0].caption, "エラー");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    g_steps.Clear();
    g_DrawBackEnd = kBackEndNone;
    g_script[kScenePlay] = SceneScript{};
  }
}

TEST_F(play_SceneManager, ExceptionFromASceneEndsTheGameInOrder) {
  q4test::TempDir dir(true);
  SetTraceFile(1, "DU_Vadi.txt");
  g_bTraceStarted = false;
  ASSERT_EQ(OpenLogFile("Report_Game.txt"), 1);

  // Enter: reported, and the scene goes on to phase 0 in the same frame
  g_script[0].throwAt = SceneScript::kInEnter;
  RecordHooks(kBackEndDirect3D);
  Frames(1);
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"input", "new 0", "run 0", "key repeat", "enter 0", "begin 0", "present"}));
  EXPECT_EQ(g_SceneMgr.GetScene(0)->m_nPhase, 1);
  EXPECT_EQ(TakeCloseRequests(), 1);
  // Each failure below as the first of its run: after one, no scene runs.
  SetClosedOnFailure(false);

  // Run: reported, the frame is presented, the process goes on
  g_script[0].throwAt = SceneScript::kInRun;
  Frames(1);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"input", "run 0", "present"}));
  EXPECT_EQ(TakeCloseRequests(), 1);
  SetClosedOnFailure(false);
  g_script[0].throwAt = SceneScript::kUnknownInRun;
  Frames(1);
  EXPECT_EQ(TakeCloseRequests(), 1);
  SetClosedOnFailure(false);

  // the making of a scene
  g_script[2].throwAt = SceneScript::kInCtor;
  g_SceneMgr.m_nScene = kSceneMapMenu;
  Frames(1);
  EXPECT_EQ(TakeCloseRequests(), 1);

  EXPECT_EQ(q4test::ReadFile(dir.path() / "DU_Vadi.txt"),
            "Enter : enter failed\r\nRun : invalid vector<T> subscript\r\nRun : unknown exception\r\n"
            "SetScene : ctor failed\\r\\nin x\r\n");
  // Each error, and after it the line that the game ends by it.
  EXPECT_EQ(q4test::ReadFile(dir.path() / "Report_Game.txt"),
            "Enter : enter failed\r\n異常終了 : Enter : enter failed\r\n"
            "Run : invalid vector<T> subscript\r\n異常終了 : Run : invalid vector<T> subscript\r\n"
            "Run : unknown exception\r\n異常終了 : Run : unknown exception\r\n"
            "SetScene : ctor failed\\r\\nin x\r\n異常終了 : SetScene : ctor failed\\r\\nin x\r\n");
  SetTraceFile(0, "");
  g_LogPath[0] = 0;
}

TEST_F(play_SceneManager, PhaseOutsideTheTableEndsTheGameInOrder) {
  Frames(1);
  cScene* scene = g_SceneMgr.GetScene(0);
  ASSERT_NE(scene, nullptr);
  TakeEvents();
  for (int32_t phase : {3, 100, -2}) {
    SetClosedOnFailure(false);
    scene->m_nPhase = phase;
    Frames(1);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"run 0"})) << phase;
    EXPECT_EQ(TakeCloseRequests(), 1) << phase;
  }
}

// The frame step's present times, relative to the first frame, as the frame
// gate (DirectDraw) or the limiter inside the flip (Direct3D) paces them.
std::vector<uint32_t> PresentTimes(int frames) {
  std::vector<uint32_t> times;
  DWORD t0 = os::timeGetTime();
  g_steps.presentFrame = [&] {
    if (DrawBackEnd() == kBackEndDirect3D)
      while (!FrameWait(g_SceneMgr.m_nFps, 0, 0)) os::Sleep(1);
    times.push_back(os::timeGetTime() - t0);
  };
  for (int i = 0; i < frames; ++i) EXPECT_TRUE(g_SceneMgr.GameFrame());
  g_steps.presentFrame = nullptr;
  return times;
}

TEST_F(play_SceneManager, FramesArePacedAtTheStageRate) {
  struct Case {
    eDrawBackEnd backEnd;
    int32_t fps;
    std::vector<uint32_t> times;
  } cases[] = {
      {kBackEndDirectDraw, 60, {0, 16, 32, 48, 64, 80}},
      {kBackEndDirectDraw, 30, {0, 33, 66, 99}},
      {kBackEndDirectDraw, 120, {0, 8, 16, 24, 32}},
      {kBackEndDirectDraw, 0, {0, 0, 0, 0}},
      {kBackEndDirect3D, 60, {0, 17, 34, 50, 67, 84, 100}},
      {kBackEndDirect3D, 30, {0, 34, 67, 100, 134}},
      {kBackEndDirect3D, 120, {0, 9, 17, 25, 34, 42}},
      {kBackEndDirect3D, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ResetFrameTiming();
    g_DrawBackEnd = c.backEnd;
    g_SceneMgr.m_nFps = c.fps;
    EXPECT_EQ(PresentTimes(int(c.times.size())), c.times) << "back-end " << c.backEnd << " fps " << c.fps;
  }
}

TEST_F(play_SceneManager, FrameRateMeterAndWorkTimes) {
  RecordHooks(kBackEndDirectDraw, 1);
  g_SceneMgr.m_nScene = kScenePlay;
  g_script[kScenePlay].workMs = 3;
  Frames(63);  // released at 0, 16, ..., 992; counted at 3, 19, ..., 995
  EXPECT_EQ(g_nFpsNow, 0u);
  EXPECT_EQ(g_dwFrameWorkTime, 3u);
  EXPECT_EQ(g_nFpsAvg, 3u);
  TakeEvents();
  Frames(1);  // 1011: closes the first second
  EXPECT_EQ(g_nFpsNow, 63u);
  auto* game = g_pGameScene.load();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->m_nMeasuredFps, 63);
  auto events = TakeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "fps 1 495,463 rect FPS63( 3)");

  // the mean of the last 16 work times, rounded down, at each 16th frame
  g_SceneMgr.DeleteScenes();
  g_SceneMgr.m_nScene = kSceneTitle;
  g_nWorkTimeIndex = 0;
  RecordHooks(kBackEndDirectDraw, 2);
  int frame = 0;
  g_steps.updateInput = [&] { g_script[0].workMs = DWORD(frame++ % 4); };  // 0, 1, 2, 3, 0, ...
  Frames(15);
  EXPECT_EQ(g_nFpsAvg, 3u);  // not yet
  Frames(1);
  EXPECT_EQ(g_nFpsAvg, 1u);  // 24 >> 4
  events = TakeEvents();
  EXPECT_EQ(events[events.size() - 2], "fps 0 549,469 FPS63( 1)");
}

TEST_F(play_SceneManager, ShowFpsOffLeavesTheRingAlone) {
  RecordHooks(kBackEndDirectDraw, 0);
  for (uint32_t i = 0; i < 16; ++i) g_dwWorkTimeRing[i] = 100 + i;
  g_nFpsAvg = 77;
  g_script[0].workMs = 5;
  Frames(40);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(g_dwWorkTimeRing[i], 100 + i);
  EXPECT_EQ(g_nWorkTimeIndex, 0);
  EXPECT_EQ(g_nFpsAvg, 77u);
  EXPECT_EQ(g_dwFrameWorkTime, 5u);
  for (const auto& e : TakeEvents()) EXPECT_NE(e.rfind("fps", 0), 0u) << e;
}

TEST_F(play_SceneManager, MusicRequestsAreSentUnlessKeptAndUnchanged) {
  std::vector<std::string> sent;
  g_steps.sendToMainWindow = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    sent.push_back(std::to_string(message - WM_USER) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam));
  };
  struct Request {
    int32_t tune, keep, slot;
    bool sent;
  } requests[] = {
      {3, 1, 0, true},   // first request
      {3, 1, 0, false},  // same tune, kept both times: the music goes on
      {3, 1, 2, false},  // the slot does not matter
      {3, 0, 1, true},   // keep 0 always sends
      {3, 1, 1, true},   // the stored keep flag was 0
      {3, 1, 1, false},
      {5, 1, 3, true},   // another tune
      {0, 1, 0, true},   // tune 0 always sends
      {0, 1, 0, true},
      {5, 256, 0, true}, // any non-zero keep counts as kept
      {5, 1, 0, false},
  };
  for (const Request& r : requests) {
    size_t before = sent.size();
    RequestBgm(r.tune, r.keep, r.slot);
    EXPECT_EQ(sent.size() - before, r.sent ? 1u : 0u) << r.tune << " " << r.keep;
    if (r.sent && sent.size() > before) {
      EXPECT_EQ(sent.back(), "6:" + std::to_string(r.slot) + ":0");
    }
    EXPECT_EQ(g_SceneMgr.m_nBgmTune, r.tune);
  }
}

}  // namespace

namespace {
// A play scene whose every second frame is a playing frame, with a counter
// as its whole play state.
class cDigestScene : public cGameSceneBase {
 public:
  void Run() override { ++m_nFrames; }
  bool DigestPlayState(cStateDigest& digest) override {
    if (m_nFrames % 2) return false;
    digest.Add(m_nFrames);
    return true;
  }
  int32_t m_nFrames = 0;
};
}  // namespace

// With the digest on, a line after each playing frame, numbered with the
// frame step's count; off, none.
TEST_F(play_SceneManager, PlayStateDigestIsTracedAfterPlayingFrames) {
  q4test::TempDir dir;
  const std::string trace = dir / "trace.txt";
  SetTraceFile(1, trace.c_str());
  RegisterSceneFactory(kScenePlay, [] { return std::make_unique<cDigestScene>(); });
  g_SceneMgr.m_nScene = kScenePlay;
  SetStateDigestOn(true);
  Frames(4);
  SetStateDigestOn(false);
  Frames(2);
  SetTraceFile(0, "");
  auto line = [](uint32_t frame, int32_t counter) {
    cStateDigest d;
    d.Add(counter);
    char text[64];
    std::snprintf(text, sizeof text, "Digest %u %016llx\r\n", unsigned(frame), (unsigned long long)d.Value());
    return std::string(text);
  };
  EXPECT_EQ(q4test::ReadFile(trace), line(2, 2) + line(4, 4));
}

// The frame-keyed input of the test script is in the key state when the
// frame's poll reads it.
TEST_F(play_SceneManager, FrameScriptComesBeforeThePoll) {
  os::ReleaseAllKeys();
  os::SetFrameScript("#2:keydown:65,#3:keyup:65");
  std::vector<bool> held;
  g_steps.updateInput = [&] { held.push_back(os::GetAsyncKeyState('A') < 0); };
  Frames(3);
  os::SetFrameScript("");
  EXPECT_EQ(held, (std::vector<bool>{false, true, false}));
}
