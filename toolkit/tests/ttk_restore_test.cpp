// The power-on restore with the real input sources and background thread (on a manual clock that
// never moves, so no pass runs) against recording fakes of the channel module, the display layer
// and data broadcasting.
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_tuner_fakes.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

using tunerfake::Chan;

// What the restore did, without the switches' own bookkeeping.
Calls Steps() {
  // Prefixes of the calls worth comparing. "SetLast" covers the variants for each broadcast type.
  // No entry is a prefix of another, so a call is kept at most once; a new entry must preserve
  // that or calls would appear twice.
  static const char* const kSteps[] = {"WaitDisplayInit", "Peer_PowerOnInit", "SetTunerByChanNo", "SelectTVSource",
                                       "SetLast",         "TuneChannel",      "GetLatestChannel", "GetDefaultChannel",
                                       "InvertCSPath"};
  Calls seen;
  for (const std::string& c : ttkfake::Calls())
    for (const char* p : kSteps)
      if (c.rfind(p, 0) == 0) seen.push_back(c);
  return seen;
}

// The two calls that come before any tuner or source step in every expected list.
const Calls kStart = {"WaitDisplayInit", "Peer_PowerOnInit"};

// The steps after the choice of the channel, whose lookups come first.
Calls Then(const Calls& steps) {
  // Only lookups at the very front are moved ahead of the start calls. {"GetLatestChannel ...",
  // "SelectTVSource ..."} becomes the lookup, the two start calls, then the switch. A list that
  // begins with "SelectTVSource" keeps its later lookups where they are, which is what the type 2
  // cases rely on.
  auto first = steps.begin();
  while (first != steps.end() && first->rfind("Get", 0) == 0) ++first;
  Calls all(steps.begin(), first);
  all.insert(all.end(), kStart.begin(), kStart.end());
  all.insert(all.end(), first, steps.end());
  return all;
}

class RestoreTest : public ::testing::Test {
 protected:
  // The trace level is raised so that the messages the tests look for are produced, and its old
  // value is put back by TearDown. Clean runs before the service list is set up because it
  // overwrites the whole system information.
  void SetUp() override {
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    trace_levels[TTK_TRACE_MODULE] = 6;
    Clean();
    TTK_BG_InitServiceList();
    tunerfake::InstallDisplayLayer();
  }
  // The background thread is stopped first, since the following steps reset the service list and
  // the system information that it could otherwise still be using.
  void TearDown() override {
    TTK_BG_StopServiceThread();
    TTK_BG_InitServiceList();
    Corv_Utility_Mont_Stop();  // its monitor waits on the manual clock
    ttkfake::RemoveDisplayLayer();
    Clean();
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
  }
  // A fresh record: the factory source list, table entries with physical channels of their own.
  void Clean() {
    // The order matters: the record is zeroed before the factory source list is written into it,
    // and the recorded calls are dropped last, so that nothing done here shows up in a test. The
    // tests also call this between cases, with the thread stopped.
    ttk::ForgetPendingItems();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Scripted() = ttkfake::Script{};
    tunerfake::Scripted() = tunerfake::Script{};
    ASSERT_EQ(0u, TTK_CFG_RestoreDefaultTVSourceInfo());
    // The physical channel tells which table and index were read: analog index 12 gives 13,
    // terrestrial index 5 gives 18, BS index 4 gives 104 and CS index 2 gives 152. The remainder
    // by 50 keeps the ranges of the three digital tables apart and inside one byte.
    for (int i = 0; i < TTK_ANALOG_ENTRIES; i++) sysInfo.AnalogChan[i].ChanNo = static_cast<uint8_t>(i + 1);
    for (int i = 0; i < TTK_DIGITAL_ENTRIES; i++) {
      sysInfo.AirChan[i].ChanNo = static_cast<uint8_t>(13 + i % 50);
      sysInfo.BSChan[i].ChanNo = static_cast<uint8_t>(100 + i % 50);
      sysInfo.CSChan[i].ChanNo = static_cast<uint8_t>(150 + i % 50);
      // The same network id in every CS entry, so the CS path is inverted only where a test gives
      // an entry another one.
      sysInfo.CSChan[i].network_id = 6;
    }
    ttkfake::Reset();
  }
  // Runs the restore with an empty call record, so Steps sees this run alone. The channel pointer
  // is optional, and with none the restore chooses the channel itself. A start source of 1000
  // means the source of the last power-off.
  uint32_t Restore(uint32_t start_source, const TTK_ChanStruct* start_chan = nullptr) {
    TTK_StartMode mode{0, start_source, 1000, start_chan};
    ttkfake::Reset();
    return Corv_Ttk_CFG_RestoreSystem(&mode);
  }
  // Waits until the thread is idle. As the manual clock does not move, it stays there and cannot
  // add calls while a test compares them.
  static bool BackgroundStarted() {
    return tvtest::WaitFor([] { return ttk::BgWaiting(); });
  }
  // As a member it is in place before SetUp and is removed after TearDown, so the background
  // thread never sees the real clock.
  plat::ScopedManualClock clock_;
  int saved_level_ = 0;
};

TEST_F(RestoreTest, NullStartModeStartsNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_CFG_RestoreSystem(nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("pStartMode != ((void *)0) failed"));
  EXPECT_TRUE(ttkfake::Calls().empty());
  // Starting the thread by hand afterwards shows that it can still be started and that the refused
  // restore had not done so.
  EXPECT_EQ(0u, TTK_BG_StartServiceThread());
  EXPECT_TRUE(BackgroundStarted()) << "the thread was not running before";
}

TEST_F(RestoreTest, SourceAndChannelChosenAsTheStartModeSays) {
  // One restore: the source and channel held from the last power-off, the start mode, the scripted
  // answers of the channel lookups by source, and the expected result and steps. The steps leave
  // out the two start calls, which Then adds.
  struct Case {
    const char* what;
    uint32_t start_source;
    bool with_start_chan;
    TTK_ChanStruct start_chan;
    uint32_t cur_src;
    TTK_ChanStruct current;
    std::vector<std::pair<uint32_t, TTK_ChanStruct>> latest, defaults;
    uint32_t result;
    Calls steps;
  };
  // A filler for cases without a start channel. It would itself be valid as analog cable index 0,
  // so with_start_chan decides whether its address is passed at all.
  const TTK_ChanStruct none = Chan(0, 0, 0);
  // "SetTunerByChanNo 0 3 18" is terrestrial index 5, since 13 + 5 = 18. When a new channel is
  // needed, the source's latest is asked for first and its default only if there is none. With
  // neither, the restore goes to source 111 with type 0 index 0 and returns 7, whereas a current
  // channel of type 2 ends without a tune.
  const Case cases[] = {
      {"last power-off, terrestrial", 1000, false, none, 113, Chan(4, 5, 1, 11), {}, {}, 0,
       {"SetTunerByChanNo 0 3 18", "SelectTVSource 0 113", "SetLastAirDTV 4 1", "TuneChannel 0 type=4 index=5 number=11"}},
      {"last power-off, analog air", 1000, false, none, 111, Chan(3, 12), {}, {}, 0,
       {"SetTunerByChanNo 0 2 13", "SelectTVSource 0 111", "SetLastAirATV 3 12", "TuneChannel 0 type=3 index=12 number=0"}},
      {"last power-off, analog cable", 1000, false, none, 111, Chan(0, 2), {}, {}, 0,
       {"SetTunerByChanNo 0 0 3", "SelectTVSource 0 111", "SetLastAirATV 0 2", "TuneChannel 0 type=0 index=2 number=0"}},
      {"hotel start channel", 154, true, Chan(8, 4, 1, 101), 113, Chan(4, 5), {}, {}, 0,
       {"SetTunerByChanNo 0 5 104", "SelectTVSource 0 154", "SetLastBSDTV 8 1", "TuneChannel 0 type=8 index=4 number=101"}},
      {"current source is the start source", 154, false, none, 154, Chan(8, 7, 1, 141), {}, {}, 0,
       {"SetTunerByChanNo 0 5 107", "SelectTVSource 0 154", "SetLastBSDTV 8 1", "TuneChannel 0 type=8 index=7 number=141"}},
      {"temporary service not taken", 154, false, none, 154, Chan(8, 7, 0xA1, 141),
       {{154, Chan(8, 3, 1, 103)}}, {}, 0,
       {"GetLatestChannel 0 154 255", "SetTunerByChanNo 0 5 103", "SelectTVSource 0 154", "SetLastBSDTV 8 1",
        "TuneChannel 0 type=8 index=3 number=103"}},
      {"no last BS channel: the default", 154, false, none, 113, Chan(4, 5), {}, {{154, Chan(8, 1, 1, 101)}}, 0,
       {"GetLatestChannel 0 154 255", "GetDefaultChannel 154 255", "SetTunerByChanNo 0 5 101", "SelectTVSource 0 154",
        "SetLastBSDTV 8 1", "TuneChannel 0 type=8 index=1 number=101"}},
      {"no BS channel at all", 154, false, none, 113, Chan(4, 5), {}, {}, 7,
       {"GetLatestChannel 0 154 255", "GetDefaultChannel 154 255", "SetTunerByChanNo 0 0 1", "SelectTVSource 0 111",
        "SetLastAirATV 0 0", "TuneChannel 0 type=0 index=0 number=0"}},
      {"analog air start", 111, false, none, 113, Chan(4, 5), {{111, Chan(3, 9)}}, {}, 0,
       {"GetLatestChannel 0 111 255", "SetTunerByChanNo 0 2 10", "SelectTVSource 0 111", "SetLastAirATV 3 9",
        "TuneChannel 0 type=3 index=9 number=0"}},
      {"CS start", 155, false, none, 113, Chan(4, 5), {}, {{155, Chan(9, 2, 1, 300)}}, 0,
       {"GetLatestChannel 0 155 255", "GetDefaultChannel 155 255", "SetTunerByChanNo 0 7 152", "SelectTVSource 0 155",
        "SetLastCSDTV 9 1", "TuneChannel 0 type=9 index=2 number=300"}},
      {"terrestrial start", 113, false, none, 111, Chan(3, 5), {}, {}, 0,
       {"SetTunerByChanNo 0 3 20", "SelectTVSource 0 113", "SetLastAirDTV 4 1", "TuneChannel 0 type=4 index=7 number=0"}},
      {"CVBS 1", 301, false, none, 113, Chan(4, 5), {}, {}, 0, {"SelectTVSource 0 301", "TuneChannel 0 type=6 index=0 number=0"}},
      {"HDMI 1 as the last source", 1000, false, none, 501, Chan(7, 0), {}, {}, 0,
       {"SelectTVSource 0 501", "TuneChannel 0 type=6 index=0 number=0"}},
      {"unknown source: analog air", 1000, false, none, 999, Chan(4, 5), {}, {}, 0,
       {"SetTunerByChanNo 0 2 6", "SelectTVSource 0 111", "SetLastAirATV 3 5", "TuneChannel 0 type=3 index=5 number=0"}},
      {"index -1 restored as 0", 1000, false, none, 113, Chan(4, 0xFFFFFFFF), {}, {}, 0,
       {"SetTunerByChanNo 0 3 13", "SelectTVSource 0 113", "SetLastAirDTV 4 1", "TuneChannel 0 type=4 index=0 number=0"}},
      {"type 2: the source's last channel", 1000, false, none, 113, Chan(2, 5), {{113, Chan(4, 8, 1, 21)}}, {}, 0,
       {"SelectTVSource 0 113", "GetLatestChannel 0 113 255", "TuneChannel 0 type=4 index=8 number=21"}},
      {"type 2: the source's default channel", 1000, false, none, 154, Chan(2, 5), {}, {{154, Chan(8, 1, 1, 101)}}, 0,
       {"SelectTVSource 0 154", "GetLatestChannel 0 154 255", "GetDefaultChannel 154 255",
        "TuneChannel 0 type=8 index=1 number=101"}},
      {"type 2: no channel", 1000, false, none, 154, Chan(2, 5), {}, {}, 7,
       {"SelectTVSource 0 154", "GetLatestChannel 0 154 255", "GetDefaultChannel 154 255"}},
  };
  for (const Case& c : cases) {
    // A restore changes the source, the current channel and the last channels, so each case starts
    // from a clean record. The case's own values must follow, because Clean wipes the scripted
    // lookups too.
    Clean();
    sysInfo.CurSrcID = c.cur_src;
    sysInfo.CurrentChan = c.current;
    // The terrestrial start expects this channel: index 7 has physical channel 13 + 7 = 20.
    sysInfo.LastAirDTV[0] = Chan(4, 7);
    for (const auto& [source, chan] : c.latest) tunerfake::Scripted().latest[source] = chan;
    for (const auto& [source, chan] : c.defaults) tunerfake::Scripted().defaults[source] = chan;
    EXPECT_EQ(c.result, Restore(c.start_source, c.with_start_chan ? &c.start_chan : nullptr)) << c.what;
    EXPECT_EQ(Then(c.steps), Steps()) << c.what;
    EXPECT_TRUE(BackgroundStarted()) << c.what;
    // Without the stop, the next case would find the thread already waiting and its check would
    // pass without a start.
    TTK_BG_StopServiceThread();
  }
}

TEST_F(RestoreTest, AnalogCableStartTakesTheLastAnalogChannel) {
  sysInfo.CurSrcID = 113;
  // The index 4 survives the fallback while type 0 turns into 3, so the pre-tune uses physical
  // channel 4 + 1 = 5.
  sysInfo.LastAirATV = Chan(0, 4);
  EXPECT_EQ(0u, Restore(110));
  // 110 is not in the factory list: the input index falls back to 111 and analog air.
  EXPECT_EQ(Then({"SetTunerByChanNo 0 2 5", "SelectTVSource 0 111", "SetLastAirATV 3 4",
                  "TuneChannel 0 type=3 index=4 number=0"}),
            Steps());
}

TEST_F(RestoreTest, BadInputIndexFallsBackToAnalogAir) {
  struct Case {
    const char* what;
    uint8_t sources;
    uint32_t cur_src;
    Calls steps;
  };
  // In both cases the current channel has type 7 and index 0, and the fallback keeps the index but
  // makes the type 3, giving physical channel 1. In the second the refused switch also drops the
  // tune, yet the pre-tune and the last analog channel are still recorded and the result stays 0.
  const Case cases[] = {
      {"source not in the list", 16, 999,
       {"SetTunerByChanNo 0 2 1", "SelectTVSource 0 111", "SetLastAirATV 3 0", "TuneChannel 0 type=3 index=0 number=0"}},
      // The list ends before HDMI 1 and before the analog tuner: the switch to 111 is refused.
      {"source past the end of the list", 3, 501, {"SetTunerByChanNo 0 2 1", "SetLastAirATV 3 0"}},
  };
  for (const Case& c : cases) {
    Clean();
    // Set after Clean, which has just filled in the factory list. Only the count is changed; the
    // entries beyond it remain but must not be used.
    sysInfo.nViSrc = c.sources;
    sysInfo.CurSrcID = c.cur_src;
    sysInfo.CurrentChan = Chan(7, 0);
    utiltest::MessageCapture log;
    EXPECT_EQ(0u, Restore(1000)) << c.what;
    EXPECT_TRUE(log.Contains("Find MP bad input index:")) << c.what;
    EXPECT_EQ(Then(c.steps), Steps()) << c.what;
    EXPECT_TRUE(BackgroundStarted()) << c.what;
    TTK_BG_StopServiceThread();
  }
}

TEST_F(RestoreTest, CsPathFollowsTheChannelBeforeItIsRecorded) {
  struct Case {
    const char* what;
    uint32_t index;
    uint16_t network_id;
    Calls steps;
  };
  // Network id 7 against the usual 6 calls for the inverted path, which is switched after the
  // source and before the channel is recorded as the last one. For index 0 no inversion is
  // expected, even with id 7.
  const Case cases[] = {
      {"other path", 4, 7,
       {"SetTunerByChanNo 0 7 154", "SelectTVSource 0 155", "InvertCSPath 1", "SetLastCSDTV 9 1",
        "TuneChannel 0 type=9 index=4 number=0"}},
      {"same path", 4, 6,
       {"SetTunerByChanNo 0 7 154", "SelectTVSource 0 155", "SetLastCSDTV 9 1", "TuneChannel 0 type=9 index=4 number=0"}},
      {"index 0", 0, 7,
       {"SetTunerByChanNo 0 7 150", "SelectTVSource 0 155", "SetLastCSDTV 9 1", "TuneChannel 0 type=9 index=0 number=0"}},
  };
  for (const Case& c : cases) {
    Clean();
    sysInfo.CurSrcID = 113;
    sysInfo.CSChan[c.index].network_id = c.network_id;
    // Entry 0 gets the same id in every case, so "other path" and "index 0" differ by the index
    // alone.
    sysInfo.CSChan[0].network_id = c.network_id;
    TTK_ChanStruct chan = Chan(9, c.index);
    EXPECT_EQ(0u, Restore(155, &chan)) << c.what;
    EXPECT_EQ(Then(c.steps), Steps()) << c.what;
    TTK_BG_StopServiceThread();
  }
}

TEST_F(RestoreTest, FailedSourceSwitchTunesNothingButStartsTheBackground) {
  struct Case {
    uint32_t type;
    uint32_t source;
    Calls steps;
  };
  // The demultiplexer path refused: the digital source switches fail before any selection.
  const Case cases[] = {
      {4, 113, {"SetTunerByChanNo 0 3 15"}},
      {8, 154, {"SetTunerByChanNo 0 5 102", "SetLastBSDTV 8 1"}},
      {9, 155, {"SetTunerByChanNo 0 7 152", "SetLastCSDTV 9 1"}},
  };
  for (const Case& c : cases) {
    Clean();
    sysInfo.CurSrcID = 111;
    tunerfake::Scripted().dmx_path_result = 1;
    utiltest::MessageCapture log;
    TTK_ChanStruct chan = Chan(c.type, 2);
    // The failure does not reach the caller: the restore still returns 0, and only the terrestrial
    // case logs it.
    EXPECT_EQ(0u, Restore(c.source, &chan)) << c.type;
    EXPECT_EQ(Then(c.steps), Steps()) << c.type;
    EXPECT_EQ(c.type == 4, log.Contains("Start Digital TV(Type=4) Failed!")) << c.type;
    EXPECT_TRUE(BackgroundStarted()) << c.type;
    TTK_BG_StopServiceThread();
  }
}

TEST_F(RestoreTest, TableIndexBeyondTheTableIsNotReadForThePreTune) {
  struct Case {
    uint32_t type;
    uint32_t source;
    uint32_t index;
  };
  // One index too large for each table, including one near the limit of a signed 32-bit number,
  // where using it as an offset would reach far outside the record.
  const Case cases[] = {{3, 111, 114}, {4, 113, 200}, {8, 154, 5000}, {9, 155, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    Clean();
    sysInfo.CurSrcID = 113;
    TTK_ChanStruct chan = Chan(c.type, c.index);
    EXPECT_EQ(0u, Restore(c.source, &chan)) << c.index;
    Calls steps = Steps();
    // rfind with position 0 returns 0 exactly when the string starts with the prefix, so "not 0"
    // means the step is absent. Both steps need a table entry, which such an index does not have.
    for (const std::string& s : steps) EXPECT_NE(0u, s.rfind("SetTunerByChanNo", 0)) << c.index;
    for (const std::string& s : steps) EXPECT_NE(0u, s.rfind("InvertCSPath", 0)) << c.index;
    // Must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(steps.empty());
    // The tune itself is still requested with the given type as the last step, so a bad index
    // leaves out the pre-tune but does not end the restore.
    EXPECT_EQ(0u, steps.back().rfind("TuneChannel 0 type=" + std::to_string(c.type), 0)) << c.index;
    TTK_BG_StopServiceThread();
  }
}

}  // namespace
