// The stand-in engine's network objects over the host's real sockets: one GET to a loopback
// server, read to the end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dbhost_internal.h"
#include "http_fetch.h"
#include "platform/env.h"

namespace {

// Serves one connection: reads the request head, answers with `answer`, closes.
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

class NetFetch : public testing::Test {
 protected:
  void SetUp() override { slimNet_Reset(); }
  void TearDown() override { slimNet_Reset(); }
};

TEST_F(NetFetch, OneObjectIsReadToItsEnd) {
  std::string body(300000, '\0');
  uint32_t x = 12345;
  for (char& c : body) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  OneShotServer server("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body);
  std::vector<uint8_t> got;
  std::string error;
  ASSERT_TRUE(bmlengine::FetchHttp(server.Url("/objects/logo.png"), &got, &error)) << error;
  EXPECT_EQ(got.size(), body.size());
  EXPECT_EQ(crc32(0, got.data(), static_cast<uInt>(got.size())),
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  const std::string request = server.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /objects/logo.png HTTP/1.0");
}

TEST_F(NetFetch, AnswerOtherThan200Fails) {
  OneShotServer server("HTTP/1.0 404 Not Found\r\n\r\nnothing");
  std::vector<uint8_t> got;
  std::string error;
  EXPECT_FALSE(bmlengine::FetchHttp(server.Url("/missing"), &got, &error));
  EXPECT_EQ(error, "answer HTTP/1.0 404 Not Found");
}

TEST_F(NetFetch, ReferencesThatAreNotAnAddressAndPortOpenNothing) {
  for (const char* url : {"http://example.com/a", "http://127.0.0.1:99999/", "http://127.0.0.1:80/a b",
                          "http://127.0.0.1:80/a\r\nX: y", "ftp://127.0.0.1/", "http://:80/"}) {
    std::vector<uint8_t> got;
    std::string error;
    EXPECT_FALSE(bmlengine::FetchHttp(url, &got, &error)) << url;
    EXPECT_EQ(error, "not an http://address:port/ reference") << url;
  }
}

}  // namespace
