// The flash memories: a file-backed MTD character device on the kernel shim.
#include "sim/flash.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kshim/control.h"
#include "kshim/kernel.h"
#include "platform/paths.h"

namespace sim {

namespace {

// Each flash pairs a host file with a geometry and sits in one process-wide map, keyed by index.
// AddFlash checks the geometry, prepares the file, enters the flash in the map and makes its node;
// from then on the Mtd handlers turn a node's minor back into the index and work on the file. Two
// levels of lock are used: g_mutex guards the map, and each flash's own mutex guards its file
// access, counters and faults. A lookup lets go of g_mutex before the flash's mutex is taken, so
// the two are not held together.
constexpr unsigned kMtdMajor = 90;

// Held by shared_ptr so that a call in progress keeps its flash, and the descriptor in it, open
// even if RemoveFlash drops the map entry meanwhile; the last holder closes the file.
struct Flash {
  FlashGeometry geometry;
  int fd = -1;
  std::mutex mutex;
  FlashStats stats;
  FlashFault fault;
  uint32_t erase_calls = 0, write_calls = 0;  // since the fault was set
  ~Flash() {
    if (fd >= 0) close(fd);
  }
};

std::mutex g_mutex;
// Callers hold g_mutex. The map is allocated once and not destroyed, so it stays usable while
// other static objects are torn down at exit.
std::map<unsigned, std::shared_ptr<Flash>>& Flashes() {
  static auto* flashes = new std::map<unsigned, std::shared_ptr<Flash>>;
  return *flashes;
}

// Looks the flash up afresh on each call, so a file opened before RemoveFlash gets null here and
// its handler answers -ENODEV. Minors 14 and 15 both lead to flash 7.
std::shared_ptr<Flash> Of(struct file* file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Flashes().find(iminor(file->f_inode) / 2);
  return it == Flashes().end() ? nullptr : it->second;
}

int MtdOpen(struct inode* inode, struct file*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Flashes().count(iminor(inode) / 2) ? 0 : -ENODEV;
}

int MtdRelease(struct inode*, struct file*) { return 0; }

ssize_t MtdRead(struct file* file, char __user* user, size_t count, loff_t* pos) {
  std::shared_ptr<Flash> f = Of(file);
  if (!f) return -ENODEV;
  std::lock_guard<std::mutex> lock(f->mutex);
  // A position equal to the size is allowed and reads 0 bytes, the usual end of file; the check
  // also keeps the subtraction below from wrapping.
  if (*pos < 0 || uint64_t(*pos) > f->geometry.size) return -EINVAL;
  const size_t n = count < f->geometry.size - size_t(*pos) ? count : f->geometry.size - size_t(*pos);
  std::vector<uint8_t> bytes(n);
  if (n && pread(f->fd, bytes.data(), n, *pos) != ssize_t(n)) return -EIO;
  if (n && copy_to_user(user, bytes.data(), n)) return -EFAULT;
  *pos += loff_t(n);
  return ssize_t(n);
}

ssize_t MtdWrite(struct file* file, const char __user* user, size_t count, loff_t* pos) {
  std::shared_ptr<Flash> f = Of(file);
  if (!f) return -ENODEV;
  std::lock_guard<std::mutex> lock(f->mutex);
  // Unlike a read, a write at exactly the size is refused, unless it is empty.
  if (*pos < 0 || uint64_t(*pos) >= f->geometry.size) return count ? -EINVAL : 0;
  const size_t n = count < f->geometry.size - size_t(*pos) ? count : f->geometry.size - size_t(*pos);
  std::vector<uint8_t> fresh(n), old(n);
  if (n && copy_from_user(fresh.data(), user, n)) return -EFAULT;
  // Counted before the comparisons, so the first write after SetFlashFault is number 1 and a fault
  // field of 0 matches no call. A write whose user buffer cannot be copied is not counted.
  ++f->write_calls;
  if (f->write_calls == f->fault.fail_write_at) return -EIO;
  if (f->write_calls == f->fault.drop_write_at) {
    // A dropped write looks like a good one from outside: it enters the statistics and moves the
    // position, and only the file is left alone.
    f->stats.write_sizes.push_back(uint32_t(n));
    *pos += loff_t(n);
    return ssize_t(n);
  }
  // The old bytes are needed because the result is old & new: 0xF0 in the file followed by a write
  // of 0x0F leaves 0x00.
  if (n && pread(f->fd, old.data(), n, *pos) != ssize_t(n)) return -EIO;
  for (size_t i = 0; i < n; i++) old[i] &= fresh[i];  // programming only clears bits
  if (n && pwrite(f->fd, old.data(), n, *pos) != ssize_t(n)) return -EIO;
  f->stats.write_sizes.push_back(uint32_t(n));
  *pos += loff_t(n);
  return ssize_t(n);
}

int MtdIoctl(struct inode*, struct file* file, unsigned int cmd, unsigned long arg) {
  std::shared_ptr<Flash> f = Of(file);
  if (!f) return -ENODEV;
  std::lock_guard<std::mutex> lock(f->mutex);
  const FlashGeometry& g = f->geometry;
  switch (cmd) {
    case MEMGETINFO: {
      mtd_info_user info = {};
      info.type = g.oob_size ? MTD_NANDFLASH : MTD_NORFLASH;
      info.flags = MTD_CAP_NORFLASH;
      if (g.oob_size) info.flags = MTD_CAP_NANDFLASH;
      info.size = g.size;
      info.erasesize = g.erase_size;
      info.writesize = g.write_size;
      info.oobsize = g.oob_size;
      return copy_to_user(reinterpret_cast<void*>(arg), &info, sizeof info) ? -EFAULT : 0;
    }
    case MEMERASE: {
      erase_info_user e;
      if (copy_from_user(&e, reinterpret_cast<const void*>(arg), sizeof e)) return -EFAULT;
      // The length is compared with the room left rather than adding start and length, which could
      // overflow 32 bits. With 8192 bytes and 4096-byte blocks, start 4096 and length 8192 fails
      // because only 4096 remain; start 8192 passes the start test but leaves no room for any
      // length.
      if (e.length == 0 || e.start % g.erase_size || e.length % g.erase_size || e.start > g.size ||
          e.length > g.size - e.start)
        return -EINVAL;
      // Only well-formed requests reach the count, and the injected failure comes before any block
      // is touched. This counts calls, while stats.erases below counts blocks.
      if (++f->erase_calls == f->fault.fail_erase_at) return -EIO;
      const std::vector<uint8_t> erased(g.erase_size, 0xFF);
      for (uint32_t at = e.start; at < e.start + e.length; at += g.erase_size) {
        if (pwrite(f->fd, erased.data(), erased.size(), at) != ssize_t(erased.size())) return -EIO;
        f->stats.erases++;
      }
      return 0;
    }
    default: return -ENOTTY;
  }
}

const file_operations kMtdOperations = [] {
  file_operations ops = {};
  ops.open = MtdOpen;
  ops.release = MtdRelease;
  ops.read = MtdRead;
  ops.write = MtdWrite;
  ops.ioctl = MtdIoctl;
  return ops;
}();

}  // namespace

bool AddFlash(unsigned index, const std::string& backing, const FlashGeometry& g, std::string* error) {
  return AddFlash(index, "/dev/mtd" + std::to_string(index), backing, g, error);
}

bool AddFlash(unsigned index, const std::string& node, const std::string& backing, const FlashGeometry& g,
              std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (index > 15) return fail("no MTD device numbers past 15");
  // The zero tests stand before the remainders they protect from division by zero. A NAND of 8 MiB
  // with 128 KiB blocks and 2048-byte pages passes: 64 blocks of 64 pages.
  if (g.size == 0 || g.erase_size == 0 || g.size % g.erase_size || g.write_size == 0 || g.erase_size % g.write_size)
    return fail("the flash geometry does not divide into whole blocks");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (node.empty() || node[0] != '/') return fail("the node path " + node + " is not absolute");
  // Refused before the backing file is opened, so a duplicate index cannot disturb a file.
  if (Flashes().count(index)) return fail("flash " + std::to_string(index) + " is already there");
  static std::once_flag registered;
  // One registration of the major serves every index, and RemoveFlash leaves it in place.
  std::call_once(registered, [] { register_chrdev(kMtdMajor, "mtd", &kMtdOperations); });
  auto flash = std::make_shared<Flash>();
  flash->geometry = g;
  size_t slash = backing.rfind('/');
  if (slash != std::string::npos && slash > 0) plat::MakeDirs(backing.substr(0, slash));
  // Without O_TRUNC, so existing content survives. On the failure returns below, the shared_ptr
  // closes the descriptor.
  flash->fd = open(backing.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (flash->fd < 0) return fail(backing + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(flash->fd, &st) != 0) return fail(backing + ": " + std::strerror(errno));
  // A file of any other size loses its content here. Cutting it to zero first makes the final
  // length exactly g.size, so the next start keeps it; a fill that stopped short leaves a short
  // file, which is filled again.
  if (uint64_t(st.st_size) != g.size) {  // a new chip comes erased
    const std::vector<uint8_t> erased(g.erase_size, 0xFF);
    if (ftruncate(flash->fd, 0) != 0) return fail(backing + ": " + std::strerror(errno));
    for (uint32_t at = 0; at < g.size; at += g.erase_size)
      if (pwrite(flash->fd, erased.data(), erased.size(), at) != ssize_t(erased.size()))
        return fail(backing + ": " + std::strerror(errno));
  }
  Flashes()[index] = flash;
  kshim::Mknod(node, kMtdMajor, index * 2);
  return true;
}

// Only the map entry goes; the node and the backing file stay, so the same index can be added
// again with its content.
void RemoveFlash(unsigned index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Flashes().erase(index);
}

void SetFlashFault(unsigned index, const FlashFault& fault) {
  std::shared_ptr<Flash> f;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Flashes().find(index);
    if (it == Flashes().end()) return;
    f = it->second;
  }
  std::lock_guard<std::mutex> lock(f->mutex);
  f->fault = fault;
  // Restarting the counts makes the fault numbers relative to this call: fail_write_at = 1 means
  // the very next write.
  f->erase_calls = f->write_calls = 0;
}

// Returns a copy taken under the flash's lock; an unknown index gives empty statistics.
FlashStats FlashStatsOf(unsigned index) {
  std::shared_ptr<Flash> f;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Flashes().find(index);
    if (it == Flashes().end()) return {};
    f = it->second;
  }
  std::lock_guard<std::mutex> lock(f->mutex);
  return f->stats;
}

bool AttachBoardFlash(std::string* error) {
  static std::mutex mutex;
  static bool done = false;
  // Held for the whole setup, so a second caller waits until the first has finished.
  std::lock_guard<std::mutex> lock(mutex);
  if (done) return true;
  const std::string run = plat::RunDir();
  if (run.empty()) {
    if (error) *error = "no private run folder for the flash files";
    return false;
  }
  const std::string dir = run + "/flash";
  // Geometry order is size, erase block, write unit, OOB: mtd4's 0xA00000 bytes make 160 blocks of
  // 64 KiB. Only mtd2 has OOB bytes, which is what makes MEMGETINFO report it as NAND.
  struct Board {
    unsigned index;
    FlashGeometry geometry;
  } board[] = {{0, {512u << 10, 64u << 10, 1, 0}},
               {1, {4u << 20, 64u << 10, 1, 0}},
               {2, {8u << 20, 128u << 10, 2048, 64}},
               {4, {0xA00000u, 64u << 10, 1, 0}}};
  for (const Board& b : board)
    if (!AddFlash(b.index, dir + "/mtd" + std::to_string(b.index) + ".bin", b.geometry, error)) return false;
  if (!AddFlash(kBoardSpiFlash, "/tmp/spi", dir + "/spi.bin", {512u << 10, 4u << 10, 1, 0}, error)) return false;
  done = true;
  return true;
}

}  // namespace sim
