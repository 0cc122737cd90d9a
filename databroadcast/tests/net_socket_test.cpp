// The engine's sockets over loopback: connecting, reading, readiness, closing, the read back-off
// and the connect limit and idle probe on the platform clock, the BML_NET socket table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Utility.h"
#include "dbhost_internal.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace {

// A listening socket on the bind address, its port chosen by the system.
class Listener {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back; tests can
  // then run side by side. On Linux a backlog of 0 still holds one connection that has not been
  // accepted, and the tests for a pending connect and a failing probe build on that.
  explicit Listener(int backlog = 8) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, plat::BindAddress(), &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, backlog);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    address_.fLength = 4;
    // The address is already in network order, so a plain copy puts its first octet in
    // fAddress[0]. The port does need converting.
    std::memcpy(address_.fAddress, &a.sin_addr.s_addr, 4);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // Lets the destructor run after an explicit Close without closing a number that may since
    // belong to another file.
    fd_ = -1;
  }
  // The next waiting connection (blocking).
  int Accept() { return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
  // A connection of our own that fills the accept queue (blocking connect).
  int Fill() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    std::memcpy(&a.sin_addr.s_addr, address_.fAddress, 4);
    // The system completes the handshake without an accept, so this returns while the connection
    // waits in the queue. The caller owns the descriptor and closes it.
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  }
  const SlimDtvIPAddress& address() const { return address_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  SlimDtvIPAddress address_{};
};

bool Writable(int fd) {
  // poll also returns for an error or a hang-up, so the result means that the connect has been
  // decided, not that it succeeded. The refused-connection test uses it in that sense.
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 10000) > 0;
}

// Opens an engine socket and connects it: -2 first, then 1 once the socket shows writable.
int ConnectedSocket(Listener& listener) {
  const int sock = slimTCPOpenPeer();
  const int r = slimTCPConnectPeer(sock, &listener.address(), listener.port());
  if (r == SLIM_E_WOULDBLOCK) {
    // Being writable does not prove a connection, so the engine is asked as well. Callers must
    // check for a result above 0, since every failure comes back as -1.
    if (!Writable(sock) || slimTCPIsConnectedPeer(sock) != 1) return -1;
  } else if (r != 0) {
    return -1;
  }
  return sock;
}

class Sockets : public testing::Test {
 protected:
  // The open-connection count and the read back-off outlast a single socket, so one test could
  // otherwise change the timing of the next.
  void SetUp() override { slimNet_Reset(); }
  void TearDown() override { slimNet_Reset(); }
};

TEST_F(Sockets, ConnectIsPendingThenConnected) {
  Listener listener;
  const int sock = slimTCPOpenPeer();
  ASSERT_GT(sock, 0);
  const int r = slimTCPConnectPeer(sock, &listener.address(), listener.port());
  // Over loopback the connect may finish within the call, so both results are correct, and the
  // pending steps run only for the first.
  ASSERT_TRUE(r == SLIM_E_WOULDBLOCK || r == 0) << r;
  if (r == SLIM_E_WOULDBLOCK) {
    ASSERT_TRUE(Writable(sock));
    EXPECT_EQ(slimTCPIsConnectedPeer(sock), 1);
  }
  const int peer = listener.Accept();
  ASSERT_EQ(slimTCPWritePeer(sock, "GET", 3), 3);
  char buffer[8];
  ASSERT_EQ(read(peer, buffer, sizeof buffer), 3);
  ASSERT_EQ(write(peer, "ok", 2), 2);
  pollfd p{sock, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), 2);
  close(peer);
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), 0);  // orderly close
  slimTCPClosePeer(sock);
}

TEST_F(Sockets, RefusedConnectionReadsZero) {
  int port;
  SlimDtvIPAddress address;
  {
    Listener gone;  // a port that nobody listens on once it is closed
    port = gone.port();
    address = gone.address();
  }
  const int sock = slimTCPOpenPeer();
  const int r = slimTCPConnectPeer(sock, &address, port);
  // The refusal may come back within the call or later, which gives the generic error or a pending
  // connect.
  ASSERT_TRUE(r == SLIM_E_WOULDBLOCK || r == SLIM_E_GENERIC) << r;
  if (r == SLIM_E_WOULDBLOCK) {
    ASSERT_TRUE(Writable(sock));  // the refusal has arrived
  }
  char buffer[4];
  // A refused connection reads as 0, just like an orderly close, so a reader cannot tell the two
  // apart by this value.
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), 0);
  slimTCPClosePeer(sock);
}

TEST_F(Sockets, ReadinessIsLimitedToTheWantedBits) {
  Listener listener;
  const int sock = ConnectedSocket(listener);
  ASSERT_GT(sock, 0);
  const int peer = listener.Accept();
  // Bit 1 stands for reading and bit 2 for writing. Nothing has been sent yet, so only writing is
  // reported although both were asked for.
  EXPECT_EQ(slimTCPCanReadWritePeer(sock, 3), 2);
  ASSERT_EQ(write(peer, "x", 1), 1);
  pollfd p{sock, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  // Data is waiting now, but reading was not asked for and so is left out of the answer.
  EXPECT_EQ(slimTCPCanReadWritePeer(sock, 2), 2);
  EXPECT_EQ(slimTCPCanReadWritePeer(sock, 1), 1);
  EXPECT_EQ(slimTCPCanReadWritePeer(sock, 3), 3);
  EXPECT_EQ(slimTCPCanReadWritePeer(-1, 3), -1);
  close(peer);
  slimTCPClosePeer(sock);
}

TEST_F(Sockets, ParameterErrorsAreRefused) {
  char buffer[4];
  SlimDtvIPAddress address{};
  int32_t port;
  EXPECT_EQ(slimTCPReadPeer(-1, buffer, 4), -1);
  // Descriptor 3 is not opened by this test. Each call that uses it has another bad argument, a
  // null pointer or a negative length, and that is what is being refused.
  EXPECT_EQ(slimTCPReadPeer(3, nullptr, 4), -1);
  EXPECT_EQ(slimTCPReadPeer(3, buffer, -1), -1);
  EXPECT_EQ(slimTCPWritePeer(3, buffer, -1), -1);
  EXPECT_EQ(slimTCPConnectPeer(3, nullptr, 80), -1);
  EXPECT_EQ(slimTCPIsConnectedPeer(-1), -1);
  EXPECT_EQ(slimUDPSendToPeer(3, buffer, 4, nullptr, 53), -1);
  EXPECT_EQ(slimUDPRecvFromPeer(3, buffer, 4, &address, nullptr), -1);
  EXPECT_EQ(slimUDPCanReadWritePeer(-1, 0), -1);
  EXPECT_EQ(slimUDPClosePeer(-1), -1);
  EXPECT_EQ(slimFileOpenPeer("x", 0), -1);
  EXPECT_EQ(slimFileReadPeer(0, buffer, 4), -1);
  (void)port;
}

TEST_F(Sockets, OverClosingIsLoggedOnceAndClosesNothingElse) {
  const int sock = slimTCPOpenPeer();
  ASSERT_GT(sock, 0);
  slimTCPClosePeer(sock);
  // The number goes to another file, which a second close of the engine's socket must not touch.
  int other[2];
  // A new descriptor takes the lowest free number, so one end of the pipe normally gets the number
  // that the engine has just given up.
  ASSERT_EQ(pipe(other), 0);
  testing::internal::CaptureStdout();
  slimTCPClosePeer(sock);
  // Text still in the stdio buffer would be missing from the captured output.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t flaws = 0;
  for (size_t at = out.find("call flaw error!!"); at != std::string::npos; at = out.find("call flaw error!!", at + 1))
    flaws++;
  EXPECT_EQ(flaws, 1u) << out;
  // This write needs both ends: it would fail if the read end had been closed, so it covers
  // whichever end got the reused number.
  EXPECT_EQ(write(other[1], "a", 1), 1);  // still open
  close(other[0]);
  close(other[1]);
  // The count stayed at 0: a single connection still counts as the only one (no back-off).
  plat::ScopedManualClock clock;
  Listener listener;
  const int a = ConnectedSocket(listener);
  ASSERT_GT(a, 0);
  char buffer[4];
  const uint64_t start = clock->MonotonicNs();
  EXPECT_EQ(slimTCPReadPeer(a, buffer, 4), SLIM_E_WOULDBLOCK);
  EXPECT_EQ(slimTCPReadPeer(a, buffer, 4), SLIM_E_WOULDBLOCK);
  // With two connections counted, the second empty read would have waited 100 ms, as the back-off
  // test below shows. No time has passed, so the count is right.
  EXPECT_EQ(clock->MonotonicNs(), start);
  slimTCPClosePeer(a);
}

// A manual clock whose waits pass at once: each read's wait is the monotonic time it took.
TEST_F(Sockets, ReadBackOffWhileTwoConnectionsAreOpen) {
  Listener listener;
  const int a = ConnectedSocket(listener);
  const int b = ConnectedSocket(listener);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The queue hands out connections in the order they arrived, and a connected first, so this is
  // the far end of a.
  const int peer_a = listener.Accept();
  plat::JumpingClock clock;
  plat::SetClock(&clock);
  char buffer[4];
  std::vector<uint64_t> waits;
  for (int i = 0; i < 6; i++) {
    const uint64_t start = clock.MonotonicMs();
    EXPECT_EQ(slimTCPReadPeer(a, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
    waits.push_back(clock.MonotonicMs() - start);
  }
  // The first empty read does not wait. The waits then grow to 6500 ms and stay there.
  EXPECT_EQ(waits, (std::vector<uint64_t>{0, 100, 100, 1200, 6500, 6500}));
  // Data ends the wait at once and resets it.
  ASSERT_EQ(write(peer_a, "d", 1), 1);
  pollfd p{a, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(slimTCPReadPeer(a, buffer, sizeof buffer), 1);
  EXPECT_EQ(clock.MonotonicMs(), start);
  start = clock.MonotonicMs();
  EXPECT_EQ(slimTCPReadPeer(a, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
  // After data the next empty read waits 100 ms: the long waits are forgotten, but the free first
  // read is not given again.
  EXPECT_EQ(clock.MonotonicMs() - start, 100u);
  // A read of the other socket resets it too.
  EXPECT_EQ(slimTCPReadPeer(b, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
  start = clock.MonotonicMs();
  EXPECT_EQ(slimTCPReadPeer(a, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
  // Changing to another socket goes further back than data does: the next empty read does not wait
  // at all.
  EXPECT_EQ(clock.MonotonicMs(), start);
  // The clock is a local object, so the platform must stop using it before the test returns.
  plat::SetClock(nullptr);
  close(peer_a);
  slimTCPClosePeer(a);
  slimTCPClosePeer(b);
}

TEST_F(Sockets, ConnectPendingFor31SecondsFails) {
  Listener listener(0);
  const int filler = listener.Fill();  // the accept queue is full: further connects stay pending
  // Installed before the connect, so that the start of the pending time is taken from the same
  // clock that is advanced below.
  plat::ScopedManualClock clock;
  const int sock = slimTCPOpenPeer();
  ASSERT_EQ(slimTCPConnectPeer(sock, &listener.address(), listener.port()), SLIM_E_WOULDBLOCK);
  EXPECT_EQ(slimTCPIsConnectedPeer(sock), 0);
  clock->AdvanceMs(30999);
  EXPECT_EQ(slimTCPIsConnectedPeer(sock), 0);
  // 30999 + 1 ms reaches the limit of 31 seconds exactly, so the limit itself already counts as
  // expired.
  clock->AdvanceMs(1);
  EXPECT_EQ(slimTCPIsConnectedPeer(sock), -1);
  slimTCPClosePeer(sock);
  close(filler);
}

TEST_F(Sockets, IdleConnectionWhoseServerTakesNoConnectionFailsAfterTheProbe) {
  // Set before connecting, because idle time is measured from the connection's last activity and
  // both ends of it must come from one clock.
  plat::JumpingClock clock;
  plat::SetClock(&clock);
  Listener listener(0);
  const int sock = ConnectedSocket(listener);  // this connection fills the accept queue
  ASSERT_GT(sock, 0);
  char buffer[4];
  // One millisecond short of 61 seconds. The step below reaches 61000 and sets off the probe.
  clock.AdvanceMs(60999);
  uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);  // not idle long enough
  EXPECT_EQ(clock.MonotonicMs(), start);
  clock.AdvanceMs(1);
  start = clock.MonotonicMs();
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), SLIM_E_GENERIC);
  // The probe is a second connection to the same server. With the queue full it stays pending, and
  // the read gives up after waiting 20 seconds for it.
  EXPECT_EQ(clock.MonotonicMs() - start, 20000u);
  plat::SetClock(nullptr);
  slimTCPClosePeer(sock);
}

TEST_F(Sockets, IdleConnectionWhoseServerAnswersGoesOn) {
  plat::JumpingClock clock;
  plat::SetClock(&clock);
  // The default backlog has room for the probe beside the first connection, so the probe succeeds
  // without an accept.
  Listener listener;
  const int sock = ConnectedSocket(listener);
  ASSERT_GT(sock, 0);
  clock.AdvanceMs(61000);
  char buffer[4];
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
  // The probe counted as activity: the next read does not probe again.
  const int accepted = listener.Accept();
  // The second connection in the queue can only be the probe. Accept blocks, so without a probe
  // the test would hang here instead of failing.
  const int probe = listener.Accept();
  EXPECT_GE(accepted, 0);
  EXPECT_GE(probe, 0);
  EXPECT_EQ(slimTCPReadPeer(sock, buffer, sizeof buffer), SLIM_E_WOULDBLOCK);
  plat::SetClock(nullptr);
  close(accepted);
  close(probe);
  slimTCPClosePeer(sock);
}

TEST_F(Sockets, DatagramsOverLoopback) {
  const int a = slimUDPOpenPeer(), b = slimUDPOpenPeer();
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  inet_pton(AF_INET, plat::BindAddress(), &bound.sin_addr);
  // Binding is done on the descriptor directly, which works because the engine's socket number is
  // the system's own. Port 0 lets the system choose.
  ASSERT_EQ(bind(b, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  socklen_t length = sizeof bound;
  getsockname(b, reinterpret_cast<sockaddr*>(&bound), &length);
  SlimDtvIPAddress address{4, {}};
  std::memcpy(address.fAddress, &bound.sin_addr.s_addr, 4);
  char buffer[16];
  int32_t port = 0;
  // Nothing has been sent yet: the socket does not block, and an empty queue is reported as such.
  EXPECT_EQ(slimUDPRecvFromPeer(b, buffer, sizeof buffer, &address, &port), SLIM_E_WOULDBLOCK);
  ASSERT_EQ(slimUDPSendToPeer(a, "query", 5, &address, ntohs(bound.sin_port)), 5);
  pollfd p{b, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  // Both bits come back although none was asked for, so unlike the TCP call this one does not
  // limit its answer to the wanted bits.
  EXPECT_EQ(slimUDPCanReadWritePeer(b, 0), 3);
  EXPECT_EQ(slimUDPRecvFromPeer(b, buffer, sizeof buffer, &address, &port), 5);
  EXPECT_EQ(slimUDPClosePeer(a), 0);
  EXPECT_EQ(slimUDPClosePeer(b), 0);
}

TEST_F(Sockets, DebugCommandListsAllHundredEntries) {
  ASSERT_EQ(slimNetInitializePeer(), 0);
  const int sock = slimTCPOpenPeer();
  ASSERT_GT(sock, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("BML_NET socket"), 0);
  // Upper case is accepted too. Together the two commands list the table of 100 entries twice,
  // which gives the 200 lines counted below.
  EXPECT_EQ(Debug_Online_Server_RunLine("BML_NET SOCKET"), 0);
  EXPECT_EQ(Debug_Online_Server_RunLine("BML_NET"), -1);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  char free_text[96];
  // The exact line of an unused entry: descriptor -1 and zeros. The widths must match the
  // command's output, since the text is compared character by character.
  std::snprintf(free_text, sizeof free_text, "socket_fd %10d, used: %2d, count: %10d error_flag: %2d\n", -1, 0, 0, 0);
  const std::string free_line = free_text;
  size_t lines = 0, free_entries = 0;
  for (size_t at = out.find("socket_fd "); at != std::string::npos; at = out.find("socket_fd ", at + 1)) {
    lines++;
    if (out.compare(at, free_line.size(), free_line) == 0) free_entries++;
  }
  EXPECT_EQ(lines, 200u);
  // One of the 100 entries is taken by the open socket, which leaves 99 free in each of the two
  // listings.
  EXPECT_EQ(free_entries, 198u);
  char first[96];
  std::snprintf(first, sizeof first, "socket_fd %10d, used: %2d, count: %10d error_flag: %2d\n", sock, 1, 1, 0);
  EXPECT_NE(out.find(first), std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("COMPONENT BML_NET: tablefeed online debug component"), std::string::npos);
  slimTCPClosePeer(sock);
}

}  // namespace
