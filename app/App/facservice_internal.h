// Inside the MAC address and factory services: the allocation list's arithmetic (a pure function,
// which the fuzz target drives) and the module's state as a fresh process has it (tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace facsvc {

constexpr unsigned kRecordSize = 16;
// The largest allocation list read from the stick (262144 allocations).
constexpr unsigned kListMax = 4u << 20;

enum class ListState {
  kEmpty,      // no record yet
  kShort,      // less than one record
  kDamaged,    // not whole records
  kInvalid,    // the last record's address is not an address (all 0x00 / 0xFF bytes)
  kExhausted,  // the last record's counter is past its limit, or at the top of the 24-bit space
  kGiven,      // `record` is the set's, `next` the record to append
};

struct Allocation {
  ListState state = ListState::kEmpty;
  uint8_t record[kRecordSize] = {};  // the last record: the address given out
  uint8_t next[kRecordSize] = {};    // the same with bytes 3 to 5 one more (big-endian)
};

// The next allocation of a list of `size` bytes: the last record R gives its address when its
// counter (bytes 3 to 5) is at most its limit (bytes 13 to 15; both 24-bit big-endian), and the
// record to append is R with the counter one more. Reads only the list's bytes.
Allocation NextFromList(const uint8_t* list, size_t size);

// The list's first record for the range start[0..5] .. end[0..5] (each word's low byte): the start
// address, the limit end[3..5] in bytes 13 to 15, zeros between. False (record untouched) when
// start is not a valid address, end has other first three bytes, or ends before start.
bool FirstListRecord(const int32_t start[6], const int32_t end[6], uint8_t record[kRecordSize]);

// The aging colour cycle back at its start (tests).
void ResetState();

}  // namespace facsvc
