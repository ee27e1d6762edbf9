// The keys held on the display server, whichever window has the focus: what
// SDL cannot tell once a window of ours lost the focus with a key held.
#pragma once
#include <SDL.h>

#include <optional>

namespace os::internal {

// Whether the key of an SDL scancode is held now, as the server of `window`
// knows it; nothing when the server cannot be asked (not X11, gone) or the
// key has no code there.
std::optional<bool> ServerKeyHeld(SDL_Window* window, int scancode);

// A key press or release as the display server sent it, told by SDL as its
// own event (SDL_SYSWMEVENT) while SDL handles it: the server's key code and
// time (milliseconds). False for any other event; SDL keeps the server's
// event only for that time, so it is read from an event watch.
struct ServerKeyEvent {
  bool press = false;
  unsigned code = 0;
  unsigned long time = 0;
};
bool ReadServerKeyEvent(const SDL_Event& e, ServerKeyEvent* out);

}  // namespace os::internal
