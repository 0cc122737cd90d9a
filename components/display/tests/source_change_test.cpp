// The source-change handler in the chain: cover and freeze arbitration, the watch timers, capture
// and display switches, the sub picture's 1080i/p patches, the display client's callbacks, the
// composite output's agent and clamp, and refused message numbers.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;
using Lines = std::vector<std::string>;

// Fixture for the source-change handler in a full chain. A test sends a message through Sender()
// or switches an output through the source manager, then compares the register writes logged by
// the simulated video processor and the lines in the journal. Both logs pile up until cleared, so
// a test empties them just before the step it judges; watch timers are ticked by hand through the
// fake timers.
class SourceChange : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Start();
  }
  // Kept apart from SetUp so that a test which rebuilds the chain can activate the handler again.
  // Tests read the cover requests back as journal lines starting with "8 " and the agent's as
  // lines starting with "17 ".
  void Start() { Activate("sourcechangehandler", {MSG_BLUE_SCREEN, MSG_CVBSOUT_AGENT}); }
  // Shows a device on an output, then forgets what that did.
  void Show(EOutputType output, uint32_t channel) {
    // A failed ASSERT returns from this helper only: the logs stay uncleared and the calling test
    // goes on.
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(output, channel));
    // Only the write log and the journal are emptied. Timers started by the switch keep running,
    // and the watch test depends on that.
    vp->ClearLog();
    Take();
  }
  // Keeps the order of the writes and leaves the log as it is, so clear the log before the step to
  // be checked.
  Writes On(std::initializer_list<uint8_t> pages) {
    Writes out;
    for (const VP::Access& a : vp->Writes())
      for (uint8_t p : pages)
        if (a.page == p) out.push_back(a);
    return out;
  }
  // The journal's lines of one kind ("8 ", "17 ", "videofreeze", a device's name ...).
  Lines Lines_(const std::string& prefix) {
    // Take() empties the whole journal, so lines of other kinds are lost too: a second call for
    // another prefix finds nothing from the same step. The space in "8 " keeps longer numbers that
    // start with 8 from matching.
    Lines out;
    for (const std::string& line : Take())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};

// The steps build on each other and cannot be reordered. The application and the signal status
// both cover the main picture; the first release writes nothing because the other request still
// stands, and the second clears the enable bit.
TEST_F(SourceChange, ACoverStaysWhileAnotherRequesterHoldsIt) {
  Show(OUTPUT_MP, 0x10014);
  Show(OUTPUT_PIP, 0x10001);
  const BlueScreenColor blue = {0x10, 0x20, 0x30};
  struct Step {
    const char* what;
    uint32_t mainChannel;  // 0x10004 puts the analog decoder on the tuner on the main picture
    EOutputType output;
    EBlueScreenSrc source;
    uint8_t on;
    // Compared with the whole log, order included; empty means no write at all. The three colour
    // registers come before the enable bits in 0x49 (0x01 main picture, 0x02 sub picture), also
    // when uncovering. The composite output changes one bit per write: 0x02 then 0x06 to cover,
    // 0x04 then 0x00 to uncover.
    Writes writes;
  } steps[] = {
      {"the application covers", 0x10014, OUTPUT_MP, BLUESCREEN_APPLICATION, 1,
       {VP::WriteIndexed(25, 0x4A, 0x10), VP::WriteIndexed(25, 0x4B, 0x20), VP::WriteIndexed(25, 0x4C, 0x30),
        VP::WriteIndexed(25, 0x49, 0x01)}},
      {"the signal status covers too", 0x10014, OUTPUT_MP, BLUESCREEN_SIGNALSTATUS, 1,
       {VP::WriteIndexed(25, 0x4A, 0x10), VP::WriteIndexed(25, 0x4B, 0x20), VP::WriteIndexed(25, 0x4C, 0x30),
        VP::WriteIndexed(25, 0x49, 0x01)}},
      {"the application lets go: the signal status holds", 0x10014, OUTPUT_MP, BLUESCREEN_APPLICATION, 0, {}},
      {"the signal status lets go", 0x10014, OUTPUT_MP, BLUESCREEN_SIGNALSTATUS, 0,
       {VP::WriteIndexed(25, 0x4A, 0x10), VP::WriteIndexed(25, 0x4B, 0x20), VP::WriteIndexed(25, 0x4C, 0x30),
        VP::WriteIndexed(25, 0x49, 0x00)}},
      {"on the tuner the signal status is only recorded", 0x10004, OUTPUT_MP, BLUESCREEN_SIGNALSTATUS, 1, {}},
      {"the application covers on the tuner", 0x10004, OUTPUT_MP, BLUESCREEN_APPLICATION, 1,
       {VP::WriteIndexed(25, 0x4A, 0x10), VP::WriteIndexed(25, 0x4B, 0x20), VP::WriteIndexed(25, 0x4C, 0x30),
        VP::WriteIndexed(25, 0x49, 0x01)}},
      {"the recorded signal status does not hold it there", 0x10004, OUTPUT_MP, BLUESCREEN_APPLICATION, 0,
       {VP::WriteIndexed(25, 0x4A, 0x10), VP::WriteIndexed(25, 0x4B, 0x20), VP::WriteIndexed(25, 0x4C, 0x30),
        VP::WriteIndexed(25, 0x49, 0x00)}},
      {"the sub picture has its own registers", 0x10004, OUTPUT_PIP, BLUESCREEN_WINDOWSTYLE, 1,
       {VP::WriteIndexed(25, 0x4D, 0x10), VP::WriteIndexed(25, 0x4E, 0x20), VP::WriteIndexed(25, 0x4F, 0x30),
        VP::WriteIndexed(25, 0x49, 0x02)}},
      {"and its own requests", 0x10004, OUTPUT_PIP, BLUESCREEN_IMAGEMODE, 0, {}},
      {"the composite output", 0x10004, OUTPUT_CVBSOUT, BLUESCREEN_APPLICATION, 1,
       {VP::Write(32, 0x9F, 0x02), VP::Write(32, 0x9F, 0x06)}},
      {"the composite output uncovered", 0x10004, OUTPUT_CVBSOUT, BLUESCREEN_APPLICATION, 0,
       {VP::Write(32, 0x9F, 0x04), VP::Write(32, 0x9F, 0x00)}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Switches only when the step names another channel; Show then drops the writes of the switch
    // itself, so that they don't count as the step's.
    if (sm->GetOuputDevice(OUTPUT_MP)->GetChannel() != s.mainChannel) Show(OUTPUT_MP, s.mainChannel);
    Sender().SendBlueScreen(s.output, s.source, blue, s.on);
    EXPECT_EQ(s.writes, vp->Writes()) << VP::Describe(vp->Writes());
    vp->ClearLog();
  }
}

// Unlike covers, freezes are not held by the remaining requesters: the signal status's release
// unfreezes output 0 although the application never let go, and the application's later release
// then has nothing to write.
TEST_F(SourceChange, AFreezeReleasedByAnyRequesterUnfreezesTheOutput) {
  struct Step {
    uint32_t output, source;
    uint8_t on;
    Lines items;
  } steps[] = {
      {0, FREEZE_APPLICATION, 1, {"videofreeze write 0 1"}},
      {0, FREEZE_SIGNALSTATUS, 1, {}},  // frozen already: only recorded
      {0, FREEZE_SIGNALSTATUS, 0, {"videofreeze write 0 0"}},
      {0, FREEZE_APPLICATION, 0, {}},   // the release above cleared every request
      {1, FREEZE_RFCHANGE, 1, {"videofreeze write 1 1"}},
      {1, FREEZE_RFCHANGE, 1, {}},
      {2, FREEZE_APPLICATION, 0, {}},
      {3, FREEZE_APPLICATION, 1, {}},   // refused: no such output
      {0, 3, 1, {}},                    // refused: no such requester
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.output << " " << s.source << " " << int(s.on));
    Sender().SetVideoFreeze(EOutputType(s.output), EVideoFreezeSrc(s.source), s.on);
    EXPECT_EQ(s.items, Lines_("videofreeze"));
  }
  // The tuner change's freeze watches the sub picture with a 500 ms timer (flags 1, 0), started
  // again by the second request rather than beside the first.
  const std::vector<FakeTimers::Timer> running = timers->Of(handler);
  // The two tuner-change requests on output 1 leave one timer, and no freeze by another requester
  // has left one running.
  ASSERT_EQ(1u, running.size());
  EXPECT_EQ(500u, running[0].period);
  EXPECT_EQ(1u, running[0].flag1);
  EXPECT_EQ(0u, running[0].flag2);
  // The single kill is the first timer, ended by the second request; no other step ended a timer.
  EXPECT_EQ(1u, timers->kills);
}

TEST_F(SourceChange, TheWatchUncoversOnTheFirstTickWithAUsableSignal) {
  Show(OUTPUT_MP, 0x10014);
  FakeDevice* hdmi = Device("hdmi");
  const uint32_t watch = timers->IdOf(handler, 500);  // started by the after-source-change message
  ASSERT_NE(0u, watch);
  // Neither value counts as usable: the tick sends no uncover request, and the watch goes on under
  // the same timer id.
  for (uint32_t signal : {0x20001u, 0x20000u}) {
    hdmi->signal = signal;
    timers->Tick(watch);
    EXPECT_EQ(Lines{}, Lines_("8 "));
    EXPECT_EQ(watch, timers->IdOf(handler, 500));
  }
  hdmi->signal = 0x20009;
  timers->Tick(watch);
  // The fields after the 8 are the output, the requester (1 is the signal status), the state and
  // the colour. The watch then ends itself, as the next check shows.
  EXPECT_EQ(Lines{"8 0 1 off 000000"}, Lines_("8 "));
  EXPECT_EQ(0u, timers->Of(handler).size());

  // A signal change restarts the watch at 100 ms (200 ms on the composite output), once.
  Sender().SendAfterSignalChange(OUTPUT_MP, hdmi);
  // The check below only shows that a 100 ms timer exists. That the two sends left just one is
  // proved further down, where two timers are counted, one for each picture.
  Sender().SendAfterSignalChange(OUTPUT_MP, hdmi);
  EXPECT_NE(0u, timers->IdOf(handler, 100));
  Show(OUTPUT_CVBSOUT, 0xB0010);
  Sender().SendAfterSignalChange(OUTPUT_CVBSOUT, hdmi);
  const uint32_t composite = timers->IdOf(handler, 200);
  ASSERT_NE(0u, composite);
  // No 500 ms watch may remain beside the 200 ms one after the switch made in Show.
  EXPECT_EQ(0u, timers->IdOf(handler, 500));
  // The composite output's agent opens first (and applies its recorded cover, none), then the
  // output is uncovered.
  timers->Tick(composite);
  // The journal is compared unfiltered, so this also fixes the order: the uncover sent while the
  // agent opens is listed before the agent's own line, and the watch's uncover comes last.
  EXPECT_EQ((Lines{"8 2 1 off 000000", "17 1", "8 2 1 off 000000"}), Take());

  // A watched output without a device: its tick changes nothing and it keeps running.
  hdmi->signal = 0x20001;
  // Both watches must survive their ticks for different reasons: the main picture's device now has
  // an unusable signal, and the sub picture has no device.
  Sender().SendAfterSignalChange(OUTPUT_PIP, Device("hdscaler"));
  const std::vector<FakeTimers::Timer> running = timers->Of(handler);
  ASSERT_EQ(2u, running.size());  // the main picture's and the sub picture's
  for (const FakeTimers::Timer& t : running) timers->Tick(t.id);
  EXPECT_EQ(Lines{}, Lines_("8 "));
  EXPECT_EQ(2u, timers->Of(handler).size());
}

// Channel 0x10001 switches the sub picture's bits on and 0x10000 switches them off, capture (0x20)
// before display each time. Window 1 gives 0x20, 0x24, 0x04, 0x00; a refused window has no display
// bit and gives only 0x20, 0x00.
TEST_F(SourceChange, CaptureAndDisplayFollowTheSourceAndTheSubPictureWindow) {
  struct Case {
    uint32_t window;
    uint8_t displayBit;  // 0: refused
  } cases[] = {{0, 0x10}, {1, 0x04}, {2, 0x02}, {3, 0x01}, {4, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    // The setting is in place before the chain is rebuilt and the handler activated again, so each
    // case is judged with its own window value.
    values["PIPDisplayWindow"] = c.window;
    Rebuild();
    Start();
    // The expected values are whole bytes, so the register has to start from zero.
    vp->Set(16, 0x04, 0x00);
    vp->ClearLog();
    Sender().SendBeforeSourceChange(OUTPUT_PIP, Device("hdscaler"), 0x10001);
    Sender().SendBeforeSourceChange(OUTPUT_PIP, Device("hdscaler"), 0x10000);
    Writes expected = {VP::Write(16, 0x04, 0x20)};
    if (c.displayBit) expected.push_back(VP::Write(16, 0x04, uint8_t(0x20 | c.displayBit)));
    expected.push_back(VP::Write(16, 0x04, c.displayBit));
    if (c.displayBit) expected.push_back(VP::Write(16, 0x04, 0x00));
    EXPECT_EQ(expected, On({16})) << VP::Describe(vp->Writes());
  }
  // The loop leaves the register at 0x00. The handler still has the refused window 0xFFFFFFFF,
  // which does not affect the main picture's bits, 0x80 for capture and 0x40 for display.
  vp->ClearLog();
  Sender().SendBeforeSourceChange(OUTPUT_MP, Device("hdmi"), 0x10014);
  Sender().SendBeforeSourceChange(OUTPUT_MP, Device("hdmi"), 0x10000);
  EXPECT_EQ((Writes{VP::Write(16, 0x04, 0x80), VP::Write(16, 0x04, 0xC0), VP::Write(16, 0x04, 0x40),
                    VP::Write(16, 0x04, 0x00)}),
            On({16}));
  // The composite output has no capture or display bit; its agent is closed.
  vp->ClearLog();
  Take();
  Sender().SendBeforeSourceChange(OUTPUT_CVBSOUT, Device("hdmi"), 0xB0010);
  EXPECT_EQ(Writes{}, On({16}));
  EXPECT_EQ(Lines{"17 0"}, Lines_("17"));
}

TEST_F(SourceChange, TheSubPictureIsPatchedWhileTheMainPictureCarries1080iOr1080p) {
  Show(OUTPUT_MP, 0x10014);
  // With the registers preset to 0xFF, the interlaced patch clears bit 4 of 0x00 on page 23 and
  // bits 2 and 3 of 0x39 on page 26. The progressive patch clears only bit 2 of 0x39 and leaves
  // page 23 alone.
  const Writes i1080 = {VP::WriteIndexed(23, 0x00, 0xEF), VP::WriteIndexed(26, 0x25, 0x3F),
                        VP::WriteIndexed(26, 0x24, 0x3F), VP::WriteIndexed(26, 0x39, 0xF3)};
  const Writes p1080 = {VP::WriteIndexed(26, 0x25, 0x3F), VP::WriteIndexed(26, 0x24, 0x3F),
                        VP::WriteIndexed(26, 0x39, 0xFB)};
  struct Case {
    uint32_t signal;
    bool subShown;
    Writes writes;
  } cases[] = {
      {0x20014, true, i1080}, {0x20017, true, i1080}, {0x20019, true, i1080}, {0x20015, true, p1080},
      {0x20016, true, p1080}, {0x20018, true, p1080}, {0x20014, false, {}},  {0x20015, false, {}},
      {0x20009, true, {}},    {0x20013, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.signal << " shown " << c.subShown);
    Device("hdmi")->signal = c.signal;
    // Bit 0x40 alone tells whether the sub picture is shown: the hidden case sets all the other
    // bits (0xBF) and must still give no patch.
    vp->Set(9, 0x10, c.subShown ? 0x40 : 0xBF);
    vp->Set(23, 0x00, 0xFF);
    vp->Set(26, 0x39, 0xFF);
    vp->ClearLog();
    Sender().SendAfterSignalChange(OUTPUT_MP, Device("hdmi"));
    EXPECT_EQ(c.writes, On({23, 26})) << VP::Describe(vp->Writes());
    // Only the main picture's signal change patches.
    vp->ClearLog();
    Sender().SendAfterSignalChange(OUTPUT_PIP, Device("hdmi"));
    EXPECT_EQ(Writes{}, On({23, 26}));
  }
}

// The callbacks below capture nothing, so they record in a variable of namespace scope. It
// outlives a test and has to be cleared before use.
Lines g_callbacks;

TEST_F(SourceChange, TheSignalChangeCallbacksAreNeverCalledForTheCompositeOutput) {
  g_callbacks.clear();
  sm->SetBeforeSignalChangeCallBack([](int picture) { g_callbacks.push_back("before " + std::to_string(picture)); });
  sm->SetAfterSignalChangeCallback(
      [](int picture, int code) { g_callbacks.push_back("after " + std::to_string(picture) + " " + std::to_string(code)); });
  FakeDevice* hdmi = Device("hdmi");
  hdmi->signal = 0x20009;
  // Signal and channel are set on the fake itself because no output is switched here; the handler
  // works from the device carried by the message.
  hdmi->channel = 0x10014;
  for (EOutputType output : {OUTPUT_MP, OUTPUT_PIP, OUTPUT_CVBSOUT}) {
    Sender().SendBeforeSignalChange(output, hdmi);
    Sender().SendAfterSignalChange(output, hdmi);
    Sender().SendAfterSignalChange(output, nullptr);  // no device: no after callback
  }
  // Callback pictures are numbered the other way round from outputs: the main picture, output 0,
  // is reported as 1 and the sub picture, output 1, as 0. The same signal 0x20009 gives code 129
  // here and 249 on the PC input.
  EXPECT_EQ((Lines{"before 1", "after 1 129", "before 0", "after 0 129"}), g_callbacks);
  // Each before-signal-change covered its output for the signal status.
  EXPECT_EQ((Lines{"8 0 1 on 000000", "8 1 1 on 000000", "8 2 1 on 000000"}), Lines_("8 "));
  // On the PC input the PC code is given.
  g_callbacks.clear();
  Device("pcscaler")->signal = 0x20009;
  Device("pcscaler")->channel = 0x10003;
  Sender().SendAfterSignalChange(OUTPUT_MP, Device("pcscaler"));
  EXPECT_EQ(Lines{"after 1 249"}, g_callbacks);
}

TEST_F(SourceChange, ARefusedWindowForcesNoSignalExceptOnTheMpegPath) {
  Sender().SendSetWindowFailed(OUTPUT_MP, Device("mpeg"));
  Sender().SendSetWindowFailed(OUTPUT_MP, nullptr);
  EXPECT_EQ(Lines{}, Lines_("hyx.device."));
  // Starts from another signal, so that the forced 0x20001 is a real change.
  Device("hdscaler")->signal = 0x20009;
  Sender().SendSetWindowFailed(OUTPUT_PIP, Device("hdscaler"));
  EXPECT_EQ(Lines{"hyx.device.hdscaler signal 20001"}, Lines_("hyx.device."));
}

TEST_F(SourceChange, TheAgentOfTheCompositeOutputOpensAndClosesOnlyOnAChange) {
  vp->WatchAbsolute(0x15022040, 0x10);
  // Opening must set only bit 9 (0x00010001 becomes 0x00010201) and closing must clear only that
  // bit; the other set bits show that the rest of the word is kept.
  vp->SetAbsolute(0x1502204C, 0x00010001);
  vp->ClearLog();
  Sender().SetCVBSOUTAGENT(1);
  // Opening applies the recorded cover of the signal status again (none): the output uncovered.
  EXPECT_EQ((Writes{VP::WriteAbsolute(0x1502204C, 0x00010201), VP::Write(32, 0x9F, 0x00), VP::Write(32, 0x9F, 0x00)}),
            vp->Writes())
      << VP::Describe(vp->Writes());
  vp->ClearLog();
  Sender().SetCVBSOUTAGENT(1);
  EXPECT_EQ(Writes{}, vp->Writes());
  Sender().SetCVBSOUTAGENT(0);
  // Closing mirrors opening: the output is covered first and the agent's bit cleared last, while
  // opening sets the bit before it applies the cover.
  EXPECT_EQ((Writes{VP::Write(32, 0x9F, 0x02), VP::Write(32, 0x9F, 0x06), VP::WriteAbsolute(0x1502204C, 0x00010001)}),
            vp->Writes())
      << VP::Describe(vp->Writes());
  // With the signal status's cover recorded, opening covers again.
  Sender().SendBlueScreen(OUTPUT_CVBSOUT, BLUESCREEN_SIGNALSTATUS, BlueScreenColor{0, 0, 0}, 1);
  vp->ClearLog();
  Sender().SetCVBSOUTAGENT(1);
  // Register 0x9F already holds 0x06 from the closing, so setting its two cover bits one after the
  // other writes the same value twice.
  EXPECT_EQ((Writes{VP::WriteAbsolute(0x1502204C, 0x00010201), VP::Write(32, 0x9F, 0x06), VP::Write(32, 0x9F, 0x06)}),
            vp->Writes())
      << VP::Describe(vp->Writes());
}

// Bit 0 and bits 4 to 7 don't count in the comparison: 0x02 equals 0x03, and 0x0E equals 0xFE.
// When equal, bits 2 and 3 of the mode are cleared (0x0F to 0x03, 0x0D to 0x01). When different,
// the low two bits are copied into them (0x03 to 0x0F, 0x01 to 0x05).
TEST_F(SourceChange, TheCompositeOutputsClampFollowsItsReference) {
  struct Case {
    const char* what;
    uint32_t input;          // the composite output's input channel
    uint32_t outputChannel;  // the source manager's composite output channel
    uint8_t reference, current, mode;
    Writes writes;
  } cases[] = {
      {"equal: cleared", 0xB0000, 0xC0000, 0x02, 0x03, 0x0F, {VP::Write(32, 0xA1, 0x03)}},
      {"differs, mode 3", 0xB0000, 0xC0001, 0x02, 0x04, 0x03, {VP::Write(32, 0xA3, 0x0F)}},
      {"differs, mode 1", 0xB0000, 0xC0001, 0x02, 0x04, 0x01, {VP::Write(32, 0xA3, 0x05)}},
      {"differs in other bits only", 0xB0000, 0xC0000, 0x0E, 0xFE, 0x0D, {VP::Write(32, 0xA1, 0x01)}},
      {"a multiplexer: nothing", 0xB0011, 0xC0000, 0x02, 0x04, 0x03, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting each case from another input makes the switch below a real change, even when
    // neighbouring cases share input 0xB0000.
    Show(OUTPUT_CVBSOUT, 0xB0014);
    sm->SetCVBSOutOutputChannel(c.outputChannel);
    // Each composite output channel has its own pair of registers, the current value and then the
    // mode: 0xA0 and 0xA1, or 0xA2 and 0xA3.
    const uint8_t base = c.outputChannel == 0xC0000 ? 0xA0 : 0xA2;
    vp->Set(32, 0x95, c.reference);
    vp->Set(32, base, c.current);
    vp->Set(32, uint8_t(base + 1), c.mode);
    vp->ClearLog();
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_CVBSOUT, c.input));
    // Both mode registers are collected, so a write to the other channel's register fails the case
    // too.
    Writes clamp;
    for (const VP::Access& a : vp->Writes())
      if (a.page == 32 && (a.reg == 0xA1 || a.reg == 0xA3)) clamp.push_back(a);
    EXPECT_EQ(c.writes, clamp) << VP::Describe(vp->Writes());
  }
}

TEST_F(SourceChange, NumbersOutOfRangeAreRefusedAndLogged) {
  HYX_LogManager::GetLogger("SourceManager");
  // The refusals have to pass the logger's level to be captured; the level goes back to FATAL once
  // the output is taken.
  HYX_LogManager::ChangeLoggerLevel("SourceManager", HYX_LOG_SEVERE);
  testing::internal::CaptureStdout();
  Sender().SendBlueScreen(EOutputType(3), BLUESCREEN_APPLICATION, BlueScreenColor{1, 2, 3}, 1);
  Sender().SendBlueScreen(OUTPUT_MP, EBlueScreenSrc(4), BlueScreenColor{1, 2, 3}, 1);
  Sender().SendAfterSourceChange(EOutputType(7), Device("hdmi"));
  const std::string log = testing::internal::GetCapturedStdout();
  HYX_LogManager::ChangeLoggerLevel("SourceManager", HYX_LOG_FATAL);
  EXPECT_NE(std::string::npos, log.find("Refused output 3")) << log;
  EXPECT_NE(std::string::npos, log.find("Refused blue-screen requester 4")) << log;
  EXPECT_NE(std::string::npos, log.find("Refused output 7")) << log;
  EXPECT_EQ(Writes{}, vp->Writes());
  // An accepted after-source-change message would have started a 500 ms watch.
  EXPECT_EQ(0u, timers->Of(handler).size());
  // Called directly, the handler answers the refusal.
  TTMessage message(MSG_VIDEO_FREEZE);
  // Output 0 is valid, so requester 9 alone is the reason for the refusal.
  message.SetWord(1, 0);
  message.SetWord(2, 9);
  message.SetByte(3, 0, 1);
  EXPECT_EQ(ZU_E_FAIL, handler->ProcessEvent(&message));
}

}  // namespace
}  // namespace displaytest
