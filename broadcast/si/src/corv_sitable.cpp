// The section store and the SI table thread: sections waiting in the section filters are fetched,
// checked and stored, and a table is reported once every section of its current version is there.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "si_eit.h"

// Sections are kept here per table type, and a table is announced once its bitmap shows every
// section up to the last one present. A filter callback posts a notice to the table queue; the
// table thread drains that filter and passes each section on for storing, and a finished table
// goes to a direct callback, the satellite notifier or the callback queue. Flushes and EIT stops
// travel through the same table queue, so they take their turn with the sections, and the caller
// waits for a serial number to come back. A separate thread clears the EIT data when a day change
// is requested. Start-up creates stores, then queues, then threads; shutdown releases the filters
// and joins the threads before it frees the stores.
SiTableEntry SiTable[SI_ALL_TABLE];
int Si_Arib_TableQid = -1;
int Si_Arib_CallbackQid = -1;
KMemChunk* SiEitMemChunk = nullptr;
KMemChunk* SiEitFlagChunk = nullptr;
KHashTable* SiEitHash = nullptr;
KHashTable* SiPfEitHash = nullptr;
KHashTable* SiBSEitHash = nullptr;
KHashTable* SiCSEitHash = nullptr;
KHashTable* SiEitFlagHash = nullptr;

void Si_Arib_DsmccReset();  // the download filters' records (corv_sibrowser)

namespace {

const char kSiSource[] = "src/corv_sitable";

// How long a flush or stop request waits for the table thread.
constexpr uint64_t kSyncWaitMs = 5000;
// Starting size only: FetchSections enlarges the buffer when a filter can deliver more.
constexpr uint32_t kFetchBuffer = 8192;
// The flush thread sleeps until a flush request or the stop wakes it; it wakes on its own only to
// reset its watchdog tick, well inside the watchdog's period (it woke every 300 ms, for nothing).
constexpr uint64_t kTickPeriodMs = CORV_MONT_PERIOD_MS / 3;

std::atomic<SiSatNotifier> g_sat_notifier{nullptr};
std::atomic<uint32_t> g_ldt_extension{0};  // table_id_extension of the LDT section handled last

// Synchronous requests to the table thread: one at a time; each carries a serial number that the
// thread reports back when it has served the request.
pthread_mutex_t g_sync_lock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<uint32_t> g_sync_serial{0};
std::atomic<uint32_t> g_sync_served{0};
plat::WaitPoint* g_sync_point = new plat::WaitPoint;

// Marks on the table queue: numbered in the order they are posted (under the lock, which is never
// held while waiting), passed in that order by the table thread.
pthread_mutex_t g_mark_lock = PTHREAD_MUTEX_INITIALIZER;
uint32_t g_mark_posted = 0;
std::atomic<uint32_t> g_mark_passed{0};
plat::WaitPoint* g_mark_point = new plat::WaitPoint;

std::atomic<bool> g_table_thread_known{false};
// Meaningful only while g_table_thread_known is true; TableThread writes it before raising that
// flag.
pthread_t g_table_thread;

// The day-change request served by the flush thread.
std::atomic<int> g_flush_all_request{0};
plat::WaitPoint* g_flush_point = new plat::WaitPoint;

// The table, callback and flush threads, joined by Si_Arib_TableExit.
pthread_t g_threads[3];
int g_thread_count = 0;
std::atomic<bool> g_stopping{false};

bool OnTableThread() { return g_table_thread_known && pthread_equal(pthread_self(), g_table_thread); }

// The serial is stored before the signal, so a requester woken by it already finds its number.
void Served(uint32_t serial) {
  g_sync_served = serial;
  g_sync_point->Signal();
}

// Posts one request and waits until the table thread has served it. The table thread itself is
// turned away because it would wait for work only it can do. g_sync_lock is held through the whole
// wait, so a second requester queues up behind the first.
int SendSync(SiMsg msg, const char* what, int type) {
  if (OnTableThread()) {
    SI_TRACE(1, "%s tabletype=%d asked on the table thread, refused!\n", what, type);
    return SI_ERR_QUEUE;
  }
  pthread_mutex_lock(&g_sync_lock);
  const uint32_t serial = ++g_sync_serial;
  msg.data = serial;
  int result = SI_OK;
  if (Si_Arib_MsgSend(Si_Arib_TableQid, &msg) != 0) {
    SI_TRACE(1, "%s tabletype=%d not posted!\n", what, type);
    result = SI_ERR_QUEUE;
  } else {
    plat::Clock& clock = plat::GetClock();
    const uint64_t deadline = clock.DeadlineAfterMs(kSyncWaitMs);
    for (;;) {
      // The sequence is read before the serial is checked, so a signal that arrives between the
      // check and the wait is not missed.
      uint64_t seen = g_sync_point->Sequence();
      // Equality matters here: a request that timed out is still in the queue and may be served
      // later. If 7 timed out and 8 is waiting, the report of 7 wakes the waiter, which sees 7
      // instead of 8 and waits on.
      if (g_sync_served == serial) break;
      // The serial is looked at once more after a timeout, so a request served just at the
      // deadline still counts as done.
      if (clock.Wait(*g_sync_point, seen, deadline) == plat::WaitResult::kTimedOut && g_sync_served != serial) {
        SI_TRACE(1, "%s tabletype=%d not done in time!\n", what, type);
        result = SI_ERR_QUEUE;
        break;
      }
    }
  }
  pthread_mutex_unlock(&g_sync_lock);
  return result;
}

void ReleaseSection(kpointer data, kpointer type) { Si_Arib_TableFlaList(static_cast<uint8_t*>(data), static_cast<int*>(type)); }

// Section 37, for example, is bit 5 of word 1.
void SetBit(uint32_t* bitmap, uint32_t n) { bitmap[n / 32] |= 1u << (n % 32); }

// Rebuilds the received bitmap from what the list holds.
void RebuildBitmap(SiTableEntry& e) {
  // Clearing a single bit when a section goes would not do: an LDT list may hold the same section
  // number under two extensions, and the bit must stay while either is there.
  std::memset(e.bitmap, 0, sizeof e.bitmap);
  for (KSList* n = e.list; n; n = n->next) SetBit(e.bitmap, Si_Arib_TableGetSecNo(static_cast<uint8_t*>(n->data)));
}

// A new version of a sub-table (same table id and table_id_extension) replaces the old one whole:
// its stored sections of another version go, so a table never mixes versions. True when any went.
bool DropOtherVersions(SiTableEntry& e, int type, const uint8_t* section) {
  bool dropped = false;
  pthread_mutex_lock(&e.lock);
  // link points at the pointer that leads to the current node, so the head of the list is unlinked
  // like any other node.
  KSList** link = &e.list;
  while (*link) {
    auto* saved = static_cast<uint8_t*>((*link)->data);
    // With sections 0, 1 and 2 of version 4 stored, section 0 of version 5 removes all three.
    // Sections under another table id or extension stay.
    if (saved[0] == section[0] && Si_Arib_TableGetExtension(saved) == Si_Arib_TableGetExtension(section) &&
        Si_Arib_TableGetVersion(saved) != Si_Arib_TableGetVersion(section)) {
      SI_TRACE(5, "version %d replaces %d, secno=%d removed, type=%d\n", Si_Arib_TableGetVersion(section),
               Si_Arib_TableGetVersion(saved), Si_Arib_TableGetSecNo(saved), type);
      KSList* dead = *link;
      *link = dead->next;
      k_slist_free_1(dead);
      Si_Arib_TableFlaList(saved, &type);
      dropped = true;
    } else {
      // Move on only when nothing was unlinked; after a removal, *link already holds the next
      // node.
      link = &(*link)->next;
    }
  }
  pthread_mutex_unlock(&e.lock);
  return dropped;
}

// A TOT carries no section number or version, so there is nothing to collect or compare: one copy
// is overwritten in place. The report at the end goes out whichever branch ran.
void HandleTot(int pid, const uint8_t* section, uint32_t size) {
  SiTableEntry& e = SiTable[SI_TOT];
  const int type = SI_TOT;
  KMemChunk* chunk = Si_Arib_TableFindChunk(1);  // the TOT is kept in one 512-byte atom
  const uint32_t room = static_cast<uint32_t>(k_mem_chunk_get_atomsize(chunk));
  if (size > room) {
    SI_TRACE(1, "TOT size=%d larger than its copy=%d, not kept\n", static_cast<int>(size), static_cast<int>(room));
  } else if (e.list) {
    pthread_mutex_lock(&e.lock);
    std::memcpy(e.list->data, section, size);
    pthread_mutex_unlock(&e.lock);
    SI_TRACE(5, "COPY TOT size=%d OK!\n", static_cast<int>(size));
  } else if (Si_Arib_TableSizeUp(chunk, type)) {
    SI_TRACE(2, "mem out for tot table!\n");
  } else if (void* atom = k_mem_chunk_alloc0_atom(chunk)) {
    SI_TRACE(5, "ALLOCATE FOR tot!\n");
    std::memcpy(atom, section, size);
    pthread_mutex_lock(&e.lock);
    e.list = k_slist_append(e.list, atom);
    pthread_mutex_unlock(&e.lock);
    SI_TRACE(5, "COPY TOT size=%d OK!\n", static_cast<int>(size));
  } else {
    // Pairs with the Si_Arib_TableSizeUp call above, which went through although the atom could
    // not be had.
    Si_Arib_TableSizeDown(chunk, type);
    SI_TRACE(2, "no memchunk for table=%d\n", type);
  }
  Si_Arib_TableSendMsg(SI_TOT, pid);
}

// Empties the list and the bitmap together under the lock, so neither claims sections the other
// lacks. The complete word is left alone; Si_Arib_TableCleanData resets that.
void FlushTable(int type) {
  if (type < 0 || type >= SI_ALL_TABLE) {
    SI_TRACE(2, "bad tabletype=%d\n", type);
    return;
  }
  // EIT data lives in the hash tables and not in SiTable lists, so there is nothing to release
  // here. The request is still answered as served.
  if (Si_Arib_TableIsEitType(type)) {
    SI_TRACE(5, "Before flush schedule EIT!\n");
    return;
  }
  SiTableEntry& e = SiTable[type];
  pthread_mutex_lock(&e.lock);
  k_slist_foreach(e.list, ReleaseSection, &type);
  k_slist_free(e.list);
  e.list = nullptr;
  std::memset(e.bitmap, 0, sizeof e.bitmap);
  pthread_mutex_unlock(&e.lock);
  SI_TRACE(5, "flush tabletype %d OK!\n", type);
}

void StopEitSchedule(int type) {
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] != type) continue;
    SI_TRACE(2, "command stop eit-sch filterid=%d\n", id);
    // The slot is given up before the filter: once the library has the id back it may hand it to
    // another user, whose sections must not be handled under the old table type.
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    Si_Arib_TableFreeCycleData(id);
  }
  // Both schedule types share the SI_MSG_EIT_SECTION messages, so those may be thrown away only
  // when no filter of either type is left.
  bool schedule_left = false;
  for (int id = 0; id < SI_MAX_FILTERS; id++)
    if (SiFilterType[id] == SI_EIT_SCH || SiFilterType[id] == SI_EIT_SCH_EXT) schedule_left = true;
  if (!schedule_left) Si_Arib_TableFlushEitMsg();
}

// Drains one filter: a single notice can stand for many sections, so the loop runs until the
// library returns something other than TABLEFEED_OK.
void FetchSections(const SiMsg& msg, std::vector<uint8_t>& buffer) {
  const int id = msg.second;
  if (id >= SI_MAX_FILTERS) {
    SI_TRACE(2, "filterid=%d error!\n", id);
    return;
  }
  const int type = SiFilterType[id];
  // DSM-CC sections are not fetched here; only their arrival is passed on.
  if (type == SI_DII || type == SI_DDB) {
    SI_TRACE(5, type == SI_DII ? "is dii section\n" : "is ddb section\n");
    SI_TRACE(5, "dsmcc,filterid=%d,ttype=%d,pid=0x%x\n", id, type, SiFilterPID[id].load());
    Si_Arib_TableSendMsg(type, SiFilterPID[id]);
    return;
  }
  // A stopped filter's id may already serve another user of the section-filter library.
  if (type == -1) {
    SI_TRACE(5, "filterid=%d stopped, nothing fetched\n", id);
    return;
  }
  const uint32_t need = Si_Arib_FilterMaxDelivery(id);
  // The buffer belongs to the thread and only grows, so later calls reuse the larger size.
  if (buffer.size() < need) buffer.resize(need);
  // Channel in the upper half, filter id in the lower: channel 3 and filter 10 give 0x0003000A.
  // Si_Arib_TableRealHandle gets the channel back by shifting right 16 bits.
  const uint32_t chanword = (uint32_t(msg.first) << 16) | msg.second;
  for (;;) {
    uint32_t length = 0, flag = 0;
    int r = Corv_Tablefeed_GetSecData(dmxid, id, buffer.data(), &length, &flag);
    if (r != TABLEFEED_OK) {
      SI_TRACE(5, "Get dmx datafail %d!\n", r);
      break;
    }
    Si_Arib_TableHandleData(id, buffer.data(), length, static_cast<int>(msg.type), chanword, msg.data);
  }
}

// Serves the table queue one message at a time. Flushes, EIT stops and section storing therefore
// do not overlap each other on this thread.
void* TableThread(void*) {
  g_table_thread = pthread_self();
  g_table_thread_known = true;
  int watch = Si_Arib_ThreadBegin("SITableThrd", "Si_Arib_TableThread, pid=%d\n", "SI TableThread");
  std::vector<uint8_t> buffer(kFetchBuffer);
  for (;;) {
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    SiMsg msg;
    if (Si_Arib_MsgReceive(Si_Arib_TableQid, 0, &msg) < 0) {
      SI_TRACE(2, "get tabld msg NG\n");
      // Removal of the queue by Si_Arib_TableExit is the stop signal for this thread; after other
      // receive errors it tries again.
      if (Si_Arib_MsgQueueGone()) break;
      continue;
    }
    SI_TRACE(3, "get msgtype=%d,filterid=%d\n\n", static_cast<int>(msg.type), msg.second);
    SI_TRACE(5, "I am working!\n\n");
    switch (msg.type) {
      case SI_MSG_FLUSH:
        // The type was squeezed into 16 unsigned bits when sent; the signed cast restores negative
        // values. A type of -1 travels as 0xFFFF and comes back as -1, which the range check in
        // FlushTable rejects.
        FlushTable(static_cast<int16_t>(msg.first));
        // Reported only after the work, since the caller takes this as proof that the table is
        // empty.
        Served(msg.data);
        break;
      case SI_MSG_EIT_STOP:
        StopEitSchedule(static_cast<int16_t>(msg.first));
        Served(msg.data);
        break;
      case SI_MSG_MARK:
        g_mark_passed = msg.data;
        g_mark_point->Signal();
        break;
      default:
        FetchSections(msg, buffer);
        break;
    }
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
  return nullptr;
}

void* FlushThread(void*) {
  int watch = Si_Arib_ThreadBegin("SIFlushThrd", "Si_Arib_FlushThread, pid=%d\n", "SI FlushThread");
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    // Read before both flags are tested, so a request or stop raised after the tests still ends
    // the wait.
    uint64_t seen = g_flush_point->Sequence();
    if (g_stopping) break;
    // A request that came in during the previous flush is already set here, and then the thread
    // does not sleep at all.
    if (!g_flush_all_request) clock.Wait(*g_flush_point, seen, clock.DeadlineAfterMs(kTickPeriodMs));
    if (g_stopping) break;
    // Taken before the flush: a day change during the flush asks for another one.
    if (g_flush_all_request.exchange(0)) {
      SI_TRACE(0, "Flush all eit data in mem!!!!\n");
      Si_ARIB_Table_FlushAllEITSecINMem();
    }
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
  return nullptr;
}

// The nodes of one EIT hash go (their section copies and flag nodes are atoms of chunks that are
// freed whole afterwards), then the hash.
void FreeNodes(KHashTable*& hash) {
  // A hash may be absent when start-up did not get that far or the stores are already freed.
  if (!hash) return;
  KSList* nodes = Si_Eit_AllNodes(hash);
  for (KSList* n = nodes; n; n = n->next) {
    auto* node = static_cast<EitTableNode*>(n->data);
    k_slist_free(node->sections);
    k_slist_free(node->flags);
    // The nodes are not freed one by one, but their mutexes must be destroyed while the chunk
    // holding them still exists.
    pthread_mutex_destroy(&node->lock);
  }
  k_slist_free(nodes);
  k_hash_table_destroy(hash);
  hash = nullptr;
}

void RegisterDebugCommand() {
  DebugOnlineCmd cmd;
  // The zeroed structure also supplies the end of the name, as only the three letters are copied.
  std::memset(&cmd, 0, sizeof cmd);
  std::memcpy(cmd.name, "eit", 3);
  cmd.handler = Si_Eit_DebugCommand;
  cmd.usage = Si_Eit_DebugUsage;
  if (Debug_Online_Server_RegistCmd(&cmd) != 0) {
    // The debug console is a service aid: the library works on without it (a start after a stop
    // finds its command still registered).
    std::printf("EIT Utility register FAILED\n");
    std::fflush(stdout);
    SI_TRACE(0, "EIT Utility register FAILED\n");
  }
}

}  // namespace

// ------------------------------------------------------------------ start-up

void Si_Arib_TableStoreInit() {
  Si_Arib_TableCreatePools();
  // Table nodes and flag nodes, eight to an area.
  SiEitMemChunk = k_mem_chunk_new("MemChunk_EIT", sizeof(EitTableNode), 8 * sizeof(EitTableNode), K_ALLOC_AND_FREE);
  SiEitFlagChunk = k_mem_chunk_new("FLAGChunk_EIT", sizeof(EitFlagNode), 8 * sizeof(EitFlagNode), K_ALLOC_AND_FREE);
  SiEitHash = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  SiPfEitHash = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  SiBSEitHash = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  SiCSEitHash = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  SiEitFlagHash = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  for (SiTableEntry& e : SiTable) {
    e.phychan = 0;
    e.reserved = 0xFFFFFFFFu;
    // The upper half starts out nonzero, and Si_Arib_TableSendMsg reads that as "CDT already
    // reported". A CDT is therefore announced only after the word has been cleared, as
    // Si_Arib_TableCleanData does.
    e.complete = 0xFFFFFFFFu;
    e.reserved2 = 0;
    std::memset(e.bitmap, 0, sizeof e.bitmap);
    e.list = nullptr;
    pthread_mutex_init(&e.lock, nullptr);
  }
  for (int id = 0; id < SI_MAX_FILTERS; id++) Si_Arib_TableFreeSlot(id);
  Si_Arib_DsmccReset();
  Si_Arib_TableCycleInit();
}

// The stores and both queues must exist before the first thread starts, because the threads use
// them at once.
int Si_Arib_TableInit() {
  Si_Arib_TableStoreInit();
  Si_Arib_TableQid = Si_Arib_MsgQueueCreate(SI_TABLE_QUEUE_KEY);
  if (Si_Arib_TableQid < 0) {
    SI_TRACE(2, "Si_Arib_ TableQid failed\n");
    return SI_ERR_QUEUE;
  }
  Si_Arib_CallbackQid = Si_Arib_MsgQueueCreate(SI_CALLBACK_QUEUE_KEY);
  if (Si_Arib_CallbackQid < 0) {
    SI_TRACE(2, "Si_ CallbackQid failed\n");
    return SI_ERR_QUEUE;
  }
  // Must be false before the flush thread runs, which ends as soon as it sees the flag set.
  g_stopping = false;
  void* (*const bodies[])(void*) = {TableThread, Si_Arib_CallbackThread, FlushThread};
  for (auto body : bodies) {
    if (Si_Arib_StartThread(body, &g_threads[g_thread_count]) != 0) {
      SI_TRACE(2, "Create Si_Arib_TableThread failed\n");
      return SI_ERR_THREAD;
    }
    // Counts only threads that really started, so Si_Arib_TableExit joins no invalid handle after
    // a partial start.
    g_thread_count++;
  }
  RegisterDebugCommand();
  return SI_OK;
}

void Si_Arib_TableExit() {
  // No new work: every filter of the filter table goes back to the section-filter library, so no
  // callback posts to the queues any more.
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    // A slot is skipped only when type and pid are both unset; either one alone means there is
    // still something to release.
    if (SiFilterType[id] == -1 && SiFilterPID[id] == -1) continue;
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    Si_Arib_TableFreeCycleData(id);
  }
  // The threads: the table and callback threads end when their queues go, the flush thread on the
  // stop request.
  g_stopping = true;
  g_flush_point->Signal();
  Si_Arib_RemoveQueue(&Si_Arib_TableQid);
  Si_Arib_RemoveQueue(&Si_Arib_CallbackQid);
  // Everything below frees memory these threads work on, so all of them must have ended first.
  for (int i = 0; i < g_thread_count; i++) pthread_join(g_threads[i], nullptr);
  g_thread_count = 0;
  g_table_thread_known = false;
  g_flush_all_request = 0;
  g_stopping = false;
  // The stores, then their containers.
  for (SiTableEntry& e : SiTable) {
    pthread_mutex_lock(&e.lock);
    // Only the list nodes are freed here; the section copies are pool atoms and go with
    // Si_Arib_TableDestroyPools further down.
    k_slist_free(e.list);
    e.list = nullptr;
    std::memset(e.bitmap, 0, sizeof e.bitmap);
    pthread_mutex_unlock(&e.lock);
    pthread_mutex_destroy(&e.lock);
  }
  Corv_Si_Arib_DestroyFlaglist();
  for (KHashTable** hash : {&SiEitHash, &SiPfEitHash, &SiBSEitHash, &SiCSEitHash}) FreeNodes(*hash);
  if (SiEitFlagHash) k_hash_table_destroy(SiEitFlagHash);
  SiEitFlagHash = nullptr;
  if (SiEitMemChunk) k_mem_chunk_destroy(SiEitMemChunk);
  if (SiEitFlagChunk) k_mem_chunk_destroy(SiEitFlagChunk);
  SiEitMemChunk = SiEitFlagChunk = nullptr;
  Si_Arib_TableDestroyPools();
  Si_Arib_TableClearEitHandling();
}

// ------------------------------------------------------------------ section callback and routing

int Si_Arib_TableCallback(int, int filterid, int) {
  // The channel is noted when the section is announced, since it may have changed by the time the
  // table thread reads the notice.
  const int phyno = SiPhyChanNo;
  SI_TRACE(4, "sendmsg, phyno=%d,filterid=%d\n", phyno, filterid);
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) return 0;
  const int type = SiFilterType[filterid];
  if (type == -1) {
    SI_TRACE(5, "filterid=%d stopped, don't send msg!\n", filterid);
    return 0;
  }
  if (type == SI_DII || type == SI_DDB) {
    // DSM-CC types go straight to their callback on the calling thread, without passing through
    // the table queue.
    if (auto f = Si_Arib_Callback<SiTableCallback>(SI_SLOT_DSMCC)) f(type);
    return 0;
  }
  // The table thread takes every section waiting in the filter for one notice: the sections of a
  // batch of interrupts that come before it reads the notice need no other.
  SiMsg msg = {SI_MSG_SECTION, static_cast<uint16_t>(phyno), static_cast<uint16_t>(filterid), 0};
  Si_Arib_MsgSendNotice(Si_Arib_TableQid, &msg);
  return 0;
}

void Corv_Si_Arib_InstallSatCB(SiSatNotifier notifier) {
  g_sat_notifier = notifier;
  SI_TRACE(2, "Install SiSat Notifier OK!\n");
}

// Picks the one receiver of a finished table. During a BS/CS scan the awaited PAT, NIT or SDT goes
// to the satellite notifier alone; otherwise a PAT or PMT callback is called directly if there is
// one, and the rest is queued for the callback thread.
void Si_Arib_TableSendMsg(int TableType, int pid) {
  const uint32_t state = SiCallbackState;
  SI_TRACE(5, "SiCallbackState=0x%x,tabletype=%d,pid=0x%x\n", state, TableType, pid);
  if (state & SI_CBSTATE_BSCS_SCAN) {
    // gOSdtTableType is an exclusive upper bound: the type equal to it does not count as another
    // network's SDT.
    const bool other_sdt = TableType >= SI_OTHER_SDT && TableType < gOSdtTableType;
    const bool sdt = (state & SI_CBSTATE_WAIT_SDT) && (TableType == SI_SDT || other_sdt);
    if (state & SI_CBSTATE_WAIT_SDT) SI_TRACE(4, "BSCS SDT=%d\n", sdt ? 1 : 0);
    if (((state & SI_CBSTATE_WAIT_PAT) && TableType == SI_PAT) || ((state & SI_CBSTATE_WAIT_NIT) && TableType == SI_NIT) ||
        sdt) {
      // Read once into a local, so the pointer tested is the one called even if another is
      // installed meanwhile.
      if (SiSatNotifier notify = g_sat_notifier) {
        SI_TRACE(2, "SiSat Notifier send tabletype=%d!\n", TableType);
        notify(TableType, 0, pid);
      } else {
        SI_TRACE(2, "SiSat Notifier NULL!\n");
      }
      SI_TRACE(4, "send already for BS CS!\n");
      // An awaited scan table ends here even without a notifier, so it does not reach the normal
      // callbacks.
      return;
    }
  } else {
    SI_TRACE(5, "NOT in BSCS state!\n");
  }
  if (pid == -1) {
    SI_TRACE(5, "invalid pid=%d\n", pid);
    return;
  }
  // On the callback queue the two fields hold table type and pid, unlike the table queue, where a
  // section notice holds channel and filter id.
  SiMsg msg = {SI_MSG_SECTION, static_cast<uint16_t>(TableType), static_cast<uint16_t>(pid), 0};
  switch (TableType) {
    case SI_CDT: {
      std::atomic<uint32_t>& word = SiTable[SI_CDT].complete;
      // The upper half marks the CDT as reported and the lower half keeps its version: 0x00000005
      // becomes 0x00010005, and the next complete CDT stops here.
      if (word >> 16) return;
      word = (word & 0xFFFFu) | 0x10000u;
      SI_TRACE(5, "set CDT complete send flag!\n");
      break;
    }
    case SI_PAT:
    case SI_PMT:
      if (auto f = Si_Arib_Callback<SiTableCallback>(TableType == SI_PAT ? SI_SLOT_PAT : SI_SLOT_PMT)) {
        f(TableType);
        return;
      }
      break;
    case SI_LDT:
      msg.data = g_ldt_extension;
      SI_TRACE(2, "send LDT complete msg, tabletype=SI_LDT\n");
      break;
    default:
      SI_TRACE(4, "send complete msg, tabletype=%d\n", TableType);
      break;
  }
  Si_Arib_MsgSend(Si_Arib_CallbackQid, &msg);
}

// ------------------------------------------------------------------ one section

void Si_Arib_TableRealHandle(int filterid, int, uint32_t chanword, uint32_t, const uint8_t* section, uint32_t size) {
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) return;
  int type = SiFilterType[filterid];
  const int pid = SiFilterPID[filterid];
  SI_TRACE(5, "IN,tabletype=%d, pid=%d!\n", type, pid);
  if (type == SI_BAD_TABLE) {
    SI_TRACE(2, "tabletype == SI_BAD_TABLE!\n");
    return;
  }
  if (type < 0 || type >= SI_ALL_TABLE) {
    SI_TRACE(5, "invalid tabletype=%d!\n", type);
    return;
  }
  if (pid == -1) {
    SI_TRACE(5, "tabletype=%d has invalid pid=0x%x\n", type, pid);
    return;
  }
  if (type == SI_TOT) {
    HandleTot(pid, section, size);
    return;
  }
  // Comes after the TOT branch, as the TOT is a short section; the code below reads long-header
  // fields such as the section number and byte 7.
  if (size < kSiMinLongSection) {
    SI_TRACE(1, "tabletype=%d,seclen=%d too short, dropped\n", type, static_cast<int>(size));
    return;
  }
  if (Si_Arib_TableIsEitType(type)) {
    const int phy = static_cast<int>(chanword >> 16);
    if (Corv_Si_Arib_GetFastEITParse()) Si_Arib_TableEITFastHandle(filterid, type, section, phy);
    else Si_Arib_TableEITHandle(filterid, type, section, phy);
    return;
  }
  int opmt = 0;
  if (Corv_Si_Arib_OpmtCheck(filterid, &opmt)) {
    Corv_Si_Arib_OpmtHandle(opmt, section, size);
    return;
  }
  const uint32_t secno = Si_Arib_TableGetSecNo(section);
  if (type == SI_LDT) {
    g_ldt_extension = Si_Arib_TableGetExtension(section);
    SI_TRACE(2, "get the LDT, service id is 0x%x, sec_num is %d\n", Si_Arib_TableGetExtension(section), secno);
    SI_TRACE(2, "Get LDT!!!");
  }
  SiTableEntry& e = SiTable[type];
  // Whether a stored section went: the bitmap is then rebuilt from what the list holds.
  bool removed = DropOtherVersions(e, type, section);
  // An LDT may hold several extensions side by side, so number and extension must both match. For
  // other types the number alone decides, and section 0 of another extension replaces the stored
  // section 0.
  KCompareFunc same_number = type == SI_LDT ? Si_Arib_TableCompareLDT : Si_Arib_TableCompare;
  KSList* found = k_slist_find_custom(e.list, section, same_number);
  // Becomes 1 when the stored copy is identical, which means that nothing needs storing.
  int update = 0;
  if (found) {
    auto* saved = static_cast<uint8_t*>(found->data);
    const uint32_t saved_len = Si_Arib_TableGetSectLen(saved), new_len = Si_Arib_TableGetSectLen(section);
    // The length field does not count the three bytes up to its own end, so a length of 13 means a
    // section of 16 bytes.
    const uint32_t saved_crc = Corv_Si_Arib_GetSectionCRC(saved, saved_len + 3);
    const uint32_t new_crc = Corv_Si_Arib_GetSectionCRC(section, size);
    if (saved_len == new_len && Si_Arib_TableGetVersion(saved) == Si_Arib_TableGetVersion(section) &&
        saved_crc == new_crc) {
      SI_TRACE(5, "same section! do nothing,tabletype=%d !\n", type);
      // A repeat still goes through the completeness check below, so a complete table is reported
      // again when one of its sections is repeated.
      update = 1;
    } else {
      SI_TRACE(5, "newCRC=0x%x, savedCRC=0x%x\n", new_crc, saved_crc);
      SI_TRACE(5, "newseclen=%d,savedseclen=%d,newversion=%d,savedversion=%d\n", new_len, saved_len,
               Si_Arib_TableGetVersion(section), Si_Arib_TableGetVersion(saved));
      SI_TRACE(5, "%d %d remove type=%d !\n", secno, Si_Arib_TableGetVersion(saved), type);
      pthread_mutex_lock(&e.lock);
      e.list = k_slist_remove(e.list, saved);
      pthread_mutex_unlock(&e.lock);
      Si_Arib_TableFlaList(saved, &type);
      removed = true;
    }
  } else {
    SI_TRACE(5, "new section of tabletype=%d\n", type);
  }
  SI_TRACE(4, "tabletype=%d,update=%d\n", type, update);
  if (section[0] == 0xC8)
    SI_TRACE(2, "tid=0x%x secno=%d seclen=%d lastsec=%d vers=%d\n", section[0], secno, static_cast<int>(size),
             section[7], Si_Arib_TableGetVersion(section));
  if (!update) {
    KMemChunk* chunk = Si_Arib_TableFindChunk(size);
    if (!chunk) {
      // Longer than every pool (4096 bytes): never stored.
    } else if (Si_Arib_TableSizeUp(chunk, type)) {
      SI_TRACE(1, "mem out for si table!\n");
    } else if (auto* atom = static_cast<uint8_t*>(k_mem_chunk_alloc0_atom(chunk))) {
      pthread_mutex_lock(&e.lock);
      // Only the lower half takes the version; the upper half must survive because it holds the
      // CDT reported mark.
      e.complete = (e.complete & 0xFFFF0000u) | Si_Arib_TableGetVersion(section);
      std::memcpy(atom, section, size);
      e.list = k_slist_append(e.list, atom);
      pthread_mutex_unlock(&e.lock);
      SI_TRACE(5, "save ttype=%d,len=%d,secno=%d\n\n", type, static_cast<int>(size), secno);
      SetBit(e.bitmap, secno);
    } else {
      Si_Arib_TableSizeDown(chunk, type);
      SI_TRACE(1, "no memchunk for table=%d\n", type);
    }
  }
  // Done after the new section is in the list, so its bit is set again along with those of the
  // remaining ones.
  if (removed) RebuildBitmap(e);
  // Reached with an empty list when the section could not be stored and nothing else was there.
  if (!e.list) {
    SI_TRACE(2, "no section in tabletype=%d\n", type);
    return;
  }
  // Byte 7 is last_section_number. A value of 2 requires bits 0, 1 and 2, and the first gap ends
  // the check without a report.
  const uint32_t last = static_cast<uint8_t*>(e.list->data)[7];
  for (uint32_t n = 0; n <= last; n++) {
    if (!(e.bitmap[n / 32] & (1u << (n % 32)))) {
      SI_TRACE(2, "tbltype=%d section %d not come\n", type, n);
      return;
    }
  }
  SI_TRACE(4, "tabletype=%d is complete\n", type);
  Si_Arib_TableSendMsg(type, pid);
}

// ------------------------------------------------------------------ requests to the table thread

int Si_Arib_TableSendFlushMsg(int PhyChanNo, int TableType) {
  // The table thread reads only the type from this message; the channel is carried along but does
  // not limit the flush.
  SiMsg msg = {SI_MSG_FLUSH, static_cast<uint16_t>(TableType), static_cast<uint16_t>(PhyChanNo), 0};
  int r = SendSync(msg, "flush", TableType);
  if (r == SI_OK) SI_TRACE(5, "flush tabletype=%d ok!\n", TableType);
  return r;
}

// The lock covers both numbering and sending, so marks enter the queue in number order. A failed
// send uses up no number and leaves *mark untouched.
int Si_Arib_TablePostMark(uint32_t* mark) {
  pthread_mutex_lock(&g_mark_lock);
  const uint32_t number = g_mark_posted + 1;
  SiMsg msg = {SI_MSG_MARK, 0, 0, number};
  const bool posted = Si_Arib_MsgSend(Si_Arib_TableQid, &msg) == 0;
  if (posted) g_mark_posted = number;
  pthread_mutex_unlock(&g_mark_lock);
  if (!posted) return SI_ERR_QUEUE;
  *mark = number;
  return SI_OK;
}

bool Si_Arib_TableMarkPassed(uint32_t mark) {
  // The signed difference survives the wrap of the counter: passed 2 against mark 0xFFFFFFFF gives
  // 3, so it has passed, while passed 5 against mark 7 gives -2, so it has not.
  return static_cast<int32_t>(g_mark_passed.load() - mark) >= 0;
}

plat::WaitPoint& Si_Arib_TableMarkPoint() { return *g_mark_point; }

int Si_Arib_TableSendEitStopMsg(int TableType) {
  SiMsg msg = {SI_MSG_EIT_STOP, static_cast<uint16_t>(TableType), 0, 0};
  int r = SendSync(msg, "stop eit-sch", TableType);
  if (r == SI_OK) SI_TRACE(6, "STOP EIT SCH tabletype=%d ok!\n", TableType);
  return r;
}

// Drops queued schedule notices, but only when no schedule filter is active, since a working
// filter would lose its notices too.
void Si_Arib_TableFlushEitMsg() {
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] == SI_EIT_SCH || SiFilterType[id] == SI_EIT_SCH_EXT) {
      SI_TRACE(2, "eit-sch filterid=%d working!\n", id);
      return;
    }
  }
  Si_Arib_MsgFlush(Si_Arib_TableQid, SI_MSG_EIT_SECTION);
  SI_TRACE(6, "Flush EIT SCH MSG ok!\n");
}

void Si_Arib_Table_SetFlagForFlushAllEITSecINMem(int value) {
  // Requests do not add up: several before the flush thread wakes lead to one flush, and a value
  // of 0 withdraws a request not yet taken.
  g_flush_all_request = value;
  g_flush_point->Signal();
}

void Si_Arib_TableCleanData(int TableType) {
  if (TableType < 0 || TableType >= SI_ALL_TABLE) {
    SI_TRACE(2, "bad tabletype=%d\n", TableType);
    return;
  }
  // Clears the version and the CDT reported mark, so the next complete CDT is announced again. The
  // stored sections and the bitmap stay as they are.
  SiTable[TableType].complete = 0;
}

// ------------------------------------------------------------------ small helpers

uint32_t Si_Arib_TableGetHashKey(uint32_t key1, uint32_t key2) {
  SI_TRACE(4, "key1=%d,key2=0x%x\n", key1, key2);
  // Keys 3 and 0x12345 give 0x32345: only the low 16 bits of either value survive.
  return (key1 << 16) | (key2 & 0xFFFFu);
}

// An id out of range is not an error to the caller: the result is SI_OK with SI_BAD_TABLE as the
// type. Only a null pointer is refused.
int Si_Arib_TableGetType(int filterid, int* type) {
  if (!type) return SI_ERR_BAD_ARGUMENT;
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) {
    SI_TRACE(2, "SI_BAD_TABLE,filterid==-1\n");
    *type = SI_BAD_TABLE;
    return SI_OK;
  }
  *type = SiFilterType[filterid];
  return SI_OK;
}

// Returns 0 for a match, the convention of k_slist_find_custom; the 1 gives no ordering, so this
// cannot serve for sorting.
int Si_Arib_TableCompare(kconstpointer saved, kconstpointer section) {
  return Si_Arib_TableGetSecNo(static_cast<const uint8_t*>(saved)) ==
                 Si_Arib_TableGetSecNo(static_cast<const uint8_t*>(section))
             ? 0
             : 1;
}

int Si_Arib_TableCompareLDT(kconstpointer saved, kconstpointer section) {
  auto* a = static_cast<const uint8_t*>(saved);
  auto* b = static_cast<const uint8_t*>(section);
  return Si_Arib_TableGetSecNo(a) == Si_Arib_TableGetSecNo(b) &&
                 Si_Arib_TableGetExtension(a) == Si_Arib_TableGetExtension(b)
             ? 0
             : 1;
}
