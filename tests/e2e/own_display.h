// An X server of the test's own (Xvfb), for what shows only on a display:
// the program shown there draws as it would on a desktop.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace q4test {

// An X server of the test's own, on a display number of its own: the server
// tells through -displayfd when it serves, so that runs side by side never
// share one.
class OwnDisplay {
 public:
  // `screen`: the screen's width x height x depth. With `host`, the server is
  // a nested one (Xephyr) shown in a window on that display, whose screen
  // follows its window's size as a monitor's new resolution would.
  explicit OwnDisplay(const std::string& screen = "1024x768x24", const std::string& host = "")
      : OwnDisplay(host.empty() ? std::vector<std::string>{"-screen", "0", screen}
                                : std::vector<std::string>{"-screen", screen, "-resizeable"},
                   host, 0) {}

  // Monitors side by side on one desktop: a nested server (Xephyr) on
  // `host` whose screens make one screen (Xinerama), each monitor its size
  // ("WxH") at its place on the desktop ("X,Y"), the first the primary one.
  struct Monitor {
    std::string size, origin;
  };
  OwnDisplay(const std::vector<Monitor>& monitors, const std::string& host) : OwnDisplay(MonitorArgs(monitors), host, 0) {}

  ~OwnDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }  // empty: no display
  pid_t pid() const { return pid_; }                 // the server's process (-1: none)

 private:
  static std::vector<std::string> MonitorArgs(const std::vector<Monitor>& monitors) {
    std::vector<std::string> args{"+xinerama"};
    for (const Monitor& m : monitors) args.insert(args.end(), {"-origin", m.origin, "-screen", m.size});
    return args;
  }

  OwnDisplay(const std::vector<std::string>& screens, const std::string& host, int) {
    // The display's number is drawn from a wide range, not the lowest free
    // one: a server a test stops frees its number, and a number handed out
    // again at once would let a program that had not yet reached the stopped
    // server find another test's server there. A number in use makes the
    // server end without telling one; another is drawn.
    std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<int> numbers(1000, 50000);
    for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) Start(screens, host, numbers(draw));
  }

  // `screens`: the server's arguments that make its screen.
  void Start(const std::vector<std::string>& screens, const std::string& host, int number) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Made before the fork: the child only redirects and executes, since a
    // lock another thread held at the fork (the allocator's) stays held there.
    const std::string fd = std::to_string(fds[1]);
    const std::string display = ":" + std::to_string(number);
    const std::string hostVar = "DISPLAY=" + host;
    char* const hostEnv[] = {const_cast<char*>(hostVar.c_str()), nullptr};
    std::vector<std::string> args{host.empty() ? "Xvfb" : "Xephyr", display, "-displayfd", fd};
    args.insert(args.end(), screens.begin(), screens.end());
    args.insert(args.end(), {"-noreset", "-nolisten", "tcp"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The server ends with the process that started it and holds none of
      // its files: a test process that dies leaves no server behind, and
      // whoever waits for the end of a pipe it holds is not kept waiting.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // -noreset: the server does not start over each time its last client
      // leaves (a test's xdotool or xwininfo, while the player under test has
      // not connected yet), which a program connecting meanwhile can meet as
      // no server at all.
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, 1), ::dup2(quiet, 2);
      for (int f = 3; f < 1024; ++f)
        if (f != fds[1]) ::close(f);
      if (!host.empty())
        ::execve("/usr/bin/Xephyr", argv.data(), hostEnv);
      else
        ::execvp("Xvfb", argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      return;
    }
    // The server tells its number once it serves; it ends without a word
    // when the number is taken.
    std::string told;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') told += c;
    ::close(fds[0]);
    if (told.empty()) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    name_ = ":" + told;
  }

  pid_t pid_ = -1;
  std::string name_;
};

// A server that a test stops (SIGSTOP) goes on when this goes out of scope,
// whatever the test came to: stopped, it would not end when it is asked to.
struct GoesOnAtTheEnd {
  pid_t server;
  ~GoesOnAtTheEnd() { ::kill(server, SIGCONT); }
};

}  // namespace q4test
