// Kernel memory and the copies to and from user memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "internal.h"
#include "kshim/control.h"

namespace {

std::mutex g_mutex;
int g_alloc_successes = 0;
int g_alloc_failures = 0;
struct Range {
  uintptr_t start;
  size_t length;
};
std::vector<Range> g_bad;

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

bool BadUserRange(const void* address, size_t length) {
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a < 4096) return true;
  if (length > UINTPTR_MAX - a) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Range& r : g_bad)
    if (r.start < a + std::max<size_t>(length, 1) && a < r.start + r.length) return true;
  return false;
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

void* kmalloc(size_t size, gfp_t) {
  if (AllocationFails()) return nullptr;
  return std::malloc(size ? size : 1);
}

void* kzalloc(size_t size, gfp_t) {
  if (AllocationFails()) return nullptr;
  return std::calloc(1, size ? size : 1);
}

void kfree(const void* block) { std::free(const_cast<void*>(block)); }
void* vmalloc(unsigned long size) { return kmalloc(size, GFP_KERNEL); }
void vfree(const void* block) { kfree(block); }

int access_ok(int, const void __user* address, unsigned long size) { return !BadUserRange(address, size); }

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
