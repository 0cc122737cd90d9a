// The HDMI port switch's model: register file, the +5V status and the hot-plug outputs.
#include "sim/hdmi_switch.h"

#include <cstring>

namespace sim {

// Takes no lock: Read and Reg call it with mutex_ held, and locking again would deadlock.
uint8_t HdmiSwitchChip::Status() const {
  uint8_t s = power_;
  const int port = (regs_[0x00] >> 4) & 7;
  // The select field has one bit per port, so port 3 is 4. Register 0 at 0x20 gives field 2, whose
  // +5V bit is 0x40; if that is set, 0x10 is reported too.
  const uint8_t bit = port == 1 ? 0x20 : port == 2 ? 0x40 : port == 4 ? 0x80 : 0;
  if (power_ & bit) s |= 0x10;
  return s;
}

bool HdmiSwitchChip::Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sub_count > 0) pointer_ = sub[0];
  // The pointer also steps over the status register, so later bytes of a block still land in their
  // own registers.
  for (size_t i = 0; i < count; i++, pointer_++)
    if (pointer_ != 0x30) regs_[pointer_] = data[i];  // the status is the chip's
  return true;
}

bool HdmiSwitchChip::Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sub_count > 0) pointer_ = sub[0];
  for (size_t i = 0; i < count; i++, pointer_++) data[i] = pointer_ == 0x30 ? Status() : regs_[pointer_];
  return true;
}

void HdmiSwitchChip::SetPower5V(int port, bool present) {
  if (port < 1 || port > 3) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Ports 1, 2 and 3 map to 0x20, 0x40 and 0x80, the bits Status tests.
  const uint8_t bit = static_cast<uint8_t>(0x10 << port);
  power_ = static_cast<uint8_t>(present ? (power_ | bit) : (power_ & ~bit));
}

bool HdmiSwitchChip::HotPlug(int port) const {
  if (port < 1 || port > 3) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Two bits per port, starting at bit 2 for port 1. The output counts as on for the value 1
  // alone: 0x04 turns on port 1.
  return ((regs_[0x07] >> (2 * port)) & 3) == 1;
}

int HdmiSwitchChip::SelectedPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  switch ((regs_[0x00] >> 4) & 7) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 0;
  }
}

uint8_t HdmiSwitchChip::Reg(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reg == 0x30 ? Status() : regs_[reg];
}

void HdmiSwitchChip::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::memset(regs_, 0, sizeof regs_);
  power_ = 0;
  pointer_ = 0;
}

HdmiSwitchChip& BoardHdmiSwitch() {
  static HdmiSwitchChip chip;
  return chip;
}

I2cRegisterDevice& BoardHdmiEdid() {
  static I2cRegisterDevice edid;
  return edid;
}

}  // namespace sim
