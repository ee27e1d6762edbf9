#include "platform/internal/display_server.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ending.h"
#include "platform/internal/display_watch.h"
#include "platform/internal/out_of_memory_watch.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace os {
namespace {

std::atomic<bool> g_lost{false};
std::atomic<void (*)(const char*)> g_lostHandler{nullptr};
std::atomic<void (*)()> g_lostEndOverdue{nullptr};
// How long the ordered end after a lost display may take (it takes well
// under a second) before the program ends without it.
constexpr int kLostEndWaitMs = 4000;

// Why the program ends, in the log's own words.
constexpr const char kServerGone[] = "画面との接続が切れました";
constexpr const char kWindowGone[] = "ウインドウが外部から破棄されました";

// After the loss, a fault: the display library read a reply it does not
// check on the broken connection (SDL takes the keyboard's modifier map, which
// comes back null, as it handles a focus event the server sent as it went).
// The loss was told and logged already: the program ends as a lost display
// ends it, with status 1, where the fault would end it by a signal.
void EndOnFaultAfterLoss(int) { ::_exit(1); }

void Lose(const char* why) {
  if (g_lost.exchange(true)) return;
  if (auto handler = g_lostHandler.load()) handler(why);
  BeginEnding();
  if (HWND main = GetMainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
  // The loss may have been heard inside one of the library's waits for the
  // server's answer (a window shown or hidden waits for the server to say so),
  // which then turns round for ever, or the library may fault on the broken
  // connection: the program that asked for it is given a bounded end.
  if (auto overdue = g_lostEndOverdue.load()) {
    struct sigaction fault {};
    fault.sa_handler = &EndOnFaultAfterLoss;
    sigemptyset(&fault.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS}) ::sigaction(signal, &fault, nullptr);
    try {
      std::thread([overdue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLostEndWaitMs));
        overdue();
      }).detach();
    } catch (...) {
      // No thread to watch the end: it is left to come by itself.
    }
  }
}

#if defined(SDL_VIDEO_DRIVER_X11)

std::atomic<Display*> g_display{nullptr};
std::atomic<unsigned long> g_mainWindowId{0};
// Other threads wake the window thread's wait through this counter (an
// eventfd), never through the server.
std::atomic<int> g_wakeFd{-1};

// A connection broke, on whichever thread last used it. The library's own
// first handler would print and exit() from that thread, destroying the
// program's objects under its other threads. On the window's connection this
// one does nothing, and the one called after it notes the loss and returns,
// which leaves the connection closed, every later call on it returning at
// once. Another connection (one a library opened for itself) has the
// library's own handler after this one, which exits: the loss is noted first,
// so that the log tells why the program ends.
int OnServerBroken(Display* display) {
  if (display != g_display.load()) Lose(kServerGone);
  return 0;
}
// SDL's own waits for a window to be shown or hidden read the connection
// until the server's word that it mapped or unmapped the window comes, and on
// a connection that broke under them they turn round for ever: the program
// would end without its ordered end (a lost display during a first box or
// dialog, which shows the main window). When the library hears of the loss
// (once: the broken connection then fails every call at once), that word is
// put in its queue for the main window, at its end, where such a wait looks
// for what came after what it has seen: a wait under way, or one that comes
// after, ends, and the program goes on to its ordered end.
void EndLibraryWaits(Display* display) {
  static std::atomic<bool> done{false};
  if (const unsigned long main = g_mainWindowId.load(); main && !done.exchange(true))
    internal::QueueWindowShownAndHidden(display, main);
}

void OnServerGone(Display* display, void*) {
  Lose(kServerGone);
  EndLibraryWaits(display);
}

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

// Why the video could not be started, for the failed start's words.
std::mutex g_videoFailureMutex;
std::string g_videoFailure;

void SetVideoFailure(std::string why) {
  std::lock_guard<std::mutex> lock(g_videoFailureMutex);
  g_videoFailure = std::move(why);
}

// The drivers that show a window to a person, in the order SDL itself
// prefers them. SDL would go on to its invisible offscreen driver when none
// of them opens: a program that nobody can see.
constexpr const char kSeenDrivers[] = "x11,wayland";

bool SeenDriver(const char* name) {
  return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

// The X display's answer to the start of a connection is waited for while
// it keeps coming: the wait ends when the server sent nothing for this long
// (a forwarded display whose link stalled, a server that never answers). A
// working server on a loaded machine, or one that has just started, may
// take seconds before its first byte: it is not taken for a silent one. The
// same bound holds for the display library's own connection after it
// (display_watch.h).
constexpr int kDisplaySilenceMs = 15000;
// How often that wait looks whether the program was asked to end.
constexpr int kAnswerLookMs = 20;

// The bound, or the one a test gives in QUORVEL4_DISPLAY_SILENCE_MS
// (milliseconds), so that it need not wait 15 seconds.
int DisplaySilenceMs() {
  static const int ms = [] {
    const char* given = std::getenv("QUORVEL4_DISPLAY_SILENCE_MS");
    const long n = given ? std::strtol(given, nullptr, 10) : 0;
    return n > 0 && n <= 600000 ? int(n) : kDisplaySilenceMs;
  }();
  return ms;
}

// The bound in words: "15 seconds", "2.5 seconds".
std::string SilenceText() {
  const int ms = DisplaySilenceMs();
  char text[32];
  if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%d seconds", ms / 1000);
  else std::snprintf(text, sizeof text, "%.1f seconds", ms / 1000.0);
  return text;
}

// What the display's connect came to.
enum class Answer { kAnswered, kNoServer, kSilent, kHungUp, kClosed };

// A place the display library connects to for a DISPLAY name.
struct Place {
  enum Kind { kAbstract, kFile, kTcp } kind;
  std::string host;  // kTcp: the host, the port being 6000 + the number
  int family = AF_UNSPEC;  // kTcp: the address family the protocol names
};

// A DISPLAY name ("[protocol/][host]:number[.screen]") as the display
// library reads it: the display's number, and the places it connects to, in
// the order it tries them. No place: a name the library reads its own way
// (and then says itself what is wrong with it).
struct DisplayName {
  long number = -1;
  std::vector<Place> places;
};

DisplayName ReadDisplayName(const std::string& name) {
  DisplayName read;
  std::string rest = name, protocol;
  if (const size_t slash = rest.find('/'); slash != std::string::npos && slash < rest.rfind(':')) {
    protocol = rest.substr(0, slash);
    rest = rest.substr(slash + 1);
    if (protocol != "tcp" && protocol != "inet" && protocol != "inet6" && protocol != "unix" && protocol != "local")
      return read;
  }
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon + 1 >= rest.size()) return read;
  std::string host = rest.substr(0, colon);
  const std::string after = rest.substr(colon + 1);
  char* end = nullptr;
  const long number = std::strtol(after.c_str(), &end, 10);
  if (end == after.c_str() || (*end && *end != '.') || number < 0 || number > 59535) return read;
  if (!host.empty() && host.back() == ':') return read;  // DECnet: the library's own
  const bool local = protocol == "unix" || protocol == "local";
  if (local && !host.empty() && host != "unix") return read;
  read.number = number;
  if (!local && !host.empty() && host != "unix") {
    read.places.push_back({Place::kTcp, host});
  } else if (!local && host.empty() && !protocol.empty()) {
    read.places.push_back({Place::kTcp, "localhost"});  // "tcp/:n" is this machine's TCP port
  } else {
    // The local server's socket: its abstract name first, then the file;
    // with neither protocol nor host, then this machine's TCP port, as the
    // library goes on to it by itself.
    read.places.push_back({Place::kAbstract, ""});
    read.places.push_back({Place::kFile, ""});
    if (protocol.empty() && host.empty()) read.places.push_back({Place::kTcp, "localhost"});
  }
  for (Place& p : read.places)
    if (p.kind == Place::kTcp) p.family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
  return read;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before the server has been silent for the bound.
long long LeftMs(Clock::time_point heard) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             heard + std::chrono::milliseconds(DisplaySilenceMs()) - Clock::now())
      .count();
}

// Connects the non-blocking socket `fd` to `address` as the library's
// blocking connect does (it waits while a local server's queue of
// connections is full, or while the remote end does not answer), but only
// while the server has not been silent for the bound since `heard`, and not
// after a close signal. kNoServer, with errno set, when the connect failed.
Answer ConnectTo(int fd, const sockaddr* address, socklen_t length, Clock::time_point heard) {
  bool begun = false;
  for (;;) {
    if (CloseSignalled()) return Answer::kClosed;
    const long long left = LeftMs(heard);
    if (left <= 0) return Answer::kSilent;
    if (!begun) {
      if (::connect(fd, address, length) == 0) return Answer::kAnswered;
      if (errno == EINPROGRESS) {
        begun = true;
      } else if (errno == EAGAIN || errno == EINTR) {
        // A local server's queue of connections is full: tried again.
        ::poll(nullptr, 0, int(std::min<long long>(left, kAnswerLookMs)));
        continue;
      } else {
        return Answer::kNoServer;
      }
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, int(std::min<long long>(left, kAnswerLookMs))) <= 0) continue;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Answer::kNoServer;
    if (error == 0) return Answer::kAnswered;
    errno = error;
    return Answer::kNoServer;
  }
}

// How far the display's answer came: its bytes, and its whole length once
// its head told it.
struct AnswerRead {
  Answer answer = Answer::kSilent;
  size_t got = 0, whole = 0;
};

// The start of a connection on `fd`, connected: the whole set-up reply
// awaited while it keeps coming (the eight bytes of its head give the length
// of the rest), whatever it says (accepted, refused, or asking for
// authorisation: the library then connects with the user's authorisation).
AnswerRead AwaitAnswer(int fd, Clock::time_point heard) {
  AnswerRead read;
  // The connection's first request, no authorisation named: little-endian,
  // protocol 11.0.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t sent = 0;
  unsigned char head[8];
  for (;;) {
    if (CloseSignalled()) {
      read.answer = Answer::kClosed;
      break;
    }
    const long long left = LeftMs(heard);
    if (left <= 0) break;
    pollfd p{fd, short(sent < sizeof setup ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&p, 1, int(std::min<long long>(left, kAnswerLookMs)));
    if (ready <= 0) continue;
    if (sent < sizeof setup) {
      const ssize_t n = ::send(fd, setup + sent, sizeof setup - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // A connection taken and let go at once is the server's hang-up.
        read.answer = errno == EPIPE || errno == ECONNRESET ? Answer::kHungUp : Answer::kNoServer;
        break;
      }
      if (n > 0) {
        sent += size_t(n);
        heard = Clock::now();
      }
      continue;
    }
    unsigned char buffer[4096];
    const size_t want = read.got < sizeof head ? sizeof head - read.got : std::min(sizeof buffer, read.whole - read.got);
    const ssize_t n = ::recv(fd, read.got < sizeof head ? head + read.got : buffer, want, 0);
    if (n > 0) {
      // Each byte renews the bound: a slow link is waited for while it
      // keeps coming.
      heard = Clock::now();
      read.got += size_t(n);
      // The rest's length, in four-byte units, in the order the request
      // named.
      if (read.got == sizeof head) read.whole = sizeof head + 4 * size_t(head[6] | head[7] << 8);
      if (read.got == read.whole) {
        read.answer = Answer::kAnswered;
        break;
      }
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // The server took the connection and let it go before its answer was
      // whole (a forwarded port with nothing behind it): the library's
      // connect would meet the same, and try again.
      read.answer = Answer::kHungUp;
      break;
    }
  }
  return read;
}

// Whether the X server that DISPLAY names answers the start of a connection
// in full, asked where the library would connect, in its order: the first
// place that takes the connection is the one it would use. Only a server
// that answered in full is handed to the library, whose own connect waits
// for ever on one that stops, deaf to every close signal, and connects again
// when one hangs up. The wait ends once the server is silent for the bound,
// or at once on a close signal. A server that cannot be reached is the
// library's to tell.
AnswerRead AskDisplay(const DisplayName& display) {
  AnswerRead read;
  read.answer = Answer::kNoServer;
  const auto heard = Clock::now();  // the last sign of the server: the ask, then each byte
  const std::string file = "/tmp/.X11-unix/X" + std::to_string(display.number);
  // Tries one address; true when the ask ended there (an answer, silence, a
  // close), false to go on to the next place.
  auto tryAddress = [&](int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const Answer connected = ConnectTo(fd, address, length, heard);
    const int error = errno;
    if (connected == Answer::kAnswered) read = AwaitAnswer(fd, heard);
    else read.answer = connected;
    ::close(fd);
    errno = error;
    return read.answer != Answer::kNoServer;
  };
  for (const Place& place : display.places) {
    if (place.kind == Place::kTcp) {
      addrinfo hints{};
      hints.ai_family = place.family;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (::getaddrinfo(place.host.c_str(), std::to_string(6000 + display.number).c_str(), &hints, &found) != 0)
        continue;
      bool ended = false;
      for (addrinfo* a = found; a && !ended; a = a->ai_next) ended = tryAddress(a->ai_family, a->ai_addr, a->ai_addrlen);
      ::freeaddrinfo(found);
      if (ended) return read;
      continue;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = place.kind == Place::kAbstract;
    if (file.size() + 1 > sizeof address.sun_path) continue;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), file.data(), file.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + file.size() + (abstract ? 1 : 0));
    if (tryAddress(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length)) return read;
    // The library goes on from the abstract name only when nothing listens
    // there.
    if (abstract && errno != ENOENT && errno != ECONNREFUSED) break;
  }
  read.answer = Answer::kNoServer;
  return read;
}

// Why the X display's answer did not come, in the failed start's words.
std::string NoAnswerReason(const std::string& display, const AnswerRead& read) {
  const std::string seconds = SilenceText();
  if (read.answer == Answer::kHungUp)
    return "the display closed the connection before it answered (DISPLAY=" + display + ")" +
           (read.got ? ": after " + std::to_string(read.got) + " bytes of its answer" : "");
  std::string why = "the display does not answer (DISPLAY=" + display + "): ";
  if (read.got == 0) return why + "no answer in " + seconds;
  return why + "its answer stopped after " + std::to_string(read.got) + " of " +
         (read.whole ? std::to_string(read.whole) : std::string("at least 8")) + " bytes (nothing more in " + seconds +
         ")";
}

// Set once the X display did not answer: every later start of the video
// (a box's window) fails at once with the same reason.
std::atomic<bool> g_displaySilent{false};

}  // namespace

bool DisplayLost() { return g_lost.load(); }

void SetDisplayLostHandler(void (*handler)(const char* why)) { g_lostHandler.store(handler); }

void SetDisplayLostEndOverdueHandler(void (*handler)()) { g_lostEndOverdue.store(handler); }

std::string VideoFailure() {
  std::lock_guard<std::mutex> lock(g_videoFailureMutex);
  return g_videoFailure;
}

namespace internal {

bool StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The player turns signals into WM_CLOSE itself, and closing the last window
  // is the window procedure's business, not a quit of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Every window's picture goes through its own surface (shared memory on
  // X11), never a renderer: SDL decides that once, at the first surface any
  // window asks for (a box's own window may be the first), and a renderer
  // would load an OpenGL driver and make each window again in its place,
  // losing what was set on the first one (its legacy name).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A driver asked for by name (dummy, for the tests) is taken as it is.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool named = asked && *asked;
  if (!named) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, kSeenDrivers, SDL_HINT_OVERRIDE);
  if (g_displaySilent.load()) return false;
  // The X display is asked first, with a bound the library's connect lacks;
  // the library's own connection after it is watched with the same bound.
  const char* xDisplay = std::getenv("DISPLAY");
  if ((!named || std::strcmp(asked, "x11") == 0) && xDisplay && *xDisplay) {
    const DisplayName display = ReadDisplayName(xDisplay);
    const AnswerRead read = display.places.empty() ? AnswerRead{Answer::kAnswered} : AskDisplay(display);
    // Asked to end while it waited: a close, not a failure; no video is
    // started, and the program ends as it was asked.
    if (read.answer == Answer::kClosed) return false;
    bool x = true;
    if (read.answer == Answer::kSilent || read.answer == Answer::kHungUp) {
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      if (!named && wayland && *wayland) {
        // The desktop's own Wayland server may still show the window.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
        x = false;
      } else {
        g_displaySilent.store(true);
        SetVideoFailure(NoAnswerReason(xDisplay, read));
        return false;
      }
    }
    if (x && display.number >= 0)
      internal::BeginDisplayStart(display.number, DisplaySilenceMs(),
                                  ("the display does not answer (DISPLAY=" + std::string(xDisplay) +
                                   "): the display library's connection heard nothing in " + SilenceText())
                                      .c_str());
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  // A server that goes away while SDL connects, or before there is a window,
  // is a lost display too (SDL's set-up may put its own handler: set again).
  XSetIOErrorHandler(&OnServerBroken);
#endif
  bool started = false;
  {
    // The X library faults on some of its allocations that failed
    // (out_of_memory_watch.h).
    internal::OutOfMemoryWatch watch;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetIOErrorHandler(&OnServerBroken);
#endif
  if (started && (named || SeenDriver(SDL_GetCurrentVideoDriver()))) return true;
  internal::EndDisplayStart();
  // Asked to end while the library started (its connect broken by the
  // signal, or the display lost as it connected): what failed is the close's
  // doing or the loss's, and either says why the program ends.
  if (CloseSignalled()) {
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  std::string why;
  if (named) {
    why = std::string("the video driver ") + asked + " cannot be started: " + SDL_GetError();
  } else {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
      why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
      why = std::string("no display can be opened (DISPLAY=") + (x ? x : "") +
            ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + "): " + SDL_GetError();
  }
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SetVideoFailure(std::move(why));
  return false;
}

void NoteWindowFailure(const char* why) { SetVideoFailure(why ? why : ""); }

void WatchDisplayServer(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_mainWindowId.store(info.info.x11.window);
  if (g_display.load() == info.info.x11.display) return;
  if (g_wakeFd.load() < 0) g_wakeFd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  XSetIOErrorExitHandler(info.info.x11.display, &OnServerGone, nullptr);
  XSetIOErrorHandler(&OnServerBroken);
  XSetErrorHandler(&OnServerError);
  g_display.store(info.info.x11.display);
#else
  (void)window;
#endif
}

void PumpServerEvents() {
  if (g_lost.load()) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  // A server that went away is heard here, before SDL reads what it sent
  // last: SDL would handle those events with calls to a server that no
  // longer answers, and some of them it does not expect to fail.
  if (Display* display = g_display.load()) {
    pollfd fd{ConnectionNumber(display), POLLRDHUP, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      Lose(kServerGone);
      return;
    }
  }
#endif
  SDL_PumpEvents();
}

bool WaitForEvent(SDL_Event* e, int timeoutMs) {
  auto take = [e] { return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; };
  if (g_lost.load()) {
    // No server to wait on: the layer's own events only, a millisecond apart.
    if (timeoutMs > 0) SDL_Delay(1);
    return take();
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = g_display.load();
  const int wake = g_wakeFd.load();
  if (display && wake >= 0) {
    if (take()) return true;
    // What the library already read (another thread's call may have) is
    // not seen on the connection: only an empty queue waits. A wake-up
    // alone means an event of the layer's own, already queued; the server
    // is read when it sent something, or when the time ran out (or a signal
    // broke the wait).
    bool readServer = true;
    if (timeoutMs > 0 && XEventsQueued(display, QueuedAfterFlush) == 0 && !g_lost.load()) {
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeoutMs);
      if (fds[1].revents & POLLIN) {
        eventfd_t count;
        (void)::eventfd_read(wake, &count);
      }
      readServer = ready <= 0 || fds[0].revents != 0;
    }
    if (readServer) PumpServerEvents();
    return take();
  }
#endif
  return SDL_WaitEventTimeout(e, timeoutMs) != 0;
}

void WakeEventWait() {
#if defined(SDL_VIDEO_DRIVER_X11)
  const int wake = g_wakeFd.load();
  if (wake >= 0) (void)::eventfd_write(wake, 1);
#endif
}

}  // namespace internal
}  // namespace os
