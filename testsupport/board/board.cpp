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
    : block_(new sim::RegisterBlock("indexport", base, 0x100)) {
  block_->SetWriteHandler(index_reg, 1, [this](uint32_t, unsigned, uint32_t v) { index = uint8_t(v); });
  block_->SetWriteHandler(data_reg, 1, [this](uint32_t, unsigned, uint32_t v) { hidden[index] = uint8_t(v); });
  block_->SetReadHandler(data_reg, 1, [this](uint32_t, unsigned) { return uint32_t(hidden[index]); });
  EXPECT_TRUE(block_->Attach());
}

void Board::SetUp() {
  InstallFakeDrivers();
  ASSERT_EQ(1, hyxConnInit());
  ASSERT_GE(hyxGetDispDrvID(), 0);
}

}  // namespace hyxtest
