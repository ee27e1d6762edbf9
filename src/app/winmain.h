// The program's entry: the body of the window thread.
#pragma once
#include "platform/types.h"

extern HINSTANCE g_hInstance;

// Returns the program's result: 1 when it could not start (the log file, the
// window, the running copy that could not be ended, a failed start-up step, no
// game thread), 0 when the player chose not to start (No to replacing the
// running copy, Cancel in the start-up dialog), else the wParam of the
// WM_QUIT that ended the message loop.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow);
