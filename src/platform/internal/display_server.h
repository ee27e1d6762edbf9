// The display server under the windows. When it goes away (the user logs out,
// the server stops, the window is killed or destroyed from outside) the
// program is not ended by the client library: the loss is noted, the program's
// end begins, WM_CLOSE goes to the main window, and from then on the layer
// makes no call that would reach the server.
#pragma once
#include <SDL.h>

namespace os::internal {

// Watches the server of this window (the main window): the library's fatal
// I/O error and the protocol errors about the window come here instead of
// ending the process. Safe to call more than once.
void WatchDisplayServer(SDL_Window* window);

}  // namespace os::internal
