// Running out of memory, for tests of what the program does then.
//
// NoMemoryLeft caps the process's address space at what it holds and takes
// every block the allocator still has, so that no allocation can succeed
// until it is destroyed. It changes the whole process: a test uses it only in
// a process of its own, one that RunTestInChild starts, where no other test
// runs:
//
//   TEST(x_Y, DISABLED_InAChild) { q4test::NoMemoryLeft none; ... }
//   TEST(x_Y, Z) { std::string out; EXPECT_TRUE(q4test::RunTestInChild("x_Y.DISABLED_InAChild", &out)) << out; }
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_util.h"

namespace q4test {

class NoMemoryLeft {
 public:
  NoMemoryLeft() {
    long pages = 0;
    {
      std::ifstream statm("/proc/self/statm");
      statm >> pages;
    }
    if (pages <= 0 || ::getrlimit(RLIMIT_AS, &saved_) != 0) return;
    rlimit capped = saved_;
    capped.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
    if (::setrlimit(RLIMIT_AS, &capped) != 0) return;
    capped_ = true;
    // From large blocks to small ones, chained through the blocks themselves.
    for (size_t size = size_t(1) << 20; size >= sizeof(void*); size /= 2) {
      while (void* block = std::malloc(size)) {
        *static_cast<void**>(block) = taken_;
        taken_ = block;
      }
    }
  }
  ~NoMemoryLeft() {
    while (taken_) {
      void* next = *static_cast<void**>(taken_);
      std::free(taken_);
      taken_ = next;
    }
    if (capped_) ::setrlimit(RLIMIT_AS, &saved_);
  }
  NoMemoryLeft(const NoMemoryLeft&) = delete;
  NoMemoryLeft& operator=(const NoMemoryLeft&) = delete;
  // The cap holds and not even the smallest block could be had.
  bool Holds() const {
    if (!capped_ || !taken_) return false;
    void* probe = std::malloc(sizeof(void*));
    std::free(probe);
    return probe == nullptr;
  }

 private:
  rlimit saved_{};
  bool capped_ = false;
  void* taken_ = nullptr;
};

// Caps the process's address space at what it holds and `room` bytes more,
// until destroyed: an allocation beyond that fails (std::bad_alloc). As
// NoMemoryLeft, only in a process of its own.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(size_t room) {
    long pages = 0;
    {
      std::ifstream statm("/proc/self/statm");
      statm >> pages;
    }
    if (pages <= 0 || ::getrlimit(RLIMIT_AS, &saved_) != 0) return;
    rlimit capped = saved_;
    capped.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(room);
    capped_ = ::setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~AddressSpaceCap() {
    if (capped_) ::setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
  bool Holds() const { return capped_; }

 private:
  rlimit saved_{};
  bool capped_ = false;
};

// Runs the one test `filter` names (a disabled one) in a process of its own:
// true when it passed; its output goes to *output.
inline bool RunTestInChild(const std::string& filter, std::string* output) {
  char exe[4096] = {};
  if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return false;
  TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  const std::string filterArg = "--gtest_filter=" + filter;
  const pid_t run = ::fork();
  if (run == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    ::execl(exe, exe, filterArg.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(run, &status, WNOHANG) == run; }, 60000);
  if (!ended) {
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
  }
  *output = ReadFile(out) + "\n(status " + std::to_string(status) + ")";
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         output->find("[  PASSED  ] 1 test") != std::string::npos;
}

}  // namespace q4test
