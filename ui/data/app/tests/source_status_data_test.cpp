// The source list over the input-source table (the two CS rows as one entry), the main picture's
// source changes, the composite/S-video socket, and the status set's forms, areas and sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DAppSource.h"
#include "DAppStatus.h"
#include "app_fake.h"
#include "app_globals.h"
#include "app_root.h"
#include "pelo_data/DFactory.h"

namespace {

// Used as the number of rows saved, cleared and restored, so it has to agree with the size of the
// table.
constexpr int kRows = 13;

class SourceData : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    // The table is global to the program, so each test saves it here and puts it back in TearDown;
    // otherwise rows enabled by one test would reach the next.
    std::memcpy(saved_, t_InputSourceEnable, sizeof saved_);
    source_ = new DAppSource(1, &root_->Slot("DataSourceMP"));
  }
  void TearDown() override {
    std::memcpy(t_InputSourceEnable, saved_, sizeof saved_);
    // StatusData points this global at source_, so it is cleared before the next test can use it.
    pMPSource = nullptr;
    appfake::Reset();
  }
  // Enables exactly these rows; the application counts them.
  void Enable(std::vector<int> rows) {
    // All rows are cleared first, so nothing from the saved table or an earlier call stays
    // enabled.
    for (int r = 0; r < kRows; ++r) t_InputSourceEnable[r].enabled = 0;
    for (int r : rows) t_InputSourceEnable[r].enabled = 1;
    // Counts both CS rows when both are given, so kSomeRows reports 7 although its list shows 6
    // entries.
    const int count = static_cast<int>(rows.size());
    appfake::on::APP_FAC_GetSourceListsCount = [count](int32_t* out) {
      *out = count;
      return 0;
    };
  }
  void CS1(int on) {
    appfake::on::APP_Win_IsCS1TV = [on] { return on; };
  }
  void Current(int source) {
    appfake::on::Pelo_SourceItem = [source](int) { return source; };
  }
  std::vector<int> ListRows(int entries) {
    std::vector<int> rows;
    // The item count is asked for first and its value dropped; the rows are then read in rising
    // order, as a list on screen would do it.
    source_->GetItemCount();
    for (int i = 0; i < entries; ++i) rows.push_back(source_->GetInteger(i, DSource::kNameID));
    return rows;
  }

  InputSourceEnable saved_[kRows];
  apptest::InstalledRoot root_;
  DAppSource* source_ = nullptr;
};

// ATV, DTV, BS, CS1, CS2, AV and HDMI1.
const std::vector<int> kSomeRows = {0, 1, 2, 3, 4, 5, 10};

TEST_F(SourceData, TheTwoCSRowsAreOneEntryNamingTheActivePath) {
  Enable(kSomeRows);
  // With path 1 inactive the single CS entry names row 4, and with path 1 active it names row 3.
  // Its place in the list, index 3, is the same in both cases.
  CS1(0);
  EXPECT_EQ(ListRows(6), (std::vector<int>{0, 1, 2, 4, 5, 10}));
  CS1(1);
  EXPECT_EQ(ListRows(6), (std::vector<int>{0, 1, 2, 3, 5, 10}));
  // Past the enabled rows, and past the count, the answer is "no row".
  EXPECT_EQ(source_->GetInteger(6, DSource::kNameID), DAppSource::kRows);
  EXPECT_EQ(source_->GetInteger(40, DSource::kNameID), DAppSource::kRows);
  // Entry 0 is an enabled row and still answers 0 here.
  EXPECT_EQ(source_->GetInteger(0, DSource::kIsValid), 0);
}

TEST_F(SourceData, ThePositionOfTheCurrentSourceCountsCSOnce) {
  Enable(kSomeRows);
  // CS takes one position whichever path is active, so AV, the sixth enabled row, is at position 4
  // and HDMI1 at 5. A source that is not in the table, 900, answers position 0.
  struct Case {
    int source, position;
  } cases[] = {{111, 0}, {113, 1}, {155, 3}, {301, 4}, {501, 5}, {900, 0}};
  for (const Case& c : cases) {
    Current(c.source);
    EXPECT_EQ(source_->GetCurrentMPIndex(), c.position) << c.source;
  }
  // A negative source is not passed on: the current source reads 0.
  Current(-1);
  EXPECT_EQ(source_->GetCurrentMP(), 0);
}

TEST_F(SourceData, ChoosingAPositionSwitchesByTheListIndexOfItsSource) {
  Enable(kSomeRows);
  CS1(0);
  // The application's list runs over the table's rows with CS counted once, whether they are
  // enabled or not, so HDMI1 in row 10 has index 9 and AV in row 5 has index 4. The answer is 0
  // after a switch, 3 when the source is already showing and 1 when the position has no source.
  struct Case {
    int position;
    int currentIndex;
    int answer;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 5, 0, {"APP_Input_SetSourceByIndex(0)"}},
      {3, 0, 0, {"APP_Input_SetSourceByIndex(3)"}},  // the CS entry of path 2 is CS's one index
      {4, 0, 0, {"APP_Input_SetSourceByIndex(4)"}},  // AV: the list holds CS once
      {5, 0, 0, {"APP_Input_SetSourceByIndex(9)"}},  // HDMI1
      {5, 9, 3, {}},                                  // already showing it
      {3, 3, 0, {"APP_Input_SetSourceByIndex(3)"}},  // CS again: the path may change
      {6, 0, 1, {}},                                  // past the enabled sources: nothing to switch to
  };
  for (const Case& c : cases) {
    appfake::Reset();
    Enable(kSomeRows);
    CS1(0);
    appfake::on::APP_Input_GetCurSourceIndex = [&c] { return c.currentIndex; };
    // The list has just been read whole, as the screen does before the choice.
    ListRows(7);
    EXPECT_EQ(source_->SetCurrentMPIndex(c.position), c.answer) << c.position;
    EXPECT_EQ(appfake::CallsTo("APP_Input_SetSourceByIndex"), c.calls) << c.position;
  }
}

TEST_F(SourceData, TheSharedSocketEnablesTheInputItReports) {
  // The source set is not handed this object, yet it follows the two fields written to it below.
  auto* factory = new DFactory(1, &root_->Slot("DataFactory"));
  // Detection 1 answers 0 and detection 0 answers 1. With both factory fields at 0 the count falls
  // from 3 to 2; with either one set it stays at 3. Detection 1 moves the enabled row from S-video
  // to AV, except when the composite field is set.
  struct Case {
    int detected, composite, svideo;
    int answer, countChange, av, sv;
  } cases[] = {
      {1, 0, 0, 0, -1, 1, 0}, {1, 0, 1, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 0, 1},
      {0, 0, 0, 1, -1, 0, 1}, {0, 1, 0, 1, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detected << c.composite << c.svideo);
    // Every case starts with S-video enabled and AV not, so a swap shows in both rows.
    Enable({0, 1, DAppSource::kRowSVideo});
    factory->SetInteger(0, 31, c.composite);
    factory->SetInteger(0, 32, c.svideo);
    appfake::on::APP_Video_DetectSVideoStatus = [&c](int32_t* status) {
      *status = c.detected;
      return 0;
    };
    int result = 7;
    EXPECT_EQ(static_cast<peloxx::IEventListener&>(*source_).OnEvent(0xf0000036, &result), 1);
    EXPECT_EQ(result, c.answer);
    EXPECT_EQ(source_->SourceCount(), 3 + c.countChange);
    EXPECT_EQ(t_InputSourceEnable[DAppSource::kRowAV].enabled, c.av);
    EXPECT_EQ(t_InputSourceEnable[DAppSource::kRowSVideo].enabled, c.sv);
  }
  // The next event number is not owned and leaves the result alone.
  int result = 7;
  EXPECT_EQ(static_cast<peloxx::IEventListener&>(*source_).OnEvent(0xf0000037, &result), 0);
  EXPECT_EQ(result, 7);
}

class StatusData : public SourceData {
 protected:
  void SetUp() override {
    // The base has to run first, because it creates the source set that the global then points to.
    SourceData::SetUp();
    pMPSource = source_;
  }
  // Not part of SetUp, so that a test can install the area or source answer before the status set
  // is constructed.
  DAppStatus* MakeStatus() { return new DAppStatus(&root_->Slot("DataStatus")); }
  void Area(int code) {
    appfake::on::APP_SYS_GetDigitalArea = [code](int32_t* out) {
      *out = code;
      return 0;
    };
  }
};

TEST_F(StatusData, AreaCodesMapToTopAreasAndPlacesInTheirLists) {
  DAppStatus* status = MakeStatus();
  // Code 34 is place 4 in the list of top area 3. Codes 0 and 64 stand apart from their
  // neighbours: 0 is the last place tried in area 0, and 64 belongs to area 8 but answers place 0.
  struct Case {
    int code, top, index;
  } cases[] = {{34, 3, 4}, {63, 2, 0}, {13, 0, 0}, {16, 0, 6}, {0, 0, 7}, {17, 1, 2}, {39, 4, 0},
               {38, 4, 3}, {45, 5, 0}, {50, 6, 4}, {54, 7, 3}, {62, 8, 7}, {64, 8, 0}};
  for (const Case& c : cases) {
    int top = -1, index = -1;
    status->GetTopAreaIndex(c.code, &top);
    status->GetAreaMappingIndex(top, c.code, &index);
    EXPECT_EQ(top, c.top) << c.code;
    EXPECT_EQ(index, c.index) << c.code;
  }
  // A code past the last area leaves the output untouched, so callers have to preset it. An
  // unknown top area, below, does write its output and gives 0.
  int top = 5;
  status->GetTopAreaIndex(65, &top);
  EXPECT_EQ(top, 5);
  int index = 9;
  status->GetAreaMappingIndex(9, 13, &index);
  EXPECT_EQ(index, 0);
}

TEST_F(StatusData, TheCurrentAreaIsItsPlaceUnderTheSelectedTopArea) {
  Area(34);
  DAppStatus* status = MakeStatus();
  EXPECT_EQ(status->CurrentTopArea(), 3);
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentArea), 4);
  // The selected top area is used, not the one the code belongs to: the same code 34 reads 4 under
  // area 3 and 20 under area 2.
  status->SetInteger(0, DStatus::kCurrentTopArea, 2);
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentArea), 20);
  // A failed read answers 0 whatever top area is selected.
  appfake::on::APP_SYS_GetDigitalArea = [](int32_t*) { return -1; };
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentArea), 0);
}

TEST_F(StatusData, ChoosingAnAreaStoresItsCodeFromTheSelectedTopArea) {
  DAppStatus* status = MakeStatus();
  // The place is turned into a code through the selected list: area 3, place 4 stores 34. A place
  // past the list, a negative place or an unknown top area stores nothing.
  struct Case {
    int top, value;
    std::vector<std::string> calls;
  } cases[] = {{3, 4, {"APP_SYS_SetDigitalArea(34)"}}, {8, 0, {"APP_SYS_SetDigitalArea(55)"}},
               {3, 6, {}}, {3, -1, {}}, {9, 0, {}}, {-1, 2, {}}};
  for (const Case& c : cases) {
    appfake::Reset();
    // Has to be written first, because the area written next is looked up under it. The value is
    // kept as given, even 9 or -1, which the last check confirms.
    status->SetInteger(0, DStatus::kCurrentTopArea, c.top);
    status->SetInteger(0, DStatus::kCurrentArea, c.value);
    EXPECT_EQ(appfake::CallsTo("APP_SYS_SetDigitalArea"), c.calls) << c.top << "/" << c.value;
    EXPECT_EQ(status->CurrentTopArea(), c.top);
  }
}

TEST_F(StatusData, FormsOpenedAndClosedKeepTheUIFlags) {
  DAppStatus* status = MakeStatus();
  // The rows run in order on one status set, since the open state carries over: form 0 closes what
  // 999 opened. Flags are single bits, 16777216 being 0x1000000. Opening 386 adds 16, but clearing
  // 386 removes nothing; clearing 503 removes that bit.
  struct Case {
    int field, form;
    std::vector<std::string> calls;
    bool menuOpen;
  } cases[] = {
      {DStatus::kIsMenuOpen, 339, {"APP_SYS_UI_Flag_Add(16777216)"}, true},
      {DStatus::kClearMenuFlag, 339, {"APP_SYS_UI_Flag_Remove(16777216)"}, false},
      {DStatus::kIsMenuOpen, 999, {}, true},
      {DStatus::kIsMenuOpen, 0, {}, false},
      {DStatus::kIsMenuOpen, 335, {"APP_SYS_UI_Flag_Add(2147483648)"}, true},
      {DStatus::kIsMenuOpen, 386, {"APP_SYS_UI_Flag_Add(16)"}, true},
      {DStatus::kClearMenuFlag, 386, {}, false},
      {DStatus::kClearMenuFlag, 503, {"APP_SYS_UI_Flag_Remove(16)"}, false},
      {DStatus::kIsMenuOpen, 240, {}, true},
      {DStatus::kIsMenuOpen, 505, {}, true},
      {DStatus::kIsMenuOpen, 491, {"APP_SYS_UI_Flag_Add(256)"}, true},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    status->SetInteger(0, c.field, c.form);
    EXPECT_EQ(appfake::CallsAmong({"APP_SYS_UI_Flag_Add", "APP_SYS_UI_Flag_Remove"}), c.calls) << c.form;
    EXPECT_EQ(DAppStatus::MenuOpen(), c.menuOpen) << c.form;
    // The field is for writing only: it reads 0 even while MenuOpen is true.
    EXPECT_EQ(status->GetInteger(0, DStatus::kIsMenuOpen), 0);
  }
}

TEST_F(StatusData, SourceFieldsGoThroughTheMainPictureSource) {
  // 451 is the source that makes the PC mode field answer 1.
  appfake::on::APP_Input_GetInputSrcID = [](int) { return 451; };
  DAppStatus* status = MakeStatus();
  EXPECT_EQ(status->GetInteger(0, DStatus::kIsPCMode), 1);
  Enable(kSomeRows);
  // With kSomeRows enabled, 501 is HDMI1 at position 5, since the CS rows count once.
  Current(501);
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentMPSource), 501);
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentMPSourceIndex), 5);
  appfake::Reset();
  status->SetInteger(0, DStatus::kCurrentMPSource, 113);
  // The value chooses the direction: 1 goes to the last source and 0 to the next.
  status->SetInteger(0, DStatus::kIsSetLastSource, 1);
  status->SetInteger(0, DStatus::kIsSetLastSource, 0);
  status->SetInteger(0, DStatus::kCurrentMPSourceString, 12);
  status->SetInteger(0, DStatus::kQuality, 12);  // not stored
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"APP_Input_SetSource(0, 113)", "APP_Input_SetLastSource(0)",
                                                        "APP_Input_SetNextSource(0)"}));
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentMPSourceString), 12);
  EXPECT_EQ(status->GetInteger(0, DStatus::kQuality), 0);

  // Without a source data set (a description lacking its slot) the fields answer 0.
  pMPSource = nullptr;
  EXPECT_EQ(status->GetInteger(0, DStatus::kCurrentMPSource), 0);
  status->SetInteger(0, DStatus::kCurrentMPSourceIndex, 2);
}

}  // namespace
