// Fuzz target: the MAC allocation list as a USB stick brings it (any bytes). The verdict depends
// only on the length and the last record; an address given out is the last record's, valid, with
// its counter within its limit, and the record to append differs from it only by the counter one
// more (carried through bytes 5, 4, 3, never into the OUI). Allocating on from that list gives
// strictly rising addresses until the limit and then ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "APP_factory.h"
#include "facservice_internal.h"

namespace {

uint32_t Counter(const uint8_t* three) { return (uint32_t(three[0]) << 16) | (uint32_t(three[1]) << 8) | three[2]; }

void Check(const facsvc::Allocation& a, const uint8_t* list, size_t size) {
  using facsvc::ListState;
  const size_t r = facsvc::kRecordSize;
  const ListState expected_shape = size == 0 ? ListState::kEmpty
                                   : size < r ? ListState::kShort
                                   : size % r ? ListState::kDamaged
                                              : ListState::kGiven;
  if (expected_shape != ListState::kGiven) {
    if (a.state != expected_shape) __builtin_trap();
    return;
  }
  const uint8_t* last = list + size - r;
  if (APP_FAC_IsValidMacAddr(last) == 0) {
    if (a.state != ListState::kInvalid) __builtin_trap();
    return;
  }
  const uint32_t counter = Counter(last + 3), limit = Counter(last + 13);
  const bool exhausted = limit < counter || counter == 0xFFFFFF;
  if (a.state != (exhausted ? ListState::kExhausted : ListState::kGiven)) __builtin_trap();
  if (exhausted) return;
  if (std::memcmp(a.record, last, r) != 0) __builtin_trap();
  if (std::memcmp(a.next, last, 3) != 0 || std::memcmp(a.next + 6, last + 6, r - 6) != 0) __builtin_trap();
  if (Counter(a.next + 3) != counter + 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  facsvc::Allocation a = facsvc::NextFromList(data, size);
  Check(a, data, size);
  // Allocate on (a few times) from the grown list.
  std::vector<uint8_t> list(data, data + size);
  uint32_t previous = 0;
  for (int step = 0; step < 8 && a.state == facsvc::ListState::kGiven; step++) {
    const uint32_t given = Counter(a.record + 3);
    if (step > 0 && given != previous + 1) __builtin_trap();
    previous = given;
    list.insert(list.end(), a.next, a.next + facsvc::kRecordSize);
    a = facsvc::NextFromList(list.data(), list.size());
    Check(a, list.data(), list.size());
  }
  // The first record of a range made of the input's first twelve bytes.
  if (size >= 12) {
    int32_t start[6], end[6];
    for (int i = 0; i < 6; i++) {
      start[i] = data[i];
      end[i] = data[6 + i];
    }
    uint8_t record[facsvc::kRecordSize];
    if (facsvc::FirstListRecord(start, end, record)) {
      const facsvc::Allocation first = facsvc::NextFromList(record, sizeof record);
      if (first.state != facsvc::ListState::kGiven && Counter(record + 3) != 0xFFFFFF) __builtin_trap();
      if (std::memcmp(record, data, 6) != 0 || std::memcmp(record + 13, data + 9, 3) != 0) __builtin_trap();
    }
  }
  return 0;
}
