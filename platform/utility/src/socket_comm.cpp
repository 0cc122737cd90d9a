// Local datagram sockets between the set's programs.
//
// A socket named N is the socket file N in the private run folder (plat::RunDir(), mode 0700; the
// set used /tmp). Names are plain file names: empty names, names with '/' or "..", and names too
// long for a socket address are refused, so no name can reach outside that folder. Socket files are
// made 0600, and only socket files are ever removed.
//
// Receiving waits on the descriptor (poll, real time). Sending to a peer whose queue is full is
// retried every 10 ms, sleeping on the platform clock, until the time-out is used up.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "Utility.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

const int kModule = 0;
const int kDefaultSendTimeoutMs = 300000;
const int kDefaultRecvTimeoutMs = 1800000;
const unsigned kRetryMs = 10;

std::atomic<int> g_send_flags{MSG_DONTWAIT};

// The socket address and file path of a socket name; false for a name that is refused.
bool Address(const char* name, sockaddr_un* addr, std::string* path) {
  if (!name || !*name || std::strchr(name, '/') || std::strstr(name, "..")) return false;
  std::string dir = plat::RunDir();
  if (dir.empty()) return false;
  std::string full = dir + "/" + name;
  if (full.size() >= sizeof addr->sun_path) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, full.c_str(), full.size() + 1);
  if (path) *path = full;
  return true;
}

// Removes a socket file; anything else at that path is left alone.
bool RemoveSocketFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode)) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool SomeoneListens(const sockaddr_un& addr) {
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool alive = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  return alive;
}

int64_t RealNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

extern "C" {

int SocketComm_Start(const char* name, int flags) {
  sockaddr_un addr;
  std::string path;
  if (!Address(name, &addr, &path)) {
    MSG_TRACE(kModule, -1, "Invalid socket name %s\n", name ? name : "(null)");
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    MSG_TRACE(kModule, -1, "Low level socket error\n");
    return -1;
  }
  const sockaddr* sa = reinterpret_cast<const sockaddr*>(&addr);
  if (bind(fd, sa, sizeof addr) != 0) {
    if (SomeoneListens(addr)) {
      MSG_TRACE(kModule, -1, "Second instance already running\n");
      close(fd);
      return -3;
    }
    if (!RemoveSocketFile(path)) {
      MSG_TRACE(kModule, -1, "Error removing old socket\n");
      close(fd);
      return -4;
    }
    if (bind(fd, sa, sizeof addr) != 0) {
      MSG_TRACE(kModule, -1, "Error binding socket\n");
      close(fd);
      return -2;
    }
  }
  chmod(path.c_str(), 0600);
  g_send_flags = flags;
  return fd;
}

int SocketComm_Sendto(int sock, const void* data, int length, const char* name, int timeout_ms) {
  sockaddr_un addr;
  if (sock < 0 || (!data && length != 0) || length < 0 || !Address(name, &addr, nullptr)) return -1;
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(static_cast<uint64_t>(timeout_ms < 0 ? kDefaultSendTimeoutMs : timeout_ms));
  const int flags = g_send_flags.load() | MSG_DONTWAIT | MSG_NOSIGNAL;
  for (;;) {
    ssize_t n = sendto(sock, data, static_cast<size_t>(length), flags, reinterpret_cast<const sockaddr*>(&addr),
                       sizeof addr);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) return -1;
    if (clock.MonotonicNs() >= deadline) return -1;
    clock.SleepMs(kRetryMs);  // the peer's queue is full: try again shortly
  }
}

int SocketComm_Recv(int sock, void* buffer, int size, int flags, int timeout_ms) {
  if (sock < 0 || !buffer || size < 0) return -1;
  const int64_t deadline = RealNs() + int64_t(timeout_ms < 0 ? kDefaultRecvTimeoutMs : timeout_ms) * 1000000;
  for (;;) {
    ssize_t n = recv(sock, buffer, static_cast<size_t>(size), flags | MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    int64_t left_ns = deadline - RealNs();
    if (left_ns <= 0) return -1;
    int64_t left_ms = (left_ns + 999999) / 1000000;  // rounded up: never give up early
    struct pollfd p = {sock, POLLIN, 0};
    if (poll(&p, 1, left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms)) < 0 && errno != EINTR) return -1;
  }
}

int SocketComm_Unlink(const char* name) {
  sockaddr_un addr;
  std::string path;
  if (!Address(name, &addr, &path)) return -1;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  return unlink(path.c_str()) == 0 ? 0 : -1;
}

}  // extern "C"
