// The browser's shared registers: 64 registers of up to 256 bytes in /etc/arib/BML.greg (mode
// 0600), 64 records of 260 bytes, each a 32-bit length (most significant byte first) and the
// register's bytes. The file is made empty at each initialisation; a register not written since
// then reads as empty. User registers are not kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "dbhost_internal.h"
#include "platform/paths.h"

namespace {

// Serves register reads and writes as positioned I/O on one descriptor that stays open from
// initialisation to finalisation, with one mutex around each access. Register i lives at offset i
// * 260, so no file position is shared between calls. The flags in g_written are cleared together
// with the file and decide whether a read goes to it. Until initialisation has opened the file,
// and after finalisation, valid reads and writes return SLIM_E_DTV_GENERIC.
constexpr int32_t kRecord = 4 + SLIM_DTV_GREG_BYTES;
const char* const kFile = "/etc/arib/BML.greg";

std::mutex& g_greg_mutex = *new std::mutex;
int g_fd = -1;
// Needed besides the file: a register that was not written may lie past the file's end, where
// ReadAll would fail instead of giving an empty result.
bool g_written[SLIM_DTV_GREG_COUNT] = {};

// pwrite may take part of the data, so the loop goes on from where it stopped. A failure can leave
// the first part of the record in the file.
bool WriteAll(int fd, const uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, at);
    if (n <= 0) return false;
    data += n, size -= static_cast<size_t>(n), at += n;
  }
  return true;
}

// Reaching the end of the file before size bytes have come counts as a failure.
bool ReadAll(int fd, uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = pread(fd, data, size, at);
    if (n <= 0) return false;
    data += n, size -= static_cast<size_t>(n), at += n;
  }
  return true;
}

}  // namespace

extern "C" {

SlimDtvResult dtvGreg_InitializePeer(void) {
  std::lock_guard<std::mutex> lock(g_greg_mutex);
  if (g_fd >= 0) close(g_fd);
  const std::string path = plat::Path(kFile);
  plat::MakeDirs(path.substr(0, path.rfind('/')));
  g_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::memset(g_written, 0, sizeof g_written);
  if (g_fd < 0) {
    DB_TRACE(1, "cannot open %s\n", path.c_str());
    return SLIM_E_DTV_GENERIC;
  }
  fchmod(g_fd, 0600);  // a file an earlier run left with other rights
  lseek(g_fd, static_cast<off_t>(SLIM_DTV_GREG_COUNT) * kRecord, SEEK_SET);
  return SLIM_E_DTV_OK;
}

void dtvGreg_FinalizePeer(void) {
  std::lock_guard<std::mutex> lock(g_greg_mutex);
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
}

SlimDtvResult dtvGreg_OpenPeer(void) { return SLIM_E_DTV_OK; }
SlimDtvResult dtvGreg_ClosePeer(void) { return SLIM_E_DTV_OK; }

int32_t dtvGreg_WritePeer(int32_t index, const void* data, int32_t length) {
  // A null data pointer is accepted with length 0, which stores an empty register.
  if (index < 0 || index >= SLIM_DTV_GREG_COUNT || length < 0 || length > SLIM_DTV_GREG_BYTES ||
      (!data && length > 0))
    return SLIM_E_DTV_ILLEGALPARAMETER;
  std::lock_guard<std::mutex> lock(g_greg_mutex);
  if (g_fd < 0) return SLIM_E_DTV_GENERIC;
  uint8_t record[kRecord] = {};
  const uint32_t n = static_cast<uint32_t>(length);
  record[0] = static_cast<uint8_t>(n >> 24);
  record[1] = static_cast<uint8_t>(n >> 16);
  record[2] = static_cast<uint8_t>(n >> 8);
  record[3] = static_cast<uint8_t>(n);
  if (length > 0) std::memcpy(record + 4, data, static_cast<size_t>(length));
  // Just the header and the register's own bytes are written. Three bytes for register 2 put 00 00
  // 00 03 and the data, 7 bytes in all, at offset 520. The tail of a longer earlier value stays in
  // the file, hidden by the new length.
  if (!WriteAll(g_fd, record, 4 + static_cast<size_t>(length), static_cast<off_t>(index) * kRecord)) {
    DB_TRACE(1, "register %d not written\n", static_cast<int>(index));
    return SLIM_E_DTV_GENERIC;
  }
  g_written[index] = true;
  return length;
}

int32_t dtvGreg_ReadPeer(int32_t index, int32_t bufferSize, void* buffer) {
  std::lock_guard<std::mutex> lock(g_greg_mutex);
  if (g_fd < 0) return SLIM_E_DTV_GENERIC;
  if (!buffer || index < 0 || index >= SLIM_DTV_GREG_COUNT || bufferSize < 0) return SLIM_E_DTV_ILLEGALPARAMETER;
  // Holds for a register whose writes have failed, too, since the flag is set after a complete
  // write.
  if (!g_written[index]) return 0;
  uint8_t record[kRecord];
  if (!ReadAll(g_fd, record, 4, static_cast<off_t>(index) * kRecord)) return SLIM_E_DTV_GENERIC;
  const uint32_t stored = (static_cast<uint32_t>(record[0]) << 24) | (static_cast<uint32_t>(record[1]) << 16) |
                          (static_cast<uint32_t>(record[2]) << 8) | record[3];
  if (stored > SLIM_DTV_GREG_BYTES) return 0;
  // Never more than the caller's buffer holds.
  const uint32_t n = stored < static_cast<uint32_t>(bufferSize) ? stored : static_cast<uint32_t>(bufferSize);
  // A register of 100 bytes read into a buffer of 40 gives 40, with no sign that more is stored.
  if (n > 0 && !ReadAll(g_fd, static_cast<uint8_t*>(buffer), n, static_cast<off_t>(index) * kRecord + 4))
    return SLIM_E_DTV_GENERIC;
  return static_cast<int32_t>(n);
}

// Stores nothing and returns 1 whatever the arguments.
int32_t dtvUreg_WritePeer(int32_t index, const char* text, ...) {
  DB_TRACE(11, "in_index_no=%d\n", static_cast<int>(index));
  DB_TRACE(11, "in_str=%s\n", text ? text : "(null)");
  return 1;
}

}  // extern "C"
