// A PulseAudio sound server of the test's own, in a folder of its own, with
// one null sink as its output: what a program plays there is recorded from
// the sink's monitor, so a test hears whether the sound goes on. The test can
// kill the server, stop it (SIGSTOP, as a server that hangs) and start it
// again on the same socket, as a user's restart or an upgrade does.
//
//   q4test::PulseServer server;
//   if (!server.ok()) GTEST_SKIP() << server.why();
//   ... run a program with server.ClientEnv() ...
//   EXPECT_TRUE(server.HearsSound(5000));
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace q4test {

class PulseServer {
 public:
  PulseServer() {
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
    socket_ = (dir_.path() / "native").string();
    if (std::system("command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null 2>&1") != 0) {
      why_ = "pulseaudio or parec is not installed (scripts/deps installs them)";
      return;
    }
    if (!Start()) why_ = "the PulseAudio server did not start: " + ReadFile(dir_.path() / "server.log");
  }
  ~PulseServer() { Kill(); }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  std::string server() const { return "unix:" + socket_; }
  // What a client of this server is started with.
  std::map<std::string, std::string> ClientEnv() const {
    return {{"SDL_AUDIODRIVER", "pulseaudio"},
            {"PULSE_SERVER", server()},
            {"PULSE_RUNTIME_PATH", dir_.path().string()}};
  }

  // Starts the server (again) on the same socket; true once it takes
  // connections. It runs as root too: a private runtime folder, no default
  // script, modules named here, and no exit when idle.
  bool Start() {
    Kill();
    const std::string d = dir_.path().string();
    Child server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                  "--use-pid-file=no", "--system=false", "--log-target=stderr", "-L",
                  "module-null-sink sink_name=out rate=44100 channels=2", "-L",
                  "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
                 {"HOME=" + d, "XDG_RUNTIME_DIR=" + d, "PULSE_RUNTIME_PATH=" + d, "PULSE_STATE_PATH=" + d,
                  "PATH=" + Env("PATH")});
    pid_ = server.Run("/dev/null", (dir_.path() / "server.log").string());
    if (pid_ <= 0) return false;
    return WaitUntil([&] { return Connects() || Exited(); }, 10000) && !Exited();
  }
  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // Killed (SIGKILL), as a crash ends it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The loudest sample that reached the output in `ms` milliseconds,
  // recorded from the sink's monitor; -1 when nothing could be recorded.
  int Peak(int ms) {
    const std::string raw = (dir_.path() / "recorded.raw").string();
    Child parec({"parec", "--server=" + server(), "--device=out.monitor", "--raw", "--format=s16le",
                 "--rate=44100", "--channels=2", "--latency-msec=50"},
                {"HOME=" + dir_.path().string(), "PULSE_RUNTIME_PATH=" + dir_.path().string(),
                 "PATH=" + Env("PATH")});
    const pid_t pid = parec.Run(raw, "/dev/null");
    if (pid <= 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Asked to end, and made to when it does not: on a loaded machine parec
    // was seen waiting on the server after SIGTERM for minutes.
    ::kill(pid, SIGTERM);
    if (!WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 2000)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    const std::string bytes = ReadFile(raw);
    if (bytes.empty()) return -1;
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const int s = int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
      peak = std::max(peak, std::abs(s));
    }
    return peak;
  }
  // Records half-second pieces until one is loud (a peak above 1000 of
  // 32767), for at most `ms`.
  bool HearsSound(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      if (Peak(500) > 1000) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  // A program run with only the environment given: everything is made before
  // the fork, and the child makes only calls that take no lock.
  class Child {
   public:
    Child(std::vector<std::string> args, std::vector<std::string> env) : args_(std::move(args)), env_(std::move(env)) {
      for (std::string& a : args_) argv_.push_back(a.data());
      argv_.push_back(nullptr);
      for (std::string& e : env_) envp_.push_back(e.data());
      envp_.push_back(nullptr);
    }
    pid_t Run(const std::string& out, const std::string& err) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Ends with the test process: a test that dies leaves no server.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(97);
        for (int f = 3; f < 1024; ++f) ::close(f);
        ::execvpe(argv_[0], argv_.data(), envp_.data());
        ::_exit(98);
      }
      return pid;
    }

   private:
    std::vector<std::string> args_, env_;
    std::vector<char*> argv_, envp_;
  };

  static std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  bool Connects() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }
  bool Exited() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return pid_ <= 0;
  }

  TempDir dir_;
  std::string socket_;
  std::string why_;
  pid_t pid_ = -1;
};

}  // namespace q4test
