// EIT data for the EPG engine: a present/following section of a service, the sections of one
// three-hour schedule segment (from memory, else from the flash store, which then fills memory),
// and the loading of a segment's missing sections from flash into memory.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "si_eit.h"

namespace {

const char kSiSource[] = "src/corv_sieit";

std::atomic<uint32_t> g_loaded_total{0};  // bytes loaded from flash, in size classes (traces only)

// Indexed by the network number used throughout: 0 terrestrial, 1 BS, 2 CS. GetSchedule indexes it
// without a check, so its callers must pass a number in that range.
const char* const kNetName[] = {"CORV_ARIB_AIR_DIGITAL", "CORV_ARIB_BS_DIGITAL", "CORV_ARIB_CS_DIGITAL"};

// Numbers other than 0 and 1 all select the CS table, so keeping the range is up to the callers.
KHashTable* ScheduleHash(int net) { return net == 0 ? SiEitHash : net == 1 ? SiBSEitHash : SiCSEitHash; }

// `chan` is the physical channel for terrestrial but the ts_id for BS and CS, so a key makes sense
// only in the hash table of the same network.
uint32_t KeyOf(int net, int chan, int tid) {
  return net == 0 ? Si_Arib_TableGetHashKey(static_cast<uint32_t>(chan), static_cast<uint32_t>(tid))
                  : Si_Arib_TableGetHashKey_BSCS(static_cast<uint32_t>(chan), static_cast<uint32_t>(tid));
}

// The stored copy of (section number, service) in a node (its lock is held), or null.
const uint8_t* FindStored(EitTableNode* node, int secno, int sid) {
  // The casts keep 8 bits of the section number: 256 would be taken for section 0, which is why
  // the section loops stop below 256. The pointer returned lies inside the node's list and must be
  // used before the lock is released.
  const SiEitKey key = {static_cast<uint8_t>(secno), static_cast<uint16_t>(sid)};
  KSList* hit = k_slist_find_custom(node->sections, &key, Si_Arib_CompareEit);
  return hit ? static_cast<const uint8_t*>(hit->data) : nullptr;
}

// Rounds up to a power of two starting at 512: 512 stays 512 and 700 becomes 1024. Doubling ends
// once SI_SECTION_MAX is reached, so an oversized length cannot keep the loop going.
uint32_t SizeClass(uint32_t length) {
  uint32_t c = 512;
  while (c < length && c < SI_SECTION_MAX) c *= 2;
  return c;
}

// Eight section numbers cover three hours: section 43 gives hour 15 (43 / 8 = 5, times 3) and
// index 3. The hour wraps at 24, so section 75 lands on hour 3, index 3, just like section 11, and
// only the date in `d` keeps the days of one table apart. `*length` goes in as the buffer's
// capacity and is used afterwards as the size read; 0 means success.
int ReadFlash(int sid, int kind, const SiYmd& d, int secno, uint8_t* buffer, uint16_t* length) {
  *length = SI_SECTION_MAX;
  return Corv_Sem_ReadEitData(static_cast<uint16_t>(sid), static_cast<uint8_t>(kind), static_cast<uint32_t>(d.year),
                              static_cast<uint8_t>(d.month), static_cast<uint8_t>(d.day),
                              static_cast<uint8_t>(((secno / 8) * 3) % 24), static_cast<uint8_t>(secno % 8), buffer,
                              length);
}

// Fetches section `secno` of the wanted table from flash into a slot and stores it in memory,
// renumbered for the requested day. A basic request first stores the extended partner's section.
bool FetchFromFlash(int chan, int sid, const SiDate& today, int day, int secno, int tid, uint8_t* slot) {
  // Days count from 1, so day 1 is today and adds nothing.
  const SiYmd d = Si_Eit_AddDays(today, day - 1);
  uint16_t length = 0;
  if (Si_Eit_Kind(static_cast<uint32_t>(tid)) == 2) {
    if (ReadFlash(sid, 2, d, secno, slot, &length) != 0) return false;
    Si_Arib_TableSaveEITSecFromFlash(SI_EIT_SCH_EXT, slot, length, chan, secno, tid);
    return true;
  }
  // The slot doubles as scratch space here. The extended section has to come first, because the
  // basic read then overwrites it and the caller must be left with the basic one. A missing
  // extended section is no failure. Its table id is the basic one plus 8, as in 0x50 and 0x58.
  if (ReadFlash(sid, 2, d, secno, slot, &length) == 0)
    Si_Arib_TableSaveEITSecFromFlash(SI_EIT_SCH_EXT, slot, length, chan, secno, tid + 8);
  // When this read fails, the slot may still hold the extended section, so a caller must not count
  // the slot.
  if (ReadFlash(sid, 1, d, secno, slot, &length) != 0) return false;
  Si_Arib_TableSaveEITSecFromFlash(SI_EIT_SCH, slot, length, chan, secno, tid);
  return true;
}

// Copies one whole section out and sets `*size` to its length, or to 0 when nothing is found.
// `out` needs room for the largest stored section, since the length is known only after the copy.
int GetPf(int net, int chan, int tid, int secno, int sid, uint8_t* out, uint32_t* size) {
  if (!out) {
    SI_ASSERT_FAILED("pSectionData != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!size) {
    SI_ASSERT_FAILED("pSize != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  *size = 0;
  // Terrestrial present/following actual sits in its own store, the other stream's with the schedules.
  KHashTable* hash = net == 0 ? (tid == 0x4E ? SiPfEitHash : SiEitHash) : ScheduleHash(net);
  EitTableNode* node = Si_Eit_LookupNode(hash, KeyOf(net, chan, tid));
  if (!node) {
    if (net == 0) SI_TRACE(2, "no phyno=%d,tableid=0x%x pfeit data!\n", chan, tid);
    else SI_TRACE(2, "no ts_id=%d,tableid=0x%x pfeit data!\n", chan, tid);
    return SI_ERR_NO_DATA;
  }
  int result = SI_ERR_NO_DATA;
  // The lock covers the copy as well as the search, because the section found belongs to the
  // node's list.
  pthread_mutex_lock(&node->lock);
  if (const uint8_t* s = FindStored(node, secno, sid)) {
    // The section length field does not count the three bytes up to and including itself, so a
    // field of 15 means 18 bytes to copy.
    const uint32_t length = Si_Arib_TableGetSectLen(s) + 3;
    std::memcpy(out, s, length);
    *size = length;
    result = SI_OK;
  }
  pthread_mutex_unlock(&node->lock);
  return result;
}

// Fills `slots` with sections packed at a fixed stride of SI_SECTION_MAX, so the caller provides
// SI_EIT_SLOTS times that size. Missing sections leave no gap: the slot index is not the section
// number, which has to be read from the section itself.
int GetSchedule(int net, int chan, int sid, int day, int time, int tid, uint8_t* slots, uint32_t* count) {
  if (!count) {
    SI_ASSERT_FAILED("pSize != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!slots) {
    SI_ASSERT_FAILED("pSection != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  *count = 0;
  int s0 = 0;
  if (Si_Arib_TableGetEitInfo(day, time, tid, &s0) != 0) return SI_ERR_BAD_ARGUMENT;
  if (Si_Arib_Table_IsEITFlushing(net)) {
    SI_TRACE(0, "An EIT SCH Data flushing is going on for %s!!!\n", kNetName[net]);
    return SI_ERR_EIT_FLUSHING;
  }
  // The extended partner is loaded along with a basic request, and its result is ignored because
  // the basic sections can be returned without it. This runs before the node lock is taken, as the
  // loader locks a table node itself.
  if (Si_Eit_Kind(static_cast<uint32_t>(tid)) == 1) Corv_Si_Arib_LoadSectionData(net, chan, sid, day, time, tid + 8);
  if (net == 0)
    SI_TRACE(2, "PhyChanNo=%d, serviceid=0x%x, day=%d,time=%d,tableid=0x%x\n\n", chan, sid, day, time, tid);
  else
    SI_TRACE(4, "eit,ts_id=0x%x,sid=%d, day=%d, time=%d,tableid=0x%x secno=%d\n", chan, sid, day, time, tid, s0);
  const int store_chan = net == 0 ? chan : 0;
  EitTableNode* node = Si_Eit_LookupNode(ScheduleHash(net), KeyOf(net, chan, tid));
  SiDate today;
  uint32_t n = 0;
  if (node) {
    // The segment ends at the last section its sections name, and never past the caller's slots.
    int end = s0 + 8;
    // With s0 = 40 and a section 40 that names 42 as its segment's last, `end` becomes 43 and
    // sections 43 to 47 are not looked for. A section that cannot be found leaves `end` alone and
    // the loop moves on. The lock is taken per section, so other threads can get in between two of
    // them.
    for (int s = s0; s < end && s < 256 && n < SI_EIT_SLOTS; s++) {
      uint8_t* slot = slots + n * SI_SECTION_MAX;
      pthread_mutex_lock(&node->lock);
      if (const uint8_t* stored = FindStored(node, s, sid)) {
        std::memcpy(slot, stored, Si_Arib_TableGetSectLen(stored) + 3);
        n++;
        end = static_cast<int>(Si_Eit_SegLast(stored)) + 1;
        SI_TRACE(4, "segment_last_sec_num %d\n", end - 1);
      } else {
        // The date is needed only for flash, so it is read on a miss. Without a valid date the
        // section is skipped, but later ones still in memory are returned.
        Corv_Si_Arib_GetCurrentDate(&today);
        if (!today.valid) {
          if (net == 0) SI_TRACE(5, "fail cpy %d eit section\n", s);
        } else if (FetchFromFlash(store_chan, sid, today, day, s, tid, slot)) {
          n++;
          end = static_cast<int>(Si_Eit_SegLast(slot)) + 1;
          SI_TRACE(4, "segment_last_sec_num:%d, secno:%d\n", end - 1, s);
        } else {
          SI_TRACE(2, "can not get data from flash\n");
        }
      }
      pthread_mutex_unlock(&node->lock);
    }
    *count = n;
    if (net == 1) SI_TRACE(4, "eit section got num=%d\n", static_cast<int>(n));
    // An existing node gives SI_OK even when no section was found, so callers must also look at
    // the count.
    return SI_OK;
  }
  Corv_Si_Arib_GetCurrentDate(&today);
  if (!today.valid) {
    if (net == 0) {
      SI_TRACE(2, "no phyno=%d,tableid=0x%x eit\n", chan, tid);
    } else {
      SI_TRACE(4, "ts id is 0x%x, table id is 0x%x", chan, tid);
      SI_TRACE(2, "no ts_id=%d,tableid=0x%x eit\n", chan, tid);
    }
    return SI_ERR_NO_DATA;
  }
  // Without a node there is nothing in memory to fall back on, so the first section missing from
  // flash ends the segment, unlike in the loop above.
  for (int s = s0; s < 256 && n < SI_EIT_SLOTS; s++) {
    uint8_t* slot = slots + n * SI_SECTION_MAX;
    if (!FetchFromFlash(store_chan, sid, today, day, s, tid, slot)) {
      SI_TRACE(2, "do not have the data\n");
      break;
    }
    n++;
    // True once `s` has reached the last section named: with 42 named, 41 goes on and 42 stops.
    if (s + 1 > static_cast<int>(Si_Eit_SegLast(slot))) break;
  }
  *count = n;
  return n ? SI_OK : SI_ERR_NO_DATA;
}

}  // namespace

extern "C" {

// The entry points differ only in the network number they pass on, and in taking a physical
// channel here but a ts_id for BS and CS.
int Corv_Si_Arib_GetEitPfData(int PhyChanNo, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                              uint32_t* pSize) {
  return GetPf(0, PhyChanNo, tableId, SectNumber, serviceId, pSectionData, pSize);
}

int Corv_Si_Arib_GetBSEitPfData(int tsId, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                                uint32_t* pSize) {
  return GetPf(1, tsId, tableId, SectNumber, serviceId, pSectionData, pSize);
}

int Corv_Si_Arib_GetCSEitPfData(int tsId, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                                uint32_t* pSize) {
  return GetPf(2, tsId, tableId, SectNumber, serviceId, pSectionData, pSize);
}

int Corv_Si_Arib_GetEitData(int PhyChanNo, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                            uint32_t* pCount) {
  return GetSchedule(0, PhyChanNo, serviceId, day, time, tableId, pSection, pCount);
}

int Corv_Si_Arib_GetBSEitData(int tsId, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                              uint32_t* pCount) {
  return GetSchedule(1, tsId, serviceId, day, time, tableId, pSection, pCount);
}

int Corv_Si_Arib_GetCSEitData(int tsId, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                              uint32_t* pCount) {
  return GetSchedule(2, tsId, serviceId, day, time, tableId, pSection, pCount);
}

// Returns 0 or 1, not the SI_ERR codes. 0 does not promise a full segment: with a node present, it
// is returned even if flash held nothing.
int Corv_Si_Arib_LoadSectionData(int type, int chan, int serviceId, int day, int time, int tableId) {
  if (type < 0 || type > 2) return 1;
  if (Si_Arib_Table_IsEITFlushing(type)) {
    SI_TRACE(0, "An EIT SCH Data flushing is going on for network type(%d)!!!\n", type);
    return 1;
  }
  int s0 = 0;
  if (Si_Arib_TableGetEitInfo(day, time, tableId, &s0) != 0) return 1;
  EitTableNode* node = Si_Eit_LookupNode(ScheduleHash(type), KeyOf(type, chan, tableId));
  SiDate today;
  Corv_Si_Arib_GetCurrentDate(&today);
  // Computed before the date is known to be valid, and used only after `today.valid` has been
  // tested.
  const SiYmd date = Si_Eit_AddDays(today, day - 1);
  const int kind = Si_Eit_Kind(static_cast<uint32_t>(tableId));
  const int store_type = kind == 1 ? SI_EIT_SCH : SI_EIT_SCH_EXT;
  const int store_chan = type == 0 ? chan : 0;
  uint8_t buffer[SI_SECTION_MAX];
  uint16_t length = 0;
  // One segment at most: eight numbers, or up to the last section a loaded section names.
  int end = s0 + 8;
  if (node) {
    for (int s = s0; s < end && s < 256; s++) {
      pthread_mutex_lock(&node->lock);
      // A section already in memory is passed over without narrowing `end`; only sections loaded
      // here do that.
      if (FindStored(node, s, serviceId)) {
        pthread_mutex_unlock(&node->lock);
        continue;
      }
      if (!today.valid) {
        SI_TRACE(5, "fail cpy %d eit section\n", s);
        pthread_mutex_unlock(&node->lock);
        continue;
      }
      SI_TRACE(5, "Current date is %d\n", today.day);
      SI_TRACE(5, "section date is %d\n", date.day);
      // The first gap in flash ends the loading, and the lock must be released on this path too.
      if (ReadFlash(serviceId, kind, date, s, buffer, &length) != 0) {
        pthread_mutex_unlock(&node->lock);
        SI_TRACE(2, "can not get data from flash\n");
        return 0;
      }
      g_loaded_total += SizeClass(length);
      SI_TRACE(2, "2type:%d,PhyChanNo:%d,ServiceId:%d,day:%d,time:%d,tableid:0x%x,total_size=0x%x\n", type, chan,
               serviceId, day, time, tableId, g_loaded_total.load());
      // Taking the minimum means `end` can only shrink: from s0 = 16 it starts at 24, and a
      // section naming 18 brings it to 19.
      if (Si_Arib_TableSaveEITSecFromFlash(store_type, buffer, length, store_chan, s, tableId) == 0)
        end = std::min(end, static_cast<int>(Si_Eit_SegLast(buffer)) + 1);
      pthread_mutex_unlock(&node->lock);
      SI_TRACE(4, "cpy from flash %d eit section\n", s);
      SI_TRACE(4, "segment_last_sec_num:%d, secno:%d\n", end - 1, s);
    }
    return 0;
  }
  if (!today.valid) return 1;
  int loaded = 0;
  for (int s = s0; s < end && s < 256; s++) {
    if (ReadFlash(serviceId, kind, date, s, buffer, &length) != 0) {
      SI_TRACE(2, "do not have the data\n");
      // A partly loaded segment counts as success; only a miss on the very first section is
      // reported as failure.
      return loaded ? 0 : 1;
    }
    g_loaded_total += SizeClass(length);
    SI_TRACE(2, "1type:%d,PhyChanNo:%d,ServiceId:%d,day:%d,time:%d,tableid:0x%x,total_size=0x%x\n", type, chan,
             serviceId, day, time, tableId, g_loaded_total.load());
    // Counted before the save, so a section that was read but could not be stored still counts as
    // loaded.
    loaded++;
    if (Si_Arib_TableSaveEITSecFromFlash(store_type, buffer, length, store_chan, s, tableId) != 0) continue;
    SI_TRACE(4, "segment_last_sec_num:%d, secno:%d\n", Si_Eit_SegLast(buffer), s);
    end = std::min(end, static_cast<int>(Si_Eit_SegLast(buffer)) + 1);
  }
  return 0;
}

}  // extern "C"
