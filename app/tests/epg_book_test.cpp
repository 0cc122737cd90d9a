// The guide's bookings over the fake of the toolkit's booking store (epg_guide_fake.h, the store's
// rules): a booking made from the guide's records and listed back, the store's limits, the clash of
// start minutes, and the check that drops bookings whose programme left the present/following
// events or the guide page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "app_services_fake.h"
#include "epg_guide_fake.h"
#include "toolkit_double.h"

namespace {

using epgfake::At;
using epgfake::S;
using epgfake::Unimin;

constexpr uint16_t kSid = 0x400;
constexpr uint16_t kOther = 0x401;

APTime T(int y, int mo, int d, int h, int mi) {
  APTime t{};
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint8_t>(mo);
  t.day = static_cast<uint8_t>(d);
  t.week = 3;
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.uniMin = Unimin(y, mo, d, h, mi);
  return t;
}

EPG_ServiceDetail Detail(uint16_t number) {
  EPG_ServiceDetail d;
  std::memset(&d, 0, sizeof d);
  d.three_digit_num = number;
  d.network_type = 0;
  d.service_type = 1;
  d.name_length = 5;
  std::memcpy(d.name, "Alpha", 5);
  return d;
}

// An event of 2024-05-14 from h:m for `minutes`, with a name, genres and two items.
std::unique_ptr<EPG_EventExtendInfo> Event(int h, int m, int minutes, const std::string& name = "news") {
  auto e = std::make_unique<EPG_EventExtendInfo>();
  std::memset(e.get(), 0, sizeof *e);
  e->basic.start_time = T(2024, 5, 14, h, m);
  const int32_t end = Unimin(2024, 5, 14, h, m) + minutes;
  e->basic.end_time = T(2024, 5, 14, 0, 0);
  e->basic.end_time.hour = static_cast<uint8_t>((end / 60) % 24);
  e->basic.end_time.minute = static_cast<uint8_t>(end % 60);
  e->basic.end_time.uniMin = end;
  e->basic.event_name_length = static_cast<uint8_t>(name.size());
  std::memcpy(e->basic.event_name, name.data(), name.size());
  e->basic.genre[0] = 0x2;
  e->basic.genre[1] = 0x5;
  e->item_num = 2;
  e->item[0].content_len = 3;
  std::memcpy(e->item[0].content, "abc", 3);
  e->item[1].name_len = 4;
  std::memcpy(e->item[1].name, "cast", 4);
  e->item[1].content_len = 512;
  std::memset(e->item[1].content, 0x41, 512);
  return e;
}

class EpgBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epgfake::Reset();
    ap_epg_bind_thread();
    ttkdouble::AddAir(11, kSid);
    ttkdouble::AddAir(12, kOther);
  }
  void TearDown() override {
    APP_EPG_DelConflictBookEvent();
    ap_epg_clear_page();
  }

  int Book(uint16_t number, int h, int m, int minutes) {
    EPG_ServiceDetail d = Detail(number);
    return APP_EPG_BookEvent(&d, Event(h, m, minutes).get());
  }
  size_t Stored() const { return S().bookings.size(); }
};

TEST_F(EpgBookTest, ABookingListsBackAsTheGuideGaveIt) {
  EPG_ServiceDetail d = Detail(12);
  auto e = Event(20, 30, 75, std::string(96, 'n'));
  ASSERT_EQ(APP_EPG_BookEvent(&d, e.get()), 0);
  ASSERT_EQ(Stored(), 1u);
  // The toolkit's own fields: the start and the channel of the three-digit number.
  const TTK_BookRecord& r = S().bookings[0];
  EXPECT_EQ(r.start.year, 2024);
  EXPECT_EQ(r.start.hour, 20);
  EXPECT_EQ(r.start.min, 30);
  EXPECT_EQ(r.start.sec, 0);
  EXPECT_EQ(r.chan.chan_3digit_num, 12);
  EXPECT_EQ(r.chan.ChanType, 4u);

  uint8_t count = 0;
  std::vector<EPG_ServiceDetail> services(TTK_MAX_BOOKINGS);
  auto events = std::make_unique<EPG_EventExtendInfo[]>(TTK_MAX_BOOKINGS);
  std::memset(events.get(), 0, sizeof(EPG_EventExtendInfo) * TTK_MAX_BOOKINGS);
  uint32_t network = 99;
  ASSERT_EQ(APP_EPG_GetBookEventList(&count, services.data(), events.get(), &network), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(network, 4u);
  EXPECT_EQ(services[0].three_digit_num, 12);
  EXPECT_EQ(services[0].name_length, 5);
  EXPECT_EQ(std::memcmp(services[0].name, "Alpha", 5), 0);
  const EPG_EventExtendInfo& got = events[0];
  EXPECT_EQ(got.basic.start_time.uniMin, e->basic.start_time.uniMin);
  EXPECT_EQ(got.basic.end_time.uniMin, e->basic.end_time.uniMin);
  EXPECT_EQ(got.basic.event_name_length, 96);
  EXPECT_EQ(std::memcmp(got.basic.event_name, e->basic.event_name, 96), 0);
  EXPECT_EQ(got.basic.genre[0], 0x2);
  EXPECT_EQ(got.basic.genre[1], 0x5);
  EXPECT_EQ(got.basic.is_booked, 1);
  ASSERT_EQ(got.item_num, 2);
  EXPECT_EQ(std::memcmp(&got.item[0], &e->item[0], sizeof got.item[0]), 0);
  EXPECT_EQ(std::memcmp(&got.item[1], &e->item[1], sizeof got.item[1]), 0);
}

TEST_F(EpgBookTest, AnEmptyStoreListsNothing) {
  uint8_t count = 7;
  EPG_ServiceDetail services[TTK_MAX_BOOKINGS];
  std::memset(services, 0xEE, sizeof services);
  auto events = std::make_unique<EPG_EventExtendInfo[]>(TTK_MAX_BOOKINGS);
  uint32_t network = 99;
  ASSERT_EQ(APP_EPG_GetBookEventList(&count, services, events.get(), &network), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(network, 99u);
  EXPECT_EQ(services[0].three_digit_num, 0xEEEE);
  EXPECT_EQ(APP_EPG_GetBookEventList(nullptr, services, events.get(), &network), -1);
  EXPECT_EQ(APP_EPG_GetBookEventList(&count, services, events.get(), nullptr), -1);
}

TEST_F(EpgBookTest, TheEleventhIsRefusedAndTheSameStartToo) {
  for (int i = 0; i < TTK_MAX_BOOKINGS; ++i) ASSERT_EQ(Book(11, 8 + i, 0, 30), 0) << i;
  EXPECT_EQ(Book(11, 19, 0, 30), 1);
  EXPECT_EQ(Stored(), 10u);
  ASSERT_EQ(APP_EPG_DelBookEvent(9), 0);
  // Another channel at an existing start: 18, nothing added.
  EXPECT_EQ(Book(12, 8, 0, 30), 18);
  EXPECT_EQ(Stored(), 9u);
}

TEST_F(EpgBookTest, TheClashIsRememberedAndItsCancelFreesTheSlot) {
  ASSERT_EQ(Book(11, 20, 0, 60), 0);
  auto other = Event(20, 0, 30, "film");
  EXPECT_EQ(APP_EPG_IsBookEventConflict(&other->basic), 1);
  EXPECT_EQ(APP_EPG_DelConflictBookEvent(), 0);
  EXPECT_EQ(Stored(), 0u);
  EXPECT_EQ(APP_EPG_DelConflictBookEvent(), 0);  // nothing remembered any more
  EPG_ServiceDetail d = Detail(12);
  EXPECT_EQ(APP_EPG_BookEvent(&d, other.get()), 0);
  // A minute apart is no clash.
  auto later = Event(20, 1, 30);
  EXPECT_EQ(APP_EPG_IsBookEventConflict(&later->basic), 0);
  EXPECT_EQ(APP_EPG_IsBookEventConflict(nullptr), 0);
}

TEST_F(EpgBookTest, CancellingByIndexChecksTheIndex) {
  ASSERT_EQ(Book(11, 20, 0, 60), 0);
  ASSERT_EQ(Book(11, 21, 0, 60), 0);
  EXPECT_EQ(APP_EPG_DelBookEvent(2), -1);
  EXPECT_EQ(APP_EPG_DelBookEvent(10), -1);
  EXPECT_EQ(APP_EPG_DelBookEvent(-1), -1);
  EXPECT_EQ(Stored(), 2u);
  ASSERT_EQ(APP_EPG_DelBookEvent(1), 0);
  ASSERT_EQ(Stored(), 1u);
  EXPECT_EQ(S().bookings[0].start.hour, 20);
}

// A store that reports more bookings than it holds is refused everywhere: nothing is read past the
// ten records and nothing is removed.
TEST_F(EpgBookTest, ACountOverTenIsRefused) {
  for (int i = 0; i < TTK_MAX_BOOKINGS; ++i) ASSERT_EQ(Book(11, 8 + i, 0, 30), 0);
  S().bookings.push_back(S().bookings.back());  // the fake reports 11 and copies 10
  uint8_t count = 0;
  EPG_ServiceDetail services[TTK_MAX_BOOKINGS];
  auto events = std::make_unique<EPG_EventExtendInfo[]>(TTK_MAX_BOOKINGS);
  uint32_t network = 0;
  EXPECT_EQ(APP_EPG_GetBookEventList(&count, services, events.get(), &network), -1);
  EXPECT_EQ(APP_EPG_DelBookEvent(0), -1);
  auto e = Event(8, 0, 30);
  EXPECT_EQ(APP_EPG_IsBookEventConflict(&e->basic), -1);
  epgfake::SetPf(kSid, At(kSid, 1, 2024, 5, 14, 8, 15, 60), At(kSid, 2, 2024, 5, 14, 9, 15, 60));
  const int changes = S().booking_changes;
  ap_epg_checkbookevents(0, kSid, 0);
  EXPECT_EQ(S().booking_changes, changes);
  EXPECT_EQ(appsvc::CountNotify(EPG_BOOK_REMOVED_NOTIFY), 0u);
}

// The check against the present/following events: present 20:00-21:00, following 21:00-22:00
// unless a case changes them; each row lists the bookings of the service (start, minutes) and
// which of them must remain.
struct PfCase {
  const char* what;
  int present_minutes;     // -1: undecided
  int following_minutes;
  std::vector<std::pair<int, int>> bookings;  // start minute after 20:00, length
  std::vector<int> kept;                      // their start minutes after 20:00
};

void PrintTo(const PfCase& c, std::ostream* os) { *os << c.what; }

class EpgBookPfCheck : public EpgBookTest, public ::testing::WithParamInterface<PfCase> {};

TEST_P(EpgBookPfCheck, DropsOnlyTheVanishedProgrammes) {
  const PfCase& c = GetParam();
  epgfake::SetPf(kSid, At(kSid, 1, 2024, 5, 14, 20, 0, c.present_minutes),
                 At(kSid, 2, 2024, 5, 14, 21, 0, c.following_minutes));
  for (const auto& b : c.bookings) ASSERT_EQ(Book(11, 20 + b.first / 60, b.first % 60, b.second), 0);
  ASSERT_EQ(Book(12, 20, 40, 15), 0);  // another service's booking inside the running programme
  ap_epg_checkbookevents(0, kSid, 0);
  std::vector<int> kept;
  bool other = false;
  for (const TTK_BookRecord& r : S().bookings) {
    if (r.chan.chan_3digit_num == 12) {
      other = true;
      continue;
    }
    kept.push_back((r.start.hour - 20) * 60 + r.start.min);
  }
  EXPECT_TRUE(other);
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(appsvc::CountNotify(EPG_BOOK_REMOVED_NOTIFY), c.bookings.size() - c.kept.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EpgBookPfCheck,
    ::testing::Values(PfCase{"inside the running programme", 60, 60, {{30, 30}}, {}},
                      PfCase{"the following programme as it stands", 60, 60, {{60, 60}}, {60}},
                      PfCase{"the following programme lengthened by ten minutes", 60, 70, {{60, 60}}, {}},
                      PfCase{"at the present start", 60, 60, {{0, 60}}, {0}},
                      PfCase{"an undecided present end removes nothing", -1, 60, {{30, 30}, {90, 10}}, {30, 90}},
                      PfCase{"two stale ones of one service", 60, 60, {{10, 20}, {70, 20}, {120, 30}}, {120}}));

TEST_F(EpgBookTest, WithoutPresentFollowingDataNothingIsRemoved) {
  ASSERT_EQ(Book(11, 20, 30, 30), 0);
  ap_epg_checkbookevents(0, kSid, 0);  // the fake has no p/f of the service
  EXPECT_EQ(Stored(), 1u);
  ap_epg_checkbookevents(1, kSid, 0);  // BS: the terrestrial booking is no booking of it
  ap_epg_checkbookevents(9, kSid, 0);
  EXPECT_EQ(Stored(), 1u);
}

// The check against the guide page: only bookings inside the page's hours; kept where the row holds
// a programme of the same start and end.
TEST_F(EpgBookTest, TheGuidePageCheckKeepsWhatTheRowShowsAndLeavesOtherHours) {
  epgfake::SetNow(2024, 5, 14, 10, 0);
  epgfake::AddSchedule(0, At(kSid, 1, 2024, 5, 14, 10, 0, 60));
  epgfake::AddSchedule(0, At(kSid, 2, 2024, 5, 14, 11, 0, 60));
  epgfake::AddSchedule(0, At(kSid, 3, 2024, 5, 14, 12, 0, 60));
  ASSERT_EQ(epgfake::OpenAirPage({kSid, kOther}, kSid, 2, 3), 0);
  ASSERT_EQ(Book(11, 11, 0, 60), 0);   // as the row shows it
  ASSERT_EQ(Book(11, 11, 30, 30), 0);  // no such programme
  ASSERT_EQ(Book(11, 18, 0, 30), 0);   // outside the page's hours
  ap_epg_checkbookevents(0, kSid, 1);
  ASSERT_EQ(Stored(), 2u);
  EXPECT_EQ(S().bookings[0].start.hour, 11);
  EXPECT_EQ(S().bookings[0].start.min, 0);
  EXPECT_EQ(S().bookings[1].start.hour, 18);
  EXPECT_EQ(appsvc::CountNotify(EPG_BOOK_REMOVED_NOTIFY), 1u);
}

}  // namespace
