/*
 * Checks how the watchdog reads its time limit, then runs this test program again in a child
 * process with a 2 s limit and only a disabled test that forks a sleeping child and never returns.
 * The parent reads the run's output from a file, waits for the run to end, and checks three
 * things: the exit status, the TIMEOUT line that names the test, and that the forked child is gone
 * too.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "test_util.h"
#include "test_watchdog.h"

namespace {

TEST(common_TestWatchdog, TheLimitIsAWholeNumberOfSeconds) {
  struct Case {
    const char* text;
    int seconds;
  } cases[] = {{"30", 30}, {"1", 1}, {nullptr, 0}, {"", 0}, {"0", 0}, {"-5", 0}, {"10s", 0}, {"abc", 0},
               {"99999999999", 0}};
  // Only a plain positive decimal gives a limit; null, empty, zero, negative, suffixed,
  // non-numeric and too-large text all give 0.
  for (const Case& c : cases) EXPECT_EQ(c.seconds, q4test::WatchdogSeconds(c.text)) << (c.text ? c.text : "null");
}

// Run only by the test below, in a run of its own: starts a program of its
// own, says its number, and then never ends.
TEST(common_TestWatchdog, DISABLED_HangsWithAChild) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The flush puts the child's number in the output file before the endless loop, where the parent
  // can find it.
  std::printf("child %d\n", static_cast<int>(child));
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Whether the process is gone or only waits to be collected.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A missing stat file means the process is gone; otherwise the state field after the last ')'
  // must be Z, a zombie not yet collected.
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.find(" Z ", close) == close + 1;
}

TEST(common_TestWatchdog, AHangingTestIsNamedAndStoppedWithWhatItStarted) {
  char exe[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  q4test::TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  const pid_t run = ::fork();
  if (run == 0) {
    std::freopen(out.c_str(), "w", stdout);
    ::dup2(::fileno(stdout), 2);
    ::setenv("Q4_TEST_TIMEOUT", "2", 1);
    ::execl(exe, exe, "--gtest_filter=common_TestWatchdog.DISABLED_HangsWithAChild",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // Polls without blocking for up to 30000 ms; a run still alive then is killed and collected, so
  // no process is left behind.
  const bool ended = q4test::WaitUntil([&] { return ::waitpid(run, &status, WNOHANG) == run; }, 30000);
  if (!ended) {
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
  }
  const std::string output = q4test::ReadFile(out);
  const size_t at = output.find("child ");
  // The number starts 6 bytes after "child "; 0 when the line never appeared.
  const pid_t child = at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(output.substr(at + 6)));
  const bool childEnded = child == 0 || q4test::WaitUntil([&] { return Ended(child); }, 5000);
  // Killed whatever the outcome, so a surviving sleep cannot outlive the test.
  if (child != 0) ::kill(child, SIGKILL);
  ASSERT_TRUE(ended) << "the hanging run was not stopped within 30 s\n" << output;
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(124, WEXITSTATUS(status)) << output;
  EXPECT_NE(std::string::npos,
            output.find("[  TIMEOUT ] common_TestWatchdog.DISABLED_HangsWithAChild: still running when the run "
                        "reached its limit of 2 s"))
      << output;
  EXPECT_NE(0, child) << output;
  EXPECT_TRUE(childEnded) << "the hanging test's child still runs";
}

}  // namespace
