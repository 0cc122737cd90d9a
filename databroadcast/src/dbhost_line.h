// What the modem line's modules (the basic procedure, PPP dial-up, voting and the network and system
// status) share with each other and with their tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// ---- the key:value files of /etc/ppp (ppp_config, ppp_arg, pppauthen): the first line not
// beginning with '#' that holds the key anywhere gives the text after it (one ':' right after the
// key skipped).
std::string KeyValue(const std::string& text, const char* key, bool* found);
// The value (at most 511 characters), or `fallback` when no line holds the key.
std::string ConfigValue(const std::string& text, const char* key, const char* fallback);
// A FIFO made afresh, mode 0600.
bool MakeFifo(const std::string& path);
// A telephone number of 1 to `max` digits and dial characters (* # ,).
bool DialDigits(const char* text, size_t max);

}  // namespace dbhost

// TEMPORARY until the network parameters land
#define DTP_PARA_PRIORITY_ETH 0u
#define DTP_PARA_PRIORITY_PPP 1u
#define DTP_PARA_MODE_FIXED 0u
#define DTP_PARA_MODE_DHCP 1u
extern "C" {
int32_t dtpPara_init(void);
int32_t dtpPara_finit(void);
int32_t dtpPara_GetPriority(uint32_t* priority);
int32_t dtpPara_GetNetDevName(char* buffer, uint32_t size);
int32_t dtpPara_GetPriEthType(uint32_t* mode, uint8_t block[16]);
int32_t dtvNet_GetDhcpStartSign(void);
int32_t slimSystemInitializePeer(void);
}
