// Drv2User: the tool's access to /dev/i2c-0; every transfer carries its own device address.
#include <fcntl.h>

#include <cstring>

#include "busctl.h"
#include "kshim/devcall.h"
#include "trace.h"

// Carries register and raw tuner transfers over one shared descriptor, which iicInit must open
// first. Register calls take their sub-address length from a setting that persists between calls,
// so callers set it before use; raw tuner calls derive theirs from the byte count and ignore it.
#define SRC "Drv2User"

namespace {

int g_fd = -1;
// Must stay 0 or 1, since the register calls pass the address of a single byte; with 0 the
// register number is not sent.
int g_sub_address_length = 1;

// One transfer: `sub` (sub_length bytes) then `n` data bytes, to or from an 8-bit device address.
int Transfer(unsigned long code, uint8_t address, const uint8_t* sub, int sub_length, uint8_t* data, int n) {
  I2cTransfer t;
  // Drops the read/write bit: 0xC0 becomes 0x60.
  t.address = uint8_t(address >> 1);
  t.subLength = uint8_t(sub_length);
  t.sub = sub;
  t.dataLength = uint32_t(n);
  t.data = data;
  return DevIoctl(g_fd, code, &t);
}

}  // namespace

int iicInit(void) {
  TT_TRACE(SRC, 3, "In iicInit ...\n\n");
  // A repeated call keeps the open descriptor and only sets the speed again.
  if (g_fd < 0) g_fd = DevOpen("/dev/i2c-0", O_RDWR);
  if (g_fd < 0) {
    TT_TRACE(SRC, TT_ALWAYS, "IIC device open error\n");
    return -1;
  }
  TT_TRACE(SRC, TT_ALWAYS, " Set I2C speed to 100K\n");
  const unsigned long speed = 1250;
  int r = DevIoctl(g_fd, I2C_SET_SPEED, speed);
  if (r != 0) {
    TT_TRACE(SRC, TT_ALWAYS, "set speed error, rtCode=%d, speed=%x\n", r, unsigned(speed));
    return 3;
  }
  return 0;
}

void iicExit(void) {
  if (g_fd >= 0) DevClose(g_fd);
  // Lets a later iicInit open the device again.
  g_fd = -1;
}

void iicSetSubAddressLen(int length) { g_sub_address_length = length; }

int iicRegWrite(uint8_t address, uint8_t reg, int n, const uint8_t* data) {
  TT_TRACE(SRC, TT_DETAIL, "SUB ADDRESS LEN = %d\n", g_sub_address_length);
  if (Transfer(I2C_DWRITE, address, &reg, g_sub_address_length, const_cast<uint8_t*>(data), n) < 0) {
    TT_TRACE(SRC, TT_ALWAYS, "iicRegWrite I2C_DWRITE FIALED, Buffer[0] = 0x%x\n", n > 0 ? data[0] : 0);
    return 1;
  }
  return 0;
}

int iicRegRead(uint8_t address, uint8_t reg, int n, uint8_t* buffer) {
  TT_TRACE(SRC, TT_DETAIL, "SUB ADDRESS LEN = %d\n", g_sub_address_length);
  if (Transfer(I2C_DREAD, address, &reg, g_sub_address_length, buffer, n) < 0) {
    TT_TRACE(SRC, TT_ALWAYS, "iicRegRead I2C_DREAD FIALED\n");
    return 1;
  }
  return 0;
}

uint8_t I2cReadOneRegister(uint8_t address, uint8_t reg) {
  uint8_t value = 0;
  // A failed read and a register holding 0 look the same to the caller.
  if (iicRegRead(address, reg, 1, &value) != 0) return 0;
  return value;
}

int I2cWriteOneRegister(uint8_t address, uint8_t reg, uint8_t value) { return iicRegWrite(address, reg, 1, &value); }

int TunerWrite(const uint8_t* bytes, int n) {
  if (MessageEnabled(TUNER_TRACE_MODULE, 2))
    for (int i = 0; i < n; i++) TT_TRACE(SRC, 2, "TunerWrite: DATA[%d] = 0x%x\n", i, bytes[i]);
  TT_TRACE(SRC, TT_DETAIL, "Correct settings.\n");
  TT_TRACE(SRC, TT_DETAIL, "SUB ADDRESS LEN = %d\n", n - 1);
  // Everything after the address travels as sub-address with no data part; n < 1 is tested first
  // so that bytes[0] is not read from an empty array.
  if (n < 1 || Transfer(I2C_DWRITE, bytes[0], bytes + 1, n - 1, nullptr, 0) < 0) {
    TT_TRACE(SRC, TT_ALWAYS, "Error--->> Tuner Write FAILED,please check Slave Address\n");
    return -1;
  }
  TT_TRACE(SRC, TT_DETAIL, "Tuner data Write done\n");
  return 0;
}

int TunerRead(const uint8_t* bytes, int n, uint8_t* out) {
  if (n < 1 || Transfer(I2C_DREAD, bytes[0], bytes + 1, n - 1, out, 1) < 0) return -1;
  return 0;
}
