// The program's entry: the body of the window thread.
#pragma once
#include "platform/types.h"

extern HINSTANCE g_hInstance;

// Returns the program's result: 0 on every early end, else the wParam of the
// WM_QUIT that ended the message loop.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow);
