// Files with a CRC-32 trailer: the data as the caller gives it, then the set's CRC-32 of the data,
// most significant byte first. The set's CRC is the reflected CRC-32 table algorithm started at all
// bits set and stored without the final complement, that is the bitwise complement of the common
// CRC-32 (zlib's crc32): "abc" gives 0xCADBBE3D. Files the set wrote carry that value and must load.
// A write goes to a temporary file that then replaces the old one, so a power cut or a failed write
// never leaves a torn file in place of the last good one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base_internal.h"
#include "platform/crc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/bytes.h"

namespace {

const char kBaseSource[] = "src/corv_base_file";

void AssertFailed(int line, const char* expr) {
  std::printf("\nfile %s: line %d: assertion `%s' failed!\n", kBaseSource, line, expr);
  std::fflush(stdout);
}

// The set's trailer value: the common CRC-32 without its final complement.
uint32_t Crc(const uint8_t* data, size_t length) { return ~plat::Crc32(0, data, length); }

}  // namespace

extern "C" {

int AribCreateCrcKey(uint32_t* key, const void* data, uint32_t length) {
  BASE_LOG(10, "AribCreateCrcKey\n");
  if (length == 0 || !key || !data) {
    BASE_LOG(3, "Error: ARIB_SYS_INVALID_INDEX_NO !\n");
    return ARIB_SYS_INVALID_INDEX_NO;
  }
  *key = Crc(static_cast<const uint8_t*>(data), length);
  BASE_LOG(10, "Create *pkey = %d. success\n", static_cast<int>(*key));
  return ARIB_SUCCESS;
}

int Arib_ComFileWrite(const void* data, uint32_t* length, const char* path) {
  if (!length || !path) {
    AssertFailed(__LINE__, "pLength != NULL && filename != NULL");
    return ARIB_SYS_ERROR;
  }
  BASE_LOG(7, "Write (%s, len=%d)\n", path, static_cast<int>(*length));
  if (*length == 0 || !data) {
    BASE_LOG(3, "Error: ARIB_SYS_INVALID_INDEX_NO !\n");
    *length = 0;
    return ARIB_SYS_INVALID_INDEX_NO;
  }
  const size_t n = *length;
  std::vector<uint8_t> image(n + 4);
  std::memcpy(image.data(), data, n);
  const uint32_t crc = Crc(image.data(), n);
  for (int i = 0; i < 4; i++) image[n + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  if (!plat::WriteFileAtomic(plat::Path(path), image.data(), image.size(), 0644)) {
    BASE_LOG(2, " Write file error !\n");
    *length = 0;
    return ARIB_SYS_ERROR;
  }
  BASE_LOG(4, "Write: Write size = %d\n", static_cast<int>(n));
  BASE_LOG(7, "ComFileWrite(success): %s, len=%d)\n", path, static_cast<int>(n));
  return ARIB_SUCCESS;
}

int Arib_ComFileRead(void* buffer, uint32_t* length, const char* path) {
  if (!length || !path || !buffer) {
    AssertFailed(__LINE__, "pBuf != NULL && pLength != NULL && filename != NULL");
    if (length) *length = 0;
    return ARIB_FILE_OPEN_ERROR;
  }
  BASE_LOG(6, "ComFileRead (%s, len=%d)\n", path, static_cast<int>(*length));
  const size_t n = *length;
  if (n == 0) {
    BASE_LOG(3, "Error: ARIB_SYS_INVALID_INDEX_NO !\n");
    return ARIB_SYS_INVALID_INDEX_NO;
  }
  const int fd = ::open(plat::Path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    BASE_LOG(7, "ComFileRead: Open file %s error\n", path);
    *length = 0;
    return ARIB_FILE_OPEN_ERROR;
  }
  // The data and its trailer; the caller's buffer is written only once the trailer matched.
  std::vector<uint8_t> image(n + 4);
  size_t got = 0;
  while (got < image.size()) {
    const ssize_t r = ::read(fd, image.data() + got, image.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (::close(fd) != 0) {
    BASE_LOG(2, "ComFileRead: Close file %s error !\n", path);
    *length = 0;
    return ARIB_SYS_ERROR;
  }
  BASE_LOG(7, "ComFileRead: Read size = %d\n", static_cast<int>(got < n ? got : n));
  const uint32_t stored = plat::LoadBe32(image.data() + n);
  if (got < image.size() || Crc(image.data(), n) != stored) {
    BASE_LOG(2, "ComFileRead: Fail ! (No match CRC key !)\n");
    *length = 0;
    return ARIB_FILE_CRC_ERROR;
  }
  std::memcpy(buffer, image.data(), n);
  BASE_LOG(7, "ComFileRead(success): %s, len=%d)\n", path, static_cast<int>(n));
  return ARIB_SUCCESS;
}

int Arib_ComFileRemove(const char* path) {
  if (!path) {
    AssertFailed(__LINE__, "filename");
    return 2;
  }
  BASE_LOG(1, "ComFileRemove (%s)\n", path);
  const std::string resolved = plat::Path(path);
  if (::access(resolved.c_str(), F_OK) != 0 && errno == ENOENT) {
    BASE_LOG(1, "File not exist\n");
    return 0;
  }
  if (::unlink(resolved.c_str()) != 0) {
    const int err = errno;
    BASE_LOG(1, "Remove file %s error, errno=%d\n", path, err);
    return 1;
  }
  BASE_LOG(1, "Remove file %s success\n", path);
  return 0;
}

}  // extern "C"
