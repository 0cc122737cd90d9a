// Fuzz target of the EPG engine: the event dispatcher with every analyser (as the present event of
// a service, so the audio table is filled too) and the flat copy, the section header analysis
// with the walk over a section's events, the schedule walk over up to eight sections, and the
// present/following update of two sections with every reader of the stored events. The first byte
// picks the path; no read may leave the input, no write the work area or the storage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "epg_internal.h"
#include "epg_si.h"

namespace {

using namespace epg;

const uint8_t* g_data;
size_t g_size;

// Sections of the walk: each slot takes a 2-byte length and that many bytes of the input.
int FuzzFetch(uint32_t, uint16_t, uint16_t, int, int, int, uint8_t* slots, uint32_t* count) {
  size_t at = 0;
  uint32_t n = 0;
  while (n < SI_EIT_SLOTS && at + 2 <= g_size) {
    size_t length = (g_data[at] << 8 | g_data[at + 1]) % (kSectionMax + 1);
    at += 2;
    if (length > g_size - at) length = g_size - at;
    std::memcpy(slots + n * kSectionMax, g_data + at, length);
    at += length;
    n++;
  }
  *count = n;
  return 0;
}

// Present/following sections 0 and 1: the first two slots of the input.
int FuzzPf(int, int, int section, int, uint8_t* data, uint32_t* size) {
  *size = 0;
  if (section < 0 || section >= 2) return SI_ERR_NO_DATA;
  size_t at = 0;
  for (int i = 0; i <= section; i++) {
    if (at + 2 > g_size) return SI_ERR_NO_DATA;
    size_t length = (g_data[at] << 8 | g_data[at + 1]) % (kSectionMax + 1);
    at += 2;
    if (length > g_size - at) length = g_size - at;
    if (i == section) {
      std::memcpy(data, g_data + at, length);
      *size = static_cast<uint32_t>(length);
    }
    at += length;
  }
  return SI_OK;
}

void Check(const uint8_t* header) {
  uint32_t total;
  std::memcpy(&total, header + EPG_HDR_TOTAL_SIZE, 4);
  if (total > EPG_STORAGE_SIZE) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  data++;
  size--;
  static std::vector<uint8_t> area(kWorkAreaSize), storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  pthread_mutex_lock(&gSiAribEitMut);
  if (kind == 0) {
    // One event: its bytes are the whole event loop.
    WorkReset(area.data(), kWorkAreaSize);
    uint32_t consumed = 0, position = 0;
    std::vector<uint8_t> event(data, data + size);  // exactly the input, so overreads show
    if (_prgArib_EitEventDescriptorParse(event.data(), static_cast<uint32_t>(event.size()), 0x0400, 1, &consumed,
                                         &position) == 0) {
      if (consumed < 12 || consumed > event.size() + 257) __builtin_trap();
      g_eit.Section()->service_id = 0x0400;
      FlatSizes sizes;
      FlatMeasure(g_eit.Section(), &sizes);
      FlatWriteHeader(header, 0, 0x0400, sizes);
      _prgArib_EitSchDatacopy(storage.data(), EPG_STORAGE_SIZE);
    }
  } else if (kind == 1) {
    // A section: its header, then every event of its loop.
    std::vector<uint8_t> section(data, data + size);
    WorkReset(area.data(), kWorkAreaSize);
    uint32_t length = 0;
    if (_prgArib_EitSectionAnalyze(section.data(), static_cast<uint32_t>(section.size()), &length) == 0) {
      const uint32_t loop = length - 15;
      uint32_t walked = 0, offset = 14;
      while (walked + 12 <= loop) {
        CountersReset();
        if (_prgArib_EitEventDescriptorParse(section.data() + offset, loop - walked, 0x0400, 0, &walked, &offset))
          break;
        g_eit.event_count++;
      }
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  if (kind == 2) {
    g_data = data;
    g_size = size;
    SetSectionFetch(FuzzFetch);
    uint8_t flag = 0;
    for (int call = 0; call < 64; call++) {
      const int result = _prgArib_EitTVServiceParse(storage.data(), 13, 0x0400, 1, 6, 1, &flag, header, 0);
      if (result != 0) break;
      Check(header);
      if (!flag) break;
    }
    SetSectionFetch(nullptr);
  }
  if (kind == 3) {
    g_data = data;
    g_size = size;
    static const SiOps ops = [] {
      SiOps o = RealSiOps();
      o.GetEitPfData = FuzzPf;
      return o;
    }();
    SetSiOps(&ops);
    _prgArib_EitpfafterParse(0x7FE0, 0x0400, 0x4E, 0);
    uint8_t info[2 * EPG_EVENT_HEADER_SIZE];
    if (_prgArib_EitpfGetInfoSize(0, 0x0400, info, 0) == 0) {
      Check(info);
      Check(info + EPG_EVENT_HEADER_SIZE);
    }
    uint32_t copied = EPG_STORAGE_SIZE;
    _prgArib_EitpfDatacopy(storage.data(), &copied, 0x0400, 1, 1, 0);
    if (copied > EPG_STORAGE_SIZE) __builtin_trap();
    uint8_t rating[1024];
    uint32_t rating_size = sizeof rating;
    _prgArib_GetCurParentalControl(rating, &rating_size);
    if (rating_size > sizeof rating) __builtin_trap();
    _prgArib_CheckCurrentEventRelay();
    _prgArib_CheckEventGroup(0x0400, 3);
    uint8_t group[EPG_MV_GROUP_RECORD_SIZE];
    if (_prgArib_EitMV_GetMVGroupContent() == 0) _prgArib_EitMV_GetNextMVComponetContent(group);
    SetSiOps(nullptr);
  }
  return 0;
}
