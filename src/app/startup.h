// Start-up and shut-down around the message loop.
#pragma once
#include "platform/types.h"

// Brings the system up on the window thread after the window exists; false
// after a failure (its message has been shown).
bool InitApp(const char* lpCmdLine, int nCmdShow);
// Releases what start-up made; safe after a failed InitApp.
void ExitApp();
