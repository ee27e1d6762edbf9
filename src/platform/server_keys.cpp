/*
 * Asks the X server itself whether a key is held, and reads raw X key events that SDL passes on as
 * system window-manager events. A key goes from SDL's scancode to SDL's key code, then to an X
 * keysym, then to the display's keycode, whose bit in the server's keymap gives the answer. An
 * empty optional means the answer is unknown. Built without X11 support, both functions report
 * nothing.
 */
#include "platform/internal/server_keys.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#include "platform/window.h"

namespace os::internal {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The server's name (keysym) of the key that SDL calls `scancode`: as the
// keyboard's layout names it for the keys that type, by SDL's key code; by a
// table for the others. NoSymbol for a key the table lacks.
KeySym KeysymOf(int scancode) {
  const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  switch (key) {
    case SDLK_RETURN: return XK_Return;
    case SDLK_ESCAPE: return XK_Escape;
    case SDLK_BACKSPACE: return XK_BackSpace;
    case SDLK_TAB: return XK_Tab;
    case SDLK_DELETE: return XK_Delete;
    default: break;
  }
  // Keys that type follow X's keysym rule: a Latin-1 character keeps its code (0x61 is XK_a), any
  // other becomes 0x01000000 plus its code point, so 0x20AC gives 0x010020AC.
  if (!(key & SDLK_SCANCODE_MASK) && key >= 0x20) return key < 0x100 ? KeySym(key) : KeySym(0x01000000 | key);
  // F1 to F12 and keypad 1 to 9 run consecutively in both SDL and X, so an offset from the first
  // one is enough.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return XK_F1 + (scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return XK_KP_1 + (scancode - SDL_SCANCODE_KP_1);
  switch (scancode) {
    case SDL_SCANCODE_LEFT: return XK_Left;
    case SDL_SCANCODE_UP: return XK_Up;
    case SDL_SCANCODE_RIGHT: return XK_Right;
    case SDL_SCANCODE_DOWN: return XK_Down;
    case SDL_SCANCODE_HOME: return XK_Home;
    case SDL_SCANCODE_END: return XK_End;
    case SDL_SCANCODE_PAGEUP: return XK_Page_Up;
    case SDL_SCANCODE_PAGEDOWN: return XK_Page_Down;
    case SDL_SCANCODE_INSERT: return XK_Insert;
    case SDL_SCANCODE_KP_0: return XK_KP_0;
    case SDL_SCANCODE_KP_ENTER: return XK_KP_Enter;
    case SDL_SCANCODE_PAUSE: return XK_Pause;
    case SDL_SCANCODE_LSHIFT: return XK_Shift_L;
    case SDL_SCANCODE_RSHIFT: return XK_Shift_R;
    case SDL_SCANCODE_LCTRL: return XK_Control_L;
    case SDL_SCANCODE_RCTRL: return XK_Control_R;
    case SDL_SCANCODE_LALT: return XK_Alt_L;
    case SDL_SCANCODE_RALT: return XK_Alt_R;
    default: return NoSymbol;
  }
}

}  // namespace

std::optional<bool> ServerKeyHeld(SDL_Window* window, int scancode) {
  // No window, or a lost display, leaves the state unknown rather than false.
  if (!window || DisplayLost()) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  Display* display = info.info.x11.display;
  const KeySym sym = KeysymOf(scancode);
  // A keysym that no key of this keyboard produces has keycode 0 and also gives unknown.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) return std::nullopt;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  // The keymap holds one bit per keycode, low bit first: keycode 38 is bit 6 of byte 4.
  return (keys[code / 8] & (1 << (code % 8))) != 0;
}

bool ReadServerKeyEvent(const SDL_Event& e, ServerKeyEvent* out) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return false;
  *out = ServerKeyEvent{x.type == KeyPress, x.xkey.keycode, x.xkey.time};
  return true;
}

#else

// Without X11, the held state is always unknown and no event is read.
std::optional<bool> ServerKeyHeld(SDL_Window*, int) { return std::nullopt; }
bool ReadServerKeyEvent(const SDL_Event&, ServerKeyEvent*) { return false; }

#endif

}  // namespace os::internal
