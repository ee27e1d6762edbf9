#include "common/main_window.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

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
// The threads that a close gave up on.
std::mutex g_givenUpMutex;
std::vector<DWORD> g_givenUp;
}  // namespace

namespace {
// WM_CLOSE to the window; without memory for the message the window thread
// is asked to make it itself, so that no close is ever lost.
void PostClose(HWND hwnd) {
  try {
    os::PostMessage(hwnd, WM_CLOSE, 0, 0);
  } catch (...) {
    os::RequestMainWindowClose();
  }
}
}  // namespace

void PostCloseRequest(HWND hwnd) {
  if (!hwnd) {
    std::lock_guard<std::mutex> lock(g_closeMutex);
    g_bRememberedClose = true;
    return;
  }
  PostClose(hwnd);
}

void PostMainWindowClose() {
  std::lock_guard<std::mutex> lock(g_closeMutex);
  if (HWND hwnd = g_hWnd.load()) PostClose(hwnd);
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

void NoteThreadGivenUp(DWORD id) {
  std::lock_guard<std::mutex> lock(g_givenUpMutex);
  g_givenUp.push_back(id);
}

bool ThreadGivenUp(DWORD id) {
  std::lock_guard<std::mutex> lock(g_givenUpMutex);
  return std::find(g_givenUp.begin(), g_givenUp.end(), id) != g_givenUp.end();
}
