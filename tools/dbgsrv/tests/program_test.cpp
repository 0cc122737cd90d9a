// The debug command server as users run it: the program in a process of its own, enabled by the
// board description, with hostile and broken peers: a silent connection, a half-sent token, more
// connections than it serves, a serial line that hangs up; and the device pass-through reaching
// the display driver the program loads itself.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>

#include "dbgsrv/dbgsrv.h"
#include "dbgsrv_client.h"
#include "mcusim/SerialLine.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "screenout/screenout.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

using dbgsrvtest::Answer;
using dbgsrvtest::Bytes;
using dbgsrvtest::Le;
using dbgsrvtest::Request;
using dbgsrvtest::SendAll;

// Reads on the test's side give up after this long, so that a server that hangs fails the test
// rather than holding it.
constexpr int kGuardSeconds = 30;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class DbgsrvProgram : public testing::Test {
 protected:
  void SetUp() override {
    run_ = tvtest::Root() + "/run";
    tvtest::WriteFile(run_ + "/Misc/system.cfg", "[Debug]\nDbgServer = 1\n");
  }
  void TearDown() override {
    if (program_.pid() > 0 && !program_.ended()) {
      program_.Signal(SIGTERM);
      tvtest::ExpectCleanExit(program_);
    }
  }

  void Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), DBGSRV_PROGRAM);
    ASSERT_TRUE(program_.Start(args, run_));
    ASSERT_TRUE(program_.WaitForOutput("dbgserver: listening on port")) << program_.Output();
    std::vector<uint8_t> text;
    ASSERT_TRUE(plat::ReadWholeFile(plat::Path(DBGSRV_TOKEN_PATH), text));
    token_.assign(text.begin(), text.end());
  }
  void Stop() {
    ASSERT_TRUE(program_.Signal(SIGTERM));
    tvtest::ExpectCleanExit(program_);
  }

  static int Connect() { return dbgsrvtest::Connect(plat::Port(DBGSRV_PORT), kGuardSeconds); }
  Bytes Ask(int fd, uint16_t code, const Bytes& payload) {
    EXPECT_TRUE(SendAll(fd, Request(code, payload)));
    return Answer(fd);
  }
  Bytes TokenPayload() const { return Bytes(token_.begin(), token_.end()); }
  // A connection that gave the token.
  int Holder() {
    const int fd = Connect();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, 0x00, TokenPayload()), Bytes{0x00});
    return fd;
  }
  // True when the server closed the connection (end of stream before the guard ran out).
  static bool ClosedByServer(int fd) {
    uint8_t byte;
    return recv(fd, &byte, 1, 0) == 0;
  }

  std::string run_;
  std::string token_;
  tvtest::Program program_{"dbgsrv"};
};

TEST_F(DbgsrvProgram, SilentAndHalfTokenClientsHoldNobodyUp) {
  Start();
  const int silent = Connect();
  const int half = Connect();
  ASSERT_GE(silent, 0);
  ASSERT_GE(half, 0);
  Bytes token_request = Request(0x00, TokenPayload());
  ASSERT_TRUE(SendAll(half, Bytes(token_request.begin(), token_request.begin() + 10)));  // stalls mid-token
  // The token holder is served at once beside them.
  const int holder = Holder();
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  // Neither gave the whole token in time: the server closes both; the holder goes on.
  EXPECT_TRUE(ClosedByServer(silent)) << program_.Output();
  EXPECT_TRUE(ClosedByServer(half)) << program_.Output();
  EXPECT_EQ(Count(program_.Output(), "DbgServer:no token from"), 2u) << program_.Output();
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  EXPECT_EQ(program_.Output().find("warning"), std::string::npos) << program_.Output();  // loopback: no warning
  close(silent);
  close(half);
  close(holder);
  Stop();
}

TEST_F(DbgsrvProgram, AtMostEightConnectionsAreServed) {
  Start();
  // Eight that gave the token (so none of them runs out of time), then a ninth.
  std::vector<int> open;
  for (int i = 0; i < 8; i++) {
    open.push_back(Holder());
    ASSERT_GE(open.back(), 0);
  }
  const int ninth = Connect();
  ASSERT_GE(ninth, 0);
  EXPECT_TRUE(ClosedByServer(ninth)) << program_.Output();
  close(ninth);
  EXPECT_NE(program_.Output().find("refused, 8 connections open"), std::string::npos) << program_.Output();
  // Once they are gone the token holder gets in.
  for (int fd : open) close(fd);
  const int holder = Holder();
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  close(holder);
  Stop();
}

TEST_F(DbgsrvProgram, ListeningBeyondLoopbackIsWarnedOnce) {
  setenv("TV_BIND_ADDR", "0.0.0.0", 1);
  Start();
  unsetenv("TV_BIND_ADDR");
  const int holder = Holder();
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  close(holder);
  EXPECT_EQ(Count(program_.Output(), "dbgserver: warning: listening on 0.0.0.0"), 1u) << program_.Output();
  Stop();
}

// CPU time the process has used, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close_paren + 2; i <= text.size(); i++) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  if (fields.size() < 13) return -1;
  return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

TEST_F(DbgsrvProgram, ASerialLineThatHangsUpIsDroppedAndCostsNoCpu) {
  mcusim::SerialLine line;
  ASSERT_TRUE(line.Open(plat::Path("/dev/ttyS3"))) << line.error();
  Start({"-uart", "3"});
  // The line works: its token, then the version.
  Bytes frame = {0xFE, 7, 0x00, 0x00, static_cast<uint8_t>(token_.size()), 0};
  frame.insert(frame.end(), token_.begin(), token_.end());
  ASSERT_EQ(write(line.master(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  uint8_t answer[5] = {};
  size_t got = 0;
  while (got < sizeof answer) {
    struct pollfd p = {line.master(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kGuardSeconds * 1000), 1);
    const ssize_t r = read(line.master(), answer + got, sizeof answer - got);
    ASSERT_GT(r, 0);
    got += static_cast<size_t>(r);
  }
  EXPECT_EQ(Bytes(answer, answer + 5), (Bytes{0xFE, 7, 1, 0, 0x00}));

  // The far end goes away. Over the next 3 seconds the server uses next to no CPU time.
  line.Close();
  const long before = CpuTicks(program_.pid());
  ASSERT_GE(before, 0);
  struct timespec three = {3, 0};
  while (nanosleep(&three, &three) != 0) {
  }
  const long used = CpuTicks(program_.pid()) - before;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  EXPECT_LT(used, ticks_per_second / 10) << "CPU ticks used in 3 s after the hang-up: " << used;
  ASSERT_TRUE(program_.WaitForOutput("dbgserver: the serial line /dev/ttyS3 hung up")) << program_.Output();
  EXPECT_EQ(Count(program_.Output(), "hung up"), 1u) << program_.Output();
  // The network side goes on.
  const int holder = Holder();
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  close(holder);
  Stop();
}

TEST_F(DbgsrvProgram, ThePassThroughReachesTheDisplayDriver) {
  Start();
  const int holder = Holder();
  const char* node = DISP_DEVICE;
  const Bytes fd = Ask(holder, 0x18, Bytes(node, node + std::strlen(node) + 1));
  ASSERT_EQ(fd.size(), 4u);
  ASSERT_NE(fd, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << program_.Output();
  Bytes ioctl_request = fd;
  Le(&ioctl_request, DISP_GET_HDMI_MUTE);
  Le(&ioctl_request, 4);
  // Result 0; no HDMI disturbance came, so the flag reads 0.
  EXPECT_EQ(Ask(holder, 0x1A, ioctl_request), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(SendAll(holder, Request(0x19, fd)));
  EXPECT_EQ(Ask(holder, 0x01, {}), (Bytes{0x03, 0x00}));
  close(holder);
  Stop();
}

}  // namespace
