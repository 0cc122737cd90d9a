// The bus at wire level: messages reaching the devices, repeated START, gates, the pull-up fault.
#include "sim/i2c.h"

#include <vector>

#include "tvtest/tvtest.h"

namespace {

class Recorder : public sim::I2cDevice {
 public:
  bool Write(const uint8_t* sub, size_t ns, const uint8_t* data, size_t n) override {
    std::vector<uint8_t> m(sub, sub + ns);
    m.insert(m.end(), data, data + n);
    writes.push_back(m);
    return !refuse;
  }
  bool Read(const uint8_t* sub, size_t ns, uint8_t* data, size_t n) override {
    reads.push_back(std::vector<uint8_t>(sub, sub + ns));
    for (size_t i = 0; i < n; i++) data[i] = next++;
    return true;
  }
  std::vector<std::vector<uint8_t>> writes, reads;
  uint8_t next = 0x80;
  bool refuse = false;
};

TEST(I2cBusWire, MessagesReachTheDeviceWhole) {
  sim::I2cBus bus;
  Recorder dev;
  ASSERT_TRUE(bus.Attach(0x50, &dev));
  // A write message is delivered at its STOP, its first byte as the sub-address.
  EXPECT_TRUE(bus.Start(0xA0));
  EXPECT_TRUE(bus.Send(0x10));
  EXPECT_TRUE(bus.Send(0x11));
  EXPECT_TRUE(dev.writes.empty());
  EXPECT_TRUE(bus.Stop());
  EXPECT_EQ(dev.writes, (std::vector<std::vector<uint8_t>>{{0x10, 0x11}}));
  // A repeated START reading the same device turns the write into the read's sub-address; each
  // byte read is one read of one byte.
  EXPECT_TRUE(bus.Start(0xA0));
  EXPECT_TRUE(bus.Send(0x20));
  EXPECT_TRUE(bus.Start(0xA1));
  EXPECT_EQ(bus.Receive(), 0x80);
  EXPECT_EQ(bus.Receive(), 0x81);
  EXPECT_TRUE(bus.Stop());
  EXPECT_EQ(dev.writes.size(), 1u);
  EXPECT_EQ(dev.reads, (std::vector<std::vector<uint8_t>>{{0x20}, {}}));
  // A repeated START to another device delivers the first message.
  EXPECT_TRUE(bus.Start(0xA0));
  EXPECT_TRUE(bus.Send(0x30));
  EXPECT_FALSE(bus.Start(0xB0));
  EXPECT_EQ(dev.writes.back(), std::vector<uint8_t>{0x30});
  EXPECT_FALSE(bus.Send(0x31));
  EXPECT_EQ(bus.Receive(), 0xFF);
  EXPECT_TRUE(bus.Stop());
  // The device's refusal comes with the STOP.
  dev.refuse = true;
  EXPECT_TRUE(bus.Start(0xA0));
  EXPECT_TRUE(bus.Send(0x40));
  EXPECT_FALSE(bus.Stop());
  EXPECT_EQ(bus.TransfersTo(0x50), 5u);
  EXPECT_EQ(bus.TransfersTo(0x58), 1u);
}

TEST(I2cBusWire, AGatedDeviceAnswersWhileItsGateIsOpen) {
  sim::I2cBus bus;
  Recorder direct, behind;
  std::atomic<bool> gate{false};
  ASSERT_TRUE(bus.Attach(0x61, &direct));
  ASSERT_TRUE(bus.AttachGated(0x61, &behind, &gate));
  EXPECT_FALSE(bus.AttachGated(0x61, &behind, &gate));
  uint8_t b = 1;
  EXPECT_TRUE(bus.Write(0x61, &b, 1, nullptr, 0));
  gate = true;
  EXPECT_TRUE(bus.Write(0x61, &b, 1, nullptr, 0));
  EXPECT_EQ(direct.writes.size(), 1u);
  EXPECT_EQ(behind.writes.size(), 1u);
  bus.Detach(0x61);
  EXPECT_FALSE(bus.Present(0x61));
  // Alone behind its gate, it is absent while the gate is closed.
  ASSERT_TRUE(bus.AttachGated(0x62, &behind, &gate));
  gate = false;
  EXPECT_FALSE(bus.Present(0x62));
  EXPECT_FALSE(bus.Start(0xC4));
  bus.Stop();
}

TEST(I2cBusWire, WithoutPullUpsEverythingIsAcknowledged) {
  sim::I2cBus bus;
  Recorder dev;
  ASSERT_TRUE(bus.Attach(0x50, &dev));
  bus.SetAllAcknowledge(true);
  for (unsigned a = 0; a < 0x80; a++) {
    EXPECT_TRUE(bus.Start(uint8_t(a << 1)));
    EXPECT_TRUE(bus.Send(0x00));
    EXPECT_TRUE(bus.Stop());
  }
  EXPECT_TRUE(bus.Start(0xA1));
  EXPECT_EQ(bus.Receive(), 0x00);
  bus.Stop();
  EXPECT_TRUE(dev.writes.empty());
  bus.SetAllAcknowledge(false);
  EXPECT_FALSE(bus.Start(0x02));
  bus.Stop();
}

}  // namespace
