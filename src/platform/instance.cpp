/*
 * Makes the single-instance lock and the findable-window link from flock-held lock files and Unix
 * datagram sockets in the runtime folder. Our findable windows bind a socket named from class,
 * title and process id and are listed in g_local. FindWindow scans the folder, deletes sockets of
 * ended processes, and returns either our own window from g_local or a Window record marked
 * foreign, made once per path in g_foreign. WM_COPYDATA to a foreign record becomes one datagram
 * to its path. Process handles carry only a pid, checked with kill and /proc.
 */
#include "platform/instance.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/internal/window_internal.h"

namespace os {

namespace {

constexpr DWORD kForeignOwner = 0xFFFFFFFF;

std::mutex g_mutex;
// Entries are never erased here, so later FindWindow calls for a path return the same HWND.
std::map<std::string, std::unique_ptr<Window>> g_foreign;  // socket path -> window of another process
std::map<std::string, HWND> g_local;    // socket path -> our own findable window

// Also turns '/' into '_' so a name cannot add a folder to the path: the title "a/b" becomes
// "a_b".
std::string NamePart(const std::string& cp932) {
  std::string s = Cp932ToUtf8(cp932);
  for (char& c : s)
    if (c == '/') c = '_';
  return s;
}

// Class "Quorvel4_Editor", title "T", pid 42 give "<folder>/Quorvel4_Editor#T#42".
std::string SocketPath(const std::string& className, const std::string& title, int pid) {
  return RuntimeFolder() + "/" + NamePart(className) + "#" + NamePart(title) + "#" + std::to_string(pid);
}

// False when the path and its terminating NUL do not fit in sun_path; the zeroed address keeps the
// copy terminated.
bool FillAddress(sockaddr_un* addr, const std::string& path) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when a socket is bound at `path` by a living process.
bool IsListening(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(&addr, path)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A datagram connect succeeds only while a socket is bound at the path; a file left by a dead
  // process refuses it.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// ESRCH from kill(pid, 0) means no such process, while EPERM means it exists but belongs to
// someone else, so that case falls through to /proc.
bool ProcessEnded(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A killed child that its parent has not reaped yet has ended too.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The state letter follows the last ')', since the command name inside the parentheses may
  // itself hold ')'; Z is a zombie and X is dead.
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

}  // namespace

struct NamedMutex {
  int fd;
};

struct Process {
  int pid;
};

std::string RuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return dir;
  return "/tmp";
}

// The first holder takes the exclusive lock, writes its pid and then drops to a shared lock, so
// later copies can share it. The record is returned even when *alreadyExists is set and must be
// freed with CloseNamedMutex.
NamedMutex* CreateNamedMutex(const char* name, bool* alreadyExists) {
  *alreadyExists = false;
  std::string path = RuntimeFolder() + "/quorvel4-" + NamePart(name ? name : "") + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    char pid[32];
    int n = std::snprintf(pid, sizeof pid, "%d\n", int(::getpid()));
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid, size_t(n)) != n) {
      // the id is for people looking at the file; the lock is what counts
    }
    ::flock(fd, LOCK_SH);
  } else {
    *alreadyExists = true;
    // Hold it too, so that a third copy still finds it taken once the first
    // has gone. A holder converting its lock can make this fail for a moment.
    for (int i = 0; i < 100 && ::flock(fd, LOCK_SH | LOCK_NB) != 0; ++i) ::usleep(1000);
  }
  return new NamedMutex{fd};
}

void CloseNamedMutex(NamedMutex* mutex) {
  if (!mutex) return;
  ::flock(mutex->fd, LOCK_UN);
  ::close(mutex->fd);
  delete mutex;
}

HWND FindWindow(const char* className, const char* title) {
  if (!className) return nullptr;
  std::string wantClass = NamePart(className);
  std::string wantTitle = title ? NamePart(title) : "";
  std::string folder = RuntimeFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return nullptr;
  std::string found;
  int foundPid = 0;
  // readdir gives no set order, so among several matching live sockets whichever is read first
  // wins.
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    size_t h1 = name.find('#');
    size_t h2 = name.rfind('#');
    if (h1 == std::string::npos || h2 == h1) continue;
    // The class must equal everything before the first '#', and the title everything between the
    // first and last '#'.
    if (name.compare(0, h1, wantClass) != 0 || h1 != wantClass.size()) continue;
    if (title && name.substr(h1 + 1, h2 - h1 - 1) != wantTitle) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + h2 + 1, &end, 10);
    // The pid part must be digits to the end of the name and positive.
    if (!end || *end || pid <= 0) continue;
    std::string path = folder + "/" + name;
    // A socket that refuses connection while its process lives is skipped but left in place.
    if (!IsListening(path)) {
      if (ProcessEnded(int(pid))) ::unlink(path.c_str());  // left by a process that was killed
      continue;
    }
    found = path;
    foundPid = int(pid);
    break;
  }
  ::closedir(dir);
  if (found.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A socket of our own process is answered only from g_local; one not listed there yields null.
  if (foundPid == ::getpid()) {
    auto it = g_local.find(found);
    return it == g_local.end() ? nullptr : it->second;
  }
  std::unique_ptr<Window>& w = g_foreign[found];
  if (!w) {
    w = std::make_unique<Window>();
    w->owner = kForeignOwner;
    w->foreign = true;
    w->path = found;
    w->pid = foundPid;
    // Registering lets IsLiveWindow accept the record, as GetWindowProcessId requires.
    internal::RegisterWindow(w.get());
  }
  return w.get();
}

int GetWindowProcessId(HWND hwnd) {
  if (!internal::IsLiveWindow(hwnd)) return 0;
  return hwnd->foreign ? hwnd->pid : int(::getpid());
}

int GetCurrentProcessId() { return int(::getpid()); }

Process* OpenProcess(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return nullptr;
  return new Process{pid};
}

bool TerminateProcess(Process* process) { return process && ::kill(process->pid, SIGKILL) == 0; }

// A null process counts as ended. The unsigned subtraction stays correct across a wrap of
// timeGetTime, and ms 0 still checks once.
bool WaitForProcess(Process* process, DWORD ms) {
  if (!process) return true;
  DWORD start = timeGetTime();
  for (;;) {
    if (ProcessEnded(process->pid)) return true;
    if (timeGetTime() - start >= ms) return false;
    ::usleep(2000);
  }
}

void CloseProcess(Process* process) { delete process; }

int GetStartupShowCommand() {
  const char* env = std::getenv("QUORVEL4_SHOW");
  // atoi gives 0 for text that is not a number.
  if (!env || !*env) return SW_SHOWNORMAL;
  return std::atoi(env);
}

namespace internal {

// The header is written byte by byte, so it is little endian on any host; dwData keeps only its
// low 32 bits. dwData 1 and cbData 3 give 01 00 00 00 03 00 00 00 and then 3 bytes, 11 in all.
LRESULT SendToForeignWindow(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_COPYDATA || !lParam) return 0;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  std::string datagram(8 + cds->cbData, '\0');
  uint32_t head[2] = {uint32_t(cds->dwData), cds->cbData};
  for (int i = 0; i < 8; ++i) datagram[size_t(i)] = char((head[i / 4] >> (8 * (i % 4))) & 0xFF);
  if (cds->cbData && cds->lpData) std::memcpy(&datagram[8], cds->lpData, cds->cbData);
  sockaddr_un addr;
  if (!FillAddress(&addr, hwnd->path)) return 0;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Never wait on an editor that does not read: the datagram is dropped.
  ssize_t n = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                       sizeof addr);
  ::close(fd);
  // 1 only when the whole datagram was accepted.
  return n == ssize_t(datagram.size()) ? 1 : 0;
}

// The atexit handler is installed once, on the first call. The old path is unlinked first because
// bind fails on an existing file.
void MakeFindable(HWND hwnd) {
  // A program that ends without destroying its windows leaves no socket.
  static const bool cleanupInstalled = [] {
    std::atexit([] {
      std::lock_guard<std::mutex> lock(g_mutex);
      for (auto& local : g_local) ::unlink(local.first.c_str());
    });
    return true;
  }();
  (void)cleanupInstalled;
  std::string path = SocketPath(hwnd->className, hwnd->title, ::getpid());
  sockaddr_un addr;
  if (!FillAddress(&addr, path)) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  hwnd->findableSocket = fd;
  hwnd->findablePath = path;
  g_local[path] = hwnd;
}

void RenameFindable(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (hwnd->findableSocket < 0) return;
  std::string path = SocketPath(hwnd->className, hwnd->title, ::getpid());
  sockaddr_un addr;
  if (path == hwnd->findablePath || !FillAddress(&addr, path)) return;
  // Renaming the socket file keeps the same bound descriptor reachable under the new name.
  if (::rename(hwnd->findablePath.c_str(), path.c_str()) != 0) return;
  g_local.erase(hwnd->findablePath);
  hwnd->findablePath = path;
  g_local[path] = hwnd;
}

void EndFindable(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (hwnd->findableSocket < 0) return;
  ::close(hwnd->findableSocket);
  ::unlink(hwnd->findablePath.c_str());
  g_local.erase(hwnd->findablePath);
  // -1 marks the window as no longer findable, so repeated calls do nothing.
  hwnd->findableSocket = -1;
}

}  // namespace internal
}  // namespace os
