#include "platform/files.h"

#include <filesystem>

#include <dirent.h>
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

#include "platform/ending.h"
#include "platform/file_list.h"
#include "platform/internal/whole_file.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace os {

static_assert(kMaxPathBytes == PATH_MAX && kMaxNameBytes == NAME_MAX, "the system's limits of names and paths");

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Splits a CP932 path into components at separators that are not trail bytes.
std::vector<std::string> SplitComponents(std::string_view path, bool& absolute) {
  std::vector<std::string> parts;
  absolute = false;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) i = 2;
  if (i < path.size() && (path[i] == '\\' || path[i] == '/')) absolute = true;
  std::string cur;
  while (i < path.size()) {
    unsigned char c = (unsigned char)path[i];
    if (IsSjisLead(c) && i + 1 < path.size()) {
      cur += path[i];
      cur += path[i + 1];
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += (char)c;
    }
    ++i;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool HostExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// A name under a host folder ("" is the working directory).
std::string HostJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The entries of `dir` named `want` (UTF-8) or `raw` (CP932 bytes as they may
// lie on disk) without regard to case, but `want` itself, sorted.
std::vector<std::string> OtherSpellings(const std::string& dir, const std::string& want, const std::string& raw) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == want) continue;
    // The disk name is also compared in CP932: characters such as U+301C do not
    // come back from CP932 as themselves, so only this comparison finds them.
    if (EqualNoCase(name, want) || EqualNoCase(name, raw) || EqualNoCase(Utf8ToCp932(name), raw))
      found.emplace_back(name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

// A path's components from the k-th on, as they lie on disk under `host`.
struct Spelling {
  std::string host;
  size_t found = 0;  // the components that name an existing entry, from the first
};

// The rest of the components kept as written.
std::string AsWritten(std::string host, const std::vector<std::string>& parts, size_t k) {
  for (; k < parts.size(); ++k) host = HostJoin(host, Cp932ToUtf8(parts[k]));
  return host;
}

// Spells parts[k..] on disk under `host`: each component as written when it
// exists (that is looked at first, and costs no listing of the folder), else
// in any other spelling the folder holds. The first spelling that reaches the
// last component is taken; failing that, the one that reaches furthest, with
// the rest as written.
Spelling Spell(const std::string& host, const std::vector<std::string>& parts, size_t k) {
  if (k == parts.size()) return {host, k};
  const std::string& raw = parts[k];
  const std::string want = Cp932ToUtf8(raw);
  if (raw == "." || raw == "..") return Spell(HostJoin(host, want), parts, k + 1);
  Spelling best{AsWritten(host, parts, k), k};
  auto consider = [&](const std::string& name) {
    Spelling s = Spell(HostJoin(host, name), parts, k + 1);
    if (s.found > best.found) best = std::move(s);
    return best.found == parts.size();
  };
  if (HostExists(HostJoin(host, want)) && consider(want)) return best;
  for (const std::string& name : OtherSpellings(host, want, raw))
    if (consider(name)) return best;
  return best;
}

// Every spelling on disk of parts[k..] under `host` that names an existing
// entry, the written one first.
void AllSpellings(const std::string& host, const std::vector<std::string>& parts, size_t k,
                  std::vector<std::string>& out) {
  if (k == parts.size()) {
    out.push_back(host);
    return;
  }
  const std::string& raw = parts[k];
  const std::string want = Cp932ToUtf8(raw);
  if (raw == "." || raw == "..") return AllSpellings(HostJoin(host, want), parts, k + 1, out);
  if (HostExists(HostJoin(host, want))) AllSpellings(HostJoin(host, want), parts, k + 1, out);
  for (const std::string& name : OtherSpellings(host, want, raw)) AllSpellings(HostJoin(host, name), parts, k + 1, out);
}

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

}  // namespace

namespace {

// Where a path starts on disk: the working directory's real name for a full
// path under it (its own name may hold characters CP932 lacks, which its
// system form shows as '?'), the root for another full path, else the working
// directory (""); and the components that follow.
// `given` (when asked for) receives the text of the path that stands for the
// start, so that it and the components joined by '\\' name the same place.
std::string HostStart(std::string_view path, std::vector<std::string>& parts, std::string* given = nullptr) {
  std::string hostCwd;
  const std::string_view whole = path;
  if (!PathIsRelative(path)) {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) {
      std::string sysCwd = ToSystemForm(buf);
      if (path.size() >= sysCwd.size() && path.substr(0, sysCwd.size()) == sysCwd &&
          (path.size() == sysCwd.size() || path[sysCwd.size()] == '\\' || path[sysCwd.size()] == '/')) {
        hostCwd = buf;
        path = path.substr(sysCwd.size());
      }
    }
  }
  bool absolute = false;
  parts = SplitComponents(path, absolute);
  if (given) {
    *given = std::string(whole.substr(0, whole.size() - path.size()));
    if (hostCwd.empty() && path.size() >= 2 && path[1] == ':') *given += path.substr(0, 2);
    if (!hostCwd.empty() || absolute) *given += '\\';
  }
  if (!hostCwd.empty()) return hostCwd;
  return absolute ? "/" : "";
}

}  // namespace

std::string HostPath(std::string_view path) {
  std::vector<std::string> parts;
  const std::string start = HostStart(path, parts);
  // Most paths are written as they lie on disk: one look at the whole.
  const std::string written = AsWritten(start, parts, 0);
  std::string host = !written.empty() && HostExists(written) ? written : Spell(start, parts, 0).host;
  if (host.empty()) host = ".";
  return host;
}

namespace {

// The place `host` that the lookup took for `path`, named in the system's
// form: the path's own start, then each name as it lies on disk (the name
// as the path wrote it where that is the one on disk).
std::string SystemName(std::string_view path, const std::string& host) {
  std::vector<std::string> parts;
  std::string name;
  const std::string start = HostStart(path, parts, &name);
  std::string_view rest = std::string_view(host).substr(std::min(start.size(), host.size()));
  for (size_t k = 0; k < parts.size(); ++k) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::string_view disk = rest.substr(0, rest.find('/'));
    rest.remove_prefix(disk.size());
    if (k > 0) name += '\\';
    name += disk == Cp932ToUtf8(parts[k]) ? parts[k] : DiskNameToCp932(disk);
  }
  return name;
}

// The full path of a host path, as ShownPath gives a path.
std::string ShownHost(const std::string& host) {
  if (!host.empty() && host[0] == '/') return Utf8ToCp932(host);
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return Utf8ToCp932(host);
  return Utf8ToCp932(host == "." ? std::string(buf) : HostJoin(buf, host));
}

}  // namespace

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
// reason in *why.
int OpenRegular(const std::string& host, std::string* why) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    NoteFileUse("absent", host);
    if (why) *why = "cannot be opened";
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
  std::string m = StripT(mode);
  std::string host = HostPath(path);
  if (m[0] == 'r' && m.find('+') == std::string::npos) {
    const int fd = OpenRegular(host, nullptr);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, m.c_str());
    if (!f) ::close(fd);
    return f;
  }
  return ::fopen(host.c_str(), m.c_str());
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

// Opens a plain file at `host` to write, never through a link and never
// waiting on a pipe; -1 with errno set, or ELOOP for anything else that
// stands there. It takes no memory (the failure line of a run out of memory
// is written through it).
int OpenPlainToWrite(const char* host, int flags) {
  const int fd = ::open(host, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666);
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
  const std::string host = HostPath(path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) == 0 && !IsPlainFile(st)) {
    const std::string what = EntryKind(st);
    if (how == LineFileOpen::kAppendExisting) {
      r.why = what + ", not a plain file";
      return nullptr;
    }
    // Renamed, not removed: what the game folder brought is kept as it was.
    std::string backup, backupHost;
    bool free = false;
    for (int n = 1; n <= 9 && !free; ++n) {
      const std::string suffix = n == 1 ? ".bak" : ".bak" + std::to_string(n);
      backup = std::string(path) + suffix;
      backupHost = host + suffix;
      struct stat there {};
      free = ::lstat(backupHost.c_str(), &there) != 0 && errno == ENOENT;
    }
    if (!free) {
      r.why = what + " stands in its place, and every name to move it aside to is taken";
      return nullptr;
    }
    if (::rename(host.c_str(), backupHost.c_str()) != 0) {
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
  const int fd = OpenPlainToWrite(host.c_str(), flags);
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
  struct stat st;
  std::string host = HostPath(path);
  NoteFileUse("look", host);
  if (::stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

bool FileExists(std::string_view path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool DirectoryExists(std::string_view path) {
  DWORD a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectory(std::string_view path) {
  std::string h = HostPath(path);
  if (::mkdir(h.c_str(), 0777) == 0) return true;
  return DirectoryExists(path);
}

bool DeleteFile(std::string_view path) { return ::unlink(HostPath(path).c_str()) == 0; }

bool RenameFile(std::string_view from, std::string_view to) {
  return ::rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0;
}

bool ReadWholeFile(std::string_view path, std::string& out, uint64_t maxBytes, std::string* why) {
  out.clear();
  if (why) why->clear();
  const std::string host = HostPath(path);
  const int fd = OpenRegular(host, why);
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
  const int fd = OpenPlainToWrite(target.host, O_APPEND);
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
  const std::string host = HostPath(path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "" : "cannot be opened";
  std::string why = KindRefusal(st, maxBytes);
  if (why.empty() && ::access(host.c_str(), R_OK) != 0) why = "cannot be opened";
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
  const std::string host = folder.empty() ? "." : HostPath(folder);
  DIR* d = ::opendir(host.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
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
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st;
    const std::string path = host + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool GetFileSize(std::string_view path, uint64_t& size) {
  struct stat st {};
  if (::stat(HostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = uint64_t(st.st_size);
  return true;
}

bool CanWriteIn(std::string_view folder, std::string* why) {
  // A temporary's name: should the process end before it is removed, the
  // next start removes it as a stale temporary. What an earlier process of
  // the same number left there is taken away (the name itself, never what a
  // link there points at) and the file made once more, as a save does.
  const std::string probe =
      HostJoin(folder.empty() ? "" : HostPath(folder), TemporaryName("write_check", long(::getpid())));
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(probe.c_str(), kCreate, 0666);
  if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0) fd = ::open(probe.c_str(), kCreate, 0666);
  if (fd < 0) {
    if (why) *why = LastErrorText();
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  if (why) why->clear();
  return true;
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size) {
  std::string host = HostPath(path);
  std::string tmp = TemporaryName(host, long(::getpid()));
  // The temporary is made new: never through a link planted at its name,
  // never into a file that is there. What stands at the name (a temporary
  // an earlier process of the same number left, a link) is taken away, the
  // link itself and not what it points at, and the name made anew once.
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(tmp.c_str(), kCreate, 0666);
  if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) fd = ::open(tmp.c_str(), kCreate, 0666);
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
  if (ok && ::rename(tmp.c_str(), host.c_str()) != 0) ok = false;
  if (!ok) {
    const int error = errno;  // why it failed, for the caller's words
    ::unlink(tmp.c_str());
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

namespace {

// A folder held open only to be looked in and climbed out of (O_PATH), so
// that the way is followed on disk and never by a full path, which a deep
// game folder could make longer than the system takes.
class FolderHandle {
 public:
  explicit FolderHandle(int fd = -1) : fd_(fd) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() { Reset(-1); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // The folder `name` in this one (".." its parent), followed by nothing.
  bool Enter(const char* name) {
    const int fd = ::openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Reset(fd);
    return true;
  }

 private:
  int fd_;
};

constexpr int kMostLinksOnAWay = 40;  // as the system allows before ELOOP

// Follows the host path `host` on disk from the working directory (or the
// root) as the system would: `place` ends as the folder that what it names
// really lies in (the folder itself, when it names one), `rest` as the names
// below that are not there. False when the way cannot be followed.
bool FollowOnDisk(const std::string& host, FolderHandle& place, std::string& rest) {
  std::vector<std::string> todo;  // the names still to go, the next one last
  auto push = [&todo](const std::string& path) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= path.size()) {
      const size_t end = std::min(path.find('/', at), path.size());
      if (end > at) names.push_back(path.substr(at, end - at));
      at = end + 1;
    }
    todo.insert(todo.end(), names.rbegin(), names.rend());
  };
  place.Reset(::open(!host.empty() && host[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.ok()) return false;
  push(host);
  int links = 0;
  rest.clear();
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (!place.Enter("..")) return false;
      continue;
    }
    struct stat st {};
    if (::fstatat(place.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMostLinksOnAWay) return false;
      std::vector<char> target(size_t(std::max<off_t>(st.st_size, 0)) + 2);
      const ssize_t n = ::readlinkat(place.get(), name.c_str(), target.data(), target.size());
      if (n <= 0 || size_t(n) >= target.size()) return false;  // changed while it was read
      const std::string to(target.data(), size_t(n));
      if (to[0] == '/') place.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!place.ok()) return false;
      push(to);
      continue;
    }
    if (S_ISDIR(st.st_mode) && place.Enter(name.c_str())) continue;
    // Not there, a file, or a folder that cannot be entered: it lies here,
    // and whatever follows would be below it.
    rest = name;
    for (auto it = todo.rbegin(); it != todo.rend(); ++it) rest += "/" + *it;
    return true;
  }
  return true;
}

// LiesInWorkingFolder of a host path.
bool HostLiesInWorkingFolder(const std::string& host, std::string* where) {
  if (where) where->clear();
  FolderHandle place;
  std::string rest;
  if (!FollowOnDisk(host, place, rest)) return false;
  if (where) {
    char buf[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(place.get());
    const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf - 1);
    if (n > 0) *where = Utf8ToCp932(std::string(buf, size_t(n)) + (rest.empty() ? "" : (n == 1 ? "" : "/") + rest));
  }
  // Out from the place, folder by folder, until the game folder or the root.
  struct stat game {};
  if (::stat(".", &game) != 0) return false;
  for (;;) {
    struct stat st {};
    if (::fstat(place.get(), &st) != 0) return false;
    if (st.st_dev == game.st_dev && st.st_ino == game.st_ino) return true;
    FolderHandle up(::openat(place.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!up.ok() || ::fstat(up.get(), &above) != 0) return false;
    if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) return false;  // the root
    place.Reset(up.Release());
  }
}

}  // namespace

bool LiesInWorkingFolder(std::string_view path, std::string* where) {
  return HostLiesInWorkingFolder(HostPath(path), where);
}

FilePlace PlaceOf(std::string_view path) {
  FilePlace place;
  const std::string host = HostPath(path);
  place.name = SystemName(path, host);
  // What the name leads to is what is read; the folder the name lies in is
  // where a file is moved aside or written (over a link, not through it).
  const size_t slash = host.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  std::string fileWhere, folderWhere;
  const bool file = HostLiesInWorkingFolder(host, &fileWhere);
  const bool inFolder = HostLiesInWorkingFolder(folder, &folderWhere);
  place.inside = file && inFolder;
  if (!file) place.where = fileWhere;
  else if (!inFolder) place.where = folderWhere;
  return place;
}

bool FindSpellingLeadingOut(std::string_view path, std::string& spelling, std::string& shown, std::string& where) {
  // The spelling the lookup takes (a link that points at nothing too, which
  // no listing finds as there), then every other on disk.
  std::vector<std::string> parts, hosts{HostPath(path)};
  AllSpellings(HostStart(path, parts), parts, 0, hosts);
  for (const std::string& host : hosts) {
    if (HostLiesInWorkingFolder(host, &where)) continue;
    spelling = SystemName(path, host);
    shown = ShownHost(host);
    return true;
  }
  where.clear();
  return false;
}

bool MoveAside(std::string_view path, int most, std::string& backup, std::string* why) {
  const std::string host = HostPath(path);
  for (int n = 1; n <= most; ++n) {
    const std::string suffix = n == 1 ? ".bak" : ".bak" + std::to_string(n);
    const std::string to = host + suffix;
    // Never over what stands at the name, a link that points at nothing too.
    int moved = ::renameat2(AT_FDCWD, host.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system that cannot be asked so: the name is looked at first.
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) errno = EEXIST;
      else moved = ::rename(host.c_str(), to.c_str());
    }
    if (moved == 0) {
      backup = std::string(path) + suffix;
      return true;
    }
    if (errno != EEXIST) {
      if (why) *why = LastErrorText();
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
  std::vector<std::string> parts = SplitComponents(full, absolute);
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
  std::vector<std::string> f = SplitComponents(from, a1), t = SplitComponents(to, a2);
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

// The host folders of every spelling of a folder in the system's form ("":
// the working directory, "." on disk).
std::vector<std::string> FolderSpellings(const std::string& folder) {
  if (folder.empty()) return {"."};
  std::vector<std::string> parts, out;
  const std::string start = HostStart(folder, parts);
  AllSpellings(start, parts, 0, out);
  for (std::string& dir : out)
    if (dir.empty()) dir = ".";
  return out;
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
  for (const std::string& hostDir : FolderSpellings(dir)) {
    DIR* d = ::opendir(hostDir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // A name in CP932 bytes is matched against the pattern as given.
      if (IsTemporaryName(name) || !WildcardMatch(IsUtf8(name) ? pat : last, name)) continue;
      struct stat st;
      bool isDir = ::stat(HostJoin(hostDir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (isDir != wantDirectories || !seen.insert(name).second) continue;
      out.push_back({DiskNameToCp932(name), HostJoin(hostDir, name)});
    }
    ::closedir(d);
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
  const std::vector<std::string> dirs = FolderSpellings(folder);
  int last = -1;
  for (const std::string& dir : dirs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name.size() < 4 || name[name.size() - 4] != '_') continue;
      int n = 0;
      for (size_t i = name.size() - 3; i < name.size() && n >= 0; ++i)
        n = name[i] >= '0' && name[i] <= '9' ? n * 10 + (name[i] - '0') : -1;
      // The name before the number, compared as a lookup compares names.
      const std::string_view head = name.substr(0, name.size() - 4);
      if (n > last && (EqualNoCase(head, want) || EqualNoCase(head, raw) || EqualNoCase(Utf8ToCp932(head), raw)))
        last = n;
    }
    ::closedir(d);
  }
  // Tests of the running program learn of each name looked for, as if each
  // had been asked for in turn, from the highest number down.
  const std::string dir = dirs.empty() ? HostPath(folder) : dirs.front();
  for (int n = 999; n >= std::max(last, 0); --n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%03d", n);
    NoteFileUse("look", dir == "." ? want + digits : HostJoin(dir, want + digits));
  }
  return last;
}

namespace {
// One side of a copy: the host path, and the same path in the system's form
// as the caller named it, for the reason of a failure.
struct CopySide {
  std::string host;
  std::string shown;
  CopySide Below(const std::string& name) const { return {host + "/" + name, shown + "\\" + Utf8ToCp932(name)}; }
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
  const int in = ::open(from.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return copy.FailSystem(from);
  NoteFileUse("read", from.host);
  // A test's slow disk slows the copy's reads as it slows the others.
  const SlowDisk& slow = SlowReads();
  const bool slowed = slow.ms > 0 && from.host.find(slow.part) != std::string::npos;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return copy.Fail(from, "not a regular file", CopyFault::kOther);
  }
  const int out = ::open(to.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  struct stat st {};
  if (::lstat(from.host.c_str(), &st) != 0) return copy.FailSystem(from);
  if (!S_ISDIR(st.st_mode)) return copy.Fail(from, EntryKind(st), CopyFault::kOther);
  // Made new: a copy never writes into what is there.
  if (::mkdir(to.host.c_str(), 0777) != 0) return copy.FailSystem(to);
  const int fd = ::open(from.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!d) {
    if (fd >= 0) ::close(fd);
    return copy.FailSystem(from);
  }
  // The names first and the folder closed, so that a deep tree holds no
  // folder open per level; in order, so that a failure names the same entry
  // every time.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const CopySide source = from.Below(name), target = to.Below(name);
    if (copy.Stopped(source)) return false;
    struct stat entry {};
    if (::lstat(source.host.c_str(), &entry) != 0) return copy.FailSystem(source);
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

void RemoveHostTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") RemoveHostTree(path + "/" + name);
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}
}  // namespace

bool CopyFolder(std::string_view from, std::string_view to, std::string* why, CopyFault* fault) {
  Copy copy;
  const bool ok =
      CopyHostTree(CopySide{HostPath(from), std::string(from)}, CopySide{HostPath(to), std::string(to)}, copy);
  if (why) *why = ok ? std::string() : copy.why;
  if (fault) *fault = ok ? CopyFault::kNone : copy.fault;
  return ok;
}

bool RemoveFolder(std::string_view path) {
  RemoveHostTree(HostPath(path));
  return !FileExists(path);
}

}  // namespace os
