// The register bus: accessors, and the blocks models hook on it.
#include "sim/regbus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "sim/physmem.h"

namespace sim {

namespace {

struct Bus {
  std::shared_mutex mutex;
  std::vector<RegisterBlock*> blocks;  // sorted by base
  std::atomic<int> count{0};
  // Changes (under the unique lock) at every attach and detach: a thread's remembered block of
  // plain reads is good while it is unchanged. Starts at 1: 0 is "none remembered".
  std::atomic<uint64_t> generation{1};
};

// The block of plain reads (RegisterBlock::SetPlainReads) this thread last read, by the virtual
// range it reached it through: good while no block was attached or detached and no alias changed.
struct PlainRange {
  uint64_t generation = 0;
  uint64_t alias_generation = 0;
  uintptr_t start = 0;
  uint32_t size = 0;
};
thread_local PlainRange t_plain __attribute__((tls_model("initial-exec")));  // see VirtToPhys's

Bus& TheBus() {
  static Bus* bus = new Bus;  // used until the process ends
  return *bus;
}

// Whether `p` is aligned for a register of `width` bytes (1, 2 or 4). A mask, not `%`: with the
// width known only at run time, `%` is a division at every register access.
bool Aligned(const void* p, unsigned width) { return (reinterpret_cast<uintptr_t>(p) & (width - 1)) == 0; }

// Plain memory access of one register: a single load or store when aligned.
uint32_t LoadMem(const volatile void* address, unsigned width) {
  auto* p = const_cast<void*>(const_cast<const void*>(address));
  const bool aligned = Aligned(p, width);
  switch (width) {
    case 1: return __atomic_load_n(static_cast<uint8_t*>(p), __ATOMIC_SEQ_CST);
    case 2:
      if (aligned) return __atomic_load_n(static_cast<uint16_t*>(p), __ATOMIC_SEQ_CST);
      {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
    case 4:
      if (aligned) return __atomic_load_n(static_cast<uint32_t*>(p), __ATOMIC_SEQ_CST);
      {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
    default: return 0;
  }
}

// A single store of one register when aligned, with the given memory order (the accessors'
// stores are sequentially consistent; RegisterBlock::StoreOwned's are release stores).
template <int kOrder>
void StoreMemOrdered(volatile void* address, unsigned width, uint32_t value) {
  auto* p = const_cast<void*>(address);
  const bool aligned = Aligned(p, width);
  switch (width) {
    case 1: __atomic_store_n(static_cast<uint8_t*>(p), static_cast<uint8_t>(value), kOrder); break;
    case 2:
      if (aligned) {
        __atomic_store_n(static_cast<uint16_t*>(p), static_cast<uint16_t>(value), kOrder);
      } else {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
      }
      break;
    case 4:
      if (aligned) {
        __atomic_store_n(static_cast<uint32_t*>(p), value, kOrder);
      } else {
        std::memcpy(p, &value, 4);
      }
      break;
    default: break;
  }
}

void StoreMem(volatile void* address, unsigned width, uint32_t value) {
  StoreMemOrdered<__ATOMIC_SEQ_CST>(address, width, value);
}

bool ValidWidth(unsigned width) { return width == 1 || width == 2 || width == 4; }

// The attached block that holds [phys, phys + width), or null; under the bus's lock.
RegisterBlock* BlockAt(const Bus& bus, uint32_t phys, unsigned width) {
  auto it = std::upper_bound(bus.blocks.begin(), bus.blocks.end(), phys,
                             [](uint32_t v, const RegisterBlock* b) { return v < b->base(); });
  if (it == bus.blocks.begin()) return nullptr;
  RegisterBlock* block = *(it - 1);
  const uint32_t offset = phys - block->base();
  return offset < block->size() && width <= block->size() - offset ? block : nullptr;
}

// The virtual range around an address that maps the physical space in one piece.
struct Extent {
  uintptr_t start = 0, end = 0;
};

// Runs `fn(block, offset)` under the bus's lock when an attached block holds [phys, phys + width);
// false otherwise. `*mapped`, when asked for, is the address's extent (VirtToPhysExtent), set before
// `fn` runs.
template <typename F>
bool WithBlock(const volatile void* address, unsigned width, F fn, Extent* mapped = nullptr) {
  Bus& bus = TheBus();
  if (bus.count.load(std::memory_order_acquire) == 0) return false;
  uint32_t phys;
  Extent extent;
  if (!VirtToPhysExtent(address, &phys, &extent.start, &extent.end)) return false;
  if (mapped) *mapped = extent;
  std::shared_lock<std::shared_mutex> lock(bus.mutex);
  RegisterBlock* block = BlockAt(bus, phys, width);
  if (!block) return false;
  fn(block, phys - block->base());
  return true;
}

}  // namespace

uint32_t ReadWidth(const volatile void* address, unsigned width) {
  if (!ValidWidth(width)) return 0;
  Bus& bus = TheBus();
  static const std::atomic<uint64_t>& alias_generation = PhysAliasGeneration();
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (a - t_plain.start < t_plain.size && width <= t_plain.size - (a - t_plain.start) &&
      t_plain.generation == bus.generation.load(std::memory_order_acquire) &&
      t_plain.alias_generation == alias_generation.load(std::memory_order_acquire))
    return LoadMem(address, width);  // the block's storage, as its BusRead would load it
  const uint64_t aliases = alias_generation.load(std::memory_order_acquire);
  Extent mapped;
  uint32_t value = 0;
  const bool hooked = WithBlock(
      address, width,
      [&](RegisterBlock* b, uint32_t offset) {
        if (b->plain_reads()) {
          // The block as this mapping shows it: where the mapping holds it in one piece.
          const uintptr_t from = std::max(a - offset, mapped.start);
          const uintptr_t to = std::min(a - offset + b->size(), mapped.end);
          const uint64_t blocks = bus.generation.load(std::memory_order_relaxed);  // stable under the lock
          t_plain = {blocks, aliases, from, static_cast<uint32_t>(to - from)};
        }
        value = b->BusRead(offset, width);
      },
      &mapped);
  return hooked ? value : LoadMem(address, width);
}

void WriteWidth(volatile void* address, unsigned width, uint32_t value) {
  if (!ValidWidth(width)) return;
  if (WithBlock(address, width, [&](RegisterBlock* b, uint32_t off) { b->BusWrite(off, width, value); })) return;
  StoreMem(address, width, value);
}

void WriteRep32(volatile void* address, const uint32_t* values, size_t count) {
  if (count == 0) return;
  if (WithBlock(address, 4, [&](RegisterBlock* b, uint32_t off) { b->BusWriteRep32(off, values, count); })) return;
  for (size_t i = 0; i < count; i++) StoreMem(address, 4, values[i]);
}

uint8_t Read8(const volatile void* address) { return static_cast<uint8_t>(ReadWidth(address, 1)); }
uint16_t Read16(const volatile void* address) { return static_cast<uint16_t>(ReadWidth(address, 2)); }
uint32_t Read32(const volatile void* address) { return ReadWidth(address, 4); }
void Write8(volatile void* address, uint8_t value) { WriteWidth(address, 1, value); }
void Write16(volatile void* address, uint16_t value) { WriteWidth(address, 2, value); }
void Write32(volatile void* address, uint32_t value) { WriteWidth(address, 4, value); }

uint32_t ReadPhys(uint32_t phys, unsigned width) {
  void* p = PhysToVirt(phys, width);
  return p ? ReadWidth(p, width) : 0;
}

void WritePhys(uint32_t phys, unsigned width, uint32_t value) {
  void* p = PhysToVirt(phys, width);
  if (p) WriteWidth(p, width, value);
}

std::vector<std::string> AttachedBlocks() {
  Bus& bus = TheBus();
  std::shared_lock<std::shared_mutex> lock(bus.mutex);
  std::vector<std::string> names;
  for (const RegisterBlock* b : bus.blocks) names.push_back(b->name());
  return names;
}

// --- RegisterBlock ---

RegisterBlock::RegisterBlock(std::string name, uint32_t phys_base, uint32_t size)
    : name_(std::move(name)), base_(phys_base), size_(size),
      mem_(static_cast<uint8_t*>(PhysToVirt(phys_base, size))) {
  if (!mem_ || size == 0) {
    std::fprintf(stderr, "sim: register block %s at 0x%x (+0x%x) is outside the physical space\n", name_.c_str(),
                 phys_base, size);
    std::abort();
  }
}

RegisterBlock::~RegisterBlock() { Detach(); }

void RegisterBlock::Add(Behaviour b) {
  auto it = std::upper_bound(behaviours_.begin(), behaviours_.end(), b.offset,
                             [](uint32_t v, const Behaviour& x) { return v < x.offset; });
  behaviours_.insert(it, std::move(b));
}

void RegisterBlock::SetWriteOneToClear(uint32_t offset, uint32_t length) {
  Add({offset, length, Kind::kWriteOneToClear, nullptr, nullptr});
}
void RegisterBlock::SetReadOnly(uint32_t offset, uint32_t length) {
  Add({offset, length, Kind::kReadOnly, nullptr, nullptr});
}
void RegisterBlock::SetWriteHandler(uint32_t offset, uint32_t length, WriteHandler fn) {
  Add({offset, length, Kind::kWriteHandler, std::move(fn), nullptr});
}
void RegisterBlock::SetReadHandler(uint32_t offset, uint32_t length, ReadHandler fn) {
  read_handlers_ = true;
  Add({offset, length, Kind::kReadHandler, nullptr, std::move(fn)});
}

const RegisterBlock::Behaviour* RegisterBlock::Find(uint32_t offset, bool for_write) const {
  // Behaviours are few per block and sorted; walk back from the last one starting at or before
  // the offset.
  auto it = std::upper_bound(behaviours_.begin(), behaviours_.end(), offset,
                             [](uint32_t v, const Behaviour& x) { return v < x.offset; });
  while (it != behaviours_.begin()) {
    --it;
    if (offset - it->offset < it->length) {
      bool is_write = it->kind != Kind::kReadHandler;
      if (is_write == for_write) return &*it;
    }
  }
  return nullptr;
}

bool RegisterBlock::Attach() {
  Bus& bus = TheBus();
  std::unique_lock<std::shared_mutex> lock(bus.mutex);
  if (attached_) return true;
  for (const RegisterBlock* b : bus.blocks)
    if (uint64_t(b->base_) < uint64_t(base_) + size_ && uint64_t(base_) < uint64_t(b->base_) + b->size_) return false;
  auto it = std::upper_bound(bus.blocks.begin(), bus.blocks.end(), base_,
                             [](uint32_t v, const RegisterBlock* b) { return v < b->base(); });
  bus.blocks.insert(it, this);
  attached_ = true;
  bus.count.fetch_add(1, std::memory_order_release);
  bus.generation.fetch_add(1, std::memory_order_release);
  return true;
}

void RegisterBlock::Detach() {
  Bus& bus = TheBus();
  std::unique_lock<std::shared_mutex> lock(bus.mutex);
  if (!attached_) return;
  bus.blocks.erase(std::find(bus.blocks.begin(), bus.blocks.end(), this));
  attached_ = false;
  bus.count.fetch_sub(1, std::memory_order_release);
  bus.generation.fetch_add(1, std::memory_order_release);
}

uint32_t RegisterBlock::Load(uint32_t offset, unsigned width) const {
  if (offset >= size_ || width > size_ - offset || !ValidWidth(width)) return 0;
  return LoadMem(mem_ + offset, width);
}

void RegisterBlock::Store(uint32_t offset, unsigned width, uint32_t value) {
  if (offset >= size_ || width > size_ - offset || !ValidWidth(width)) return;
  StoreMem(mem_ + offset, width, value);
}

void RegisterBlock::StoreOwned(uint32_t offset, unsigned width, uint32_t value) {
  if (offset >= size_ || width > size_ - offset || !ValidWidth(width)) return;
  StoreMemOrdered<__ATOMIC_RELEASE>(mem_ + offset, width, value);
}

void RegisterBlock::SetBits32Owned(uint32_t offset, uint32_t bits) {
  if (offset % 4 || offset >= size_ || size_ - offset < 4) return;
  auto* word = reinterpret_cast<uint32_t*>(mem_ + offset);
  __atomic_store_n(word, __atomic_load_n(word, __ATOMIC_RELAXED) | bits, __ATOMIC_RELEASE);
}

void RegisterBlock::ClearBits32Owned(uint32_t offset, uint32_t bits) {
  if (offset % 4 || offset >= size_ || size_ - offset < 4) return;
  auto* word = reinterpret_cast<uint32_t*>(mem_ + offset);
  __atomic_store_n(word, __atomic_load_n(word, __ATOMIC_RELAXED) & ~bits, __ATOMIC_RELEASE);
}

void RegisterBlock::SetBits32(uint32_t offset, uint32_t bits) {
  if (offset % 4 || offset >= size_ || size_ - offset < 4) return;
  __atomic_fetch_or(reinterpret_cast<uint32_t*>(mem_ + offset), bits, __ATOMIC_SEQ_CST);
}

void RegisterBlock::ClearBits32(uint32_t offset, uint32_t bits) {
  if (offset % 4 || offset >= size_ || size_ - offset < 4) return;
  __atomic_fetch_and(reinterpret_cast<uint32_t*>(mem_ + offset), ~bits, __ATOMIC_SEQ_CST);
}

uint32_t RegisterBlock::BusRead(uint32_t offset, unsigned width) {
  if (const Behaviour* b = Find(offset, false)) return b->read(offset, width);
  return Load(offset, width);
}

void RegisterBlock::BusWriteRep32(uint32_t offset, const uint32_t* values, size_t count) {
  for (size_t i = 0; i < count; i++) BusWrite(offset, 4, values[i]);
}

void RegisterBlock::BusWrite(uint32_t offset, unsigned width, uint32_t value) {
  const Behaviour* b = Find(offset, true);
  if (!b) {
    Store(offset, width, value);
    return;
  }
  switch (b->kind) {
    case Kind::kReadOnly: return;
    case Kind::kWriteHandler: b->write(offset, width, value); return;
    case Kind::kWriteOneToClear: {
      // Clear the written ones in the aligned word holding the register (host byte order).
      uint32_t word = offset & ~3u;
      uint32_t shift = (offset & 3u) * 8;
      if ((offset & 3u) + width <= 4 && size_ - word >= 4) {
        uint32_t mask = width == 4 ? value : (value & ((1u << (8 * width)) - 1)) << shift;
        ClearBits32(word, mask);
      } else {
        Store(offset, width, Load(offset, width) & ~value);
      }
      return;
    }
    case Kind::kReadHandler: return;  // not a write behaviour
  }
}

}  // namespace sim
