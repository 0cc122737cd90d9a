// The board's physical space: one sparse file mapped shared by every process of the board.
#include "sim/physmem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "board_internal.h"
#include "platform/paths.h"

namespace sim {

namespace {

struct Alias {
  uintptr_t start;
  size_t length;
  uint32_t phys;
};

struct Space {
  int fd = -1;
  uint8_t* base = nullptr;
  std::shared_mutex alias_mutex;
  std::vector<Alias> aliases;  // sorted by start
  // Counts the changes of `aliases` (made under the unique lock), so that a thread's last alias hit
  // can be used again without the lock while nothing changed.
  std::atomic<uint64_t> alias_generation{1};
  std::mutex region_mutex;
  std::vector<Region> regions;
};

// Forgets the aliases inside [start, start + length), keeping the parts of each outside it; under
// the unique lock. True when any alias was there.
bool ForgetAliases(Space& s, uintptr_t start, size_t length) {
  bool found = false;
  std::vector<Alias> keep;
  for (const Alias& al : s.aliases) {
    if (al.start < start + length && start < al.start + al.length) {
      found = true;
      if (al.start < start) keep.push_back({al.start, start - al.start, al.phys});
      if (al.start + al.length > start + length) {
        uintptr_t from = start + length;
        keep.push_back({from, al.start + al.length - from, al.phys + static_cast<uint32_t>(from - al.start)});
      }
    } else {
      keep.push_back(al);
    }
  }
  std::sort(keep.begin(), keep.end(), [](const Alias& x, const Alias& y) { return x.start < y.start; });
  s.aliases.swap(keep);
  return found;
}

[[noreturn]] void Die(const char* what, const std::string& path) {
  std::fprintf(stderr, "sim: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::abort();
}

Space& Init() {
  static Space* space = [] {
    auto* s = new Space;  // lives as long as the process: every mapping points into it
    std::string path = PhysMemPath();
    s->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (s->fd < 0) Die("cannot open", path);
    // Several programs of the board may start at once: the first one sizes the file and powers
    // the board on; the others wait for it.
    if (flock(s->fd, LOCK_EX) != 0) Die("cannot lock", path);
    struct stat st;
    if (fstat(s->fd, &st) != 0) Die("cannot stat", path);
    bool fresh = st.st_size == 0;
    if (static_cast<uint64_t>(st.st_size) < kPhysSpaceSize &&
        ftruncate(s->fd, static_cast<off_t>(kPhysSpaceSize)) != 0)
      Die("cannot size", path);
    void* p = mmap(nullptr, kPhysSpaceSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, s->fd, 0);
    if (p == MAP_FAILED) Die("cannot map", path);
    // The board touches its memory here and there (registers, filter buffers, a driver's pool): a
    // fault maps that page alone, without reading ahead or zeroing the sparse file's neighbours.
    madvise(p, kPhysSpaceSize, MADV_RANDOM);
    s->base = static_cast<uint8_t*>(p);
    if (fresh) PowerOn(s->base);
    flock(s->fd, LOCK_UN);
    s->regions = {
        {"dram", 0x00000000u, 0x10000000u, RegionKind::kMemory},
        {"reg1401", 0x14010000u, 0x10000u, RegionKind::kRegisters},
        {"reg1502", 0x15020000u, 0x10000u, RegionKind::kRegisters},
        {"reg1550", 0x15500000u, 0x10000u, RegionKind::kRegisters},
        {"reg1b00", 0x1B000000u, 0x10000u, RegionKind::kRegisters},
    };
    return s;
  }();
  return *space;
}

}  // namespace

std::string PhysMemPath() { return plat::RunDir() + "/physmem"; }

uint8_t* PhysMemBase() { return Init().base; }

void* PhysToVirt(uint64_t phys, uint64_t length) {
  if (phys >= kPhysSpaceSize || length > kPhysSpaceSize - phys) return nullptr;
  return Init().base + phys;
}

const std::atomic<uint64_t>& PhysAliasGeneration() { return Init().alias_generation; }

bool VirtToPhys(const volatile void* address, uint32_t* phys) {
  uintptr_t start, end;
  return VirtToPhysExtent(address, phys, &start, &end);
}

bool VirtToPhysExtent(const volatile void* address, uint32_t* phys, uintptr_t* start, uintptr_t* end) {
  Space& s = Init();
  auto a = reinterpret_cast<uintptr_t>(address);
  auto b = reinterpret_cast<uintptr_t>(s.base);
  if (a >= b && a - b < kPhysSpaceSize) {
    if (phys) *phys = static_cast<uint32_t>(a - b);
    *start = b;
    *end = b + kPhysSpaceSize;
    return true;
  }
  // Register accesses come in runs through one alias (a driver's register window).
  // Initial-exec: read at every register access, these are a load off the thread pointer rather
  // than a call to the dynamic TLS lookup (the library is loaded with the program, never opened later).
  thread_local uint64_t last_generation __attribute__((tls_model("initial-exec"))) = 0;
  thread_local Alias last __attribute__((tls_model("initial-exec"))){0, 0, 0};
  if (last_generation != s.alias_generation.load(std::memory_order_acquire) || a - last.start >= last.length) {
    std::shared_lock<std::shared_mutex> lock(s.alias_mutex);
    if (s.aliases.empty()) return false;
    auto it = std::upper_bound(s.aliases.begin(), s.aliases.end(), a,
                               [](uintptr_t v, const Alias& al) { return v < al.start; });
    if (it == s.aliases.begin()) return false;
    --it;
    if (a - it->start >= it->length) return false;
    last = *it;
    last_generation = s.alias_generation.load(std::memory_order_relaxed);
  }
  if (phys) *phys = last.phys + static_cast<uint32_t>(a - last.start);
  *start = last.start;
  *end = last.start + last.length;
  return true;
}

void* MapPhysAlias(void* at, uint32_t phys, size_t length, bool writable) {
  Space& s = Init();
  if (length == 0 || phys % kPageSize || length % kPageSize || phys >= kPhysSpaceSize ||
      length > kPhysSpaceSize - phys || reinterpret_cast<uintptr_t>(at) % kPageSize)
    return nullptr;
  int prot = PROT_READ | (writable ? PROT_WRITE : 0);
  int flags = MAP_SHARED | (at ? MAP_FIXED : 0);
  void* p = mmap(at, length, prot, flags, s.fd, static_cast<off_t>(phys));
  if (p == MAP_FAILED) return nullptr;
  std::unique_lock<std::shared_mutex> lock(s.alias_mutex);
  auto start = reinterpret_cast<uintptr_t>(p);
  ForgetAliases(s, start, length);  // a fixed mapping replaces what was there, and only that
  Alias alias{start, length, phys};
  s.aliases.insert(std::upper_bound(s.aliases.begin(), s.aliases.end(), start,
                                    [](uintptr_t v, const Alias& al) { return v < al.start; }),
                   alias);
  s.alias_generation.fetch_add(1, std::memory_order_release);
  return p;
}

bool UnmapPhysAlias(void* address, size_t length) {
  Space& s = Init();
  auto start = reinterpret_cast<uintptr_t>(address);
  bool found = false;
  {
    std::unique_lock<std::shared_mutex> lock(s.alias_mutex);
    found = ForgetAliases(s, start, length);
    s.alias_generation.fetch_add(1, std::memory_order_release);
  }
  if (found) munmap(address, length);
  return found;
}

bool DeclareRegion(const std::string& name, uint32_t phys, uint32_t size, RegionKind kind) {
  Space& s = Init();
  if (size == 0 || phys >= kPhysSpaceSize || size > kPhysSpaceSize - phys) return false;
  std::lock_guard<std::mutex> lock(s.region_mutex);
  for (const Region& r : s.regions)
    if (uint64_t(r.phys) < uint64_t(phys) + size && uint64_t(phys) < uint64_t(r.phys) + r.size) return false;
  s.regions.push_back({name, phys, size, kind});
  return true;
}

bool RegionCovers(uint64_t phys, uint64_t length, RegionKind kind) {
  Space& s = Init();
  std::lock_guard<std::mutex> lock(s.region_mutex);
  for (const Region& r : s.regions)
    if (r.kind == kind && phys >= r.phys && length <= r.size && phys - r.phys <= r.size - length) return true;
  return false;
}

std::vector<Region> Regions() {
  Space& s = Init();
  std::lock_guard<std::mutex> lock(s.region_mutex);
  return s.regions;
}

}  // namespace sim
