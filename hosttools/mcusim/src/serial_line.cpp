/*
 * Creates a pseudo-terminal, keeps its master end for the caller and publishes the other end as a
 * symbolic link at the path given. Open undoes its partial work through Close on failure and
 * leaves the reason in error_. For an orderly end, WaitPeerClosed comes before Close: it needs the
 * master still open to see the peer leave.
 */
#include "mcusim/SerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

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
  // While this descriptor is open, the master sees no hang-up, even when the peer closes its own.
  held_ = open(pts_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw;
  if (held_ < 0 || tcgetattr(held_, &raw) != 0) {
    error_ = pts_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  // Without raw mode the terminal would echo and translate bytes, so binary frames would arrive
  // changed.
  cfmakeraw(&raw);
  tcsetattr(held_, TCSANOW, &raw);

  struct stat st;
  // lstat looks at the link itself, so a dangling one is found and replaced too.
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
  // link_ is set only after symlink succeeds, so a failed Open never removes a file it did not
  // create.
  if (!link_.empty()) unlink(link_.c_str());
  link_.clear();
  if (held_ >= 0) close(held_);
  if (master_ >= 0) close(master_);
  held_ = master_ = -1;
}

bool SerialLine::WaitPeerClosed(int timeout_ms) {
  if (master_ < 0) return true;
  if (held_ >= 0) close(held_);
  held_ = -1;
  // The master end reports a hang-up once the last descriptor of the other end is closed. The
  // bridge is a real process on a real line: this waits in real time.
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    struct pollfd p = {master_, 0, 0};
    const int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (rc < 0 && errno != EINTR) return false;
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
  }
}

}  // namespace mcusim
