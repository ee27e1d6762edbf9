#include "platform/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>

#include "platform/files.h"
#include "platform/text.h"

namespace os {

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::vector<std::string> SplitPath(std::string_view path, bool& absolute) {
  std::vector<std::string> parts;
  absolute = false;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) i = 2;
  if (i < path.size() && (path[i] == '\\' || path[i] == '/')) absolute = true;
  std::string cur;
  while (i < path.size()) {
    const unsigned char c = (unsigned char)path[i];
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

bool EqualNoCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool IsSpellingOf(std::string_view disk, std::string_view want, std::string_view raw) {
  // The disk name is also compared in CP932: characters such as U+301C do not
  // come back from CP932 as themselves, so only this comparison finds them.
  return EqualNoCase(disk, want) || EqualNoCase(disk, raw) || EqualNoCase(Utf8ToCp932(disk), raw);
}

namespace {

// The kernel's rule for a name under the game folder.
constexpr unsigned long long kBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
constexpr int kMostLinksOnAWay = 40;  // as the system allows before ELOOP

// Set once the kernel is found to lack openat2 (or by a test).
std::atomic<bool> g_ownWalk{false};

// The names of a path on disk ('/' between them) pushed to be walked, the
// first on top.
void PushNames(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// The link `name` in `folder` ("" for the link `folder` itself), read and its
// names pushed to be walked from where it lies. False with errno: ELOOP
// after too many links, EXDEV for an absolute link (a way out of the folder).
bool PushLink(std::vector<std::string>& todo, int folder, const char* name, int& links) {
  if (++links > kMostLinksOnAWay) {
    errno = ELOOP;
    return false;
  }
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, name, target, sizeof target);
  if (n < 0) return false;
  if (n == 0 || size_t(n) >= sizeof target) {
    errno = n == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  if (target[0] == '/') {
    errno = EXDEV;
    return false;
  }
  PushNames(todo, std::string_view(target, size_t(n)));
  return true;
}

// The kernel's rule kept by a walk of our own, for a kernel without openat2:
// one name at a time from `base`, each opened on the handle of the folder
// before it without the system following a link; a link is read on its
// handle and its names walked in turn (an absolute one refused), and a ".."
// goes back to the folder the walk came from, never above `base`. With
// `noLinks` any link on the way is refused. As openat with `flags`.
int WalkBeneath(int base, const std::string& rel, int flags, mode_t mode, bool noLinks) {
  std::vector<std::string> todo;
  PushNames(todo, rel);
  std::vector<Fd> entered;  // the folders below `base` the way is in
  int links = 0;
  const auto here = [&] { return entered.empty() ? base : entered.back().get(); };
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == "." || name == "..") {
      if (name == "..") {
        if (entered.empty()) {
          errno = EXDEV;
          return -1;
        }
        entered.pop_back();
      }
      continue;
    }
    if (!todo.empty()) {
      Fd next(::openat(here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (!next.ok() || ::fstat(next.get(), &st) != 0) return -1;
      if (S_ISLNK(st.st_mode)) {
        if (noLinks) {
          errno = ELOOP;
          return -1;
        }
        if (!PushLink(todo, next.get(), "", links)) return -1;
      } else if (S_ISDIR(st.st_mode)) {
        entered.push_back(std::move(next));
      } else {
        errno = ENOTDIR;
        return -1;
      }
      continue;
    }
    // The last name: opened without following a link, and walked on from
    // where the link lies when it is one (unless the caller asked not to).
    const int fd = ::openat(here(), name.c_str(), flags | O_NOFOLLOW, mode);
    const int error = errno;
    struct stat st {};
    const bool link = fd >= 0 ? (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)
                              : ::fstatat(here(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (!link || (flags & O_NOFOLLOW)) {
      errno = error;
      return fd;
    }
    if (fd >= 0) ::close(fd);
    if (noLinks) {
      errno = ELOOP;
      return -1;
    }
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
      errno = EEXIST;
      return -1;
    }
    if (!PushLink(todo, here(), name.c_str(), links)) return -1;
    if (todo.empty()) break;  // a link to "." or ".."
  }
  return ::openat(here(), ".", flags, mode);
}

// Opens `rel` (names on disk, '/' between them; "" is `base` itself) from
// the folder handle `base` under the rule `resolve`: 0 as the system
// resolves a path, else in the one call to the kernel that refuses what the
// rule forbids. -1 with errno.
int ResolveAt(int base, const std::string& rel, int flags, mode_t mode, unsigned long long resolve) {
  const char* name = rel.empty() ? "." : rel.c_str();
  flags |= O_CLOEXEC;
  if (resolve == 0) return ::openat(base, name, flags, mode);
  if (!g_ownWalk.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = uint64_t(unsigned(flags));
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = resolve;
    for (int tries = 0;; ++tries) {
      const long fd = ::syscall(SYS_openat2, base, name, &how, sizeof how);
      if (fd >= 0) return int(fd);
      // A rename on the way while a ".." was taken: the kernel asks again.
      if ((errno == EAGAIN || errno == EINTR) && tries < 64) continue;
      break;
    }
    if (errno == ENOSYS) g_ownWalk = true;
    // A filter that knows no openat2 may answer so; the walk tells.
    else if (errno != EPERM) return -1;
  }
  return WalkBeneath(base, rel, flags, mode, resolve & RESOLVE_NO_SYMLINKS);
}

std::string Joined(const std::vector<std::string>& names, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  return out;
}
std::string Joined(const std::vector<std::string>& names) { return Joined(names, names.size()); }

// The handle `fd` once more, for a second owner.
int Dup(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Where a path starts on disk: the working directory's real name for a full
// path under it (its own name may hold characters CP932 lacks, which its
// system form shows as '?'), the root for another full path, else the working
// directory (""); and the names that follow. `given` receives the text of
// the path that stands for the start, so that it and the names joined by '\'
// name the same place; `beneath` whether the start is the game folder.
std::string HostStart(std::string_view path, std::vector<std::string>& parts, std::string& given, bool& beneath) {
  std::string hostCwd;
  const std::string_view whole = path;
  if (!PathIsRelative(path)) {
    char buf[PATH_MAX];
    std::string sysCwd;
    // Either separator, as the system's form takes both.
    const auto same = [](std::string_view a, std::string_view b) {
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !((a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/'))) return false;
      return true;
    };
    if (::getcwd(buf, sizeof buf) && GetCurrentDirectory(sysCwd) && path.size() >= sysCwd.size() &&
        same(path.substr(0, sysCwd.size()), sysCwd) &&
        (path.size() == sysCwd.size() || path[sysCwd.size()] == '\\' || path[sysCwd.size()] == '/')) {
      hostCwd = buf;
      path = path.substr(sysCwd.size());
    }
  }
  bool absolute = false;
  parts = SplitPath(path, absolute);
  given = std::string(whole.substr(0, whole.size() - path.size()));
  if (hostCwd.empty() && path.size() >= 2 && path[1] == ':') given += path.substr(0, 2);
  if (!hostCwd.empty() || absolute) given += '\\';
  beneath = !hostCwd.empty() || !absolute;
  if (!hostCwd.empty()) return hostCwd;
  return absolute ? "/" : "";
}

// A spelling on disk of a path's names: one name on disk for each, and how
// many of them, from the first, name an entry that is there.
struct Spelling {
  std::vector<std::string> disk;
  size_t found = 0;
};

// The lookup of one path's names from a base folder under its rule: each
// folder looked in is a handle got under that rule, so that only folders
// beneath the game folder are listed.
struct Lookup {
  int base;
  unsigned long long resolve;
  const std::vector<std::string>& parts;  // CP932, as given

  // A handle of the folder `rel` to look in; not ok (errno set) when none
  // can be had under the rule: not there, no folder, or a way out.
  Fd Folder(const std::string& rel) const { return Fd(ResolveAt(base, rel, O_PATH | O_DIRECTORY, 0, resolve)); }

  // `disk` with the names from the k-th on as written.
  std::vector<std::string> AsWritten(std::vector<std::string> disk, size_t k) const {
    for (; k < parts.size(); ++k) disk.push_back(Cp932ToUtf8(parts[k]));
    return disk;
  }

  // Whether `name` stands in the folder `dir`, a link as a link.
  static bool Stands(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // The entries of `dir` that spell the k-th name other than as written,
  // sorted.
  std::vector<std::string> OtherSpellings(int dir, size_t k) const {
    const std::string want = Cp932ToUtf8(parts[k]);
    std::vector<std::string> found;
    for (std::string& name : NamesIn(dir))
      if (name != want && IsSpellingOf(name, want, parts[k])) found.push_back(std::move(name));
    std::sort(found.begin(), found.end());
    return found;
  }

  // Spells parts[k..] on disk below `disk` (whose folder's handle is `dir`):
  // each name as written when it stands there (that is looked at first, and
  // costs no listing of the folder), else in any other spelling the folder
  // holds. A name that stands there but is no folder to look in (a file, a
  // link that leads out or points at nothing) holds itself and no more. The
  // first spelling that reaches the last name is taken; failing that, the
  // one that reaches furthest, with the rest as written.
  Spelling Spell(std::vector<std::string>& disk, size_t k, const Fd& dir) const {
    if (k == parts.size()) return {disk, k};
    const std::string want = Cp932ToUtf8(parts[k]);
    Spelling best{AsWritten(disk, k), k};
    const auto step = [&](const std::string& name) {
      disk.push_back(name);
      Spelling s;
      Fd next = k + 1 < parts.size() ? Folder(Joined(disk)) : Fd();
      if (next.ok()) s = Spell(disk, k + 1, next);
      else s = {AsWritten(disk, k + 1), k + 1};
      disk.pop_back();
      if (s.found > best.found) best = std::move(s);
      return best.found == parts.size();
    };
    if (want == "." || want == "..") {
      step(want);
      return best;
    }
    if (!dir.ok()) return best;
    if (Stands(dir.get(), want) && step(want)) return best;
    for (const std::string& name : OtherSpellings(dir.get(), k))
      if (step(name)) return best;
    return best;
  }

  // What a visit is given: a spelling of the whole path, a handle of the
  // folder it names (-1 where a folder on the way could not be looked in:
  // the names from there on as written, `error` saying why).
  using Visit = std::function<bool(const std::vector<std::string>& disk, int fd, int error)>;

  // Every spelling on disk of parts[k..] below `disk` (whose handle is `dir`),
  // the written one first, given to `visit` until it answers true.
  bool Every(std::vector<std::string>& disk, size_t k, const Fd& dir, const Visit& visit) const {
    if (k == parts.size()) return visit(disk, dir.get(), 0);
    const std::string want = Cp932ToUtf8(parts[k]);
    const auto step = [&](const std::string& name) {
      disk.push_back(name);
      const Fd next = Folder(Joined(disk));
      const int error = errno;
      const bool stop = next.ok() ? Every(disk, k + 1, next, visit) : visit(AsWritten(disk, k + 1), -1, error);
      disk.pop_back();
      return stop;
    };
    if (want == "." || want == "..") return step(want);
    if (Stands(dir.get(), want) && step(want)) return true;
    for (const std::string& name : OtherSpellings(dir.get(), k))
      if (step(name)) return true;
    return false;
  }
};

// The real full path of a folder handle (read from /proc); empty when it
// cannot be had.
std::string RealPathOf(int fd) {
  char buf[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Where the host path `host` really leads on disk, read from its links for a
// message once a use was refused: each link followed as the system follows
// it, each "." and ".." taken as the folders on disk give it; nothing is
// opened on the way but folders to look in. The end of the way (a name not
// there lies where it would be made) when it lies outside the game folder,
// else the first folder outside that a ".." took the way to (a link that
// goes out and back in); the end when neither; empty when the way cannot be
// followed (a loop of links).
std::string WhereOnDisk(const std::string& host) {
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return "";
  const std::string game = cwd;
  const auto outside = [&](const std::string& real) {
    return !(real == game || (real.size() > game.size() && real.compare(0, game.size(), game) == 0 &&
                              (real[game.size()] == '/' || game == "/")));
  };
  std::vector<std::string> todo;
  PushNames(todo, host);
  Fd place(::open(!host.empty() && host[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.ok()) return "";
  int links = 0;
  std::string rest, firstOut;
  const auto enter = [&](const char* name) {
    Fd next(::openat(place.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return false;
    place = std::move(next);
    return true;
  };
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (!enter("..")) return "";
      if (firstOut.empty() && outside(RealPathOf(place.get()))) firstOut = RealPathOf(place.get());
      continue;
    }
    struct stat st {};
    if (::fstatat(place.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMostLinksOnAWay) return "";
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(place.get(), name.c_str(), target, sizeof target);
      if (n <= 0 || size_t(n) >= sizeof target) return "";
      if (target[0] == '/') place.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!place.ok()) return "";
      PushNames(todo, std::string_view(target, size_t(n)));
      continue;
    }
    if (S_ISDIR(st.st_mode) && enter(name.c_str())) continue;
    // Not there, a file, or a folder that cannot be entered: it lies here,
    // and whatever follows would be below it.
    rest = name;
    for (auto it = todo.rbegin(); it != todo.rend(); ++it) rest += "/" + *it;
    break;
  }
  const std::string real = RealPathOf(place.get());
  if (real.empty()) return "";
  const std::string end = rest.empty() ? real : real == "/" ? "/" + rest : real + "/" + rest;
  return Utf8ToCp932(outside(real) || firstOut.empty() ? end : firstOut);
}

// The full path of a host path as ShownPath gives one.
std::string ShownHost(const std::string& host) {
  if (!host.empty() && host[0] == '/') return Utf8ToCp932(host);
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return Utf8ToCp932(host);
  return Utf8ToCp932(host == "." ? std::string(buf) : std::string(buf) + "/" + host);
}

}  // namespace

PathBeneath PathBeneath::LookUp(std::string_view path) {
  PathBeneath p;
  bool beneath = true;
  p.start_ = HostStart(path, p.parts_, p.given_, beneath);
  p.base_ = Fd(::open(beneath ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  p.resolve_ = beneath ? kBeneath : 0;
  const Lookup look{p.base_.get(), p.resolve_, p.parts_};
  // Most names are written as they lie on disk: one look at the whole.
  std::vector<std::string> written = look.AsWritten({}, 0);
  const Fd whole(ResolveAt(p.base_.get(), Joined(written), O_PATH, 0, p.resolve_));
  if (whole.ok() || !p.base_.ok()) {
    p.disk_ = std::move(written);
  } else {
    std::vector<std::string> disk;
    p.disk_ = look.Spell(disk, 0, look.Folder("")).disk;
  }
  p.rel_ = Joined(p.disk_);
  if (!p.disk_.empty()) p.last_ = p.disk_.back();
  return p;
}

int PathBeneath::Open(int flags, mode_t mode) const { return ResolveAt(base_.get(), rel_, flags, mode, resolve_); }

int PathBeneath::OpenFolder() const {
  const size_t folder = disk_.empty() ? 0 : disk_.size() - 1;
  return ResolveAt(base_.get(), Joined(disk_, folder), O_PATH | O_DIRECTORY, 0, resolve_);
}

int PathBeneath::OpenBelowWithoutLinks(std::string_view below, int flags, mode_t mode) const {
  std::string rel = rel_;
  if (!below.empty()) rel += (rel.empty() ? "" : "/") + std::string(below);
  return ResolveAt(base_.get(), rel, flags, mode, resolve_ | RESOLVE_NO_SYMLINKS);
}

std::string PathBeneath::Host() const {
  if (start_.empty()) return rel_.empty() ? "." : rel_;
  if (rel_.empty()) return start_;
  return start_.back() == '/' ? start_ + rel_ : start_ + "/" + rel_;
}

std::string PathBeneath::SystemName() const {
  std::string name = given_;
  for (size_t k = 0; k < disk_.size() && k < parts_.size(); ++k) {
    if (k > 0) name += '\\';
    name += disk_[k] == Cp932ToUtf8(parts_[k]) ? parts_[k] : DiskNameToCp932(disk_[k]);
  }
  return name;
}

bool PathBeneath::StaysInGameFolder(std::string* where) const {
  if (where) where->clear();
  if (Beneath()) {
    const Fd there(Open(O_PATH));
    // Not there, or a folder on the way that cannot be looked in: the way
    // stayed inside as far as it went.
    if (there.ok() || (errno != EXDEV && errno != ELOOP)) return true;
  }
  if (where) *where = WhereItLeads();
  return false;
}

std::string PathBeneath::WhereItLeads() const { return WhereOnDisk(Host()); }

int OpenOnDisk(const std::string& onDisk, int flags, mode_t mode) {
  const Fd base(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.ok()) return -1;
  return ResolveAt(base.get(), onDisk, flags, mode, kBeneath);
}

std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!d) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

std::vector<std::string> FolderSpelling::Names() const { return NamesIn(fd_.get()); }

bool FolderSpelling::HoldsFolder(const std::string& name) const {
  const Fd folder(ResolveAt(base_.get(), rel_.empty() ? name : rel_ + "/" + name, O_PATH | O_DIRECTORY, 0, resolve_));
  return folder.ok();
}

std::vector<FolderSpelling> FolderSpellings(std::string_view folder) {
  std::vector<FolderSpelling> out;
  // A folder named by a way up out of the game folder is no game's folder:
  // it is listed where its names lead, as a full path is, so that a name
  // found there is refused by its name, and said to lie outside.
  bool absolute = false;
  int depth = 0;
  for (const std::string& name : SplitPath(folder, absolute))
    if (depth >= 0) depth += name == ".." ? -1 : name == "." ? 0 : 1;
  std::string full;
  if (!absolute && depth < 0 && GetFullPathName(folder, full)) folder = full;
  const PathBeneath path = PathBeneath::LookUp(folder);
  const Lookup look{path.base_.get(), path.resolve_, path.parts_};
  std::vector<std::string> disk;
  look.Every(disk, 0, look.Folder(""), [&](const std::vector<std::string>& spelled, int fd, int) {
    if (fd < 0) return false;
    FolderSpelling s;
    s.base_ = Fd(Dup(path.base_.get()));
    s.fd_ = Fd(Dup(fd));
    s.resolve_ = path.resolve_;
    s.rel_ = Joined(spelled);
    PathBeneath named;
    named.start_ = path.start_;
    named.rel_ = s.rel_;
    s.host_ = named.Host();
    if (s.fd_.ok()) out.push_back(std::move(s));
    return false;
  });
  return out;
}

bool FindSpellingLeadingOut(std::string_view path, std::string& spelling, std::string& shown, std::string& where) {
  // The spelling the lookup takes first (a link that points at nothing too),
  // then every other on disk.
  const PathBeneath taken = PathBeneath::LookUp(path);
  const auto found = [&](const PathBeneath& at) {
    spelling = at.SystemName();
    shown = ShownHost(at.Host());
    where = at.WhereItLeads();
    return true;
  };
  if (!taken.StaysInGameFolder()) return found(taken);
  const Lookup look{taken.base_.get(), taken.resolve_, taken.parts_};
  std::vector<std::string> disk;
  const bool out = look.Every(disk, 0, look.Folder(""), [&](const std::vector<std::string>& spelled, int, int error) {
    if (error != EXDEV && error != ELOOP) return false;
    PathBeneath at;
    at.start_ = taken.start_;
    at.given_ = taken.given_;
    at.parts_ = taken.parts_;
    at.disk_ = spelled;
    at.rel_ = Joined(spelled);
    return found(at);
  });
  if (!out) where.clear();
  return out;
}

void UseOwnWalkForTest(bool own) { g_ownWalk = own; }

}  // namespace os
