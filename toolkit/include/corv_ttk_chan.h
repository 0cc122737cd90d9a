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

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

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
/* MJD date and BCD time (5 bytes) to the system's date-time record. */
TTK_Result Corv_Ttk_Time_MJD_JTCtoSysDateTime(const uint8_t* mjd_time, AribDateTime* t);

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
