// Input for the dialog tests: keys and text injected as a person's, in order.
#pragma once
#include "platform/clock.h"
#include "platform/messages.h"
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

}  // namespace q4test
