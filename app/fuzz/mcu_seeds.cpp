// Seeds of the microcontroller-reply target: requests with the replies the microcontroller gives
// (clock, version, MAC and image addresses, power-on mode), short and long replies and none.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tvtest/fuzz_scratch.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A request (code index into the target's table, zero argument) and its replies.
Bytes Request(uint8_t code, std::initializer_list<Bytes> replies, Bytes argument = {0, 0, 0, 0}) {
  Bytes out = {code};
  out.insert(out.end(), argument.begin(), argument.end());
  for (const Bytes& r : replies) {
    out.push_back(static_cast<uint8_t>(r.size()));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// A reply as the bridge forwards it: type, four data bytes, the frame's length byte.
Bytes Reply(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) { return {0xF3, a, b, c, d, 6}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  // 2009-03-01 12:34:56: date then time.
  ok &= tvtest::PutFile(dir + "/clock", Request(0, {Reply(9, 3, 1), Reply(12, 34, 56)}));
  ok &= tvtest::PutFile(dir + "/clock_bad", tvtest::Cat({Request(1, {Reply(9, 13, 1), Reply(25, 0, 0)}),
                                               Request(0, {Reply(9, 2, 30), Reply(0, 0, 60)})}));
  // Past 2038-01-19 03:14:07 the seconds no longer fit the reading.
  ok &= tvtest::PutFile(dir + "/clock_2038", tvtest::Cat({Request(0, {Reply(38, 1, 19), Reply(3, 14, 8)}),
                                                Request(1, {Reply(255, 12, 31), Reply(23, 59, 59)})}));
  ok &= tvtest::PutFile(dir + "/version", Request(2, {Reply(1, 2, 3)}));
  ok &= tvtest::PutFile(dir + "/mac", Request(3, {Reply(0x00, 0x1A, 0x2B), Reply(0x3C, 0x4D, 0x5E)}));
  ok &= tvtest::PutFile(dir + "/image", Request(4, {Reply(0x00, 0x80, 0x00, 0x00), Reply(0x00, 0xC0, 0x00, 0x00)}));
  ok &= tvtest::PutFile(dir + "/modes", tvtest::Cat({Request(5, {Reply(1)}), Request(6, {Reply(2)})}));
  ok &= tvtest::PutFile(dir + "/short_and_none", tvtest::Cat({Request(2, {{0xF3, 1}}), Request(3, {Reply(1, 2, 3), {}}),
                                                    Request(0, {})}));
  ok &= tvtest::PutFile(dir + "/long", Request(2, {Bytes(40, 0x77)}));
  ok &= tvtest::PutFile(dir + "/setters", tvtest::Cat({Request(7, {}, {0x49, 0xAA, 0x7F, 0xF0}), Request(8, {}, {0, 0, 0, 0}),
                                             Request(9, {}, {1, 2, 3, 4}), Request(10, {}, {20, 1, 0, 0}),
                                             Request(11, {}, {0xF5, 1, 0, 0}), Request(12, {}), Request(13, {})}));
  return ok ? 0 : 1;
}
