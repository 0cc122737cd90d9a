// Seeds of the MAC allocation list: a list started from a range, one grown by allocations, one at
// its inclusive limit, one whose counter carries into byte 3, one at the top of the counter, and the
// damaged forms (a partial record, a trailing byte, a record without an address).
#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Record(uint32_t counter, uint32_t limit) {
  Bytes r = {0x00, 0x1c, 0x7e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; i++) {
    r[3 + i] = static_cast<uint8_t>(counter >> (16 - 8 * i));
    r[13 + i] = static_cast<uint8_t>(limit >> (16 - 8 * i));
  }
  return r;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = tvtest::PutFile(dir + "/started", Record(0x000001, 0x0000fe));
  ok &= tvtest::PutFile(dir + "/grown", Cat({Record(1, 0xfe), Record(2, 0xfe), Record(3, 0xfe)}));
  ok &= tvtest::PutFile(dir + "/at_limit", Cat({Record(0x10, 0x11), Record(0x11, 0x11)}));
  ok &= tvtest::PutFile(dir + "/past_limit", Cat({Record(0x11, 0x11), Record(0x12, 0x11)}));
  ok &= tvtest::PutFile(dir + "/carry", Cat({Record(0x00fffe, 0x010000), Record(0x00ffff, 0x010000)}));
  ok &= tvtest::PutFile(dir + "/top", Record(0xffffff, 0xffffff));
  Bytes partial = Record(1, 2);
  partial.resize(10);
  ok &= tvtest::PutFile(dir + "/partial", partial);
  Bytes trailing = Record(1, 2);
  trailing.push_back(0);
  ok &= tvtest::PutFile(dir + "/trailing", trailing);
  ok &= tvtest::PutFile(dir + "/no_address", Bytes(16, 0xff));
  return ok ? 0 : 1;
}
