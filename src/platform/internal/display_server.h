// The display server under the windows. When it goes away (the user logs out,
// the server stops, the window is killed or destroyed from outside) the
// program is not ended by the client library: the loss is noted, the program's
// end begins, WM_CLOSE goes to the main window, and from then on the layer
// makes no call that would reach the server.
#pragma once
#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
struct _XDisplay;  // the X library's Display
#endif

namespace os::internal {

// Starts SDL's video once. With no driver asked for (SDL_VIDEODRIVER unset or
// empty) only one that shows a window to a person is taken (X11, Wayland),
// never SDL's invisible fallback; a display server lost while it connects is
// heard as the display's loss. False, with the reason kept for VideoFailure,
// when no such driver starts; false without one when the program was asked
// to end while the display was asked.
bool StartVideo();

// Keeps why a window could not be made, for VideoFailure.
void NoteWindowFailure(const char* why);

// Watches the server of this window (the main window): the library's fatal
// I/O error and the protocol errors about the window come here instead of
// ending the process. Safe to call more than once.
void WatchDisplayServer(SDL_Window* window);

#if defined(SDL_VIDEO_DRIVER_X11)
// Puts the X server's word that `window` was mapped, and that it was
// unmapped, at the end of the library's queue of events on `display`.
void QueueWindowShownAndHidden(struct _XDisplay* display, unsigned long window);
#endif

// Reads what the servers sent (SDL_PumpEvents), unless the watched server
// went away: then its loss is noted and nothing is read.
void PumpServerEvents();

// Takes the next event, waiting up to `timeoutMs` for one: from the server,
// or pushed by another thread, which then calls WakeEventWait. On the
// watched server this wait is the layer's own: SDL's is woken from other
// threads through a second connection to the server, and a wake-up sent
// there after the server went away would have the library end the process.
bool WaitForEvent(SDL_Event* e, int timeoutMs);

// Ends a WaitForEvent under way on another thread (or the next one).
void WakeEventWait();

}  // namespace os::internal
