#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "app/main_window.h"
#include "global_guard.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/sysinfo.h"
#include "test_util.h"

namespace {

using q4test::ReadFile;
using q4test::TempDir;

std::string Fixture(const std::string& name) {
  return ReadFile(std::filesystem::path(Q4_SOURCE_DIR) / "tests" / "fixtures" / name);
}

// The log and the trace as a fresh run has them, put back as they were after.
struct LogReset {
  LogReset() {
    g_LogPath[0] = 0;
    SetTraceFile(0, "");
    g_bTraceStarted = false;
  }
  ~LogReset() { os::SetMessageBoxResponder(nullptr); }
  q4test::KeepLog keep;
};

TEST(common_Log, WritesLinesWithCrLfAsExpectedFile) {
  TempDir dir(true);
  LogReset reset;
  EXPECT_EQ(LogPrintf("before open"), 0);  // before OpenLogFile: nothing
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Report_Game.txt"));

  q4test::WriteFile(dir.path() / "Report_Game.txt", "old run\r\n");
  char path[MAX_PATH] = "Report_Game.txt";
  ASSERT_TRUE(ToFullPath(path));
  ASSERT_EQ(OpenLogFile(path), 1);  // empties the old file
  EXPECT_EQ(LogPrintf("App : ver %s", "833"), 1);
  LogPrintf("first");
  LogPrintf("second line\nbroken");  // an embedded line break is CR LF too
  LogPrintf("%s", "100% done");
  EXPECT_EQ(ReadFile(dir.path() / "Report_Game.txt"), Fixture("log/expected_log.txt"));

  // the log removed while running: lines are dropped, not recreated
  std::filesystem::remove(dir.path() / "Report_Game.txt");
  EXPECT_EQ(LogPrintf("lost"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Report_Game.txt"));
}

TEST(common_Log, TraceIsEmptiedByItsFirstWriteAndOffByDefault) {
  TempDir dir(true);
  LogReset reset;
  q4test::WriteFile(dir.path() / "DU_Vadi.txt", "previous run\r\n");
  SetTraceFile(0, "DU_Vadi.txt");
  TraceWrite("off");
  TracePrintf("off %d", 1);
  TraceWriteStr("off");
  EXPECT_EQ(ReadFile(dir.path() / "DU_Vadi.txt"), "previous run\r\n");

  SetTraceFile(1, "DU_Vadi.txt");
  TraceWrite("trace one");
  TracePrintf("%s two", "TRACE");
  EXPECT_EQ(ReadFile(dir.path() / "DU_Vadi.txt"), Fixture("log/expected_trace.txt"));
}

TEST(common_Log, FailedFirstTraceOpenIsNotRetriedAsEmptying) {
  TempDir dir(true);
  LogReset reset;
  SetTraceFile(1, "nofolder\\DU_Vadi.txt");
  TraceWrite("dropped");
  EXPECT_TRUE(g_bTraceStarted.load());
  std::filesystem::create_directory(dir.path() / "nofolder");
  q4test::WriteFile(dir.path() / "nofolder" / "DU_Vadi.txt", "kept\r\n");
  TraceWrite("appended");
  EXPECT_EQ(ReadFile(dir.path() / "nofolder" / "DU_Vadi.txt"), "kept\r\nappended\r\n");
}

// A game folder comes from a stranger's archive: the log's or the trace's
// name may hold a link to a file of the user's (by its full path or by a
// relative one), a link to a place where nothing is yet, a second name of a
// file of the user's (a hard link), or a pipe. None is written through: it
// is moved aside as it is, a plain file is made in its place and takes the
// lines, and the log says what was moved. (The pipe has a reader here, so
// that a program that wrote into it would not wait for one.)
TEST(common_Log, TheLogAndTheTraceAreMadeAsPlainFilesOnly) {
  namespace fs = std::filesystem;
  enum Kind { kLink, kRelativeLink, kDanglingLink, kHardLink, kPipe };
  const char* const kKindNames[] = {"link", "relative link", "dangling link", "hard link", "pipe"};
  for (const std::string name : {"Report_Game.txt", "DU_Vadi.txt"})
    for (const Kind kind : {kLink, kRelativeLink, kDanglingLink, kHardLink, kPipe}) {
      SCOPED_TRACE(name + ", " + kKindNames[kind]);
      TempDir outside;
      const std::string keys = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJd user@host\n";
      q4test::WriteFile(outside.path() / "authorized_keys", keys);
      TempDir game(true);
      LogReset reset;
      int reader = -1;
      switch (kind) {
        case kLink: fs::create_symlink(outside.path() / "authorized_keys", name); break;
        case kRelativeLink:
          fs::create_symlink(fs::relative(outside.path() / "authorized_keys", game.path()), name);
          break;
        case kDanglingLink: fs::create_symlink(outside.path() / "made_here", name); break;
        case kHardLink: fs::create_hard_link(outside.path() / "authorized_keys", name); break;
        case kPipe:
          ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
          reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
          ASSERT_GE(reader, 0);
          break;
      }
      std::string why;
      ASSERT_EQ(OpenLogFile("Report_Game.txt", &why), 1) << why;
      LogPrintf("App : ver 833");
      SetTraceFile(1, "DU_Vadi.txt");
      TraceWrite("trace line");

      EXPECT_EQ(ReadFile(outside.path() / "authorized_keys"), keys);
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside.path() / "made_here")));
      struct stat st {};
      ASSERT_EQ(::lstat(name.c_str(), &st), 0);
      if (reader >= 0 && !S_ISREG(st.st_mode)) ::close(reader);
      ASSERT_TRUE(S_ISREG(st.st_mode));  // a pipe would hold the reads below
      EXPECT_EQ(st.st_nlink, 1u);
      const fs::file_status aside = fs::symlink_status(name + ".bak");
      const fs::file_type asideType =
          kind == kPipe ? fs::file_type::fifo : kind == kHardLink ? fs::file_type::regular : fs::file_type::symlink;
      EXPECT_EQ(aside.type(), asideType);
      const std::string what =
          kind == kPipe ? "a pipe" : kind == kHardLink ? "a file with another name elsewhere" : "a symbolic link";
      const std::string moved = "file moved aside : " + name + " -> " + name + ".bak ( " + what + " )";
      // The log's own move is its first line; the trace's is told as it happens.
      EXPECT_EQ(ReadFile("Report_Game.txt"), name == "Report_Game.txt" ? moved + "\r\nApp : ver 833\r\n"
                                                                       : "App : ver 833\r\n" + moved + "\r\n");
      EXPECT_EQ(ReadFile("DU_Vadi.txt"), "trace line\r\n");
      if (reader >= 0) {
        char byte;
        EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went into the pipe
        ::close(reader);
      }
    }
}

// What is put in the log's place once the log is made (a link to a file of
// the user's, a second name of one, a pipe that nobody reads) is neither
// written through nor waited on, by a line, a report or the failure line;
// nor is the log that is refused made again.
TEST(common_Log, WhatIsPutInTheLogsPlaceLaterIsNotWrittenThroughNorWaitedOn) {
  namespace fs = std::filesystem;
  enum Kind { kLink, kHardLink, kPipe };
  const char* const kKindNames[] = {"link", "hard link", "pipe"};
  for (const Kind kind : {kLink, kHardLink, kPipe}) {
    SCOPED_TRACE(kKindNames[kind]);
    TempDir outside;
    q4test::WriteFile(outside.path() / "authorized_keys", "key\n");
    TempDir game(true);
    LogReset reset;
    ASSERT_EQ(OpenLogFile("Report_Game.txt"), 1);
    ASSERT_EQ(LogPrintf("App : ver 833"), 1);
    fs::remove("Report_Game.txt");
    switch (kind) {
      case kLink: fs::create_symlink(outside.path() / "authorized_keys", "Report_Game.txt"); break;
      case kHardLink: fs::create_hard_link(outside.path() / "authorized_keys", "Report_Game.txt"); break;
      case kPipe: ASSERT_EQ(::mkfifo("Report_Game.txt", 0644), 0); break;
    }
    const fs::file_type there = fs::symlink_status("Report_Game.txt").type();
    // On another thread, so that a write that waits for a reader of the pipe
    // is seen as waiting, and then let go.
    std::atomic<bool> done{false};
    int32_t line = -1;
    bool reportOpened = true;
    std::thread writer([&] {
      line = LogPrintf("line");
      FILE* report = LogOpen();
      reportOpened = report != nullptr;
      if (report) LogClose(report);
      NoteFailure("the reason");
      done = true;
    });
    const bool ended = q4test::WaitUntil([&] { return done.load(); }, 30000);
    if (!ended) {
      const int reader = ::open("Report_Game.txt", O_RDONLY | O_NONBLOCK);
      q4test::WaitUntil([&] { return done.load(); }, 30000);
      if (reader >= 0) ::close(reader);
    }
    writer.join();
    EXPECT_TRUE(ended) << "a write waited on what stands in the log's place";
    EXPECT_EQ(line, 0);
    EXPECT_FALSE(reportOpened);
    EXPECT_EQ(ReadFile(outside.path() / "authorized_keys"), "key\n");
    EXPECT_EQ(fs::symlink_status("Report_Game.txt").type(), there);
  }
}

TEST(common_Log, TraceFatalPostsCloseEvenWithTracingOff) {
  TempDir dir(true);
  LogReset reset;
  HWND w = os::CreateMessageWindow();
  SetTraceFile(0, "DU_Vadi.txt");  // a real trace path: only the switch keeps it away
  TraceFatal(w, "fatal %d", 3);
  os::MSG msg;
  ASSERT_TRUE(os::PeekMessage(&msg, w, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DU_Vadi.txt"));
  os::DestroyMessageWindow(w);
}

TEST(common_Log, MessageLineGoesToLogTraceAndBoxUnchanged) {
  TempDir dir(true);
  LogReset reset;
  os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return IDOK; });
  ASSERT_EQ(OpenLogFile("Report_Game.txt"), 1);
  SetTraceFile(1, "DU_Vadi.txt");
  LogPrintfMsg("%s", "50% of %d");
  LogPrintfTrace("both %d", 7);
  EXPECT_EQ(ReadFile(dir.path() / "Report_Game.txt"), "50% of %d\r\nboth 7\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "DU_Vadi.txt"), "50% of %d\r\nboth 7\r\n");
  auto boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "50% of %d");
  EXPECT_EQ(boxes[0].caption, "エラー");

  // A text longer than the 1024-byte buffer is cut, never written past it,
  // and the cut never leaves half a double-byte character.
  std::string longText(1021, 'a');
  longText += "表表";
  LogPrintfMsg("%s", longText.c_str());
  boxes = os::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(1021, 'a') + "表");

  // The log gone: the message is still shown and traced.
  std::filesystem::remove(dir.path() / "Report_Game.txt");
  EXPECT_EQ(LogPrintfMsg("still shown"), 0);
  EXPECT_EQ(os::TakeMessageBoxRecords().size(), 1u);
}

TEST(common_Log, LinesFromSeveralThreadsStayWhole) {
  TempDir dir(true);
  LogReset reset;
  ASSERT_EQ(OpenLogFile("Report_Game.txt"), 1);
  SetTraceFile(1, "DU_Vadi.txt");
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogPrintfTrace("thread %d line %d", t, i);
    });
  for (auto& th : threads) th.join();
  for (const char* name : {"Report_Game.txt", "DU_Vadi.txt"}) {
    std::string text = ReadFile(dir.path() / name);
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      ASSERT_NE(end, std::string::npos) << name;
      seen.insert(text.substr(pos, end - pos));
      pos = end + 2;
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines)) << name;
    EXPECT_TRUE(seen.count("thread 3 line 299")) << name;
  }
}

TEST(common_Log, SystemReportLines) {
  TempDir dir(true);
  LogReset reset;
  os::SetTestCpuClock(2.5e9);
  os::SetTestDiskFree(10ll * 1024 * 1024 * 1024);  // 10 GB shows as the 2 GB cap
  os::SetTestNoExtendedCpuLeaves(true);
  ASSERT_EQ(OpenLogFile("Report_Game.txt"), 1);
  ASSERT_EQ(LogSystemInfo(), 1);
  os::SetTestDiskFree(-1);
  os::SetTestNoExtendedCpuLeaves(false);
  os::SetTestCpuClock(0);

  std::string text = ReadFile(dir.path() / "Report_Game.txt");
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    ASSERT_FALSE(l.empty());
    ASSERT_EQ(l.back(), '\r');
    lines.push_back(l.substr(0, l.size() - 1));
  }
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].rfind("OS :  (Linux", 0), 0u) << lines[0];  // no name for this version
  // no brand text: the CPU line still has its three fields
  EXPECT_TRUE(lines[1].find("  2500") != std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].rfind("CPU : ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Mem Total : ", 0), 0u);
  EXPECT_EQ(lines[6], "HD Free : 2048MB");
}

TEST(common_Log, VersionNamesAndTheirReportedNumbers) {
  struct Case {
    DWORD platform, major, minor;
    const char* name;
    int32_t repMajor, repMinor;
  } cases[] = {
      {0, 3, 1, "Windows 3.1", 1, 0},       {1, 4, 0, "Windows 95", 1, 0},
      {1, 4, 10, "Windows 98", 1, 10},      {1, 4, 90, "Windows Me", 1, 90},
      {1, 4, 50, "", 1, 50},                {2, 4, 0, "Windows NT 4.0", 4, 0},
      {2, 5, 1, "Windows XP", 5, 1},        {2, 6, 0, "Windows Vista", 6, 0},
      {2, 6, 2, "Windows 8", 6, 2},         {2, 10, 0, "", 10, 0},
      {7, 9, 9, "", 6, 1},
  };
  for (const auto& c : cases) {
    os::OSVERSIONINFO v{};
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    v.dwBuildNumber = 42;
    std::snprintf(v.szCSDVersion, sizeof v.szCSDVersion, "SP1");
    os::SetTestVersion(&v);
    char buf[512];
    int32_t M = 0, m = 0;
    GetWindowsVersionName(buf, &M, &m);
    EXPECT_EQ(std::string(buf), std::string(c.name) + " SP1 PID " + std::to_string(c.platform) + " Build 42");
    EXPECT_EQ(M, c.repMajor) << c.name;
    EXPECT_EQ(m, c.repMinor) << c.name;
  }
  os::OSVERSIONINFO nine{0, 4, 10, 0, 1, ""};
  os::SetTestVersion(&nine);
  EXPECT_FALSE(IsWindowsVersionAtLeast(5, 0));  // the 9x family reports major 1
  os::SetTestVersion(nullptr);
  EXPECT_TRUE(IsWindowsVersionAtLeast(6, 0));
  EXPECT_EQ(GetDdiVersion(), 9);
}

}  // namespace
