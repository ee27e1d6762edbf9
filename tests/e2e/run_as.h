// The player run as an unprivileged user, for whom a read-only folder is
// what it says (root may write in any folder): a copy of the player in the
// game folder, which that user can reach wherever the build lies.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_util.h"

namespace q4test {

// Who runs the player: the current user, or, for root (who may write in any
// folder), an unprivileged one that the child process becomes before exec.
struct RunAs {
  bool drop = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline std::optional<RunAs> UnprivilegedUser() {
  if (::geteuid() != 0) return RunAs{false, ::geteuid(), ::getegid()};
  const passwd* pw = ::getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) return std::nullopt;
  return RunAs{true, pw->pw_uid, pw->pw_gid};
}

// In a forked child: become `user`; false when that failed.
inline bool BecomeUser(const RunAs& user) {
  if (!user.drop) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 && ::getuid() != 0;
}

// Whether `user` can make a file in `folder`: 0 it can, 1 it cannot, 2 the
// process could not become that user.
inline int TryWriteIn(const std::filesystem::path& folder, const RunAs& user) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!BecomeUser(user)) ::_exit(2);
    const int fd = ::open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ec;
  std::filesystem::remove(folder / "probe", ec);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// The player's copy in the game folder `dir`, which `user` can reach
// wherever the build lies (a checkout in a folder that only its owner may
// enter, such as root's home).
inline std::filesystem::path PlayerCopy(const std::filesystem::path& dir) { return dir / "quorvel4"; }

// The sanitizers' options for a player run as `user` in `dir`: a
// suppressions file they name (in the checkout, which may be a folder only
// its owner can enter, such as root's home) is copied into `dir`, where that
// user can read it. A sanitizer that cannot read its suppressions ends the
// program at its start.
inline std::map<std::string, std::string> SanitizerOptionsFor(const RunAs& user, const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  if (!user.drop) return out;
  for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    std::string options = value;
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    if (at == std::string::npos || (at > 0 && options[at - 1] != ' ' && options[at - 1] != ':')) continue;
    const size_t from = at + key.size();
    const size_t end = options.find_first_of(" :", from);
    const std::filesystem::path file = options.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const std::filesystem::path copy = dir / (std::string(name) + ".supp");
    std::error_code ec;
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) continue;
    ::chmod(copy.c_str(), 0644);
    out[name] = options.replace(from, file.string().size(), copy.string());
  }
  return out;
}

// Runs the player's copy as `user` in `dir` with `script` (and `stage` on the
// command line when given), as q4test::RunDemoStage does, with `env` over its
// environment; its exit status, -1 when it did not end within a minute. Its
// runtime folder is `dir`/run unless `env` names another.
inline int RunPlayerAs(const RunAs& user, const std::filesystem::path& dir, const std::string& script,
                       const char* stage, std::map<std::string, std::string> env = {}) {
  const std::string exe = PlayerCopy(dir).string();
  std::vector<std::string> args{exe};
  if (stage) args.push_back(stage);
  for (auto& [name, value] : SanitizerOptionsFor(user, dir)) env.try_emplace(name, value);
  env.try_emplace("XDG_RUNTIME_DIR", (dir / "run").string());
  env.try_emplace("HOME", dir.string());
  env["SDL_VIDEODRIVER"] = "dummy";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["QUORVEL4_TRACE"] = "1";
  env["QUORVEL4_DIGEST"] = "1";
  env["QUORVEL4_INJECT"] = script;
  const ChildCommand command(exe, std::move(args), dir.string(), env, {"QUORVEL4_SHOW", "QUORVEL4_MSGBOX_ANSWER"});
  // The child becomes the user after it has opened its error output, just
  // before it executes (setgroups, setgid and setuid take no lock).
  const pid_t pid = command.Start([&] { return BecomeUser(user); });
  // A program still playing when the minute is up is given the time again.
  int status = -1;
  WaitWhileTraceGrows(dir / "DU_Vadi.txt", [&] { return (status = WaitForChild(pid, 60000)) != -1; });
  if (status == -1) KillChild(pid);
  return status;
}

}  // namespace q4test
