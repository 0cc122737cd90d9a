// Logging, free memory and the library's small shared helpers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility.h"
#include "raster_internal.h"

namespace raster {

void PrintAssert(const char* file, int line, const char* func, const char* condition) {
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n",
              file, line, func, condition);
  std::fflush(stdout);
}

// Where free memory is read: the host's own /proc/meminfo, never a file under the run root (/proc
// is the host's); tests may name a file of their own.
std::string g_meminfo = "/proc/meminfo";

// The file is read with one read(2) into the stack (each picture open and show asks), and taken
// in the pieces a 200-byte fgets would give: a line, or 199 characters of a longer one.
uint64_t FreeMemoryBytes() {
  constexpr size_t kPiece = 199;
  constexpr int kPieces = 8;
  const int fd = open(g_meminfo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[kPieces * kPiece];
  size_t have = 0;
  while (have < sizeof text) {
    const ssize_t n = read(fd, text + have, sizeof text - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  uint64_t kb = 0;
  size_t at = 0;
  for (int i = 0; i < kPieces && at < have; i++) {
    const char* const begin = text + at;
    const size_t room = std::min(kPiece, have - at);
    const char* const newline = static_cast<const char*>(std::memchr(begin, '\n', room));
    const size_t length = newline ? static_cast<size_t>(newline - begin) + 1 : room;
    at += length;
    char line[kPiece + 1];
    std::memcpy(line, begin, length);
    line[length] = '\0';
    if (!std::strstr(line, "MemFree") && !std::strstr(line, "Buffers") && !std::strstr(line, "Cached")) continue;
    uint64_t value = 0;
    for (const char* p = line; *p; p++) {
      // Every digit of the line, run together (the swap-cached line counts too).
      if (*p >= '0' && *p <= '9' && value < (UINT64_MAX - 9) / 10) value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    kb += value;
  }
  return kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024;
}

Image* HandleImage(ImageHandle* handle, const char* src) {
  if (!handle) {
    PrintAssert(src, __LINE__, __func__, "pImg != ((void *)0)");
    return nullptr;
  }
  if (!handle->image) PrintAssert(src, __LINE__, __func__, "image != ((void *)0)");
  return handle->image;
}

gfxShowRowFunc RegisteredRowFunc(const ImageHandle* handle, int format, const char* src) {
  if (handle && handle->image) format = handle->image->format;
  const ImageDecoderInfo* info = getDecoderInfo(format);
  if (!info || !info->gfxShowRow) {
    MSG_TRACE_NAMED(kTraceModule, 0, src, "ShowImage", "RegRowCb %d failure\n", format);
    return nullptr;
  }
  return info->gfxShowRow;
}

bool FitsFreeMemory(uint64_t bytes, uint64_t used) {
  uint64_t free_bytes = FreeMemoryBytes();
  if (used > free_bytes) return false;
  free_bytes -= used;
  return bytes <= free_bytes && kMemoryReserve <= free_bytes - bytes;
}

}  // namespace raster

extern "C" {

void CopyReaderRecord(ImageReader* destination, const ImageReader* source) {
  if (destination && source) *destination = *source;
}

void* AllocCountedArray(size_t count, size_t size) {
  if (count == 0) return nullptr;
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (size != 0 && (total / size != count || total > UINT32_MAX)) return nullptr;
  return std::malloc(static_cast<size_t>(total));
}

void FreeIfSet(void* pointer) {
  if (pointer) std::free(pointer);
}

void set_meminfo_file(const char* path) { raster::g_meminfo = path ? path : "/proc/meminfo"; }

}  // extern "C"
