/*
 * The programme guide's page: its time base (unimin), the page store pageEPG with the network's
 * service list and up to 6 rows of up to 128 events, the records the guide hands to the UI
 * (EPG_EventBInfo, EPG_EventExtendInfo, EPG_ServiceDetail) and the booking record with its codec.
 *
 * unimin: minutes since 2000-01-01 00:00 local broadcast time (Japan time), signed 32-bit; -1 is
 * "invalid" everywhere (a date before 2000 has none).
 *
 * The page store belongs to the main thread: every entry point that reads or changes pageEPG checks
 * the calling thread in the check build (the application's assertion line, then its error value).
 * The present/following refresh of the toolkit's callback thread hands its work to the main thread.
 *
 * Events come from the toolkit's schedule and present/following getters as an EpgEvent header and
 * the items of one event in a storage area (corv_epg.h); the items are read at their offsets with
 * bounds, never by casting the storage.
 */
#ifndef TVSHELL_APP_EPG_H
#define TVSHELL_APP_EPG_H

#include <stdint.h>

#include "APP_epg_pf.h" /* EpgEvent, the present/following headers */
#include "corv_aribsat.h" /* AribSatService */
#include "corv_base.h"    /* AribDateTime, ServiceListInfo */
#include "corv_si.h"      /* SiSEvent, the genre search's hit */
#include "corv_ttk.h"     /* TTK_ChanStruct, TTK_BookRecord */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ sizes and marks */

#define EPG_PAGE_ROWS 6          /* service rows of the page store */
#define EPG_ROW_EVENTS 128       /* events of one row */
#define EPG_LIST_SERVICES 100    /* services of a list (a count of 100 or more is refused) */
#define EPG_NAME_SIZE 96         /* event name bytes */
#define EPG_TEXT_SIZE 192        /* short event text bytes */
#define EPG_GROUP_EVENTS 31      /* entries of an event group */
#define EPG_AUDIO_KEPT 2         /* audio components kept of an event */
#define EPG_EXTEND_ITEMS 20      /* items of an extended record (item 0 the short text) */
#define EPG_ITEM_NAME_SIZE 96    /* item description bytes used (of 97) */
#define EPG_ITEM_CONTENT_SIZE 512 /* item text bytes */
#define EPG_EVENT_STORAGE 8200u  /* bytes of the storage area one fetched event is read into */
#define EPG_GENRE_UNDEFINED 0x0F /* genre bytes of an event without content descriptor */
#define EPG_UNIMIN_INVALID (-1)
#define EPG_UNDEFINED_START 20157105 /* unimin of an undefined EIT start (MJD 0xFFFF, FF:FF) */
#define EPG_UNDEFINED_DURATION 10065 /* minutes of an undefined EIT duration (165 h 165 min) */

/* ------------------------------------------------------------------ records */

/* The time of a guide event: the date-time fields, then the same instant in unimin. `week` is
 * 1 .. 7; `second` is carried, never set by the guide. */
typedef struct APTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t week;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  int32_t uniMin;
} APTime;

/* One audio component of an event (the leading 12 bytes of the engine's item). */
typedef struct EPG_AudioComponent {
  uint8_t component_type;
  uint8_t component_tag;
  uint8_t ES_multi_lingual_flag;
  uint8_t main_component_flag;
  uint8_t quality_indicator;
  uint8_t sampling_rate;
  uint8_t ISO_639_language_code[3];
  uint8_t ISO_639_language_code_2[3];
} EPG_AudioComponent;

/* One entry of an event group: the events a common event is shared with. */
typedef struct EPG_GroupEvent {
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
  uint16_t event_id;
} EPG_GroupEvent;

/* One event of a page row. An empty (gap) event is all zero but its times and duration. */
typedef struct APEvt {
  uint16_t service_id;
  uint16_t event_id;         /* 0 in an empty event */
  uint8_t genre[4];          /* content level 1, level 2, user, user; 0x0F each without content */
  APTime start_time;
  uint8_t duration_hour;
  uint8_t duration_minute;
  APTime end_time;
  uint8_t event_name_length; /* at most 96 */
  uint8_t event_name[EPG_NAME_SIZE]; /* ARIB 8-unit text */
  uint8_t text_length;       /* at most 192 */
  uint8_t text[EPG_TEXT_SIZE];
  uint8_t group_type;        /* 1 common event; 2 and up relay and move groups */
  uint8_t group_event_num;   /* at most 31 */
  EPG_GroupEvent group_events[EPG_GROUP_EVENTS];
  uint8_t refer_prev[2];     /* 1 when the row 1 / 2 above shares this event */
  uint8_t refer_next[2];     /* the same for the rows below */
  uint8_t video_component;
  int32_t audio_component_num; /* 0..2 */
  EPG_AudioComponent audio_components[EPG_AUDIO_KEPT];
} APEvt;

/* One event as the grid and the detail screens see it. */
typedef struct EPG_EventBInfo {
  APTime start_time;
  APTime end_time;
  uint8_t event_name_length; /* at most 96 */
  uint8_t event_name[EPG_NAME_SIZE];
  uint8_t genre[4];
  uint8_t refer_prev[2];
  uint8_t refer_next[2];
  uint8_t is_empty;  /* a gap without programme information */
  uint8_t is_booked; /* a booking covers the event */
  uint8_t video_component; /* 0xFF for an empty event */
  int32_t audio_component_num;
  EPG_AudioComponent audio_components[EPG_AUDIO_KEPT];
} EPG_EventBInfo;

/* One item of an event's description: a heading and a text, ARIB 8-unit (612 bytes). */
typedef struct EPG_ExtendItem {
  uint8_t name_len; /* at most 96 */
  uint8_t name[97];
  uint16_t content_len; /* at most 512 */
  uint8_t content[EPG_ITEM_CONTENT_SIZE];
} EPG_ExtendItem;

/* An event with its description: item 0 the short text, the extended items from index 1. */
typedef struct EPG_EventExtendInfo {
  EPG_EventBInfo basic;
  uint8_t item_num; /* 0..20 */
  EPG_ExtendItem item[EPG_EXTEND_ITEMS];
} EPG_EventExtendInfo;

/* A service as the detail screens and a booking carry it (54 bytes). */
typedef struct EPG_ServiceDetail {
  uint16_t three_digit_num; /* the service id on BS and CS */
  uint8_t network_type;     /* the page's network type */
  uint8_t service_type;
  uint8_t provider_length;  /* 0..24 */
  uint8_t provider[24];
  uint8_t name_length;      /* 0..24 */
  uint8_t name[24];
} EPG_ServiceDetail;

/* A booking as the guide builds it (12,436 bytes). The toolkit keeps it as a TTK_BookRecord: the
 * start and the channel record are its own fields, the rest (offsets 32 on) its 12,404 programme
 * bytes, which ap_epg_book_encode / ap_epg_book_decode write and read field by field, multi-byte
 * fields big-endian, unnamed bytes 0. */
typedef struct BookProgramEntry {
  AribDateTime start;        /* 0; second 0 */
  TTK_ChanStruct chan;       /* 8 */
  uint8_t network_type;      /* 32: the page's network type 0, 1, 4 or 8 */
  uint8_t service_type;      /* 33 */
  uint8_t provider_length;   /* 34 */
  uint8_t provider[24];      /* 35 */
  uint8_t name_length;       /* 59 */
  uint8_t name[24];          /* 60 */
  AribDateTime end;          /* 84; second 0 */
  uint8_t event_name_length; /* 92 */
  uint8_t event_name[EPG_NAME_SIZE]; /* 93 */
  uint8_t major_genre;       /* 189 */
  uint8_t minor_genre;       /* 190 */
  uint8_t reserved191;
  uint8_t item_num;          /* 192 */
  uint8_t reserved193;
  EPG_ExtendItem item[EPG_EXTEND_ITEMS]; /* 194 */
  uint8_t reserved12434[2];
} BookProgramEntry;

#define EPG_BOOK_ENTRY_SIZE 12436u
#define EPG_BOOK_PROGRAMME_SIZE 12404u /* the entry from offset 32 on */

/* ------------------------------------------------------------------ the page store */

typedef void (*EPG_EventUpdateCallback)(int service_id, int hour);
typedef void (*EPG_DayChangeCallback)(int day, int zero);

typedef struct EPG_PageStore {
  int32_t network_type;     /* 0 terrestrial, 1 BS, 4 CS path 0, 8 CS path 1 */
  int32_t is_ready;
  int32_t day_idx;          /* 0 today, n today + n days */
  int32_t start_hour;       /* 0..23 */
  int32_t hour_num;
  int32_t start_time;       /* unimin of start_hour:00 of the page day */
  int32_t end_time;         /* start_time + 60 * hour_num */
  int32_t align_start_hour; /* (start_hour / 3) * 3 */
  int32_t align_hour_num;   /* up to the page's end rounded up to 3 hours */
  EPG_DayChangeCallback day_change_callback;
  EPG_EventUpdateCallback event_update_callback;
  int32_t start_servcie;    /* service id of row 0; -1 until set */
  int32_t start_serviceIdx; /* its list index; -1 until set or when not in the list */
  int32_t service_num;      /* rows of the page, at most 6 */
  int32_t total_air_service_num;
  ServiceListInfo air_service_list[EPG_LIST_SERVICES];
  int32_t total_bscs_service_num;
  AribSatService bscs_service_list[EPG_LIST_SERVICES];
  APEvt events[EPG_PAGE_ROWS][EPG_ROW_EVENTS];
  int32_t event_num[EPG_PAGE_ROWS];       /* 0..128 */
  int32_t shown_event_num[EPG_PAGE_ROWS];
  int32_t shown_start_idx[EPG_PAGE_ROWS]; /* -1 when none */
} EPG_PageStore;

/* The page store (main thread only). */
extern EPG_PageStore pageEPG;

/* Clears the whole store: not ready, no services, no events, start service and index -1, no
 * callbacks. */
void ap_epg_clear_page(void);
/* Sets the page window: day, start hour, hours, start_time and end_time from the page day, and
 * the aligned hours. 0; -1 for a start hour outside 0..23, hours below 1 or a failed date. */
int ap_epg_set_page_window(int day_idx, int start_hour, int hour_num);
/* The loading window [*ws, *we]: the page's start_time (plus the current minute on today's page
 * when the current hour is at or after start_hour) and end_time. */
void ap_epg_get_page_window(int32_t* ws, int32_t* we);

/* The page store's owner thread. The start-up binds the thread that opens the guide; until then the
 * first caller owns it. ap_epg_check_thread(routine): 1 on the owner thread; otherwise (check
 * build) prints the assertion line naming the routine and gives 0. */
void ap_epg_bind_thread(void);
int ap_epg_check_thread(const char* routine);

/* ------------------------------------------------------------------ time base */

int ap_epg_get_monthdays(int year, int month);
int32_t ap_epg_datetime_to_unimin(int year, int month, int day, int hour, int minute);
/* The day of month `days` after the date (one wrap at the month's end); the record is not changed. */
int ap_epg_getMonthDay(AribDateTime* date, int days);
/* Moves the date on by `days` in place (one month boundary). 0; -1 for null or month 0. */
int ap_epg_getYearMonthDay(AribDateTime* date, int days);
/* dst = src + days, hours, minutes (one month boundary crossed at most). 0; -1 null or bad month. */
int ap_epg_systime_add(const AribDateTime* src, int days, int hours, int minutes, AribDateTime* dst);
/* The same for an APTime; dst->uniMin = src->uniMin + minutes + (days * 24 + hours) * 60. */
int ap_epg_eventtime_add(const APTime* src, int days, int hours, int minutes, APTime* dst);
/* The date-time fields of an APTime from a record (its second kept) and its uniMin from them. */
void ap_epg_set_aptime(APTime* t, const AribDateTime* d);
/* unimin of now; the current date-time into *now when given. */
int EPG_GetCurTimeAndUnimin(AribDateTime* now);
int ap_epg_get_curunimin(void);
/* unimin of today 00:00; today's date (hour, minute, second 0) into *today when given. */
int ap_epg_get_todayunimin(AribDateTime* today);
/* Fills year..minute and uniMin from now; the unimin, or -1 for null. */
int ap_epg_get_cursys_datetime(APTime* t);
int APP_EPG_GetCurSysDateTime(APTime* t);
/* The start of the page: today + day_idx days at start_hour:00. 0, or -1. */
int APP_EPG_GetCurPageDateTime(APTime* t);
/* Day of month and day of week of today + offset days; the day (-1 for a null pointer). */
int APP_EPG_GetDate(int offset, uint8_t* day, uint8_t* week);
int ap_epg_get_hour_of_unimin(int unimin);
/* unimin of the page day at hour:minute. */
int APP_EPG_ConvertTimeToUniMin(int hour, int minute);
int APP_EPG_GetCurSysHour(void);

/* ------------------------------------------------------------------ service list and accessors */

int ap_epg_get_idxoflist_by_serviceid(int service_id);
int APP_EPG_GetServiceIdx(int service_id);
int ap_epg_get_idxofpage_by_idxofList(int list_idx);
int ap_epg_get_idxofpage_by_serviceid(int service_id);
int ap_epg_serviceid_rightshift(int service_id, int n);
int ap_epg_serviceid_leftshift(int service_id, int n);
int APP_EPG_GetNextServiceID(int service_id);
int APP_EPG_GetPrevServiceID(int service_id);
int ap_epg_get_servicecount(void);
int ap_epg_is_pagedata_ready(void);
int APP_EPG_Init_Right(void);
void APP_EPG_DeInit(void);
int APP_EPG_GetCurServiceID(void);
/* start_hour, start_time, start_serviceIdx, day_idx. 0, or -1 when not ready. */
int EPG_GetInfoFrompageEPG(int* startHour, int* startUnimin, int* firstService, int* dayIdx);
int EPG_GetChannelCount(void);
/* Service id of a list index (`which` is not used). */
int EPG_GetServiceID(int serviceIdx, int which);
int EPG_GetEvtCntInRange(int serviceIdx);
int EPG_GetEventGenre(int serviceIdx, int shownIdx, uint8_t* major, uint8_t* minor);
int EPG_GetEventRefer(int serviceIdx, int shownIdx, int* prev, int* next);
int EPG_GetCurSource(void);
int APP_EPG_GetServiceInfo(int serviceId, EPG_ServiceDetail* service);
int ap_epg_get_starthour(void);
void ap_epg_set_eventupdate_callback(EPG_EventUpdateCallback callback);
void ap_epg_set_daychange_callback(EPG_DayChangeCallback callback);
int ap_epg_notify_pageupdate(int service_id, int hour);

/* ------------------------------------------------------------------ event records and items */

/* Fills the record from a fetched event: `storage` holds `storage_size` bytes of items in the
 * header's order. Items lying past the storage are not read. */
void ap_epg_store_event(const uint8_t* storage, uint32_t storage_size, const EpgEvent* header, APEvt* event);
/* From an event-information item (16 bytes). 0, or -1 for null. */
int ap_epg_store_eventinfo(const uint8_t* info, APEvt* event);
/* Appends the items of one extended descriptor's item loop. 0, or -1 for null. */
int ap_epg_parse_itemofextend(const uint8_t* items, uint8_t length, EPG_EventExtendInfo* extend);
/* Appends the extended items of the service's present event. 0, the getter's error, or -1. */
int ap_epg_get_eventextend_byid_formPF(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id,
                                       uint16_t event_id, EPG_EventExtendInfo* extend);
void epg_print_sizeinfo(const EpgEvent* header);
void epg_print_eventbinfo(const EPG_EventBInfo* info);

/* The booking codec: the 12,404 programme bytes of a booking (big-endian, unnamed bytes 0). */
void ap_epg_book_encode(const BookProgramEntry* entry, uint8_t programme[EPG_BOOK_PROGRAMME_SIZE]);
/* 0; -1 for null or when a stored length lay beyond its field (cut to the field). */
int ap_epg_book_decode(const uint8_t programme[EPG_BOOK_PROGRAMME_SIZE], BookProgramEntry* entry);
/* Whole records: start and channel as the toolkit's fields, the rest through the codec. 0, or -1. */
int ap_epg_book_to_record(const BookProgramEntry* entry, TTK_BookRecord* record);
int ap_epg_book_from_record(const TTK_BookRecord* record, BookProgramEntry* entry);

/* ------------------------------------------------------------------ row loading, gaps, window */

/* 1 when the event [s, e] is in the window [ws, we]: it ends inside, starts inside or covers it. */
int ap_epg_is_event_in_window(int32_t s, int32_t e, int32_t ws, int32_t we);
/* One schedule event of a service into storage/header (cleared by the caller). The getter's result;
 * -1 for null; 0 for an unsupported service type. */
int ap_epg_get_eitdata(uint32_t service_type, int network_type, uint8_t* storage, uint8_t phy_chan, uint16_t ts_id,
                       uint16_t service_id, int16_t* day, int16_t* hour, uint8_t* continue_flag, EpgEvent* header);
/* Appends one 3-hour section of a service to its row. 0; -1 on an error or a section met twice. */
int ap_epg_load_align3hours_events(int service_id, int start_hour, int32_t ws, int32_t we, uint32_t* last_hour);
void ap_epg_parse_one_event(int service_id, const uint8_t* storage, uint32_t storage_size, const EpgEvent* header,
                            APEvt* event);
void ap_epg_construct_one_emptyevent(const APTime* start, const APTime* end, APEvt* event);
void ap_epg_insert_one_emptyevent(int row, int pos, const APEvt* event, int32_t ws, int32_t we);
void ap_epg_checkevent_for_service(int service_id, int32_t ws, int32_t we);
void ap_epg_update_shownevents(int row);
int APP_EPG_DeletePassedEventsEachMin(void);
/* The index of the row's stored event with the event id of `event`, or -1 (also for a bad row or
 * null). */
int ap_epg_is_event_exist(int row, const APEvt* event);
/* Recounts the row's shown window (shown_start_idx, shown_event_num) against [ws, we]. */
void ap_epg_recount_shown(int row, int32_t ws, int32_t we);

/* ------------------------------------------------------------------ present/following, by id */

/* The key of a by-id read (the two words after it are handed to the toolkit as 0). */
typedef struct EPG_EventKey {
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
  uint16_t event_id;
  uint32_t word;
  uint16_t half;
} EPG_EventKey;

int ap_epg_get_pfevent(int network_type, uint16_t ts_id, uint16_t service_id, APEvt* event, int following);
int ap_epg_get_pageevent_byid(int service_id, int event_id, APEvt* event);
int ap_epg_get_event_byid(const EPG_EventKey* key, APEvt* event);
int ap_epg_get_referfrom_event(const APEvt* refer, APEvt* event);

/* ------------------------------------------------------------------ insertion, common events */

int ap_epg_add_event(int row, int service_id, const APEvt* event, int mode);
int ap_epg_insert_event_tohead(int row, const APEvt* event, int32_t ws, int32_t we, int mode);
void ap_epg_construct_referece_value(APEvt* event);
int ap_epg_construct_empty_refevent(int service_id, int direction, const APEvt* given, APEvt* out, int mode);
void ap_epg_recheckevents_for_services(void);

/* ------------------------------------------------------------------ page loading, scrolling */

void ap_epg_get_events_byhourandservice(int service_id, int32_t ws, int32_t we);
void ap_epg_load_events_forpage(void);
int EPG_Update_Events_forpage(int dayIdx, int startHour, int startUnimin, int hourNum, int firstService, int serviceNum);
void ap_epg_update_events_forpage(int start_hour, int hour_num, int service_id, int service_num);
int ap_epg_pagedata_leftshift(int n);
int ap_epg_pagedata_rightshift(int n);
int APP_EPG_Leftshift_Services_Forpage(int n);
int APP_EPG_Rightshift_Services_Forpage(int n);
int ap_epg_change_pageday(int day_idx, int start_hour);
int APP_EPG_SearchEventBInfo(int service_id, int unimin, int start_hour, int hour_num, int min_length,
                             EPG_EventBInfo* info);

/* ------------------------------------------------------------------ basic information */

void ap_epg_get_eventbinfo_fromevent(const APEvt* event, EPG_EventBInfo* out, const APEvt* owner);
void ap_epg_get_eventinfo_byidx(int row, int index, EPG_EventBInfo* out);
int APP_EPG_GetEventBInfoByUniMin(int serviceId, int unimin, EPG_EventBInfo* info);
int APP_EPG_GetCurEventBInfo(EPG_EventBInfo* info);

/* ------------------------------------------------------------------ start-up */

int APP_EPG_Init(int unused, int service_num, int hour_num);
int EPG_InitpageEPG(int mode, int services, int hours);
int ap_epg_load_airservicelist(const TTK_ChanStruct* chan);
int ap_epg_load_bsservicelist(const TTK_ChanStruct* chan);
int ap_epg_load_csservicelist(void);
int ap_epg_get_serviceid_by_3digitalnum(int number);
int APP_GetServiceID_by_3digitalnum(int number);

/* ------------------------------------------------------------------ common-event tests */

/* 1 when the event refers to another service's event for its information (group type 1, one
 * entry, naming another service); else 0 (also for null). */
int ap_epg_is_referto_event(const APEvt* event);

/* ------------------------------------------------------------------ event details, search store, programme search */

/* The search store: the genre search's raw hits (the toolkit's SiSEvent, host order) and the result
 * records built from them, result i belonging to hit i. Main thread only; a search clears it. */
#define EPG_SEARCH_CAPACITY 512
#define EPG_SEARCH_DAYS 8

/* One programme-search result (552 bytes). */
typedef struct EPG_SearchResult {
  APTime start_time;
  APTime end_time;
  uint32_t network_type;    /* 0 terrestrial, 1 BS, 2 CS */
  uint32_t three_digit_num; /* the service id on BS and CS; 0 for a terrestrial service without channel */
  uint32_t name_len;        /* at most 96 */
  uint8_t name[EPG_NAME_SIZE]; /* ARIB 8-unit text */
  uint8_t reserved[416];
  uint16_t service_id;
  uint8_t is_booked; /* written by the result screen */
  uint8_t reserved2;
} EPG_SearchResult;

typedef struct EPG_SearchStore {
  uint32_t major_genre;
  uint32_t minor_genre;
  uint32_t network_code; /* 5 all networks, 0 terrestrial, 1 BS, 2 CS, 9 an invalid request */
  uint32_t reserved[3];
  EPG_SearchResult results[EPG_SEARCH_CAPACITY];
  int32_t total_sevent_num; /* 0..512 */
  SiSEvent hits[EPG_SEARCH_CAPACITY];
} EPG_SearchStore;

extern EPG_SearchStore gSEventData;

EPG_SearchStore* APP_Epg_GetSearchResult(void);
/* Drops the hits of other networks than the stored code (5 keeps all) and orders the rest by start
 * (equal starts keep their order); the built results move with their hits. */
void ap_epg_sortandfilter_searchedevent(void);
/* Keeps the results inside one of the days (each the start of a day's 24-hour window, raised to now;
 * a day whose date does not convert has no window), or with no day those not yet ended. 0; -1 for
 * null days or a count outside 0..8 (nothing changed). */
int ap_epg_select_inTimeSpan(const AribDateTime* days, int count);
/* Copies result `index`. 0; -1 for null or an index outside the results. */
int APP_EPG_GetSearchEvent_byIdx(int index, EPG_SearchResult* out);
void ap_epg_print_search_eventinfo(const EPG_SearchResult* result);
/* 1 when the result starts on the day of month of today + i for a bit i (0..7) set in the mask. */
int ap_epg_is_event_in_daymask(const EPG_SearchResult* result, uint8_t mask);
/* Builds the result of every hit not built yet (one EIT look-up each). 0; -1 without hits. */
int ap_epg_parse_searchedevent(void);
/* A search: network 0 all, 1 BS, 2 CS, 3 terrestrial; a major genre of 12 or more searches genre
 * 0x0F (every minor) on one network; `days` (0..8 of them) as the day filter takes them. 0 (also
 * without hits); -1 when hits were found but none is left. */
int APP_Epg_GetEventByGenre_Date(int network, int major, int minor, AribDateTime* days, int day_count);
/* Result `index`'s event as the grid's record; its full record (mode 1) or extended items only. */
int APP_EPG_GetEventBasicInfoByPSResultIdx(int index, EPG_EventBInfo* out);
int APP_EPG_GetEventFullInfoByPSResultIdx(int index, int mode, EPG_EventExtendInfo* out);

/* Appends the extended items of a fetched event (header and storage as the toolkit copies them). */
void ap_epg_append_extended_items(const uint8_t* storage, uint32_t storage_size, const EpgEvent* header,
                                  EPG_EventExtendInfo* extend);
/* Item 0 as the short text (heading FF FF FF FF; at most 192 bytes); item_num at least 1. */
void ap_epg_set_shorttext_item(const uint8_t* text, unsigned length, EPG_EventExtendInfo* extend);
/* Extended items of an event by its ids (look-up mode 2). 0; -1 for null or a failed look-up. */
int ap_epg_get_eventextend_byid(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id, uint16_t event_id,
                                EPG_EventExtendInfo* out);
/* The whole record of an event by its ids (look-up mode 1). 0; -1 for null or a failed look-up. */
int ap_epg_get_event_fullinfo_byeventID(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id,
                                        uint16_t event_id, EPG_EventExtendInfo* out);
/* The page event of the service starting at `unimin`: 0 or 1 (see the detail screen), -1. */
int ap_epg_get_focuseventdetailinfo_forepg(int service_id, int unimin, EPG_EventExtendInfo* out);
/* The detail screen: mode 1 the current channel's present event, 3 search result `unimin`, any
 * other the page event of `service_id` starting at `unimin`. */
int APP_EPG_GetEventExtendInfoByUniMin(int service_id, int unimin, int mode, EPG_EventExtendInfo* out);

/* ------------------------------------------------------------------ bookings, event stepping, present/following refresh */

/* Bookings live in the toolkit's store (Corv_Ttk_Booking_*, at most TTK_MAX_BOOKINGS, saved as
 * /etc/arib/TV_BookingInfo); a booking is built from the guide's records through the codec above,
 * never copied as a struct. A store read that reports more than TTK_MAX_BOOKINGS is refused. Main
 * thread, except ap_epg_checkbookevents with is_showevent 0, which any thread may run. */
#define EPG_BOOK_REMOVED_NOTIFY 0x20002fu /* posted for each booking the check removes */

/* The toolkit's result: 0 added, 1 store full, 18 same start; 0 (logged) for a missing argument. */
int APP_EPG_BookEvent(EPG_ServiceDetail* service, EPG_EventExtendInfo* event);
/* The toolkit's result of cancelling booking `index`; -1 for a failed read or a bad index. */
int APP_EPG_DelBookEvent(int index);
/* Every booking in start order: 0; -1 for a missing output, a failed read or a count over 10.
 * *network receives the channel type of the last booking's channel record. */
int APP_EPG_GetBookEventList(uint8_t* count, EPG_ServiceDetail* services, EPG_EventExtendInfo* events,
                             uint32_t* network);
/* 1 when a booking starts in the event's start minute (that booking is remembered); 0 none or a
 * missing event; -1 for a failed read or a count over 10. */
int APP_EPG_IsBookEventConflict(const EPG_EventBInfo* event);
/* Cancels the remembered conflicting booking: the toolkit's result; 0 when none is remembered. */
int APP_EPG_DelConflictBookEvent(void);
/* Removes the bookings of a service (net_type 0 terrestrial, 1 BS, 2..8 CS) whose programme is gone:
 * against the present/following events (is_showevent other than 1) or the guide page (1, main
 * thread). Each removal posts EPG_BOOK_REMOVED_NOTIFY. Nothing is removed when the p/f data are
 * missing or the present event's end is undecided. */
void ap_epg_checkbookevents(int net_type, int service_id, int is_showevent);

/* Event stepping within a service row and hour windows of the page (main thread). Results as the
 * grid expects: 0 found, -1 not, -2 the page is at its last day and hour. The skip-gap variants
 * step past empty events shorter than `min_minutes` and stop when a step makes no progress. */
int APP_EPG_GetNextEventBInfo(int service_id, int unimin, EPG_EventBInfo* out);
int APP_EPG_GetPreEventBInfo(int service_id, int unimin, EPG_EventBInfo* out);
int APP_EPG_GetNextValidEventBInfo(int service_id, int unimin, int min_minutes, EPG_EventBInfo* out);
int APP_EPG_GetPreValidEventBInfo(int service_id, int unimin, int min_minutes, EPG_EventBInfo* out);
/* The shown events of the service overlapping hour `hour_idx` of the window (out: room for 30):
 * the number written; 0 or -1 on errors. The page is reloaded first when its window differs. */
int APP_EPG_GetEventsCntBInfoInHour(int service_id, int start_hour, int hour_num, int hour_idx,
                                    EPG_EventBInfo* out);
int APP_EPG_GetEventCntInHours(int service_id, int start_hour, int hour_num, int ignored);
int APP_EPG_GetEventBInfoByIdxInHours(int service_id, int start_hour, int hour_num, int idx, EPG_EventBInfo* out);
/* Moves the page to the window (day -1: the current day) and reloads it when anything differs. 0. */
int APP_EPG_SetPageWindow(int start_hour, int hour_num, int first_service, int service_num, int day);
void ap_epg_increase_anhour_forpage(void);
void ap_epg_decrease_anhour_forpage(void);

/* The present/following refresh. The toolkit raises its p/f update (reason 22) on its dispatch
 * worker; APP_EPG_pfUpdate_Notify runs there and never touches the page store: with the guide not
 * on screen (UI flag 0x1000000) or its page not ready it runs the booking check against the p/f
 * events and gives 1; otherwise it queues (network, service) and gives 0, posting
 * APP_EVENT_EPG_PF_REFRESH once for the pending batch. tvshell's main loop hands that code to
 * APP_EPG_RunPendingRefresh before the UI (the UI never sees it), which runs ap_epg_pf_refresh for
 * each queued service on the main thread. ap_epg_pf_refresh: 1 nothing refreshed (guide off, fetch
 * failed, p/f pair not joined, nothing to compare, page already matching); 0 reloaded (posting
 * EPG_PAGE_UPDATED_NOTIFY) or the service not on the page. */
#define APP_EVENT_EPG_PF_REFRESH 0x3fff10u /* application code: the guide's p/f refresh is pending */
#define EPG_PAGE_UPDATED_NOTIFY 0x20002bu  /* the UI redraws the guide */
#define EPG_UI_FLAG_GUIDE 0x1000000u
int APP_EPG_pfUpdate_Notify(int network_type, int service_id);
int ap_epg_pf_refresh(int network_type, int service_id);
/* Runs the queued refreshes (main thread): how many ran. */
int APP_EPG_RunPendingRefresh(void);
/* Whether the page is ready, as the other threads may read it: the main thread publishes the page
 * store's is_ready whenever it changes. */
void ap_epg_publish_ready(void);
int ap_epg_page_ready_published(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_EPG_H */
