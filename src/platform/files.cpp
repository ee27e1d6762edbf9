#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/beneath.h"
#include "platform/ending.h"
#include "platform/file_list.h"
#include "platform/internal/whole_file.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace os {

static_assert(kMaxPathBytes == PATH_MAX && kMaxNameBytes == NAME_MAX, "the system's limits of names and paths");

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string StripT(const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m += *p;
  return m;
}

// Host path of a full or relative path, to CP932 in the system's form.
std::string ToSystemForm(const std::string& host) {
  std::string s = Utf8ToCp932(host);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = (unsigned char)s[i];
    if (IsSjisLead(c) && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
    } else {
      out += (c == '/') ? '\\' : (char)c;
    }
  }
  return out;
}

// The words for why a call failed: a way out of the game folder (the
// kernel's EXDEV) as such, else the system's.
std::string ReasonText(int error) {
  if (error == EXDEV) return kOutsideTheGameFolder;
  errno = error;
  return LastErrorText();
}

}  // namespace

std::string HostPath(std::string_view path) { return PathBeneath::LookUp(path).Host(); }

std::string ShownPath(std::string_view path) {
  std::string full;
  if (!GetFullPathName(path, full)) full = std::string(path);
  return Utf8ToCp932(HostPath(full));
}

std::string LastErrorText() {
  const int error = errno;
  char buf[256] = "";
  // The GNU form answers its text, the POSIX one fills the buffer.
  struct Text {
    static const char* Of(const char* text, const char*) { return text; }
    static const char* Of(int result, const char* buf) { return result == 0 ? buf : "unknown error"; }
  };
  return Text::Of(::strerror_r(error, buf, sizeof buf), buf);
}

namespace {

// Tests of the running program (QUORVEL4_TRACE=1) learn from the error output
// which files a run read or looked for: "[file] read|absent|look <path>".
void NoteFileUse(const char* what, const std::string& host) {
  const char* trace = std::getenv("QUORVEL4_TRACE");
  if (trace && *trace == '1') std::fprintf(stderr, "[file] %s %s\n", what, host.c_str());
}

// A test's slow disk: QUORVEL4_SLOW_READ=<ms>[:<part>] gives the files whose
// path on disk holds <part> (every file without it) 1 KiB at a time, each
// piece after <ms> milliseconds, as a slow disk or a network folder would;
// the first start's copy of default\ reads its files so too.
struct SlowDisk {
  int ms = 0;
  std::string part;
};
const SlowDisk& SlowReads() {
  static const SlowDisk slow = [] {
    SlowDisk s;
    if (const char* v = std::getenv("QUORVEL4_SLOW_READ")) {
      s.ms = std::max(0, std::atoi(v));
      if (const char* colon = std::strchr(v, ':')) s.part = colon + 1;
    }
    return s;
  }();
  return slow;
}

// Why a file of this status is no file of a kind whose files hold at most
// `maxBytes`: a folder, a device or a pipe, or larger. Empty when it is one.
std::string KindRefusal(const struct stat& st, uint64_t maxBytes) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (uint64_t(st.st_size) > maxBytes)
    return std::to_string(uint64_t(st.st_size)) + " bytes, at most " + std::to_string(maxBytes);
  return "";
}

// Opens a file to read it: only a regular file. A device, a pipe or a folder
// in a file's place is refused at once (a pipe would block the open itself,
// a device such as /dev/zero never ends). -1 when absent or refused, the
// reason in *why; errno EXDEV for a way out of the game folder.
int OpenRegular(const PathBeneath& place, std::string* why) {
  const std::string host = place.Host();
  const int fd = place.Open(O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    NoteFileUse("absent", host);
    if (why) *why = error == EXDEV ? ReasonText(error) : "cannot be opened";
    errno = error;
    return -1;
  }
  NoteFileUse("read", host);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = known ? KindRefusal(st, UINT64_MAX) : "cannot be read";
    NoteFileUse("refused", host);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FILE* OpenFile(std::string_view path, const char* mode) {
  const std::string m = StripT(mode);
  const PathBeneath place = PathBeneath::LookUp(path);
  const bool update = m.find('+') != std::string::npos;
  int fd = -1;
  if (m[0] == 'r' && !update) {
    fd = OpenRegular(place, nullptr);
  } else {
    // As fopen opens for its mode, on the one place looked up.
    int flags = update ? O_RDWR : m[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (m[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (m[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (m.find('x') != std::string::npos) flags |= O_EXCL;
    fd = place.Open(flags, 0666);
  }
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, m.c_str());
  if (!f) ::close(fd);
  return f;
}

namespace {

// What stands at a name, judged without following a link, for a log line.
const char* EntryKind(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "a file with another name elsewhere";
  if (S_ISREG(st.st_mode)) return "a file";
  return "not a regular file";
}

// A file the program may write its lines into: a regular file of one name.
bool IsPlainFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Opens a plain file `name` in the folder `folder` (AT_FDCWD: a path) to
// write, never through a link and never waiting on a pipe; -1 with errno
// set, or ELOOP for anything else that stands there. It takes no memory (the
// failure line of a run out of memory is written through it).
int OpenPlainToWrite(int folder, const char* name, int flags) {
  const int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsPlainFile(st)) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FILE* OpenLineFile(std::string_view path, LineFileOpen how, LineFileReport* report) {
  LineFileReport local;
  LineFileReport& r = report ? *report : local;
  r = LineFileReport{};
  // Looked at, moved aside and opened in the one folder the lookup took.
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd folder(place.OpenFolder());
  const std::string& name = place.Last();
  if (!folder.ok() || name.empty()) {
    r.why = ReasonText(folder.ok() ? EISDIR : errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !IsPlainFile(st)) {
    const std::string what = EntryKind(st);
    if (how == LineFileOpen::kAppendExisting) {
      r.why = what + ", not a plain file";
      return nullptr;
    }
    // Renamed, not removed: what the game folder brought is kept as it was.
    std::string backup, backupName;
    bool free = false;
    for (int n = 1; n <= 9 && !free; ++n) {
      const std::string suffix = n == 1 ? ".bak" : ".bak" + std::to_string(n);
      backup = std::string(path) + suffix;
      backupName = name + suffix;
      struct stat there {};
      free = ::fstatat(folder.get(), backupName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }
    if (!free) {
      r.why = what + " stands in its place, and every name to move it aside to is taken";
      return nullptr;
    }
    if (::renameat(folder.get(), name.c_str(), folder.get(), backupName.c_str()) != 0) {
      r.why = what + " stands in its place and cannot be moved aside: " + LastErrorText();
      return nullptr;
    }
    r.movedTo = backup;
    r.movedWhat = what;
  }
  int flags = 0;
  switch (how) {
    case LineFileOpen::kEmpty: flags = O_CREAT; break;
    case LineFileOpen::kAppend: flags = O_CREAT | O_APPEND; break;
    case LineFileOpen::kAppendExisting: flags = O_APPEND; break;
  }
  const int fd = OpenPlainToWrite(folder.get(), name.c_str(), flags);
  if (fd < 0) {
    r.why = errno == ELOOP ? "not a plain file" : LastErrorText();
    return nullptr;
  }
  // Emptied only once it is known to be the plain file itself.
  if (how == LineFileOpen::kEmpty && ::ftruncate(fd, 0) != 0) {
    r.why = LastErrorText();
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, how == LineFileOpen::kEmpty ? "wb" : "ab");
  if (!f) {
    r.why = LastErrorText();
    ::close(fd);
  }
  return f;
}

DWORD GetFileAttributes(std::string_view path) {
  const PathBeneath place = PathBeneath::LookUp(path);
  NoteFileUse("look", place.Host());
  const Fd there(place.Open(O_PATH));
  struct stat st {};
  if (!there.ok() || ::fstat(there.get(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

bool FileExists(std::string_view path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool DirectoryExists(std::string_view path) {
  DWORD a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectory(std::string_view path) {
  // Made in the folder the lookup took, by its handle.
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd folder(place.OpenFolder());
  if (folder.ok() && !place.Last().empty() && ::mkdirat(folder.get(), place.Last().c_str(), 0777) == 0) return true;
  return Fd(place.Open(O_PATH | O_DIRECTORY)).ok();
}

bool DeleteFile(std::string_view path) {
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd folder(place.OpenFolder());
  return folder.ok() && ::unlinkat(folder.get(), place.Last().c_str(), 0) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  const PathBeneath source = PathBeneath::LookUp(from), target = PathBeneath::LookUp(to);
  const Fd sourceFolder(source.OpenFolder()), targetFolder(target.OpenFolder());
  return sourceFolder.ok() && targetFolder.ok() &&
         ::renameat(sourceFolder.get(), source.Last().c_str(), targetFolder.get(), target.Last().c_str()) == 0;
}

bool ReadWholeFile(std::string_view path, std::string& out, uint64_t maxBytes, std::string* why) {
  out.clear();
  if (why) why->clear();
  const PathBeneath place = PathBeneath::LookUp(path);
  const std::string host = place.Host();
  const int fd = OpenRegular(place, why);
  if (fd < 0) return false;
  return ReadWholeOpenFile(fd, host, out, maxBytes, why);
}

bool ReadWholeOpenFile(int fd, const std::string& host, std::string& out, uint64_t maxBytes, std::string* why) {
  out.clear();
  if (why) why->clear();
  auto fail = [&](const std::string& reason) {
    ::close(fd);
    out.clear();
    out.shrink_to_fit();
    if (why) *why = reason;
    NoteFileUse("refused", host);
    return false;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot be read");
  // Larger than a file of its kind can be: not read at all.
  if (std::string refusal = KindRefusal(st, maxBytes); !refusal.empty()) return fail(refusal);
  out.reserve(size_t(st.st_size));
  // In pieces, so that the end of the program is noticed between them.
  const SlowDisk& slow = SlowReads();
  const int slowMs = slow.ms > 0 && host.find(slow.part) != std::string::npos ? slow.ms : 0;
  const size_t pieceSize = slowMs ? 1024 : 256 * 1024;
  std::vector<char> piece(pieceSize);
  // A file of one piece is always read whole: the end of the program still
  // writes the player's small files, and reads what it writes over.
  const bool stoppable = uint64_t(st.st_size) > pieceSize;
  for (;;) {
    if (stoppable && Ending()) return fail("reading stopped: the program ends");
    if (slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    const ssize_t n = ::read(fd, piece.data(), pieceSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot be read");
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > maxBytes) return fail("grew past " + std::to_string(maxBytes) + " bytes while read");
    out.append(piece.data(), size_t(n));
  }
  ::close(fd);
  return true;
}

bool PrepareAppendTarget(std::string_view path, AppendTarget& target) {
  target.ready = false;
  const std::string host = HostPath(path);
  if (host.size() >= sizeof target.host) return false;
  std::memcpy(target.host, host.c_str(), host.size() + 1);
  target.ready = true;
  return true;
}

bool AppendToTarget(const AppendTarget& target, const char* data, size_t size) {
  if (!target.ready) return false;
  const int fd = OpenPlainToWrite(AT_FDCWD, target.host, O_APPEND);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    data += w;
    size -= size_t(w);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::string RefusalOf(std::string_view path, uint64_t maxBytes) {
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd there(place.Open(O_PATH));
  struct stat st {};
  if (!there.ok() || ::fstat(there.get(), &st) != 0) {
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? "" : error == EXDEV ? ReasonText(error) : "cannot be opened";
  }
  std::string why = KindRefusal(st, maxBytes);
  if (why.empty() && !Fd(place.Open(O_RDONLY | O_NONBLOCK)).ok()) why = "cannot be opened";
  return why;
}

std::string TemporaryName(std::string_view name, long pid) {
  return std::string(name) + ".tmp" + std::to_string(pid);
}

bool IsTemporaryName(std::string_view name) {
  const size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || at + 4 == name.size()) return false;
  for (size_t i = at + 4; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

int RemoveStaleTemporaries(std::string_view folder) {
  // Listed and removed in the one folder the lookup took, by its handle.
  const Fd dir(PathBeneath::LookUp(folder).Open(O_PATH | O_DIRECTORY));
  if (!dir.ok()) return 0;
  std::vector<std::string> stale;
  for (const std::string& name : NamesIn(dir.get())) {
    if (!IsTemporaryName(name)) continue;
    const std::string digits = name.substr(name.rfind(".tmp") + 4);
    if (digits.size() > 9) {  // no process number is that long
      stale.push_back(name);
      continue;
    }
    // A process that is gone (or never was) writes nothing any more.
    const long pid = std::stol(digits);
    if (pid <= 0 || (pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
      stale.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(dir.get(), name.c_str(), 0) == 0)
      ++removed;
  }
  return removed;
}

bool GetFileSize(std::string_view path, uint64_t& size) {
  const Fd there(PathBeneath::LookUp(path).Open(O_PATH));
  struct stat st {};
  if (!there.ok() || ::fstat(there.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  size = uint64_t(st.st_size);
  return true;
}

namespace {

// Makes the file `name` new in `folder`, to write: never through a link
// planted at its name, never into a file that is there. What stands at the
// name (a temporary an earlier process of the same number left, a link) is
// taken away, the link itself and not what it points at, and the name made
// anew once. -1 with errno.
int CreateNew(int folder, const std::string& name) {
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(folder, name.c_str(), kCreate, 0666);
  if (fd < 0 && errno == EEXIST && ::unlinkat(folder, name.c_str(), 0) == 0)
    fd = ::openat(folder, name.c_str(), kCreate, 0666);
  return fd;
}

}  // namespace

bool CanWriteIn(std::string_view folder, std::string* why) {
  // A temporary's name, made on the handle of the folder the lookup took:
  // should the process end before it is removed, the next start removes it
  // as a stale temporary.
  const Fd dir(PathBeneath::LookUp(folder).Open(O_PATH | O_DIRECTORY));
  const std::string probe = TemporaryName("write_check", long(::getpid()));
  const int fd = dir.ok() ? CreateNew(dir.get(), probe) : -1;
  if (fd < 0) {
    if (why) *why = ReasonText(errno);
    return false;
  }
  ::close(fd);
  ::unlinkat(dir.get(), probe.c_str(), 0);
  if (why) why->clear();
  return true;
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size) {
  // The temporary is made and renamed over the file on the handle of the
  // folder the lookup took: a folder swapped for a link meanwhile changes
  // nothing of where the file goes.
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd folder(place.OpenFolder());
  if (!folder.ok()) return false;
  const std::string& name = place.Last();
  const std::string tmp = TemporaryName(name, long(::getpid()));
  const int fd = CreateNew(folder.get(), tmp);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= size_t(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::renameat(folder.get(), tmp.c_str(), folder.get(), name.c_str()) != 0) ok = false;
  if (!ok) {
    const int error = errno;  // why it failed, for the caller's words
    ::unlinkat(folder.get(), tmp.c_str(), 0);
    errno = error;
  }
  return ok;
}

bool GetCurrentDirectory(std::string& out) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return false;
  out = ToSystemForm(buf);
  return true;
}

bool LiesInWorkingFolder(std::string_view path, std::string* where) {
  return PathBeneath::LookUp(path).StaysInGameFolder(where);
}

bool MoveAside(std::string_view path, int most, std::string& backup, std::string* why) {
  // Renamed in the folder the lookup took, by its handle.
  const PathBeneath place = PathBeneath::LookUp(path);
  const Fd folder(place.OpenFolder());
  if (!folder.ok()) {
    if (why) *why = ReasonText(errno);
    return false;
  }
  const std::string& from = place.Last();
  for (int n = 1; n <= most; ++n) {
    const std::string suffix = n == 1 ? ".bak" : ".bak" + std::to_string(n);
    const std::string to = from + suffix;
    // Never over what stands at the name, a link that points at nothing too.
    int moved = ::renameat2(folder.get(), from.c_str(), folder.get(), to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system that cannot be asked so: the name is looked at first.
      struct stat st {};
      if (::fstatat(folder.get(), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
      else moved = ::renameat(folder.get(), from.c_str(), folder.get(), to.c_str());
    }
    if (moved == 0) {
      backup = std::string(path) + suffix;
      return true;
    }
    if (errno != EEXIST) {
      if (why) *why = ReasonText(errno);
      return false;
    }
  }
  if (why) *why = "every name to move it aside to is taken";
  return false;
}

bool PathIsRelative(std::string_view path) {
  if (path.empty()) return true;
  if (path[0] == '\\' || path[0] == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  return true;
}

bool GetFullPathName(std::string_view path, std::string& out) {
  std::string full;
  if (PathIsRelative(path)) {
    if (!GetCurrentDirectory(full)) return false;
    full += '\\';
  }
  full += path;
  bool absolute = false;
  std::vector<std::string> parts = SplitPath(full, absolute);
  std::vector<std::string> kept;
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  out.clear();
  for (auto& p : kept) out += '\\' + p;
  if (out.empty()) out = "\\";
  if (!path.empty() && (path.back() == '\\' || path.back() == '/') && out != "\\") out += '\\';
  return true;
}

bool PathRelativePathTo(std::string& out, std::string_view from, std::string_view to) {
  if (PathIsRelative(from) || PathIsRelative(to)) return false;
  auto drive = [](std::string_view p) { return p.size() >= 2 && p[1] == ':' ? Lower(p[0]) : 0; };
  if (drive(from) != drive(to)) return false;
  bool a1, a2;
  std::vector<std::string> f = SplitPath(from, a1), t = SplitPath(to, a2);
  size_t common = 0;
  while (common < f.size() && common + 1 < t.size() && EqualNoCase(f[common], t[common])) ++common;
  std::string r;
  for (size_t i = common; i < f.size(); ++i) r += "..\\";
  if (r.empty()) r = ".\\";
  for (size_t i = common; i < t.size(); ++i) {
    r += t[i];
    if (i + 1 < t.size()) r += '\\';
  }
  out = r;
  return true;
}

namespace {

bool IsUtf8(std::string_view s);

// The bytes of a CP932 character at s[i]: two for a lead byte and its trail
// byte; a lead byte that no trail byte follows (a name cut inside a
// character, just before its dot) is one character of its own.
size_t Cp932CharBytes(std::string_view s, size_t i) {
  return IsSjisLead((unsigned char)s[i]) && i + 1 < s.size() && IsSjisTrail((unsigned char)s[i + 1]) ? 2 : 1;
}

// The bytes of the character at s[i]: a UTF-8 sequence, or a CP932
// character of one or two bytes; at least one, never past the end.
size_t CharBytes(std::string_view s, size_t i, bool utf8) {
  const unsigned char c = (unsigned char)s[i];
  const size_t len = !utf8                ? Cp932CharBytes(s, i)
                     : c < 0x80           ? 1
                     : (c >> 5) == 6      ? 2
                     : (c >> 4) == 14     ? 3
                     : (c >> 3) == 30     ? 4
                                          : 1;
  return std::min(len, s.size() - i);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // "*.*" matches every name, with or without a dot, as on the system the
  // games were made on.
  if (pattern == "*.*") return true;
  // Both are walked a character at a time, each in its own encoding: UTF-8
  // where it is UTF-8 throughout, else CP932 (a name as an archive made on
  // Windows leaves it), whose lead bytes would read as the start of a longer
  // UTF-8 character and whose trail bytes may be Latin letters. '?' stands
  // for one character; a letter matches without regard to case, any other
  // character only itself.
  const bool patternUtf8 = IsUtf8(pattern), nameUtf8 = IsUtf8(name);
  auto same = [&](size_t p, size_t n) {
    const size_t lp = CharBytes(pattern, p, patternUtf8), ln = CharBytes(name, n, nameUtf8);
    if (lp != ln) return false;
    if (lp == 1) return Lower(pattern[p]) == Lower(name[n]);
    return pattern.substr(p, lp) == name.substr(n, ln);
  };
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharBytes(name, n, nameUtf8);
    } else if (p < pattern.size() && pattern[p] != '*' && same(p, n)) {
      p += CharBytes(pattern, p, patternUtf8);
      n += CharBytes(name, n, nameUtf8);
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      mark += CharBytes(name, mark, nameUtf8);
      n = mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// A path split into its folder ("" for none; with its separator) and its last
// component, at the last separator that is no trail byte.
std::pair<std::string, std::string> SplitLast(std::string_view path) {
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = (unsigned char)path[i];
    if (IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') cut = i;
  }
  if (cut == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

// Whether the bytes are UTF-8 throughout (overlong forms and surrogates too
// are not).
bool IsUtf8(std::string_view s) { return DecodeUtf8(s); }

}  // namespace

std::string DiskNameToCp932(std::string_view name) {
  // Not UTF-8, but CP932 throughout: the bytes are the name (a character
  // that CP932 lacks would come back from it as U+FFFD).
  if (!IsUtf8(name) && Cp932ToUtf8(name).find("\xEF\xBF\xBD") == std::string::npos) return std::string(name);
  return Utf8ToCp932(name);
}


std::vector<FoundFile> FindFilesOnDisk(std::string_view pattern, bool wantDirectories) {
  std::vector<FoundFile> out;
  std::set<std::string> seen;  // names on disk found in an earlier spelling
  const auto [dir, last] = SplitLast(pattern);
  const std::string pat = Cp932ToUtf8(last);
  for (const FolderSpelling& folder : FolderSpellings(dir)) {
    for (const std::string& name : folder.Names()) {
      // A name in CP932 bytes is matched against the pattern as given.
      if (IsTemporaryName(name) || !WildcardMatch(IsUtf8(name) ? pat : last, name)) continue;
      if (folder.HoldsFolder(name) != wantDirectories || !seen.insert(name).second) continue;
      const std::string& host = folder.host();
      out.push_back({DiskNameToCp932(name),
                     host.empty() ? name : host.back() == '/' ? host + name : host + "/" + name});
    }
  }
  return out;
}

std::vector<std::string> FindFiles(std::string_view pattern, bool wantDirectories) {
  std::vector<std::string> out;
  for (FoundFile& found : FindFilesOnDisk(pattern, wantDirectories)) out.push_back(std::move(found.name));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int LastNumberedName(std::string_view path) {
  const auto [folder, raw] = SplitLast(path);
  const std::string want = Cp932ToUtf8(raw);
  const std::vector<FolderSpelling> dirs = FolderSpellings(folder);
  int last = -1;
  for (const FolderSpelling& dir : dirs) {
    for (const std::string& entry : dir.Names()) {
      const std::string_view name = entry;
      if (name.size() < 4 || name[name.size() - 4] != '_') continue;
      int n = 0;
      for (size_t i = name.size() - 3; i < name.size() && n >= 0; ++i)
        n = name[i] >= '0' && name[i] <= '9' ? n * 10 + (name[i] - '0') : -1;
      // The name before the number, compared as a lookup compares names.
      const std::string_view head = name.substr(0, name.size() - 4);
      if (n > last && IsSpellingOf(head, want, raw)) last = n;
    }
  }
  // Tests of the running program learn of each name looked for, as if each
  // had been asked for in turn, from the highest number down.
  const std::string dir = dirs.empty() ? HostPath(folder) : dirs.front().host();
  for (int n = 999; n >= std::max(last, 0); --n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%03d", n);
    NoteFileUse("look", dir == "." ? want + digits : dir + (dir.back() == '/' ? "" : "/") + want + digits);
  }
  return last;
}

namespace {
// One side of a copy: a place below the folder the copy starts from or
// makes (the names below it on disk, '/' between them), and the same place in
// the system's form as the caller named it, for the reason of a failure.
// Each use takes the folders on the way as what they are, no link followed.
struct CopySide {
  const PathBeneath* top;
  std::string below;
  std::string shown;
  CopySide Below(const std::string& name) const {
    return {top, below.empty() ? name : below + "/" + name, shown + "\\" + Utf8ToCp932(name)};
  }
  // Its last name, and a handle of the folder it lies in.
  std::string Name() const { return below.empty() ? top->Last() : below.substr(below.rfind('/') + 1); }
  int OpenFolder() const {
    if (below.empty()) return top->OpenFolder();
    const size_t cut = below.rfind('/');
    return top->OpenBelowWithoutLinks(cut == std::string::npos ? "" : below.substr(0, cut), O_PATH | O_DIRECTORY);
  }
  // Its path on disk, for the trace and the test's slow disk.
  std::string Host() const { return below.empty() ? top->Host() : top->Host() + "/" + below; }
};

// A copy under way: the first failure, and one buffer for every file.
struct Copy {
  std::string why;
  CopyFault fault = CopyFault::kNone;
  std::vector<char> buffer = std::vector<char>(64 * 1024);

  bool Fail(const CopySide& where, const std::string& reason, CopyFault kind) {
    if (fault == CopyFault::kNone) {
      why = where.shown + " : " + reason;
      fault = kind;
    }
    return false;
  }
  // The system's reason for the call that just failed.
  bool FailSystem(const CopySide& where) {
    const int error = errno;
    return Fail(where, LastErrorText(), error == ENOSPC || error == EDQUOT ? CopyFault::kNoSpace : CopyFault::kOther);
  }
  // The program's end stops the copy: between files and between pieces.
  bool Stopped(const CopySide& where) {
    if (!Ending()) return false;
    Fail(where, "copying stopped: the program ends", CopyFault::kStopped);
    return true;
  }
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    size -= size_t(w);
  }
  return true;
}

// Copies one regular file into a new file. The source is opened without
// following a link and without waiting on a pipe, and taken only when it is
// still the regular file it was judged to be.
bool CopyHostFile(const CopySide& from, const CopySide& to, Copy& copy) {
  const Fd fromFolder(from.OpenFolder());
  const int in =
      fromFolder.ok() ? ::openat(fromFolder.get(), from.Name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                      : -1;
  if (in < 0) return copy.FailSystem(from);
  const std::string host = from.Host();
  NoteFileUse("read", host);
  // A test's slow disk slows the copy's reads as it slows the others.
  const SlowDisk& slow = SlowReads();
  const bool slowed = slow.ms > 0 && host.find(slow.part) != std::string::npos;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return copy.Fail(from, "not a regular file", CopyFault::kOther);
  }
  const Fd toFolder(to.OpenFolder());
  const int out = toFolder.ok() ? ::openat(toFolder.get(), to.Name().c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                                : -1;
  if (out < 0) {
    copy.FailSystem(to);
    ::close(in);
    return false;
  }
  bool ok = true;
  for (;;) {
    if (copy.Stopped(to)) {
      ok = false;
      break;
    }
    if (slowed) std::this_thread::sleep_for(std::chrono::milliseconds(slow.ms));
    const size_t piece = slowed ? std::min<size_t>(1024, copy.buffer.size()) : copy.buffer.size();
    const ssize_t n = ::read(in, copy.buffer.data(), piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = copy.FailSystem(from);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, copy.buffer.data(), size_t(n))) {
      ok = copy.FailSystem(to);
      break;
    }
  }
  ::close(in);
  // A full disk may show only as the file is closed.
  if (::close(out) != 0 && ok) ok = copy.FailSystem(to);
  return ok;
}

// Copies the folder `from` into the new folder `to`: folders and regular
// files only, each judged as it is, a link never followed. The first
// failure ends the copy.
bool CopyHostTree(const CopySide& from, const CopySide& to, Copy& copy) {
  if (copy.Stopped(from)) return false;
  std::vector<std::string> names;
  {
    const Fd fromFolder(from.OpenFolder());
    struct stat st {};
    if (!fromFolder.ok() || ::fstatat(fromFolder.get(), from.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return copy.FailSystem(from);
    if (!S_ISDIR(st.st_mode)) return copy.Fail(from, EntryKind(st), CopyFault::kOther);
    // Made new: a copy never writes into what is there.
    const Fd toFolder(to.OpenFolder());
    if (!toFolder.ok() || ::mkdirat(toFolder.get(), to.Name().c_str(), 0777) != 0) return copy.FailSystem(to);
    const Fd source(::openat(fromFolder.get(), from.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.ok()) return copy.FailSystem(from);
    // The names first and the folders closed, so that a deep tree holds no
    // folder open per level; in order, so that a failure names the same
    // entry every time.
    names = NamesIn(source.get());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const CopySide source = from.Below(name), target = to.Below(name);
    if (copy.Stopped(source)) return false;
    const Fd folder(source.OpenFolder());
    struct stat entry {};
    if (!folder.ok() || ::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return copy.FailSystem(source);
    if (S_ISDIR(entry.st_mode)) {
      if (!CopyHostTree(source, target, copy)) return false;
    } else if (S_ISREG(entry.st_mode)) {
      if (!CopyHostFile(source, target, copy)) return false;
    } else {
      // A link, a pipe, a device: nothing a game's data is made of, and
      // each could lead the copy out of the folder or on for ever.
      return copy.Fail(source, EntryKind(entry), CopyFault::kOther);
    }
  }
  return true;
}

// Removes what stands at `at`, a folder with everything in it, on the
// handles of the folders it lies in: a link is removed, never followed.
void RemoveHostTree(const CopySide& at) {
  std::vector<std::string> names;
  {
    const Fd folder(at.OpenFolder());
    struct stat st {};
    if (!folder.ok() || ::fstatat(folder.get(), at.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(folder.get(), at.Name().c_str(), 0);
      return;
    }
    const Fd self(::openat(folder.get(), at.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (self.ok()) names = NamesIn(self.get());
  }
  for (const std::string& name : names) RemoveHostTree(at.Below(name));
  const Fd folder(at.OpenFolder());
  if (folder.ok()) ::unlinkat(folder.get(), at.Name().c_str(), AT_REMOVEDIR);
}
}  // namespace

bool CopyFolder(std::string_view from, std::string_view to, std::string* why, CopyFault* fault) {
  Copy copy;
  const PathBeneath source = PathBeneath::LookUp(from), target = PathBeneath::LookUp(to);
  const bool ok = CopyHostTree(CopySide{&source, "", std::string(from)}, CopySide{&target, "", std::string(to)}, copy);
  if (why) *why = ok ? std::string() : copy.why;
  if (fault) *fault = ok ? CopyFault::kNone : copy.fault;
  return ok;
}

bool RemoveFolder(std::string_view path) {
  const PathBeneath top = PathBeneath::LookUp(path);
  RemoveHostTree(CopySide{&top, "", std::string(path)});
  return !FileExists(path);
}

}  // namespace os
