// The present/following refresh of the guide page over the guide's fakes: the comparison of the page
// with the new p/f events, the reload and its notice, the booking check, and the hand-over from the
// toolkit's notification thread to the main thread (the page store is only ever touched there).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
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
constexpr uint16_t kOff = 0x402;  // listed, not on the two-row page
const std::vector<uint16_t> kThree = {kSid, 0x401, kOff};

class EpgRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epgfake::Reset();  // 2024-05-14 10:40
    ShowGuide(true);
    // 10:00 has no schedule event: the row shows a gap there until the present event is known.
    for (uint16_t sid : kThree) {
      epgfake::AddSchedule(0, At(sid, 2, 2024, 5, 14, 11, 0, 60));
      epgfake::AddSchedule(0, At(sid, 3, 2024, 5, 14, 12, 0, 60));
    }
  }
  void TearDown() override {
    APP_EPG_RunPendingRefresh();
    ap_epg_clear_page();
  }
  static void ShowGuide(bool on) { appsvc::Lock().state.ui_flags = on ? EPG_UI_FLAG_GUIDE : 0; }
  static void Open() { ASSERT_EQ(epgfake::OpenAirPage(kThree, kSid, 2, 3), 0); }
  static void PresentFollowing(uint16_t sid, int following_minute = 0) {
    epgfake::SetPf(sid, At(sid, 1, 2024, 5, 14, 10, 0, 60), At(sid, 2, 2024, 5, 14, 11, following_minute, 60));
  }
  static size_t Reads() { return epgtk::S().requests.size(); }
  // A booking of a service at h:m for `minutes` (three-digit numbers 11, 12, 13 in list order).
  static void Book(uint16_t number, int h, int m, int minutes) {
    TTK_ChanStruct chan{};
    uint32_t room = 1;
    ASSERT_EQ(Corv_Ttk_Chan_Get_ServicesBy3DigitNum(0, number, &chan, &room), 0u);
    BookProgramEntry* entry = new BookProgramEntry();
    entry->start = AribDateTime{2024, 5, 14, 2, static_cast<uint8_t>(h), static_cast<uint8_t>(m), 0};
    entry->chan = chan;
    const int end = h * 60 + m + minutes;
    entry->end = AribDateTime{2024, 5, 14, 2, static_cast<uint8_t>(end / 60), static_cast<uint8_t>(end % 60), 0};
    TTK_BookRecord record;
    ap_epg_book_to_record(entry, &record);
    delete entry;
    ASSERT_EQ(Corv_Ttk_Booking_SetEvent(&record, 1), 0u);
  }
  static std::vector<std::string> Row0() { return epgfake::Row(0); }
};

TEST_F(EpgRefreshTest, WithTheGuideOffOnlyTheBookingCheckRuns) {
  Open();
  ShowGuide(false);
  PresentFollowing(kSid);
  Book(11, 10, 30, 30);  // inside the running programme
  const size_t reads = Reads();
  const std::vector<std::string> row = Row0();
  EXPECT_EQ(APP_EPG_pfUpdate_Notify(0, kSid), 1);
  EXPECT_TRUE(S().bookings.empty());
  EXPECT_EQ(appsvc::CountNotify(EPG_BOOK_REMOVED_NOTIFY), 1u);
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(Row0(), row);
  EXPECT_EQ(appsvc::CountNotify(APP_EVENT_EPG_PF_REFRESH), 0u);
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 1);
}

TEST_F(EpgRefreshTest, AServiceOffThePageOnlyRunsTheBookingCheck) {
  Open();
  PresentFollowing(kOff);
  Book(13, 10, 30, 30);
  const size_t reads = Reads();
  EXPECT_EQ(ap_epg_pf_refresh(0, kOff), 0);
  EXPECT_TRUE(S().bookings.empty());
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 0u);
}

TEST_F(EpgRefreshTest, APageThatMatchesIsLeftAlone) {
  PresentFollowing(kSid);
  Open();  // the page's load takes the present event in
  ASSERT_EQ(Row0()[0], "1@1000-1100");
  const size_t reads = Reads();
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 1);
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 0u);
}

TEST_F(EpgRefreshTest, AGapAtThePresentReloadsThePageAndTellsTheUiOnce) {
  Open();
  ASSERT_EQ(Row0()[0], "-@0900-1100");
  PresentFollowing(kSid);
  const size_t reads = Reads();
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 0);
  EXPECT_GT(Reads(), reads);
  EXPECT_EQ(Row0()[0], "1@1000-1100");
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 1u);
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 1);  // now in step
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 1u);
}

TEST_F(EpgRefreshTest, AFollowingEventAMinuteLateIsNoPair) {
  Open();
  PresentFollowing(kSid, 1);
  const size_t reads = Reads();
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 1);
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(Row0()[0], "-@0900-1100");
}

TEST_F(EpgRefreshTest, APastPageMovesToTheCurrentHour) {
  Open();
  ASSERT_EQ(APP_EPG_SetPageWindow(6, 3, kSid, 2, 0), 0);
  ASSERT_EQ(pageEPG.start_hour, 6);
  PresentFollowing(kSid);
  EXPECT_EQ(ap_epg_pf_refresh(0, kSid), 0);
  EXPECT_EQ(pageEPG.start_hour, 10);
  EXPECT_EQ(pageEPG.start_time, Unimin(2024, 5, 14, 10, 0));
  EXPECT_EQ(pageEPG.end_time, Unimin(2024, 5, 14, 13, 0));
  EXPECT_EQ(pageEPG.align_start_hour, 9);
  EXPECT_EQ(pageEPG.align_hour_num, 6);
  EXPECT_EQ(Row0()[0], "1@1000-1100");
}

// The notification thread queues the refresh and posts the application code once for the batch; the
// page changes only when the main thread runs it.
TEST_F(EpgRefreshTest, TheNotificationThreadLeavesThePageToTheMainThread) {
  Open();
  PresentFollowing(kSid);
  const size_t reads = Reads();
  const std::vector<std::string> row = Row0();
  std::vector<int> results;
  std::thread worker([&] {
    results.push_back(APP_EPG_pfUpdate_Notify(0, kSid));
    results.push_back(APP_EPG_pfUpdate_Notify(0, kSid));
    results.push_back(APP_EPG_pfUpdate_Notify(0, 0x401));
  });
  worker.join();
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Reads(), reads);
  EXPECT_EQ(Row0(), row);
  EXPECT_EQ(appsvc::CountNotify(APP_EVENT_EPG_PF_REFRESH), 1u);
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 0u);

  EXPECT_EQ(APP_EPG_RunPendingRefresh(), 2);  // the service once, and the other
  EXPECT_EQ(Row0()[0], "1@1000-1100");
  EXPECT_EQ(appsvc::CountNotify(EPG_PAGE_UPDATED_NOTIFY), 1u);
  EXPECT_EQ(APP_EPG_RunPendingRefresh(), 0);
  // A later update posts the code again.
  std::thread([] { APP_EPG_pfUpdate_Notify(0, kSid); }).join();
  EXPECT_EQ(appsvc::CountNotify(APP_EVENT_EPG_PF_REFRESH), 2u);
}

// Every row runs on without gap or overlap and its shown window lies inside it.
void ExpectWhole() {
  for (int r = 0; r < pageEPG.service_num; ++r) {
    const int n = pageEPG.event_num[r];
    ASSERT_GT(n, 0);
    ASSERT_LE(n, EPG_ROW_EVENTS);
    for (int i = 0; i + 1 < n; ++i)
      ASSERT_EQ(pageEPG.events[r][i].end_time.uniMin, pageEPG.events[r][i + 1].start_time.uniMin) << r << " " << i;
    ASSERT_GE(pageEPG.shown_start_idx[r], 0);
    ASSERT_LE(pageEPG.shown_start_idx[r] + pageEPG.shown_event_num[r], n);
  }
}

// p/f updates of every service arrive on another thread while the main thread scrolls the page,
// changes the present event's length between passes (so that rows go stale and refreshes reload)
// and runs the refreshes handed to it: the page stays whole throughout.
TEST_F(EpgRefreshTest, UpdatesArrivingWhileTheMainThreadScrollsLeaveThePageWhole) {
  Open();
  for (uint16_t sid : kThree) PresentFollowing(sid);
  constexpr int kUpdates = 300;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kUpdates; ++i) APP_EPG_pfUpdate_Notify(0, kThree[i % kThree.size()]);
    done = true;
  });
  int ran = 0, passes = 0;
  for (bool last = false; !last; ++passes) {
    last = done.load();
    for (uint16_t sid : kThree) {
      const int split = passes % 2 ? 30 : 60;
      epgfake::SetPf(sid, At(sid, 1, 2024, 5, 14, 10, 0, split), At(sid, 2, 2024, 5, 14, 10, split, 60));
    }
    ASSERT_EQ(APP_EPG_Rightshift_Services_Forpage(1), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectWhole());
    ran += APP_EPG_RunPendingRefresh();
    ASSERT_NO_FATAL_FAILURE(ExpectWhole());
  }
  worker.join();
  ran += APP_EPG_RunPendingRefresh();
  EXPECT_GT(ran, 0);
  EXPECT_LE(ran, kUpdates);
  EXPECT_GT(passes, 0);
}

}  // namespace
