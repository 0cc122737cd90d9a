// The USB stick on the PC: the medium is a folder, mounting is a symbolic link from the mount point
// to it, and every copy is a bounded read of a regular file and an atomic write of the target.
#include "platform/usbstick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr char kMedium[] = "/media/sda1";
constexpr char kNoStickSwitch[] = "/media/sda1.nostick";
constexpr char kMountFailSwitch[] = "/media/sda1.mountfail";

// One mount, unmount or copy at a time in this process (other processes see the file system's own
// atomic steps: the link is made and removed whole, targets are renamed into place).
std::mutex g_mutex;
using Lock = std::lock_guard<std::mutex>;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool StickPresent() { return IsFolder(plat::Path(kMedium)) && !Exists(plat::Path(kNoStickSwitch)); }

// The mount point shows the medium: a link whose target is the resolved medium folder.
bool MountedLocked() {
  const std::string point = plat::Path(USBSTICK_MOUNT_POINT);
  char target[4096];
  const ssize_t n = ::readlink(point.c_str(), target, sizeof target - 1);
  if (n < 0) return false;
  target[n] = '\0';
  return plat::Path(kMedium) == target && StickPresent();
}

bool PlainName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && std::strlen(name) < 256;
}

std::string OnStick(const char* name) { return plat::Path(std::string(USBSTICK_MOUNT_POINT) + "/" + name); }

// Reads a regular file of at most max_size bytes whole.
int ReadBounded(const std::string& path, unsigned int max_size, std::vector<uint8_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? USBSTICK_ERR_NO_FILE : USBSTICK_ERR_IO;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return USBSTICK_ERR_NO_FILE;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_size) {
    ::close(fd);
    return USBSTICK_ERR_TOO_LARGE;
  }
  // The size is taken from what is read, never from stat alone: a file that grows is cut off at
  // the limit plus one byte and refused.
  out.resize(static_cast<size_t>(max_size) + 1);
  size_t got = 0;
  int result = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      result = USBSTICK_ERR_IO;
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (result != 0) return result;
  if (got > max_size) return USBSTICK_ERR_TOO_LARGE;
  out.resize(got);
  return 0;
}

int WriteAtomic(const std::string& path, const uint8_t* data, size_t size) {
  return plat::WriteFileAtomic(path, data, size) ? 0 : USBSTICK_ERR_IO;
}

int SetSwitch(const char* path, int on) {
  const std::string file = plat::Path(path);
  if (on) {
    if (!plat::MakeDirs(plat::Path("/media"))) return -1;
    return plat::WriteFileAtomic(file, "1", 1) ? 0 : -1;
  }
  return ::unlink(file.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

extern "C" {

int UsbStick_Mount(void) {
  Lock lock(g_mutex);
  if (!StickPresent()) return USBSTICK_ERR_NO_STICK;
  if (Exists(plat::Path(kMountFailSwitch))) return USBSTICK_ERR_MOUNT;
  if (MountedLocked()) return 0;
  const std::string point = plat::Path(USBSTICK_MOUNT_POINT);
  // A stale link (a stick pulled while mounted) or an empty folder gives way; anything else holds
  // the mount point and the mount is refused.
  struct stat st;
  if (::lstat(point.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      ::unlink(point.c_str());
    } else if (!S_ISDIR(st.st_mode) || ::rmdir(point.c_str()) != 0) {
      return USBSTICK_ERR_MOUNT;
    }
  }
  const size_t slash = point.rfind('/');
  if (slash != std::string::npos && slash > 0 && !plat::MakeDirs(point.substr(0, slash))) return USBSTICK_ERR_MOUNT;
  if (::symlink(plat::Path(kMedium).c_str(), point.c_str()) != 0) return USBSTICK_ERR_MOUNT;
  return 0;
}

int UsbStick_Unmount(void) {
  Lock lock(g_mutex);
  const std::string point = plat::Path(USBSTICK_MOUNT_POINT);
  struct stat st;
  if (::lstat(point.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return ::unlink(point.c_str()) == 0 ? 0 : USBSTICK_ERR_IO;
  // "rmdir": an empty folder left at the mount point goes too; a full one is not ours to remove.
  if (S_ISDIR(st.st_mode)) ::rmdir(point.c_str());
  return 0;
}

int UsbStick_IsMounted(void) {
  Lock lock(g_mutex);
  return MountedLocked() ? 1 : 0;
}

int UsbStick_Read(const char* name, void* buffer, unsigned int capacity, unsigned int* size) {
  if (!PlainName(name)) return USBSTICK_ERR_NAME;
  if (!buffer || !size) return USBSTICK_ERR_IO;
  Lock lock(g_mutex);
  if (!MountedLocked()) return USBSTICK_ERR_NOT_MOUNTED;
  std::vector<uint8_t> bytes;
  const int read = ReadBounded(OnStick(name), capacity, bytes);
  if (read != 0) return read;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  *size = static_cast<unsigned int>(bytes.size());
  return 0;
}

int UsbStick_Write(const char* name, const void* data, unsigned int size) {
  if (!PlainName(name)) return USBSTICK_ERR_NAME;
  if (!data && size) return USBSTICK_ERR_IO;
  Lock lock(g_mutex);
  if (!MountedLocked()) return USBSTICK_ERR_NOT_MOUNTED;
  return WriteAtomic(OnStick(name), static_cast<const uint8_t*>(data), size);
}

int UsbStick_CopyIn(const char* name, const char* set_path, unsigned int max_size) {
  if (!PlainName(name)) return USBSTICK_ERR_NAME;
  if (!set_path || set_path[0] != '/') return USBSTICK_ERR_NAME;
  Lock lock(g_mutex);
  if (!MountedLocked()) return USBSTICK_ERR_NOT_MOUNTED;
  std::vector<uint8_t> bytes;
  const int read = ReadBounded(OnStick(name), max_size, bytes);
  if (read != 0) return read;
  return WriteAtomic(plat::Path(set_path), bytes.data(), bytes.size());
}

int UsbStick_CopyOut(const char* set_path, const char* name, unsigned int max_size) {
  if (!PlainName(name)) return USBSTICK_ERR_NAME;
  if (!set_path || set_path[0] != '/') return USBSTICK_ERR_NAME;
  Lock lock(g_mutex);
  if (!MountedLocked()) return USBSTICK_ERR_NOT_MOUNTED;
  std::vector<uint8_t> bytes;
  const int read = ReadBounded(plat::Path(set_path), max_size, bytes);
  if (read != 0) return read;
  return WriteAtomic(OnStick(name), bytes.data(), bytes.size());
}

int UsbStick_Remove(const char* name) {
  if (!PlainName(name)) return USBSTICK_ERR_NAME;
  Lock lock(g_mutex);
  if (!MountedLocked()) return USBSTICK_ERR_NOT_MOUNTED;
  const std::string path = OnStick(name);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return USBSTICK_ERR_IO;
}

int UsbStick_Exists(const char* name) {
  if (!PlainName(name)) return 0;
  Lock lock(g_mutex);
  if (!MountedLocked()) return 0;
  struct stat st;
  return ::lstat(OnStick(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int UsbStick_SimInsert(void) {
  if (!plat::MakeDirs(plat::Path(kMedium))) return -1;
  return SetSwitch(kNoStickSwitch, 0);
}

int UsbStick_SimSetNoStick(int on) { return SetSwitch(kNoStickSwitch, on); }
int UsbStick_SimSetMountFailure(int on) { return SetSwitch(kMountFailSwitch, on); }

const char* UsbStick_SimMediumPath(void) {
  thread_local std::string path;
  path = plat::Path(kMedium);
  return path.c_str();
}

}  // extern "C"
