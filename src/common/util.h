// Small functions the whole system shares: formatting, Shift-JIS text,
// message boxes, file names and numbered files. All text is code page 932.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/types.h"

#define Q4_PRINTF(f, a) __attribute__((format(printf, f, a)))

constexpr size_t kFormatBufferSize = 5120;
constexpr size_t kMessageBufferSize = 1024;

extern const double g_Sqrt2;     // the square root of 2
extern const double g_InvSqrt2;  // its inverse, the one diagonal factor every rule uses

// A random integer in [min(a, b), max(a, b)] from the game's generator
// (os::rand): rand() modulo the span, plus the lower bound. The span is
// counted in 64 bits, so the full int32 range neither overflows nor divides
// by zero.
int32_t RandRange(int32_t a, int32_t b);

// printf-style formatting. The text is cut at the buffer's size (minus the
// NUL), never in the middle of a double-byte character.
void Format(std::string& out, const char* format, ...) Q4_PRINTF(2, 3);
// The same into a caller's buffer of `size` bytes; returns the length written.
size_t FormatBounded(char* buffer, size_t size, const char* format, va_list args);

// Formats the variable arguments of the enclosing printf-style function into
// the array `buffer`; `last` is its format, the last named parameter.
#define Q4_FORMAT_ARGS(buffer, last)                     \
  do {                                                   \
    va_list q4args_;                                     \
    va_start(q4args_, last);                             \
    FormatBounded(buffer, sizeof buffer, last, q4args_); \
    va_end(q4args_);                                     \
  } while (0)

bool IsSjisPair(const char* p);
int32_t SjisStrLen(const char* text);

// String routines of the script language and the record files. SubStr: at
// most `count` bytes of `text` from `position`; empty when the position lies
// past the end (never an error). RecalcStringLength: after bytes were written
// into the string in place, its length becomes that of its text up to the
// first NUL.
std::string SubStr(const std::string& text, size_t position, size_t count = std::string::npos);
void RecalcStringLength(std::string& text);

// Message boxes: over a full-screen display the drawing layer draws them,
// otherwise the system's box is shown.
int MesBox(const char* text, const char* caption, UINT type);
int ErrBox(const char* text);
int ErrBoxF(const char* format, ...) Q4_PRINTF(1, 2);
// The boxes that end the game, and the debug box, are the log's (common/log.h).

// Paths: buffers of MAX_PATH bytes, changed in place unless an output is named.
// A result that would not fit gives false and leaves the output unchanged.
// The forms on strings take a path of any length (the game folder may lie as
// deep as the system allows).
bool ToRelativePath(char* path);
bool ToRelativePathStr(std::string& path);
bool ToFullPath(char* path);
bool ToFullPathStr(std::string& path);
void StripDirectory(char* path);
bool ChangeExtension(char* destination, const char* source, const char* extension);
bool RemoveExtension(char* path);
bool RemoveExtensionStr(std::string& path);
bool GetExtension(char* destination, const char* path);
bool MakeNumberedName(char* destination, const char* source, int number);
bool MakeNumberedNameStr(std::string& out, const std::string& source, int number);
bool FindLastNumberedFile(char* destination, const char* path, const char* extension);
bool FindLastNumberedFileStr(std::string& out, const std::string& path, const char* extension);
// A path as the player's messages name a file: named inside the game folder
// (the working directory, NameStaysInGameFolder), relative to it
// ("user_data\rpl4\a.rpl4_833"), as the game's own files are named;
// elsewhere as it is. It looks at the name only: the disk is not asked.
std::string GameFolderName(const std::string& path);
// Whether a file name stays inside the game folder by its text alone: not
// absolute, no drive, and no ".." that climbs above the folder ("a\..\b"
// stays). Backslash and slash both separate; the trail byte of a
// double-byte character does not.
bool NameStaysInGameFolder(const char* name);
// Whether a file name that a game's data gives (a stage, replay, picture,
// sound or music name) stays inside the game folder: by its name
// (NameStaysInGameFolder), and the file itself must lie there too, judged by
// where it really is on disk: a link in the folder (the file's or a
// folder's on its way) that leads out of it is outside. Every reader of
// such a name asks this first and treats a name refused as a file that is
// missing.
bool IsInsideGameFolder(const char* name);

// A file name as a log or trace line writes it: each control character
// (bytes 0x00 to 0x1F and 0x7F) escaped, line feed, carriage return and tab
// as "\n", "\r" and "\t", the others as "\xNN", so that a name can neither
// end its line nor start another. Every other byte stays as it is: the
// double-byte characters of code page 932 (whose trail bytes are never
// control characters) and the backslashes of a path. Null gives "".
std::string LogName(const char* name);
std::string LogName(const std::string& name);
// The same into a caller's buffer of `size` bytes (NUL-terminated), taking no
// memory, for the line written when memory ran out; the text is cut before
// an escape or a double-byte character that would not fit whole. The length
// written.
size_t LogNameBounded(char* out, size_t size, const char* name);

// The request the play scene hands to the pause thread.
struct WaitRequest {
  int32_t mode;  // 1 message, 2 and 3 effect and picture, 4 stage-end accounting
  int32_t step;  // 10 or 0
  int32_t a;
  int32_t b;
  int32_t last;  // always 0
};
void InitWaitRequest(WaitRequest* request, int32_t mode, int32_t a, int32_t b, int32_t c);
