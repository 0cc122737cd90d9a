// The records the programme guide's page store, its search and its bookings hand to the UI, field
// for field in the application's order. The guide's data sets and its grid read them; the calls that
// fill them are rows of app_neighbours_table.inc until the application's guide service lands; the
// records of the guide's page are the application's own (APP_epg.h).
//
// Times are unimin: minutes since 1 January 2000, 00:00, local broadcast time (-1: unknown).
#pragma once

#include <cstdint>

#include "APP_epg.h"   // the page's records: APTime, APEvt, EPG_EventBInfo, EPG_EventExtendInfo, ...
#include "APP_epg_grid.h"  // the service headings
#include "corv_base.h"  // AribDateTime, ServiceListInfo

constexpr int kEpgExtendItems = EPG_EXTEND_ITEMS;

extern "C" {

// One service heading of the guide: EPG_SerInfo (APP_epg_grid.h).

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
