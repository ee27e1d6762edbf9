// Threads. A thread made here has an id (the target of PostThreadMessage), a
// message queue from the moment it is made, and a suspend count. Suspension is
// cooperative: a suspended thread parks at its next layer call (sleep, peek,
// wait, present, key state), and SuspendThread returns once the thread is
// parked or blocked in a layer wait. No thread is ever stopped at an arbitrary
// instruction: one that will not end is abandoned, and stops for good at its
// next layer call (it parks there and is never resumed), as if terminated.
#pragma once
#include "platform/types.h"

namespace os {

struct ThreadObject;
using HTHREAD = ThreadObject*;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD kThreadError = 0xFFFFFFFF;

using ThreadProc = unsigned (*)(void* argument);

// Starts `proc` (argument) on a new thread at once; null when no thread could
// be made. The thread's id goes to *id.
HTHREAD BeginThread(ThreadProc proc, void* argument, DWORD* id);
// Tests: the next `count` starts make no thread, as when the system has no
// room left for one (its stack), which a test cannot bring about itself.
void FailThreadStartsForTest(int count);
// WAIT_OBJECT_0 once the thread has ended (or was abandoned), else WAIT_TIMEOUT
// after `ms` milliseconds (INFINITE: no limit).
DWORD WaitForThread(HTHREAD thread, DWORD ms);
// Forgets the handle. A thread still running goes on, detached.
void CloseThread(HTHREAD thread);
// The previous suspend count, or kThreadError. Suspending another thread
// returns once it is parked or blocked; suspending oneself parks at the next
// layer call.
DWORD SuspendThread(HTHREAD thread);
DWORD ResumeThread(HTHREAD thread);
// Gives up on a thread that does not end: the handle answers "ended" from now
// on, and the thread stops for good at its next layer call (a layer wait it
// is blocked in is left only to stop). Returns false for a null handle.
bool AbandonThread(HTHREAD thread);
// Waits up to `ms` until every abandoned thread has ended or stopped (or is
// blocked in a layer wait, which it leaves only to stop); false if one still
// runs then. What such a thread may use is freed only after this.
bool WaitForAbandonedThreads(DWORD ms);
// The threads made here whose procedure has not returned: running, parked,
// or given up on. What they may use must not be freed while it is above 0.
int LiveThreadCount();
bool GetExitCodeThread(HTHREAD thread, DWORD* code);
DWORD GetThreadId(HTHREAD thread);

// The calling thread's id; every thread has one, made on first use.
DWORD GetCurrentThreadId();

// Parks the calling thread while its suspend count is above 0. Every blocking
// layer call calls this.
void ParkCurrentThread();

// Marks the calling thread as blocked in a layer wait for the life of the
// object: a suspension asked for meanwhile completes at once, and the thread
// parks on leaving the wait. Never hold a lock that others need across the end
// of the scope.
class BlockedScope {
 public:
  BlockedScope();
  ~BlockedScope();
  BlockedScope(const BlockedScope&) = delete;
  BlockedScope& operator=(const BlockedScope&) = delete;
};

}  // namespace os
