// The programme guide end to end on the stream generator's shared network: the selection manager
// collects the 8-day schedules of every terrestrial stream into the EPG engine (over the real base
// and SI libraries on the simulated board), then the guide opens over the real toolkit and every day
// and hour of a 6-row page lists, row by row, the events the generator put in the streams for that
// service, in order, with the gaps as empty events and no overlaps.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "APP_epg_grid.h"
#include "APP_language.h"
#include "app_services_fake.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"
#include "epg_network_fixture.h"
#include "iconv_text.h"
#include "network_play.h"
#include "platform/paths.h"
#include "select_testutil.h"
#include "tvtest/tvtest.h"

namespace {

using epgnet::EpgNetwork;
using epgnet::Programme;
using epgnet::TuneTerrestrial;
using epgnet::Unimin;

TEST_F(EpgNetwork, EveryDayAndHourOfTheGuideListsTheGeneratedEvents) {
  ASSERT_EQ(terrestrial_.size(), 3u);
  Collect();

  // The toolkit's terrestrial table from the list, tuned to the first television service.
  const tsgen::Service& first = terrestrial_[0]->services[0];
  ASSERT_NO_FATAL_FAILURE(TuneTerrestrial(first));
  SetClock(network_.start);

  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  const int count = EPG_GetChannelCount();
  int television = 0;
  for (const tsgen::TransportStream* ts : terrestrial_)
    for (const tsgen::Service& s : ts->services) television += s.type == 0x01 && !s.events.empty() ? 1 : 0;
  ASSERT_GE(count, 4);
  ASSERT_LE(count, television);
  const int rows = count < 6 ? count : 6;
  EXPECT_EQ(pageEPG.start_servcie, first.id);

  const int32_t today = Unimin(network_.start) / 1440 * 1440;
  const int32_t now = Unimin(network_.start);
  for (int day = 0; day < 8; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      SCOPED_TRACE("day " + std::to_string(day) + " hour " + std::to_string(hour));
      const int32_t start = today + day * 1440 + hour * 60;
      ASSERT_EQ(EPG_Update_Events_forpage(day, hour, start, 3, 0, rows), 0);
      // Today's page from the current hour on starts at the current minute.
      const int32_t from = day == 0 && hour <= (now % 1440) / 60 && start + 60 > now ? now : start;
      for (int r = 0; r < rows; ++r) ExpectRow(r, from, start + 180);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

// The guide opened over the real toolkit's terrestrial table, made from the generated network's
// service list: every row heading names its service as the generator's text (the set's conversion to
// EUC-JP read back by iconv) and carries its three-digit number.
TEST_F(EpgNetwork, TheRowHeadingsCarryTheGeneratedNamesAndNumbers) {
  ASSERT_TRUE(tvtest::WaitFor([] { return Corv_Sem_IsReady() == 1; }, 60000));
  const tsgen::Service& first = terrestrial_[0]->services[0];
  ASSERT_NO_FATAL_FAILURE(TuneTerrestrial(first));
  SetClock(network_.start);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);

  const int count = EPG_GetChannelCount();
  ASSERT_GE(count, 4);
  std::vector<uint16_t> headed;
  for (int i = 0; i < count; ++i) {
    EPG_SerInfo info;
    ASSERT_EQ(EPG_GetSerInfoByIndex(i, &info), 0) << i;
    const tsgen::TransportStream* ts = nullptr;
    const tsgen::Service* s = nullptr;
    for (const tsgen::TransportStream* t : terrestrial_)
      for (const tsgen::Service& x : t->services)
        if (x.id == info.service_id) ts = t, s = &x;
    ASSERT_NE(s, nullptr) << info.service_id;
    SCOPED_TRACE(s->label);
    headed.push_back(s->id);
    EXPECT_EQ(info.name_kind, 1);
    ASSERT_LT(info.service_name_len, sizeof info.service_name);
    EXPECT_EQ(info.service_name_len, std::strlen(reinterpret_cast<const char*>(info.service_name)));
    const std::u32string name = apptest::Decode(reinterpret_cast<const char*>(info.service_name), "EUC-JP");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, apptest::Decode(s->name, "UTF-8"));
    EXPECT_EQ(info.three_digit_num, seltest::ThreeDigit(*ts, s->id));
  }
  // Every television service of the network has its heading, once.
  std::vector<uint16_t> television;
  for (const tsgen::TransportStream* ts : terrestrial_)
    for (const tsgen::Service& s : ts->services)
      if (s.type == 0x01) television.push_back(s.id);
  std::sort(headed.begin(), headed.end());
  std::sort(television.begin(), television.end());
  EXPECT_EQ(headed, television);
}

// A capture's schedule (nak1114-ariblib's test_aa.ts: five events of service 0x5C68 on 2016-01-18)
// played into the SI library's EIT store on the board, the network's play stopped: the guide's row
// of that service holds the five events, their names as the capture's expected texts (the set's
// conversion to EUC-JP read back by iconv); a booking restored from the booking file marks its event.
TEST_F(EpgNetwork, ACapturesScheduleIsARowOfItsEvents) {
  TV_REQUIRE_FIXTURE(path, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(expected_path, "nak1114-ariblib/test_aa.ts.expected.tsv");
  std::vector<std::u32string> names;
  std::ifstream tsv(expected_path);
  for (std::string line; std::getline(tsv, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, name;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    names.push_back(apptest::Decode(name, "UTF-8"));
  }
  ASSERT_EQ(names.size(), 5u);

  play_.reset();
  board_->board().source().Stop();
  ASSERT_TRUE(board_->board().Settle());
  ASSERT_TRUE(tvtest::WaitFor([] { return Corv_Sem_IsReady() == 1; }, 60000));
  ServiceListInfo record{};
  record.service_id = 0x5C68;
  record.service_type = 1;
  record.chan_physical_num = 26;
  record.ts_id = 0x7FE8;
  record.network_id = record.original_network_id = 0x7FE8;
  record.chan_3digit_num = 11;
  record.remote_control_key_id = 1;
  seltest::Fill({record});
  ASSERT_EQ(Corv_Si_Arib_SetCurrentDate(0, 2016, 1, 18, 6, 0), SI_OK);
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(26, 0x0012, 0xFFFF, 0x50), SI_OK);
  board_->board().Play(tvtest::ReadFile(path));
  ASSERT_TRUE(board_->board().Settle());
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
  RunQueue();

  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  sysInfo.CurSrcID = 113;
  Corv_Ttk_SYS_Set_Arib_Network(0);
  TTK_ChanStruct chan{};
  ASSERT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, 0x5C68, &chan), 0u);
  ASSERT_EQ(TTK_Chan_SetCurrentChan(0, chan), 0u);
  {
    auto l = appsvc::Lock();
    l.state.time_updated = 1;
    l.state.now = AribDateTime{2016, 1, 18, 1, 6, 0, 0};
  }
  ASSERT_EQ(EPG_InitpageEPG(8, 1, 3), 0);
  ASSERT_EQ(pageEPG.start_servcie, 0x5C68);
  std::vector<const APEvt*> events;
  for (int i = 0; i < pageEPG.event_num[0]; ++i)
    if (pageEPG.events[0][i].event_id != 0) events.push_back(&pageEPG.events[0][i]);
  ASSERT_EQ(events.size(), 5u);
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i]->event_id, 0x0A5B + i);
    if (i > 0) {
      EXPECT_EQ(events[i - 1]->end_time.uniMin, events[i]->start_time.uniMin);
    }
    const char* euc = App_lang_converter(events[i]->event_name, events[i]->event_name_length, 1);
    ASSERT_NE(euc, nullptr);
    EXPECT_EQ(apptest::Decode(euc, "EUC-JP"), names[i]);
  }

  // A booking of the third event, saved to /etc/arib/TV_BookingInfo and restored from it, marks it.
  const APEvt& third = *events[2];
  TTK_BookRecord booking;
  std::memset(&booking, 0, sizeof booking);
  booking.start = AribDateTime{third.start_time.year, third.start_time.month, third.start_time.day, 1,
                               third.start_time.hour, third.start_time.minute, 0};
  const ServiceListInfo& listed = pageEPG.air_service_list[pageEPG.start_serviceIdx];
  booking.chan = chan;
  booking.chan.chan_3digit_num = listed.chan_3digit_num;
  booking.chan.tsid = listed.ts_id;
  booking.chan.branch_num = listed.branch_num;
  ASSERT_EQ(Corv_Ttk_Booking_SetEvent(&booking, 1), 0u);
  ASSERT_EQ(TTK_CFG_SaveBookingInfo(), 0u);
  std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
  Total_Booked_Event = 0;
  EPG_EventBInfo info;
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x5C68, third.start_time.uniMin, &info), 0);
  EXPECT_EQ(info.is_booked, 0);
  ASSERT_EQ(TTK_CFG_RestoreBookingInfo(), 0u);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x5C68, third.start_time.uniMin, &info), 0);
  EXPECT_EQ(info.is_booked, 1);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(0x5C68, events[3]->start_time.uniMin, &info), 0);
  EXPECT_EQ(info.is_booked, 0);
  std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
  Total_Booked_Event = 0;
  ::unlink(plat::Path("/etc/arib/TV_BookingInfo").c_str());
}

}  // namespace
