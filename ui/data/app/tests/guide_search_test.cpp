// The programme search: the days and conditions screens, the result list over the page store
// fake's result store, its texts (judged by iconv) and booking a result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DAppPSResult.h"
#include "DAppProgramSearch.h"
#include "DAppProgramSearchDate.h"
#include "app_fake.h"
#include "app_root.h"
#include "epg_page_fake.h"
#include "pelo/image.h"

namespace {

using apptest::Iconv;
using apptest::TextOf;

// Expected texts are written in UTF-8 and converted for comparison. The tests pair Euc with a
// reported encoding of 25 and Gb with 3.
std::string Euc(const std::string& utf8) { return Iconv("EUC-JP", utf8); }
std::string Gb(const std::string& utf8) { return Iconv("GB2312", utf8); }

// Times here are plain minute counts, so tests add offsets to this midnight: kMonday13 + 13 * 60 +
// 5 is 13:05 on that day.
const int kMonday13 = epgfake::Unimin(2026, 4, 13, 0, 0);  // Monday 13 April 2026

// Puts the three data sets of the search on their slots of one installed root, over a page whose
// clock stands at 09:00. Reset comes first in SetUp because Install and Today put in handlers of
// their own, which a later Reset would take away again. The sets work together through shared
// state: the days and conditions chosen in two of them decide what the third one asks the store
// for.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    days_ = new DAppProgramSearchDate(&root_->Slot("DataProgramSearchDate"));
    conditions_ = new DAppProgramSearch(&root_->Slot("DataProgramSearch"));
    results_ = new DAppPSResult(&root_->Slot("DataPSResult"));
    epgfake::Page page;
    page.services = {{0x5C68, 11, "", 1, 1}};
    page.now = kMonday13 + 9 * 60;
    epgfake::Install(page);
    Today(kMonday13);
  }
  void TearDown() override { appfake::Reset(); }
  // The application's clock on that day.
  void Today(int unimin) {
    // The minute is captured by value, so the handler stays valid after Today returns. A second
    // call replaces the handler, which is how a test moves the clock.
    appfake::on::APP_Time_GetTime = [unimin](AribDateTime* now) {
      *now = epgfake::DateTimeOf(unimin);
      return 0;
    };
  }
  // The service id repeats the channel number, so one number identifies a result in every lookup.
  // The default title is the one the title tests read back as 日.
  epgfake::Result Result(int network, int channel, int start, const std::string& title = "\x1B\x24\x42\x46\x7C") {
    epgfake::Result r;
    r.network = network;
    r.channel = channel;
    r.service_id = channel;
    r.start = start;
    r.title = title;
    return r;
  }
  void Run(std::vector<epgfake::Result> found) {
    // The store must hold the results before the trigger is set, because setting kSearch to 1 runs
    // the search at once.
    epgfake::Results() = std::move(found);
    results_->SetInteger(0, DPSResult::kSearch, 1);
  }
  int Event(unsigned int event, int* result = nullptr) {
    // The tests never expect -7, so an answer the handler did not write cannot pass for a real 0
    // or 1.
    int ignored = -7;
    return static_cast<peloxx::IEventListener&>(*results_).OnEvent(event, result ? result : &ignored);
  }

  apptest::InstalledRoot root_;
  DAppProgramSearchDate* days_ = nullptr;
  DAppProgramSearch* conditions_ = nullptr;
  DAppPSResult* results_ = nullptr;
};

TEST_F(Search, CheckedDaysMakeTheDateTextThatTheTriggerCopiesIntoTheConditions) {
  for (int i = 0; i < 8; ++i) TextOf(*days_, i, DProgramSearchDate::kDate);
  int encoding = -1;
  EXPECT_EQ(TextOf(*days_, 0, DProgramSearchDate::kDate, &encoding), Euc("13(月)"));
  EXPECT_EQ(encoding, 25);
  days_->SetInteger(0, DProgramSearchDate::kDataCheck, 1);
  days_->SetInteger(2, DProgramSearchDate::kDataCheck, 1);
  // DateString is a global that holds the labels of the checked days, joined by commas. Item 0 is
  // today, so items 0 and 2 give the 13th and the 15th. Unchecking item 0 further down rebuilds
  // the text with the 15th alone.
  EXPECT_EQ(std::string(DateString), Euc("13(月),15(水)"));
  EXPECT_EQ(days_->GetInteger(2, DProgramSearchDate::kDataCheck), 1);
  EXPECT_EQ(days_->GetInteger(1, DProgramSearchDate::kDataCheck), 0);

  // The count is taken before the trigger so that only its growth matters, not how many updates
  // came earlier.
  const int updates = root_->Slot("DataProgramSearch").updates;
  conditions_->SetInteger(0, DProgramSearch::kUpdateTrigger, 1);
  EXPECT_EQ(TextOf(*conditions_, 0, DProgramSearch::kDate), Euc("13(月),15(水)"));
  EXPECT_GT(root_->Slot("DataProgramSearch").updates, updates);

  days_->SetInteger(0, DProgramSearchDate::kDataCheck, 0);
  EXPECT_EQ(std::string(DateString), Euc("15(水)"));
}

TEST_F(Search, DayLabelsRunIntoTheNextMonthAndOutsideTheDaysThereIsNone) {
  // Counting on from 31 January, item 1 is Sunday 1 February and item 7 is Saturday the 7th. Item
  // 7 is the last valid one: item 8 gives an empty text with encoding 0 instead of 25.
  Today(epgfake::Unimin(2026, 1, 31, 8, 0));  // a Saturday
  EXPECT_EQ(TextOf(*days_, 1, DProgramSearchDate::kDate), Euc("1(日)"));
  EXPECT_EQ(TextOf(*days_, 7, DProgramSearchDate::kDate), Euc("7(土)"));
  int encoding = -1;
  EXPECT_EQ(TextOf(*days_, 8, DProgramSearchDate::kDate, &encoding), "");
  EXPECT_EQ(encoding, 0);
  // The check mark is an integer field, so reading it as text gives nothing even for a valid day.
  EXPECT_EQ(TextOf(*days_, 0, DProgramSearchDate::kDataCheck), "");
}

TEST_F(Search, TheSearchAsksForTheNetworkGenresAndCheckedDays) {
  // The network sent to the store is the source plus one: -1 asks with 0 here, and 2 asks with 3
  // below.
  conditions_->SetInteger(0, DProgramSearch::kSource, -1);
  conditions_->SetInteger(0, DProgramSearch::kLargeGenre, 3);
  conditions_->SetInteger(0, DProgramSearch::kMiddleGenre, 4);
  std::vector<AribDateTime> asked;
  // The store's handler is copied before it is replaced, so the wrapper can note the dates and
  // still pass the call on. Without that the search would find no results.
  auto store = appfake::on::APP_Epg_GetEventByGenre_Date;  // the page fake's result store
  appfake::on::APP_Epg_GetEventByGenre_Date = [&asked, store](int n, int l, int m, AribDateTime* dates, int count) {
    // The dates are copied during the call, as the array belongs to the caller. A count of 0
    // leaves `asked` empty.
    asked.assign(dates, dates + count);
    return store(n, l, m, dates, count);
  };
  Run({});
  EXPECT_EQ(appfake::CallsTo("APP_Epg_GetEventByGenre_Date"),
            std::vector<std::string>{"APP_Epg_GetEventByGenre_Date(0, 3, 4, &, 0)"});
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(results_->GetItemCount(), 0);

  days_->SetInteger(0, DProgramSearchDate::kDataCheck, 1);
  days_->SetInteger(2, DProgramSearchDate::kDataCheck, 1);
  conditions_->SetInteger(0, DProgramSearch::kSource, 2);
  Run({Result(0, 11, kMonday13 + 600), Result(1, 5, kMonday13 + 700)});
  EXPECT_EQ(appfake::CallsTo("APP_Epg_GetEventByGenre_Date").back(), "APP_Epg_GetEventByGenre_Date(3, 3, 4, &, 2)");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].day, 13);
  EXPECT_EQ(asked[1].day, 15);
  // A checked day is asked for from its midnight, not from the current time of day.
  EXPECT_EQ(asked[1].hour, 0);
  EXPECT_EQ(results_->GetItemCount(), 2);
  // kSearch acts as a trigger: it was set to 1 by Run but reads back as 0.
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kSearch), 0);
}

TEST_F(Search, ChannelNumbersWithTheirNetworkAndTheBranchOfSharedNumbers) {
  // Networks 2 and 4 both read as CS, and 9, which has no name of its own here, reads like 0 as
  // terrestrial. Numbers are filled up to three digits, so 5 becomes 005.
  Run({Result(1, 5, kMonday13 + 600), Result(2, 240, kMonday13 + 600), Result(0, 11, kMonday13 + 600),
       Result(4, 55, kMonday13 + 600), Result(9, 7, kMonday13 + 600)});
  const char* expected[] = {"BS005", "CS240", "地上011", "CS055", "地上007"};
  for (int i = 0; i < 5; ++i) {
    int encoding = -1;
    EXPECT_EQ(TextOf(*results_, i, DPSResult::kCNum, &encoding), Euc(expected[i])) << i;
    EXPECT_EQ(encoding, 25);
  }
  // On the terrestrial input, a number two services share shows the result's branch.
  appfake::on::APP_Input_GetInputSrcID = [](int) { return 113; };
  appfake::on::APP_Chan_Get_ServicesBy3DigitNum = [](int, int, TTK_ChanStruct*, int* count) {
    *count = 2;
    return 0;
  };
  // The branch number 1 is what appears as "-1" after 地上011. It is shown because the handler above
  // reports two services for the number.
  appfake::on::Corv_Ttk_Chan_Get_ChanByServiceID = [](uint32_t, uint32_t, TTK_ChanStruct* c) {
    c->branch_num = 1;
    return 0u;
  };
  EXPECT_EQ(TextOf(*results_, 2, DPSResult::kCNum), Euc("地上011-1"));
  // Item 5 lies just past the five results and gives an empty text.
  EXPECT_EQ(TextOf(*results_, 5, DPSResult::kCNum), "");
}

TEST_F(Search, TimesTitlesAndTheClock) {
  // Result sets no duration, so both show the fake's default of one hour: 13:05 ends at 14:05,
  // written as 午後02:05.
  Run({Result(0, 11, kMonday13 + 13 * 60 + 5), Result(0, 11, kMonday13 + 30, "")});
  int encoding = -1;
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPTime, &encoding), Gb("04/13(月) 午後01:05-午後02:05"));
  EXPECT_EQ(encoding, 3);
  EXPECT_EQ(TextOf(*results_, 1, DPSResult::kPTime), Gb("04/13(月) 午前00:30-午前01:30"));
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kTitle, &encoding), Euc("日"));
  EXPECT_EQ(encoding, 25);
  // An empty title reads as a single space, not as an empty string.
  EXPECT_EQ(TextOf(*results_, 1, DPSResult::kTitle), " ");

  // The clock shows dashes until the system time counts as updated, even though Today has already
  // set a time.
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kCurrentTime, &encoding), "--:--");
  EXPECT_EQ(encoding, 3);
  appfake::on::APP_Time_IsSystemTimeUpdated = [] { return 1; };
  Today(kMonday13 + 13 * 60 + 5);
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kCurrentTime), Gb("午後01:05"));
  // Half past noon is 午後00:30: the hour after noon is written as 00, not 12.
  Today(kMonday13 + 12 * 60 + 30);
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kCurrentTime), Gb("午後00:30"));
}

TEST_F(Search, TheCurrentResultIsOnlyAResultOfTheLastSearch) {
  Run({Result(1, 5, kMonday13 + 600), Result(1, 7, kMonday13 + 700)});
  EXPECT_EQ(results_->GetImage(0, DPSResult::kPSSerlogo), nullptr);  // none current yet
  results_->SetInteger(0, DPSResult::kSetCurrentSerID, 1);
  // Returning the service id as the channel number makes the text tell which result is current:
  // "7" can only be the second one.
  appfake::on::APP_Chan_GetChanNumberByServiceID = [](int, int serviceId) { return serviceId; };
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSSerMapNo), "7");
  // With two results the valid indexes are 0 and 1. Both 2 and -1 leave the earlier choice in
  // place, so the number still reads 7.
  results_->SetInteger(0, DPSResult::kSetCurrentSerID, 2);  // past the results: ignored
  results_->SetInteger(0, DPSResult::kSetCurrentSerID, -1);
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSSerMapNo), "7");
  // The image request made before any result was current returned null without asking for a logo,
  // so the call log is still empty here.
  EXPECT_EQ(appfake::CallsTo("APP_Logo_GetImageInfo"), std::vector<std::string>{});
  results_->GetImage(0, DPSResult::kPSSerlogo);
  EXPECT_EQ(appfake::CallsTo("APP_Logo_GetImageInfo"),
            std::vector<std::string>{"APP_Logo_GetImageInfo(154, 7, &, &, &, &, 2)"});
}

TEST_F(Search, SoundPictureAndDescriptionOfTheCurrentResult) {
  epgfake::Result r = Result(0, 11, kMonday13 + 600);
  r.audio = {2, 3};
  r.video = 0xC1;
  // No result is made current in this test; the fields are read at item 0 straight after the
  // search. The second result differs in channel and has no audio or video set, so values taken
  // from the wrong one would show.
  Run({r, Result(0, 12, kMonday13 + 600)});
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSSound), 8);
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSDefinition), 12);
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSDetail_String), Euc("番組概要\n\r"));
  // The text is changed in the store after the search and still appears, so the description is
  // fetched on each read and not kept from the search. With no text, only the heading is returned.
  epgfake::Results()[0].text = "\x1B\x24\x42\x4B\x5C";
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSDetail_String), Euc("番組概要\n\r本"));
  // A failing lookup replaces the whole text, heading included, with the no-data message.
  appfake::on::APP_EPG_GetEventFullInfoByPSResultIdx = [](int, int, EPG_EventExtendInfo*) { return -1; };
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSDetail_String), Euc("番組のデータはありません。"));
}

// Adds two results, channel 11 at 13:00 and channel 12 at 15:00, with the first one current. The
// handlers make service id and three-digit number the same value, so a booking made with
// Booked(11, ...) at 13:00 matches the first result.
class ResultBooking : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    Run({Result(0, 11, kMonday13 + 13 * 60), Result(0, 12, kMonday13 + 15 * 60)});
    results_->SetInteger(0, DPSResult::kSetCurrentSerID, 0);
    appfake::on::APP_GetServiceID_by_3digitalnum = [](int number) { return number; };
    appfake::on::Corv_Ttk_Chan_Get_ChanByServiceID = [](uint32_t, uint32_t id, TTK_ChanStruct* c) {
      *c = TTK_ChanStruct{};
      // The same channel type as in Booked, so that records from this lookup and from the store
      // describe the same channel.
      c->ChanType = 4;
      c->chan_3digit_num = static_cast<uint16_t>(id);
      return 0u;
    };
  }
  // A booking of the toolkit's store for service/channel `channel` at `start`.
  void Booked(int channel, int start) {
    // The booking goes straight into the store, bypassing the application's booking call, so the
    // call log holds only what the result list itself did.
    epgfake::Booking b{};
    b.record.start = epgfake::DateTimeOf(start);
    b.record.chan.ChanType = 4;
    b.record.chan.chan_3digit_num = static_cast<uint16_t>(channel);
    b.service_id = channel;
    b.start = start;
    epgfake::Bookings().push_back(b);
  }
  std::vector<int> Bookings() {
    std::vector<int> out;
    for (const epgfake::Booking& b : epgfake::Bookings()) out.push_back(b.record.chan.chan_3digit_num);
    return out;
  }
};

TEST_F(ResultBooking, TheBookMarkFollowsTheStoreAndAStartedResultReadsTwo) {
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSIsBook), 0);
  Booked(11, kMonday13 + 13 * 60);
  // The booked result's title is moved in by three spaces; the other one is unchanged.
  EXPECT_EQ(TextOf(*results_, 0, DPSResult::kPSResultTitle), Euc("   日"));
  EXPECT_EQ(TextOf(*results_, 1, DPSResult::kPSResultTitle), Euc("日"));
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSIsBookIcon), 1);
  EXPECT_EQ(results_->GetInteger(1, DPSResult::kPSIsBookIcon), 0);
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSIsBook), 1);
  // The clock stands exactly on the start minute, which already counts as started, so the mark
  // changes from 1 to 2.
  epgfake::Current().now = kMonday13 + 13 * 60;
  EXPECT_EQ(results_->GetInteger(0, DPSResult::kPSIsBook), 2);
  EXPECT_EQ(results_->GetInteger(5, DPSResult::kPSIsBook), 0);
}

TEST_F(ResultBooking, UnbookingDeletesOnlyThisResultsBooking) {
  // The booking to remove sits between two others, at index 1, so deleting the first or the last
  // entry by mistake would show in the remaining list.
  Booked(12, kMonday13 + 15 * 60);
  Booked(11, kMonday13 + 13 * 60);
  Booked(13, kMonday13 + 16 * 60);
  TextOf(*results_, 0, DPSResult::kTitle);  // the screen reads the mark
  ASSERT_EQ(results_->GetInteger(0, DPSResult::kPSIsBook), 1);
  EXPECT_EQ(Event(0xF000004Eu), 1);
  EXPECT_EQ(Bookings(), (std::vector<int>{12, 13}));
}

TEST_F(ResultBooking, BookingReplacesTheOthersFromTheHighestIndexDownAndAStartedResultIsTuned) {
  Booked(12, kMonday13 + 15 * 60);
  Booked(13, kMonday13 + 16 * 60);
  int result = -7;
  // Event 0xF000004F only asks whether booking would replace another one and changes nothing;
  // 0xF000004E acts.
  EXPECT_EQ(Event(0xF000004Fu, &result), 1);
  EXPECT_EQ(result, 1);  // another booking would go
  EXPECT_EQ(Event(0xF000004Eu), 1);
  // Deleting from index 1 down to 0 keeps the remaining index valid. Starting with 0 would move
  // channel 13 to index 0, and deleting index 1 would then miss it.
  EXPECT_EQ(appfake::CallsTo("APP_EPG_DelBookEvent"),
            (std::vector<std::string>{"APP_EPG_DelBookEvent(1)", "APP_EPG_DelBookEvent(0)"}));
  EXPECT_EQ(Bookings(), std::vector<int>{11});
  EXPECT_EQ(Event(0xF000004Fu, &result), 1);
  EXPECT_EQ(result, 0);  // this one is the booking

  results_->SetInteger(0, DPSResult::kSetCurrentSerID, 1);
  // One minute after the second result's start, the same event tunes to its channel. The booking
  // for channel 11 stays, as nothing is booked in its place.
  epgfake::Current().now = kMonday13 + 15 * 60 + 1;
  EXPECT_EQ(Event(0xF000004Eu), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Chan_TuneChan"), std::vector<std::string>{"APP_Chan_TuneChan(0, &)"});
  EXPECT_EQ(Bookings(), std::vector<int>{11});
}

TEST_F(ResultBooking, TheBookingCarriesTheChannelsNames) {
  appfake::on::Corv_Ttk_GetChanName = [](TTK_ChanStruct*, char* buffer, uint32_t length, uint8_t* valid) {
    std::snprintf(buffer, length, "%s", "A name longer than the twenty-four bytes");
    *valid = 1;
    return 0u;
  };
  appfake::on::Corv_Ttk_GetTSName = [](TTK_ChanStruct*, char* buffer, uint32_t length) {
    std::snprintf(buffer, length, "%s", "TS");
    return 0u;
  };
  EPG_ServiceDetail booked{};
  // This handler stands in for the store's own, so the booking is only copied out for the checks
  // and does not reach the booking list.
  appfake::on::APP_EPG_BookEvent = [&booked](EPG_ServiceDetail* service, EPG_EventExtendInfo*) {
    booked = *service;
    return 0;
  };
  EXPECT_EQ(Event(0xF000004Eu), 1);
  // The name field takes 24 bytes, so the longer name is cut after "A name longer than the t" and
  // the length says 24. The short provider name keeps its length of 2.
  EXPECT_EQ(booked.name_length, 24);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(booked.name), 24), "A name longer than the t");
  EXPECT_EQ(booked.provider_length, 2);
  EXPECT_EQ(booked.three_digit_num, 11);
  EXPECT_EQ(booked.network_type, 0);
}

}  // namespace
