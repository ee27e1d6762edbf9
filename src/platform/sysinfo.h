// What the machine report asks of the system: its version, memory, free disk
// space and processor identification.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace os {

// The version record the report reads. This system reports the NT family at
// version 10.0 and puts the kernel's own name in the service-pack text, so the
// report names the real system.
struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;  // 0 Win32s, 1 the 9x family, 2 NT
  char szCSDVersion[128];
};
bool GetVersionEx(OSVERSIONINFO* info);
// Tests: report this record instead (null: the real one again).
void SetTestVersion(const OSVERSIONINFO* info);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  uint64_t dwTotalPhys;
  uint64_t dwAvailPhys;
  uint64_t dwTotalPageFile;
  uint64_t dwAvailPageFile;
  uint64_t dwTotalVirtual;
  uint64_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

// Called first, before any thread runs. Under a capped address space (ulimit
// -v) the C library's allocator would reserve 64 MB of it for each thread
// that allocates (an arena of its own): a few threads' reservations, never
// used, took room the game needed, and a cap of 300 MB ran out where one of
// 160 MB did not. The threads then share at most two arenas. Without a cap
// nothing changes.
void ShareAllocatorArenasUnderACap();

// Bytes available to the caller on the disk of `directory` (null: the working
// directory); false when it cannot be asked.
bool GetDiskFreeSpaceEx(const char* directory, uint64_t* freeToCaller);
// Tests: answer with this byte count (negative: ask the disk again).
void SetTestDiskFree(int64_t bytes);

// Processor identification: false where the processor has none.
bool CpuId(uint32_t leaf, uint32_t regs[4]);
uint64_t ReadTimeStampCounter();
// Tests: pretend that the processor has no extended leaves (or has them again).
void SetTestNoExtendedCpuLeaves(bool none);
// Tests: the clock measurement returns at once with this value (0: measure).
void SetTestCpuClock(double hz);
double TestCpuClock();

}  // namespace os
