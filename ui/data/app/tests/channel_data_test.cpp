// The channel list: rows from the application's channel tables, the number and name texts, the
// one-touch key moves and resets, and the tuning of the focused rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DAppChannel.h"
#include "app_fake.h"
#include "app_root.h"
#include "logo_picture.h"
#include "pelo/image.h"
#include "pelo_data/DVariable.h"

namespace {

// Feeds rows to a DAppChannel through scripted application calls and checks its texts, integers,
// pictures, key changes and tuning events. GetItemCount reads the application's list into the data
// set, so a test sets the rows, counts, and only then reads or writes fields; the rows stay when
// the fakes are reset afterwards. Names take another path: they come from the global tables
// AirServiceList and CSBSserviceList, at the index of the row. The network to list comes from a
// DVariable in a neighbouring slot.
TTK_ChanStruct Channel(uint32_t type, uint16_t number, uint8_t branch = 0, uint32_t serviceType = 1) {
  TTK_ChanStruct c{};
  c.ChanType = type;
  c.serviceType = serviceType;
  c.chan_3digit_num = number;
  c.branch_num = branch;
  return c;
}

class ChannelData : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    // The service tables are globals of the application that tests write into, so they are copied
    // here and put back in TearDown. The byte counts come from the saved arrays, whose lengths
    // must therefore match the tables.
    std::memcpy(savedAir_, AirServiceList, sizeof savedAir_);
    std::memcpy(savedSat_, CSBSserviceList, sizeof savedSat_);
    // The channel list reads its network selector (integer 24) from the data set in this slot, so
    // the variable is set up along with it.
    variable_ = new DVariable(1, &root_->Slot("DataVariable"));
    channel_ = new DAppChannel(&root_->Slot("DataChannel"));
  }
  void TearDown() override {
    std::memcpy(AirServiceList, savedAir_, sizeof savedAir_);
    std::memcpy(CSBSserviceList, savedSat_, sizeof savedSat_);
    appfake::Reset();
  }
  // The application's list for the next count: these rows, with service ids 1000 + row.
  void Rows(std::vector<TTK_ChanStruct> rows) {
    // The rows are captured by value and outlive the caller's list. The hook writes them all
    // without looking at a limit, so a test must stay within the list's tables.
    appfake::on::APP_Chan_GetAll = [rows](int, TTK_ChanStruct* list, uint32_t* ids, int* count, int) {
      for (size_t i = 0; i < rows.size(); ++i) {
        list[i] = rows[i];
        ids[i] = static_cast<uint32_t>(1000 + i);
      }
      *count = static_cast<int>(rows.size());
      return 0;
    };
  }
  // Sets the three answers together so that they agree: 111 is analog, 113, 154 and 155 are
  // digital, and a source such as 301 is neither.
  void ShowingSource(int source) {
    appfake::on::APP_Input_GetInputSrcID = [source](int) { return source; };
    appfake::on::APP_Win_IsATV = [source] { return source == 111 ? 1 : 0; };
    appfake::on::APP_Win_IsDTV = [source](int) { return source == 113 || source == 154 || source == 155 ? 1 : 0; };
  }
  std::string String(int item, int field, int* encoding = nullptr) { return apptest::TextOf(*channel_, item, field, encoding); }

  ServiceListInfo savedAir_[113];
  AribSatService savedSat_[113];
  apptest::InstalledRoot root_;
  DVariable* variable_ = nullptr;
  DAppChannel* channel_ = nullptr;
};

TEST_F(ChannelData, NumberTextsBySourceTypeAndSharedNumbers) {
  struct Case {
    int source;
    uint32_t type;
    uint16_t number;
    uint8_t branch;
    int servicesOnNumber;  // what the application reports for the number
    const char* text;
  } cases[] = {
      {111, TV_AIR_ANALOG, 5, 0, 0, " 5"},    {111, TV_CABLE_ANALOG, 5, 0, 0, "C 5"},
      {111, TV_AIR_ANALOG, 45, 0, 0, "45"},   {113, TV_AIR_DIGITAL, 7, 0, 1, "007"},
      {113, TV_AIR_DIGITAL, 12, 0, 1, "012"}, {113, TV_AIR_DIGITAL, 101, 0, 1, "101"},
      {113, TV_AIR_DIGITAL, 11, 2, 2, "011-2"}, {154, TV_BS_DIGITAL, 7, 3, 2, "007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    appfake::Reset();
    ShowingSource(c.source);
    Rows({Channel(c.type, c.number, c.branch)});
    // Reports services only for the number of this case, so asking about a different number would
    // lose the "-2".
    appfake::on::APP_Chan_Get_ServicesBy3DigitNum = [&c](int, int number, TTK_ChanStruct*, int* count) {
      *count = number == c.number ? c.servicesOnNumber : 0;
      return 0;
    };
    ASSERT_EQ(channel_->GetItemCount(), 1);
    int encoding = -1;
    EXPECT_EQ(String(0, DChannel::kNumber, &encoding), c.text);
    EXPECT_EQ(encoding, 25);
  }
}

TEST_F(ChannelData, ExternalInputsAndRowsOutsideTheListShowASpace) {
  ShowingSource(301);
  Rows({Channel(TV_AIR_DIGITAL, 7)});
  channel_->GetItemCount();
  int encoding = -1;
  EXPECT_EQ(String(0, DChannel::kNumber, &encoding), " ");
  EXPECT_EQ(encoding, 25);
  // Back on a television source, so the spaces that follow come from the row or the field and not
  // from the input.
  ShowingSource(113);
  EXPECT_EQ(String(1, DChannel::kNumber), " ");
  EXPECT_EQ(String(-1, DChannel::kName), " ");
  EXPECT_EQ(String(0, DChannel::kPhysicalNum), " ");
}

TEST_F(ChannelData, TheChosenNetworkPicksTheChannelTypeOfTheList) {
  struct Case {
    int selector;
    int currentNetwork;
    int type;
  } cases[] = {{0, 0, 3}, {1, 0, 4}, {2, 0, 8}, {3, 0, 9}, {4, 0, 4}, {4, 1, 8}, {4, 2, 9}, {4, 7, 0}, {9, 0, 4}};
  for (const Case& c : cases) {
    appfake::Reset();
    // Written after the reset and before the count, because the count is what reads the selector.
    variable_->SetInteger(0, 24, c.selector);
    appfake::on::APP_Chan_GetCurrentSerType = [&c](int* network) {
      *network = c.currentNetwork;
      return 0;
    };
    channel_->GetItemCount();
    // The type is the first argument of the recorded call; the pointers are logged as "&".
    EXPECT_EQ(appfake::CallsTo("APP_Chan_GetAll"),
              std::vector<std::string>{"APP_Chan_GetAll(" + std::to_string(c.type) + ", &, &, &, 0)"})
        << "selector " << c.selector << " network " << c.currentNetwork;
  }
}

TEST_F(ChannelData, AFailedOrOversizedListGivesNoRowsPastItsTables) {
  // Reports a count together with a failure, so the 5 must not be believed.
  appfake::on::APP_Chan_GetAll = [](int, TTK_ChanStruct*, uint32_t*, int* count, int) {
    *count = 5;
    return 1;
  };
  EXPECT_EQ(channel_->GetItemCount(), 0);
  EXPECT_EQ(channel_->GetInteger(0, DChannel::kFineTune), 0);
  appfake::on::APP_Chan_GetAll = [](int, TTK_ChanStruct*, uint32_t*, int* count, int) {
    *count = 500;
    return 0;
  };
  // 500 rows are cut to the size of the tables, and kItems itself is the first index past them.
  EXPECT_EQ(channel_->GetItemCount(), DAppChannel::kItems);
  // The first row past the tables reads as 0.
  EXPECT_EQ(channel_->GetInteger(DAppChannel::kItems, DChannel::kFineTune), 0);
}

TEST_F(ChannelData, IntegerFieldsOfARow) {
  Rows({Channel(TV_AIR_DIGITAL, 7, 0, 1), Channel(TV_AIR_DIGITAL, 8, 0, 192), Channel(7, 0, 0, 2)});
  // Only two values are given for three rows. Fine tuning is shown shifted by 10 so that it is not
  // negative: -3 reads as 7 and 4 as 14.
  appfake::on::APP_Chan_GetAllFineTune = [](TTK_ChanStruct*, int* fine) {
    fine[0] = -3;
    fine[1] = 4;
    return 0;
  };
  appfake::on::APP_Chan_GetChanRC = [](TTK_ChanStruct* c) { return c->chan_3digit_num == 8 ? 5 : 0; };
  // The lock state is the return value; the flag stays 0 even for the locked row, so reading the
  // flag instead would fail.
  appfake::on::APP_Chan_GetLock = [](TTK_ChanStruct* c, uint8_t* flag) {
    *flag = 0;
    return c->chan_3digit_num == 8 ? 1 : 0;
  };
  ASSERT_EQ(channel_->GetItemCount(), 3);
  struct Case {
    // A row without a one-touch key has position -1, not 0. The index counts from 1, so row 1
    // reads 2. Rows 3 and -1 lie outside the list and read 0.
    int item, field, value;
  } cases[] = {
      {0, DChannel::kType, 0},      {1, DChannel::kType, 2},      {2, DChannel::kType, 1},
      {0, DChannel::kPosition, -1}, {1, DChannel::kPosition, 5},  {2, DChannel::kPosition, -1},
      {0, DChannel::kFineTune, 7},  {1, DChannel::kFineTune, 14}, {0, DChannel::kIsLocked, 0},
      {1, DChannel::kIsLocked, 1},  {1, DChannel::kIndex, 2},     {0, DChannel::kReset, 0},
      {3, DChannel::kType, 0},      {-1, DChannel::kIndex, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(channel_->GetInteger(c.item, c.field), c.value) << c.item << "/" << c.field;
  // "Index" also lands in the row's stored value.
  EXPECT_EQ(channel_->DChannel::GetInteger(1, DChannel::kIndex), 2);
}

TEST_F(ChannelData, ServiceTypesNumberTheScreensTypes) {
  const uint32_t types[] = {1, 2, 192, 161, 162, 163, 164};
  // 164 is not among the numbered types and shows as 0, the same as type 1.
  const int shown[] = {0, 1, 2, 3, 4, 5, 0};
  std::vector<TTK_ChanStruct> rows;
  for (uint32_t t : types) rows.push_back(Channel(TV_AIR_DIGITAL, 1, 0, t));
  Rows(rows);
  ASSERT_EQ(channel_->GetItemCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(channel_->GetInteger(i, DChannel::kType), shown[i]) << types[i];
}

TEST_F(ChannelData, MovingAOneTouchKeyFreesTheOldKeyAndRedrawsTheList) {
  Rows({Channel(TV_AIR_ANALOG, 21), Channel(TV_AIR_DIGITAL, 11), Channel(TV_CS_DIGITAL, 300), Channel(TV_CABLE_ANALOG, 3)});
  appfake::on::APP_Chan_GetChanRC = [](TTK_ChanStruct* c) { return c->chan_3digit_num == 21 ? 4 : 2; };
  appfake::on::APP_Chan_GetServiceIdByChan = [](TTK_ChanStruct*) { return 1032; };
  ASSERT_EQ(channel_->GetItemCount(), 4);
  apptest::CountingSlot& own = root_->Slot("DataChannel");
  // Updates made while the list was being set up are taken off, so only those caused by the key
  // changes count.
  const int before = own.updates;
  struct Case {
    int item;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"APP_Chan_SetChanRCByChanNumber(111, 4, 0)", "APP_Chan_SetChanRCByChanNumber(111, 9, 21)"}},
      {1, {"APP_Chan_SetChanRCByChanNumber(0, 2, 0)", "APP_Chan_SetChanRCByChanNumber(0, 9, 1032)"}},
      {2, {"APP_Chan_SetChanRCByChanNumber(2, 2, 0)", "APP_Chan_SetChanRCByChanNumber(2, 9, 300)"}},
      {3, {}},
  };
  int redraws = 0;
  for (const Case& c : cases) {
    // Clears the log for an exact comparison. It also drops the hooks, which are set again below;
    // the counted rows remain.
    appfake::Reset();
    appfake::on::APP_Chan_GetChanRC = [](TTK_ChanStruct* ch) { return ch->chan_3digit_num == 21 ? 4 : 2; };
    appfake::on::APP_Chan_GetServiceIdByChan = [](TTK_ChanStruct*) { return 1032; };
    channel_->SetInteger(c.item, DChannel::kPosition, 9);
    EXPECT_EQ(appfake::CallsTo("APP_Chan_SetChanRCByChanNumber"), c.calls) << c.item;
    // Each write redraws the list once, including the cable row that changes no key.
    EXPECT_EQ(own.updates - before, ++redraws);
  }
}

TEST_F(ChannelData, ResettingTheKeysOfTheSourceOnShow) {
  struct Case {
    int source;
    int cs1;
    std::vector<std::string> calls;
  } cases[] = {
      {111, 1, {"APP_CFG_ResetATVDirectKeyMap()", "APP_CFG_SaveInfo()"}},
      {113, 1, {"APP_CFG_ResetISDBTDirectKeyMap()", "APP_CFG_SaveInfo()"}},
      {154, 1, {"APP_CFG_ResetBSDirectKeyMap()", "APP_CFG_SaveInfo()"}},
      {155, 1, {"APP_CFG_ResetCS1DirectKeyMap()", "APP_CFG_SaveInfo()"}},
      {155, 0, {"APP_CFG_ResetCS2DirectKeyMap()", "APP_CFG_SaveInfo()"}},
      {501, 1, {}},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    Rows({Channel(TV_AIR_DIGITAL, 1)});
    channel_->GetItemCount();
    ShowingSource(c.source);
    // Tells the two halves of source 155 apart; only that source is listed with both answers.
    appfake::on::APP_Win_IsCS1TV = [&c] { return c.cs1; };
    channel_->SetInteger(0, DChannel::kReset, 1);
    EXPECT_EQ(appfake::CallsAmong({"APP_CFG_ResetATVDirectKeyMap", "APP_CFG_ResetISDBTDirectKeyMap",
                                   "APP_CFG_ResetBSDirectKeyMap", "APP_CFG_ResetCS1DirectKeyMap",
                                   "APP_CFG_ResetCS2DirectKeyMap", "APP_CFG_SaveInfo"}),
              c.calls)
        << c.source;
  }
}

TEST_F(ChannelData, MarksAndFineTuningGoStraightToTheApplication) {
  Rows({Channel(TV_AIR_ANALOG, 21)});
  channel_->GetItemCount();
  // Counting the rows makes application calls of its own, and the check below compares the
  // complete log.
  appfake::Reset();
  channel_->SetInteger(0, DChannel::kIsFavorite, 1);
  channel_->SetInteger(0, DChannel::kIsSkipped, 0);
  // The mark reaches the application as 1, whatever larger number the screen sends.
  channel_->SetInteger(0, DChannel::kIsLocked, 257);
  // Takes off the shift of 10 that reading adds: 7 - 10 = -3.
  channel_->SetInteger(0, DChannel::kFineTune, 7);
  channel_->SetInteger(1, DChannel::kIsLocked, 1);  // no such row
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"APP_Chan_SetFav(&, 1)", "APP_Chan_SetSkip(&, 0)",
                                                        "APP_Chan_SetLock(&, 1)", "APP_Chan_ATVSetFineTune(&, -3)"}));
}

TEST_F(ChannelData, NamesOfTerrestrialAndSatelliteRows) {
  ShowingSource(113);
  Rows({Channel(TV_AIR_DIGITAL, 1), Channel(TV_BS_DIGITAL, 101), Channel(TV_BS_DIGITAL, 102), Channel(TV_AIR_ANALOG, 3)});
  ASSERT_EQ(channel_->GetItemCount(), 4);
  // 日本 in ARIB 8-unit code (the kanji set's two bytes each, no designation needed).
  const unsigned char kanji[] = {0x46, 0x7C, 0x4B, 0x5C};
  // Row 0 is terrestrial and reads AirServiceList[0]; rows 1 and 2 are satellite rows and read the
  // other table at their own index.
  std::memcpy(AirServiceList[0].service_name, kanji, sizeof kanji);
  AirServiceList[0].servicenamelen = sizeof kanji;
  std::memcpy(CSBSserviceList[1].servicename, kanji, sizeof kanji);
  CSBSserviceList[1].servicenamelen = sizeof kanji;
  // The origin of a name decides how it is read: one from the SDT is decoded as ARIB text, while
  // one from the NIT is passed on as it stands, with encoding 0.
  CSBSserviceList[1].valid = ARIB_SAT_FROM_SDT;
  // A name the application made, with a length past its field: only the field's bytes are read.
  std::memset(CSBSserviceList[2].servicename, 'N', sizeof CSBSserviceList[2].servicename);
  CSBSserviceList[2].servicenamelen = 200;
  CSBSserviceList[2].valid = ARIB_SAT_FROM_NIT;

  // In EUC-JP each kanji byte has its high bit set, so 46 7C 4B 5C becomes C6 FC CB DC.
  const std::string nihon = apptest::Iconv("EUC-JP", "日本");
  int encoding = -1;
  EXPECT_EQ(String(0, DChannel::kName, &encoding), nihon);
  EXPECT_EQ(encoding, 25);
  EXPECT_EQ(String(1, DChannel::kName, &encoding), nihon);
  EXPECT_EQ(encoding, 25);
  // The stored length is 200, but the text ends with the 20 bytes of the field.
  EXPECT_EQ(String(2, DChannel::kName, &encoding), std::string(20, 'N'));
  EXPECT_EQ(encoding, 0);
  // An analog row has no name in either table: the text is null and the byte count, preset to 99,
  // must be written as 0.
  unsigned int bytes = 99;
  peloxx::TextEncoding e{};
  EXPECT_EQ(channel_->GetString(3, DChannel::kName, &bytes, &e), nullptr);
  EXPECT_EQ(bytes, 0u);
}

TEST_F(ChannelData, ListEventsTuneTheFocusedRows) {
  Rows({Channel(TV_AIR_ANALOG, 21), Channel(TV_AIR_DIGITAL, 11), Channel(TV_AIR_DIGITAL, 12)});
  channel_->GetItemCount();
  std::vector<int> tuned;
  // Kept as a lambda so that it can be installed after the reset, which would drop a hook set
  // earlier.
  auto watchTunes = [&tuned] {
    appfake::on::APP_Chan_TuneChan = [&tuned](int, TTK_ChanStruct* c) {
      tuned.push_back(c->chan_3digit_num);
      return 0;
    };
  };
  appfake::Reset();
  watchTunes();
  peloxx::IEventListener& listener = *channel_;
  int result = 0;
  channel_->SetInteger(0, DChannel::kATVFocusItem, 0);
  // The focus is a row of the whole list, not a place among the digital rows: 2 is the third row,
  // number 12.
  channel_->SetInteger(0, DChannel::kDTVFocusItem, 2);
  // Each event reads its own focus field: 0xf0000042 the analog one, 0xf0000049 the digital one.
  EXPECT_EQ(listener.OnEvent(0xf0000042, &result), 1);
  EXPECT_EQ(result, 1);
  result = 0;
  EXPECT_EQ(listener.OnEvent(0xf0000049, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tuned, (std::vector<int>{21, 12}));

  // A focus row past the list's tables tunes nothing.
  channel_->SetInteger(0, DChannel::kDTVFocusItem, 5000);
  EXPECT_EQ(listener.OnEvent(0xf0000049, &result), 1);
  // The event is still reported as handled, but the tunes stay at the two made before.
  EXPECT_EQ(tuned.size(), 2u);
}

TEST_F(ChannelData, EventsOwnedAndNot) {
  peloxx::IEventListener& listener = *channel_;
  int result = 0;
  // The flag starts out false and is set by a channel step from the keys; event 12 steps forward
  // and 13 back.
  EXPECT_FALSE(channel_->ChangedByKey());
  EXPECT_EQ(listener.OnEvent(12, &result), 1);
  EXPECT_TRUE(channel_->ChangedByKey());
  EXPECT_EQ(listener.OnEvent(13, &result), 1);
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"Pelo_TuneNextChan()", "Pelo_TunePreChan()"}));
  appfake::Reset();
  // Handled by the list alone: it answers 1 without a call to the application.
  EXPECT_EQ(listener.OnEvent(0xf000002f, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(appfake::Calls().empty());
  result = 9;
  // An event that is not the list's returns 0 and leaves the preset 9 in place.
  EXPECT_EQ(listener.OnEvent(0xf0000043, &result), 0);
  EXPECT_EQ(result, 9);
}

TEST_F(ChannelData, LogosTooLargeForTheIndexBufferMakeNoPicture) {
  struct Case {
    int width, height;
    bool fits;
  } cases[] = {{64, 64, true}, {4096, 1, true}, {61, 64, true}, {65, 64, false}, {62, 65, false},
               {0, 10, false}, {10, -1, false}, {4097, 1, false}, {0x10000, 0x10000, false}};
  for (const Case& c : cases) EXPECT_EQ(peloapp::LogoFits(c.width, c.height, 4096), c.fits) << c.width << "x" << c.height;

  Rows({Channel(TV_AIR_DIGITAL, 1), Channel(TV_AIR_DIGITAL, 2)});
  channel_->GetItemCount();
  // 80 x 60 is 4800 index bytes, more than the 4096 available, although the call itself reports
  // success.
  appfake::on::APP_Logo_GetImageInfo = [](int, int, uint8_t*, int* h, int* w, uint8_t*, int) {
    *w = 80;
    *h = 60;
    return 1;
  };
  EXPECT_EQ(channel_->GetImage(1, DChannel::kSerLogo), nullptr);
  // A refused logo leaves the bit of its row clear.
  EXPECT_EQ(channel_->LogoMask() & 0x2, 0);
  EXPECT_EQ(appfake::CallsTo("APP_Logo_GetImageInfo"),
            std::vector<std::string>{"APP_Logo_GetImageInfo(111, 1001, &, &, &, &, 2)"});
  EXPECT_EQ(channel_->GetImage(1, DChannel::kName), nullptr);
  EXPECT_EQ(channel_->GetImage(113, DChannel::kSerLogo), nullptr);

  // A logo that fits: a new picture the caller holds (the list keeps no reference), its row's bit set.
  appfake::on::APP_Logo_GetImageInfo = [](int, int, uint8_t*, int* h, int* w, uint8_t*, int) {
    *w = 4;
    *h = 2;
    return 1;
  };
  peloxx::IImage* logo = channel_->GetImage(10, DChannel::kSerLogo);
  if (!logo) GTEST_SKIP() << "no pictures without the graphics device";
  EXPECT_EQ(channel_->LogoMask(), 0x2);  // row 10 is bit 10 mod 9
  // Hold returns 1, so the picture came with no reference counted. The caller's is the first, and
  // the Release below brings the count back to 0.
  EXPECT_EQ(logo->Hold(), 1);
  EXPECT_EQ(logo->Release(), 0);
}

}  // namespace
