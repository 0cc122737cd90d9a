// Stored records: a 4-byte store header, then the record bytes.
#include <cstring>
#include <vector>

#include "Utility.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};
// Limits the record alone, 16 MiB; the readers add the header size to it.
const size_t kMaxRecord = 16u << 20;

}  // namespace

extern "C" {

// Fills exactly *size bytes and leaves *size unchanged. With 8 wanted and 5 stored, the buffer
// gets 5 bytes and 3 zeros but the result is -1; with 12 stored it gets the first 8 and the result
// is 0.
int Corv_Util_ReadConfig(const char* path, void* buffer, unsigned int* size) {
  if (!path || !buffer || !size) return -1;
  const unsigned int want = *size;
  std::memset(buffer, 0, want);
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(plat::Path(path), file, kMaxRecord + sizeof kStoreHeader)) return -1;
  if (file.size() < sizeof kStoreHeader || std::memcmp(file.data(), kStoreHeader, sizeof kStoreHeader) != 0) {
    return -1;
  }
  const size_t stored = file.size() - sizeof kStoreHeader;
  const size_t copy = stored < want ? stored : want;
  if (copy) std::memcpy(buffer, file.data() + sizeof kStoreHeader, copy);
  return stored >= want ? 0 : -1;
}

// Unlike ReadConfig, accepts a short record and reports the length through *size, which is left
// untouched on failure.
int Corv_Util_ReadConfigLength(const char* path, void* buffer, unsigned int* size) {
  if (!path || !size) return -1;
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(plat::Path(path), file, kMaxRecord + sizeof kStoreHeader)) return -1;
  if (file.size() < sizeof kStoreHeader || std::memcmp(file.data(), kStoreHeader, sizeof kStoreHeader) != 0) {
    return -1;
  }
  const size_t stored = file.size() - sizeof kStoreHeader;
  // A null buffer asks for the stored length, so a caller can size its buffer and call again.
  if (!buffer) {
    *size = static_cast<unsigned int>(stored);
    return 0;
  }
  const size_t copy = stored < *size ? stored : *size;
  if (copy) std::memcpy(buffer, file.data() + sizeof kStoreHeader, copy);
  *size = static_cast<unsigned int>(copy);
  return 0;
}

int Corv_Util_WriteConfig(const char* path, const void* buffer, unsigned int size) {
  // A null buffer is accepted with size 0, which stores a header-only file that reads back as an
  // empty record.
  if (!path || (!buffer && size) || size > kMaxRecord) return -1;
  std::vector<uint8_t> file(sizeof kStoreHeader + size);
  std::memcpy(file.data(), kStoreHeader, sizeof kStoreHeader);
  if (size) std::memcpy(file.data() + sizeof kStoreHeader, buffer, size);
  return plat::WriteFileAtomic(plat::Path(path), file.data(), file.size()) ? 0 : -1;
}

}  // extern "C"
