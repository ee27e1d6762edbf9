// The millisecond clock, sleeping and the local date and time. A test can replace the clock: while a
// test clock is installed, timeGetTime reads it and Sleep advances it instead
// of waiting, so frame pacing can be tested without real time passing.
#pragma once
#include "platform/types.h"

namespace os {

DWORD timeGetTime();  // 32-bit milliseconds since an arbitrary start; wraps every 49.7 days
inline DWORD GetTickCount() { return timeGetTime(); }
void Sleep(DWORD ms);
UINT timeBeginPeriod(UINT ms);
UINT timeEndPeriod(UINT ms);

// High-resolution counter in nanoseconds (frequency 1e9).
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// Test clock.
void InstallTestClock(DWORD start);
void AdvanceTestClock(DWORD ms);
void UninstallTestClock();
bool TestClockInstalled();

// The local date and time, as the player's files store it: eight 16-bit
// words (16 bytes, written raw into save files). wDayOfWeek counts from
// Sunday = 0.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
void GetLocalTime(SYSTEMTIME* time);
// Test local time: while one is set, GetLocalTime answers it; null removes it.
void SetTestLocalTime(const SYSTEMTIME* time);

// Called at every blocking layer call (Sleep, message waits, presentation), so
// that a thread asked to suspend parks there. The thread service sets it.
using ParkHook = void (*)();
void SetParkHook(ParkHook hook);
void ParkIfSuspended();

}  // namespace os
