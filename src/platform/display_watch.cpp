#include "platform/internal/display_watch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ending.h"
#include "platform/window.h"

// The watch thread makes no allocation: it reads the system's small files
// into buffers of its own, so that it still works when memory has run out,
// and takes no lock that a thread it watches may hold.

namespace os {
namespace {

std::atomic<void (*)(const char*)> g_stalledHandler{nullptr};
std::atomic<void (*)(const char*)> g_overdueHandler{nullptr};

// Wakes the watch (an eventfd; -1 until the watch runs).
std::atomic<int> g_wakeFd{-1};
std::atomic<bool> g_watchStarted{false};

// The start under way, the display it connects to, its bound, and the
// reason told when the bound passes (written before g_starting is set).
std::atomic<bool> g_starting{false};
std::atomic<long> g_displayNumber{-1};
std::atomic<int> g_silenceMs{15000};
char g_stalledWhy[512];

// How often the watch looks while the start or the end is under way.
constexpr int kLookMs = 100;
// Once the end began: how long a wait on the display may hold it (the
// server answers a working program's requests in milliseconds), and how long
// any end may take (one in order takes well under a second; the close gives
// up on a thread after a fraction of one).
constexpr int kEndHeldMs = 2000;
constexpr int kEndBoundMs = 8000;

int64_t NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A small file of the system's, whole, as text; its length, or -1.
ssize_t ReadSmall(const char* path, char* buffer, size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + got, size - 1 - got);
    if (n <= 0 || (got += size_t(n)) >= size - 1) break;
  }
  ::close(fd);
  buffer[got] = '\0';
  return ssize_t(got);
}

// Whether `fd` is a connection to the X server of display `number`: its
// local socket (by file or abstract name) or its TCP port.
bool IsDisplayConnection(int fd, long number) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  if (peer.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) == 6000 + number;
  if (peer.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port) == 6000 + number;
  if (peer.ss_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) return false;
  const char* name = reinterpret_cast<const sockaddr_un*>(&peer)->sun_path;
  size_t size = length - offsetof(sockaddr_un, sun_path);
  if (name[0] == '\0') {
    ++name, --size;  // an abstract name: its length is the address's
  } else {
    size = ::strnlen(name, size);
  }
  char want[48];
  const int wanted = std::snprintf(want, sizeof want, "/.X11-unix/X%ld", number);
  return wanted > 0 && size >= size_t(wanted) && std::memcmp(name + size - size_t(wanted), want, size_t(wanted)) == 0;
}

// How often thread `tid` went to sleep so far; -1 when it cannot be read.
long long SleepCount(pid_t tid) {
  char path[64], text[4096];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(tid));
  if (ReadSmall(path, text, sizeof text) <= 0) return -1;
  const char* at = std::strstr(text, "\nvoluntary_ctxt_switches:");
  return at ? std::strtoll(at + std::strlen("\nvoluntary_ctxt_switches:"), nullptr, 10) : -1;
}

// Whether thread `tid` sleeps in a wait of the display library on display
// `number`: poll() on one connection to the server with no time limit (also
// as the system restarts it after a stop). `where` tells one such wait from
// the next (the address of its poll's descriptor), `sleeps` the thread's
// count of sleeps, unchanged while it is not woken.
bool InDisplayWait(pid_t tid, long number, unsigned long long* where, long long* sleeps) {
  const long long before = SleepCount(tid);
  char path[64], text[256];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(tid));
  if (before < 0 || ReadSmall(path, text, sizeof text) <= 0) return false;
  char* p = text;
  const long call = std::strtol(p, &p, 10);
  unsigned long long args[3];
  for (unsigned long long& a : args) a = std::strtoull(p, &p, 16);
  bool unbounded = false;
#if defined(SYS_poll)
  if (call == SYS_poll) unbounded = int(args[2]) == -1;
#endif
#if defined(SYS_restart_syscall)
  if (call == SYS_restart_syscall) unbounded = int(args[2]) == -1;
#endif
#if defined(SYS_ppoll)
  if (call == SYS_ppoll) unbounded = args[2] == 0;  // no time limit given
#endif
  if (!unbounded || args[1] != 1) return false;
  pollfd watched{};
  iovec local{&watched, sizeof watched};
  iovec remote{reinterpret_cast<void*>(uintptr_t(args[0])), sizeof watched};
  if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != ssize_t(sizeof watched)) return false;
  if (!IsDisplayConnection(watched.fd, number)) return false;
  // Woken while it was looked at: not the same sleep.
  if (SleepCount(tid) != before) return false;
  *where = args[0];
  *sleeps = before;
  return true;
}

// The waits seen at the last look (watch thread only).
struct Held {
  pid_t tid;
  unsigned long long where;
  long long sleeps;
  int64_t since;
};
constexpr int kMostHeld = 64;
Held g_held[kMostHeld];
int g_heldCount = 0;

// How long the longest wait of the display library on the display has held
// without a byte or another wake-up, as far as the looks tell; 0 for none.
int64_t LongestHeldWait(long number, int64_t now) {
  Held seen[kMostHeld];
  int seenCount = 0;
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  const pid_t self = pid_t(::syscall(SYS_gettid));
  alignas(8) char entries[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct Entry {
        uint64_t inode;
        int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
      };
      const auto* e = reinterpret_cast<const Entry*>(entries + at);
      at += e->length;
      char* end = nullptr;
      const long tid = std::strtol(e->name, &end, 10);
      if (tid <= 0 || *end || tid == self || seenCount == kMostHeld) continue;
      unsigned long long where = 0;
      long long sleeps = 0;
      if (!InDisplayWait(pid_t(tid), number, &where, &sleeps)) continue;
      // The same sleep as at the last look holds since it was first seen.
      Held wait{pid_t(tid), where, sleeps, now};
      for (int i = 0; i < g_heldCount; ++i)
        if (g_held[i].tid == wait.tid && g_held[i].where == where && g_held[i].sleeps == sleeps)
          wait.since = g_held[i].since;
      seen[seenCount++] = wait;
    }
  }
  ::close(dir);
  int64_t longest = 0;
  for (int i = 0; i < seenCount; ++i) {
    g_held[i] = seen[i];
    if (now - seen[i].since > longest) longest = now - seen[i].since;
  }
  g_heldCount = seenCount;
  return longest;
}

void* Watch(void*) {
  int64_t endSince = -1;
  bool stalledTold = false, overdueTold = false;
  for (;;) {
    const bool looking = g_starting.load() || Ending();
    pollfd wake{g_wakeFd.load(), POLLIN, 0};
    if (::poll(&wake, 1, looking ? kLookMs : -1) > 0 && (wake.revents & POLLIN)) {
      eventfd_t count;
      (void)::eventfd_read(wake.fd, &count);
    }
    const int64_t now = NowMs();
    const bool starting = g_starting.load(), ending = Ending();
    if (!ending) endSince = -1, overdueTold = false;
    else if (endSince < 0) endSince = now;
    if (!starting) stalledTold = false;
    if (!starting && !ending) {
      g_heldCount = 0;
      continue;
    }
    const long number = g_displayNumber.load();
    const int64_t held = number >= 0 ? LongestHeldWait(number, now) : 0;
    if (starting && !ending && !stalledTold && held >= g_silenceMs.load()) {
      stalledTold = true;
      if (auto handler = g_stalledHandler.load()) handler(g_stalledWhy);
    }
    if (ending && !overdueTold) {
      const char* why = nullptr;
      if (held >= kEndHeldMs && now - endSince >= kEndHeldMs / 2) why = "the display does not answer";
      else if (now - endSince >= kEndBoundMs) why = "the end did not come";
      if (why) {
        overdueTold = true;
        if (auto handler = g_overdueHandler.load()) handler(why);
      }
    }
  }
  return nullptr;
}

// The watch runs from the first handler set on: a thread of its own, with a
// small stack, never ended.
void StartWatch() {
  if (g_watchStarted.exchange(true)) return;
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return;
  g_wakeFd.store(fd);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  ::pthread_attr_setstacksize(&attributes, size_t(256) << 10);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // No thread to watch with (no room for one): the waits stay unbounded, as
  // before, and the program runs on.
  (void)::pthread_create(&thread, &attributes, &Watch, nullptr);
  ::pthread_attr_destroy(&attributes);
}

}  // namespace

void SetDisplayStalledHandler(void (*handler)(const char* why)) {
  g_stalledHandler.store(handler);
  if (handler) StartWatch();
}

void SetEndOverdueHandler(void (*handler)(const char* why)) {
  g_overdueHandler.store(handler);
  if (handler) StartWatch();
}

namespace internal {

void BeginDisplayStart(long number, int silenceMs, const char* why) {
  // Once: the reason is not written again while the watch may read it.
  static std::atomic<bool> begun{false};
  if (begun.exchange(true)) return;
  std::snprintf(g_stalledWhy, sizeof g_stalledWhy, "%s", why ? why : "");
  g_displayNumber.store(number);
  g_silenceMs.store(silenceMs);
  g_starting.store(true);
  WakeEndWatch();
}

void EndDisplayStart() { g_starting.store(false); }

void WakeEndWatch() {
  const int fd = g_wakeFd.load();
  if (fd >= 0) (void)::eventfd_write(fd, 1);
}

}  // namespace internal
}  // namespace os
