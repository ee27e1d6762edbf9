#include "platform/internal/display_server.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <atomic>

#include "platform/ending.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace os {
namespace {

std::atomic<bool> g_lost{false};
std::atomic<void (*)(const char*)> g_lostHandler{nullptr};

// Why the program ends, in the log's own words.
constexpr const char kServerGone[] = "画面との接続が切れました";
constexpr const char kWindowGone[] = "ウインドウが外部から破棄されました";

void Lose(const char* why) {
  if (g_lost.exchange(true)) return;
  if (auto handler = g_lostHandler.load()) handler(why);
  BeginEnding();
  if (HWND main = GetMainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
}

#if defined(SDL_VIDEO_DRIVER_X11)

Display* g_display = nullptr;
std::atomic<unsigned long> g_mainWindowId{0};

// The connection broke, on whichever thread last used it (a wake-up of the
// window thread is sent through it from the game thread too). The library's
// own first handler would print and exit() from that thread, destroying the
// program's objects under its other threads: this one does nothing, and the
// one called after it notes the loss and returns, which leaves the
// connection closed, every later call on it returning at once.
int OnServerBroken(Display*) { return 0; }
void OnServerGone(Display*, void*) { Lose(kServerGone); }

// A request the server refused. The main window gone (destroyed by another
// client) ends the game; any other refusal concerns one request and is let
// pass, where the library's default would end the process.
int OnServerError(Display*, XErrorEvent* e) {
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid != 0 &&
      e->resourceid == g_mainWindowId.load())
    Lose(kWindowGone);
  return 0;
}

#endif

}  // namespace

bool DisplayLost() { return g_lost.load(); }

void SetDisplayLostHandler(void (*handler)(const char* why)) { g_lostHandler.store(handler); }

namespace internal {

void WatchDisplayServer(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_mainWindowId.store(info.info.x11.window);
  if (g_display == info.info.x11.display) return;
  g_display = info.info.x11.display;
  XSetIOErrorExitHandler(g_display, &OnServerGone, nullptr);
  XSetIOErrorHandler(&OnServerBroken);
  XSetErrorHandler(&OnServerError);
#else
  (void)window;
#endif
}

}  // namespace internal
}  // namespace os
