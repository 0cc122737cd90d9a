/*
 * The SI section library: section filters over libtablefeed, the section store and its table
 * thread, the SI callbacks and their queues, caption PES filters over libDemux, data-broadcast and
 * DSM-CC download filters, the other-PMT monitor, and the EIT store: EIT filters, the sections in
 * memory with their flag lists, the flash store, retrieval by segment and search by genre.
 *
 * A caller describes a table with a filter description and a table type and starts a filter on
 * the current physical channel. Sections travel from the section-filter library's thread through
 * the SI table queue to the SI table thread, which checks them (CRC, table id, lengths), keeps the
 * last sections of each table type, and reports a table once every section of its current version
 * is stored: the PAT and PMT handlers on the table thread itself, the other tables on the SI
 * callback thread. Readers copy stored sections out with the getters below, each bounded by the
 * caller's buffer.
 *
 * Queues: System V keys 55 (data broadcasting), 57 (table thread) and 58 (callback thread), each
 * passed through the platform key base (plat::IpcKey), created 0600 and emptied at start.
 *
 * Results: 0 success, or one of the SI_ERR_ codes. Argument faults print
 * "\nfile %s: line %d: assertion `%s' failed!\n" on standard output and return SI_ERR_BAD_ARGUMENT.
 */
#ifndef CORV_SI_H
#define CORV_SI_H

#include <stdint.h>

#include "k_container.h"
#include "tablefeed.h"

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

/* ------------------------------------------------------------------ results */

#define SI_OK 0
#define SI_ERR_EIT_FLUSHING 1       /* an EIT flush is under way */
#define SI_ERR_BAD_ARGUMENT 14701   /* bad argument, buffer too small, or no stored table */
#define SI_ERR_QUEUE 14786          /* queue creation failed, or a request could not be handed over */
#define SI_ERR_THREAD 14787         /* thread creation failed */
#define SI_ERR_NO_FILTER 14788      /* no free section filter */
#define SI_ERR_NO_DDB 14789         /* no DDB entry or no DDB filter */
#define SI_ERR_ALL_PRESENT 14802    /* all sections present */
#define SI_ERR_NO_DATA 14803        /* no matching data */
#define SI_ERR_EVENT_NOT_FOUND 14010
#define SI_ERR_GENRE 13703
#define SI_ERR_SECTION_SHORT 14042

/* ------------------------------------------------------------------ tables and filters */

typedef enum SiTableType {
  SI_PAT = 0,
  SI_PMT = 1,
  SI_SDT = 2,
  SI_NIT = 3,
  SI_BIT = 5,
  SI_TOT = 6,
  SI_SDTT = 7,
  SI_CDT = 8,
  SI_DII = 13,
  SI_DDB = 14,
  SI_EIT_SCH = 15,
  SI_EIT_SCH_EXT = 16,
  SI_EIT_PF = 17,
  SI_EIT_SCH_OTHER = 18,
  SI_EIT_SCH_OTHER_EXT = 19,
  SI_EIT_PF_OTHER = 20,
  SI_OTHER_SDT = 21, /* and the following numbers below 72: one per other TS during a BS/CS scan */
  SI_OTHER_PMT = 67,
  SI_NBIT_REF = 68,
  SI_NBIT_MSG = 69,
  SI_LDT = 70,
  SI_BAD_TABLE = 71,
  SI_ALL_TABLE = 72
} SiTableType;

#define SI_MAX_FILTERS 48
#define SI_SECTION_MAX 4096 /* the largest whole section (section_length + 3) */

/* The filter description: six words {PID, type, isCycle, onetimeonly, two control words} and the
 * 61-byte pattern block {pattern[20], equalmask[20], notequalmask[20], dontcare}, the layout the
 * section-filter library takes. isCycle 0 or 1: one whole section per read; 2: cycle mode, blocks
 * of 16-byte aligned sections that the library rebuilds. */
typedef SecFilterSettings SiFilterSpec;
typedef SecFilterPattern SiFilterPattern;

/* Current date {valid, year, month, day, hour, minute}; valid 0 until the first TOT. */
typedef struct SiDate {
  int32_t valid;
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
} SiDate;

/* ------------------------------------------------------------------ start-up and configuration */

/* Starts the library (later calls do nothing until it is stopped): caption PES set-up, section
 * store, queues 57 and 58 with the SI threads, data-broadcast filters with queue 55, the EIT stores,
 * the other-PMT monitor. The section-filter library must be initialised before filters are started. */
void Corv_Si_Arib_Init(void);
/* Stops the library, in the reverse order of its start: the flash store's threads, every section,
 * PES and data-broadcast filter, the SI threads (joined; the queues removed), the stores in memory
 * and the event index. Files on flash stay. Afterwards Corv_Si_Arib_Init starts it afresh. Called
 * by the program's exit (and the tests), never from a thread or callback of the library; the
 * section-filter library is stopped after it. */
void Corv_Si_Arib_Exit(void);
/* Transport-stream path (a demultiplexer input) per network type 0 terrestrial, 1 BS, 2 CS. */
void Corv_Si_Arib_ConfigTSPath(int type, int path);
void Corv_Si_Arib_GetTSPath(int type, int* path); /* another type gives path 0 */
void Corv_Si_Arib_SetAribDigitalType(int type);   /* 0 terrestrial, 1 BS, 2 CS */
int Corv_Si_Arib_GetAribDigitalType(int* type);   /* 0 */
/* Sets the current date; a later whole date (year, month, day) than the last day change asks for
 * the EIT schedule sections in memory to be flushed. 0. */
int Corv_Si_Arib_SetCurrentDate(int ignored, int year, int month, int day, int hour, int minute);
int Corv_Si_Arib_GetCurrentDate(SiDate* date); /* 0 */
/* Program clock of the service: 33-bit base (90 kHz) and 9-bit extension (27 MHz remainder). 0, the
 * A/V core's error, or SI_ERR_BAD_ARGUMENT for a null pointer. */
int Corv_Si_Arib_GetPCR(uint64_t* base, uint16_t* extension);
int Corv_Si_Arib_SetPCRPid(int ignored, int pid); /* the A/V core's result */

/* ------------------------------------------------------------------ section filters */

/* Books, records and starts a filter of the table type. Types 17 and 20 start a present/following
 * EIT filter. The CDT filter is forced to isCycle 1 and onetimeonly 0 (the caller's words change).
 * 0; SI_ERR_NO_FILTER when none is free; the section-filter library's error when it refuses the
 * callback, the description or the start (the booking is then undone). */
int Corv_Si_Arib_StartSecFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern);
/* Stops and frees every filter of the type; the stored sections stay. 0. */
int Corv_Si_Arib_StopSecFilter(int TableType);
/* Forgets the stored sections of the type on the table thread and returns once done: 0, or
 * SI_ERR_QUEUE when the request could not be posted or was not served in time. Never call it from
 * the table thread (the PAT, PMT and other-PMT handlers). */
int Corv_Si_Arib_FlushSectionData(int PhyChanNo, int TableType);
/* Marks for a caller that paces its input by the table thread (a stream player that lets each
 * section be handled before the next comes) without a request of its own: a mark is posted behind
 * every message on the table queue and passed once the table thread has handled them. Posting never
 * waits and no lock is held after it returns, so a flush or a filter stop elsewhere is never held up
 * by a mark; the caller waits on Corv_Si_Arib_TableMarkPoint() (C++), which the table thread signals
 * as it passes each mark, with its own give-way conditions and time limit.
 * Post: 0 with *mark set, or SI_ERR_QUEUE when the queue is full. Passed: 1 once passed, else 0. */
int Corv_Si_Arib_PostTableMark(uint32_t* mark);
int Corv_Si_Arib_TableMarkPassed(uint32_t mark);
/* Copies the stored section with that section number (the TOT: the one stored TOT) whole,
 * section_length + 3 bytes, into the buffer of `capacity` bytes and sets *pSize. 0; SI_ERR_NO_DATA
 * (size 0) when not stored; SI_ERR_BAD_ARGUMENT for a bad argument, no stored table, or a buffer too
 * small (then *pSize is the size needed and nothing is copied). */
int Corv_Si_Arib_GetSectionData(int PhyChanNo, int TableType, int SectNumber, uint8_t* pSectionData,
                                uint32_t capacity, uint32_t* pSize);
/* The same for the LDT (type 70), matched on section number and table_id_extension (original
 * service id); another table type gives SI_ERR_NO_DATA. */
int Corv_Si_Arib_GetLdtData(int PhyChanNo, int TableType, int SectNumber, int ServiceId, uint8_t* pSectionData,
                            uint32_t capacity, uint32_t* pSize);
/* The CRC_32 field that ends a section of `size` bytes (big-endian); 0 when the section's own length
 * does not fit `size`. */
uint32_t Corv_Si_Arib_GetSectionCRC(const uint8_t* section, uint32_t size);

/* List predicates for k_slist_find_custom over stored sections: 0 on a match. */
int Si_Arib_CompareSectNum(kconstpointer section, kconstpointer SectNumber); /* KUINT_TO_POINTER(n) */
typedef struct SiLdtKey {
  uint32_t SectNumber;
  uint16_t ServiceId; /* table_id_extension */
} SiLdtKey;
int Si_Arib_CompareLdt(kconstpointer section, kconstpointer key); /* key: const SiLdtKey* */

/* ------------------------------------------------------------------ callbacks */

/* Registration indices (SiCallbackId) and what each callback is called with. The functions are
 * registered as SiCallbackFunc and called with the shape given here; the result is ignored. */
typedef enum SiCallbackId {
  SI_CB_BIT = 0,               /* SiTableCallback (table type), SI callback thread */
  SI_CB_BROWSER = 1,           /* SiFilterCallback (filter id), browser section thread */
  SI_CB_BSCS_EIT_UPDATE = 2,   /* SiBsEitUpdateCallback, SI callback thread */
  SI_CB_BSCS_EIT_COMPLETE = 3, /* SiBsEitCompleteCallback, SI callback thread */
  SI_CB_CDT = 5,               /* SiTableCallback, SI callback thread */
  SI_CB_CC_PES = 6,            /* SiPesCallback, PES filter library's thread */
  SI_CB_DSMCC = 7,             /* SiTableCallback (13 or 14), section-filter library's thread */
  SI_CB_EIT_UPDATE = 8,        /* SiEitUpdateCallback, SI callback thread */
  SI_CB_EIT_COMPLETE = 9,      /* SiEitCompleteCallback, SI callback thread */
  SI_CB_OTHER_PMT = 12,        /* SiSectionCallback (section, length), SI table thread */
  SI_CB_PAT = 13,              /* SiTableCallback (0), SI table thread */
  SI_CB_PMT = 14,              /* SiTableCallback (1), SI table thread */
  SI_CB_NIT = 15,              /* SiTableCallback, SI callback thread */
  SI_CB_SDT = 16,              /* SiTableCallback */
  SI_CB_SDTT = 17,             /* SiTableWordCallback (table type, PID of the SDTT filter) */
  SI_CB_TOT = 18,              /* SiTableCallback */
  SI_CB_NBIT_REF = 19,         /* SiTableCallback */
  SI_CB_NBIT_MSG = 20,         /* SiTableCallback */
  SI_CB_LDT = 21,              /* SiTableWordCallback (table type, table_id_extension) */
  SI_CB_SPARE = 22,            /* never called */
  SI_CB_OTHER_SDT = 23         /* SiTableCallback */
} SiCallbackId;
#define SI_CALLBACK_SLOTS 24

typedef void (*SiCallbackFunc)(void);
typedef int (*SiTableCallback)(int tabletype);
typedef int (*SiTableWordCallback)(int tabletype, int word);
typedef int (*SiFilterCallback)(int filterid);
typedef int (*SiBsEitUpdateCallback)(int tsid, int section_number, int service_id, int table_id);
typedef int (*SiBsEitCompleteCallback)(int tsid, int service_id, int table_id);
typedef int (*SiEitUpdateCallback)(int section_number, int service_id, int table_id);
typedef int (*SiEitCompleteCallback)(int service_id, int data);
typedef int (*SiPesCallback)(int pid, uint8_t* buffer, int zero, int size);
typedef int (*SiSectionCallback)(uint8_t* section, int length);

/* 0, or SI_ERR_BAD_ARGUMENT for an index of 24 or more (nothing changes). */
int Corv_Arib_SiRegistercallback(int index, SiCallbackFunc function);
int Corv_Arib_SiDestroyCallback(int index);

/* The satellite scan's notifier, called on the SI table thread with (table type, 0, PID) instead of
 * the callbacks while the scan waits for that table (SiCallbackState). */
typedef int (*SiSatNotifier)(int tabletype, int reserved, int pid);
void Corv_Si_Arib_InstallSatCB(SiSatNotifier notifier);

#define SI_CBSTATE_BSCS_SCAN 0x20u
#define SI_CBSTATE_WAIT_PAT 0x80u
#define SI_CBSTATE_WAIT_NIT 0x100u
#define SI_CBSTATE_WAIT_SDT 0x200u

/* ------------------------------------------------------------------ caption PES */

#define SI_CC_SUPERIMPOSE 0
#define SI_CC_CAPTION 1
#define SI_CC_BUFFERS 6
#define SI_CC_BUFFER_SIZE 65536

/* Starts the PES filter of the caption type on *pid: 0, or 1 when the PES filter library refuses.
 * Other types: 0 and nothing. */
int Corv_Si_Arib_StartCcFilter(int type, const uint32_t* pid);
int Corv_Si_Arib_StopCcFilter(int type, int ignored); /* 0, or 1 when the library refuses */
/* One of six 64 KB buffers, or null when all are held. Each delivered packet is handed to the
 * SI_CB_CC_PES callback in such a buffer, which the receiver gives back with Release (0, or 1 for an
 * address that is no buffer). */
uint8_t* Corv_Si_Arib_AllocCcBuffer(void);
int Corv_Si_Arib_ReleaseCcBuffer(const void* buffer);

/* ------------------------------------------------------------------ data broadcasting, DSM-CC */

#define SI_BROWSER_FILTERS 18

/* Books and starts a data-broadcast filter (at most 18 at once); *number is its section-filter id,
 * the id the SI_CB_BROWSER callback reports and Stop and GetBrowserData take. 0, SI_ERR_NO_FILTER,
 * or the section-filter library's error (booking undone). */
int Corv_Si_Arib_StartBrowserFilter(SiFilterSpec* desc, SiFilterPattern* pattern, int* number);
int Corv_Si_Arib_StopBrowserFilter(int number); /* 0, or SI_ERR_NO_FILTER for no running filter */
/* The next waiting section of the filter; the buffer must hold SI_SECTION_MAX bytes (or the
 * filter's largest delivery). 0 with the size, the section-filter library's error, or
 * SI_ERR_BAD_ARGUMENT. */
int Corv_Si_Arib_GetBrowserData(int filterid, uint8_t* pBrowserData, uint32_t capacity, uint32_t* pSize);
/* Corv_Si_Arib_GetBrowserData that also gives in *crc the CRC-32/MPEG-2 of the *pSize bytes it
 * delivered, taken in the same pass as their copy (for a reader that checks each section). */
int Corv_Si_Arib_GetBrowserDataCrc(int filterid, uint8_t* pBrowserData, uint32_t capacity, uint32_t* pSize,
                                   uint32_t* crc);
/* Asks the browser thread to report the filter's waiting sections once more (the SI_CB_BROWSER
 * callback, as on an arrival): for a reader that had no room for them when they were reported.
 * 0, or -1 when the message could not be queued. */
int Corv_Si_Arib_BrowserNotifyAgain(int filterid);
void Corv_Si_Arib_BrowserChangeFilterNum(int count);

/* Download carousel: SI_DII books one filter, SI_DDB up to six (on the module id in pattern bytes 3
 * and 4). 0, SI_ERR_NO_FILTER, SI_ERR_NO_DDB, or the section-filter library's error. */
int Corv_Si_Arib_StartDsmccFilter(int TableType, SiFilterSpec* desc, SiFilterPattern* pattern);
int Corv_Si_Arib_StopDsmccFilter(int TableType); /* 0 */
/* Only inside the SI_CB_DSMCC callback: a waiting section of a filter of the type. 0, SI_ERR_NO_DATA,
 * or SI_ERR_BAD_ARGUMENT (buffer too small or null). */
int Corv_Si_Arib_GetDsmccData(int TableType, uint8_t* buffer, uint32_t capacity, uint32_t* pSize);

/* ------------------------------------------------------------------ other-PMT monitor */

#define SI_OPMT_MAX_PIDS 32
#define SI_OPMT_BUFFER 1024

void Corv_Si_Arib_OpmtInit(void);
/* Watches the PMT PIDs of a transport stream in turn (at most 32; PID 0 ends the list). */
void Corv_Si_Arib_OpmtStart(int tsid, const uint32_t* pids, int count);
void Corv_Si_Arib_OpmtStop(void);
/* Moves the filter to the next PID: 0, the section-filter library's error, or SI_ERR_BAD_ARGUMENT
 * when the monitor is idle. */
int Corv_Si_Arib_OpmtRestart(int index);
int Corv_Si_Arib_OpmtGetData(uint8_t** data, int* index); /* 1 while a section waits, else 0 */
void Corv_Si_Arib_OpmtResetData(int index);

/* ------------------------------------------------------------------ EIT filters */

/* Schedule filter on `pid` for one schedule table id (0x50-0x6F), all services (0xFFFF) or one.
 * 0, or SI_ERR_NO_FILTER. The _UseBlockFirst start runs the filter in cycle mode. */
int Corv_Si_Arib_StartEitSchFilter(int PhyChanNo, int pid, int serviceId, int tableId);
int Corv_Si_Arib_StartEitSchFilter_UseBlockFirst(int PhyChanNo, int pid, int serviceId, int tableId);
/* 0x4E stops every present/following filter of type 17, 0x4F of type 20; 0 always. */
int Corv_Si_Arib_StopEitPfFilter(int PhyChanNo, int tableId);
/* Stops every schedule filter of the table type (15, 16, 18, 19) on the table thread and returns
 * once that is done; 0. Never call it from the table thread. */
int Corv_Si_Arib_StopEitSchFilter(int TableType);
/* Fast EIT parse (every new schedule section straight to flash) while a collection over all
 * services runs; 0 normal. */
int Corv_Si_Arib_SetFastEITParse(int on);
int Corv_Si_Arib_GetFastEITParse(void);
/* List predicate over stored EIT sections: 0 when section_number and service_id match the key. */
typedef struct SiEitKey {
  uint8_t SectNumber;
  uint16_t ServiceId;
} SiEitKey;
int Si_Arib_CompareEit(kconstpointer section, kconstpointer key);

/* ------------------------------------------------------------------ EIT data */

/* Present/following section (table id 0x4E or 0x4F, section number 0 present or 1 following) of a
 * service, copied whole into a buffer of SI_SECTION_MAX bytes. 0 with the size; SI_ERR_NO_DATA
 * (size 0) when not stored; SI_ERR_BAD_ARGUMENT for a null pointer. Terrestrial by physical
 * channel, BS and CS by transport_stream_id. */
int Corv_Si_Arib_GetEitPfData(int PhyChanNo, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                              uint32_t* pSize);
int Corv_Si_Arib_GetBSEitPfData(int tsId, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                                uint32_t* pSize);
int Corv_Si_Arib_GetCSEitPfData(int tsId, int tableId, int SectNumber, int serviceId, uint8_t* pSectionData,
                                uint32_t* pSize);

/* The schedule sections of one three-hour segment: day 1 (today) to 8, time 1 to 8 (hours
 * 3(time-1) to 3time-1), table id 0x50/0x58 (days 1-4) or 0x51/0x59 (days 5-8). The buffer holds
 * SI_EIT_SLOTS slots of SI_SECTION_MAX bytes; slot n gets one whole section; *pCount the slots
 * filled (never more than SI_EIT_SLOTS). Sections missing in memory come from the flash store and
 * stay in memory. 0 (the count may be 0); SI_ERR_EIT_FLUSHING while the network's store is
 * flushed; SI_ERR_NO_DATA when nothing is stored and flash has nothing; SI_ERR_BAD_ARGUMENT for a
 * null pointer or a day or time outside 1 to 8. */
#define SI_EIT_SLOTS 8
int Corv_Si_Arib_GetEitData(int PhyChanNo, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                            uint32_t* pCount);
int Corv_Si_Arib_GetBSEitData(int tsId, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                              uint32_t* pCount);
int Corv_Si_Arib_GetCSEitData(int tsId, int serviceId, int day, int time, int tableId, uint8_t* pSection,
                              uint32_t* pCount);
/* Makes sure a segment's sections are in memory, reading the missing ones from flash. Network type
 * 0 terrestrial (physical channel), 1 BS, 2 CS (transport_stream_id). 0, or 1 while the network's
 * store is flushed or when nothing could be loaded. */
int Corv_Si_Arib_LoadSectionData(int type, int chan, int serviceId, int day, int time, int tableId);

/* ------------------------------------------------------------------ EIT event index and search */

/* One event as the genre search reports it (16 bytes, fields in the host's byte order). */
typedef struct SiSEvent {
  uint16_t original_network_id;
  uint16_t transport_stream_id; /* left as the caller's record holds it; read by the section search */
  uint16_t service_id;
  uint16_t event_id;
  uint8_t kind; /* 1 basic, 2 extended */
  uint8_t table_id;
  uint8_t section_number;
  uint8_t start_mjd_high;
  uint8_t start_time[4]; /* MJD low byte, hour, minute, second (BCD) */
} SiSEvent;

/* Events of genre [largeGenre][middleGenre] (0-19) on network type 0, 1, 2 (3 or more: all three)
 * into events[]; *size is the capacity on entry and the count filled on return. 0; SI_ERR_GENRE;
 * SI_ERR_BAD_ARGUMENT for a null pointer; the service-list error for one network. Not reentrant. */
int Corv_Si_Arib_EitGetSEvent(int largeGenre, int middleGenre, SiSEvent* events, int* size, int type);
/* The stored EIT section that carries an event, copied whole into a buffer of SI_SECTION_MAX bytes.
 * 0 with the size; SI_ERR_EIT_FLUSHING during a flush of all EIT sections; SI_ERR_EVENT_NOT_FOUND. */
int Corv_Si_Arib_GetEitSection(SiSEvent event, uint8_t* buffer, uint32_t* size);
void Corv_Si_Arib_ResetEitServiceEventBuffer(void);

/* ------------------------------------------------------------------ EIT flag lists */

/* The duplicate flag list of a BS/CS collection: 1 when a new empty list exists, 0 when it cannot
 * be made (an old one is destroyed first). */
int Corv_Si_Arib_CreateFlaglist(void);
void Corv_Si_Arib_DestroyFlaglist(void);
void Corv_Si_Arib_DupPrintEitFlag(int serviceId);
void Corv_Si_Arib_PrintEitFlag(int serviceId);

/* Writes every schedule section in memory to the flash store and empties the schedule stores (the
 * set goes to stand-by): 0, or 1 while the date is not known. Blocks for about seven seconds. */
int Corv_Si_Arib_SaveAllEitData(void);

/* ------------------------------------------------------------------ EIT flash store */

/* The store under /etc/arib/eit/eit: one file per section (day folder, network, service, kind,
 * segment hour, position) and an index saved to two alternating files. Started by Corv_Si_Arib_Init. */
int Corv_Sem_Init(void); /* 1, or 0 on failure */
/* Queues one section for writing: its length, 1 while the store is not ready, 0 on a bad argument or
 * when it cannot be queued. */
int Corv_Sem_WriteEitData(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day, uint8_t hour,
                          uint8_t secIndex, const uint8_t* data, uint16_t length);
/* Reads one section of the current network; *length is the buffer size on entry, the bytes read on
 * return. 0; 5 for a bad argument; 1 while cleaning or not ready, when nothing is stored there, or
 * when the file is unreadable or not an intact section (it is then dropped from the store). */
int Corv_Sem_ReadEitData(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day, uint8_t hour,
                         uint8_t secIndex, uint8_t* buffer, uint16_t* length);
int Corv_Sem_CleanFlash(void);          /* queues a clean of the whole store: 1, or 0 */
int Corv_Sem_CleanEitDataInFlash(void); /* cleans now: 1, or 0 when a fresh index cannot be written */
int Corv_Sem_SaveIndexTable(void);      /* 1 when written or unchanged, 0 when not ready or failed */

#ifdef __cplusplus
}

/* Owned by the BS/CS scan, read by the completion routing: SI_CBSTATE_ bits, and the first table
 * type after the other-SDT types (21 and up) the scan started. */
extern std::atomic<uint32_t> SiCallbackState;
extern std::atomic<int32_t> gOSdtTableType;

/* Signalled by the table thread each time it passes a mark (see Corv_Si_Arib_PostTableMark). */
namespace plat {
class WaitPoint;
}
plat::WaitPoint& Corv_Si_Arib_TableMarkPoint();
#endif

#endif /* CORV_SI_H */
