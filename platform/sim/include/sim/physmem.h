// The simulated board's physical address space.
//
// The SoC addresses 512 MiB (physical 0x00000000..0x1FFFFFFF; the main CPU sees it uncached at
// physical | 0xA0000000). On the PC the whole space is one sparse file, RunDir()/physmem (under
// TV_ROOT), mapped shared by every process of the board: what one program writes (a firmware image,
// a boot logo, a section buffer, a register) every other program of the board sees. Pages that
// were never written cost nothing.
//
// The space holds RAM and the register blocks alike. Registers are plain memory unless a model
// hooks them on the register bus (sim/regbus.h); software reaches registers through the bus
// accessors, never by dereferencing a pointer, so that hooked registers see every read and write.
//
// Regions: the board's memory map names which ranges are RAM and which are register blocks. Drivers
// that map physical memory into a program on request (/dev/mem, /dev/veltrareg) allow only
// declared regions. The default map is declared on first use; board set-up may declare more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint64_t kPhysSpaceSize = 0x20000000u;  // 512 MiB
constexpr uint32_t kPageSize = 4096;

// The file behind the physical space.
std::string PhysMemPath();

// Start of this process's primary mapping of the whole space (maps it on first use; aborts with a
// message when the file cannot be created or mapped: nothing of the board works without it).
uint8_t* PhysMemBase();

// Address of physical `phys` in the primary mapping, or null when [phys, phys + length) leaves the
// physical space.
void* PhysToVirt(uint64_t phys, uint64_t length = 1);

// Physical address of a pointer into the primary mapping or into an alias mapping (below).
// False for any other address.
bool VirtToPhys(const volatile void* address, uint32_t* phys);
// The same, and the virtual range [*start, *end) around the address that maps the physical space
// in one piece (the primary mapping, or the alias the address is in).
bool VirtToPhysExtent(const volatile void* address, uint32_t* phys, uintptr_t* start, uintptr_t* end);
// Changes whenever an alias is mapped or forgotten: what VirtToPhys said of an address holds while
// it is unchanged (an address in the primary mapping keeps its physical address for good).
const std::atomic<uint64_t>& PhysAliasGeneration();

// Maps [phys, phys + length) a second time (an alias, as remap_pfn_range or an mmap of /dev/mem
// gives a program). With `at` non-null the pages replace whatever is mapped there (MAP_FIXED).
// `phys` and `length` are page multiples. Returns the address, or null. Aliases are known to
// VirtToPhys, so the register bus sees accesses through them.
void* MapPhysAlias(void* at, uint32_t phys, size_t length, bool writable);
// Forgets the aliases inside [address, address + length) and unmaps that range. True when any alias
// was there.
bool UnmapPhysAlias(void* address, size_t length);

// --- the board's memory map ---

enum class RegionKind { kMemory, kRegisters };

struct Region {
  std::string name;
  uint32_t phys;
  uint32_t size;
  RegionKind kind;
};

// Adds a region; false when it leaves the space or overlaps a declared one.
bool DeclareRegion(const std::string& name, uint32_t phys, uint32_t size, RegionKind kind);
// True when [phys, phys + length) lies wholly inside one declared region of that kind.
bool RegionCovers(uint64_t phys, uint64_t length, RegionKind kind);
std::vector<Region> Regions();

// Default map (declared on first use):
//   "dram"     0x00000000  256 MiB  memory
//   "reg1401"  0x14010000   64 KiB  registers (video processor)
//   "reg1502"  0x15020000   64 KiB  registers (demux, OSD planes, two-CPU mailbox, display)
//   "reg1550"  0x15500000   64 KiB  registers (per-plane windows of the later chips)
//   "reg1b00"  0x1B000000   64 KiB  registers (chip id, clocks and resets)

}  // namespace sim
