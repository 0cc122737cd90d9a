// serialbridge between a pseudo-terminal (the test plays the microcontroller) and local sockets
// (the test plays the clients).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Utility.h"
#include "mcusim/SerialLine.h"
#include "platform/paths.h"
#include "serialbridge/Protocol.h"
#include "serialbridge/SerialBridge.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(Bytes payload) {
  size_t n = payload.size();
  payload.push_back(0);
  Bytes out(n + 4);
  Protocol_wrap_puart(out.data(), payload.data(), static_cast<int>(n));
  return out;
}

bool SocketFileExists(const std::string& name) {
  struct stat st;
  return lstat((plat::RunDir() + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge takes the set's device name; under TV_ROOT it is a link to a pseudo-terminal whose
    // other end the test works.
    ASSERT_TRUE(line_.Open(plat::Path("/dev/ttyS1"))) << line_.error();
    master_ = line_.master();
    slave_path_ = "/dev/ttyS1";
    client_ = SocketComm_Start("client", 64);
    gui_ = SocketComm_Start("gui", 64);
    cmd_ = SocketComm_Start("cmd", 64);
    ASSERT_GE(client_, 0);
    ASSERT_GE(gui_, 0);
    ASSERT_GE(cmd_, 0);
  }

  void TearDown() override {
    if (bridge_.joinable()) {
      WriteLine({0x7D, 2, 0, 0, 0});
      bridge_.join();
    }
    // The clients' sockets go with the test: the next one binds the same names.
    const std::pair<int*, const char*> sockets[] = {{&client_, "client"}, {&gui_, "gui"}, {&cmd_, "cmd"}};
    for (const auto& s : sockets) {
      if (*s.first < 0) continue;
      close(*s.first);
      *s.first = -1;
      SocketComm_Unlink(s.second);
    }
  }

  void StartBridge(const char* baud = "57600") {
    args_ = {"serialbridge", slave_path_, baud, "gui", "cmd", "listen"};
    bridge_ = std::thread([this] {
      std::vector<char*> argv;
      for (std::string& a : args_) argv.push_back(&a[0]);
      status_ = SerialBridge_Main(static_cast<int>(argv.size()), argv.data());
    });
    ASSERT_TRUE(tvtest::WaitFor([] { return SocketFileExists("listen"); }, 10000));
  }

  int StopBridge() {
    WriteLine({0x7D, 2, 0, 0, 0});
    bridge_.join();
    return status_;
  }

  void WriteLine(const Bytes& payload) {
    Bytes f = Frame(payload);
    ASSERT_EQ(write(master_, f.data(), f.size()), static_cast<ssize_t>(f.size()));
  }
  void WriteRaw(const Bytes& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // The next whole frame the bridge wrote on the line (its payload), or empty after timeout_ms.
  Bytes ReadLine(int timeout_ms) {
    uint8_t byte;
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return {};
      if (read(master_, &byte, 1) != 1) return {};
      if (!assembler_.Push(byte)) continue;
      Bytes frame(assembler_.data(), assembler_.data() + assembler_.size());
      assembler_.Clear();
      raw_frames_.push_back(frame);
      int result = 0;
      if (!Protocol_parse_puart(frame.data(), static_cast<int>(frame.size()), &result)) return {0xEE};
      return Bytes(frame.begin(), frame.begin() + result - 1);
    }
  }

  // The next frame that is not `resent` again: on a slow host the bridge may send a datagram once
  // more before it has read the acknowledgement the test wrote.
  Bytes ReadLineAfter(const Bytes& resent, int timeout_ms) {
    Bytes next = ReadLine(timeout_ms);
    while (next == resent) next = ReadLine(timeout_ms);
    return next;
  }

  void Send(const Bytes& datagram) {
    ASSERT_EQ(SocketComm_Sendto(client_, datagram.data(), static_cast<int>(datagram.size()), "listen", 1000),
              static_cast<int>(datagram.size()));
  }
  Bytes Receive(int fd, int timeout_ms) {
    uint8_t buf[256];
    int n = SocketComm_Recv(fd, buf, sizeof buf, 0, timeout_ms);
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
  }

  mcusim::SerialLine line_;
  int master_ = -1;
  std::string slave_path_;
  int client_ = -1, gui_ = -1, cmd_ = -1;
  std::vector<std::string> args_;
  std::thread bridge_;
  std::atomic<int> status_{-1};
  serialbridge::FrameAssembler assembler_;
  std::vector<Bytes> raw_frames_;
};

const Bytes kAck = {0x71, 0, 0, 0, 0};

TEST_F(Bridge, FramesDatagramsAndWaitsForTheAcknowledgement) {
  StartBridge();
  Send({0x31, 0, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), (Bytes{0x31, 0, 0, 0, 0}));
  ASSERT_FALSE(raw_frames_.empty());
  EXPECT_EQ(raw_frames_.back(), (Bytes{0xFF, 0x31, 0, 0, 0, 0, 0x06, 0xC9, 0xFE}));
  Send({0x2f, 1, 0, 0, 0});
  WriteLine({0xF1, 0, 0, 0, 0});  // acknowledged (bit 7 as the microcontroller sets it)
  EXPECT_EQ(ReadLineAfter({0x31, 0, 0, 0, 0}, 3000), (Bytes{0x2f, 1, 0, 0, 0}));
  WriteLine({0xF1, 0, 0, 0, 0});
  EXPECT_EQ(StopBridge(), 0);
  EXPECT_FALSE(SocketFileExists("listen"));
}

TEST_F(Bridge, SendsAgainUntilTheAttemptsAreUsedUp) {
  StartBridge();
  testing::internal::CaptureStdout();
  Send({0x15, 0, 0, 0, 0});  // 5 bytes: 5 / 8 + 4 = 4 attempts
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(ReadLine(3000), (Bytes{0x15, 0, 0, 0, 0})) << i;
  }
  Send({0x16, 0, 0, 0, 0});
  Bytes next = ReadLine(3000);
  EXPECT_EQ(next, (Bytes{0x16, 0, 0, 0, 0})) << "the first datagram was dropped after its fourth attempt";
  // A negative acknowledgement counts as a failed attempt at once.
  WriteLine({0xF2, 0, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), (Bytes{0x16, 0, 0, 0, 0}));
  WriteLine(kAck);
  EXPECT_EQ(StopBridge(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Send Error:0, 15"), std::string::npos) << out;
  EXPECT_NE(out.find("Send Error:3, 16"), std::string::npos) << out;
}

TEST_F(Bridge, RepliesGoToTheCommandSocketOnlyWhileARequestWaits) {
  StartBridge();
  WriteLine({0xF3, 9, 9, 9, 9});  // nobody waits: dropped
  WriteLine({'a', 1, 0, 0, 0});   // an event after it: once it is acknowledged the reply was handled
  EXPECT_EQ(ReadLine(3000), kAck);
  Send({0x32, 0, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), (Bytes{0x32, 0, 0, 0, 0}));
  WriteLine({0xF3, 1, 2, 3, 0});
  EXPECT_EQ(Receive(cmd_, 3000), (Bytes{0xF3, 1, 2, 3, 0, 6}));
  EXPECT_EQ(Receive(cmd_, 100), Bytes{});
  // The reply ended the exchange: the next datagram goes out at once.
  Send({0x2b, 0, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), (Bytes{0x2b, 0, 0, 0, 0}));
  WriteLine(kAck);
  EXPECT_EQ(StopBridge(), 0);
}

TEST_F(Bridge, EventsAreAcknowledgedAndForwardedOnlyAfterTheEnable) {
  StartBridge();
  WriteLine({'a', 5, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), kAck);
  EXPECT_EQ(Receive(gui_, 200), Bytes{});
  Send({0x7D, 1});  // not sent on the line
  Send({0x04, 0, 0, 0, 0});  // the next datagram on the line shows the enable was taken
  EXPECT_EQ(ReadLine(3000), (Bytes{0x04, 0, 0, 0, 0}));
  WriteLine(kAck);
  WriteLine({'a', 6, 0, 0, 0});
  EXPECT_EQ(ReadLineAfter({0x04, 0, 0, 0, 0}, 3000), kAck);
  EXPECT_EQ(Receive(gui_, 3000), (Bytes{'a', 6, 0, 0, 0, 6}));
  // Raw values and long key frames pass the same way.
  Bytes long_frame(28, 0);
  long_frame[0] = 'a';
  long_frame[1] = 0x83;
  WriteLine(long_frame);
  EXPECT_EQ(ReadLine(3000), kAck);
  Bytes got = Receive(gui_, 3000);
  EXPECT_EQ(got.size(), 29u);
  EXPECT_EQ(StopBridge(), 0);
}

TEST_F(Bridge, DamagedAndEmptyFramesAreNotAcknowledged) {
  StartBridge();
  testing::internal::CaptureStdout();
  Bytes bad = Frame({'a', 5, 0, 0, 0});
  bad[7] ^= 0x01;  // checksum
  WriteRaw({0x00, 0x42});  // noise first
  WriteRaw(bad);
  WriteLine({});  // no payload: answered with a negative acknowledgement
  EXPECT_EQ(ReadLine(3000), (Bytes{0x72, 0, 0, 0, 0}));
  EXPECT_EQ(ReadLine(200), Bytes{}) << "nothing answers the damaged frame";
  EXPECT_EQ(StopBridge(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("checksum error: buf[9]="), std::string::npos) << out;
}

TEST_F(Bridge, SecondBridgeOnTheSameNameDoesNotStart) {
  StartBridge();
  testing::internal::CaptureStdout();
  std::string a0 = "serialbridge", a2 = "57600", a3 = "gui", a4 = "cmd", a5 = "listen";
  char* argv[] = {&a0[0], &slave_path_[0], &a2[0], &a3[0], &a4[0], &a5[0]};
  EXPECT_EQ(SerialBridge_Main(6, argv), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("port2 init failed"), std::string::npos) << out;
  EXPECT_TRUE(SocketFileExists("listen"));
  // The first one still works.
  Send({0x43, 0, 0, 0, 0});
  EXPECT_EQ(ReadLine(3000), (Bytes{0x43, 0, 0, 0, 0}));
  WriteLine(kAck);
}

TEST_F(Bridge, StaleSocketFileIsReplaced) {
  int stale = SocketComm_Start("listen", 64);
  ASSERT_GE(stale, 0);
  close(stale);  // the file stays, nobody owns it
  ASSERT_TRUE(SocketFileExists("listen"));
  StartBridge();
  const uint8_t off[5] = {0x01, 0, 0, 0, 0};
  ASSERT_TRUE(tvtest::WaitFor([&] { return SocketComm_Sendto(client_, off, 5, "listen", 100) == 5; }, 10000));
  EXPECT_EQ(ReadLine(3000), (Bytes{0x01, 0, 0, 0, 0}));
  WriteLine(kAck);
}

TEST_F(Bridge, CommandLineChecks) {
  testing::internal::CaptureStdout();
  std::string a0 = "serialbridge", a1 = "/nonexistent/tty";
  char* few[] = {&a0[0], &a1[0]};
  EXPECT_EQ(SerialBridge_Main(2, few), 1);
  std::string a2 = "fast", a3 = "gui", a4 = "cmd", a5 = "listen";
  char* bad_device[] = {&a0[0], &a1[0], &a2[0], &a3[0], &a4[0], &a5[0]};
  EXPECT_EQ(SerialBridge_Main(6, bad_device), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("usage:\n$>Server <rs232 device> <baudrate> <gui socket> <cmd socket> <listen socket>"),
            std::string::npos);
  EXPECT_NE(out.find("invalid BaudRate,use default=57600"), std::string::npos);
  EXPECT_NE(out.find("port1 init failed!"), std::string::npos);
  EXPECT_FALSE(SocketFileExists("listen"));
}

TEST_F(Bridge, LostLineEndsTheBridge) {
  StartBridge();
  line_.Close();
  bridge_.join();
  EXPECT_EQ(status_.load(), 1);
  EXPECT_FALSE(SocketFileExists("listen"));
}

}  // namespace
