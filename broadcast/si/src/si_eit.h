// Inside the EIT store: the table and flag records, the store calls the handlers and getters share,
// the section date rule, the guard flags of the flushes, the event index and the flash store's
// in-process side.
//
// Locks, always taken in this order: a table node's lock, then the node lock of the hashes
// (g_eit_node_lock, only around hash lookups and inserts), then the event-index lock. The
// duplicate-list lock is never held while another of them is taken.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "si_eit_seam.h"
#include "si_internal.h"
#include "platform/bytes.h"

// ------------------------------------------------------------------ section header

// An EIT section carries at least its 14-byte header and the CRC_32.
constexpr uint32_t kEitHeader = 14;
constexpr uint32_t kEitMinSection = kEitHeader + 4;

inline uint32_t Si_Eit_ServiceId(const uint8_t* s) { return (uint32_t(s[3]) << 8) | s[4]; }
inline uint32_t Si_Eit_TsId(const uint8_t* s) { return (uint32_t(s[8]) << 8) | s[9]; }
inline uint32_t Si_Eit_NetworkId(const uint8_t* s) { return (uint32_t(s[10]) << 8) | s[11]; }
inline uint32_t Si_Eit_SegLast(const uint8_t* s) { return s[12]; }
inline uint32_t Si_Eit_Crc(const uint8_t* s) {
  return plat::LoadBe32(s + Si_Arib_TableGetSectLen(s) - 1);
}
inline bool Si_Eit_IsPf(uint32_t tid) { return tid == 0x4E || tid == 0x4F; }
// Schedule tables the store keeps: 0x50, 0x51, 0x58, 0x59 and their other-stream twins.
inline bool Si_Eit_IsKeptSchedule(uint32_t tid) {
  const uint32_t low = tid & 0x0F;
  return tid >= 0x50 && tid <= 0x6F && (low == 0 || low == 1 || low == 8 || low == 9);
}
// Table kind: 1 basic (low four bits below 2), 2 extended.
inline int Si_Eit_Kind(uint32_t tid) { return (tid & 0x0F) < 2 ? 1 : 2; }

// The table type of a schedule table id (71 for any other id).
int Si_Arib_TableGetEitType(int table_id);
uint32_t Si_Arib_TableGetHashKey_BSCS(uint32_t tsid, uint32_t table_id);
// The current digital type: 0 terrestrial, 1 BS, 2 CS.
int Si_Eit_Network();

// ------------------------------------------------------------------ records

struct EitTableNode {
  uint32_t phychan;   // terrestrial nodes
  uint16_t tsid;      // BS and CS nodes
  uint8_t key;        // terrestrial: table_id; BS/CS: 14 for present/following, else table_id & 0x0F
  KSList* flags;      // EitFlagNode*, one per service
  KSList* sections;   // section copies (pool atoms)
  pthread_mutex_t lock;  // recursive: the section list, the flag list and the flag nodes
};

struct EitFlagNode {
  int16_t count;    // main: completeness checks run; duplicate list: sections flagged
  int16_t version;
  uint8_t key;
  uint32_t service_id;
  uint32_t last_section_number;
  uint8_t segment[32];
  union {
    uint32_t words[8];  // main: section n is bit n % 32 of word n / 32
    uint8_t bytes[32];  // duplicate list: bit n % 8 of byte n / 8
  } bits;
  EitTableNode* owner;  // main flag nodes: their table node
};

inline bool Si_Eit_MainBit(const EitFlagNode* f, uint32_t n) { return (f->bits.words[n / 32] >> (n % 32)) & 1u; }
inline bool Si_Eit_DupBit(const EitFlagNode* f, uint32_t n) { return (f->bits.bytes[n / 8] >> (n % 8)) & 1u; }

// Guards the four node hashes and SiEitFlagHash (lookups and inserts).
extern pthread_mutex_t g_eit_node_lock;
// Guards the duplicate flag list.
extern pthread_mutex_t g_eit_dup_lock;

// The node hash of a network and table type, and a section's key in it.
KHashTable* Si_Eit_NodeHash(int net, int type);
uint32_t Si_Eit_NodeKey(int net, const uint8_t* section, int phychan);
EitTableNode* Si_Eit_LookupNode(KHashTable* hash, uint32_t key);
// The node holding a section of the current digital type, or null.
EitTableNode* Si_Eit_FindNode(int type, const uint8_t* section, int phychan);
// Every node of a hash (taken under the node lock; nodes are never freed).
KSList* Si_Eit_AllNodes(KHashTable* hash);

// ------------------------------------------------------------------ store calls

int Si_Arib_TableUpdateEIT(int type, const uint8_t* section, int phychan);
void Si_Arib_TableSaveEIT(int type, const uint8_t* section, int phychan, int update);
void Si_Arib_TableSetEitFlag(const uint8_t* section, EitTableNode* node, int version);
// Renumbers a section read from flash (`size` bytes in the caller's buffer) to the wanted table id
// and section number, recomputes its CRC and stores it. 0, or -1 when it cannot be renumbered.
int Si_Arib_TableSaveEITSecFromFlash(int type, uint8_t* section, uint32_t size, int phychan, int wanted_secno,
                                     int wanted_tid);
// First section number of a three-hour slot: 0, or -1 for a day or time outside 1 to 8.
int Si_Arib_TableGetEitInfo(int day, int time, int table_id, int* secno);
int Si_Arib_TableEitCallback(int handle, int filterid, int event);
void Si_Arib_TableSendEITMsg(int type, int service_id, uint32_t complete, uint32_t update);
void Si_Arib_TableIsEITComplete(int type, const uint8_t* section, int phychan);
// Frees a stored EIT section: out of the event index first, then back to its pool and the budget.
void Si_Arib_EitReleaseSection(uint8_t* section, int type);

// Duplicate list (the caller holds g_eit_dup_lock).
int Si_Arib_DupHasEitSection(const uint8_t* section);
int Si_Arib_DupHandleOneSec(const uint8_t* section, EitFlagNode** node, int mode);
void Si_Arib_DupCheckSecComplete(EitFlagNode* node, const uint8_t* section);
// The duplicate-list node of a section's table and service, or null.
EitFlagNode* Si_Eit_DupNodeOf(const uint8_t* section);

// ------------------------------------------------------------------ dates and flash coordinates

struct SiYmd {
  int year;
  int month;
  int day;
};
// Days of a month as the schedule counts them: February has 29 in years divisible by 4.
int Si_Eit_DaysInMonth(int year, int month);
// today + days (0 to 7): at most one month end is crossed.
SiYmd Si_Eit_AddDays(const SiDate& today, int days);
// The calendar day of a schedule section: today + section_number / 64 (+ 4 for tables of days 5-8).
SiYmd Si_Eit_SectionDate(const SiDate& today, uint32_t table_id, uint32_t secno);

// A 40-bit start_time (16-bit MJD, six BCD digits) as a date; weekday 1 Monday to 7 Sunday.
void _Si_Eit_MJD_JTCtoDateTime(uint64_t start_time, int* year, int* month, int* day, int* weekday, int* hour,
                               int* minute, int* second);

struct SiEitFlashPos {
  int kind;   // 1 basic, 2 extended
  int hour;   // start hour of the section's three-hour segment
  int index;  // position within the segment
};
// The flash coordinates of a kept schedule section; false for any other table.
bool Si_Eit_FlashPos(uint32_t table_id, uint32_t secno, SiEitFlashPos* pos);
// Writes a section to the flash store at its calendar day and coordinates: the store's result, or
// 0 when the section is not a kept schedule section. `wait_for_room`: the store's queue is waited
// on instead of refusing when full (the save before stand-by).
int Si_Eit_WriteToFlash(const uint8_t* section, const SiDate& today, bool wait_for_room = false);

// ------------------------------------------------------------------ one-time filters

int Si_Arib_TableIncreaseEitSch();
int Si_Arib_TableDecreaseEitSch();
void Si_Arib_TableStartEitSchOnce(uint32_t table_id, uint32_t service_id, uint32_t secno);
void Si_Arib_TableStopEitSchOnce(int filterid);
int Si_Arib_TableCheckEitSegment(int* oldseg, uint32_t table_id);

// ------------------------------------------------------------------ flush flags

// 0 terrestrial, 1 BS, 2 CS, 5 flush-all running.
int Si_Arib_Table_IsEITFlushing(int net);
void Si_Arib_Table_SetFlagForEPGSearch(int value);
// The normal handler's per-network flags.
void Si_Arib_TableSetEitHandling(int net, int value);
void Si_Arib_TableClearEitHandling();
void si_arib_table_flushAllEITSecINMemforSource(int net);
// Flushes of all EIT sections in memory done since start.
uint32_t Si_Arib_TableEitFlushCount();

// ------------------------------------------------------------------ event index

int Si_Arib_EitSimpleParse(const uint8_t* section, int mode);  // mode 0 index, 1 take out

#define SI_ARIB_MAX_SERVICE_NUM 200
#define SI_ARIB_MAX_EVENT_PER_SECTION 30
#define SI_EIT_GENRES 20

// Everything below is guarded by gSiEitMutex.
extern pthread_mutex_t gSiEitMutex;
// (service_id << 16 | event_id, kind << 24 | original_network_id) -> the stored section.
extern KHashTable* gSiEitEventHash;
// [level 1][level 2] -> (same key) -> start time without its top byte.
extern KHashTable* EventBase[SI_EIT_GENRES][SI_EIT_GENRES];
// Whether a service's event-id blocks of a table kind hold the event: its section number, or -1.
int Si_Eit_IndexedSection(uint32_t service_id, uint32_t event_id, int kind);

// ------------------------------------------------------------------ flash store (in process)

// Stops the flash store's threads and forgets its index (nothing on flash changes); Corv_Sem_Init
// may then start it again.
void Corv_Sem_Exit(void);
// 1 once the index is loaded.
int Corv_Sem_IsReady(void);
// As Corv_Sem_WriteEitData, but waiting for room in the store's queue instead of refusing (the save
// before stand-by); 0 also when the store stops meanwhile.
int Corv_Sem_WriteEitDataWaiting(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day,
                                 uint8_t hour, uint8_t secIndex, const uint8_t* data, uint16_t length);
// Waits until the store thread has handled (written or dropped) every request queued before the
// call: 1, or 0 when the store is not ready or stops meanwhile.
int Corv_Sem_WaitWritten(void);
// Tests: a slow flash; the store thread waits this long (real time) before each item it writes.
void Corv_Sem_SetWriteDelayForTest(uint32_t microseconds);
// Forgets the index in memory and loads it again from the index files, as the store's start does
// (the newer valid file; both invalid: both written fresh), without stopping the store's threads.
// 1, or 0 when the store is not ready or the load fails. Tests and the fuzz target of the files use
// it to read many sets of files in one process.
int Corv_Sem_ReloadIndex(void);
// Frees room: the oldest past day folder, or else the latest one. 1 when a folder went.
int Corv_Sem_Recycle(void);
