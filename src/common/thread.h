// The thread object of the game thread and its workers, the game thread's
// loop and the flags the threads share.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/thread.h"
#include "platform/types.h"

class cThread {
 public:
  ~cThread() { Exit(); }

  // Starts `procedure` (argument) at once; false when no thread was made.
  bool Create(os::ThreadProc procedure, void* argument);
  // Blocks until the thread has ended by itself; nothing is posted to it.
  void Wait();
  bool Suspend();
  bool Resume();
  // Ends the thread in order: WM_QUIT, then up to 200 polls of about 1 ms,
  // each with a fresh WM_QUIT; a thread still running then is abandoned (it
  // stops for good at its next layer call).
  void Exit();

  std::atomic<uint32_t> id{0};
  std::atomic<os::HTHREAD> m_hThread{nullptr};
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

unsigned GameLoop(void* argument);

// Starts a thread and hands it WM_APP once its queue takes posts.
bool StartThreadWithHandshake(cThread& thread, os::ThreadProc procedure, void* argument);

void SuspendAllThreads();
void ResumeAllThreads();
