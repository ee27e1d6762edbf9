// The thread object of the game thread and its workers, the game thread's
// loop and the flags the threads share.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "platform/types.h"

// A thread's handle is closed exactly once. The window thread's Exit and the
// starter's Wait may run at once on the same thread (a close while the game
// thread waits for a worker): each call holds its own reference to the handle
// while it uses it, the first call that sees the thread end empties the
// object, and the handle is closed when the last reference goes.
class cThread {
 public:
  ~cThread() { Exit(); }

  // Starts `procedure` (argument) at once; false when no thread was made.
  bool Create(os::ThreadProc procedure, void* argument);
  // Blocks until the thread has ended by itself; nothing is posted to it,
  // unless the caller is asked to end meanwhile (WM_QUIT in its queue): then
  // the thread is asked to end too.
  void Wait();
  bool Suspend();
  bool Resume();
  // Ends the thread in order: WM_QUIT, then up to 200 polls of about 1 ms,
  // each with a fresh WM_QUIT; a thread still running then is abandoned (it
  // stops for good at its next layer call).
  void Exit();
  // A thread is held (started and not yet waited for or exited).
  bool HasThread() const;
  // WAIT_OBJECT_0 once the held thread has ended, or when none is held; else
  // WAIT_TIMEOUT after `ms` milliseconds.
  DWORD WaitFor(DWORD ms) const;

  std::atomic<uint32_t> id{0};

 private:
  using Handle = std::shared_ptr<os::ThreadObject>;
  Handle Take() const;
  // Empties the object when it still holds `handle`.
  void Release(const Handle& handle);

  mutable std::mutex m_mutex;
  Handle m_hThread;
};

extern cThread thGame;
extern cThread thPause;
extern cThread thResult;
extern cThread thLoadStage;

// The application is active (the last WM_ACTIVATEAPP wParam).
extern std::atomic<int32_t> g_bActive;
// Start-up has succeeded and the game thread runs.
extern std::atomic<uint8_t> g_bRunning;

// One game frame; false when the game cannot go on. The scene manager sets it
// before the game thread starts. The default waits a 60th of a second.
using GameFrameFn = bool (*)();
void SetGameFrame(GameFrameFn frame);
// The number of frames GameLoop has run.
uint32_t GetGameLoopFrames();

// The game thread: one frame after another while the application is active,
// until WM_QUIT. A frame that fails (false, or an error thrown out of it)
// ends the program in order (PostFailureClose) and the thread.
unsigned GameLoop(void* argument);

// Starts a thread and hands it WM_APP once its queue takes posts.
bool StartThreadWithHandshake(cThread& thread, os::ThreadProc procedure, void* argument);

void SuspendAllThreads();
void ResumeAllThreads();
