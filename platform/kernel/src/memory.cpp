// Kernel memory and the copies to and from user memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "internal.h"
#include "kshim/control.h"
#include "sim/physmem.h"

namespace {

// Serves kernel allocations from the C heap or, for GFP_DMA, from a fixed window of simulated
// physical memory, and copies to and from user memory once the address has passed a check. Tests
// can steer both sides: injected counters make allocations fail, and injected address ranges make
// copies fail. One mutex guards those injected settings, while the DMA area has its own. A block
// needs no tag for its origin, because freeing asks the DMA area first and falls back to the heap.
std::mutex g_mutex;
int g_alloc_successes = 0;
int g_alloc_failures = 0;
struct Range {
  uintptr_t start;
  size_t length;
};
std::vector<Range> g_bad;

// Successes are used up before failures: with 2 and 1 injected, two allocations work, the third
// fails and later ones work again.
bool AllocationFails() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_alloc_failures == 0) return false;
  if (g_alloc_successes > 0) {
    g_alloc_successes--;
    return false;
  }
  g_alloc_failures--;
  return true;
}

// An address in the first 4096 bytes is bad, which covers null, and so is a range that would wrap
// past the top of the address space.
bool BadUserRange(const void* address, size_t length) {
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a < 4096) return true;
  if (length > UINTPTR_MAX - a) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Both ranges are half-open: a bad range at 0x5000 of 0x10 bytes catches a 16-byte copy at
  // 0x4FF8, but not one that starts at 0x5010.
  for (const Range& r : g_bad)
    if (r.start < a + std::max<size_t>(length, 1) && a < r.start + r.length) return true;
  return false;
}

// The DMA area: blocks by offset, first fit in 16-byte units; freed neighbours merge.
struct DmaArea {
  std::mutex mutex;
  uint8_t* base = nullptr;
  std::map<size_t, size_t> free_blocks{{0, KSHIM_DMA_SIZE}};
  std::map<size_t, size_t> used_blocks;
};

DmaArea& Dma() {
  static auto* area = new DmaArea;  // used until the process ends
  return *area;
}

void* DmaAlloc(size_t size) {
  DmaArea& a = Dma();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (!a.base) a.base = static_cast<uint8_t*>(sim::PhysToVirt(KSHIM_DMA_PHYS, KSHIM_DMA_SIZE));
  if (!a.base || size > KSHIM_DMA_SIZE) return nullptr;
  // Zero bytes still take a block, so each live block has its own offset: 0 and 16 become 16, 17
  // becomes 32.
  const size_t need = (std::max<size_t>(size, 1) + 15) & ~size_t(15);
  for (auto it = a.free_blocks.begin(); it != a.free_blocks.end(); ++it) {
    if (it->second < need) continue;
    const size_t offset = it->first, left = it->second - need;
    a.free_blocks.erase(it);
    if (left) a.free_blocks[offset + need] = left;
    a.used_blocks[offset] = need;
    return a.base + offset;
  }
  return nullptr;
}

// False when the block is not in the DMA area.
bool DmaFree(const void* block) {
  DmaArea& a = Dma();
  std::lock_guard<std::mutex> lock(a.mutex);
  const auto* p = static_cast<const uint8_t*>(block);
  if (!a.base || p < a.base || p >= a.base + KSHIM_DMA_SIZE) return false;
  auto used = a.used_blocks.find(static_cast<size_t>(p - a.base));
  if (used == a.used_blocks.end()) return true;  // not a block start: nothing to free
  size_t offset = used->first, size = used->second;
  a.used_blocks.erase(used);
  // The used block was never in the free map, so this finds the free block after it. Freeing
  // offset 16, size 16, with free blocks 0+16 and 32+32 first grows to 16+48, then joins the left
  // one as 0+64.
  auto next = a.free_blocks.lower_bound(offset);
  if (next != a.free_blocks.end() && offset + size == next->first) {
    size += next->second;
    next = a.free_blocks.erase(next);
  }
  if (next != a.free_blocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += size;
      return true;
    }
  }
  a.free_blocks[offset] = size;
  return true;
}

}  // namespace

namespace kshim {

void InjectKmallocFailure(int successes, int failures) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_alloc_successes = successes;
  g_alloc_failures = failures;
}

void InjectBadUserAddress(const void* address, size_t length) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bad.push_back({reinterpret_cast<uintptr_t>(address), std::max<size_t>(length, 1)});
}

void ClearBadUserAddresses() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bad.clear();
}

}  // namespace kshim

void* kmalloc(size_t size, gfp_t flags) {
  if (AllocationFails()) return nullptr;
  if (flags & GFP_DMA) return DmaAlloc(size);
  return std::malloc(size ? size : 1);
}

void* kzalloc(size_t size, gfp_t flags) {
  if (AllocationFails()) return nullptr;
  if (flags & GFP_DMA) {
    void* p = DmaAlloc(size);
    if (p) std::memset(p, 0, size);
    return p;
  }
  return std::calloc(1, size ? size : 1);
}

void kfree(const void* block) {
  if (!block || DmaFree(block)) return;
  std::free(const_cast<void*>(block));
}
void* vmalloc(unsigned long size) { return kmalloc(size, GFP_KERNEL); }
void vfree(const void* block) { kfree(block); }

int access_ok(int, const void __user* address, unsigned long size) { return !BadUserRange(address, size); }

// All or nothing: the result is the count of bytes not copied, so it is either 0 or n.
unsigned long copy_to_user(void __user* to, const void* from, unsigned long n) {
  if (n == 0) return 0;
  if (BadUserRange(to, n)) return n;
  std::memcpy(to, from, n);
  return 0;
}

unsigned long copy_from_user(void* to, const void __user* from, unsigned long n) {
  if (n == 0) return 0;
  if (BadUserRange(from, n)) {
    std::memset(to, 0, n);  // as the kernel does: the destination never holds stale bytes
    return n;
  }
  std::memcpy(to, from, n);
  return 0;
}
