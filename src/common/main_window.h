// The main window as the rest of the program sees it: its handle, the close
// request that failures send it, the reply flags of the requests the game
// thread hands to the window thread, and the editor flag.
#pragma once
#include <atomic>
#include <cstdint>

#include "common/util.h"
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

// The program ends because something failed (a picture a scene needs, a
// stage that cannot be read, broken data, no memory ...): the failure is
// recorded and WM_CLOSE is posted to the main window as PostMainWindowClose
// does, so that the program closes in order and then ends with status 1.
// The first failure of a run writes the one line that says why the program
// ends, "異常終了 : <reason>", to the log; the reason is text, not a format,
// and its control characters are escaped as in LogName. A close by the
// player (the close box, Escape, the game's own quit) does not come here and
// ends with status 0.
void PostFailureClose(const char* reason);
void PostFailureCloseF(const char* format, ...) Q4_PRINTF(1, 2);
// Records the failure as PostFailureClose does, for a caller that posts the
// close itself.
void NoteFailure(const char* reason);
// True once a failure has ended the program: its status is then 1.
bool ClosedOnFailure();
// The program's end takes its status: whether a failure ended it. From then
// on a failure (in a thread the close gave up on, which may still run) is
// recorded nowhere and writes no line, so that the log says why the program
// ended exactly when its status says that it failed.
bool TakeFailureForStatus();
// Sets the record (tests put it back; false lets the next failure log again).
void SetClosedOnFailure(bool failed);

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
