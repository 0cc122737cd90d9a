// Inside the SI section library: logging, the queues and their messages, the filter table, the
// section store, the memory budget, cycle-mode rebuilding and the containers of the EIT store.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "MessageLimit.h"
#include "Utility.h"
#include "corv_si.h"
#include "platform/clock.h"

// ------------------------------------------------------------------ logging

#define SI_TRACE_MODULE 5     // the SI library
#define SI_CB_TRACE_MODULE 0  // the callback registry

// The system's trace pattern with the SI library's header "file:%s [%d] func:%s\t"; every source
// file defines kSiSource, the source name its lines carry.
#define SI_LOG_AT(module, level, ...)                                              \
  do {                                                                             \
    if (MessageEnabled((module), (level))) {                                       \
      MessageModule(module);                                                       \
      MessageLevelInfo(level);                                                     \
      Message("file:%s [%d] func:%s\t", kSiSource, __LINE__, __func__);            \
      Message(__VA_ARGS__);                                                        \
      MessageFlush();                                                              \
    }                                                                              \
  } while (0)
#define SI_TRACE(level, ...) SI_LOG_AT(SI_TRACE_MODULE, level, __VA_ARGS__)
// SI_TRACE for a kind of line that malformed input (a bad section, a damaged file) can repeat at
// will: at most one such line a second, telling how many were held back.
#define SI_TRACE_LIMITED(level, ...)                                                         \
  do {                                                                                       \
    static MessageLimit si_limit_;                                                           \
    uint32_t si_held_ = 0;                                                                   \
    if (MessageEnabled(SI_TRACE_MODULE, (level)) && MessageLimitPass(&si_limit_, &si_held_)) { \
      MessageModule(SI_TRACE_MODULE);                                                        \
      MessageLevelInfo(level);                                                               \
      Message("file:%s [%d] func:%s\t", kSiSource, __LINE__, __func__);                     \
      MessageHeld(si_held_);                                                                 \
      Message(__VA_ARGS__);                                                                  \
      MessageFlush();                                                                        \
    }                                                                                        \
  } while (0)

// Prints the assertion line of a failed argument check on standard output.
void Si_Arib_AssertFailed(const char* source, int line, const char* expr);
#define SI_ASSERT_FAILED(expr) Si_Arib_AssertFailed(kSiSource, __LINE__, expr)

// ------------------------------------------------------------------ queues

#define SI_BROWSER_QUEUE_KEY 55
#define SI_TABLE_QUEUE_KEY 57
#define SI_CALLBACK_QUEUE_KEY 58

// One message: a type and 8 bytes of text.
struct SiMsg {
  long type;
  uint16_t first;   // physical channel, table type or filter id (per type)
  uint16_t second;  // filter id, PID or service id (per type)
  uint32_t data;
};

// Table queue: 1 sections waiting {channel, filter id}; 2 EIT schedule sections waiting (same);
// 5 flush {table type, channel}; 9 stop EIT schedule filters {table type}; 10 mark {-, -, number}.
// Callback queue: 1 table complete {table type, PID, data}; 6 EIT update, 7 EIT complete.
// Browser queue: 8 section waiting {filter id}.
enum : long {
  SI_MSG_SECTION = 1,
  SI_MSG_EIT_SECTION = 2,
  SI_MSG_FLUSH = 5,
  SI_MSG_EIT_UPDATE = 6,
  SI_MSG_EIT_COMPLETE = 7,
  SI_MSG_BROWSER = 8,
  SI_MSG_EIT_STOP = 9,
  SI_MSG_MARK = 10,
};

// The queues live in this process (corv_simsg.cpp). Creates the queue of a system key, or opens it
// again and drops what was left in it: the identifier (a handle), or -1.
int Si_Arib_MsgQueueCreate(int key);
int Si_Arib_MsgSend(int qid, const SiMsg* msg);           // without waiting: 0, or -1 (full: dropped)
// A notice that something waits (sections of a filter): not posted again when the same notice is
// the last one waiting, since its reader takes everything that waits when it comes to it. 0, or -1.
int Si_Arib_MsgSendNotice(int qid, const SiMsg* msg);
int Si_Arib_MsgReceive(int qid, int ignored, SiMsg* msg); // waits: text size, or -1
int Si_Arib_MsgFlush(int qid, int type);                  // drops waiting messages of a type; 0
// True when a receive failed because the queue no longer exists (the reader then ends).
bool Si_Arib_MsgQueueGone();
// Messages waiting, or -1 for a queue that does not exist.
int Si_Arib_MsgCount(int qid);

extern int Si_Arib_TableQid;
extern int Si_Arib_CallbackQid;

// ------------------------------------------------------------------ configuration

struct SiAribConfigT {
  uint32_t MaxMemSize;
};
extern SiAribConfigT SiAribConfig;
#define SI_MAX_MEM_SIZE 0x1000000u

// ------------------------------------------------------------------ callbacks

// The callback table slot of each kind of notification (not the registration index).
enum {
  SI_SLOT_PAT = 0,
  SI_SLOT_PMT = 1,
  SI_SLOT_NIT = 3,
  SI_SLOT_BIT = 4,
  SI_SLOT_SDT = 5,
  SI_SLOT_EIT_UPDATE = 6,
  SI_SLOT_BSCS_EIT_UPDATE = 7,
  SI_SLOT_EIT_COMPLETE = 8,
  SI_SLOT_BSCS_EIT_COMPLETE = 9,
  SI_SLOT_CDT = 10,
  SI_SLOT_SDTT = 11,
  SI_SLOT_TOT = 12,
  SI_SLOT_DSMCC = 15,
  SI_SLOT_BROWSER = 16,
  SI_SLOT_CC_PES = 17,
  SI_SLOT_OTHER_PMT = 18,
  SI_SLOT_NBIT_REF = 19,
  SI_SLOT_NBIT_MSG = 20,
  SI_SLOT_LDT = 21,
  SI_SLOT_OTHER_SDT = 23,
};
// The function in a slot (null when empty), cast to the shape of its notification.
SiCallbackFunc Si_Arib_CallbackSlot(int slot);
template <typename F>
F Si_Arib_Callback(int slot) {
  return reinterpret_cast<F>(Si_Arib_CallbackSlot(slot));
}

void* Si_Arib_CallbackThread(void*);

// Starts a thread of the library (default attributes, joined by Corv_Si_Arib_Exit): 0, or -1.
int Si_Arib_StartThread(void* (*body)(void*), pthread_t* thread);
// Removes a queue of the library (its readers' receive fails and they end) and sets *qid to -1.
void Si_Arib_RemoveQueue(int* qid);
// The calling thread's kernel id, as the threads print it at start.
int Si_Arib_ThreadId();
// A library thread's start: names it, prints its start line (a format taking the thread id) and
// registers it with the watchdog when a watchdog name is given: the handle, or 0 (then it runs
// without ticks).
int Si_Arib_ThreadBegin(const char* name, const char* start_line, const char* watchdog);

// ------------------------------------------------------------------ filter table

extern std::atomic<int32_t> SiFilterType[SI_MAX_FILTERS];
extern std::atomic<int32_t> SiFilterPID[SI_MAX_FILTERS];
extern std::atomic<int32_t> SiPhyChanNo;
constexpr int dmxid = 0;

// Installs the callback, binds the description and starts a booked filter: 0, or the first
// error of the section-filter library.
int Si_Arib_TableArmFilter(int filterid, Corv_Tablefeed_SecCallback callback, const SiFilterSpec* desc,
                           const SiFilterPattern* pattern);
// Stops a filter and gives it back to the section-filter library.
void Si_Arib_TableReleaseFilter(int filterid);
// Sets a filter-table slot free (-1/-1).
void Si_Arib_TableFreeSlot(int filterid);
// Starts an ordinary section filter (steps shared by the table starts): the filter id, or -1 with
// *result set.
int Si_Arib_TableStartFilter(int PhyChanNo, int TableType, int kind, SiFilterSpec* desc, const SiFilterPattern* pattern,
                             int* result);
// The most bytes one read of the filter can deliver (a section, or a half buffer in cycle mode).
uint32_t Si_Arib_FilterMaxDelivery(int filterid);

// ------------------------------------------------------------------ section store

struct SiTableEntry {
  std::atomic<uint32_t> phychan;  // physical channel of the type's last filter start
  uint32_t reserved;
  // Low half: version of the section saved last; high half: the CDT's completion-sent flag.
  std::atomic<uint32_t> complete;
  uint32_t reserved2;
  uint32_t bitmap[8];  // bit n: section number n is stored
  KSList* list;        // stored sections (pool atoms), in arrival order
  pthread_mutex_t lock;
};
extern SiTableEntry SiTable[SI_ALL_TABLE];

int Si_Arib_TableInit();
// The part of start-up without queues and threads: pools, store entries, filter table, cycle data.
void Si_Arib_TableStoreInit();
// The stop of what Si_Arib_TableInit started, in reverse: every section filter of the filter table
// released, the queues removed, the table, callback and flush threads joined, the stores emptied
// and their containers freed.
void Si_Arib_TableExit();
int Si_Arib_TableCallback(int handle, int filterid, int event);
void Si_Arib_TableSendMsg(int TableType, int pid);
int Si_Arib_TableSendFlushMsg(int PhyChanNo, int TableType);  // 0, or SI_ERR_QUEUE
int Si_Arib_TablePostMark(uint32_t* mark);                      // 0, or SI_ERR_QUEUE; never waits
bool Si_Arib_TableMarkPassed(uint32_t mark);
plat::WaitPoint& Si_Arib_TableMarkPoint();
int Si_Arib_TableSendEitStopMsg(int TableType);              // 0, or SI_ERR_QUEUE
void Si_Arib_TableCleanData(int TableType);
// One section whose length and CRC have been checked (size = section_length + 3).
void Si_Arib_TableRealHandle(int filterid, int msgtype, uint32_t chanword, uint32_t dataword, const uint8_t* section,
                             uint32_t size);
uint32_t Si_Arib_TableGetHashKey(uint32_t key1, uint32_t key2);
int Si_Arib_TableGetType(int filterid, int* type);
int Si_Arib_TableCompare(kconstpointer saved, kconstpointer section);
int Si_Arib_TableCompareLDT(kconstpointer saved, kconstpointer section);
// Drops the queued EIT schedule messages when no schedule filter of type 15 or 16 runs.
void Si_Arib_TableFlushEitMsg();
// Asks the flush thread to empty the EIT schedule sections in memory (day change).
void Si_Arib_Table_SetFlagForFlushAllEITSecINMem(int value);

// Section header fields (the section must hold at least 8 bytes).
inline uint32_t Si_Arib_TableGetSectLen(const uint8_t* s) { return ((s[1] & 0x0Fu) << 8) | s[2]; }
inline uint32_t Si_Arib_TableGetSecNo(const uint8_t* s) { return s[6]; }
inline uint32_t Si_Arib_TableGetVersion(const uint8_t* s) { return (s[5] >> 1) & 0x1Fu; }
inline uint32_t Si_Arib_TableGetExtension(const uint8_t* s) { return (uint32_t(s[3]) << 8) | s[4]; }
inline bool Si_Arib_TableIsEitType(int type) { return type >= SI_EIT_SCH && type <= SI_EIT_PF_OTHER; }
// The smallest section the store reads (header to last_section_number and the CRC).
constexpr uint32_t kSiMinLongSection = 12;

// ------------------------------------------------------------------ section memory

// Makes the four section pools (once).
void Si_Arib_TableCreatePools();
// The pool of the section's size class (section_length + 3 up to 4096), or null.
KMemChunk* Si_Arib_TableFindChunk(uint32_t length);
// Charges one atom of the chunk to the budget: 0, or 1 when the budget refuses.
int Si_Arib_TableSizeUp(KMemChunk* chunk, int TableType);
void Si_Arib_TableSizeDown(KMemChunk* chunk, int TableType);
// Frees a stored section copy to its pool and, with a type, gives the atom back to the budget.
void Si_Arib_TableFlaList(uint8_t* section, const int* TableType);
int32_t Si_Arib_TableGetMemSize();  // bytes charged

// Containers of the EIT store, made at start-up.
extern KMemChunk* SiEitMemChunk;   // "MemChunk_EIT"
extern KMemChunk* SiEitFlagChunk;  // "FLAGChunk_EIT"
extern KHashTable* SiEitHash;
extern KHashTable* SiPfEitHash;
extern KHashTable* SiBSEitHash;
extern KHashTable* SiCSEitHash;
extern KHashTable* SiEitFlagHash;

// ------------------------------------------------------------------ checking and cycle mode

#define SI_CYCLE_ENTRIES 14
#define SI_CYCLE_DATA 16384
#define SI_CYCLE_AREA 16416

struct SiCycleData {
  int32_t filterid;   // -1: free
  int32_t left;       // write offset from the area start (the alignment when empty)
  int32_t serviceid;
  int32_t align;      // distance from the area start to its first 16-byte aligned address
  uint8_t area[SI_CYCLE_AREA];
};

void Si_Arib_TableCycleInit();
int Si_Arib_TableGetCycleData(int filterid);   // the entry index, or -1
int Si_Arib_TableFreeCycleData(int filterid);  // 0, or -1 when the filter had none
uint32_t Si_Arib_TableCheckSectBoundary(uint32_t offset, uint32_t section_length);
// CRC-32/MPEG-2 over the whole section (0: intact); non-zero when the section's own length does not
// fit `size`.
uint32_t Si_Arib_CheckCRC(const uint8_t* section, uint32_t size);
// The checks of a section read whole from a filter: the bytes its length claims arrived, its CRC
// holds and its table id is the one the filter's pattern asks for. Its size, or 0 (logged).
uint32_t Si_Arib_TableCheckSection(int filterid, const uint8_t* buffer, uint32_t length, const SecFilterPattern& pattern);
void Si_Arib_TableHandleData(int filterid, const uint8_t* buffer, uint32_t length, int msgtype, uint32_t chanword,
                             uint32_t dataword);

// Rebuilds the sections of one block in a cycle-data entry: every section confirmed by the table
// id that follows it and intact goes to `sink` (section, section_length + 3); a cut one is kept
// for the next block.
typedef void (*SiSectionSink)(const uint8_t* section, uint32_t size, void* context);
void Si_Arib_TableCycleRebuild(SiCycleData* entry, uint8_t tid, int filterid, const uint8_t* block, uint32_t length,
                               SiSectionSink sink, void* context);
// Sets an entry empty (left at its alignment).
void Si_Arib_TableCycleReset(SiCycleData* entry);

// ------------------------------------------------------------------ other start-up steps

int Si_Arib_CCInit();
void Si_Arib_CCSetIdlePid();  // the caption and superimpose records' PID word to 18
void Si_Arib_CCExit();        // stops the caption and superimpose PES filters
int Si_Arib_BrowserInit();
// Releases the data-broadcast filters, removes queue 55 and joins the browser section thread.
void Si_Arib_BrowserExit();
// Frees the section pools and sets the memory budget back to nothing charged.
void Si_Arib_TableDestroyPools();
int Corv_Si_Arib_OpmtCheck(int filterid, int* index);
void Corv_Si_Arib_OpmtHandle(int index, const uint8_t* section, uint32_t size);
