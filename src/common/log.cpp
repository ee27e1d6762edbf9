#include "common/log.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "common/main_window.h"
#include "common/numeric.h"
#include "platform/clock.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"

char g_LogPath[kMaxPathBytes] = "";
char g_TracePath[kMaxPathBytes] = "";
std::atomic<int32_t> g_bTraceOn{0};
std::atomic<bool> g_bTraceStarted{false};

namespace {
// Every thread writes the log and the trace; one lock per file keeps each line
// whole and keeps the trace's first write (which empties the file) first.
std::recursive_mutex g_logMutex;
std::mutex g_traceMutex;

// Writes text with every line feed as CR LF, as a text-mode file would.
void WriteText(FILE* f, const char* text) {
  const char* p = text;
  while (*p) {
    const char* nl = std::strchr(p, '\n');
    if (!nl) {
      std::fputs(p, f);
      break;
    }
    std::fwrite(p, 1, size_t(nl - p), f);
    std::fputs("\r\n", f);
    p = nl + 1;
  }
}

// The log as the failure line finds it when memory has run out: found
// beforehand, while lines are written, for the log's path at the time.
os::AppendTarget g_FailureTarget;
char g_FailureTargetPath[sizeof g_LogPath] = "";

// Called with the log's lock held; it takes memory only when the log's path
// changed since.
void PrepareFailureTarget() {
  if (g_FailureTarget.ready && std::strcmp(g_FailureTargetPath, g_LogPath) == 0) return;
  g_FailureTarget.ready = false;
  try {
    if (os::PrepareAppendTarget(g_LogPath, g_FailureTarget)) std::strcpy(g_FailureTargetPath, g_LogPath);
  } catch (...) {
    g_FailureTarget.ready = false;
  }
}

// After the display was lost the log says only that: what fails after it
// (a picture whose surface went with the display, the device's report) is
// the loss's doing, not a fault of its own. The trace keeps it.
bool KeptFromLog(const char* text) {
  if (!os::DisplayLost()) return false;
  if (g_bTraceOn.load()) TracePrintf("after the display was lost : %s", text);
  return true;
}

// The line that says what stood in the log's or the trace's place.
std::string MovedAsideLine(const char* path, const os::LineFileReport& report) {
  return "file moved aside : " + LogName(path) + " -> " + LogName(report.movedTo) + " ( " + report.movedWhat +
         " )";
}

int32_t LogLine(const char* text, bool toTrace) {
  std::lock_guard<std::recursive_mutex> lock(g_logMutex);
  if (!g_LogPath[0]) return 0;
  if (KeptFromLog(text)) return 1;
  PrepareFailureTarget();
  FILE* f = os::OpenLineFile(g_LogPath, os::LineFileOpen::kAppendExisting);
  if (!f) return 0;
  WriteText(f, text);
  WriteText(f, "\n");
  std::fclose(f);
  if (toTrace) TraceWrite(text);
  return 1;
}
}  // namespace

// The log is made as a plain file in the game folder: what else stands at its
// name (a symbolic link, a pipe, a device, a folder: a game folder comes from
// a stranger's archive) is moved aside first, never written through, and the
// log's first line says so.
int32_t OpenLogFile(const char* path, std::string* why) {
  std::lock_guard<std::recursive_mutex> lock(g_logMutex);
  g_LogPath[0] = '\0';
  // A path cut short would name another file.
  if (std::strlen(path) >= sizeof g_LogPath) {
    if (why) *why = "the path is too long";
    return 0;
  }
  std::memcpy(g_LogPath, path, std::strlen(path) + 1);
  os::LineFileReport report;
  FILE* f = os::OpenLineFile(g_LogPath, os::LineFileOpen::kEmpty, &report);
  if (!f) {
    g_LogPath[0] = '\0';
    if (why) *why = report.why;
    return 0;
  }
  if (!report.movedTo.empty()) {
    WriteText(f, MovedAsideLine(path, report).c_str());
    WriteText(f, "\n");
  }
  std::fclose(f);
  return 1;
}

int32_t LogPrintf(const char* format, ...) {
  char buf[kFormatBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  return LogLine(buf, false);
}

int32_t LogPrintfTrace(const char* format, ...) {
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  return LogLine(buf, true);
}

namespace {
// How many failures were told to the player (their box shown) before the
// program began to end.
std::atomic<uint64_t> g_nFailuresTold{0};
}  // namespace

uint64_t FailuresTold() { return g_nFailuresTold.load(); }

void CountErrorBoxTold() {
  if (!os::Ending()) g_nFailuresTold.fetch_add(1);
}

int32_t LogPrintfMsg(const char* format, ...) {
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  // After the program began to end, a failure is that of work the end
  // stopped: the trace keeps it, the log and the player are not told.
  if (os::Ending()) {
    TraceWrite(buf);
    return 1;
  }
  int32_t r = LogLine(buf, true);
  // A failure the user must see is shown even when the log cannot be written.
  if (!r) TraceWrite(buf);
  ErrBox(buf);
  return r;
}

FILE* LogOpen() {
  // A report after the display was lost is left out with the other lines.
  if (os::DisplayLost()) return nullptr;
  g_logMutex.lock();
  FILE* f = g_LogPath[0] ? os::OpenLineFile(g_LogPath, os::LineFileOpen::kAppendExisting) : nullptr;
  if (!f) {
    g_logMutex.unlock();
    return nullptr;
  }
  return f;
}

void LogWrite(FILE* file, const char* text) { WriteText(file, text); }

void LogWriteF(FILE* file, const char* format, ...) {
  char buf[kFormatBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  WriteText(file, buf);
}

void LogClose(FILE* file) {
  std::fclose(file);
  g_logMutex.unlock();
}

int32_t LogSystemInfo() {
  // Gather first: the clock measurement takes a second and must not hold the log.
  char osName[512] = "";
  GetWindowsVersionName(osName, nullptr, nullptr);
  CpuInfo cpu;
  GetCpuInfo(&cpu);
  os::MEMORYSTATUS mem;
  mem.dwLength = sizeof mem;
  GetMemoryStatus(&mem);
  int32_t disk = QueryDiskFreeSpace(nullptr);

  FILE* f = LogOpen();
  if (!f) return 0;
  const double mb = 1.0 / 1048576.0;
  LogWriteF(f, "OS : %s\n", osName);
  LogWriteF(f, "CPU : %s %s %d\n", cpu.vendor, cpu.brand, DoubleToInt32(cpu.clock * 0.000001));
  LogWriteF(f, "Mem Total : %.3fMB\n", double(mem.dwTotalPhys) * mb);
  LogWriteF(f, "Mem Free : %3.fMB\n", double(mem.dwAvailPhys) * mb);
  LogWriteF(f, "Vir Total : %.3fMB\n", double(mem.dwTotalVirtual) * mb);
  LogWriteF(f, "Vir Free : %3.fMB\n", double(mem.dwAvailVirtual) * mb);
  LogWriteF(f, "HD Free : %3.fMB\n", double(disk) * mb);
  LogClose(f);
  return 1;
}

void SetTraceFile(int32_t on, const char* path) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_bTraceOn.store(on);
  os::SjisCopyBounded(g_TracePath, sizeof g_TracePath, path);
}

void TraceWrite(const char* text) {
  if (!g_bTraceOn.load()) return;
  std::string movedAside;
  {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    os::LineFileReport report;
    FILE* f;
    if (g_bTraceStarted.load()) {
      f = os::OpenLineFile(g_TracePath, os::LineFileOpen::kAppend, &report);
    } else {
      f = os::OpenLineFile(g_TracePath, os::LineFileOpen::kEmpty, &report);
      g_bTraceStarted.store(true);  // not retried with "wt" even when it failed
    }
    if (!report.movedTo.empty()) movedAside = MovedAsideLine(g_TracePath, report);
    if (f) {
      WriteText(f, text);
      WriteText(f, "\n");
      std::fclose(f);
    }
  }
  // Told in the log once the trace is let go: a log line takes the trace's
  // lock in turn.
  if (!movedAside.empty()) LogPrintf("%s", movedAside.c_str());
}

void TraceWriteStr(const char* text) { TraceWrite(text); }

void TracePrintf(const char* format, ...) {
  if (!g_bTraceOn.load()) return;
  char buf[kFormatBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  TraceWrite(buf);
}

void TraceFatal(HWND window, const char* format, ...) {
  char buf[kFormatBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  TraceWrite(buf);
  // Only errors that end the game come here: the program's status says so.
  NoteFailure(buf);
  PostCloseRequest(window);
}

// ---- the failure that ends the program ----

namespace {
// The failure record: none yet, a failure ended the program, or the
// program's status was taken without one (a failure after that is too late to
// say so and writes nothing, so that the log and the status agree).
enum FailureRecord : int { kNoFailure, kFailed, kEndedWithoutFailure };
std::atomic<int> g_nFailureRecord{kNoFailure};
}  // namespace

namespace {
// "異常終了 : <reason>" as one line, written without taking memory: the reason
// escaped into a buffer on the stack, the log appended to by the path found
// before. This is the line of a run that ran out of memory as well.
void WriteFailureLine(const char* reason) noexcept {
  static const char kHead[] = "異常終了 : ";
  char line[kFormatBufferSize];
  size_t n = sizeof kHead - 1;
  std::memcpy(line, kHead, n);
  n += LogNameBounded(line + n, sizeof line - n - 2, reason);
  line[n++] = '\r';
  line[n++] = '\n';
  std::lock_guard<std::recursive_mutex> lock(g_logMutex);
  if (!g_LogPath[0]) return;
  PrepareFailureTarget();
  os::AppendToTarget(g_FailureTarget, line, n);
}
}  // namespace

void NoteFailure(const char* reason) {
  // Once the program ends on a close, what fails after (a read the close
  // stopped, a thread it ended) is no reason why it ended.
  if (os::Ending()) {
    try {
      TracePrintf("after the close : %s", reason);
    } catch (...) {
    }
    return;
  }
  int expected = kNoFailure;
  if (!g_nFailureRecord.compare_exchange_strong(expected, kFailed)) return;
  // One line whatever the text holds: a box's text may run over lines, and a
  // file name from the data may hold any byte.
  WriteFailureLine(reason);
}

void NoteFailureTold(const char* reason, uint64_t toldBefore) {
  // Its box was shown before the end began: the close that ended the box's
  // wait does not make it a close.
  if (os::Ending() && FailuresTold() != toldBefore) {
    int expected = kNoFailure;
    if (g_nFailureRecord.compare_exchange_strong(expected, kFailed)) WriteFailureLine(reason);
    return;
  }
  NoteFailure(reason);
}

void PostFailureClose(const char* reason) {
  NoteFailure(reason);
  PostMainWindowClose();
}

void PostFailureCloseF(const char* format, ...) {
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  PostFailureClose(buf);
}

bool ClosedOnFailure() { return g_nFailureRecord.load() == kFailed; }

bool TakeFailureForStatus() {
  int expected = kNoFailure;
  g_nFailureRecord.compare_exchange_strong(expected, kEndedWithoutFailure);
  return g_nFailureRecord.load() == kFailed;
}

void SetClosedOnFailure(bool failed) { g_nFailureRecord.store(failed ? kFailed : kNoFailure); }

int DebugBoxF(const char* format, ...) {
  if (!g_bTraceOn.load()) return 0;
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  return ErrBox(buf);
}

void ErrBoxAndEnd(const char* text) {
  // The line first: the box may take what memory is left, or its wait be
  // ended by the program's end. Without memory the box may not be made; the
  // game still ends on the failure.
  NoteFailure(text);
  try {
    ErrBox(text);
  } catch (...) {
  }
  PostMainWindowClose();
}

void ErrBoxAndEndF(const char* format, ...) {
  char buf[kMessageBufferSize];
  Q4_FORMAT_ARGS(buf, format);
  ErrBoxAndEnd(buf);
}

void MemoryErr() { ErrBoxAndEnd("メモリが不足しています！"); }

bool RoomForAThread() {
  // What a library's open takes besides its thread (its buffers, another
  // thread): held while the thread is made, so that an open that just failed
  // for want of room is not found roomy by the memory its failure gave back.
  constexpr size_t kMargin = size_t(16) << 20;
  try {
    std::unique_ptr<char[]> margin(new char[kMargin]);
    std::thread([] {}).join();
    return margin != nullptr;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
}

bool IsNoRoomError(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  if (!system) return false;
  // A thread or a mapping the system had no room for: the address space, the
  // memory or the threads allowed are used up.
  const std::error_code code = system->code();
  return code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory;
}

void EndOnCaughtError(const char* where) noexcept {
  // Called inside a catch block, often with no memory left: what it does must
  // not throw in turn, or the error would end the process instead.
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      if (IsNoRoomError(e))
        MemoryErr();
      else
        PostFailureCloseF("%s : %s", where, e.what());
    } catch (...) {
      PostFailureCloseF("%s : unknown exception", where);
    }
  } catch (...) {
    // The report failed in turn: the failure is kept without a word, and the
    // close is asked for all the same.
    if (!os::Ending()) {
      int expected = kNoFailure;
      g_nFailureRecord.compare_exchange_strong(expected, kFailed);
    }
    PostMainWindowClose();
  }
}

// ---- machine queries ----

int GetWindowsVersionName(char* buffer, int32_t* major, int32_t* minor) {
  os::OSVERSIONINFO v{};
  v.dwOSVersionInfoSize = sizeof v;
  os::GetVersionEx(&v);
  int32_t maj = 6, min = 1;
  const char* name = "";
  DWORD M = v.dwMajorVersion, m = v.dwMinorVersion;
  switch (v.dwPlatformId) {
    case 0:
      name = "Windows 3.1";
      maj = 1;
      min = 0;
      break;
    case 1:
      maj = 1;
      min = int32_t(m);
      if (m == 0) name = "Windows 95";
      else if (m == 10) name = "Windows 98";
      else if (m == 90) name = "Windows Me";
      break;
    case 2:
      maj = int32_t(M);
      min = int32_t(m);
      if (M == 3) name = "Windows NT 3.51";
      else if (M == 4) name = "Windows NT 4.0";
      else if (M == 5 && m == 0) name = "Windows 2000";
      else if (M == 5 && m == 1) name = "Windows XP";
      else if (M == 5 && m == 2) name = "Windows XP Professional x64 Edition ?";
      else if (M == 6 && m == 0) name = "Windows Vista";
      else if (M == 6 && m == 1) name = "Windows 7";
      else if (M == 6 && m == 2) name = "Windows 8";
      break;
    default: break;
  }
  if (major) *major = maj;
  if (minor) *minor = min;
  int written = 0;
  if (buffer) {
    written = std::snprintf(buffer, 512, "%s %s PID %d Build %d", name, v.szCSDVersion, int(v.dwPlatformId),
                            int(v.dwBuildNumber));
  }
  return written;
}

bool IsWindowsVersionAtLeast(int32_t major, int32_t minor) {
  int32_t maj = 0, min = 0;
  GetWindowsVersionName(nullptr, &maj, &min);
  return maj > major || (maj == major && min >= minor);
}

void GetMemoryStatus(os::MEMORYSTATUS* status) {
  status->dwLength = sizeof *status;
  os::GlobalMemoryStatus(status);
}

void GetCpuInfo(CpuInfo* info) {
  std::memset(info->brand, 0, sizeof info->brand);
  std::memset(info->vendor, 0, sizeof info->vendor);
  info->bMMX = info->bSSE = info->bSSE2 = info->b3DNow = info->b3DNowExt = 0;
  uint32_t r[4];
  if (os::CpuId(0, r) && r[0] > 0) {
    std::memcpy(info->vendor, &r[1], 4);
    std::memcpy(info->vendor + 4, &r[3], 4);
    std::memcpy(info->vendor + 8, &r[2], 4);
    uint32_t f[4];
    if (os::CpuId(1, f)) {
      info->bMMX = (f[3] >> 23) & 1;
      info->bSSE = (f[3] >> 25) & 1;
      info->bSSE2 = (f[3] >> 26) & 1;
    }
  }
  uint32_t e[4];
  if (os::CpuId(0x80000000u, e)) {
    uint32_t top = e[0];
    if (top >= 0x80000001u && os::CpuId(0x80000001u, e)) {
      info->b3DNowExt = (e[3] >> 30) & 1;
      info->b3DNow = (e[3] >> 31) & 1;
    }
    if (top >= 0x80000004u) {
      for (uint32_t leaf = 0; leaf < 3; ++leaf) {
        uint32_t b[4];
        if (os::CpuId(0x80000002u + leaf, b)) std::memcpy(info->brand + leaf * 16, b, 16);
      }
    }
  }
  info->clock = MeasureCpuClock();
}

double MeasureCpuClock() {
  if (double hz = os::TestCpuClock(); hz > 0) return hz;
  if (os::TestClockInstalled()) return 0.0;  // a stopped clock would never end the wait
  int64_t a = os::QueryPerformanceCounter();
  int64_t b = os::QueryPerformanceCounter();
  uint64_t t0 = os::ReadTimeStampCounter();
  DWORD start = os::timeGetTime();
  while (os::timeGetTime() - start < 1000) {
  }
  int64_t c = os::QueryPerformanceCounter();
  uint64_t t1 = os::ReadTimeStampCounter();
  double f = double(os::QueryPerformanceFrequency());
  double elapsed = double((c - b) - (b - a));
  if (elapsed <= 0) return 0.0;
  return double(t1 - t0) / (elapsed / f);
}

int32_t QueryDiskFreeSpace(const char* directory) {
  uint64_t bytes = 0;
  std::string host = directory ? os::HostPath(directory) : ".";
  if (!os::GetDiskFreeSpaceEx(host.c_str(), &bytes)) return 0;
  return bytes > 2147483647ull ? 2147483647 : int32_t(bytes);
}

int32_t GetDdiVersion() {
  if (IsWindowsVersionAtLeast(6, 0)) return 9;
  // No display diagnostics provider exists here: the interface version cannot be had.
  return 99999;
}
