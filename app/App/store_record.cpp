// The settings stores' read of a whole stored record and their read-compare-write save.
#include "store_record.h"

#include <cstring>
#include <vector>

#include "Utility.h"
#include "app_trace.h"

namespace appstore {
namespace {

// A failed write is tried again at once this many times in all.
constexpr int kWriteAttempts = 3;

}  // namespace

bool ReadRecord(const char* file, uint8_t* buffer, unsigned int size) {
  unsigned int length = size + 1;
  return Corv_Util_ReadConfigLength(file, buffer, &length) == 0 && length == size;
}

int SaveRecord(const char* file, const uint8_t* bytes, unsigned int size, int* writes, int level) {
  std::vector<uint8_t> stored(size + 1);
  if (ReadRecord(file, stored.data(), size) && std::memcmp(stored.data(), bytes, size) == 0) return 0;
  for (int attempt = 1; attempt <= kWriteAttempts; attempt++) {
    if (Corv_Util_WriteConfig(file, bytes, size) == 0) {
      ++*writes;
      APP_TRACE(level, "Write %s %d times\n", file, *writes);
      return 0;
    }
    APP_TRACE(-1, "Write %s failed (attempt %d of %d)\n", file, attempt, kWriteAttempts);
  }
  return -1;
}

}  // namespace appstore
