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

// Reads a whole record file into `record` (give it a fresh record: a failed
// read may leave part of the file in it). A missing file says nothing; every
// other failure writes one log line naming the file: a folder in its place,
// a file that cannot be read, one above `maxBytes` (not read at all), one of a
// newer version, or damage found while reading (a short file, a count the
// rest cannot hold, a field or string the record does not know, a version no
// release has). Bytes after a whole record are logged and the record is kept;
// `trailing` (when given) tells whether there were any. With `why` given nothing is logged: the
// reason of a refusal, or the trailing bytes, are put there instead.
eFileRead ReadPlayerFile(const char* path, cSaveData& record, uint64_t maxBytes, bool* trailing = nullptr,
                         std::string* why = nullptr);

// Before a player's file is overwritten: a file that exists and is not a
// whole `probe` record and nothing more (damaged, too large, with trailing
// bytes, or newer when `keepNewer` is false) is renamed to "<path>.bak" (or
// "<path>.bak2" and on when that exists) and logged with the reason ("file
// moved aside : <path> -> <backup> ( <reason> )"). False, with a log line,
// when the file must not be overwritten: a newer file while `keepNewer` is
// set, or a file that could not be moved. `newerKept` (when given) tells
// whether the refusal was that newer file, so that the caller can say why.
bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer, uint64_t maxBytes,
                      bool* newerKept = nullptr);
