// The player's own files (story slots, Challenge.dat, rankings, replays):
// reading one into a record while telling a missing file from a damaged or
// newer one, keeping an unreadable file before it is overwritten, and the
// names built from stage names.
#pragma once
#include <cstdint>
#include <string>

class cSaveData;

// What reading a player's file found. Only kFileLoaded is a success.
enum eFileRead : int32_t {
  kFileNewer = -2,    // written by a newer version: refused
  kFileDamaged = -1,  // there, but unreadable or damaged
  kFileMissing = 0,
  kFileLoaded = 1,
};

// Reads a whole record file into `record` (give it a fresh record: a failed
// read may leave part of the file in it).
eFileRead ReadPlayerFile(const char* path, cSaveData& record);

// Before a player's file is overwritten: a file that exists and cannot be
// read as a `probe` record (damaged, or newer when `keepNewer` is false) is
// renamed to "<path>.bak" (or "<path>.bak2" and on when that exists) and
// logged. False, with a log line, when the file must not be overwritten: a
// newer file while `keepNewer` is set, or a bad file that could not be moved.
bool PrepareOverwrite(const char* path, cSaveData& probe, bool keepNewer);

// A file name taken from a stage name, kept inside the folder it is put in:
// the text after the last '\' or '/', each control byte and each of
// : * ? " < > | replaced by '_', at most `maxBytes` (200) bytes, cut on a
// character boundary. Code page 932 aware: a trail byte is never a separator
// or replaced. A name with none of these stays as it is.
constexpr size_t kMaxFileComponent = 200;
std::string SafeFileComponent(const std::string& name, size_t maxBytes = kMaxFileComponent);
