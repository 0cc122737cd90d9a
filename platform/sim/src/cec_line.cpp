// The CEC line of the simulated board.
#include "sim/cec_line.h"

#include <algorithm>

namespace sim {

namespace {

// Bytes past the first two stay zero because r is value-initialised, so callers fill in just the
// fields their report carries.
CecReport Report(uint8_t type) {
  CecReport r{};
  r[0] = type;
  r[1] = 0xF0;
  return r;
}

}  // namespace

// Detaching first keeps at most one device per logical address: attaching to a used address
// replaces the old device.
void CecLine::Attach(const CecDevice& device) {
  Detach(device.la);
  devices_.push_back(device);
}

void CecLine::Detach(uint8_t la) {
  devices_.erase(std::remove_if(devices_.begin(), devices_.end(), [la](const CecDevice& d) { return d.la == la; }),
                 devices_.end());
}

// The pointer refers to an element of devices_, so it must not be kept across Attach or Detach.
const CecDevice* CecLine::Find(uint8_t la) const {
  for (const CecDevice& d : devices_)
    if (d.la == la) return &d;
  return nullptr;
}

uint16_t CecLine::Online(uint16_t asked) const {
  uint16_t mask = 0;
  // Address 1 maps to bit 0 and address 15 to bit 14, so a device at 4 sets 0x0008. Address 0 is
  // left out, as it would need a negative shift.
  for (const CecDevice& d : devices_)
    if (d.la >= 1 && d.la <= 15) mask |= uint16_t(1u << (d.la - 1));
  return mask & asked;
}

CecReport CecLine::Message(uint8_t from, uint8_t to, const std::vector<uint8_t>& opcodeAndOperands) {
  CecReport r = Report(0x7A);
  const size_t n = std::min<size_t>(opcodeAndOperands.size(), 15);
  // The length counts the address byte as well as the opcode and operands, so it is at most 16.
  // Anything past 15 bytes is cut off.
  r[2] = uint8_t(n + 1);
  r[3] = uint8_t((from & 0x0F) << 4 | (to & 0x0F));
  std::copy(opcodeAndOperands.begin(), opcodeAndOperands.begin() + long(n), r.begin() + 4);
  return r;
}

std::vector<CecReport> CecLine::Carry(const uint8_t* frame) {
  std::vector<CecReport> out;
  // The length in frame[1] covers the command and its payload, which puts the 0xAF trailer at
  // index 2 + length. With length 3, the payload is frame[3] and frame[4], and the trailer is
  // frame[5]. The caller's buffer must reach that far.
  if (frame[0] != 0xF0 || frame[1] == 0 || frame[1] > 25 || frame[2 + frame[1]] != 0xAF) return out;
  const uint8_t command = frame[2];
  const std::vector<uint8_t> payload(frame + 3, frame + 2 + frame[1]);
  std::vector<uint8_t> recorded{command};
  recorded.insert(recorded.end(), payload.begin(), payload.end());
  // Recorded before the dispatch, so commands that get no answer are kept too.
  commands_.push_back(recorded);

  switch (command) {
    case 112:  // ping devices
    case 125:  // check which devices are online
      if (payload.size() >= 2) {
        const uint16_t mask = Online(uint16_t(payload[0] << 8 | payload[1]));
        CecReport r = Report(0x70);
        r[3] = uint8_t(mask >> 8);
        r[4] = uint8_t(mask);
        out.push_back(r);
      }
      break;
    case 114:  // the device reports its physical address
      if (!payload.empty())
        if (const CecDevice* d = Find(payload[0]))
          out.push_back(Message(d->la, 15, {0x84, uint8_t(d->pa >> 8), uint8_t(d->pa), d->deviceType}));
      break;
    case 117: {  // vendor id
      if (payload.empty()) break;
      CecReport r = Report(0x75);
      r[3] = payload[0];
      // An address with no device still gets a report, with its vendor bytes left zero.
      if (const CecDevice* d = Find(payload[0])) {
        r[4] = uint8_t(d->vendorId >> 16);
        r[5] = uint8_t(d->vendorId >> 8);
        r[6] = uint8_t(d->vendorId);
      }
      out.push_back(r);
      break;
    }
    case 111: {  // a raw CEC message from the TV
      if (payload.size() < 2) break;
      const CecDevice* d = Find(payload[0] & 0x0F);
      if (!d) break;
      if (payload[1] == 0x46) {  // Give OSD Name
        if (d->name.empty()) {
          // A nameless device answers Feature Abort (0x00) for opcode 0x46, with reason 0.
          out.push_back(Message(d->la, 0, {0x00, 0x46, 0x00}));
        } else {
          std::vector<uint8_t> m{0x47};
          // Message keeps 15 bytes including the 0x47, so just the first 14 characters of a name
          // are sent.
          m.insert(m.end(), d->name.begin(), d->name.end());
          out.push_back(Message(d->la, 0, m));
        }
      } else if (payload[1] == 0x8F) {  // Give Device Power Status
        out.push_back(Message(d->la, 0, {0x90, d->powerStatus}));
      }
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace sim
