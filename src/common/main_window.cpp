#include "common/main_window.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/messages.h"

std::atomic<HWND> g_hWnd{nullptr};
std::atomic<int32_t> g_bRankReply{0};
std::atomic<int32_t> g_bFileSelReply{0};
std::atomic<int32_t> g_nFileSelResult{0};
std::atomic<int32_t> g_bFromEditor{0};

const char* const kMainWndClass = "Quorvel4";
const char* const kEditorWndClass = "Quorvel4_Editor";
const char* const kEditorWndTitle = "Quorvel4";

namespace {
// Guards the hand-over between a close request made before the window exists
// and the window being set, so that no request falls between the two.
std::mutex g_closeMutex;
bool g_bRememberedClose = false;
// The failure record: none yet, a failure ended the program, or the
// program's status was taken without one (a failure after that is too late to
// say so and writes nothing, so that the log and the status agree).
enum FailureRecord : int { kNoFailure, kFailed, kEndedWithoutFailure };
std::atomic<int> g_nFailureRecord{kNoFailure};
// The threads that a close gave up on.
std::mutex g_givenUpMutex;
std::vector<DWORD> g_givenUp;
}  // namespace

void PostCloseRequest(HWND hwnd) {
  if (!hwnd) {
    std::lock_guard<std::mutex> lock(g_closeMutex);
    g_bRememberedClose = true;
    return;
  }
  os::PostMessage(hwnd, WM_CLOSE, 0, 0);
}

void PostMainWindowClose() {
  std::lock_guard<std::mutex> lock(g_closeMutex);
  if (HWND hwnd = g_hWnd.load()) os::PostMessage(hwnd, WM_CLOSE, 0, 0);
  else g_bRememberedClose = true;
}

void SetMainWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_closeMutex);
  g_hWnd.store(hwnd);
  if (hwnd && g_bRememberedClose) {
    g_bRememberedClose = false;
    os::PostMessage(hwnd, WM_CLOSE, 0, 0);
  }
}

bool TakeRememberedClose() {
  std::lock_guard<std::mutex> lock(g_closeMutex);
  bool was = g_bRememberedClose;
  g_bRememberedClose = false;
  return was;
}

void NoteFailure(const char* reason) {
  int expected = kNoFailure;
  if (!g_nFailureRecord.compare_exchange_strong(expected, kFailed)) return;
  // One line whatever the text holds: a box's text may run over lines, and a
  // file name from the data may hold any byte.
  LogPrintf("異常終了 : %s", LogName(reason).c_str());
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

void NoteThreadGivenUp(DWORD id) {
  std::lock_guard<std::mutex> lock(g_givenUpMutex);
  g_givenUp.push_back(id);
}

bool ThreadGivenUp(DWORD id) {
  std::lock_guard<std::mutex> lock(g_givenUpMutex);
  return std::find(g_givenUp.begin(), g_givenUp.end(), id) != g_givenUp.end();
}
