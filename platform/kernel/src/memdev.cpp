// The shim's own memory driver: /dev/mem (minor 1) and /dev/veltrareg (minor 200) map physical
// ranges into a program, at mmap offset = physical address. Only ranges of the board's declared
// memory map are given out (any declared memory or register region: the register device also
// reaches memory, which the display side reads frame buffers through). Anything else is refused
// with -EINVAL and a log line.
#include "internal.h"
#include "sim/physmem.h"

namespace {

const unsigned kMemMinor = 1;
const unsigned kRegMinor = 200;

int MemOpen(struct inode* inode, struct file*) {
  unsigned minor = iminor(inode);
  return minor == kMemMinor || minor == kRegMinor ? 0 : -ENXIO;
}

int MemMmap(struct file* file, struct vm_area_struct* vma) {
  const unsigned minor = iminor(file->f_inode);
  const uint64_t phys = static_cast<uint64_t>(vma->vm_pgoff) << PAGE_SHIFT;
  const uint64_t length = vma->vm_end - vma->vm_start;
  bool allowed = sim::RegionCovers(phys, length, sim::RegionKind::kRegisters) ||
                 sim::RegionCovers(phys, length, sim::RegionKind::kMemory);
  if (!allowed) {
    printk("<3>%s: mapping 0x%llx (+0x%llx) is not a declared region\n", minor == kMemMinor ? "mem" : "veltrareg",
           static_cast<unsigned long long>(phys), static_cast<unsigned long long>(length));
    return -EINVAL;
  }
  return remap_pfn_range(vma, vma->vm_start, vma->vm_pgoff, length, pgprot_noncached(vma->vm_page_prot));
}

const struct file_operations kMemOps = [] {
  struct file_operations ops = {};
  ops.open = MemOpen;
  ops.mmap = MemMmap;
  return ops;
}();

}  // namespace

namespace kshim {

void RegisterMemoryDriver() { register_chrdev(1, "mem", &kMemOps); }

}  // namespace kshim
