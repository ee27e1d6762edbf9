// The main window: an SDL window owned by the thread that creates it (the
// window thread), whose SDL events reach the window procedure as the messages
// of a Windows window: WM_KEYDOWN/WM_KEYUP with virtual-key codes (WM_SYSKEY*
// while Alt is held), WM_ACTIVATEAPP, WM_CLOSE from the close box, WM_MOVE,
// WM_SIZE, WM_PAINT, WM_QUERYNEWPALETTE (on gaining the focus) and the mouse
// messages; key and mouse-button events also
// keep the key state that GetAsyncKeyState reads (input.h). Showing a window
// activates it (WM_ACTIVATEAPP 1 is sent), also headless, where no focus
// event comes. When the display host's window is exposed, shown or restored,
// the host shows its last picture again (the display server keeps no window
// contents), whatever the window procedure does with WM_PAINT.
// SIGINT, SIGTERM and SIGHUP reach the main window as WM_CLOSE. The window thread
// shows the display host's latest frame whenever it looks at its queue, and
// a submitted frame wakes it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/internal/window_internal.h"

struct SDL_Window;

namespace os {

struct WNDCLASS {
  const char* name;  // CP932
  WNDPROC proc;
  UINT style;
};
// False when the name is empty or already registered.
bool RegisterClass(const WNDCLASS& windowClass);
void UnregisterClass(const char* name);

// Makes a hidden window of a registered class with a `width` x `height`
// client area at (x, y) on the desktop, owned by the calling thread, and sends
// it WM_CREATE. Null when the class is unknown or SDL cannot make a window:
// also when no display that a person sees can be had (no SDL_VIDEODRIVER
// asked for, and no X11 or Wayland display opens); VideoFailure says why.
// A program asked to end while the display was asked makes no window and
// keeps no reason: it ends as it was asked.
// The calling thread becomes the window thread: its queue is woken by SDL
// events and every message box is shown by it.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height);
// Why the last window could not be made (plain ASCII text), or empty.
std::string VideoFailure();
// Sends WM_DESTROY, then removes the window. False when it is not a window of
// the calling thread.
bool DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// SW_HIDE, SW_SHOWNORMAL, SW_SHOW, SW_SHOWMAXIMIZED, SW_MINIMIZE, SW_RESTORE ...
bool ShowWindow(HWND hwnd, int command);
bool IsWindow(HWND hwnd);  // a window that has not been destroyed
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool SetWindowText(HWND hwnd, const char* text);  // CP932
// The outer rectangle on the desktop, and the client rectangle at (0, 0).
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool ClientToScreen(HWND hwnd, POINT* point);
// Moves the window's outer top-left corner to (x, y), keeping its size.
bool SetWindowPosition(HWND hwnd, int x, int y);
// Once a window manager has framed the window (within a few seconds), its
// whole frame is moved onto the screen where it fits: a place worked out
// before the frame's size was known may leave the frame's edge off it.
void KeepInSightWhenFramed(HWND hwnd);
// Asks the desktop for a client area of width x height. The window has it
// once the desktop gives it (at once without a window manager or headless);
// a desktop that keeps a size of its own leaves the window at that size, and
// the window is shown and measured at the size it has.
bool SetClientSize(HWND hwnd, int width, int height);
// Resizable by its frame (and so maximisable), or held at its size.
void SetWindowResizable(HWND hwnd, bool resizable);
// Maximisable and restorable, but not resized by its frame: the desktop is
// told it may size the window (none offers maximising otherwise), no smaller
// than now, and a size it gives the window while that is neither maximised,
// minimised nor full screen (by the program or by the window manager's own
// action) is asked back to the size it has now; a desktop that keeps the
// size it gave (a tiling window manager's tile) keeps it. Until
// SetWindowResizable.
void SetWindowMaximizable(HWND hwnd);
// What the desktop is told: resizable by the frame; maximisable (also true
// for a resizable window).
bool IsWindowResizable(HWND hwnd);
bool IsWindowMaximizable(HWND hwnd);
// The monitors of the desktop in desktop coordinates, the first (primary)
// one first; never empty (640x480 when no display is known).
std::vector<RECT> GetMonitorRects();
// The monitor that holds the most of `r` (a rectangle of no size: its
// corner); when none holds any of it, the nearest.
RECT MonitorRectOf(const RECT& r);
// The desktop's rectangle: all its monitors (it may hold places on none).
RECT GetDesktopRect();
// Monitors a test gives in place of the display's; empty: the display's.
void SetTestMonitors(std::vector<RECT> monitors);

// The first monitor's size; the whole desktop's corner and size.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
int GetSystemMetrics(int index);

// While the window manager holds the window full screen by its own action
// (WindowMode's window made full screen by a key of the desktop), the outer
// rectangle and client size the window last had as a window; false when it
// is not held so, or no such place is known (window thread).
bool GetPlaceBeforeDesktopFullScreen(HWND hwnd, RECT* outer, int* clientW, int* clientH);

// The window thread's messages: the main window's thread, or 0 before one.
DWORD GetWindowThreadId();
// The first window made and not destroyed (the main window), or null.
HWND GetMainWindow();
// The SDL window behind a window, for the display host (null: none).
SDL_Window* GetSdlWindow(HWND hwnd);

// SIGINT, SIGTERM and SIGHUP (unless ignored when the program started)
// become WM_CLOSE to the first window made, and mark the
// program as asked to end: from then on every modal loop of the layer (the
// dialogs, the message boxes the program draws itself) ends as its close box
// or Escape ends it, at once for one opened later, and leaves the WM_CLOSE to
// the main window, so that the program closes in order wherever it was.
// SIGPIPE is ignored: a connection whose other end went is told by the call
// that writes to it.
void InstallCloseSignals();
// Runs `work` on a thread of its own while the calling window thread keeps
// its windows answering: it reads the display server's events (the messages
// they make wait in the queue for after the work), shows the picture again
// where a window is uncovered, and serves calls sent to it. A close asked for
// meanwhile (the close box, a signal) begins the program's end, which long
// work looks for. Returns once the work has ended; an error it threw is
// thrown here. Off the window thread, or without a main window, `work` runs
// here.
void RunWhileAnswering(const std::function<void()>& work);

// The main window is sent WM_CLOSE when the window thread next looks: for a
// close that could not be posted (no memory for the message).
void RequestMainWindowClose();

// The display server went away, or the main window was destroyed from
// outside: the program ends, and no call reaches the server any more.
bool DisplayLost();
// Told once, on the window thread, when the display is lost, before the end
// begins: the program records why it ends (`why` is code page 932 text).
void SetDisplayLostHandler(void (*handler)(const char* why));
// Called on a thread of its own when the program has not ended a few seconds
// after the display was lost: the window thread is held in the display
// library, whose waits for an answer turn round for ever on a connection that
// broke under them. The program ends there, without its ordered end. Once
// it is set, a fault after the loss (the library reading a reply it does not
// check on the broken connection) ends the process with status 1 at once.
void SetDisplayLostEndOverdueHandler(void (*handler)());

// Called on a thread of its own when the display does not answer the display
// library's own connection while the program starts (before its main window
// was first shown): the library has waited on the server with nothing heard
// for the bound of the display's answer (15 seconds of silence, as when the
// display is first asked). `why` says so (UTF-8). The library's wait has no
// end of its own: the program ends there, as a start without a display does.
void SetDisplayStalledHandler(void (*handler)(const char* why));
// Called on a thread of its own when the program's end began (a close
// signal, the window's close, a failure) and cannot come in order: a thread
// has been held for 2 seconds in the display library's wait on a server that
// sends nothing ("the display does not answer"), or the end has not come in 8
// seconds ("the end did not come"). The program ends there without its
// ordered end.
void SetEndOverdueHandler(void (*handler)(const char* why));

// The name of the close signal that came first ("SIGINT", "SIGTERM",
// "SIGHUP"), or null when none came.
const char* CloseSignalName();

// Puts back the handlers that were there before and forgets a request and the
// end it began (tests).
void RemoveCloseSignals();
// True once one of those signals came, or the program's end began otherwise
// (the window's close, a lost display): a box or a dialog then answers as its
// close box would, at once.
bool CloseSignalled();

// A key message's lParam also tells whether Shift and Ctrl were held on the
// keyboard as the key came, whoever had them (bits that key messages leave
// unused): what the Windows key state gives a window handling the message,
// also for a modifier pressed or let go while another had the keys.
constexpr LPARAM kKeyShiftHeld = LPARAM(1) << 25;
constexpr LPARAM kKeyCtrlHeld = LPARAM(1) << 26;
// And that the key is the input method's: it went down while a composition
// was open, or the input method took its press; so are its repeats and its
// release, until it is let go (internal::RecordKey). No dialog acts on it.
constexpr LPARAM kKeyOfInputMethod = LPARAM(1) << 27;

// Virtual-key codes of SDL scancodes, and back (0 when there is none).
int VirtualKeyFromScancode(int scancode);
int ScancodeFromVirtualKey(int vk);
// The left or right form of a Shift, Ctrl or Alt key (VK_LSHIFT 0xA0 ..
// VK_RMENU 0xA5), which only the key state tells apart; 0 for any other key.
int SidedVirtualKeyFromScancode(int scancode);

// Test input, delivered through SDL's event queue exactly as a person's: a
// key, the close box, focus, the mouse. The time-keyed items of the script in
// QUORVEL4_INJECT (test_script.h) are read when the first window is shown and
// done from its message pump.
void InjectKey(int vk, bool down);
void InjectCloseBox(HWND hwnd);
// Committed text (UTF-8) as the input method gives it: it reaches the main
// window as WM_CHAR (single-byte CP932 characters) and WM_IME_CHAR (lead << 8
// | trail). A composition in progress (empty: none) is kept for
// GetCompositionString (CP932) once the window's messages reach its change
// (after the keys that came before it); committed text ends it.
void InjectText(const char* utf8);
void InjectComposition(const char* utf8);
std::string GetCompositionString();

// The desktop's clipboard, as CP932 text: what is copied becomes UTF-8 there;
// what is pasted leaves out the characters CP932 cannot hold, as typed text
// does. Window thread.
bool SetClipboardCp932(const std::string& text);
std::string GetClipboardCp932();

// The cursor in screen coordinates: the main window's place plus the dot of
// the picture under it (the last mouse event's place in the client area,
// mapped as the picture is shown there); moving it to such a point puts it
// on a window dot that shows that picture dot.
bool GetCursorPos(POINT* point);
bool SetCursorPos(int x, int y);
bool ScreenToClient(HWND hwnd, POINT* point);
using SHORT = int16_t;
void InjectFocus(HWND hwnd, bool gained);
void InjectMouseMove(HWND hwnd, int x, int y);
void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y);  // 1 left, 2 middle, 3 right
// The wheel turned by whole notches (positive: away from the user) where the cursor is.
void InjectMouseWheel(HWND hwnd, int notches);

}  // namespace os
