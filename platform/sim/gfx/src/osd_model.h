// The OSD plane hardware of the board (see simgfx/gfx.h for its registers).
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/regbus.h"

namespace simgfx {

class OsdModel {
 public:
  OsdModel();
  bool Attach();
  void Detach();

 private:
  void WindowByteWrite(uint32_t off, uint8_t b);
  uint8_t WindowByteRead(uint32_t off);
  void PlaneByteWrite(unsigned plane, uint32_t off, uint8_t b);
  uint8_t PlaneByteRead(unsigned plane, uint32_t off);

  sim::RegisterBlock window_;  // shared window; byte 0x2E selects the plane
  sim::RegisterBlock banks_;   // the four planes' own windows
  sim::RegisterBlock keys_;    // colour-key index and data ports
  std::mutex mutex_;
  uint8_t phase_[4] = {};      // next byte of the palette entry being written, per plane
};

}  // namespace simgfx
