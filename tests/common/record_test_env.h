// A working folder with the log and the trace open, and a main window that
// collects the close requests, for tests of the record base and the checked
// access. The log's and the trace's settings and the record files' shared
// state are put back after.
#pragma once
#include <string>

#include "common/log.h"
#include "common/main_window.h"
#include "app/main_window.h"
#include "platform/messages.h"
#include "global_guard.h"
#include "test_util.h"

namespace q4test {

class RecordTestEnv {
 public:
  RecordTestEnv() : dir_(true) {
    g_LogPath[0] = 0;
    g_bTraceStarted = false;
    OpenLogFile("Report_Game.txt");
    SetTraceFile(1, "DU_Vadi.txt");
    TakeRememberedClose();
    window_ = os::CreateMessageWindow();
    SetMainWindow(window_);
  }
  ~RecordTestEnv() {
    SetMainWindow(nullptr);
    TakeRememberedClose();
    os::DestroyMessageWindow(window_);
    os::MSG msg;
    while (os::PeekMessage(&msg, nullptr, 0, 0, os::PM_REMOVE)) {
    }
  }
  const TempDir& dir() const { return dir_; }
  std::string Log() const { return ReadFile(dir_.path() / "Report_Game.txt"); }
  std::string Trace() const { return ReadFile(dir_.path() / "DU_Vadi.txt"); }
  // The number of WM_CLOSE requests the main window got since the last call.
  int TakeCloses() {
    int n = 0;
    os::MSG msg;
    while (os::PeekMessage(&msg, window_, 0, 0, os::PM_REMOVE))
      if (msg.message == WM_CLOSE) ++n;
    return n;
  }
  // Whether a failure ended the program (its status 1, its line in the log)
  // since the last call; cleared, so that the next failure is seen anew.
  bool TakeFailure() {
    const bool failed = ClosedOnFailure();
    SetClosedOnFailure(false);
    return failed;
  }

 private:
  KeepLog keepLog_;
  KeepRecordFiles keepRecordFiles_;
  TempDir dir_;
  HWND window_;
};

}  // namespace q4test
