// Small services of the board: second-CPU trace level, start stamp, time zones, the extra memory.
#include <sys/mman.h>
#include <sys/times.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "Utility.h"

namespace {

const int kModule = 0;

// Taken when the library is loaded, before main runs.
const unsigned long g_start_ticks = static_cast<unsigned long>(times(nullptr));

struct Zone {
  int zone;
  int offset_s;
};

// Zone numbers of the clock settings.
const Zone kZones[] = {
    {0, 9 * 3600},   // Japan (UTC+9)
    {1, 8 * 3600},   // UTC+8
    {2, 10 * 3600},  // UTC+10
};

}  // namespace

extern "C" {

int Corv_Util_Dbg_GetSlaveLevel(int which) {
  (void)which;
  const char* env = std::getenv("TV_SLAVE_TRACE");
  if (!env || !*env) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(env, &end, 10);
  if (errno || !end || *end || v < 0 || v > 7) return 0;
  return static_cast<int>(v);
}

unsigned long Corv_Util_Dbg_GetStartTime(void) { return g_start_ticks; }

int Corv_Util_GetTimeZoneOffset(int zone) {
  for (const Zone& z : kZones)
    if (z.zone == zone) return z.offset_s;
  MSG_TRACE(kModule, -1, "unknown time zone %d, using Japan\n", zone);
  return kZones[0].offset_s;
}

int Corv_Util_Getextramem(void** address, unsigned int* size) {
  if (!address || !size) return -1;
  static std::mutex mutex;
  static void* region = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (!region) {
    void* p = mmap(nullptr, CORV_EXTRA_MEM_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return -1;
    region = p;
  }
  *address = region;
  *size = CORV_EXTRA_MEM_SIZE;
  return 0;
}

}  // extern "C"
