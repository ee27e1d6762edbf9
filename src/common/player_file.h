// The player's own files (story slots, Challenge.dat, rankings, Option.dat,
// Boot.dat, Window.dat): reading one into a record while telling a missing file
// from a refused one, and keeping a file that cannot be read before anything
// overwrites it. These files are the player's: damage of any kind is refused
// with a log line that names the file, and the game goes on with defaults.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class cSaveData;

// What reading a player's file found. Only kFileLoaded is a success.
enum eFileRead : int32_t {
  kFileStopped = -3,  // the program's end stopped the read: neither damaged nor read, and not to be written over
  kFileNewer = -2,    // of a version a later release may have: refused
  kFileDamaged = -1,  // there, but unreadable, too large or damaged (any version no release has)
  kFileMissing = 0,
  kFileLoaded = 1,
};

// The highest data version a later release may have written. A file of a
// version above this player's and up to this one is newer: refused, and left
// alone where its caller keeps newer files. Any other version above this
// player's (a negative one, or one thousands beyond), as random bytes give,
// no release has: the file is damaged.
constexpr int32_t kMaxPlausibleVersion = 9999;

// The largest file each kind of record can be, far above what its format
// reaches in play; a larger file is refused before it is read.
constexpr uint64_t kMaxSettingsFileBytes = uint64_t(64) << 10;  // options, Boot.dat, Window.dat
constexpr uint64_t kMaxRankingFileBytes = uint64_t(1) << 20;    // five tables of twenty rows
constexpr uint64_t kMaxStoryFileBytes = uint64_t(32) << 20;     // a game state with its saved heroes

// Where a player's file is read, moved aside and written: the one place a
// lookup of `path` takes (whichever spelling of its folders inside the game
// folder holds it, as os::PathBeneath finds it), named as it lies on disk in
// `placed`. Every reader and writer below takes its place here once and
// works on that name only. A place whose way leads out of the game folder (a
// spelling of its folders written so, or the file itself a link that leads
// out) is refused with the line the game's files get, "file refused : <name>
// ( outside the game folder : <where> )", and false: such a file is neither
// read, nor moved, nor written. Each use of the name is bound beneath the
// game folder by itself: a way out met there later (a folder swapped for a
// link) is refused with the same line.
bool PlacePlayerFile(const char* path, std::string& placed);

// Reads a whole record file into `record` (give it a fresh record: a failed
// read may leave part of the file in it), at the place PlacePlayerFile gives
// it. A missing file says nothing, and a file outside the game folder is
// refused as PlacePlayerFile says and then taken as missing; every other
// failure writes one log line naming the file: a folder in its place, a file
// that cannot be read, one above `maxBytes` (not read at all), one of a newer
// version, or damage found while reading (a short file, a count the rest
// cannot hold, a field or string the record does not know, a version no
// release has). Bytes after a whole record are logged and the record is
// kept; `trailing` (when given) tells whether there were any. A read that
// the program's end stopped (a file longer than one piece of the read) is
// no damage: kFileStopped, and nothing is logged.
eFileRead ReadPlayerFile(const char* path, cSaveData& record, uint64_t maxBytes, bool* trailing = nullptr);

// Before a player's file is overwritten, at the place PlacePlayerFile gives
// it: a file that exists and is not a whole `probe` record and nothing more
// (damaged, too large, with trailing bytes, or newer when `keepNewer` is
// false) is renamed to "<name>.bak" (or "<name>.bak2" and on: the first name
// at which nothing stands, a link that points at nothing included) in its
// own folder and logged with the reason ("file moved aside : <name> ->
// <backup> ( <reason> )"), both named as they lie on disk. False, with a log
// line, when the file must not be overwritten: a newer file while `keepNewer`
// is set, a file that could not be moved, one outside the game folder, or
// one whose read the program's end stopped (what it holds is not known: it
// is neither moved aside nor written over; the trace says so, "file kept :
// <name> ( reading stopped: the program ends )").
// `newerKept` (when given) tells whether the refusal was that newer file, so
// that the caller can say why.
bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer, uint64_t maxBytes,
                      bool* newerKept = nullptr);

// Writes `record` as a player's file: PrepareOverwrite and the write of the
// whole file, both at the one place PlacePlayerFile gives it. False when the
// file was kept (logged as PrepareOverwrite says) or could not be written
// ("save failed : <name>").
bool SavePlayerFile(const char* path, cSaveData& record, cSaveData& probe, bool keepNewer, uint64_t maxBytes,
                    bool* newerKept = nullptr);
