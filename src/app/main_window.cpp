/*
 * Keeps the main window handle and posts close requests to it. A request made while no handle is
 * set is remembered, and the exchange posts it once, when SetMainWindow supplies a handle.
 */
#include "app/main_window.h"

#include "platform/messages.h"

std::atomic<HWND> g_hWnd{nullptr};

namespace {
std::atomic<bool> g_bRememberedClose{false};
}

void PostCloseRequest(HWND hwnd) {
  if (!hwnd) {
    g_bRememberedClose.store(true);
    return;
  }
  os::PostMessage(hwnd, WM_CLOSE, 0, 0);
}

void PostMainWindowClose() { PostCloseRequest(g_hWnd.load()); }

void SetMainWindow(HWND hwnd) {
  g_hWnd.store(hwnd);
  if (hwnd && g_bRememberedClose.exchange(false)) os::PostMessage(hwnd, WM_CLOSE, 0, 0);
}

bool TakeRememberedClose() { return g_bRememberedClose.exchange(false); }
