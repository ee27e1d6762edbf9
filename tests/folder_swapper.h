// Another local user who shares a game folder, swapping one of its folders
// for a link (to another game's folder) and back as fast as the system lets
// it: each time one exchange of the two names (renameat2 RENAME_EXCHANGE), so
// that the name is always there, a folder one moment and the link the next.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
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

}  // namespace q4test
