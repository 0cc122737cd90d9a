// One GET over the host's socket calls (see http_fetch.h).
#include "http_fetch.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/crc.h"
#include "slim_dtv_peer.h"

namespace bmlengine {
namespace {

constexpr uint64_t kSliceMs = 10;
// Allowance for the answer's header, which is gathered in the same buffer as the body.
constexpr size_t kHeaderMax = 16384;

struct Url {
  SlimDtvIPAddress address{};
  int32_t port = 80;
  std::string host;
  std::string path;
};

// Splits the reference into authority and path, then the authority into host and port. `out` may
// be partly filled when the result is false.
bool ParseUrl(const std::string& url, Url* out) {
  static const char kScheme[] = "http://";
  if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) return false;
  const std::string rest = url.substr(sizeof kScheme - 1);
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  // A reference without a slash after the host asks for "/".
  out->path = slash == std::string::npos ? "/" : rest.substr(slash);
  for (char c : out->path)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;  // nothing that splits the request line
  std::string host = authority;
  const size_t colon = authority.find(':');
  if (colon != std::string::npos) {
    host = authority.substr(0, colon);
    const std::string port = authority.substr(colon + 1);
    // At most five digits, so atoi cannot overflow; the range check then refuses values such as 0
    // and 70000.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    out->port = std::atoi(port.c_str());
    if (out->port < 1 || out->port > 65535) return false;
  }
  in_addr a;
  if (host.empty() || inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  out->address.fLength = 4;
  std::memcpy(out->address.fAddress, &a.s_addr, 4);
  // Keeps the port when one was given, as the Host header needs it.
  out->host = authority;
  return true;
}

// One slice of waiting on the platform clock: false once the deadline has passed.
bool Slice(uint64_t deadline_ns) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t now = clock.MonotonicNs();
  if (now >= deadline_ns) return false;
  plat::WaitPoint point;
  // Nothing else knows this wait point, so the wait is a plain pause, cut short at the deadline
  // when less than a slice is left.
  clock.Wait(point, point.Sequence(), std::min<uint64_t>(deadline_ns, now + kSliceMs * 1000000u));
  return true;
}

bool Exchange(int32_t sock, const Url& url, uint64_t deadline, std::vector<uint8_t>* answer, std::string* error) {
  int32_t r = slimTCPConnectPeer(sock, &url.address, url.port);
  // Both codes are taken as a connection still under way, which is polled until it stands, fails
  // or runs out of time.
  while (r == -2 || r == -3) {
    const int32_t connected = slimTCPIsConnectedPeer(sock);
    if (connected == 1) break;
    if (connected < 0 || !Slice(deadline)) {
      *error = "connect failed";
      return false;
    }
  }
  // After a successful poll `r` still holds -2 or -3, so these two must not count as a failure
  // here.
  if (r != 0 && r != -2 && r != -3) {
    *error = "connect failed";
    return false;
  }
  // With HTTP/1.0 and "Connection: close" the end of the stream marks the end of the body, so the
  // read loop needs no length and no chunk decoding.
  const std::string request = "GET " + url.path + " HTTP/1.0\r\nHost: " + url.host + "\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    // A write may take only part of the request; the next one goes on from `sent`.
    const int32_t n = slimTCPWritePeer(sock, request.data() + sent, static_cast<int32_t>(request.size() - sent));
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n == -1 || !Slice(deadline)) {
      *error = "request not sent";
      return false;
    }
  }
  uint8_t buffer[4096];
  for (;;) {
    const int32_t n = slimTCPReadPeer(sock, buffer, sizeof buffer);
    if (n > 0) {
      // Checked before the bytes are added, so the buffer never grows beyond 8388608 + 16384 =
      // 8404992 bytes.
      if (answer->size() + static_cast<size_t>(n) > kHttpBodyMax + kHeaderMax) {
        *error = "object too large";
        return false;
      }
      answer->insert(answer->end(), buffer, buffer + n);
    } else if (n == 0) {
      return true;
    } else if (n != -2 || !Slice(deadline)) {
      *error = n == -2 ? "timed out" : "read failed";
      return false;
    }
  }
}

}  // namespace

bool FetchHttp(const std::string& url, std::vector<uint8_t>* body, std::string* error, uint64_t limit_ms) {
  // Emptied first, so a failed fetch never leaves an earlier object in `body`.
  body->clear();
  Url parsed;
  if (!ParseUrl(url, &parsed)) {
    *error = "not an http://address:port/ reference";
    return false;
  }
  // Set once and shared by connecting, sending and reading, so a slow connection leaves less time
  // for the answer.
  const uint64_t deadline = plat::GetClock().DeadlineAfterMs(limit_ms);
  const int32_t sock = slimTCPOpenPeer();
  if (sock < 0) {
    *error = "no socket";
    return false;
  }
  std::vector<uint8_t> answer;
  const bool ok = Exchange(sock, parsed, deadline, &answer, error);
  // Closed before the outcome is looked at, so a failed exchange does not leave the socket open.
  slimTCPClosePeer(sock);
  if (!ok) return false;
  static const char kEnd[] = "\r\n\r\n";
  // Searches for the four bytes without the array's terminating zero.
  const auto end = std::search(answer.begin(), answer.end(), kEnd, kEnd + 4);
  if (end == answer.end()) {
    *error = "no complete answer header";
    return false;
  }
  const std::string status(answer.begin(), std::find(answer.begin(), end, '\r'));
  int code = 0;
  // The skipped version numbers do not count as conversions, so a match returns 1: "HTTP/1.1 200
  // OK" gives code 200. Redirects and other success codes are failures.
  if (std::sscanf(status.c_str(), "HTTP/%*d.%*d %d", &code) != 1 || code != 200) {
    *error = "answer " + status;
    return false;
  }
  // The limit in Exchange covers header and body together, so a short header would let a body
  // slightly over the maximum through; this holds the body itself to it.
  if (static_cast<size_t>(answer.end() - (end + 4)) > kHttpBodyMax) {
    *error = "object too large";
    return false;
  }
  body->assign(end + 4, answer.end());
  return true;
}

bool RunNetStep(const std::string& call, const std::vector<std::string>& args, std::string* result) {
  if (call == "slimGetTZOffsetPeer" && args.empty()) {
    *result = std::to_string(slimGetTZOffsetPeer());
  } else if (call == "slimGetCurrentDatePeer" && args.empty()) {
    int32_t v[7];
    if (slimGetCurrentDatePeer(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 0) {
      *result = "-1";
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d-%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      *result = text;
    }
  } else if (call == "slimTCPFetch" && args.size() == 1) {
    std::vector<uint8_t> body;
    std::string error;
    // Uses the default limit of 30000 ms, and the caller waits for the whole fetch.
    if (FetchHttp(args[0], &body, &error)) {
      char text[48];
      std::snprintf(text, sizeof text, "%zu/%08x", body.size(), plat::Crc32(0, body.data(), body.size()));
      *result = text;
    } else {
      *result = error;
      for (char& c : *result)
        if (c == ' ') c = '_';  // one word, as the scenario's expected results are
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace bmlengine
