// Board services of the run time: I2C transfers, physical memory mapping, the lock-releasing
// sleep, the display and demultiplexer driver handles, the millisecond tick, sleeps and small
// process helpers. Sleeps and the tick follow the platform clock (manual time in tests).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The I2C bus driver's transfer record ("/dev/i2c-0", read command 0xC00E7B03, write command
// 0xC00E7B04), packed, in the set's field order; on the PC the pointer fields have the host's
// pointer size and the numbers the host's byte order.
struct __attribute__((packed)) I2cTransfer {
  uint8_t address;       // 7-bit device address
  uint8_t subLength;
  const uint8_t* sub;
  uint32_t dataLength;
  uint8_t* data;
};
#define HYX_I2C_READ_COMMAND 0xC00E7B03u
#define HYX_I2C_WRITE_COMMAND 0xC00E7B04u
#define HYX_VSYNC_COMMAND 0x40045F09u

// Device record of the kd I2C functions, packed: 8-bit device address, sub-address pointer and
// length, data pointer and length.
struct __attribute__((packed)) KdI2CDevice {
  uint8_t device;
  uint8_t* sub;
  uint8_t subLength;
  uint8_t* data;
  uint16_t dataLength;
};

extern "C" {

// ------------------------------------------------------------------ I2C (8-bit device addresses)

uint8_t hyxI2CReadByte(uint8_t device, uint8_t reg);  // 0 when the transfer failed
int hyxI2CWriteByte(uint8_t device, uint8_t reg, uint8_t value);
int hyxI2CRead(uint8_t device, const uint8_t* sub, uint32_t subLength, uint8_t* data, uint32_t dataLength);
int hyxI2CWrite(uint8_t device, const uint8_t* sub, uint32_t subLength, const uint8_t* data, uint32_t dataLength);
uint8_t kdI2CReadByte(uint8_t device, uint8_t reg);
int kdI2CWriteByte(uint8_t device, uint8_t reg, uint8_t value);
int kdI2CReadDevice(KdI2CDevice* record);
int kdI2CWriteDevice(KdI2CDevice* record);
int kdI2CFindDevice(uint8_t device);  // 1 when the device answered a probe
uint8_t kdGetSlaveAddress(void);
int kdSetSlaveAddress(uint8_t address);

// ------------------------------------------------------------------ memory

// A pointer to the byte at `physical`, mapped through the register device in 64 KB units; null
// when the register device is not open or the mapping fails.
void* hyxMemMap(uint32_t physical, uint32_t length);
int hyxMemUnMap(uint32_t physical, uint32_t length, void* pointer);

// ------------------------------------------------------------------ the lock-releasing sleep

// For a caller that holds the display lock: gives up one level of it for `ms` milliseconds and
// puts the logical page and the page-select register back afterwards.
void hyxSleepRelease(uint32_t ms);

// ------------------------------------------------------------------ driver handles

int hyxWaitForVSync(void);  // 1 after the next vertical sync; without display driver: 20 ms sleep, 0
int kdWaitForVSync(void);
int hyxTVInit(int memoryHandle);
void hyxTVFinal(void);
int hyxDemuxInit(void);
void hyxDemuxTerm(void);
int hyxGetDispDrvID(void);
int hyxGetDemuxHandle(void);
int hyxGetMemHandle(void);

// ------------------------------------------------------------------ time

uint32_t hyxGetTickCount(void);
int hyxCompareTickCount(uint32_t start, uint32_t ms);  // 1 when `ms` (16 bits) have passed
int hyxSleep(uint32_t ms);
void kdSleep(uint32_t ms);  // ms modulo 65536
uint32_t kdGetTickCount(void);
int kdCompareTickCount(uint32_t start, uint32_t ms);
void hyxDelay50ns(void);

// ------------------------------------------------------------------ process and files

int hyxSetProcessName(const char* name);
int hyxGetCurThreadID(void);
int hyxCheckFileExists(const char* path);
const char* hyxGetEnvironment(const char* name);
int hyxGetWorkingDirectory(char* buffer);  // buffer of at least 512 bytes
const char* hyxGetDirSeparator(void);
int hyxGetVersion(int32_t* major, int32_t* minor);
void dbg_printf(const char* format, ...);

}  // extern "C"
