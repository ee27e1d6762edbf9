// The main window handle and the close request that failures send it.
#pragma once
#include <atomic>

#include "platform/types.h"

// The main window: the target of every WM_CLOSE the system posts and of the
// custom messages. Null before the window exists and after WM_DESTROY.
extern std::atomic<HWND> g_hWnd;

// Posts WM_CLOSE to a window. A close request for the main window made before
// the window exists is remembered and posted once it is set (SetMainWindow).
void PostCloseRequest(HWND hwnd);
void PostMainWindowClose();
// Sets g_hWnd and posts a close request remembered until then.
void SetMainWindow(HWND hwnd);
// True when a close request is waiting for the main window (and forgets it).
bool TakeRememberedClose();
