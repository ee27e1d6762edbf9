// Window messages between threads. A window (HWND) belongs to the thread that
// created it; messages posted to it wait in that thread's queue.
#pragma once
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

// A message target with no picture of its own, owned by the calling thread.
HWND CreateMessageWindow();
void DestroyMessageWindow(HWND hwnd);

// Posts a message to a window; false when the window is null or gone.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes (or looks at) the oldest message of the calling thread's queue for
// `hwnd` (null: any) within [first, last] (0, 0: any message).
bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);

}  // namespace os
