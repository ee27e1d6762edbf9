// The thread object, the game loop and the stopping of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/thread.h"
#include "platform/clock.h"
#include "common/main_window.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
#include "common/record_test_env.h"
#include "common/util.h"
#include "message_boxes.h"

namespace {

std::atomic<int> g_frames{0};
std::atomic<bool> g_frameResult{true};
bool CountingFrame() {
  g_frames.fetch_add(1);
  os::Sleep(1);
  return g_frameResult.load();
}

bool FramesStandStill() {
  int before = g_frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  return g_frames.load() == before;
}

bool FramesMove() {
  int before = g_frames.load();
  for (int i = 0; i < 2000 && g_frames.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return g_frames.load() != before;
}

// Ends on WM_QUIT, as every thread procedure of the system does.
unsigned Obedient(void*) {
  os::MSG m;
  while (os::GetMessage(&m, nullptr, 0, 0)) {
  }
  return 1;
}

struct Stubborn {
  std::atomic<bool> release{false};
  std::atomic<int> quits{0};
  std::atomic<bool> done{false};
};
// Drops WM_QUIT and keeps sleeping until released; counts every WM_QUIT.
unsigned IgnoresQuit(void* p) {
  auto* s = static_cast<Stubborn*>(p);
  os::MSG m;
  for (;;) {
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE))
      if (m.message == WM_QUIT) s->quits.fetch_add(1);
    if (s->release.load()) break;
    os::Sleep(1);
  }
  s->done = true;
  return 0;
}

class common_Thread : public ::testing::Test {
 protected:
  void SetUp() override {
    g_frames = 0;
    g_frameResult = true;
    g_bActive = 0;
  }
  void TearDown() override {
    thGame.Exit();
    SetGameFrame(nullptr);
    g_bActive = 0;
  }
  q4test::RecordTestEnv env_;
};

const char kExitTrace[] = "Exit A\r\nExit B\r\nExit C\r\nExit D\r\nExit E\r\n";

}  // namespace

TEST_F(common_Thread, ExitOfAThreadThatNeverRanDoesNothing) {
  cThread t;
  t.Exit();
  EXPECT_EQ(env_.Trace(), "");
  EXPECT_TRUE(t.Suspend());
  EXPECT_TRUE(t.Resume());
  t.Wait();
}

TEST_F(common_Thread, ExitEndsAThreadInOrderAndTheObjectCanStartAgain) {
  cThread t;
  ASSERT_TRUE(t.Create(&Obedient, nullptr));
  EXPECT_TRUE(t.HasThread());
  t.Exit();
  EXPECT_FALSE(t.HasThread());
  EXPECT_EQ(env_.Trace(), kExitTrace);
  // Started again, it ends by itself and its starter waits for it.
  ASSERT_TRUE(t.Create([](void*) -> unsigned { return 0; }, nullptr));
  t.Wait();
  EXPECT_FALSE(t.HasThread());
}

// Given up on, the thread stops for good at its next layer call, as if
// terminated. (Its record outlives the test, a fresh one each run: the
// thread stays parked.)
TEST_F(common_Thread, AThreadThatIgnoresQuitIsAbandonedAfter200Polls) {
  static std::list<Stubborn> records;
  Stubborn& s = records.emplace_back();
  cThread t;
  ASSERT_TRUE(t.Create(&IgnoresQuit, &s));
  t.Exit();
  EXPECT_FALSE(t.HasThread());
  EXPECT_EQ(env_.Trace(), "Exit A\r\nExit B\r\nExit C\r\nExit abandoned after 200 polls\r\nExit D\r\nExit E\r\n");
  EXPECT_TRUE(os::WaitForAbandonedThreads(5000));
  // At most the first WM_QUIT and one with each of the 200 polls were read.
  const int quits = s.quits.load();
  EXPECT_GE(quits, 1);
  EXPECT_LE(quits, 201);
  s.release = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(s.done.load());
  EXPECT_EQ(s.quits.load(), quits);
}

// A thread the close gave up on that then meets a failure (a picture it was
// reading fails) shows no box: the window it would be shown over is going.
// It gets the box's close answer at once, and stops at its next layer call.
TEST_F(common_Thread, AThreadGivenUpOnShowsNoBox) {
  struct Late {
    std::atomic<bool> go{false};
    std::atomic<int> answer{0};
  };
  static std::list<Late> records;  // outlives the test: the thread stays parked
  Late& late = records.emplace_back();
  q4test::MessageBoxes boxes;
  cThread t;
  ASSERT_TRUE(t.Create(
      [](void* argument) -> unsigned {
        Late& l = *static_cast<Late*>(argument);
        while (!l.go.load()) std::this_thread::yield();  // no layer call: the close cannot end it
        l.answer = MesBox("late", "エラー", MB_YESNO);
        os::Sleep(1);  // stops here for good
        return 0;
      },
      &late));
  const DWORD id = t.id.load();
  t.Exit();
  EXPECT_TRUE(ThreadGivenUp(id));
  late.go = true;
  ASSERT_TRUE(os::WaitForAbandonedThreads(5000));
  EXPECT_EQ(late.answer.load(), os::CloseAnswer(MB_YESNO));
  EXPECT_TRUE(boxes.Take().empty());
  // A thread that ended in order was not given up on.
  ASSERT_TRUE(t.Create(&Obedient, nullptr));
  const DWORD obedient = t.id.load();
  t.Exit();
  EXPECT_FALSE(ThreadGivenUp(obedient));
}

// The starter waits for its worker while the window thread's close ends it
// (the result table closed by the close box): both see the thread end, the
// handle is closed once, and the object is empty. Also with a thread that
// ends by itself at that moment, and with two Exits, and with suspensions
// racing the end.
TEST_F(common_Thread, WaitAndExitFromTwoThreadsCloseTheHandleOnce) {
  using Proc = unsigned (*)(void*);
  const Proc quick = [](void*) -> unsigned { return 0; };
  struct Case {
    const char* what;
    Proc proc;
    void (*other)(cThread&);
  } const cases[] = {
      {"Wait beside Exit", &Obedient, [](cThread& t) { t.Wait(); }},
      {"Wait beside Exit, ending by itself", quick, [](cThread& t) { t.Wait(); }},
      {"Exit beside Exit", &Obedient, [](cThread& t) { t.Exit(); }},
      {"Suspend and Resume beside Exit", quick,
       [](cThread& t) {
         for (int i = 0; i < 20; ++i) t.Suspend(), t.Resume();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 200; ++round) {
      cThread t;
      ASSERT_TRUE(t.Create(c.proc, nullptr));
      std::atomic<bool> go{false};
      std::thread starter([&] {
        while (!go.load()) {
        }
        c.other(t);
      });
      go = true;
      t.Exit();
      starter.join();
      t.Wait();  // nothing left to wait for
      EXPECT_FALSE(t.HasThread());
      EXPECT_EQ(t.WaitFor(0), os::WAIT_OBJECT_0);
    }
  }
  // A thread started after the race is the object's own again.
  cThread t;
  ASSERT_TRUE(t.Create(&Obedient, nullptr));
  EXPECT_EQ(t.WaitFor(0), os::WAIT_TIMEOUT);
  t.Exit();
  EXPECT_FALSE(t.HasThread());
}

TEST_F(common_Thread, ExitResumesAThreadSuspendedTwiceSoItEndsInOrder) {
  cThread t;
  ASSERT_TRUE(t.Create(&Obedient, nullptr));
  EXPECT_TRUE(t.Suspend());
  EXPECT_TRUE(t.Suspend());
  t.Exit();
  EXPECT_EQ(env_.Trace(), kExitTrace);
}

TEST_F(common_Thread, GameLoopRunsFramesOnlyWhileActiveAndStopsWhenSuspended) {
  SetGameFrame(&CountingFrame);
  ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
  EXPECT_TRUE(FramesStandStill());
  EXPECT_EQ(g_frames.load(), 0);
  g_bActive = 1;
  EXPECT_TRUE(FramesMove());
  // Only the game thread runs: the other three answer true and nothing else happens.
  EXPECT_TRUE(thPause.Suspend());
  SuspendAllThreads();
  EXPECT_TRUE(FramesStandStill());
  ResumeAllThreads();
  EXPECT_TRUE(FramesMove());
  g_bActive = 0;
  thGame.Exit();
  std::string trace = env_.Trace();
  EXPECT_NE(trace.find("GameLoop first frame\r\n"), std::string::npos);
  size_t quit = trace.find("GameLoop WM_QUIT!\r\n");
  ASSERT_NE(quit, std::string::npos) << trace;
  EXPECT_GT(quit, trace.find("Exit A\r\n"));
  EXPECT_LT(quit, trace.find("Exit D\r\n"));
}

namespace {
bool FrameOutOfMemory() {
  g_frames.fetch_add(1);
  throw std::bad_alloc();
}
bool FrameWithAnError() {
  g_frames.fetch_add(1);
  throw std::runtime_error("broken");
}
bool FrameThrowingAnything() {
  g_frames.fetch_add(1);
  throw 7;
}
}  // namespace

// A frame that fails (lost surfaces that cannot be restored, or an error
// thrown out of it) ends the thread after that frame and the game as a
// failure: the log says why, the window is asked to close, and the process
// goes on to close in order.
TEST_F(common_Thread, AFailedFrameEndsTheGameAsAFailure) {
  struct Case {
    const char* name;
    GameFrameFn frame;
    const char* line;
    const char* box;  // null: none
  } const cases[] = {
      {"lost surfaces", &CountingFrame, "異常終了 : サーフェスの復元に失敗\r\n", nullptr},
      {"no memory", &FrameOutOfMemory, "異常終了 : メモリが不足しています！\r\n", "メモリが不足しています！"},
      {"an error", &FrameWithAnError, "異常終了 : GameLoop : broken\r\n", nullptr},
      {"anything thrown", &FrameThrowingAnything, "異常終了 : GameLoop : unknown exception\r\n", nullptr},
  };
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  os::TakeMessageBoxRecords();
  g_frameResult = false;
  g_bActive = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetClosedOnFailure(false);
    g_frames = 0;
    const std::string before = env_.Log();
    SetGameFrame(c.frame);
    ASSERT_TRUE(StartThreadWithHandshake(thGame, &GameLoop, nullptr));
    EXPECT_EQ(thGame.WaitFor(5000), os::WAIT_OBJECT_0);
    thGame.Wait();
    EXPECT_EQ(g_frames.load(), 1);
    EXPECT_EQ(env_.TakeCloses(), 1);
    EXPECT_TRUE(ClosedOnFailure());
    EXPECT_EQ(env_.Log(), before + c.line);
    const auto boxes = os::TakeMessageBoxRecords();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  os::SetMessageBoxResponder(nullptr);
}

TEST_F(common_Thread, TheStartHandshakeHandsWmAppFirst) {
  static std::atomic<UINT> first{0};
  first = 0;
  cThread t;
  ASSERT_TRUE(StartThreadWithHandshake(
      t,
      [](void*) -> unsigned {
        os::MSG m;
        os::GetMessage(&m, nullptr, 0, 0);
        first = m.message;
        while (os::GetMessage(&m, nullptr, 0, 0)) {
        }
        return 1;
      },
      nullptr));
  t.Exit();
  EXPECT_EQ(first.load(), WM_APP);
}
