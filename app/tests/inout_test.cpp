// The input layer: driver table, select loop, and each driver on its real descriptor.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "InOut.h"
#include "InOut_internal.h"
#include "MessageCapture.h"
#include "Utility.h"
#include "fakes.h"
#include "platform/env.h"
#include "tvtest/tvtest.h"

namespace {

// ---------------------------------------------------------------- fake drivers over pipes

struct PipeDriver {
  // Read end first: the input layer waits on fds[0], and the tests write into fds[1].
  int fds[2] = {-1, -1};
  InOutDriver driver;
  int fail_receives = 0;  // receive reports failure this many times (after reading the byte)
};

// Global because the driver callbacks are plain function pointers and cannot carry a test object
// with them.
PipeDriver g_pipes[3];

// The returned value becomes the driver's descriptor; -1 marks it as failed to open.
int PipeInit(int i) {
  if (pipe(g_pipes[i].fds) != 0) return -1;
  return g_pipes[i].fds[0];
}

// The layer passes the driver, not the pipe, so the pipe is found by comparing addresses.
int PipeReceive(InOutEvent* event, InOutDriver* driver) {
  for (PipeDriver& p : g_pipes) {
    if (&p.driver != driver) continue;
    uint8_t byte = 0;
    // One byte is one event. Further bytes stay in the pipe and keep it readable for the next
    // call.
    if (read(driver->descriptor, &byte, 1) != 1) return -1;
    if (p.fail_receives > 0) {
      p.fail_receives--;
      return -1;
    }
    event->type = INOUT_TYPE_CODE;
    // The byte ends up in the code's low digits, so 0x11 written by a test is delivered as
    // 0x100011.
    event->code = 0x100000u + byte;
    return 0;
  }
  return -1;
}

int g_control_calls = 0;
// Returning the code plus one makes a handled request (41 gives 42) differ from the 0 of a layer
// without any handler.
int ControlA(unsigned int code, void*) {
  g_control_calls++;
  return static_cast<int>(code) + 1;
}
std::vector<std::string> g_sent;
int SendA(unsigned char* m) {
  g_sent.push_back("A" + std::to_string(m[0]));
  return 0;
}
int SendB(unsigned char* m) {
  g_sent.push_back("B" + std::to_string(m[0]));
  return 0;
}

class InputLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three differ in what they offer: A can send but has no control handler, B fails to open
    // but has one, C has both.
    g_pipes[0].driver = {-1, "Pipe A", [] { return PipeInit(0); }, nullptr, PipeReceive, SendA, nullptr, nullptr};
    g_pipes[1].driver = {-1, "Pipe B", [] { return -1; }, ControlA, PipeReceive, nullptr, nullptr, nullptr};
    g_pipes[2].driver = {-1, "Pipe C", [] { return PipeInit(2); }, ControlA, PipeReceive, SendB, nullptr, nullptr};
    // Bounds the wait, so a lost event fails the test instead of hanging it.
    InOut_SetInputWaitForTest(2000);
  }
  void TearDown() override { InOut_SetInputWaitForTest(0); }
  // Left to each test to call, so that a message capture can be set up first and see what the
  // opening logs.
  void Init() {
    InOutDriver* table[] = {&g_pipes[0].driver, &g_pipes[1].driver, &g_pipes[2].driver};
    inout::InitDrivers(table, 3);
  }
  static void Put(int i, uint8_t byte) { ASSERT_EQ(write(g_pipes[i].fds[1], &byte, 1), 1); }
};

TEST_F(InputLayer, EarlierDriverDeliversFirstAndTheOtherOnTheNextCall) {
  utiltest::MessageCapture log;
  Init();
  EXPECT_TRUE(log.Contains("Initialze failed!![1]"));
  // Written in reverse order on purpose: the place in the table decides who delivers first, not
  // the time of arrival.
  Put(2, 0x22);
  Put(0, 0x11);
  InOutEvent e = {};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.code, 0x100011u);
  ASSERT_EQ(InOut_GetInput(&e), 0);
  // C's byte was not read by the first call and must not be lost.
  EXPECT_EQ(e.code, 0x100022u);
}

TEST_F(InputLayer, FailedReceiveIsLoggedAndTheWaitGoesOn) {
  utiltest::MessageCapture log;
  Init();
  // The byte is consumed before the failure is reported, so the descriptor is not readable again
  // for the same event.
  g_pipes[0].fail_receives = 1;
  Put(0, 0x01);
  // Supplies the event that ends the wait. It may come before or after the failed receive; the
  // call must deliver 0x33 either way.
  std::thread later([] { Put(2, 0x33); });
  InOutEvent e = {7, 7};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  later.join();
  EXPECT_EQ(e.code, 0x100033u);
  EXPECT_TRUE(log.Contains("receiving fail"));
}

TEST_F(InputLayer, WaitThatRunsOutGivesMinusOne) {
  utiltest::MessageCapture log;
  Init();
  InOut_SetInputWaitForTest(30);
  InOutEvent e = {5, 5};
  EXPECT_EQ(InOut_GetInput(&e), -1);
  EXPECT_TRUE(log.Contains("timeout"));
  // A wait that runs out leaves the caller's event as it was.
  EXPECT_EQ(e.type, 5u);
}

TEST_F(InputLayer, ControlGoesToTheFirstHandlerAndOutputToEverySender) {
  Init();
  // Driver B failed to open but stays in the list: its control handler serves.
  EXPECT_EQ(InOut_Ioctl(41, nullptr), 42);
  // C has the same handler, so a count of 1 shows that the search stopped at B.
  EXPECT_EQ(g_control_calls, 1);
  g_sent.clear();
  unsigned char message[4] = {3, 'P', 1, 0};
  EXPECT_EQ(InOut_SendOutput(message), 0);
  // "B" is the sender of driver C, not of driver B, which has none. The order is that of the
  // table.
  EXPECT_EQ(g_sent, (std::vector<std::string>{"A3", "B3"}));

  // A alone has no control handler, and the request then gives 0.
  InOutDriver* none[] = {&g_pipes[0].driver};
  inout::InitDrivers(none, 1);
  EXPECT_EQ(InOut_Ioctl(41, nullptr), 0);
}

// ---------------------------------------------------------------- the event-timer driver

TEST(EventTimerDriver, DeliversQueuedCodesInOrder) {
  InOutDriver* table[] = {&inout::CorEventTimerDriver};
  inout::InitDrivers(table, 1);
  InOut_SetInputWaitForTest(2000);
  ASSERT_GE(inout::CorEventTimerDriver.descriptor, 0);
  // Both codes are queued before the first read, so the second must survive the delivery of the
  // first.
  Corv_Util_EventQueue_PushTail(0x200004);
  Corv_Util_EventQueue_PushTail(0x200026);
  InOutEvent e = {};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.type, 0u);
  EXPECT_EQ(e.code, 0x200004u);
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.code, 0x200026u);
  InOut_SetInputWaitForTest(0);
}

// ---------------------------------------------------------------- the test-event port

class TestEventPort : public ::testing::Test {
 protected:
  // The description has to be in place before InitDrivers, because opening the driver is what
  // decides whether the port is used. A null board means no description at all.
  void Open(const char* board) {
    if (board) {
      std::string path = tvtest::Root() + "/Misc/system.cfg";
      tvtest::WriteFile(path, board);
      InOut_SetBoardDescription(path.c_str());
    } else {
      InOut_SetBoardDescription(nullptr);
    }
    InOutDriver* table[] = {&inout::CorInteDriver};
    inout::InitDrivers(table, 1);
    InOut_SetInputWaitForTest(300);
  }
  void TearDown() override { InOut_SetInputWaitForTest(0); }
  static void Send(const std::vector<uint8_t>& datagram) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // Mapped by plat::Port just as the driver's own port is, so both sides meet on the same
    // number.
    to.sin_port = htons(static_cast<uint16_t>(plat::Port(54321)));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    close(fd);
  }
};

TEST_F(TestEventPort, StaysClosedUnlessTheBoardDescriptionEnablesIt) {
  Open(nullptr);
  EXPECT_EQ(inout::CorInteDriver.descriptor, -1);
  Open("[Debug]\nTestEventPort = 0\n");
  EXPECT_EQ(inout::CorInteDriver.descriptor, -1);
  // A description without the key counts as switched off, like a value of 0 or no description.
  Open("[OSD]\nWidth = 1\n");
  EXPECT_EQ(inout::CorInteDriver.descriptor, -1);
}

TEST_F(TestEventPort, OffByConfigurationIsSaidAsSuchAndAFailedBindIsAFailure) {
  utiltest::MessageCapture log;
  Open("[Debug]\nTestEventPort = 0\n");
  EXPECT_TRUE(log.Contains("Inte Driver is off by configuration [0]")) << "the normal start says so once";
  EXPECT_FALSE(log.Contains("Initialze failed")) << "a port switched off is not a failure";
  // Switched on but its port is taken: that is a failure.
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(plat::Port(54321)));
  inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
  // Holds the port before the driver is opened, so the driver's own bind has to fail.
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // Drops the message of the first start; otherwise the check that "off by configuration" is
  // absent would find it.
  log.Clear();
  Open("[Debug]\nTestEventPort = 1\n");
  EXPECT_EQ(inout::CorInteDriver.descriptor, -1);
  EXPECT_TRUE(log.Contains("Initialze failed!![0]"));
  EXPECT_FALSE(log.Contains("off by configuration"));
  close(taken);
}

TEST_F(TestEventPort, ListensOnLoopbackAndDeliversCodes) {
  utiltest::MessageCapture log;
  Open("[Debug]\nTestEventPort = 1\n");
  const int fd = inout::CorInteDriver.descriptor;
  ASSERT_GE(fd, 0);
  sockaddr_in bound = {};
  socklen_t len = sizeof bound;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len), 0);
  // Bound to the loopback address and not to all interfaces, so other hosts cannot reach the port.
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(bound.sin_port), plat::Port(54321));

  // A type byte and the code in four bytes, highest first: 00 20 00 04 gives 0x200004.
  Send({'`', 0x00, 0x20, 0x00, 0x04});
  InOutEvent e = {};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.type, 0u);
  EXPECT_EQ(e.code, 0x200004u);

  // Neither a longer datagram nor another type delivers anything.
  Send({'`', 0x00, 0x20, 0x00, 0x04, 0x99});
  Send({'~', 0x00, 0x20, 0x00, 0x05});
  // Sentinel values: both datagrams are used up within the one call below, which then runs out of
  // time and must leave the event untouched.
  e = {9, 9};
  EXPECT_EQ(InOut_GetInput(&e), -1);
  EXPECT_EQ(e.code, 9u);
  EXPECT_TRUE(log.Contains("Unhandled Inte msg type 7e"));
  EXPECT_TRUE(log.Contains("receiving fail"));
  EXPECT_EQ(InOut_Ioctl(1, nullptr), -1);  // its control handler refuses everything
}

// ---------------------------------------------------------------- drivers on local sockets

TEST(HostDriver, KeyFramesInAndTestOutputOut) {
  // The test plays the program at the other end of the driver's socket, so it has to exist before
  // frames are exchanged.
  int peer = SocketComm_Start("hst_rs232_server", 64);
  ASSERT_GE(peer, 0);
  InOutDriver* table[] = {&inout::CorHostDriver};
  inout::InitDrivers(table, 1);
  InOut_SetInputWaitForTest(2000);
  ASSERT_GE(inout::CorHostDriver.descriptor, 0);

  const uint8_t key[5] = {'a', 0x85, 0, 0, 0};
  ASSERT_EQ(SocketComm_Sendto(peer, key, 5, "hst_gui_server", 1000), 5);
  // In a 'P' frame the three bytes behind the type are the code itself, highest first: 20 00 26
  // gives 0x200026. The key byte of an 'a' frame is translated instead.
  const uint8_t code[5] = {'P', 0x20, 0x00, 0x26, 0};
  ASSERT_EQ(SocketComm_Sendto(peer, code, 5, "hst_gui_server", 1000), 5);
  InOutEvent e = {};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.code, 0x110000bu);
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.code, 0x200026u);

  // Test output: a length byte N and the payload; bytes 1 to N go out, the last one replaced by N.
  unsigned char message[30] = {10, 'P', 55};
  // N is 10, so message[1] to message[10] go out and the last of them is replaced by 10. The
  // length byte itself is not sent, which is why 'P' arrives first.
  EXPECT_EQ(InOut_SendOutput(message), 0);
  uint8_t got[64];
  int n = SocketComm_Recv(peer, got, sizeof got, 0, 2000);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(got[0], 'P');
  EXPECT_EQ(got[1], 55);
  EXPECT_EQ(got[9], 10);

  unsigned char big[40] = {};
  // With the clamp, bytes 1 to 28 are sent and the last one carries 28 and not the 200 asked for.
  big[0] = 200;  // clamped to 28
  EXPECT_EQ(InOut_SendOutput(big), 0);
  EXPECT_EQ(SocketComm_Recv(peer, got, sizeof got, 0, 2000), 28);
  EXPECT_EQ(got[27], 28);
  InOut_SetInputWaitForTest(0);
}

// The microcontroller driver against a fake bridge: forwarding is asked for at start, keys come in,
// a request gets its reply, and pending input is thrown away after every request.
TEST(McuDriver, TalksToTheBridgeSockets) {
  // Started before the driver, which sends its first frame while it is being opened.
  int bridge = SocketComm_Start("kq_rs232_server", 64);
  ASSERT_GE(bridge, 0);
  InOutDriver* table[] = {&inout::CorMCUDriver};
  inout::InitDrivers(table, 1);
  InOut_SetInputWaitForTest(2000);
  ASSERT_GE(inout::CorMCUDriver.descriptor, 0);

  uint8_t got[64];
  // Also takes the start frame out of the socket; otherwise the answering thread below would
  // receive it in place of the request.
  ASSERT_EQ(SocketComm_Recv(bridge, got, sizeof got, 0, 2000), 5);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 5), (std::vector<uint8_t>{0x7D, 1, 0, 0, 0}));

  const uint8_t key[6] = {'a', 0x1a, 0, 0, 0, 6};
  ASSERT_EQ(SocketComm_Sendto(bridge, key, 6, "kq_gui_server", 1000), 6);
  InOutEvent e = {};
  ASSERT_EQ(InOut_GetInput(&e), 0);
  EXPECT_EQ(e.code, 0x10002bu);

  // A stale key frame and a stale reply are dropped by the request that follows them.
  ASSERT_EQ(SocketComm_Sendto(bridge, key, 6, "kq_gui_server", 1000), 6);
  // A thread of its own, because the request below blocks until its reply has come.
  std::thread answer([bridge] {
    uint8_t frame[64];
    int n = SocketComm_Recv(bridge, frame, sizeof frame, 0, 3000);
    // Answers nothing but the expected five-byte request; with any other frame the request stays
    // without a reply and the test fails.
    if (n == 5 && frame[0] == 0x32) {
      const uint8_t reply[6] = {0xF3, 4, 5, 6, 0, 6};
      SocketComm_Sendto(bridge, reply, 6, "kq_cmd_handler", 1000);
      SocketComm_Sendto(bridge, reply, 6, "kq_cmd_handler", 1000);  // one too many
    }
  });
  int32_t version = 0;
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &version), 0);
  answer.join();
  // The three bytes behind the reply's type, 4, 5 and 6, are put together highest first.
  EXPECT_EQ(version, 0x040506);
  // A short wait is enough, since nothing is expected to arrive.
  InOut_SetInputWaitForTest(50);
  EXPECT_EQ(InOut_GetInput(&e), -1) << "the key frame waiting during the request was discarded";
  InOut_SetInputWaitForTest(0);
}

}  // namespace
