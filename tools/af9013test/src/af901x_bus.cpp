// The AF9013 driver's bus layer: descriptors on /dev/i2c-0, register messages, the tuner gate and
// the firmware download.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "Utility.h"
#include "af901x.h"
#include "busctl.h"
#include "kshim/devcall.h"

// Carries the driver's traffic to three slaves on one bus, each through its own descriptor, which
// I2C_Initial opens and binds and the transfers take from these globals. A demodulator message
// starts with the register address, high byte first, and a command byte; register access, bit
// fields and memory loads share that form. Tuner transfers use the tuner's descriptor while a gate
// bit in the demodulator is set. The firmware download sends a header and blocks as memory loads,
// then starts the processor and polls it. Failures come back as nonzero codes.
int DemoI2cFd = 0;
int TunerI2cFd = 0;
int IfI2cFd = 0;

namespace {

const char kNode[] = "/dev/i2c-0";
// With 10 ms between polls, a register write waits about 2 s at most.
constexpr uint32_t kBusyPolls = 200;
// The firmware's start flag is polled at most this often, 10 ms apart.
constexpr uint32_t kStartPolls = 100;

// Opens a still-closed descriptor with its slave selected. 0, or 512.
uint32_t OpenDevice(int* fd, uint8_t address8, bool report_open, bool set_speed) {
  // A positive value means open, so a repeated call keeps the descriptor and the slave it was
  // bound to, whatever address is passed.
  if (*fd > 0) return AF901X_OK;
  int d = DevOpen(kNode, O_RDWR);
  if (d < 0) {
    if (report_open) printf("open failed");
    return AF901X_BAD_REQUEST;
  }
  if (set_speed && DevIoctl(d, I2C_SET_SPEED, 0x48Eul) < 0) {
    DevClose(d);
    printf("set speed error, speed=0x%x\n", 0x48E);
    return AF901X_BAD_REQUEST;
  }
  // Addresses arrive in 8-bit form and the shift drops the read/write bit: 0xC2 becomes slave
  // 0x61. The binding lasts as long as the descriptor, so later transfers need no address.
  if (DevIoctl(d, I2C_SET_SLAVE, static_cast<unsigned long>(address8 >> 1)) < 0) {
    DevClose(d);
    *fd = 0;
    printf("IOCTL FIALED");
    return AF901X_BAD_REQUEST;
  }
  *fd = d;
  return AF901X_OK;
}

bool Echoed(int fd) { return fd == TunerI2cFd || fd == IfI2cFd; }

}  // namespace

uint32_t I2C_Initial(uint8_t demodAddress, uint8_t tunerAddress, uint8_t ifAddress) {
  uint32_t r = OpenDevice(&TunerI2cFd, tunerAddress, true, true);
  if (r) return r;
  r = OpenDevice(&DemoI2cFd, demodAddress, false, false);
  if (r) return r;
  r = OpenDevice(&IfI2cFd, ifAddress, true, false);
  if (r) return r;
  printf("DemoI2cFd is %d, DemoSlaveAddr is %x, TunerI2cFd is %d, TunerSlaveAddr is %x, IfI2cFd is %d, IfAddr is %x\n",
         DemoI2cFd, demodAddress, TunerI2cFd, tunerAddress, IfI2cFd, ifAddress);
  return AF901X_OK;
}

void I2C_Close(void) {
  // Zero marks a descriptor closed, which makes a second close harmless and lets I2C_Initial open
  // it again.
  for (int* fd : {&TunerI2cFd, &DemoI2cFd, &IfI2cFd}) {
    if (*fd > 0) DevClose(*fd);
    *fd = 0;
  }
}

uint32_t BusRead(uint32_t, int fd, uint8_t* buffer, uint32_t n) {
  const ssize_t r = DevRead(fd, buffer, n);
  if (r < 0) {
    printf("====fd : %d==== I2C read failed, err:%d\n", fd, errno);
    return AF901X_BUS_READ;
  }
  // After a short read the buffer's tail was not filled, so the values are printed for a full read
  // alone.
  if (Echoed(fd) && uint32_t(r) == n) {
    printf("====fd : %d====  read register value:", fd);
    for (uint32_t i = 0; i < n; i++) printf("0x%x ", buffer[i]);
    printf("\n\n");
  }
  return AF901X_OK;  // a short read counts as done
}

uint32_t BusWrite(uint32_t, int fd, const uint8_t* data, uint32_t n) {
  if (DevWrite(fd, data, n) < 0) {
    printf("====fd : %d==== I2C write failed, err:%d\n", fd, errno);
    return AF901X_BUS_WRITE;
  }
  if (Echoed(fd)) {
    printf("====fd : %d=====  write register value:", fd);
    for (uint32_t i = 0; i < n; i++) printf("0x%x ", data[i]);
    printf("\n\n");
  }
  return AF901X_OK;
}

uint32_t I2C_ReadRegs(uint32_t handle, uint8_t, uint8_t, uint16_t reg, uint32_t n, uint8_t* buffer) {
  // The fixed command byte 0x00 asks for one byte. The register address goes out as a write, and
  // the value is fetched by a separate read.
  if (n > 1) return AF901X_BAD_REQUEST;
  const uint8_t message[3] = {uint8_t(reg >> 8), uint8_t(reg), 0x00};
  uint32_t r = BusWrite(handle, DemoI2cFd, message, 3);
  if (r) return r;
  return BusRead(handle, DemoI2cFd, buffer, n);
}

uint32_t I2C_WriteRegs(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint32_t n, const uint8_t* data) {
  // The command byte counts 1 to 16 bytes; more would run into its memory flag.
  if (n < 1 || n > 16) return AF901X_BAD_REQUEST;
  uint8_t message[3 + 16];
  message[0] = uint8_t(reg >> 8);
  message[1] = uint8_t(reg);
  // The count less one sits from bit 2 up: 4 bytes give 0x0F and 16 give 0x3F. At 17 the count
  // would reach 0x40, the bit I2C_LoadOFSM sets for memory.
  message[2] = n == 1 ? 0x01 : uint8_t(((n - 1) << 2) | 0x03);
  for (uint32_t i = 0; i < n; i++) message[3 + i] = data[i];
  uint32_t r = BusWrite(handle, DemoI2cFd, message, 3 + n);
  if (r) return r;
  // The write is finished when bit 2 of 0xC913 clears. A write that returns AF901X_OK has
  // therefore been taken in, and the next message may follow at once.
  for (uint32_t poll = 0; poll < kBusyPolls; poll++) {
    uint8_t busy = 0;
    r = I2C_ReadRegs(handle, address, chip, 0xC913, 1, &busy);
    if (r) return r;
    if (!(busy & 0x04)) return AF901X_OK;
    if (poll + 1 < kBusyPolls) Delay(10);
  }
  return AF901X_BUS_WRITE;
}

uint32_t I2C_WriteRegBits(uint32_t handle, uint8_t address, uint8_t chip, uint16_t reg, uint8_t position,
                          uint8_t length, uint8_t value) {
  if (length < 1 || length > 8 || position + length > 8) return AF901X_BAD_REQUEST;
  uint8_t v = 0;
  uint32_t r = I2C_ReadRegs(handle, address, chip, reg, 1, &v);
  if (r) return r;
  // The range check above keeps this index inside the table and the shifted mask inside one byte.
  const uint8_t mask = uint8_t(RegMask[length - 1] << position);
  // Bits of value beyond the field are masked off, so they can't spill into its neighbours.
  v = uint8_t((v & ~mask) | ((value << position) & mask));
  return I2C_WriteRegs(handle, address, chip, reg, 1, &v);
}

uint32_t I2C_LoadOFSM(uint32_t handle, uint8_t, uint16_t target, uint32_t n, const uint8_t* data, int last) {
  if (n < 1 || n > 16) return AF901X_BAD_REQUEST;
  uint8_t message[3 + 16];
  message[0] = uint8_t(target >> 8);
  message[1] = uint8_t(target);
  // Same count as a register write, plus 0x40 for memory and 0x80 on the final block: 16 bytes
  // give 0x7F, or 0xFF when last. No busy poll follows, unlike I2C_WriteRegs.
  message[2] = uint8_t((n == 1 ? 0x41 : 0x40 | ((n - 1) << 2) | 0x03) | (last ? 0x80 : 0x00));
  for (uint32_t i = 0; i < n; i++) message[3 + i] = data[i];
  return BusWrite(handle, DemoI2cFd, message, 3 + n);
}

uint32_t I2C_Switch2WireBus(uint32_t handle, uint8_t address, uint8_t chip, int open) {
  return I2C_WriteRegBits(handle, address, chip, 0xD607, 2, 1, open ? 1 : 0);
}

uint32_t I2C_WriteTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t, int mode, uint8_t sub,
                            uint32_t n, const uint8_t* data) {
  if (n > 32) return AF901X_BAD_REQUEST;
  uint8_t message[1 + 32];
  uint32_t length = 0;
  // In mode 2 the sub-address leads the data, which is why the buffer has one byte more than the
  // 32 allowed.
  if (mode == 2) message[length++] = sub;
  for (uint32_t i = 0; i < n; i++) message[length++] = data[i];
  uint32_t r = I2C_Switch2WireBus(handle, address, chip, 1);
  if (r) return r;
  r = BusWrite(handle, TunerI2cFd, message, length);
  if (r == AF901X_OK) Delay(100);
  // The gate is closed even when the transfer failed; the transfer's error then takes precedence
  // over the closing one.
  const uint32_t closed = I2C_Switch2WireBus(handle, address, chip, 0);
  return r ? r : closed;
}

uint32_t I2C_ReadTunerRegs(uint32_t handle, uint8_t address, uint8_t chip, uint8_t tuner, int mode, uint8_t sub,
                           uint32_t n, uint8_t* data) {
  uint32_t r;
  if (mode == 2) {
    // Sends the sub-address alone, with no data bytes. That call closes the gate behind it, so it
    // has to be opened again for the read.
    r = I2C_WriteTunerRegs(handle, address, chip, tuner, mode, sub, 0, nullptr);
    if (r) return r;
  }
  r = I2C_Switch2WireBus(handle, address, chip, 1);
  if (r) return r;
  r = BusRead(handle, TunerI2cFd, data, n);
  if (r == AF901X_OK) Delay(100);
  const uint32_t closed = I2C_Switch2WireBus(handle, address, chip, 0);
  return r ? r : closed;
}

uint32_t I2C_DownloadFw(uint32_t handle, uint8_t address, uint32_t length, const uint8_t* image) {
  // The length travels in two header bytes, which sets the upper limit.
  if (length == 0 || length > 0xFFFF) return AF901X_BAD_REQUEST;
  uint16_t checksum = 0;
  // The sum wraps at 16 bits: 0xFFFF plus 0x02 leaves 0x0001.
  for (uint32_t i = 0; i < length; i++) checksum = uint16_t(checksum + image[i]);
  Delay(50);
  const uint8_t header[4] = {uint8_t(checksum >> 8), uint8_t(checksum), uint8_t(length >> 8), uint8_t(length)};
  uint32_t r = I2C_LoadOFSM(handle, address, 0x50FC, 4, header, 0);
  if (r) return r;
  for (uint32_t at = 0; at < length; at += 16) {
    const uint32_t n = length - at < 16 ? length - at : 16;
    // A 40-byte image goes as 16, 16 and 8 bytes to 0x5100, 0x5110 and 0x5120, with the last-block
    // flag on the third.
    r = I2C_LoadOFSM(handle, address, uint16_t(0x5100 + at), n, image + at, at + n == length);
    if (r) return r;
  }
  Delay(100);
  // Set after the whole image is in, since this starts the processor whose flag is polled below.
  r = I2C_WriteRegBits(handle, address, 0, 0xE205, 0, 1, 1);
  if (r) return r;
  Delay(100);
  // The start flag is awaited for a bounded time: a processor that never starts is a failure.
  for (uint32_t poll = 0; poll < kStartPolls; poll++) {
    uint8_t v = 0;
    r = I2C_ReadRegs(handle, address, 0, 0x98BE, 1, &v);
    if (r) return r;
    // Bit 2 ends the wait and bit 3 gives the verdict: 0x0C is success, 0x04 a failed start, and
    // 0x08 alone keeps polling.
    if (v & 0x04) return (v & 0x08) ? AF901X_OK : AF901X_FIRMWARE;
    Delay(10);
  }
  return AF901X_FIRMWARE;
}

void Delay(uint32_t ms) { Corv_Util_Delay(ms); }
void SysDelay(uint32_t ms) { Delay(ms); }
void SysEnterCriticalSection(void) {}
void SysLeaveCriticalSection(void) {}
