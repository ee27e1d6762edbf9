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

}  // namespace os::internal
