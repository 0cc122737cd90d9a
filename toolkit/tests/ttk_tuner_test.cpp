// Tuner control against recording fakes of the channel module, the display layer's tuner and the
// caption decoder, with the real input sources, A/V control, callback and background table: the
// three tunes, the analog scan's tune and keys, the tuner state, the tuning end and its default
// content, the quality switch and the EIT switch.
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sys.h"
#include "ttk_tuner_fakes.h"
#include "tvtest/tvtest.h"

// The parental record's objects, by the names the set's other modules know them by.
extern "C" {
extern uint32_t gCurentPControlVersion;
extern uint32_t gPControlSource;
extern uint8_t gCurHasParentCtrl;
}

namespace {

using Calls = std::vector<std::string>;

// Index into trace_levels; SetUp sets this module to level 2 and TearDown puts the old level back.
constexpr int kSiTraceModule = 5;

// Installed as the application's callback, so notifications land in the same list as the fakes'
// calls and their order can be tested. `param` is read for the two reasons with a payload only;
// for other reasons just the number is logged.
void RecordReason(uint32_t reason, TTK_UIParam* param) {
  char line[96];
  if (reason == _PARENTAL_CONTROL_)
    std::snprintf(line, sizeof line, "UI 38 source=%u version=%#x", param->ParentalControl.source,
                  param->ParentalControl.privateID);
  else if (reason == _CHANNEL_TUNE_)
    std::snprintf(line, sizeof line, "UI 7 result=%u", param->ChannelTune.result);
  else
    std::snprintf(line, sizeof line, "UI %u", reason);
  ttkfake::AppendCall(line);
}

// Calls whose names start with one of `prefixes`, in order.
Calls Only(std::initializer_list<const char*> prefixes) {
  // The result follows the order of the calls, not of the prefixes. A name must match from its
  // first character, and the inner loop stops at the first match so that a call fitting two
  // prefixes is listed once.
  Calls seen;
  for (const std::string& c : ttkfake::Calls())
    for (const char* p : prefixes)
      if (c.rfind(p, 0) == 0) {
        seen.push_back(c);
        break;
      }
  return seen;
}

// Passes service type 0, whereas tunerfake::Chan called directly defaults to 1.
TTK_ChanStruct Chan(uint32_t type, uint32_t index, uint16_t number = 0, uint8_t branch = 0, uint16_t tsid = 0) {
  return tunerfake::Chan(type, index, 0, number, branch, tsid);
}

// In these tests kind 1 is video and kind 2 is audio; other kinds serve as entries the A/V
// selection has to pass over.
TTK_DefaultContentEntry Entry(uint8_t kind, uint8_t tag, uint16_t pid, uint8_t quality = 0) {
  return TTK_DefaultContentEntry{kind, tag, pid, 0, quality, 0};
}

// Gives each test a zeroed sysInfo, the default source list with the terrestrial source 113
// current, the recording display layer and the recording application callback. Tests that need
// another source overwrite CurSrcID themselves.
class TunerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    saved_si_level_ = trace_levels[kSiTraceModule];
    trace_levels[TTK_TRACE_MODULE] = 6;
    trace_levels[kSiTraceModule] = 2;
    // Has to come before the source list and CurSrcID are set, because it zeroes the whole of
    // sysInfo.
    Clean();
    ASSERT_EQ(0u, TTK_CFG_RestoreDefaultTVSourceInfo());
    sysInfo.CurSrcID = 113;
    TTK_BG_InitServiceList();
    tunerfake::InstallDisplayLayer();
    ASSERT_EQ(0u, TTK_AV_Init(0, 1));
    ASSERT_EQ(0u, Corv_Ttk_SYS_InstallUICallback(RecordReason));
    // Last step, so that calls made during the set-up do not show up in a test's expectations.
    ttkfake::Reset();
  }
  void TearDown() override {
    ttk::ForgetUICallback();
    ttkfake::RemoveDisplayLayer();
    TTK_AV_Init(0, 1);
    Clean();
    TTK_BG_InitServiceList();
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
    trace_levels[kSiTraceModule] = saved_si_level_;
  }
  // The toolkit's state and the fakes' scripts outlive a fixture object, so they are put back by
  // hand, before and after each test. Emptying the call list leaves tunerfake's script as it is,
  // which is why the script gets an assignment of its own.
  static void Clean() {
    ttk::ForgetPendingItems();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Reset();
    ttkfake::Scripted() = ttkfake::Script{};
    tunerfake::Scripted() = tunerfake::Script{};
    ttk::ClearScanKeyMarks();
    ttk::SetParentalState({0, 0, 0});
  }
  int saved_level_ = 0;
  int saved_si_level_ = 0;
};

// Five channel types have a tuner type of their own. The other values tried give 8, up to
// 0xFFFFFFFF, so an unknown type yields a defined answer and not a read outside a table.
TEST_F(TunerTest, ChannelTypesMapToTunerTypes) {
  const uint32_t cases[][2] = {{0, 0}, {3, 2}, {4, 3}, {8, 5}, {9, 7}, {1, 8}, {2, 8}, {5, 8},
                               {6, 8}, {7, 8}, {10, 8}, {255, 8}, {0xFFFFFFFF, 8}};
  for (const auto& c : cases) EXPECT_EQ(c[1], TTK_Tuner_GetTypeByChanType(c[0])) << c[0];
}

// Away from source 113 the request still goes out when switching is not asked for; only a message
// tells of it. When switching is asked for and fails, no request is sent. A refused request hands
// its own status, 12 here, back to the caller.
TEST_F(TunerTest, TerrestrialTuneGoesToTheSelectionTask) {
  struct Case {
    const char* what;
    uint32_t source;
    uint8_t switch_source;
    uint32_t dmx_result;
    uint32_t tune_result;
    uint32_t result;
    Calls calls;
    const char* log;
  };
  const Case cases[] = {
      {"on the terrestrial source", 113, 0, 0, 0, 0, {"TuningChannel 0 0 27-1"}, nullptr},
      {"elsewhere without switching", 111, 0, 0, 0, 0, {"TuningChannel 0 0 27-1"},
       "Not in Air Digital Path, need to set Source first!"},
      {"elsewhere, switched first", 111, 1, 0, 0, 0, {"SelectTVSource 0 113", "TuningChannel 0 0 27-1"}, nullptr},
      {"switch refused", 111, 1, 1, 0, 1, {}, nullptr},
      {"request refused", 113, 0, 0, 12, 12, {"TuningChannel 0 0 27-1"}, "* Selection request was failed 12!"},
  };
  for (const Case& c : cases) {
    sysInfo.CurSrcID = c.source;
    // The refused switch is scripted through the demux path, not through SelectTVSource. That case
    // expects no SelectTVSource line, so the path must be set before the source is selected.
    tunerfake::Scripted().dmx_path_result = c.dmx_result;
    tunerfake::Scripted().air_tune_result = c.tune_result;
    ttkfake::Reset();
    utiltest::MessageCapture log;
    TTK_ChanStruct chan = Chan(4, 3, 27, 1);
    EXPECT_EQ(c.result, TTK_Tuner_TuneAirDigitalChan(0, &chan, c.switch_source)) << c.what;
    EXPECT_EQ(c.calls, Only({"SelectTVSource", "TuningChannel"})) << c.what;
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.what;
    }
    // One data-broadcast filter is allowed whenever the request is sent.
    EXPECT_EQ(c.calls.empty() ? 0u : 1u, log.Count("allocate_filters=1")) << c.what;
  }
}

// Type 8 is accepted only on source 154 and type 9 only on 155. Any other pairing tried here
// returns 1 without a tune and without a source switch, unlike the terrestrial tune, which can
// switch by itself.
TEST_F(TunerTest, SatelliteTuneNeedsItsOwnSource) {
  struct Case {
    const char* what;
    uint32_t chan_type;
    uint32_t source;
    uint16_t number;
    uint32_t sat_result;
    uint32_t result;
    Calls calls;
    bool filter;
  };
  const Case cases[] = {
      {"BS 103", 8, 154, 103, 0, 0, {"TuneSat 0 1 0x40100067 2"}, true},
      {"BS 101", 8, 154, 101, 0, 0, {"TuneSat 0 1 0x40100065 2"}, false},
      {"CS 103", 9, 155, 103, 0, 0, {"TuneSat 0 2 0x40100067 2"}, false},
      {"BS on the CS source", 8, 155, 101, 0, 1, {}, false},
      {"CS on the BS source", 9, 154, 101, 0, 1, {}, false},
      {"terrestrial channel", 4, 154, 101, 0, 1, {}, false},
      {"satellite selection refused", 9, 155, 200, 1014, 1014, {"TuneSat 0 2 0x401000c8 2"}, false},
  };
  for (const Case& c : cases) {
    sysInfo.CurSrcID = c.source;
    tunerfake::Scripted().sat_tune_result = c.sat_result;
    ttkfake::Reset();
    utiltest::MessageCapture log;
    // Stream 0x4010 goes into the upper 16 bits of the logged word and the number into the lower
    // ones: number 200 is 0xc8, giving 0x401000c8. Branch 2 is the last figure of the line.
    TTK_ChanStruct chan = Chan(c.chan_type, 1, c.number, 2, 0x4010);
    EXPECT_EQ(c.result, TTK_Tuner_TuneBSCSDigitalChan(0, &chan)) << c.what;
    EXPECT_EQ(c.calls, Only({"TuneSat", "SelectTVSource"})) << c.what;
    // The extra filter depends on both type and number: BS 103 gets it, BS 101 and CS 103 do not.
    EXPECT_EQ(c.filter, log.Contains("allocate_filters=1")) << c.what;
    EXPECT_EQ(c.filter, log.Contains("Special Code for BS 103: Change Filter Num=1 !")) << c.what;
  }
}

// The index picks an AnalogChan entry, and that entry's ChanNo goes to the tuner: index 5 holds
// 21, so the call shows 21. A frequency is used only when it is nonzero and the entry's AFC flag
// is off, so index 6 is tuned by number although 477250 was passed. Index 113 is the last one
// accepted; from 114 on the result is 7 and nothing is tuned.
TEST_F(TunerTest, AnalogTuneByFrequencyOrByNumber) {
  sysInfo.AnalogChan[5].ChanNo = 21;
  sysInfo.AnalogChan[6].ChanNo = 22;
  sysInfo.AnalogChan[6].flags = TTK_CHAN_AFT | TTK_CHAN_VALID;
  sysInfo.AnalogChan[113].ChanNo = 62;
  struct Case {
    const char* what;
    uint32_t type, index, freq;
    uint8_t switch_source;
    uint32_t result;
    Calls calls;
  };
  const Case cases[] = {
      {"frequency known", 3, 5, 471250, 0, 0, {"SetTunerByFreq 0 2 21 471250"}},
      {"no frequency", 3, 5, 0, 0, 0, {"SetTunerByChanNo 0 2 21"}},
      {"AFC on", 3, 6, 477250, 0, 0, {"SetTunerByChanNo 0 2 22"}},
      {"cable", 0, 5, 0, 0, 0, {"SetTunerByChanNo 0 0 21"}},
      {"last index", 3, 113, 0, 0, 0, {"SetTunerByChanNo 0 2 62"}},
      {"index 114", 3, 114, 471250, 0, 7, {}},
      {"no index", 3, 0xFFFFFFFF, 0, 0, 7, {}},
      {"source switched first", 3, 5, 0, 1, 0, {"SelectTVSource 0 111", "SetTunerByChanNo 0 2 21"}},
  };
  for (const Case& c : cases) {
    ttkfake::Reset();
    TTK_ChanStruct chan = Chan(c.type, c.index);
    EXPECT_EQ(c.result, TTK_Tuner_TuneAnalogChan(0, &chan, c.freq, c.switch_source)) << c.what;
    EXPECT_EQ(c.calls, Only({"SetTuner", "SelectTVSource"})) << c.what;
  }
  // The display layer's failure is not the caller's concern; a refused source switch is.
  tunerfake::Scripted().by_freq_result = 1;
  TTK_ChanStruct chan = Chan(3, 5);
  EXPECT_EQ(0u, TTK_Tuner_TuneAnalogChan(0, &chan, 471250, 0));
  // With an empty list the source switch cannot find 111, and that error reaches the caller, while
  // the tuner failure scripted above still gave 0.
  sysInfo.nViSrc = 0;  // 111 no longer in the list
  EXPECT_EQ(TTK_ERR_NO_SUCH_SOURCE, TTK_Tuner_TuneAnalogChan(0, &chan, 471250, 1));
}

// A cable tune during the scan has no list entry to use, so the channel and frequency are put into
// entry 0. Whatever an earlier tune left there must not leak into the new one, hence the stale
// values set first.
TEST_F(TunerTest, ScanTuneOfCableFillsTheScratchEntry) {
  sysInfo.AnalogChan[0].flags = 0x7C0000FFu;  // stale favourite, lock, AFC, skip, audio-only bits
  sysInfo.AnalogChan[0].index = 9;
  sysInfo.AnalogChan[0].keynum = 9;
  EXPECT_EQ(0u, Corv_Ttk_Chan_TuneAnalogChan(0, 0, 13, 109250));
  EXPECT_EQ((Calls{"SetTunerByFreq 0 0 13 109250"}), Only({"SetTuner", "TuneChannel"}));
  const TTK_ChanEntry& e = sysInfo.AnalogChan[0];
  EXPECT_EQ(13, e.ChanNo);
  EXPECT_EQ(109250, e.FineTune);
  // From 0x7C0000FF the low byte is kept, bits 26 to 30 are cleared and bits 24, 25 and 31 are
  // set, which gives 0x830000FF.
  EXPECT_EQ(0x830000FFu, e.flags);
  EXPECT_EQ(0, e.index);
  EXPECT_EQ(0, e.keynum);
  // The display layer's 3 comes back as 1: this tune reports that it failed but not the reason,
  // whereas TTK_Tuner_TuneAnalogChan hides such a failure.
  tunerfake::Scripted().by_freq_result = 3;
  EXPECT_EQ(1u, Corv_Ttk_Chan_TuneAnalogChan(0, 0, 14, 115250));
}

// An air tune looks the physical channel up first. A usable index gets the frequency stored in its
// entry and is tuned as a listed channel with result 0. Otherwise the tuner is set directly and
// the result is 1, even though the tuner itself reported success. So 1 does not mean here that no
// tune took place.
TEST_F(TunerTest, ScanTuneOfAirUsesTheChannelListWhenItHasTheChannel) {
  struct Case {
    const char* what;
    bool found;
    uint32_t index;
    uint32_t result;
    Calls calls;
  };
  const Case cases[] = {
      {"in the list", true, 7, 0, {"GetATVByPhyNo 30 type=3", "TuneChannel 0 type=3 index=7 number=0"}},
      {"not in the list", false, 0, 1, {"GetATVByPhyNo 30 type=3", "SetTunerByFreq 0 2 30 567250"}},
      {"lookup beyond the table", true, 114, 1, {"GetATVByPhyNo 30 type=3", "SetTunerByFreq 0 2 30 567250"}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the first one leaves 567250 in the entry and would make the
    // later checks meaningless.
    sysInfo.AnalogChan[7].FineTune = 0;
    tunerfake::Scripted().atv_found = c.found;
    tunerfake::Scripted().atv_index = c.index;
    ttkfake::Reset();
    EXPECT_EQ(c.result, Corv_Ttk_Chan_TuneAnalogChan(0, 2, 30, 567250)) << c.what;
    EXPECT_EQ(c.calls, Only({"GetATVByPhyNo", "SetTuner", "TuneChannel"})) << c.what;
    EXPECT_EQ(c.found && c.index == 7 ? 567250 : 0, sysInfo.AnalogChan[7].FineTune) << c.what;
  }
  ttkfake::Reset();
  utiltest::MessageCapture log;
  // Type 3 is turned down before any lookup or tune, so the call list stays empty.
  EXPECT_EQ(1u, Corv_Ttk_Chan_TuneAnalogChan(0, 3, 30, 567250));
  EXPECT_TRUE(ttkfake::Calls().empty());
  EXPECT_TRUE(log.Contains("Tuner Type 3 not Supported!"));
}

TEST_F(TunerTest, StateAndStrengthOnlyOnATunerSource) {
  TunerStateInfo info{};
  // Starts nonzero so that the 0 expected further down proves that a refused query clears the
  // caller's value.
  uint16_t strength = 77;
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Tuner_GetStateInfo(3, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Tuner_GetSignalStrength(3, 27, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  // The expected text holds NULL in its expanded form and differs in brackets and spacing between
  // the two functions, so each one's assertion text is checked separately.
  EXPECT_NE(std::string::npos, out.find("(pTunerInfo!=((void *)0)) failed"));
  EXPECT_NE(std::string::npos, out.find("pnStrength != ((void *)0) failed"));

  sysInfo.CurSrcID = 301;
  utiltest::MessageCapture log;
  EXPECT_EQ(1500u, Corv_Ttk_Tuner_GetStateInfo(3, &info));
  EXPECT_EQ(1500u, Corv_Ttk_Tuner_GetSignalStrength(3, 27, &strength));
  EXPECT_EQ(0u, strength);
  EXPECT_EQ(2u, log.Count("Current Not In TV Path"));
  EXPECT_TRUE(ttkfake::Calls().empty());

  sysInfo.CurSrcID = 154;
  // A value wider than 16 bits, to show that the display layer's status is passed on whole.
  tunerfake::Scripted().state_result = 0x30001;
  EXPECT_EQ(0x30001u, Corv_Ttk_Tuner_GetStateInfo(5, &info));
  EXPECT_EQ((Calls{"GetStateInfo 0 5"}), ttkfake::Calls());
}

// The measurement is bracketed by BeforeChange and AfterChange, and AfterChange has to follow even
// when the tune fails, or the change would stay open. The strength is cut to 16 bits, so 0x12345
// becomes 0x2345. It is delivered although the state query returned 4, and that 4 is the result.
TEST_F(TunerTest, StrengthTunesMeasuresAndEndsTheChange) {
  sysInfo.CurSrcID = 113;
  tunerfake::Scripted().strength = 0x12345;
  tunerfake::Scripted().state_result = 4;
  uint16_t strength = 0;
  EXPECT_EQ(4u, Corv_Ttk_Tuner_GetSignalStrength(3, 27, &strength));
  EXPECT_EQ(0x2345u, strength);
  EXPECT_EQ(TUNER_INFO_STRENGTH, tunerfake::Scripted().state_request);
  EXPECT_EQ((Calls{"BeforeChange 0", "SetTunerByChanNo 0 3 27", "GetStateInfo 0 3", "AfterChange 0"}),
            Only({"BeforeChange", "AfterChange", "SetTuner", "GetStateInfo"}));

  ttkfake::Reset();
  // With the tune refused there is nothing to measure: the state query is left out and the output
  // is set to 0, replacing the 9 put there before the call.
  tunerfake::Scripted().by_chan_result = 1;
  utiltest::MessageCapture log;
  strength = 9;
  EXPECT_EQ(1u, Corv_Ttk_Tuner_GetSignalStrength(3, 28, &strength));
  EXPECT_EQ(0u, strength);
  EXPECT_EQ((Calls{"BeforeChange 0", "SetTunerByChanNo 0 3 28", "AfterChange 0"}),
            Only({"BeforeChange", "AfterChange", "SetTuner", "GetStateInfo"}));
  EXPECT_TRUE(log.Contains("Tune Chan 28 Failed!"));
}

TEST_F(TunerTest, ScanModeGoesToTheDisplayLayer) {
  // A nonzero status shows that the result comes from the display layer and is not a fixed
  // success.
  tunerfake::Scripted().scan_mode_result = 6;
  EXPECT_EQ(6u, TTK_Tuner_SetScanMode(1, 2));
  EXPECT_EQ((Calls{"SetScanMode 1 2"}), ttkfake::Calls());
}

// ---------------------------------------------------------------- default content

Calls AvCalls() { return Only({"StopVideo", "StopAudio", "StartVideo", "StartAudio", "ClearAVStatus", "SetPCRPid"}); }

// For each kind the entry with the lowest tag wins, and on equal tags the earlier one: 0x100 is
// taken, not 0x102, though both have tag 0x00. Tag 0xFF never qualifies. If just one kind is
// found, the other is started with PID 0; if neither is found or the query fails, nothing is
// started, but the PCR PID is still set.
TEST_F(TunerTest, DefaultContentPlaysTheLowestTags) {
  // Fifteen filler entries of kind 3, two of them then replaced by video 0x110 and audio 0x111.
  // The sixteenth is a video entry with tag 0x00 that would win if the loop followed the reported
  // count of 16, so the expected 0x110 proves the limit.
  std::vector<TTK_DefaultContentEntry> sixteen(15, Entry(3, 0x30, 0x130));
  sixteen.push_back(Entry(1, 0x00, 0x1FF));  // beyond the 15 the query hands back
  sixteen[0] = Entry(1, 0x10, 0x110);
  sixteen[1] = Entry(2, 0x11, 0x111);
  struct Case {
    const char* what;
    uint32_t content_result;
    std::vector<TTK_DefaultContentEntry> content;
    Calls calls;
  };
  const Case cases[] = {
      {"lowest tag of each kind",
       0,
       {Entry(1, 0x01, 0x101), Entry(1, 0x00, 0x100), Entry(2, 0x11, 0x111), Entry(2, 0x10, 0x110),
        Entry(1, 0x00, 0x102)},
       {"ClearAVStatus", "StartVideo 0 2 0x100", "StartAudio 0 2 0x110 0", "SetPCRPid"}},
      {"no tag skipped",
       0,
       {Entry(1, 0xFF, 0x1FF), Entry(2, 0xFF, 0x1FE), Entry(1, 0x40, 0x140), Entry(2, 0x41, 0x141)},
       {"ClearAVStatus", "StartVideo 0 2 0x140", "StartAudio 0 2 0x141 0", "SetPCRPid"}},
      {"audio only", 0, {Entry(2, 0x10, 0x110), Entry(4, 0x38, 0x138)},
       {"ClearAVStatus", "StartVideo 0 2 0", "StartAudio 0 2 0x110 0", "SetPCRPid"}},
      {"no video and no audio", 0, {Entry(3, 0x30, 0x130), Entry(1, 0xFF, 0x100)}, {"ClearAVStatus", "SetPCRPid"}},
      {"no PMT", 1, {Entry(1, 0x00, 0x100)}, {"ClearAVStatus", "SetPCRPid"}},
      {"only 15 entries walked", 0, sixteen,
       {"ClearAVStatus", "StartVideo 0 2 0x110", "StartAudio 0 2 0x111 0", "SetPCRPid"}},
  };
  for (const Case& c : cases) {
    // Stops what the previous case started; otherwise StopAudio and StopVideo lines would appear
    // in the next one. It stands before the reset so that its own calls are dropped.
    ASSERT_EQ(0u, Corv_Ttk_AV_Stop(0, 1));
    tunerfake::Scripted().content_result = c.content_result;
    tunerfake::Scripted().content = c.content;
    // The function's result is the status of the PCR step in every case, even when the content
    // query failed.
    tunerfake::Scripted().pcr_result = 9;
    ttkfake::Reset();
    EXPECT_EQ(9u, TTK_Tuner_StartDefaultContent()) << c.what;
    EXPECT_EQ(c.calls, AvCalls()) << c.what;
  }
}

// Playing PIDs are recorded, and a further start stops both streams first, even when the new PIDs
// are the same. The stops come after ClearAVStatus and before the new starts.
TEST_F(TunerTest, PlayingPidsAreStoppedBeforeTheRestart) {
  tunerfake::Scripted().content = {Entry(1, 0, 0x100), Entry(2, 0x10, 0x110)};
  EXPECT_EQ(0u, TTK_Tuner_StartDefaultContent());
  ttkfake::Reset();
  utiltest::MessageCapture log;
  EXPECT_EQ(0u, TTK_Tuner_StartDefaultContent()) << "the same PIDs again";
  EXPECT_EQ((Calls{"ClearAVStatus", "StopAudio 0 0", "StopVideo 0", "StartVideo 0 2 0x100",
                   "StartAudio 0 2 0x110 0", "SetPCRPid"}),
            AvCalls());
  EXPECT_TRUE(log.Contains("Restart AV, audio_pid=0x110, video_pid=0x100"));
  // A failed audio start is only logged; the PIDs stay recorded, so the next tune stops first.
  ttkfake::Scripted().start_audio_result = 1;
  EXPECT_EQ(0u, TTK_Tuner_StartDefaultContent());
  EXPECT_TRUE(log.Contains("TV_AV_Start FAIL!!"));
  uint32_t pid = 0;
  // The first argument selects the stream; with 1 the audio PID comes back.
  Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &pid);
  EXPECT_EQ(0x110u, pid);
}

// ---------------------------------------------------------------- tuning end

TEST_F(TunerTest, TuningEndStartsCaptionsAvAndEitThenTellsTheApplication) {
  // Order matters in this test: the rating is looked up before captions and A/V start, and the
  // application hears of the result only after the EIT has been restarted, with the relay check
  // last. Source 113 gives just EIT 1 and 2. The second argument, 5, is not what the application
  // is told; it gets result 0.
  sysInfo.UserPref.caption_on = 1;
  tunerfake::Scripted().caption_pid = 0x130;
  tunerfake::Scripted().content = {Entry(1, 0, 0x100), Entry(2, 0x10, 0x110)};
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 5);
  EXPECT_EQ((Calls{"GetParentRating type=0", "StartCaption 0 1 0x130 0", "ClearAVStatus", "StartVideo 0 2 0x100",
                   "StartAudio 0 2 0x110 0", "SetPCRPid", "StartEit 1", "StartEit 2", "UI 7 result=0",
                   "EitCheckCurEventRelay"}),
            Only({"GetParentRating", "StartCaption", "ClearAVStatus", "StartVideo", "StartAudio", "SetPCRPid",
                  "StartEit", "StopEit", "UI", "EitCheck"}));
  EXPECT_EQ(0u, ttk::LastTuningResult());
}

TEST_F(TunerTest, FailedTuneStillRestartsEitAndReportsItsCode) {
  sysInfo.CurSrcID = 154;
  sysInfo.UserPref.caption_on = 1;
  // Captions and content are on offer, so their absence from the calls is due to the failed tune
  // and not to an empty script.
  tunerfake::Scripted().caption_pid = 0x130;
  tunerfake::Scripted().content = {Entry(1, 0, 0x100)};
  utiltest::MessageCapture log;
  // The code 607 goes unchanged to the application and into LastTuningResult(). The rating lookup
  // and the EIT restart do not depend on success, and source 154 adds EIT 3 and 4.
  TTK_Chan_NotifyTuningChanEnd_Arib(607, 0);
  EXPECT_EQ((Calls{"GetParentRating type=0", "StartEit 1", "StartEit 2", "StartEit 3", "StartEit 4",
                   "UI 7 result=607", "EitCheckCurEventRelay"}),
            Only({"GetParentRating", "StartCaption", "ClearAVStatus", "StartVideo", "StartAudio", "SetPCRPid",
                  "StartEit", "UI", "EitCheck"}));
  EXPECT_TRUE(log.Contains("Return NG! ret=607"));
  EXPECT_EQ(607u, ttk::LastTuningResult());
}

// The second figure of the line tells the streams apart: 1 for captions, 0 for superimpose, with
// captions first. Each stream needs its own preference and a PID other than 8191. When only one
// PID is 8191 the lookup still succeeds, so the PID itself has to be tested.
TEST_F(TunerTest, CaptionsStartOnlyWhenSwitchedOnAndPresent) {
  struct Case {
    uint8_t caption_on, superimpose_on;
    uint16_t caption_pid, superimpose_pid;
    Calls calls;
  };
  const Case cases[] = {
      {1, 1, 0x130, 0x138, {"StartCaption 0 1 0x130 0", "StartCaption 0 0 0x138 0"}},
      {0, 0, 0x130, 0x138, {}},
      {1, 0, 0x130, 0x138, {"StartCaption 0 1 0x130 0"}},
      {0, 1, 0x130, 0x138, {"StartCaption 0 0 0x138 0"}},
      {1, 1, 8191, 8191, {}},
      {1, 1, 8191, 0x138, {"StartCaption 0 0 0x138 0"}},
      {1, 1, 0x130, 8191, {"StartCaption 0 1 0x130 0"}},
  };
  for (const Case& c : cases) {
    sysInfo.UserPref.caption_on = c.caption_on;
    sysInfo.UserPref.superimpose_on = c.superimpose_on;
    tunerfake::Scripted().caption_pid = c.caption_pid;
    tunerfake::Scripted().superimpose_pid = c.superimpose_pid;
    ttkfake::Reset();
    TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
    EXPECT_EQ(c.calls, Only({"StartCaption"})) << int(c.caption_on) << int(c.superimpose_on) << " "
                                               << c.caption_pid << " " << c.superimpose_pid;
  }
  // A failed tune starts none.
  ttkfake::Reset();
  TTK_Chan_NotifyTuningChanEnd_Arib(1, 0);
  EXPECT_TRUE(Only({"StartCaption"}).empty());
}

TEST_F(TunerTest, ParentalRatingIsReportedOncePerTune) {
  // Gives the current channel type 4, so that the lookup line shows which channel the rating was
  // asked for.
  sysInfo.CurrentChan = Chan(4, 3);
  // A fresh script reports no rating; 0 makes the lookup succeed with the source and version set
  // below.
  tunerfake::Scripted().rating_result = 0;
  tunerfake::Scripted().rating_source = 2;
  tunerfake::Scripted().rating_version = 0x55;
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
  EXPECT_EQ((Calls{"GetParentRating type=4", "UI 38 source=2 version=0x55", "UI 7 result=0"}),
            Only({"GetParentRating", "UI"}));
  // The record the base-event handler reads, under the names the set's other modules know it by.
  ttk::ParentalState taken = ttk::GetParentalState();
  EXPECT_EQ(2u, taken.source);
  EXPECT_EQ(0x55u, taken.version);
  EXPECT_EQ(1, taken.in_force);
  // Read directly and not through GetParentalState(), so a separate copy behind the accessor would
  // be noticed here.
  EXPECT_EQ(0x55u, gCurentPControlVersion);
  EXPECT_EQ(2u, gPControlSource);
  EXPECT_EQ(1, gCurHasParentCtrl);

  ttkfake::Reset();
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
  EXPECT_EQ((Calls{"UI 7 result=0"}), Only({"GetParentRating", "UI"})) << "the same tune reports again";

  // One word alone is enough to know the tune has its rating.
  ttk::SetParentalState({0x55, 0, 1});
  ttkfake::Reset();
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
  EXPECT_EQ((Calls{"UI 7 result=0"}), Only({"GetParentRating", "UI"}));

  // A rating the base-event handler took from the EIT is the tune's rating as well.
  ttk::UpdateParentalState([](ttk::ParentalState& parental) {
    // The order is version, source, in force. Version 0x12 must survive the tuning end, which
    // would otherwise take 0x55 from the scripted rating.
    parental = {0x12, 1, 1};
    return true;
  });
  ttkfake::Reset();
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
  EXPECT_EQ((Calls{"UI 7 result=0"}), Only({"GetParentRating", "UI"}));
  EXPECT_EQ(0x12u, ttk::GetParentalState().version);

  // The next tune's before-tune step clears them; a tune without rating raises nothing.
  ttk::SetParentalState({0, 0, 0});
  // With the state cleared the lookup runs again. It finds nothing this time, so no reason 38 is
  // raised and the rating stays out of force.
  tunerfake::Scripted().rating_result = 1;
  ttkfake::Reset();
  TTK_Chan_NotifyTuningChanEnd_Arib(0, 0);
  EXPECT_EQ((Calls{"GetParentRating type=4", "UI 7 result=0"}), Only({"GetParentRating", "UI"}));
  EXPECT_EQ(0, ttk::GetParentalState().in_force);
}

// ---------------------------------------------------------------- quality levels

TEST_F(TunerTest, QualitySwitchPlaysTheOtherLevel) {
  // Level 1 has video 0x100 and audio 0x110; level 0 has video 0x101 and 0x102 and audio 0x111.
  // The last two entries are also at level 0 but must be passed over, one for tag 0xFF and the
  // other for PID 0x1FFF. As the last matching entry wins here, taking either would change the
  // expected PIDs.
  const std::vector<TTK_DefaultContentEntry> two_levels = {
      Entry(1, 0x00, 0x100, 1), Entry(2, 0x10, 0x110, 1), Entry(1, 0x01, 0x101, 0),
      Entry(2, 0x11, 0x111, 0), Entry(1, 0x02, 0x102, 0), Entry(1, 0xFF, 0x1F0, 0),
      Entry(2, 0x12, 0x1FFF, 0)};
  struct Case {
    const char* what;
    uint32_t quality_type;
    uint32_t content_result;
    std::vector<TTK_DefaultContentEntry> content;
    uint32_t result;
    Calls calls;
  };
  // Quality type 1 selects level 0 and type 0 selects level 1. Only a kind found at that level is
  // stopped and restarted, audio before video, and without a match not even the PCR PID is set.
  // The stops are expected in the first case too, where nothing is playing yet, so the cases need
  // no clean-up in between. A failed query returns its status, unlike the default content start.
  const Case cases[] = {
      {"change over (level 0), later entries win", 1, 0, two_levels, 0,
       {"StopAudio 0 0", "StartAudio 0 2 0x111 0", "StopVideo 0", "StartVideo 0 2 0x102", "SetPCRPid"}},
      {"change back (level 1)", 0, 0, two_levels, 0,
       {"StopAudio 0 0", "StartAudio 0 2 0x110 0", "StopVideo 0", "StartVideo 0 2 0x100", "SetPCRPid"}},
      {"video only at the level", 1, 0, {Entry(1, 0x01, 0x101, 0), Entry(2, 0x10, 0x110, 1)}, 0,
       {"StopVideo 0", "StartVideo 0 2 0x101", "SetPCRPid"}},
      {"nothing at level 0", 1, 0, {Entry(1, 0x00, 0x100, 1), Entry(2, 0x10, 0x110, 1)}, 0, {}},
      {"PID 0 not taken", 1, 0, {Entry(1, 0x00, 0, 0)}, 0, {}},
      {"no PMT", 1, 1, two_levels, 1, {}},
      {"empty content", 0, 0, {}, 0, {}},
  };
  for (const Case& c : cases) {
    tunerfake::Scripted().content_result = c.content_result;
    tunerfake::Scripted().content = c.content;
    ttkfake::Reset();
    EXPECT_EQ(c.result, TTK_Tuner_StartContentByQualityType(c.quality_type)) << c.what;
    EXPECT_EQ(c.calls, AvCalls()) << c.what;
    ttkfake::Reset();
    // The channel module's entry point must give the same result and the same calls as the tuner
    // function; the list is emptied in between so that each is judged alone.
    EXPECT_EQ(c.result, Corv_Ttk_Chan_TuneChanByQualityType(c.quality_type)) << c.what;
    EXPECT_EQ(c.calls, AvCalls()) << c.what;
  }
}

// Both levels, 0 and 1, need a video entry with a tag other than 0xFF; audio does not count. A
// failed content query also answers 0, so a caller cannot tell it from a channel with one level.
TEST_F(TunerTest, OtherQualityNeedsVideoAtBothLevels) {
  struct Case {
    const char* what;
    uint32_t content_result;
    std::vector<TTK_DefaultContentEntry> content;
    uint32_t other;
  };
  const Case cases[] = {
      {"both levels", 0, {Entry(1, 0, 0x100, 0), Entry(1, 1, 0x101, 1)}, 1},
      {"level 1 only", 0, {Entry(1, 0, 0x100, 1), Entry(1, 1, 0x101, 1)}, 0},
      {"audio at the other level", 0, {Entry(1, 0, 0x100, 1), Entry(2, 0x10, 0x110, 0)}, 0},
      {"untagged video at the other level", 0, {Entry(1, 0, 0x100, 1), Entry(1, 0xFF, 0x101, 0)}, 0},
      {"no PMT", 1, {Entry(1, 0, 0x100, 0), Entry(1, 1, 0x101, 1)}, 0},
      {"empty", 0, {}, 0},
  };
  for (const Case& c : cases) {
    tunerfake::Scripted().content_result = c.content_result;
    tunerfake::Scripted().content = c.content;
    EXPECT_EQ(c.other, Corv_Ttk_Chan_HasOtherQuality()) << c.what;
  }
}

// Source 113 handles EIT 1 and 2, the satellite sources 3 and 4 as well. Only the value 1 starts
// them: 2 stops them just as 0 does. The whole call list is compared here, so an additional call
// of any kind fails the test.
TEST_F(TunerTest, EitSwitchCoversOtherStreamsOffTheTerrestrialSource) {
  struct Case {
    uint32_t source;
    uint8_t start;
    Calls calls;
  };
  const Case cases[] = {
      {113, 1, {"StartEit 1", "StartEit 2"}},
      {154, 1, {"StartEit 1", "StartEit 2", "StartEit 3", "StartEit 4"}},
      {155, 0, {"StopEit 1", "StopEit 2", "StopEit 3", "StopEit 4"}},
      {113, 2, {"StopEit 1", "StopEit 2"}},
  };
  for (const Case& c : cases) {
    sysInfo.CurSrcID = c.source;
    ttkfake::Reset();
    EXPECT_EQ(0u, TTK_Tuner_StartEIT(0, c.start));
    EXPECT_EQ(c.calls, ttkfake::Calls()) << c.source << " " << int(c.start);
  }
}

// ---------------------------------------------------------------- analog scan keys

TEST_F(TunerTest, ScanKeysHandOutTheFirstFreeOne) {
  // A wanted key from 1 to 113 is given as asked. A larger value means any key, and the search
  // takes the lowest unmarked one: after 1 and 2 are marked, 200 yields 3, and later 114 yields 4.
  EXPECT_EQ(1, TTK_Scan_MarkAnalogKey(1));
  EXPECT_EQ(2, TTK_Scan_MarkAnalogKey(2));
  EXPECT_EQ(3, TTK_Scan_MarkAnalogKey(200));
  EXPECT_EQ(2, TTK_Scan_MarkAnalogKey(2)) << "a wanted key is given even when marked";
  EXPECT_EQ(113, TTK_Scan_MarkAnalogKey(113));
  EXPECT_EQ(4, TTK_Scan_MarkAnalogKey(114));
  // Keys 1 to 4 are taken by now, so the search has to hand out 5 to 112 in order, without gaps.
  for (int k = 5; k <= 112; k++) ASSERT_EQ(k, TTK_Scan_MarkAnalogKey(255));
  ttk::ClearScanKeyMarks();
  // Marks 1 to 112 by asking for each. The search ends at 112 and answers 0 when nothing is left,
  // so callers must treat 0 as no key.
  for (int k = 1; k <= 112; k++) TTK_Scan_MarkAnalogKey(static_cast<uint8_t>(k));
  EXPECT_EQ(0, TTK_Scan_MarkAnalogKey(200)) << "key 113 is free but never handed out";
}

TEST_F(TunerTest, UnmarkedKeysAreSkippedAndTheMarksCleared) {
  for (int k = 0; k < TTK_ANALOG_ENTRIES; k++) sysInfo.AnalogChan[k].flags = TTK_CHAN_VALID;
  TTK_Scan_MarkAnalogKey(1);
  TTK_Scan_MarkAnalogKey(3);
  TTK_Scan_MarkAnalogKey(112);
  // The result 113 is not the number of skipped entries: of keys 1 to 112 three are marked, so 109
  // get the skip flag.
  EXPECT_EQ(113u, TTK_Scan_SkipUnmarkedKeys());
  for (int k = 0; k < TTK_ANALOG_ENTRIES; k++) {
    // Entries 0 and 113 were never marked and still keep their flags, because only keys 1 to 112
    // are looked at.
    bool kept = k == 0 || k == 1 || k == 3 || k == 112 || k == 113;
    EXPECT_EQ(kept ? TTK_CHAN_VALID : TTK_CHAN_VALID | TTK_CHAN_BSKIP, sysInfo.AnalogChan[k].flags) << k;
  }
  // Key 1 was marked before the skip step, so getting it again from a search for any free key
  // shows that the marks are gone.
  EXPECT_EQ(1, TTK_Scan_MarkAnalogKey(200)) << "marks cleared";
}

}  // namespace
