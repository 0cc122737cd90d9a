/*
 * Checks datagram sockets that processes reach by name, each name being a socket file in the run
 * folder. Start binds a name and gives a descriptor, Sendto takes the peer's name, and Recv waits
 * up to a time-out. The first tests cover who may own or replace a socket file, the later ones
 * sending, waiting and refused names. The receive tests run on real time; the full-queue tests use
 * a manual clock, because a blocked send sleeps between tries.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

std::string SocketPath(const std::string& name) { return plat::RunDir() + "/" + name; }

// Uses lstat so that a symbolic link is reported as itself, not as its target. A failure gives 0,
// which no existing file has, so 0 means the path is missing.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Sends small datagrams (without waiting) until the peer's queue is full; returns how many went.
int Fill(int sock, const char* peer) {
  // The time-out of 0 makes a send to a full queue fail at once, which ends the loop; the cap ends
  // it if the queue never fills.
  int sent = 0;
  while (sent < 100000 && SocketComm_Sendto(sock, "x", 1, peer, 0) == 1) sent++;
  return sent;
}

TEST(SocketComm, StartBindsAPrivateSocketAndRefusesASecondInstance) {
  utiltest::MessageCapture log;
  int fd = SocketComm_Start("kq_rs232_server", 64);
  ASSERT_GE(fd, 0);
  mode_t mode = ModeOf(SocketPath("kq_rs232_server"));
  EXPECT_TRUE(S_ISSOCK(mode));
  EXPECT_EQ(mode & 0777, 0600u);
  EXPECT_EQ(ModeOf(plat::RunDir()) & 0777, 0700u);
  // The first descriptor must still be open here: a live owner is what separates a second instance
  // (-3) from a stale file, which is replaced.
  EXPECT_EQ(SocketComm_Start("kq_rs232_server", 64), -3);
  EXPECT_TRUE(log.Contains("Second instance already running"));
  close(fd);
}

TEST(SocketComm, AStaleSocketFileIsReplaced) {
  // A socket file whose owner has gone.
  int old = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = SocketPath("kq_gui_server");
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(old, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing does not remove the file that bind made, so the name stays behind with nobody
  // listening.
  close(old);
  ASSERT_TRUE(S_ISSOCK(ModeOf(path)));
  int fd = SocketComm_Start("kq_gui_server", 64);
  ASSERT_GE(fd, 0);
  int peer = SocketComm_Start("peer", 64);
  // Delivery by name shows that the path now leads to the new socket and not to the old file.
  EXPECT_EQ(SocketComm_Sendto(peer, "ok", 2, "kq_gui_server", 100), 2);
  char buf[8];
  EXPECT_EQ(SocketComm_Recv(fd, buf, sizeof buf, 0, 1000), 2);
  close(fd);
  close(peer);
}

TEST(SocketComm, AFileThatIsNoSocketIsNeverRemoved) {
  utiltest::MessageCapture log;
  std::string path = SocketPath("kq_cmd_handler");
  tvtest::WriteFile(path, "keep me");
  // A regular file at the path is neither replaced nor unlinked, so its 7 bytes must survive both
  // calls.
  EXPECT_EQ(SocketComm_Start("kq_cmd_handler", 64), -4);
  EXPECT_TRUE(log.Contains("Error removing old socket"));
  EXPECT_EQ(SocketComm_Unlink("kq_cmd_handler"), -1);
  EXPECT_EQ(tvtest::ReadFile(path).size(), 7u);
}

TEST(SocketComm, SendAndReceiveRoundTrip) {
  int a = SocketComm_Start("a", 64);
  int b = SocketComm_Start("b", 64);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const unsigned char frame[] = {0x31, 0, 0, 0, 0};
  // The kernel queues datagrams, so one thread can send both ways before it receives. The frame
  // holds zero bytes, so the length has to come from the argument and not from a terminator.
  EXPECT_EQ(SocketComm_Sendto(a, frame, sizeof frame, "b", -1), 5);
  EXPECT_EQ(SocketComm_Sendto(b, "back", 4, "a", -1), 4);
  unsigned char buf[128];
  ASSERT_EQ(SocketComm_Recv(b, buf, sizeof buf, 0, 1000), 5);
  EXPECT_EQ(std::memcmp(buf, frame, 5), 0);
  ASSERT_EQ(SocketComm_Recv(a, buf, sizeof buf, 0, -1), 4);
  EXPECT_EQ(std::memcmp(buf, "back", 4), 0);
  close(a);
  close(b);
}

TEST(SocketComm, ReceiveTimesOutWhenNothingComes) {
  int fd = SocketComm_Start("quiet", 64);
  ASSERT_GE(fd, 0);
  char buf[16];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SocketComm_Recv(fd, buf, sizeof buf, 0, 40), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  // A time-out of 0 just looks: with nothing queued it gives -1.
  EXPECT_EQ(SocketComm_Recv(fd, buf, sizeof buf, 0, 0), -1);
  close(fd);
}

TEST(SocketComm, ReceiveWakesWhenADatagramArrives) {
  int fd = SocketComm_Start("waiting", 64);
  int peer = SocketComm_Start("sender", 64);
  std::thread t([&] {
    // Gives the receiver time to fall asleep first. If it is late, the datagram waits in the queue
    // and the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SocketComm_Sendto(peer, "late", 4, "waiting", 100);
  });
  char buf[16];
  EXPECT_EQ(SocketComm_Recv(fd, buf, sizeof buf, 0, 5000), 4);
  t.join();
  close(fd);
  close(peer);
}

// A sender and a peer whose queue is full, on manual time.
class FullPeer : public testing::Test {
 protected:
  void SetUp() override {
    a_ = SocketComm_Start("from", 64);
    b_ = SocketComm_Start("full", 64);
    ASSERT_GT(Fill(a_, "full"), 0);
  }
  void TearDown() override {
    close(a_);
    close(b_);
  }
  // Moves manual time on in 10 ms steps until the send in `t` has given its result.
  int Finish(std::thread& t) {
    // Each poll moves the clock, since the sender sleeps on manual time and would otherwise not
    // wake. The clock may therefore run a few steps past the moment the send ends.
    EXPECT_TRUE(tvtest::WaitFor([&] {
      if (result_ != -2) return true;
      clock_->AdvanceMs(10);
      return false;
    }));
    t.join();
    return result_;
  }

  plat::ScopedManualClock clock_;
  int a_ = -1, b_ = -1;
  // -2 means no result yet; Sendto itself gives a byte count or -1.
  std::atomic<int> result_{-2};
};

TEST_F(FullPeer, SendRetriesEveryTenMillisecondsUntilThereIsRoom) {
  std::thread t([&] { result_ = SocketComm_Sendto(a_, "late", 4, "full", 1000); });
  ASSERT_TRUE(clock_->WaitForWaiters(1));  // sleeping 10 ms before the next try
  clock_->AdvanceMs(10);
  ASSERT_TRUE(clock_->WaitForWaiters(1));  // still full: sleeping again
  EXPECT_EQ(result_, -2);
  char buf[8];
  // Fill sent one-byte datagrams, so taking one returns 1 and frees a place for the waiting
  // "late".
  ASSERT_EQ(SocketComm_Recv(b_, buf, sizeof buf, 0, 0), 1);  // room for one
  EXPECT_EQ(Finish(t), 4);
  // Staying within 1000 ms shows that the send got through before its time-out.
  EXPECT_LE(clock_->MonotonicMs(), 1000u);
}

TEST_F(FullPeer, SendGivesUpWhenTheTimeOutIsUsedUp) {
  std::thread t([&] { result_ = SocketComm_Sendto(a_, "late", 4, "full", 30); });
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  EXPECT_EQ(Finish(t), -1);
  // Just a lower bound, as Finish may add steps before it sees the result.
  EXPECT_GE(clock_->MonotonicMs(), 30u);
}

TEST(SocketComm, SendToAMissingPeerFailsAtOnce) {
  int a = SocketComm_Start("lonely", 64);
  // The call returns although the time-out is -1: a missing peer is an error, not a full queue to
  // wait for.
  EXPECT_EQ(SocketComm_Sendto(a, "x", 1, "nobody", -1), -1);
  close(a);
}

TEST(SocketComm, NamesOutsideTheRunFolderAreRefused) {
  // A slash or ".." could lead out of the run folder, and an empty name would mean the folder
  // itself. "x..y" shows that two dots inside a name are enough to refuse it.
  const char* bad[] = {"", "../escape", "a/b", "..", "x..y", nullptr};
  for (const char* name : bad) {
    EXPECT_EQ(SocketComm_Start(name, 64), -1) << (name ? name : "null");
    EXPECT_EQ(SocketComm_Sendto(0, "x", 1, name, 0), -1);
    EXPECT_EQ(SocketComm_Unlink(name), -1);
  }
  // 200 characters do not fit the path field of a Unix socket address, which is 108 bytes on
  // Linux.
  EXPECT_EQ(SocketComm_Start(std::string(200, 'n').c_str(), 64), -1);
}

TEST(SocketComm, UnlinkRemovesOnlyOurSocketFiles) {
  int fd = SocketComm_Start("gone", 64);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(SocketComm_Unlink("gone"), 0);
  EXPECT_EQ(ModeOf(SocketPath("gone")), 0u);
  // The file is already gone, so a second unlink reports failure.
  EXPECT_EQ(SocketComm_Unlink("gone"), -1);
}

}  // namespace
