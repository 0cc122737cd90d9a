// The sound, picture and screen settings data sets over the recording fake.
#include <algorithm>

#include "DAppSettings.h"
#include "VDL.h"
#include "menu_set_bench.h"
#include "MessageCapture.h"
#include "Utility.h"

namespace {

using menutest::AppTest;

// Sets one trace entry for a scope and puts the old level back.
class TraceLevelScope {
 public:
  // The initializer list saves the old level before the body overwrites it, so the destructor has
  // the right value to put back. The module number indexes trace_levels directly and has to be a
  // valid entry.
  TraceLevelScope(int module, int level) : module_(module), saved_(trace_levels[module]) { trace_levels[module] = level; }
  ~TraceLevelScope() { trace_levels[module_] = saved_; }

 private:
  int module_;
  int saved_;
};

// An application value behind an adjuster: step 0 reads, any other step is added and clamped.
struct Adjustable {
  // The starting value comes from brace initialization and is not clamped until the first Step.
  int32_t value;
  // The sum is clamped to 0 to 100 before it is stored, so 40 with a step of 60 gives 100 and 50
  // with a step of -90 gives 0. The out pointer receives the value after the step and may be null.
  // The result is 0 whatever the step, since the tests need no failing adjuster.
  int Step(int32_t step, int32_t* out) {
    value = std::clamp(value + step, 0, 100);
    if (out) *out = value;
    return 0;
  }
};

// Installs the data set in a bench slot; the tests then read and write fields through the slot and
// look at the calls the fake recorded. The handlers set by Headphone and Mute are lost on
// appfake::Reset, so they have to be set again after it.
class AudioTest : public AppTest {
 protected:
  // The value is captured by copy because the handler is called long after this function has
  // returned.
  void Headphone(int in) {
    appfake::on::APP_GetHeadPhoneStauts = [in](int32_t* out) {
      *out = in;
      return 0;
    };
  }
  // The handler ignores its first argument, so the speaker and the headphone report the same mute
  // state.
  void Mute(int on) {
    appfake::on::APP_Audio_GetUserMute = [on](int, int32_t* out) {
      *out = on;
      return 0;
    };
  }
  // Declared before the data set, whose initializer takes the slot from it; members are
  // initialized in declaration order.
  datatest::SlotBench bench{"DataAudio"};
  DAppAudio* audio = new DAppAudio(&bench.slot());
};

// Both volume fields act on the output in use; only a rise lifts the user mute, before the step.
TEST_F(AudioTest, VolumeGoesToTheOutputInUse) {
  struct Case {
    int headphone;
    int mute;
    int current;
    int value;
    const char* adjust;
    bool unmute;
  };
  // The step is the menu's value less the output's current one: 25 over 20 sends 5, 15 over 20
  // sends -5. An equal value still sends a step of 0 but leaves the mute alone, and a rise with
  // the mute already off makes no unmute call.
  const Case cases[] = {
      {0, 1, 20, 25, "APP_Audio_AdjustVolume(0, 5, &)", true},
      {0, 1, 20, 15, "APP_Audio_AdjustVolume(0, -5, &)", false},
      {0, 1, 20, 20, "APP_Audio_AdjustVolume(0, 0, &)", false},
      {0, 0, 20, 30, "APP_Audio_AdjustVolume(0, 10, &)", false},
      {1, 0, 30, 40, "APP_Audio_AdjustHpVolume(0, 10, &)", false},
      {1, 1, 30, 31, "APP_Audio_AdjustHpVolume(0, 1, &)", true},
  };
  for (const Case& c : cases) {
    // The same case runs for both fields with the same expected calls, because the headphone state
    // picks the output and the field does not.
    for (int field : {DAudio::kLSVolume, DAudio::kHPVolume}) {
      SCOPED_TRACE(std::string(c.adjust) + " field " + std::to_string(field));
      // Clears the recorded calls as well as the handlers, so the headphone, mute and adjuster
      // answers below are installed anew for each run.
      appfake::Reset();
      Headphone(c.headphone);
      Mute(c.mute);
      // The output not in use gets its own value, 77 for the speaker or 66 for the headphone, so a
      // step sent to the wrong one would change a number that is checked at the end of the loop.
      Adjustable speaker{c.headphone ? 77 : c.current}, phone{c.headphone ? c.current : 66};
      appfake::on::APP_Audio_AdjustVolume = [&](int, int32_t s, int32_t* o) { return speaker.Step(s, o); };
      appfake::on::APP_Audio_AdjustHpVolume = [&](int, int32_t s, int32_t* o) { return phone.Step(s, o); };
      bench.slot().SetInteger(0, field, c.value);
      // The output's value is read, the mute lifted when it rises, then the step applied.
      const std::string read = c.headphone ? "APP_Audio_AdjustHpVolume(0, 0, &)" : "APP_Audio_AdjustVolume(0, 0, &)";
      // The order matters: the current value has to be known before a rise can be recognised, and
      // the unmute has to come before the step that makes the sound louder.
      std::vector<std::string> expected{read};
      if (c.unmute) expected.push_back("APP_Audio_SetUserMute(0, 0)");
      expected.push_back(c.adjust);
      EXPECT_EQ(appfake::CallsAmong({"APP_Audio_SetUserMute", "APP_Audio_AdjustVolume", "APP_Audio_AdjustHpVolume"}),
                expected);
      EXPECT_EQ((c.headphone ? phone : speaker).value, c.value);
      EXPECT_EQ((c.headphone ? speaker : phone).value, c.headphone ? 77 : 66);
    }
  }

  // Reading asks the display layer for the volume of the output in use.
  appfake::on::VDL_Ext_Audio_GetVolume = [](uint32_t output, int32_t* value) {
    *value = output == 0 ? 35 : output == 1 ? 12 : -1;
    return VDL_RESULT{VDL_OK};
  };
  // The handler gives 35 for output 0, 12 for output 1 and -1 for other numbers, so asking for the
  // wrong output shows in the result.
  Headphone(0);
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kLSVolume), 35);
  Headphone(1);
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kHPVolume), 12);
}

// Balance, treble and bass: the menu's value, through a read and a step by the difference.
TEST_F(AudioTest, ToneValuesThroughTheAdjusters) {
  // All three start in the middle of the 0 to 100 range, which the menu's balance shows as 0.
  Adjustable balance{50}, treble{50}, bass{50};
  appfake::on::APP_Audio_AdjustBalance = [&](int, int32_t s, int32_t* o) { return balance.Step(s, o); };
  appfake::on::APP_Audio_AdjustTreble = [&](int, int32_t s, int32_t* o) { return treble.Step(s, o); };
  appfake::on::APP_Audio_AdjustTruBass = [&](int, int32_t s, int32_t* o) { return bass.Step(s, o); };
  struct Case {
    int field;
    int value;
    Adjustable* target;
    int applied;
  };
  // Balance is shifted by 50 between menu and application: -10 is stored as 40 and -50 as 0.
  // Treble and bass are passed unshifted, so 63 stays 63. The cases run on the same objects, so
  // the second balance write steps by 60, from 40 to 100.
  const Case cases[] = {{DAudio::kBalance, -10, &balance, 40}, {DAudio::kBalance, 50, &balance, 100},
                        {DAudio::kBalance, -50, &balance, 0},  {DAudio::kTreble, 63, &treble, 63},
                        {DAudio::kBass, 12, &bass, 12}};
  for (const Case& c : cases) {
    bench.slot().SetInteger(0, c.field, c.value);
    EXPECT_EQ(c.target->value, c.applied) << c.field << " = " << c.value;
    EXPECT_EQ(bench.slot().GetInteger(0, c.field), c.value) << c.field;
  }
  appfake::Reset();  // the plain answer leaves 0, which reads as the left end
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kBalance), -50);
  // With the application reading 0, the target for -10 is still 40, so the step is 40 - 0 = 40.
  // This shows the step is taken from the value just read and not from the one last written.
  bench.slot().SetInteger(0, DAudio::kBalance, -10);
  EXPECT_EQ(appfake::CallsTo("APP_Audio_AdjustBalance").back(), "APP_Audio_AdjustBalance(0, 40, &)");
}

// During false power-off the menu's mute is only remembered.
TEST_F(AudioTest, MuteDuringFalsePowerOff) {
  appfake::on::APP_SYS_IsSystemInFalsePowerOffMode = [] { return 1; };
  // The write must not reach the application in this mode, yet the next read has to return it. The
  // empty APP_Audio_GetUserMute list shows that the read was answered from the remembered value.
  bench.slot().SetInteger(0, DAudio::kMute, 1);
  EXPECT_TRUE(appfake::CallsTo("APP_Audio_SetUserMute").empty());
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kMute), 1);
  EXPECT_TRUE(appfake::CallsTo("APP_Audio_GetUserMute").empty());

  appfake::on::APP_SYS_IsSystemInFalsePowerOffMode = [] { return 0; };
  // Once the mode has ended the application is asked again: its 0 is shown although the remembered
  // value was 1.
  Mute(0);
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kMute), 0);
  // 0x101 has 1 in its low byte and arrives as 1, and the mute is set for first arguments 0 and 1,
  // in that order.
  bench.slot().SetInteger(0, DAudio::kMute, 0x101);
  EXPECT_EQ(appfake::CallsTo("APP_Audio_SetUserMute"),
            (std::vector<std::string>{"APP_Audio_SetUserMute(0, 1)", "APP_Audio_SetUserMute(1, 1)"}));
}

TEST_F(AudioTest, OutputsModesAndEffects) {
  struct Write {
    int field;
    int value;
    std::vector<std::string> calls;
  };
  // The calls for each write are compared in full and in order. Beeper 0 sends 1 and then 0. Audio
  // modes 0, 2 and 3 pass through while 9 and -1 become 3. An empty list means the write never
  // reaches the application.
  const Write writes[] = {
      {DAudio::kSPDIF, 1, {"APP_Audio_SetDTVSPDIFMode(3)"}},
      {DAudio::kSPDIF, 2, {"APP_Audio_SetDTVSPDIFMode(0)"}},
      {DAudio::kBeeper, 0, {"APP_Audio_SetBeeper(1)", "APP_Audio_SetBeeper(0)"}},
      {DAudio::kSurround, 2, {"APP_Audio_SetSurround(0, 2)"}},
      {DAudio::kAVC, 1, {"APP_Audio_SetAVC(0, 1)"}},
      {DAudio::kHPMute, 1, {"APP_Audio_SetHeadPhoneUserMute(1)"}},
      {DAudio::kAudioMode, 0, {"APP_Audio_SetAudioMode(0)"}},
      {DAudio::kAudioMode, 2, {"APP_Audio_SetAudioMode(2)"}},
      {DAudio::kAudioMode, 3, {"APP_Audio_SetAudioMode(3)"}},
      {DAudio::kAudioMode, 9, {"APP_Audio_SetAudioMode(3)"}},
      {DAudio::kAudioMode, -1, {"APP_Audio_SetAudioMode(3)"}},
      {DAudio::kValueStep, 5, {}},
      {DAudio::kEqualizerMode, 5, {}},
  };
  for (const Write& w : writes) {
    // Without this the calls of earlier rows would still be in the record, and Calls() is compared
    // as a whole.
    appfake::Reset();
    bench.slot().SetInteger(0, w.field, w.value);
    EXPECT_EQ(appfake::Calls(), w.calls) << w.field << " = " << w.value;
  }
  struct Read {
    int spdifMode;
    int spdif;
  };
  // Of the modes tried only 3 reads as 1; 0 and 1 both read as 0.
  for (const Read r : {Read{3, 1}, Read{0, 0}, Read{1, 0}}) {
    appfake::on::APP_Audio_GetDTVSPDIFMode = [&](int32_t* mode) {
      *mode = r.spdifMode;
      return 0;
    };
    EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kSPDIF), r.spdif);
  }
  // The value step reads 1 even though 5 was written to it in the table above.
  EXPECT_EQ(bench.slot().GetInteger(0, DAudio::kValueStep), 1);
  EXPECT_EQ(bench.slot().GetItemCount(), 1);
}

// ---------------------------------------------------------------------------------------------

class VideoTest : public AppTest {
 protected:
  // The handlers keep the picture mode and the backlight in the fixture's members, so a value
  // written by the data set is seen by its next read. Tests that call appfake::Reset call SetUp
  // again to get these handlers back; the members themselves are not reset by it.
  void SetUp() override {
    AppTest::SetUp();
    appfake::on::APP_Video_GetPictureMode = [this](int, int32_t* m) {
      *m = mode;
      return 0;
    };
    appfake::on::APP_Video_SetPictureMode = [this](int, int32_t m) {
      mode = m;
      return 0;
    };
    appfake::on::APP_Video_GetBacklight = [this](int32_t* level) {
      *level = backlight;
      return 0;
    };
    appfake::on::APP_Video_SetBacklight = [this](int, int32_t level) {
      backlight = level;
      return 0;
    };
  }
  int mode = 0;
  // Deliberately not a multiple of ten: 65 becomes 6 in the menu's tenths and 60 on the way back,
  // which tells a trip through the menu's value from a direct reapply of 65.
  int backlight = 65;
  datatest::SlotBench bench{"DataVideo"};
  DAppVideo* video = new DAppVideo(&bench.slot());
};

// The menu's codes 0 to 3 are the application's modes 1, 3, 2, 0, each with its colour
// temperature; the backlight is applied again (through the menu's tenths for codes 0 and 1).
TEST_F(VideoTest, PictureModeWrite) {
  struct Case {
    int value;
    std::vector<std::string> calls;
    int readBack;
  };
  // Code 0 sets colour temperature 1, then mode 1, then backlight 60; code 2 reapplies 65
  // unchanged. The unknown code 7 falls back to mode 1 without touching the colour temperature,
  // and so reads back as 0.
  const Case cases[] = {
      {0, {"APP_Video_SetColorTemp(1)", "APP_Video_SetPictureMode(0, 1)", "APP_Video_SetBacklight(0, 60)"}, 0},
      {1, {"APP_Video_SetColorTemp(0)", "APP_Video_SetPictureMode(0, 3)", "APP_Video_SetBacklight(0, 60)"}, 1},
      {2, {"APP_Video_SetColorTemp(2)", "APP_Video_SetPictureMode(0, 2)", "APP_Video_SetBacklight(0, 65)"}, 2},
      {3, {"APP_Video_SetColorTemp(1)", "APP_Video_SetPictureMode(0, 0)", "APP_Video_SetBacklight(0, 65)"}, 3},
      {7, {"APP_Video_SetPictureMode(0, 1)", "APP_Video_SetBacklight(0, 60)"}, 0},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    SetUp();
    // The previous case may have left 60 here, which would hide the difference between the two
    // ways of reapplying the backlight.
    backlight = 65;
    // The control has to be bound for the write to reach it. The loop then unbinds it and clears
    // its calls, so that every case has to produce a call of its own.
    bench.Bind();
    bench.slot().SetInteger(0, DVideo::kPictureMode, c.value);
    EXPECT_EQ(appfake::CallsAmong({"APP_Video_SetColorTemp", "APP_Video_SetPictureMode", "APP_Video_SetBacklight"}),
              c.calls)
        << c.value;
    EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kPictureMode), c.readBack) << c.value;
    EXPECT_FALSE(bench.control().calls.empty());
    bench.Unbind();
    bench.control().calls.clear();
  }
  // Application modes outside 0 to 3 have no menu code and read as 0.
  for (int unknown : {4, -1, 99}) {
    mode = unknown;
    EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kPictureMode), 0);
  }
}

TEST_F(VideoTest, MenuRangesAndCodes) {
  // The menu shows whole tenths: 65 / 10 gives 6 with the remainder dropped, and writing 7 stores
  // 7 * 10 = 70.
  EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kBacklight), 6);
  bench.slot().SetInteger(0, DVideo::kBacklight, 7);
  EXPECT_EQ(backlight, 70);
  EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kBacklight), 7);

  struct Code {
    int field;
    int value;
    const char* call;
  };
  // Values out of range get a default: colour temperature 5 becomes 1, noise reduction 4 and -2
  // become 0. Freeze 0x201 arrives as 1, its low byte. Brightness and hue go through unchanged.
  const Code writes[] = {
      {DVideo::kColorTemp, 0, "APP_Video_SetColorTemp(0)"}, {DVideo::kColorTemp, 2, "APP_Video_SetColorTemp(2)"},
      {DVideo::kColorTemp, 5, "APP_Video_SetColorTemp(1)"}, {DVideo::kNR, 3, "APP_Video_SetNoiseReduction(3)"},
      {DVideo::kNR, 4, "APP_Video_SetNoiseReduction(0)"},   {DVideo::kNR, -2, "APP_Video_SetNoiseReduction(0)"},
      {DVideo::kBrightness, 61, "APP_Video_SetBrightness(0, 61)"},
      {DVideo::kHue, 48, "APP_Video_SetHue(0, 48)"},
      {DVideo::kFreeze, 0x201, "APP_Video_SetFreeze(0, 1)"},
      {DVideo::kCinema, 1, "APP_Video_SetMovieMode(1)"},
  };
  for (const Code& w : writes) {
    appfake::Reset();
    SetUp();
    bench.slot().SetInteger(0, w.field, w.value);
    EXPECT_EQ(appfake::Calls(), std::vector<std::string>{w.call});
  }
  struct Read {
    int app;
    int colourTemp;
    int nr;
  };
  // One application value feeds both fields, which differ at the edge: 3 is a valid noise
  // reduction but reads as colour temperature 1, and 4 reads as colour temperature 1 and noise
  // reduction 0.
  for (const Read r : {Read{0, 0, 0}, Read{1, 1, 1}, Read{2, 2, 2}, Read{3, 1, 3}, Read{4, 1, 0}}) {
    appfake::on::APP_Video_GetColorTemp = [&](int32_t* v) {
      *v = r.app;
      return 0;
    };
    appfake::on::APP_Video_GetNoiseReduction = [&](int32_t* v) {
      *v = r.app;
      return 0;
    };
    EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kColorTemp), r.colourTemp) << r.app;
    EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kNR), r.nr) << r.app;
  }
  EXPECT_EQ(bench.slot().GetInteger(0, DVideo::kValueStep), 1);
}

TEST_F(VideoTest, ScriptQuestions) {
  struct Case {
    unsigned int event;
    int answer;
  };
  for (int answer : {0, 1}) {
    appfake::on::VideoFormat_IsPCMode = [&] { return answer; };
    // Answers 2 where the others answer 1, to show that the event reports any such value as 1 and
    // does not pass the number on.
    appfake::on::APP_SYS_IsBMLFullScreen = [&] { return answer * 2; };
    appfake::on::APP_VideoFormat_IsHueMode = [&] { return answer; };
    for (unsigned int event : {0xf000004bu, 0xf0000050u, 0xf0000033u}) {
      int result = 7;
      EXPECT_EQ(video->OnEvent(event, &result), 1);
      EXPECT_EQ(result, answer) << std::hex << event;
    }
  }
  // An event the data set does not own returns 0 and leaves the caller's result as it was; the
  // preset 7 makes a stray write visible.
  int result = 7;
  EXPECT_EQ(video->OnEvent(0xf000004c, &result), 0);
  EXPECT_EQ(result, 7);
}

// ---------------------------------------------------------------------------------------------

class ScreenTest : public AppTest {
 protected:
  datatest::SlotBench bench{"DataScreen"};
  DAppScreen* screen = new DAppScreen(&bench.slot());
};

TEST_F(ScreenTest, ScreenModeOfTheAspectRatio) {
  // Indexed by the application's aspect code, with the menu's screen mode as the value. Codes 7
  // and 10 share mode 1, and codes without a mode of their own read as 0.
  const int shown[] = {0, 0, 4, 3, 2, 0, 0, 1, 0, 0, 1, 0, 5, 0, 0};
  for (int code = 0; code < 15; ++code) {
    appfake::on::APP_Video_GetAspectRatio = [&](int32_t* out) {
      *out = code;
      return 0;
    };
    EXPECT_EQ(bench.slot().GetInteger(0, DScreen::kScreenMode), shown[code]) << code;
  }
}

// The step events choose the next or previous code; a write applies the chosen code.
TEST_F(ScreenTest, StepEventsChooseTheCodeAWriteApplies) {
  appfake::on::APP_Video_GetAspectRatio = [](int32_t* out) {
    *out = 7;
    return 0;
  };
  EXPECT_EQ(bench.slot().GetInteger(0, DScreen::kScreenMode), 1);
  // The code is passed in and out: the handler must find the current 7 there and replaces it with
  // the next valid one.
  appfake::on::APP_Video_GetNextValidAspectRatio = [](int32_t* code) {
    EXPECT_EQ(*code, 7);
    *code = 10;
    return 0;
  };
  int result = 3;
  // The event is owned and returns 1, but it has no answer to give, so the result keeps its 3.
  EXPECT_EQ(screen->OnEvent(0xf000000f, &result), 1);
  EXPECT_EQ(result, 3);
  // The written 4 appears in no call. What is applied is the 10 chosen by the event, first to the
  // configuration and then to the picture.
  bench.slot().SetInteger(0, DScreen::kScreenMode, 4);
  appfake::on::APP_Video_GetPreValidAspectRatio = [](int32_t* code) {
    *code = 2;
    return 0;
  };
  EXPECT_EQ(screen->OnEvent(0xf0000010, &result), 1);
  bench.slot().SetInteger(0, DScreen::kScreenMode, 0);
  EXPECT_EQ(appfake::CallsAmong({"APP_CFG_SetAspectRatio", "APP_Video_SetAspectRatio"}),
            (std::vector<std::string>{"APP_CFG_SetAspectRatio(10)", "APP_Video_SetAspectRatio(10)",
                                      "APP_CFG_SetAspectRatio(2)", "APP_Video_SetAspectRatio(2)"}));
}

// PC geometry: positions, zooms and clock centred on 40; the defaults answer is 0 only at 50/50.
TEST_F(ScreenTest, GeometryAndItsDefaults) {
  // All six adjusters start at 50, which is the state the defaults event reports as 0.
  Adjustable h{50}, v{50}, clock{50}, phase{50}, hsize{50}, vsize{50};
  appfake::on::APP_Video_AdjustHPosition = [&](int32_t s, int32_t* o) { return h.Step(s, o); };
  appfake::on::APP_Video_AdjustVPosition = [&](int32_t s, int32_t* o) { return v.Step(s, o); };
  appfake::on::APP_Video_AdjustClock = [&](int32_t s, int32_t* o) { return clock.Step(s, o); };
  appfake::on::APP_Video_AdjustPhase = [&](int32_t s, int32_t* o) { return phase.Step(s, o); };
  appfake::on::APP_Video_AdjustHSize = [&](int32_t s, int32_t* o) { return hsize.Step(s, o); };
  appfake::on::APP_Video_AdjustVSize = [&](int32_t s, int32_t* o) { return vsize.Step(s, o); };
  int result = 9;
  EXPECT_EQ(screen->OnEvent(0xf000004a, &result), 1);
  EXPECT_EQ(result, 0);

  struct Case {
    int field;
    int value;
    Adjustable* target;
    int applied;
  };
  // The shift of 40 makes 12 into 52 and -40 into 0; the phase is not shifted, so 51 stays 51.
  const Case cases[] = {{DScreen::kHPosition, 12, &h, 52},  {DScreen::kVPosition, -40, &v, 0},
                        {DScreen::kClock, 11, &clock, 51},  {DScreen::kHZoom, 9, &hsize, 49},
                        {DScreen::kVZoom, 60, &vsize, 100}, {DScreen::kPhase, 51, &phase, 51}};
  for (const Case& c : cases) {
    const int before = c.target->value;
    bench.slot().SetInteger(0, c.field, c.value);
    EXPECT_EQ(c.target->value, c.applied) << c.field;
    // Preset to the opposite of the expected answer, so an event that left the result alone would
    // fail.
    result = 0;
    EXPECT_EQ(screen->OnEvent(0xf000004a, &result), 1);
    EXPECT_EQ(result, 1) << c.field;
    // Puts the adjuster back to 50, so that the next case again moves a single one.
    c.target->value = before;
  }
  appfake::Reset();  // the plain answers read 0: positions show -40
  EXPECT_EQ(bench.slot().GetInteger(0, DScreen::kHPosition), -40);
  EXPECT_EQ(bench.slot().GetInteger(0, DScreen::kPhase), 0);
}

TEST_F(ScreenTest, SignalAndAutoAdjustEvents) {
  struct Case {
    unsigned int event;
    int good;
    int result;
    const char* call;
  };
  // A good signal answers 0 and a missing one 1. Event 16 starts the auto adjustment and answers
  // 1, while event 18 restores the defaults and leaves the preset 9.
  const Case cases[] = {{0xf000003e, 1, 0, "APP_BG_SignalIsGOOD(0)"},
                        {0xf000003e, 0, 1, "APP_BG_SignalIsGOOD(0)"},
                        {16, 1, 1, "APP_Video_SetVGAAutoSync()"},
                        {18, 1, 9, "APP_Video_SetVGADefault()"}};
  for (const Case& c : cases) {
    appfake::Reset();
    appfake::on::APP_BG_SignalIsGOOD = [&](int) { return c.good; };
    bench.Bind();
    int result = 9;
    EXPECT_EQ(screen->OnEvent(c.event, &result), 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(appfake::Calls(), std::vector<std::string>{c.call});
    // These two events change the picture, so the bound control has to hear of it; the signal
    // question carries no such check.
    if (c.event == 16 || c.event == 18) {
      EXPECT_FALSE(bench.control().calls.empty());
    }
    bench.Unbind();
    bench.control().calls.clear();
  }
  int result = 9;
  // 17 lies between two owned events but is not owned itself.
  EXPECT_EQ(screen->OnEvent(17, &result), 0);
  EXPECT_EQ(result, 9);
}

// The screen's log lines go through the Message facility under the UI's trace entry.
TEST_F(ScreenTest, LogsTheAppliedCode) {
  TraceLevelScope level(3, 1);
  utiltest::MessageCapture log;
  appfake::on::APP_Video_GetNextValidAspectRatio = [](int32_t* code) {
    *code = 12;
    return 0;
  };
  int result = 0;
  screen->OnEvent(0xf000000f, &result);
  bench.slot().SetInteger(0, DScreen::kScreenMode, 0);
  // The text's leading newline ends the header's line.
  std::vector<std::string> lines;
  for (const auto& line : log.Lines()) lines.push_back(line.text);
  // Two messages of two lines, one from the event and one from the write. In each pair the first
  // line is the header with file and function and the second is the text.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("file:CorvaneARIB/src/DAppScreen [", 0), 0u);
  EXPECT_NE(lines[0].find("] func:OnEvent"), std::string::npos);
  // The codes are logged in hexadecimal, so the chosen 12 appears as c.
  EXPECT_NE(lines[1].find(" OnNextScreenMode c"), std::string::npos);
  EXPECT_NE(lines[2].find("] func:SetInteger"), std::string::npos);
  EXPECT_NE(lines[3].find(" APP_Video_SetAspectRatio c"), std::string::npos);
}

}  // namespace
