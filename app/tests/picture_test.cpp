// The main window's picture settings, aspect ratio and signal formats over a model of the display
// layer (picture_fakes.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_signal.h"
#include "APP_video.h"
#include "InOut.h"
#include "picture_fakes.h"
#include "platform/clock.h"

namespace {

using Strings = std::vector<std::string>;

// Calls the application's picture functions and checks three things: the answer, the output value,
// and the exact calls that reached the fakes, in order. SetUp gives each test a fresh model and an
// empty log. Many tests walk a table of cases, and those that compare the log or rely on defaults
// reset the fakes again inside the loop. Tables of function pointers let one test body cover a
// family of similar functions. The fakes' reset does not reach values the application code keeps
// itself, so the order of cases can matter.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { picfake::Reset(); }
  picfake::State& S() { return picfake::S(); }
};

// ---------------------------------------------------------------- picture levels

struct LevelApi {
  const char* name;  // the display layer setter the fake records
  picfake::Level level;
  // The first argument of all three functions is the window. For adjust the second is the step,
  // and the pointer carries a value in as well as the result out.
  int (*get)(int, int32_t*);
  int (*set)(int, int32_t);
  int (*adjust)(int, int, int32_t*);
};
// The names must match the text the fake setters record, because the expected log lines are built
// from them.
const LevelApi kLevelApis[] = {
    {"SetBrightness", picfake::kBrightness, APP_Video_GetBrightness, APP_Video_SetBrightness,
     APP_Video_AdjustBrightness},
    {"SetContrast", picfake::kContrast, APP_Video_GetContrast, APP_Video_SetContrast, APP_Video_AdjustContrast},
    {"SetSaturation", picfake::kSaturation, APP_Video_GetSaturation, APP_Video_SetSaturation,
     APP_Video_AdjustSaturation},
    {"SetSharpness", picfake::kSharpness, APP_Video_GetSharpness, APP_Video_SetSharpness, APP_Video_AdjustSharpness},
    {"SetHue", picfake::kHue, APP_Video_GetHue, APP_Video_SetHue, APP_Video_AdjustHue},
};

// Step 2 writes the caller's value as it stands; other steps move the display's level within
// 0..100; step 0 only reads.
TEST_F(PictureTest, AdjustStepsEveryLevelOfItsOwnWindow) {
  // Tests window 1, so a function that ignored its window argument would show up in window 0 or in
  // the logged window number.
  struct Case {
    uint32_t display;  // the level the display layer holds
    int step;
    int32_t value;        // *value going in
    const char* written;  // "window value" written, or "" for no write
    int32_t out;
  };
  // Worked through: 3 - 5 is -2 and is held at 0, 50 + 7 gives 57, and 98 + 200 is 298 and is held
  // at 100. At the top a write still goes out although the level does not change; only step 0
  // writes nothing.
  const Case cases[] = {
      {40, 2, 150, "1 150", 150},  // a command, not a step: 150 goes out unchanged
      {100, 1, 0, "1 100", 100},   // at the top a step up keeps 100
      {3, -5, 0, "1 0", 0},       {50, 7, 0, "1 57", 57}, {42, 0, 0, "", 42}, {98, 200, 0, "1 100", 100},
  };
  for (const LevelApi& api : kLevelApis) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(api.name) + " display " + std::to_string(c.display) + " step " + std::to_string(c.step));
      picfake::Reset();
      S().display.levels[1][api.level] = c.display;
      // A copy, because adjust overwrites it with the result and the case table is const.
      int32_t value = c.value;
      EXPECT_EQ(0, api.adjust(1, c.step, &value));
      EXPECT_EQ(c.out, value);
      // An empty string in the table means an empty log, not a log with one empty entry.
      const Strings expected = *c.written ? Strings{std::string(api.name) + " " + c.written} : Strings{};
      // Compares the whole log, so a second write, or a write to another level's setter, fails
      // too.
      EXPECT_EQ(expected, picfake::Calls());
      EXPECT_EQ(50u, S().display.levels[0][api.level]) << "window 0 untouched";
    }
  }
}

TEST_F(PictureTest, LevelGettersClampAndSettersReportFailures) {
  for (const LevelApi& api : kLevelApis) {
    SCOPED_TRACE(api.name);
    picfake::Reset();
    // Puts a level above the menu range straight into the model; the getter has to report 100. The
    // -7 it starts from shows that the output really was written.
    S().display.levels[0][api.level] = 130;
    int32_t value = -7;
    EXPECT_EQ(0, api.get(0, &value));
    EXPECT_EQ(100, value);
    EXPECT_EQ(-1, api.get(0, nullptr));
    EXPECT_EQ(-1, api.get(2, &value)) << "no third window";
    EXPECT_EQ(0, api.set(0, 30));
    // The fake's reads still work with this switch on, so the -1 from adjust below stems from its
    // write and not from the read before it.
    S().display.fail_writes = true;
    EXPECT_EQ(-1, api.set(0, 31));
    value = 0;
    EXPECT_EQ(-1, api.adjust(0, 1, &value)) << "the failed write is reported";
    EXPECT_EQ(-1, api.adjust(0, 1, nullptr));
  }
}

// Two threads stepping one level: each step's read and write belong together.
TEST_F(PictureTest, ConcurrentAdjustmentsLoseNoStep) {
  // Starts from 0 because the default of 50 would reach the limit after 50 steps, and the limit
  // would then hide lost steps.
  S().display.levels[0][picfake::kContrast] = 0;
  // 4 x 25 = 100, so one lost step leaves the level below 100. The fake getter yields after each
  // read, which makes a thread change between a read and its write likely.
  constexpr int kThreads = 4, kSteps = 25;  // 100 steps reach the top exactly
  auto stepper = [] {
    for (int i = 0; i < kSteps; i++) {
      int32_t value = 0;
      APP_Video_AdjustContrast(0, 1, &value);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) threads.emplace_back(stepper);
  // All threads must have finished before the level is read, and a std::thread that is still
  // joinable when destroyed ends the program.
  for (std::thread& t : threads) t.join();
  int32_t value = 0;
  ASSERT_EQ(0, APP_Video_GetContrast(0, &value));
  EXPECT_EQ(kThreads * kSteps, value);
}

// ---------------------------------------------------------------- backlight

TEST_F(PictureTest, BacklightTakesPowerSavingIntoAccount) {
  struct Case {
    uint32_t power_saving;
    int32_t level;
    int32_t sent;
  };
  // With power saving on, the expected values fit 65 percent with the fraction dropped: 99 x 65 /
  // 100 = 64.35 gives 64, and 100 gives 65. With it off, 99 goes out as 99.
  const Case cases[] = {{0, 99, 99}, {1, 99, 64}, {1, 100, 65}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("power " + std::to_string(c.power_saving) + " level " + std::to_string(c.level));
    picfake::Reset();
    S().settings.power_consumption = c.power_saving;
    EXPECT_EQ(0, APP_Video_SetBacklight(0, c.level));
    // The logged numbers are the parameter type 16, window 0, item 24 and the value. The filter
    // leaves out the log entry for storing the setting, which this check is not about.
    EXPECT_EQ(Strings{"SetParameter 16 0 24 " + std::to_string(c.sent)}, picfake::CallsTo("SetParameter"));
    int32_t stored = -1;
    EXPECT_EQ(0, APP_Video_GetBacklight(&stored));
    EXPECT_EQ(c.level, stored) << "the user's level is stored, not the reduced one";
  }
}

// A display layer that refuses the backlight is reported, not taken for done.
TEST_F(PictureTest, FailedBacklightWriteIsReported) {
  // Only display writes are refused; the settings fakes still succeed, so the -1 must come from
  // the display result being passed on.
  S().display.fail_writes = true;
  EXPECT_EQ(-1, APP_Video_AdjustBacklight(0, 50));
  EXPECT_EQ(-1, APP_Video_SetBacklight(0, 50));
}

TEST_F(PictureTest, DynamicBacklightReappliesTheStoredLevel) {
  S().settings.power_consumption = 1;
  S().settings.backlight = 80;
  EXPECT_EQ(0, APP_Video_SetDynamicBacklight(1));
  // The stored 80 goes out as 52, which is 80 x 65 / 100, since power saving is on. The order
  // counts too: item 45 first, then the setting, then the level. The extra parentheses keep the
  // macro from splitting the braced list at its commas.
  EXPECT_EQ((Strings{"SetParameter 16 0 45 1", "APP_CFG_SetDynamicBacklight 1", "SetParameter 16 0 24 52"}),
            picfake::Calls());
  int32_t on = 0;
  EXPECT_EQ(0, APP_Video_GetDynamicBacklight(&on));
  EXPECT_EQ(1, on);
}

TEST_F(PictureTest, PictureModeBacklightsRefuseLevelZero) {
  // Level 0 has to be turned away before anything is sent or stored, which the empty log below
  // proves.
  EXPECT_EQ(-1, APP_SetVideoStandardBacklight(0, 0));
  EXPECT_EQ(-1, APP_SetVideoDynimicBacklight(0, 0));
  EXPECT_TRUE(picfake::Calls().empty());
  EXPECT_EQ(0, APP_SetVideoStandardBacklight(0, 70));
  EXPECT_EQ(0, APP_SetVideoDynimicBacklight(0, 90));
  int32_t standard = 0, dynamic = 0;
  EXPECT_EQ(0, APP_GetVideoStandardBacklight(&standard));
  EXPECT_EQ(0, APP_GetVideoDynimicBacklight(&dynamic));
  EXPECT_EQ(70, standard);
  EXPECT_EQ(90, dynamic);
  // Both levels go out through the same item 24 but are stored in separate settings, so reading
  // back 70 and 90 shows that neither overwrote the other. Power saving is off by default, so they
  // are sent unreduced.
  EXPECT_EQ((Strings{"SetParameter 16 0 24 70", "SetParameter 16 0 24 90"}), picfake::CallsTo("SetParameter"));
}

// ---------------------------------------------------------------- other picture items

TEST_F(PictureTest, PictureCommandsAndStoredChoices) {
  EXPECT_EQ(0, APP_Video_SetNoiseReduction(3));
  EXPECT_EQ(0, APP_Video_SetMPEGNR(2));
  EXPECT_EQ(0, APP_Video_SetDCI(4));
  EXPECT_EQ(0, APP_Video_SetMovieMode(1));
  // For each item the display command comes before the stored setting. Item 20 has no setting
  // stored after it, and level 4 goes out as 40 in item 7 while the setting keeps 4.
  EXPECT_EQ(
      (Strings{"SetParameter 16 0 1 3", "APP_CFG_SetNoiseReduction 3", "SetParameter 16 0 20 2",
               "SetParameter 16 0 7 40", "APP_CFG_SetDCI 4", "SetParameter 16 0 22 1", "APP_CFG_SetCinemaMode 1"}),
      picfake::Calls());
  int32_t nr = 0, dci = 0, movie = 0;
  EXPECT_EQ(0, APP_Video_GetNoiseReduction(&nr));
  EXPECT_EQ(0, APP_Video_GetDCI(&dci));
  EXPECT_EQ(0, APP_Video_GetMovieMode(&movie));
  EXPECT_EQ(3, nr);
  EXPECT_EQ(4, dci) << "the stored level, not the level x 10 sent";
  EXPECT_EQ(1, movie);
  EXPECT_EQ(-1, APP_Video_GetNoiseReduction(nullptr));
}

TEST_F(PictureTest, PictureModeWritesOnlyAChangeButAlwaysEndsTheShowroomGuide) {
  // The display already holds mode 2, so asking for 2 again must leave out SetPictureMode. Only
  // the guide setting is written.
  S().display.picture_mode[0] = 2;
  EXPECT_EQ(0, APP_Video_SetPictureMode(0, 2));
  EXPECT_EQ(Strings{"APP_CFG_SetExbibionGuiderEnable 0"}, picfake::Calls());
  // Empties the log but keeps mode 2 in the model, so the next request is a real change.
  picfake::ClearCalls();
  EXPECT_EQ(0, APP_Video_SetPictureMode(0, 3));
  EXPECT_EQ((Strings{"SetPictureMode 0 3", "APP_CFG_SetExbibionGuiderEnable 0"}), picfake::Calls());
  int32_t mode = 0;
  EXPECT_EQ(0, APP_Video_GetPictureMode(0, &mode));
  EXPECT_EQ(3, mode);
}

// Switching energy saving on darkens the panel in steps 50 ms apart before the display layer's own
// saving; off goes to the display layer alone.
TEST_F(PictureTest, SaveEnergyStepsThePanelDown) {
  // Replaces the platform clock for this test, so the logged times are exact and do not depend on
  // how fast the machine runs.
  plat::JumpingClock clock;
  plat::SetClock(&clock);
  EXPECT_EQ(0, APP_Video_SetSaveEnergy(1));
  EXPECT_EQ(0, APP_Video_SetSaveEnergy(0));
  // The clock is a local object, so it has to be taken out again before the test ends; otherwise
  // later tests would use a destroyed one. The checks above are EXPECT, which do not return early
  // and skip this line.
  plat::SetClock(nullptr);
  // Switching on gives steps at 0, 50 and 100 ms, and the display layer's saving follows at 100 ms
  // with no further wait. Switching off adds one call at the same 100 ms, so it neither waits nor
  // touches the panel.
  EXPECT_EQ(
      (Strings{"InOut_Ioctl " + std::to_string(IOCTL_MCU_BACKLIGHT_OFF) + " at 0 ms", "GPIO_SetTCONOn 1 at 50 ms",
               "SetLVDS 0 at 100 ms", "VideoMisc_SetSaveEnergy 1 at 100 ms", "VideoMisc_SetSaveEnergy 0 at 100 ms"}),
      picfake::Calls());
}

// ---------------------------------------------------------------- PC and component geometry

struct GeometryApi {
  const char* setter;
  // Lets the test put a start value into the very field that the function under test reads.
  uint32_t picfake::Display::*field;
  int (*adjust)(int32_t, int32_t*);
  // When set, a missing signal makes the function report 0 and leave the display alone.
  bool needs_signal;
  // When set, a level read with step 0 is held to 100 in the report; otherwise it is reported as
  // the display holds it.
  bool clamps_report;
};
// Only SetHPosition and SetVGAClock depend on the signal, and only SetHSize reports an unlimited
// value. A new row needs both flags right, because the tests below derive their expected values
// from them.
const GeometryApi kGeometry[] = {
    {"SetPhase", &picfake::Display::phase, APP_Video_AdjustPhase, false, true},
    {"SetVPosition", &picfake::Display::vposition, APP_Video_AdjustVPosition, false, true},
    {"SetVSize", &picfake::Display::vsize, APP_Video_AdjustVSize, false, true},
    {"SetHPosition", &picfake::Display::hposition, APP_Video_AdjustHPosition, true, true},
    {"SetVGAClock", &picfake::Display::clock, APP_Video_AdjustClock, true, true},
    {"SetHSize", &picfake::Display::hsize, APP_Video_AdjustHSize, false, false},
};

TEST_F(PictureTest, GeometryOnlyOnPCAndComponentInputs) {
  for (const GeometryApi& api : kGeometry) {
    SCOPED_TRACE(api.setter);
    // Sources 455 and 400 lie just outside the accepted numbers tested below. On all five the
    // answer is still 0, and the 33 passed in is replaced by 0 without a display write.
    for (uint32_t source : {501u, 113u, 351u, 455u, 400u}) {
      picfake::Reset();
      S().app.source = source;
      int32_t value = 33;
      EXPECT_EQ(0, api.adjust(5, &value));
      EXPECT_EQ(0, value) << source;
      EXPECT_TRUE(picfake::Calls().empty()) << source;
    }
    // Here 98 + 5 = 103 is held at 100, and that is both reported and written. The 100 in the log
    // shows that the limit is applied before the write.
    for (uint32_t source : {451u, 454u, 401u, 404u}) {
      picfake::Reset();
      S().app.source = source;
      S().display.*api.field = 98;
      int32_t value = 0;
      EXPECT_EQ(0, api.adjust(5, &value));
      EXPECT_EQ(100, value) << source;
      EXPECT_EQ(Strings{std::string(api.setter) + " 100"}, picfake::Calls()) << source;
    }
  }
}

TEST_F(PictureTest, GeometryFollowsTheSignalAndReportsAsEachItemDoes) {
  for (const GeometryApi& api : kGeometry) {
    SCOPED_TRACE(api.setter);
    picfake::Reset();
    S().app.source = 451;
    S().app.signal_good = false;
    S().display.*api.field = 130;  // outside the menu range
    int32_t value = -1;
    EXPECT_EQ(0, api.adjust(0, &value));
    // With no signal and step 0, the items that need a signal give 0, those that limit their
    // report turn 130 into 100, and the horizontal size gives 130 as it stands.
    EXPECT_EQ(api.needs_signal ? 0 : (api.clamps_report ? 100 : 130), value);
    EXPECT_TRUE(picfake::Calls().empty());
    EXPECT_EQ(-1, api.adjust(1, nullptr));
  }
  // Runs on the log left by the last loop pass, which must still be empty: the null-pointer call
  // just above may not have recorded anything either.
  EXPECT_EQ(0, APP_Video_SetVGADefault());
  EXPECT_EQ(0, APP_Video_SetVGAAutoSync());
  EXPECT_EQ((Strings{"SetVGADefault", "Corv_Ttk_Disp_SetVGAAutoSync"}), picfake::Calls());
}

// ---------------------------------------------------------------- signal formats

TEST_F(PictureTest, FormatTextForTheBanner) {
  struct Case {
    bool good;
    int32_t format;
    int32_t group;  // 0 AV and S-video, 1 analog TV, 2 digital, 3 PC, 4 component, 5 HDMI
    int32_t rate;
    const char* text;
  };
  // Group and rate decide the ending: format 109 reads "240P@60Hz" in group 5 but plain "240P" in
  // group 0. In group 3 a rate of 120 is shown, while 121 and -1 blank the whole text; in group 1
  // a rate of -1 does no harm. Codes without a name and a bad signal give an empty text.
  const Case cases[] = {
      {true, 109, 5, 60, "240P@60Hz"},
      {true, 109, 0, 60, "240P"},
      {true, 303, 3, 121, ""},
      {true, 303, 3, 120, "640x480@120Hz"},
      {true, 303, 3, -1, ""},
      {true, 322, 5, 60, ""},
      {true, 130, 5, 60, ""},
      {true, 100, 5, 60, ""},
      {true, 330, 5, 60, ""},
      {true, 201, 1, 60, "NTSC"},
      {true, 201, 1, -1, "NTSC"},
      {true, 307, 3, 60, "1920x1080@60Hz"},
      {true, 321, 5, 60, "1360x768@60Hz"},
      {true, 120, 2, 60, "1080i@60Hz"},
      {true, 213, 4, 24, "1080p@24Hz"},
      {false, 109, 5, 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " group " + std::to_string(c.group) + " rate " +
                 std::to_string(c.rate));
    // Each case sets all four values that vary here, so the model needs no reset between cases.
    S().app.signal_good = c.good;
    S().app.signal_format = c.format;
    S().display.video_group = c.group;
    S().app.refresh_rate = c.rate;
    const char* text = APP_Signal_GetFormatString();
    // Must be ASSERT: the lines below read through the pointer, so the test has to stop if it is
    // null.
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.text, text);
    // The 30-byte buffer holds blanks behind the text.
    const size_t length = std::strlen(text);
    // Starts one past the terminating zero. For "240P" the length is 4, so positions 5 to 29 must
    // be blanks; leftovers of a longer text from an earlier case would show up here.
    for (size_t i = length + 1; i < 30; i++) EXPECT_EQ(' ', text[i]) << i;
  }
}

// Every code of the three ranges has a name exactly when the name table lists it.
TEST_F(PictureTest, EveryNamedCodeAndOnlyThoseGiveText) {
  const std::vector<int32_t> unnamed = {102, 110, 124, 125, 126, 127, 322};
  // Group 0 shows the name without a rate, so whether there is text depends on the code alone.
  S().display.video_group = 0;
  int named = 0;
  for (int32_t code = 0; code <= 400; code++) {
    S().app.signal_format = code;
    const bool has_text = APP_Signal_GetFormatString()[0] != '\0';
    const bool in_range = (code >= 101 && code <= 129) || (code >= 201 && code <= 215) || (code >= 301 && code <= 329);
    const bool expected = in_range && std::find(unnamed.begin(), unnamed.end(), code) == unnamed.end();
    EXPECT_EQ(expected, has_text) << code;
    named += has_text;
  }
  // The range 101 to 129 has 29 codes, less 6 unnamed ones, which gives 23. The range 201 to 215
  // has 15, and 301 to 329 has 29 less code 322, which gives 28. The total of 66 also catches a
  // mistake shared by both sides of the loop's comparison.
  EXPECT_EQ(23 + 15 + 28, named);
}

TEST_F(PictureTest, SupportedSignalsOfEachInput) {
  struct Case {
    uint32_t source;
    uint32_t format;
    uint32_t rate;
    int supported;
  };
  // The same signal is judged by input: format 213 at 24 passes on 501 to 503 but not on 401, 402
  // or 451. Format and rate must match as a pair, so on 451 format 305 passes at 56 and fails at
  // 57.
  const Case cases[] = {
      {501, 213, 24, 1},
      {502, 213, 24, 1},
      {503, 213, 24, 1},
      {401, 213, 24, 0},
      {402, 213, 24, 0},
      {451, 213, 24, 0},
      {451, 328, 24, 0},
      {451, 328, 60, 1},
      {451, 307, 60, 1},
      {501, 307, 60, 0},
      {503, 311, 60, 0},
      {451, 311, 60, 1},
      {402, 209, 25, 1},
      {401, 209, 24, 0},
      {451, 305, 56, 1},
      {451, 305, 57, 0},
      {501, 324, 50, 0},
      {451, 324, 50, 1},
      // sources without a list take any signal
      {504, 999, 7, 1},
      {403, 999, 7, 1},
      {452, 999, 7, 1},
      {301, 999, 7, 1},
      {113, 999, 7, 1},
  };
  for (const Case& c : cases) {
    S().app.source = c.source;
    APP_SignalRecord signal = {1, c.format, c.rate, 0};  // the main window's source decides
    EXPECT_EQ(c.supported, APP_Signal_CheckSupport(&signal))
        << "source " << c.source << " format " << c.format << " at " << c.rate;
  }
  // A null record counts as unsupported and gives 0, not the -1 that the setters in this test use
  // for errors.
  EXPECT_EQ(0, APP_Signal_CheckSupport(nullptr));
}

// The lists' sizes: 38 pairs for the PC input, 18 for the component inputs, 48 different ones
// for HDMI.
TEST_F(PictureTest, SupportListsHoldTheirPairs) {
  struct Case {
    uint32_t source;
    int pairs;
  };
  for (const Case& c : {Case{451, 38}, Case{401, 18}, Case{402, 18}, Case{501, 48}}) {
    S().app.source = c.source;
    int supported = 0;
    // Asks for each format and rate pair once, so a pair that stands twice in a list is counted
    // once. Pairs beyond format 400 or rate 130 would not be seen.
    for (uint32_t format = 0; format <= 400; format++)
      for (uint32_t rate = 0; rate <= 130; rate++) {
        APP_SignalRecord signal = {0, format, rate, 0};
        // Adding up the answers gives a count only because the function answers exactly 0 or 1.
        supported += APP_Signal_CheckSupport(&signal);
      }
    EXPECT_EQ(c.pairs, supported) << c.source;
  }
}

TEST_F(PictureTest, SignalOrderComparesFormatThenRate) {
  // The first and last fields differ on purpose and must not affect the order. By format and rate,
  // a comes before b since 60 is below 75, and c comes after b since 305 is above 303 although its
  // rate is lower.
  const APP_SignalRecord a = {0, 303, 60, 0}, b = {1, 303, 75, 9}, c = {0, 305, 56, 0};
  EXPECT_EQ(0, SignalCompareRoutine(&a, &a));
  EXPECT_LT(SignalCompareRoutine(&a, &b), 0);
  EXPECT_GT(SignalCompareRoutine(&c, &b), 0);
  // A null on either side gives 1, so null records have no consistent order and should not be put
  // into a sort.
  EXPECT_EQ(1, SignalCompareRoutine(nullptr, &a));
  EXPECT_EQ(1, SignalCompareRoutine(&a, nullptr));
}

TEST_F(PictureTest, PCAndHueFormatTests) {
  // Holds both edges of the range: 300 and 330 are out, 301 and 329 are in.
  for (uint32_t format : {300u, 301u, 315u, 329u, 330u, 109u}) {
    S().display.video_format = format;
    EXPECT_EQ(format >= 301 && format <= 329 ? 1 : 0, VideoFormat_IsPCMode()) << format;
  }
  struct Case {
    bool dtv;
    uint32_t source;
    uint32_t format;
    int hue;
  };
  // Digital sources allow hue whatever the format. Otherwise format and input count together: 120
  // and 209 allow it on the 401 to 404 inputs listed but not on 501, while 208 allows it on 501.
  const Case cases[] = {
      {true, 113, 0, 1},    {true, 154, 303, 1},  {false, 401, 120, 1}, {false, 404, 209, 1}, {false, 402, 213, 1},
      {false, 401, 212, 0}, {false, 401, 109, 0}, {false, 501, 120, 0}, {false, 501, 208, 1}, {false, 301, 201, 1},
      {false, 351, 205, 1}, {false, 111, 202, 0}, {false, 501, 209, 0}, {false, 451, 105, 1},
  };
  for (const Case& c : cases) {
    S().app.dtv = c.dtv;
    S().app.source = c.source;
    S().display.video_format = c.format;
    EXPECT_EQ(c.hue, APP_VideoFormat_IsHueMode()) << c.source << " " << c.format;
  }
}

// ---------------------------------------------------------------- aspect ratio

std::vector<int32_t> AspectList(int32_t* select = nullptr) {
  int32_t modes[APP_VIDEO_ASPECT_LIST_MAX] = {};
  // Starting at -1 keeps a position that was not written apart from position 0, the first entry.
  int32_t count = 0, at = -1;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_EQ(0, APP_Video_GetAspectRatioData(modes, &count, &at));
  if (select) *select = at;
  return std::vector<int32_t>(modes, modes + count);
}

TEST_F(PictureTest, AspectListsByInputAndSignal) {
  struct Case {
    uint32_t input;
    uint32_t format;
    uint8_t four_by_three;
    bool full_screen;
    std::vector<int32_t> list;
  };
  const std::vector<int32_t> all = {1, 10, 4, 3, 2}, wide = {1, 10, 4, 3};
  // Code 2 is offered on 401 and 501 with format 209 only when the 4:3 flag is set, but on 111
  // without it. Format 303 leaves 1 and 10 whatever the flag says. A full-screen data broadcast
  // leaves only 1 on 113 and 154, as do the unlisted inputs 0, 355 and 900.
  const Case cases[] = {
      {111, 201, 0, false, all},     {110, 0, 0, false, all},       {251, 0, 0, false, all},
      {354, 0, 0, false, all},       {401, 209, 1, false, all},     {404, 209, 0, false, wide},
      {451, 303, 1, false, {1, 10}}, {552, 303, 0, false, {1, 10}}, {501, 209, 1, false, all},
      {501, 209, 0, false, wide},    {113, 120, 0, false, wide},    {113, 120, 0, true, {1}},
      {154, 120, 1, true, {1}},      {155, 120, 1, false, wide},    {112, 120, 0, false, wide},
      {0, 0, 0, false, {1}},         {900, 0, 0, false, {1}},       {355, 0, 0, false, {1}},
  };
  for (const Case& c : cases) {
    // All four values that the cases vary are set on each pass, so nothing carries over from the
    // case before.
    S().display.input_id = c.input;
    S().display.video_format = c.format;
    S().display.four_by_three = c.four_by_three;
    S().app.bml_full = c.full_screen;
    EXPECT_EQ(c.list, AspectList()) << "input " << c.input << " format " << c.format;
  }
}

TEST_F(PictureTest, PCTimingOnHDMIListsFullAndAuto) {
  S().display.input_id = 501;
  S().display.video_format = 303;
  S().settings.aspect = 10;
  int32_t select = -1;
  EXPECT_EQ((std::vector<int32_t>{1, 10}), AspectList(&select));
  // The selection is a position, not an aspect code: the stored 10 stands second in the list, so
  // it is 1.
  EXPECT_EQ(1, select);
  int32_t next = 0, previous = 0;
  EXPECT_EQ(0, APP_Video_GetNextValidAspectRatio(&next));
  EXPECT_EQ(0, APP_Video_GetPreValidAspectRatio(&previous));
  // From the last of two entries, stepping on wraps round to the first and stepping back reaches
  // the same one, so both give 1.
  EXPECT_EQ(1, next);
  EXPECT_EQ(1, previous);
  EXPECT_EQ(-1, APP_Video_GetNextValidAspectRatio(nullptr));
}

TEST_F(PictureTest, StoredAspectNotListedSelectsTheFirst) {
  S().display.input_id = 501;
  S().display.video_format = 209;
  S().settings.aspect = 2;  // 4:3 only
  int32_t select = -1;
  EXPECT_EQ((std::vector<int32_t>{1, 10, 4, 3}), AspectList(&select));
  // The stored 2 is missing from this list, so the selection falls back to position 0. Stepping
  // starts there: next gives 10, and previous wraps to the last entry, 3.
  EXPECT_EQ(0, select);
  int32_t next = 0, previous = 0;
  EXPECT_EQ(0, APP_Video_GetNextValidAspectRatio(&next));
  EXPECT_EQ(0, APP_Video_GetPreValidAspectRatio(&previous));
  EXPECT_EQ(10, next);
  EXPECT_EQ(3, previous) << "before the first comes the last";
}

TEST_F(PictureTest, AutoAspectOnComponentInputsTakesThePortsMode) {
  struct Case {
    uint32_t source;
    int32_t mode;
    const char* calls;  // what reaches the display layer
    int32_t display_mode;
  };
  // The port's mode comes from the fake's defaults, 7 for port 1 and 22 for port 2. Source 501
  // passes 10 on unchanged, and mode 3 on a component input asks no port.
  const Case cases[] = {
      {402, 10, "DSub_AspectDetect 2", 22},
      {403, 10, "DSub_AspectDetect 2", 22},
      {401, 10, "DSub_AspectDetect 1", 7},
      {501, 10, "", 10},
      {402, 3, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source) + " mode " + std::to_string(c.mode));
    picfake::Reset();
    S().app.source = c.source;
    // Starts from an aspect that none of the cases asks for, so the check of the stored value
    // proves that it was written.
    S().settings.aspect = 1;
    EXPECT_EQ(0, APP_Video_SetAspectRatio(c.mode));
    EXPECT_EQ(static_cast<uint32_t>(c.display_mode), S().display.display_mode);
    EXPECT_EQ(c.mode, S().settings.aspect) << "the setting is stored as asked";
    EXPECT_EQ(*c.calls ? Strings{c.calls} : Strings{}, picfake::CallsTo("DSub_AspectDetect"));
  }
  // The detected mode lives in the code under test, so the reset in the loop does not clear it.
  // Source 401 was the last to detect and the two rows after it do not, so moving rows changes the
  // 7 expected here.
  int32_t detected = 0;
  EXPECT_EQ(0, APP_Video_GetDSubAspect(&detected));
  EXPECT_EQ(7, detected) << "the last detection (port 1), kept since";
}

TEST_F(PictureTest, FullScreenDataBroadcastAllowsOnlyFull) {
  // Source and input are separate values in the fakes, so both are set to make the picture
  // consistent.
  S().app.source = 113;
  S().display.input_id = 113;
  S().app.bml_full = true;
  S().settings.aspect = 1;
  EXPECT_EQ((std::vector<int32_t>{1}), AspectList());
  EXPECT_EQ(-1, APP_Video_SetAspectRatio(3));
  // Even 1, the only code listed, is refused in this state, so being in the list does not mean
  // that setting it succeeds.
  EXPECT_EQ(-1, APP_Video_SetAspectRatio(1));
  EXPECT_TRUE(picfake::Calls().empty()) << "nothing set, nothing stored";
  EXPECT_EQ(1, S().settings.aspect);
}

TEST_F(PictureTest, DisplayRefusingTheAspectIsReported) {
  S().app.source = 501;
  S().display.fail_writes = true;
  EXPECT_EQ(-1, APP_Video_SetAspectRatio(4));
}

// After a supported format change an aspect the format does not allow becomes 1.
TEST_F(PictureTest, AspectFollowUpAfterAFormatChange) {
  struct Case {
    uint32_t format;
    uint8_t four_by_three;
    int32_t stored;
    int32_t after;
  };
  // Format 303 keeps only 1 and 10, even with the 4:3 flag set. Format 209 turns 2 and 7 into 1
  // without the flag and leaves both alone with it.
  const Case cases[] = {
      {303, 0, 3, 1}, {303, 1, 2, 1}, {303, 0, 10, 10}, {303, 0, 1, 1}, {209, 0, 2, 1}, {209, 1, 2, 2},
      {209, 0, 4, 4}, {209, 0, 3, 3}, {209, 0, 10, 10}, {209, 0, 7, 1}, {209, 1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " stored " + std::to_string(c.stored));
    picfake::Reset();
    S().app.source = 501;
    S().display.video_format = c.format;
    S().display.four_by_three = c.four_by_three;
    S().settings.aspect = c.stored;
    EXPECT_EQ(0, APP_Video_CheckAspect());
    EXPECT_EQ(c.after, S().settings.aspect);
    // A corrected aspect must reach the display as well as the setting, and one that stays must
    // cause no display write.
    EXPECT_EQ(c.after != c.stored ? Strings{"SetDisplayMode 0 1"} : Strings{}, picfake::CallsTo("SetDisplayMode"));
  }
}

TEST_F(PictureTest, DTerminalAspectFollowsThePort) {
  // Equal to what port 2 reports by default, so the first call finds nothing to change and must
  // not write.
  S().display.real_display_mode = 22;
  S().settings.aspect = 10;
  EXPECT_EQ(0, APP_Video_SetDSubAspect(2));  // port 2 still signals 22
  EXPECT_TRUE(picfake::CallsTo("SetDisplayMode").empty());
  // Port 1 now reports 1 while the display is still at 22, so the second call has to write mode 1.
  // It also replaces the stored 3 with 10.
  S().display.dsub_mode[1] = 1;
  S().settings.aspect = 3;
  EXPECT_EQ(0, APP_Video_SetDSubAspect(1));
  EXPECT_EQ(Strings{"SetDisplayMode 0 1"}, picfake::CallsTo("SetDisplayMode"));
  EXPECT_EQ(10, S().settings.aspect);
}

TEST_F(PictureTest, DigitalAspectFromTheSignalInformation) {
  // Differs from the default of 2, so the result shows that the value was read from the signal
  // information.
  S().display.dtv_aspect = 3;
  int32_t aspect = 0;
  EXPECT_EQ(0, APP_Video_GetDTVAspect(&aspect));
  EXPECT_EQ(3, aspect);
  EXPECT_EQ(-1, APP_Video_GetDTVAspect(nullptr));
}

}  // namespace
