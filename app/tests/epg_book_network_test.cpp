// The guide's bookings over the real toolkit: the booking record as the booking file holds it (a
// golden byte table), its round trip through the toolkit's store and /etc/arib/TV_BookingInfo and the
// store's limits; and end to end on the stream generator's shared network, a programme of another
// service booked from the guide is raised by the toolkit's background time check on the toolkit's
// hand-set clock 10 s before its start, leaves the store and its file, its channel is tuned through
// the channel service, and the banner shows it.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "APP_channel.h"
#include "APP_channel_banner.h"
#include "APP_channel_directed.h"
#include "APP_epg.h"
#include "APP_epg_pf.h"
#include "APP_language.h"
#include "channel_internal.h"
#include "epg_network_fixture.h"
#include "epg_pf.h"
#include "iconv_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_sys.h"

namespace {

std::vector<uint8_t> BookingFile() {
  std::vector<uint8_t> bytes;
  plat::ReadWholeFile(plat::Path("/etc/arib/TV_BookingInfo"), bytes);
  return bytes;
}

void ForgetBookings() {
  std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
  Total_Booked_Event = 0;
}

uint8_t StoredCount() {
  auto records = std::make_unique<TTK_BookRecord[]>(TTK_MAX_BOOKINGS);
  uint8_t count = 0xFF;
  EXPECT_EQ(Corv_Ttk_Booking_GetEvent(records.get(), &count), 0u);
  return count;
}

class EpgBookStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetBookings();
    appsvc::Reset();
    ap_epg_bind_thread();
  }
  void TearDown() override {
    ForgetBookings();
    ::unlink(plat::Path("/etc/arib/TV_BookingInfo").c_str());
  }
};

// A programme of 2024-05-14 20:30-21:45 with a name, genres and two items, and its service.
struct Booked {
  EPG_ServiceDetail service;
  std::unique_ptr<EPG_EventExtendInfo> event = std::make_unique<EPG_EventExtendInfo>();
};
Booked Programme(int hour = 20, int minute = 30) {
  Booked b;
  std::memset(&b.service, 0, sizeof b.service);
  b.service.three_digit_num = 999;  // no channel of that number: the channel record stays cleared
  b.service.service_type = 1;
  b.service.provider_length = 3;
  std::memcpy(b.service.provider, "NHK", 3);
  b.service.name_length = 5;
  std::memcpy(b.service.name, "Alpha", 5);
  EPG_EventExtendInfo& e = *b.event;
  std::memset(&e, 0, sizeof e);
  e.basic.start_time = APTime{2024, 5, 14, 2, static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0,
                              ap_epg_datetime_to_unimin(2024, 5, 14, hour, minute)};
  e.basic.end_time = APTime{2024, 5, 14, 2, 21, 45, 0, ap_epg_datetime_to_unimin(2024, 5, 14, 21, 45)};
  e.basic.event_name_length = 4;
  std::memcpy(e.basic.event_name, "news", 4);
  e.basic.genre[0] = 0x02;
  e.basic.genre[1] = 0x05;
  e.item_num = 2;
  e.item[0].content_len = 3;
  std::memcpy(e.item[0].content, "abc", 3);
  e.item[1].name_len = 4;
  std::memcpy(e.item[1].name, "cast", 4);
  e.item[1].content_len = 512;
  std::memset(e.item[1].content, 0x41, 512);
  return b;
}

// The booking file of that one programme, from a table of its non-zero bytes: offset, bytes.
std::vector<uint8_t> GoldenFile() {
  struct Run {
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  constexpr size_t r = 12;  // the record after the store's header, the file's magic and count
  const std::vector<Run> table = {
      {0, {'C', 'F', 'G', 0x01}},                             // the stored record's header, format 1
      {4, {0x05, 0x55, 0x55, 0x55}},                          // magic
      {8, {0x01}},                                            // one booking
      {r + 0, {0x07, 0xE8, 0x05, 0x0E, 0x02, 0x14, 0x1E}},    // start 2024-05-14 (day 2) 20:30:00
      // r + 8 .. 31: the channel record, cleared
      {r + 32, {0x00, 0x01, 0x03, 'N', 'H', 'K'}},            // network 0, type 1, provider
      {r + 59, {0x05, 'A', 'l', 'p', 'h', 'a'}},              // service name
      {r + 84, {0x07, 0xE8, 0x05, 0x0E, 0x02, 0x15, 0x2D}},   // end 21:45:00
      {r + 92, {0x04, 'n', 'e', 'w', 's'}},                   // event name
      {r + 189, {0x02, 0x05, 0x00, 0x02}},                    // genres, 0, two items
      {r + 194 + 98, {0x00, 0x03, 'a', 'b', 'c'}},            // item 0: no heading, "abc"
      {r + 806, {0x04, 'c', 'a', 's', 't'}},                  // item 1: "cast"
      {r + 806 + 98, {0x02, 0x00}},                           // its 512 bytes of text
  };
  std::vector<uint8_t> file(4 + ttk::kBookingImageSize, 0);
  for (const Run& run : table) std::copy(run.bytes.begin(), run.bytes.end(), file.begin() + static_cast<long>(run.offset));
  std::fill_n(file.begin() + static_cast<long>(r + 806 + 100), 512, 0x41);
  return file;
}

TEST_F(EpgBookStore, TheRecordIsTheFilesBytesAndComesBackFromTheFile) {
  Booked b = Programme();
  ASSERT_EQ(APP_EPG_BookEvent(&b.service, b.event.get()), 0);
  ASSERT_EQ(TTK_CFG_SaveBookingInfo(), 0u);
  const std::vector<uint8_t> file = BookingFile();
  const std::vector<uint8_t> golden = GoldenFile();
  ASSERT_EQ(file.size(), golden.size());
  for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], golden[i]) << "byte " << i;

  ForgetBookings();
  ASSERT_EQ(TTK_CFG_RestoreBookingInfo(), 0u);
  uint8_t count = 0;
  EPG_ServiceDetail services[TTK_MAX_BOOKINGS];
  auto events = std::make_unique<EPG_EventExtendInfo[]>(TTK_MAX_BOOKINGS);
  std::memset(events.get(), 0, sizeof(EPG_EventExtendInfo) * TTK_MAX_BOOKINGS);
  uint32_t network = 99;
  ASSERT_EQ(APP_EPG_GetBookEventList(&count, services, events.get(), &network), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(network, 0u);
  EXPECT_EQ(services[0].provider_length, 3);
  EXPECT_EQ(std::memcmp(services[0].provider, "NHK", 3), 0);
  EXPECT_EQ(services[0].name_length, 5);
  EXPECT_EQ(std::memcmp(services[0].name, "Alpha", 5), 0);
  const EPG_EventExtendInfo& got = events[0];
  EXPECT_EQ(got.basic.start_time.uniMin, b.event->basic.start_time.uniMin);
  EXPECT_EQ(got.basic.end_time.uniMin, b.event->basic.end_time.uniMin);
  EXPECT_EQ(got.basic.event_name_length, 4);
  EXPECT_EQ(std::memcmp(got.basic.event_name, "news", 4), 0);
  EXPECT_EQ(got.basic.genre[0], 0x02);
  EXPECT_EQ(got.basic.genre[1], 0x05);
  ASSERT_EQ(got.item_num, 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&got.item[i], &b.event->item[i], sizeof got.item[i]), 0) << i;
}

TEST_F(EpgBookStore, TheStoresLimitsAndTheClashOfStartMinutes) {
  for (int i = 0; i < TTK_MAX_BOOKINGS; ++i) {
    Booked b = Programme(8 + i, 0);
    ASSERT_EQ(APP_EPG_BookEvent(&b.service, b.event.get()), 0) << i;
  }
  Booked eleventh = Programme(19, 0);
  EXPECT_EQ(APP_EPG_BookEvent(&eleventh.service, eleventh.event.get()), 1);
  EXPECT_EQ(StoredCount(), 10);
  ASSERT_EQ(APP_EPG_DelBookEvent(9), 0);
  Booked same = Programme(8, 0);
  same.service.three_digit_num = 998;
  EXPECT_EQ(APP_EPG_BookEvent(&same.service, same.event.get()), 18);
  EXPECT_EQ(APP_EPG_IsBookEventConflict(&same.event->basic), 1);
  EXPECT_EQ(APP_EPG_DelConflictBookEvent(), 0);
  EXPECT_EQ(StoredCount(), 8);
  EXPECT_EQ(APP_EPG_BookEvent(&same.service, same.event.get()), 0);
}

// ---------------------------------------------------------------- end to end

std::vector<TTK_ChanStruct> g_raised;  // the channels of the booked-event reports
void Application(uint32_t reason, TTK_UIParam* param) {
  if (reason != _BOOK_EVENT_ARRIVAL_ || !param) return;
  g_raised.push_back(param->BookEvent.chan);
  APP_Chan_SetBookChan(param->BookEvent.chan);
}

// A text with the set's full-width alphanumerics and ideographic spaces (how it draws the broadcast's
// alphanumeric set) as their ASCII forms, to compare with the generator's text.
std::u32string Narrow(std::u32string text) {
  for (char32_t& c : text) {
    if (c >= U'\uFF01' && c <= U'\uFF5E') c = c - 0xFEE0;
    if (c == U'\u3000') c = U' ';
  }
  return text;
}

// The event of the service the generator broadcasts as present at a time (null when none).
const tsgen::Event* PresentAt(const tsgen::Service& s, tsgen::JstTime at) {
  for (const tsgen::Event& e : s.events)
    if (e.start <= at && at < e.start + static_cast<tsgen::JstTime>(e.duration)) return &e;
  return nullptr;
}

class EpgBookNetwork : public epgnet::EpgNetwork {
 protected:
  // Room for a tuned service's tables and the event tables at once.
  tftest::Pools BoardPools() const override {
    tftest::Pools pools = NetworkTest::BoardPools();
    pools.large_num = 16;
    return pools;
  }
  void SetUp() override {
    EpgNetwork::SetUp();
    epg::PfForgetStores();
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    ForgetBookings();
    g_raised.clear();
  }
  void TearDown() override {
    ttk::ForgetUICallback();
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    ForgetBookings();
    ::unlink(plat::Path("/etc/arib/TV_BookingInfo").c_str());
    Corv_Ttk_Time_SetMode(TTK_TIME_AUTO);
    ttk::ResetClock();
    EpgNetwork::TearDown();
    epg::PfForgetStores();
  }

  // Plays the network until the banner's present/following of the service has its present event.
  bool PfArrived(const tsgen::TransportStream& ts, uint16_t service_id) {
    return tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false)) {
          }
          APP_BannerEvent events[2];
          APP_BannerText texts[2];
          uint32_t count = 0;
          return APP_BANNER_GetEventInfo(service_id, ts.id, events, texts, 0, &count) == 0 && count > 0;
        },
        120000);
  }
  // The toolkit's clock set by hand (its manual mode) to a broadcast time.
  static void SetToolkitClock(tsgen::JstTime t) {
    AribDateTime local{};
    ASSERT_EQ(TTK_Time_ConvertSecondsToTime(static_cast<int64_t>(t), &local), 0u);
    ASSERT_EQ(Corv_Ttk_Time_SetSystemTime(&local), 0u);
  }
};

TEST_F(EpgBookNetwork, ABookedProgrammeOfAnotherServiceIsRaisedTunedAndShown) {
  Collect();
  const tsgen::Service& first = terrestrial_[0]->services[0];
  // Another stream's television service with a programme on air at the stream's start.
  const tsgen::TransportStream* ts = nullptr;
  const tsgen::Service* other = nullptr;
  for (size_t i = 1; i < terrestrial_.size() && !other; ++i)
    for (const tsgen::Service& s : terrestrial_[i]->services)
      if (s.type == 0x01 && PresentAt(s, network_.start)) {
        ts = terrestrial_[i];
        other = &s;
        break;
      }
  ASSERT_NE(other, nullptr);
  SCOPED_TRACE(other->label);
  const tsgen::Event& programme = *PresentAt(*other, network_.start);

  // Booked from the guide, opened on the first service and scrolled to the other one.
  ASSERT_NO_FATAL_FAILURE(epgnet::TuneTerrestrial(first));
  SetClock(network_.start);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  for (int n = 0; n < EPG_GetChannelCount() && ap_epg_get_idxofpage_by_serviceid(other->id) < 0; ++n)
    ASSERT_EQ(APP_EPG_Rightshift_Services_Forpage(1), 0);
  EPG_ServiceDetail service;
  ASSERT_EQ(APP_EPG_GetServiceInfo(other->id, &service), 0);
  auto event = std::make_unique<EPG_EventExtendInfo>();
  std::memset(event.get(), 0, sizeof *event);
  const int32_t start = epgnet::Unimin(programme.start);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(other->id, start, &event->basic), 0);
  EXPECT_EQ(event->basic.is_booked, 0);
  ASSERT_EQ(APP_EPG_BookEvent(&service, event.get()), 0);
  EPG_EventBInfo shown;
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(other->id, start, &shown), 0);
  EXPECT_EQ(shown.is_booked, 1);
  ASSERT_EQ(TTK_CFG_Save(), 0u);
  ASSERT_GT(BookingFile().size(), 8u);
  EXPECT_EQ(BookingFile()[8], 1);  // the count after the store's header and the magic

  // The background time check on the toolkit's hand-set clock: 12 s ahead nothing, 10 s ahead the
  // report with the booked channel, and the booking gone from the store and, once saved, its file.
  ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(Application), 0u);
  ASSERT_EQ(Corv_Ttk_Time_SetMode(TTK_TIME_MANUAL), 0u);
  ASSERT_NO_FATAL_FAILURE(SetToolkitClock(programme.start - 12));
  TTK_BG_CheckTime(0);
  EXPECT_TRUE(g_raised.empty());
  EXPECT_EQ(StoredCount(), 1);
  ASSERT_NO_FATAL_FAILURE(SetToolkitClock(programme.start - 10));
  TTK_BG_CheckTime(0);
  ASSERT_EQ(g_raised.size(), 1u);
  uint16_t raised = 0;
  ASSERT_EQ(Corv_Ttk_Get_ServiceID(&g_raised[0], &raised), 0u);
  EXPECT_EQ(raised, other->id);
  EXPECT_EQ(StoredCount(), 0);
  ASSERT_EQ(TTK_CFG_Save(), 0u);
  EXPECT_EQ(BookingFile()[8], 0);
  ASSERT_EQ(APP_EPG_GetEventBInfoByUniMin(other->id, start, &shown), 0);
  EXPECT_EQ(shown.is_booked, 0);
  APP_EPG_DeInit();

  // Its channel tuned as the UI asks on the report; from the programme's start the banner shows it.
  ASSERT_EQ(APP_Chan_TuneBookChan(), 0);
  ASSERT_TRUE(Tuned(other->id));
  ASSERT_EQ(TTK_Arib_StartCollectEitInfo(1), 0u);
  ASSERT_TRUE(PfArrived(*ts, other->id));
  SetClock(programme.start);
  ASSERT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), 0);
  TTK_ChanStruct chan{};
  ASSERT_EQ(APP_Banner_GetCurEventChan(&chan), 0);
  uint16_t on_banner = 0;
  EXPECT_EQ(Corv_Ttk_Get_ServiceID(&chan, &on_banner), 0u);
  EXPECT_EQ(on_banner, other->id);
  uint32_t length = 0;
  const char* name = APP_Banner_GetCurrentEventName(&length);
  ASSERT_NE(name, nullptr);
  const std::u32string decoded = apptest::Decode(std::string(name, length), "EUC-JP");
  EXPECT_FALSE(decoded.empty());
  EXPECT_EQ(Narrow(decoded), Narrow(apptest::Decode(programme.name, "UTF-8")));
  const char* euc = App_lang_converter(event->basic.event_name, event->basic.event_name_length, 1);
  ASSERT_NE(euc, nullptr);
  EXPECT_EQ(apptest::Decode(euc, "EUC-JP"), decoded);  // the programme the guide booked
}

}  // namespace
