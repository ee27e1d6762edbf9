// The test program's watchdog. When Q4_TEST_TIMEOUT gives a number of
// seconds, a run of the test program that is still going that long after it
// started names the test it is in, ends the players and other programs it
// started, and stops with status 124: a test that hangs (a dialog left
// waiting, a thread that never ends) fails within a few times the run's usual
// length, and says where, instead of holding the whole run until the CI's own
// limit. ctest gives each of its entries such a limit (CMakeLists.txt), a
// little below the one it keeps itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "test_watchdog.h"

namespace q4test {

int WatchdogSeconds(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || seconds <= 0 || seconds > 7 * 24 * 3600) return 0;
  return static_cast<int>(seconds);
}

namespace {

// Ends every process this one started (the players of the end-to-end tests),
// so that none of them outlives the stopped run and keeps its output open.
void EndChildren() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid == ::getpid()) ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
  }
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(int seconds) : seconds_(seconds) {}

  void OnTestProgramStart(const ::testing::UnitTest&) override {
    thread_ = std::thread([this] { Watch(); });
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::string(info.test_suite_name()) + "." + info.name();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = current_;
    current_.clear();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    if (wake_.wait_until(lock, deadline, [this] { return done_; })) return;
    std::fflush(stdout);
    if (!current_.empty())
      std::fprintf(stderr, "\n[  TIMEOUT ] %s: still running when the run reached its limit of %d s "
                   "(Q4_TEST_TIMEOUT); stopping\n", current_.c_str(), seconds_);
    else
      std::fprintf(stderr, "\n[  TIMEOUT ] between tests (the last one ended: %s): the run reached its "
                   "limit of %d s (Q4_TEST_TIMEOUT); stopping\n",
                   last_.empty() ? "none" : last_.c_str(), seconds_);
    std::fflush(stderr);
    EndChildren();
    std::_Exit(124);
  }

  const int seconds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::string current_;
  std::string last_;
  std::thread thread_;
};

const bool kWatching = [] {
  const int seconds = WatchdogSeconds(std::getenv("Q4_TEST_TIMEOUT"));
  if (seconds == 0) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
  return true;
}();

}  // namespace
}  // namespace q4test
