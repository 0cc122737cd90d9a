// Starting slaveload2 from a library: posix_spawn and a wait, no shell.
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "loaderspawn/loaderspawn.h"

// Copies both names into writable strings for argv, spawns the program and reduces its wait status
// to one return value.
extern char** environ;

int RunSlaveLoad2(const char* program, const char* image, uint32_t address) {
  if (!program || !image) return -1;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", address);
  std::string name = program, file = image;
  char* argv[] = {&name[0], &file[0], hex, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; trying again keeps the child from being left unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
