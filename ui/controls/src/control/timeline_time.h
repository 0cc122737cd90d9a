// The time a control puts its timeline at: base + step x index, the one formula every control
// uses for a time that follows an index, a position or a value.
#pragma once

namespace peloxx {

// base + step x index in 32-bit arithmetic that wraps around, as the animation's times are kept:
// the parameter words of a form are outside input, so no base, step or index may overflow. A
// negative index (an int passed here) wraps the same way as its two's-complement value.
inline int TimeAtIndex(int base, int step, unsigned int index) {
  return static_cast<int>(static_cast<unsigned int>(base) + static_cast<unsigned int>(step) * index);
}

}  // namespace peloxx
