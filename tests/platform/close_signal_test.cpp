// SIGINT and SIGTERM while a modal loop of the layer waits: the dialogs on
// show end as their close box ends them, innermost first, one opened later
// ends at once, and the WM_CLOSE that the signal made reaches the main
// window, once, after the dialogs are gone. Before there is a main window,
// the message box in a window of its own ends the same way. The main
// window's close box while dialogs wait does what a signal does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

int g_closes = 0;  // WM_CLOSE reaching the main window
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    return 0;
  }
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

constexpr UINT kOpenInner = WM_USER + 1;
LRESULT g_innerResult = 0;

os::DlgTemplate TwoButtons() {
  os::DlgTemplate t;
  t.caption = "t";
  t.cx = 120, t.cy = 40;
  t.items = {{IDOK, os::DlgItemKind::DefButton, 5, 20, 50, 14, "OK"},
             {IDCANCEL, os::DlgItemKind::Button, 60, 20, 50, 14, "取消"}};
  return t;
}

// Buttons end the dialog with their id; kOpenInner runs a second dialog on
// top of this one.
LRESULT DlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return 1;
    case WM_COMMAND: {
      const int id = int(wParam & 0xFFFF);
      if (id == IDOK || id == IDCANCEL) os::EndDialog(dlg, id);
      return 1;
    }
    case kOpenInner: g_innerResult = os::DialogBoxIndirectParam(TwoButtons(), dlg, &DlgProc, 0); return 1;
    default: return 0;
  }
}

class platform_CloseSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    g_closes = 0;
    g_innerResult = 0;
    os::InstallCloseSignals();
    os::TakeDialogRecords();
  }
  void TearDown() override {
    os::RemoveCloseSignals();
    os::SetDialogResponder(nullptr);
    if (main_) os::DestroyWindow(main_);
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) {
    }
    os::TakeDialogRecords();
  }
  // Dispatches what waits in the queue, as the program's message loop does.
  void Dispatch() {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
  }
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(platform_CloseSignal, DialogsEndAsClosedAndTheMainWindowThenCloses) {
  os::RegisterClass(os::WNDCLASS{"Q4CloseSignalMain", &MainProc, 0});
  main_ = os::CreateWindow("Q4CloseSignalMain", "main", 0, 50, 60, 640, 480);
  ASSERT_NE(main_, nullptr);
  ASSERT_EQ(os::GetMainWindow(), main_);
  Dispatch();
  // The outer dialog opens an inner one; the signal comes while the inner
  // one waits, with nothing of either answered.
  int shown = 0;
  os::SetDialogResponder([&](HWND dlg) {
    if (++shown == 1) os::PostMessage(dlg, kOpenInner, 0, 0);
    else ::raise(SIGTERM);
  });
  const LRESULT outer = os::DialogBoxIndirectParam(TwoButtons(), main_, &DlgProc, 0);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(g_innerResult, IDCANCEL);
  EXPECT_EQ(outer, IDCANCEL);
  EXPECT_TRUE(os::CloseSignalled());
  EXPECT_EQ(g_closes, 0);  // no dialog took the close for itself or passed it on early

  // Opened later, with nobody to answer: each ends at once as closed.
  os::SetDialogResponder([](HWND) {});
  EXPECT_EQ(os::DialogBoxIndirectParam(TwoButtons(), main_, &DlgProc, 0), IDCANCEL);
  EXPECT_EQ(os::ShowMessageBoxInProgram("データが存在しません！", "確認", MB_YESNO), IDNO);
  EXPECT_EQ(os::ShowMessageBoxInProgram("x", "エラー", MB_OK), IDOK);
  const std::vector<os::DialogRecord> records = os::TakeDialogRecords();
  ASSERT_EQ(records.size(), 5u);
  for (const os::DialogRecord& r : records) EXPECT_FALSE(r.shown.empty());

  // The one close, for the main window's procedure.
  Dispatch();
  EXPECT_EQ(g_closes, 1);
}

// The close box of the main window while a dialog over a dialog waits: both
// end as closed, the inner first, and the close reaches the main window once,
// after both; the program is not asked to end by a signal.
TEST_F(platform_CloseSignal, TheCloseBoxEndsTheDialogsAndThenClosesTheMainWindow) {
  os::RegisterClass(os::WNDCLASS{"Q4CloseSignalMain", &MainProc, 0});
  main_ = os::CreateWindow("Q4CloseSignalMain", "main", 0, 50, 60, 640, 480);
  ASSERT_NE(main_, nullptr);
  Dispatch();
  int shown = 0;
  os::SetDialogResponder([&](HWND dlg) {
    if (++shown == 1) os::PostMessage(dlg, kOpenInner, 0, 0);
    else os::InjectCloseBox(main_);
  });
  const LRESULT outer = os::DialogBoxIndirectParam(TwoButtons(), main_, &DlgProc, 0);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(g_innerResult, IDCANCEL);
  EXPECT_EQ(outer, IDCANCEL);
  EXPECT_FALSE(os::CloseSignalled());
  EXPECT_EQ(g_closes, 0);  // not while a dialog was up
  Dispatch();
  EXPECT_EQ(g_closes, 1);
}

TEST_F(platform_CloseSignal, TheBoxInAWindowOfItsOwnEndsAsClosed) {
  ASSERT_EQ(os::GetMainWindow(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  struct Case {
    UINT type;
    int answer;
  } const cases[] = {
      {MB_YESNO, IDNO}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OK, IDOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    os::RemoveCloseSignals();
    os::InstallCloseSignals();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The signal comes while the box waits for a key that never comes.
    std::atomic<bool> raised{false};
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      raised.store(true);
      ::raise(SIGINT);
    });
    EXPECT_EQ(os::ShowMessageBoxInProgram("二重起動", "二重起動", c.type), c.answer);
    EXPECT_TRUE(raised.load());  // it waited for the signal
    later.join();
    // Opened once the program was asked to end: answered at once.
    EXPECT_EQ(os::ShowMessageBoxInProgram("二重起動", "二重起動", c.type), c.answer);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// Writes to a pipe whose reader is gone, as the program writes to a display
// server or a sound server that went away: the write fails with EPIPE (0 to
// the parent) rather than the process ending by a signal unheard.
void WriteToAPipeWithNoReader() {
  os::InstallCloseSignals();
  int fds[2];
  if (::pipe(fds) != 0) std::_Exit(3);
  ::close(fds[0]);
  const ssize_t written = ::write(fds[1], "x", 1);
  std::_Exit(written < 0 && errno == EPIPE ? 0 : 2);
}

}  // namespace

// A connection whose other end went is told by the failed write, which the
// program hears and ends in order on; SIGPIPE would end it at once, with no
// line in the log and no saved place.
TEST(platform_CloseSignals, AWriteWithNoReaderFailsAndEndsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteToAPipeWithNoReader(), testing::ExitedWithCode(0), "");
}
