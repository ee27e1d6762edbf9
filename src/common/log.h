// The log "Report_Game.txt" and the trace "DU_Vadi.txt". Each line is opened,
// written and closed on its own, so the files hold everything written up to
// the moment the program ends, however it ends. Line ends are CR LF.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "common/util.h"
#include "platform/sysinfo.h"
#include "platform/types.h"

extern char g_LogPath[MAX_PATH];
extern char g_TracePath[MAX_PATH];
extern std::atomic<int32_t> g_bTraceOn;
extern std::atomic<bool> g_bTraceStarted;

int32_t OpenLogFile(const char* path);
int32_t LogPrintf(const char* format, ...) Q4_PRINTF(1, 2);
int32_t LogPrintfTrace(const char* format, ...) Q4_PRINTF(1, 2);
int32_t LogPrintfMsg(const char* format, ...) Q4_PRINTF(1, 2);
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
