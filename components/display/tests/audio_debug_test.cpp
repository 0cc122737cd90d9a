// The engineers' debug commands: print classes, dumps against golden text, and the health check's
// verdicts from scripted registers.
#include <sstream>

#include "audio_component_fixture.h"
#include "hyxrt/hyx_conn.h"

namespace audiotest {
namespace {

// Runs the debug commands on an activated component. Tests either compare a whole dump with fixed
// text or start from Healthy, disturb a few registers or fields, and compare the verdict lines
// that should change.
class AudioDebug : public AudioComponent {
 protected:
  void SetUp() override {
    AudioComponent::SetUp();
    if (HasFatalFailure()) return;
    MakeComponent();
    // Clears the mute reasons left by activation, since the health check reports any reason still
    // set and the dumps print them.
    for (AudioStruct& a : s_AudioStructArray) a.ucInnerMute = 0;
    HYX_LogManager::ChangeLoggerLevel("DeviceAudioUlbi", HYX_LOG_WARNING);  // stdout holds the debug text only
  }
  void TearDown() override {
    // The hooks of some tests capture local variables by reference. Those are gone by now, so a
    // wait during the base teardown must not reach the hook.
    clock.onWait = nullptr;
    AudioComponent::TearDown();
  }
  // A set whose checks all pass: digital broadcast on the speaker and SPDIF channels, its second
  // sound on the scart channel; lip-sync sides running, converters locked, levels moving, and a
  // tick arriving during the timer check.
  void Healthy() {
    // The inputs must agree with the path registers set below, because the connection checks
    // compare the two. A test that changes one side alone gets a failed verdict.
    s_AudioStructArray[0].ucInput = AUD_INPUT_DIG;
    s_AudioStructArray[1].ucInput = AUD_INPUT_DIG;
    s_AudioStructArray[2].ucInput = AUD_INPUT_DIG2;
    for (int ch = 0; ch < 3; ch++) s_AudioStructArray[ch].ucDataFormat = 0;
    vp->Set(55, 72, 0x01);  // speaker path DTV, scart path DTV SAP
    vp->Set(55, 73, 0x00);
    for (uint8_t reg : {16, 128, 32, 160, 0, 144}) vp->Set(56, reg, 0x80);
    for (uint8_t reg : {141, 173, 157}) vp->Set(56, reg, 0x00);
    // Two different values for successive reads make a pointer or level look as if it moves; equal
    // readings would count as stuck.
    for (uint8_t reg : {66, 194, 72, 200, 69, 197}) vp->Script(56, reg, {1, 2});
    vp->Set(55, 162, 0x11);
    vp->Set(55, 160, 0x00);
    vp->Script(55, 60, {1, 2});  // DTV level meter (index 3)
    vp->Script(55, 64, {1, 2});  // DTV SAP level meter (index 4)
    clock.onWait = [](uint64_t ms) {
      // Only the 100 ms waits belong to the timer check. Adding to the counter there stands for a
      // tick, so the check passes without a timer thread.
      if (ms == 100) __atomic_add_fetch(&s_AudioCommon.dwTimerCounter, 1, __ATOMIC_SEQ_CST);
    };
  }
  // The health check is called directly here, not through SetAttr, so the audio mutex is taken
  // around it.
  std::string Check() {
    return Output([] {
      kdVexoAudMutexRequest();
      kdAudioHealthCheck();
      kdVexoAudMutexRelease();
    });
  }
  // The line of a check: its header, any detail and its verdict.
  static std::string Line(const std::string& out, const std::string& header) {
    // The first match wins, so a header must be long enough to tell its line from earlier ones. A
    // missing line gives an empty string, which fails the comparison. If no newline follows, the
    // count is larger than the rest and substr stops at the end of the text.
    const size_t at = out.find(header);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find('\n', at) - at);
  }
  // Bit 1 of the 16-bit chip register 0x1B00003E (the fixture puts it back).
  void SPDIFOnVideoProcessor() { hyxWriteVelxReg(2, 0x1B00003E, 0x0002); }
};

TEST_F(AudioDebug, CommonDumpMatchesItsGoldenText) {
  // Fixed so that the printed counter does not depend on ticks that ran earlier.
  s_AudioCommon.dwTimerCounter = 7;
  s_AudioCommon.bSupportAC3 = 1;
  const std::string golden =
      "--------------s_AudioCommon dump start:-------------\n"
      "s_AudioCommon.b2ndMipsInitDone = 0\n"
      "s_AudioCommon.ucSPDIFInput = 0\n"
      "s_AudioCommon.ucDataWidth = 16\n"
      "s_AudioCommon.ucLipConfigMode = 0\n"
      "s_AudioCommon.ucChannelCount = 3\n"
      "s_AudioCommon.bSRCLock[0] = 1\n"
      "s_AudioCommon.bSRCLock[1] = 1\n"
      "s_AudioCommon.bSRCLock[2] = 1\n"
      "s_AudioCommon.bSupportAC3 = 1\n"
      "s_AudioCommon.ucSRCCount = 2\n"
      "s_AudioCommon.dwTimerCounter = 7\n"
      "s_AudioCommon.bMuteDelay = 1\n"
      "--------------s_AudioCommon dump end:-------------\n";
  // The high byte of the word is the command and the low byte its argument: 0x0600 is command 6,
  // the common dump, with argument 0.
  EXPECT_EQ(golden, Output([&] { SetAttr(136, 0x0600); }));
}

TEST_F(AudioDebug, ChannelDumpMatchesItsGoldenText) {
  // The dump covers as many channels as this count says, so 1 limits the text to channel 0.
  s_AudioCommon.ucChannelCount = 1;
  AudioStruct& a = s_AudioStructArray[0];
  a.ucInput = 1;
  a.ucVolume = 61;
  a.bMute = 0;
  // Printed in hexadecimal without a prefix: 0x48 appears as 48, where decimal would give 72.
  a.ucInnerMute = 0x48;
  a.shiftVolume = -2;
  // A null function prints as 0, which keeps the golden text free of an address that could differ
  // between runs.
  a.timer = AudioTimer{1, 1, nullptr};
  const std::string golden =
      "--------------s_AudioStructArray[0] dump start:-------------\n"
      "s_AudioStructArray[0].ucInput = 1 \n"
      "s_AudioStructArray[0].ucVolume = 61 \n"
      "s_AudioStructArray[0].bMute = 0\n"
      "s_AudioStructArray[0].ucBalance = 50\n"
      "s_AudioStructArray[0].dwSampleRate = 48000\n"
      "s_AudioStructArray[0].ucDataFormat = 0\n"
      "s_AudioStructArray[0].bSwitchingSource = 0\n"
      "s_AudioStructArray[0].dwOutRate = 48000\n"
      "s_AudioStructArray[0].bI2SStopped = 0\n"
      "s_AudioStructArray[0].ucInnerMute = 48\n"
      "s_AudioStructArray[0].shiftVolume = -2\n"
      "s_AudioStructArray[0].timer.curTime = 1\n"
      "s_AudioStructArray[0].timer.targetTime = 1\n"
      "s_AudioStructArray[0].timer.func = 0\n"
      "--------------s_AudioStructArray[0] dump end -------------\n";
  const std::string out = Output([] { kdDumpAudioChannels(); });
  EXPECT_EQ(golden, out);
}

TEST_F(AudioDebug, InnerMuteDumpShowsEachReasonAsStored) {
  // 0x09 is 0x01 plus 0x08. Each line prints the masked bit itself and not a flag, so the user
  // mute shows 1 and the audio start shows 8.
  s_AudioStructArray[1].ucInnerMute = 0x09;
  const std::string golden =
      "----------------channel(1)-----------\n"
      "E_INNERMUTE_USERMUTE =1\n"
      "E_INNERMUTE_SOURCE_SWITCH =0\n"
      "E_INNERMUTE_VOLUME_ZERO =0\n"
      "E_INNERMUTE_AUDIOSTART =8\n"
      "E_INNERMUTE_LIPSYNC_LOCK =0\n"
      "E_INNERMUTE_MIPSRESET =0\n"
      "E_INNERMUTE_LIPSYNC =0\n"
      "-------------------------------------\n";
  EXPECT_EQ(golden, Output([&] { SetAttr(136, 0x0301); }));
  // Channels 0 to 3 exist, so argument 4 is the first one refused, and no part of a dump is
  // printed for it.
  EXPECT_EQ("audio debug: channel 4 refused\n", Output([&] { SetAttr(136, 0x0304); }));
}

TEST_F(AudioDebug, PrintClassCommandsAndRefusals) {
  struct Case {
    uint32_t word;
    uint32_t mask;  // the print mask afterwards
    const char* output;
  };
  // The rows run in order and each mask builds on the one before. Argument 1 sets the command's
  // bit and 0 clears it: 0x0401 adds 0x20 to 0x16 and gives 0x36, and 0x0400 later takes it from
  // 0x34 to 0x14. Refused words leave 0x14 alone. The last row has a bit above the low 16, so it
  // is refused although 0x0401 by itself is valid.
  const Case cases[] = {
      {0x0001, 0x02, ""},
      {0x0101, 0x06, ""},
      {0x0201, 0x16, ""},
      {0x0401, 0x36, ""},
      {0x0000, 0x34, ""},
      {0x0400, 0x14, ""},
      {0x0801, 0x14, "audio debug: unknown command 8 refused\n"},
      {0xFF00, 0x14, "audio debug: unknown command 255 refused\n"},
      {0x10401, 0x14, "audio debug: malformed command word 0x10401 refused\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.output, Output([&] { kdaudio_debug(c.word); })) << std::hex << c.word;
    EXPECT_EQ(c.mask, g_AudioPrintMask) << std::hex << c.word;
  }
}

TEST_F(AudioDebug, HealthyAudioPassesEveryCheck) {
  Healthy();
  const std::string out = Check();
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // Stops the test before the fixed positions below are indexed in an output that is too short.
  ASSERT_GE(all.size(), 4u) << out;
  EXPECT_EQ(std::string(69, '='), all.front());
  EXPECT_EQ("[audio status]begin audio health checking", all[1]);
  EXPECT_EQ("[audio status]speaker/headphone connect DTV; spdif connect to SOC; scart/monitor connect to DTV SAP; "
            "analog connect to LR0",
            all[2]);
  EXPECT_EQ("[audio status]audio health check end, 0 ERROR,0 WARNING", all[all.size() - 2]) << out;
  EXPECT_EQ(std::string(69, '='), all.back());
  // Visits the check lines only: three heading lines come before them, and the summary and closing
  // rule after them.
  for (size_t i = 3; i + 2 < all.size(); i++) EXPECT_EQ("[OK]", all[i].substr(all[i].size() - 4)) << all[i];
  // With the SPDIF line on the SoC side there are no SPDIF lip-sync, level or mute lines.
  EXPECT_EQ(std::string::npos, out.find("spdif lipsync")) << out;
  EXPECT_EQ(std::string::npos, out.find("spdif input data")) << out;
  EXPECT_EQ(std::string::npos, out.find("spdif innermute")) << out;
  EXPECT_EQ("[audio status]check spdif connection...[OK]", Line(out, "[audio status]check spdif connection"));
}

TEST_F(AudioDebug, SPDIFOnTheVideoProcessorAddsItsChecks) {
  Healthy();
  SPDIFOnVideoProcessor();
  const std::string out = Check();
  EXPECT_NE(std::string::npos, out.find("spdif connect to VEXO")) << out;
  // Each header includes the dots up to the verdict, so a match also proves that no detail was
  // printed between them.
  for (const char* header : {"[audio status]check spdif lipsync workmode...", "[audio status]check spdif lipsync write status...",
                             "[audio status]check spdif lipsync read status...", "[audio status]check spdif input data...",
                             "[audio status]check spdif innermute..."})
    EXPECT_EQ(std::string(header) + "[OK]", Line(out, header)) << out;
  EXPECT_NE(std::string::npos, out.find("0 ERROR,0 WARNING")) << out;
}

TEST_F(AudioDebug, LevelMetersSilentWarnAndStuckFail) {
  Healthy();
  // An empty script removes the moving values from Healthy, so each read returns the constant set
  // on the next line.
  vp->Script(55, 60, {});
  vp->Set(55, 60, 0);  // speaker path silent
  // Steady readings are judged by their value: zero on both sides is silence and only a warning,
  // while an unchanging 5 is an error. The summary therefore counts one of each.
  vp->Set(55, 64, 5);  // scart path stuck at 5
  vp->Script(55, 64, {5});
  const std::string out = Check();
  EXPECT_EQ("[audio status]check speaker/headphone input data...left=0x0,right=0x0...[Warning]",
            Line(out, "[audio status]check speaker/headphone input data"));
  EXPECT_EQ("[audio status]check scart/monitor input data...left=0x5,right=0x0...[Failed]",
            Line(out, "[audio status]check scart/monitor input data"));
  EXPECT_NE(std::string::npos, out.find("end, 1 ERROR,1 WARNING")) << out;
}

TEST_F(AudioDebug, VerdictsOfMutesPointersAndConverters) {
  Healthy();
  // The user's own mute alone gives a warning; the 0x08 reason on the scart channel gives a
  // failure. With the read pointer, the converter and the scart connection that makes four errors
  // and one warning.
  s_AudioStructArray[0].ucInnerMute = 0x01;  // only the user: a warning
  s_AudioStructArray[2].ucInnerMute = 0x08;
  vp->Set(56, 128, 0x00);  // speaker read side not started
  vp->Set(55, 162, 0x10);  // SRC 1 unlocked
  // Only the channel's input changes. The path register still selects the second sound, so the
  // verdict prints both sides, register 9 against input 8.
  s_AudioStructArray[2].ucInput = AUD_INPUT_DIG;  // the scart path expects the second sound
  const std::string out = Check();
  EXPECT_EQ("[audio status]check speaker/headphone innermute...innermute=0x1...[Warning]",
            Line(out, "[audio status]check speaker/headphone innermute"));
  EXPECT_EQ("[audio status]check scart/monitor innermute...innermute=0x8...[Failed]",
            Line(out, "[audio status]check scart/monitor innermute"));
  EXPECT_EQ("[audio status]check speaker/headphone lipsync read status...read pointer=0x0,notstart...[Failed]",
            Line(out, "[audio status]check speaker/headphone lipsync read status"));
  EXPECT_EQ("[audio status]check SRC1...unlock...[Failed]", Line(out, "[audio status]check SRC1"));
  EXPECT_EQ("[audio status]check scart/monitor connection...reg=9,input=8...[Failed]",
            Line(out, "[audio status]check scart/monitor connection"));
  EXPECT_NE(std::string::npos, out.find("end, 4 ERRORs,1 WARNING")) << out;
}

TEST_F(AudioDebug, TimerCheckWaitsThreeSecondsForATick) {
  Healthy();
  int waits = 0;
  // Replaces the hook from Healthy, so the counter stands still and the check uses up its whole
  // limit: 30 waits of 100 ms are 3 s.
  clock.onWait = [&](uint64_t ms) {
    if (ms == 100) waits++;
  };
  const std::string out = Check();
  EXPECT_EQ("[audio status]check audio timer...no response in 3s...[Failed]", Line(out, "[audio status]check audio timer"));
  EXPECT_EQ(30, waits);

  // A tick during the third wait ends the check there.
  waits = 0;
  // The length is tested first, so other waits are not counted. The counter moves during the third
  // wait and the check must notice it right after, leaving `waits` at 3.
  clock.onWait = [&](uint64_t ms) {
    if (ms == 100 && ++waits == 3) __atomic_add_fetch(&s_AudioCommon.dwTimerCounter, 1, __ATOMIC_SEQ_CST);
  };
  EXPECT_EQ("[audio status]check audio timer...[OK]", Line(Check(), "[audio status]check audio timer"));
  EXPECT_EQ(3, waits);
}

TEST_F(AudioDebug, HDMICheckComparesFormatAndWorkMode) {
  Healthy();
  // Input, path register and lip-sync mode register change together, so that the speaker path is
  // consistently HDMI and the cases below vary only format, work mode and AC3 support.
  s_AudioStructArray[0].ucInput = AUD_INPUT_HDMI;
  vp->Set(55, 72, 0x21);  // speaker path HDMI
  vp->Set(56, 141, 0x10);  // DSP mode, as an HDMI input runs
  struct Case {
    uint8_t format, mode, ac3;
    const char* line;
  };
  // PCM passes in master mode. AC3 passes when the mode is unready, or in master mode if AC3 is
  // supported; without support, master mode fails. PCM in delay mode fails even with AC3 support.
  // The detail prints the mode as a number, 1 for master and 0 for delay.
  const Case cases[] = {
      {0, LIP_MODE_MASTER, 0, "[audio status]check HDMI...[OK]"},
      {1, LIP_MODE_UNREADY, 0, "[audio status]check HDMI...[OK]"},
      {1, LIP_MODE_MASTER, 1, "[audio status]check HDMI...[OK]"},
      {1, LIP_MODE_MASTER, 0, "[audio status]check HDMI...data=AC3,not support AC3,lipsync mode:1...[Failed]"},
      {0, LIP_MODE_DELAY, 1, "[audio status]check HDMI...data=PCM, support AC3,lipsync mode:0...[Failed]"},
  };
  for (const Case& c : cases) {
    s_AudioStructArray[0].ucDataFormat = c.format;
    // The format is held both in the channel record and in the receiver's register, so each case
    // sets the two alike.
    vp->Set(43, 199, c.format ? 0x02 : 0);
    s_AudioLipsInfoArray[0].ucWorkMode = c.mode;
    s_AudioCommon.bSupportAC3 = c.ac3;
    // Scripted again for each case, because the previous Check has already read the earlier
    // values.
    for (uint8_t reg : {66, 194, 72, 200}) vp->Script(56, reg, {1, 2});
    vp->Script(55, 60, {1, 2});
    vp->Script(55, 52, {1, 2});  // HDMI level meter (index 1)
    vp->Script(55, 64, {1, 2});
    EXPECT_EQ(c.line, Line(Check(), "[audio status]check HDMI")) << int(c.format) << int(c.mode) << int(c.ac3);
  }
}

}  // namespace
}  // namespace audiotest
