// The EIT event index: every schedule section stored in memory is walked once and its events are
// indexed by event (the section that holds it), by service, table and section number (the event
// ids a section carries) and by genre (the events of a content classification). A section taken out
// of the store is taken out of the event index first, so the index never names a freed section.
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "si_eit.h"

pthread_mutex_t gSiEitMutex = PTHREAD_MUTEX_INITIALIZER;
KHashTable* gSiEitEventHash = nullptr;
KHashTable* EventBase[SI_EIT_GENRES][SI_EIT_GENRES];

namespace {

const char kSiSource[] = "src/corv_sieitsearch";

constexpr unsigned kMaxIndexedEvents = 100000;
constexpr unsigned kMaxGenreEvents = 10000;
// Buckets of the event hash: it holds up to 100001 events, looked up on every insert.
constexpr unsigned kEventBuckets = 4099;
constexpr unsigned kGenreBuckets = 16;
constexpr uint32_t kContentDescriptor = 0x54;

// One service's event ids: per table index j (0x?0, 0x?1, 0x?8, 0x?9), per section number, 30 ids.
struct SiServiceEvents {
  uint16_t service_id;  // 0: free
  uint16_t events[4][256][SI_ARIB_MAX_EVENT_PER_SECTION];
};
static_assert(sizeof(SiServiceEvents) == 61442, "one service's event-id blocks");
SiServiceEvents service_event[SI_ARIB_MAX_SERVICE_NUM];
// Whether the first free block holds ids (those of a service numbered 0, which leave it free).
bool g_free_block_written = false;

// Empties the services' blocks. They are taken front to back and only emptied all together, so the
// used ones come first, then the first free one: only those are written, the rest (up to 12 MB) is
// never touched. The free one is emptied only when a service numbered 0 wrote into it (its 15
// pages are otherwise never touched either: clearing them would fault each in).
void ClearServiceEvents() {
  for (SiServiceEvents& e : service_event) {
    const bool free = e.service_id == 0;
    if (!free || g_free_block_written) std::memset(&e, 0, sizeof e);
    if (free) break;
  }
  g_free_block_written = false;
}

int TableIndex(uint32_t tid) {
  switch (tid & 0x0F) {
    case 0: return 0;
    case 1: return 1;
    case 8: return 2;
    case 9: return 3;
    default: return -1;
  }
}

// Records an event id in its service's block (gSiEitMutex held).
void RecordEventId(uint32_t sid, int j, uint32_t tid, uint32_t secno, uint16_t eid) {
  SiServiceEvents* entry = nullptr;
  for (SiServiceEvents& e : service_event) {
    if (e.service_id == sid || e.service_id == 0) {
      e.service_id = static_cast<uint16_t>(sid);
      if (sid == 0) g_free_block_written = true;
      entry = &e;
      break;
    }
  }
  if (!entry) {
    SI_TRACE(2, "need more SI_ARIB_MAX_SERVICE_NUM\n");
    return;
  }
  if (j < 0) {
    SI_TRACE(1, "why, j = %d\n", static_cast<int>(tid & 0x0F));
    return;
  }
  uint16_t* slots = entry->events[j][secno];
  for (int i = 0; i < SI_ARIB_MAX_EVENT_PER_SECTION; i++) {
    if (slots[i] == eid || slots[i] == 0) {
      slots[i] = eid;
      return;
    }
  }
  SI_TRACE(2, "need more SI_ARIB_MAX_EVENT_PER_SECTION\n");
}

// False when the genre's table is full (the descriptor's later items are left out).
bool IndexGenre(uint32_t level1, uint32_t level2, kpointer key1, kpointer key2, uint32_t start, int kind) {
  pthread_mutex_lock(&gSiEitMutex);
  KHashTable*& table = EventBase[level1][level2];
  if (!table) {
    SI_TRACE(4, "create hash s-event for %d:%d!\n", level1, level2);
    table = k_hash_table_new_ext(kGenreBuckets, k_direct_hash, k_direct_longequal);
    if (!table) {
      pthread_mutex_unlock(&gSiEitMutex);
      SI_ASSERT_FAILED("EventBase[levelOne][levelTwo] != NULL");
      return false;
    }
  }
  const unsigned size = k_hash_table_size(table);
  if (size <= kMaxGenreEvents) k_hash_table_insert_ext(table, key1, key2, KUINT_TO_POINTER(start));
  pthread_mutex_unlock(&gSiEitMutex);
  if (size > kMaxGenreEvents) {
    SI_TRACE(2, "too many eit search event!\n");
    return false;
  }
  if (kind == 2) SI_TRACE(2, "extended event 0x%x in genre %d:%d\n", KPOINTER_TO_UINT(key1) & 0xFFFF, level1, level2);
  return true;
}

}  // namespace

int Si_Arib_EitInit(void) {
  pthread_mutex_lock(&gSiEitMutex);
  if (!gSiEitEventHash) gSiEitEventHash = k_hash_table_new_ext(kEventBuckets, k_direct_hash, k_direct_longequal);
  std::memset(EventBase, 0, sizeof EventBase);
  pthread_mutex_unlock(&gSiEitMutex);
  return 0;
}

void Si_Arib_EitExit(void) {
  pthread_mutex_lock(&gSiEitMutex);
  if (gSiEitEventHash) k_hash_table_destroy(gSiEitEventHash);
  gSiEitEventHash = nullptr;
  for (auto& row : EventBase) {
    for (KHashTable*& table : row) {
      if (table) k_hash_table_destroy(table);
      table = nullptr;
    }
  }
  ClearServiceEvents();
  pthread_mutex_unlock(&gSiEitMutex);
}

int Si_Arib_EitSimpleParse(const uint8_t* section, int mode) {
  if (!section) {
    SI_ASSERT_FAILED("buf != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  const uint32_t seclen = Si_Arib_TableGetSectLen(section);
  if (seclen < 23) {
    SI_TRACE(5, "too short\n");
    return SI_ERR_SECTION_SHORT;
  }
  const uint32_t tid = section[0], sid = Si_Eit_ServiceId(section), secno = Si_Arib_TableGetSecNo(section);
  const uint32_t onid = Si_Eit_NetworkId(section);
  const int kind = Si_Eit_Kind(tid), j = TableIndex(tid);
  const kpointer key2 = KUINT_TO_POINTER((uint32_t(kind) << 24) | onid);
  // The events end where the CRC_32 begins.
  plat::ByteReader events(section, seclen - 1);
  events.Seek(kEitHeader);
  while (events.remaining() > 0) {
    const uint16_t eid = events.U16();
    const uint8_t* start = events.Bytes(5);
    events.Skip(3);  // duration
    const uint32_t loop = events.U16() & 0x0FFFu;
    if (!events.ok()) {
      SI_TRACE(2, "sid=0x%x,secno=%d: event header cut at %d\n", sid, secno, static_cast<int>(events.position()));
      break;
    }
    const kpointer key1 = KUINT_TO_POINTER((sid << 16) | eid);
    if (mode != 0) {
      // Take out: the event stays indexed only when it points at another section.
      pthread_mutex_lock(&gSiEitMutex);
      if (gSiEitEventHash && k_hash_table_lookup_ext(gSiEitEventHash, key1, key2) == section)
        k_hash_table_remove_ext(gSiEitEventHash, key1, key2);
      pthread_mutex_unlock(&gSiEitMutex);
    } else {
      pthread_mutex_lock(&gSiEitMutex);
      if (gSiEitEventHash && k_hash_table_size(gSiEitEventHash) <= kMaxIndexedEvents) {
        k_hash_table_insert_ext(gSiEitEventHash, key1, key2, const_cast<uint8_t*>(section));
        RecordEventId(sid, j, tid, secno, eid);
        pthread_mutex_unlock(&gSiEitMutex);
      } else {
        pthread_mutex_unlock(&gSiEitMutex);
        SI_TRACE(2, "too many hash eit event!\n");
      }
    }
    // A descriptor loop running past the section is read as far as the section goes.
    plat::ByteReader descriptors = events.Sub(std::min<size_t>(loop, events.remaining()));
    if (mode != 0) continue;
    const uint32_t start_word = plat::LoadBe32(start + 1);
    while (descriptors.remaining() >= 2) {
      const uint8_t tag = descriptors.U8();
      const uint8_t length = descriptors.U8();
      plat::ByteReader body = descriptors.Sub(length);
      if (!body.ok()) break;
      if (tag != kContentDescriptor) continue;
      while (body.remaining() >= 2) {
        const uint8_t nibbles = body.U8();
        body.Skip(1);  // user nibbles
        if (!IndexGenre(nibbles >> 4, nibbles & 0x0F, key1, key2, start_word, kind)) break;
      }
    }
  }
  return 0;
}

void Si_Arib_EitReleaseSection(uint8_t* section, int type) {
  if (Si_Arib_TableGetEitType(section[0]) != SI_BAD_TABLE) Si_Arib_EitSimpleParse(section, 1);
  Si_Arib_TableFlaList(section, &type);
}

int Si_Eit_IndexedSection(uint32_t service_id, uint32_t event_id, int kind) {
  if (event_id == 0) return -1;  // 0 marks a free slot
  const SiServiceEvents* entry = nullptr;
  for (const SiServiceEvents& e : service_event) {
    if (e.service_id == 0) break;
    if (e.service_id == service_id) {
      entry = &e;
      break;
    }
  }
  if (!entry) return -1;
  const int first = kind == 1 ? 0 : 2;
  for (int secno = 0; secno < 256; secno++) {
    for (int i = 0; i < SI_ARIB_MAX_EVENT_PER_SECTION; i++) {
      const uint16_t a = entry->events[first][secno][i], b = entry->events[first + 1][secno][i];
      if (a == event_id || b == event_id) return secno;
      if (a == 0 && b == 0) break;
    }
  }
  return -1;
}

extern "C" void Corv_Si_Arib_ResetEitServiceEventBuffer(void) {
  pthread_mutex_lock(&gSiEitMutex);
  ClearServiceEvents();
  pthread_mutex_unlock(&gSiEitMutex);
  SI_TRACE(0, "Clear service_event buffer, size:%d\n", static_cast<int>(sizeof service_event));
}
