// The debug command server on the loopback address: its token, framing and bounds, the register
// commands inside the two windows, the byte lanes and the register script.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include "busctl_testing.h"
#include "dbgsrv_client.h"
#include "dbgsrv/dbgsrv.h"
#include "kshim/control.h"
#include "mcusim/SerialLine.h"
#include "screenout/screenout.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sim/frontend.h"
#include "sim/i2c.h"
#include "sim/i2c_controller.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

using dbgsrvtest::Bytes;
using dbgsrvtest::Le;

class Dbgsrv : public testing::Test {
 protected:
  void SetUp() override {
    server_.reset(new dbgsrv::Server(options_));
    ASSERT_TRUE(server_->Open());
    thread_ = std::thread([this] { EXPECT_EQ(server_->Serve(), 0); });
    fd_ = Connect();
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(Ask(0x00, Bytes(server_->token().begin(), server_->token().end())), Bytes{0x00});
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    server_->Stop();
    thread_.join();
    server_->Close();
    std::memset(Window(DBGSRV_WINDOW_A, 0x100), 0, 0x100);
    std::memset(Window(DBGSRV_WINDOW_B, 0x100), 0, 0x100);
  }
  static uint8_t* Window(uint32_t phys, uint32_t n) { return static_cast<uint8_t*>(sim::PhysToVirt(phys, n)); }

  int Connect() { return dbgsrvtest::Connect(server_->port()); }
  // Sends a request (the length field as given) without waiting for an answer.
  bool Send(uint16_t code, const Bytes& payload, int fd = -1, int length = -1) {
    return dbgsrvtest::SendAll(fd < 0 ? fd_ : fd, dbgsrvtest::Request(code, payload, length));
  }
  // The next answer on the connection (its bytes), or {0xEE, 0xEE, 0xEE} when it closed.
  Bytes Answer(int fd = -1) { return dbgsrvtest::Answer(fd < 0 ? fd_ : fd); }
  Bytes Ask(uint16_t code, const Bytes& payload) {
    EXPECT_TRUE(Send(code, payload));
    return Answer();
  }
  // A request that answers nothing, followed by the version: the next answer is the version's.
  void ExpectNoAnswer(uint16_t code, const Bytes& payload) {
    ASSERT_TRUE(Send(code, payload));
    EXPECT_EQ(Ask(0x01, {}), (Bytes{0x03, 0x00})) << "code " << code;
  }
  static Bytes Bulk(uint32_t address, uint32_t n) {
    Bytes b;
    Le(&b, address);
    Le(&b, n);
    return b;
  }

  dbgsrv::Options options_;  // set before the server is made in SetUp
  std::unique_ptr<dbgsrv::Server> server_;
  std::thread thread_;
  int fd_ = -1;
};

TEST_F(Dbgsrv, TokenIsTheRunRootsAndRequiredFirst) {
  struct stat st;
  const std::string path = plat::Path(DBGSRV_TOKEN_PATH);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<uint8_t> text;
  ASSERT_TRUE(plat::ReadWholeFile(path, text));
  EXPECT_EQ(std::string(text.begin(), text.end()), server_->token());
  EXPECT_EQ(server_->token().size(), 32u);
  // Without the token nothing is served and the connection is closed; a wrong token is refused.
  const int other = Connect();
  ASSERT_GE(other, 0);
  ASSERT_TRUE(Send(0x01, {}, other));
  EXPECT_EQ(Answer(other), (Bytes{0xEE, 0xEE, 0xEE}));
  close(other);
  const int wrong = Connect();
  ASSERT_TRUE(Send(0x00, Bytes(32, 'a'), wrong));
  EXPECT_EQ(Answer(wrong), Bytes{0xFF});
  EXPECT_EQ(Answer(wrong), (Bytes{0xEE, 0xEE, 0xEE}));
  close(wrong);
  // The accepted connection goes on.
  EXPECT_EQ(Ask(0x01, {}), (Bytes{0x03, 0x00}));
}

TEST_F(Dbgsrv, UnknownCodesAndOversizeRequestsAreDrained) {
  ExpectNoAnswer(0x7F, Bytes(300, 0x01));
  ExpectNoAnswer(0x21, {1, 2, 3});
  // 16384 bytes are served: a bulk write of 16376 bytes into window A.
  Bytes big = Bulk(DBGSRV_WINDOW_A, 16376);
  for (uint32_t i = 0; i < 16376; i++) big.push_back(static_cast<uint8_t>(i * 13));
  ASSERT_EQ(big.size(), 16384u);
  ASSERT_TRUE(Send(0x05, big));
  EXPECT_EQ(Ask(0x01, {}), (Bytes{0x03, 0x00}));
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A + (100 ^ 3), 1), static_cast<uint8_t>(100 * 13));
  // 16385 bytes are drained whole: nothing is written.
  Bytes over = Bulk(DBGSRV_WINDOW_A + 0x8000, 16377);
  over.resize(16385, 0x77);
  ASSERT_TRUE(Send(0x05, over));
  EXPECT_EQ(Ask(0x01, {}), (Bytes{0x03, 0x00}));
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A + 0x8000, 1), 0u);
  std::memset(Window(DBGSRV_WINDOW_A, 0x4000), 0, 0x4000);
}

TEST_F(Dbgsrv, CountsThatDoNotFitAreRefused) {
  Bytes short_write = Bulk(DBGSRV_WINDOW_A, 10);  // announces 10 bytes, carries 2
  short_write.push_back(1);
  short_write.push_back(2);
  ExpectNoAnswer(0x05, short_write);
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A ^ 3, 1), 0u);
  ExpectNoAnswer(0x04, Bulk(DBGSRV_WINDOW_A, 16385));           // reply past the buffer
  Bytes wide;
  wide.push_back(4);
  wide.insert(wide.end(), {0, 0, 0});
  Le(&wide, DBGSRV_WINDOW_A);
  Le(&wide, 0x40000001);  // n x width wraps 32 bits
  ExpectNoAnswer(0x10, wide);
  ExpectNoAnswer(0x02, {1, 2});                                  // shorter than its header
}

TEST_F(Dbgsrv, OnlyTheTwoWindowsAreReached) {
  sim::WritePhys(DBGSRV_WINDOW_B + 0x20, 4, 0x44332211);
  EXPECT_EQ(Ask(0x04, Bulk(DBGSRV_WINDOW_B + 0x20, 4)), (Bytes{0x44, 0x33, 0x22, 0x11}));
  for (uint32_t address : {0x00100000u, 0x1B000000u, DBGSRV_WINDOW_A + DBGSRV_WINDOW_SIZE - 2, 0x15510000u})
    ExpectNoAnswer(0x04, Bulk(address, 4));
}

TEST_F(Dbgsrv, EndianModeSetsTheByteLanes) {
  sim::WritePhys(DBGSRV_WINDOW_A + 0x10, 4, 0x44332211);
  ExpectNoAnswer(0x12, {1});
  EXPECT_EQ(Ask(0x04, Bulk(DBGSRV_WINDOW_A + 0x10, 1)), Bytes{0x11});
  Bytes w2 = {2, 0, 0, 0};
  Le(&w2, DBGSRV_WINDOW_A + 0x10);
  Le(&w2, 2);
  EXPECT_EQ(Ask(0x10, w2), (Bytes{0x11, 0x22, 0x33, 0x44}));
  ExpectNoAnswer(0x12, {0});
  EXPECT_EQ(Ask(0x04, Bulk(DBGSRV_WINDOW_A + 0x10, 1)), Bytes{0x44});
  // 16-bit elements at address XOR 2, least significant byte first on the wire.
  EXPECT_EQ(Ask(0x10, w2), (Bytes{0x33, 0x44, 0x11, 0x22}));
  Bytes w4 = {4, 0, 0, 0};
  Le(&w4, DBGSRV_WINDOW_A + 0x10);
  Le(&w4, 1);
  EXPECT_EQ(Ask(0x10, w4), (Bytes{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(Dbgsrv, RegisterScriptSelectsBasesByMask) {
  ExpectNoAnswer(0x12, {1});  // plain lanes: the bytes as they lie
  const uint32_t base1 = DBGSRV_WINDOW_A + 0x100, base2 = DBGSRV_WINDOW_B + 0x200;
  sim::WritePhys(base1 + 4, 1, 0xA1);
  sim::WritePhys(base2 + 4, 1, 0xB2);
  auto script = [&](uint32_t a, uint8_t mask) {
    Bytes s;
    Le(&s, a);
    Le(&s, 3);  // entries: select, read 4, write 5
    Le(&s, 1);
    Le(&s, 0xDEAD0000);  // word 0 is never selected
    if (a > 1) Le(&s, base1);
    if (a > 2) Le(&s, base2);
    s.insert(s.end(), {0xFF, 4, 5});  // offsets
    s.insert(s.end(), {1, 0, 1});     // operations
    s.insert(s.end(), {mask, 0x5C});  // values: the mask, then the byte written
    return s;
  };
  EXPECT_EQ(Ask(0x13, script(3, 0x01)), Bytes{0xA1});
  EXPECT_EQ(sim::ReadPhys(base1 + 5, 1), 0x5Cu);
  EXPECT_EQ(Ask(0x13, script(3, 0x02)), Bytes{0xB2});
  EXPECT_EQ(sim::ReadPhys(base2 + 5, 1), 0x5Cu);
  ExpectNoAnswer(0x13, script(3, 0x03));  // not a single bit
  ExpectNoAnswer(0x13, script(1, 0x01));  // one base word: no mask selects anything
  sim::WritePhys(base1 + 4, 2, 0);
  sim::WritePhys(base2 + 4, 2, 0);
}

// The I2C commands on the simulated buses: the front end's chips on bus 0 (its EEPROM at 0xA0),
// and slave 0x60 served by bus interface 1 in window A.
class DbgsrvI2c : public Dbgsrv {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    ASSERT_TRUE(frontend_.Attach(sim::I2cBusAt(0)));
    options_.bus_addr[1] = 0x60;
    Dbgsrv::SetUp();
  }
  void TearDown() override {
    Dbgsrv::TearDown();
    sim::WritePhys(DBGSRV_WINDOW_A + 0x100, 4, 0);
  }
  // slave, L, n, then the rest
  static Bytes I2c(uint8_t slave, uint8_t l, uint32_t n, const Bytes& rest, bool reserved = false) {
    Bytes b = {slave, l};
    Le(&b, n);
    if (reserved) b.push_back(0);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  }
  sim::I2cRegisterDevice& Eeprom() { return frontend_.Eeprom(); }

  // The bus driver waits for each step's interrupt on this clock, which moves on only while no
  // interrupt is on its way: a loaded machine makes a step slow, never a time-out.
  busctltest::RunningClock running_;
  busctltest::I2cBoard board_;
  sim::FrontEnd frontend_;
};

TEST_F(DbgsrvI2c, RegistersBlocksAndIndexPortsThroughTheDriver) {
  EXPECT_EQ(Ask(0x0B, I2c(0xA0, 1, 2, {0x10, 0x11, 0x42, 0x43})), Bytes{0x00});
  EXPECT_EQ(Eeprom().Reg(0x10), 0x42);
  EXPECT_EQ(Eeprom().Reg(0x11), 0x43);
  EXPECT_EQ(Ask(0x0A, I2c(0xA0, 1, 2, {0x11, 0x10})), (Bytes{0x00, 0x43, 0x42}));
  EXPECT_EQ(Ask(0x0C, I2c(0xA0, 1, 2, {0x10}, true)), (Bytes{0x00, 0x42, 0x43}));
  EXPECT_EQ(Ask(0x0D, I2c(0xA0, 1, 2, {0x20, 0x77, 0x78}, true)), Bytes{0x00});
  EXPECT_EQ(Eeprom().Reg(0x20), 0x77);
  EXPECT_EQ(Eeprom().Reg(0x21), 0x78);
  // Index port: index register 0x30, data register 0x31.
  Bytes port = {0xA0, 0x30, 0x31};
  Le(&port, 1);
  port.push_back(0x05);
  Bytes write = port;
  write.push_back(0x09);
  EXPECT_EQ(Ask(0x0F, write), Bytes{0x00});
  EXPECT_EQ(Eeprom().Reg(0x30), 0x05);
  EXPECT_EQ(Eeprom().Reg(0x31), 0x09);
  EXPECT_EQ(Ask(0x0E, port), (Bytes{0x00, 0x09}));
  // A slave nobody answers: status 0xFF and the bytes left 0.
  EXPECT_EQ(Ask(0x0A, I2c(0x52, 1, 1, {0x00})), (Bytes{0xFF, 0x00}));
  EXPECT_EQ(Ask(0x0D, I2c(0x52, 1, 1, {0x00, 0x01}, true)), Bytes{0xFF});
  // Counts that do not fit the payload or the reply are drained, nothing touched.
  ExpectNoAnswer(0x0B, I2c(0xA0, 1, 2, {0x10, 0x11, 0x55}));
  ExpectNoAnswer(0x0C, I2c(0xA0, 1, DBGSRV_BUFFER, {0x10}, true));
  ExpectNoAnswer(0x0D, I2c(0xA0, 4, 0, {0x10}, true));
  EXPECT_EQ(Eeprom().Reg(0x11), 0x43);
}

TEST_F(DbgsrvI2c, BusInterfaceSlavesUseWindowA) {
  sim::WritePhys(DBGSRV_WINDOW_A + (0x40 ^ 3), 1, 0x5A);
  EXPECT_EQ(Ask(0x0A, I2c(0x60, 1, 1, {0x40})), (Bytes{0x00, 0x5A}));
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A + 0x100, 4) & 1, 1u);  // bus interface 1 selected
  // A write to 0xFE always stores 0xFF.
  EXPECT_EQ(Ask(0x0B, I2c(0x60, 1, 2, {0x41, 0xFE, 0x12, 0x13})), Bytes{0x00});
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A + (0x41 ^ 3), 1), 0x12u);
  EXPECT_EQ(sim::ReadPhys(DBGSRV_WINDOW_A + (0xFE ^ 3), 1), 0xFFu);
  // All bytes at one offset; other sub-address lengths touch nothing and report success.
  EXPECT_EQ(Ask(0x0C, I2c(0x60, 1, 2, {0x40}, true)), (Bytes{0x00, 0x5A, 0x5A}));
  EXPECT_EQ(Ask(0x0A, I2c(0x60, 2, 1, {0x40, 0x00})), (Bytes{0x00, 0x00}));
  sim::WritePhys(DBGSRV_WINDOW_A + (0x40 ^ 3), 1, 0);
  sim::WritePhys(DBGSRV_WINDOW_A + (0x41 ^ 3), 1, 0);
  sim::WritePhys(DBGSRV_WINDOW_A + (0xFE ^ 3), 1, 0);
}

TEST_F(DbgsrvI2c, LinesByHandReadTheEepromFromItsPointer) {
  Eeprom().SetReg(0x01, 0x22);
  Eeprom().SetReg(0x02, 0x33);
  ASSERT_EQ(Ask(0x0A, I2c(0xA0, 1, 1, {0x00})), (Bytes{0x00, 0x00}));  // the pointer now at 0x01
  sim::I2cController(0).ClearLineLog();
  EXPECT_EQ(Ask(0x1D, {0xA1}), Bytes{0x01});
  EXPECT_EQ(Ask(0x1E, {0x00}), Bytes{0x22});
  EXPECT_EQ(Ask(0x1E, {0x01}), Bytes{0x33});  // acknowledges the first byte, then reads
  ExpectNoAnswer(0x1F, {});
  ExpectNoAnswer(0x20, {});
  // Nobody at 0x52: not acknowledged.
  EXPECT_EQ(Ask(0x1D, {0xA5}), Bytes{0x00});
  ExpectNoAnswer(0x20, {});
  EXPECT_EQ(sim::I2cController(0).LineLog(), (std::vector<std::string>{"S 0xA1 A 0x22 A 0x33 N P", "S 0xA5 N P"}));
  // The controller has the bus again: the driver still reaches the chip.
  EXPECT_EQ(Ask(0x0A, I2c(0xA0, 1, 1, {0x02})), (Bytes{0x00, 0x33}));
}

// Reads exactly n bytes from the simulator's end of a line (false when nothing comes in 10 s).
bool ReadLine(int fd, uint8_t* p, size_t n) {
  while (n) {
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, 10000) != 1) return false;
    const ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

TEST_F(Dbgsrv, SerialPortsOpenReadWriteAndClose) {
  mcusim::SerialLine line;
  ASSERT_TRUE(line.Open(plat::Path("/dev/ttyS2"))) << line.error();
  Bytes open2 = {2};
  Le(&open2, 115200);
  EXPECT_EQ(Ask(0x14, open2), Bytes{0x00});
  EXPECT_EQ(Ask(0x14, open2), Bytes{0x00});  // open already: the speed again
  Bytes open4 = {4};
  Le(&open4, 9600);
  EXPECT_EQ(Ask(0x14, open4), Bytes{0xFF});
  Bytes open0 = {0};
  Le(&open0, 9600);
  EXPECT_EQ(Ask(0x14, open0), Bytes{0xFF});  // no such line on this run
  auto read_req = [](uint8_t port, uint32_t max) {
    Bytes b = {port};
    Le(&b, max);
    return b;
  };
  EXPECT_EQ(Ask(0x15, read_req(3, 100)), (Bytes{0, 0, 0, 0}));  // closed: count 0
  // What the far end sends is read once it is in; at most the count asked.
  ASSERT_EQ(write(line.master(), "hello", 5), 5);
  Bytes got;
  ASSERT_TRUE(tvtest::WaitFor([&] {
    Bytes a = Ask(0x15, read_req(2, 3));
    got.insert(got.end(), a.begin() + 4, a.end());
    return got.size() >= 3;
  }));
  EXPECT_EQ(got, (Bytes{'h', 'e', 'l'}));
  ASSERT_TRUE(tvtest::WaitFor([&] {
    Bytes a = Ask(0x15, read_req(2, 0xFFFFFFFF));  // a huge count is cut to what the reply carries
    got.insert(got.end(), a.begin() + 4, a.end());
    return got.size() >= 5;
  }));
  EXPECT_EQ(got, (Bytes{'h', 'e', 'l', 'l', 'o'}));
  Bytes write_req = {2};
  Le(&write_req, 3);
  write_req.insert(write_req.end(), {'a', 'b', 'c'});
  EXPECT_EQ(Ask(0x16, write_req), (Bytes{3, 0, 0, 0}));
  uint8_t far[3];
  ASSERT_TRUE(ReadLine(line.master(), far, 3));
  EXPECT_EQ(Bytes(far, far + 3), (Bytes{'a', 'b', 'c'}));
  Bytes short_write = {2};
  Le(&short_write, 10);  // announces 10, carries 1
  short_write.push_back('x');
  ExpectNoAnswer(0x16, short_write);
  ExpectNoAnswer(0x17, {2});
  EXPECT_EQ(Ask(0x15, read_req(2, 10)), (Bytes{0, 0, 0, 0}));
  line.Close();
}

TEST_F(Dbgsrv, DevicePassThroughServesOnlyTheListedRequests) {
  ASSERT_EQ(kshim::Insmod(kshim_module_screenout()), 0);
  auto node = [](const char* path) { return Bytes(path, path + std::strlen(path) + 1); };
  EXPECT_EQ(Ask(0x18, node("/dev/mem")), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Ask(0x18, node("/dev/i2c-0")), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  ExpectNoAnswer(0x18, {'/', 'd', 'e', 'v'});  // no terminating zero
  const Bytes fd = Ask(0x18, node("/dev/disp_video"));
  ASSERT_EQ(fd.size(), 4u);
  ASSERT_NE(fd, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  auto ioctl_req = [&](const Bytes& d, uint32_t request, uint32_t length) {
    Bytes b = d;
    Le(&b, request);
    Le(&b, length);
    return b;
  };
  EXPECT_EQ(Ask(0x1A, ioctl_req(fd, DISP_GET_HDMI_MUTE, 4)), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  ExpectNoAnswer(0x1A, ioctl_req(fd, DISP_GET_HDMI_MUTE, 64));   // not its length
  ExpectNoAnswer(0x1A, ioctl_req(fd, DISP_SET_SYNC_LOCK, 12));   // not listed
  ExpectNoAnswer(0x1A, ioctl_req({0, 0, 0, 0}, DISP_GET_HDMI_MUTE, 4));  // not a descriptor it opened
  ExpectNoAnswer(0x19, fd);
  ExpectNoAnswer(0x1A, ioctl_req(fd, DISP_GET_HDMI_MUTE, 4));  // closed
  kshim::Rmmod("screenout");
}

TEST_F(Dbgsrv, SecondCpuRegistersAnswerZerosWithinTheBuffer) {
  auto width = [](uint8_t w, uint32_t n) {
    Bytes b = {w, 0, 0, 0};
    Le(&b, 0x1B000000);
    Le(&b, n);
    return b;
  };
  EXPECT_EQ(Ask(0x1B, width(4, 2)), Bytes(8, 0));
  ExpectNoAnswer(0x1B, width(4, 4097));
  ExpectNoAnswer(0x1C, width(4, 1));
}

// The server's own serial link: framing with 0xFE and a tag, the token first.
class DbgsrvSerial : public Dbgsrv {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.Open(plat::Path("/dev/ttyS3"))) << line_.error();
    options_.uart_enabled = true;
    options_.uart_port = 3;
    Dbgsrv::SetUp();
  }
  void TearDown() override {
    Dbgsrv::TearDown();
    line_.Close();
  }
  void SendLine(Bytes b) { ASSERT_EQ(write(line_.master(), b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  static Bytes Frame(uint8_t tag, uint16_t code, const Bytes& payload) {
    Bytes b = {0xFE, tag};
    Le(&b, code, 2);
    Le(&b, static_cast<uint32_t>(payload.size()), 2);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  }
  // The next answer on the line: 0xFE, tag, length, bytes.
  Bytes LineAnswer() {
    uint8_t h[4];
    if (!ReadLine(line_.master(), h, 4)) return {0xEE};
    Bytes b(h, h + 4);
    const size_t n = static_cast<size_t>(h[2] | h[3] << 8);
    b.resize(4 + n);
    if (n && !ReadLine(line_.master(), b.data() + 4, n)) return {0xEE};
    return b;
  }

  mcusim::SerialLine line_;
};

TEST_F(DbgsrvSerial, FramedRequestsAfterTheToken) {
  SendLine(Frame(5, 0x01, {}));             // before the token: nothing
  SendLine({0x00, 1, 1, 0, 0, 0});          // no 0xFE: dropped whole
  SendLine(Frame(6, 0x00, Bytes(server_->token().begin(), server_->token().end())));
  EXPECT_EQ(LineAnswer(), (Bytes{0xFE, 6, 1, 0, 0x00}));
  SendLine(Frame(7, 0x01, {}));
  EXPECT_EQ(LineAnswer(), (Bytes{0xFE, 7, 2, 0, 0x03, 0x00}));
  // An unknown code is ignored: the next request is answered.
  SendLine(Frame(8, 0x7F, {}));
  SendLine(Frame(9, 0x01, {}));
  EXPECT_EQ(LineAnswer(), (Bytes{0xFE, 9, 2, 0, 0x03, 0x00}));
  // The network side goes on beside it.
  EXPECT_EQ(Ask(0x01, {}), (Bytes{0x03, 0x00}));
}

TEST(DbgsrvOptions, SlavesAndOnlyTheBoardsI2cNodes) {
  auto parse = [](std::vector<std::string> args, dbgsrv::Options* o) {
    args.insert(args.begin(), "dbgsrv");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return dbgsrv::ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  };
  dbgsrv::Options o;
  ASSERT_TRUE(parse({"-bus0", "30", "-addr1", "c0", "-dev1", "/dev/i2c-1", "-dev"}, &o));
  EXPECT_EQ(o.bus_addr[0], 0x30);
  EXPECT_EQ(o.i2c_addr[1], 0xC0);
  EXPECT_EQ(o.i2c_dev2[1], "/dev/i2c-1");
  EXPECT_EQ(o.i2c_dev, "/dev/i2c-0");  // an option without a value is ignored
  dbgsrv::Options bad;
  EXPECT_FALSE(parse({"-dev0", "/etc/shadow"}, &bad));
  EXPECT_FALSE(parse({"-dev", "/dev/mem"}, &bad));
  EXPECT_FALSE(parse({"-bus1", "1ff"}, &bad));
  dbgsrv::Options serial;
  ASSERT_TRUE(parse({"-uart", "2", "-baudrate", "57600"}, &serial));
  EXPECT_TRUE(serial.uart_enabled);
  EXPECT_EQ(serial.uart_port, 2);
  EXPECT_EQ(serial.uart_baudrate, 57600u);
  EXPECT_FALSE(parse({"-uart", "7"}, &bad));
  EXPECT_FALSE(parse({"-baudrate", "fast"}, &bad));
}

}  // namespace
