// The records the programme guide's page store, its search and its bookings hand to the UI, field
// for field in the application's order. The guide's data sets and its grid read them; the calls that
// fill them are rows of app_neighbours_table.inc until the application's guide service lands.
//
// Times are unimin: minutes since 1 January 2000, 00:00, local broadcast time (-1: unknown).
#pragma once

#include <cstdint>

#include "corv_base.h"  // AribDateTime, ServiceListInfo

extern "C" {

// The time of a guide event: the date-time fields, then the same instant in unimin. `week` is
// 1 Monday .. 7 Sunday.
struct APTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t week;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  int32_t uniMin;
};

// One audio component of an event.
struct EPG_AudioComponent {
  uint8_t component_type;  // 1 single mono, 2 dual mono, 3 stereo, higher multi-channel
  uint8_t component_tag;
  uint8_t ES_multi_lingual_flag;
  uint8_t main_component_flag;
  uint8_t quality_indicator;
  uint8_t sampling_rate;
  uint8_t ISO_639_language_code[3];
  uint8_t ISO_639_language_code_2[3];
};

// One event of a page row. An empty (gap) event is all zero but its times and duration.
struct APEvt {
  uint16_t service_id;
  uint16_t event_id;
  uint8_t genre[4];  // [0] genre class (first content nibble); 0x0F each without a content descriptor
  APTime start_time;
  uint8_t duration_hour;
  uint8_t duration_minute;
  APTime end_time;
  uint8_t event_name_length;  // at most 96
  uint8_t event_name[96];     // ARIB 8-unit text
  uint8_t text_length;        // at most 192
  uint8_t text[192];          // the short event text, ARIB 8-unit
  uint8_t group_type;
  uint8_t group_event_num;  // at most 31
  struct {
    uint16_t original_network_id;
    uint16_t ts_id;
    uint16_t service_id;
    uint16_t event_id;
  } group_events[31];
  uint8_t refer_prev[2];  // 1 when the row 1 / 2 above shares this event
  uint8_t refer_next[2];  // the same for the rows below
  uint8_t video_component;
  int32_t audio_component_num;  // 0..2
  EPG_AudioComponent audio_components[2];
};

// One event as the detail screens see it.
struct EPG_EventBInfo {
  APTime start_time;
  APTime end_time;
  uint8_t event_name_length;  // at most 96
  uint8_t event_name[96];     // ARIB 8-unit text
  uint8_t genre[4];           // [0] genre class, [1] sub-class, [2] the following genre byte
  uint8_t refer_prev[2];
  uint8_t refer_next[2];
  uint8_t is_empty;   // a gap without programme information
  uint8_t is_booked;  // a booking covers the event
  uint8_t video_component;
  int32_t audio_component_num;
  EPG_AudioComponent audio_components[2];
};

// One item of an event's description: a heading and a text, ARIB 8-unit.
struct EPG_ExtendItem {
  uint8_t name_len;  // at most 96
  uint8_t name[97];
  uint16_t content_len;  // at most 512
  uint8_t content[512];
};

constexpr int kEpgExtendItems = 20;

// An event with its description: item 0 the short text, the extended items after it.
struct EPG_EventExtendInfo {
  EPG_EventBInfo basic;
  uint8_t item_num;  // 0..20
  EPG_ExtendItem item[kEpgExtendItems];
};

// One service heading of the guide.
struct EPG_SerInfo {
  uint32_t service_id;
  uint32_t three_digit_num;  // 0 when unknown
  uint32_t remote_key;
  uint8_t logo_data[4096];  // 8-bit palette indexes, row after row
  uint8_t logo_palette[1024];
  uint32_t logo_height;  // 0 without logo
  uint32_t logo_width;
  uint8_t service_name[30];  // NUL-terminated
  uint8_t service_name_len;
  uint8_t name_kind;  // 1 converted from the broadcast name (EUC-JP), 2 made by the set (as it is)
};

// A service as a booking carries it (54 bytes).
struct EPG_ServiceDetail {
  uint16_t three_digit_num;
  uint8_t network_type;
  uint8_t service_type;
  uint8_t provider_length;
  uint8_t provider[24];
  uint8_t name_length;
  uint8_t name[24];
};
static_assert(sizeof(EPG_ServiceDetail) == 54, "a booking's service record is 54 bytes");

// One programme-search result (552 bytes).
struct EPG_SearchResult {
  APTime start_time;
  APTime end_time;
  uint32_t network_type;     // 0 terrestrial, 1 BS, 2 and up CS
  uint32_t three_digit_num;  // the service id on BS and CS
  uint32_t name_len;
  uint8_t name[96];  // ARIB 8-unit text
  uint8_t reserved[416];
  uint16_t service_id;
  uint8_t is_booked;  // written by the result screen
  uint8_t reserved2;
};
static_assert(sizeof(EPG_SearchResult) == 552, "a search result is 552 bytes");

constexpr int kEpgSearchResults = 512;

// One raw hit of the genre search (16 bytes).
struct EPG_SearchHit {
  uint16_t original_network_id;
  uint16_t reserved;
  uint16_t service_id;
  uint16_t event_id;
  uint8_t type;
  uint8_t reserved2[2];
  uint8_t sort_class;
  uint32_t start_key;
};

// The search result store.
struct EPG_SearchStore {
  uint32_t major_genre;
  uint32_t minor_genre;
  uint32_t network_code;
  uint32_t reserved[3];
  EPG_SearchResult results[kEpgSearchResults];
  int32_t total_sevent_num;  // 0..512
  EPG_SearchHit hits[kEpgSearchResults];
};

// The toolkit's terrestrial service list (records of 92 bytes; `size` the buffer's bytes): 0 with
// `count` records copied.
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count);

}  // extern "C"

// Days of `month` in `year` (Gregorian leap years); 0 for a month outside 1..12.
inline int EpgMonthDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}
