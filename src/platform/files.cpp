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
#include <string>
#include <thread>
#include <vector>

#include "platform/ending.h"
#include "platform/text.h"

namespace os {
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

// Finds the entry of `dir` named `want` (UTF-8) or `raw` (CP932 bytes as they
// may lie on disk), without regard to case.
bool FindEntryNoCase(const std::string& dir, const std::string& want, const std::string& raw,
                     std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // The disk name is also compared in CP932: characters such as U+301C do not
    // come back from CP932 as themselves, so only this comparison finds them.
    if (EqualNoCase(name, want) || EqualNoCase(name, raw) || EqualNoCase(Utf8ToCp932(name), raw)) {
      found = e->d_name;
      ok = true;
      if (name == want) break;  // prefer an exact match
    }
  }
  ::closedir(d);
  return ok;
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

std::string HostPath(std::string_view path) {
  // A full path under the working directory is mapped through the real
  // working directory: its own name may hold characters CP932 lacks, which
  // its system form shows as '?'.
  std::string hostCwd;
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
  std::vector<std::string> parts = SplitComponents(path, absolute);
  std::string host = absolute ? "/" : "";
  if (!hostCwd.empty()) {
    absolute = true;
    host = hostCwd == "/" ? "/" : hostCwd + "/";
  }
  bool lookup = true;  // stop looking once a component is missing
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& raw = parts[k];
    std::string want = Cp932ToUtf8(raw);
    std::string base = host;
    std::string candidate = host + want;
    std::string name = want;
    if (lookup && raw != "." && raw != "..") {
      if (!HostExists(candidate)) {
        std::string found;
        if (FindEntryNoCase(base.empty() ? "." : base, want, raw, found)) name = found;
        else lookup = false;
      }
    }
    host += name;
    if (k + 1 < parts.size()) host += '/';
  }
  if (host.empty()) host = absolute ? "/" : ".";
  return host;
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
// piece after <ms> milliseconds, as a slow disk or a network folder would.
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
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
  if (uint64_t(st.st_size) > maxBytes)
    return fail(std::to_string(uint64_t(st.st_size)) + " bytes, at most " + std::to_string(maxBytes));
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
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool GetCurrentDirectory(std::string& out) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return false;
  out = ToSystemForm(buf);
  return true;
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

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // "*.*" matches every name, with or without a dot, as on the system the
  // games were made on.
  if (pattern == "*.*") return true;
  // '?' stands for one character: one byte of ASCII or a whole UTF-8 sequence.
  auto charLen = [](std::string_view s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return i + len <= s.size() ? len : s.size() - i;
  };
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += charLen(name, n);
    } else if (p < pattern.size() && pattern[p] != '*' && Lower(pattern[p]) == Lower(name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      mark += charLen(name, mark);
      n = mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// Whether the bytes are UTF-8 throughout (overlong forms and surrogates too
// are not).
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = (unsigned char)s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string DiskNameToCp932(std::string_view name) {
  // Not UTF-8, but CP932 throughout: the bytes are the name (a character
  // that CP932 lacks would come back from it as U+FFFD).
  if (!IsUtf8(name) && Cp932ToUtf8(name).find("\xEF\xBF\xBD") == std::string::npos) return std::string(name);
  return Utf8ToCp932(name);
}

std::vector<std::string> FindFiles(std::string_view pattern, bool wantDirectories) {
  std::vector<std::string> out;
  // split off the last component in the Shift-JIS-aware way
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = (unsigned char)pattern[i];
    if (IsSjisLead(c) && i + 1 < pattern.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') cut = i;
  }
  std::string dir = cut == std::string_view::npos ? "" : std::string(pattern.substr(0, cut + 1));
  std::string pat = Cp932ToUtf8(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
  std::string hostDir = dir.empty() ? "." : HostPath(dir);
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (IsTemporaryName(name) || !WildcardMatch(pat, name)) continue;
    struct stat st;
    bool isDir = ::stat((hostDir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isDir != wantDirectories) continue;
    out.push_back(DiskNameToCp932(name));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

namespace {
bool CopyHostTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), 0777) != 0 && errno != EEXIST) return false;
    DIR* d = ::opendir(from.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      ok = CopyHostTree(from + "/" + name, to + "/" + name) && ok;
    }
    ::closedir(d);
    return ok;
  }
  FILE* in = ::fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = ::fopen(to.c_str(), "wb");
  if (!out) {
    ::fclose(in);
    return false;
  }
  char buf[65536];
  size_t n;
  bool ok = true;
  while ((n = ::fread(buf, 1, sizeof buf, in)) > 0)
    if (::fwrite(buf, 1, n, out) != n) ok = false;
  if (::ferror(in)) ok = false;
  ::fclose(in);
  if (::fclose(out) != 0) ok = false;
  return ok;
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

bool CopyFolder(std::string_view from, std::string_view to) { return CopyHostTree(HostPath(from), HostPath(to)); }

bool RemoveFolder(std::string_view path) {
  RemoveHostTree(HostPath(path));
  return !FileExists(path);
}

}  // namespace os
