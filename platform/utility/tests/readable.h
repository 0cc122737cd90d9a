// Test helper: whether select() sees a descriptor readable right now.
#pragma once

#include <sys/select.h>

namespace utiltest {

inline bool Readable(int fd) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval tv = {0, 0};
  return select(fd + 1, &set, nullptr, nullptr, &tv) == 1;
}

}  // namespace utiltest
