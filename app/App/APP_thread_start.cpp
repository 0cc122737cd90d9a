// The application services' thread start (APP_thread_start.h).
#include "APP_thread_start.h"

#include <atomic>
#include <cstring>
#include <string>

namespace appthread {
namespace {

int CreateDefault(pthread_t* thread, void* (*routine)(void*), void* argument) {
  return pthread_create(thread, nullptr, routine, argument);
}

std::atomic<Starter> g_starter{CreateDefault};

}  // namespace

int Start(pthread_t* thread, const char* name, void* (*routine)(void*), void* argument) {
  const int error = g_starter.load()(thread, routine, argument);
  // After a failed start *thread is undefined, so only a successful start is named.
  if (error == 0 && name) {
    // Linux refuses a name longer than 15 bytes plus the terminator, so a longer one is cut.
    const std::string shown(name, strnlen(name, 15));
    // A naming failure is ignored, since the thread already exists by then.
    pthread_setname_np(*thread, shown.c_str());
  }
  return error;
}

void SetStarter(Starter starter) { g_starter.store(starter ? starter : CreateDefault); }

}  // namespace appthread
