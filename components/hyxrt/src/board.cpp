// I2C transfers, physical memory mapping and the lock-releasing sleep.
#include <stdio.h>
#include <sys/mman.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "internal.h"
#include "kshim/devcall.h"

// ------------------------------------------------------------------ I2C

int hyxI2CRead(uint8_t device, const uint8_t* sub, uint32_t subLength, uint8_t* data, uint32_t dataLength) {
  const ConnOperations* ops = hyxrt::I2cOps();
  // The table entry takes the data length before the sub-address length, the reverse of this
  // function's own order. With no table or no entry the result is 0, the same as a failed
  // transfer.
  return ops && ops->I2CRead ? ops->I2CRead(device, dataLength, subLength, sub, data) : 0;
}

int hyxI2CWrite(uint8_t device, const uint8_t* sub, uint32_t subLength, const uint8_t* data, uint32_t dataLength) {
  const ConnOperations* ops = hyxrt::I2cOps();
  return ops && ops->I2CWrite ? ops->I2CWrite(device, dataLength, subLength, sub, data) : 0;
}

uint8_t hyxI2CReadByte(uint8_t device, uint8_t reg) {
  uint8_t value = 0;
  // A failed read also gives 0, so the caller cannot tell it from a register that holds 0.
  return hyxI2CRead(device, &reg, 1, &value, 1) ? value : 0;
}

int hyxI2CWriteByte(uint8_t device, uint8_t reg, uint8_t value) { return hyxI2CWrite(device, &reg, 1, &value, 1); }

uint8_t kdI2CReadByte(uint8_t device, uint8_t reg) { return hyxI2CReadByte(device, reg); }
int kdI2CWriteByte(uint8_t device, uint8_t reg, uint8_t value) { return hyxI2CWriteByte(device, reg, value); }

int kdI2CReadDevice(KdI2CDevice* record) {
  if (!record) return 0;
  return hyxI2CRead(record->device, record->sub, record->subLength, record->data, record->dataLength);
}

int kdI2CWriteDevice(KdI2CDevice* record) {
  if (!record) return 0;
  return hyxI2CWrite(record->device, record->sub, record->subLength, record->data, record->dataLength);
}

// Probes with a write that has no sub-address and no data. The platform table then expects 0 + 0 =
// 0 back from the driver, while the offline table answers 1 for every address.
int kdI2CFindDevice(uint8_t device) { return hyxI2CWrite(device, nullptr, 0, nullptr, 0); }

namespace {
uint8_t g_slave_address = 0;
}

uint8_t kdGetSlaveAddress(void) {
  char buffer[64] = "";
  hyxConnGetAttr("hyxConn.SlaveAddress", buffer);
  buffer[sizeof buffer - 1] = '\0';
  unsigned v = 0;
  // Text without a 0x-prefixed hex number gives 0, and the result replaces the cached address
  // either way. A larger number keeps its low byte: "0x16A" becomes 0x6A.
  g_slave_address = sscanf(buffer, "0x%x", &v) == 1 ? uint8_t(v) : 0;
  return g_slave_address;
}

int kdSetSlaveAddress(uint8_t address) {
  // An unchanged address never reaches the connection table, and the result is then the address
  // itself instead of the table's answer.
  if (address == g_slave_address) return g_slave_address;
  g_slave_address = address;
  char text[16];
  snprintf(text, sizeof text, "0x%x", address);
  return hyxConnSetAttr("hyxConn.SlaveAddress", text);
}

// ------------------------------------------------------------------ memory

namespace {

// The mapping that covers [physical, physical + length): the 64 KB block of the address, rounded
// up to 64 KB. False when it would leave the 32-bit physical space.
bool MapSpan(uint32_t physical, uint32_t length, uint32_t* block, size_t* span) {
  *block = physical & 0xFFFF0000u;
  // The sum is made in 64 bits so that it cannot wrap. For 0x1401FFF0 and length 0x20 the offset
  // is 0xFFF0, the end is 0x10010, and the span becomes 0x20000, two blocks.
  uint64_t bytes = (uint64_t(physical - *block) + length + 0xFFFF) & ~uint64_t(0xFFFF);
  if (bytes == 0 || *block + bytes > 0x100000000ull) return false;
  *span = size_t(bytes);
  return true;
}

}  // namespace

void* hyxMemMap(uint32_t physical, uint32_t length) {
  const int fd = hyxGetMemHandle();
  uint32_t block;
  size_t span;
  if (fd < 0 || !MapSpan(physical, length, &block, &span)) return nullptr;
  void* m = DevMmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(block));
  if (m == MAP_FAILED) return nullptr;
  return static_cast<uint8_t*>(m) + (physical - block);
}

int hyxMemUnMap(uint32_t physical, uint32_t length, void* pointer) {
  uint32_t block;
  size_t span;
  if (hyxGetMemHandle() < 0 || !pointer || !MapSpan(physical, length, &block, &span)) return 0;
  // Stepping back by the offset gives the start of the mapping. The physical address and length
  // must be those given to hyxMemMap, because the span is computed again from them.
  return DevMunmap(static_cast<uint8_t*>(pointer) - (physical - block), span);
}

// ------------------------------------------------------------------ the lock-releasing sleep

void hyxSleepRelease(uint32_t ms) {
  // Another thread may change the page and register 0xFF while the lock is free, so both are saved
  // before the release and put back after the new request. The caller must hold the lock. As it is
  // recursive, a caller that holds it twice keeps it during the sleep.
  const uint8_t page = kdGetVyroLogicalPage();
  const uint8_t code = kdReadReg(0xFF);
  hyx_vexo_sem_release();
  hyxSleep(ms);
  hyx_vexo_sem_request();
  if (kdGetVyroLogicalPage() != page) kdSetVyroLogicalPage(page);
  kdWriteReg(0xFF, code);
}
