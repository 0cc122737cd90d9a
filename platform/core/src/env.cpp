/*
 * Lets environment variables shift IPC keys and ports, choose the bind address and turn off
 * real-time scheduling, and wraps thread creation and naming. Nothing is cached: the environment
 * is read again on each call.
 */
#include "platform/env.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

// An unset, empty or partly numeric value ("12x") gives the fallback. Base 0 lets strtol take
// hexadecimal with 0x and octal with a leading 0, so "010" is 8.
long EnvLong(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 0);
  return (end && *end == '\0') ? n : fallback;
}

}  // namespace

key_t IpcKey(int system_key) {
  return static_cast<key_t>(static_cast<long>(system_key) + EnvLong("TV_IPC_BASE", 0));
}

int Port(int system_port) {
  long base = EnvLong("TV_PORT_BASE", 0);
  if (base == 0) return system_port;
  // Moved ports stay below the kernel's ephemeral range (32768 and up on Linux): a listener there
  // could find its port taken by the local end of some outgoing connection.
  const long span = 32768 - 1024;
  // Wraps into 1024 to 32767: port 8080 with base 30000 gives p = 37056, remainder 5312, port
  // 6336. Adding span before the second remainder keeps a negative p in range.
  const long p = static_cast<long>(system_port) + base - 1024;
  return static_cast<int>(1024 + ((p % span) + span) % span);
}

const char* BindAddress() {
  const char* v = std::getenv("TV_BIND_ADDR");
  return (v && *v) ? v : "127.0.0.1";
}

bool NoRealtime() {
  const char* v = std::getenv("TV_NO_RT");
  return v && *v && std::strcmp(v, "0") != 0;
}

int CreateThread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  // Without attributes there is no scheduling request to drop, so the call goes straight through.
  if (!attr || !NoRealtime()) {
    int rc = pthread_create(thread, attr, fn, arg);
    if (rc == EPERM && attr) {
      // Real-time scheduling refused by the host: run with normal scheduling rather than not at all.
      pthread_attr_t plain;
      // Only the detach state and stack size carry over; the refused policy and priority stay
      // behind.
      pthread_attr_init(&plain);
      int detach = PTHREAD_CREATE_JOINABLE;
      size_t stack = 0;
      pthread_attr_getdetachstate(attr, &detach);
      pthread_attr_setdetachstate(&plain, detach);
      if (pthread_attr_getstacksize(attr, &stack) == 0 && stack) pthread_attr_setstacksize(&plain, stack);
      rc = pthread_create(thread, &plain, fn, arg);
      pthread_attr_destroy(&plain);
    }
    return rc;
  }
  pthread_attr_t copy;
  pthread_attr_init(&copy);
  int detach = PTHREAD_CREATE_JOINABLE;
  size_t stack = 0;
  pthread_attr_getdetachstate(attr, &detach);
  pthread_attr_setdetachstate(&copy, detach);
  if (pthread_attr_getstacksize(attr, &stack) == 0 && stack) pthread_attr_setstacksize(&copy, stack);
  // The new thread takes its creator's scheduling.
  pthread_attr_setinheritsched(&copy, PTHREAD_INHERIT_SCHED);
  int rc = pthread_create(thread, &copy, fn, arg);
  pthread_attr_destroy(&copy);
  return rc;
}

void NameThread(const char* name) { NameThread(pthread_self(), name); }

void NameThread(pthread_t thread, const char* name) {
  if (!name) return;
  // Linux allows 15 characters plus the terminator and refuses longer names, so the name is cut.
  char cut[16];
  std::strncpy(cut, name, sizeof(cut) - 1);
  cut[sizeof(cut) - 1] = '\0';
  pthread_setname_np(thread, cut);
}

}  // namespace plat
