// Calls between the two CPUs: the front of both ways, and the direct way in one process.
//
// Init chooses the way (TV_CPUCOMM; see Utility.h): the driver when the board has /dev/cpu_comm in
// this process (cpucomm_driver.cpp), or the direct way. Names travel as ids of the names both CPUs
// know (sim/slave_names.h); InstallRoutine makes its name known.
//
// The direct way: routines are kept in one table by name. InstallRoutine puts a routine in it (the
// main CPU's routines that the second CPU calls, and a test's stand-ins of the second CPU's);
// CallSlave runs one by name on the calling thread.
//
// Memory both CPUs see is the board's DRAM (sim/physmem.h), which every program of the board
// maps. Malloc hands out the arena of CPUCOMM_ARENA_SIZE bytes at the physical addresses
// CPUCOMM_PHYS_BASE onward, first fit, in 32-byte units, with freed neighbours merged; the
// allocator's bookkeeping lives outside the arena, so nothing the CPUs write there can damage it.
// The bookkeeping is the process's own: only the main program allocates two-CPU memory. The
// address conversions cover all of DRAM (the second CPU's stream rings lie outside the arena).

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "Utility.h"
#include "cpucomm_internal.h"
#include "sim/physmem.h"
#include "sim/slave_names.h"

namespace {

const int kModule = 14;  // the A/V core's trace entry
const size_t kUnit = 32;
const size_t kMaxRoutines = 128;
const size_t kMaxRoutineName = 63;

enum class Way { kNone, kDirect, kDriver };

struct Channel {
  std::mutex mutex;
  Way way = Way::kNone;
  bool held = false;  // the second CPU is being reloaded (direct way)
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

Way CurrentWay() {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.way;
}

}  // namespace

namespace cpucomm {

bool RunInstalled(uint32_t id, const uint32_t* args, uint32_t* results) {
  const std::string name = sim::SlaveNameOf(id);
  Corv_Util_CPUCommRoutine routine = nullptr;
  {
    Channel& c = TheChannel();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.routines.find(name);
    if (it == c.routines.end()) return false;
    routine = it->second;
  }
  routine(args, results);
  return true;
}

}  // namespace cpucomm

extern "C" {

int Corv_Util_CPUComm_Init(int flag) {
  (void)flag;
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.way != Way::kNone) return 0;
  const char* want = std::getenv("TV_CPUCOMM");
  const bool direct_only = want && std::strcmp(want, "direct") == 0;
  if (!direct_only && cpucomm::DriverOpen()) {
    c.way = Way::kDriver;
    return 0;
  }
  if (want && std::strcmp(want, "driver") == 0) {
    MSG_TRACE(kModule, -1, "CPUComm: TV_CPUCOMM=driver, but the board has no %s\n", "/dev/cpu_comm");
    return -1;
  }
  if (!MapArena(c)) return -1;
  c.way = Way::kDirect;
  return 0;
}

void Corv_Util_CPUComm_Exit(void) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.way == Way::kDriver) cpucomm::DriverClose();
  c.way = Way::kNone;
  c.held = false;
}

int Corv_Util_CPUComm_InstallRoutine(const char* name, Corv_Util_CPUCommRoutine routine) {
  if (!name || !*name || !routine || std::strlen(name) > kMaxRoutineName) return -1;
  if (sim::AddSlaveName(name) == sim::kNoSlaveId) {
    MSG_TRACE(kModule, -1, "CPUComm: %s has the id of another routine, not installed\n", name);
    return -1;
  }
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
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.way == Way::kDriver) {
      lock.unlock();
      const uint32_t id = sim::SlaveNameId(name);
      if (id == sim::kNoSlaveId) return CPUCOMM_NO_ROUTINE;
      return cpucomm::DriverCall(id, args, results);
    }
    if (c.way == Way::kNone || c.held) return CPUCOMM_NOT_READY;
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
  if (size == 0) return nullptr;
  if (CurrentWay() == Way::kDriver) return cpucomm::DriverMalloc(size);
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  return Allocate(c, size);
}

void Corv_Util_CPUComm_Free(void* address) {
  if (!address) return;
  if (CurrentWay() == Way::kDriver) {
    if (!cpucomm::DriverFree(address))
      MSG_TRACE(kModule, -1, "CPUComm: free of %p, which is no shared block\n", address);
    return;
  }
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
  if (CurrentWay() == Way::kDriver) return cpucomm::DriverShareInfo(length);
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.share_info) c.share_info = static_cast<uint8_t*>(Allocate(c, CPUCOMM_SHARE_INFO_SIZE));
  if (c.share_info && length) *length = CPUCOMM_SHARE_INFO_SIZE;
  return c.share_info;
}

uint32_t Corv_Util_Name2ID(const char* name, unsigned int size, int create) {
  (void)size;
  if (!name) return 0;
  return create ? sim::AddSlaveName(name) : sim::SlaveNameId(name);
}

void* Corv_Util_CPUComm_CreatSingleInfo(uint32_t id, unsigned int size, void* base, unsigned int offset) {
  if (id == 0 || id == CPUCOMM_NO_ID) return nullptr;
  if (CurrentWay() == Way::kDriver) return cpucomm::DriverSingleInfo(id, size, base);
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!base || base != c.share_info) return nullptr;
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
  if (CurrentWay() == Way::kDriver) return cpucomm::DriverReset(on);
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.held = on != 0;
  return 0;
}

}  // extern "C"
