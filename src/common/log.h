// The log "Report_Game.txt" and the trace "DU_Vadi.txt". Each line is opened,
// written and closed on its own, so the files hold everything written up to
// the moment the program ends, however it ends. Line ends are CR LF.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "common/util.h"
#include "platform/sysinfo.h"
#include "platform/types.h"

// As long as a path the system takes: the game folder may lie deep.
extern char g_LogPath[kMaxPathBytes];
extern char g_TracePath[kMaxPathBytes];
extern std::atomic<int32_t> g_bTraceOn;
extern std::atomic<bool> g_bTraceStarted;

// Creates or empties the log; 0 when it cannot be made, with the system's
// reason in `why`.
int32_t OpenLogFile(const char* path, std::string* why = nullptr);
int32_t LogPrintf(const char* format, ...) Q4_PRINTF(1, 2);
int32_t LogPrintfTrace(const char* format, ...) Q4_PRINTF(1, 2);
int32_t LogPrintfMsg(const char* format, ...) Q4_PRINTF(1, 2);
// How many error boxes (ErrBox, and so LogPrintfMsg and ErrBoxAndEnd) have
// been shown while the program was not ending. A failure told in its box is
// a failure however the box is closed, by an answer or by a close signal that
// ended its wait. ErrBox counts each with CountErrorBoxTold.
uint64_t FailuresTold();
void CountErrorBoxTold();
int32_t LogSystemInfo();

// For the reports that other layers append (the display report): opens the
// log for appending under the log's lock, or returns null. Text written with
// LogWrite has every "\n" written as CR LF. LogClose releases the lock.
FILE* LogOpen();
void LogWrite(FILE* file, const char* text);
void LogWriteF(FILE* file, const char* format, ...) Q4_PRINTF(2, 3);
void LogClose(FILE* file);

void SetTraceFile(int32_t on, const char* path);
void TraceWrite(const char* text);
void TraceWriteStr(const char* text);
void TracePrintf(const char* format, ...) Q4_PRINTF(1, 2);
void TraceFatal(HWND window, const char* format, ...) Q4_PRINTF(2, 3);

// The program ends because something failed (a picture a scene needs, a
// stage that cannot be read, broken data, no memory ...): the failure is
// recorded and WM_CLOSE is posted to the main window as PostMainWindowClose
// does, so that the program closes in order and then ends with status 1.
// The first failure of a run writes the one line that says why the program
// ends, "異常終了 : <reason>", to the log; the reason is text, not a format,
// and its control characters are escaped as in LogName. A close by the
// player (the close box, Escape, the game's own quit) does not come here and
// ends with status 0.
void PostFailureClose(const char* reason);
void PostFailureCloseF(const char* format, ...) Q4_PRINTF(1, 2);
// Records the failure as PostFailureClose does, for a caller that posts the
// close itself.
void NoteFailure(const char* reason);
// Records the failure as NoteFailure does, and also after the end began when
// an error box was shown since FailuresTold() was `toldBefore` (the failure
// was told before the close that ended its box's wait).
void NoteFailureTold(const char* reason, uint64_t toldBefore);
// True once a failure has ended the program: its status is then 1.
bool ClosedOnFailure();
// The program's end takes its status: whether a failure ended it. From then
// on a failure (in a thread the close gave up on, which may still run) is
// recorded nowhere and writes no line, so that the log says why the program
// ended exactly when its status says that it failed.
bool TakeFailureForStatus();
// Sets the record (tests put it back; false lets the next failure log again).
void SetClosedOnFailure(bool failed);

// Boxes that end the game, and the box shown only while the trace is on.
int DebugBoxF(const char* format, ...) Q4_PRINTF(1, 2);
// The error box, then the game ends on that failure with the box's text as
// its reason (PostFailureClose).
void ErrBoxAndEnd(const char* text);
void ErrBoxAndEndF(const char* format, ...) Q4_PRINTF(1, 2);
// No memory: its box, and the game ends on it.
void MemoryErr();
// Whether an error says there was no room: no memory (std::bad_alloc), or a
// thread or mapping the system could not make for want of memory or threads
// (std::system_error with EAGAIN or ENOMEM). Such a failure is told as no
// memory, whatever it was making.
bool IsNoRoomError(const std::exception& e);
// Whether a thread can be made now, with a working margin (16 MB) besides.
// Something that could not be made or opened while there is not that room
// (the address space, the memory or the threads allowed used up) failed for
// want of room: a thread or a buffer of its own, or of the library it asked.
bool RoomForAThread();
// Inside a catch block: the game ends in order on the error being handled,
// as MemoryErr for no memory, otherwise with "<where> : <what>" (or
// "<where> : unknown exception") as its reason.
void EndOnCaughtError(const char* where) noexcept;

// Machine queries.
struct CpuInfo {
  char brand[256];
  char vendor[256];
  int32_t bMMX;
  int32_t bSSE;
  int32_t bSSE2;
  int32_t b3DNow;
  int32_t b3DNowExt;
  double clock;  // Hz
};
int GetWindowsVersionName(char* buffer, int32_t* major, int32_t* minor);
bool IsWindowsVersionAtLeast(int32_t major, int32_t minor);
void GetMemoryStatus(os::MEMORYSTATUS* status);
void GetCpuInfo(CpuInfo* info);
double MeasureCpuClock();
int32_t QueryDiskFreeSpace(const char* directory);
int32_t GetDdiVersion();
