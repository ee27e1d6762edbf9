// A window's size is the desktop's to give. The program asks for one; the
// window has it only once the display server tells that the window was made
// that size. A window manager may keep a size of its own (a tiling one gives
// every window its tile; a full-screen window keeps the screen), and then the
// window, and all that the layer knows of it, keep that size.
#pragma once
#include <vector>

#include "platform/types.h"

struct SDL_Window;

namespace os::internal {

// Asks for a client area of width x height. On X11 the request goes to the
// server (and so to its window manager) without SDL taking it as done: SDL
// learns the size the window gets from the server's answer, as it learns of
// any other change. A window held at its size (not resizable) has its size
// hints moved with the request, since a window manager keeps such a window at
// the size its hints name. Elsewhere (no display server, another one) SDL
// asks as it does.
void AskClientSize(SDL_Window* window, int width, int height);

// The monitors of the desktop, each a rectangle in desktop coordinates, the
// first (primary) one first, as the display server has them now (a screen
// may change its size while the program runs). A desktop of several monitors
// is told by the server's list of its heads, which also knows a desktop that
// spans several screens as one (Xinerama), where SDL sees a single display;
// a desktop of one is the whole screen. Empty when unknown. `window` gives
// the connection (null: SDL's displays alone).
std::vector<RECT> MonitorRects(SDL_Window* window);

// Of `monitors`, the one that holds the most of `r`; when none holds any of
// it, the nearest; {0, 0, 640, 480} when there is none.
RECT MonitorOf(const std::vector<RECT>& monitors, const RECT& r);

// The monitor a box of its own is shown on (`box` gives the connection): the
// main window's, or the one it was on when it went, else the first (window
// thread).
RECT MonitorForBox(SDL_Window* box);

// The window's title (UTF-8), also in the legacy property that older tools
// read alone (X11's WM_NAME), in the encoding that property takes.
void SetWindowTitle(SDL_Window* window, const char* utf8);

// The frame around the window as the display server's windows show it: the
// window manager's frame window (the child of the root that holds the
// window) less the window itself, each side in pixels. For a window manager
// that frames its windows without saying how large the frame is (no
// _NET_FRAME_EXTENTS, as i3's floating windows). False where it cannot be
// read; all zero for a window with no frame around it.
bool MeasureFrame(SDL_Window* window, int* top, int* left, int* bottom, int* right);

// Whether the window manager shows the window full screen by its own state
// (the program never asked: a key or a menu of the desktop did). False where
// that cannot be read.
bool ShownFullScreenByDesktop(SDL_Window* window);

// A window held at its size (not resizable) that the window manager shows
// full screen by its own action takes the whole screen, as a resizable one
// does: a window manager keeps a held window at the size its hints name (in
// a corner of the screen, the rest black), so the hints are lifted while the
// desktop holds the window full screen, and the held size is asked back once
// it lets the window go. The change comes with no event of its own: the
// window thread calls this from time to time.
void FollowDesktopFullScreen(SDL_Window* window);

}  // namespace os::internal
