// Pieces the graphics support libraries share: their System V segments (keys through the
// platform key base, created 0600), the lock word their segments carry, and their trace line.
//
// Not a deliverable: a small static library linked into libframepool, libimagepool and
// libdataengine.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "Utility.h"

namespace gfxshm {

// Entry of trace_levels the graphics support libraries log under.
constexpr int kTraceModule = 19;

// The board's key for a system key (platform key base added).
key_t Key(int system_key);

// The board's key for ftok(path, proj). The system's own value when no key base is set; with a
// base (tests, boards side by side) the low 16 bits of ftok's value go through the base like every
// other system key, so the key stays inside the board's own key range. -1 when ftok fails.
key_t FtokKey(const char* path, int proj);

// shmget(key, size, IPC_CREAT | 0600): the id, or -1 with errno set. A smaller segment of the key
// that no process has attached (a leftover) is replaced.
int Get(key_t key, size_t size);
// Get and Attach in one: the address (and the id through `id`), or null. A failed shmget is logged
// as the libraries log it, "Fail to create the shared memory region,err desc :<error>" (after a
// newline and a space when `leading_newline`), under the library's source name and step.
void* CreateAttach(key_t key, size_t size, const char* source, const char* step, bool leading_newline, int* id);
// shmat(id, NULL, 0): the address, or null with errno set.
void* Attach(int id);
// shmdt: 0, or -1.
int Detach(const void* address);
// Processes attached to the segment now (this one included); 0 when it cannot be read.
unsigned long Attached(int id);
// Size of the segment; 0 when it cannot be read.
size_t SegmentSize(int id);

// A lock word in shared memory: 1 free, 0 held. Lock waits (sleeping on the word, not spinning)
// while it is 0 and then sets it to 0; Unlock sets it to 1 and wakes the waiters. Works across
// every process that maps the word.
void LockWord(uint32_t* word);
void UnlockWord(uint32_t* word);

// zlib's crc32 computation (a null buffer gives 0, a length of 0 gives crc), behind the libraries'
// own exported names.
unsigned long ZlibCrc32(unsigned long crc, const unsigned char* buf, unsigned int len);

}  // namespace gfxshm

// The libraries' trace line: header "file:%s [%d] func:%s\t" with the library's own source name,
// the line and the function, then the text; issued when entry 19 of trace_levels is at least the
// level (levels 0 and -1 always).
#define GFX_TRACE_AS(file, func, level, ...)                                          \
  do {                                                                                \
    if (MessageEnabled(::gfxshm::kTraceModule, (level))) {                            \
      MessageModule(::gfxshm::kTraceModule);                                          \
      MessageLevelInfo(level);                                                        \
      Message("file:%s [%d] func:%s\t", (file), __LINE__, (func));                    \
      Message(__VA_ARGS__);                                                           \
      MessageFlush();                                                                 \
    }                                                                                 \
  } while (0)
#define GFX_TRACE(file, level, ...) GFX_TRACE_AS(file, __func__, level, __VA_ARGS__)
