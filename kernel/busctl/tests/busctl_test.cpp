// The I2C bus driver over the simulated controllers: load and unload, the control codes, read and
// write, the software path on the lines, a stuck bus, and the two paths kept apart.
#include "busctl.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "busctl_testing.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "kshim/kernel.h"
#include "platform/clock.h"
#include "sim/i2c.h"
#include "sim/i2c_controller.h"
#include "sim/irq.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

// The driver's result as the kernel returned it: the count, or the negative error.
int Result(int r) { return r < 0 ? -errno : r; }
// The device calls give -1 and leave the cause in errno, so the call is wrapped directly: any
// other call in between could overwrite errno.
long Result(ssize_t r) { return r < 0 ? -long(errno) : long(r); }

// A register chip that also records every written message as it reached it.
class RecordingChip : public sim::I2cRegisterDevice {
 public:
  // Joins the sub-address and data bytes into one message, so a write of 0x77 to register 0x10 is
  // kept as {0x10, 0x77}. The base class then carries out the write, so the registers still change
  // as on a plain chip.
  bool Write(const uint8_t* sub, size_t ns, const uint8_t* data, size_t n) override {
    std::vector<uint8_t> m(sub, sub + ns);
    m.insert(m.end(), data, data + n);
    {
      // The lock covers the list alone and is released before the base class runs. Transfers can
      // arrive from a test's own threads while the test reads the list.
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(m);
    }
    return sim::I2cRegisterDevice::Write(sub, ns, data, n);
  }
  // Returns a copy made under the lock, so the caller can look through it while transfers go on.
  std::vector<std::vector<uint8_t>> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> messages_;
};

// Addresses here are 7-bit. On the wire they are shifted left with the direction in bit 0: 0x50
// shows in the logs as 0xA0 for a write and 0xA1 for a read, 0x58 as 0xB0.
constexpr uint8_t kChip = 0x50;   // 8-bit 0xA0
constexpr uint8_t kAbsent = 0x58;  // nothing there

// Member order matters: the clock is in place before the board loads the driver and goes away only
// after the unload. The chip is built after the board and destroyed before it, so TearDown must
// detach it from the bus first.
class Busctl : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    ASSERT_TRUE(bus()->Attach(kChip, &chip_));
    fd_ = DevOpen("/dev/i2c-0", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  // The descriptor stays -1 when SetUp stops early, hence the check. Injected bad addresses point
  // into a test's local buffer and are registered outside the fixture, so they are cleared here
  // lest they reach into the next test.
  void TearDown() override {
    if (fd_ >= 0) DevClose(fd_);
    bus()->Detach(kChip);
    kshim::ClearBadUserAddresses();
  }
  static sim::I2cBus* bus() { return sim::I2cBusAt(0); }
  static sim::I2cControllerModel& controller() { return sim::I2cController(0); }

  // Takes the sub-address by value, so its bytes outlive the call; an empty one becomes a null
  // pointer with length 0. The request is built anew for each call, on the calling thread's stack,
  // so several threads may use this at once.
  int Transfer(unsigned long code, uint8_t address, std::vector<uint8_t> sub, uint8_t* data, uint32_t length) {
    I2cTransfer t;
    t.address = address;
    t.subLength = uint8_t(sub.size());
    t.sub = sub.empty() ? nullptr : sub.data();
    t.dataLength = length;
    t.data = data;
    return Result(DevIoctl(fd_, code, &t));
  }
  int RegAccess(unsigned long code, uint8_t address, uint8_t reg, uint8_t* data, uint32_t length) {
    I2cRegAccess a;
    a.address = address;
    a.reg = reg;
    a.length = length;
    a.data = data;
    return Result(DevIoctl(fd_, code, &a));
  }

  // Time stands still unless a test moves it: a step never times out while its interrupt is late.
  plat::ScopedManualClock clock_;
  busctltest::I2cBoard board_;
  RecordingChip chip_;
  int fd_ = -1;
};

TEST(BusctlLoad, RegistersTheThreeNodesAndSetsTheControllersUp) {
  struct Case {
    uint8_t a, b, timing;
  } cases[] = {{0x81, 0x35, 0x4E}, {0x83, 0x20, 0x4E}, {0x83, 0x21, 0x2E}, {0x84, 0x00, 0x2E}, {0x80, 0x00, 0x0E},
               {0x85, 0x00, 0x0E}};
  // The pairs sit on both sides of each change in the expected timing: with 0x83 first, a second
  // byte of 0x20 still gives 0x4E while 0x21 gives 0x2E, and 0x80 and 0x85 on the outside give
  // 0x0E.
  for (const Case& c : cases) {
    sim::WritePhys(0x15021F1E, 1, c.a);
    sim::WritePhys(0x15021F1F, 1, c.b);
    // Starts the register with a bit the driver must keep: 0x10 becomes 0x14 after the load, so
    // 0x04 is added and the rest left alone.
    sim::WritePhys(0x1502207C, 4, 0x10);
    // Declared outside the inner block so that it still listens when the board's destructor
    // unloads the driver; the exit message is checked below.
    kshim::KernelLogCapture log;
    {
      busctltest::I2cBoard board;
      ASSERT_TRUE(board.ok());
      for (unsigned n = 0; n < 3; n++) {
        SCOPED_TRACE(testing::Message() << "chip " << int(c.a) << "/" << int(c.b) << " bus " << n);
        EXPECT_EQ(sim::I2cController(n).Timing(), c.timing);
        EXPECT_EQ(sim::I2cController(n).Divider(), 464);
        EXPECT_FALSE(sim::I2cController(n).Enabled());
        // No node is open yet, so a loaded driver keeps its controller disabled and its interrupt
        // line masked.
        EXPECT_TRUE(sim::Irqs().Masked(sim::kI2cControllerIrq[n]));
      }
      EXPECT_EQ(sim::ReadPhys(0x1502207C, 4), 0x14u);
      EXPECT_EQ(kshim::ChrdevName(89), "/dev/i2c-0");
      EXPECT_EQ(kshim::ChrdevName(88), "/dev/i2c-1");
      EXPECT_EQ(kshim::ChrdevName(87), "/dev/i2c-2");
      EXPECT_EQ(kshim::ModuleInfo("busctl", "description"), "Veltra Master I2C Driver");
    }
    EXPECT_TRUE(log.Contains("<6>/dev/i2c-2: init done Ver: 2.0\n"));
    EXPECT_TRUE(log.Contains("<6>/dev/i2c-0: use Pure Big Endian mode\n"));
    EXPECT_TRUE(log.Contains("i2clumo_init enter pi2c_dev_class 0x"));
    EXPECT_TRUE(log.Contains("<6>Veltra master /dev/i2c-1 driver exit\n"));
    EXPECT_EQ(kshim::ChrdevName(89), "");
  }
}

// Claims no interrupt; it exists only to occupy a line.
irqreturn_t Other(int, void*, struct pt_regs*) { return IRQ_NONE; }

TEST(BusctlLoad, AFailedLoadLeavesNoBusRegistered) {
  ASSERT_TRUE(sim::AttachI2cControllers());
  // Another driver holds bus 1's line without sharing it: the load fails there.
  ASSERT_EQ(request_irq(33, Other, 0, "other", nullptr), 0);
  // Bus 0 is already set up when bus 1 fails, so the load must undo that work too: neither name
  // may remain.
  EXPECT_EQ(kshim::Insmod(kshim_module_busctl()), -1);
  EXPECT_FALSE(kshim::ModuleLoaded("busctl"));
  EXPECT_EQ(kshim::ChrdevName(89), "");
  EXPECT_EQ(kshim::ChrdevName(88), "");
  // Released with the same null cookie it was requested with; the line must be free before the
  // second load.
  free_irq(33, nullptr);
  // Bus 0's line was given back: a load now succeeds.
  ASSERT_EQ(kshim::Insmod(kshim_module_busctl()), 0);
  kshim::Rmmod("busctl");
}

TEST(BusctlLoad, TheControllerAndItsLineLiveWhileANodeIsOpen) {
  busctltest::I2cBoard board;
  ASSERT_TRUE(board.ok());
  int a = DevOpen("/dev/i2c-1", O_RDWR);
  int b = DevOpen("/dev/i2c-1", O_RDWR);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(sim::I2cController(1).Enabled());
  EXPECT_FALSE(sim::Irqs().Masked(33));
  EXPECT_FALSE(sim::I2cController(0).Enabled());
  // Two descriptors share the node. Closing the first must change nothing; only the last close
  // disables the controller and masks the line.
  DevClose(a);
  EXPECT_TRUE(sim::I2cController(1).Enabled());
  DevClose(b);
  EXPECT_FALSE(sim::I2cController(1).Enabled());
  EXPECT_TRUE(sim::Irqs().Masked(33));
}

TEST_F(Busctl, ControlCodes) {
  chip_.SetReg(0x20, 0x5A);
  chip_.SetReg(0x21, 0xA5);
  uint8_t four[4] = {0x11, 0x22, 0x33, 0x44};
  uint8_t two[2] = {0, 0};
  uint8_t pairs[4] = {0x30, 0x01, 0x31, 0x02};
  uint8_t odd[3] = {0x30, 0x01, 0x31};
  struct Case {
    const char* what;
    std::function<int()> call;
    // Writes count the sub-address along with the data, so one sub-address byte and four data
    // bytes give 5. Reads count data bytes only.
    int result;
    std::vector<std::string> steps;  // what the controller put on the bus
  } cases[] = {
      {"write: sub-address and data", [&] { return Transfer(I2C_DWRITE, kChip, {0x10}, four, 4); }, 5,
       {"S 0xA0 A 0x10 A 0x11 A 0x22 A 0x33 A 0x44 A P"}},
      {"read: sub-address, repeated START, data", [&] { return Transfer(I2C_DREAD, kChip, {0x20}, two, 2); }, 2,
       {"S 0xA0 A 0x20 A Sr 0xA1 A 0x5A 0xA5 P"}},
      {"write to nobody", [&] { return Transfer(I2C_DWRITE, kAbsent, {0x10}, four, 1); }, -EFAULT, {"S 0xB0 N P"}},
      {"read from nobody", [&] { return Transfer(I2C_DREAD, kAbsent, {0x10}, two, 1); }, -EFAULT, {"S 0xB0 N P"}},
      {"data only: the sub-address is ignored", [&] { return Transfer(I2C_DWRITE_DATA, kChip, {1, 2, 3}, four, 2); },
       2, {"S 0xA0 A 0x11 A 0x22 A P"}},
      {"register read", [&] { return RegAccess(I2C_REG_READ, kChip, 0x21, two, 1); }, 1,
       {"S 0xA0 A 0x21 A Sr 0xA1 A 0xA5 P"}},
      {"two (register, value) pairs", [&] { return RegAccess(I2C_MULTI_WRITE, kChip, 0, pairs, 4); }, 4,
       {"S 0xA0 A 0x30 A 0x01 A Sr 0xA0 A 0x31 A 0x02 A P"}},
      {"no pairs: a STOP alone", [&] { return RegAccess(I2C_MULTI_WRITE, kChip, 0, pairs, 0); }, 0, {}},
      {"an odd length", [&] { return RegAccess(I2C_MULTI_WRITE, kChip, 0, odd, 3); }, -EINVAL, {}},
      {"without STOP", [&] { return Transfer(I2C_DWRITE_NOSTOP, kChip, {0x20}, nullptr, 0); }, 1, {}},
      {"an empty write without STOP", [&] { return Transfer(I2C_DWRITE_NOSTOP, kChip, {}, nullptr, 0); }, -EINVAL,
       {}},
      {"a slave address of 128", [&] { return Transfer(I2C_DWRITE, 0x80, {0x10}, four, 1); }, -EINVAL, {}},
      {"slave 127", [&] { return Result(DevIoctl(fd_, I2C_SET_SLAVE, 127)); }, 0, {}},
      {"slave 128", [&] { return Result(DevIoctl(fd_, I2C_SET_SLAVE, 128)); }, -EINVAL, {}},
      {"an unknown code", [&] { return Result(DevIoctl(fd_, 0xC00E7B0Au, four)); }, -ENOTTY, {}},
  };
  // The cases share one chip and one bus, so their order matters. The write without STOP leaves
  // its message open, and the cases after it must put nothing on the bus, or the read after the
  // loop would not continue that message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller().ClearStepLog();
    EXPECT_EQ(c.call(), c.result);
    // A message is logged once its STOP ends it. An empty list therefore fits both a refused
    // request and the write without STOP, whose bytes show up only in the log of the read after
    // the loop.
    EXPECT_EQ(controller().StepLog(), c.steps);
  }
  EXPECT_EQ(chip_.Reg(0x13), 0x44);
  // The plain read had left 0x5A here; 0xA5 shows that the later register read stored its byte.
  EXPECT_EQ(two[0], 0xA5);
  EXPECT_EQ(chip_.Reg(0x30), 0x01);
  EXPECT_EQ(chip_.Reg(0x31), 0x02);
  // The message left open by the write without STOP goes on with a repeated START.
  controller().ClearStepLog();
  // With no sub-address of its own, the read takes the register pointer from the open message:
  // 0x20, which holds 0x5A.
  EXPECT_EQ(Transfer(I2C_DREAD, kChip, {}, two, 1), 1);
  EXPECT_EQ(controller().StepLog(), std::vector<std::string>{"S 0xA0 A 0x20 A Sr 0xA1 A 0x5A P"});
}

TEST_F(Busctl, TransferLengthsAtTheEdges) {
  // Up to 128 bytes need no kernel buffer; longer ones one of their own, up to 4096 bytes.
  struct Case {
    // The whole message for a write, sub-address included, and the data alone for a read. Both
    // directions thus meet the same limit.
    uint32_t length;
    // Set to 1 for 127 and 128 bytes to prove that no allocation happens there: the transfer
    // succeeds although one would fail. At 129 the same setting gives -ENOMEM.
    int allocation_fails;
    int result;
  } cases[] = {{127, 1, 127}, {128, 1, 128}, {129, 0, 129}, {129, 1, -ENOMEM}, {4095, 0, 4095},
               {4096, 0, 4096},  {4097, 0, -EINVAL}};
  std::vector<uint8_t> data(5000);
  // The pattern repeats every 256 bytes, as the register numbers do. A long write that wraps round
  // the chip therefore puts the same value into a register on each pass, and the check below holds
  // for every length.
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, allocation fails " << c.allocation_fails);
    kshim::InjectKmallocFailure(0, c.allocation_fails);
    // One sub-address byte plus length - 1 data bytes make up the length under test.
    EXPECT_EQ(Transfer(I2C_DWRITE, kChip, {0x00}, data.data(), c.length - 1), c.result);
    std::vector<uint8_t> back(c.length);
    kshim::InjectKmallocFailure(0, c.allocation_fails);
    EXPECT_EQ(Transfer(I2C_DREAD, kChip, {}, back.data(), c.length), c.result);
    kshim::InjectKmallocFailure(0, 0);
    if (c.result > 0) {
      // The last data byte lands in register length - 2, cut to 8 bits: for 4096 that is 4094,
      // register 0xFE. The read then starts one register further on, at 0xFF.
      EXPECT_EQ(chip_.Reg(uint8_t(c.length - 2)), data[c.length - 2]);
      EXPECT_EQ(back[0], chip_.Reg(uint8_t(c.length - 1)));
    }
  }
}

TEST_F(Busctl, BadUserAddressesAreRefusedWithoutReadingPastTheBuffer) {
  uint8_t buffer[8] = {0x40, 1, 0x41, 2, 0x42, 3, 0x43, 4};
  // A (register, value) list of odd length whose next byte is out of reach: refused before any byte
  // is read, so the fault never happens.
  kshim::InjectBadUserAddress(buffer + 3, 5);
  EXPECT_EQ(RegAccess(I2C_MULTI_WRITE, kChip, 0, buffer, 3), -EINVAL);
  EXPECT_EQ(RegAccess(I2C_MULTI_WRITE, kChip, 0, buffer, 4), -EFAULT);
  EXPECT_EQ(RegAccess(I2C_MULTI_WRITE, kChip, 0, buffer, 2), 2);
  EXPECT_EQ(chip_.Reg(0x40), 1);
  EXPECT_EQ(Transfer(I2C_DWRITE, kChip, {0x10}, buffer + 3, 1), -EFAULT);
  EXPECT_EQ(Transfer(I2C_DREAD, kChip, {0x10}, buffer + 4, 1), -EFAULT);
  // Here the request structure itself lies out of reach, not just the data it points to.
  I2cTransfer* bad = reinterpret_cast<I2cTransfer*>(buffer + 3);
  EXPECT_EQ(Result(DevIoctl(fd_, I2C_DWRITE, bad)), -EFAULT);
  EXPECT_EQ(chip_.Messages().size(), 1u);  // only the good pair list
}

TEST_F(Busctl, ReadAndWriteAtTheSlaveAddress) {
  ASSERT_EQ(DevIoctl(fd_, I2C_SET_SLAVE, kChip), 0);
  const uint8_t one[1] = {0x10};
  // A count taken beforehand tells a refusal inside the driver from a failed transfer, since both
  // return -EFAULT.
  const uint64_t before = bus()->TransfersTo(kChip);
  EXPECT_EQ(Result(DevWrite(fd_, one, 1)), -EFAULT);
  EXPECT_EQ(bus()->TransfersTo(kChip), before);  // the bus was not touched
  const uint8_t two[2] = {0x10, 0x99};
  EXPECT_EQ(Result(DevWrite(fd_, two, 2)), 2);
  EXPECT_EQ(chip_.Reg(0x10), 0x99);
  // A transfer ioctl moves the slave address too.
  uint8_t b = 0;
  EXPECT_EQ(Transfer(I2C_DREAD, kAbsent, {0}, &b, 1), -EFAULT);
  // The same write that worked above now fails, because the failed read left the slave address at
  // the absent chip. It never reaches the real chip, whose register pointer stays at 0x11.
  EXPECT_EQ(Result(DevWrite(fd_, two, 2)), -EFAULT);
  ASSERT_EQ(DevIoctl(fd_, I2C_SET_SLAVE, kChip), 0);
  // read of 0 bytes still runs the address phase.
  controller().ClearStepLog();
  uint8_t in[3] = {};
  EXPECT_EQ(Result(DevRead(fd_, in, 0)), 0);
  EXPECT_EQ(controller().StepLog().size(), 1u);
  EXPECT_EQ(Result(DevRead(fd_, in, 2)), 2);  // from where the register pointer stands
  EXPECT_EQ(in[0], chip_.Reg(0x12));  // the empty read took 0x11
  // The divider: 1250 is the callers' 100 kHz.
  EXPECT_EQ(DevIoctl(fd_, I2C_SET_SPEED, 1250), 0);
  EXPECT_EQ(controller().Divider(), 1250);
}

TEST_F(Busctl, TheSoftwarePathOnTheLines) {
  uint8_t data[2] = {0x42, 0x43};
  struct Case {
    const char* what;
    unsigned long code;
    uint8_t address;
    std::vector<uint8_t> sub;
    uint32_t length;
    int result;
    std::string line;
  } cases[] = {
      {"probe by write", I2C_DWRITE, kChip, {}, 0, 0, "S 0xA0 A P"},
      {"probe by read", I2C_DREAD, kChip, {}, 0, 0, "S 0xA0 A P"},
      {"probe of nobody", I2C_DWRITE, kAbsent, {}, 0, -EFAULT, "S 0xB0 N P"},
      {"write without acknowledgements", I2C_DWRITE_NOACK, kChip, {0x10}, 2, 3,
       "S 0xA0 A 0x10 A 0x42 A 0x43 A Sr P"},
      {"nobody there, and nobody asks", I2C_DWRITE_NOACK, kAbsent, {0x10}, 1, 2, "S 0xB0 N 0x10 N 0x42 N Sr P"},
  };
  // Requests with no bytes at all and writes without acknowledgement go by this path, and they
  // appear in the line log while the step log stays empty. A probe sends the write address 0xA0
  // even when asked for as a read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller().ClearLineLog();
    // Without acknowledgement checks the count is full even when nobody answers: one sub-address
    // byte and one data byte give 2.
    EXPECT_EQ(Transfer(c.code, c.address, c.sub, data, c.length), c.result);
    EXPECT_EQ(controller().LineLog(), std::vector<std::string>{c.line});
    EXPECT_TRUE(controller().StepLog().empty());
  }
  EXPECT_EQ(chip_.Reg(0x11), 0x43);
  EXPECT_EQ(controller().Collisions(), 0u);
}

TEST_F(Busctl, AStuckBusIsRecoveredAfterTheTimeOut) {
  controller().InjectStuck();
  uint8_t data[1] = {0x77};
  // Starts at 1, which neither outcome can produce: success gives 2 and failure a negative error.
  // A 1 therefore means the call is still running.
  std::atomic<int> result{1};
  std::thread t([&] { result = Transfer(I2C_DWRITE, kChip, {0x10}, data, 1); });
  ASSERT_TRUE(clock_->WaitForWaiters(1));  // the first step waits for an interrupt that never comes
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(controller().Stuck());
  // Turns the time-out from ticks, 256 to the second, into nanoseconds and adds a millisecond to
  // land clearly past it. The clock may move only once the driver is waiting, or the step would
  // not see the time pass.
  clock_->AdvanceNs(uint64_t(BUSCTL_STEP_TIMEOUT) * 1000000000ull / 256 + 1000000);
  t.join();
  EXPECT_EQ(result.load(), -EFAULT);
  // The busy bit would not clear: the driver sent a STOP by hand, which freed the bus.
  EXPECT_EQ(controller().LineLog(), std::vector<std::string>{"P"});
  EXPECT_FALSE(controller().Stuck());
  EXPECT_TRUE(controller().Enabled());
  // The same transfer now succeeds on the same open descriptor, so recovery needs no reopening.
  EXPECT_EQ(Transfer(I2C_DWRITE, kChip, {0x10}, data, 1), 2);
  EXPECT_EQ(chip_.Reg(0x10), 0x77);
}

TEST_F(Busctl, TheTwoPathsNeverShareTheLines) {
  controller().HoldSteps(true);
  uint8_t first[2] = {0x01, 0x02};
  std::atomic<int> a{1}, b{1};
  std::thread controller_path([&] { a = Transfer(I2C_DWRITE, kChip, {0x50}, first, 2); });
  ASSERT_TRUE(clock_->WaitForWaiters(1));  // its START step is held
  std::thread software_path([&] { b = Transfer(I2C_DWRITE, kChip, {}, nullptr, 0); });  // a probe
  // Two waiters prove that the probe is blocked behind the held transfer. Without this wait, the
  // empty line log below could merely mean that the thread had not started.
  ASSERT_TRUE(clock_->WaitForWaiters(2));  // the software path waits for the bus
  EXPECT_TRUE(controller().LineLog().empty());
  controller().HoldSteps(false);
  controller_path.join();
  software_path.join();
  EXPECT_EQ(a.load(), 3);
  EXPECT_EQ(b.load(), 0);
  EXPECT_EQ(controller().Collisions(), 0u);
  // Each log holds one whole message, so neither path cut into the other.
  EXPECT_EQ(controller().StepLog(), std::vector<std::string>{"S 0xA0 A 0x50 A 0x01 A 0x02 A P"});
  EXPECT_EQ(controller().LineLog(), std::vector<std::string>{"S 0xA0 A P"});
  EXPECT_EQ(chip_.Reg(0x51), 0x02);
}

TEST_F(Busctl, ASignalEndsTheWaitForTheBus) {
  controller().HoldSteps(true);
  uint8_t data[1] = {0x01};
  std::atomic<int> holder{1};
  std::thread t([&] { holder = Transfer(I2C_DWRITE, kChip, {0x50}, data, 1); });
  ASSERT_TRUE(clock_->WaitForWaiters(1));
  ASSERT_EQ(DevIoctl(fd_, I2C_SET_SLAVE, kChip), 0);
  std::atomic<pid_t> tid{0};
  std::atomic<long> read_result{1}, ioctl_result{1};
  std::thread reader([&] {
    // Stored before the blocking read, so it is set by the time two waiters are seen and the
    // signal can be aimed at this thread.
    tid = kshim::CurrentTid();
    uint8_t in[1];
    read_result = Result(DevRead(fd_, in, 1));
    ioctl_result = Transfer(I2C_DWRITE, kChip, {0x51}, data, 1);
  });
  ASSERT_TRUE(clock_->WaitForWaiters(2));
  kshim::RaiseSignal(tid);
  // The first call must have returned before waiters are counted again. Otherwise the reader's old
  // wait could still make up the two, and the second signal might come before the ioctl waits.
  ASSERT_TRUE(tvtest::WaitFor([&] { return read_result.load() != 1; }));
  EXPECT_EQ(read_result.load(), -EINTR);  // -ERESTARTSYS, as the C library reports it
  ASSERT_TRUE(clock_->WaitForWaiters(2));
  kshim::RaiseSignal(tid);
  reader.join();
  // The same interruption reaches the caller as -EFAULT from a transfer ioctl, but as -EINTR from
  // read.
  EXPECT_EQ(ioctl_result.load(), -EFAULT);
  // Released only after both interrupted calls are done; the holder then finishes with its full
  // count, untouched by the signals sent to the other thread.
  controller().HoldSteps(false);
  t.join();
  EXPECT_EQ(holder.load(), 2);
}

}  // namespace
