// The detail screen's record over the guide's fakes: item 0 the short text, the extended items, the
// present/following fallback, the information key (mode 1) with its one-row page fallback, search
// results (mode 3) and events by id.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "app_services_fake.h"
#include "epg_guide_fake.h"
#include "epg_search_fake.h"

namespace {

using epgfake::At;
using epgfake::Ev;
using epgfake::Unimin;

const std::vector<uint16_t> kSix = {0x400, 0x401, 0x402, 0x403, 0x404, 0x405};

class EpgDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    epgfake::Reset();  // the clock: 2024-05-14 10:40
    epgsearchfake::Reset();
    info_ = std::make_unique<EPG_EventExtendInfo>();
  }
  void TearDown() override {
    APP_EPG_DeInit();
    std::memset(&gSEventData, 0, sizeof gSEventData);
  }

  static std::string Content(const EPG_ExtendItem& item) {
    return std::string(reinterpret_cast<const char*>(item.content), item.content_len);
  }
  static std::string Name(const EPG_ExtendItem& item) {
    return std::string(reinterpret_cast<const char*>(item.name), item.name_len);
  }

  std::unique_ptr<EPG_EventExtendInfo> info_;
};

const std::string kNoHeading("\xFF\xFF\xFF\xFF", 4);

// An item loop of one extended descriptor: (heading, text) pairs.
std::string Items(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  for (const auto& [name, text] : items) {
    out += static_cast<char>(name.size());
    out += name;
    out += static_cast<char>(text.size());
    out += text;
  }
  return out;
}

TEST_F(EpgDetailTest, APageEventsShortTextIsItemZeroCutTo192) {
  Ev e = At(0x400, 1, 2024, 5, 14, 12, 0, 60);
  e.text = std::string(250, 't');
  epgfake::AddSchedule(0, e);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  ASSERT_EQ(ap_epg_get_focuseventdetailinfo_forepg(0x400, Unimin(2024, 5, 14, 12, 0), info_.get()), 0);
  ASSERT_EQ(info_->item_num, 1);
  EXPECT_EQ(Name(info_->item[0]), kNoHeading);
  EXPECT_EQ(Content(info_->item[0]), std::string(192, 't'));
  // The same by event id.
  std::memset(info_.get(), 0, sizeof *info_);
  ASSERT_EQ(ap_epg_get_event_fullinfo_byeventID(0x7FE0, 0x7FE0, 0x400, 1, info_.get()), 0);
  EXPECT_EQ(info_->item[0].content_len, 192);
  EXPECT_EQ(info_->basic.start_time.uniMin, Unimin(2024, 5, 14, 12, 0));
}

TEST_F(EpgDetailTest, AnEventWithoutTextsShowsAnEmptyTextItemAndGivesOne) {
  epgfake::AddSchedule(0, At(0x400, 1, 2024, 5, 14, 12, 0, 60));
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  std::memset(info_.get(), 0x77, sizeof *info_);
  ASSERT_EQ(ap_epg_get_focuseventdetailinfo_forepg(0x400, Unimin(2024, 5, 14, 12, 0), info_.get()), 1);
  EXPECT_EQ(info_->item_num, 1);
  EXPECT_EQ(Name(info_->item[0]), kNoHeading);
  EXPECT_EQ(info_->item[0].content_len, 0);
  // The detail screen's entry point on the terrestrial page: 0.
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(0x400, Unimin(2024, 5, 14, 12, 0), 0, info_.get()), 0);
  EXPECT_EQ(info_->item_num, 1);
  // No event at that time, or a service off the page: -1.
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(0x400, Unimin(2024, 5, 14, 12, 5), 0, info_.get()), -1);
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(0x999, Unimin(2024, 5, 14, 12, 0), 0, info_.get()), -1);
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(0x400, 0, 0, nullptr), -1);
}

TEST_F(EpgDetailTest, AShortTextAndTwoExtendedItemsGiveThreeItems) {
  Ev e = At(0x401, 2, 2024, 5, 14, 12, 0, 60);
  e.text = "story";
  e.extended = {Items({{"cast", "A and B"}}), Items({{"music", "C"}})};
  epgfake::AddSchedule(0, e);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  ASSERT_EQ(ap_epg_get_focuseventdetailinfo_forepg(0x401, Unimin(2024, 5, 14, 12, 0), info_.get()), 1);
  ASSERT_EQ(info_->item_num, 3);
  EXPECT_EQ(Content(info_->item[0]), "story");
  EXPECT_EQ(Name(info_->item[1]), "cast");
  EXPECT_EQ(Content(info_->item[1]), "A and B");
  EXPECT_EQ(Name(info_->item[2]), "music");
  EXPECT_EQ(Content(info_->item[2]), "C");
}

TEST_F(EpgDetailTest, ARunningEventWithoutScheduleTextTakesThePresentEventsItems) {
  Ev e = At(0x400, 1, 2024, 5, 14, 10, 0, 60);  // runs now (10:40)
  e.text = "now on";
  epgfake::AddSchedule(0, e);
  Ev present = e;
  present.extended = {Items({{"guest", "D"}})};
  epgfake::SetPf(0x400, present, std::nullopt);
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  ASSERT_EQ(ap_epg_get_focuseventdetailinfo_forepg(0x400, Unimin(2024, 5, 14, 10, 0), info_.get()), 0);
  ASSERT_EQ(info_->item_num, 2);
  EXPECT_EQ(Content(info_->item[0]), "now on");
  EXPECT_EQ(Name(info_->item[1]), "guest");

  // Without present/following data: 1, the short text kept.
  epgfake::SetPf(0x400, std::nullopt, std::nullopt);
  epgtk::S().pf_by_service.erase(0x400);
  ASSERT_EQ(ap_epg_get_focuseventdetailinfo_forepg(0x400, Unimin(2024, 5, 14, 10, 0), info_.get()), 1);
  EXPECT_EQ(info_->item_num, 1);
  EXPECT_EQ(Content(info_->item[0]), "now on");
}

TEST_F(EpgDetailTest, TheInformationKeyShowsThePresentEvent) {
  Ev present = At(0x402, 5, 2024, 5, 14, 10, 30, 30);
  present.text = "live";
  present.extended = {Items({{"host", "E"}})};
  epgfake::SetPf(0x402, present, std::nullopt);
  epgfake::AddSchedule(0, present);  // its extended items come from the schedule by its ids
  ttkdouble::S().current = ttkdouble::AddAir(11, 0x402);
  ASSERT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, -1, 1, info_.get()), 0);
  EXPECT_EQ(info_->basic.start_time.uniMin, Unimin(2024, 5, 14, 10, 30));
  ASSERT_EQ(info_->item_num, 2);
  EXPECT_EQ(Content(info_->item[0]), "live");
  EXPECT_EQ(Name(info_->item[1]), "host");

  // A present event that is not running now: -2.
  epgfake::SetNow(2024, 5, 14, 11, 30);
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, -1, 1, info_.get()), -2);
  // Before the first broadcast time: -2.
  appsvc::Lock().state.now = AribDateTime{};
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, -1, 1, info_.get()), -2);
}

TEST_F(EpgDetailTest, TheInformationKeysPageFallbackLeavesAnOpenGuidePageWhole) {
  // The guide is open on six services; the current channel's present event cannot be read, so the
  // event comes from a one-row page of the current channel.
  for (int i = 0; i < 6; ++i) {
    Ev e = At(kSix[i], static_cast<uint16_t>(10 + i), 2024, 5, 14, 10, 0, 120);
    e.text = "text" + std::to_string(i);
    epgfake::AddSchedule(0, e);
  }
  ASSERT_EQ(epgfake::OpenAirPage(kSix, 0x400, 6, 3), 0);
  ttkdouble::S().current = ttkdouble::S().air[2].chan;  // the viewer is on 0x402
  auto open = std::make_unique<EPG_PageStore>(pageEPG);

  const int ret = APP_EPG_GetEventExtendInfoByUniMin(-1, -1, 1, info_.get());
  EXPECT_EQ(ret, 1);  // the page's answer: running, no extended items anywhere
  EXPECT_EQ(Content(info_->item[0]), "text2");
  EXPECT_EQ(info_->basic.start_time.uniMin, Unimin(2024, 5, 14, 10, 0));
  EXPECT_EQ(std::memcmp(open.get(), &pageEPG, sizeof pageEPG), 0) << "the open page was changed";
  EXPECT_EQ(pageEPG.service_num, 6);
  EXPECT_EQ(APP_EPG_Init_Right(), 0);
}

TEST_F(EpgDetailTest, ASearchResultsDetailIsReadByItsIds) {
  ttkdouble::AddSat(TV_BS_DIGITAL, 0x101);
  Ev e = At(0x101, 9, 2024, 5, 15, 20, 0, 60);
  e.text = "result";
  e.has_content = true;
  e.genre[0] = 0x51;
  epgfake::AddSchedule(1, e);
  gSEventData.total_sevent_num = 1;
  gSEventData.hits[0] = epgsearchfake::MakeHit(4, 0x101, 9, 2024, 5, 15, 20, 0);
  gSEventData.results[0].network_type = 1;
  gSEventData.results[0].three_digit_num = 0x101;
  gSEventData.results[0].service_id = 0x101;
  ASSERT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, 0, 3, info_.get()), 0);
  EXPECT_EQ(Content(info_->item[0]), "result");
  EXPECT_EQ(info_->basic.genre[0], 0x51);
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, 1, 3, info_.get()), -1);  // index = count
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, -1, 3, info_.get()), -1);
  // A result without channel: the look-up's result.
  gSEventData.results[0].three_digit_num = 0x1FF;
  EXPECT_EQ(APP_EPG_GetEventExtendInfoByUniMin(-1, 0, 3, info_.get()), 23);
}

TEST_F(EpgDetailTest, AnEventThatCannotBeFetchedIsReportedAsSuch) {
  EXPECT_EQ(ap_epg_get_event_fullinfo_byeventID(1, 2, 0x400, 77, info_.get()), -1);
  EXPECT_EQ(info_->basic.video_component, 0xFF);
  EXPECT_EQ(ap_epg_get_eventextend_byid(1, 2, 0x400, 77, info_.get()), -1);
  EXPECT_EQ(ap_epg_get_eventextend_byid(1, 2, 0x400, 77, nullptr), -1);
}

}  // namespace
