// Input for the dialog tests: keys and text injected as a person's, in order.
#pragma once
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace q4test {

// Text literals are compiled to CP932; the input method's text is UTF-8.
inline const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Waits (up to a second) until injected text is in the thread's queue, so
// that the keys injected next come after it.
inline void TakeInput() {
  os::MSG m;
  for (int i = 0; i < 1000; ++i) {
    if (os::PeekMessage(&m, nullptr, WM_CHAR, WM_CHAR, os::PM_NOREMOVE) ||
        os::PeekMessage(&m, nullptr, WM_IME_CHAR, WM_IME_CHAR, os::PM_NOREMOVE))
      return;
    os::Sleep(1);
  }
}

inline void Key(int vk) {
  os::InjectKey(vk, true);
  os::InjectKey(vk, false);
}

// Full screen covers the desktop. Headless the window keeps the size a test
// gives it; on a display it takes the desktop's, whatever the test asked. A
// full-screen case of `w` x `h` whose picture lies at `picture` (worked out
// by hand) becomes, on a display, the desktop with the picture as large as
// its 4:3 shape fits, in the middle.
inline void FullScreenOnThisDesktop(int* w, int* h, RECT* picture) {
  if (os::IsHeadless()) return;
  const RECT desk = os::GetDesktopRect();
  *w = desk.right - desk.left, *h = desk.bottom - desk.top;
  const bool widthDecides = int64_t(*w) * 3 <= int64_t(*h) * 4;
  const int pw = widthDecides ? *w : *h * 4 / 3, ph = widthDecides ? *w * 3 / 4 : *h;
  *picture = RECT{(*w - pw) / 2, (*h - ph) / 2, (*w - pw) / 2 + pw, (*h - ph) / 2 + ph};
}

}  // namespace q4test
