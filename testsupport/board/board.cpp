// The kernel API first: its SA_INTERRUPT is the one the drivers use.
#include "kshim/kernel.h"

#include "tvtest/board.h"

#include <string.h>
#include <time.h>

#include <mutex>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "sim/i2c.h"
#include "sim/physmem.h"

namespace hyxtest {
namespace {

long I2cIoctl(struct file*, unsigned int cmd, unsigned long arg) {
  I2cTransfer t;
  memcpy(&t, reinterpret_cast<const void*>(arg), sizeof t);
  sim::I2cBus* bus = sim::I2cBusAt(0);
  if (cmd == HYX_I2C_READ_COMMAND)
    return bus->Read(t.address, t.sub, t.subLength, t.data, t.dataLength) ? long(t.dataLength) : -EFAULT;
  if (cmd == HYX_I2C_WRITE_COMMAND)
    return bus->Write(t.address, t.sub, t.subLength, t.data, t.dataLength) ? long(t.subLength + t.dataLength) : -EFAULT;
  return -ENOTTY;
}

// A display at 60 Hz: the vertical-sync command returns after a frame of real time, so a thread
// that waits for frames in a loop does not spin.
long DispIoctl(struct file*, unsigned int cmd, unsigned long) {
  if (cmd != HYX_VSYNC_COMMAND) return -1;
  struct timespec frame = {0, 1000000000L / 60};
  nanosleep(&frame, nullptr);
  return 0;
}

}  // namespace

void InstallFakeDrivers() {
  static std::once_flag once;
  std::call_once(once, [] {
    static file_operations i2c = {};
    i2c.unlocked_ioctl = I2cIoctl;
    static file_operations disp = {};
    disp.unlocked_ioctl = DispIoctl;
    ASSERT_EQ(0, register_chrdev(89, "busctl", &i2c));
    ASSERT_EQ(0, register_chrdev(251, "screenout", &disp));
    // A block of two 64 KB units for transfers across a boundary.
    sim::DeclareRegion("reg1600", 0x16000000, 0x20000, sim::RegionKind::kRegisters);
  });
}

IndexPortModel::IndexPortModel(uint32_t base, uint8_t index_reg, uint8_t data_reg)
    : IndexPortModel(base, {{index_reg, data_reg}}) {}

IndexPortModel::IndexPortModel(uint32_t base, std::vector<std::pair<uint8_t, uint8_t>> ports)
    : extra_(ports.empty() ? 0 : ports.size() - 1), block_(new sim::RegisterBlock("indexport", base, 0x100)) {
  for (size_t i = 0; i < ports.size(); i++) {
    uint8_t* selected = i == 0 ? &index : &extra_[i - 1].index;
    uint8_t* registers = Port(i);
    block_->SetWriteHandler(ports[i].first, 1, [selected](uint32_t, unsigned, uint32_t v) { *selected = uint8_t(v); });
    block_->SetWriteHandler(ports[i].second, 1,
                            [selected, registers](uint32_t, unsigned, uint32_t v) { registers[*selected] = uint8_t(v); });
    block_->SetReadHandler(ports[i].second, 1,
                           [selected, registers](uint32_t, unsigned) { return uint32_t(registers[*selected]); });
  }
  EXPECT_TRUE(block_->Attach());
}

uint8_t* IndexPortModel::Port(size_t port) { return port == 0 ? hidden : extra_[port - 1].hidden; }

void Board::SetUp() {
  InstallFakeDrivers();
  ASSERT_EQ(1, hyxConnInit());
  ASSERT_GE(hyxGetDispDrvID(), 0);
}

void Board::TearDown() { hyxConnTerm(); }

}  // namespace hyxtest
