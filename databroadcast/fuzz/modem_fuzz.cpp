// Fuzz target of the modem basic procedure's input: what the modem and the centre send, in the
// chunks the receive thread reads. Input: a start byte (phase 1 to 3 and the state within it), then
// chunks of a length byte (at most 255) and that many bytes. No buffer length may pass its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dbhost_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (size < 1) return 0;
  // Starts: dialling (1/1), waiting for the echo (2/4) or the service signal (2/5), data phase idle
  // (3/8), after our ACK (3/14) or NAK (3/15), sending (3/9, 3/11, 3/12).
  static const uint32_t kStarts[][2] = {{1, 1}, {2, 4}, {2, 5}, {3, 8}, {3, 14}, {3, 15}, {3, 9}, {3, 11}, {3, 12}};
  const auto& start = kStarts[data[0] % (sizeof kStarts / sizeof kStarts[0])];
  dbhost::BasicProtocolFuzzStart(start[0], start[1], "12345678");
  size_t at = 1;
  while (at < size) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    if (n == 0) continue;
    if (!dbhost::BasicProtocolFeed(data + at, n)) std::abort();
    at += n;
  }
  return 0;
}
