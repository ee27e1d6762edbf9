// A window's size is the desktop's to give. The program asks for one; the
// window has it only once the display server tells that the window was made
// that size. A window manager may keep a size of its own (a tiling one gives
// every window its tile; a full-screen window keeps the screen), and then the
// window, and all that the layer knows of it, keep that size.
#pragma once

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

// The size of the screen the window is on, as the display server has it now
// (a screen may change its size while the program runs). False when unknown.
bool ScreenSize(SDL_Window* window, int* width, int* height);

// The window's title (UTF-8), also in the legacy property that older tools
// read alone (X11's WM_NAME), in the encoding that property takes.
void SetWindowTitle(SDL_Window* window, const char* utf8);

// Whether the window manager shows the window full screen by its own state
// (the program never asked: a key or a menu of the desktop did). False where
// that cannot be read.
bool ShownFullScreenByDesktop(SDL_Window* window);

}  // namespace os::internal
