// The close a window manager sends a window when its user closes it (the
// title bar's close box, Alt+F4, a taskbar's "close"): the client message
// WM_PROTOCOLS with WM_DELETE_WINDOW. Xlib's names are macros: include this
// last.
#pragma once
#include <sys/types.h>

#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace q4test {

// Asks the top-level window of the process `pid` on `display` (found by the
// process number its program sets on it, _NET_WM_PID) to close, as a window
// manager does. False when no such window is there.
inline bool SendWindowClose(const std::string& display, pid_t pid) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
        found = children[i];
      if (data) XFree(data);
    }
    if (children) XFree(children);
  }
  if (found) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = found;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, found, False, NoEventMask, &e);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return found != 0;
}

}  // namespace q4test
