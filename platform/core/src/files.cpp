/*
 * Replaces files atomically, reads whole files under a size limit, reads files block by block, and
 * spools data to a temporary file that has no lasting name. Failures come back as false or a short
 * count. The system calls are repeated when a signal interrupts a read or write, and partial
 * transfers go on from where they stopped.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"

namespace plat {

namespace {

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, mode_t mode) {
  if (path.empty()) return false;
  std::string dir = Parent(path);
  if (dir != "." && !MakeDirs(dir, 0755)) return false;
  // The temporary file lies beside the target because rename is atomic only within one file
  // system. The process id keeps processes apart, but two threads writing the same path would
  // share the name.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // The umask took bits away at the open; the file gets the permissions asked for.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  // The close comes first in the expression so that the descriptor is released even after an
  // earlier failure.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = (::rename(tmp.c_str(), path.c_str()) == 0);
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable. It is best effort: the new content is
  // already in place, so a failure here still returns true.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t max_size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A refusal here leaves `out` as it was; after this point it is overwritten.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_size) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(got);
  // False if the file shrank or a read failed, with `out` holding the bytes that were read. Bytes
  // appended after the fstat are not read.
  return got == static_cast<size_t>(st.st_size);
}

BlockReader::~BlockReader() { Close(); }

bool BlockReader::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  at_end_ = false;
  failed_ = false;
  return true;
}

void BlockReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  at_end_ = false;
  failed_ = false;
}

// Fills `dst` unless the end, an error or a closed reader stops it, so a short count means one of
// these. Both flags persist until Rewind, Close or Open, and later calls then return 0 without
// reading.
size_t BlockReader::Read(uint8_t* dst, size_t size) {
  size_t got = 0;
  while (got < size && fd_ >= 0 && !at_end_ && !failed_) {
    const ssize_t r = ::read(fd_, dst + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed_ = true;
    else if (r == 0) at_end_ = true;
    else got += static_cast<size_t>(r);
  }
  return got;
}

bool BlockReader::Rewind() {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  at_end_ = false;
  failed_ = false;
  return true;
}

std::string SpoolFile::Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpoolFile::Make() {
  if (fd_ >= 0) return true;
  const std::string folder = Folder();
  // O_TMPFILE creates a file with no directory entry. Where that is refused, a named file is made
  // and unlinked at once; either way the data goes when the last descriptor closes.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = folder + "/spool-XXXXXX";
    fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return false;
    ::unlink(name.c_str());
  }
  fd_ = fd;
  // This path works only inside this process and while fd_ stays open.
  path_ = "/proc/self/fd/" + std::to_string(fd);
  return true;
}

bool SpoolFile::Write(const uint8_t* data, size_t size) {
  while (size > 0 && fd_ >= 0) {
    const ssize_t w = ::write(fd_, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<size_t>(w);
  }
  // With no file made, this is true only for an empty write.
  return size == 0;
}

}  // namespace plat
