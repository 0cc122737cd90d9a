// The one call layer through which user-space code opens and drives devices.
//
// On the set a program calls open("/dev/demux"), ioctl, mmap ... On the PC it calls DevOpen,
// DevIoctl, DevMmap ... with the same arguments. A path that is a node of the board's device-node
// table ("/dev/demux", "/dev/cpu_comm", ..., and nodes made with kshim::Mknod or by a driver that
// registered its node path as its name) goes to the driver loaded in this process; any other path
// goes to the operating system (resolved through the platform path resolver, so "/etc/arib/x" lands
// under TV_ROOT), and so does every other descriptor.
//
// A descriptor handed out for a device is a real descriptor: select() and poll() work on it. It
// reads as readable while the driver's poll reports POLLIN (a driver without poll is always
// readable, as Linux reports); writability is always reported.
//
// Results follow the C library: -1 with errno set from the driver's negative error (ERESTARTSYS
// becomes EINTR), MAP_FAILED for mmap. A signal raised for the thread (kshim::RaiseSignal) is
// delivered, that is cleared, when the call returns.
#pragma once

#include <stddef.h>
#include <sys/types.h>

int DevOpen(const char* path, int flags, mode_t mode = 0);
int DevClose(int fd);
ssize_t DevRead(int fd, void* buffer, size_t count);
ssize_t DevWrite(int fd, const void* buffer, size_t count);
// pread and pwrite: at `offset`, leaving the file position as it is.
ssize_t DevPread(int fd, void* buffer, size_t count, off_t offset);
ssize_t DevPwrite(int fd, const void* buffer, size_t count, off_t offset);
// `arg` is the pointer or number the driver takes; the request keeps the system's literal code.
int DevIoctl(int fd, unsigned long request, unsigned long arg);
inline int DevIoctl(int fd, unsigned long request, const volatile void* arg) {
  return DevIoctl(fd, request, reinterpret_cast<unsigned long>(arg));
}
inline int DevIoctl(int fd, unsigned long request, int arg) {
  return DevIoctl(fd, request, static_cast<unsigned long>(arg));
}
void* DevMmap(void* address, size_t length, int prot, int flags, int fd, off_t offset);
int DevMunmap(void* address, size_t length);
// True for a descriptor DevOpen handed out for a device of the table.
bool DevIsDevice(int fd);

// A signal for a thread of this process, as pthread_kill gives one on the set: `tid` is the value
// DevThreadId returned on that thread. The driver call the thread sleeps in sees it as its driver
// says (an interruptible sleep ends at once, a sleep that re-checks for signals when it is woken
// ends then); it is delivered, that is cleared, when the thread's current or next call returns.
pid_t DevThreadId();
void DevSignalThread(pid_t tid);
