// A programme-guide page store for the tests, driven by a table of services and events: Install()
// answers the page store's calls (the rows of app_neighbours_table.inc's programme-guide section),
// the clock (APP_Arib_GetTime, EPG_GetCurTimeAndUnimin), the toolkit's booking store and the
// search result store from that table, through the recording fake (appfake::on::NAME). Tests call
// appfake::Reset() first (which drops these answers too) and Install() after it.
//
// Times are unimin (minutes since 2000-01-01 00:00). Service indexes are indexes in the guide's
// service list, which the page treats as a ring; the page shows `service_num` services from
// `first_service` and `hour_num` hours from `start_unimin`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app_neighbours.h"

namespace epgfake {

struct Service {
  int service_id = 0;
  int three_digit = 0;  // 0: none
  std::string name;     // EUC-JP when name_kind is 1, the set's own text when 2
  int name_kind = 1;
  int remote_key = 0;
  // A logo of width x height pixels, every index `logo_index`, palette entry `logo_index` holding
  // the four bytes of `logo_colour` (lowest byte first); 0 x 0: no logo.
  int logo_width = 0;
  int logo_height = 0;
  uint8_t logo_index = 1;
  uint32_t logo_colour = 0xFF0000FFu;
};

// A heading and a text of an event's description, ARIB 8-unit bytes.
using Item = std::pair<std::string, std::string>;

struct Event {
  int service = 0;    // index in the service list
  int start = 0;      // unimin
  int duration = 60;  // minutes
  // How many services to the left (rows above) and to the right (rows below) share this event:
  // [0] the next one, [1] the one after it (each 0 or 1).
  uint8_t shared_left[2] = {0, 0};
  uint8_t shared_right[2] = {0, 0};
  bool booked = false;
  bool filler = false;  // a gap without programme information (service and event id 0, no name)
  std::string name;     // ARIB 8-unit bytes
  std::string text;     // the short text, ARIB 8-unit bytes
  std::vector<Item> items;  // extended items, after the short text
  uint8_t genre[3] = {0, 0, 0};  // class, sub-class, the following genre byte
  uint8_t video = 0xB3;
  std::vector<uint8_t> audio = {3};  // component types of up to two audio components
};

struct Page {
  std::vector<Service> services;
  std::vector<Event> events;
  int now = 0;  // the clock; -1: unknown
  bool ready = true;
  int network = 0;  // EPG_GetCurSource: 0 terrestrial, 1 BS, 2.. CS
  int day_idx = 0;
  int start_hour = 0;
  int start_unimin = 0;
  int first_service = 0;
  int hour_num = 6;
  int service_num = 6;
};

// A booking of the toolkit's store, with the event it books.
struct Booking {
  TTK_BookRecord record;
  int service_id;
  int start;
  int end;
};

// One programme-search result.
struct Result {
  int start = 0;
  int duration = 60;
  int network = 0;  // 0 terrestrial, 1 BS, 2.. CS
  int channel = 0;  // three-digit number (the service id on BS and CS)
  int service_id = 0;
  std::string title;  // ARIB 8-unit bytes
  bool booked = false;
  uint8_t video = 0xB3;
  std::vector<uint8_t> audio = {3};
  std::string text;
  std::vector<Item> items;
};

// Answers the page store, the clock (APP_Arib_GetTime's 8 bytes: big-endian year, weekday 1..7;
// EPG_GetCurTimeAndUnimin's AribDateTime: weekday 0 Sunday..6), the bookings and the search from `page`.
void Install(Page page);
// The installed page: tests change it in place (the clock, the page window, the events).
Page& Current();

// The toolkit's booking store (at most 10 read): Corv_Ttk_Booking_GetEvent copies it,
// APP_EPG_DelBookEvent removes one entry and closes the gap, APP_EPG_BookEvent appends.
std::vector<Booking>& Bookings();
// Books event `event` of the installed page (its service's three-digit number and start).
void Book(int event);

// The results APP_Epg_GetEventByGenre_Date puts into the search store (at most 512).
std::vector<Result>& Results();

// The calendar of the fake, independent of the code under test.
APTime TimeOf(int unimin);  // week 1 Monday .. 7 Sunday
AribDateTime DateTimeOf(int unimin);  // week 0 Sunday .. 6 Saturday
int Unimin(int year, int month, int day, int hour, int minute);

// The basic and the extended information of an event as the page store gives them.
EPG_EventBInfo BasicOf(const Event& event);
APEvt RecordOf(const Event& event);

}  // namespace epgfake
