// The guide pages the grid's tests and bench build on the page-store fake: a clock from 1 May
// 2024, runs of programmes with kanji names in ARIB 8-unit code, and a page of eight services.
#pragma once

#include <string>

#include "app_root.h"
#include "epg_page_fake.h"

namespace gridpages {

// 1 May 2024 (a Wednesday), 00:00.
inline const int kDay = epgfake::Unimin(2024, 5, 1, 0, 0);
inline int At(int hour, int minute = 0, int day = 0) { return kDay + day * 1440 + hour * 60 + minute; }

// A programme's name: kanji and full-width digits, "番組" and the service and programme numbers.
inline std::string NameOf(int service, int i) {
  static const char* const kDigits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  return std::string("番組") + kDigits[service % 10] + kDigits[(i / 10) % 10] + kDigits[i % 10];
}

// The ARIB 8-unit bytes of a text of two-byte JIS characters only (the default G0 set, Kanji, in
// GL): its EUC-JP bytes with the high bits cleared.
inline std::string Arib(const std::string& utf8) {
  std::string bytes = apptest::Iconv("EUC-JP", utf8);
  for (char& c : bytes) c = static_cast<char>(c & 0x7F);
  return bytes;
}

// `count` events of `minutes` each on service `service` from `from` on.
inline void Programmes(epgfake::Page& page, int service, int from, int count, int minutes) {
  for (int i = 0; i < count; ++i) {
    epgfake::Event e;
    e.service = service;
    e.start = from + i * minutes;
    e.duration = minutes;
    e.name = Arib(NameOf(service, i));
    e.text = Arib("内容" + NameOf(service, i));
    page.events.push_back(e);
  }
}

// Eight services; the page 6 columns from service 0, day 0 from 10:00, the time 10:15; every
// service has hour-long programmes from 08:00 to 24:00.
inline epgfake::Page Hourly() {
  epgfake::Page page;
  for (int s = 0; s < 8; ++s) {
    epgfake::Service service;
    service.service_id = 0x400 + s;
    service.three_digit = 11 + s;
    service.name = "S" + std::to_string(s);
    service.remote_key = s + 1;
    page.services.push_back(service);
  }
  page.now = At(10, 15);
  page.start_hour = 10;
  page.start_unimin = At(10);
  page.day_idx = 0;
  for (int s = 0; s < 8; ++s) Programmes(page, s, At(8), 16, 60);
  return page;
}

}  // namespace gridpages
