// The set's HDMI port switch on I2C bus 0: the switch at 0x94 and its EDID memory at 0x96 (8-bit
// addresses, as its driver writes them), both plain register chips except where the model speaks:
//   0x30  status, read-only: bits 5, 6, 7 the +5V of ports 1, 2, 3 (the cables' supply, set by
//         tests), bit 4 the +5V of the port selected in register 0x00 (bits 6-4: 1, 2 or 4).
//   0x07  hot-plug outputs: bits 3-2 port 1, 5-4 port 2, 7-6 port 3 (01: raised), read by tests.
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/i2c.h"

namespace sim {

class HdmiSwitchChip : public I2cDevice {
 public:
  bool Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) override;
  bool Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) override;

  // The model's side.
  void SetPower5V(int port, bool present);  // port 1-3
  bool HotPlug(int port) const;             // the port's hot-plug output raised
  int SelectedPort() const;                 // 0 none, 1-3
  uint8_t Reg(uint8_t reg) const;
  void Reset();                             // registers and supplies back to power-on

 private:
  uint8_t Status() const;  // under mutex_
  mutable std::mutex mutex_;
  uint8_t regs_[256] = {};
  uint8_t power_ = 0;  // bits 5-7 as in the status register
  uint8_t pointer_ = 0;
};

// The switch and the EDID memory of the board (attached to bus 0 by AttachBoardI2c).
HdmiSwitchChip& BoardHdmiSwitch();
I2cRegisterDevice& BoardHdmiEdid();

}  // namespace sim
