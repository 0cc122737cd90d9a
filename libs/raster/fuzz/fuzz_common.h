// What every picture fuzz target shares: a process set up like the set (a private root, free memory
// read from a file that reports 64 MiB, and a clock whose waits end at once so that animations do not
// sleep), and one full pass of the decoder interface over a picture held in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rasterfuzz {

// Opens `data` as a picture named `name` (the extension chooses the decoder), shows it into a
// scaled display rectangle, redraws it turned from the cache and closes it.
void DecodePicture(const uint8_t* data, size_t size, const char* name);

}  // namespace rasterfuzz
