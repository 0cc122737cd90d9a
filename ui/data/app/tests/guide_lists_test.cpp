// The programme guide's service headings, hours, page geometry and details over the page store
// fake; texts judged by iconv, dates by Python's datetime, names by a captured EIT section.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DAppEPGCtrlInfo.h"
#include "DAppEPGDetail.h"
#include "DAppEPGHour.h"
#include "DAppEPGSerlist.h"
#include "DAppPSResult.h"
#include "app_fake.h"
#include "app_root.h"
#include "broadcast_texts.h"
#include "epg_page_fake.h"
#include "pelo/image.h"
#include "tvtest/tvtest.h"
#include "ui_bench.h"

namespace {

using apptest::Iconv;
using apptest::TextOf;

// Gives the expected EUC-JP bytes for a UTF-8 literal through iconv, so a wrong converter in the
// code under test cannot agree with itself.
std::string Euc(const std::string& utf8) { return Iconv("EUC-JP", utf8); }
// Used for the detail's time line alone, which reports encoding 3; the names converted with Euc()
// report encoding 25.
std::string Gb(const std::string& utf8) { return Iconv("GB2312", utf8); }

// EUC-JP bytes back to UTF-8; "<iconv failed>" for bytes that are not whole EUC-JP characters.
std::string FromEuc(const std::string& euc) { return Iconv("UTF-8", "EUC-JP", euc); }

// Drops the fakes' handlers before and after each test. The handlers often capture a test's locals
// by reference, so none may survive into the next test, where those locals are gone.
class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override { appfake::Reset(); }
  void TearDown() override { appfake::Reset(); }
  // Hands the event straight to the set, without the engine. The return value tells whether the
  // set took it (1) or not (0); the answer itself goes to `result`. Callers preset that to -7 to
  // see whether it was written at all.
  int Event(peloxx::IEventListener& listener, unsigned int event, int* result = nullptr) {
    int ignored = -7;
    return listener.OnEvent(event, result ? result : &ignored);
  }

  // Supplies the named slots on which the tests construct their sets, and can be told with Lacks()
  // to be without one.
  apptest::InstalledRoot root_;
};

// ---- service headings

// A toolkit for the service count: the network, the current channel's service type and the lists.
struct ServiceToolkit {
  // In the cases below 0 reads the terrestrial list, 1 the BS list and 2 the CS list; a value such
  // as 5 counts nothing.
  uint32_t network = 0;
  // The type of the current channel. On the terrestrial list only services of this same type are
  // counted.
  uint32_t serviceType = 1;
  std::vector<ServiceListInfo> air;
  uint32_t airCount = 0;  // what the list call reports (may pass what it copied)
  std::vector<AribSatService> sat;
  // Kept apart from the vector's size, like airCount, so that a case can report more than was
  // copied.
  uint32_t satCount = 0;
  // Chooses which original network a CS count takes: 7 on path 1, 6 on path 0.
  uint32_t csPath = 0;

  // The handlers hold `this` and read the fields when they are called. The toolkit must therefore
  // outlive every call into the fakes, while fields changed after Install() still take effect.
  void Install() {
    appfake::on::Corv_Ttk_SYS_Get_Arib_Network = [this](uint32_t* n) { *n = network; return 0u; };
    appfake::on::Corv_Ttk_Chan_GetCurrentChan = [this](uint32_t, TTK_ChanStruct* c) {
      *c = TTK_ChanStruct{};
      c->serviceType = serviceType;
      return 0u;
    };
    // Copies only the records that fit but reports airCount regardless. With 100 records and
    // airCount 150, a caller that trusts the count would read past its buffer.
    appfake::on::Corv_Ttk_Chan_GetServiceList_Arib = [this](ServiceListInfo* records, uint32_t size, uint32_t* count) {
      // This call states its room in bytes, unlike the satellite call below, which states it in
      // records.
      const size_t room = size / sizeof(ServiceListInfo);
      for (size_t i = 0; i < air.size() && i < room; ++i) records[i] = air[i];
      *count = airCount;
      return 0u;
    };
    // `count` works both ways: on entry it is the room in records, on return the number reported.
    // The copy must be finished before it is overwritten, because the loop is bounded by the entry
    // value.
    appfake::on::Corv_Ttk_Chan_Get_SatServices = [this](uint32_t, uint32_t, AribSatService* records, uint32_t* count) {
      for (size_t i = 0; i < sat.size() && i < *count; ++i) records[i] = sat[i];
      *count = satCount;
      return 0u;
    };
    appfake::on::Corv_Ttk_SYS_GetCurrentCSPath = [this](uint32_t* p) { *p = csPath; return 0u; };
  }
  // Appends, so several calls build a mixed list, and sets airCount to the whole length each time.
  // A case that wants a false count must set airCount after its last Air().
  void Air(int n, uint16_t type, uint8_t rate = 0) {
    for (int i = 0; i < n; ++i) {
      ServiceListInfo s{};
      s.service_type = type;
      s.rate_type = rate;
      air.push_back(s);
    }
    airCount = static_cast<uint32_t>(air.size());
  }
  // Appends like Air() and resets satCount too. The cases use original network 4 for BS and 6 or 7
  // for CS.
  void Sat(int n, uint16_t originalNetwork) {
    for (int i = 0; i < n; ++i) {
      AribSatService s{};
      s.orignetid = originalNetwork;
      sat.push_back(s);
    }
    satCount = static_cast<uint32_t>(sat.size());
  }
};

// Puts the page geometry and the headings on their slots side by side, since the recount takes its
// number of services per page from the geometry's slot.
class ServiceHeadings : public GuideTest {
 protected:
  void SetUp() override {
    GuideTest::SetUp();
    ctrl_ = new DAppEPGCtrlInfo(&root_->Slot("DataEPGCtrlInfo"));
    list_ = new DAppEPGSerlist(&root_->Slot("DataEPGSerlist"));
  }
  // Sends the recount event and answers the number of headings that results. The count changes
  // only through this event, so a test must call it after changing the toolkit or the page size.
  int Recount() {
    EXPECT_EQ(Event(*list_, 0xF00000E0u), 1);
    return list_->GetItemCount();
  }

  DAppEPGCtrlInfo* ctrl_ = nullptr;
  DAppEPGSerlist* list_ = nullptr;
};

// A positive count gives the smallest of the count, the page size and the six positions: 20
// services give 3 headings at 3 a page and 6 at 10 a page. A count of 0 or a failure (-1 or -2)
// gives six headings, so the grid is not left without columns.
TEST_F(ServiceHeadings, TheHeadingsAreTheServicesOfTheNetworkUpToThePageAndSixWithoutAList) {
  struct Case {
    const char* what;
    int perPage;
    void (*toolkit)(ServiceToolkit&);
    int count;     // GetServiceCount
    int headings;  // after the recount
  } cases[] = {
      {"4 of the channel's type at 6 a page (others of another type or rate 1 do not count)", 6,
       [](ServiceToolkit& t) { t.Air(4, 1); t.Air(3, 2); t.Air(2, 1, 1); }, 4, 4},
      {"20 at 3 a page", 3, [](ServiceToolkit& t) { t.Air(20, 1); }, 20, 3},
      {"none: 6 empty headings", 6, [](ServiceToolkit&) {}, 0, 6},
      {"BS of type 0xA4", 6, [](ServiceToolkit& t) { t.network = 1; t.serviceType = 0xA4; t.Sat(5, 4); }, -1, 6},
      {"BS of type 1", 6, [](ServiceToolkit& t) { t.network = 1; t.Sat(5, 4); }, 5, 5},
      {"BS reporting more than the 100 records it was given room for", 6,
       [](ServiceToolkit& t) { t.network = 1; t.Sat(100, 4); t.satCount = 120; }, -2, 6},
      {"CS reporting 100 records", 6, [](ServiceToolkit& t) { t.network = 2; t.Sat(100, 6); }, -2, 6},
      {"CS on path 1 counts network 7", 6,
       [](ServiceToolkit& t) { t.network = 2; t.csPath = 1; t.Sat(3, 7); t.Sat(2, 6); }, 3, 3},
      {"CS on path 0 counts network 6", 6, [](ServiceToolkit& t) { t.network = 2; t.Sat(3, 7); t.Sat(2, 6); }, 2, 2},
      // The list reports more records than the 9200 bytes it was given hold: nothing past them is read.
      {"terrestrial reporting 150 records", 6, [](ServiceToolkit& t) { t.Air(100, 1); t.airCount = 150; }, -2, 6},
      // A page size the scripts set beyond the six positions shows six.
      {"20 at 10 a page", 10, [](ServiceToolkit& t) { t.Air(20, 1); }, 20, 6},
      {"another network kind", 6, [](ServiceToolkit& t) { t.network = 5; }, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handlers of the previous round point at a toolkit that has since been destroyed; they
    // must go before anything is called.
    appfake::Reset();
    ServiceToolkit toolkit;
    c.toolkit(toolkit);
    toolkit.Install();
    // The geometry set lives through all rounds, so each case writes its own page size instead of
    // inheriting the last one.
    ctrl_->SetInteger(0, DEPGCtrlInfo::kEPGSerNum_InPage, c.perPage);
    EXPECT_EQ(DAppEPGSerlist::GetServiceCount(), c.count);
    EXPECT_EQ(Recount(), c.headings);
  }
}

// The current channel is of type 0xA2 and the list holds two services of that type, yet the count
// is 4: the type of the default channel, 1, takes its place. A count of 2 would mean that the
// current type was used as it stands.
TEST_F(ServiceHeadings, AProvisionalServiceIsCountedAsTheSourcesDefaultChannel) {
  ServiceToolkit toolkit;
  toolkit.serviceType = 0xA2;
  toolkit.Air(4, 1);
  toolkit.Air(2, 0xA2);
  toolkit.Install();
  appfake::on::APP_Input_GetInputSrcID = [](int) { return 113; };
  appfake::on::Corv_Ttk_Chan_GetDefaultChannel = [](uint32_t, uint32_t, TTK_ChanStruct* c) {
    c->serviceType = 1;
    return 0u;
  };
  EXPECT_EQ(DAppEPGSerlist::GetServiceCount(), 4);
  EXPECT_EQ(appfake::CallsTo("Corv_Ttk_Chan_GetDefaultChannel"),
            std::vector<std::string>{"Corv_Ttk_Chan_GetDefaultChannel(113, 255, &)"});

  // Any answer but 0 is a failure of the look-up, and the count then reports -1 rather than
  // falling back to type 0xA2.
  appfake::on::Corv_Ttk_Chan_GetDefaultChannel = [](uint32_t, uint32_t, TTK_ChanStruct*) { return 1u; };
  EXPECT_EQ(DAppEPGSerlist::GetServiceCount(), -1);
}

// GetImage() is bound to the headings shown, LogoAt() to the six positions. Before the first
// recount there are no headings, so even item 0 has no logo.
TEST_F(ServiceHeadings, OnlyShownHeadingsHaveALogoAndItIsTheSamePictureEachTime) {
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(list_->GetImage(0, DEPGSerlist::kSerLogo), nullptr);
  ServiceToolkit toolkit;
  toolkit.Air(4, 1);
  toolkit.Install();
  ASSERT_EQ(Recount(), 4);
  for (int item = 0; item < 4; ++item) {
    peloxx::IImage* logo = list_->GetImage(item, DEPGSerlist::kSerLogo);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo, list_->LogoAt(item));
    EXPECT_EQ(logo->GetWidth(), 57);
    EXPECT_EQ(logo->GetHeight(), 26);
    for (int field = 0; field < 3; ++field) EXPECT_EQ(list_->GetImage(item, field), nullptr);
  }
  EXPECT_EQ(list_->GetImage(4, DEPGSerlist::kSerLogo), nullptr);
  EXPECT_EQ(list_->GetImage(-1, DEPGSerlist::kSerLogo), nullptr);
  // Position 5 has its picture although only four headings are shown; position 6 is past the last.
  EXPECT_NE(list_->LogoAt(5), nullptr);
  EXPECT_EQ(list_->LogoAt(6), nullptr);
}

// The recount is taken (1) without writing a result, so the preset -7 must still be there. The
// neighbouring event 0xF00000E1 is refused here; the detail set is the one that takes it.
TEST_F(ServiceHeadings, TheRecountTakesTheEventAndLeavesTheResultAndOtherEventsAlone) {
  int result = -7;
  EXPECT_EQ(Event(*list_, 0xF00000E0u, &result), 1);
  EXPECT_EQ(result, -7);
  EXPECT_EQ(Event(*list_, 0xF00000E1u, &result), 0);
}

// The two values are read through the slot, and a caller that wants only one may pass null for the
// other.
TEST_F(ServiceHeadings, ThePageGeometryIsReadFromItsSlotOrSixEach) {
  int hours = -1, services = -1;
  ctrl_->SetInteger(0, DEPGCtrlInfo::kEPGHourNum_InPage, 3);
  ctrl_->SetInteger(0, DEPGCtrlInfo::kEPGSerNum_InPage, 4);
  EXPECT_EQ(Read_EPG_SerHourNum_Show(&hours, &services), 0);
  EXPECT_EQ(hours, 3);
  EXPECT_EQ(services, 4);
  services = -1;
  EXPECT_EQ(Read_EPG_SerHourNum_Show(nullptr, &services), 0);
  EXPECT_EQ(services, 4);

  // Without the slot the call still succeeds and answers 6 for both; the 3 and 4 written above are
  // no longer seen.
  root_->Lacks("DataEPGCtrlInfo");
  hours = services = -1;
  EXPECT_EQ(Read_EPG_SerHourNum_Show(&hours, &services), 0);
  EXPECT_EQ(hours, 6);
  EXPECT_EQ(services, 6);
}

// ---- hours and page geometry

TEST_F(GuideTest, HourItemsWrapRoundMidnight) {
  // Items count on past the day's end, so that a page starting in the evening can run into the
  // next morning: item 30 is 30 - 24 = hour 6.
  auto* hours = new DAppEPGHour(&root_->Slot("DataEPGHour"), root_.operator->());
  EXPECT_EQ(hours->Root(), root_.operator->());
  for (int i = 0; i < 24; ++i) hours->SetInteger(i, DEPGHour::kHour, i);
  EXPECT_EQ(hours->GetInteger(30, DEPGHour::kHour), 6);
  EXPECT_EQ(hours->GetInteger(24, DEPGHour::kHour), 0);
  EXPECT_EQ(hours->GetInteger(23, DEPGHour::kHour), 23);
  // A negative item is not wrapped backwards, which would give 23; it answers 0.
  EXPECT_EQ(hours->GetInteger(-1, DEPGHour::kHour), 0);
}

// There is one geometry for all items: a value written through item 7 reads back through item 0
// and even item -4. Fields 0 and 1 start at 6 and field 2 at 0; field 5 does not exist, so it
// reads -1 and writing it disturbs nothing.
TEST_F(GuideTest, PageGeometryIsTheObjectsOwnWhateverTheItem) {
  auto* ctrl = new DAppEPGCtrlInfo(&root_->Slot("DataEPGCtrlInfo"));
  EXPECT_EQ(ctrl->GetInteger(0, 0), 6);
  EXPECT_EQ(ctrl->GetInteger(0, 1), 6);
  EXPECT_EQ(ctrl->GetInteger(0, 2), 0);
  EXPECT_EQ(ctrl->GetInteger(3, 5), -1);
  ctrl->SetInteger(7, 2, 11);
  ctrl->SetInteger(0, 5, 99);
  EXPECT_EQ(ctrl->GetInteger(0, 2), 11);
  EXPECT_EQ(ctrl->GetInteger(-4, 2), 11);
}

// ---- details

TEST(GuideDates, Convert2UniminAgreesWithPythonsDatetime) {
  // Made at build time by tests/unimin_oracle.py (Python's datetime).
  std::ifstream in(UNIMIN_CASES);
  // A missing file must stop the test here; otherwise the loop would end at once without comparing
  // anything.
  ASSERT_TRUE(in) << UNIMIN_CASES;
  int y, mo, d, h, mi, expected, cases = 0;
  while (in >> y >> mo >> d >> h >> mi >> expected) {
    EXPECT_EQ(DAppEPGDetail::Convert2Unimin(y, mo, d, h, mi), expected) << y << "-" << mo << "-" << d << " " << h << ":" << mi;
    ++cases;
  }
  // Guards against a file that opens but holds no readable case, with which the loop above would
  // pass silently.
  EXPECT_GT(cases, 0);
  // The worked values.
  EXPECT_EQ(DAppEPGDetail::Convert2Unimin(2000, 1, 1, 0, 0), 0);
  // The value counts minutes from 1 January 2000, 00:00. January and the leap February make 31 +
  // 29 = 60 days, and 60 * 1440 = 86400.
  EXPECT_EQ(DAppEPGDetail::Convert2Unimin(2000, 3, 1, 0, 0), 86400);
  // 2000 was a leap year: 366 * 1440 = 527040.
  EXPECT_EQ(DAppEPGDetail::Convert2Unimin(2001, 1, 1, 0, 0), 527040);
  // Dates before 2000 have no value and answer -1.
  EXPECT_EQ(DAppEPGDetail::Convert2Unimin(1999, 6, 1, 0, 0), -1);
}

// 1900 is divisible by 100 but not by 400 and has no leap day, while 2000 has one. A month outside
// 1 to 12 has 0 days.
TEST(GuideDates, MonthLengthsAndPictureFormats) {
  EXPECT_EQ(DAppEPGDetail::GetMonthdays(1900, 2), 28);
  EXPECT_EQ(DAppEPGDetail::GetMonthdays(2000, 2), 29);
  EXPECT_EQ(DAppEPGDetail::GetMonthdays(2004, 2), 29);
  EXPECT_EQ(DAppEPGDetail::GetMonthdays(2001, 4), 30);
  EXPECT_EQ(DAppEPGDetail::GetMonthdays(2001, 13), 0);
  // The pairs run in groups of four by the low digit: 0xB1 gives 8, so 0xB3 gives 10. A low digit
  // of 5 falls outside each group and gives 21, as 0xFF does, while 0 gives -1.
  const int formats[][2] = {{0xB3, 10}, {0x05, 21}, {0, -1},    {1, 0},     {4, 3},     {0xA1, 4},   {0xA4, 7},
                            {0xA5, 21}, {0xB1, 8},  {0xC4, 15}, {0xD1, 16}, {0xD4, 19}, {0xD5, 21}, {0xFF, 21}};
  for (const auto& f : formats) EXPECT_EQ(DAppEPGDetail::type2Int32(f[0]), f[1]) << std::hex << f[0];
}

// Midnight, in minutes since 2000. The tests add the time of day to it, so kMonday + 13 * 60 + 5
// is 13:05 that day, and the weekday shows up in the expected time lines.
const int kMonday = epgfake::Unimin(2016, 1, 18, 0, 0);  // Monday 18 January 2016
// 23656 in decimal, the form in which the tune call is logged.
constexpr int kService = 0x5C68;

// Starts each test at 09:00 with two services and one event of the first, from 13:05 to 14:05. The
// event thus lies ahead and can be booked until a test moves `now`.
class Details : public GuideTest {
 protected:
  void SetUp() override {
    GuideTest::SetUp();
    detail_ = new DAppEPGDetail(&root_->Slot("DataEPGDetail"));
    epgfake::Page page;
    // One name in EUC-JP and one in plain ASCII, because the set reports a different encoding for
    // each: 25 and 0.
    page.services = {{kService, 11, "\xC6\xFC\xCB\xDC", 1, 1}, {0x400, 12, "Plain", 2, 2}};
    page.now = kMonday + 9 * 60;
    // The name is JIS behind an escape sequence; the set has to turn its 46 7C into the EUC-JP
    // bytes C6 FC.
    page.events = {MakeEvent(0, kMonday + 13 * 60 + 5, 60, "\x1B\x24\x42\x46\x7C", "")};
    epgfake::Install(page);
  }
  // `service` is the row in the page's services, not a service id.
  static epgfake::Event MakeEvent(int service, int start, int duration, std::string name, std::string text) {
    epgfake::Event e;
    e.service = service;
    e.start = start;
    e.duration = duration;
    e.name = std::move(name);
    e.text = std::move(text);
    return e;
  }
  // Refers to the installed page itself, so a write changes what the set reads next. Adding events
  // can move them in memory, so call this again rather than keep the reference.
  epgfake::Event& First() { return epgfake::Current().events[0]; }
  // Picks event `start` of the service in row `index`, as the grid does before opening the screen.
  void Pick(int index, int start) {
    // Takes the id from the installed page, so `index` must be one of its rows. Tests that want a
    // row that does not exist overwrite the index field afterwards.
    detail_->SetInteger(0, DEPGDetail::kService_ID, epgfake::Current().services[static_cast<size_t>(index)].service_id);
    detail_->SetInteger(0, DEPGDetail::kService_Index, index);
    detail_->SetInteger(0, DEPGDetail::kEvent_Time, start);
    // Flag 3 makes the set answer for the event picked here. With 1 it answers for the programme
    // on air and ignores the pick.
    detail_->SetInteger(0, DEPGDetail::kCall_flag, 3);
  }
  // Reads item 0, the only item with details; item 1 answers blanks and -1.
  std::string Text(int field, int* encoding = nullptr) { return TextOf(*detail_, 0, field, encoding); }
  int Int(int field) { return detail_->GetInteger(0, field); }

  DAppEPGDetail* detail_ = nullptr;
};

// The id field does not read back what was written to it: it answers the service index. After
// Pick(1) has written id 0x400 and the index is set to 4, it reads 4. Before any pick it reads -1.
TEST_F(Details, ServiceIdReadsTheServiceIndexAndNoCallFlagAnswersNothing) {
  EXPECT_EQ(Int(DEPGDetail::kService_ID), -1);
  int encoding = -1;
  EXPECT_EQ(Text(DEPGDetail::kEventName, &encoding), "");
  EXPECT_EQ(encoding, 25);
  Pick(1, First().start);
  detail_->SetInteger(0, DEPGDetail::kService_Index, 4);
  EXPECT_EQ(Int(DEPGDetail::kService_ID), 4);
  EXPECT_EQ(Int(DEPGDetail::kCall_flag), 3);
  EXPECT_EQ(TextOf(*detail_, 1, DEPGDetail::kEventName, &encoding), " ");
  EXPECT_EQ(encoding, 25);
  EXPECT_EQ(detail_->GetInteger(1, DEPGDetail::kEventGenre), -1);
}

// The end shows a time only, no date. 10064 minutes are seven days less 16 minutes, so an event
// from 13:05 ends at 12:49, shown as 午後00:49. One minute more and the end is shown as undecided.
// Hours run from 00 to 11 in each half of the day, so 12:30 is 午後00:30.
TEST_F(Details, TheTimeLineShowsBothTimesUpTo10064MinutesAndUndecidedFrom10065) {
  struct Case {
    int start;
    int duration;
    const char* line;
  } cases[] = {
      {kMonday + 13 * 60 + 5, 10064, " 1/18(月) 午後01:05-午後00:49"},
      {kMonday + 13 * 60 + 5, 10065, " 1/18(月) 午後01:05-未定"},
      {kMonday + 30, 60, " 1/18(月) 午前00:30-午前01:30"},
      {kMonday + 12 * 60 + 30, 30, " 1/18(月) 午後00:30-午後01:00"},
  };
  for (const Case& c : cases) {
    // The event is altered in place, and the pick after it must carry the new start, since an
    // event is found by its exact start.
    First().start = c.start;
    First().duration = c.duration;
    Pick(0, c.start);
    int encoding = -1;
    EXPECT_EQ(Text(DEPGDetail::kEventTimeString, &encoding), Gb(c.line)) << c.line;
    EXPECT_EQ(encoding, 3);
  }
  // One minute off is enough to find nothing: the line becomes a single blank, still in encoding
  // 3.
  Pick(0, First().start + 1);  // no event starts then
  int encoding = -1;
  EXPECT_EQ(Text(DEPGDetail::kEventTimeString, &encoding), " ");
  EXPECT_EQ(encoding, 3);
}

TEST_F(Details, NamesAndNumbersOfTheGuidesPick) {
  Pick(0, First().start);
  int encoding = -1;
  EXPECT_EQ(Text(DEPGDetail::kEventName, &encoding), Euc("日"));
  EXPECT_EQ(encoding, 25);
  EXPECT_EQ(Text(DEPGDetail::kSerMapNo), "11");
  EXPECT_EQ(Text(DEPGDetail::kSerName, &encoding), Euc("日本"));
  EXPECT_EQ(encoding, 25);
  // The second service has no event at that time. Its own name is still answered, while the
  // event's name becomes the fixed failure text.
  Pick(1, First().start);
  EXPECT_EQ(Text(DEPGDetail::kSerName, &encoding), "Plain");
  EXPECT_EQ(encoding, 0);
  EXPECT_EQ(Text(DEPGDetail::kEventName, &encoding), Euc("データを取得できませんでした。"));
  detail_->SetInteger(0, DEPGDetail::kService_Index, 7);  // no such row
  EXPECT_EQ(Text(DEPGDetail::kSerMapNo), " ");
  EXPECT_EQ(Text(DEPGDetail::kSerName), " ");
}

// One sound of type 1 or 3 gives the type less one, and type 4 gives 12. Two sounds a and b fit 3
// + (a - 1) * 3 + (b - 1): {2, 3} gives 3 + 3 + 2 = 8 and {3, 3} gives 11. No sound at all gives
// 13.
TEST_F(Details, SoundAndPictureFormatsOfTheGuidesPick) {
  struct Case {
    std::vector<uint8_t> audio;
    int sound;
  } cases[] = {{{1}, 0}, {{3}, 2}, {{4}, 12}, {{1, 2}, 4}, {{2, 3}, 8}, {{3, 3}, 11}, {{}, 13}};
  Pick(0, First().start);
  for (const Case& c : cases) {
    First().audio = c.audio;
    EXPECT_EQ(Int(DEPGDetail::kSound), c.sound) << c.audio.size();
  }
  EXPECT_EQ(Int(DEPGDetail::kDefinition), 10);
  // Such an event is found but has nothing to tell: 255 for sound and picture, and genre 15.
  First().filler = true;  // an event without programme information
  EXPECT_EQ(Int(DEPGDetail::kSound), 255);
  EXPECT_EQ(Int(DEPGDetail::kDefinition), 255);
  EXPECT_EQ(Int(DEPGDetail::kEventGenre), 15);
  // An event that is not found differs from one without information: sound 13, the same as an
  // empty list, and picture format 0 instead of 255.
  Pick(0, First().start + 1);  // not found
  EXPECT_EQ(Int(DEPGDetail::kSound), 13);
  EXPECT_EQ(Int(DEPGDetail::kDefinition), 0);
}

TEST_F(Details, GuideEventsAnswerAFixedUnknownForWhatTheirRecordsDoNotCarry) {
  Pick(0, First().start);
  // Each field is read twenty times, so an answer that changes from one read to the next fails as
  // well as a wrong one.
  for (int read = 0; read < 20; ++read)
    for (int field : {DEPGDetail::kSigIsDTV, DEPGDetail::kAspect, DEPGDetail::kOptical, DEPGDetail::kAnalog,
                      DEPGDetail::kLock})
      ASSERT_EQ(Int(field), 0) << field;
}

// The second and third genre bytes count only for first byte 14 on source 155: there 14, 1, 0 is
// スポーツ and 14, 1, 2 is 映画, while source 113 answers 拡張 for the same first byte. An unknown third
// byte also gives 拡張, and a first byte of 16 gives a blank.
TEST_F(Details, GenreNamesWithTheFixedSpellingAndTheCsExtension) {
  struct Case {
    int source;
    uint8_t genre[3];
    const char* name;
  } cases[] = {
      {113, {5, 0, 0}, "バラエティ"}, {113, {0, 0, 0}, "ニュース／報道"}, {113, {13, 0, 0}, "予備"},
      {155, {14, 1, 0}, "スポーツ"},   {155, {14, 1, 2}, "映画"},         {155, {14, 1, 3}, "拡張"},
      {113, {14, 1, 0}, "拡張"},       {113, {16, 0, 0}, " "},
  };
  Pick(0, First().start);
  for (const Case& c : cases) {
    // The handler refers to this round's case, so the genre must be read before the loop moves on.
    appfake::on::APP_Input_GetInputSrcID = [&c](int) { return c.source; };
    std::memcpy(First().genre, c.genre, 3);
    EXPECT_EQ(Text(DEPGDetail::kEventGenreString), std::string(c.name) == " " ? " " : Euc(c.name)) << c.name;
  }
}

TEST_F(Details, DescriptionsOfTheGuidesPick) {
  Pick(0, First().start);
  // No event: the fixed text with its right spelling.
  Pick(0, First().start + 7 * 24 * 60);
  // Exactly a week later no event starts. This text ends in 。, unlike the note for an empty short
  // text below, so the two cases can be told apart.
  EXPECT_EQ(Text(DEPGDetail::kDetail_String), Euc("番組のデータはありません。"));
  // An empty short text is noted; the items follow it.
  Pick(0, First().start);
  // An item is a heading and a text, each on its own line after the short text and an empty line.
  // Lines break with \n\r, in that order.
  First().items = {{"\x1B\x24\x42\x46\x7C", "\x1B\x24\x42\x4B\x5C"}};
  EXPECT_EQ(Text(DEPGDetail::kDetail_String), Euc("番組概要\n\r番組のデータはありません\n\r\n\r日\n\r本"));
  First().text = "\x1B\x24\x42\x4B\x5C";
  EXPECT_EQ(Text(DEPGDetail::kDetail_String), Euc("番組概要\n\r本\n\r\n\r日\n\r本"));
}

// Each block of kanji alone takes 254 * 2 = 508 bytes, and twenty of them make 10160, far past the
// limit.
TEST_F(Details, ALongDescriptionIsCutAt4096BytesOnACharacterBoundary) {
  Pick(0, First().start);
  // Twenty items: a two-space heading and 254 kanji each; the cut falls inside a kanji.
  std::string kanji = "\x1B\x24\x42";
  for (int i = 0; i < 254; ++i) kanji += "\x46\x7C";
  First().text = kanji;
  First().items.assign(19, {"  ", kanji});
  const std::string text = Text(DEPGDetail::kDetail_String);
  // At most 4095 bytes may be used. A kanji takes two, so when only one byte is left it is dropped
  // whole and the text ends at 4094.
  EXPECT_LE(text.size(), 4095u);
  EXPECT_GE(text.size(), 4094u);
  EXPECT_NE(FromEuc(text), "<iconv failed>");  // no character cut in two
  // 14 bytes are the four kanji of the heading (8), the line break (2) and the first two kanji of
  // the text (4).
  EXPECT_EQ(text.compare(0, 14, Euc("番組概要\n\r日日")), 0);
}

// The state is 0 for not booked, 1 for booked and 2 for on air. The last wins over a booking: the
// event is still booked when `now` reaches its start, yet the state changes from 1 to 2. A pick
// that finds no event answers 0.
TEST_F(Details, TheBookingStateAndWhetherABookingMustGo) {
  Pick(0, First().start);
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 0);
  First().booked = true;
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 1);
  epgfake::Current().now = First().start;
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 2);
  Pick(0, First().start + 1);
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 0);

  // 0xF0000044: none booked, or this event booked first, replaces nothing.
  epgfake::Current().now = kMonday;
  First().booked = false;
  Pick(0, First().start);
  int result = -7;
  EXPECT_EQ(Event(*detail_, 0xF0000044u, &result), 1);
  EXPECT_EQ(result, 0);
  // The booked event starts at 20:00 and does not overlap the pick at 13:05, yet booking the pick
  // would replace it: the result is 1.
  epgfake::Current().events.push_back(MakeEvent(1, kMonday + 20 * 60, 60, "\x1B\x24\x42\x46\x7C", ""));
  epgfake::Book(1);
  EXPECT_EQ(Event(*detail_, 0xF0000044u, &result), 1);
  EXPECT_EQ(result, 1);
  // Once the pick is on air it would be tuned to rather than booked, so nothing has to go and the
  // result is 0 despite the other booking.
  epgfake::Current().now = First().start;
  EXPECT_EQ(Event(*detail_, 0xF0000044u, &result), 1);
  EXPECT_EQ(result, 0);
  epgfake::Bookings().clear();
  epgfake::Book(0);
  epgfake::Current().now = kMonday;
  EXPECT_EQ(Event(*detail_, 0xF0000044u, &result), 1);
  EXPECT_EQ(result, 0);
  // Only the guide's pick takes the events.
  detail_->SetInteger(0, DEPGDetail::kCall_flag, 1);
  // With the on-air flag both the question and the booking key are refused.
  EXPECT_EQ(Event(*detail_, 0xF0000044u, &result), 0);
  EXPECT_EQ(Event(*detail_, 0xF00000E1u, &result), 0);
}

// Begins with three bookings of the second service at 20:00, 21:00 and 22:00, and with the pick at
// 13:05 not booked.
class Booking : public Details {
 protected:
  void SetUp() override {
    Details::SetUp();
    // Three more events of the second service, booked before.
    for (int i = 0; i < 3; ++i) {
      epgfake::Current().events.push_back(MakeEvent(1, kMonday + (20 + i) * 60, 60, "\x1B\x24\x42\x46\x7C", ""));
      // Event 0 is the pick, so the added events have the indexes 1 to 3, while their bookings
      // take 0 to 2. The delete calls logged below use the booking's index.
      epgfake::Book(1 + i);
    }
    // The three-digit number ties a booking to its service: the record filled in by hand in the
    // test below must carry the same 11.
    appfake::on::APP_EPG_GetServiceInfo = [](int serviceId, EPG_ServiceDetail* s) {
      *s = EPG_ServiceDetail{};
      s->three_digit_num = serviceId == kService ? 11 : 12;
      return 0;
    };
    Pick(0, First().start);
  }
  // Start times in booking order, as minutes of the day, so 20 * 60 stands for the event at 20:00.
  std::vector<int> Booked() {
    std::vector<int> starts;
    for (const epgfake::Booking& b : epgfake::Bookings()) starts.push_back(b.start - kMonday);
    return starts;
  }
};

TEST_F(Booking, UnbookingDeletesOnlyThisEventsBooking) {
  // This event booked between the others.
  epgfake::Bookings().insert(epgfake::Bookings().begin() + 1, epgfake::Booking{});
  // The start is kept twice, as a date and time in the record and as minutes beside it, which
  // Booked() reads. Both must name the picked event.
  epgfake::Bookings()[1].record.start = epgfake::DateTimeOf(First().start);
  epgfake::Bookings()[1].record.chan.chan_3digit_num = 11;
  epgfake::Bookings()[1].service_id = kService;
  epgfake::Bookings()[1].start = First().start;
  ASSERT_EQ(Int(DEPGDetail::kIsBook), 1);
  // Taken just before the event, so the check below sees only the slot updates caused by the
  // deletion: exactly one.
  const int updates = root_->Slot("DataEPGDetail").updates;
  EXPECT_EQ(Event(*detail_, 0xF00000E1u), 1);
  EXPECT_EQ(Booked(), (std::vector<int>{20 * 60, 21 * 60, 22 * 60}));
  EXPECT_EQ(appfake::CallsTo("APP_EPG_DelBookEvent"), std::vector<std::string>{"APP_EPG_DelBookEvent(1)"});
  EXPECT_EQ(root_->Slot("DataEPGDetail").updates, updates + 1);
}

// Deleting a booking moves the later ones down. Starting at index 0 would leave two bookings, and
// index 2 would no longer exist; going 2, 1, 0 keeps each remaining index valid.
TEST_F(Booking, ABookingThatReplacesOthersDeletesThemFromTheHighestIndexDown) {
  ASSERT_EQ(Int(DEPGDetail::kIsBook), 0);
  EXPECT_EQ(Event(*detail_, 0xF00000E1u), 1);
  EXPECT_EQ(appfake::CallsTo("APP_EPG_DelBookEvent"),
            (std::vector<std::string>{"APP_EPG_DelBookEvent(2)", "APP_EPG_DelBookEvent(1)", "APP_EPG_DelBookEvent(0)"}));
  EXPECT_EQ(Booked(), std::vector<int>{13 * 60 + 5});
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 1);
}

// The service look-up has to succeed before anything is deleted. If the old bookings went first, a
// failure here would lose all three with nothing booked in their place.
TEST_F(Booking, AnEventWhoseLookUpFailsIsNotBookedAndReplacesNothing) {
  appfake::on::APP_EPG_GetServiceInfo = [](int, EPG_ServiceDetail*) { return -1; };
  EXPECT_EQ(Event(*detail_, 0xF00000E1u), 1);
  EXPECT_EQ(Booked(), (std::vector<int>{20 * 60, 21 * 60, 22 * 60}));
  EXPECT_TRUE(appfake::CallsTo("APP_EPG_BookEvent").empty());
}

TEST_F(Booking, TheBookKeyOnAnEventOnAirTunesToIt) {
  // Ten minutes into the event, so the same key that books a future event now tunes, and the
  // bookings stay as they were.
  epgfake::Current().now = First().start + 10;
  ASSERT_EQ(Int(DEPGDetail::kIsBook), 2);
  EXPECT_EQ(Event(*detail_, 0xF00000E1u), 1);
  EXPECT_EQ(appfake::CallsTo("APP_EPG_TuneServiceByID"), std::vector<std::string>{"APP_EPG_TuneServiceByID(23656)"});
  EXPECT_TRUE(appfake::CallsTo("APP_EPG_BookEvent").empty());
  EXPECT_EQ(Booked(), (std::vector<int>{20 * 60, 21 * 60, 22 * 60}));
}

// Nothing is picked: with flag 1 the set asks for the current service and time again at each read,
// so handlers changed between two reads show at once.
TEST_F(Details, TheProgrammeOnAirIsReadAtEachRead) {
  detail_->SetInteger(0, DEPGDetail::kCall_flag, 1);
  appfake::on::APP_Chan_GetServiceId = [] { return kService; };
  epgfake::Current().now = First().start + 5;
  // The time field answers the current time, 13:10, and not the start of the event on air.
  EXPECT_EQ(Int(DEPGDetail::kEvent_Time), First().start + 5);
  EXPECT_EQ(Int(DEPGDetail::kCall_flag), 1);
  EXPECT_EQ(Int(DEPGDetail::kIsBook), 2);
  EXPECT_EQ(Text(DEPGDetail::kEventName), Euc("日"));
  EXPECT_EQ(Text(DEPGDetail::kEventTimeString), Gb(" 1/18(月) 午後01:05-午後02:05"));
  // The service number comes from the current channel here, not from the page's 11.
  appfake::on::APP_Chan_GetCurChanRC = [] { return 3; };
  EXPECT_EQ(Text(DEPGDetail::kSerMapNo), "3");
  First().genre[0] = 5;
  EXPECT_EQ(Text(DEPGDetail::kEventGenreString), Euc("バラエティ"));
  First().genre[0] = 16;  // the CS extension's names are the guide pick's only
  EXPECT_EQ(Text(DEPGDetail::kEventGenreString), " ");
  // No service: the integer fields answer the failure, the name the fixed text.
  appfake::on::APP_Chan_GetServiceId = [] { return 0; };
  // Without a service the genre falls to 15, the value an event without information also has,
  // whereas the aspect answers -1.
  EXPECT_EQ(Int(DEPGDetail::kEventGenre), 15);
  EXPECT_EQ(Int(DEPGDetail::kAspect), -1);
  EXPECT_EQ(Text(DEPGDetail::kEventName), Euc("データを取得できませんでした。"));
}

TEST_F(Details, TheGuidesPickShowsItsServicesLogoAndATooLargeLogoNone) {
  epgfake::Current().services[0].logo_width = 20;
  epgfake::Current().services[0].logo_height = 10;
  epgfake::Current().services[0].logo_colour = 0x11223344u;
  Pick(0, First().start);
  peloxx::IImage* logo = detail_->GetImage(0, DEPGDetail::kSerlogo);
  ASSERT_NE(logo, nullptr);
  // The picture keeps the heading's width of 57 although the logo is only 20 wide.
  EXPECT_EQ(logo->GetWidth(), 57);
  // 70 x 60 indexes are more than the 4096 the heading carries: nothing of them is drawn.
  epgfake::Current().services[0].logo_width = 70;
  epgfake::Current().services[0].logo_height = 60;
  // 70 * 60 = 4200 indexes pass the limit. The same picture object is answered, and with the call
  // flag at 0 as well, so a caller never loses its pointer.
  EXPECT_EQ(detail_->GetImage(0, DEPGDetail::kSerlogo), logo);
  detail_->SetInteger(0, DEPGDetail::kCall_flag, 0);
  EXPECT_EQ(detail_->GetImage(0, DEPGDetail::kSerlogo), logo);
}

// The five events of a captured EIT schedule section: their short-event names through the set's
// converter, as the detail screen shows them, against the names the section's authors published.
TEST_F(Details, TheCapturedEventsShowTheirPublishedNames) {
  TV_REQUIRE_FIXTURE(ts, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(tsv, "nak1114-ariblib/test_aa.ts.expected.tsv");
  std::vector<std::string> names;
  {
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // The name is the second column. If no second tab follows, the length runs past the end and
      // substr() stops at the line's end.
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      names.push_back(line.substr(a + 1, b - a - 1));
    }
  }
  ASSERT_EQ(names.size(), 5u);

  // The events of the section: start (MJD, BCD hour and minute), duration and the short event.
  epgfake::Page page;
  page.services = {{kService, 11, "", 1, 1}};
  for (const apptest::Bytes& s : apptest::SectionsOfTs(tvtest::ReadFile(ts))) {
    // Only EIT schedule tables (0x50 to 0x6F) count. 18 bytes are the 14 before the first event
    // and the 4 of the closing CRC; with fewer, the arithmetic below would run out of the section.
    if (s.size() < 18 || s[0] < 0x50 || s[0] > 0x6F) continue;
    // Each event has 12 fixed bytes before its descriptors, and the last 4 bytes of the section
    // are the CRC, not an event.
    for (size_t at = 14; at + 12 <= s.size() - 4;) {
      const uint8_t* e = &s[at];
      // The descriptors' length is 12 bits wide; the upper four bits of the first byte hold other
      // flags and must be masked off.
      const size_t loop = ((e[10] & 0x0F) << 8) | e[11];
      const int mjd = (e[2] << 8) | e[3];
      auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
      epgfake::Event event;
      // 51544 is the modified Julian date of 1 January 2000, the day the minutes count from. 18
      // January 2016 is 57405, so 5861 days * 1440 + 360 gives 06:00 that day.
      event.start = (mjd - 51544) * 1440 + bcd(e[4]) * 60 + bcd(e[5]);
      // Hours and minutes only; the seconds in the next byte are left out because the guide counts
      // in minutes.
      event.duration = bcd(e[7]) * 60 + bcd(e[8]);
      for (size_t d = 0; d + 2 <= loop;) {
        const uint8_t* desc = e + 12 + d;
        // In a short event descriptor (0x4D) a three-byte language code follows the tag and
        // length; byte 5 is the name's length and the name starts at byte 6.
        if (desc[0] == 0x4D) event.name.assign(reinterpret_cast<const char*>(desc + 6), desc[5]);
        d += 2 + desc[1];
      }
      page.events.push_back(event);
      at += 12 + loop;
    }
  }
  // Must hold before the loop below, which indexes both the events and the names up to 4.
  ASSERT_EQ(page.events.size(), 5u);
  EXPECT_EQ(page.events[0].start, epgfake::Unimin(2016, 1, 18, 6, 0));
  // An hour before the first event, so that none of them is on air.
  page.now = page.events[0].start - 60;
  epgfake::Install(page);
  for (size_t i = 0; i < 5; ++i) {
    Pick(0, page.events[i].start);
    // Compared in UTF-8, the form of the published names; a name cut inside a character would show
    // up as the failure marker.
    EXPECT_EQ(FromEuc(Text(DEPGDetail::kEventName)), names[i]) << i;
  }
}

}  // namespace

// ---- at start-up

namespace {

// Runs the sets as the start-up creates them, on the engine's own slots, where the tests above
// construct them by hand and call them directly.
class StartedGuideSets : public apptest::UiBench {};

TEST_F(StartedGuideSets, ServeTheirSlotsAndHearTheirEventsThroughTheEngine) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  auto setOf = [](const char* slot) { return _OSD->GetDataSlot(slot)->GetDataSet(); };
  // The slot hands out the interface pointer, so the set is cast to that base before the two
  // addresses are compared.
  EXPECT_EQ(setOf("DataEPGHour"), static_cast<peloxx::IDataSet*>(pDAppEPGHour));
  EXPECT_EQ(setOf("DataEPGSerlist"), static_cast<peloxx::IDataSet*>(pDAppEPGSerlist));
  EXPECT_EQ(setOf("DataEPGDetail"), static_cast<peloxx::IDataSet*>(pDAppEPGDetail));
  EXPECT_EQ(setOf("DataPSResult"), static_cast<peloxx::IDataSet*>(pPSResult));
  EXPECT_NE(dynamic_cast<DAppEPGCtrlInfo*>(setOf("DataEPGCtrlInfo")), nullptr);
  EXPECT_EQ(_OSD->GetDataSlot("DataProgramSearchDate")->GetItemCount(), 8);
  EXPECT_EQ(_OSD->GetDataSlot("DataPSResult")->GetItemCount(), 0);

  // The scripts' page size, then the recount through the engine: 4 services at 3 a page.
  _OSD->GetDataSlot("DataEPGCtrlInfo")->SetInteger(0, DEPGCtrlInfo::kEPGSerNum_InPage, 3);
  ServiceToolkit toolkit;
  toolkit.Air(4, 1);
  toolkit.Install();
  // Goes through the engine rather than to the set, so the new count also shows that the set was
  // registered as a listener. Four services at 3 a page leave 3.
  _OSD->Event(0xF00000E0u);
  EXPECT_EQ(_OSD->GetDataSlot("DataEPGSerlist")->GetItemCount(), 3);

  // The guide's pick, written through the slot as the grid does, and its booking question.
  epgfake::Page page;
  page.services = {{kService, 11, "", 1, 1}};
  page.events = {epgfake::Event{}};
  page.events[0].start = kMonday + 600;
  page.now = kMonday;
  epgfake::Install(page);
  epgfake::Book(0);
  peloxx::IDataSlot* detail = _OSD->GetDataSlot("DataEPGDetail");
  // No service index is written; the id, the start and the flag are enough to find the booking.
  detail->SetInteger(0, DEPGDetail::kService_ID, kService);
  detail->SetInteger(0, DEPGDetail::kEvent_Time, kMonday + 600);
  detail->SetInteger(0, DEPGDetail::kCall_flag, 3);
  EXPECT_EQ(detail->GetInteger(0, DEPGDetail::kIsBook), 1);
  EXPECT_EQ(_OSD->Event(0xF0000044u), 0);  // its own booking: nothing to replace
}

}  // namespace
