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

#include "corv_si.h" /* SiSEvent of the genre search */

#ifdef __cplusplus
extern "C" {
#endif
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

#ifdef __cplusplus
}
#endif
