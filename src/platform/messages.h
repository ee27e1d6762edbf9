// Window messages between threads. Every thread has its own queue; a window
// (HWND) belongs to the thread that created it, and messages posted to it wait
// in that thread's queue. A message sent to a window of another thread waits
// until that thread takes it (in PeekMessage, GetMessage or WaitMessage, also
// inside a modal loop built on them) and the sender gets its result; while
// waiting, the sender serves the messages sent to itself, so two threads that
// send to each other do not deadlock.
#pragma once
#include <functional>

#include "platform/types.h"

namespace os {

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// A message target with no picture of its own, owned by the calling thread;
// `proc` (if any) serves what is sent or dispatched to it.
HWND CreateMessageWindow(WNDPROC proc = nullptr);
void DestroyMessageWindow(HWND hwnd);

// Posts a message to a window; false when the window is null or gone.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a message to a thread's queue (hwnd null); false when the thread has
// no queue (it does not exist or has ended).
bool PostThreadMessage(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure on its thread and returns its result: at once
// when the caller owns the window; 0 when the window is null or gone. A
// caller asked to end (WM_QUIT in its queue, as the window's close ends the
// game thread) takes the message back and gets 0 while the owner has not yet
// taken it: the window thread that is ending it serves nothing meanwhile. A
// message the owner has taken is served to its end, and the caller waits.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT (wParam = exit code) to the calling thread.
void PostQuitMessage(int exitCode);

// Takes (or looks at) the oldest message of the calling thread's queue for
// `hwnd` (null: any) within [first, last] (0, 0: any message). Messages sent
// from other threads are served first.
bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Waits for the next message and takes it; false for WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// Blocks until the calling thread's queue holds a message (or one was sent to
// it, which is then served).
void WaitMessage();
// The same, but for at most `ms` milliseconds: false when the time ran out.
// On the window thread its events and submitted frames are dealt with
// meanwhile (a frame is shown as soon as it comes), so that an idle loop can
// wait here instead of polling every millisecond.
bool WaitMessageTimeout(DWORD ms);
LRESULT DispatchMessage(const MSG* msg);
bool TranslateMessage(const MSG* msg);

// Runs `call` on the thread `thread` the way a sent message is run, and waits
// for it; runs it at once when `thread` is the caller. False (and nothing run)
// when that thread has no queue or ends before taking it, or when the caller
// is asked to end before the thread has taken it, as with SendMessage.
bool CallOnThread(DWORD thread, const std::function<void()>& call);

}  // namespace os
