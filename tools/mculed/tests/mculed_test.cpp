// mculed against the simulated microcontroller on a pseudo-terminal at the set's serial port.
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "mcusim/McuSim.h"
#include "mcusim/SerialLine.h"
#include "mculed/mculed.h"
#include "platform/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MculedPacket, BytesOfEachCommand) {
  struct Case {
    uint8_t code;
    uint32_t parameter;
    Bytes bytes;
  };
  // In the last row 2F + 12 + 34 + 56 + 05 is 0xD0, so the checksum is 0x30.
  const Case cases[] = {
      {MCU_MSG_SET_LED, 2u << 24, {0xFF, 0x2F, 0x02, 0x00, 0x00, 0x05, 0xCA, 0xFE}},
      {MCU_MSG_SET_LED, 1u << 24, {0xFF, 0x2F, 0x01, 0x00, 0x00, 0x05, 0xCB, 0xFE}},
      {MCU_MSG_SET_LED, 0, {0xFF, 0x2F, 0x00, 0x00, 0x00, 0x05, 0xCC, 0xFE}},
      {MCU_MSG_POWER_OFF, 0, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x05, 0xFA, 0xFE}},
      // Bits 0-7 of the parameter do not travel; the code keeps bits 0-6.
      {0xAF, 0x12345678, {0xFF, 0x2F, 0x12, 0x34, 0x56, 0x05, 0x30, 0xFE}},
  };
  for (const Case& c : cases) {
    uint8_t out[UARTPACKET_LENGTH];
    BuildPacket(c.code, c.parameter, out);
    EXPECT_EQ(Bytes(out, out + UARTPACKET_LENGTH), c.bytes) << int(c.code);
  }
}

// Needs no serial port or thread: decoding touches just the reply state and standard output.
TEST(MculedPacket, RepliesAreDecodedAndBadOnesRefused) {
  testing::internal::CaptureStdout();
  // 0xF1 + 0x05 + 0x0A = 0x100, so the checksum holds.
  const uint8_t ack[] = {0xFF, 0xF1, 0x00, 0x00, 0x00, 0x05, 0x0A, 0xFE};
  EXPECT_EQ(ParseUARTData(ack, 8), MCU_MSG_ACK);
  EXPECT_NE(ReplyState() & MCU_REPLY_ACK, 0u);
  const uint8_t nack[] = {0xFF, 0xF2, 0x00, 0x00, 0x00, 0x05, 0x09, 0xFE};
  EXPECT_EQ(ParseUARTData(nack, 8), MCU_MSG_NACK);
  // Tested by mask because reply bits add up: the earlier ACK bit is still set here.
  EXPECT_NE(ReplyState() & MCU_REPLY_NACK, 0u);
  // The checksum is one too high; everything else matches the good ACK.
  const uint8_t bad_sum[] = {0xFF, 0xF1, 0x00, 0x00, 0x00, 0x05, 0x0B, 0xFE};
  EXPECT_EQ(ParseUARTData(bad_sum, 8), -1);
  // 0x71 + 0x05 + 0x8A = 0x100, so the missing bit 7 is the sole reason for the refusal.
  const uint8_t no_bit7[] = {0xFF, 0x71, 0x00, 0x00, 0x00, 0x05, 0x8A, 0xFE};
  EXPECT_EQ(ParseUARTData(no_bit7, 8), -1);
  // The checksum is right and only the end byte is wrong.
  const uint8_t bad_end[] = {0xFF, 0xF1, 0x00, 0x00, 0x00, 0x05, 0x0A, 0xFD};
  EXPECT_EQ(ParseUARTData(bad_end, 8), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("recv ACK \n"), std::string::npos);
  EXPECT_NE(out.find("recv NACK \n"), std::string::npos);
  EXPECT_NE(out.find(" check sum error!\ncheck uart data error\n"), std::string::npos);
  EXPECT_NE(out.find("send message error\n"), std::string::npos);
}

// Puts a pseudo-terminal at the path that mculed opens as port 0, with the simulated
// microcontroller on its master side.
class Mculed : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.Open(plat::Path("/dev/ttyS1"))) << line_.error();
    // The simulator takes the master descriptor, so the line has to be open first.
    sim_.reset(new mcusim::McuSim(line_.master()));
    sim_->Start();
  }
  void TearDown() override {
    // The simulator goes before the line is closed, because it works on the line's descriptor.
    sim_->Stop();
    sim_.reset();
    line_.Close();
  }
  std::string Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    // Status 0 is expected of every run, including those with a refused value.
    EXPECT_EQ(mculed_main(static_cast<int>(argv.size()), argv.data()), 0);
    return testing::internal::GetCapturedStdout();
  }
  // Waits until the simulator has received `n` commands; returns them.
  std::vector<Bytes> Commands(size_t n) {
    // Waits for at least `n`, so surplus commands can show up in the result; callers therefore
    // check the exact size too.
    EXPECT_TRUE(sim_->WaitFor([n](const mcusim::McuState& s) { return s.commands >= static_cast<int>(n); }, 5000));
    return sim_->Commands();
  }

  mcusim::SerialLine line_;
  std::unique_ptr<mcusim::McuSim> sim_;
};

TEST_F(Mculed, LedValueReachesTheMicrocontroller) {
  const std::string out = Run({"mculed", "2"});
  // Byte 6 is the checksum: 0x100 - (0x2F + 0x02 + 0x05) = 0xCA.
  EXPECT_NE(out.find("rpPacket->ucBuffer[6]=ca\n"), std::string::npos);
  const std::vector<Bytes> c = Commands(1);
  ASSERT_EQ(c.size(), 1u);
  // The simulator records the code and three parameter bytes, without frame, length or checksum.
  EXPECT_EQ(c[0], (Bytes{0x2F, 0x02, 0x00, 0x00}));
  EXPECT_EQ(sim_->State().power_offs, 0);
}

TEST_F(Mculed, ValueOneSwitchesTheLedThenPowersOff) {
  Run({"mculed", "1"});
  const std::vector<Bytes> c = Commands(2);
  ASSERT_EQ(c.size(), 2u);
  // The order matters: the LED command has to arrive before the power off.
  EXPECT_EQ(c[0], (Bytes{0x2F, 0x01, 0x00, 0x00}));
  EXPECT_EQ(c[1], (Bytes{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(sim_->State().power_offs, 1);
}

TEST_F(Mculed, WrongOrMissingValueSendsNothing) {
  // Out of range, missing and not a number: mculed_main turns all three into -1.
  for (std::vector<std::string> args : {std::vector<std::string>{"mculed", "3"}, {"mculed"}, {"mculed", "x"}}) {
    const std::string out = Run(args);
    EXPECT_NE(out.find("wrong parameter, should be 0, 1 or 2!!"), std::string::npos) << args.size();
    // SendPacket prints these lines before it writes, so their absence shows it was never reached.
    EXPECT_EQ(out.find("rpPacket"), std::string::npos);
  }
  EXPECT_TRUE(sim_->Commands().empty());
}

// Does without the fixture, so this test sets up no serial line.
TEST(MculedNoPort, RunsOnWithoutTheSerialPort) {
  std::string a0 = "mculed", a1 = "0";
  char* argv[] = {&a0[0], &a1[0]};
  testing::internal::CaptureStdout();
  EXPECT_EQ(mculed_main(2, argv), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't Open Serial Port !\nUART cant be opened \n"), std::string::npos);
  // Value 0 is still processed after the failed open, and its send is refused.
  EXPECT_NE(out.find("UART is not opened!"), std::string::npos);
}

}  // namespace
