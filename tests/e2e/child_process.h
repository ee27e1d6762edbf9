// A program started by a test as a child process. Tests start players from
// several threads at once, and a fork copies only the thread that made it:
// a lock another thread held at that moment (the allocator's, the
// environment's, a sanitizer's) stays held in the child for ever. So all
// that the child needs, its arguments and its whole environment, is made
// before the fork, and the child only makes calls that take no lock: it
// changes folder, sends its error output to a file and executes.
//
//   q4test::ChildCommand command(exe, {exe, "stage"}, folder, {{"QUORVEL4_TRACE", "1"}}, {"QUORVEL4_SHOW"});
//   const pid_t pid = command.Start();
//   int status = q4test::WaitForChild(pid, 10000);
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace q4test {

class ChildCommand {
 public:
  // `exe` run with `args` (the first is the program's name) in `folder`,
  // with the test process's environment less the variables named in `unset`,
  // and with `set` over it.
  ChildCommand(std::string exe, std::vector<std::string> args, std::string folder,
               const std::map<std::string, std::string>& set, std::initializer_list<const char*> unset)
      : exe_(std::move(exe)), folder_(std::move(folder)), args_(std::move(args)) {
    const auto named = [](const char* entry, const std::string& name) {
      return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
    };
    for (char** e = environ; *e; ++e) {
      bool keep = true;
      for (const char* name : unset) keep = keep && !named(*e, name);
      for (const auto& [name, value] : set) keep = keep && !named(*e, name);
      if (keep) env_.emplace_back(*e);
    }
    for (const auto& [name, value] : set) env_.push_back(name + "=" + value);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  // argv_ and envp_ point into the strings.
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;

  // Forks and executes; the child's process number (-1 when the fork
  // failed). The child enters the folder (else it ends with 99), writes its
  // error output to stderr.txt there (else 97), takes `step` (else 96) and
  // executes (else 98). `step` runs in the child after the fork, so it may
  // make only async-signal-safe calls, such as setuid.
  template <class Step>
  pid_t Start(const Step& step) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(99);
      const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err < 0 || ::dup2(err, 2) < 0) ::_exit(97);
      if (!step()) ::_exit(96);
      ::execve(exe_.c_str(), argv_.data(), envp_.data());
      ::_exit(98);
    }
    return pid;
  }
  pid_t Start() const {
    return Start([] { return true; });
  }

 private:
  std::string exe_, folder_;
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

// The wait status of the child `pid`, or -1 when it is still running after
// `ms` (it is then left running).
inline int WaitForChild(pid_t pid, int ms) {
  if (pid <= 0) return -1;
  int status = 0;
  if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
  return status;
}

// Kills the child `pid` and reaps it.
inline void KillChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits with `wait` (true: what was waited for came) and, while the program's
// trace at `trace` still grows from one wait to the next (a sanitizer build
// on a busy machine plays slower than its frame rate), waits again, up to
// four times in all; a program that stands still is not waited for again.
inline bool WaitWhileTraceGrows(const std::filesystem::path& trace, const std::function<bool()>& wait) {
  auto size = [&] {
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(trace, error);
    return error ? uintmax_t(0) : bytes;
  };
  uintmax_t last = size();
  for (int round = 1;; ++round) {
    if (wait()) return true;
    const uintmax_t now = size();
    if (round == 4 || now == last) return false;
    last = now;
  }
}

}  // namespace q4test
