#include "platform/internal/window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/modules.h"
#include "platform/window.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#endif

namespace os {
namespace {

// Monitors a test gives in place of the display's (empty: none).
std::mutex g_testMonitorsMutex;
std::vector<RECT> g_testMonitors;

}  // namespace

void SetTestMonitors(std::vector<RECT> monitors) {
  std::lock_guard<std::mutex> lock(g_testMonitorsMutex);
  g_testMonitors = std::move(monitors);
}

}  // namespace os

namespace os::internal {

namespace {

std::vector<RECT> TestMonitors() {
  std::lock_guard<std::mutex> lock(g_testMonitorsMutex);
  return g_testMonitors;
}

// The displays as SDL knows them; SDL keeps the sizes they had when it
// started.
std::vector<RECT> SdlDisplays() {
  std::vector<RECT> out;
  const int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) == 0 && b.w > 0 && b.h > 0) out.push_back(RECT{b.x, b.y, b.x + b.w, b.y + b.h});
  }
  return out;
}

int64_t Overlap(const RECT& a, const RECT& b) {
  const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
  const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
int64_t Distance2(const RECT& a, const RECT& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t(b.left) - a.right, int64_t(a.left) - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t(b.top) - a.bottom, int64_t(a.top) - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

RECT MonitorOf(const std::vector<RECT>& monitors, const RECT& r) {
  if (monitors.empty()) return RECT{0, 0, 640, 480};
  // A rectangle of no size (a corner) is looked at as a dot.
  const RECT at{r.left, r.top, std::max(r.right, r.left + 1), std::max(r.bottom, r.top + 1)};
  size_t best = 0;
  int64_t most = 0, nearest = INT64_MAX;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t held = Overlap(monitors[i], at);
    if (held > most) most = held, best = i;
  }
  if (most > 0) return monitors[best];
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t d = Distance2(monitors[i], at);
    if (d < nearest) nearest = d, best = i;
  }
  return monitors[best];
}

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

namespace {

// The heads of the desktop, from the Xinerama library, loaded when first
// needed: a machine without it sees its desktop as SDL does.
struct XineramaCalls {
  Bool (*isActive)(Display*) = nullptr;
  XineramaScreenInfo* (*query)(Display*, int*) = nullptr;
};
XineramaCalls g_xinerama;
void* g_xineramaLib = nullptr;

bool BindXinerama(void* handle) {
  return BindSymbol(handle, g_xinerama.isActive, "XineramaIsActive") &&
         BindSymbol(handle, g_xinerama.query, "XineramaQueryScreens");
}

std::vector<RECT> Heads(Display* display) {
  std::vector<RECT> out;
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  if (!KeepSharedLibrary("libXinerama.so.1", &g_xineramaLib, &BindXinerama) || !g_xinerama.isActive(display))
    return out;
  int n = 0;
  XineramaScreenInfo* heads = g_xinerama.query(display, &n);
  for (int i = 0; heads && i < n; ++i) {
    const RECT r{heads[i].x_org, heads[i].y_org, heads[i].x_org + heads[i].width, heads[i].y_org + heads[i].height};
    const bool again = std::any_of(out.begin(), out.end(), [&](const RECT& o) {
      return o.left == r.left && o.top == r.top && o.right == r.right && o.bottom == r.bottom;
    });
    if (heads[i].width > 0 && heads[i].height > 0 && !again) out.push_back(r);
  }
  if (heads) XFree(heads);
  return out;
}

}  // namespace

std::vector<RECT> MonitorRects(SDL_Window* window) {
  if (std::vector<RECT> given = TestMonitors(); !given.empty()) return given;
  XWindow x;
  if (!OnX11(window, &x)) return SdlDisplays();
  std::vector<RECT> heads = Heads(x.display);
  if (heads.size() > 1) return heads;
  // One monitor: the whole screen, at the size the server has now.
  ::Window root = 0;
  int px = 0, py = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(x.display, DefaultRootWindow(x.display), &root, &px, &py, &w, &h, &border, &depth) || !w || !h)
    return SdlDisplays();
  return {RECT{0, 0, LONG(w), LONG(h)}};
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

bool MeasureFrame(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
  XWindow x;
  if (!OnX11(window, &x)) return false;
  // Up to the child of the root that holds the window.
  ::Window frame = x.window, root = 0;
  for (;;) {
    ::Window parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x.display, frame, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    frame = parent;
  }
  *top = *left = *bottom = *right = 0;
  if (frame == x.window) return true;
  XWindowAttributes outer, inner;
  ::Window child = 0;
  int cx = 0, cy = 0;
  if (!XGetWindowAttributes(x.display, frame, &outer) || !XGetWindowAttributes(x.display, x.window, &inner) ||
      !XTranslateCoordinates(x.display, x.window, root, 0, 0, &cx, &cy, &child))
    return false;
  const int fw = outer.width + 2 * outer.border_width, fh = outer.height + 2 * outer.border_width;
  *left = std::max(cx - outer.x, 0);
  *top = std::max(cy - outer.y, 0);
  *right = std::max(fw - inner.width - *left, 0);
  *bottom = std::max(fh - inner.height - *top, 0);
  return true;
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

namespace {

// The held window whose size hints are lifted, and the size they held it at
// (window thread only).
SDL_Window* g_liftedOf = nullptr;
int g_heldW = 0, g_heldH = 0;

}  // namespace

void FollowDesktopFullScreen(SDL_Window* window) {
  // The program's own full screen sizes the window itself.
  if (!window || (SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN))) return;
  XWindow x;
  if (!OnX11(window, &x)) return;
  const bool full = ShownFullScreenByDesktop(window);
  if (full == (g_liftedOf == window)) return;
  if (!full) {
    g_liftedOf = nullptr;
    AskClientSize(window, g_heldW, g_heldH);  // the hints again, and the size they hold
    return;
  }
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  if (XGetWMNormalHints(x.display, x.window, hints, &supplied) && (hints->flags & PMaxSize) &&
      hints->max_width > 0 && hints->max_height > 0) {
    g_heldW = hints->max_width, g_heldH = hints->max_height;
    hints->flags &= ~(PMinSize | PMaxSize);
    XSetWMNormalHints(x.display, x.window, hints);
    XFlush(x.display);
    g_liftedOf = window;
  }
  XFree(hints);
}

#else

void AskClientSize(SDL_Window* window, int width, int height) {
  if (window) SDL_SetWindowSize(window, width, height);
}

std::vector<RECT> MonitorRects(SDL_Window*) {
  if (std::vector<RECT> given = TestMonitors(); !given.empty()) return given;
  return SdlDisplays();
}

void SetWindowTitle(SDL_Window* window, const char* utf8) {
  if (window) SDL_SetWindowTitle(window, utf8 ? utf8 : "");
}

bool MeasureFrame(SDL_Window*, int*, int*, int*, int*) { return false; }

bool ShownFullScreenByDesktop(SDL_Window*) { return false; }

void FollowDesktopFullScreen(SDL_Window*) {}

#endif

}  // namespace os::internal
