// The settings stores' file side: a record is read only when it is stored whole, and written only
// when the stored copy is missing or differs, a failed write being reported and tried again. Each
// store keeps its own record, layout and locks; callers serialise their saves of one file.
#pragma once

#include <cstdint>

namespace appstore {

// Reads the stored record into `buffer`, which holds size + 1 bytes (the one more shows a longer
// stored record). True only when exactly `size` bytes are stored.
bool ReadRecord(const char* file, uint8_t* buffer, unsigned int size);

// Writes the record when the stored copy is not exactly it, counting the write in *writes and
// logging "Write %s %d times" at `level`. 0 (also when nothing needed writing), or -1 when every
// attempt failed: the record is then kept by the caller and the next save writes it.
int SaveRecord(const char* file, const uint8_t* bytes, unsigned int size, int* writes, int level);

}  // namespace appstore
