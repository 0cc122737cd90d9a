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

#endif /* CORV_EPG_H */
