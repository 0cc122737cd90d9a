// Fuzz target of the EIT flash store as a power cut or a bad flash may leave it: its two index
// files, the section files they name, and the paths that read them back (the index load at the
// store's start, Corv_Sem_ReadEitData, the schedule retrieval that fills memory from flash, and the
// event search that reloads a service's eight days).
//
// Input: a flags byte (bits 0-1 the network type, bits 2 and 3 IndexTable.0 and .1 present, bit 4
// run the event search, bit 5 give the section file a matching length and CRC), IndexTable.0 and
// IndexTable.1 each as a 2-byte length and its bytes, then the section file, written for every
// entry (up to four) the index files name. The store (started once, on an empty flash) loads its
// index from these files as at its start, every entry is read back and its day retrieved; then
// the store's thread finishes what the reads queued and memory is emptied for the next input.
// Whatever the files hold: a read hands out only the intact section the file holds, nothing larger
// than the caller's buffer, and retrieval fills no more slots than there are.
#include <ftw.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/paths.h"
#include "si_eit.h"
#include "si_eit_seam.h"
#include "tvtest/fuzz_scratch.h"

extern "C" {
// The A/V core and the service lists the search asks are not part of this target.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  if (count) *count = 0;
  return 0;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return 13; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  if (count) *count = 0;
  return 0;
}
}

namespace {

// The store's start-up waits (a few seconds) pass at once; its minute-long flush period does not,
// so the flush thread sleeps until the store stops.
class StartClock : public plat::ManualClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    const uint64_t now = MonotonicNs();
    if (deadline_ns != kForever && deadline_ns > now && deadline_ns - now <= kJumpNs) AdvanceNs(deadline_ns - now);
    return ManualClock::Wait(point, seen, deadline_ns);
  }

 private:
  static constexpr uint64_t kJumpNs = 10ull * 1000000000u;
};

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveOne, 8, FTW_DEPTH | FTW_PHYS); }

void WaitReady() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Corv_Sem_IsReady()) {
    if (std::chrono::steady_clock::now() > limit) std::abort();  // the index did not load
    sched_yield();
  }
}

void Setup() {
  static const bool ready = [] {
    tvtest::FuzzScratch("eitflashfuzz", true);
    // The threads' start lines go to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    plat::SetClock(new StartClock);
    Si_Arib_TableStoreInit();
    Si_Arib_EitInit();
    if (Corv_Sem_Init() != 1) std::abort();
    WaitReady();
    return true;
  }();
  (void)ready;
}

bool Put(const std::string& path, const uint8_t* data, size_t size) { return tvtest::PutFile(path, data, size); }

// An entry of an index file as the store writes it.
struct Entry {
  uint8_t network, kind;
  uint16_t sid;
  uint32_t year;
  uint8_t month, day, hour, index;
};

std::vector<Entry> Entries(const std::vector<uint8_t>& file) {
  std::vector<Entry> out;
  for (size_t at = 20; at + 16 <= file.size() && out.size() < 4; at += 16) {
    plat::ByteReader r(file.data() + at, 16);
    r.Skip(4);  // CRC
    Entry e;
    e.network = r.U8();
    e.kind = r.U8();
    e.sid = r.U16();
    e.year = r.U32();
    e.month = r.U8();
    e.day = r.U8();
    e.hour = r.U8();
    e.index = r.U8();
    out.push_back(e);
  }
  return out;
}

std::string ItemPath(const Entry& e, bool folder) {
  char name[160];
  if (folder)
    std::snprintf(name, sizeof name, "/etc/arib/eit/eit/%04d%02d%02d", static_cast<int>(e.year), e.month, e.day);
  else
    std::snprintf(name, sizeof name, "/etc/arib/eit/eit/%04d%02d%02d/%02d_%04x_%d_%02d_%d", static_cast<int>(e.year),
                  e.month, e.day, e.network, e.sid, e.kind, e.hour, e.index);
  return plat::Path(name);
}

bool Intact(const uint8_t* s, size_t n) {
  return n >= 16 && Si_Arib_TableGetSectLen(s) + 3u == n && plat::Crc32Mpeg2(s, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const int net = (flags & 3) == 3 ? 0 : flags & 3;
  size_t at = 1;
  std::vector<uint8_t> index[2];
  for (int i = 0; i < 2; i++) {
    if (size - at < 2) return 0;
    const size_t n = (size_t(data[at]) << 8) | data[at + 1];
    at += 2;
    if (n > size - at) return 0;
    index[i].assign(data + at, data + at + n);
    at += n;
  }
  std::vector<uint8_t> section(data + at, data + size);
  if ((flags & 0x20) && section.size() >= 16 && section.size() <= SI_SECTION_MAX) {
    const size_t length = section.size() - 3;
    section[1] = static_cast<uint8_t>((section[1] & 0xF0) | (length >> 8));
    section[2] = static_cast<uint8_t>(length);
    const uint32_t crc = plat::Crc32Mpeg2(section.data(), section.size() - 4);
    for (int i = 0; i < 4; i++) section[section.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  }

  // The store as the files leave it.
  const std::string store = plat::Path("/etc/arib/eit/eit");
  RemoveTree(plat::Path("/etc"));
  if (!plat::MakeDirs(store, 0755)) return 0;
  std::vector<Entry> entries;
  for (int i = 0; i < 2; i++) {
    if (!(flags & (4 << i))) continue;
    if (!Put(store + "/IndexTable." + std::to_string(i), index[i].data(), index[i].size())) return 0;
    for (const Entry& e : Entries(index[i])) entries.push_back(e);
  }
  for (const Entry& e : entries) {
    mkdir(ItemPath(e, true).c_str(), 0755);
    Put(ItemPath(e, false), section.data(), section.size());
  }

  // The search starts from an empty event index (the day-change flush empties it; the other
  // paths do not read it).
  if (flags & 0x10) Corv_Si_Arib_ResetEitServiceEventBuffer();
  Corv_Si_Arib_SetAribDigitalType(net);
  if (Corv_Sem_ReloadIndex() != 1) std::abort();

  std::vector<uint8_t> buffer(SI_SECTION_MAX);
  std::vector<uint8_t> slots(size_t(SI_EIT_SLOTS) * SI_SECTION_MAX);
  for (const Entry& e : entries) {
    // Reads ask for the network the set receives; another network's entries stay unread.
    if (e.network != net) continue;
    // Read back whole, and into a buffer too small for most sections.
    for (uint16_t capacity : {uint16_t(SI_SECTION_MAX), uint16_t(16)}) {
      uint16_t length = capacity;
      const int r = Corv_Sem_ReadEitData(e.sid, e.kind, e.year, e.month, e.day, e.hour, e.index, buffer.data(), &length);
      if (r != 0) continue;
      if (length > capacity || !Intact(buffer.data(), length)) __builtin_trap();
      if (length != section.size() || std::memcmp(buffer.data(), section.data(), length) != 0)
        __builtin_trap();  // the file as it is
    }
    // The entry's day as today: the schedule retrieval of each three-hour segment.
    if (e.year < 2000 || e.year > 2100 || e.month < 1 || e.month > 12 || e.day < 1 || e.day > 28 || e.hour > 23)
      continue;
    Corv_Si_Arib_SetCurrentDate(0, static_cast<int>(e.year), e.month, e.day, e.hour, 0);
    const int table = e.kind == 2 ? 0x58 : 0x50;
    for (int time = 1; time <= 8; time++) {
      uint32_t count = 0;
      const int chan = net == 0 ? 13 : 0x4010;
      const int r = net == 0   ? Corv_Si_Arib_GetEitData(chan, e.sid, 1, time, table, slots.data(), &count)
                    : net == 1 ? Corv_Si_Arib_GetBSEitData(chan, e.sid, 1, time, table, slots.data(), &count)
                               : Corv_Si_Arib_GetCSEitData(chan, e.sid, 1, time, table, slots.data(), &count);
      if (count > SI_EIT_SLOTS) __builtin_trap();
      for (uint32_t i = 0; r == SI_OK && i < count; i++)
        if (!Intact(&slots[size_t(i) * SI_SECTION_MAX], Si_Arib_TableGetSectLen(&slots[size_t(i) * SI_SECTION_MAX]) + 3u))
          __builtin_trap();
    }
    if (flags & 0x10) {
      // An event the index does not know: the search reloads the service's days from flash.
      SiSEvent event = {};
      event.original_network_id = 0x7FE0;
      event.transport_stream_id = 0x4010;
      event.service_id = e.sid;
      event.event_id = 0xFFFF;
      event.kind = e.kind;
      uint32_t found = 0;
      Corv_Si_Arib_GetEitSection(event, buffer.data(), &found);
      if (found > SI_SECTION_MAX) __builtin_trap();
    }
  }

  // Removals the reads queued are done before the next input's files are written, and the
  // sections loaded into memory go (the day-change flush of each network).
  if (Corv_Sem_WaitWritten() != 1) std::abort();
  for (int n = 0; n < 3; n++) si_arib_table_flushAllEITSecINMemforSource(n);
  return 0;
}
