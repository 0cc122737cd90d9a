// The HDMI port switch on I2C bus 0 and its EDID memory: the start-up sequence that loads the
// set's EDID, port selection with hot plug, the equaliser toggle and the +5V status.
#include <fcntl.h>

#include <mutex>

#include "VDLHdmiSwitch.h"
#include "busctl.h"
#include "kshim/devcall.h"
#include "platform/clock.h"
#include "vdl_internal.h"

namespace {

const char kSource[] = "HdmiP321";
constexpr uint8_t kSwitch = 0x94, kEdidMemory = 0x96;
constexpr uint64_t kSettleNs = 200000000ull;  // 200 ms for the receiver to see the port change

// One lock over the bus descriptor, the current port, the equaliser flag and every register
// sequence (recursive: a sequence is made of single transfers that take it too).
std::recursive_mutex& ChipMutex() {
  static std::recursive_mutex m;
  return m;
}
int fd = -1;
uint8_t current_port = 0;
uint8_t eq_toggled = 0;

struct Port {
  uint8_t enable_mask, power_bit, select, hot_plug, keep;
};
const Port kPorts[4] = {
    {0xFF, 0x00, 0x00, 0x00, 0xFF},  // none
    {0xDF, 0x20, 0x10, 0x04, 0xF3},
    {0xBF, 0x40, 0x20, 0x10, 0xCF},
    {0x7F, 0x80, 0x40, 0x40, 0x3F},
};

uint8_t Read(uint8_t reg) {
  uint8_t v = 0;
  HDMISwitch_I2CRead(kSwitch, reg, 1, &v);
  return v;
}
uint32_t Write(uint8_t reg, uint8_t value) { return HDMISwitch_I2CWrite(kSwitch, reg, 1, &value); }

// The selection sequence of a port (under the chip's lock).
void Select(uint8_t port) {
  const Port& p = kPorts[port < 4 ? port : 0];
  Write(0x07, 0x00);
  Write(0x03, static_cast<uint8_t>(Read(0x03) | 0xE0));
  plat::GetClock().SleepNs(kSettleNs);
  Write(0x00, static_cast<uint8_t>(p.select | (Read(0x00) & 0x8F)));
  if (port >= 1 && port <= 3) Write(0x03, static_cast<uint8_t>(Read(0x03) & p.enable_mask));
  const uint8_t status = Read(0x30);
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "read powstatus of hdmi port -----0x%x------- \n", status);
  if (p.power_bit && (status & p.power_bit)) {
    plat::GetClock().SleepNs(kSettleNs);
    Write(0x07, static_cast<uint8_t>(p.hot_plug | (Read(0x07) & p.keep)));
  }
}

}  // namespace

extern "C" {

// The set's EDID: version 1.3 with one CEA-861 extension. Identity (this developer's): maker "TVS",
// product 0x0321, serial 1, week 1 of 2008.
const uint8_t kVdlEdid[] = {
    // base block
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x52, 0xD3, 0x21, 0x03, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x12, 0x01, 0x03, 0x80, 0x6E, 0x38, 0x78, 0x0A, 0xCF, 0x74, 0xA3, 0x57, 0x4C, 0xB0, 0x23,
    0x09, 0x48, 0x4C, 0x29, 0xCB, 0x00, 0x81, 0xC0, 0x61, 0x40, 0x81, 0x80, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    // 1360x768p, 84.75 MHz
    0x1B, 0x21, 0x50, 0xA0, 0x51, 0x00, 0x1E, 0x30, 0x48, 0x88, 0x35, 0x00, 0x44, 0x4A, 0x21, 0x00,
    0x00, 0x1C,
    // 1920x1080i, 74.25 MHz
    0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58, 0x2C, 0x25, 0x00, 0xC4, 0x8E, 0x21, 0x00,
    0x00, 0x9E,
    // monitor name
    0x00, 0x00, 0x00, 0xFC, 0x00, 'H', 'D', 'M', 'I', 0x20, 0x20, 0x20, 0x0A, 0x20, 0x20, 0x20, 0x20,
    0x20,
    // range limits
    0x00, 0x00, 0x00, 0xFD, 0x00, 0x31, 0x50, 0x0E, 0x5B, 0x10, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20,
    0x01, 0x6B,  // one extension, checksum
    // CEA extension
    0x02, 0x03, 0x1D, 0x72,
    0x48, 0x12, 0x02, 0x84, 0x05, 0x10, 0x13, 0x14, 0x1F,  // video: 18, 2, 4 (native), 5, 16, 19, 20, 31
    0x23, 0x09, 0x07, 0x07,                                // audio: LPCM 2 ch, 32/44.1/48 kHz, 16/20/24 bits
    0x83, 0x01, 0x00, 0x00,                                // speakers: front left and right
    0x67, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x38, 0x2D,        // HDMI: 1.0.0.0, deep colour, 225 MHz
    // 720x480p 59.94 Hz
    0x8C, 0x0A, 0xD0, 0x8A, 0x20, 0xE0, 0x2D, 0x10, 0x10, 0x3E, 0x96, 0x00, 0x13, 0x8E, 0x21, 0x00,
    0x00, 0x18,
    // 720x576p 50 Hz
    0x8C, 0x0A, 0xD0, 0x90, 0x20, 0x40, 0x31, 0x20, 0x0C, 0x40, 0x55, 0x00, 0x13, 0x8E, 0x21, 0x00,
    0x00, 0x18,
    // 1280x720p 50 Hz
    0x01, 0x1D, 0x00, 0xBC, 0x52, 0xD0, 0x1E, 0x20, 0xB8, 0x28, 0x55, 0x40, 0xC4, 0x8E, 0x21, 0x00,
    0x00, 0x1E,
    // 1280x720p 60 Hz
    0x01, 0x1D, 0x00, 0x72, 0x51, 0xD0, 0x1E, 0x20, 0x6E, 0x28, 0x55, 0x00, 0xC4, 0x8E, 0x21, 0x00,
    0x00, 0x1E,
    // 1920x1080p 59.94 Hz
    0xF3, 0x39, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0xC4, 0x8E, 0x21, 0x00,
    0x00, 0x1E,
    // padding, checksum
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C,
};
static_assert(sizeof kVdlEdid == 256, "two blocks of 128 bytes");

uint32_t HDMISwitch_I2CRead(uint8_t address, uint8_t reg, uint32_t length, uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  I2cTransfer t = {};
  t.address = static_cast<uint8_t>(address >> 1);
  t.subLength = 1;
  t.sub = &reg;
  t.dataLength = static_cast<uint16_t>(length);
  t.data = data;
  if (fd < 0 || !data || DevIoctl(fd, I2C_DREAD, &t) < 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "Hdmi p321 IicRegRead I2C_DREAD FIALED\n");
    return 1;
  }
  return 0;
}

uint32_t HDMISwitch_I2CWrite(uint8_t address, uint8_t reg, uint32_t length, const uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  I2cTransfer t = {};
  t.address = static_cast<uint8_t>(address >> 1);
  t.subLength = 1;
  t.sub = &reg;
  t.dataLength = static_cast<uint16_t>(length);
  t.data = const_cast<uint8_t*>(data);
  if (fd < 0 || !data || DevIoctl(fd, I2C_DWRITE, &t) < 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "I2C write failed, write count mismatch\n");
    return 255;
  }
  return 0;
}

uint32_t HDMISwtich_I2CInit(void) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "HDMISwtich_Init: In IicInit ...\n\n");
  if (fd >= 0) DevClose(fd);
  fd = DevOpen("/dev/i2c-0", O_RDWR);
  if (fd < 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "IIC device open error\n");
    return 255;
  }
  if (DevIoctl(fd, I2C_SET_SLAVE, 15) < 0) {
    VDL_LOG(VDL_TRACE_COMMON, -1, kSource, "Open I2C IOCTL failed\n");
    DevClose(fd);
    fd = -1;
    return 3;
  }
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "IIC device init end\n");
  return 0;
}

VDL_RESULT HDMISwtich_Init(void) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  HDMISwtich_I2CInit();
  Write(0x03, static_cast<uint8_t>(0xE0 | (Read(0x03) & 0x1F)));
  Write(0x00, 0x0A);
  Write(0x10, 0x00);
  for (uint32_t i = 0; i < 256; i++) HDMISwitch_I2CWrite(kEdidMemory, static_cast<uint8_t>(i), 1, &kVdlEdid[i]);
  Write(0x00, static_cast<uint8_t>(Read(0x00) | 0x08));
  Write(0x01, 0xA0);
  Write(0x05, 0xAA);
  Write(0x03, static_cast<uint8_t>(Read(0x03) & 0x1F));
  Write(0x10, 0x04);
  Write(0x60, 0x80);
  Write(0x06, 0x80);
  return Write(0x07, 0x00);
}

VDL_RESULT HDMISwtich_SetPort(uint8_t port) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  current_port = port;
  Select(port);
  return VDL_OK;
}

void HDMISwtich_SetHotPlug(uint8_t) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  Select(current_port);
}

void HDMISwtich_ToggleEQ(void) {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  const uint8_t eq1 = eq_toggled ? 0xA0 : 0x80, eq2 = eq_toggled ? 0xAA : 0x88;
  Write(0x01, eq1);
  Write(0x05, eq2);
  eq_toggled = eq_toggled ? 0 : 1;
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "[EQ1 toggle to 0x%x] \n", eq1);
  VDL_LOG(VDL_TRACE_COMMON, 1, kSource, "[EQ2 toggle to 0x%x] \n", eq2);
}

uint32_t HDMISwtich_GetPWR5VStatus(uint8_t* status) {
  uint8_t v = 0;
  const uint32_t result = HDMISwitch_I2CRead(kSwitch, 0x30, 1, &v);
  if (status) *status = static_cast<uint8_t>(v & 0x10);
  return result;
}

}  // extern "C"

namespace vdl {

uint8_t HdmiSwitchPort() {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  return current_port;
}

void ResetHdmiSwitch() {
  std::lock_guard<std::recursive_mutex> lock(ChipMutex());
  if (fd >= 0) DevClose(fd);
  fd = -1;
  current_port = 0;
  eq_toggled = 0;
}

}  // namespace vdl
