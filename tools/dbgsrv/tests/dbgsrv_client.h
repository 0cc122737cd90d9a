// The client side of the server's TCP framing, shared by the tests: request code (u16), length
// (u16), payload; answer length (u16) and its bytes; multi-byte values little-endian.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace dbgsrvtest {

using Bytes = std::vector<uint8_t>;

inline void Le(Bytes* b, uint32_t v, int width = 4) {
  for (int i = 0; i < width; i++) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A connection to the loopback port, or -1. Reads on it give up after `guard_seconds` (0: never),
// so that a server that hangs fails a test rather than holding it.
inline int Connect(int port, int guard_seconds = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (guard_seconds > 0) {
    struct timeval guard = {guard_seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  struct sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    const ssize_t w = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
  }
  return true;
}

inline bool RecvAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A request; the length field as given when `length` is not negative.
inline Bytes Request(uint16_t code, const Bytes& payload, int length = -1) {
  Bytes b;
  Le(&b, code, 2);
  Le(&b, length < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(length), 2);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// The next answer's bytes, or {0xEE, 0xEE, 0xEE} when the connection ended (or its guard ran out).
inline Bytes Answer(int fd) {
  uint8_t h[2];
  if (!RecvAll(fd, h, 2)) return {0xEE, 0xEE, 0xEE};
  Bytes b(static_cast<size_t>(h[0] | h[1] << 8));
  if (!b.empty() && !RecvAll(fd, b.data(), b.size())) return {0xEE, 0xEE, 0xEE};
  return b;
}

}  // namespace dbgsrvtest
