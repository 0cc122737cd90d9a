/* The toolkit's channel layer: the channel tables of the four networks (analog, terrestrial
 * digital, BS, CS) kept in sysInfo, channel change, navigation, lookups, table builders and scans,
 * service-list persistence, and the toolkit's access to captions, EIT, PMT, audio streams and the
 * downloads announced by SDTT. The record and the tables are corv_ttk.h's.
 *
 * Results: 0 success, 1 failure or unsupported type, 7 no channel, 10 bad index, 23 nothing found,
 * 1500 unsupported CS path or type, 1501 null argument, 1503 no room, 1504 physical channel not
 * valid for the network. A null pointer prints the toolkit's assertion line and gives 1501. */
#pragma once

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ channel record, predicates */

/* Type predicates: 1 or 0; a null record prints the assertion line and gives 0 (TTK_Chan_IsAnalog
 * leaves the report to the two predicates it asks). */
uint32_t TTK_Chan_IsChan(TTK_ChanStruct* chan);    /* 0, 3, 4, 8, 9 */
uint32_t TTK_Chan_IsCATV(TTK_ChanStruct* chan);    /* 0 */
uint32_t TTK_Chan_IsAATV(TTK_ChanStruct* chan);    /* 3 */
uint32_t TTK_Chan_IsAnalog(TTK_ChanStruct* chan);  /* 0, 3 */
uint32_t TTK_Chan_IsADTV(TTK_ChanStruct* chan);    /* 4 */
uint32_t TTK_Chan_IsBS(TTK_ChanStruct* chan);      /* 8 */
uint32_t TTK_Chan_IsCS(TTK_ChanStruct* chan);      /* 9 */
uint32_t TTK_Chan_IsDigital(TTK_ChanStruct* chan); /* 4, 8, 9 */
uint32_t Corv_Ttk_Chan_IsAirTV(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsAir(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsDigitalAudio(TTK_ChanStruct* chan); /* digital, entry with bAudio */
uint32_t Corv_Ttk_Chan_IsDigitalVideo(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsADAudio(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsADVideo(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsCable(TTK_ChanStruct* chan);   /* 0, 1 */
uint32_t Corv_Ttk_Chan_IsCableTV(TTK_ChanStruct* chan); /* never */
uint32_t Corv_Ttk_Chan_IsCDTV(TTK_ChanStruct* chan);    /* 1 */
uint32_t Corv_Ttk_Chan_IsCDVideo(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsCDAudio(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_IsFavorite(TTK_ChanStruct* chan);

/* Same channel: type, index and number equal, and for terrestrial records the branch too. */
uint32_t Corv_Ttk_Chan_IsSameChan(TTK_ChanStruct* a, TTK_ChanStruct* b);
/* 0 for a tuner channel type (0, 3, 4, 8, 9), 1 otherwise, 1501 null. */
uint32_t TTK_Chan_CheckValid(TTK_ChanStruct* chan);
/* The physical channel of the record's entry: 0, the check's result, 1501 null. */
uint32_t Corv_Ttk_Chan_GetPhyNo(TTK_ChanStruct* chan, uint32_t* phy_no);

/* The A/V-started flag: Set clears it (a tune begins), Clear sets it (audio and video started or
 * the tune ended), Check reads it. */
uint32_t TTK_SetAVStatus(void);
uint32_t TTK_ClearAVStatus(void);
uint32_t TTK_CheckAVStatus(void);

/* The SI library's digital network: 0 terrestrial, 1 BS, 2 CS. */
uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network);
uint32_t Corv_Ttk_SYS_Set_Arib_Network(uint32_t network);

/* A shared service made unreachable (same != 0) or reachable again, in the current network's table. */
uint32_t TTK_Arib_ServiceDisable(uint16_t service_id, uint8_t same);

/* ------------------------------------------------------------------ current channel, channel change */

/* Every channel change: before-tune step, the tune by type, A/V stopped unless the new service
 * started it, the record made current (also after a failed tune), after-tune step. */
uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t window, TTK_ChanStruct* chan);
uint32_t TTK_Chan_BeforeTuneChan(uint32_t window);
uint32_t TTK_Chan_AfterTuneChan(uint32_t window);
/* Makes the record current, files the old one as its network's last channel and saves; the same
 * channel again changes nothing. */
uint32_t TTK_Chan_Update(uint32_t window, TTK_ChanStruct* chan);
uint32_t TTK_Chan_SetCurrentChan(uint32_t window, TTK_ChanStruct chan);
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t window, TTK_ChanStruct* chan);
/* The last channel of the current source's network (nothing copied for other sources). */
uint32_t Corv_Ttk_Chan_GetLastChan(uint32_t window, TTK_ChanStruct* chan);
/* The framing of other tuner work (scans, signal measurement, downloads); always paired. */
uint32_t TTK_Chan_BeforeChange(uint32_t window);
uint32_t TTK_Chan_AfterChange(uint32_t window);
/* A deferred change: the record kept and the old service stopped, then tuned. */
uint32_t TTK_Chan_BeforeRecover(TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_Recover(void);

/* ------------------------------------------------------------------ navigation, last channels, CS paths */

/* Service-type filter 255: any. Previous and next wrap and step over invalid and skipped entries;
 * 0 found, 7 none or unsupported type. */
uint32_t Corv_Ttk_Chan_GetPrevChannel(TTK_ChanStruct* cur, TTK_ChanStruct* prev, uint32_t service_type);
uint32_t Corv_Ttk_Chan_GetNextChannel(TTK_ChanStruct* cur, TTK_ChanStruct* next, uint32_t service_type);
/* Source ids 100, 110, 111, 113, 154, 155: 0 found, 1 none (a fallback filled) or unsupported. */
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t service_type, TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t window, uint32_t source_id, uint32_t service_type,
                                        TTK_ChanStruct* chan);
void TTK_Chan_SetLastAirATV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastAirDTV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastBSDTV(uint32_t window, TTK_ChanStruct* chan);
void TTK_Chan_SetLastCSDTV(uint32_t window, TTK_ChanStruct* chan);
/* CS paths: 0 CS1 (network 6), 1 CS2 (network 7). */
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path);
uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path);
uint32_t TTK_Chan_InvertCurrentCSPath(uint32_t* path);
uint32_t Corv_Ttk_Chan_GetCSDTVByType(uint32_t path, TTK_ChanStruct* chan);
/* The CS path of a CS record's entry (0, 1, or 0xFFFFFFFF for another network): 0, 7, 1501. */
uint32_t Corv_Ttk_Chan_GetCSPathByChan(TTK_ChanStruct chan, uint32_t* path);
int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry);
/* 1 while the service is among the temporary services of the current transport stream. */
uint32_t TTK_Chan_IsActiveTempService(uint16_t service_id, uint16_t unused, uint32_t chan_type);

/* ------------------------------------------------------------------ analog table */

uint32_t Corv_Ttk_Chan_AddAnalogChan(TTK_ChanStruct chan, uint8_t phy_chan, int32_t fine_tune);
uint32_t Corv_Ttk_Chan_ClearATVFineTune(void);
uint32_t Corv_Ttk_Chan_GetATVFineTune(TTK_ChanStruct chan, int32_t* fine_tune);
uint32_t Corv_Ttk_Chan_SetATVFineTune(TTK_ChanStruct chan, int32_t fine_tune);
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t phy_chan, TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_GetATVByIndex(uint32_t index, TTK_ChanStruct* chan);
uint32_t Corv_Ttk_Chan_GetATVByKeyNo(uint8_t key_no, TTK_ChanStruct* chan);

/* ------------------------------------------------------------------ channel attributes */

uint32_t Corv_Ttk_Chan_SetLock(TTK_ChanStruct* chan, uint32_t lock);
uint32_t Corv_Ttk_Chan_GetLock(TTK_ChanStruct* chan, uint8_t* lock);
uint32_t Corv_Ttk_Chan_SetSkip(TTK_ChanStruct* chan, uint32_t skip);
uint32_t Corv_Ttk_Chan_GetSkip(TTK_ChanStruct* chan, uint8_t* skip);
uint32_t Corv_Ttk_Chan_SetATVAFC(TTK_ChanStruct* chan, uint32_t afc);
uint32_t Corv_Ttk_Chan_GetATVAFC(TTK_ChanStruct* chan, uint8_t* afc);
/* 0xFFFFFFFF, then the fine-tune offset of an analog channel. */
uint32_t Corv_Ttk_Chan_GetFreqKHZ(TTK_ChanStruct* chan, uint32_t* freq_khz);
uint32_t Corv_Ttk_Chan_SetATVPictureMode(TTK_ChanStruct* chan, uint32_t mode);
uint32_t Corv_Ttk_Chan_GetATVPictureMode(TTK_ChanStruct* chan, uint32_t* mode);
uint32_t Corv_Ttk_Chan_SetATVTunerAudioMode(TTK_ChanStruct* chan, uint32_t mode);
uint32_t Corv_Ttk_Chan_GetATVTunerAudioMode(TTK_ChanStruct* chan, uint32_t* mode);
uint32_t Corv_Ttk_Chan_SetATVKeyNumPhyNo(TTK_ChanStruct chan, uint8_t key_num, uint8_t phy_no);
uint32_t Corv_Ttk_Chan_GetATVKeyNumPhyNo(TTK_ChanStruct chan, uint8_t* key_num, uint8_t* phy_no);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The temporary services of the current transport stream (the PAT's): 0, or 1 when there is no
 * PAT or none is announced. Built with the PMT and PAT access; the navigation asks it. */
uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* info);
/* The programmes the current PAT added to the previous one of the same transport stream: 0, or 1
 * when there is no PAT or no new programme (the record then untouched). */
uint32_t Corv_Ttk_Arib_GetNewProgram(AribPatNewProgram* programs);

#ifdef __cplusplus
}
#endif

#include "corv_aribsat.h"  /* the satellite database's records */
#include "corv_base.h"     /* the terrestrial service record */



#include "corv_si.h" /* SiSEvent of the genre search */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ digital tables: lookups, builders, scans
 *
 * Network selectors of these calls: 0 terrestrial (AirChan), 1 BS (BSChan), 2 CS (CSChan). A
 * lookup fills a channel record for the first matching entry 1..total (never beyond 199), valid
 * or not: ChanType 4, 8 or 9, the entry's service type, branch and TS id, the table index, and as
 * 3-digit number the entry's own (terrestrial) or the service id (BS, CS). Results: 0 found,
 * 1 not found or another network, 23 none of a 3-digit number, 1501 null, 1503 more services than
 * room. The lookups read the tables without a lock, on the caller's thread.
 */

/* The first entry with that service id (the low 16 bits of `service_id`). */
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* pChan);
/* Terrestrial: the first entry with remote key 1..12 (another key gives 1 at once); BS and CS:
 * the first entry whose service id is the key. */
uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t network, uint32_t key_id, TTK_ChanStruct* pChan);
/* The 3-digit number of a terrestrial service: 0, or 1 (nothing written; also for null). */
uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t service_id, uint32_t* p3DigitNum);
/* Every service of the network with that number, in table order (network 4 and 8 are CS too).
 * `*pInOutChanNumber`: the room of `pChan` in, the records written out. */
uint32_t Corv_Ttk_Chan_Get_ServicesBy3DigitNum(uint32_t network, uint16_t number, TTK_ChanStruct* pChan,
                                               uint32_t* pInOutChanNumber);
/* The satellite database's services of a network and service type (238 any): its result. */
uint32_t Corv_Ttk_Chan_Get_SatServices(uint32_t network, uint32_t service_type, AribSatService* buffer,
                                       uint32_t* count);
/* At most 100 television services of the network in the 20-byte form; *count room in, number out. */
uint32_t Corv_Ttk_Chan_Get_SatTVServices(uint32_t network, AribSatServiceSummary* buffer, uint32_t* count);

/* The area tables of the remote keys. Area index a (the area code: 1..6 wide areas, 10..61 local
 * ones) owns Region_LocalServ_Num[a] rows starting at the sum of the counts before it; row r gives
 * a key id and the broadcaster id ((service_id >> 3) & 15) it is reserved for. */
#define TTK_AREA_INDICES 62
#define TTK_AREA_ROWS 251
extern const uint8_t Region_LocalServ_Num[TTK_AREA_INDICES];
extern const uint8_t Remote_Control_Key_ID[TTK_AREA_ROWS];
extern const uint8_t Region_broadcaster_ID[TTK_AREA_ROWS];

/* Rebuilds AirChan from the selection manager's service list with the remote keys of the
 * viewer's area, asking the application (reason 9) which services to leave out; the remembered
 * terrestrial channels and the current one follow their services (emptied when gone); item 10 is
 * written. 0, or 10 when the list could not be fetched (the table is then empty). */
uint32_t Corv_Ttk_Chan_AddAllAirDigital(void);
/* A service the selection manager added while tuned: appended (temporary types as 1) and sorted
 * in, the remembered channels kept on their services. 0, 1 when the table is full, 1501 null. */
uint32_t Ttk_Chan_AddOneAirDigitalService(ServiceListInfo* service);
/* A service it dropped: the entry of its 3-digit number loses `valid` (item 10 written). 0. */
uint32_t Ttk_Chan_DelOneAirDigitalService(ServiceListInfo* service);
/* The key decision of the service at `index` of a working list of `count` records; RMCTLID holds
 * the state of keys 1..12 (0 free, 1 local own, 2 wide own, 4 taken, 5 handed out, 6 and 7
 * reserved for a local / wide broadcaster). 0; 1 for an index outside the list; 1501 null. */
uint32_t TTK_Chan_Set_AirT_RMTLID(ServiceListInfo* list, uint8_t index, uint8_t count, uint8_t* RMCTLID);
/* Marks the keys the area tables reserve: local rows 6, then wide rows 7 where not 6. */
uint32_t TTK_Data_Find_LocalReservedRMTCLID(uint8_t local_area, uint8_t wide_area, uint8_t* RMCTLID);
/* The first slot holding 0 from `start` to end-1, then from 0 to start-1: marked `flag`, its index
 * in *found, 0; 1 when none is free. */
uint32_t TTK_Chan_LookforAvailableIndex(uint8_t start, uint8_t end, uint8_t flag, uint8_t* keys, uint8_t* found);
/* A branch number for a record from its area and the table's entries of its 3-digit number. */
uint32_t TTK_Chan_Set_AirT_BranchNum(ServiceListInfo* service);

/* BS (1) or CS (2) table rebuilt from the satellite database (at most 199 entries, each zeroed
 * first, temporary services skipped), its remembered channels cleared, item 11 or 12 marked.
 * 0, or 10 when the database refused (the table is left as it was). */
uint32_t Corv_Ttk_Chan_AddBSCSDigital(uint32_t network);
/* One transponder (BS odd 1..23, CS even 2..24) scanned on the main window and the table
 * rebuilt: 0; 1 another network, path error, no lock or scan failure; 1504 not a transponder of
 * the network. Blocks the calling thread. */
uint32_t Corv_Ttk_Scan_Manual_BSCSChannel(uint32_t unused, uint32_t network, uint32_t phy, uint32_t reserved);
/* The twelve transponders in order, reason 19 {1, result} after each (1: no lock); the database
 * saved and the table rebuilt at the end. 0 finished or cancelled; 1 another network or a path
 * error. Runs on the scan thread; another thread cancels it. */
uint32_t Corv_Ttk_Scan_Auto_BSCSChannel(uint32_t unused, uint32_t network, uint32_t unused2, uint32_t reserved);
/* Stops a running automatic scan (waiting a bounded time for it): 1 the found services were saved
 * and the table rebuilt, 0 the stored database was reloaded (the table kept). */
uint32_t Corv_Ttk_Scan_Cancel_BSCSAutoScan(uint32_t network);
/* The automatic scan's state: 0 none yet, 1 running, 2 finished, 3 cancelled or ended early. */
#define TTK_BSCS_SCAN_IDLE 0u
#define TTK_BSCS_SCAN_RUNNING 1u
#define TTK_BSCS_SCAN_FINISHED 2u
#define TTK_BSCS_SCAN_CANCELLED 3u
uint32_t TTK_Scan_GetBSCSScanStatus(void);
/* The satellite tune request (message 40) of path 1 BS / 2 CS: TS id high, service id low. */
uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t window, uint32_t path, uint32_t ts_and_number, uint8_t branch);
/* The first of BS transponders 1..15 that locks: 0; 22 none. */
uint32_t TTK_Scan_GetBSPhysicalChannel(uint32_t* phy);


/* ------------------------------------------------------------------ download records and SDTT */

/* The records below are the toolkit's view of the four download records of the user preferences
 * (TTK_DownloadRecord in corv_ttk.h: software, frequency list, BS logos, CS logos). The stored
 * record is 5,132 bytes laid out field by field, most significant byte first: compatibility
 * (16 bytes: module count u8 at 0, DII time-out u32 at 4, component tag u8 at 8, 4 zero bytes at
 * 12 where the module table was), 255 module entries of 20 bytes (version u16 at 0, maker u8 at
 * 2, model u8 at 3, download id u32 at 4, group u8 at 8, download flag u8 at 9, module id u16 at
 * 10, module size u32 at 12, 4 zero bytes at 16 where the buffer was), then the download TS,
 * the source id and the two versions. No address is ever stored: the module buffers live in the
 * toolkit's runtime module table, named by a handle. */
#define TTK_DLD_MODULES 255
#define TTK_DLD_SOFTWARE 0
#define TTK_DLD_FREQUENCY_LIST 1
#define TTK_DLD_BS_LOGO 2
#define TTK_DLD_CS_LOGO 3

typedef struct TTK_DownloadCompatibility {
  uint8_t module_count;
  uint32_t time_out_DII; /* seconds */
  uint8_t component_tag;
  uint32_t module_table; /* handle in the runtime module table, 0 none; stored as 0 */
} TTK_DownloadCompatibility;

typedef struct TTK_DownloadModule {
  uint16_t version;
  uint8_t maker_id;
  uint8_t model_id;
  uint32_t download_id;
  uint8_t group_id;
  uint8_t download_flag; /* 1: fetch this module */
  uint16_t module_id;
  uint32_t module_size;
} TTK_DownloadModule;

typedef TTK_DLTsInfo TTK_DownloadTsInfo;

typedef struct TTK_DownloadInfo {
  TTK_DownloadCompatibility compatibility;
  TTK_DownloadModule modules[TTK_DLD_MODULES]; /* entries past the count keep older content */
  TTK_DownloadTsInfo ts;
  uint32_t source; /* 113 terrestrial digital, 154 BS, 155 CS */
  uint16_t downloadVersion; /* offered by the last announcement */
  uint16_t curVersion;      /* last downloaded and analysed */
} TTK_DownloadInfo;

/* The notification record of an SDTT (the core's TTK_SDTTResult: result, analysed length, maker,
 * model). */
typedef TTK_SDTTResult SDTTInfo;

/* Receiver software announced for this set, raised with reason 37 (SWDownloadNotice.info). */
#define TTK_SW_SCHEDULES 50
typedef struct TTK_SWSchedule {
  AribDateTime start;
  uint32_t duration; /* seconds */
} TTK_SWSchedule;
typedef struct TTK_SWDownloadInfo {
  uint8_t group_id;
  uint16_t target_version;
  uint16_t new_version;
  uint8_t download_level;
  uint8_t version_indicator;
  uint16_t schedule_num;
  TTK_SWSchedule schedules[TTK_SW_SCHEDULES];
  uint32_t total_size; /* of the content's modules */
  TTK_DownloadTsInfo ts;
} TTK_SWDownloadInfo;

/* The analysed SDTT of the current channel into `buffer`: non-zero when it holds it, 0 on failure
 * or for null. */
uint32_t Corv_Ttk_Data_EngineeringGetSDTT(void* buffer, uint32_t size);
/* The size the analysed SDTT needs (0 when none). */
uint32_t Corv_Ttk_Arib_GetSdttLength(void);
/* SDTT monitoring for frequency lists (variant 0: 0xFF/0xF8, else 0xFF/0xF7) and for logos (type
 * 1 BS; 2, 4, 8 CS): 0 done or nothing to change, 1 failure, 1500 another logo type. */
uint32_t Corv_Ttk_Freq_StartDownload(uint8_t start, uint8_t variant);
uint32_t Corv_Ttk_BSCSLogo_StartDownload(uint8_t start, uint32_t logo_type);
/* Starts (start non-zero) the module download of the recorded announcement, or stops it: the
 * engineering tune's result, 1 when there is nothing to fetch or no room; a stop gives 1 while
 * that kind's files are being written. */
uint32_t Corv_Ttk_Freq_Download(uint8_t start);
uint32_t Corv_Ttk_BSCSLogo_Download(uint32_t logo_type, uint8_t start);

/* ------------------------------------------------------------------ selection requests */

/* The terrestrial tune, scan and download-tune requests go to the selection task as messages; the
 * results are the selection manager's mapped to the toolkit's (600 0, 601 1, 602 1501, 603 12,
 * 606 23, 607 7, 609 1006, 610 1503, 611 1005, others 1). */
/* Auto scan of an area (10 to 62; audio, video and data broadcasting are stopped first whatever
 * the area); manual scan of one physical channel; cancel. 0 when sent. */
uint32_t Corv_Ttk_Scan_Auto_AirDigital(uint8_t area_code);
uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t physical_channel);
uint32_t Corv_Ttk_Scan_Cancel_AirDigital(void);
/* 1 when the record is a terrestrial, BS or CS channel whose table entry carries the download
 * service's ids; else 0. */
uint32_t Corv_Ttk_Engineering_IsSameChan(const TTK_DLTsInfo* pAribTsInfo, const TTK_ChanStruct* pChanStruct);
uint32_t Corv_Ttk_Chan_GetSubChannel_Arib(uint32_t channel, uint32_t unused, uint8_t* branches, uint16_t* count);
uint32_t Corv_Ttk_Chan_GetSignalStrength_Arib(uint32_t window, uint32_t* value);
/* Halts the data-broadcast engine; 0. */
uint32_t Corv_Ttk_SYS_HaltBMLEngine(void);

/* ------------------------------------------------------------------ stored service lists, ARIB side */

/* Saves the terrestrial list through the base library (servicelistinfo00/01 and the list files):
 * the save's result, 0 success. */
uint32_t Corv_Ttk_Chan_SaveServiceList(void);
/* The terrestrial service list as the base library keeps it: up to `size` bytes of records into
 * `records`, their number into *count; 0, or an error. */
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count);
/* Reloads the stored terrestrial service list with room for `phy_chans` physical channels of
 * `services_per_chan` services each; 0, or an error. */
uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t phy_chans, uint8_t services_per_chan);
/* The satellite database of channel type 8 (BS) or 9 (CS) to or from flash; any other type 1. */
uint32_t TTK_SYS_SaveBSCSChannel(uint32_t chan_type);
uint32_t TTK_SYS_InitBSCSChannel(uint32_t chan_type, uint32_t argument);
void TTK_SetNextAudioPidIndex(uint32_t index);
/* /etc/arib/LastChanInfo (one channel record, 24 bytes big-endian) and /etc/arib/localinfo (26
 * bytes), each with its CRC-32 trailer: 0, 1 failed; the load 4000 when there is no file. */
uint32_t Corv_Ttk_SYS_SaveLastChannel(const TTK_ChanStruct* chan);
uint32_t TTK_SYS_SaveLocalInfo(const uint8_t* info);
uint32_t TTK_SYS_LoadLocalInfo(uint8_t* info);
/* A file of `length` bytes under /etc/arib/ without a trailer (other paths are refused): 0; 4000
 * not opened or refused, 4001/4002 the close failed, 4003 fewer bytes than asked for (the load
 * leaves the buffer as it was). */
uint32_t TTK_SYS_SaveFreeInfo_Arib(const char* path, const uint8_t* buffer, uint8_t length);
uint32_t TTK_SYS_LoadFreeInfo_Arib(const char* path, uint8_t* buffer, uint8_t length);
/* Writes the EIT flash store's index table: 0 when the store wrote it (then syncs), 1 otherwise. */
uint32_t TTK_SYS_SaveEitIndexTable(void);

/* ------------------------------------------------------------------ current PMT and PAT */

/* The receiver's emergency-warning area code (user preferences, item 4 saved when it changes). */
uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* pAreaCode);
uint32_t Corv_Ttk_EWS_Set_AreaCode(uint16_t area_code);

/* ------------------------------------------------------------------ captions, logos, broadcast time */

/* Caption type 1 captions, 0 superimposed text. Starting or stopping stores the type's switch (user
 * preferences, item 4) whatever the decoder answers, so the next tune retries the user's choice.
 * Start: 0, 1, 4502 no stream of the type, or the PID lookup's failure; stop: 0 or 1. */
uint32_t Corv_Ttk_CCDec_StartCaption_Arib(uint32_t window, uint32_t type, uint8_t flag);
uint32_t Corv_Ttk_CCDec_StopCaption_Arib(uint32_t window, uint32_t type, uint8_t flag);
/* Language codes 0 to 9: 0, or 1 refused. */
uint32_t Corv_Ttk_CCDec_SetLanguage_Arib(uint32_t window, uint32_t type, uint32_t language);
/* *count: room in, number out. 0, 1, 1501 null, 1503 the decoder has no language list. */
uint32_t Corv_Ttk_CCDec_GetLanguage_Arib(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
uint32_t Corv_Ttk_CCDec_SetMute_Arib(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2);
/* 1 once caption decoding was asked for, 0 once it was stopped. */
uint8_t Corv_Ttk_CCDec_GetState(void);
/* 1 once caption body data of the type was received, else 0. */
uint32_t Corv_Ttk_CCDec_CCBodyDataReceived(uint32_t window, uint32_t type);
/* The caption and superimpose PIDs of the default content (8191 when absent): 0 when a caption PID
 * or only a superimpose PID was found, 1 when neither, 1501 null. */
uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid);
uint32_t TTK_SYS_DTVPowerof_Arib(void);

/* Logo id of a service from the SDT's logo descriptors: 0 found, 1 not found or null. */
uint32_t Corv_Ttk_Logo_GetIdByServID(uint16_t service_id, uint16_t* logo_id);
/* Logo types 0 to 5 from the CDT, 255 the SDT's simple logo: 0, 1 failure or bad record, 2 another
 * type. */
uint32_t Corv_Ttk_Logo_GetInfo(TTK_LogoRequest* request);

/* 5-byte MJD/BCD time and 3-byte BCD duration into date-time records (the duration writes hour,
 * minute and second only): 0, or 1501 null. */
TTK_Result Corv_Ttk_Time_MJD_JTCtoSysDateTime(const uint8_t* mjd_time, AribDateTime* t);
TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t* duration, AribDateTime* t);

/* ------------------------------------------------------------------ EIT access and guide collection */

/* Networks of the getters: 0 terrestrial, 1 BS, 2 CS. Storage areas are the caller's
 * (EPG_STORAGE_SIZE bytes); `header` is the 120-byte event header the EPG engine fills. */
uint32_t Corv_Ttk_EitCheckCurEventRelay(void);
/* 0 saved, 1 the date is not known. */
uint32_t Corv_Ttk_SaveAllEitData(void);
/* 0 cleaned, 1 an index table could not be written. */
uint32_t Corv_Ttk_CleanEitDataInFlash(void);
/* The user's parental-rating level: 0, or 1501 null. */
uint32_t Corv_Ttk_SYS_Get_ParentRating(uint8_t* pParent_Rating);
uint32_t Corv_Ttk_Arib_GetCurrentChannelId(uint16_t* original_network_id, uint16_t* ts_id, uint16_t* service_id);
/* Hands back nothing: 1. */
uint32_t Corv_Ttk_Arib_SearchService(uint32_t kind, const void* key, void* out);

/* Present/following: the two 240 bytes of event headers, and the copy of the present (1, 0) or
 * following (0, 1) event; *size the storage's room in, the bytes written out. */
uint32_t Corv_Ttk_Arib_GetAirEITPfInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info);
uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t network, uint16_t ts_id, uint16_t service_id, uint8_t* info);
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present_select,
                                uint8_t follow_select);
/* A network other than 1 or 2 copies nothing and gives 0. */
uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t ts_id,
                                    uint16_t service_id, uint8_t present_select, uint8_t follow_select);

/* Schedule events of one service: day 1 today, g_time the slot's first hour (0, 3, ... 21), both
 * in/out; an empty slot steps back three hours at a time (the new day and slot written back) down
 * to day 1. *continue_flag is 1 while the slot has more events. 0, or 1. */
uint32_t Corv_Ttk_Arib_GetEitTVService(uint8_t* storage, uint8_t phy_chan, uint16_t service_id, int16_t* day,
                                       int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
uint32_t Corv_Ttk_Arib_GetBSEitTVService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
uint32_t Corv_Ttk_Arib_GetCSEitTVService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
uint32_t Corv_Ttk_Arib_GetEitDataService(uint8_t* storage, uint8_t phy_chan, uint16_t service_id, int16_t* day,
                                         int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
uint32_t Corv_Ttk_Arib_GetBSEitDataService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                           int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
uint32_t Corv_Ttk_Arib_GetCSEitDataService(uint8_t* storage, uint16_t ts_id, uint16_t service_id, int16_t* day,
                                           int16_t* g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
/* By network: `chan_or_ts` the physical channel (terrestrial) or the TS id. 1 for another network. */
uint32_t Corv_Ttk_Arib_GetTVService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                    int16_t* day, int16_t* g_time, int8_t type, uint8_t* continue_flag,
                                    uint8_t* header);
uint32_t Corv_Ttk_Arib_GetDataService(uint32_t network, uint8_t* storage, uint16_t chan_or_ts, uint16_t service_id,
                                      int16_t* day, int16_t* g_time, int8_t type, uint8_t* continue_flag,
                                      uint8_t* header);
/* Reads the slot's events until the one with `event_id` is in the storage (at most 1024 reads). */
uint32_t Corv_Ttk_Arib_GetTVEvent(uint32_t network, uint8_t* storage, uint16_t ts_id, uint8_t phy_chan,
                                  uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type, uint16_t event_id,
                                  uint8_t* header);
uint32_t Corv_Ttk_Arib_GetDataEvent(uint32_t network, uint8_t* storage, uint16_t ts_id, uint8_t phy_chan,
                                    uint16_t service_id, int16_t* day, int16_t* g_time, int8_t type,
                                    uint16_t event_id, uint8_t* header);
/* Genre search; *count the room in, the number kept out. Type 0 keeps terrestrial events, 1 BS
 * (original network 4), 2, 4 and 8 CS (6 and 7), 5 all, any other none. 0 (1501 null). */
uint32_t Corv_Ttk_Arib_GetEitSEvent(int large_genre, int middle_genre, SiSEvent* entries, int* count, uint32_t type);
/* One stored event: original network id and TS id (high, low), service id and event id (high,
 * low), then a word and a halfword kept with the key. 0, or 1. */
uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t network_and_ts, uint32_t service_and_event, uint32_t word, uint16_t half,
                                   uint8_t* storage, uint8_t* info, int8_t type);

/* Collection kinds 1 to 4 (present/following and schedule, actual and other streams) started and
 * stopped on the selection task: 0 sent, 1 refused or not sent. */
uint32_t TTK_Arib_StartCollectEitInfo(uint32_t kind);
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t kind);
/* Collection of all schedules of one network (the source switched first): 0 posted, 1 not. */
uint32_t TTK_Arib_StartCollectISDBTAllEitInfo(void);
uint32_t TTK_Arib_StartCollectBSAllEitInfo(void);
uint32_t TTK_Arib_StartCollectCSAllEitInfo(void);
/* The full programme-guide update (terrestrial, then BS, then CS): 0. Its cancel: 0, 1 not sent. */
uint32_t Corv_Ttk_Arib_StartEPGUpdate(void);
uint32_t Corv_Ttk_Arib_StopEPGUpdate(void);

/* ------------------------------------------------------------------ audio list, current PMT */

#define TTK_AUDIO_LIST_MAX 16
/* Audio modes: 0 dual mono, 1 1/0, 2 2/0, 3 3/0, 4 2/1, 5 3/1, 6 2/2, 7 3/2 with LFE. */
typedef struct TTK_AudioListEntry {
  uint16_t pid;     /* 0: not in the PMT */
  uint32_t mode;
  uint8_t info[11]; /* component tag, then the EPG engine's ten bytes that follow it */
} TTK_AudioListEntry;
typedef struct TTK_AudioListRecord {
  uint32_t count;
  uint16_t current;  /* the entry playing now */
  uint8_t from_epg;  /* 1 from the EPG engine's components, 0 from the PMT */
  TTK_AudioListEntry entries[TTK_AUDIO_LIST_MAX];
} TTK_AudioListRecord;
/* 0 built (possibly empty), 1 not, 1501 null. */
uint32_t Corv_Ttk_Arib_GetCurrentAllAudioInfo(TTK_AudioListRecord* out_audio_info);
/* Steps dual mono left, right, both, then to the next PID (back to left): 0 stepped, 1 no list
 * (every output 0), 1501 null. Dual-mono mode 1 left, 2 right, 3 both. */
uint32_t Corv_Ttk_Arib_SelectCurrentServiceNextAudio(uint32_t* index, uint32_t* count, uint32_t* audio_type,
                                                     uint32_t* dual_mono_mode);
/* PID of a component tag of the current PMT: 0, or 1 with 8191 (1 for null). */
uint32_t Corv_Ttk_Arib_GetPidByComponentTag(uint8_t component_tag, uint16_t* pid);
/* 1 for null or before a PMT was received. */
uint32_t Corv_Ttk_Arib_SetActiveComponent(const AribActiveComponentList* component);
void Corv_Ttk_Arib_GetVideoPidByStreamType(uint32_t* pid);
void Corv_Ttk_Arib_GetAudioPidByStreamType(uint32_t* pid);

/* ------------------------------------------------------------------ frequency lists and relocation */

/* One entry of a frequency list as the schedule reports it (18 bytes). */
typedef struct TTK_FreqUpEntry {
  uint16_t network_id;
  uint16_t ts_id;
  uint8_t version;
  uint8_t change_type; /* 1 new channel, 2 moved, 3 closed, 4 relay */
  AribDateTime effective_time;
  uint8_t simul_duration;
  uint8_t old_phy_ch;
  uint8_t new_phy_ch;
  uint8_t done; /* 1: already applied */
} TTK_FreqUpEntry;
/* The stored list of one area (908 bytes). */
typedef struct TTK_FreqUpArea {
  uint8_t area;         /* area code + 0x40 */
  uint8_t list_version; /* the fourth byte of the list's module */
  uint32_t entry_num;   /* at most 50 */
  TTK_FreqUpEntry entries[50];
} TTK_FreqUpArea;
/* The schedule of every served area's list (58116 bytes). */
typedef struct TTK_FreqUpInfo {
  uint8_t area_num;
  TTK_FreqUpArea areas[64];
} TTK_FreqUpInfo;

/* Applies the due entries of the stored lists of the served areas and reports the next effective
 * time (reasons 40, 41, 43). *bOverdue: 0 when an entry with an effective time was met and every
 * list loaded, else 1. 0, 1 on failure, or the failing list save's result; 1501 for null. */
uint32_t Corv_Ttk_Freq_Check(uint8_t* bOverdue);
/* Fills the schedule: 0; 1 without a download record, while the last download's analysis has not
 * ended, or without service areas; 1501 for null. */
uint32_t Corv_Ttk_Freq_GetSchedule(TTK_FreqUpInfo* pFreqUpInfo);

#ifdef __cplusplus
}
#endif
