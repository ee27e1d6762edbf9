// The main window as the rest of the program sees it: its handle, the close
// request that failures send it, the reply flags of the requests the game
// thread hands to the window thread, and the editor flag.
#pragma once
#include <atomic>
#include <cstdint>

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

// A close gave up on the thread `id` (it did not end in time, and stops at
// its next layer call). Such a thread shows no box: the window it would be
// shown over is going, and the program is ending.
void NoteThreadGivenUp(DWORD id);
bool ThreadGivenUp(DWORD id);

// Written by the window procedure when it has served a request of the game
// thread (the last WM_ACTIVATEAPP wParam is g_bActive, common/thread.h).
extern std::atomic<int32_t> g_bRankReply;
extern std::atomic<int32_t> g_bFileSelReply;
extern std::atomic<int32_t> g_nFileSelResult;

// Sent by the option scene as it ends: the window thread, which owns the
// music manager, releases it or sets it up again after the music switch.
constexpr UINT kMsgApplyBgmOption = WM_USER + 7;

// 1 when the editor started the player (show command SW_SHOW).
extern std::atomic<int32_t> g_bFromEditor;

// The window class and the editor's window.
extern const char* const kMainWndClass;    // "Quorvel4"
extern const char* const kEditorWndClass;  // "Quorvel4_Editor"
extern const char* const kEditorWndTitle;  // "Quorvel4"
