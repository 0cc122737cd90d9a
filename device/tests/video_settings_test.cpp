// White balance, video misc settings, the video extension and the picture wrappers, against the
// recording display client.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "VDLVideo.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

// Tests run the video settings code against a display client that records each call as a line of
// text, then compare those lines, the values read back and the result codes. A test first writes
// the current input and signal straight into the saved path and signal tables, since the settings
// code picks its value group and limits from them. It then calls a setter or an apply function and
// checks what was sent. The recorded calls are shared state, so they are cleared before a step
// whose exact list matters. Scripted registers, signals and buffers supply the device's answers.
class VideoSettings : public VdlTest {
 protected:
  // The order matters: the configuration is loaded from the defaults just written, and the white
  // balance and misc resets follow the load. Clearing the calls last keeps start-up traffic out of
  // the exact call lists the tests compare.
  void SetUp() override {
    VdlTest::SetUp();
    WriteDefaults();
    VDL_CFG_Init();
    ASSERT_EQ(WB_SetDefault(0, 0, 0), VDL_OK);
    ASSERT_EQ(VideoMisc_SetDefault(0, 0, 0), VDL_OK);
    ClearCalls();
  }
  // Fakes a selected input without going through input selection, so nothing is recorded. The
  // signal code falls back to 0 when omitted, and the refresh rate is left as it was; a test that
  // needs one sets it itself.
  static void Show(uint32_t input, uint32_t channel, uint32_t code = 0, uint32_t window = 0) {
    SavedPath[window] = {input, 1, channel};
    SavedSignal[window].VideoFormat = code;
  }
  // Builds the text the recorder would hold for a colour adjustment. The bytes are taken as int so
  // that they print as decimal numbers: 0x91 becomes "145".
  static std::string Adjust(std::initializer_list<int> bytes) {
    std::string s = "coloradjust";
    for (int b : bytes) s += " " + std::to_string(b);
    return s;
  }
};

// ------------------------------------------------------------------ white balance

TEST_F(VideoSettings, GainsAndOffsetsBecomeRegisters) {
  Show(301, 1);
  ASSERT_EQ(WB_Select(1), VDL_OK);
  // Fields 0 to 2 are gains with 9-bit registers, 3 to 5 are offsets with 10-bit two's complement
  // registers. Gain 255 fills its register as 511, and offset -1 gives 1019, which is -5 in 10
  // bits. Input out of range is limited first: gain -5 acts as 0, gain 300 as 255, offset 200 as
  // 127.
  struct Case {
    uint32_t field;
    int32_t value;
    uint16_t reg;
  } cases[] = {{0, 255, 511}, {0, 128, 257}, {0, 0, 0},    {0, -5, 0},     {3, 127, 511}, {3, 1, 4},
               {3, -1, 1019}, {3, -128, 512}, {3, -127, 516}, {3, 200, 511}, {1, 300, 511}};
  // Values written by earlier rows stay in the group, so each row compares only the register of
  // its own field.
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " value " + std::to_string(c.value));
    ClearCalls();
    ASSERT_EQ(WB_SetValue(c.field, c.value), VDL_OK);
    const std::vector<std::string> sent = CallsOf("coloradjust");
    ASSERT_EQ(sent.size(), 1u);
    unsigned b[8];
    ASSERT_EQ(std::sscanf(sent[0].c_str(), "coloradjust %u %u %u %u %u %u %u %u", &b[0], &b[1], &b[2], &b[3], &b[4],
                          &b[5], &b[6], &b[7]),
              8);
    // The high bits sit apart from the low byte. Gains keep bit 8 in byte 0, at bit 2 for field 0
    // and bit 1 for field 1; offset field 3 keeps its top two bits in bits 4 and 5 of byte 4. The
    // last branch therefore fits field 3 only. For 1019 (0x3FB) it joins 3 and 0xFB.
    const unsigned reg = c.field == 0 ? ((b[0] >> 2) & 1) << 8 | b[1]
                         : c.field == 1 ? ((b[0] >> 1) & 1) << 8 | b[2]
                                        : ((b[4] >> 4) & 3) << 8 | b[5];
    EXPECT_EQ(reg, c.reg);
  }
  // R gain 200: register 401, bit 8 in bit 2 of byte 0 and 0x91 in byte 1.
  ASSERT_EQ(WB_SetValue(0, 200), VDL_OK);
  ASSERT_EQ(WB_SetValue(1, 100), VDL_OK);
  ASSERT_EQ(WB_SetValue(2, 100), VDL_OK);
  // The table left offset 3 at its upper limit, so the offsets must be zeroed before a whole line
  // can be compared.
  for (uint32_t f = 3; f < 6; f++) ASSERT_EQ(WB_SetValue(f, 0), VDL_OK);
  EXPECT_EQ(CallsOf("coloradjust").back(), Adjust({0x04, 0x91, 200, 200, 0, 0, 0, 0}));
  EXPECT_NE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_WHITE_BALANCE), 0u);
}

TEST_F(VideoSettings, ColourTemperaturesAddTheirCorrections) {
  Show(501, 6);  // HDMI: gains 105, offsets -5
  ASSERT_EQ(WB_Select(2), VDL_OK);  // warm: +4 0 -19, +1 0 +1
  // 109, 105, 86 -> 218, 210, 172; offsets -4, -5, -4 -> 1007, 1003, 1007
  EXPECT_EQ(CallsOf("coloradjust"), (std::vector<std::string>{Adjust({0, 218, 210, 172, 0x3F, 239, 235, 239})}));
  // A setter at a temperature other than normal writes the correction, limited.
  ASSERT_EQ(WB_Select(0), VDL_OK);
  // The limits of a correction are not symmetric: 300 is stored as 255, but -300 as -254.
  ASSERT_EQ(WB_SetValue(0, 300), VDL_OK);
  int32_t v = 0;
  ASSERT_EQ(WB_GetValue(0, &v), VDL_OK);
  EXPECT_EQ(v, 255);
  ASSERT_EQ(WB_SetValue(0, -300), VDL_OK);
  ASSERT_EQ(WB_GetValue(0, &v), VDL_OK);
  EXPECT_EQ(v, -254);
  ASSERT_EQ(WB_Select(1), VDL_OK);
  ASSERT_EQ(WB_GetValue(0, &v), VDL_OK);
  EXPECT_EQ(v, 105);  // the group's own value untouched
}

TEST_F(VideoSettings, NothingIsSentBeforeAGroupIsSelected) {
  int32_t v = 7;
  // The 7 in v shows that a failed read leaves the caller's variable alone.
  EXPECT_EQ(WB_GetValue(5, &v), VDL_FAILED);
  EXPECT_EQ(WB_SetValue(0, 10), VDL_FAILED);
  EXPECT_EQ(v, 7);
  // The logged condition carries the expanded form of NULL, so the text must match that spelling.
  EXPECT_TRUE(log_->Contains("pCurWB != ((void *)0)"));
  EXPECT_TRUE(CallsOf("coloradjust").empty());
  // No input: the selection fails and leaves no group.
  EXPECT_EQ(WB_Select(1), VDL_FAILED);
  EXPECT_EQ(WB_GetValue(0, &v), VDL_FAILED);
}

// ------------------------------------------------------------------ video misc

TEST_F(VideoSettings, TheAspectTheSignalAllows) {
  // The applied ratio depends on channel and signal code together: code 201 turns a request for 10
  // into 7 on channel 1 but leaves it at 10 on channel 4.
  struct Case {
    uint32_t window, channel, code, ratio, applied;
  } cases[] = {
      {0, 1, 201, 10, 7}, {0, 4, 201, 10, 10}, {0, 1, 209, 10, 10}, {0, 5, 122, 2, 1},
      {0, 4, 122, 2, 2},  {0, 3, 4, 10, 10},   {1, 2, 107, 10, 7},  {0, 6, 303, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + " code " + std::to_string(c.code) + " ratio " +
                 std::to_string(c.ratio));
    Show(301, c.channel, c.code, c.window);
    ClearCalls();
    ASSERT_EQ(VideoMisc_SetAspectRatio(c.window, c.ratio), VDL_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{(c.window ? "pipstyle " : "mpstyle ") + std::to_string(c.applied)}));
    uint32_t requested = 0, applied = 0;
    ASSERT_EQ(VideoMisc_GetAspectRatio(c.window, &requested), VDL_OK);
    ASSERT_EQ(VideoMisc_GetRealAspectRatio(c.window, &applied), VDL_OK);
    // The request is kept apart from the ratio in use, so a limit imposed by one signal does not
    // overwrite the user's choice.
    EXPECT_EQ(requested, c.ratio);
    EXPECT_EQ(applied, c.applied);
  }
}

TEST_F(VideoSettings, ApplyingTheSameSignalTwiceSetsTheAspectOnce) {
  Show(301, 1, 201);
  ASSERT_EQ(VideoMisc_Apply(0), VDL_OK);
  ASSERT_EQ(VideoMisc_Apply(0), VDL_OK);
  EXPECT_EQ(CallsOf("mpstyle"), (std::vector<std::string>{"mpstyle 7"}));
  // Only the signal code changes here. The stored request of 10, held down to 7 by code 201, comes
  // through once code 122 permits it.
  SavedSignal[0].VideoFormat = 122;
  ASSERT_EQ(VideoMisc_Apply(0), VDL_OK);
  EXPECT_EQ(CallsOf("mpstyle"), (std::vector<std::string>{"mpstyle 7", "mpstyle 10"}));
  // No input: nothing applied, the window is refused.
  Show(VDL_INPUT_NONE, 7);
  ClearCalls();
  EXPECT_EQ(VideoMisc_Apply(0), VDL_FAILED);
  EXPECT_EQ(VideoMisc_SetAspectRatio(0, 2), VDL_FAILED);
  EXPECT_EQ(VideoMisc_Apply(3), VDL_BAD_PARAMETER);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(VideoSettings, BlackLevelNoiseReductionAndTheirDefaults) {
  EXPECT_EQ(VideoMisc_SetBlackLevel(2), VDL_BAD_PARAMETER);
  ASSERT_EQ(VideoMisc_SetBlackLevel(1), VDL_OK);
  uint32_t v = 0;
  ASSERT_EQ(VideoMisc_GetBlackLevel(&v), VDL_OK);
  EXPECT_EQ(v, 1u);
  // The setter refuses window 1, yet the getter accepts it below and returns the value set through
  // window 0.
  EXPECT_EQ(VideoMisc_SetNoiseReduction(1, 3), VDL_NOT_SUPPORTED);
  ASSERT_EQ(VideoMisc_SetNoiseReduction(0, 3), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"blacklevel 1", "nr 3"}));
  ASSERT_EQ(VideoMisc_SetDefault(1, 0, 0), VDL_OK);  // the user reset keeps the noise reduction
  ASSERT_EQ(VideoMisc_GetNoiseReduction(1, &v), VDL_OK);
  EXPECT_EQ(v, 3u);
  ASSERT_EQ(VideoMisc_GetBlackLevel(&v), VDL_OK);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(VideoMisc_SetDefault(3, 0, 0), VDL_OK);
  ASSERT_EQ(VideoMisc_GetNoiseReduction(0, &v), VDL_OK);
  EXPECT_EQ(v, 2u);
  // Mode 2 without a group in the main window does nothing.
  ASSERT_EQ(VideoMisc_SetBlackLevel(1), VDL_OK);
  ASSERT_EQ(VideoMisc_SetDefault(2, 0, 0), VDL_OK);
  ASSERT_EQ(VideoMisc_GetBlackLevel(&v), VDL_OK);
  EXPECT_EQ(v, 1u);
}

TEST_F(VideoSettings, AColourTemperatureIsTheGroupsAndReachesTheWhiteBalance) {
  Show(501, 6);
  ASSERT_EQ(VideoMisc_SetColorTemp(2), VDL_OK);
  EXPECT_EQ(CallsOf("coloradjust"), (std::vector<std::string>{Adjust({0, 218, 210, 172, 0x3F, 239, 235, 239})}));
  uint32_t t = 0;
  ASSERT_EQ(Disp_GetColorTemp(0, &t), VDL_OK);
  EXPECT_EQ(t, 2u);
  // Another input still reports temperature 1, which shows the change was stored for the first
  // input's group alone.
  Show(301, 1);
  ASSERT_EQ(VideoMisc_GetColorTemp(&t), VDL_OK);
  EXPECT_EQ(t, 1u);
  Show(VDL_INPUT_NONE, 7);
  EXPECT_EQ(VideoMisc_SetColorTemp(0), VDL_FAILED);
}

// ------------------------------------------------------------------ video extension

TEST_F(VideoSettings, ExtensionSlots) {
  // The top byte is reduced to a flag: 0x80123456 is sent as 0x01123456, while a colour with top
  // byte 0 is sent as plain 0.
  ASSERT_EQ(VideoExt_SetScreenColor(0x00123456), VDL_OK);
  ASSERT_EQ(VideoExt_SetScreenColor(0x80123456), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screencolor 0", "screencolor " + std::to_string(0x01123456)}));
  ASSERT_EQ(VideoExt_SetWindowColor(1, 0xFF0000FF), VDL_OK);
  uint32_t colour = 0;
  ASSERT_EQ(VideoExt_GetWindowColor(1, &colour), VDL_OK);
  EXPECT_EQ(colour, 0xFF0000FFu);
  EXPECT_EQ(VideoExt_SetWindowColor(2, 1), VDL_BAD_PARAMETER);
  ClearCalls();
  ASSERT_EQ(VideoExt_SetDemoMode(3, 1), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"demo 8 1"}));
  Scripted().registers[0x2B][0x14] = 0x40;
  uint32_t lock = 0;
  ASSERT_EQ(VideoExt_GetLockState(&lock), VDL_OK);
  EXPECT_EQ(lock, 2u);
  // 0x50 has the 0x40 bit set and still gives 1, so that bit alone does not select 22.
  for (uint32_t reading : {0x20u, 0x40u, 0x50u}) {
    Scripted().registers[0x20][0xD2] = static_cast<uint8_t>(reading);
    EXPECT_EQ(DSub_AspectDetect(0), reading == 0x20 ? 7u : reading == 0x40 ? 22u : 1u);
  }
  uint32_t level = 9;
  // Unlike the white balance getter, this one zeroes its output when it fails.
  EXPECT_EQ(VideoExt_GetVEXOADCValue(3, &level), VDL_FAILED);
  EXPECT_EQ(level, 0u);
}

TEST_F(VideoSettings, SpreadSpectrumKeepsTheRegistersHighByte) {
  // The mapping must exist before the register is dereferenced below.
  ASSERT_EQ(CorVeltraRegMap(), 0);
  volatile uint16_t* reg = reinterpret_cast<volatile uint16_t*>(REG1b00BASE + 0x122);
  const uint16_t saved = *reg;
  *reg = 0xAB00;
  ASSERT_EQ(VideoExt_SetSpread(1, 2), VDL_OK);
  // Only the low byte carries the setting: 0xD4 for level 2, 0xFF for level 3, 0 when off.
  EXPECT_EQ(*reg, 0xABD4);
  ASSERT_EQ(VideoExt_SetSpread(1, 3), VDL_OK);
  EXPECT_EQ(*reg, 0xABFF);
  ASSERT_EQ(VideoExt_SetSpread(0, 3), VDL_OK);
  EXPECT_EQ(*reg, 0xAB00);
  EXPECT_EQ(VideoExt_SetSpread(1, 4), VDL_BAD_PARAMETER);
  EXPECT_EQ(*reg, 0xAB00);
  *reg = saved;
}

TEST_F(VideoSettings, TheAdcCalibrationIsThePcAndComponentInputsOnly) {
  const VDLCalib mine = {150, 151, 152, 70, 71, 72};
  Show(501, 6);
  // On HDMI the call succeeds but sends nothing.
  ASSERT_EQ(VideoExt_SetADCCalib(&mine), VDL_OK);
  EXPECT_TRUE(Calls().empty());
  Show(451, 5);
  ASSERT_EQ(VideoExt_SetADCCalib(&mine), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"adcgain 150 151 152", "adcoffset 70 71 72"}));
  ClearCalls();
  Show(113, 0);
  ASSERT_EQ(VideoExt_ApplyCalib(), VDL_OK);  // re-sent on every signal change, whatever the input
  EXPECT_EQ(Calls(), (std::vector<std::string>{"adcgain 150 151 152", "adcoffset 70 71 72"}));
  VDLCalib d = {};
  ASSERT_EQ(VideoExt_GetDefaultCalib(1, &d), VDL_OK);
  EXPECT_EQ(d.ROffset, 512);
  // Fetching the defaults also replaces the calibration in use: the next apply sends these
  // numbers, not 150 to 152.
  ASSERT_EQ(VideoExt_GetDefaultCalib(5, &d), VDL_OK);
  EXPECT_EQ(d.GGain, 125);
  ClearCalls();
  ASSERT_EQ(VideoExt_ApplyCalib(), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"adcgain 128 125 125", "adcoffset 32 138 138"}));
}

// The A/V core's decoded-format record is read whole while another thread replaces it.
TEST_F(VideoSettings, TheDecodedFormatIsNeverSeenTorn) {
  Show(113, 0);
  ASSERT_EQ(VideoExt_SetDisplayEnable(0, 1), VDL_OK);
  std::atomic<bool> stop{false};
  // The writer alternates 720x480 and 1920x1080, so a mixed pair such as 1920x480 would prove a
  // torn read. A width of 0 is accepted for reads made before the first write.
  std::thread writer([&stop] {
    tagMpegFormat f = {};
    for (uint32_t i = 0; !stop.load(); i++) {
      f.HSize = (i & 1) ? 1920 : 720;
      f.VSize = (i & 1) ? 1080 : 480;
      VideoExt_SetDTVMode(0, &f);
    }
  });
  for (int i = 0; i < 2000; i++) {
    uint8_t decoding = 0;
    tagMpegFormat f = {};
    ASSERT_EQ(VideoExt_GetDTVMode(&decoding, &f), VDL_OK);
    ASSERT_TRUE((f.HSize == 1920 && f.VSize == 1080) || (f.HSize == 720 && f.VSize == 480) || f.HSize == 0);
  }
  stop = true;
  // The thread uses locals of this test by reference, so it must end before they do.
  writer.join();
}

// ------------------------------------------------------------------ picture wrappers

TEST_F(VideoSettings, WrappersClampAndCheckTheirPointers) {
  Show(301, 1);
  // The wrappers reach the video module through this pointer, and Disp_Init then fills the slots
  // they call.
  VDLRoutine.Video = &VDLVideo;
  ASSERT_EQ(Disp_Init(nullptr), VDL_OK);
  ASSERT_EQ(PM_SetDefault(0, 0, 0), VDL_OK);
  ASSERT_EQ(PM_Apply(0), VDL_OK);
  ClearCalls();
  ASSERT_EQ(VDL_Ext_Disp_SetContrast(0, 250), VDL_OK);
  uint32_t v = 0;
  ASSERT_EQ(VDL_Ext_Disp_GetContrast(0, &v), VDL_OK);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(VDL_Ext_Disp_GetHue(0, nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(VDL_Ext_Disp_GetColorTemp(nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(VDL_Ext_Disp_GetVideoFormat(0, nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(VDL_Ext_Disp_GetDisplayMode(0, nullptr), VDL_NULL_POINTER);
  EXPECT_TRUE(log_->Contains("pnValue != ((void *)0)"));
  EXPECT_EQ(VDL_Ext_Disp_SetVideoFreeze(1, 1), VDL_NULL_POINTER);
  ASSERT_EQ(VDL_Ext_Disp_SetVideoFreeze(0, 1), VDL_OK);
  EXPECT_EQ(CallsOf("freeze"), (std::vector<std::string>{"freeze 0 1"}));

  // Screen wrappers clamp too; on the PC input at 1024 x 768, 60 Hz.
  Show(451, 5, 308);
  SavedSignal[0].RefreshRate = 60;
  ClearCalls();
  ASSERT_EQ(VDL_Ext_Disp_SetHSize(0), VDL_OK);
  ASSERT_EQ(VDL_Ext_Disp_SetPhase(300), VDL_OK);
  // Phase 300 is limited to 100 and reaches the client as 63, while the getter still reports 100.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 0 0", "screen 4 63"}));
  ASSERT_EQ(VDL_Ext_Disp_GetPhase(&v), VDL_OK);
  EXPECT_EQ(v, 100u);
  ASSERT_EQ(VDL_Ext_Disp_SetDisplayMode(0, 2), VDL_OK);
  ASSERT_EQ(VDL_Ext_Disp_GetDisplayMode(0, &v), VDL_OK);
  EXPECT_EQ(v, 2u);
  Scripted().signal[0] = {0xCF, 0, 1024, 768, 1, 60};
  ASSERT_EQ(VDL_Ext_Disp_GetVideoFormat(0, &v), VDL_OK);
  EXPECT_EQ(v, 308u);
}

// ------------------------------------------------------------------ image mode wrappers

TEST_F(VideoSettings, ImageModeWrappersReachTheClientsImageMode) {
  VDLRoutine.Video = &VDLVideo;
  Scripted().buffer = 0x00C10000;
  // The 7 shows that the second address is actively set to 0. That pointer may be null; the first
  // may not.
  uint32_t address = 0, second = 7;
  ASSERT_EQ(VDL_Ext_Disp_GetBufferAddr(0, 1920 * 1080 * 2, &address, &second), VDL_OK);
  EXPECT_EQ(address, 0x00C10000u);
  EXPECT_EQ(second, 0u);
  ASSERT_EQ(VDL_Ext_Disp_GetBufferAddr(0, 16, &address, nullptr), VDL_OK);
  EXPECT_EQ(VDL_Ext_Disp_GetBufferAddr(0, 16, nullptr, nullptr), VDL_NULL_POINTER);
  Scripted().buffer = 0;  // no buffer on the display side
  EXPECT_EQ(VDL_Ext_Disp_GetBufferAddr(0, 16, &address, nullptr), VDL_FAILED);
  // A failed request clears the address left by the earlier success.
  EXPECT_EQ(address, 0u);

  ClearCalls();
  ASSERT_EQ(VDL_Ext_Disp_SetImageMode(0, 1366, 768, 2732), VDL_OK);
  ASSERT_EQ(VDL_Ext_Disp_ShowImage(0, 0x00C10000), VDL_OK);
  ASSERT_EQ(VDL_Ext_Disp_ClearImageMode(0), VDL_OK);
  // 12648448 is 0x00C10000 in decimal, the buffer address passed through unchanged.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"imagemode 0 1366 768 2732", "showimage 0 12648448", "clearimage 0"}));
}

}  // namespace
}  // namespace vdltest
