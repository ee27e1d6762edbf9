// The keys held on the display server, whichever window has the focus: what
// SDL cannot tell once a window of ours lost the focus with a key held.
#pragma once
#include <SDL.h>

#include <bitset>
#include <optional>

namespace os::internal {

// Whether the key of an SDL scancode is held now, as the server of `window`
// knows it; nothing when the server cannot be asked (not X11, gone) or the
// key has no code there.
std::optional<bool> ServerKeyHeld(SDL_Window* window, int scancode);
// The keys held there now, by SDL scancode (those the server has a code
// for), in one question; nothing when the server cannot be asked.
std::optional<std::bitset<SDL_NUM_SCANCODES>> ServerKeysHeld(SDL_Window* window);

}  // namespace os::internal
