// ioremap, the uncached window and remap_pfn_range onto the simulated physical space.
#include <mutex>

#include "internal.h"
#include "kshim/control.h"
#include "sim/physmem.h"

namespace {

// Guards the count of injected remap failures; the address conversions below keep no state here
// and go straight to the simulated physical space.
std::mutex g_mutex;
int g_remap_failures = 0;

}  // namespace

namespace kshim {

void InjectRemapFailure(int count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_remap_failures = count;
}

}  // namespace kshim

void __iomem* ioremap(unsigned long phys, unsigned long size) { return sim::PhysToVirt(phys, size ? size : 1); }

void iounmap(volatile void __iomem*) {}

// Keeps the low 29 bits, so 0xB0001000 becomes physical 0x10001000.
void* kshim_kseg1(unsigned long address) { return sim::PhysToVirt(address & 0x1FFFFFFFul); }

unsigned long virt_to_phys(volatile void* address) {
  uint32_t phys = 0;
  // A failed lookup gives 0, the same value as physical address 0.
  return sim::VirtToPhys(address, &phys) ? phys : 0;
}

void* phys_to_virt(unsigned long phys) { return sim::PhysToVirt(phys); }

int remap_pfn_range(struct vm_area_struct* vma, unsigned long address, unsigned long pfn, unsigned long size,
                    pgprot_t) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An injected failure is used up before the arguments are checked, so an invalid call consumes
    // one too.
    if (g_remap_failures > 0) {
      g_remap_failures--;
      return -EAGAIN;
    }
  }
  // Subtracting from vm_end, once address is known not to exceed it, avoids the wrap that address
  // + size could have.
  if (!vma || size == 0 || size % PAGE_SIZE || address % PAGE_SIZE || address < vma->vm_start ||
      address > vma->vm_end || size > vma->vm_end - address)
    return -EINVAL;
  // Widened before the shift, so a 32-bit unsigned long loses no high bits.
  const uint64_t phys = static_cast<uint64_t>(pfn) << PAGE_SHIFT;
  if (phys >= sim::kPhysSpaceSize || size > sim::kPhysSpaceSize - phys) return -EINVAL;
  void* at = sim::MapPhysAlias(reinterpret_cast<void*>(address), static_cast<uint32_t>(phys), size,
                               (vma->vm_flags & VM_WRITE) != 0);
  return at ? 0 : -EAGAIN;
}
