// Another local user who shares a game folder, swapping one of its folders
// for a link (to another game's folder) and back as fast as the system lets
// it: each time one exchange of the two names (renameat2 RENAME_EXCHANGE), so
// that the name is always there, a folder one moment and the link the next.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace q4test {

class FolderSwapper {
 public:
  // Makes the link `link` to `to` beside the folder `folder` (both relative
  // to the working directory) and starts the swapping.
  FolderSwapper(std::string folder, std::string link, const std::filesystem::path& to)
      : folder_(std::move(folder)), link_(std::move(link)) {
    std::filesystem::create_symlink(to, link_);
    thread_ = std::thread([this] {
      while (!stop_.load())
        if (::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0) swaps_.fetch_add(1);
    });
  }
  ~FolderSwapper() { Stop(); }
  // Stops the swapping and puts the folder back at its name, the link beside.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    if (std::filesystem::is_symlink(folder_)) {
      EXPECT_EQ(::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE), 0);
    }
  }
  long swaps() const { return swaps_.load(); }

 private:
  std::string folder_, link_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// Every change made in a folder while the watch lives, as the kernel reports
// it: a name made, removed or renamed in or out, a file opened to write. What
// is made and removed again (a probe, a temporary whose rename failed) leaves
// nothing on disk to compare, but is told here. Reads are not changes.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(),
                                  IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                      IN_DELETE_SELF | IN_MOVE_SELF),
              0);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // The names changed since the watch began ("." for the folder itself, "!"
  // when the kernel's queue overflowed and changes were lost).
  std::set<std::string> Changed() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_Q_OVERFLOW) changed_.insert("!");
        else if (e->mask & ~IN_IGNORED) changed_.insert(e->len ? std::string(e->name) : std::string("."));
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return changed_;
  }

 private:
  int fd_;
  std::set<std::string> changed_;
};

}  // namespace q4test
