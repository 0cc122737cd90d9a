// The browser engine's sockets: non-blocking IPv4 TCP and UDP, the read back-off while several
// connections are open, the probe of an idle connection's server, and the socket-use table that
// the debug console prints under BML_NET.
//
// Every wait (the read back-off, the probe, the connect limit) runs on the platform clock and polls
// the socket in short slices. The table, the counters and the last destination share one mutex,
// never held while waiting.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dbhost_internal.h"
#include "platform/clock.h"

// Gives the browser engine its sockets and turns errno values into the engine's result codes. A
// TCP socket is recorded in a fixed table when opened, marked connecting or established by the
// connect call and its poll, and stamped with byte counts and times by successful transfers. The
// read path uses these records to decide on its back-off and on the idle probe. UDP sockets stay
// out of the table and the open count. The table helpers expect the caller to hold g_mutex, while
// the file calls at the end simply refuse.
#define NET_PRINT(fmt, ...) std::printf("%s %d: in %s," fmt "\n", __FILE__, __LINE__, __func__, ##__VA_ARGS__)

namespace {

constexpr uint64_t kSliceMs = 10;             // one poll slice of a wait
constexpr uint64_t kConnectLimitMs = 31000;   // a connect pending this long has failed
constexpr uint64_t kIdleMs = 61000;           // an idle connection's server is probed
constexpr uint64_t kProbeMs = 20000;          // how long the probe may take

enum ConnectState : int32_t { kNone = 0, kConnecting = 1, kEstablished = 2 };

// A slot has three stages: fd -1 was never taken, used 1 is open, and used 0 with an fd is closed.
// The number is kept after closing so that a second close can be recognised. count survives as
// well and tells how often this number was opened.
struct Entry {
  int32_t fd = -1;
  int32_t used = 0;
  int32_t error_flag = 0;
  int32_t count = 0;
  int32_t state = kNone;
  uint64_t connect_start_ms = 0;
  uint64_t written = 0;
  uint64_t read = 0;
  uint64_t last_activity_ms = 0;
};

struct Destination {
  bool valid = false;
  sockaddr_in address{};
};

std::mutex g_mutex;
Entry g_table[BML_NET_SOCKET_ENTRIES];
int g_open_count = 0;
// The back-off remembers one socket only: the last one read, and how many reads in a row it has
// had.
int g_last_read = -1;
int g_read_counter = 0;
Destination g_last_destination;
bool g_initialised = false;
// Separate from g_initialised, which Finalize clears: the table and the console registration
// outlive a finalize and a new initialize.
bool g_table_ready = false;
bool g_registered = false;

uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }
// Milliseconds since `then` (0 should the clock have been replaced by one that is behind it).
uint64_t SinceMs(uint64_t then) {
  const uint64_t now = NowMs();
  return now > then ? now - then : 0;
}

// The caller holds the mutex.
Entry* Find(int fd) {
  for (Entry& e : g_table)
    if (e.fd == fd) return &e;
  return nullptr;
}

void ClearUse(Entry& e) {
  e.state = kNone;
  e.connect_start_ms = 0;
  e.written = 0;
  e.read = 0;
  e.last_activity_ms = 0;
  e.error_flag = 0;
}

void TableOpened(int fd) {
  Entry* e = Find(fd);
  if (e && e->used) {
    NET_PRINT("[OpenSocket]ERRROR::::this socket_fd has been used!!!");
    return;
  }
  // A closed slot with the same number is used again; otherwise a slot never taken is sought.
  // Closed slots of other numbers are not taken over, so the table fills with distinct descriptor
  // numbers, not with openings.
  if (!e) e = Find(-1);
  if (!e) return;  // the table is full: the socket works, unrecorded
  e->fd = fd;
  e->used = 1;
  e->count++;
  ClearUse(*e);
}

// Each call sets the start time anew, so the connect limit counts from the latest connect call
// that was still pending.
void TableConnecting(int fd) {
  if (Entry* e = Find(fd); e && e->used) {
    e->state = kConnecting;
    e->connect_start_ms = NowMs();
  }
}

// The state test makes repeated calls harmless: polling a connection that is already up must not
// restart its idle time.
void TableEstablished(int fd) {
  if (Entry* e = Find(fd); e && e->used && e->state != kEstablished) {
    e->state = kEstablished;
    e->last_activity_ms = NowMs();  // idle counts from the connection, not from time zero
  }
}

// Bookkeeping only: a socket without a record, or one not marked established, gets a message,
// while the caller still returns the bytes it moved.
void TableTransferred(int fd, uint64_t bytes, bool reading) {
  Entry* e = Find(fd);
  if (!e) {
    NET_PRINT("ERRROR::::this socket_fd has been used!!!");
    return;
  }
  if (!e->used || e->state != kEstablished) {
    NET_PRINT("[ConnectSocketError]ERRROR::::this socket_fd has been closed!!!");
    return;
  }
  (reading ? e->read : e->written) += bytes;
  e->last_activity_ms = NowMs();
}

void Touch(int fd) {
  if (Entry* e = Find(fd); e && e->used) e->last_activity_ms = NowMs();
}

// Waits on the platform clock until the socket shows one of `events` or `ms` have passed: true
// when it did.
bool WaitFor(int fd, short events, uint64_t ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  plat::WaitPoint point;  // nobody signals it: a timed slice
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, 0);
    // Errors and hang-ups end the wait as a success too: a refused connect shows up this way, and
    // the caller then asks the socket for the reason.
    if (ready > 0) return (p.revents & (events | POLLERR | POLLHUP)) != 0;
    if (ready < 0 && errno != EINTR) return false;
    const uint64_t now = clock.MonotonicNs();
    if (now >= deadline) return false;
    // The clock works in nanoseconds here, hence the factor. The last slice is cut to the
    // deadline: with 4 ms left it lasts 4 ms, not 10.
    const uint64_t slice_end = std::min<uint64_t>(deadline, now + kSliceMs * 1000000u);
    clock.Wait(point, point.Sequence(), slice_end);
  }
}

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool ToSockaddr(const SlimDtvIPAddress* address, int32_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  // Only the low 16 bits of the port are kept, so 65616 would become 80. The address bytes are
  // copied as they stand and must already be in network order, 192 first for 192.168.0.1.
  out->sin_port = htons(static_cast<uint16_t>(port));
  std::memcpy(&out->sin_addr.s_addr, address->fAddress, 4);
  return true;
}

// The server of an idle connection is probed: true when it is reachable, false when a connect to
// it stays pending past the probe time or breaks.
enum class Probe { kReachable, kBroken, kUnknown };
// kUnknown covers a probe that could not be set up or that failed at once for a local or network
// reason; the reader treats it like a reachable server and keeps the connection.
Probe ProbeServer(const sockaddr_in& destination) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    NET_PRINT("bml_net_bg_checkThrd :can't create socket");
    return Probe::kUnknown;
  }
  if (!MakeNonBlocking(probe)) {
    NET_PRINT("net.c:%s", std::strerror(errno));
    close(probe);
    return Probe::kUnknown;
  }
  int r;
  do {
    r = connect(probe, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  } while (r < 0 && errno == EINTR);
  if (r == 0) {
    close(probe);
    return Probe::kReachable;
  }
  if (errno != EINPROGRESS && errno != EALREADY && errno != EAGAIN) {
    NET_PRINT("net.c:%s", std::strerror(errno));
    close(probe);
    return Probe::kUnknown;
  }
  // Starts as a failure, so running out of time counts as broken. Only a socket that became ready
  // and reports SO_ERROR 0 counts as reachable.
  int error = -1;
  if (WaitFor(probe, POLLOUT, kProbeMs)) {
    socklen_t length = sizeof error;
    if (getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = -1;
  }
  close(probe);
  if (error == 0) {
    NET_PRINT("TCPISCONN: connect OK");
    return Probe::kReachable;
  }
  NET_PRINT("TCPISCONN: connect break!!!");
  return Probe::kBroken;
}

// ---- the debug console's command

int NetCommand(int argc, char** argv) {
  // The rows are printed under the mutex, so they show one moment of the table.
  if (argc >= 2 && strcasecmp(argv[1], "socket") == 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Entry& e : g_table)
      std::printf("socket_fd %10d, used: %2d, count: %10d error_flag: %2d\n", e.fd, e.used, e.count, e.error_flag);
    std::fflush(stdout);
    return 0;
  }
  std::printf("COMPONENT %s: tablefeed online debug component\n", "BML_NET");
  std::printf("Usage:\n");
  std::printf("%s %s : to check opened socked id and that has been closed.\n", "BML_NET", "socket");
  std::fflush(stdout);
  return -1;
}

// With argc 0 the argument test stops before argv is read, so the null is never followed and the
// usage text is printed.
void NetUsage() { NetCommand(0, nullptr); }

}  // namespace

extern "C" {

int BML_NET_Debug_Online_Init(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Cleared on the first call only; a later call must not wipe the records of open sockets.
  if (!g_table_ready) {
    for (Entry& e : g_table) e = Entry{};
    g_table_ready = true;
  }
  // A failed registration leaves the flag false, so the next call tries again.
  if (g_registered) return 0;
  DebugOnlineCmd cmd{};
  std::memcpy(cmd.name, "BML_NET", 7);
  cmd.handler = NetCommand;
  cmd.usage = NetUsage;
  g_registered = Debug_Online_Server_RegistCmd(&cmd) == 0;
  std::printf(g_registered ? "%s Utility register SUCCESS\n" : "%s Utility register FAILED\n", "BML_NET");
  return g_registered ? 0 : -1;
}

int32_t slimNetInitializePeer(void) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initialised) return 0;
    g_initialised = true;
    g_last_destination = Destination{};
  }
  // Called after the block above has released g_mutex, because this function locks it too.
  BML_NET_Debug_Online_Init();
  return 0;
}

void slimNetFinalizePeer(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_initialised = false;
}

// Forgets all records and counters but closes no socket. The console command stays registered.
void slimNet_Reset(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Entry& e : g_table) e = Entry{};
  g_table_ready = true;
  g_open_count = 0;
  g_last_read = -1;
  g_read_counter = 0;
  g_last_destination = Destination{};
  g_initialised = false;
}

int32_t slimTCPOpenPeer(void) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Descriptor 0 is refused and given back, so a successful open returns a number above zero.
  if (fd <= 0) {
    if (fd == 0) close(fd);
    NET_PRINT("slimTCPOpenPeer.c:can't create socket");
    return -1;
  }
  const int on = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) NET_PRINT("Couldn't setsockopt(TCP_NODELAY)");
  if (!MakeNonBlocking(fd)) {
    NET_PRINT("net.c:%s", std::strerror(errno));
    close(fd);
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  TableOpened(fd);
  // Counted even when the table had no room, so the back-off and the idle check see the real
  // number of open connections.
  g_open_count++;
  return fd;
}

void slimTCPClosePeer(int32_t sock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Entry* e = Find(sock);
  if (e && !e->used) {
    // Closed already: the number may belong to another open file by now, which stays open.
    NET_PRINT("ERRROR::::this socket_fd has been closed!!!");
    NET_PRINT("net.c:call flaw error!! %d", g_open_count - 1);
    return;
  }
  if (!e) NET_PRINT("[CloseSocket]ERRROR::::this socket_fd has been used!!!");
  // Closed with the mutex held: should another thread get the same number from the system at once,
  // its TableOpened waits until this slot is marked closed. A socket without a record is closed
  // and counted down as well.
  if (sock >= 0) close(sock);
  if (e) {
    e->used = 0;
    ClearUse(*e);
  }
  if (--g_open_count < 0) {
    NET_PRINT("net.c:call flaw error!! %d", g_open_count);
    g_open_count = 0;
  }
  // A new socket may get this number and must not inherit the back-off of the old one.
  if (g_last_read == sock) g_last_read = -1;
}

int32_t slimTCPConnectPeer(int32_t sock, const SlimDtvIPAddress* address, int32_t port) {
  if (sock < 0 || !address) {
    NET_PRINT("TCPCONNECT: parameter error");
    return -1;
  }
  sockaddr_in destination;
  ToSockaddr(address, port, &destination);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // One destination is kept for all sockets and is stored before the outcome is known. It
    // belongs to the latest connect call, not to a particular socket.
    g_last_destination.valid = true;
    g_last_destination.address = destination;
  }
  int r;
  do {
    r = connect(sock, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  } while (r < 0 && errno == EINTR);
  // Taken before the lock and the messages, which could change errno.
  const int error = r == 0 ? 0 : errno;
  std::lock_guard<std::mutex> lock(g_mutex);
  switch (error) {
    case 0:
    // A repeated connect on a connection that is already up counts as success, so the engine may
    // call this again instead of polling.
    case EISCONN:
      NET_PRINT("TCPCONNECT:Succeed return");
      TableEstablished(sock);
      return 0;
    case EINPROGRESS:
      TableConnecting(sock);
      return SLIM_E_WOULDBLOCK;
    case EALREADY:
      NET_PRINT("TCPCONNECT:EALREADY,return SLIM_E_WOULDBLOCK");
      TableConnecting(sock);
      return SLIM_E_WOULDBLOCK;
    case EAGAIN:
      NET_PRINT("#####TCPCONNECT:EAGAIN,return SLIM_E_WOULDBLOCK######");
      TableConnecting(sock);
      return SLIM_E_WOULDBLOCK;
    case ETIMEDOUT:
      NET_PRINT("######TCPCONNECT:return SLIM_E_IOSLEEP#######");
      TableConnecting(sock);
      return SLIM_E_IOSLEEP;
    default:
      NET_PRINT("TCPCONNECT:return SLIM_E_GENERIC : %s", std::strerror(error));
      return SLIM_E_GENERIC;
  }
}

// Answers 1 when connected, 0 while pending and -1 on failure, without waiting.
int32_t slimTCPIsConnectedPeer(int32_t sock) {
  if (sock < 0) {
    NET_PRINT("TCPISCONN: parameter error");
    return -1;
  }
  pollfd p{sock, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    if (errno == EBADF || errno == ENOMEM || errno == EINVAL) {
      NET_PRINT("TCPISCONN: ERROR");
      return -1;
    }
    return 0;
  }
  if (p.revents & POLLNVAL) {
    NET_PRINT("TCPISCONN: ERROR");
    return -1;
  }
  if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Entry* e = Find(sock);
    // A connect begun at 5000 ms fails for a poll at 36000 ms, as 31000 have passed. A socket
    // without a record has no start time and stays pending here.
    if (e && e->used && e->state == kConnecting && SinceMs(e->connect_start_ms) >= kConnectLimitMs) {
      NET_PRINT("(sd:%d)Connect time > 30s", sock);
      return -1;
    }
    return 0;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // A failed connect also makes the socket writable, so only SO_ERROR tells success from failure.
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    NET_PRINT("TCPISCONN: return SLIM_E_GENERIC");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  TableEstablished(sock);
  return 1;
}

int32_t slimTCPWritePeer(int32_t sock, const void* data, int32_t length) {
  if (sock < 0 || !data || length < 0) {
    NET_PRINT("TCPWRITE: parameter error");
    return -1;
  }
  // MSG_NOSIGNAL turns a write to a connection closed by the other side into an error return; the
  // SIGPIPE sent otherwise would by default end the process. Fewer bytes than asked may go out,
  // and the caller gets the number sent.
  const ssize_t n = send(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (n >= 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TableTransferred(sock, static_cast<uint64_t>(n), false);
    return static_cast<int32_t>(n);
  }
  if (errno == EINTR || errno == EAGAIN) return SLIM_E_WOULDBLOCK;
  if (errno == ENOBUFS) return SLIM_E_IOSLEEP;
  NET_PRINT("TCPWRITE: return SLIM_E_GENERIC");
  return SLIM_E_GENERIC;
}

int32_t slimTCPReadPeer(int32_t sock, void* buffer, int32_t length) {
  if (sock < 0 || !buffer || length < 0) {
    NET_PRINT("TCPREAD: parameter error");
    return -1;
  }
  // 1. The back-off: a socket read again and again while other connections are open waits longer
  // each time (0.1, 0.1, 1.2, then 6.5 s) for data.
  uint64_t wait_ms = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The first read after another socket was read never waits, so reading two sockets in turn
    // sets the counter back each time. With a single open connection the counter stands still.
    if (g_last_read != sock) {
      g_last_read = sock;
      g_read_counter = 0;
    } else if (g_open_count >= 2) {
      g_read_counter++;
      wait_ms = g_read_counter <= 2 ? 100 : g_read_counter == 3 ? 1200 : 6500;
    }
  }
  // The result is not needed: recv below finds out whether data came. The mutex is free during
  // this wait of up to 6.5 s.
  if (wait_ms) WaitFor(sock, POLLIN, wait_ms);

  // 2. The receive.
  int32_t result;
  for (;;) {
    const ssize_t n = recv(sock, buffer, static_cast<size_t>(length), 0);
    if (n > 0) {
      std::lock_guard<std::mutex> lock(g_mutex);
      TableTransferred(sock, static_cast<uint64_t>(n), true);
      // Data ends the growth: the next read in a row starts again at the 0.1 s step.
      if (g_last_read == sock) g_read_counter = 0;
      return static_cast<int32_t>(n);
    }
    // The other side has closed, or length was 0. This returns before the idle check, so no probe
    // follows.
    if (n == 0) return 0;
    if (errno == EINTR) {
      NET_PRINT("TCPRead: EINTR!");
      continue;
    }
    if (errno == EAGAIN) {
      result = SLIM_E_WOULDBLOCK;
    } else if (errno == EBADF || errno == EFAULT || errno == EINVAL || errno == ENOTSOCK) {
      NET_PRINT("TCPRead: Other:%s!", std::strerror(errno));
      result = SLIM_E_GENERIC;
    } else if (errno == ENOTCONN || errno == ECONNREFUSED) {
      NET_PRINT("TCPRead: return 0");
      result = 0;
    } else {
      NET_PRINT("####TCPRead: return SLIM_E_GENERIC: %s####", std::strerror(errno));
      result = SLIM_E_GENERIC;
    }
    break;
  }

  // 3. The only connection, idle for 61 s: is its server still there?
  Destination destination;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Entry* e = Find(sock);
    // All conditions must hold. Exactly one open connection is required because only the latest
    // destination is kept. With the last activity at 10000 ms, a read at 71000 ms is the first to
    // probe.
    if (g_open_count != 1 || !e || !e->used || e->state != kEstablished ||
        SinceMs(e->last_activity_ms) < kIdleMs)
      return result;
    NET_PRINT("########TCPRead: Connection non active > 60s!!!!#######");
    // Copied under the lock, so the probe can take its 20 s without holding it.
    destination = g_last_destination;
  }
  if (destination.valid && destination.address.sin_port != 0) {
    if (ProbeServer(destination.address) == Probe::kBroken) {
      NET_PRINT("########TCPRead: Connection has been broken!!!!#######");
      return SLIM_E_GENERIC;
    }
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // Starts a new idle period, so the next probe comes 61 s later at the earliest and not on every
  // read.
  Touch(sock);
  return result;
}

int32_t slimTCPCanReadWritePeer(int32_t sock, int32_t wanted) {
  if (sock < 0) {
    NET_PRINT("TCPCanRW: parameter error");
    return -1;
  }
  pollfd p{sock, POLLIN | POLLOUT, 0};
  // A failed poll and a socket with nothing ready both answer 0. Only bits the caller asked for
  // come back, 1 for reading and 2 for writing.
  if (poll(&p, 1, 0) <= 0) return 0;
  int32_t mask = 0;
  if ((wanted & 1) && (p.revents & POLLIN)) mask |= 1;
  if ((wanted & 2) && (p.revents & POLLOUT)) mask |= 2;
  return mask;
}

int32_t slimUDPOpenPeer(void) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd <= 0) {
    if (fd == 0) close(fd);
    NET_PRINT("net.c:can't create socket");
    return -1;
  }
  if (!MakeNonBlocking(fd)) {
    NET_PRINT("net.c:%s", std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

int32_t slimUDPClosePeer(int32_t sock) {
  if (sock < 0) return -1;
  return close(sock);
}

int32_t slimUDPSendToPeer(int32_t sock, const void* data, int32_t length, const SlimDtvIPAddress* address,
                          int32_t port) {
  if (sock < 0 || !data || length < 0 || !address) {
    NET_PRINT("net.c:slimUDPSendToPeer():parameter error");
    return -1;
  }
  sockaddr_in destination;
  ToSockaddr(address, port, &destination);
  ssize_t n;
  do {
    n = sendto(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&destination),
               sizeof destination);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<int32_t>(n);
  if (errno == EAGAIN) return SLIM_E_WOULDBLOCK;
  if (errno == ENOBUFS) return SLIM_E_IOSLEEP;
  return SLIM_E_GENERIC;
}

int32_t slimUDPRecvFromPeer(int32_t sock, void* buffer, int32_t length, SlimDtvIPAddress* address, int32_t* port) {
  if (sock < 0 || !buffer || length < 0 || !address || !port) {
    NET_PRINT("net.c:slimUDPRecvFromPeer():parameter error");
    return -1;
  }
  ssize_t n;
  do {
    n = recvfrom(sock, buffer, static_cast<size_t>(length), 0, nullptr, nullptr);
  } while (n < 0 && errno == EINTR);
  // A datagram longer than the buffer is cut to length and its rest is lost. One without payload
  // gives 0 and takes the next branch.
  if (n > 0) return static_cast<int32_t>(n);
  if (n == 0) {
    NET_PRINT("#####net.c:slimUDPRecvFromPeer():Receive 0(FIN)");
    return 0;
  }
  if (errno == EAGAIN) return SLIM_E_WOULDBLOCK;
  NET_PRINT("net.c:slimUDPRecvFromPeer():%s", std::strerror(errno));
  return SLIM_E_GENERIC;
}

int32_t slimUDPCanReadWritePeer(int32_t sock, int32_t /*wanted: every bit answered*/) {
  if (sock < 0) {
    NET_PRINT("net.c:slimUDPCanReadWritePeer():parameter error");
    return -1;
  }
  pollfd p{sock, POLLIN | POLLOUT, 0};
  if (poll(&p, 1, 0) < 0) return 0;
  return ((p.revents & POLLIN) ? 1 : 0) | ((p.revents & POLLOUT) ? 2 : 0);
}

void slimDebugPrintfPeer(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

int32_t slimFileOpenPeer(const char*, int32_t) { return -1; }
int32_t slimFileReadPeer(int32_t, void*, int32_t) { return -1; }
void slimFileClosePeer(int32_t) {}

}  // extern "C"

extern "C" void Peer_NetModuleHooks(DbHostModuleHooks* hooks) {
  // A null table is ignored. Only the four hooks below are set; other fields keep what they held.
  if (!hooks) return;
  hooks->slimSystemInitializePeer = slimSystemInitializePeer;
  hooks->slimSystemFinalizePeer = slimSystemFinalizePeer;
  hooks->slimNetInitializePeer = slimNetInitializePeer;
  hooks->slimNetFinalizePeer = slimNetFinalizePeer;
}
