// The base-event handler: each event's action and the reason the application receives, against
// recording fakes of its neighbours.
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "ttk_dispatch_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sys.h"
#include "ttk_worker.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;
namespace fake = ttkdispatchfake;

// Runs each test against cleared global state with the recording application installed. A test
// raises events through TTK_SYS_CallbackFunction, then compares the fakes' call list, the recorded
// reasons and the captured log. The toolkit keeps its state in globals, so Clean runs both before
// and after a test, and a test that loops over cases has to reset for itself whatever a case
// changes.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    ASSERT_EQ(0u, Corv_Ttk_SYS_InstallUICallback(fake::Application));
  }
  void TearDown() override {
    // Comes before Clean, so that work still running on the worker cannot add calls to lists that
    // were just emptied.
    ttk::WorkerStop();
    Clean();
    ttk::ForgetUICallback();
  }
  // Two sets of fakes are cleared here: this suite's own and the shared ones in ttkfake, which
  // keep a separate call list.
  static void Clean() {
    fake::Reset();
    ttkfake::Reset();
    ttk::SetParentalState({0, 0, 0});
    ttk::ForgetPendingItems();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    gDldMakerIdentity = {0, 0};
  }
  // Raises an event with a record of words, as the selection manager builds it (1036 bytes).
  static void Raise(uint32_t event, std::vector<uint32_t> words) {
    // 1036 bytes are 259 words; the ones a case does not give become 0, so an empty list still
    // makes a full record. The vector is passed by value, so the case's own list keeps its length.
    words.resize(1036 / 4);
    TTK_SYS_CallbackFunction(event, words.data());
  }
  // A member rather than a local of SetUp, so the level holds from before SetUp until after
  // TearDown.
  fake::TraceLevel trace_{5};
};

// Events whose record is a few words: what each does and raises, in order.
TEST_F(DispatchTest, EventsOfWordsGiveTheirActionAndReason) {
  struct Case {
    uint32_t event;
    std::vector<uint32_t> words;
    uint32_t download_status;
    Calls calls;
  };
  // In event 9 the low byte of the first word is the maker and the next byte the model: 0xF7FF is
  // maker 0xFF, model 0xF7. The second word is the result. With status 4, result 0 sets 5 and then
  // 6, reporting both, while 4516 sets 7 and 4515 sets 8; with status 2 or 6 nothing is set and
  // the present status is reported. In event 66 a first word of 0 gives FreqFlag 1 and the others
  // FreqFlag 2, but 23 also raises reason 17, which 4 does not. Event 80 passes its words on in
  // reverse order, 0x0412 being 1042.
  const Case cases[] = {
      // Receiver software: only while gathering is a status set; 0 burns and finishes.
      {9, {0x0000'0112, 0}, 4,
       {"SetTime 1900-1-1 0:0:0", "SetStatus 5", "Reason 36 5", "SetStatus 6", "Reason 36 6"}},
      {9, {0x0000'0112, 4516}, 4, {"SetTime 1900-1-1 0:0:0", "SetStatus 7", "Reason 36 7"}},
      {9, {0x0000'0112, 4515}, 4, {"SetTime 1900-1-1 0:0:0", "SetStatus 8", "Reason 36 8"}},
      {9, {0x0000'0112, 0}, 2, {"SetTime 1900-1-1 0:0:0", "Reason 36 2"}},
      {9, {0x0000'0112, 4516}, 6, {"SetTime 1900-1-1 0:0:0", "Reason 36 6"}},
      // Frequency list and logos without a record.
      {9, {0x0000'F7FF, 0}, 0, {"Reason 42 1"}},
      {9, {0x0000'F8FF, 9}, 0, {"Reason 42 9"}},
      {9, {0x0000'FCFF, 0}, 0, {"LogoModule 2", "Reason 44 1"}},
      {10, {0x0000'0003}, 0, {"Reason 28 3"}},
      {14, {0x0003'0400, 3}, 0, {"EPGStep"}},
      // The member's first word: service_id, table_id, section_number.
      {14, {0x0150'0400, 1}, 0, {"Reason 26 " + std::to_string(0x0150'0400)}},
      {14, {0x0150'0400, 2}, 0, {"Reason 26 " + std::to_string(0x0150'0400)}},
      {20, {}, 0, {"Reason 3 null"}},
      {21, {0}, 0, {"Reason 12 null"}},
      {21, {1}, 0, {"Reason 47 null"}},
      {21, {2}, 0, {}},
      {23, {4, 13}, 0, {"Reason 19 4"}},
      {24, {0}, 0, {"FreqFlag 1", "Reason 46 0"}},
      {24, {3}, 0, {"FreqFlag 2", "Reason 46 3"}},
      {26, {2}, 0, {"Reason 10 2", "BMLHalt"}},
      {27, {0}, 0, {"Reason 17 0"}},
      {27, {5}, 0, {"Reason 17 5", "SetStatus 8", "Reason 36 8"}},
      {44, {1}, 0, {"Reason 35 1"}},
      {64, {0x0001'0002, 0x0003'0401}, 0, {"Reason 22 " + std::to_string(0x0401'0002)}},  // low halves
      {65, {77}, 0, {"Reason 23 77"}},
      {66, {0, 7}, 0, {"TuningEnd 0 7", "FreqFlag 1"}},
      {66, {23, 0}, 0, {"TuningEnd 23 0", "Reason 17 23", "FreqFlag 2"}},
      {66, {4, 0}, 0, {"TuningEnd 4 0", "FreqFlag 2"}},
      {72, {0}, 0, {"Reason 30 1"}},
      {73, {0}, 0, {"Reason 30 0"}},
      {77, {1}, 0, {"Reason 34 1"}},
      {80, {0x0000'0001, 0x0000'0412}, 0, {"ServiceDisable 1042 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("event " + std::to_string(c.event));
    // Also undoes the status that the previous case's SetStatus wrote into the script, so the
    // case's own status is set after it.
    fake::Reset();
    fake::Scripted().download_status = c.download_status;
    Raise(c.event, c.words);
    // Compares the whole list, so an extra call or a changed order fails as well as a missing one.
    EXPECT_EQ(c.calls, fake::Calls());
  }
}

// The table of word events sees just the first word of reason 26, so this test reads the fields
// one by one, including the code that lies behind that word.
TEST_F(DispatchTest, EitUpdateCarriesTheRecordsFields) {
  EitNotifyRecord r{0x0401, 0x50, 7, 2};
  TTK_SYS_CallbackFunction(14, &r);
  auto reasons = fake::Reasons();
  ASSERT_EQ(1u, reasons.size());
  EXPECT_EQ(26u, reasons[0].reason);
  EXPECT_EQ(0x0401, reasons[0].param.EITUpdate.service_id);
  EXPECT_EQ(0x50, reasons[0].param.EITUpdate.table_id);
  EXPECT_EQ(7, reasons[0].param.EITUpdate.section_number);
  EXPECT_EQ(2u, reasons[0].param.EITUpdate.code);
}

TEST_F(DispatchTest, UnhandledCodesAreLoggedAndAcceptedOnesIgnored) {
  for (uint32_t code : {41u, 45u, 50u, 63u, 84u, 85u, 1000u}) {
    // A new capture for each code, so that a message logged for an earlier code cannot satisfy the
    // check.
    utiltest::MessageCapture log;
    Raise(code, {1, 2});
    EXPECT_TRUE(log.Contains("Unhandle Callback functions from Base!")) << code;
  }
  for (uint32_t code : {11u, 12u, 13u, 16u, 25u, 28u, 29u, 69u}) {
    utiltest::MessageCapture log;
    Raise(code, {1, 2});
    EXPECT_FALSE(log.Contains("Unhandle Callback functions from Base!")) << code;
  }
  // There is no reset between the two loops, so this covers both: neither the logged codes nor the
  // ignored ones call a neighbour or raise a reason.
  EXPECT_EQ(Calls{}, fake::Calls());
}

TEST_F(DispatchTest, ANullRecordIsRefusedWhereTheEventNeedsOne) {
  for (uint32_t code : {9u, 10u, 14u, 15u, 17u, 21u, 23u, 24u, 26u, 27u, 44u, 64u, 65u, 66u, 74u, 75u, 76u,
                        77u, 78u, 79u, 80u, 81u}) {
    utiltest::MessageCapture log;
    TTK_SYS_CallbackFunction(code, nullptr);
    EXPECT_TRUE(log.Contains("Invalid param, NULL pointer!!!")) << code;
  }
  // The refusal has to come before any action, so no neighbour is called and the application hears
  // nothing.
  EXPECT_EQ(Calls{}, fake::Calls());
}

TEST_F(DispatchTest, FrequencyListAndLogoDownloadsKeepTheReceivedVersion) {
  struct Case {
    uint8_t model;
    uint32_t result;
    uint32_t analyse;
    Calls calls;
    uint16_t kept;  // the kept version afterwards (received 7, kept 3 before)
    bool marked;    // user preferences marked for saving
  };
  // The version is kept and marked for saving just when the result and the analysis are both 0. A
  // failed result skips the analysis and is itself reported, as in 4516 giving "Reason 42 4516";
  // otherwise the analysis is reported, as in 2 giving "Reason 42 2" with version 3 still kept.
  // The modules are freed in every row, before the reason is raised.
  const Case cases[] = {
      {0xF7, 0, 0, {"FreqAnalyse", "FreeModules", "Reason 42 0"}, 7, true},
      {0xF8, 0, 2, {"FreqAnalyse", "FreeModules", "Reason 42 2"}, 3, false},
      {0xF7, 4516, 0, {"FreeModules", "Reason 42 4516"}, 3, false},
      {0xFE, 0, 0, {"LogoModule 1", "LogoAnalyse 1", "FreeModules", "Reason 44 0"}, 7, true},
      {0xFE, 1, 0, {"LogoModule 1", "FreeModules", "Reason 44 1"}, 3, false},
      {0xFC, 0, 5, {"LogoModule 2", "LogoAnalyse 2", "FreeModules", "Reason 44 5"}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " result " + std::to_string(c.result));
    fake::Reset();
    // Pending marks outlast an event, so without this a case that marks the preferences would make
    // the following ones look marked too.
    ttk::ForgetPendingItems();
    // The record lies inside sysInfo, so the change of version is a change of the user
    // preferences. Both fakes hand out this same record; the model decides which of them the
    // handler asks.
    TTK_DownloadRecord& record = sysInfo.UserPref.download[1];
    record.received_version = 7;
    record.kept_version = 3;
    fake::Scripted().freq_record = &record;
    fake::Scripted().logo_record = &record;
    fake::Scripted().freq_analyse = c.analyse;
    fake::Scripted().logo_analyse = c.analyse;
    utiltest::MessageCapture log;
    // Builds the first word with maker 0xFF in the low byte and the model above it, so model 0xF7
    // gives 0xF7FF.
    Raise(9, {0xFFu | (uint32_t{c.model} << 8), c.result});
    EXPECT_EQ(c.calls, fake::Calls());
    EXPECT_EQ(c.kept, record.kept_version);
    // The pending items are a bit mask, with the preferences at bit TTK_CFG_USERPREF.
    EXPECT_EQ(c.marked, (TTK_CFG_PendingItems() & (1u << TTK_CFG_USERPREF)) != 0);
    auto reasons = fake::Reasons();
    ASSERT_EQ(1u, reasons.size());
    if (c.model == 0xFE || c.model == 0xFC) {
      // The kind in the reason must match the one the logo calls received: 1 for model 0xFE, 2 for
      // 0xFC.
      EXPECT_EQ(c.model == 0xFE ? 1u : 2u, reasons[0].param.bscslogoUpdateStatus.kind);
      // The error is logged for a failed result, not for a failed analysis: the 0xFC row with
      // analysis 5 must stay silent.
      EXPECT_EQ(c.result != 0, log.Contains("BS logo error."));
    } else {
      EXPECT_EQ(c.result != 0, log.Contains("Frequency list error."));
    }
  }
  ttk::ForgetPendingItems();
}

// The SDTT result comes as the address of the base library's record.
TEST_F(DispatchTest, SdttResultsGoToTheirHandlerByMakerAndModel) {
  // Gives the receiver an identity of its own, which the rows with 0x12 and 0x34 match; in the
  // call lines these appear as 18 and 52.
  gDldMakerIdentity = {0x12, 0x34};
  struct Case {
    uint32_t result;
    uint8_t maker;
    uint8_t model;
    Calls calls;
  };
  // Result 4513 raises the reason and 4514 does nothing, even for the receiver's own identity.
  // With result 0, maker 0xFF is sorted by model: 0xF7 and 0xF8 to the frequency list, 0xFE and
  // 0xFC to the logos. The receiver's own pair goes to the data handler. The last two rows each
  // miss by one byte, 0x35 for 0x34 and 0xF9, and must reach nobody.
  const Case cases[] = {
      {4513, 0x12, 0x34, {"Reason 27 " + std::string("*")}},
      {4514, 0x12, 0x34, {}},
      {0, 0xFF, 0xF7, {"FreqSDTT 0 255 247"}},
      {0, 0xFF, 0xF8, {"FreqSDTT 0 255 248"}},
      {0, 0xFF, 0xFE, {"LogoSDTT 0 254"}},
      {0, 0xFF, 0xFC, {"LogoSDTT 0 252"}},
      {0, 0x12, 0x34, {"DataSDTT 0 18 52"}},
      {0, 0x12, 0x35, {}},
      {0, 0xFF, 0xF9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + " " + std::to_string(c.maker) + "/" + std::to_string(c.model));
    fake::Reset();
    SdttNotifyInfo info{c.result, 40, c.maker, c.model};
    // The event's data is the pointer itself, so the handler gets the address of this variable and
    // has to go through it to reach info.
    SdttNotifyInfo* address = &info;
    TTK_SYS_CallbackFunction(15, &address);
    Calls seen = fake::Calls();
    // The recorded word of reason 27 comes from an address and changes from run to run, so just
    // the start of the line is compared and the "*" in the table is a filler. The contents are
    // checked through the copy that the fake took during the call.
    if (c.result == 4513) {
      ASSERT_EQ(1u, seen.size());
      EXPECT_EQ(0u, seen[0].rfind("Reason 27 ", 0));
      auto reasons = fake::Reasons();
      EXPECT_EQ(4513u, reasons[0].sdtt.result);
      EXPECT_EQ(40u, reasons[0].sdtt.word1);
      EXPECT_EQ(0x12, reasons[0].sdtt.maker_id);
      EXPECT_EQ(0x34, reasons[0].sdtt.model_id);
    } else {
      EXPECT_EQ(c.calls, seen);
    }
  }
}

TEST_F(DispatchTest, EmergencyWarningCopiesAtMost53AreaCodesAndIsClearWhenUnreadable) {
  struct Case {
    uint32_t result;
    uint8_t count;
    uint8_t expected_count;
  };
  // The counts lie below, at and above the 53 slots, so 60 must come out as 53. In the last case
  // the read fails, and the reason is still raised, with every checked field 0.
  for (const Case& c : {Case{0, 2, 2}, Case{0, 53, 53}, Case{0, 60, 53}, Case{1, 5, 0}}) {
    SCOPED_TRACE(std::to_string(c.result) + " " + std::to_string(c.count));
    fake::Reset();
    fake::Scripted().ews_result = c.result;
    // A reference into the live script, so it is filled after the reset. In the failing case it
    // holds values too, but the fake does not hand them over.
    TTK_EWSInfoRecord& ews = fake::Scripted().ews;
    ews.service_id = 0x0430;
    ews.start_end_flag = 1;
    ews.signal_level = 2;
    ews.area_count = c.count;
    // Fills every slot whatever the count is. With a count of 2 the third slot holds 0x102, and
    // the check below wants 0 there, which shows that the copy stops at the count.
    for (int i = 0; i < TTK_EWS_AREA_CODES; i++) ews.area_code[i] = static_cast<uint16_t>(0x100 + i);
    Raise(19, {0});
    auto reasons = fake::Reasons();
    ASSERT_EQ(1u, reasons.size());
    EXPECT_EQ(11u, reasons[0].reason);
    const auto& m = reasons[0].param.EWSInfo;
    EXPECT_EQ(c.expected_count, m.area_count);
    EXPECT_EQ(c.result == 0 ? 0x0430 : 0, m.service_id);
    EXPECT_EQ(c.result == 0 ? 1 : 0, m.start_end_flag);
    EXPECT_EQ(c.result == 0 ? 2 : 0, m.signal_level);
    for (int i = 0; i < TTK_EWS_AREA_CODES; i++)
      EXPECT_EQ(i < c.expected_count ? 0x100 + i : 0, m.EWS_area_code[i]) << i;
  }
}

// The relay group comes as its address: events from byte 4 in steps of 8.
TEST_F(DispatchTest, EventRelayRaisesTheTargetsNumberWhenItIsKnown) {
  struct Case {
    uint8_t events;
    uint32_t lookup;
    Calls calls;
  };
  // The lookup is made for 0x0401, which is 1025, and the 12 in the reason is the scripted number.
  // Two events still give a single lookup, for the first one. When the lookup fails, no reason
  // follows it.
  const Case cases[] = {
      {1, 0, {"Lookup 1025", "Reason 29 12"}},
      {2, 0, {"Lookup 1025", "Reason 29 12"}},
      {1, 1, {"Lookup 1025"}},
      {0, 0, {}},     // no event: no target
      {255, 0, {"Lookup 1025", "Reason 29 12"}},  // a count beyond the record is not walked past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.events));
    fake::Reset();
    fake::Scripted().lookup_result = c.lookup;
    fake::Scripted().lookup_number = 12;
    // 324 bytes are the 4 leading bytes and 40 events of 8. A count of 255 would reach to byte
    // 2044, far beyond the buffer.
    std::vector<uint8_t> group(324, 0);
    group[0] = 1;
    group[1] = c.events;
    group[2] = 1;
    const uint16_t first = 0x0401, second = 0x0402;
    std::memcpy(&group[4], &first, 2);
    // Byte 12 is 4 plus 8, the start of the second event; its different id would show in the
    // lookup line if the wrong event were taken.
    std::memcpy(&group[12], &second, 2);
    // As with the SDTT result, the data holds a pointer to the group and not the group itself.
    void* address = group.data();
    TTK_SYS_CallbackFunction(74, &address);
    EXPECT_EQ(c.calls, fake::Calls());
  }
}

TEST_F(DispatchTest, ServiceChangesFollowTheCurrentChannelsNetwork) {
  ServiceListInfo service{};
  service.service_id = 0x0410;
  struct Case {
    uint32_t chan_type;
    uint32_t kind;
    // Whether the event carries a service; without one the pointer in the change is null.
    bool record;
    Calls calls;
    Calls channel_calls;  // the channel module's table rebuilds
    bool invalid;
  };
  // With channel type 4 the single service is added or deleted, so it needs a record and a kind of
  // 1 or 2; kind 3 or a null record is logged as invalid. Types 8 and 9 hand the kind to a table
  // rebuild and do without a record. Types 0 and 6 do nothing and log nothing.
  const Case cases[] = {
      {4, 1, true, {"AddAirService 1040"}, {}, false},
      {4, 2, true, {"DelAirService 1040"}, {}, false},
      {4, 3, true, {}, {}, true},
      {4, 1, false, {}, {}, true},
      {8, 1, false, {}, {"AddBSCSDigital 1"}, false},
      {9, 2, false, {}, {"AddBSCSDigital 2"}, false},
      {0, 1, true, {}, {}, false},
      {6, 1, true, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chan_type) + " kind " + std::to_string(c.kind));
    fake::Reset();
    // The table rebuilds are recorded in the other set of fakes, so both lists have to be emptied
    // for each case.
    ttkfake::Reset();
    sysInfo.CurrentChan.ChanType = c.chan_type;
    SelServiceChange change{c.kind, c.record ? &service : nullptr};
    utiltest::MessageCapture log;
    TTK_SYS_CallbackFunction(81, &change);
    EXPECT_EQ(c.calls, fake::Calls());
    EXPECT_EQ(c.channel_calls, ttkfake::Calls());
    EXPECT_EQ(c.invalid, log.Contains("Invalid parameter"));
  }
}

TEST_F(DispatchTest, MultiVideoCheckRaisesOnlyForAMultiViewEvent) {
  // The answer 2 is there to show that the handler compares with 1 and does not take just any
  // value other than 0. The check itself is made each time, and the event needs no record.
  for (uint32_t answer : {0u, 1u, 2u}) {
    fake::Reset();
    fake::Scripted().multi_view = answer;
    TTK_SYS_CallbackFunction(82, nullptr);
    EXPECT_EQ(answer == 1 ? Calls({"CheckMV", "Reason 30 1"}) : Calls({"CheckMV"}), fake::Calls()) << answer;
  }
}

TEST_F(DispatchTest, BulletinBoardEventsRaiseTheirReasons) {
  // Both events are raised with a null record, so they have to work without one.
  TTK_SYS_CallbackFunction(70, nullptr);
  TTK_SYS_CallbackFunction(71, nullptr);
  auto reasons = fake::Reasons();
  ASSERT_EQ(2u, reasons.size());
  EXPECT_EQ(24u, reasons[0].reason);
  EXPECT_EQ(25u, reasons[1].reason);
}

// A parental rating from the PMT is always reported; one from the EIT the first time and when its
// privateID changes while the last report came from the EIT, never over a PMT report.
TEST_F(DispatchTest, ParentalControlFollowsTheEitAndPmtPrecedence) {
  struct Step {
    uint32_t event;
    uint32_t source;  // start: 1 EIT, 2 PMT; end: the first word
    uint32_t private_id;
    bool raised;
    ttk::ParentalState after;
  };
  // The steps form one sequence: each starts from the state the step before left, so adding or
  // moving a row changes what the later ones should expect. After the PMT's 0x20, the EIT's 0x12
  // is stored without a report and makes the EIT the source again; the repeated 0x12 is then no
  // change, and 0x13 is reported. Source 3 sets just the in-force flag, so the version stays 0 and
  // the end that follows is not reported.
  const Step steps[] = {
      {79, 0, 0, false, {0, 0, 0}},        // an end without a start
      {78, 1, 0x10, true, {0x10, 1, 1}},   // first time, from the EIT
      {78, 1, 0x10, false, {0x10, 1, 1}},  // the same EIT
      {78, 1, 0x11, true, {0x11, 1, 1}},   // another EIT
      {78, 2, 0x20, true, {0x20, 2, 1}},   // the PMT always
      {78, 1, 0x12, false, {0x12, 1, 1}},  // after a PMT report the EIT only updates
      {78, 1, 0x12, false, {0x12, 1, 1}},
      {78, 1, 0x13, true, {0x13, 1, 1}},
      {79, 1, 0, true, {0, 0, 0}},
      {79, 1, 0, false, {0, 0, 0}},
      {78, 3, 0x30, true, {0, 0, 1}},      // another source: reported, the objects untouched
      {79, 1, 0, false, {0, 0, 0}},
      {78, 2, 0, true, {0, 2, 1}},         // a PMT rating whose privateID is 0
      {79, 1, 0, false, {0, 2, 0}},        // counts as none: no end reported
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    // Clears the calls and reasons but not the parental state, which has to carry over to the next
    // step.
    fake::Reset();
    std::vector<uint32_t> words(1036 / 4, 0);
    words[0] = s.source;
    words[1] = s.private_id;
    if (s.event == 78) {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
      // A start record has the source and the privateID in its first two words, the number of
      // ratings in byte 8 and then 4 bytes for each rating, so two ratings take 8 bytes from byte
      // 9.
      bytes[8] = 2;
      std::memcpy(bytes + 9, "JPN\x04JPN\x0C", 8);
    } else {
      // The end record has no ratings; its second word just has to reach the application
      // unchanged, as checked below.
      words[1] = 0x04010002;
    }
    TTK_SYS_CallbackFunction(s.event, words.data());
    auto reasons = fake::Reasons();
    ASSERT_EQ(s.raised ? 1u : 0u, reasons.size());
    // Checked before the early continue, because a step without a report can still change the
    // state, as the EIT rating after the PMT's does.
    ttk::ParentalState state = ttk::GetParentalState();
    EXPECT_EQ(s.after.version, state.version);
    EXPECT_EQ(s.after.source, state.source);
    EXPECT_EQ(s.after.in_force, state.in_force);
    if (!s.raised) continue;
    EXPECT_EQ(38u, reasons[0].reason);
    if (s.event == 78) {
      EXPECT_EQ(s.source, reasons[0].param.ParentalControl.source);
      EXPECT_EQ(s.private_id, reasons[0].param.ParentalControl.privateID);
      // Asserted first, so that the ratings are compared only when both are there.
      ASSERT_EQ(2, reasons[0].param.ParentalControl.count);
      EXPECT_EQ(0, std::memcmp(reasons[0].param.ParentalControl.rating, "JPN\x04JPN\x0C", 8));
    } else {
      EXPECT_EQ(s.source, reasons[0].param.ParentalControlEnd.word[0]);
      EXPECT_EQ(0x04010002u, reasons[0].param.ParentalControlEnd.word[1]);
    }
  }
}

// A rating the tuning end took from the PMT is the handler's starting point: an EIT rating only
// updates it, and the end of the control reports and clears it.
TEST_F(DispatchTest, ParentalEventsFollowTheRatingTheTuningEndTook) {
  // Sets the state directly instead of running a tuning end: version 0x55, source 2 for the PMT,
  // in force.
  ttk::SetParentalState({0x55, 2, 1});  // as the tuning end leaves it
  Raise(78, {1, 0x13});
  EXPECT_TRUE(fake::Reasons().empty());
  ttk::ParentalState state = ttk::GetParentalState();
  EXPECT_EQ(0x13u, state.version);
  EXPECT_EQ(1u, state.source);
  EXPECT_EQ(1, state.in_force);
  Raise(79, {1, 0x04010002});
  // Nothing is reset after the rating event, so a single reason here means that the end alone was
  // reported. It is reported because the version is 0x13 by then, not 0.
  ASSERT_EQ(1u, fake::Reasons().size());
  EXPECT_EQ(38u, fake::Reasons()[0].reason);
  state = ttk::GetParentalState();
  EXPECT_EQ(0u, state.version);
  EXPECT_EQ(0u, state.source);
  EXPECT_EQ(0, state.in_force);
}

TEST_F(DispatchTest, ModemStatusCarriesTheConnectionTextTimeAndChannel) {
  char text[64] = {};
  // Longer than 31 characters on purpose, so that the cut is exercised; the comparison below
  // covers the first 31.
  std::strcpy(text, "ATD0120-123-456 CONNECT 33600 long enough to be cut");
  TTK_SYS_CallbackFunction(75, text);
  uint16_t status[2] = {3, 0};
  TTK_SYS_CallbackFunction(76, status);
  auto reasons = fake::Reasons();
  // Event 75 just stores the text; the single reason comes from event 76, which sends the text
  // along with the status.
  ASSERT_EQ(1u, reasons.size());
  EXPECT_EQ(32u, reasons[0].reason);
  const TTK_PPPStatusRecord& r = reasons[0].param.PPPStatus;
  EXPECT_EQ(0, std::memcmp(r.text, text, 31));
  EXPECT_EQ(3, r.status);
  // The times come from the handler and not from the test's data, so the test asks only that they
  // were filled in.
  EXPECT_NE(0, r.connect_time.year);
  EXPECT_NE(0, r.status_time.year);
  // The record kept by the toolkit must equal the one the application got, byte for byte, so later
  // readers see the same text, status and times.
  const TTK_PPPStatusRecord kept = ttk::GetPPPStatusRecord();
  EXPECT_EQ(0, std::memcmp(&r, &kept, sizeof r));
}

}  // namespace
