// Character devices, the device-node table and the user-space call layer.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "sim/physmem.h"

namespace kshim {
void LinkWaitEntry(wait_queue_head_t* q, kshim_wait_entry* e);
void UnlinkWaitEntry(wait_queue_head_t* q, kshim_wait_entry* e);
}  // namespace kshim

namespace {

// The fops pointer is borrowed from the caller of register_chrdev, not copied. An OpenFile takes
// its own copy of the pointer, so the table it points to must outlive both the registration and
// the files opened through it.
struct Chrdev {
  std::string name;
  const file_operations* fops;
};

struct Node {
  unsigned major;
  unsigned minor;
};

// Guards both Majors() and Nodes(). It is not recursive, and DevOpen lets go of it before calling
// a driver.
std::mutex g_registry_mutex;
std::map<unsigned, Chrdev>& Majors() {
  static auto* majors = new std::map<unsigned, Chrdev>;
  return *majors;
}
std::map<std::string, Node>& Nodes() {
  // Being listed here does not mean a driver exists: opening a node whose major is not registered
  // fails with ENXIO. The map is never destroyed, so threads still running at process exit can use
  // it.
  static auto* nodes = new std::map<std::string, Node>{
      {"/dev/demux", {250, 0}},    {"/dev/cpu_comm", {245, 0}},      {"/dev/mcu_comm", {247, 0}},
      {"/dev/i2c-0", {89, 0}},     {"/dev/i2c-1", {88, 0}},          {"/dev/i2c-2", {87, 0}},
      {"/dev/veltra2dge", {29, 0}}, {"/dev/disp_video", {251, 0}},    {"/dev/vexo_audio", {238, 0}},
      {"/dev/mem", {1, 1}},        {"/dev/veltrareg", {1, 200}},
  };
  return *nodes;
}

void EnsureBuiltins() {
  static std::once_flag once;
  std::call_once(once, [] { kshim::RegisterMemoryDriver(); });
}

// A system path as the table knows it: the TV_ROOT prefix of a resolved path is taken off.
std::string NodePath(const char* path) { return plat::SystemPath(path ? path : ""); }

// ------------------------------------------------------------------ open files

struct OpenFile;

// One link between an open file and one wait queue its driver polls. The owner is weak, so a
// linked entry does not keep a closed file alive.
struct PollEntry : kshim_wait_entry {
  wait_queue_head_t* queue;
  std::weak_ptr<OpenFile> owner;
};

// State behind a descriptor from DevOpen. Files() holds one reference and a call in progress holds
// another, so a close during a read delays Teardown until the read returns. The fd is an eventfd
// whose readability stands for the driver's poll result.
struct OpenFile {
  int fd = -1;
  struct file f = {};
  struct inode ino = {};
  const file_operations* fops = nullptr;
  // Keeps the readable flag and the eventfd counter in step when a call and the refresher update
  // the same file together.
  std::mutex ready_mutex;
  bool readable = false;
  std::mutex polls_mutex;
  std::vector<PollEntry*> polls;
  std::weak_ptr<OpenFile> self;
};

std::mutex g_files_mutex;
std::map<int, std::shared_ptr<OpenFile>>& Files() {
  static auto* files = new std::map<int, std::shared_ptr<OpenFile>>;
  return *files;
}

std::shared_ptr<OpenFile> Lookup(int fd) {
  std::lock_guard<std::mutex> lock(g_files_mutex);
  auto it = Files().find(fd);
  return it == Files().end() ? nullptr : it->second;
}

// Readable is a counter of 1, not readable a counter of 0. Acting just on a change keeps it so:
// two refreshes in a row that find data write a single 1, and the one read that follows resets it
// to 0.
void SetReadable(OpenFile& of, bool readable) {
  std::lock_guard<std::mutex> lock(of.ready_mutex);
  if (readable == of.readable) return;
  of.readable = readable;
  if (readable) {
    uint64_t one = 1;
    ssize_t n = write(of.fd, &one, sizeof one);
    (void)n;
  } else {
    uint64_t value;
    ssize_t n = read(of.fd, &value, sizeof value);
    (void)n;
  }
}

void OnWake(kshim_wait_entry* entry, void*);

struct RegisterTable : poll_table {
  OpenFile* of;
};

// Reached from the driver's poll through qproc. Refresh polls again and again, so a queue already
// in the list is skipped. The entry linked the first time stays until Teardown, and without the
// check each refresh would add another.
void RegisterQueue(struct file*, wait_queue_head_t* queue, poll_table* table) {
  OpenFile* of = static_cast<RegisterTable*>(table)->of;
  std::lock_guard<std::mutex> lock(of->polls_mutex);
  for (PollEntry* e : of->polls)
    if (e->queue == queue) return;
  auto* e = new PollEntry;
  e->point = nullptr;
  e->notify = OnWake;
  e->queue = queue;
  e->owner = of->self;
  of->polls.push_back(e);
  kshim::LinkWaitEntry(queue, e);
}

// Mirrors the driver's poll into the descriptor's readability.
void Refresh(OpenFile& of) {
  // Without a poll method the state set by DevOpen stands.
  if (!of.fops->poll) return;
  RegisterTable table;
  table.qproc = RegisterQueue;
  table.of = &of;
  unsigned mask = of.fops->poll(&of.f, &table);
  // Errors and hangups count as readable, so a waiting caller wakes and learns of them from its
  // next call. A mask with just POLLOUT leaves the descriptor unreadable.
  SetReadable(of, (mask & (POLLIN | POLLRDNORM | POLLERR | POLLHUP)) != 0);
}

// Wakes of the queues a file polls are handled on one thread: the waker may hold locks the driver's
// poll takes.
struct Refresher {
  std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable idle;
  std::deque<std::weak_ptr<OpenFile>> todo;
  // The file being refreshed right now, compared by address in WaitNotBusy and not dereferenced.
  const OpenFile* busy = nullptr;
  kshim::ServiceThread worker;

  void Push(std::weak_ptr<OpenFile> of) {
    std::lock_guard<std::mutex> lock(mutex);
    worker.Ensure([this] { Run(); });
    todo.push_back(std::move(of));
    changed.notify_all();
  }

  void Run() {
    plat::NameThread("kpoll");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Stopping is checked only when the queue is empty, so files already queued are still
      // refreshed before the thread leaves.
      if (todo.empty()) {
        if (worker.Stopping()) return;
        changed.wait(lock);
        continue;
      }
      // The lock on the weak reference fails when the file was closed after its wake was queued,
      // and the entry is dropped.
      std::shared_ptr<OpenFile> of = todo.front().lock();
      todo.pop_front();
      if (!of) continue;
      busy = of.get();
      // The driver's poll runs unlocked. A wake meanwhile calls Push, which needs this mutex.
      lock.unlock();
      Refresh(*of);
      // Dropped before relocking, because this may be the last reference and Teardown would then
      // run the driver's release under the mutex. Busy is cleared after it, so WaitNotBusy cannot
      // return while the reference is still held.
      of.reset();
      lock.lock();
      busy = nullptr;
      idle.notify_all();
    }
  }

  // A file being closed waits until the refresher no longer holds it, so that its release runs
  // on the closing thread, at once.
  void WaitNotBusy(const OpenFile* of) {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [&] { return busy != of; });
  }

  // Refreshes what is queued, then joins the thread (false from a driver's poll on it).
  bool Stop() {
    std::unique_lock<std::mutex> lock(mutex);
    // A thread cannot join itself.
    if (worker.IsCaller()) return false;
    for (;;) {
      worker.Join(lock, [&] { changed.notify_all(); });
      if (todo.empty()) return true;
      worker.Ensure([this] { Run(); });  // queued while the old thread was leaving
    }
  }
};

Refresher& TheRefresher() {
  static auto* r = new Refresher;  // its thread runs until StopDeferredWork
  return *r;
}

// Runs in the waker's context, so it just queues the file and leaves the driver's poll to the
// refresher thread.
void OnWake(kshim_wait_entry* entry, void*) { TheRefresher().Push(static_cast<PollEntry*>(entry)->owner); }

// The last reference is gone: leave the wait queues (before the driver may free them), release.
void Teardown(OpenFile* of) {
  {
    std::lock_guard<std::mutex> lock(of->polls_mutex);
    for (PollEntry* e : of->polls) {
      kshim::UnlinkWaitEntry(e->queue, e);
      delete e;
    }
    of->polls.clear();
  }
  // The descriptor is closed after release, so its number cannot go to another open while the
  // driver is still shutting this file down.
  if (of->fops->release) of->fops->release(&of->ino, &of->f);
  close(of->fd);
  delete of;
}

// Result of a driver call as the C library gives it.
long Finish(long r) {
  kshim::DeliverSignal();
  if (r >= 0) return r;
  errno = r == -ERESTARTSYS ? EINTR : static_cast<int>(-r);
  return -1;
}

}  // namespace

// ------------------------------------------------------------------ registration

int register_chrdev(unsigned int major, const char* name, const struct file_operations* fops) {
  // Major 0 asks for a free number, searched from 254 down and returned: with 254 taken and 253
  // free, the result is 253. A major given by the caller returns 0, or -EBUSY when it is in use.
  if (!name || !fops || major > 511) return -EINVAL;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  std::map<unsigned, Chrdev>& majors = Majors();
  int result = 0;
  if (major == 0) {
    for (unsigned m = 254; m > 0; m--) {
      if (!majors.count(m)) {
        major = m;
        result = static_cast<int>(m);
        break;
      }
    }
    if (major == 0) return -EBUSY;
  } else if (majors.count(major)) {
    return -EBUSY;
  }
  majors[major] = {name, fops};
  // A name that is a path also gets a node with minor 0. A node already in the table keeps its
  // numbers.
  if (name[0] == '/' && !Nodes().count(name)) Nodes()[name] = {major, 0};
  return result;
}

// The name must match the registered one. Nodes stay behind, so a later open of one finds no
// driver and gives ENXIO, while files already open go on using their own fops pointer.
int unregister_chrdev(unsigned int major, const char* name) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = Majors().find(major);
  if (it == Majors().end() || !name || it->second.name != name) return -EINVAL;
  Majors().erase(it);
  return 0;
}

namespace kshim {

// Replaces an existing node of the same path. The major need not have a driver yet.
bool Mknod(const std::string& path, unsigned major, unsigned minor) {
  if (path.empty() || path[0] != '/') return false;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  Nodes()[path] = {major, minor};
  return true;
}

// Either output may be null, and both are left untouched when the path is not found.
bool NodeOf(const std::string& path, unsigned* major, unsigned* minor) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = Nodes().find(NodePath(path.c_str()));
  if (it == Nodes().end()) return false;
  if (major) *major = it->second.major;
  if (minor) *minor = it->second.minor;
  return true;
}

std::string ChrdevName(unsigned major) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = Majors().find(major);
  return it == Majors().end() ? "" : it->second.name;
}

}  // namespace kshim

// ------------------------------------------------------------------ the call layer

int DevOpen(const char* path, int flags, mode_t mode) {
  EnsureBuiltins();
  unsigned major = 0, minor = 0;
  if (!path || !kshim::NodeOf(path, &major, &minor)) {
    if (!path) {
      errno = EFAULT;
      return -1;
    }
    // Paths outside the node table are ordinary files. Their descriptors are not entered in
    // Files(), so the other Dev calls pass them on to the C library.
    return open(plat::Path(path).c_str(), flags, mode);
  }
  const file_operations* fops = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    auto it = Majors().find(major);
    if (it != Majors().end()) fops = it->second.fops;
  }
  if (!fops) {
    errno = ENXIO;  // a node without a driver
    return -1;
  }
  // Held as a raw pointer until open has succeeded and the eventfd exists. Teardown calls release,
  // which must not follow a failed open.
  auto* of = new OpenFile;
  of->fops = fops;
  of->ino.i_rdev = MKDEV(major, minor);
  of->f.f_op = fops;
  of->f.f_flags = static_cast<unsigned>(flags);
  int acc = flags & O_ACCMODE;
  of->f.f_mode = (acc == O_RDONLY || acc == O_RDWR ? FMODE_READ : 0) | (acc == O_WRONLY || acc == O_RDWR ? FMODE_WRITE : 0);
  of->f.f_inode = &of->ino;
  if (fops->open) {
    int r = fops->open(&of->ino, &of->f);
    if (r < 0) {
      delete of;
      return static_cast<int>(Finish(r));
    }
  }
  of->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (of->fd < 0) {
    // The driver's release may change errno, so the eventfd error is kept across it.
    int e = errno;
    if (fops->release) fops->release(&of->ino, &of->f);
    delete of;
    errno = e;
    return -1;
  }
  std::shared_ptr<OpenFile> shared(of, Teardown);
  // Must be set before the first Refresh, since RegisterQueue copies it into the wait entries.
  of->self = shared;
  {
    std::lock_guard<std::mutex> lock(g_files_mutex);
    Files()[of->fd] = shared;
  }
  // The first poll sets the initial state and links the wait queues, so later wakes reach this
  // file. A driver without poll counts as readable from the start.
  if (fops->poll) Refresh(*of);
  else SetReadable(*of, true);
  kshim::DeliverSignal();
  return of->fd;
}

int DevClose(int fd) {
  std::shared_ptr<OpenFile> of;
  {
    std::lock_guard<std::mutex> lock(g_files_mutex);
    auto it = Files().find(fd);
    if (it == Files().end()) return close(fd);
    of = std::move(it->second);
    // Erased before the descriptor is closed. Once closed, the number may be reused by another
    // DevOpen, whose entry this would otherwise remove.
    Files().erase(it);
  }
  TheRefresher().WaitNotBusy(of.get());
  of.reset();  // released now, or when the last call running on it returns
  return 0;
}

bool DevIsDevice(int fd) { return Lookup(fd) != nullptr; }

ssize_t DevRead(int fd, void* buffer, size_t count) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return read(fd, buffer, count);
  if (!of->fops->read) return Finish(-EINVAL);
  long r = of->fops->read(&of->f, static_cast<char*>(buffer), count, &of->f.f_pos);
  // The read may have used up the data, so readiness is taken again. This comes before Finish
  // because the eventfd calls inside can change errno.
  Refresh(*of);
  return Finish(r);
}

ssize_t DevWrite(int fd, const void* buffer, size_t count) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return write(fd, buffer, count);
  if (!of->fops->write) return Finish(-EINVAL);
  long r = of->fops->write(&of->f, static_cast<const char*>(buffer), count, &of->f.f_pos);
  Refresh(*of);
  return Finish(r);
}

ssize_t DevPread(int fd, void* buffer, size_t count, off_t offset) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return pread(fd, buffer, count, offset);
  if (!of->fops->read) return Finish(-EINVAL);
  if (offset < 0) return Finish(-EINVAL);
  // A local position leaves the file's own f_pos where it was, unlike DevRead.
  loff_t pos = offset;
  long r = of->fops->read(&of->f, static_cast<char*>(buffer), count, &pos);
  Refresh(*of);
  return Finish(r);
}

ssize_t DevPwrite(int fd, const void* buffer, size_t count, off_t offset) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return pwrite(fd, buffer, count, offset);
  if (!of->fops->write) return Finish(-EINVAL);
  if (offset < 0) return Finish(-EINVAL);
  loff_t pos = offset;
  long r = of->fops->write(&of->f, static_cast<const char*>(buffer), count, &pos);
  Refresh(*of);
  return Finish(r);
}

int DevIoctl(int fd, unsigned long request, unsigned long arg) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return ioctl(fd, request, arg);
  long r;
  // The unlocked form wins when a driver has both. The request is cut to 32 bits on the way, so a
  // sign-extended value reaches the driver as its low half.
  if (of->fops->unlocked_ioctl) r = of->fops->unlocked_ioctl(&of->f, static_cast<unsigned>(request), arg);
  else if (of->fops->ioctl) r = of->fops->ioctl(&of->ino, &of->f, static_cast<unsigned>(request), arg);
  else r = -ENOTTY;
  Refresh(*of);
  return static_cast<int>(Finish(r));
}

void* DevMmap(void* address, size_t length, int prot, int flags, int fd, off_t offset) {
  std::shared_ptr<OpenFile> of = Lookup(fd);
  if (!of) return mmap(address, length, prot, flags, fd, offset);
  if (!of->fops->mmap) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (length == 0 || offset < 0 || offset % PAGE_SIZE) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  const size_t span = PAGE_ALIGN(length);
  // Reserves an inaccessible address range for the driver's mmap to fill. With 4096-byte pages, a
  // length of 5000 reserves 8192 bytes.
  void* area = mmap(address, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (flags & MAP_FIXED), -1, 0);
  if (area == MAP_FAILED) return MAP_FAILED;
  struct vm_area_struct vma = {};
  vma.vm_start = reinterpret_cast<unsigned long>(area);
  vma.vm_end = vma.vm_start + span;
  // The driver gets the offset in pages: with 4096-byte pages, 0x3000 becomes 3.
  vma.vm_pgoff = static_cast<unsigned long>(offset) >> PAGE_SHIFT;
  vma.vm_flags = ((prot & PROT_READ) ? VM_READ : 0) | ((prot & PROT_WRITE) ? VM_WRITE : 0) |
                 ((flags & MAP_SHARED) ? VM_SHARED : 0);
  vma.vm_page_prot.prot = prot;
  vma.vm_file = &of->f;
  int r = of->fops->mmap(&of->f, &vma);
  if (r < 0) {
    munmap(area, span);
    // Called for its errno, after munmap so that the driver's error is the one the caller sees.
    Finish(r);
    return MAP_FAILED;
  }
  kshim::DeliverSignal();
  return area;
}

// The length is rounded up to whole pages for the alias lookup, matching the span DevMmap
// reserved. A range that is no alias goes to plain munmap.
int DevMunmap(void* address, size_t length) {
  // An aliased range is unmapped by the board as it forgets the alias. Unmapping it a second time
  // here would take away whatever another thread mapped there in between.
  if (sim::UnmapPhysAlias(address, PAGE_ALIGN(length))) return 0;
  return munmap(address, length);
}

namespace kshim {
// Returns false when called on the refresher thread itself; otherwise returns once the queue is
// empty and the thread is joined. A later wake goes through Push, which calls Ensure again.
bool StopPollThread() { return TheRefresher().Stop(); }
}  // namespace kshim

pid_t DevThreadId() { return kshim::CurrentTid(); }

void DevSignalThread(pid_t tid) { kshim::RaiseSignal(tid); }
