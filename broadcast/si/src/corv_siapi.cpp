// Start-up and settings of the SI library, and its section filters and section getters.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "si_eit.h"
#include "si_internal.h"
#include "si_neighbours.h"
#include "platform/bytes.h"

// Both tables are indexed by section-filter id, and -1 in both marks a free slot. A start writes
// them before the filter is armed and Si_Arib_TableFreeSlot clears them. The stop functions scan
// SiFilterType to find the filters of a table type.
std::atomic<int32_t> SiFilterType[SI_MAX_FILTERS];
std::atomic<int32_t> SiFilterPID[SI_MAX_FILTERS];
// The channel of the latest start through Si_Arib_TableStartFilter, whatever its table type; the
// channel per type is kept in SiTable.
std::atomic<int32_t> SiPhyChanNo{0};
std::atomic<uint32_t> SiCallbackState{0};
std::atomic<int32_t> gOSdtTableType{SI_OTHER_SDT};

namespace {

const char kSiSource[] = "src/corv_siapi";

// One path for each of the types 0 to 2; both accessors check the index before they touch the
// array.
std::atomic<int> g_ts_path[3];
std::atomic<int> g_digital_type{1};

// Guards the three dates below, so that a reader gets all fields of one moment and the day-change
// test sees a consistent pair.
pthread_mutex_t g_date_lock = PTHREAD_MUTEX_INITIALIZER;
SiDate gSiDate;
SiDate gSiBootDate;
SiDate g_day_change_date;  // the date of the last day change

// Start and stop of the whole library.
std::mutex* g_life = new std::mutex;
// Read and written only with g_life held, which makes a second start, or a stop without a start,
// do nothing.
bool g_running = false;

// Compares the calendar day only. Two times on the same day give false in both directions, and so
// does an earlier day in a: 2025-01-01 is later than 2024-12-31 because the year decides before
// month and day are looked at.
bool Later(const SiDate& a, const SiDate& b) {
  if (a.year != b.year) return a.year > b.year;
  if (a.month != b.month) return a.month > b.month;
  return a.day > b.day;
}

// The indexes are byte positions in the section header: 0 is the table id, 3 and 4 the high and
// low byte of the table id extension, 6 the section number.
void TracePattern(const SiFilterSpec* desc, const SiFilterPattern* p) {
  SI_TRACE(4, "pid=0x%x,iscycle=%d,onetimeonly=%d\n", desc->pid, desc->isCycle, desc->onetimeonly);
  SI_TRACE(4, "tableid=0x%x,eqmsk=0x%x,noeqmsk=0x%x\n", p->pattern[0], p->equalmask[0], p->notequalmask[0]);
  SI_TRACE(4, "highid=%d,eqmsk=0x%x,noeqmsk=0x%x\n", p->pattern[3], p->equalmask[3], p->notequalmask[3]);
  SI_TRACE(4, "lowid=%d,eqmsk=0x%x,noeqmsk=0x%x\n", p->pattern[4], p->equalmask[4], p->notequalmask[4]);
  SI_TRACE(4, "secno=0x%x,eqmsk=0x%x,noeqmsk=0x%x\n\n", p->pattern[6], p->equalmask[6], p->notequalmask[6]);
}

// SI_ALL_TABLE itself is refused, because an accepted type is used directly as an index into
// SiTable.
bool ValidType(int type) { return type >= 0 && type < SI_ALL_TABLE; }

// The getters' output arguments (each fault prints its assertion line).
bool OutputArgs(const uint8_t* pSectionData, const uint32_t* pSize) {
  // With both pointers null only the first assertion line is printed.
  if (!pSectionData) SI_ASSERT_FAILED("pSectionData != NULL");
  else if (!pSize) SI_ASSERT_FAILED("pSize != NULL");
  return pSectionData && pSize;
}

// Copies the stored section a getter found into the caller's buffer (the entry's lock is held).
int CopyOut(int type, int secno, const uint8_t* saved, uint8_t* out, uint32_t capacity, uint32_t* size) {
  // The length field counts the bytes that follow the first three, so a field value of 29 means a
  // section of 32 bytes.
  const uint32_t length = Si_Arib_TableGetSectLen(saved) + 3;
  // Nothing is copied when the buffer is too small; the size handed back is then the one needed,
  // so the caller can retry with a larger buffer.
  if (length > capacity) {
    SI_TRACE(1, "tabletype=%d, secno=%d,seclen=%d does not fit buffer=%d\n", type, secno, static_cast<int>(length),
             static_cast<int>(capacity));
    *size = length;
    return SI_ERR_BAD_ARGUMENT;
  }
  std::memcpy(out, saved, length);
  *size = length;
  SI_TRACE(5, "tabletype=%d, secno=%d,copysize=%d,tableid=0x%x\n", type, secno, static_cast<int>(length), saved[0]);
  return SI_OK;
}

// The lookup shared by the section and LDT getters.
int GetStored(int PhyChanNo, int type, int secno, KCompareFunc match, kconstpointer key, uint8_t* out,
              uint32_t capacity, uint32_t* size) {
  // The entry's lock is held until the copy is finished, since the stored section belongs to the
  // list and could otherwise be removed under the copy.
  SiTableEntry& e = SiTable[type];
  pthread_mutex_lock(&e.lock);
  // A type with no list at all gives -1, which the two callers turn into SI_ERR_BAD_ARGUMENT; a
  // list without a matching section gives SI_ERR_NO_DATA.
  if (!e.list) {
    pthread_mutex_unlock(&e.lock);
    SI_TRACE(2, "PhyChanNo = %d, TableType = %d,SectNumber = %d\n", PhyChanNo, type, secno);
    return -1;
  }
  int result;
  // For SI_TOT the first stored section is taken and the key ignored. Other types are searched
  // with match, which must return 0 for the wanted section.
  KSList* node = type == SI_TOT ? e.list : k_slist_find_custom(e.list, key, match);
  if (node) {
    result = CopyOut(type, secno, static_cast<const uint8_t*>(node->data), out, capacity, size);
  } else {
    *size = 0;
    SI_TRACE(6, "tabletype=%d, secno=%d,get no data\n", type, secno);
    result = SI_ERR_NO_DATA;
  }
  pthread_mutex_unlock(&e.lock);
  return result;
}

}  // namespace

// ------------------------------------------------------------------ filters (shared steps)

int Si_Arib_TableArmFilter(int filterid, Corv_Tablefeed_SecCallback callback, const SiFilterSpec* desc,
                           const SiFilterPattern* pattern) {
  // The callback goes in before the start, so the first section already has a receiver. Each step
  // runs only if the one before succeeded, and the first failure is returned. The filter stays
  // booked on failure: the caller has to release it.
  int r = Corv_Tablefeed_InstallCallback(dmxid, filterid, callback);
  if (r == TABLEFEED_OK) r = Corv_Tablefeed_CombineSecFilter(dmxid, filterid, desc, pattern);
  if (r == TABLEFEED_OK) r = Corv_Tablefeed_StartSecFilter(dmxid, filterid);
  if (r != TABLEFEED_OK) SI_TRACE(1, "filterid=%d cannot be started, ret=%d\n", filterid, r);
  return r;
}

void Si_Arib_TableReleaseFilter(int filterid) {
  // Stops before freeing, and ignores the results, so it also serves for a filter whose arming
  // failed half-way.
  Corv_Tablefeed_StopSecFilter(dmxid, filterid);
  Corv_Tablefeed_FreeSecFilter(dmxid, filterid);
}

void Si_Arib_TableFreeSlot(int filterid) {
  // Clears only the bookkeeping of the id; the filter itself is given back by
  // Si_Arib_TableReleaseFilter. Both values must be cleared, because Si_Arib_TableStartFilter
  // reports a slot as occupied if either differs from -1.
  SiFilterType[filterid] = -1;
  SiFilterPID[filterid] = -1;
  Si_Arib_TableEitOnceRelease(filterid);
}

uint32_t Si_Arib_FilterMaxDelivery(int filterid) {
  // Read without the filter's lock: the getters run inside section callbacks that hold it.
  SecFilterObject info;
  // Zeroed first, so that if the query fills nothing in, isCycle is 0 and the answer is
  // SI_SECTION_MAX.
  std::memset(static_cast<void*>(&info), 0, sizeof info);
  Corv_Tablefeed_ObjGetInfo(&info, filterid);
  // Block filters give one section per read whatever their mode; buffer mode gives half buffers.
  const bool block = info.kind == SEC_FILTER_KIND_BLOCK4K || info.kind == SEC_FILTER_KIND_BLOCK1K;
  // A 65536-byte buffer in mode 2 delivers up to 32768 bytes at once, and that is the answer if it
  // exceeds SI_SECTION_MAX. Getters compare their caller's capacity with this value before they
  // read.
  if (!block && info.settings.isCycle == 2 && info.bufferSize / 2 > SI_SECTION_MAX) return info.bufferSize / 2;
  return SI_SECTION_MAX;
}

// Returns the filter id, or -1 with the reason in result. The order is book, record the slot, then
// arm; a failed arming undoes all of it. The caller's desc is changed for SI_CDT.
int Si_Arib_TableStartFilter(int PhyChanNo, int TableType, int kind, SiFilterSpec* desc, const SiFilterPattern* pattern,
                             int* result) {
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(dmxid, &id, kind) != TABLEFEED_OK) {
    *result = SI_ERR_NO_FILTER;
    return -1;
  }
  // The id would index past the filter tables, so the filter is handed back at once instead of
  // staying booked with no record of it.
  if (id < 0 || id >= SI_MAX_FILTERS) {  // a filter the filter table cannot record
    Corv_Tablefeed_FreeSecFilter(dmxid, id);
    *result = SI_ERR_NO_FILTER;
    return -1;
  }
  SI_TRACE(3, "command start tabletype=%d,filterid=%d\n", TableType, id);
  TracePattern(desc, pattern);
  SiTable[TableType].phychan = static_cast<uint32_t>(PhyChanNo);
  SiPhyChanNo = PhyChanNo;
  // An occupied slot is reported but does not stop the start; the lines below overwrite the old
  // type and PID.
  if (SiFilterType[id] != -1 || SiFilterPID[id] != -1) {
    std::printf("NO SYNC org tabletype=%ld,pid = 0x%lx, filter id:%ld, current tabletype:0x%x\n",
                static_cast<long>(SiFilterType[id]), static_cast<unsigned long>(SiFilterPID[id]), static_cast<long>(id),
                TableType);
    std::fflush(stdout);
    SI_TRACE(0, "NO SYNC org tabletype=%ld,pid = 0x%lx, filter id:%ld, current tabletype:0x%x\n",
             static_cast<long>(SiFilterType[id]), static_cast<unsigned long>(SiFilterPID[id]), static_cast<long>(id),
             TableType);
  }
  // Recorded before arming, because a section can arrive as soon as the filter runs and its type
  // is found through this slot.
  SiFilterType[id] = TableType;
  SiFilterPID[id] = static_cast<int32_t>(desc->pid);
  // Whatever the caller asked for, this type runs with isCycle 1, so the cycle data step below
  // does not apply to it.
  if (TableType == SI_CDT) {
    desc->isCycle = 1;
    desc->onetimeonly = 0;
    SI_TRACE(2, "CDT onetimeonly and cycle mode,filterid=%d!\n", id);
  }
  // Buffer mode needs its cycle data in place before the first delivery, hence before the arming.
  if (desc->isCycle == 2) Si_Arib_TableGetCycleData(id);
  int r = Si_Arib_TableArmFilter(id, Si_Arib_TableCallback, desc, pattern);
  if (r != TABLEFEED_OK) {
    // The slot is cleared while the id is still booked. After the release another start may get
    // the same id, and clearing then would wipe the new owner's entry.
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableFreeCycleData(id);
    Si_Arib_TableReleaseFilter(id);
    *result = r;
    return -1;
  }
  *result = SI_OK;
  return id;
}

extern "C" {

// ------------------------------------------------------------------ start-up and settings

void Corv_Si_Arib_Init(void) {
  // Held for the whole start, so a concurrent stop waits until every part is up.
  std::lock_guard<std::mutex> life(*g_life);
  if (g_running) return;
  std::printf("\nAribSi Lib version=0.2.2");
  std::fflush(stdout);
  pthread_mutex_lock(&g_date_lock);
  // With the dates cleared, the first Corv_Si_Arib_SetCurrentDate after a start counts as the boot
  // date again and not as a day change.
  gSiDate = SiDate{};
  gSiBootDate = SiDate{};
  g_day_change_date = SiDate{};
  pthread_mutex_unlock(&g_date_lock);
  // The settings start from their defaults, also on a start after a stop.
  for (auto& path : g_ts_path) path = 0;
  g_digital_type = 1;
  SiPhyChanNo = 0;
  SiCallbackState = 0;
  gOSdtTableType = SI_OTHER_SDT;
  Corv_Si_Arib_SetFastEITParse(0);
  SiAribConfig.MaxMemSize = SI_MAX_MEM_SIZE;
  Si_Arib_CCInit();
  Si_Arib_TableInit();
  Si_Arib_BrowserInit();
  Si_Arib_EitInit();
  Corv_Si_Arib_OpmtInit();
  Corv_Sem_Init();
  Si_Arib_CCSetIdlePid();
  // Set last; until then the lock keeps other callers of start and stop out.
  g_running = true;
}

void Corv_Si_Arib_Exit(void) {
  std::lock_guard<std::mutex> life(*g_life);
  // A stop that was never preceded by a start must not touch threads and stores that do not exist.
  if (!g_running) return;
  // In the reverse order of the start: the flash store's threads, then every filter (so nothing new
  // arrives), the browser section thread, the table, callback and flush threads, the stores, and
  // the event index.
  Corv_Sem_Exit();
  Corv_Si_Arib_OpmtStop();
  Si_Arib_CCExit();
  Si_Arib_BrowserExit();
  Si_Arib_TableExit();
  Si_Arib_EitExit();
  g_running = false;
}

void Corv_Si_Arib_ConfigTSPath(int type, int path) {
  if (type < 0 || type > 2) {
    SI_TRACE(1, "bad, get sAribType=%d\n", type);
    return;
  }
  g_ts_path[type] = path;
}

void Corv_Si_Arib_GetTSPath(int type, int* path) {
  if (!path) return;
  // An unknown type yields path 0, the same value a path has after the start.
  if (type < 0 || type > 2) {
    SI_TRACE(1, "bad, get sAribType=%d\n", type);
    *path = 0;
    return;
  }
  *path = g_ts_path[type];
}

void Corv_Si_Arib_SetAribDigitalType(int type) {
  SI_TRACE(2, "set sAribType=%d\n", type);
  g_digital_type = type;
}

int Corv_Si_Arib_GetAribDigitalType(int* type) {
  // Read once, so that the traced value and the returned one agree even if another thread sets the
  // type in between.
  int t = g_digital_type;
  SI_TRACE(5, "get sAribType=%d\n", t);
  if (type) *type = t;
  return 0;
}

// Stores the time and detects the change of day. The comparison is with the latest day reached,
// not the previous call: for days 10, 9, 10, 11 only the step to 11 requests a flush, so a clock
// that jumps back and recovers does not flush twice. The first argument is not used.
int Corv_Si_Arib_SetCurrentDate(int, int year, int month, int day, int hour, int minute) {
  const SiDate now = {1, year, month, day, hour, minute};
  bool day_changed = false;
  pthread_mutex_lock(&g_date_lock);
  gSiDate = now;
  // The first date only sets the reference; there is no earlier day that stored EIT sections could
  // belong to.
  if (!gSiBootDate.valid) {
    gSiBootDate = now;
    g_day_change_date = now;
  } else if (Later(now, g_day_change_date)) {
    g_day_change_date = now;
    day_changed = true;
  }
  pthread_mutex_unlock(&g_date_lock);
  SI_TRACE(5, "settime ! hour=%d\n", hour);
  // The flush is requested after the date lock is released, so the table code is never entered
  // with that lock held.
  if (day_changed) {
    SI_TRACE(0, "The time has been passed 12:00 in midnight!!!\n");
    Si_Arib_Table_SetFlagForFlushAllEITSecINMem(1);
  }
  return 0;
}

int Corv_Si_Arib_GetCurrentDate(SiDate* date) {
  if (!date) {
    SI_ASSERT_FAILED("date != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  // Before any date has been set this copies the cleared date and still returns 0.
  pthread_mutex_lock(&g_date_lock);
  *date = gSiDate;
  pthread_mutex_unlock(&g_date_lock);
  return 0;
}

// Splits the system clock into the PCR's two parts, base * 300 + extension. A clock of 1000000
// gives base 3333 and extension 100; the extension stays within 0 to 299. Both outputs are zeroed
// before the clock is read, so they hold 0 if that fails.
int Corv_Si_Arib_GetPCR(uint64_t* base, uint16_t* extension) {
  if (!base) {
    SI_ASSERT_FAILED("PcrBase != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!extension) {
    SI_ASSERT_FAILED("PcrExtension != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  *base = 0;
  *extension = 0;
  uint64_t clock = 0;
  int r = Corv_PCR_GetSWSTC(&clock);
  if (r != 0) return r;
  SI_TRACE(5, "STC=%llu\n", static_cast<unsigned long long>(clock));
  *base = clock / 300;
  *extension = static_cast<uint16_t>(clock - *base * 300);
  SI_TRACE(5, "pcrbase=0x%llx,pcrextend=0x%x\n", static_cast<unsigned long long>(*base), *extension);
  return 0;
}

// The first argument is ignored; the PCR is started on 0 whatever channel is given.
int Corv_Si_Arib_SetPCRPid(int, int pid) { return Corv_Streamhub_StartPCR(0, pid); }

// ------------------------------------------------------------------ section filters

int Corv_Si_Arib_StartSecFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern) {
  if (!ValidType(TableType)) {
    SI_ASSERT_FAILED("TableType<SI_ALL_TABLE");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!desc || !pattern) {
    SI_ASSERT_FAILED("desc != NULL && pattern != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  // The present/following tables have their own start routine, so the filter kind and the traces
  // below do not concern them.
  if (TableType == SI_EIT_PF || TableType == SI_EIT_PF_OTHER)
    return Si_Arib_StartEITpfFilter(PhyChanNo, TableType, desc, pattern);
  int result = SI_OK;
  const int kind = TableType == SI_CDT ? SEC_FILTER_KIND_MEDIUM : SEC_FILTER_KIND_LARGE;
  // Only the lack of a filter is traced here; a failed arming has already left its line in
  // Si_Arib_TableArmFilter.
  if (Si_Arib_TableStartFilter(PhyChanNo, TableType, kind, desc, pattern, &result) < 0 && result == SI_ERR_NO_FILTER) {
    if (TableType == SI_CDT) SI_TRACE(2, "Cannot get cdt Filter!\n");
    else SI_TRACE(2, "Cannot get Filter,tabletype=%d!\n", TableType);
  }
  return result;
}

int Corv_Si_Arib_StopSecFilter(int TableType) {
  if (!ValidType(TableType)) {
    SI_ASSERT_FAILED("TableType<SI_ALL_TABLE");
    return SI_ERR_BAD_ARGUMENT;
  }
  // One type may have several filters running, so the scan goes through all slots. Finding none is
  // not an error.
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] != TableType) continue;
    SI_TRACE(5, "command stop tabletype=%d,filterid=%d\n", TableType, id);
    // Clearing the slot comes before the release, since a released id can be booked again at once.
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    Si_Arib_TableFreeCycleData(id);
  }
  // Stored sections of the other types survive the stop and can still be read.
  if (TableType == SI_CDT) Si_Arib_TableCleanData(TableType);
  return 0;
}

int Corv_Si_Arib_FlushSectionData(int PhyChanNo, int TableType) {
  if (!ValidType(TableType)) {
    SI_ASSERT_FAILED("TableType<SI_ALL_TABLE");
    return SI_ERR_BAD_ARGUMENT;
  }
  // The list is not emptied here; the request is passed on to the table code, whose result is
  // returned.
  return Si_Arib_TableSendFlushMsg(PhyChanNo, TableType);
}

int Corv_Si_Arib_PostTableMark(uint32_t* mark) {
  if (!mark) {
    SI_ASSERT_FAILED("mark != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  return Si_Arib_TablePostMark(mark);
}

int Corv_Si_Arib_TableMarkPassed(uint32_t mark) { return Si_Arib_TableMarkPassed(mark) ? 1 : 0; }

int Corv_Si_Arib_GetSectionData(int PhyChanNo, int TableType, int SectNumber, uint8_t* pSectionData,
                                uint32_t capacity, uint32_t* pSize) {
  if (!ValidType(TableType)) {
    SI_ASSERT_FAILED("TableType<SI_ALL_TABLE");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!OutputArgs(pSectionData, pSize)) return SI_ERR_BAD_ARGUMENT;
  // The section number travels in the pointer itself, and Si_Arib_CompareSectNum unpacks it; it
  // must not be dereferenced.
  int r = GetStored(PhyChanNo, TableType, SectNumber, Si_Arib_CompareSectNum,
                    KUINT_TO_POINTER(static_cast<unsigned int>(SectNumber)), pSectionData, capacity, pSize);
  return r < 0 ? SI_ERR_BAD_ARGUMENT : r;
}

int Corv_Si_Arib_GetLdtData(int PhyChanNo, int TableType, int SectNumber, int ServiceId, uint8_t* pSectionData,
                            uint32_t capacity, uint32_t* pSize) {
  if (TableType != SI_LDT) {
    SI_TRACE(2, " service type is not LDT\b");
    return SI_ERR_NO_DATA;
  }
  if (!OutputArgs(pSectionData, pSize)) return SI_ERR_BAD_ARGUMENT;
  // The key may live on the stack because the search is over before GetStored returns. The service
  // id is cut to 16 bits, the width of the table id extension it is compared with.
  const SiLdtKey key = {static_cast<uint32_t>(SectNumber), static_cast<uint16_t>(ServiceId)};
  int r = GetStored(PhyChanNo, TableType, SectNumber, Si_Arib_CompareLdt, &key, pSectionData, capacity, pSize);
  if (r < 0) {
    SI_ASSERT_FAILED("p->list != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  return r;
}

uint32_t Corv_Si_Arib_GetSectionCRC(const uint8_t* section, uint32_t size) {
  // Three bytes are the least from which the length field can be read.
  if (!section || size < 3) {
    SI_ASSERT_FAILED("section != NULL");
    return 0;
  }
  const uint32_t seclen = Si_Arib_TableGetSectLen(section);
  // A length below 4 has no room for the CRC and would put the read position before the section's
  // body; a length beyond size would read past the buffer.
  if (seclen < 4 || seclen + 3 > size) {
    SI_TRACE(1, "seclen=%d does not fit size=%d\n", static_cast<int>(seclen), static_cast<int>(size));
    return 0;
  }
  // The whole section has seclen + 3 bytes and the CRC is its last four, hence offset seclen - 1:
  // with seclen 29 these are bytes 28 to 31. The stored value is returned, not recalculated.
  const uint32_t crc = plat::LoadBe32(section + seclen - 1);
  SI_TRACE(6, "seclen=%d,crc=0x%lx\n", static_cast<int>(seclen), static_cast<unsigned long>(crc));
  return crc;
}

// Tells only equal (0) from different (1), which suits k_slist_find_custom but gives no order for
// sorting.
int Si_Arib_CompareSectNum(kconstpointer section, kconstpointer SectNumber) {
  return Si_Arib_TableGetSecNo(static_cast<const uint8_t*>(section)) == KPOINTER_TO_UINT(SectNumber) ? 0 : 1;
}

// Both values must match, since sections of different services can carry the same section number.
int Si_Arib_CompareLdt(kconstpointer section, kconstpointer key) {
  auto* s = static_cast<const uint8_t*>(section);
  auto* k = static_cast<const SiLdtKey*>(key);
  return Si_Arib_TableGetSecNo(s) == k->SectNumber && Si_Arib_TableGetExtension(s) == k->ServiceId ? 0 : 1;
}

}  // extern "C"

plat::WaitPoint& Corv_Si_Arib_TableMarkPoint() { return Si_Arib_TableMarkPoint(); }
