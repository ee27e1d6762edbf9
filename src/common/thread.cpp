#include "common/thread.h"

#include <new>

#include "common/log.h"
#include "common/main_window.h"
#include "common/util.h"
#include "platform/clock.h"
#include "platform/messages.h"

cThread thGame;
cThread thPause;
cThread thResult;
cThread thLoadStage;

std::atomic<int32_t> g_bActive{0};
std::atomic<uint8_t> g_bRunning{0};

namespace {

bool DefaultGameFrame() {
  os::Sleep(1000 / 60);
  return true;
}

std::atomic<GameFrameFn> g_pfnGameFrame{&DefaultGameFrame};
std::atomic<uint32_t> g_nLoopFrames{0};

// Polls of Exit before a thread is given up.
constexpr int kExitPolls = 200;
// Bounds the retries of the start handshake and of Exit's resume.
constexpr int kHandshakeTries = 100000;
constexpr int kResumeTries = 1000;

// One game frame. False when the game thread is to end because the frame
// failed: lost surfaces that could not be restored, or an error that escaped
// the frame (no memory, broken data); each ends the program in order.
bool RunGameFrame() {
  try {
    if (g_pfnGameFrame.load()()) return true;
    PostFailureClose("サーフェスの復元に失敗");
  } catch (...) {
    EndOnCaughtError("GameLoop");
  }
  return false;
}

// A thread's procedure and argument, for the start that catches what the
// procedure lets through.
struct ThreadStart {
  os::ThreadProc procedure;
  void* argument;
};

// An error that leaves a thread's procedure (no memory where nothing caught
// it) would end the whole process; it ends the game in order instead.
unsigned RunThreadProcedure(void* start) {
  const ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  try {
    return s.procedure(s.argument);
  } catch (...) {
    EndOnCaughtError("Thread");
  }
  return 0;
}

}  // namespace

void SetGameFrame(GameFrameFn frame) { g_pfnGameFrame.store(frame ? frame : &DefaultGameFrame); }
uint32_t GetGameLoopFrames() { return g_nLoopFrames.load(); }

bool cThread::Create(os::ThreadProc procedure, void* argument) {
  DWORD newId = 0;
  auto* start = new (std::nothrow) ThreadStart{procedure, argument};
  if (!start) return false;
  os::HTHREAD h = os::BeginThread(&RunThreadProcedure, start, &newId);
  if (!h) {
    delete start;
    return false;
  }
  Handle handle(h, &os::CloseThread);
  std::lock_guard<std::mutex> lock(m_mutex);
  id.store(newId);
  m_hThread = std::move(handle);
  return true;
}

cThread::Handle cThread::Take() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hThread;
}

void cThread::Release(const Handle& handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_hThread == handle) m_hThread.reset();
}

bool cThread::HasThread() const { return Take() != nullptr; }

DWORD cThread::WaitFor(DWORD ms) const {
  const Handle h = Take();
  return h ? os::WaitForThread(h.get(), ms) : os::WAIT_OBJECT_0;
}

void cThread::Wait() {
  const Handle h = Take();
  if (!h) return;
  const DWORD target = os::GetThreadId(h.get());
  while (os::WaitForThread(h.get(), 0) == os::WAIT_TIMEOUT) {
    // A starter that is itself asked to end (the window's close ending the
    // game thread) passes that on to the thread it waits for, which may have
    // started after the close ended the workers and would run on; the
    // WM_QUIT stays in the starter's queue for its own loop.
    os::MSG msg;
    if (os::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, os::PM_NOREMOVE))
      os::PostThreadMessage(target, WM_QUIT, 0, 0);
    os::Sleep(1);
  }
  Release(h);
}

bool cThread::Suspend() {
  const Handle h = Take();
  if (!h) return true;
  return os::SuspendThread(h.get()) != os::kThreadError;
}

bool cThread::Resume() {
  const Handle h = Take();
  if (!h) return true;
  return os::ResumeThread(h.get()) != os::kThreadError;
}

void cThread::Exit() {
  const Handle h = Take();
  if (!h) return;
  const DWORD target = os::GetThreadId(h.get());
  // Resume until the count is 0, so that a thread suspended more than once
  // still gets to read its WM_QUIT and end in order.
  for (int i = 0; i < kResumeTries; ++i) {
    DWORD previous = os::ResumeThread(h.get());
    if (previous == os::kThreadError || previous <= 1) break;
  }
  TracePrintf("Exit A");
  os::PostThreadMessage(target, WM_QUIT, 0, 0);
  TracePrintf("Exit B");
  TracePrintf("Exit C");
  if (os::WaitForThread(h.get(), 0) == os::WAIT_TIMEOUT) {
    int polls = 0;
    do {
      os::Sleep(1);
      os::PostThreadMessage(target, WM_QUIT, 0, 0);
      if (++polls >= kExitPolls) {
        // No thread is stopped at an arbitrary point: this one stops for
        // good at its next layer call, and nothing waits for it here.
        TracePrintf("Exit abandoned after %d polls", polls);
        os::AbandonThread(h.get());
        NoteThreadGivenUp(target);
      }
    } while (os::WaitForThread(h.get(), 0) == os::WAIT_TIMEOUT);
  }
  TracePrintf("Exit D");
  Release(h);
  TracePrintf("Exit E");
}

unsigned GameLoop(void*) {
  bool firstFrame = true;
  for (;;) {
    os::MSG msg;
    if (os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        TracePrintf("GameLoop WM_QUIT!");
        return 1;
      }
      continue;  // WM_APP of the start handshake and anything else: dropped
    }
    if (g_bActive.load()) {
      g_nLoopFrames.fetch_add(1);
      if (firstFrame) TracePrintf("GameLoop first frame");
      firstFrame = false;
      if (!RunGameFrame()) return 1;
    } else {
      os::Sleep(1);
    }
  }
}

bool StartThreadWithHandshake(cThread& thread, os::ThreadProc procedure, void* argument) {
  if (!thread.Create(procedure, argument)) return false;
  // A post fails until the new thread has a queue; this layer gives it one
  // before it runs, so the first post normally succeeds.
  for (int i = 0; i < kHandshakeTries; ++i) {
    if (os::PostThreadMessage(thread.id.load(), WM_APP, 0, 0)) return true;
    if (thread.WaitFor(0) == os::WAIT_OBJECT_0) return true;  // it has ended already
    os::Sleep(0);
  }
  return false;
}

void SuspendAllThreads() {
  thGame.Suspend();
  thPause.Suspend();
  thResult.Suspend();
  thLoadStage.Suspend();
}

void ResumeAllThreads() {
  thGame.Resume();
  thPause.Resume();
  thResult.Resume();
  thLoadStage.Resume();
}
