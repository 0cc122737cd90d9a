// A loopback server of one answer for the tests of the engine's network objects: it serves one
// connection on the bind address (port chosen by the system), reading the request head and
// answering with the given bytes, then closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/env.h"

namespace nettest {

class OneShotServer {
 public:
  explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, plat::BindAddress(), &a.sin_addr);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    socklen_t length = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneShotServer() {
    shutdown(listen_, SHUT_RDWR);  // ends an accept that no connection came to
    thread_.join();
    close(listen_);
  }
  std::string Url(const std::string& path) const {
    return std::string("http://") + plat::BindAddress() + ":" + std::to_string(port_) + path;
  }
  // The request head the server read (after the fetch returned: the server has answered by then).
  std::string request() {
    thread_.join();
    thread_ = std::thread([] {});
    return request_;
  }

 private:
  void Serve() {
    const int peer = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    char buffer[1024];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      request_.append(buffer, static_cast<size_t>(n));
    }
    size_t sent = 0;
    while (sent < answer_.size()) {
      const ssize_t n = write(peer, answer_.data() + sent, answer_.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(peer);
  }

  std::string answer_;
  std::string request_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace nettest
