// Start-up and shut-down around the message loop.
#pragma once
#include <cstdint>

#include "platform/types.h"

// Brings the system up on the window thread after the window exists; false
// after a failure (its message has been shown).
bool InitApp(const char* lpCmdLine, int nCmdShow);
// After InitApp returned false: true when the player chose Cancel in the
// start-up dialog (an end by choice), false after a failure.
bool InitAppCancelled();
// After InitApp returned false: true when the program was asked to end
// (SIGINT, SIGTERM, SIGHUP) while start-up waited on the question about default\ or
// on the start-up dialog; the WM_CLOSE of that request is still to come.
bool InitAppClosed();
// Releases what start-up made; safe after a failed InitApp.
void ExitApp();

// Start-up's drawing back-end on the main window: the one System.ini or the
// start-up dialog chose; when Direct3D cannot start, DirectDraw, for which the
// window is shown and held at 640 x 480 (neither resized by its frame nor
// maximised, as every DirectDraw window). `Direct3D` of the settings becomes
// 0 then. False when no back-end starts.
bool StartDrawBackEnd(HWND hwnd, int32_t windowed, int nCmdShow);

// Set by start-up, read by PresentFrame: under DirectDraw the finished frame
// is copied to the screen instead of flipped (always in a window; in full
// screen when vertical sync is off or the monitor is slower than the frame
// rate). 0 under Direct3D.
extern int32_t g_bNoFlip;

// Installs the frame step's drawing and input steps and the window
// procedure's sound, music, drawing and dialog work.
void ConnectFrameSteps();
void ConnectWindowWork();

// The window procedure's music control (WM_USER+6): slots 0..3 play the
// system music of that slot (0: stop); slot 4 plays stage music `number`
// (0: stop), records it as the game state's music playing and loops it by the
// game state's play option.
void MusicControlNow(WPARAM slot, LPARAM number);
