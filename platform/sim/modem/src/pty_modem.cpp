/*
 * Sets up the pseudo-terminal behind a symbolic link, buffers what the host writes to it, and
 * encodes and checks the data frames. Reads go through Fill, which appends to pending_; the public
 * readers take from its front, so bytes beyond one call's need wait for the next. There is no lock
 * here, so threads sharing an object must take turns.
 */
#include "sim/pty_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/crc.h"
#include "platform/paths.h"

namespace sim {

PtyModem::~PtyModem() { Close(); }

bool PtyModem::Open(const std::string& device) {
  Close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    Close();
    return false;
  }
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
    Close();
    return false;
  }
  // Without raw mode the terminal would echo the modem's bytes, translate carriage returns and
  // hold input back until a line is complete.
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  const size_t slash = device.rfind('/');
  if (slash != std::string::npos && slash > 0) plat::MakeDirs(device.substr(0, slash));
  // symlink fails on an existing path, so a link left there has to go first. The link is made
  // last, when the line is already raw, and link_ is set only on success, so Close() removes no
  // path that Open did not link.
  unlink(device.c_str());
  if (symlink(name, device.c_str()) != 0) {
    Close();
    return false;
  }
  link_ = device;
  return true;
}

void PtyModem::Close() {
  if (!link_.empty()) unlink(link_.c_str());
  link_.clear();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
  pending_.clear();
}

// Short writes are continued from where they stopped. A full line is waited for in turns of up to
// a second, then tried again.
bool PtyModem::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(master_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{master_, POLLOUT, 0};
      poll(&pfd, 1, 1000);
      continue;
    }
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PtyModem::Fill(int guard_ms) {
  if (master_ < 0) return false;
  pollfd pfd{master_, POLLIN, 0};
  const int r = poll(&pfd, 1, guard_ms);
  if (r <= 0) return false;
  char buf[512];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

namespace {
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// The deadline is fixed once and each Fill gets only the time left. Searching all of pending_
// again finds an `end` split over two reads. With "ab\rcd" pending and "\r" as `end`, "ab\r" is
// returned and "cd" stays; on a timeout everything stays pending.
std::string PtyModem::ReadUntil(const std::string& end, int guard_ms) {
  const int64_t until = NowMs() + guard_ms;
  for (;;) {
    const size_t at = pending_.find(end);
    if (at != std::string::npos) {
      std::string out = pending_.substr(0, at + end.size());
      pending_.erase(0, at + end.size());
      return out;
    }
    const int64_t left = until - NowMs();
    if (left <= 0 || !Fill(static_cast<int>(left))) return "";
  }
}

// Unlike ReadUntil, a timeout here still takes off and returns the bytes that did come.
std::string PtyModem::ReadBytes(size_t size, int guard_ms) {
  const int64_t until = NowMs() + guard_ms;
  while (pending_.size() < size) {
    const int64_t left = until - NowMs();
    if (left <= 0 || !Fill(static_cast<int>(left))) break;
  }
  std::string out = pending_.substr(0, size);
  pending_.erase(0, out.size());
  return out;
}

std::string PtyModem::ReadAvailable() {
  while (Fill(0)) {
  }
  std::string out;
  out.swap(pending_);
  return out;
}

namespace basic {

// The check code covers the data before doubling, and the block number is not doubled. Block 1
// with the single data byte 0x10 gives 10 02 01 FE 10 10 10 03 and the two check bytes.
std::string EncodeFrame(uint8_t block, const std::string& data) {
  std::string f = {static_cast<char>(kDle), static_cast<char>(kStx), static_cast<char>(block),
                   static_cast<char>(0xFF - block)};
  for (char c : data) {
    f += c;
    if (static_cast<uint8_t>(c) == kDle) f += c;
  }
  const uint16_t crc = plat::Crc16Arc(data.data(), data.size());
  f += static_cast<char>(kDle);
  f += static_cast<char>(kEtx);
  f += static_cast<char>(crc >> 8);
  f += static_cast<char>(crc & 0xFF);
  return f;
}

// The outputs are written only when every check has passed. The shortest frame, with no data, has
// 8 bytes: four of header, DLE ETX and two of check code.
bool DecodeFrame(const std::string& frame, uint8_t* block, std::string* data) {
  const size_t n = frame.size();
  if (n < 8 || static_cast<uint8_t>(frame[0]) != kDle || static_cast<uint8_t>(frame[1]) != kStx) return false;
  const uint8_t bn = static_cast<uint8_t>(frame[2]);
  if (static_cast<uint8_t>(frame[3]) != 0xFF - bn) return false;
  std::string out;
  size_t i = 4;
  for (; i + 3 < n; i++) {
    const uint8_t c = static_cast<uint8_t>(frame[i]);
    if (c != kDle) {
      out += static_cast<char>(c);
      continue;
    }
    const uint8_t next = static_cast<uint8_t>(frame[i + 1]);
    if (next == kDle) {
      out += static_cast<char>(kDle);
      i++;
    } else if (next == kEtx) {
      break;
    } else {
      return false;
    }
  }
  // DLE ETX must stand exactly four bytes from the end, which rejects extra bytes after the check
  // code. If the loop ran out without finding it, i is at least n - 3 and the first test fails
  // before frame[i + 1] is read.
  if (i + 4 != n || static_cast<uint8_t>(frame[i + 1]) != kEtx) return false;
  const uint16_t crc = static_cast<uint16_t>((static_cast<uint8_t>(frame[i + 2]) << 8) | static_cast<uint8_t>(frame[i + 3]));
  if (crc != plat::Crc16Arc(out.data(), out.size())) return false;
  *block = bn;
  *data = out;
  return true;
}

}  // namespace basic

}  // namespace sim
