// Helpers every part of the SI library uses: the assertion line and the library's threads.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "platform/env.h"
#include "si_internal.h"

// Prints failed assertions and creates, names and identifies the library's threads. An assertion
// only prints and returns, so the caller must handle the bad value itself. A thread body calls
// Si_Arib_ThreadBegin first and keeps the handle it returns for its watchdog ticks.
void Si_Arib_AssertFailed(const char* source, int line, const char* expr) {
  std::printf("\nfile %s: line %d: assertion `%s' failed!\n", source, line, expr);
  std::fflush(stdout);
}

int Si_Arib_StartThread(void* (*body)(void*), pthread_t* thread) {
  return plat::CreateThread(thread, nullptr, body, nullptr) == 0 ? 0 : -1;
}

int Si_Arib_ThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

int Si_Arib_ThreadBegin(const char* name, const char* start_line, const char* watchdog) {
  plat::NameThread(name);
  // The caller's text is the format itself and must take exactly one int, the thread id.
  std::printf(start_line, Si_Arib_ThreadId());
  std::fflush(stdout);
  if (!watchdog) return 0;
  int handle = Corv_Utility_Mont_RegisterThread(watchdog);
  if (!handle) {
    std::printf("Failed to register %s", watchdog);
    std::fflush(stdout);
  }
  return handle;
}
