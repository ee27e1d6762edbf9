// The program's entry: the body of the window thread.
#pragma once
#include "platform/types.h"

extern HINSTANCE g_hInstance;

// Returns the program's result: 1 when it could not start (the log file, the
// window, the running copy that could not be ended, a failed start-up step)
// or when it closed because something failed (PostFailureClose: no game
// thread, a picture or stage that could not be read, broken data, no
// memory ...), 0 when the player chose not to start (No to replacing the
// running copy, Cancel in the start-up dialog), else the wParam of the
// WM_QUIT that ended the message loop (0: the player's own close).
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow);
