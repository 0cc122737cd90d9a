// The settings stores' read-compare-write of a whole stored record through the configuration calls
// (record offset N is file offset N + 4 behind the store header).
#pragma once

#include <cstdint>

namespace appstore {

// Reads a stored record of exactly `size` bytes into `buffer`, which holds size + 1 bytes (a
// longer stored record shows as one byte more and is refused). False for a missing, damaged,
// shorter or longer record.
bool ReadRecord(const char* file, uint8_t* buffer, unsigned int size);

// Writes the record when the stored copy is not exactly it; a failed write is logged and tried
// again (three attempts). Each write counts in *writes and logs "Write <file> <n> times" at
// `level`. 0, or -1 when every attempt failed.
int SaveRecord(const char* file, const uint8_t* record, unsigned int size, uint32_t* writes, int level);

}  // namespace appstore
