#include "platform/internal/window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/window.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace os::internal {

namespace {

// The size of the display the window is on, as SDL knows it.
bool BoundsSize(SDL_Window* window, int* width, int* height) {
  SDL_Rect b;
  const int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &b) != 0 || b.w <= 0 || b.h <= 0) return false;
  *width = b.w, *height = b.h;
  return true;
}

}  // namespace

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

bool ScreenSize(SDL_Window* window, int* width, int* height) {
  XWindow x;
  // One screen of several is as SDL knows it; a screen of its own is asked of
  // the server, since SDL keeps the size it had when SDL started.
  if (!OnX11(window, &x) || SDL_GetNumVideoDisplays() > 1) return BoundsSize(window, width, height);
  ::Window root = 0;
  int px = 0, py = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(x.display, DefaultRootWindow(x.display), &root, &px, &py, &w, &h, &border, &depth) || !w || !h)
    return BoundsSize(window, width, height);
  *width = int(w), *height = int(h);
  return true;
}

void SetWindowTitle(SDL_Window* window, const char* utf8) {
  if (!window || DisplayLost()) return;
  SDL_SetWindowTitle(window, utf8 ? utf8 : "");
  XWindow x;
  if (!OnX11(window, &x)) return;
  // SDL writes the legacy WM_NAME as the title's UTF-8 bytes typed as
  // Latin-1; a reader of that property alone shows them as garbage. It is
  // written again as Xlib's own title calls write it: STRING when the title
  // is Latin-1, else compound text.
  char* list[] = {const_cast<char*>(utf8 ? utf8 : "")};
  XTextProperty text{};
  if (Xutf8TextListToTextProperty(x.display, list, 1, XStdICCTextStyle, &text) < 0) return;
  XSetWMName(x.display, x.window, &text);
  XSetWMIconName(x.display, x.window, &text);
  if (text.value) XFree(text.value);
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

bool ScreenSize(SDL_Window* window, int* width, int* height) { return BoundsSize(window, width, height); }

void SetWindowTitle(SDL_Window* window, const char* utf8) {
  if (window) SDL_SetWindowTitle(window, utf8 ? utf8 : "");
}

bool ShownFullScreenByDesktop(SDL_Window*) { return false; }

#endif

}  // namespace os::internal
