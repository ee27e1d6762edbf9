// The way from a name in the system's form to what it names on disk, the one
// way every open, write, rename, folder made and probe of the layer takes.
//
// A game folder comes from a stranger's archive and may be shared with other
// local users: any name in it may be a link, and any folder may be swapped
// for a link between one call and the next. So a name under the game folder
// (the working directory) is never judged first and used after: each use
// resolves it from a handle of the game folder in the same call, by the
// kernel, under a rule that refuses every way out of the folder (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS): a ".." above it, an absolute
// link (even one that points back inside), a relative link that climbs out.
// Folders are written in on handles got that way (a temporary made and
// renamed over the file, a folder made, a name moved aside), so what a swap
// puts in a name's place between the lookup and the use leads nowhere else:
// the use fails. A relative link that stays inside is followed.
//
// On a kernel without openat2 the same rule is kept by a walk of our own, one
// name at a time on folder handles, no link followed by the system: each link
// is read on its handle and its names walked in turn, a ".." never climbing
// above the game folder, an absolute link refused.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace os {

// A file handle, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_;
};

class FolderSpelling;

// A name looked up on disk: the place every use of it resolves.
class PathBeneath {
 public:
  // Looks `path` (the system's form: CP932, '\' or '/' between the names,
  // relative to the game folder or full) up on disk. Each name is matched
  // without regard to case, against UTF-8 names and against CP932 bytes as an
  // archive made on Windows leaves them; where a folder stands in several
  // spellings side by side (bmp and BMP) every one is looked in: the first
  // that holds the whole path is taken, else the one that holds most of it,
  // the rest kept as written. Only folders beneath the game folder are looked
  // in: a folder's spelling that leads out of it holds nothing for the
  // lookup, and a name that is there but leads out is taken as it is (its
  // use is then refused). A full path outside the game folder is no game's
  // name: it is looked up and used from the root as the system resolves it.
  static PathBeneath LookUp(std::string_view path);

  // Opens what the name leads to, as openat(2) with `flags` (and `mode` when
  // they make a file). -1 with errno on failure: EXDEV when the way leads out
  // of the game folder.
  int Open(int flags, mode_t mode = 0) const;
  // A handle (O_PATH) of the folder the name lies in, to make, rename and
  // remove the name in with the *at calls; -1 with errno as Open.
  int OpenFolder() const;
  // The last name as it lies on disk (UTF-8 or the bytes on disk), or as
  // written when nothing is there; empty for the game folder itself.
  const std::string& Last() const { return last_; }
  // The path on disk: relative for a name under the game folder given
  // relative ("user_data/Window.dat", "." for the folder itself), else full.
  std::string Host() const;
  // The name in the system's form, relative or full as it was given, each
  // name as it lies on disk ("USER_DATA\Window.dat" where user_data\Window.dat
  // was found in USER_DATA): looked up again, it is this same place.
  std::string SystemName() const;
  // Whether the name is resolved beneath the game folder (false: a full path
  // outside it).
  bool Beneath() const { return resolve_ != 0; }
  // Whether a use of the name stays in the game folder: what it leads to
  // opens beneath it, or is not there while the way to it stays inside. A
  // way that leads out, a loop of links, or a folder that cannot be looked
  // in on the way do not. `where` (when given) then receives where the way
  // really leads, read from the links on disk for a message (code page 932,
  // '/' between the names): the end of the way when that lies outside, else
  // the first place outside it passes; empty when that cannot be had.
  bool StaysInGameFolder(std::string* where = nullptr) const;

  // Where the way really leads, as StaysInGameFolder gives it.
  std::string WhereItLeads() const;

  // Opens `below` (names as they lie on disk, '/' between them; "" the name
  // itself) under the name as Open does, but allowing no link anywhere on
  // the way, the name's own included: a copy or a removal that walks a tree
  // takes each folder and file as what it is. ELOOP for a link.
  int OpenBelowWithoutLinks(std::string_view below, int flags, mode_t mode = 0) const;

 private:
  friend std::vector<FolderSpelling> FolderSpellings(std::string_view folder);
  friend bool FindSpellingLeadingOut(std::string_view path, std::string& spelling, std::string& shown,
                                     std::string& where);
  Fd base_;              // the game folder, or the root for a full path outside it
  unsigned long long resolve_ = 0;  // the kernel's rule for names under base_
  std::string start_;    // the host path of base_ as the name gave it: "" (relative), the game folder's full path, "/"
  std::string given_;    // the text of the given path that stands for base_
  std::vector<std::string> parts_;  // the names as given (CP932)
  std::vector<std::string> disk_;   // the names as on disk, one for each
  std::string rel_;      // disk_ joined by '/': what is resolved from base_
  std::string last_;
};

// A spelling on disk of a folder, open to be listed.
class FolderSpelling {
 public:
  int fd() const { return fd_.get(); }
  // The folder's path on disk, as PathBeneath::Host gives one.
  const std::string& host() const { return host_; }
  // The names in it, "." and ".." left out, in the order the folder gives.
  std::vector<std::string> Names() const;
  // Whether `name` in it (as on disk) leads to a folder, resolved as every
  // use resolves it.
  bool HoldsFolder(const std::string& name) const;

 private:
  friend std::vector<FolderSpelling> FolderSpellings(std::string_view folder);
  Fd base_, fd_;
  unsigned long long resolve_ = 0;
  std::string rel_, host_;
};

// Every spelling on disk of the folder `folder` (the system's form; ""
// the game folder) that can be looked in, the written one first.
std::vector<FolderSpelling> FolderSpellings(std::string_view folder);

// Opens `onDisk` (names exactly as they lie on disk, '/' between them,
// relative to the game folder: a name a listing of it gave) under the rule
// PathBeneath::Open keeps, no other spelling looked for. -1 with errno: EXDEV
// when the way leads out of the game folder.
int OpenOnDisk(const std::string& onDisk, int flags, mode_t mode = 0);

// The names in the folder whose handle is `folder`, as FolderSpelling::Names.
std::vector<std::string> NamesIn(int folder);

// The names of a path in the system's form, split at the separators that are
// no trail byte of a double-byte character; `absolute` tells whether it
// starts at a root (after a drive, "C:", which is dropped).
std::vector<std::string> SplitPath(std::string_view path, bool& absolute);
// ASCII letters without regard to case, as the lookup compares names.
bool EqualNoCase(std::string_view a, std::string_view b);
// Whether a name on disk is a spelling of the name `raw` (CP932 as given) or
// `want` (the same in UTF-8).
bool IsSpellingOf(std::string_view disk, std::string_view want, std::string_view raw);

// For tests: take the layer's own walk, as on a kernel without openat2.
void UseOwnWalkForTest(bool own);

}  // namespace os
