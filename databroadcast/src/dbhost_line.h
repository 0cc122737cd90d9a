// What the modem line's modules (the basic procedure, PPP dial-up, voting and the network and system
// status) share with each other and with their tests.
#pragma once

#include <cstdint>
#include <cstdio>

// Their debug lines go to standard output, headed by the source, the line and the function.
#define LINE_DEBUG(fmt, ...) std::printf("%s %d: in %s," fmt, __FILE__, __LINE__, __func__, ##__VA_ARGS__)

namespace dbhost {

// ---- modem basic procedure
// Chunks the receive thread has handed to the procedure since the module was loaded; waits (real
// time, up to guard_ms) until at least `count` were handed on. For tests, which must know that the
// procedure saw a chunk before they write the next.
uint64_t BasicProtocolInputs();
bool BasicProtocolWaitInputs(uint64_t count, int guard_ms = 10000);
// The procedure's phase and state (tests and traces).
void BasicProtocolPhaseState(uint32_t* phase, uint32_t* state);
// The modem device (plat::Path of /dev/ttyS2).
const char* ModemDevice();

}  // namespace dbhost
