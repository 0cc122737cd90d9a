// Searches on the EIT event index: the events of a genre over the services of one network or all
// three (the toolkit's programme search), and the stored section that carries one event (the EPG
// engine's event parse), reloading the service's schedule when the event is not indexed.
#include <cstring>

#include "si_eit.h"
#include "si_neighbours.h"

namespace {

const char kSiSource[] = "src/corv_sieitsearch";

constexpr int kTerrestrialServices = 150;
constexpr int kTerrestrialRecord = 92;
constexpr int kTerrestrialIdAt = 52;
constexpr uint32_t kSatelliteServices = 250;
constexpr int kSatelliteRecord = 20;
constexpr int kSatelliteIdAt = 4;
constexpr int kBaseListOk = 600;

// Every service of the three networks: 150 terrestrial, 250 BS and 250 CS.
constexpr int kAllServices = kTerrestrialServices + 2 * static_cast<int>(kSatelliteServices);
// Filled from index 0 again by each search. The count is held by the caller, so ids left over from
// an earlier, longer list lie past it and are not read.
uint16_t AllService_id[kAllServices];

// The id is copied bytewise because a record starts at a plain byte offset that need not be
// aligned. Once 650 ids are in, further ones are dropped.
void Append(int* count, const uint8_t* record) {
  if (*count >= kAllServices) return;
  uint16_t sid;
  std::memcpy(&sid, record, sizeof sid);
  AllService_id[(*count)++] = sid;
}

bool Listed(uint32_t sid, int count) {
  for (int i = 0; i < count; i++)
    if (AllService_id[i] == sid) return true;
  return false;
}

// count points at the caller's own size variable, so each event found raises the result directly;
// capacity keeps the value that variable came in with.
struct SearchContext {
  SiSEvent* events;
  int capacity;
  int* count;
  int services;
};

// Si_Arib_EitHashFunc
void Si_Arib_EitHashFunc(kpointer key1, kpointer key2, kpointer value, kpointer context, kpointer) {
  auto* ctx = static_cast<SearchContext*>(context);
  // The keys are packed as in Si_Arib_EitSimpleParse: service 0x0401 with event 0x1234 gives key1
  // 0x04011234, and key2 holds the kind in its top byte above the network id.
  const uint32_t k1 = KPOINTER_TO_UINT(key1), k2 = KPOINTER_TO_UINT(key2), start = KPOINTER_TO_UINT(value);
  // Kind 1 is the schedule on tables 0x?0 and 0x?1. Extended events are indexed under the same
  // genre with kind 2 and are passed over here.
  if ((k2 >> 24) != 1 || !Listed(k1 >> 16, ctx->services)) return;
  // A full array does not stop the walk: the later matches arrive here too and are left out.
  if (*ctx->count >= ctx->capacity) {
    SI_TRACE(2, "size too larger=%d!\n", ctx->capacity);
    return;
  }
  SiSEvent& e = ctx->events[(*ctx->count)++];
  e.original_network_id = static_cast<uint16_t>(k2 & 0xFFFF);
  e.service_id = static_cast<uint16_t>(k1 >> 16);
  e.event_id = static_cast<uint16_t>(k1 & 0xFFFF);
  e.kind = 1;
  e.section_number = static_cast<uint8_t>((k2 >> 16) & 0xFF);
  // The index stores bytes 1 to 4 of the five-byte start time, so the first byte, the high half of
  // the date, is not available here.
  e.start_mjd_high = 0;
  for (int i = 0; i < 4; i++) e.start_time[i] = static_cast<uint8_t>(start >> (24 - 8 * i));
}

// Copies the section the event hash names (gSiEitMutex held): its size, or 0.
uint32_t CopyIndexed(const SiSEvent& event, uint8_t* buffer) {
  // Both keys must be built exactly as Si_Arib_EitSimpleParse builds them, or the lookup misses an
  // event that is indexed.
  const kpointer key1 = KUINT_TO_POINTER((uint32_t(event.service_id) << 16) | event.event_id);
  const kpointer key2 = KUINT_TO_POINTER((uint32_t(event.kind) << 24) | event.original_network_id);
  auto* section = static_cast<const uint8_t*>(k_hash_table_lookup_ext(gSiEitEventHash, key1, key2));
  if (!section) return 0;
  // The length field counts what follows the first three bytes: a field of 100 means a copy of 103
  // bytes.
  const uint32_t length = Si_Arib_TableGetSectLen(section) + 3;
  std::memcpy(buffer, section, length);
  return length;
}

int FindIndexed(const SiSEvent& event) {
  pthread_mutex_lock(&gSiEitMutex);
  const int secno = Si_Eit_IndexedSection(event.service_id, event.event_id, event.kind);
  pthread_mutex_unlock(&gSiEitMutex);
  return secno;
}

// Loads the eight days of a service's schedule from flash: days 1-4 on 0x50/0x58, 5-8 on 0x51/0x59.
void ReloadSchedule(int net, int chan, int sid) {
  // Eight days of eight time slots in two tables make 128 loads. Their results are not looked at;
  // Search finds out by asking the index again.
  for (int day = 1; day <= 8; day++) {
    const int basic = day <= 4 ? 0x50 : 0x51;
    for (int time = 1; time <= 8; time++) {
      Corv_Si_Arib_LoadSectionData(net, chan, sid, day, time, basic);
      Corv_Si_Arib_LoadSectionData(net, chan, sid, day, time, basic + 8);
    }
  }
}

// Looks in the index, reloads the schedule at most once on a miss, then copies the section. The
// returns before the copy leave *size as the caller set it.
int Search(const SiSEvent& event, uint8_t* buffer, uint32_t* size) {
  if (Si_Arib_Table_IsEITFlushing(5)) {
    SI_TRACE(0, "An EIT SCH Data flushing is going on!!!\n");
    return SI_ERR_EIT_FLUSHING;
  }
  int secno = FindIndexed(event);
  if (secno < 0) {
    SI_TRACE(2, "doo not have event id:%d\n", event.event_id);
    const int net = Si_Eit_Network();
    int chan = event.transport_stream_id;
    // On network 0 the loader needs a physical channel, which is derived from the service; 0 means
    // none is known. The other networks pass the transport stream id instead.
    if (net == 0) {
      chan = Corv_Base_GetPhyFromServiceID(event.service_id);
      if (chan == 0) {
        SI_TRACE(2, "Still do not have event id:%d since phy is not available\n", event.event_id);
        return SI_ERR_EVENT_NOT_FOUND;
      }
    }
    ReloadSchedule(net, chan, event.service_id);
    secno = FindIndexed(event);
    if (secno < 0) {
      SI_TRACE(2, "Still do not have event id:%d\n", event.event_id);
      return SI_ERR_EVENT_NOT_FOUND;
    }
  }
  SI_TRACE(2, "find the event(%d:%d)section number:%d\n", event.service_id, event.event_id, secno);
  // The copy is made under the index lock: a section leaves the index before it is freed.
  pthread_mutex_lock(&gSiEitMutex);
  // A section number does not prove that the event is still in the hash. The lock was released in
  // between, and taking a section out removes its hash entries but leaves the ids in the service's
  // block. Hence the check for length 0.
  const uint32_t length = CopyIndexed(event, buffer);
  pthread_mutex_unlock(&gSiEitMutex);
  *size = length;
  if (!length) {
    SI_TRACE(2, "no find hash eventid=%d\n", event.event_id);
    return SI_ERR_EVENT_NOT_FOUND;
  }
  SI_TRACE(3, "hit hash eventid=%d,copy seclen=%d,buf=%p\n", event.event_id, static_cast<int>(length),
           static_cast<void*>(buffer));
  return SI_OK;
}

}  // namespace

// Appends behind the *count ids already there, so calls for several networks build up one list.
// The caller sets *count to 0 first.
int _Si_Arib_GetAllService_id(int type, int* count) {
  if (type == 0) {
    auto* list = new uint8_t[kTerrestrialServices * kTerrestrialRecord];
    uint16_t n = 0;
    const int r = Corv_Base_SELGetServiceList(list, kTerrestrialServices * kTerrestrialRecord, &n);
    if (r != kBaseListOk) {
      delete[] list;
      SI_TRACE(1, "Get service list error\n");
      return r;
    }
    for (int i = 0; i < n && i < kTerrestrialServices; i++) Append(count, list + i * kTerrestrialRecord + kTerrestrialIdAt);
    delete[] list;
    return SI_OK;
  }
  if (type == 1 || type == 2) {
    auto* list = new uint8_t[kSatelliteServices * kSatelliteRecord];
    // n goes in as the room in records and comes back as the number of services, which is cut to
    // 250 before the list is read.
    uint32_t n = kSatelliteServices;
    const int r = Corv_Arib_Sat_GetServices(static_cast<uint32_t>(type), list, &n);
    if (r != 0) {
      delete[] list;
      return r;
    }
    if (n > kSatelliteServices) {
      SI_TRACE(2, "Get service list large count %d\n", static_cast<int>(n));
      n = kSatelliteServices;
    }
    for (uint32_t i = 0; i < n; i++) Append(count, list + i * kSatelliteRecord + kSatelliteIdAt);
    delete[] list;
    return SI_OK;
  }
  SI_TRACE(2, "no type is selected\n");
  return 1;
}

extern "C" {

int Corv_Si_Arib_EitGetSEvent(int largeGenre, int middleGenre, SiSEvent* events, int* size, int type) {
  if (!events) {
    SI_ASSERT_FAILED("event != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!size) {
    SI_ASSERT_FAILED("size != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  int services = 0;
  // For a single network a failed list ends the search. For all three, results are ignored, so a
  // network without a list still leaves the services of the others.
  if (type < 3) {
    const int r = _Si_Arib_GetAllService_id(type, &services);
    if (r != SI_OK) {
      SI_TRACE(1, "Meet error\n");
      *size = 0;
      return r;
    }
  } else {
    for (int net = 0; net < 3; net++) _Si_Arib_GetAllService_id(net, &services);
  }
  // The caller passes the array's capacity in *size. It is read before the reset because the
  // callback then counts up from 0 in the same variable.
  const int capacity = *size;
  *size = 0;
  SI_TRACE(2, "size=%d, largeGenre=%d,middleGenre=%d\n", capacity, largeGenre, middleGenre);
  if (largeGenre < 0 || largeGenre >= SI_EIT_GENRES || middleGenre < 0 || middleGenre >= SI_EIT_GENRES) {
    SI_TRACE(1, "useless genre %d:%d!\n", largeGenre, middleGenre);
    return SI_ERR_GENRE;
  }
  SearchContext ctx = {events, capacity, size, services};
  // The lock is held for the whole walk so that no thread changes the table meanwhile. It is not
  // recursive, so the callback must not take it.
  pthread_mutex_lock(&gSiEitMutex);
  if (KHashTable* table = EventBase[largeGenre][middleGenre])
    k_hash_table_foreach_ext(table, Si_Arib_EitHashFunc, &ctx, nullptr);
  else
    SI_TRACE(2, "no Sevent for %d:%d!\n", largeGenre, middleGenre);
  pthread_mutex_unlock(&gSiEitMutex);
  return SI_OK;
}

int Corv_Si_Arib_GetEitSection(SiSEvent event, uint8_t* buffer, uint32_t* size) {
  if (!buffer || !size) {
    SI_ASSERT_FAILED("buffer != NULL && size != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  // The flag is raised and lowered around Search here, so that none of Search's early returns can
  // leave it set.
  Si_Arib_Table_SetFlagForEPGSearch(1);
  const int r = Search(event, buffer, size);
  Si_Arib_Table_SetFlagForEPGSearch(0);
  return r;
}

}  // extern "C"
