// The channel banner: the remote control's number entry and its tuning, the clock and source
// labels in GB2312 (judged by iconv), the channel number, and what a one-key source hides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DAppBanner.h"
#include "app_fake.h"
#include "app_root.h"
#include "pelo/image.h"
#include "toolkit_fake.h"

namespace {

// Drives a DAppBanner through its data-set interface while scripted fakes stand in for the
// application and the toolkit. A test sets the hooks (input source, current channel, clock),
// writes digits or integers, sends an event through the listener interface, then compares texts,
// encodings, results and recorded calls. The fakes are global, so both ends of the fixture reset
// them, and loops that compare call logs reset them per case. The banner sits in the root's
// DataBanner slot and ends when that slot is emptied, so nothing here deletes it.
class BannerData : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    toolkitfake::Reset();
    banner_ = new DAppBanner(&root_->Slot("DataBanner"));
  }
  // Some hooks capture locals of the test body by reference, so none may outlive it. This runs
  // before root_ is destroyed, and the banner with it.
  void TearDown() override {
    appfake::Reset();
    toolkitfake::Reset();
  }
  void Source(int source) {
    appfake::on::APP_Input_GetInputSrcID = [source](int) { return source; };
  }
  // Sends character codes, not numeric values, and starts at place 0 on each call. Only the places
  // of the given digits are written, so a shorter entry does not overwrite the tail of a longer
  // one.
  void Type(const char* digits) {
    for (unsigned int i = 0; digits[i]; ++i) banner_->SetChar(0, DBanner::kThreeNumChannel, i, static_cast<unsigned char>(digits[i]));
  }
  // An empty place reads as '-', so the digits 1 and 5 alone come back as "15-".
  std::string Entry() {
    std::string s;
    for (unsigned int i = 0; i < 3; ++i) s += static_cast<char>(banner_->GetChar(0, DBanner::kThreeNumChannel, i));
    return s;
  }
  std::string String(int field, int* encoding = nullptr) { return apptest::TextOf(*banner_, 0, field, encoding); }
  // The return value tells whether the banner handled the event (1) or not (0). The event's own
  // answer goes through `result`, and a local takes it when the caller does not ask.
  int Event(unsigned int event, int* result = nullptr) {
    int ignored = 0;
    return static_cast<peloxx::IEventListener&>(*banner_).OnEvent(event, result ? result : &ignored);
  }
  // The channel is captured by value, so the hook stays valid after the caller's loop variable is
  // gone.
  void CurrentChannel(TTK_ChanStruct channel) {
    appfake::on::APP_Banner_GetCurEventChan = [channel](TTK_ChanStruct* out) {
      *out = channel;
      return 0;
    };
  }

  apptest::InstalledRoot root_;
  DAppBanner* banner_ = nullptr;
};

TEST_F(BannerData, AFreshBannerShowsDashesAndNoItems) {
  EXPECT_EQ(banner_->GetItemCount(), 0);
  EXPECT_EQ(Entry(), "---");
  EXPECT_EQ(banner_->GetInteger(0, DBanner::kOverlapChanNum), 1);
}

TEST_F(BannerData, AnalogDigitsStayWithinThirteenToSixtyThree) {
  Source(111);
  struct Case {
    const char* typed;
    // The first digit is held to 1 to 6 and the pair to 13 to 63. With "68" the 6 stays and the 8
    // becomes 3, giving 63; with "10" the 0 becomes 3, giving 13. The third digit of "359" is kept
    // as typed.
    const char* stored;
  } cases[] = {{"0", "1--"}, {"9", "6--"}, {"7", "6--"}, {"68", "63-"}, {"64", "63-"}, {"63", "63-"},
               {"12", "13-"}, {"10", "13-"}, {"13", "13-"}, {"15", "15-"}, {"359", "359"}};
  for (const Case& c : cases) {
    // Sent before each entry so that a case does not build on the digits of the one before.
    Event(0xf000000b);
    Type(c.typed);
    EXPECT_EQ(Entry(), c.stored) << c.typed;
  }
  // The fourth place is no digit of an analog entry.
  banner_->SetChar(0, DBanner::kThreeNumChannel, 3, '7');
  // The entry still holds "359" from the last case; place 3 reads '3', not the '7' just written.
  EXPECT_EQ(banner_->GetChar(0, DBanner::kThreeNumChannel, 3), static_cast<unsigned short>('3'));
}

TEST_F(BannerData, TuningTheEntryBySourceAndSharedNumbers) {
  struct Case {
    int source;
    const char* typed;
    std::vector<std::string> calls;
  } cases[] = {
      // Two analog digits name a channel from 13 (a second digit below 3 after 1 becomes 3); one
      // digit alone is a one-touch key.
      {111, "12", {"APP_Chan_ThreeNumberTune(13)"}},
      {111, "15", {"APP_Chan_ThreeNumberTune(15)"}},
      {111, "1", {"APP_Chan_OneNumberTune(1)"}},
      {111, "6", {"APP_Chan_OneNumberTune(6)"}},
      {111, "", {}},
      {113, "123", {"APP_Chan_ThreeNumberTune(123)"}},
      {113, "12", {"APP_Chan_ThreeNumberTune(12)"}},
      {154, "007", {"APP_Chan_ThreeNumberTune(7)"}},
      {154, "", {}},
  };
  for (const Case& c : cases) {
    // Drops the calls of the previous case and its hooks too, so the source has to be set again.
    // That must come before Type, because the limits on analog digits already show in the entry
    // before any tuning event.
    appfake::Reset();
    Event(0xf000000b);
    Source(c.source);
    Type(c.typed);
    // The event counts as handled even when the entry is empty and nothing is tuned.
    EXPECT_EQ(Event(0xf000000a), 1);
    // APP_Chan_TuneChan is watched as well, so a tune by service in place of one by number would
    // fail the case. "007" must arrive as 7 and "12-" as 12: leading zeros and empty places do not
    // count.
    EXPECT_EQ(appfake::CallsAmong({"APP_Chan_OneNumberTune", "APP_Chan_ThreeNumberTune", "APP_Chan_TuneChan"}), c.calls)
        << c.source << " " << c.typed;
    EXPECT_EQ(Entry(), "---");
  }
}

// Plays the script's part in a two-step tune. Event 0xf000005e reports how many services share the
// typed number, the script stores that count and the viewer's choice, and event 0xf000000a tunes
// the chosen service.
TEST_F(BannerData, ASharedTerrestrialNumberTunesTheChosenService) {
  Source(113);
  appfake::on::APP_Chan_Get_ServicesBy3DigitNum = [](int network, int number, TTK_ChanStruct* found, int* count) {
    EXPECT_EQ(network, 0);
    EXPECT_EQ(number, 11);
    // `count` works both ways: it comes in as the room in `found` and goes out as the number of
    // services written.
    EXPECT_GE(*count, 3);
    for (int i = 0; i < 3; ++i) {
      found[i] = TTK_ChanStruct{};
      found[i].chan_3digit_num = 11;
      // Branches run from 1 while the array runs from 0, so the branch tuned tells which element
      // was taken.
      found[i].branch_num = static_cast<uint8_t>(i + 1);
    }
    *count = 3;
    return 0;
  };
  std::vector<int> branches;
  appfake::on::APP_Chan_TuneChan = [&branches](int, TTK_ChanStruct* c) {
    branches.push_back(c->branch_num);
    return 0;
  };
  Type("011");
  int result = 0;
  EXPECT_EQ(Event(0xf000005e, &result), 1);
  EXPECT_EQ(result, 3);
  banner_->SetInteger(0, DBanner::kOverlapChanNum, result);
  // The suffix is an index from 0: 1 picks found[1], whose branch is 2.
  banner_->SetInteger(0, DBanner::kChannelSuffix, 1);
  Event(0xf000000a);
  EXPECT_EQ(branches, std::vector<int>{2});
  EXPECT_TRUE(appfake::CallsTo("APP_Chan_ThreeNumberTune").empty());

  // A suffix outside the services found tunes by number instead of reading past them.
  banner_->SetInteger(0, DBanner::kChannelSuffix, 40);
  // The last tune emptied the entry, so the number has to be typed again.
  Type("011");
  Event(0xf000000a);
  EXPECT_EQ(branches.size(), 1u);
  EXPECT_EQ(appfake::CallsTo("APP_Chan_ThreeNumberTune"), std::vector<std::string>{"APP_Chan_ThreeNumberTune(11)"});

  // No services for the number: the script is told 1.
  appfake::on::APP_Chan_Get_ServicesBy3DigitNum = nullptr;
  // `result` still holds 3 from the first query, so reading 1 proves that the event wrote it.
  EXPECT_EQ(Event(0xf000005e, &result), 1);
  EXPECT_EQ(result, 1);
}

TEST_F(BannerData, OneTouchEvents) {
  const std::pair<unsigned int, int> events[] = {{0xf0000012, 11}, {0xf0000013, 12}, {0xf0000016, 10}};
  for (const auto& e : events) {
    appfake::Reset();
    EXPECT_EQ(Event(e.first), 1);
    // Compares the whole call log, so the event may make no other application call.
    EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_Chan_OneNumberTune(" + std::to_string(e.second) + ")"});
  }
  appfake::Reset();
  // Event 0xf0000038 carries no key number of its own; it takes the one stored in this field,
  // tunes it, and then shows the event information, in that order.
  banner_->SetInteger(0, DBanner::kOneNumChannel, 4);
  EXPECT_EQ(Event(0xf0000038), 1);
  EXPECT_EQ(appfake::Calls(),
            (std::vector<std::string>{"APP_Chan_OneNumberTune(4)", "APP_Banner_ShowCurEventInfo(null, 0)"}));
  int result = 5;
  // An event the banner does not own returns 0 and leaves the caller's result alone, which the
  // preset 5 shows.
  EXPECT_EQ(Event(0xf0000011, &result), 0);
  EXPECT_EQ(result, 5);
}

TEST_F(BannerData, TheClockInGB2312) {
  struct Case {
    int updated, hour, minute;
    const char* utf8;
  } cases[] = {{1, 0, 5, "午前00:05"}, {1, 12, 30, "午後00:30"}, {1, 23, 59, "午後11:59"},
               {1, 11, 0, "午前11:00"}, {0, 9, 9, "--:--"}};
  for (const Case& c : cases) {
    appfake::on::APP_Time_IsSystemTimeUpdated = [&c] { return c.updated; };
    appfake::on::APP_Time_GetTime = [&c](AribDateTime* now) {
      *now = AribDateTime{};
      now->hour = static_cast<uint8_t>(c.hour);
      now->min = static_cast<uint8_t>(c.minute);
      return 0;
    };
    // Starts at a value that no check expects, so an encoding left unwritten fails.
    int encoding = -1;
    EXPECT_EQ(String(DBanner::kCurrentTime, &encoding), apptest::Iconv("GB2312", c.utf8)) << c.utf8;
    EXPECT_EQ(encoding, 3);
  }
}

// Fixed bytes check the clock without iconv, which the other label tests rely on for their
// expected values.
TEST_F(BannerData, ClockBytesAsPythonsGB2312CodecGivesThem) {
  // python3: "午前".encode("gb2312") == b"\xce\xe7\xc7\xb0", "午後" == b"\xce\xe7\xe1\xe1".
  appfake::on::APP_Time_IsSystemTimeUpdated = [] { return 1; };
  // The literals are split before "00:05" because a hex escape takes in every hex digit that
  // follows; joined, \xB0 would swallow the zeros.
  const std::pair<int, const char*> cases[] = {{0, "\xCE\xE7\xC7\xB0" "00:05"}, {12, "\xCE\xE7\xE1\xE1" "00:05"}};
  for (const auto& c : cases) {
    appfake::on::APP_Time_GetTime = [&c](AribDateTime* now) {
      *now = AribDateTime{};
      now->hour = static_cast<uint8_t>(c.first);
      now->min = 5;
      return 0;
    };
    EXPECT_EQ(String(DBanner::kCurrentTime), c.second) << c.first;
  }
}

TEST_F(BannerData, SourceLabelsInGB2312) {
  struct Case {
    int source, cs1;
    // Only source 155 is listed with both answers of APP_Win_IsCS1TV, which choose between CS1 and
    // CS2.
    const char* utf8;
  } cases[] = {{111, 1, "地上A"}, {113, 1, "地上D"}, {154, 1, "BS"}, {155, 1, "CS1"}, {155, 0, "CS2"}};
  for (const Case& c : cases) {
    Source(c.source);
    appfake::on::APP_Win_IsCS1TV = [&c] { return c.cs1; };
    int encoding = -1;
    EXPECT_EQ(String(DBanner::kSource, &encoding), apptest::Iconv("GB2312", c.utf8)) << c.utf8;
    EXPECT_EQ(encoding, 3);
  }
}

TEST_F(BannerData, ChannelNumberOfTheCurrentEvent) {
  struct Case {
    int source;
    uint32_t type;
    uint16_t number;
    const char* text;
  } cases[] = {{111, TV_AIR_ANALOG, 5, "5"},   {111, TV_CABLE_ANALOG, 5, "C5"}, {111, TV_AIR_ANALOG, 45, "45"},
               {113, TV_AIR_DIGITAL, 7, "007"}, {154, TV_BS_DIGITAL, 11, "011"}, {155, TV_CS_DIGITAL, 300, "300"}};
  for (const Case& c : cases) {
    Source(c.source);
    TTK_ChanStruct channel{};
    channel.ChanType = c.type;
    channel.chan_3digit_num = c.number;
    CurrentChannel(channel);
    int encoding = -1;
    EXPECT_EQ(String(DBanner::kChannelNum, &encoding), c.text);
    EXPECT_EQ(encoding, 25);
  }
  // Without a current channel the number is an empty text and the key position is 0.
  appfake::on::APP_Banner_GetCurEventChan = nullptr;
  EXPECT_EQ(String(DBanner::kChannelNum), "");
  EXPECT_EQ(banner_->GetInteger(0, DBanner::kPosition), 0);
}

TEST_F(BannerData, EventTimeAndFormatTexts) {
  appfake::on::APP_Banner_GetCurrentEventStartTime = [] { return "AM 9:00"; };
  appfake::on::APP_Banner_GetCurrentEventEndTime = [] { return "AM 9:30"; };
  appfake::on::APP_Signal_GetFormatString = [] { return "1080i"; };
  int encoding = -1;
  EXPECT_EQ(String(DBanner::kCurrentEventTime, &encoding), "AM 9:00-AM 9:30");
  EXPECT_EQ(encoding, 3);
  EXPECT_EQ(String(DBanner::kSignalFormat, &encoding), "1080i");
  EXPECT_EQ(encoding, 25);
  appfake::on::APP_Banner_GetCurrentEventEndTime = nullptr;
  // One missing time empties the whole text; no half such as "AM 9:00-" is left.
  EXPECT_EQ(String(DBanner::kCurrentEventTime), "");
  // Fields the banner does not format have no text.
  unsigned int bytes = 9;
  peloxx::TextEncoding e{};
  // Asked directly, because a std::string from the helper could not tell a null text from an empty
  // one.
  EXPECT_EQ(banner_->GetString(0, DBanner::kRating, &bytes, &e), nullptr);
  EXPECT_EQ(banner_->GetString(0, DBanner::kServiceLogo, &bytes, &e), nullptr);
}

TEST_F(BannerData, AOneKeySourceShowsNothingOfTheBroadcast) {
  Source(113);
  TTK_ChanStruct channel{};
  channel.ChanType = TV_AIR_DIGITAL;
  channel.chan_3digit_num = 7;
  CurrentChannel(channel);
  appfake::on::APP_Chan_GetChanRC = [](TTK_ChanStruct*) { return 3; };
  appfake::on::APP_Banner_GetCurrentEventName = [](uint32_t* length) {
    if (length) *length = 4;
    return "news";
  };
  // Shows that the hooks deliver a key position, so the 0 further down comes from the one-key
  // flag.
  EXPECT_EQ(banner_->GetInteger(0, DBanner::kPosition), 3);
  banner_->SetInteger(0, DBanner::kIsOneKeySource, 1);
  // Clears the call log, and the hooks with it. Source and channel are put back so that the empty
  // texts cannot be blamed on a missing channel.
  appfake::Reset();
  Source(113);
  CurrentChannel(channel);
  for (int field : {DBanner::kSignalFormat, DBanner::kCurrentEvent, DBanner::kCurrentEventTime, DBanner::kSource,
                    DBanner::kChannelNum}) {
    EXPECT_EQ(String(field), "") << field;
  }
  EXPECT_EQ(banner_->GetImage(0, DBanner::kServiceLogo), nullptr);
  EXPECT_EQ(banner_->GetInteger(0, DBanner::kPosition), 0);
  // The values are not fetched and then hidden: the application is not asked for them at all.
  EXPECT_TRUE(appfake::CallsAmong({"APP_Signal_GetFormatString", "APP_Banner_GetCurrentEventName",
                                   "APP_Banner_GetCurrentEventStartTime", "APP_Chan_GetChanRC",
                                   "APP_Logo_GetImageInfo"})
                  .empty());
}

TEST_F(BannerData, LogoNeedsAChannelWithAServiceIdAndAFittingPicture) {
  Source(113);
  EXPECT_EQ(banner_->GetImage(0, DBanner::kServiceLogo), nullptr);  // no current channel
  TTK_ChanStruct channel{};
  channel.ChanType = TV_AIR_DIGITAL;
  CurrentChannel(channel);
  EXPECT_EQ(banner_->GetImage(0, DBanner::kServiceLogo), nullptr);  // service id 0
  EXPECT_TRUE(appfake::CallsTo("APP_Logo_GetImageInfo").empty());
  toolkitfake::serviceId = [](TTK_ChanStruct*, uint16_t* id) {
    *id = 0x5c38;
    return 0u;
  };
  appfake::on::APP_Logo_GetImageInfo = [](int, int, uint8_t*, int* h, int* w, uint8_t*, int) {
    *w = 128;
    *h = 64;  // 8192 index bytes: more than the buffer holds
    return 1;
  };
  EXPECT_EQ(banner_->GetImage(0, DBanner::kServiceLogo), nullptr);
  // 0x5c38 is 23608 in decimal. The application is asked once, and the picture is refused only
  // after its size is known.
  EXPECT_EQ(appfake::CallsTo("APP_Logo_GetImageInfo"),
            std::vector<std::string>{"APP_Logo_GetImageInfo(113, 23608, &, &, &, &, 5)"});
}

}  // namespace

namespace {

// The banner keeps one reference on the logo it showed last and gives it back when it shows
// another, and at its end.
TEST_F(BannerData, TheBannerHoldsOnlyItsLastLogo) {
  Source(113);
  TTK_ChanStruct channel{};
  channel.ChanType = TV_AIR_DIGITAL;
  CurrentChannel(channel);
  toolkitfake::serviceId = [](TTK_ChanStruct*, uint16_t* id) {
    *id = 0x400;
    return 0u;
  };
  appfake::on::APP_Logo_GetImageInfo = [](int, int, uint8_t* indices, int* h, int* w, uint8_t* palette, int) {
    *w = 4;
    *h = 2;
    // 4 x 2 pixels take 8 index bytes, one per pixel.
    for (int i = 0; i < 8; ++i) indices[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 32; ++i) palette[i] = static_cast<uint8_t>(i * 7);
    return 1;
  };
  peloxx::IImage* first = banner_->GetImage(0, DBanner::kServiceLogo);
  if (!first) GTEST_SKIP() << "no pictures without the graphics device";
  // Hold returns the new count, so 2 means that the banner held exactly one reference before.
  EXPECT_EQ(first->Hold(), 2);  // the banner's and ours
  // Asking again for the same logo makes a new picture, and the banner moves its reference to it.
  peloxx::IImage* second = banner_->GetImage(0, DBanner::kServiceLogo);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->Release(), 0);  // the banner gave its reference back: ours was the last
  EXPECT_EQ(second->Hold(), 2);
  root_->Slot("DataBanner").SetDataSet(nullptr);  // the banner's end
  EXPECT_EQ(second->Release(), 0);
}

}  // namespace
