// The channel driver behind the component: the start sequence as a trace of table writes,
// notifications and registers, the converter and HDMI checks, the mute reasons, the levels and the
// attribute dispatch.
#include "audio_component_fixture.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;
using Lines = std::vector<std::string>;
using Writes_ = std::vector<VP::Access>;

// A driver made by the component, with its channels back to no mute reason and a clean journal.
class AudioDriver : public AudioComponent {
 protected:
  // The base fixture comes first. A fatal assertion in it only returns from its own SetUp, so the
  // failure is tested here before a component is built on a half-made fixture. Quiet runs last, so
  // what the construction journaled and wrote does not count in a test.
  void SetUp() override {
    AudioComponent::SetUp();
    if (HasFatalFailure()) return;
    MakeComponent();
    Quiet();
  }
  // Every reason cleared (and written), the journal, the register log and the commands emptied.
  void Quiet() {
    // Zeroing the field alone would leave the chip's mute bits as they were. Clearing reason 0
    // through kdInnerMute afterwards makes the driver write the register from the now empty set.
    for (uint8_t ch = 0; ch < 4; ch++) {
      s_AudioStructArray[ch].ucInnerMute = 0;
      kdInnerMute(ch, 0, 0);
    }
    // Emptied after the loop, because the kdInnerMute calls above write registers themselves.
    TakeJournal();
    vp->ClearLog();
    driver->ClearCommands();
  }
  // Selects an input as the client does (attributes 74 to 77), quietly.
  void Select(uint8_t ch, uint8_t input) {
    // Attribute 74 + ch belongs to channel ch, so channel 2 is switched through attribute 76.
    // Output captures the text printed by the start, and it is dropped here.
    Output([&] { SetAttr(uint8_t(74 + ch), input); });
  }
  // A set with one bit for each reason: reason n is 1 << n, so reason 6 reads as 0x40 and reason 7
  // as 0x80.
  uint8_t Reasons(uint8_t ch) const { return s_AudioStructArray[ch].ucInnerMute; }
  uint8_t MuteBits(uint8_t ch) const {
    // The mute registers lie 8 apart, one for each channel. The field is the low two bits: 3 is
    // muted, 0 is open.
    static const uint8_t kReg[4] = {83, 91, 99, 107};
    return vp->Get(55, kReg[ch]) & 3;
  }
  // Bit 1 of the register marks compressed audio. A start or a periodic check reads it later, so
  // set it before the Select or Tick that should see it.
  void SetHDMIFormat(bool compressed) { vp->Set(43, 199, compressed ? 0x02 : 0); }
};

// Kept at namespace scope because the notifier is a plain function and cannot carry a test's
// state. It outlives a test, so clear it before counting notices.
std::vector<std::string> g_notices;
// Flattens a notice to one line so that order and content compare together. The parameter union is
// read both as bytes and as words: "notify 1 ch 0 1 0 48000" is event 1 with 0 in byte 0, 1 in
// byte 4, 0 in byte 5 and 48000 in word 2.
void RecordNotice(EM_VEXOAUD_Notify event, UN_VEXOAUD_NotifyParam p) {
  g_notices.push_back("notify " + std::to_string(event) + " ch " + std::to_string(p.bytes[0]) + " " +
                      std::to_string(p.bytes[4]) + " " + std::to_string(p.bytes[5]) + " " + std::to_string(p.words[2]));
}

TEST_F(AudioDriver, RoutingWritesTheInputTablesByInput) {
  // Channel 1: no clock table, no notices; the second table only for inputs 0, 3-7 and 10-13.
  for (uint8_t input = 0; input <= 13; input++) {
    SCOPED_TRACE(int(input));
    // Channel 0 is put back to the same input in each round, so that the result depends only on
    // the input chosen for channel 1.
    s_AudioStructArray[0].ucInput = AUD_INPUT_DIG;
    Select(1, input);
    Lines expected;
    if (input != AUD_INPUT_NONE) {
      // The last hex digit of the table number is the channel: 0x111 and 0x121 are the first and
      // second input tables of channel 1, 0x112 and 0x122 those of channel 2.
      expected.push_back("table 0x111 " + std::to_string(input));
      if (input == 0 || (input >= 3 && input <= 7) || input >= 10)
        expected.push_back("table 0x121 " + std::to_string(input));
    }
    // Comparing the whole journal also checks the order and that no clock table (0x140) or output
    // route (0x103) was written.
    EXPECT_EQ(expected, TakeJournal());
  }
}

TEST_F(AudioDriver, ChannelWithoutInputIsRoutedLikeChannelZero) {
  // Input 4 is one of those that load both tables, so the borrowed routing shows up below as index
  // 4 in 0x112 and in 0x122.
  Select(0, 4);
  TakeJournal();
  Select(2, AUD_INPUT_NONE);
  EXPECT_TRUE(TakeJournal().empty());  // nothing routed, the channel held by reason 7
  EXPECT_EQ(0x80, Reasons(2) & 0x80);
  EXPECT_EQ(3, MuteBits(2));
  ChannelStarts(2, [] { kdAudioStart(2); });  // a restart (converter or lip sync) routes it
  EXPECT_EQ((Lines{"table 0x112 4", "table 0x122 4"}), TakeJournal());
}

TEST_F(AudioDriver, CompressedHDMIOnChannelTwoWithAC3TakesTheDigitalIndex) {
  SetHDMIFormat(true);
  struct Case {
    uint8_t ac3;
    Lines journal;
  };
  // With attribute 131 at 1 the compressed input loads index 8, with 0 it keeps HDMI's own index
  // 1. Neither index brings a second table, so 0x122 is absent in both cases.
  const Case cases[] = {{1, {"table 0x112 8"}}, {0, {"table 0x112 1"}}};
  for (const Case& c : cases) {
    SetAttr(131, c.ac3);
    // The attribute has to be set before the start that chooses the index. Taking the journal in
    // between drops anything the attribute itself caused.
    TakeJournal();
    Select(2, AUD_INPUT_HDMI);
    EXPECT_EQ(c.journal, TakeJournal()) << int(c.ac3);
    // The format is recorded as compressed in both cases; the AC3 setting changes only the table
    // index.
    EXPECT_EQ(1, s_AudioStructArray[2].ucDataFormat);
  }
}

TEST_F(AudioDriver, OnlyChannelZeroClocksReroutesAndNotifies) {
  g_notices.clear();
  component->Install_NotifierFunc(RecordNotice);
  SetHDMIFormat(true);
  // The bypass register starts at 0, so a 0x40 seen later can only come from a start in this test.
  vp->Set(55, 160, 0);

  Select(1, AUD_INPUT_HDMI);
  EXPECT_EQ((Lines{"table 0x111 1"}), TakeJournal());
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(0, vp->Get(55, 160));  // channel 1 never touches a converter's bypass

  Select(0, AUD_INPUT_HDMI);
  // Compressed: clock index 1, the SPDIF output re-routed for it (103 with 5), then the notices.
  EXPECT_EQ((Lines{"table 0x110 1", "table 0x140 1", "table 0x103 5"}), TakeJournal());
  // Notice 0 carries the compressed flag in byte 4, here 1 and after the change below 0. Notice 1
  // carries 48000 in both runs.
  EXPECT_EQ((Lines{"notify 0 ch 0 1 0 0", "notify 1 ch 0 1 0 48000"}), g_notices);
  EXPECT_EQ(0x40, vp->Get(55, 160));  // SRC 0 bypassed for compressed audio

  g_notices.clear();
  SetHDMIFormat(false);
  Select(0, AUD_INPUT_HDMI);
  // Back to uncompressed audio the input table stays at index 1, while the clock index falls to 0,
  // the output is routed with 1 instead of 5 and the bypass bit is cleared. A start therefore has
  // to undo what the compressed one set.
  EXPECT_EQ((Lines{"table 0x110 1", "table 0x140 0", "table 0x103 1"}), TakeJournal());
  EXPECT_EQ((Lines{"notify 0 ch 0 0 0 0", "notify 1 ch 0 1 0 48000"}), g_notices);
  EXPECT_EQ(0, vp->Get(55, 160));

  // With no notifier installed a start of channel 0, which would otherwise notify, must still run
  // through.
  component->Install_NotifierFunc(nullptr);
  g_notices.clear();
  Select(0, AUD_INPUT_DIG);
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(AudioDriver, StartMuteIsReleasedAtOnceOrOnTheSecondTickAfterLock) {
  Select(0, AUD_INPUT_DIG);
  EXPECT_EQ(0, Reasons(0) & 0x08);  // converter locked: released within the start

  // Bit 4 of register 162 is the lock of SRC 0: 0x01 is unlocked, 0x11 locked. It must change
  // before the start, which decides then whether to keep reason 3 (0x08).
  vp->Set(55, 162, 0x01);  // SRC 0 unlocked
  std::string out;
  ChannelStarts(0, [&] { SetAttr(74, AUD_INPUT_DIG); }, &out);
  EXPECT_NE(std::string::npos, out.find("SRC unlock, keep mute, CH:0")) << out;
  EXPECT_EQ(0x08, Reasons(0) & 0x08);
  EXPECT_EQ(3, MuteBits(0));

  vp->Set(55, 162, 0x11);
  Tick();  // the lock is seen: the lock timers are armed
  EXPECT_EQ(0x08, Reasons(0) & 0x08);
  // One tick is left on the timer, and its function is kdSRCLocked. The first tick therefore only
  // arms the release, and the second carries it out.
  EXPECT_EQ(1u, s_AudioStructArray[0].timer.targetTime);
  EXPECT_EQ(reinterpret_cast<void*>(kdSRCLocked), reinterpret_cast<void*>(s_AudioStructArray[0].timer.func));
  Tick();
  EXPECT_EQ(0, Reasons(0) & 0x08);
}

TEST_F(AudioDriver, LipSyncMuteFollowsTheWorkMode) {
  struct Case {
    const char* name;
    uint8_t input;
    uint8_t muteDelay;
    uint8_t pointerMoves;  // page 56 register 194 changes between the two reads
    uint8_t masterRunning; // page 56 register 141 bit 3
    bool held;             // reason 6 still set after the start
  };
  // With the mute delay on, the reason is held until there is a sign of running audio: a moving
  // pointer for the digital input and input 12, the running bit for input 3. The last case has a
  // still pointer too, but without the delay nothing is held.
  const Case cases[] = {
      {"Delay, pointer still", AUD_INPUT_DIG, 1, 0, 0, true},
      {"Delay, pointer moving", AUD_INPUT_DIG, 1, 1, 0, false},
      {"Melody, pointer moving", 12, 1, 1, 0, false},
      {"Master, not running", 3, 1, 0, 0, true},
      {"Master, running", 3, 1, 0, 1, false},
      {"no mute delay", AUD_INPUT_DIG, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Delay, running bit and pointer script are in place before Select, because the start itself
    // reads them and decides on the reason.
    SetAttr(143, c.muteDelay);
    vp->Set(56, 141, c.masterRunning ? 0x08 : 0);
    // The script supplies the values of successive reads: 1 then 2 looks like a moving pointer, 7
    // then 7 like one standing still.
    if (c.pointerMoves) vp->Script(56, 194, {1, 2});
    else vp->Script(56, 194, {7, 7});
    Select(0, c.input);
    EXPECT_EQ(c.held, (Reasons(0) & 0x40) != 0);
  }
  // Unready (compressed HDMI without AC3 support) holds no lip-sync reason.
  SetAttr(143, 1);
  SetHDMIFormat(true);
  Select(0, AUD_INPUT_HDMI);
  EXPECT_EQ(LIP_MODE_UNREADY, kdGetDefaultLipMode(0));
  EXPECT_EQ(0, Reasons(0) & 0x40);
}

TEST_F(AudioDriver, ConverterLockTransitions) {
  struct Case {
    const char* name;
    uint8_t was, now;
    int restarts;    // starts of channels 0 and 1
    bool armed;      // lock timers armed on channels 0 and 1
    bool released;   // the start reason cleared by the periodic mute check
  };
  // Both channels 0 and 1 hang on SRC 0, so losing the lock counts two starts. Gaining it arms
  // timers and leaves the start reason to them; only a lock that was already there releases the
  // reason in the check itself.
  const Case cases[] = {
      {"stays locked", 1, 1, 0, false, true},
      {"locks", 0, 1, 0, true, false},
      {"unlocks", 1, 0, 2, false, false},
      {"stays unlocked", 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs empty timers and a start reason set by hand. Otherwise a timer armed by the
    // case before would pass for a new one, and a release could not be told from a reason that was
    // not set.
    Quiet();
    for (uint8_t ch = 0; ch < 2; ch++) {
      kdAudClearTimer(ch);
      kdInnerMute(ch, E_INNERMUTE_AUDIOSTART, 1);
    }
    // The remembered lock is set here and the present one in the register below. The check acts on
    // the pair, so "unlocks" is 1 in the field and 0x01 in the register.
    s_AudioCommon.bSRCLock[0] = c.was;
    vp->Set(55, 162, c.now ? 0x11 : 0x01);
    std::string out;
    const int starts0 = ChannelStarts(0, [] { kdCheckSRCStatue(0); }, &out);
    const std::string mark = "[SRC] CH:1,";
    // ChannelStarts counts the starts of channel 0 only, so the start of channel 1 is found by its
    // mark in the captured output and counts as one at most.
    const int starts1 = out.find(mark) == std::string::npos ? 0 : 1;
    EXPECT_EQ(c.restarts, starts0 + starts1);
    EXPECT_EQ(c.armed, s_AudioStructArray[0].timer.func != nullptr);
    EXPECT_EQ(c.armed, s_AudioStructArray[1].timer.func != nullptr);
    EXPECT_EQ(c.released, (Reasons(0) & 0x08) == 0);
    EXPECT_EQ(0u, s_AudioStructArray[2].timer.targetTime);  // SRC 1's channel is not touched
  }
  // The converters are numbered 0 and 1, so 2 is the first index refused.
  const std::string out = Output([] { kdCheckSRCStatue(2); });
  EXPECT_NE(std::string::npos, out.find("Invalid ucSRC")) << out;
}

TEST_F(AudioDriver, HDMIFormatChangeRestartsOnceAndNeverWhileSwitching) {
  SetHDMIFormat(false);
  Select(0, AUD_INPUT_HDMI);
  SetHDMIFormat(true);
  // The format already differs from the recorded one, so only the switching flag holds back the
  // restart here, and only the not-ready bit in the next step.
  s_AudioStructArray[0].bSwitchingSource = 1;
  EXPECT_EQ(0, ChannelStarts(0, [] { kdCheckHDMIDataFormat(0); }));
  s_AudioStructArray[0].bSwitchingSource = 0;
  vp->Set(52, 22, 0x02);  // the receiver's audio not ready
  EXPECT_EQ(0, ChannelStarts(0, [] { kdCheckHDMIDataFormat(0); }));
  vp->Set(52, 22, 0);
  // The tick finds the recorded format 0 against a compressed input and restarts the channel. That
  // start records format 1, so the next tick sees no difference; without the record each tick
  // would restart it again.
  EXPECT_EQ(1, ChannelStarts(0, [&] { Tick(); }));
  EXPECT_EQ(1, s_AudioStructArray[0].ucDataFormat);
  EXPECT_EQ(0, ChannelStarts(0, [&] { Tick(); }));
}

TEST_F(AudioDriver, DataWidthTwentyChangesNothingAndTwentyFourNarrowsTheLength) {
  const std::string out = Output([&] { SetAttr(109, 20); });
  EXPECT_NE(std::string::npos, out.find("Change Audio Data Width:20, FAILED")) << out;
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(256u, _LIP_INT_LENGTH_);

  Output([&] { SetAttr(109, 24); });
  EXPECT_EQ(240u, _LIP_INT_LENGTH_);
  EXPECT_EQ(24, s_AudioCommon.ucDataWidth);
  // The width code takes bits 3-4 in these four registers and bits 5-6 in the next four. It is 0
  // for 24 bits and 1 for 16, which reads as 0x08 in the first group and 0x20 in the second.
  for (uint8_t reg : {13, 29, 45, 61}) EXPECT_EQ(0, vp->Get(56, reg) & 0x18) << int(reg);
  for (uint8_t reg : {141, 157, 173, 189}) EXPECT_EQ(0, vp->Get(56, reg) & 0x60) << int(reg);
  Output([&] { SetAttr(109, 16); });
  for (uint8_t reg : {13, 29, 45, 61}) EXPECT_EQ(0x08, vp->Get(56, reg) & 0x18) << int(reg);
  for (uint8_t reg : {141, 157, 173, 189}) EXPECT_EQ(0x20, vp->Get(56, reg) & 0x60) << int(reg);
}

// ------------------------------------------------------------------ mute and levels

TEST_F(AudioDriver, MuteRegisterFollowsTheWholeSetOfReasons) {
  struct Step {
    uint8_t reason, on;
    uint8_t bits;  // channel 1's mute field afterwards
  };
  // Reason 3 comes and goes while reason 0 is held, and the field stays at 3 throughout. It opens
  // only when the last reason, 0, is cleared.
  const Step steps[] = {{0, 1, 3}, {3, 1, 3}, {3, 0, 3}, {0, 0, 0}};
  for (const Step& s : steps) {
    kdInnerMute(1, s.reason, s.on);
    EXPECT_EQ(s.bits, MuteBits(1)) << int(s.reason) << " " << int(s.on);
  }
  // Channels and reasons beyond the table are refused.
  kdInnerMute(4, 0, 1);
  // Reasons run from 0 to 7, one bit each in a byte, so reason 8 has no bit.
  kdInnerMute(1, 8, 1);
  EXPECT_EQ(0, Reasons(1));
  EXPECT_EQ(0, MuteBits(0));
}

TEST_F(AudioDriver, VolumeCodes) {
  struct Case {
    uint8_t ch;
    int32_t shift;
    uint8_t volume;
    int code;  // -1: nothing written
  };
  // The codes follow 1024 + (volume << (shift + 2)), with the shift count held at 0 or above.
  // Volume 50 at shift 0 gives 1024 + 200 = 1224, and volume 100 at shift -9 gives 1024 + 100 =
  // 1124.
  const Case cases[] = {
      {0, 0, 0, 1024}, {0, 0, 50, 1224}, {0, 0, 100, 1424}, {1, 1, 100, 1824}, {2, 0, 7, 1052},
      {0, -2, 100, 1124},  // shift count 0
      {0, -9, 100, 1124},  // clamped: never a negative shift count
      {3, 0, 40, -1},      // channel 3 has no volume register
      // Above 100 the code is written all the same; the registers keep its bits 0-10.
      {0, 0, 101, 1428}, {0, 0, 255, 2044}, {1, 1, 255, 3064},
  };
  static const uint8_t kLeft[3] = {80, 88, 96}, kRight[3] = {81, 89, 97}, kHigh[3] = {82, 90, 98};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ch " << int(c.ch) << " shift " << c.shift << " volume " << int(c.volume));
    Quiet();
    s_AudioStructArray[c.ch].shiftVolume = c.shift;
    const uint8_t before = s_AudioStructArray[c.ch].ucVolume;
    Output([&] { SetAttr(uint8_t(83 + c.ch), c.volume); });
    if (c.code < 0) {
      // The refusal covers the stored volume as well, so the field does not drift from what the
      // chip plays.
      EXPECT_EQ(before, s_AudioStructArray[c.ch].ucVolume);
      for (const VP::Access& w : TakeWrites()) EXPECT_FALSE(w.page == 46 && w.reg >= 80 && w.reg <= 107 && w.reg % 8 < 3) << VP::Describe(w);
      continue;
    }
    EXPECT_EQ(c.volume, s_AudioStructArray[c.ch].ucVolume);
    EXPECT_EQ(c.code & 0xFF, vp->Get(55, kLeft[c.ch]));
    EXPECT_EQ(c.code & 0xFF, vp->Get(55, kRight[c.ch]));
    // Both sides share the high register, with bits 8-10 of the code in bits 0-2 and again in bits
    // 3-5. Code 1424 is 0x590, so the side registers hold 0x90 and this one 0x2D.
    EXPECT_EQ(((c.code >> 8) & 7) | ((c.code >> 8) & 7) << 3, vp->Get(55, kHigh[c.ch]) & 0x3F);
    s_AudioStructArray[c.ch].shiftVolume = 0;
  }
}

// Volume 0 on channel 0 sets reason 2 (0x04), and a volume of 1 is enough to clear it. Channel 1
// gets its volume written but no reason.
TEST_F(AudioDriver, ZeroVolumeMutesChannelZeroOnly) {
  Output([&] { SetAttr(84, 0); });
  EXPECT_EQ(0, Reasons(1));
  Output([&] { SetAttr(83, 0); });
  EXPECT_EQ(0x04, Reasons(0));
  EXPECT_EQ(3, MuteBits(0));
  Output([&] { SetAttr(83, 1); });
  EXPECT_EQ(0, Reasons(0));
  EXPECT_EQ(0, MuteBits(0));
}

TEST_F(AudioDriver, BalanceAndHeadphoneTables) {
  // Between the ends the register holds the balance minus 50 in two's complement: 1 gives -49, or
  // 0xCF, and 99 gives 49. The ends 0 and 100 jump to -127 and 127, and 101 is written as the
  // centre although the field keeps 101.
  const std::pair<uint8_t, uint8_t> balance[] = {{0, 0x81}, {1, 0xCF}, {50, 0}, {99, 49}, {100, 0x7F}, {101, 0}};
  for (const auto& b : balance) {
    // A value that no case expects, so that the 0 for the centre must really have been written.
    vp->Set(55, 84, 0x55);
    Output([&] { SetAttr(87, b.first); });
    EXPECT_EQ(b.second, vp->Get(55, 84)) << int(b.first);
    EXPECT_EQ(b.first, s_AudioStructArray[0].ucBalance);
  }
  // Up to 50 the values are four fifths of the level, so 25 gives 20. Above that they rise by an
  // eighth, rounded down: 75 gives 40 + 25 / 8 = 43 and 100 gives 46.
  const std::pair<uint8_t, uint8_t> headphone[] = {{0, 0}, {25, 20}, {50, 40}, {51, 40}, {75, 43}, {100, 46}};
  for (const auto& h : headphone) {
    Output([&] { SetAttr(8, h.first); });
    EXPECT_EQ(h.second, vp->Get(57, 29) & 0x3F) << int(h.first);
  }
  vp->ClearLog();
  Output([&] { SetAttr(8, 101); });
  EXPECT_TRUE(vp->Writes().empty());
  EXPECT_EQ(46, vp->Get(57, 29) & 0x3F);
}

TEST_F(AudioDriver, SecondCPUDeathMutesEveryChannelUntilItsReset) {
  driver->ClearCommands();
  Output([&] { SetAttr(119, 0); });
  // Channels 0 to 2 take reason 5 (0x20), and each of them also gets command 11 with its number.
  for (uint8_t ch = 0; ch < 3; ch++) {
    EXPECT_EQ(0x20, Reasons(ch)) << int(ch);
    EXPECT_EQ(3, MuteBits(ch)) << int(ch);
  }
  EXPECT_EQ((std::vector<Command>{{11, 0}, {11, 1}, {11, 2}}), driver->Commands());
  // Other owners clearing their reasons leave the channels muted.
  Output([&] { SetAttr(78, 1); SetAttr(78, 0); SetAttr(83, 30); });
  // The source mute went on and off and the volume is not zero, yet reason 5 alone keeps the field
  // at 3. Attribute 120 is what takes it away.
  EXPECT_EQ(3, MuteBits(0));
  Output([&] { SetAttr(120, 0); });
  for (uint8_t ch = 0; ch < 3; ch++) EXPECT_EQ(0, Reasons(ch) & 0x20) << int(ch);
  EXPECT_EQ(0, MuteBits(0));
}

// ------------------------------------------------------------------ attributes

TEST_F(AudioDriver, TraceShowsNamedAttributesOnly) {
  // The high byte of a debug command picks the function and the low byte is its value: 0x0401
  // turns the trace on and 0x0400, further down, turns it off.
  SetAttr(136, 0x0401);
  std::string out = Output([&] { SetAttr(0, 5); });
  EXPECT_EQ(std::string("[Audio drviver]SetAttr():[AUD] Attr:") + Dbg_Strings[0] + ", dwVal:5\n", out);
  // The name is 63 characters long, and the comparison above shows that it is printed without
  // being cut.
  EXPECT_EQ(63u, strlen(Dbg_Strings[0]));
  EXPECT_TRUE(TakeJournal().empty());
  EXPECT_TRUE(TakeWrites().empty());
  out = Output([&] { SetAttr(141, 1); });
  EXPECT_NE(std::string::npos, out.find("Bypass SRC for Short Clip")) << out;
  // These attributes leave no trace line, which says nothing about whether they act: 143 clears
  // the mute delay here.
  for (uint8_t id : {142, 143, 200}) {
    out = Output([&] { SetAttr(id, 0); });
    EXPECT_EQ(std::string::npos, out.find("[Audio drviver]")) << int(id) << out;
  }
  EXPECT_EQ(0, s_AudioCommon.bMuteDelay);  // 143 acted all the same
  SetAttr(136, 0x0400);
  out = Output([&] { SetAttr(0, 5); });
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(AudioDriver, AttributesWithoutActionChangeNothing) {
  // Attributes 0 and 141 are in this list although the trace names them, so being named does not
  // imply an action.
  const uint8_t silent[] = {0, 3, 7, 9, 40, 56, 62, 73, 97, 104, 105, 132, 135, 137, 139, 141, 144, 255};
  for (uint8_t id : silent) {
    Output([&] { SetAttr(id, 1); });
    EXPECT_TRUE(TakeJournal().empty()) << int(id);
    EXPECT_TRUE(TakeWrites().empty()) << int(id);
    EXPECT_TRUE(driver->Commands().empty()) << int(id);
  }
}

TEST_F(AudioDriver, SourceSwitchMuteTakesItsChannelFromTheSecondByte) {
  const uint64_t t0 = clock.MonotonicNs();
  // The second byte, 2, is the channel and the low byte, 1, switches the mute on. It shows as
  // reason 1 (0x02).
  Output([&] { SetAttr(142, 0x0201); });
  EXPECT_EQ(0x02, Reasons(2));
  EXPECT_EQ(3, MuteBits(2));
  EXPECT_EQ(15000000u, clock.MonotonicNs() - t0);  // waits 15 ms for the mute to take
  const uint64_t t1 = clock.MonotonicNs();
  // Clearing the mute does not wait, so the clock still reads t1 afterwards.
  Output([&] { SetAttr(142, 0x0200); });
  EXPECT_EQ(0, Reasons(2));
  EXPECT_EQ(t1, clock.MonotonicNs());
  // A channel of 4 and up is refused.
  Output([&] { SetAttr(142, 0x0401); SetAttr(142, 0xFF01); });
  for (uint8_t ch = 0; ch < 4; ch++) EXPECT_EQ(0, Reasons(ch)) << int(ch);
  // The refusal comes before the wait as well: channels 4 and 255 cost no time.
  EXPECT_EQ(t1, clock.MonotonicNs());
}

TEST_F(AudioDriver, CountryOptionWritesRegistersOnlyForThreeAndSix) {
  vp->WatchAbsolute(0x1B000000, 0x100);
  const Writes_ country = {VP::WriteAbsolute(0x1B00005E, 0x0380, 2), VP::WriteAbsolute(0x1B00003E, 0x0800, 2),
                           VP::WriteAbsolute(0x1B0000F0, 0, 2), VP::WriteAbsolute(0x1B00006A, 0, 2)};
  for (uint32_t option : {3u, 4u, 6u}) {
    vp->ClearLog();
    SetAttr(133, option);
    EXPECT_EQ(option, s_CountryOption);
    // Option 4 is stored like the others but writes nothing. The comparison also fixes the order
    // of the four writes for 3 and 6.
    EXPECT_EQ(option == 4 ? Writes_{} : country, vp->Writes(VP::kAbsolute)) << option;
  }
}

TEST_F(AudioDriver, SPDIFRoutingRecomputesTheStatusOnlyForItsChannels) {
  // Routes 4 and 5 load the output table and stop there, while route 2 below goes on to write the
  // channel status.
  for (uint8_t route : {4, 5}) {
    Output([&] { SetAttr(103, route); });
    EXPECT_EQ((Lines{"table 0x103 " + std::to_string(route)}), TakeJournal());
    EXPECT_TRUE(TakeWrites().empty()) << int(route);  // no channel status written
  }
  Output([&] { SetAttr(103, 2); });
  EXPECT_EQ((Lines{"table 0x103 2"}), TakeJournal());
  const Writes_ writes = TakeWrites();
  // Fatal on purpose: writes[0] below must not be read from an empty list.
  ASSERT_EQ(5u, writes.size());
  EXPECT_EQ(112u, writes[0].reg);
  EXPECT_EQ(2, s_AudioConfig.ucOption[3]);
}

TEST_F(AudioDriver, LipSyncAttributesRefuseChannelsBeyondThree) {
  // The value of attribute 130 is the channel itself. Channel 1 sends command 11 with that number,
  // channel 4 sends nothing.
  SetAttr(130, 4);
  EXPECT_TRUE(driver->Commands().empty());
  SetAttr(130, 1);
  EXPECT_EQ((std::vector<Command>{{11, 1}}), driver->Commands());
}

TEST_F(AudioDriver, SharedBufferAddressKeepsItsWholeWidth) {
  // An address above 4 GiB would lose its top half if the value were cut to 32 bits.
  static uint32_t description[4] = {0x11, 0x22, 0x33, 0x44};
  SetAttr(129, reinterpret_cast<uintptr_t>(description));
  // Commands 5 to 8 carry the four words found at the address, in order, so the driver must have
  // read through the whole pointer to produce them.
  const std::vector<Command> expected = {{5, 0x11}, {6, 0x22}, {7, 0x33}, {8, 0x44}, {9, 0}, {14, 0}};
  EXPECT_EQ(expected, driver->Commands());
}

TEST_F(AudioDriver, VolumeShiftAttributesReapplyTheVolume) {
  Output([&] { SetAttr(83, 50); SetAttr(125, 2); });
  // Attribute 125 stores its value negated and attribute 121 stores it as it is, so 2 becomes -2
  // and 1 stays 1.
  EXPECT_EQ(-2, s_AudioStructArray[0].shiftVolume);
  // The volume is not sent again after the shift, so the code must come from the stored 50: 1024 +
  // 50 = 1074 at shift -2, then 1024 + 400 = 1424 at shift 1.
  EXPECT_EQ(0x400 + 50, vp->Get(55, 80) | (vp->Get(55, 82) & 7) << 8);
  Output([&] { SetAttr(121, 1); });
  EXPECT_EQ(1, s_AudioStructArray[0].shiftVolume);
  EXPECT_EQ(0x400 + (50 << 3), vp->Get(55, 80) | (vp->Get(55, 82) & 7) << 8);
}

TEST_F(AudioDriver, DebugCommandArrivesWholeThroughItsAttribute) {
  // 0x0701 does not fit in a byte. Cut to 0x01 it would lose the 7 that picks the health check.
  const std::string out = Output([&] { SetAttr(136, 0x0701); });
  EXPECT_NE(std::string::npos, out.find("[audio status]begin audio health checking")) << out;
  EXPECT_NE(std::string::npos, out.find("[audio status]audio health check end")) << out;
}

TEST_F(AudioDriver, LipSyncSwitchEnablesAndStartsTheThreeChannels) {
  // Switched off first, so that the enable flags seen after the 1 cannot be left over from before.
  SetAttr(134, 0);
  for (uint8_t ch = 0; ch < 3; ch++) EXPECT_EQ(0, s_AudioLipsInfoArray[ch].bEnable) << int(ch);
  SetAttr(134, 1);
  for (uint8_t ch = 0; ch < 3; ch++) {
    EXPECT_EQ(1, s_AudioLipsInfoArray[ch].bEnable) << int(ch);
    EXPECT_EQ(kdGetDefaultLipMode(ch), kdGetLipWorkMode(ch)) << int(ch);
  }
}

}  // namespace
}  // namespace audiotest
