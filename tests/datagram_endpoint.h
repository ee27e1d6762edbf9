// A bound Unix datagram socket, standing in tests for another program's
// window (the editor's): it receives what the player sends it.
#pragma once
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace q4test {

class DatagramEndpoint {
 public:
  explicit DatagramEndpoint(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    bound_ = path.size() < sizeof addr.sun_path;
    if (bound_) {
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
  }
  ~DatagramEndpoint() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  DatagramEndpoint(const DatagramEndpoint&) = delete;
  DatagramEndpoint& operator=(const DatagramEndpoint&) = delete;

  bool bound() const { return bound_; }
  // The next datagram, or "" when none came within `ms` milliseconds.
  std::string Receive(int ms = 500) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
  // Every datagram waiting now.
  std::vector<std::string> TakeAll() {
    std::vector<std::string> r;
    char buf[256];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      r.emplace_back(buf, size_t(n));
    }
    return r;
  }

 private:
  std::string path_;
  int fd_;
  bool bound_;
};

// File names on disk are UTF-8, while quoted texts in the tests are CP932.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace q4test
