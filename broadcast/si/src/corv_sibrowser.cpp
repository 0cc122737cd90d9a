// Data-broadcast section filters (signalled through queue 55 to the browser section thread) and the
// DSM-CC download filters of the receiver-software download (read inside their callback).
#include <cstdio>
#include <cstring>

#include "si_internal.h"

namespace {

const char kSiSource[] = "src/corv_sibrowser";

// An upper limit: a module is also loaded with fewer filters if the pool runs out.
constexpr int kDdbFiltersPerModule = 6;
// In use is state 0, so a zero-filled entry counts as taken; entries become free only by being
// given this value.
constexpr uint16_t kDdbFree = 0xFF00;

// The section callback posts a filter id to this queue, the browser thread receives it and calls
// the registered callback, and the section itself is fetched with the browser getters. The queue
// therefore carries ids, not data.
int g_browser_qid = -1;
pthread_t g_browser_thread;
bool g_browser_thread_running = false;

// Data-broadcast filters: at most 18 at once, each known by its section-filter id.
struct BrowserEntry {
  // in_use with filterid -1 is a reservation: the entry is taken but its filter is still being set
  // up.
  uint32_t in_use;
  int32_t filterid;
};
// Guards g_browser. Corv_Si_Arib_StopBrowserFilter takes it itself, so it must not be called with
// the lock held.
pthread_mutex_t g_browser_lock = PTHREAD_MUTEX_INITIALIZER;
BrowserEntry g_browser[SI_BROWSER_FILTERS];
// Feeds the trace lines only; whether another filter may start is decided by the entries of
// g_browser.
std::atomic<int32_t> g_use_count{0};

// Download carousel: one DDB entry per module being loaded, one record per DSM-CC filter.
struct DdbEntry {
  // A freed entry keeps its old module id, so the id means something only while state is 0.
  uint16_t moduleid;
  uint16_t state;  // kDdbFree, or 0 in use
};
struct DsmccRecord {
  // Ties a filter id to its module, so that stopping the filter can find the module's DDB entry;
  // the filter's settings are kept as copies.
  uint16_t in_use;
  uint16_t moduleid;
  SiFilterSpec desc;
  SiFilterPattern pattern;
};
// Guards both download tables. It is released around the section-filter calls.
pthread_mutex_t g_dsmcc_lock = PTHREAD_MUTEX_INITIALIZER;
DdbEntry g_ddb[SI_MAX_FILTERS];
DsmccRecord g_dsmcc[SI_MAX_FILTERS];

void TracePattern(const SiFilterPattern* p) {
  SI_TRACE(5, "highid=%d,eqmsk=0x%x,noeqmsk=0x%x\n", p->pattern[3], p->equalmask[3], p->notequalmask[3]);
  SI_TRACE(5, "lowid=%d,eqmsk=0x%x,noeqmsk=0x%x\n", p->pattern[4], p->equalmask[4], p->notequalmask[4]);
  SI_TRACE(5, "secno=0x%x,eqmsk=0x%x,noeqmsk=0x%x\n\n", p->pattern[6], p->equalmask[6], p->notequalmask[6]);
}

// Books a section filter of a kind whose id the filter tables can hold: the id, or -1.
int Request(int kind) {
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(dmxid, &id, kind) != TABLEFEED_OK) return -1;
  // The id would not fit the filter tables, so the filter is given back and the caller sees the
  // same -1 as for an empty pool.
  if (id < 0 || id >= SI_MAX_FILTERS) {
    Corv_Tablefeed_FreeSecFilter(dmxid, id);
    return -1;
  }
  return id;
}

// The caller holds g_browser_lock, also while it uses the result. Asked for -1, this can match a
// reserved entry, so callers must refuse negative ids.
BrowserEntry* BrowserEntryOf(int filterid) {
  for (BrowserEntry& e : g_browser)
    if (e.in_use && e.filterid == filterid) return &e;
  return nullptr;
}

// The caller holds g_dsmcc_lock. The state is tested along with the id because free entries may
// still carry the id of an earlier module.
DdbEntry* DdbEntryOf(uint16_t moduleid) {
  for (DdbEntry& e : g_ddb)
    if (e.state == 0 && e.moduleid == moduleid) return &e;
  return nullptr;
}

void* BrowserThread(void*) {
  Si_Arib_ThreadBegin("SiBrowserThrd", "Si_Arib_BrowserThread, pid=%d\n", nullptr);
  for (;;) {
    SiMsg msg;
    // A failed receive ends the thread only when the queue is gone, which is how
    // Si_Arib_BrowserExit stops it; after any other failure it waits again.
    if (Si_Arib_MsgReceive(g_browser_qid, 0, &msg) < 0) {
      SI_TRACE(5, "get brw msg NG!\n");
      if (Si_Arib_MsgQueueGone()) break;
      continue;
    }
    // The callback is looked up for each message, so one registered or removed later takes effect
    // with the next section. Without one the message is dropped.
    if (auto f = Si_Arib_Callback<SiFilterCallback>(SI_SLOT_BROWSER)) f(static_cast<int16_t>(msg.first));
  }
  return nullptr;
}

// Called for an arriving section; it only posts the filter id, leaving the reading and processing
// to the browser thread, so section delivery is not held up.
int BrowserCallback(int, int filterid, int) {
  SI_TRACE(4, "Send Browser section message, filterid=%d\n", filterid);
  SiMsg msg = {SI_MSG_BROWSER, static_cast<uint16_t>(filterid), 0, 0};
  Si_Arib_MsgSend(g_browser_qid, &msg);
  return 0;
}

int StartDdb(SiFilterSpec* desc, SiFilterPattern* pattern) {
  // The module id is taken from the filter pattern's table id extension: bytes 0x12 and 0x34 give
  // module 0x1234.
  const uint16_t moduleid = static_cast<uint16_t>((pattern->pattern[3] << 8) | pattern->pattern[4]);
  pthread_mutex_lock(&g_dsmcc_lock);
  DdbEntry* entry = nullptr;
  for (DdbEntry& e : g_ddb) {
    if (e.state == kDdbFree) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    pthread_mutex_unlock(&g_dsmcc_lock);
    SI_TRACE(2, "Cannot get Filter!\n");
    return SI_ERR_NO_DDB;
  }
  entry->moduleid = moduleid;
  // Taken while the lock is still held, so two starts at the same time cannot get the same entry.
  entry->state = 0;
  pthread_mutex_unlock(&g_dsmcc_lock);
  // The start value of result stands for the case where not even the first filter could be booked;
  // a failed arming replaces it with its own code.
  int started = 0, result = SI_ERR_NO_DDB;
  // The filters share one pattern. Running out of filters or a failed arming ends the loop but
  // leaves the filters already started running, and one is enough for success.
  for (int i = 0; i < kDdbFiltersPerModule; i++) {
    int id = Request(SEC_FILTER_KIND_BLOCK4K);
    if (id < 0) {
      SI_TRACE(5, "Cannot get Filter!\n");
      break;
    }
    // Slot and record are written before the filter is armed, so a section arriving at once finds
    // its type in place.
    SiFilterType[id] = SI_DDB;
    SiFilterPID[id] = static_cast<int32_t>(desc->pid);
    pthread_mutex_lock(&g_dsmcc_lock);
    g_dsmcc[id] = DsmccRecord{1, moduleid, *desc, *pattern};
    pthread_mutex_unlock(&g_dsmcc_lock);
    TracePattern(pattern);
    SI_TRACE(5, "command start tabletype=%d,moudleid=0x%x,filterid=%d\n", SI_DDB, moduleid, id);
    int r = Si_Arib_TableArmFilter(id, Si_Arib_TableCallback, desc, pattern);
    if (r != TABLEFEED_OK) {
      // Undoes this filter only. The slot goes first, while the id is still booked and cannot
      // belong to another start.
      Si_Arib_TableFreeSlot(id);
      Si_Arib_TableReleaseFilter(id);
      pthread_mutex_lock(&g_dsmcc_lock);
      g_dsmcc[id] = DsmccRecord{};
      pthread_mutex_unlock(&g_dsmcc_lock);
      result = r;
      break;
    }
    started++;
  }
  if (started == 0) {
    // Nothing runs for the module: its DDB entry is given back.
    if (result == SI_ERR_NO_DDB) SI_TRACE(1, "No one Filter get!\n");
    pthread_mutex_lock(&g_dsmcc_lock);
    entry->state = kDdbFree;
    pthread_mutex_unlock(&g_dsmcc_lock);
    return result;
  }
  return SI_OK;
}

// Needs one filter and no DDB entry or record, so the slot alone is undone when the arming fails.
int StartDii(SiFilterSpec* desc, SiFilterPattern* pattern) {
  int id = Request(SEC_FILTER_KIND_LARGE);
  if (id < 0) {
    SI_TRACE(2, "Cannot get Filter!\n");
    return SI_ERR_NO_FILTER;
  }
  SiFilterType[id] = SI_DII;
  SiFilterPID[id] = static_cast<int32_t>(desc->pid);
  SI_TRACE(5, "Start TID_DII ok!,filterid=%d\n", id);
  SI_TRACE(5, "command start tabletype=%d,filterid=%d\n", SI_DII, id);
  TracePattern(pattern);
  int r = Si_Arib_TableArmFilter(id, Si_Arib_TableCallback, desc, pattern);
  if (r != TABLEFEED_OK) {
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    return r;
  }
  return SI_OK;
}

}  // namespace

void Si_Arib_DsmccReset() {
  pthread_mutex_lock(&g_dsmcc_lock);
  // The free state has to be written explicitly, as zero means in use; until this has run StartDdb
  // finds no free entry.
  for (DdbEntry& e : g_ddb) e = DdbEntry{0, kDdbFree};
  for (DsmccRecord& r : g_dsmcc) r = DsmccRecord{};
  pthread_mutex_unlock(&g_dsmcc_lock);
}

int Si_Arib_BrowserInit() {
  pthread_mutex_lock(&g_browser_lock);
  for (BrowserEntry& e : g_browser) e = BrowserEntry{0, -1};
  pthread_mutex_unlock(&g_browser_lock);
  // The queue must exist before the thread, which starts receiving from g_browser_qid at once.
  g_browser_qid = Si_Arib_MsgQueueCreate(SI_BROWSER_QUEUE_KEY);
  if (g_browser_qid < 0) {
    SI_TRACE(2, "Create failed\n");
    return SI_ERR_QUEUE;
  }
  if (Si_Arib_StartThread(BrowserThread, &g_browser_thread) != 0) {
    SI_TRACE(2, "Create Si_Arib BrowserThread failed\n");
    return SI_ERR_THREAD;
  }
  g_browser_thread_running = true;
  return SI_OK;
}

// Filters stop first so that no callback posts any more, then the queue goes, which ends the
// thread, and then the thread is joined. The download tables are reset at the end.
void Si_Arib_BrowserExit() {
  int running[SI_BROWSER_FILTERS];
  int count = 0;
  pthread_mutex_lock(&g_browser_lock);
  // The ids are collected first and stopped after the unlock, because
  // Corv_Si_Arib_StopBrowserFilter takes the same lock. The array has a place for every entry, so
  // count cannot overrun it.
  for (const BrowserEntry& e : g_browser)
    if (e.in_use && e.filterid >= 0) running[count++] = e.filterid;
  pthread_mutex_unlock(&g_browser_lock);
  for (int i = 0; i < count; i++) Corv_Si_Arib_StopBrowserFilter(running[i]);
  // Without its queue the thread's receive fails and it ends.
  Si_Arib_RemoveQueue(&g_browser_qid);
  // Joining is valid only for a thread that was really created; the flag stays false when the
  // start failed.
  if (g_browser_thread_running) pthread_join(g_browser_thread, nullptr);
  g_browser_thread_running = false;
  g_use_count = 0;
  Si_Arib_DsmccReset();
}

extern "C" {

// Works in two locked steps: reserve an entry, set up the filter without the lock, then enter the
// id or free the entry again. The reservation keeps the limit on filters exact while several
// starts overlap.
int Corv_Si_Arib_StartBrowserFilter(SiFilterSpec* desc, SiFilterPattern* pattern, int* number) {
  if (!desc || !pattern || !number) {
    SI_ASSERT_FAILED("desc != NULL && pattern != NULL && number != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  SI_TRACE(2, "DSM_CC request filter: use %d \n", static_cast<int>(++g_use_count));
  pthread_mutex_lock(&g_browser_lock);
  BrowserEntry* entry = nullptr;
  for (BrowserEntry& e : g_browser) {
    if (!e.in_use) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    pthread_mutex_unlock(&g_browser_lock);
    SI_TRACE(2, "Cannot get Filter for Browser\n");
    return SI_ERR_NO_FILTER;
  }
  entry->in_use = 1;  // held while the filter is set up
  entry->filterid = -1;
  pthread_mutex_unlock(&g_browser_lock);
  int id = Request(SEC_FILTER_KIND_BLOCK4K);
  int result = SI_OK;
  if (id < 0) {
    SI_TRACE(1, "Cannot get Block Filter for Browser\n");
    SI_TRACE(1, "Cannot get LARGE Filter for Browser\n");
    result = SI_ERR_NO_FILTER;
  } else {
    SI_TRACE(5, "outfilterid=%d,pid=0x%x,iscycle=%d,onetimeonly=%d\n", id, desc->pid, desc->isCycle, desc->onetimeonly);
    SI_TRACE(5, "command start fid=%d,tableid=0x%x,eqmsk=0x%x,noeqmsk=0x%x\n", id, pattern->pattern[0],
             pattern->equalmask[0], pattern->notequalmask[0]);
    TracePattern(pattern);
    result = Si_Arib_TableArmFilter(id, BrowserCallback, desc, pattern);
    // A failed arming leaves the filter booked, so it has to be given back here.
    if (result != TABLEFEED_OK) Si_Arib_TableReleaseFilter(id);
  }
  // number is written only on success; after a failure the caller's value is unchanged and the
  // entry is free again.
  pthread_mutex_lock(&g_browser_lock);
  if (result == SI_OK) {
    entry->filterid = id;
    *number = id;
  } else {
    *entry = BrowserEntry{0, -1};
  }
  pthread_mutex_unlock(&g_browser_lock);
  return result;
}

int Corv_Si_Arib_StopBrowserFilter(int number) {
  int32_t use = g_use_count.load();
  // Lowers the counter but not below 0: 1 becomes 0, and 0 stays 0. A failed exchange reloads use,
  // so a change by another thread is taken into account on the next turn.
  while (use > 0 && !g_use_count.compare_exchange_weak(use, use - 1)) {
  }
  SI_TRACE(2, "DSM_CC release filter: use %d \n", static_cast<int>(g_use_count));
  SI_TRACE(2, "DSM_CC release  filter id is %d \n", number);
  pthread_mutex_lock(&g_browser_lock);
  BrowserEntry* entry = BrowserEntryOf(number);
  // A negative number could match an entry that is only reserved, and freeing that would break the
  // start in progress.
  if (!entry || number < 0) {
    pthread_mutex_unlock(&g_browser_lock);
    SI_TRACE(2, "brw filterid=%d\n", number);
    return SI_ERR_NO_FILTER;
  }
  SI_TRACE(5, "Corv_Tablefeed_StopSecFilter \n");
  SI_TRACE(5, "Corv_Tablefeed_FreeSecFilter \n");
  // The entry is freed only after the filter is released, all under the lock, so nobody can take
  // the entry while its old filter still runs.
  Si_Arib_TableReleaseFilter(number);
  SI_TRACE(5, "DSM_CC command stop brw filterid=%d\n", number);
  *entry = BrowserEntry{0, -1};
  pthread_mutex_unlock(&g_browser_lock);
  return SI_OK;
}

namespace {

// The browser filter's next section; with crc not null, its CRC taken as it is copied.
int TakeBrowserSection(int filterid, uint8_t* pBrowserData, uint32_t capacity, uint32_t* pSize, uint32_t* crc) {
  // Argument faults leave before pSize is written; past these checks the size is 0 until the read
  // fills it in.
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) {
    SI_ASSERT_FAILED("filterid<SI_MAX_FILTERS");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!pSize) {
    SI_ASSERT_FAILED("pSize != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  if (!pBrowserData) {
    SI_ASSERT_FAILED("pBrowserData != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  *pSize = 0;
  // The read calls below are not told the capacity, so the buffer must hold the largest possible
  // delivery, even if the waiting section is short.
  const uint32_t need = Si_Arib_FilterMaxDelivery(filterid);
  if (capacity < need) {
    SI_TRACE(1, "brw filterid=%d buffer=%d smaller than %d\n", filterid, static_cast<int>(capacity), static_cast<int>(need));
    return SI_ERR_BAD_ARGUMENT;
  }
  uint32_t scratch = 0;
  // Both read calls want one more output, which is not needed here and is dropped.
  if (crc) return Corv_Tablefeed_GetSecDataCrc(dmxid, filterid, pBrowserData, pSize, &scratch, crc);
  return Corv_Tablefeed_GetSecData(dmxid, filterid, pBrowserData, pSize, &scratch);
}

}  // namespace

int Corv_Si_Arib_GetBrowserData(int filterid, uint8_t* pBrowserData, uint32_t capacity, uint32_t* pSize) {
  return TakeBrowserSection(filterid, pBrowserData, capacity, pSize, nullptr);
}

int Corv_Si_Arib_GetBrowserDataCrc(int filterid, uint8_t* pBrowserData, uint32_t capacity, uint32_t* pSize,
                                   uint32_t* crc) {
  // TakeBrowserSection takes a null crc as a request without CRC, so the missing pointer has to be
  // caught here.
  if (!crc) {
    SI_ASSERT_FAILED("crc != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  return TakeBrowserSection(filterid, pBrowserData, capacity, pSize, crc);
}

// Posts the same message as the section callback, so the browser thread calls the registered
// callback for this filter once more without a new section arriving. The result of the send is
// returned.
int Corv_Si_Arib_BrowserNotifyAgain(int filterid) {
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) return -1;
  SiMsg msg = {SI_MSG_BROWSER, static_cast<uint16_t>(filterid), 0, 0};
  return Si_Arib_MsgSendNotice(g_browser_qid, &msg);
}

void Corv_Si_Arib_BrowserChangeFilterNum(int count) { SI_TRACE(2, "allocate_filters=%d\n", count); }

int Corv_Si_Arib_StartDsmccFilter(int TableType, SiFilterSpec* desc, SiFilterPattern* pattern) {
  // Null pointers are refused under the same assertion text as a wrong type.
  if ((TableType != SI_DII && TableType != SI_DDB) || !desc || !pattern) {
    SI_ASSERT_FAILED("TableType==SI_DII||TableType==SI_DDB");
    return SI_ERR_BAD_ARGUMENT;
  }
  return TableType == SI_DDB ? StartDdb(desc, pattern) : StartDii(desc, pattern);
}

int Corv_Si_Arib_StopDsmccFilter(int TableType) {
  if (TableType != SI_DII && TableType != SI_DDB) return 0;
  // Stops all filters of the type, for SI_DDB those of every module being loaded.
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] != TableType) continue;
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    if (TableType == SI_DDB) {
      pthread_mutex_lock(&g_dsmcc_lock);
      // The first of a module's filters frees its DDB entry; for the module's remaining filters
      // the lookup finds none in use, which is why its result is tested.
      if (g_dsmcc[id].in_use)
        if (DdbEntry* e = DdbEntryOf(g_dsmcc[id].moduleid)) e->state = kDdbFree;
      g_dsmcc[id] = DsmccRecord{};
      pthread_mutex_unlock(&g_dsmcc_lock);
    }
    SI_TRACE(2, "command stop DSMCC %d,filterid=%d\n", TableType, id);
  }
  return 0;
}

// Returns data from the first filter of the type, in id order, that has some. It uses the read
// call meant for section callbacks, so it belongs inside the callback of the download filters.
int Corv_Si_Arib_GetDsmccData(int TableType, uint8_t* buffer, uint32_t capacity, uint32_t* pSize) {
  if (!buffer || !pSize) {
    SI_ASSERT_FAILED("buffer != NULL && pSize != NULL");
    return SI_ERR_BAD_ARGUMENT;
  }
  int r = 0;
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] != TableType) continue;
    SI_TRACE(4, "tabletype=%d,filterid=%d\n", TableType, id);
    const uint32_t need = Si_Arib_FilterMaxDelivery(id);
    // A buffer too small for one filter ends the call at once; later filters are not tried.
    if (capacity < need) {
      SI_TRACE(1, "filterid=%d buffer=%d smaller than %d\n", id, static_cast<int>(capacity), static_cast<int>(need));
      return SI_ERR_BAD_ARGUMENT;
    }
    uint32_t scratch = 0;
    r = Corv_Tablefeed_GetSecDataInCallback(dmxid, id, buffer, pSize, &scratch);
    if (r == TABLEFEED_OK) {
      SI_TRACE(6, "get filterid=%d data ok!\n", id);
      return SI_OK;
    }
    // A failed read is not final: the scan goes on with the next filter of the type.
    SI_TRACE(4, "ret=%ld\n", static_cast<long>(r));
  }
  // The traced ret is the last filter's failure, or 0 if no filter of the type was running; the
  // caller gets SI_ERR_NO_DATA in both cases.
  SI_TRACE(2, "error,tabletype=%d,filterid=%d,ret=%d\n", TableType, SI_MAX_FILTERS, r);
  return SI_ERR_NO_DATA;
}

}  // extern "C"
