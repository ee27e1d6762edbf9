/*
 * Answers the machine report's questions from Linux sources: uname for the version, sysinfo, the
 * address-space limit and /proc/self/statm for memory, statvfs for disk space, and the CPUID and
 * time-stamp instructions on x86. Tests replace the version record, free disk space, extended
 * CPUID leaves and processor clock through the values kept here; the version record is guarded by
 * a mutex, the others are atomics.
 */
#include "platform/sysinfo.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace os {
namespace {
std::mutex g_mutex;
bool g_haveTestVersion = false;
OSVERSIONINFO g_testVersion;
std::atomic<int64_t> g_testDiskFree{-1};
std::atomic<bool> g_noExtendedLeaves{false};
std::atomic<double> g_testCpuClock{0.0};
}  // namespace

bool GetVersionEx(OSVERSIONINFO* info) {
  if (!info) return false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_haveTestVersion) {
      // The caller's size field is kept, as the real path also never touches it.
      DWORD size = info->dwOSVersionInfoSize;
      *info = g_testVersion;
      info->dwOSVersionInfoSize = size;
      return true;
    }
  }
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwPlatformId = 2;
  info->dwBuildNumber = 0;
  info->szCSDVersion[0] = 0;
  struct utsname u;
  if (::uname(&u) == 0) {
    std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "(%.40s %.40s %.40s)", u.sysname, u.release, u.machine);
    unsigned a = 0, b = 0, c = 0;
    // The kernel release becomes a build number: "6.8.12-generic" gives 6·10000 + 8·100 + 12 =
    // 60812; a release without a leading number leaves 0.
    if (std::sscanf(u.release, "%u.%u.%u", &a, &b, &c) >= 1) info->dwBuildNumber = a * 10000 + b * 100 + c;
  }
  return true;
}

void SetTestVersion(const OSVERSIONINFO* info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_haveTestVersion = info != nullptr;
  if (info) g_testVersion = *info;
}

void ShareAllocatorArenasUnderACap() {
  constexpr int kArenas = 2;
  struct rlimit rl;
  // Only a finite RLIMIT_AS limits the allocator to two arenas; an unlimited or unreadable limit
  // changes nothing.
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, kArenas);
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  // Everything but the caller's dwLength is zeroed first, so a failing sysinfo leaves the physical
  // and page-file figures at 0.
  DWORD len = status->dwLength;
  std::memset(status, 0, sizeof *status);
  status->dwLength = len;
  struct sysinfo si;
  if (::sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    status->dwTotalPhys = uint64_t(si.totalram) * unit;
    status->dwAvailPhys = uint64_t(si.freeram + si.bufferram) * unit;
    status->dwTotalPageFile = uint64_t(si.totalram + si.totalswap) * unit;
    status->dwAvailPageFile = uint64_t(si.freeram + si.freeswap) * unit;
    // The load is the share of physical memory not available: 8 GiB total with 2 GiB available
    // gives 100 − 25 = 75.
    if (status->dwTotalPhys)
      status->dwMemoryLoad = DWORD(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
  }
  struct rlimit rl;
  // Without a lower limit the address space is taken as 2^47 bytes on 64-bit builds and 4 GiB
  // otherwise; a smaller RLIMIT_AS replaces it.
  uint64_t total = (sizeof(void*) == 8) ? (uint64_t(1) << 47) : (uint64_t(1) << 32);
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < total) total = rl.rlim_cur;
  status->dwTotalVirtual = total;
  // The address space in use is the process's virtual size.
  uint64_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    // The first field of statm is the program's total size in pages, turned into bytes; an
    // unreadable file counts as nothing in use.
    if (std::fscanf(f, "%lu", &pages) == 1) used = uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  status->dwAvailVirtual = used < total ? total - used : 0;
}

bool GetDiskFreeSpaceEx(const char* directory, uint64_t* freeToCaller) {
  int64_t test = g_testDiskFree.load();
  if (test >= 0) {
    *freeToCaller = uint64_t(test);
    return true;
  }
  struct statvfs sv;
  if (::statvfs(directory ? directory : ".", &sv) != 0) return false;
  *freeToCaller = uint64_t(sv.f_bavail) * uint64_t(sv.f_frsize);
  return true;
}

void SetTestDiskFree(int64_t bytes) { g_testDiskFree.store(bytes); }

bool CpuId(uint32_t leaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
  // With extended leaves hidden, leaf 0x80000000 names itself as the highest extended leaf, so
  // none lies above it, and every other extended leaf fails.
  if ((leaf & 0x80000000u) && g_noExtendedLeaves.load()) {
    if (leaf == 0x80000000u) {
      regs[0] = 0x80000000u;
      regs[1] = regs[2] = regs[3] = 0;
      return true;
    }
    return false;
  }
  unsigned a, b, c, d;
  __cpuid(leaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return false;
#endif
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}

void SetTestNoExtendedCpuLeaves(bool none) { g_noExtendedLeaves.store(none); }
void SetTestCpuClock(double hz) { g_testCpuClock.store(hz); }
double TestCpuClock() { return g_testCpuClock.load(); }

}  // namespace os
