#include "platform/internal/window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace os::internal {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The server connection and the window of an SDL window shown through X11.
// SDL's connection is used on the thread that owns the window, as SDL uses it.
struct XWindow {
  Display* display = nullptr;
  ::Window window = 0;
};

bool OnX11(SDL_Window* window, XWindow* x) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  return x->display && x->window;
}

}  // namespace

void AskClientSize(SDL_Window* window, int width, int height) {
  XWindow x;
  if (!OnX11(window, &x)) {
    if (window) SDL_SetWindowSize(window, width, height);
    return;
  }
  if (width <= 0 || height <= 0) return;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE)) {
    if (XSizeHints* hints = XAllocSizeHints()) {
      long supplied = 0;
      if (!XGetWMNormalHints(x.display, x.window, hints, &supplied)) hints->flags = 0;
      hints->min_width = hints->max_width = width;
      hints->min_height = hints->max_height = height;
      hints->flags |= PMinSize | PMaxSize;
      XSetWMNormalHints(x.display, x.window, hints);
      XFree(hints);
    }
  }
  XResizeWindow(x.display, x.window, unsigned(width), unsigned(height));
  XFlush(x.display);
}

bool ShownFullScreenByDesktop(SDL_Window* window) {
  XWindow x;
  if (!OnX11(window, &x)) return false;
  const Atom state = XInternAtom(x.display, "_NET_WM_STATE", True);
  const Atom full = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", True);
  if (state == None || full == None) return false;  // no window manager ever named them
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x.display, x.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
    }
    XFree(data);
  }
  return found;
}

#else

void AskClientSize(SDL_Window* window, int width, int height) {
  if (window) SDL_SetWindowSize(window, width, height);
}

bool ShownFullScreenByDesktop(SDL_Window*) { return false; }

#endif

}  // namespace os::internal
