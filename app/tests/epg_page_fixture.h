// The guide page's tests: a fresh page store over the scripted EIT getters (epg_eit_fake.h) and
// the clock of the application services' fake (APP_Time_GetTime).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "APP_epg.h"
#include "app_services_fake.h"
#include "epg_eit_fake.h"

namespace epgtest {

inline int32_t U(int y, int mo, int d, int h, int mi) { return ap_epg_datetime_to_unimin(y, mo, d, h, mi); }

inline void SetNow(int y, int mo, int d, int h, int mi, int week = 3) {
  auto lock = appsvc::Lock();
  lock.state.now = AribDateTime{static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
                                static_cast<uint8_t>(week), static_cast<uint8_t>(h), static_cast<uint8_t>(mi), 0};
}

// The physical channel of terrestrial service i of PageFixture's list.
inline uint8_t PhyOf(int i) { return static_cast<uint8_t>(20 + i); }
inline uint16_t SidOf(int i) { return static_cast<uint16_t>(0x400 + i); }

class PageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    appsvc::Reset();
    epgtk::Reset();
    ap_epg_clear_page();
    ap_epg_bind_thread();
    SetNow(2026, 12, 16, 8, 5);  // a Wednesday, before the page's hours
  }
  void TearDown() override { ap_epg_clear_page(); }

  // A ready terrestrial page of `services` services from list index `first`, `rows` rows, the
  // window day 0 from `start_hour` for `hours` hours.
  void MakePage(int services, int first, int rows, int start_hour = 10, int hours = 3) {
    pageEPG.network_type = 0;
    pageEPG.total_air_service_num = services;
    for (int i = 0; i < services; i++) {
      ServiceListInfo& s = pageEPG.air_service_list[i];
      s.service_id = SidOf(i);
      s.service_type = 1;
      s.chan_physical_num = PhyOf(i);
      s.ts_id = static_cast<uint16_t>(0x7F00 + i);
    }
    pageEPG.start_serviceIdx = first;
    pageEPG.start_servcie = SidOf(first);
    pageEPG.service_num = rows;
    ASSERT_EQ(ap_epg_set_page_window(0, start_hour, hours), 0);
    pageEPG.is_ready = 1;
  }

  // An event of service i at the given time today.
  static epgtk::Event Ev(int i, uint16_t event_id, int h, int mi, int dh, int dm) {
    epgtk::Event e;
    e.service_id = SidOf(i);
    e.event_id = event_id;
    e.hour = h;
    e.minute = mi;
    e.duration_hours = dh;
    e.duration_minutes = dm;
    e.name = "ev" + std::to_string(event_id);
    return e;
  }
};

}  // namespace epgtest
