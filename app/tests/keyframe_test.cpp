// Key frames from the microcontroller and the host link: decoding into input events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Cor_Remote.h"
#include "MessageCapture.h"

namespace {

using inout::KeyLink;

// One row of the decoding table: the arguments of a single DecodeKeyFrame call and what must come
// of it. `type` and `code` are compared only when `delivers` is true, so the zeros in the other
// rows are filler.
struct Case {
  const char* what;
  KeyLink link;
  std::vector<uint8_t> frame;
  bool aging;
  bool delivers;
  uint32_t type;
  uint32_t code;
  // Null skips the log check; it does not assert that the decoder stayed silent.
  const char* log;  // a line the decoder must log, or null
};

// Builds a 29-byte 'a' frame that is zero after the key byte. The rows also use it with the top
// bit set, as in Long(0x83), and with the type byte overwritten.
std::vector<uint8_t> Long(uint8_t key) {
  std::vector<uint8_t> f(29, 0);
  f[0] = 'a';
  f[1] = key;
  return f;
}

const KeyLink M = KeyLink::kMcu;
const KeyLink H = KeyLink::kHost;

// In a short 'a' frame the second byte is the key and the third picks the table: 0 for table 1, 1
// or 2 for table 2. On table 1 the key's top bit marks a repeat, so 0x85 looks up entry 5,
// 0x10000b, and adds 0x1000000 to give 0x110000b. An 'x' frame carries four bytes, most
// significant first, and arrives as type 4. A 'P' frame uses only three: 0x20 0x00 0x04 gives
// 0x200004 and the trailing 0x99 is ignored.
const Case kCases[] = {
    {"key 5", M, {'a', 0x05, 0, 0, 0}, false, true, 0, 0x10000b, nullptr},
    {"repeated key 5", M, {'a', 0x85, 0, 0, 0}, false, true, 0, 0x110000b, nullptr},
    {"6-byte frame from the bridge", M, {'a', 0x85, 0, 0, 0, 6}, false, true, 0, 0x110000b, nullptr},
    {"one-touch key 1", M, {'a', 17, 0, 0, 0}, false, true, 0, 0x100019, nullptr},
    {"one-touch key 9", M, {'a', 25, 0, 0, 0}, false, true, 0, 0x100021, nullptr},
    {"power key", M, {'a', 29, 0, 0, 0}, false, true, 0, 0x100017, nullptr},
    {"microcontroller power event", M, {'a', 112, 0, 0, 0}, false, true, 0, 0x101200, nullptr},
    {"last table-1 entry", M, {'a', 127, 0, 0, 0}, false, true, 0, 0x100100, nullptr},
    {"empty table-1 entry gives code 0", M, {'a', 8, 0, 0, 0}, false, true, 0, 0, nullptr},
    {"table 2", M, {'a', 0x01, 1, 0, 0}, false, true, 0, 0x10001b, nullptr},
    {"table 2 plain entry", M, {'a', 0x3c, 1, 0, 0}, false, true, 0, 0x10023c, nullptr},
    {"table 2 ignores the repeat bit", M, {'a', 0x85, 1, 0, 0}, false, true, 0, 0x100021, nullptr},
    {"table 2 byte 0xbc is the aging key", M, {'a', 0xbc, 2, 0, 0}, false, true, 0, 0x8010023c, nullptr},
    {"table 2 beyond 105", M, {'a', 106, 1, 0, 0}, false, true, 0, 0, nullptr},
    {"table 2 entry 86 on the microcontroller", M, {'a', 86, 1, 0, 0}, false, true, 0, 0x100256, nullptr},
    {"raw value", M, {'x', 0x12, 0x34, 0x56, 0x78}, false, true, 4, 0x12345678, nullptr},
    {"aging: the aging key", M, {'a', 0x3c, 0, 0, 0}, true, true, 0, 0x8010023c, nullptr},
    {"aging: the aging key repeated", M, {'a', 0xbc, 0, 0, 0}, true, true, 0, 0x8010023c, nullptr},
    {"aging: another key", M, {'a', 0x05, 0, 0, 0}, true, false, 0, 0, nullptr},
    {"aging: another key of table 2", M, {'a', 0x05, 1, 0, 0}, true, false, 0, 0, nullptr},
    {"long frame", M, Long(0x03), false, true, 0, 0x100008, nullptr},
    {"long frame, held arrow key", M, Long(0x83), false, true, 0, 0x100008, nullptr},
    {"long frame, held volume key", M, Long(0xab), false, true, 0, 0x100014, nullptr},
    {"long frame, held key that does not repeat", M, Long(0x9d), false, false, 0, 0, nullptr},
    {"long frame of another type", M, [] { auto f = Long(3); f[0] = 'x'; return f; }(), false, false, 0, 0,
     "Unhandled MCU msg type 78"},
    {"short frame", M, {'a', 0x05, 0, 0}, false, false, 0, 0, "MCU frame of 4 bytes dropped"},
    {"7-byte frame", M, {'a', 0x05, 0, 0, 0, 6, 0}, false, false, 0, 0, "MCU frame of 7 bytes dropped"},
    {"unknown type", M, {'z', 1, 2, 3, 4}, false, false, 0, 0, "Unhandled MCU msg type 7a"},
    {"host code frame on the microcontroller link", M, {'P', 0x20, 0, 4, 0}, false, false, 0, 0,
     "Unhandled MCU msg type 50"},
    {"host: key", H, {'a', 0x05, 0, 0, 0}, false, true, 0, 0x10000b, nullptr},
    {"host: table 1 entry 50 is empty", H, {'a', 50, 0, 0, 0}, false, true, 0, 0, nullptr},
    {"microcontroller: table 1 entry 50", M, {'a', 50, 0, 0, 0}, false, true, 0, 0x100094, nullptr},
    {"host: table 2 entry 86 is empty", H, {'a', 86, 1, 0, 0}, false, true, 0, 0, nullptr},
    {"host: code frame", H, {'P', 0x20, 0x00, 0x04, 0x99}, false, true, 0, 0x200004, nullptr},
    {"host: raw value", H, {'x', 0, 0, 1, 2}, false, true, 4, 0x102, nullptr},
    {"host: 6-byte frame", H, {'a', 0x05, 0, 0, 0, 6}, false, false, 0, 0, "Host frame of 6 bytes dropped"},
    {"host: unknown type", H, {'?', 0, 0, 0, 0}, false, false, 0, 0, "Unhandled Host msg type 3f"},
    {"host: long frame", H, Long(0x01), false, true, 0, 0x100007, nullptr},
};

TEST(KeyFrames, DecodeAsTheTablesSay) {
  for (const Case& c : kCases) {
    // Constructed anew for each row, so the search below concerns this row's frame alone.
    utiltest::MessageCapture log;
    // No row expects either marker value, so a field left unwritten on delivery fails the
    // comparison, and a field written without delivery fails too.
    InOutEvent event = {0xAAAA, 0xBBBB};
    bool delivered = inout::DecodeKeyFrame(c.link, c.frame.data(), c.frame.size(), c.aging, &event);
    EXPECT_EQ(delivered, c.delivers) << c.what;
    if (c.delivers) {
      EXPECT_EQ(event.type, c.type) << c.what;
      EXPECT_EQ(event.code, c.code) << c.what << std::hex << " got 0x" << event.code;
    } else {
      EXPECT_EQ(event.type, 0xAAAAu) << c.what << ": the event record is changed only on delivery";
      EXPECT_EQ(event.code, 0xBBBBu) << c.what;
    }
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.what;
    }
  }
}

// Checks the tables themselves, where 0 means an empty entry. The repeat and aging bits must not
// be stored in them: 0x110000b and 0x8010023c both lie above the allowed range.
TEST(KeyFrames, TablesHoldOnlyKeyCodesAndNothingAboveTheirRange) {
  for (const inout::KeyTables* t : {&inout::McuKeyTables(), &inout::HostKeyTables()}) {
    for (int i = 0; i < 256; i++) {
      for (uint32_t code : {t->table1[i], t->table2[i]}) {
        EXPECT_TRUE(code == 0 || (code >= 0x100001 && code <= 0x101206)) << i;
      }
      // Table 1 is indexed by the low seven bits, since the top bit is the repeat mark: 0x85 reads
      // entry 5, and 127 is the last entry a key can reach.
      if (i >= 128) {
        EXPECT_EQ(t->table1[i], 0u) << i;
      }
      // Entry 105 is the last that may be filled, which is why the row for key 106 expects code 0.
      if (i > 105) {
        EXPECT_EQ(t->table2[i], 0u) << i;
      }
    }
  }
}

}  // namespace
