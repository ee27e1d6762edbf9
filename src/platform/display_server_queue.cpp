// The X library's own event queue, reached through its internal header, which
// is kept out of the layer's other files: its names (BOOL, min, max) would
// clash with theirs.
#include <SDL_config.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlibint.h>

#include <initializer_list>

namespace os::internal {

// Queued as the server's own events are: at the end of the queue, after what
// a wait of the library's (XIfEvent) has looked at already, where that wait
// looks for what came since. The server's sequence number of the last
// request it answered goes with them, as with a real event.
void QueueWindowShownAndHidden(struct _XDisplay* display, unsigned long window) {
  for (const int type : {MapNotify, UnmapNotify}) {
    xEvent word{};
    word.u.u.type = BYTE(type);
    word.u.u.sequenceNumber = CARD16(XLastKnownRequestProcessed(display));
    if (type == MapNotify) {
      word.u.mapNotify.event = word.u.mapNotify.window = CARD32(window);
    } else {
      word.u.unmapNotify.event = word.u.unmapNotify.window = CARD32(window);
    }
    LockDisplay(display);
    _XEnq(display, &word);
    UnlockDisplay(display);
  }
}

}  // namespace os::internal

#endif
