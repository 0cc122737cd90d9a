// Inside the board model: steps of board power-on.
#pragma once

#include <cstdint>

namespace sim {

// Writes the reset state of the registers that software only reads (the chip id) into a freshly
// created physical space.
void PowerOn(uint8_t* base);

}  // namespace sim
