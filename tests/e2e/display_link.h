// A display reached through a link of the test's own, as a forwarded display
// is: a TCP port on the loopback (display 400 and up, "127.0.0.1:N") whose
// connections are carried to a real X server's local socket. The link can
// stall, as a forwarded display's link stops or an X server freezes, every
// connection after the first (the program's own ask of the display), from its
// start, after the server's answer to its start, or once the client asks for
// a window; or carry the server's answer to each connection's start slowly,
// a piece at a time, as over a slow link; or hold back the answer to the
// first connection until the test lets it go. A stalled connection stays
// open and carries nothing more either way, until the test lets the stalled
// connections go (the link then hangs up on them, and on every later one).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace q4test {

// A TCP socket listening on the loopback as an X display would, on port
// 6000 + n for the first display number n from 400 on that is free and that
// `usable` takes (all, without it); -1 when there is none. `*number` gets n.
template <class Usable>
int ListenAsDisplay(int* number, const Usable& usable) {
  for (int n = 400; n < 1400; ++n) {
    if (!usable(n)) continue;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(6000 + n));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0) {
      *number = n;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}
inline int ListenAsDisplay(int* number) {
  return ListenAsDisplay(number, [](int) { return true; });
}

class DisplayLink {
 public:
  enum class Mode {
    kStallAtStart,     // after the first: nothing carried
    kStallAfterStart,  // after the first: the start's request and the server's answer, then nothing
    kStallAtWindow,    // after the first: all before the client's first request to make a window, then nothing
    kSlowAnswer,       // each connection: the server's answer to its start in `pieces` pieces, `gapMs` apart
    kFirstAnswerHeld,  // the first connection's answer held back until Release(); the others carried as they are
  };

  // `server`: the display (":N") whose local socket the link leads to.
  DisplayLink(const std::string& server, Mode mode, int pieces = 1, int gapMs = 0)
      : mode_(mode), pieces_(std::max(1, pieces)), gapMs_(gapMs) {
    if (server.size() < 2 || server[0] != ':') return;
    socket_ = "/tmp/.X11-unix/X" + server.substr(1);
    fd_ = ListenAsDisplay(&number_);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~DisplayLink() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // "127.0.0.1:N", or empty when no port could be had.
  std::string name() const { return fd_ < 0 ? "" : "127.0.0.1:" + std::to_string(number_); }
  // kFirstAnswerHeld: the first connection's answer goes on.
  void Release() { released_.store(true); }
  // The stalled connections closed, and every one taken after the first from
  // now on, as a link that broke.
  void HangUp() { hangUp_.store(true); }
  // The connections taken so far, and those of them stalled.
  int connections() const { return connections_.load(); }
  int stalled() const { return stalled_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Link {
    int client = -1, server = -1;
    bool first = false, stalled = false;
    bool little = true;          // the byte order the client chose
    std::string fromClient;      // the client's bytes not yet looked at (kStallAtWindow)
    size_t clientStart = 0;      // the length of the client's start request, once known (0: not yet)
    bool clientStartSent = false;
    std::string answer;          // the server's answer to the start, held back (kSlowAnswer)
    size_t answerLength = 0;     // its whole length, once its head came
    size_t answerSent = 0;
    Clock::time_point nextPiece{};
    bool answered = false;       // the whole answer went on
  };

  static bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n, size -= size_t(n);
    }
    return true;
  }

  // A 16-bit number of the protocol, in the byte order the client chose.
  static size_t Card16(const std::string& bytes, size_t at, bool little) {
    const unsigned char a = (unsigned char)bytes[at], b = (unsigned char)bytes[at + 1];
    return little ? size_t(a | b << 8) : size_t(b | a << 8);
  }
  static size_t Card32(const std::string& bytes, size_t at, bool little) {
    size_t v = 0;
    for (int i = 0; i < 4; ++i) v |= size_t((unsigned char)bytes[at + size_t(little ? i : 3 - i)]) << (8 * i);
    return v;
  }

  void Stall(Link& l) {
    if (!l.stalled) stalled_.fetch_add(1);
    l.stalled = true;
  }

  // What the client sent, carried on; with kStallAtWindow, up to its first
  // CreateWindow request (opcode 1).
  void FromClient(Link& l, const char* data, size_t size) {
    if (!l.clientStartSent && l.fromClient.empty() && size > 0) l.little = data[0] == 'l';
    if (mode_ != Mode::kStallAtWindow || l.first) {
      l.clientStartSent = true;
      SendAll(l.server, data, size);
      return;
    }
    l.fromClient.append(data, size);
    const bool little = l.little;
    size_t done = 0;
    for (;;) {
      const std::string& b = l.fromClient;
      if (!l.clientStartSent) {
        if (b.size() < 12) break;
        const auto pad = [](size_t n) { return (n + 3) & ~size_t(3); };
        l.clientStart = 12 + pad(Card16(b, 6, little)) + pad(Card16(b, 8, little));
        if (b.size() < l.clientStart) break;
        done = l.clientStart;
        l.clientStartSent = true;
        continue;
      }
      if (b.size() < done + 4) break;
      size_t length = Card16(b, done + 2, little) * 4;
      if (length == 0) {  // a big request: its length in the next four bytes
        if (b.size() < done + 8) break;
        length = Card32(b, done + 4, little) * 4;
      }
      if ((unsigned char)b[done] == 1) {
        SendAll(l.server, b.data(), done);
        l.fromClient.clear();
        Stall(l);
        return;
      }
      if (length < 4 || b.size() < done + length) break;
      done += length;
    }
    SendAll(l.server, l.fromClient.data(), done);
    l.fromClient.erase(0, done);
  }

  // What the server sent, carried on as the mode says.
  void FromServer(Link& l, const char* data, size_t size) {
    const bool held = mode_ == Mode::kSlowAnswer || (mode_ == Mode::kStallAfterStart && !l.first) ||
                      (mode_ == Mode::kFirstAnswerHeld && l.first);
    if (l.answered || !held) {
      SendAll(l.client, data, size);
      return;
    }
    l.answer.append(data, size);
    if (l.answerLength == 0 && l.answer.size() >= 8) l.answerLength = 8 + 4 * Card16(l.answer, 6, l.little);
    if (mode_ == Mode::kSlowAnswer || mode_ == Mode::kFirstAnswerHeld) return;  // sent later
    // kStallAfterStart (the others have sent each byte on): the answer whole,
    // then nothing.
    if (l.answerLength && l.answer.size() >= l.answerLength) {
      SendAll(l.client, l.answer.data(), l.answerLength);
      l.answer.clear();
      Stall(l);
    }
  }

  // The next piece of a slow answer, when its time came.
  void SendPiece(Link& l) {
    if (l.answered || !l.answerLength || Clock::now() < l.nextPiece) return;
    const size_t piece = (l.answerLength + size_t(pieces_) - 1) / size_t(pieces_);
    const size_t n = std::min(piece, l.answer.size() - l.answerSent);
    if (n == 0) return;
    SendAll(l.client, l.answer.data() + l.answerSent, n);
    l.answerSent += n;
    l.nextPiece = Clock::now() + std::chrono::milliseconds(gapMs_);
    if (l.answerSent >= l.answerLength) {
      l.answered = true;
      if (l.answer.size() > l.answerSent) SendAll(l.client, l.answer.data() + l.answerSent, l.answer.size() - l.answerSent);
      l.answer.clear();
    }
  }

  void Run() {
    std::vector<std::unique_ptr<Link>> links;
    while (!stop_.load()) {
      std::vector<pollfd> p{{fd_, POLLIN, 0}};
      for (const auto& l : links) {
        const short events = l->stalled || l->client < 0 ? 0 : POLLIN;
        p.push_back({l->client, events, 0});
        p.push_back({l->server, events, 0});
      }
      (void)::poll(p.data(), p.size(), 10);
      // The links polled; one taken now is read from the next round on.
      const size_t polled = links.size();
      if (p[0].revents & POLLIN) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          auto l = std::make_unique<Link>();
          l->client = client;
          l->first = connections_.fetch_add(1) == 0;
          l->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un addr{};
          addr.sun_family = AF_UNIX;
          std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
          if ((!l->first && hangUp_.load()) || l->server < 0 ||
              ::connect(l->server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(client);
            if (l->server >= 0) ::close(l->server);
          } else {
            if (!l->first && mode_ == Mode::kStallAtStart) Stall(*l);
            links.push_back(std::move(l));
          }
        }
      }
      for (size_t i = 0; i < polled; ++i) {
        Link& l = *links[i];
        if (l.client < 0) continue;
        char buffer[65536];
        bool gone = false;
        if (!l.stalled && (p[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = ::recv(l.client, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) FromClient(l, buffer, size_t(n));
          else gone = n == 0;
        }
        if (!gone && !l.stalled && (p[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = ::recv(l.server, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) FromServer(l, buffer, size_t(n));
          else gone = n == 0;
        }
        if (!gone && mode_ == Mode::kSlowAnswer) SendPiece(l);
        if (!gone && mode_ == Mode::kFirstAnswerHeld && l.first && released_.load() && !l.answered) {
          SendAll(l.client, l.answer.data(), l.answer.size());
          l.answer.clear();
          l.answered = true;
        }
        if (gone || (l.stalled && hangUp_.load())) {
          ::close(l.client);
          ::close(l.server);
          l.client = l.server = -1;
        }
      }
    }
    for (const auto& l : links)
      if (l->client >= 0) ::close(l->client), ::close(l->server);
  }

  Mode mode_;
  int pieces_, gapMs_;
  std::string socket_;
  int fd_ = -1, number_ = 0;
  std::atomic<bool> stop_{false}, released_{false}, hangUp_{false};
  std::atomic<int> connections_{0}, stalled_{0};
  std::thread thread_;
};

}  // namespace q4test
