// The window on a real X server (Xvfb) that goes away while other threads
// post to the window thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/log.h"
#include "e2e/own_display.h"
#include "test_util.h"
#include "platform/clock.h"
#include "platform/ending.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

void Say(const char* what) { (void)!::write(2, what, std::char_traits<char>::length(what)); }

std::atomic<int> g_taken{0};  // the posts the window took

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) g_taken.fetch_add(1);
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The address of the peer of socket `fd` ("" when it has none).
std::string PeerOf(int fd) {
  sockaddr_un a{};
  socklen_t n = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sun_family != AF_UNIX) return "";
  const size_t path = offsetof(sockaddr_un, sun_path);
  return n > path ? std::string(a.sun_path, n - path) : "";
}

// Breaks every connection of this process to the window's server but the
// window's own, as the server does when it closes its clients one after the
// other on its way down. Tells how many it broke.
int BreakTheOtherConnections(HWND w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(os::GetSdlWindow(w), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  const int own = ConnectionNumber(info.info.x11.display);
  const std::string server = PeerOf(own);
  int broken = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(fds)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own && fd != ::dirfd(fds) && !server.empty() && PeerOf(fd) == server) {
        ::shutdown(fd, SHUT_RDWR);
        ++broken;
      }
    }
    ::closedir(fds);
  }
  return broken;
}

bool g_sdlWaits = false;  // the loop waits in SDL's own wait, as a library's loop would

// Runs `ms` of the window thread's message loop.
void RunLoopFor(DWORD ms) {
  const DWORD start = os::GetTickCount();
  while (os::GetTickCount() - start < ms) {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    if (g_sdlWaits)
      SDL_WaitEventTimeout(nullptr, 5);
    else
      os::WaitMessageTimeout(5);
  }
}

void LoseTheServerWhileAnotherThreadPosts(bool sdlWaits) {
  g_sdlWaits = sdlWaits;
  auto display = std::make_unique<q4test::OwnDisplay>();
  if (display->name().empty()) std::_Exit(3);
  ::setenv("DISPLAY", display->name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  os::RegisterClass(os::WNDCLASS{"Q4ServerWindow", &PlainProc, 0});
  HWND w = os::CreateWindow("Q4ServerWindow", "テスト", 0, 100, 100, 640, 480);
  if (!w) std::_Exit(4);
  os::ShowWindow(w, SW_SHOW);
  os::SetDisplayLostHandler([](const char* why) {
    Say("lost: ");
    Say(why);
    Say(";");
  });
  os::SetExitHook([] {
    Say("exit;");
    std::_Exit(5);
  });
  std::atomic<bool> stop{false};
  // Another thread posts a millisecond after its last post was taken, as the
  // game thread wakes the window thread for each frame, only faster: the
  // posts find the window thread waiting and wake it.
  std::thread poster([&] {
    for (int posted = 0; !stop.load();) {
      if (g_taken.load() < posted) {
        std::this_thread::yield();
        continue;
      }
      os::Sleep(1);
      os::PostMessage(w, WM_USER, 0, 0);
      ++posted;
    }
  });
  RunLoopFor(300);
  // The server closes the process's other connections first: the posts go
  // on, and the window thread has not heard of any loss.
  if (BreakTheOtherConnections(w) == 0) Say("no other connection;");
  RunLoopFor(300);
  display.reset();  // the server stops
  for (int i = 0; i < 500 && !os::DisplayLost(); ++i) RunLoopFor(10);
  RunLoopFor(300);
  stop.store(true);
  poster.join();
  Say(os::DisplayLost() ? "the loss was heard;" : "the loss went unheard;");
  std::_Exit(0);
}

// The window's server goes away; then the program's lines that come after
// (a picture that failed with the display, the device's report) are asked
// for. The log's content is said on the error output.
void LoseTheServerThenLog() {
  q4test::TempDir dir;
  const std::string log = (dir.path() / "Report_Game.txt").string();
  if (!OpenLogFile(log.c_str())) std::_Exit(6);
  LogPrintf("App : ver 833");
  auto display = std::make_unique<q4test::OwnDisplay>();
  if (display->name().empty()) std::_Exit(3);
  ::setenv("DISPLAY", display->name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  os::RegisterClass(os::WNDCLASS{"Q4LostLogWindow", &PlainProc, 0});
  HWND w = os::CreateWindow("Q4LostLogWindow", "テスト", 0, 100, 100, 640, 480);
  if (!w) std::_Exit(4);
  os::ShowWindow(w, SW_SHOW);
  os::SetDisplayLostHandler([](const char* why) { NoteFailure(why); });
  RunLoopFor(200);
  display.reset();  // the server stops
  for (int i = 0; i < 500 && !os::DisplayLost(); ++i) RunLoopFor(10);
  if (!os::DisplayLost()) std::_Exit(7);
  LogPrintf("LoadImage Err %s", "bmp\\Title.bmp");
  LogPrintfTrace("Description : %s", "software");
  if (FILE* report = LogOpen()) {
    LogWrite(report, "VRAM Total : 0.000MB\n");
    LogClose(report);
  }
  Say("log: ");
  Say(q4test::ReadFile(log).c_str());
  Say(";");
  std::_Exit(0);
}

// After the display was lost the log tells only the loss: the lines of what
// failed with it stay out of it.
TEST(platform_DisplayServer, AfterTheLossTheLogTellsOnlyTheLoss) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoseTheServerThenLog(), testing::ExitedWithCode(0),
              testing::HasSubstr("log: App : ver 833\r\n異常終了 : 画面との接続が切れました\r\n;"));
}

// The server going away is heard as the display's loss and ends no process,
// however the window thread's wait was woken: the layer's wake-ups from
// other threads must not go through a connection whose loss the library
// would end the process on. Where a library's own wait still has them go
// there, the library ends the process, but the loss is heard first, so that
// the program can tell why it ends.
TEST(platform_DisplayServer, TheServerGoingAwayWhileOtherThreadsPostIsHeardAsTheDisplaysLoss) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  // A fresh run of the test program: this one may have made its video
  // headless already, and a thread sanitizer refuses threads after a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoseTheServerWhileAnotherThreadPosts(false), testing::ExitedWithCode(0),
              testing::AllOf(testing::HasSubstr("lost: 画面との接続が切れました;the loss was heard;"),
                             testing::Not(testing::HasSubstr("exit;"))));
  EXPECT_EXIT(LoseTheServerWhileAnotherThreadPosts(true), testing::ExitedWithCode(5),
              testing::HasSubstr("lost: 画面との接続が切れました;exit;"));
}

// The server goes away under a program that asked for a bounded end, and
// then the display library faults, reading a reply it does not check on the
// broken connection: the program ends with status 1, as the loss ends it,
// not by the signal.
void LoseTheServerThenFault() {
  auto display = std::make_unique<q4test::OwnDisplay>();
  if (display->name().empty()) std::_Exit(3);
  ::setenv("DISPLAY", display->name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  os::RegisterClass(os::WNDCLASS{"Q4FaultWindow", &PlainProc, 0});
  HWND w = os::CreateWindow("Q4FaultWindow", "テスト", 0, 100, 100, 320, 240);
  if (!w) std::_Exit(4);
  os::ShowWindow(w, SW_SHOW);
  os::SetDisplayLostHandler([](const char*) { Say("lost;"); });
  os::SetDisplayLostEndOverdueHandler([] {
    Say("overdue;");
    std::_Exit(6);
  });
  RunLoopFor(200);
  display.reset();
  for (int i = 0; i < 500 && !os::DisplayLost(); ++i) RunLoopFor(10);
  if (!os::DisplayLost()) std::_Exit(7);
  ::raise(SIGSEGV);
  Say("the fault went by;");
  std::_Exit(8);
}

TEST(platform_DisplayServer, AFaultAfterTheLossEndsAsTheLossEnds) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoseTheServerThenFault(), testing::ExitedWithCode(1),
              testing::AllOf(testing::HasSubstr("lost;"), testing::Not(testing::HasSubstr("overdue;"))));
}

}  // namespace
