/*
 * The BS/CS satellite service database of tvshell: one 80-byte record per service of the BS network
 * and of the two CS networks, kept in hash tables (live tables the toolkit reads, backup tables the
 * NIT and SDT updates work on) and stored in /etc/arib/BSChannelInfo and /etc/arib/CSChannelInfo;
 * the scan of one locked satellite transponder (PAT, NIT, actual and other SDTs); the parsers of
 * those tables; and the updates that keep the database current while a BS/CS service is tuned.
 *
 * Files: a big-endian u32 record count, then that many records of 80 bytes, each field big-endian,
 * in table order. A save writes a temporary file beside the old one (written, flushed, synced and
 * closed, every step checked) and renames it over the old file only when all went well.
 *
 * Locking: one mutex guards the tables, the record chunks and the parser stores; queries, scans
 * (their record step and parses), updates and reloads each hold it while they touch them. The scan's
 * waits do not hold it.
 *
 * Results (AribSatResult): 0 success, 1002 no PAT, 1004 no NIT, 1005 set-up refused, 1006 bad
 * network type, absent key or null output of a key lookup, 1014 no service of that number, 1015 null
 * argument of a query, 1016 file error, 1017 scan cancelled, 1018 and 1019 the cancel's answers.
 */
#ifndef CORV_ARIBSAT_H
#define CORV_ARIBSAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum AribSatResult {
  ARIB_SAT_OK = 0,
  ARIB_SAT_NO_PAT = 1002,
  ARIB_SAT_NO_NIT = 1004,
  ARIB_SAT_INIT_FAIL = 1005,
  ARIB_SAT_BAD_TYPE = 1006,
  ARIB_SAT_FREQ_NOT_FOUND = 1009,
  ARIB_SAT_NOT_FOUND = 1014,
  ARIB_SAT_NULL = 1015,
  ARIB_SAT_FILE = 1016,
  ARIB_SAT_CANCELLED = 1017,
  ARIB_SAT_CANCEL_EARLY = 1018,
  ARIB_SAT_CANCEL_LATE = 1019
} AribSatResult;

typedef enum AribSatNetworkType { ARIB_SAT_BS = 1, ARIB_SAT_CS = 2 } AribSatNetworkType;

/* Bits of AribSatService.valid: where the record's data came from. */
#define ARIB_SAT_FROM_PAT 0x01
#define ARIB_SAT_FROM_NIT 0x02
#define ARIB_SAT_FROM_SDT 0x04

#define ARIB_SAT_NAME 20

/* One service (80 bytes; the file holds the same fields in this order, big-endian). */
typedef struct AribSatService {
  uint8_t valid;
  uint8_t reserved0;
  uint16_t networkid; /* 4 BS, 6 or 7 CS */
  uint16_t orignetid;
  uint16_t tsid;
  uint16_t serviceid; /* also the service's 3-digit number */
  uint8_t phychan;    /* transponder number */
  uint8_t servicetype;
  uint32_t frequency; /* BCD, as the satellite delivery system descriptor gives it */
  uint8_t networknamelen;
  uint8_t servicenamelen;
  uint8_t providernamelen;
  uint8_t networkname[ARIB_SAT_NAME];
  uint8_t servicename[ARIB_SAT_NAME];
  uint8_t providername[ARIB_SAT_NAME];
  uint8_t reserved1;
} AribSatService;

/* What the summary queries write (20 bytes). */
typedef struct AribSatServiceSummary {
  uint16_t networkid;
  uint16_t tsid;
  uint16_t serviceid;
  uint8_t phychan;
  uint8_t valid;
  uint8_t servicetype;
  uint8_t reserved[3];
  int32_t cstype; /* Corv_Arib_Sat_JudgeCSType of networkid */
  uint32_t frequency;
} AribSatServiceSummary;

/* A channel as the toolkit names it: 3-digit number, branch, TS id (only the number is used). */
typedef struct AribSatChannel {
  uint16_t number;
  uint8_t branch;
  uint8_t reserved0;
  uint16_t tsid;
  uint16_t reserved1;
} AribSatChannel;

/* ------------------------------------------------------------------ set-up and settings */

/* Once at start-up: the record chunks and tables, the scan callback with the SI library, the debug
 * command "sat". 0, or 1005 for a second call or a failed allocation. */
int Corv_Arib_Satellite_Init(void);
/* Frees the tables and chunks and forgets the loaded state (orderly exit, tests). */
void Corv_Arib_Satellite_Exit(void);
int Corv_Arib_Sat_ServiceInit(uint32_t type, uint32_t limit); /* the scan's per-network service limit */
int Corv_Arib_Sat_SetScanNetworkType(uint32_t type);          /* 0, or 401 for a type not 1 or 2 */
int Corv_Arib_Sat_GetScanNetworkType(uint32_t* type);         /* 0, or 401 for null */

/* ------------------------------------------------------------------ files */

int Corv_Arib_Sat_LoadBSServices(void); /* 0 or 1016 */
int Corv_Arib_Sat_LoadCSServices(void);
int Corv_Arib_Sat_ReloadBSServices(void); /* empties the live table, then loads; 0 */
int Corv_Arib_Sat_ReloadCSServices(void);
int Corv_Arib_Sat_SaveBSServices(uint32_t unused); /* the live table; 0 or 1016 */
int Corv_Arib_Sat_SaveCSServices(uint32_t unused);
int Corv_Arib_Sat_SaveBSServicesBackUp(void); /* the backup table to the same file; 0 or 1016 */
int Corv_Arib_Sat_SaveCSServicesBackUp(void);
int Corv_Arib_Sat_RmServiceInFlash(void); /* removes both files and empties both live tables; 0 */

/* ------------------------------------------------------------------ lookups and queries */

uint32_t Arib_Sat_GetHashKey(uint16_t tsid, uint16_t serviceid);
int Corv_Arib_Sat_LookupBSServiceByHashKey(uint32_t key, AribSatService* out); /* 0 or 1006 */
int Corv_Arib_Sat_LookupCSServiceByHashKey(uint32_t key, AribSatService* out);
/* The last record in table order whose serviceid is the channel's number: 0, 1006 (type), 1014. */
int Corv_Arib_Sat_LookupService(uint32_t type, AribSatChannel channel, AribSatService* out);
/* Fills *out from the records of that service id (the last wins); 0 whether or not one matched. */
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t type, AribSatServiceSummary* out, uint32_t serviceid);
/* The listed services (types 0x01, 0x02, 0xA1, 0xA2, 0xA3, 0xA5, 0xC0) sorted by service id; *count
 * is the capacity on entry and the number written on return. 0, 1006, 1015. */
int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count);
/* Whole records of one service type (0xEE: any) sorted by service id; type 1 BS, 2 CS, 4 CS network
 * 6, 8 CS network 7. 0, 1006, 1015. */
int Corv_Arib_Sat_GetServiceInfo(uint32_t type, uint32_t servicetype, AribSatService* out, uint32_t* count);
int Corv_Arib_Sat_JudgeCSType(uint16_t networkid); /* 6: 0, 7: 1, else -1 */

/* Posts a BS/CS normal tune (selection message 40) for the service key (TS id high, number low). 0. */
int Corv_Arib_Sat_TuneChannel(uint32_t window, uint32_t type, uint32_t key, uint8_t branch);

/* ------------------------------------------------------------------ scan */

/* Scans the locked transponder on phyChan into the live table of networkType; firstScan (low byte)
 * empties that table first. Blocks; the waits are deadlines on the platform clock. */
int Corv_Arib_Sat_Scan(uint32_t networkType, uint32_t phyChan, uint32_t unused, uint32_t firstScan);
int Corv_Arib_Sat_ScanCS(uint32_t networkType, uint32_t phyChan, uint32_t unused, uint32_t firstScan);
/* Asks a running scan to stop and waits until it has: 1018 (stopped early, or none ran), 1019 (it
 * had reached its end). */
int Corv_Arib_Sat_ScanCancel(uint32_t networkType);

#ifdef __cplusplus
}
#endif

#endif /* CORV_ARIBSAT_H */
