// Inside the satellite database: the parser stores, the scan's arrival flags, the update lists, the
// tables and chunks, and the steps that the scan, the updates and the selection task's table
// handlers share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Utility.h"
#include "corv_base.h"
#include "corv_aribsat.h"
#include "k_container.h"
#include "platform/clock.h"

#define SAT_TRACE_MODULE BASE_TRACE_MODULE
// "file:%s [%d] func:%s\t" and the text, when the log level of the base library's module allows.
#define SAT_LOG(level, ...) MSG_TRACE_TAB(SAT_TRACE_MODULE, level, __VA_ARGS__)

// The argument check's line on standard output.
void Sat_Assert(const char* source, int line, const char* condition);
#define SAT_ASSERT_LINE(cond) Sat_Assert(kSatSource, __LINE__, cond)

// ------------------------------------------------------------------ parser stores

#define SAT_PAT_MAX 255
#define SAT_NIT_MAX_TS 40
#define SAT_NIT_MAX_SERVICES 30
#define SAT_SDT_MAX 256
#define SAT_SECTION_BUFFER 1024

struct AribSatPatProgram {
  uint16_t program_number;
  uint16_t pid;
};
struct AribSatPat {
  uint8_t valid;
  uint16_t tsid;
  uint8_t version;
  uint16_t nit_pid;
  int32_t count;
  AribSatPatProgram programs[SAT_PAT_MAX];
};

struct AribSatNitService {
  uint16_t service_id;
  uint8_t service_type;
};
struct AribSatNitTs {
  uint16_t tsid;
  uint16_t orignetid;
  uint32_t phychan;
  uint32_t frequency;
  uint32_t symbol_rate;
  uint16_t orbital_position;
  uint8_t west_east;
  uint8_t polarisation;
  uint8_t modulation;
  uint8_t fec_inner;
  int32_t service_count;
  AribSatNitService services[SAT_NIT_MAX_SERVICES];
};
struct AribSatNit {
  uint8_t valid;
  uint16_t networkid;
  uint8_t version;
  uint8_t networknamelen;
  uint8_t networkname[ARIB_SAT_NAME];
  uint8_t sysmanage_present;
  uint8_t broadcasting_flag;
  uint8_t broadcasting_id;
  int32_t ts_count;
  AribSatNitTs ts[SAT_NIT_MAX_TS];
};

struct AribSatSdtEntry {
  uint16_t orignetid;
  uint16_t tsid;
  uint16_t serviceid;
  uint8_t servicetype;
  uint8_t servicenamelen;
  uint8_t providernamelen;
  uint8_t servicename[ARIB_SAT_NAME];
  uint8_t providername[ARIB_SAT_NAME];
};

struct AribSatFreqRow {
  uint32_t phychan;
  uint32_t frequency;
  float if_mhz;
};

extern AribSatPat gAribSatPat;
extern AribSatNit gAribSatNit;
extern AribSatSdtEntry gAribSatSDT[SAT_SDT_MAX];
extern int32_t gAribSatSDTServiceEntry;
extern int16_t nit_version;
extern const AribSatFreqRow AribSatNitBSFreqMap[];
extern const AribSatFreqRow AribSatNitCSFreqMap[];

// Parser results.
#define SAT_PARSE_SAME_VERSION 1
#define SAT_PARSE_SDT_OFFSET 1
#define SAT_NIT_BAD_LENGTH 13700
#define SAT_NIT_BAD_TABLE 13711
#define SAT_SDT_SHORT 13926
#define SAT_SDT_BAD_TABLE 13931
#define SAT_PAT_SHORT 14200
#define SAT_NIT_DESCRIPTOR 14500
#define SAT_SDT_SHORT_DESCRIPTOR 14501

// Every parser takes one whole section of `size` bytes and reads nothing outside min(size, the
// section's own length + 3).
void Arib_Sat_PatInit(void);
int Arib_Sat_PatParse(const uint8_t* section, uint32_t size);
void Arib_Sat_NitInit(void);
int Arib_Sat_NitParse(uint32_t networkType, uint32_t parseMode, const uint8_t* section, uint32_t size);
int Arib_Sat_NitGetInfoByCenterFreq(uint32_t networkType, uint32_t frequency, AribSatFreqRow* out);
int Arib_Sat_NitGetInfoByPhyChanNum(uint32_t networkType, uint32_t phyChan, AribSatFreqRow* out);
void Arib_Sat_SdtInit(void);
void Arib_Sat_SdtEntryInit(AribSatSdtEntry* entry);
int Arib_Sat_SdtParse(uint32_t parseMode, const uint8_t* section, uint32_t size);

// ------------------------------------------------------------------ the database

// The one lock of the tables, chunks and stores (recursive: an update saves and reloads under it).
std::recursive_mutex& Sat_Mutex();

extern KHashTable* BS_ServiceHash;
extern KHashTable* CS_ServiceHash;
extern KHashTable* BS_ServiceHash_backup;
extern KHashTable* CS_ServiceHash_backup;
extern KMemChunk* MemChunk_BSCS;
extern KMemChunk* MemChunk_BSCS_backup;
extern uint32_t AribSat_BSCSChunk;
extern uint32_t AribSat_BSCSChunkBackup;
extern uint8_t sBSLoaded, sCSLoaded;
extern uint8_t sBSScanned, sCSScanned;
extern uint32_t sBSServiceMax, sCSServiceMax;
extern KHashTable* sSatCurTable;

// A fresh zeroed record of the live chunk, counted (null when none can be had).
AribSatService* Sat_NewLiveRecord(void);
void Sat_InsertRecord(KHashTable* table, AribSatService* record);
// The BS (1) or CS (2) live or backup table, or null.
KHashTable* Sat_LiveTable(uint32_t type);
KHashTable* Sat_BackupTable(uint32_t type);
bool Sat_NetworkOfType(uint32_t type, uint16_t networkid);

// The file image of a table and its reading; the loader stops at a short record.
void Sat_EncodeRecord(const AribSatService& record, uint8_t* out80);
void Sat_DecodeRecord(const uint8_t* in80, AribSatService* record);
// Loads a file image (count and records) into the live table of a network, as the file load does.
int Sat_LoadImage(uint32_t type, const uint8_t* image, size_t size);

void Arib_Sat_ScanPrint(const AribSatService* record);
// Empties a live table, every record back to MemChunk_BSCS.
void Arib_Sat_ScanCreateInit(KHashTable* table);
void Arib_Sat_ScanFreeChunk(kpointer key, kpointer record, kpointer unused);
int arib_sat_InsertToBackUPServiceList(KHashTable* table, const AribSatService* record);

// ------------------------------------------------------------------ scan flags and waits

struct AribSatScanFlags {
  std::atomic<uint32_t> patflag{0};
  std::atomic<uint32_t> nitflag{0};
  std::atomic<uint32_t> sdtflag{0};
  std::atomic<uint8_t> osdtflag[64];
  std::atomic<uint32_t> osdtcount{0};
  std::atomic<uint32_t> osdtstart{0};
};
extern AribSatScanFlags sSatScanFlags;
// Signalled at every arrival, cancel request and scan state change.
plat::WaitPoint& Sat_ScanPoint(void);
void Sat_ClearScanFlags(void);

// Scan states.
#define SAT_SCAN_NEVER 0
#define SAT_SCAN_RUNNING 1
#define SAT_SCAN_DONE 2
#define SAT_SCAN_FAILED 3
// What the running scan waits for (tests wait on Sat_ScanPoint for it): 0 nothing, 1 PAT, 2 NIT, 3 SDT.
uint32_t Sat_ScanWaiting(void);
uint32_t Sat_ScanState(void);
// The deadlines of the scan's waits.
#define SAT_PAT_WAIT_MS 3000u
#define SAT_NIT_WAIT_MS 12000u
#define SAT_SDT_WAIT_MS 12000u
extern int32_t sSatOSdtResume[3];

int Arib_Sat_ScanCallBack(int tableType, int reserved, int pid);

// ------------------------------------------------------------------ updates

#define SAT_UPDATE_MAX_TS 32
struct AribSatUpdateEntry {
  uint8_t status; /* 0 pending, 1 done */
  uint16_t tsid;
};
struct AribSatUpdateList {
  uint8_t valid;
  uint8_t done;
  uint8_t changed;
  uint16_t networkid;
  uint8_t version;
  uint8_t count;
  AribSatUpdateEntry entries[SAT_UPDATE_MAX_TS];
  uint8_t inserts;
};
extern AribSatUpdateList sSatUpdateBS, sSatUpdateCS6, sSatUpdateCS7;
void Sat_ClearUpdateLists(uint32_t type);
AribSatUpdateList* arib_sat_getupdateListForNIT(uint32_t type, uint16_t networkid);
int arib_sat_InsterToUpdateList(AribSatUpdateList* list, const AribSatService* record);
int arib_sat_HasUpdatedTS(AribSatUpdateList* list);
// Raises event 81 with {change, 0} when a callback is registered.
void Sat_NotifyServiceChange(uint32_t change);

// The selection task's calls (the table handlers) and the other entry points of the updates.
extern "C" {
void Arib_Sat_SetNitValid(uint8_t valid);
void Arib_Sat_SetSdtValid(uint8_t valid);
int Arib_Sat_ScanNitParse(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_ScanSdtParse(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_OSdtAnalize(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_BSCSNitServiceUpdate(uint32_t network);
int Arib_Sat_BSCSSdtServiceUpdate(uint32_t network);
}

// The debug command "sat" (reachable only through the debug console).
int _Sat_Component_Exec(int argc, char** argv);
void _Sat_Component_Help(void);
