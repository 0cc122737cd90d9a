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

// One programme-search result, a raw hit and the search store: EPG_SearchResult, SiSEvent and
// EPG_SearchStore (APP_epg.h).
constexpr int kEpgSearchResults = EPG_SEARCH_CAPACITY;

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
