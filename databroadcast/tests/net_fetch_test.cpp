// The stand-in engine's network objects over the host's real sockets: one GET to a loopback
// server, read to the end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbhost_internal.h"
#include "http_fetch.h"
#include "one_shot_server.h"

namespace {

// Fetches over a real loopback connection from a server that gives one prepared answer, and
// compares the bytes or the error text. FetchHttp parses the reference, sends the request and
// collects the body until the server closes. The sockets below it keep state between calls, so
// they are reset on both sides of each test.
class NetFetch : public testing::Test {
 protected:
  void SetUp() override { slimNet_Reset(); }
  void TearDown() override { slimNet_Reset(); }
};

TEST_F(NetFetch, OneObjectIsReadToItsEnd) {
  std::string body(300000, '\0');
  uint32_t x = 12345;
  // A fixed seed gives the same bytes on every run, zeros and line ends among them, so a body
  // handled as text would fail.
  for (char& c : body) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  nettest::OneShotServer server("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body);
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
  nettest::OneShotServer server("HTTP/1.0 404 Not Found\r\n\r\nnothing");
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
    // The text shows that the reference itself was refused, and not that a connection failed.
    EXPECT_EQ(error, "not an http://address:port/ reference") << url;
  }
}

}  // namespace
