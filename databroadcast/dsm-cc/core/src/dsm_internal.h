// The DSM-CC engine's shared state and the functions its modules call of each other. Everything
// here runs on the DSM-CC task only and takes no lock.
#pragma once

#include <stdint.h>

#include "dsmcc_api.h"
#include "dsmcc_peer.h"

// Traces: every internal failure writes the source name and line.
#define DSM_TRACE(...) DsmccPeer_DebugPrint(__VA_ARGS__)
// Each source that uses this must have a string named kDsmSource in scope, since this header
// declares none. It stays a macro so that __LINE__ is the line of the failing place, not that of a
// shared helper.
#define DSM_ERR() DsmccPeer_DebugPrint("\n<DS-ER> %s[%d]\n\n", kDsmSource, __LINE__)

// ------------------------------------------------------------------ handle memory

typedef uint32_t DsmHandle;  // area offset of a master pointer slot; 0 none
typedef int (*DsmMemNewHandler)(int32_t bytes);
typedef void (*DsmMemReleaseHandler)(void);
typedef void (*DsmMemErrorNotify)(int32_t bytes);

int DsmMem_Initialize(void);
void DsmMem_Finalize(void);
// Test this before DsmMem_Check, as the fuzz target does: starting the engine fails when the host
// gives no area, and then there is no heap whose invariants could be checked.
int DsmMem_Ready(void);  // 1 while the area is set up
DsmHandle DsmMem_AllocHandle(int32_t size);
void DsmMem_FreeHandle(DsmHandle handle);
// The handle names a master pointer slot, not the block, so the block's address has to be fetched
// through it. Pair the call with DsmMem_UnlockHandle and drop the address there, as DsmList_Get
// does with its item.
uint8_t* DsmMem_LockHandle(DsmHandle handle);
void DsmMem_UnlockHandle(DsmHandle handle);
// The handle is passed by value and so stays the same for its holders, but an address read from it
// earlier has to be fetched again afterwards.
int DsmMem_ReallocHandle(DsmHandle handle, int32_t size);
int32_t DsmMem_GetHandleSize(DsmHandle handle);
int32_t DsmMem_GetFreeArea(void);
void DsmMem_MemBlock_Lock(uint8_t* address, int32_t delta);
DsmMemNewHandler DsmMem_SetNewHandler(DsmMemNewHandler fn);
DsmMemReleaseHandler DsmMem_SetReleaseHandler(DsmMemReleaseHandler fn);
DsmMemErrorNotify DsmMem_SetMemErrorNotifyProc(DsmMemErrorNotify fn);
void DsmMem_Compact(int32_t target);

// What a test or a bound check reads of the heap.
struct DsmMemStats {
  uint32_t used, free, largest, end_page, tail_left, master_blocks, table_pages;
  uint32_t area_size;
};
DsmMemStats DsmMem_Stats(void);
// Checks the heap's invariants: "" when they hold, else what is wrong.
const char* DsmMem_Check(void);
// The block address a handle holds now (no lock taken); null for a free slot.
uint8_t* DsmMem_Peek(DsmHandle handle);
int32_t DsmMem_LockCount(DsmHandle handle);

// ------------------------------------------------------------------ lists and utilities

struct DsmList {
  // The items sit in a heap block named by `handle`, not in this struct. Copying a DsmList
  // therefore gives a second header over the same items, and the two counts drift apart at the
  // next insertion or deletion.
  int32_t count, capacity, initial, step, itemSize, entrySize;
  DsmHandle handle;
};
int DsmList_Init2(DsmList* list, int32_t itemSize, int32_t initialCount, int32_t growBy);
int DsmList_Init1(DsmList* list, int32_t itemSize);
void DsmList_Dispose(DsmList* list);
int32_t DsmList_GetLength(const DsmList* list);
int32_t DsmList_GetFirst(DsmList* list);
int32_t DsmList_GetLast(DsmList* list);
int32_t DsmList_GetNext(DsmList* list, int32_t pix);
int DsmList_IsValidPix(DsmList* list, int32_t pix);
void* DsmList_LockItem(DsmList* list, int32_t pix);
void DsmList_UnlockItem(DsmList* list);
int DsmList_InsertBefore(DsmList* list, int32_t pix, const void* item);
int DsmList_Append(DsmList* list, const void* item);
void DsmList_Delete(DsmList* list, int32_t pix);
void DsmList_MakeEmpty(DsmList* list);

// Reads or writes a whole item (the list's block is locked only for the copy).
template <typename T>
inline T DsmList_Get(DsmList* list, int32_t pix) {
  // T must be the type whose size the list was initialised with: the copy takes sizeof(T) bytes
  // and does not consult itemSize. The position must be valid too, because `p` is used as it
  // comes.
  T item;
  const void* p = DsmList_LockItem(list, pix);
  __builtin_memcpy(&item, p, sizeof item);
  // The block is released before returning, so the caller holds a plain copy that stays usable
  // when the list later grows or loses the item.
  DsmList_UnlockItem(list);
  return item;
}
// A change made to a copy from DsmList_Get reaches the list through this call. The whole item is
// overwritten, so a copy read before some other function changed the same item would put the old
// fields back; read it again after such a call.
template <typename T>
inline void DsmList_Put(DsmList* list, int32_t pix, const T& item) {
  void* p = DsmList_LockItem(list, pix);
  __builtin_memcpy(p, &item, sizeof item);
  DsmList_UnlockItem(list);
}
// Walks a list in order with a copy of each item: `f` (pix, item) returns false to stop, and may
// delete the item it was given.
template <typename T, typename F>
inline void DsmList_Each(DsmList* list, F f) {
  // On an empty list the walk ends before the first call of `f`, because the position
  // DsmList_GetFirst gives is checked before it is used.
  for (int32_t pix = DsmList_GetFirst(list); DsmList_IsValidPix(list, pix);) {
    // The successor is read before `f` runs, since the current position is no longer usable once
    // `f` has deleted its item. For the same reason `f` must not delete the following item: the
    // walk would go on from a position saved earlier.
    const int32_t next = DsmList_GetNext(list, pix);
    // `f` gets a copy, so changing its argument leaves the list as it was; write it back with
    // DsmList_Put at `pix`.
    if (!f(pix, DsmList_Get<T>(list, pix))) return;
    pix = next;
  }
}
// Here the next position is read from `pix` after the body has run, so a body that deletes the
// item at `pix` must leave the loop at once; otherwise use DsmList_Each. `list` is evaluated again
// at every step and should be a plain expression.
#define DSM_FOR_EACH(list, pix) \
  for (int32_t pix = DsmList_GetFirst(list); DsmList_IsValidPix(list, pix); pix = DsmList_GetNext(list, pix))

// A 33-bit clock value of 90 kHz ticks, with bit 32 in `high` and bits 31..0 in `low`, the order
// DsmccPeer_GetSTC uses. 0x1FFFFFFFF is {1, 0xFFFFFFFF}, and one tick later the clock is back at
// {0, 0}, after about 26.5 hours, so a later time can have the smaller value.
struct Data33 {
  uint32_t high, low;
};
extern const Data33 DS_STCzero, DS_STCmax, DS_STCmaxPlus1, DS_Wpost, DS_Wpre;
extern Data33 gDsmccSTC;

int32_t DsmUtil_strlen(const char* s);
char* DsmUtil_strcpy(char* dst, const char* src);
void* DsmUtil_memcpy(void* dst, const void* src, int32_t n);
void* DsmUtil_memset(void* dst, int byte, int32_t n);
void* DsmUtil_memmove(void* dst, const void* src, int32_t n);
int DsmUtil_tolower(int c);
int DsmUtil_StrCmpNocase0(const char* a, int32_t aLength, const char* b, int32_t bLength);
int DsmUtil_StrCmpNocase(const char* a, int32_t aLength, const char* b);
int DsmUtil_strncmp(const char* a, const char* b, int32_t n);
char* DsmUtil_strncpy(char* dst, const char* src, int32_t n);
int DsmUtil_Check_ModuleID(int32_t id);
int DsmUtil_DescCheck(const uint8_t* loop, int32_t length);
void* DsmUtil_malloc(int32_t size);
void DsmUtil_free(void* p);
int DsmUtil_Data33BigEq(const Data33* a, const Data33* b);
int DsmUtil_Data33SmallEq(const Data33* a, const Data33* b);
int DsmUtil_Data33Minus(Data33* out, const Data33* a, const Data33* b);
void DsmUtil_Data33Plus(Data33* out, const Data33* a, const Data33* b);
void DsmUtil_Data33Copy(Data33* out, const Data33* a);
void DsmUtil_Data33Mod(Data33* out, const Data33* a, const Data33* m);
// Dividing by 90 turns 90 kHz ticks into milliseconds: 90000 ticks give 1000. The largest 33-bit
// value gives 95443717, which fits the int32_t that DsmccDo_GetNPT fills.
void DsmUtil_Data33Div90(Data33* out, const Data33* a);
// NPT follows the STC from a reference pair: the ticks since stcRef, scaled by numerator over
// denominator, are added to nptRef. At scale 1/1 with stcRef 1000 and nptRef 90000, an STC of
// 10000 means NPT 99000.
int DsmUtil_Data33NPT(const Data33* stc, const Data33* stcRef, Data33* out, const Data33* nptRef,
                      int32_t scaleNumerator, uint32_t scaleDenominator);
int DsmUtil_CheckSTCValid(const Data33* stc);
void DsmUtil_Data33Print(const Data33* a);

// ------------------------------------------------------------------ filters and DII buffers

enum { DSM_KIND_DII = 0, DSM_KIND_GEVENT = 1, DSM_KIND_NPT = 2 };
// These are indexes into gDsmccFilterData, so a new slot also means raising DSM_FILTER_ENTRIES.
// The DII slots searched by DsmFil_DIIOfComponent are 0, 1, 4, 5 and 6, not a run, so a slot
// number must not index the five-element gDsmccDIIData or gDsmccDDBPID: slot 6 would lie past
// their end.
enum {
  DSM_DEFAULT_DII = 0,
  DSM_CURRENT_DII = 1,
  DSM_GEVENT = 2,
  DSM_NPT = 3,
  DSM_OTHER_DII = 4,
  DSM_EXTERN_DII_1 = 5,
  DSM_EXTERN_DII_2 = 6,
  DSM_RESERVED_DII = 7,
  DSM_GEVENT2 = 8,
  DSM_FILTER_ENTRIES = 9
};
// A PID has 13 bits, so this value cannot collide with one. It differs from DSM_NO_COMPONENT;
// comparing a PID with the wrong marker would take an empty entry for a running one.
constexpr uint32_t DSM_NO_PID = 0xFFFFFFFEu;
// The same bits as -1 in an int32_t, so the interface's "no component" turns into this marker when
// converted to uint32_t. Real tags have 8 bits and cannot equal it.
constexpr uint32_t DSM_NO_COMPONENT = 0xFFFFFFFFu;
// The largest private section: 3 bytes up to and including the length field, then at most 4093
// more.
constexpr int DSM_SECTION_MAX = 4096;
// What a full section leaves for block data: 4096 less 8 bytes of section header, 12 of message
// header, 6 of module id, version, reserved byte and block number, and 4 of CRC_32.
constexpr int DSM_BLOCK = 4066;
// Written out as a number, 256 * 4066, so it has to be changed together with DSM_BLOCK.
constexpr uint32_t DSM_MODULE_MAX = 1040896;  // 256 blocks

struct DsmccDIIBuffer {
  uint32_t lastTransactionId;
  uint32_t transactionValid;
  uint32_t dataEventBits;
  uint32_t dataEventKnown;
  uint8_t previous[DSM_SECTION_MAX];
  uint16_t previousLength;
  uint8_t current[DSM_SECTION_MAX];
  // Zero means that no DII is held, so test it before handing `current` to the DsmDII_ readers.
  // Sixteen bits are enough for DSM_SECTION_MAX.
  uint16_t currentLength;
};

// One record serves the three kinds, and `kind` tells which group of fields below has a meaning.
// The groups do not overlap in memory, but `version` is shared by stream-event and NPT entries.
struct DsmccFilterEntry {
  int8_t kind;
  uint32_t pid;
  uint32_t componentTag;
  // DII
  uint32_t tableIdExtension;
  // Check for null before use, even on the entry DsmFil_GetViewingFilter returns.
  DsmccDIIBuffer* dii;
  int32_t ddbState;
  uint32_t modulesListed;
  uint32_t exLock;
  int32_t timer;
  uint32_t moduleUpdateWatch;
  int32_t pendingModuleId;
  int32_t pendingRequestId;
  // stream event
  int8_t version;
  int32_t refCount;
  // NPT (version above)
  uint32_t nptReferred;
  Data33 stcRef, nptRef;
  // Signed, unlike the denominator, because NPT may run backwards against the STC; keep the sign
  // when widening it for DsmUtil_Data33NPT.
  int16_t scaleNumerator;
  uint16_t scaleDenominator;
};

extern DsmccFilterEntry gDsmccFilterData[DSM_FILTER_ENTRIES];
extern DsmccDIIBuffer gDsmccDIIData[5];
extern uint32_t gDsmccDDBPID[5];
extern int32_t gDsmccCurrentComponent;
extern int32_t gDsmccDIITimeOut;

// The index is not checked; it must lie between 0 and DSM_FILTER_ENTRIES - 1.
inline DsmccFilterEntry* DsmFil_Entry(int index) { return &gDsmccFilterData[index]; }
inline bool DsmFil_HasPid(const DsmccFilterEntry* e) { return e->pid != DSM_NO_PID; }
inline bool DsmFil_HasComponent(const DsmccFilterEntry* e) { return e->componentTag != DSM_NO_COMPONENT; }

int DsmFil_Initialize(void);
void DsmFil_Finalize(void);
int DsmFil_Start(DsmccFilterEntry* entry);
int DsmFil_Stop(DsmccFilterEntry* entry);
int DsmFil_StopAll(void);
int DsmFil_StopDDBFilter(int32_t tag);
int DsmFil_StopFileringEx(int32_t tag);
// `length` is the exact size of the buffer: the fuzz target passes one with nothing behind it, so
// a reader must check the lengths inside the section against it before following them.
void DsmFil_PutSection(uint32_t pid, const uint8_t* section, int32_t length);
DsmccFilterEntry* DsmFil_GetViewingFilter(void);
int DsmFil_GetCompoTag(int32_t component, int32_t* tag);
int DsmFil_ComponentTagEq(int32_t tag, int32_t component);
uint32_t check_pid(uint32_t* pid, uint32_t tag);
int DsmFil_OtherCarouselStart(void);
int DsmFil_ToNextComponent(void);
int DsmTimer_Start(int32_t* timer, int32_t ms);
void DsmTimer_Stop(int32_t id);
void DsmccMain_DoDemuxEvent(const uint8_t* body);
// The body may be null, as in the fuzz target's call, so it cannot be relied on to name a timer.
int DsmccMain_DoTimerEvent(const uint8_t* body);
const char* DsmFil_Name(const DsmccFilterEntry* entry);
int DsmFil_Index(const DsmccFilterEntry* entry);
// The DII entry running a component, searched Default, Current, Other, Extern 1, Extern 2.
DsmccFilterEntry* DsmFil_DIIOfComponent(uint32_t tag, bool needPid);

// ------------------------------------------------------------------ channel and PMT

struct DsmccPmtEntry {
  uint16_t pid;
  uint8_t tag;
  uint8_t state;  // 10 waiting, 11 collected
};
struct DsmccStartStatus {
  int32_t w[10];
};
constexpr int DSM_PMT_COMPONENTS = 32;
extern DsmccChannelInfo gDsmccTransmissionLine;
extern DsmccPmtEntry gDsmccPMTDataL2[DSM_PMT_COMPONENTS];
// The number of entries in use, which may be 0. Test it before dividing by it, as the fuzz target
// does when it picks a component: selector 5 with 2 components takes entry 1.
extern uint8_t gDsmccPMTDataL2Cnt;
extern DsmccStartStatus gDsmccStartStatus;
extern int32_t gDsmccSubChannelComponent;
extern int32_t gDsmccLinkStatus;

// The PMT's length comes before its pointer here but after it in DsmccDo_PMTChange.
// `currentAndTimeout` is a pair, for example {0x50, 3000} for component 0x50 and a DII time-out of
// 3000 ms.
int DsmccDo_SetChannel(const DsmccChannelInfo* channel, int32_t entryComponent, const int32_t* currentAndTimeout,
                       int32_t pmtLength, const uint8_t* pmt);
int DsmccDo_SubChannelChange(const int32_t* componentAndTimeout);
int DsmccDo_SetIdleStatus(void);
int DsmccDo_PMTChange(const uint8_t* pmt, int32_t pmtLength);
int32_t DsmChan_CompoTag2PID(int32_t tag);
int DsmChan_ResetEngine(void);
int DsmChan_RestartService(int32_t event);
void check_LockExComponent(DsmccFilterEntry* entry);
int32_t DsmChan_DIITimeOutRule(int32_t ms);
void DsmChan_Init(void);

int DsmPMT_Check(const uint8_t* pmt, int32_t length);
int DsmPMT_Get2ndLoop(const uint8_t* pmt, int32_t length, const uint8_t** loop, int32_t* loopLength);
int DsmPMT_GetData2(const uint8_t* pmt, int32_t length);
int DsmPMT_GetDesc2(const uint8_t* pmt, int32_t length, uint32_t pid, uint8_t tag, const uint8_t** body,
                    int32_t* bodyLength);
int DsmPMT_GetStartFlag(const uint8_t* body, int32_t bodyLength, DsmccStartStatus* status);
int DsmPMT_CountTags(const uint8_t* pmt, int32_t length, int32_t* count);

// ------------------------------------------------------------------ DII

int DsmDII_Check(const uint8_t* s, int32_t length);
int DsmDII_GetTransactionID(const uint8_t* s, int32_t length, uint32_t* id);
int DsmDII_GetDownloadID(const uint8_t* s, int32_t length, uint32_t* id);
int DsmDII_GetModuleCnt(const uint8_t* s, int32_t length, int32_t* count);
// `index` runs from 0 to one below the count from DsmDII_GetModuleCnt, and the id it yields is
// what the lookups by module take. A result other than 0 means that no id was given.
int DsmDII_GetModuleID(const uint8_t* s, int32_t length, int32_t index, int32_t* moduleId);
int DsmDII_GetModuleInfo(const uint8_t* s, int32_t length, int32_t moduleId, uint32_t* size, int32_t* version);
int DsmDII_GetModuleVersion(const uint8_t* s, int32_t length, int32_t moduleId);
int DsmDII_GetDescriptor(const uint8_t* s, int32_t length, uint8_t tag, int32_t moduleId, const uint8_t** data,
                         int32_t* dataLength);
int DsmDII_GetPrivateData(const uint8_t* s, int32_t length, const uint8_t** data, int32_t* dataLength);
int DsmDII_GetReturnToEntryFlag(const uint8_t* s, int32_t length, int32_t* flag);
int DsmDII_CheckVersion(const DsmccDIIBuffer* buffer, int32_t moduleId, int32_t* version);
int DsmDII_CheckDefaultComponent(void);
int DsmDII_Start(DsmccFilterEntry* entry, uint32_t tag);
int DsmDII_Stop(uint32_t tag);
int DsmDII_PutSection(DsmccFilterEntry* entry, const uint8_t* s, int32_t length);
int DsmDII_DataEventChange(DsmccFilterEntry* entry, uint32_t bits, int32_t moduleCount);
void DsmDII_ClearBuffer(DsmccDIIBuffer* buffer);

// ------------------------------------------------------------------ DDB and module completion

struct DsmccModuleListItem {
  // Eight bits cannot hold DSM_NO_COMPONENT: it would be cut to 0xFF, which is a possible tag.
  uint8_t componentTag;
  uint16_t moduleId;
  uint32_t size;
  // Blocks of DSM_BLOCK bytes, the last one possibly shorter: a module of 5000 bytes takes two, of
  // 4066 and 934 bytes.
  uint32_t blockCount;
  // Wider than the 8-bit version in DsmccCacheItem, so a negative value here can match no cached
  // version, and storing it there would turn -1 into 255.
  int16_t version;
  uint32_t dataEventBits;
  char mime[260];
  uint32_t compressed;
  uint32_t originalSize;
  uint32_t receivedBlocks;
  uint32_t request;
  // Both handles name heap blocks. Copying the item copies the handles and not the blocks, so once
  // the blocks are freed through one copy, the handles in the list's item must be cleared or the
  // item deleted.
  DsmHandle flags;
  DsmHandle data;
};
extern DsmccModuleListItem gTmpModule;

int DsmFil_StartDDBFilter(DsmccDIIBuffer* buffer, uint32_t tag);
int start_ddb_carousel(int slot, uint32_t pid, int32_t count, DsmccDIIBuffer* buffer, uint32_t tag);
int DsmFil_SetDDBGetParam(DsmccModuleListItem* item, const DsmccDIIBuffer* buffer, int32_t moduleId, int update);
int free_memory_alloc(int32_t need);
void DsmDDB_PutSection(const uint8_t* s, int32_t length, uint32_t tag);
void DsmDDB_CreateModuleData(int32_t pix);
void DsmDDB_ModuleListPrint(void);
int DsmDDB_Init(void);

// ------------------------------------------------------------------ module cache

struct DsmccCacheItem {
  int32_t priority;
  uint32_t useCount;
  uint8_t componentTag;
  uint16_t moduleId;
  uint8_t version;
  // One byte shorter than the array in DsmccModuleListItem, so a copy from there must be limited
  // by this size, terminator included.
  char mime[259];
  uint32_t compressed;
  uint32_t originalSize;
  uint32_t length;
  DsmHandle data;
  uint32_t lockEventSent;
  uint32_t dataEventBits;
};
extern DsmList gDsmccCacheList;
extern DsmList gDsmccModuleList;

int DsmCache_Init(void);
void DsmCache_Finalize(void);
int32_t DsmCache_Find(uint32_t tag, int32_t moduleId);
int32_t DsmCache_FindEx(uint32_t tag);
int DsmCache_CheckModulePriority(int32_t pix);
int DsmCache_CheckModulePriorityEx(int32_t pix);
int32_t DsmCache_Add(DsmHandle data, uint32_t length);
int DsmCache_Delete(uint32_t tag, int32_t moduleId);
int DsmCache_DeleteAll(void);
int DsmCache_DeleteComponent(uint32_t tag);
int DsmCache_DeleteNotLockExComp(uint32_t tag);
int DsmCache_AllocCacheArea(void);
int DsmCache_SetPriority(uint32_t tag, int32_t moduleId, int32_t priority);
void DsmCache_ChangePriorityAllNone(int includeLockEx);
int check_cache_delete(uint32_t tag, int32_t moduleId, int32_t version);
int DsmCache_GetPriorityModuleInfo(DsmList* destination);
void DsmccDo_Cache_Print(int mode);
int32_t DsmCache_GetModuleList(uint32_t tag, int32_t moduleId);
int32_t DsmCache_GetModuleListCnt(uint32_t tag, int32_t* complete);
int32_t DsmCache_GetModuleListData(uint32_t tag, int32_t* ids, int32_t capacity);
// DsmccAPI_GetModuleState and DsmccAPI_CopyModule on the task.
int32_t DsmCache_ModuleState(int32_t component, int32_t index, DsmccModuleState* out);
int32_t DsmCache_CopyModule(int32_t component, int32_t moduleId, uint8_t* buffer, int32_t length);
int DsmCache_CheckReceivedSection(const DsmccModuleListItem* item, uint32_t block);
int DsmCache_StructModuleData(int32_t pix, uint32_t block, const uint8_t* data, uint32_t length);
int DsmCache_DeleteModule(uint32_t tag, int32_t moduleId);
int DsmCache_DeleteModule2(uint32_t tag, int32_t moduleId);
void DsmCache_ResetModuleList(int32_t tag);
int DsmCache_DeleteNoReqModuleList(void);
void DsmCache_FreeModuleBuffers(DsmccModuleListItem* item);
void DsmCache_ReleaseTmpModule(void);

// ------------------------------------------------------------------ requests

struct DsmccRequest {
  int32_t fRequestID;
  int32_t fStatus;
  int32_t fPriority;
  uint8_t fComponentTag;
  uint8_t unused;
  uint16_t fModuleID;
  int32_t fReadOffset;
  int32_t fRemainingSpace;
};
extern DsmList gDsmccReqList;

int DsmReq_Init(void);
void DsmReq_Finalize(void);
void DsmReq_ResetRequestTable(void);
int DsmReq_AddRequest(uint32_t tag, int32_t moduleId, int32_t space, int32_t priority, int32_t* id);
int32_t DsmReq_FindRequest(uint32_t tag, int32_t moduleId);
int32_t DsmReq_FindRequestEx(uint32_t tag, int32_t moduleId);
int32_t DsmReq_FindRequestID(int32_t id);
int DsmReq_GetCacheTablePix(int32_t id, int32_t* cacheIndex);
int DsmReq_CheckModulePriority(int32_t pix);
void DsmReq_DeleteRequest(uint32_t tag, int32_t moduleId);
void DsmReq_DeleteRequestAt(int32_t pix);
void DsmReq_ChangeReceiveStatus(uint32_t tag, int32_t moduleId, int32_t status);
void DsmReq_RemoveRequestFromModuleList(int32_t pix);
int32_t DsmReq_GetFreeMemory(void);
int DsmReq_RequestModule(int32_t component, int32_t moduleId, int32_t priority);
void DsmReq_PrintTable(void);
void DsmReq_LinkModule(uint32_t tag, int32_t moduleId, int32_t requestPix);
// A negative result is an error and leaves nothing to close; otherwise it is the id that
// DsmccDo_GetInfo, DsmccDo_Read and DsmccDo_Close take, and the request ends with the close.
int DsmccDo_Request(int32_t component, int32_t moduleId);
int DsmccDo_CheckData(int32_t id);
// `info` may be used when the result is 0; on another result its sizes are not to be relied on.
int DsmccDo_GetInfo(int32_t id, DSMCCModuleInfo* info);
// The result is the number of bytes read, which stops at the module's end: the fuzz target offers
// fModuleSize + 1 bytes and insists on getting fModuleSize.
int DsmccDo_Read(int32_t id, uint8_t* buffer, int32_t length);
int DsmccDo_Close(int32_t id);
int DsmccDo_Cancel(int32_t id);

// ------------------------------------------------------------------ task and messages

// The engine's modules as the task sets them up (0, or -1 without the area) and takes them down.
int DsmMain_StartEngine(void);
// The fuzz target drops the locks, clears the event masks and calls DsmChan_ResetEngine before
// this, while the heap and lists still exist. DsmMain_StartEngine may follow in the same process.
void DsmMain_StopEngine(void);

// The caller fills the message through the address returned in `body`, while the header carries
// the block's pool index, which the receiver resolves again.
int DS_MakeMsg(DsmccMessage* msg, uint8_t** body, int32_t sender, int32_t receiver, int32_t answerWanted,
               int32_t code, int32_t size);
int DS_SndMessage(DsmccMessage* msg);
int DS_RcvMessage(int32_t receiver, DsmccMessage* msg);
void DS_MessageInit(void);
void DS_MessageCntInc(void);
// The output area of the synchronous caller in flight (set by the interface, read by the task).
void* DS_CallerArea(int32_t size);

// `offset` counts bytes, not words, and offset + 4 must not exceed the body's size. The copy
// avoids an unaligned or wrongly typed read of the byte buffer; values are in the machine's own
// byte order, as sender and receiver share a process.
inline int32_t DsmBody_Get(const uint8_t* body, int offset) {
  int32_t v;
  __builtin_memcpy(&v, body + offset, 4);
  return v;
}
inline void DsmBody_Set(uint8_t* body, int offset, int32_t v) { __builtin_memcpy(body + offset, &v, 4); }
