// Fakes of the application calls that are built (app/include) but live in libraries this test
// program does not link (the start-up's system module and the board-description reader): the
// version texts answer fixed words, and the user-settings restore notes when it ran.
#pragma once

#include <cstddef>
#include <cstdint>

namespace landedfake {

struct Restore {
  int count = 0;
  size_t callsBefore = 0;  // recorded application calls before it (appfake::Calls().size())
  uint64_t monotonicMs = 0;
};

// The restores since the last Reset (the last one's moment).
Restore& LastRestore();
void Reset();

}  // namespace landedfake
