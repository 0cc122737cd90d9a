// The CEC line of the simulated board as the microcontroller that drives it sees it: the devices
// on the line and the reports the microcontroller gives back for each frame the TV sends.
//
// Frames are the 28-byte microcontroller frames (0xF0, count, command, payload, 0xAF). Reports are
// 28 bytes too: type, 0xF0, then per type
//   0x70 ping result: the mask of the answering devices (bit LA-1), high byte first;
//   0x75 vendor-id reply: the LA asked, its three vendor-id bytes (zeros when nobody answered);
//   0x7A a CEC message a device sent: its length (header on), header, opcode, operands.
// The model answers commands 112 and 125 (ping), 114 (physical address: the device sends Report
// Physical Address), 117 (vendor id) and, among the raw CEC messages of command 111, Give OSD
// Name (Set OSD Name, or Feature Abort for a device without a name) and Give Device Power Status.
// Everything else is only recorded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using CecReport = std::array<uint8_t, 28>;

struct CecDevice {
  uint8_t la = 0;
  uint16_t pa = 0xFFFF;
  uint8_t deviceType = 4;  // playback
  std::string name;        // empty: the device refuses Give OSD Name
  uint32_t vendorId = 0;   // 24 bits
  uint8_t powerStatus = 0;
};

class CecLine {
 public:
  // Adds or replaces the device of that LA (1 to 14).
  void Attach(const CecDevice& device);
  void Detach(uint8_t la);

  // The reports the microcontroller gives back for one frame; a frame that is not well formed
  // gets none.
  std::vector<CecReport> Carry(const uint8_t* frame);
  // Every well-formed frame carried so far: command code and payload.
  const std::vector<std::vector<uint8_t>>& Commands() const { return commands_; }

  // A received CEC message as the microcontroller reports it.
  static CecReport Message(uint8_t from, uint8_t to, const std::vector<uint8_t>& opcodeAndOperands);

 private:
  const CecDevice* Find(uint8_t la) const;
  uint16_t Online(uint16_t asked) const;

  std::vector<CecDevice> devices_;
  std::vector<std::vector<uint8_t>> commands_;
};

}  // namespace sim
