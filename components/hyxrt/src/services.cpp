// Driver handles, the vertical-sync wait, the millisecond tick, sleeps and process helpers.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "hyxrt/hyx_board.h"
#include "kshim/devcall.h"
#include "platform/clock.h"

namespace {

const char kDispDriver[] = "/dev/disp_video";
const char kDispDriverAlt[] = "/tmp/disp_video";
const char kDemuxDriver[] = "/dev/demux";

// A negative value means not open. The handles are atomic so that a close can take one away from
// other threads by exchange.
std::atomic<int> g_disp_fd{-1};
std::atomic<int> g_demux_fd{-1};
std::atomic<int> g_mem_fd{-1};
// Monotonic milliseconds at the opening of the display driver (0 before): intervals measured with
// the tick are not disturbed when broadcast time sets the wall clock.
std::atomic<uint64_t> g_tick_base_ms{0};

}  // namespace

int hyxWaitForVSync(void) {
  int fd = g_disp_fd.load();
  if (fd < 0) {
    // Without a driver the sleep keeps loops that wait on this call from spinning.
    plat::GetClock().SleepMs(20);
    return 0;
  }
  if (DevIoctl(fd, HYX_VSYNC_COMMAND, 0UL) < 0) {
    // The exchange succeeds for just one caller, so two threads that fail together do not close
    // the handle twice. Later calls take the 20 ms path until hyxTVInit opens the driver again.
    if (g_disp_fd.compare_exchange_strong(fd, -1)) DevClose(fd);
    return 0;
  }
  return 1;
}

int kdWaitForVSync(void) { return hyxWaitForVSync(); }

int hyxTVInit(int memoryHandle) {
  g_mem_fd = memoryHandle;
  // Runs even if the driver is already open, so a repeated call restarts the tick at 0.
  g_tick_base_ms = plat::GetClock().MonotonicMs();
  int fd = g_disp_fd.load();
  if (fd >= 0) return fd;
  fd = DevOpen(kDispDriver, O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = DevOpen(kDispDriverAlt, O_RDWR | O_CLOEXEC);
  if (fd < 0) fprintf(stderr, "[hyxTVInit] open %s and %s failed\n", kDispDriver, kDispDriverAlt);
  g_disp_fd = fd;
  return fd;
}

void hyxTVFinal(void) {
  g_mem_fd = -1;  // the memory handle belongs to the connection, which closes it
  int fd = g_disp_fd.exchange(-1);
  if (fd >= 0) DevClose(fd);
}

int hyxDemuxInit(void) {
  int fd = g_demux_fd.load();
  if (fd >= 0) return fd;
  fd = DevOpen(kDemuxDriver, O_RDWR | O_CLOEXEC);
  if (fd < 0) fprintf(stderr, "[hyxDemuxInit] open %s failed\n", kDemuxDriver);
  g_demux_fd = fd;
  return fd;
}

void hyxDemuxTerm(void) {
  int fd = g_demux_fd.exchange(-1);
  if (fd > 0) DevClose(fd);
}

int hyxGetDispDrvID(void) { return g_disp_fd; }
int hyxGetDemuxHandle(void) { return g_demux_fd; }
int hyxGetMemHandle(void) { return g_mem_fd; }

// The 32-bit result wraps after about 49.7 days.
uint32_t hyxGetTickCount(void) { return uint32_t(plat::GetClock().MonotonicMs() - g_tick_base_ms.load()); }

int hyxCompareTickCount(uint32_t start, uint32_t ms) {
  uint32_t now = hyxGetTickCount();
  if (now < start) return 1;  // the count wrapped
  // Only the low 16 bits of ms count, so 65535 is the longest interval. With start 1000 and ms 500
  // the result turns to 1 at tick 1500.
  return now - start >= (ms & 0xFFFF) ? 1 : 0;
}

int hyxSleep(uint32_t ms) {
  plat::GetClock().SleepMs(ms);
  return 0;
}

// Cuts the time to 16 bits, which hyxSleep does not: 65536 becomes 0.
void kdSleep(uint32_t ms) { hyxSleep(ms & 0xFFFF); }
uint32_t kdGetTickCount(void) { return hyxGetTickCount(); }
int kdCompareTickCount(uint32_t start, uint32_t ms) { return hyxCompareTickCount(start, ms); }

void hyxDelay50ns(void) {
  // The volatile asm keeps the compiler from dropping the loop; its duration depends on the
  // processor clock.
  for (int i = 0; i < 64; i++) __asm__ __volatile__("nop");
}

int hyxSetProcessName(const char* name) {
  // PR_SET_NAME names the calling thread, and Linux keeps at most 15 characters.
  return prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name ? name : ""), 0, 0, 0);
}

int hyxGetCurThreadID(void) { return static_cast<int>(syscall(SYS_gettid)); }

// Directories count as existing too; a dangling symbolic link does not.
int hyxCheckFileExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 ? 1 : 0;
}

const char* hyxGetEnvironment(const char* name) { return name ? getenv(name) : nullptr; }

// The buffer must have room for 512 bytes; a longer path gives 0.
int hyxGetWorkingDirectory(char* buffer) { return buffer && getcwd(buffer, 512) ? 1 : 0; }

const char* hyxGetDirSeparator(void) { return "/"; }

int hyxGetVersion(int32_t* major, int32_t* minor) {
  if (major) *major = 1;
  if (minor) *minor = 12;
  return 1;
}

void dbg_printf(const char*, ...) {}
