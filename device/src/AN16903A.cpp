// The BTSC sound decoder chip: opening its bus, register access through the bus driver's
// transfer record, start-up writes, the detected sound and the output mode.
#include "AN16903A.h"

#include <fcntl.h>

#include <cstdio>
#include <mutex>

#include "busctl.h"
#include "kshim/devcall.h"
#include "platform/clock.h"
#include "vdl_internal.h"

namespace {

// Keeps one bus descriptor, one slave address and a copy of two register values for the whole
// process, and routes each register access through them. AN16903A_Initialize must come first:
// until it has opened the bus, reads and writes return 3. The recursive lock lets a function that
// holds it call the others, so an update of the copy and its bus write stay together.
const char kSource[] = "Src/VDL_audio/AN16903A";
constexpr uint32_t kAddress = 0xB6;

std::recursive_mutex& ChipMutex() {
  static std::recursive_mutex m;
  return m;
}

// Zero or less means closed; register accesses then fail without reaching the driver.
int AN16903A_i2cfd = 0;
uint32_t slave_address = 0;
// Values for registers 0 and 1. Reading register 0 is used for the detected sound, so
// AN16903A_SetBTSCMode builds its write from this copy instead.
uint8_t shadow[2] = {0, 0};

}  // namespace

extern "C" {

int AN16903A_OpenDevice(const AN16903A_Config* config) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  // An open bus wins before config is looked at, so a repeated call succeeds and keeps the first
  // address.
  if (AN16903A_i2cfd > 0) {
    std::printf("AN16903A is already opened ");
    return 0;
  }
  if (!config) return -1;
  if (config->SlaveAddr != kAddress) {
    std::printf("AN16903A I2C slave address must be 0xB6, input:%#02x\n", config->SlaveAddr);
    return -1;
  }
  const char* node;
  if (config->Master == 1) node = "/dev/i2c-0";
  else if (config->Master == 2) node = "/dev/i2c-1";
  else {
    std::printf("I2C Master number should be 1 or 2");
    return -1;
  }
  const int fd = DevOpen(node, O_RDWR);
  if (fd < 0) {
    AN16903A_i2cfd = 0;
    std::printf("Open I2c device failed");
    return -1;
  }
  AN16903A_i2cfd = fd;
  // The driver takes the 7-bit address: 0xB6 >> 1 is 0x5B.
  DevIoctl(fd, I2C_SET_SLAVE, static_cast<int>(config->SlaveAddr >> 1));
  slave_address = config->SlaveAddr;
  std::printf("Open AN16903A  I2C Successfully ,AN16903A_i2cfd =0x%x\n", fd);
  std::printf("I2C dev = %s, SlaveAddr = 0x%x\n", node, config->SlaveAddr);
  return 0;
}

int AN16903A_Initialize(uint32_t master, uint32_t address) {
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "Enter AN16903A Init now \n");
  const AN16903A_Config config = {address, master};
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  if (AN16903A_OpenDevice(&config) != 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "Can't open AN16903A");
    return -1;
  }
  // Sends the copy rather than constants, so a repeated start-up writes the last selected mode
  // again.
  DVAUD_I2cWriteReg_AN16903A(0, shadow[0]);
  DVAUD_I2cWriteReg_AN16903A(1, shadow[1]);
  plat::GetClock().SleepNs(200000);
  return 0;
}

int I2C_Write_AN16903A(uint32_t address, uint8_t reg, uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  I2cTransfer t = {};
  t.address = static_cast<uint8_t>(address >> 1);
  t.subLength = 1;
  t.sub = &reg;
  t.dataLength = 1;
  t.data = &value;
  if (AN16903A_i2cfd <= 0 || DevIoctl(AN16903A_i2cfd, I2C_DWRITE, &t) < 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "I2C write failed, write count mismatch\n");
    return 3;
  }
  return 0;
}

int I2C_Read_AN16903A(uint32_t address, uint8_t reg, uint8_t* value) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  uint8_t byte = 0;
  I2cTransfer t = {};
  t.address = static_cast<uint8_t>(address >> 1);
  t.subLength = 1;
  t.sub = &reg;
  t.dataLength = 1;
  t.data = &byte;
  const bool ok = AN16903A_i2cfd > 0 && DevIoctl(AN16903A_i2cfd, I2C_DREAD, &t) >= 0;
  // The byte starts at 0 and is handed out on failure too, so the caller must look at the result
  // to tell a failed read from a zero.
  if (value) *value = byte;
  if (!ok) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "I2C read failed, read count mismatch\n");
    return 3;
  }
  return 0;
}

int DVAUD_I2cWriteReg_AN16903A(uint8_t reg, uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  return I2C_Write_AN16903A(slave_address, reg, value);
}

int DVAUD_I2cReadReg_AN16903A(uint8_t reg, uint8_t* value) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  return I2C_Read_AN16903A(slave_address, reg, value);
}

// Takes three samples 20 ms apart and locks only for each read. A single 0 decides, then a single
// 2; otherwise 1 needs more samples than 3. Samples 0x40, 0xC0, 0x40 count as 1, 3, 1 and give 1.
int AN16903A_GetBTSCMode(void) {
  int seen[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; i++) {
    uint8_t r = 0;
    DVAUD_I2cReadReg_AN16903A(0, &r);
    seen[(r >> 6) & 3]++;
    if (i < 2) plat::GetClock().SleepNs(20000);
  }
  if (seen[0]) return 0;
  if (seen[2]) return 2;
  if (seen[1] > seen[3]) return 1;
  return 3;
}

int AN16903A_SetBTSCMode(uint32_t mode) {
  uint8_t low;
  switch (mode) {
    case 2: case 4: low = 0x0; break;
    case 5: low = 0x2; break;
    case 6: low = 0x1; break;
    default: low = 0x4; break;
  }
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  // Only the low four bits change: mode 5 turns 0x00 into 0x02.
  shadow[0] = static_cast<uint8_t>((shadow[0] & 0xF0) | low);
  return DVAUD_I2cWriteReg_AN16903A(0, shadow[0]);
}

}  // extern "C"

namespace vdl {

void ResetBtsc() {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  if (AN16903A_i2cfd > 0) DevClose(AN16903A_i2cfd);
  AN16903A_i2cfd = 0;
  slave_address = 0;
  // Clearing the copy makes the next start-up write zeros.
  shadow[0] = shadow[1] = 0;
}

}  // namespace vdl
