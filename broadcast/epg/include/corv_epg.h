/*
 * The EPG engine's events and schedules: EIT events parsed with all their descriptors into a work
 * area, the single-event parse, the schedule walks of one service one 3-hour segment at a time, the
 * copy of a parsed event into the caller's storage as an EpgEvent header and flat items, and the
 * audio information table of the services' present events.
 *
 * Calling order of a programme guide: start a walk with *continue_flag 0; each call returning 0
 * delivers one event (the 120-byte header and its items in the storage area); call again with the
 * same arguments while the result is 0 and *continue_flag is 1. One event by its ids is fetched with
 * Corv_Base_EitEventParse. Read the storage area kind by kind with the header's pair sizes.
 *
 * Every parse holds gSiAribEitMut for its whole run (the work area, the counters and the section
 * buffer are shared); the audio table has its own gAudioInfoMut, taken inside gSiAribEitMut when
 * both are held. The functions may be called from any thread.
 *
 * Caller-area layouts: all multi-byte fields are in the host's byte order; characters are the
 * broadcast's 8-unit coded bytes, never converted or terminated. The storage area a caller hands
 * over holds EPG_STORAGE_SIZE bytes; an event whose items would not fit is refused.
 */
#ifndef CORV_EPG_H
#define CORV_EPG_H

#include <pthread.h>
#include <stdint.h>

#include "corv_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ the caller area */

#define EPG_STORAGE_SIZE 8192     /* bytes of every caller's storage area APP_eitStorage */
#define EPG_EVENT_HEADER_SIZE 120 /* the EpgEvent header */

/* EpgEvent header: u16 transport stream id at 0, u16 service id at 2, u32 total_size at 4, then one
 * 8-byte pair a kind: u8 data_num, 3 reserved bytes, u32 byte size. */
enum {
  EPG_HDR_TSID = 0,
  EPG_HDR_SERVICE_ID = 2,
  EPG_HDR_TOTAL_SIZE = 4,
};
/* Kinds in the order of the header and of the item block; the pair of kind k is at 8 + 8k. Kinds
 * 9 and 10 are reserved pairs without items. */
typedef enum EpgItemKind {
  EPG_KIND_EVENT_INFO = 0,
  EPG_KIND_SHORT_EVENT = 1,
  EPG_KIND_EXTENDED_EVENT = 2,
  EPG_KIND_SERIES = 3,
  EPG_KIND_EVENT_GROUP = 4,
  EPG_KIND_COMPONENT_GROUP = 5,
  EPG_KIND_CONTENT = 6,
  EPG_KIND_VIDEO_COMPONENT = 7,
  EPG_KIND_AUDIO_COMPONENT = 8,
  EPG_KIND_RESERVED_9 = 9,
  EPG_KIND_RESERVED_10 = 10,
  EPG_KIND_DATA_CONTENT = 11,
  EPG_KIND_MME_DATA_CONTENT = 12,
  EPG_KIND_PARENTAL_RATING = 13,
  EPG_KIND_COUNT = 14
} EpgItemKind;
#define EPG_HDR_PAIR_NUM(kind) (8 + 8 * (kind))  /* u8 data_num */
#define EPG_HDR_PAIR_SIZE(kind) (12 + 8 * (kind)) /* u32 byte size */

/* Item sizes by kind (0 for the reserved pairs). */
#define EPG_EVENT_INFO_SIZE 16
#define EPG_SHORT_EVENT_SIZE 292
#define EPG_EXTENDED_EVENT_SIZE 256
#define EPG_SERIES_SIZE 60
#define EPG_EVENT_GROUP_SIZE 252
#define EPG_COMPONENT_GROUP_SIZE 184
#define EPG_CONTENT_SIZE 32
#define EPG_VIDEO_COMPONENT_SIZE 20
#define EPG_AUDIO_COMPONENT_SIZE 48
#define EPG_DATA_CONTENT_SIZE 44
#define EPG_MME_DATA_CONTENT_SIZE 364
#define EPG_PARENTAL_RATING_SIZE 68
extern const uint32_t kEpgItemSize[EPG_KIND_COUNT];

/* event_info: u16 service_id, u16 event_id, 5 bytes start_time (MJD, BCD h m s), 3 bytes duration
 * (BCD), 4 reserved. */
enum { EPG_EI_SERVICE_ID = 0, EPG_EI_EVENT_ID = 2, EPG_EI_START_TIME = 4, EPG_EI_DURATION = 9 };
/* short_event: u8 name length (<= 96), 96 name bytes, u8 text length (<= 192), 192 text bytes. */
enum { EPG_SE_NAME_LEN = 0, EPG_SE_NAME = 1, EPG_SE_TEXT_LEN = 97, EPG_SE_TEXT = 98 };
/* extended_event: descriptor_number, last_descriptor_number, length_of_items, then the item loop
 * as broadcast in 253 bytes. */
enum { EPG_EE_NUMBER = 0, EPG_EE_LAST_NUMBER = 1, EPG_EE_LENGTH_OF_ITEMS = 2, EPG_EE_ITEMS = 3 };
/* series. */
enum {
  EPG_SR_SERIES_ID = 0,
  EPG_SR_EXPIRE_DATE = 2,
  EPG_SR_EPISODE = 4,
  EPG_SR_LAST_EPISODE = 6,
  EPG_SR_REPEAT_LABEL = 8,
  EPG_SR_PROGRAM_PATTERN = 9,
  EPG_SR_EXPIRE_VALID = 10,
  EPG_SR_NAME_LEN = 11,
  EPG_SR_NAME = 12
};
/* event_group: group_type, entry count, 2 reserved, 31 entries of 4 u16 (onid, tsid, sid, eid; the
 * first two 0 for the event loop's entries). */
enum { EPG_EG_TYPE = 0, EPG_EG_COUNT = 1, EPG_EG_ENTRIES = 4, EPG_EG_MAX_ENTRIES = 31 };
/* component_group: type, total_bit_rate_flag, num_of_group, reserved, 3 groups of 60 bytes: id,
 * num_of_CA_unit, total_bit_rate, text length (<= 16), 16 text bytes, 2 CA units of 20 bytes
 * (CA_unit_id, num_of_component, 15 component tags, 3 reserved). */
enum {
  EPG_CG_TYPE = 0,
  EPG_CG_RATE_FLAG = 1,
  EPG_CG_NUM_OF_GROUP = 2,
  EPG_CG_GROUPS = 4,
  EPG_CG_GROUP_SIZE = 60,
  EPG_CG_UNITS = 20, /* inside a group */
  EPG_CG_UNIT_SIZE = 20
};
/* content: u8 count, 3 reserved, 7 entries of 4 bytes (level 1, level 2, user nibble, user nibble). */
enum { EPG_CT_COUNT = 0, EPG_CT_ENTRIES = 4, EPG_CT_MAX_ENTRIES = 7 };
/* video_component: component_type, component_tag, text length (<= 16), reserved, 16 text bytes. */
enum { EPG_VC_TYPE = 0, EPG_VC_TAG = 1, EPG_VC_TEXT_LEN = 2, EPG_VC_TEXT = 4 };
/* audio_component. */
enum {
  EPG_AC_TYPE = 0,
  EPG_AC_TAG = 1,
  EPG_AC_MULTI_LINGUAL = 2,
  EPG_AC_MAIN = 3,
  EPG_AC_QUALITY = 4,
  EPG_AC_SAMPLING = 5,
  EPG_AC_LANG = 6,
  EPG_AC_LANG2 = 9,
  EPG_AC_TEXT_LEN = 12,
  EPG_AC_TEXT = 13
};
/* data_content. */
enum {
  EPG_DC_ID_FLAG = 0,
  EPG_DC_CONTENT_ID = 4,
  EPG_DC_ENTRY = 8,
  EPG_DC_NUM_LANGUAGES = 12,
  EPG_DC_LANGUAGES = 16,
  EPG_DC_TEXT_LEN = 24,
  EPG_DC_TEXT = 25
};
/* Mme_data_content. */
enum {
  EPG_MM_ENTRY = 0,
  EPG_MM_SELECTOR_LEN = 1,
  EPG_MM_SELECTOR = 2,
  EPG_MM_NUM_REF = 250,
  EPG_MM_REFS = 251,
  EPG_MM_TEXT_LEN = 283,
  EPG_MM_TEXT = 284
};
/* parental rating: u8 count (<= 16), 3 reserved, 16 entries {country_code (3), rating}. */
enum { EPG_PR_COUNT = 0, EPG_PR_ENTRIES = 4 };

/* ------------------------------------------------------------------ locks */

/* Serialises every EIT parse and guards the work area, counters and section buffers. */
extern pthread_mutex_t gSiAribEitMut;
/* Guards the audio information table; taken after gSiAribEitMut when both are held. */
extern pthread_mutex_t gAudioInfoMut;

/* ------------------------------------------------------------------ audio information */

#define EPG_AUDIO_SERVICES 250
#define EPG_AUDIO_COMPONENTS 4
typedef struct AudioInfoComponent {
  uint8_t component_type;
  uint8_t component_tag;
  uint8_t main_component_flag;
  uint8_t language_count; /* ES_multi_lingual_flag + 1 */
  uint8_t quality_indicator;
  uint8_t sampling_rate;
  uint8_t ISO_639_language_code[3];
  uint8_t ISO_639_language_code_2[3]; /* zero for one language */
} AudioInfoComponent;
typedef struct AudioInfoEntry {
  uint32_t in_use;
  uint16_t service_id;
  uint16_t component_count; /* records filled by the latest present event, 0..4 */
  AudioInfoComponent components[EPG_AUDIO_COMPONENTS];
} AudioInfoEntry; /* 56 bytes */

/* Frees every entry; run once at start-up (the base library's EPG hook), before any parse. */
void _prgArib_CurrentLanguageInfoInit(void);
/* The entry of the current service: 0 with its 56 bytes and count; 1 (count 0) when it has none or
 * a pointer is null. */
uint32_t _prgArib_GetCurrentServiceAllAudioInfo(uint8_t* entry, uint8_t* count);
/* The base library's wrapper: the count as a whole word. */
uint32_t Corv_Base_GetCurrentServiceAllAudioInfo(uint32_t* count, uint8_t* entry);

/* The EPG engine's row of the base library's hook table (only the slots this engine fills). */
void Corv_Epg_FillBaseHooks(AribEpgHooks* hooks);

/* ------------------------------------------------------------------ EIT filters and notifications */

/* Filter kinds of the selection messages 31 and 32 and of event 12. */
typedef enum EitFilterKind {
  EIT_PF_FILTER = 1,        /* 0x4E, sections 0 and 1 of the current service */
  EIT_SCH_FILTER = 2,       /* 0x50, 0x51, 0x58, 0x59 */
  EIT_PF_FILTER_OTHER = 3,  /* 0x4F */
  EIT_SCH_FILTER_OTHER = 4  /* 0x60, 0x61, 0x68, 0x69 */
} EitFilterKind;

/* Event 12: the outcome of a start request. */
typedef struct EitFilterResult {
  uint32_t kind;
  uint8_t result; /* 0 every filter started, 1 a start failed */
} EitFilterResult;

/* Events 13 and 14. Codes: 1 the current terrestrial service's schedule is complete, 3 the
 * all-service collection has finished, 4-7 a section of 0x50/0x51/0x58/0x59 arrived, 8-11 one of
 * 0x60/0x61/0x68/0x69 (BS/CS), 13 a BS/CS table of a service is complete outside a collection. */
typedef struct EitNotifyRecord {
  uint16_t service_id;
  uint8_t table_id;
  uint8_t section_number;
  uint32_t code;
} EitNotifyRecord;

/* Completion flags of one service in a collection. */
typedef struct EpgServiceFlags {
  uint16_t service_id; /* 0: unused entry */
  uint8_t AllEitSchBas50_flg;
  uint8_t AllEitSchBas51_flg;
  uint8_t AllEitSchExt58_flg;
  uint8_t AllEitSchExt59_flg;
  uint8_t AllEitSch60_flg;
  uint8_t AllEitSch61_flg;
  uint8_t AllEitSch68_flg;
  uint8_t AllEitSch69_flg;
} EpgServiceFlags;

/* One satellite service of a collection list (20 bytes). */
typedef struct AribSatServiceEntry {
  uint16_t network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint8_t physical_channel;
  uint8_t reserved7;
  uint8_t service_type;
  uint8_t cs_path;
  uint8_t reserved10[2];
  uint32_t word12;
  uint32_t word16;
} AribSatServiceEntry;

#define EPG_COLLECT_SERVICES 200

/* The collection tables. The selection manager's visit steps read the lists and the network
 * tables and advance the counts; every access takes gEpgCollectMut, which the notification
 * callbacks, the visit timer and the selection task share. */
extern pthread_mutex_t gEpgCollectMut;
extern EpgServiceFlags sch_service_flg[EPG_COLLECT_SERVICES];
extern EpgServiceFlags bs_sch_service_flg[EPG_COLLECT_SERVICES];
extern EpgServiceFlags cs_sch_service_flg[EPG_COLLECT_SERVICES];
extern AribSatServiceEntry Epg_BSservice[EPG_COLLECT_SERVICES];
extern AribSatServiceEntry Epg_CSservice[EPG_COLLECT_SERVICES];
extern uint32_t epg_bs_num, epg_cs_num, epg_bs_count, epg_cs_count;

/* Starters (selection task): the outcome is event 12. */
void _prgArib_EitpfFiltering(void);
void _prgArib_EitSchFiltering(void);
void _prgArib_EitOtherpfFiltering(void);
void _prgArib_EitOtherSchFiltering(void);
/* 0 stopped (or an unknown kind), 1 a stop was refused. */
uint32_t _prgArib_StopEitFilter(uint32_t kind);
/* Every kind: 1 when all stops succeeded, else 0 (the flags stay). */
int _si_Arib_EitStop(void);
void _prgArib_StopAllEitCollect(void);

/* The SI library's callbacks (its callback thread). */
int Si_Arib_NotifyEitUpdate(int section_number, int service_id, int table_id);
int Si_Arib_NotifyBSCSEitUpdate(int transport_stream_id, int section_number, int service_id, int table_id);
int Si_Arib_NotifyEitComplete(int service_id, int table_id);
int Si_Arib_NotifyBSCSEitComplete(int transport_stream_id, int service_id, int table_id);

/* The base library's cyclic thread, every pass: the visit timer and the SI clock watchdog. */
void _prgArib_EitFilterTimer(void);
void _prgArib_EitCycle(void);

/* ------------------------------------------------------------------ all-service collection */

void _prgArib_InitEitStatus(void);
void _prgArib_BSClearEpgTuneStatus(void);
void _prgArib_CSClearEpgTuneStatus(void);
/* The next visit: 0 when its tune was requested, 1 when not. */
uint32_t _prgArib_AllEpgTune(void);
uint32_t _prgArib_BSAllEpgTune(void);
uint32_t _prgArib_CSAllEpgTune(void);
/* One visited transport stream: which services to collect, and their schedule filters. 0. */
int _prgArib_EpgDataFiltering(uint8_t PhyChanNo);
/* The end of a visit (0x50): 0; 1 for another table id. */
uint32_t _prgArib_EpgCollectJudge(uint16_t table_id);
int _prgArib_BSCommpareTsid(const void* a, const void* b);
int _prgArib_CSCommpareTsid(const void* a, const void* b);

/* ------------------------------------------------------------------ present/following */

/* The update after a present/following section was announced (selection task; network 0
 * terrestrial, 1 BS, 2 CS): the sections are parsed into a scratch area and replace the service's
 * slot only when every one parsed. 0 updated, or refused as pointless (empty section, unknown
 * network, section not stored); 1 failed (no physical channel, store full, a parse failure), the
 * stored events kept. Raises events 11, 64, 79 and 80 and posts messages 43 and 45. */
uint32_t _prgArib_EitpfafterParse(uint16_t transport_stream_id, uint16_t service_id, uint8_t table_id,
                                  uint32_t network);
/* 0 when the service's present event belongs to a common-event group (event 80 raised for each
 * other service), 1 otherwise. Network 1 BS, 2 CS, 3 terrestrial. */
uint32_t _prgArib_CheckEventGroup(uint16_t service_id, uint32_t network);

/* Size query: the service's two EpgEvent headers (present, following; 240 bytes). Terrestrial
 * matches the service id alone, BS and CS the TS id too; any network but 0 and 1 is CS. 0, or 1
 * with the record untouched. */
uint32_t _prgArib_EitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info, uint32_t network);
/* Copy: the present and/or following event's flat items (a flag takes effect when it is 1),
 * following behind present. *size holds the storage's capacity on entry and the bytes written on
 * return; an area too small for the requested items gets nothing (1, *size 0). Network 0, 1, or
 * 2/4/8 for CS. 0, or 1. */
uint32_t _prgArib_EitpfDatacopy(uint8_t* APP_eitStorage, uint32_t* size, uint16_t service_id, uint8_t present,
                                uint8_t following, uint32_t network);

uint32_t Corv_Base_EitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info);
uint32_t Corv_Base_BSEitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info);
uint32_t Corv_Base_CSEitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info);
uint32_t Corv_Base_EitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present,
                                 uint8_t following);
/* The satellite forms find the service by its id; the TS id is not used. */
uint32_t Corv_Base_BSEitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t ts_id, uint16_t service_id,
                                   uint8_t present, uint8_t following);
uint32_t Corv_Base_CSEitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t ts_id, uint16_t service_id,
                                   uint8_t present, uint8_t following);
uint32_t Corv_Base_CheckEventGroup(uint16_t service_id, uint32_t network);

/* ------------------------------------------------------------------ relay and parental rating */

#define EPG_RELI_MNG_SIZE 328
/* The relay of the current service's present event: byte 0 1 while message 45 is posted and not
 * yet handled; from byte 4 the group {group_type, event count, other-network count, reserved, 16
 * event slots {u16 service_id, u16 event_id, 4 reserved}, 16 other-network slots {u16 onid, u16
 * tsid, u16 service_id, u16 event_id, 4 reserved}}, host order. */
extern uint8_t g_CurrentReliMng[EPG_RELI_MNG_SIZE];
enum { EPG_RELI_GROUP = 4, EPG_RELI_EVENTS = 8, EPG_RELI_OTHERS = 8 + 16 * 8 };

/* 0 when the current service's present event is stored (message 45 posted when it carries a relay
 * group and is on air now), 1 when it is not. */
uint32_t _prgArib_CheckCurrentEventRelay(void);
uint32_t Corv_Base_EitCheckCurEventRelay(void);
/* The present event's first parental rating as {u32 source 1, u32 service_id << 16 | event_id, u8
 * count, count x {country_code[3], rating}}, unaligned, 9 + 4 count bytes. *size holds the
 * capacity on entry and the length on return. 0; 1 no rating, or a record longer than the capacity
 * (nothing written, *size 0); 1501 a null argument. */
uint32_t _prgArib_GetCurParentalControl(uint8_t* record, uint32_t* size);
uint32_t Corv_Base_Arib_CheckCurParentalControl(uint8_t* record, uint32_t* size);
/* At the start of every tuning: the multi-view data and the relay record cleared. */
void _prgAirb_EitTuneInitData(void);

/* ------------------------------------------------------------------ multi-view */

#define EPG_MV_GROUP_RECORD_SIZE 708 /* u8 component count, 3 reserved, 32 PMT component records */
#define EPG_MV_PMT_RECORD_SIZE 22
extern uint8_t g_Current_isMVEvent;
/* Builds the group table from the current service's present event and the current PMT: 0, or 1
 * when there is no component group (g_Current_isMVEvent 0). */
int32_t _prgArib_EitMV_GetMVGroupContent(void);
/* The present event's component group as the 184-byte flat item; *size the bytes written. */
uint32_t _prgArib_EitMV_EitpfMVDatacopy(uint8_t* record, uint32_t* size, uint16_t service_id, uint32_t network);
/* The next group (index + 1 modulo the count) and a group by index, into a 708-byte record; the
 * record is untouched when the table is not the current service's or the index is too big. */
void _prgArib_EitMV_GetNextMVComponetContent(uint8_t* record);
void _prgArib_EitMV_GetMVComponetContentByIndex(uint8_t* record, uint8_t index);
void _prgArib_EitMV_ResetMVData(void);
/* 1 when the table was built. */
uint32_t Corv_Base_Check_ISMV_ThenCopyData(void);
/* The next group while the present event is a multi-view one: 0, 1 a null record. */
uint32_t Corv_Base_SELGetNextContents(uint8_t* record);

/* ------------------------------------------------------------------ single event */

/* The key of one event; bytes after the four ids belong to the toolkit's record and are not read. */
typedef struct EitEventKey {
  uint16_t orignetwork_id;
  uint16_t ts_id;
  uint16_t service_id;
  uint16_t event_id;
  uint8_t rest[8];
} EitEventKey;

/* One event of the stored schedule (type 1 basic, 2 extended) into a zeroed storage area of
 * EPG_STORAGE_SIZE bytes and the zeroed 120-byte header. 0 (also when the section found does not
 * hold the event: every count 0); 1 on any failure. */
int _prgArib_EitEventParse(EitEventKey key, uint8_t* APP_eitStorage, uint8_t* header, int8_t type);
int Corv_Base_EitEventParse(EitEventKey key, uint8_t* APP_eitStorage, uint8_t* header, int8_t type);

/* ------------------------------------------------------------------ schedule walks */

/* Results of the walks besides 0 and 1. */
#define EPG_SCH_BAD_ARGUMENT 234
#define EPG_SCH_NOT_OF_KIND 235
#define EPG_SCH_NO_EVENT 236

/* One event of a service's 3-hour segment per call. PhyChanNo: terrestrial physical channel or the
 * BS/CS transport stream id; day 1 (today) to 8; g_time the hour 0..23; type 1 basic, 2 extended;
 * *continue_flag 0 starts, 1 continues (1 on return while events remain); SchEventInfo the
 * 120-byte header; network 0 terrestrial, 1 BS, 2 CS. 0 one event; 1 failure; 234 a bad argument
 * or a continuation that differs; 235 the service is not of the walk's kind; 236 no (further)
 * event in the segment. */
int _prgArib_EitTVServiceParse(uint8_t* APP_eitStorage, uint16_t PhyChanNo, uint16_t service_id, int16_t day,
                               int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* SchEventInfo,
                               uint32_t network);
int _prgArib_EitDataServiceParse(uint8_t* APP_eitStorage, uint16_t PhyChanNo, uint16_t service_id, int16_t day,
                                 int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* SchEventInfo,
                                 uint32_t network);

/* The base library's wrappers: terrestrial takes the physical channel's low 8 bits, BS and CS the
 * transport stream id. */
int Corv_Base_EitTVServiceParse(uint8_t* storage, uint32_t PhyChanNo, uint16_t service_id, int16_t day,
                                int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
int Corv_Base_BSEitTVServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
int Corv_Base_CSEitTVServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
int Corv_Base_EitDataServiceParse(uint8_t* storage, uint32_t PhyChanNo, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
int Corv_Base_BSEitDataServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                    int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);
int Corv_Base_CSEitDataServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                    int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <atomic>
/* Filter and collection state shared by the selection task, the SI callback thread and the cyclic
 * thread. */
extern std::atomic<uint8_t> Epgpffilter_flag, Epgschfilter_flag, EpgOtherpffilter_flag, EpgOtherschfilter_flag;
extern std::atomic<uint8_t> EpgAllCollectstatus_flag, pContinue_tune, firstfilterflag;
extern std::atomic<int32_t> EITALLFILTER_TIMER; /* -1 no visit timed, else passes since it began */
#endif

#endif /* CORV_EPG_H */
