// Calls between the two CPUs, in one process.
//
// Routines are kept in one table by name. InstallRoutine puts a routine in it (the main CPU's
// routines that the second CPU calls, and the simulated second CPU's own routines); CallSlave runs
// one by name on the calling thread. This table is the one place where the path through the
// two-CPU driver will come in.
//
// Memory both CPUs see is the board's DRAM (sim/physmem.h), which every program of the board
// maps. Malloc hands out the arena of CPUCOMM_ARENA_SIZE bytes at the physical addresses
// CPUCOMM_PHYS_BASE onward, first fit, in 32-byte units, with freed neighbours merged; the
// allocator's bookkeeping lives outside the arena, so nothing the CPUs write there can damage it.
// The bookkeeping is the process's own: only the main program allocates two-CPU memory. The
// address conversions cover all of DRAM (the second CPU's stream rings lie outside the arena).

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "Utility.h"
#include "platform/crc.h"
#include "sim/physmem.h"

namespace {

const int kModule = 14;  // the A/V core's trace entry
const size_t kUnit = 32;
const size_t kMaxRoutines = 128;
const size_t kMaxRoutineName = 63;

struct Channel {
  std::mutex mutex;
  bool initialised = false;
  bool held = false;  // the second CPU is being reloaded
  std::map<std::string, Corv_Util_CPUCommRoutine> routines;

  uint8_t* arena = nullptr;
  std::map<size_t, size_t> free_blocks;  // offset -> size
  std::map<size_t, size_t> used_blocks;  // offset -> size
  uint8_t* share_info = nullptr;
};

Channel& TheChannel() {
  static Channel* channel = new Channel;  // never destroyed: the arena stays mapped until exit
  return *channel;
}

// Maps the arena on first use (called with the mutex held).
bool MapArena(Channel& c) {
  if (c.arena) return true;
  void* p = sim::PhysToVirt(CPUCOMM_PHYS_BASE, CPUCOMM_ARENA_SIZE);
  if (!p) {
    MSG_TRACE(kModule, -1, "CPUComm: cannot map the shared arena\n");
    return false;
  }
  c.arena = static_cast<uint8_t*>(p);
  c.free_blocks[0] = CPUCOMM_ARENA_SIZE;
  return true;
}

void* Allocate(Channel& c, size_t size) {
  if (size == 0 || size > CPUCOMM_ARENA_SIZE || !MapArena(c)) return nullptr;
  size_t need = (size + kUnit - 1) / kUnit * kUnit;
  for (auto it = c.free_blocks.begin(); it != c.free_blocks.end(); ++it) {
    if (it->second < need) continue;
    size_t offset = it->first, left = it->second - need;
    c.free_blocks.erase(it);
    if (left) c.free_blocks[offset + need] = left;
    c.used_blocks[offset] = need;
    std::memset(c.arena + offset, 0, need);
    return c.arena + offset;
  }
  return nullptr;
}

bool Release(Channel& c, void* address) {
  if (!c.arena) return false;
  uint8_t* p = static_cast<uint8_t*>(address);
  if (p < c.arena || p >= c.arena + CPUCOMM_ARENA_SIZE) return false;
  auto used = c.used_blocks.find(static_cast<size_t>(p - c.arena));
  if (used == c.used_blocks.end()) return false;
  size_t offset = used->first, size = used->second;
  c.used_blocks.erase(used);
  auto next = c.free_blocks.lower_bound(offset);
  if (next != c.free_blocks.end() && offset + size == next->first) {
    size += next->second;
    next = c.free_blocks.erase(next);
  }
  if (next != c.free_blocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += size;
      return true;
    }
  }
  c.free_blocks[offset] = size;
  return true;
}

}  // namespace

extern "C" {

int Corv_Util_CPUComm_Init(int flag) {
  (void)flag;
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!MapArena(c)) return -1;
  c.initialised = true;
  return 0;
}

int Corv_Util_CPUComm_InstallRoutine(const char* name, Corv_Util_CPUCommRoutine routine) {
  if (!name || !*name || !routine || std::strlen(name) > kMaxRoutineName) return -1;
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.routines.count(name) && c.routines.size() >= kMaxRoutines) {
    MSG_TRACE(kModule, -1, "CPUComm: routine table full, %s not installed\n", name);
    return -1;
  }
  c.routines[name] = routine;  // installing a name again replaces its routine
  return 0;
}

int Corv_Util_CPUComm_CallSlave(const char* name, const uint32_t* args, uint32_t* results) {
  if (!name || !args || !results) return CPUCOMM_BAD_CALL;
  if (args[0] > CPUCOMM_MAX_ARGS) {
    MSG_TRACE(kModule, -1, "CPUComm: %s called with %u argument words (at most %d)\n", name, args[0],
              CPUCOMM_MAX_ARGS);
    return CPUCOMM_BAD_CALL;
  }
  Corv_Util_CPUCommRoutine routine = nullptr;
  {
    Channel& c = TheChannel();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.initialised || c.held) return CPUCOMM_NOT_READY;
    auto it = c.routines.find(name);
    if (it == c.routines.end()) return CPUCOMM_NO_ROUTINE;
    routine = it->second;
  }
  // The routine gets its own copy of exactly the words the caller gave, and a cleared result.
  uint32_t in[CPUCOMM_MAX_ARGS + 1] = {0};
  std::memcpy(in, args, (args[0] + 1) * sizeof(uint32_t));
  uint32_t out[CPUCOMM_RESULT_WORDS] = {0};
  routine(in, out);
  std::memcpy(results, out, sizeof out);
  return CPUCOMM_DELIVERED;
}

void* Corv_Util_CPUComm_Malloc(unsigned int size) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  return Allocate(c, size);
}

void Corv_Util_CPUComm_Free(void* address) {
  if (!address) return;
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (address == c.share_info) return;  // the shared information area lives as long as the process
  if (!Release(c, address)) MSG_TRACE(kModule, -1, "CPUComm: free of %p, which is no shared block\n", address);
}

uint32_t Corv_Util_CPUComm_Convert2PhyAddr(void* address) {
  uint32_t phys = 0;
  if (!address || !sim::VirtToPhys(address, &phys) || !sim::RegionCovers(phys, 1, sim::RegionKind::kMemory)) return 0;
  return phys;
}

void* Corv_Util_CPUComm_Convert2VirtualAddr(uint32_t address, unsigned int length) {
  if (!sim::RegionCovers(address, length ? length : 1, sim::RegionKind::kMemory)) return nullptr;
  return sim::PhysToVirt(address, length ? length : 1);
}

void* Corv_Util_CPUComm_CreatShareInfo(unsigned int* length) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.share_info) c.share_info = static_cast<uint8_t*>(Allocate(c, CPUCOMM_SHARE_INFO_SIZE));
  if (c.share_info && length) *length = CPUCOMM_SHARE_INFO_SIZE;
  return c.share_info;
}

uint32_t Corv_Util_Name2ID(const char* name, unsigned int size, int create) {
  (void)size;
  (void)create;
  if (!name) return 0;
  uint32_t id = plat::Crc32(0, name, std::strlen(name));
  return id ? id : 1;
}

void* Corv_Util_CPUComm_CreatSingleInfo(uint32_t id, unsigned int size, void* base, unsigned int offset) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (id == 0 || !base || base != c.share_info) return nullptr;
  // Entries stay word aligned: the stored size is the asked size rounded up to 4 bytes.
  uint64_t stored = (static_cast<uint64_t>(size) + 3) & ~uint64_t(3);
  if (offset % 4 != 0 || offset > CPUCOMM_SHARE_INFO_SIZE - 8 || stored > CPUCOMM_SHARE_INFO_SIZE - 8 - offset) {
    MSG_TRACE(kModule, -1, "CPUComm: no room for a %u-byte entry at offset %u of the shared information\n", size,
              offset);
    return nullptr;
  }
  uint32_t header[2];
  std::memcpy(header, c.share_info + offset, sizeof header);
  if (header[0] != 0) return nullptr;  // an entry is already there (another thread made one first)
  header[0] = id;
  header[1] = static_cast<uint32_t>(stored);
  std::memcpy(c.share_info + offset, header, sizeof header);
  uint8_t* data = c.share_info + offset + 8;
  std::memset(data, 0, stored);
  uint64_t next = offset + 8 + stored;
  if (next + 4 <= CPUCOMM_SHARE_INFO_SIZE) std::memset(c.share_info + next, 0, 4);  // the list's end
  return data;
}

int Corv_Util_CPUComm_Reset(int on) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.held = on != 0;
  return 0;
}

}  // extern "C"
