// What the modem line's modules (the basic procedure, PPP dial-up, voting and the network and system
// status) share with each other and with their tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbhost.h"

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
// Fuzzing: the procedure put in a phase and state with no line (what it writes is refused), then
// fed one read's chunk (at most 255 bytes); false when a buffer length went past its buffer.
void BasicProtocolFuzzStart(uint32_t phase, uint32_t state, const char* host);
bool BasicProtocolFeed(const uint8_t* data, size_t size);

}  // namespace dbhost

namespace dbhost {

// ---- the key:value files of /etc/ppp (ppp_config, ppp_arg, pppauthen): the first line that
// begins with the key and ':' gives the text after them; without one, the first line not beginning
// with '#' that holds the key anywhere gives the text after it (one ':' right after the key skipped).
std::string KeyValue(const std::string& text, const char* key, bool* found);
// The value (at most 511 characters), or `fallback` when no line holds the key.
std::string ConfigValue(const std::string& text, const char* key, const char* fallback);
// `name` in the folder `dir` (one '/' between them).
std::string InDir(const std::string& dir, const char* name);
// A FIFO made afresh, mode 0600.
bool MakeFifo(const std::string& path);
// A telephone number of 1 to `max` digits and dial characters (* # ,).
bool DialDigits(const char* text, size_t max);

}  // namespace dbhost

