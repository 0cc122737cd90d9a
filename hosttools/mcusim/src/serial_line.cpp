#include "mcusim/SerialLine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"

namespace mcusim {

SerialLine::~SerialLine() { Close(); }

bool SerialLine::Open(const std::string& link) {
  Close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
    Close();
    return false;
  }
  pts_ = ptsname(master_);
  held_ = open(pts_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw;
  if (held_ < 0 || tcgetattr(held_, &raw) != 0) {
    error_ = pts_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  cfmakeraw(&raw);
  tcsetattr(held_, TCSANOW, &raw);

  struct stat st;
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error_ = link + " exists and is not a link; not replacing it";
      Close();
      return false;
    }
    unlink(link.c_str());
  }
  const size_t slash = link.rfind('/');
  if (slash != std::string::npos && slash > 0) plat::MakeDirs(link.substr(0, slash));
  if (symlink(pts_.c_str(), link.c_str()) != 0) {
    error_ = "link " + link + ": " + std::strerror(errno);
    Close();
    return false;
  }
  link_ = link;
  return true;
}

void SerialLine::Close() {
  if (!link_.empty()) unlink(link_.c_str());
  link_.clear();
  if (held_ >= 0) close(held_);
  if (master_ >= 0) close(master_);
  held_ = master_ = -1;
}

bool SerialLine::WaitDrained(int timeout_ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(static_cast<uint64_t>(timeout_ms));
  for (;;) {
    int pending = 0;
    if (held_ < 0 || ioctl(held_, FIONREAD, &pending) != 0 || pending == 0) return true;
    if (clock.MonotonicNs() >= deadline) return false;
    clock.SleepMs(5);
  }
}

}  // namespace mcusim
