// The production line's MAC allocation list: which address its last record gives out and the
// record that follows it, and the first record of a range. Pure arithmetic on the list's bytes
// (the fuzz target drives it); the stick and the files are the service module's.
#include <cstring>

#include "APP_factory.h"
#include "facservice_internal.h"

namespace {

using facsvc::kRecordSize;

// Bytes 3 to 5 (the counter) and 13 to 15 (the limit): 24-bit big-endian.
uint32_t Counter(const uint8_t* three) {
  return (uint32_t(three[0]) << 16) | (uint32_t(three[1]) << 8) | three[2];
}

void PutCounter(uint8_t* three, uint32_t value) {
  three[0] = static_cast<uint8_t>(value >> 16);
  three[1] = static_cast<uint8_t>(value >> 8);
  three[2] = static_cast<uint8_t>(value);
}

bool IsValid(const uint8_t* mac) { return APP_FAC_IsValidMacAddr(mac) == 1; }

}  // namespace

namespace facsvc {

Allocation NextFromList(const uint8_t* list, size_t size) {
  Allocation a;
  if (size == 0 || !list) {
    a.state = ListState::kEmpty;
    return a;
  }
  if (size < kRecordSize) {
    a.state = ListState::kShort;
    return a;
  }
  if (size % kRecordSize != 0) {
    a.state = ListState::kDamaged;
    return a;
  }
  std::memcpy(a.record, list + size - kRecordSize, kRecordSize);
  if (!IsValid(a.record)) {
    a.state = ListState::kInvalid;
    return a;
  }
  const uint32_t counter = Counter(a.record + 3);
  const uint32_t limit = Counter(a.record + 13);
  // The counter is 24 bits wide: the top address cannot be followed by another record.
  if (limit < counter || counter == 0xFFFFFFu) {
    a.state = ListState::kExhausted;
    return a;
  }
  std::memcpy(a.next, a.record, kRecordSize);
  PutCounter(a.next + 3, counter + 1);
  a.state = ListState::kGiven;
  return a;
}

bool FirstListRecord(const int32_t start[6], const int32_t end[6], uint8_t record[kRecordSize]) {
  uint8_t first[kRecordSize] = {};
  uint8_t last[6];
  for (int i = 0; i < 6; i++) {
    first[i] = static_cast<uint8_t>(start[i]);
    last[i] = static_cast<uint8_t>(end[i]);
  }
  if (!IsValid(first) || std::memcmp(first, last, 3) != 0 || Counter(last + 3) < Counter(first + 3)) return false;
  std::memcpy(first + 13, last + 3, 3);
  std::memcpy(record, first, kRecordSize);
  return true;
}

}  // namespace facsvc

extern "C" {

int APP_FAC_IsValidMacAddr(const uint8_t* mac) {
  if (!mac) return 0;
  for (int i = 0; i < 6; i++) {
    if (mac[i] != 0x00 && mac[i] != 0xFF) return 1;
  }
  return 0;
}

}  // extern "C"
