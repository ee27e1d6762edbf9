// Files and paths in the system's own form: code page 932 text with backslash
// separators, relative to the working directory (the game folder), looked up
// without regard to case as on the system the games were made on. Full paths
// have the form "\home\user\game\file" (the host path with backslashes).
// Every function here reaches a name under the game folder only through
// PathBeneath (platform/beneath.h): resolved from the game folder's handle by
// the kernel in the call that uses it, no way out of the folder followed (an
// absolute link included). Such a use fails with errno EXDEV.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace os {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// The longest name of one file or folder the system here takes (NAME_MAX),
// in bytes of its host (UTF-8) name.
constexpr size_t kMaxNameBytes = 255;

// The host path (UTF-8, slashes) of a path in the system's form, as
// PathBeneath::LookUp finds it (for a message or a trace: a use looks the
// name up itself). Each existing component is matched without regard to
// case; the rest are kept as written. Where a folder stands in several
// spellings side by side (bmp and BMP, as an archive unpacked twice leaves
// them), every spelling beneath the game folder is looked in: the path is
// the first that holds the whole path, else the one that holds most of it.
// The CP932 text is converted before separators are read, so the trail byte
// 0x5C of a double-byte character is never taken for a separator.
std::string HostPath(std::string_view path);
// The full host path of `path` as code page 932 text, with '/' between its
// names: a file or folder as a message names it to a person.
std::string ShownPath(std::string_view path);

// The system's words for the error of the last call that failed on this
// thread (errno), for a log line or a message: "Permission denied".
std::string LastErrorText();

// fopen on a path in the system's form. The text-mode letter 't' is accepted and
// ignored: callers that write lines write their CR LF themselves. To read
// (mode "r" without "+"), only a regular file opens: a device, a pipe or a
// folder in its place is refused at once. Null with errno EXDEV for a way out
// of the game folder.
FILE* OpenFile(std::string_view path, const char* mode);

// What stands at a path, a link followed. Nothing (false) with errno EXDEV
// where the way leads out of the game folder: there, but not for the player.
DWORD GetFileAttributes(std::string_view path);
bool FileExists(std::string_view path);       // a file or a folder
bool DirectoryExists(std::string_view path);
bool CreateDirectory(std::string_view path);  // one level; true when it exists afterwards
bool DeleteFile(std::string_view path);
bool RenameFile(std::string_view from, std::string_view to);
// The most a file of each kind that a game gives can hold. A file above its
// kind's bound is no file of that kind (a runaway file, a device, damage) and
// is refused before it is read: the game's record files (System.dat, the
// database, the world map, the palettes, the stages: the largest real ones
// are a few megabytes), pictures (the largest picture the drawing layer takes,
// 2^26 dots of 4 bytes, with its headers), tunes and sound effects.
constexpr uint64_t kMaxRecordFileBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxPictureFileBytes = (uint64_t(256) << 20) + (uint64_t(1) << 20);
constexpr uint64_t kMaxTuneFileBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxSoundFileBytes = uint64_t(128) << 20;

// The reason a use gives for a way out of the game folder.
constexpr const char* kOutsideTheGameFolder = "outside the game folder";

// Reads a whole regular file, of at most `maxBytes` (the most a file of its
// kind can hold). A device, a pipe or a folder in its place, a larger file, or
// the program's end while it is read (it reads in pieces and looks between
// them) makes the read fail at once, `why` saying which; a way out of the
// game folder too ("outside the game folder", errno EXDEV).
bool ReadWholeFile(std::string_view path, std::string& out, uint64_t maxBytes, std::string* why = nullptr);
// Why the reader of a kind of file whose files hold at most `maxBytes` refuses
// the file at `path` without reading it, in ReadWholeFile's words: it is a
// folder, a device or a pipe, larger, outside the game folder, or cannot be
// opened. Empty when the file may be read, and when there is no file at all
// (no refusal, a missing file).
std::string RefusalOf(std::string_view path, uint64_t maxBytes);
// The size in bytes of a file (not a folder); false when it cannot be had
// (errno EXDEV for a way out of the game folder).
bool GetFileSize(std::string_view path, uint64_t& size);

// How OpenLineFile opens the log or the trace: made new or emptied, appended
// to (made when missing), or appended to only when it is there.
enum class LineFileOpen { kEmpty, kAppend, kAppendExisting };
// What OpenLineFile did or why it failed.
struct LineFileReport {
  std::string why;        // why nothing was opened
  std::string movedTo;    // the name what stood in the file's place was renamed to
  std::string movedWhat;  // what that was: "a symbolic link", "a pipe" ...
};
// Opens a file the program writes its lines into (the log, the trace) to
// write, as a plain file only. A game folder comes from a stranger's archive:
// the file's name may hold a symbolic link (to a file of the user's, to a
// place where none is yet), a pipe that nobody reads, a device or a folder,
// or a second name of a file that lives elsewhere. None is opened: nothing
// is written through a link, and no open waits on a pipe. With kEmpty and
// kAppend such a thing is first renamed to "<path>.bak" (or "<path>.bak2"
// and on, the first name that is free) and the file made new; with
// kAppendExisting it is refused. Null when the file cannot be opened, the
// reason in the report.
FILE* OpenLineFile(std::string_view path, LineFileOpen how, LineFileReport* report = nullptr);

// A file that a line is later appended to when memory may have run out (the
// line that says why the program ends): its host path is found beforehand,
// and AppendToTarget then takes no memory (an open, writes and a close). A
// file that is not there is not made, as a line appended to a removed log.
struct AppendTarget {
  char host[4096] = "";
  bool ready = false;
};
bool PrepareAppendTarget(std::string_view path, AppendTarget& target);
// Appends only to a plain file, as OpenLineFile with kAppendExisting.
bool AppendToTarget(const AppendTarget& target, const char* data, size_t size);

// Whether a file can be made in `folder`: a file of a temporary's name is
// made there new (never through a link) on the folder's handle, and removed
// again. `why` (when given) receives the system's reason when it cannot
// ("Permission denied", "Read-only file system", "No such file or
// directory", "outside the game folder").
bool CanWriteIn(std::string_view folder, std::string* why = nullptr);

// Writes a whole file through a temporary file beside it and a rename, so that a
// failed write never destroys the file that was there. The temporary is always
// a new file: a link or a file standing at its name is removed first, never
// written through. Both are made on the handle of the folder the lookup
// took: what is swapped into the folder's name meanwhile is never written
// in. False on any failure (errno EXDEV: the folder leads out of the game
// folder).
bool WriteFileAtomic(std::string_view path, const void* data, size_t size);
// The temporary file name WriteFileAtomic writes `name` (without folder) to
// first, for the process `pid`: "<name>.tmp<pid>".
std::string TemporaryName(std::string_view name, long pid);
// True for a name of that form ("<something>.tmp" and decimal digits).
bool IsTemporaryName(std::string_view name);
// Deletes the temporaries in a folder whose writing process is gone: a save
// interrupted by a kill or a crash leaves one behind. The number deleted.
int RemoveStaleTemporaries(std::string_view folder);

// Whether a use of `path` stays in the game folder, as every use here
// resolves it (PathBeneath::StaysInGameFolder): what it names opens beneath
// the game folder, or is not there while the way to it stays inside; a way
// out (a link that leads out, an absolute link, a ".." above the folder, a
// full path elsewhere) or a loop of links does not. `where` (when given)
// then receives where it really leads, read from the links on disk, as a
// full path in code page 932 with '/' between the names, for a message; empty
// when that cannot be had. It tells a reader beforehand, to word its
// refusal: the bound itself is on each use.
bool LiesInWorkingFolder(std::string_view path, std::string* where = nullptr);

// The first spelling on disk of the folder `path` (the one a lookup takes, a
// link that points at nothing included, then every other: USER_DATA and
// User_Data beside user_data) that leads out of the game folder; false when
// every one stays inside. `spelling` names it in the system's form as on disk
// ("USER_DATA"; "USER_DATA\story" below a USER_DATA that leads out), `shown`
// gives its full path as ShownPath gives one, and `where` where it really
// leads (empty when that cannot be had).
bool FindSpellingLeadingOut(std::string_view path, std::string& spelling, std::string& shown, std::string& where);

// Renames the file at `path` to "<path>.bak", or "<path>.bak2" and on up to
// "<path>.bak<most>", in the folder the lookup took, on its handle: the first
// name at which nothing stands, judged without following a link (one that
// points at nothing takes its name). Nothing at a name is ever replaced.
// `backup` receives the name it was moved to; false when it could not be
// moved, the reason in `why` (when given).
bool MoveAside(std::string_view path, int most, std::string& backup, std::string* why = nullptr);

// The working directory in the system's full form ("\home\u\game").
bool GetCurrentDirectory(std::string& out);
// A path is relative unless it starts with a separator or a drive ("C:").
bool PathIsRelative(std::string_view path);
// The full form of a path: relative paths are taken from the working directory;
// "." and ".." components are resolved.
bool GetFullPathName(std::string_view path, std::string& out);
// The path of `to` (a file) relative to `from` (a folder), both full; false when
// they share no root (another drive).
bool PathRelativePathTo(std::string& out, std::string_view from, std::string_view to);

// A name as it lies on disk, in CP932: a UTF-8 name (as this system writes
// names) converted, or the bytes themselves of one that is not UTF-8 but
// CP932 throughout (as an archive made on Windows leaves its names), which the
// lookup of HostPath then finds as they are. What neither holds becomes '?'.
std::string DiskNameToCp932(std::string_view name);

// Names (CP932, without folder) of the entries of a folder that match a
// pattern with '*' and '?', compared without regard to case, sorted, each
// once; a folder in several spellings is listed from every one. The
// temporaries of WriteFileAtomic are never listed.
// `pattern` is a path in the system's form whose last component is the pattern.
std::vector<std::string> FindFiles(std::string_view pattern, bool wantDirectories = false);

// The highest number n, 0 .. 999, for which "<path>_nnn" (three digits) names
// a file or a folder, found as a lookup finds names (without regard to case,
// in every spelling of its folder); -1 when there is none. One listing of the
// folder answers for the thousand names.
int LastNumberedName(std::string_view path);

// Why CopyFolder failed, besides its text.
enum class CopyFault {
  kNone,
  kNoSpace,  // the disk (or the user's share of it) is full
  kStopped,  // the program's end stopped the copy
  kOther,
};
// Copies a folder and everything in it into a new folder `to`, which it makes
// (a name that is there already, even a link, fails the copy). Only folders
// and regular files are copied, each judged as it is, without following a
// link: a symbolic link (to a file, to a folder, to a device, to the folder
// itself), a pipe or a device fails the copy, `from` itself too. The copy
// looks for the program's end between files and between the pieces of a
// file, and stops. False when anything could not be copied; `why` then
// names the first thing that failed, under `from` or `to` as given, with the
// reason ("data\\System.dat : No space left on device", "default\\zero : a
// symbolic link"), and `fault` says what kind of failure it was.
bool CopyFolder(std::string_view from, std::string_view to, std::string* why = nullptr, CopyFault* fault = nullptr);
// Removes a folder and everything in it; true when it is gone afterwards.
bool RemoveFolder(std::string_view path);

// True when the name matches the wildcard pattern, without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace os
