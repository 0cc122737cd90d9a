// Picture and audio calibration over the real factory store and recording fakes of the display
// layer: the ADC type by input group and the ADC load, calibration and trimming; spread spectrum;
// the panel tables (a held index writes nothing but is applied again); the picture-mode data; value
// curves, sound-mode data and white balance as records; the prescales (0 refused before it is
// stored); the display defaults after a factory record made from defaults only.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "calibration_fakes.h"
#include "factory_fakes.h"
#include "factory_internal.h"

namespace {

using factory_test::Calls;

// Each test starts from a store initialised for panel 4, with an empty call list and with the two
// write counters noted. The counters in the store keep running, so the helpers below report
// differences rather than totals, and the display fake is reset both before and after each test.
class Calibration : public factory_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    calibfake::Reset();
    Board(4);
    ASSERT_EQ(APP_FAC_Init(), 0);  // a first start: defaults generated and written
    // Anything the start itself recorded is dropped here, so an expected list begins with the
    // test's own first call.
    Calls().clear();
    // The baselines are read after the start, because a first start writes files that no test
    // should count as its own.
    writes_ = fac::RecordWrites();
    panel_writes_ = fac::PanelWrites();
  }
  void TearDown() override {
    calibfake::Reset();
    StoreTest::TearDown();
  }
  // Uses EXPECT and not ASSERT because a fatal gtest assertion needs a function that returns void,
  // and this one returns the record. The result is a copy, so a test has to call it again after a
  // change.
  FacInfo Info() {
    FacInfo info;
    EXPECT_EQ(APP_FAC_GetInfo(&info), 0);
    return info;
  }
  // Files written since SetUp (or the last call).
  int NewRecordWrites() {
    // The baseline moves with every call: one write followed by two calls gives 1 and then 0. An
    // unexpected write that was not asked about shows up in the next count.
    const int now = fac::RecordWrites(), n = now - writes_;
    writes_ = now;
    return n;
  }
  int NewPanelWrites() {
    // Panel files are counted apart from the factory record, so a test can tell which of the two
    // was written.
    const int now = fac::PanelWrites(), n = now - panel_writes_;
    panel_writes_ = now;
    return n;
  }
  // The calls since the last take.
  std::vector<std::string> Take() {
    // Copies the list before clearing it. A check that is not preceded by a take also sees the
    // calls left over from earlier steps.
    std::vector<std::string> calls = Calls();
    Calls().clear();
    return calls;
  }
  static void SetEntry(int type, FacADCCalib entry) {
    // Puts an entry straight into the record without going through a setter. No display call
    // results, and the tests that use it go on to expect a write count of 0.
    fac::Edit([&](FacInfo& info, uint8_t*) { info.ADCCalib[type] = entry; });
  }
  calibfake::Display& Display() { return calibfake::State(); }

  // Baselines for the two counters, moved on by the helpers above.
  int writes_ = 0;
  int panel_writes_ = 0;
};

using Calls_ = std::vector<std::string>;

// ---------------------------------------------------------------- ADC calibration

TEST_F(Calibration, ADCTypeFollowsTheMainWindowsVideoGroup) {
  struct Case {
    int32_t group;
    int type;
  };
  // Only group 3 gives type 0 and only group 4 gives type 1. The rest fall through to type 2,
  // including -1 and 7, so the result can always be used as an index into the three entries.
  const Case cases[] = {{3, 0}, {4, 1}, {0, 2}, {1, 2}, {2, 2}, {5, 2}, {-1, 2}, {7, 2}};
  for (const Case& c : cases) {
    Display().video_group = c.group;
    EXPECT_EQ(APP_FAC_GetADCCalibType(), c.type) << "group " << c.group;
  }
}

TEST_F(Calibration, LoadAppliesTheCurrentTypesEntryButNothingOnDigitalOrHDMI) {
  // The three entries have no value in common, so picking the wrong type would show in the
  // arguments. The fourth member is the reserved one and is not passed on, which is why seven
  // values here become six in the call.
  SetEntry(0, {1, 2, 3, 0, 0x400, 0x500, 0x600});
  SetEntry(1, {7, 8, 9, 0, 0x700, 0x800, 0x900});
  SetEntry(2, {4, 5, 6, 0, 0x10, 0x20, 0x30});
  struct Case {
    const char* what;
    int32_t group;
    bool digital, hdmi;
    Calls_ calls;
  };
  // The call text is decimal: 0x400, 0x500 and 0x600 appear as 1024, 1280 and 1536. The digital
  // tuner case uses group 2, which would otherwise select entry 2, so it is the digital flag alone
  // that stops the call. Skipping still returns 0.
  const Case cases[] = {
      {"PC", 3, false, false, {"VideoExt_SetADCCalib 1 2 3 1024 1280 1536"}},
      {"component", 4, false, false, {"VideoExt_SetADCCalib 7 8 9 1792 2048 2304"}},
      {"composite", 0, false, false, {"VideoExt_SetADCCalib 4 5 6 16 32 48"}},
      {"digital tuner", 2, true, false, {}},
      {"HDMI", 5, false, true, {}},
  };
  for (const Case& c : cases) {
    Display().video_group = c.group;
    Display().digital = c.digital;
    Display().hdmi = c.hdmi;
    EXPECT_EQ(APP_FAC_LoadADCCalibValue(), 0) << c.what;
    EXPECT_EQ(Take(), c.calls) << c.what;
  }
  EXPECT_EQ(NewRecordWrites(), 0);
}

TEST_F(Calibration, StartStoresTheMeasuredEntryOfTheInputAndSavesIt) {
  Display().video_group = 4;
  // The measured record has no reserved member: three gains and then three offsets. Group 4 sends
  // it to entry 1.
  Display().measured = {0x81, 0x82, 0x83, 0x1234, 0x0567, 0xfedc};
  ASSERT_EQ(APP_FAC_StartADCCalib(), 0);
  // The tune has to come before the read, since the read fetches its result. The new values are
  // stored without being sent back through VideoExt_SetADCCalib.
  EXPECT_EQ(Take(), (Calls_{"VideoExt_CalibTune", "VideoExt_GetADCCalib"}));
  EXPECT_EQ(NewRecordWrites(), 1);
  // The stored file: entry 1 at record offset 176 + 10, behind the 4-byte configuration header.
  const std::vector<uint8_t> file = File("/etc/arib/FacInfo");
  ASSERT_EQ(file.size(), 4 + APP_FAC_RECORD_SIZE);
  // An entry takes 10 bytes: three gains, one reserved byte and three offsets of two bytes. Entry
  // 1 therefore covers record bytes 186 to 195.
  const std::vector<uint8_t> entry(file.begin() + 4 + 186, file.begin() + 4 + 196);
  // Offsets are stored with the high byte first, so 0x1234 becomes 0x12, 0x34. The reserved byte
  // is written as 0 between the gains and the offsets.
  EXPECT_EQ(entry, (std::vector<uint8_t>{0x81, 0x82, 0x83, 0x00, 0x12, 0x34, 0x05, 0x67, 0xfe, 0xdc}));
  int32_t value = 0;
  ASSERT_EQ(APP_FAC_GetADCCalibBOffset(&value), 0);
  // The top bit of this offset is set. It has to come back as 65244, and a sign extension on the
  // way would give -292.
  EXPECT_EQ(value, 0xfedc);
  // The PC entry is untouched.
  const FacInfo info = Info();
  // Entries 0 and 2 begin with equal bytes here, so comparing them shows a measurement that landed
  // in one of them by mistake.
  EXPECT_EQ(std::memcmp(&info.ADCCalib[0], &info.ADCCalib[2], sizeof(FacADCCalib)), 0);
}

TEST_F(Calibration, TrimmingChangesTheEntryInMemoryAndTheHardwareButWritesNoFile) {
  Display().video_group = 3;
  SetEntry(0, {1, 2, 3, 0, 4, 5, 6});
  // Values too large for their field are cut and not refused: 0x1ff keeps 0xff, which is 255, and
  // 0x12345 keeps 0x2345, which is 9029.
  EXPECT_EQ(APP_FAC_SetADCCalibRGain(0x1ff), 0);    // the low byte
  EXPECT_EQ(APP_FAC_SetADCCalibGOffset(0x12345), 0);  // the low 16 bits
  // Each setter sends the whole entry, not just the changed field. The second call still carries
  // the 255 set by the first, so trims add up.
  EXPECT_EQ(Take(), (Calls_{"VideoExt_SetADCCalib 255 2 3 4 5 6", "VideoExt_SetADCCalib 255 2 3 4 9029 6"}));
  int32_t gain = 0, offset = 0;
  ASSERT_EQ(APP_FAC_GetADCCalibRGain(&gain), 0);
  ASSERT_EQ(APP_FAC_GetADCCalibGOffset(&offset), 0);
  EXPECT_EQ(gain, 0xff);
  EXPECT_EQ(offset, 0x2345);
  EXPECT_EQ(NewRecordWrites(), 0);
  // The setters hand the entry on without the digital test the load makes.
  Display().video_group = 2;
  Display().digital = true;
  EXPECT_EQ(APP_FAC_SetADCCalibBGain(9), 0);
  EXPECT_EQ(Info().ADCCalib[2].BGain, 9);
  // One call goes out although the source is digital, where APP_FAC_LoadADCCalibValue would have
  // made none.
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(APP_FAC_GetADCCalibRGain(nullptr), -1);
}

// ---------------------------------------------------------------- spread spectrum

TEST_F(Calibration, SpreadValueZeroSwitchesSpreadSpectrumOffAndThreeOnAtLevelThree) {
  ASSERT_EQ(APP_FAC_SetSpreadValue(0), 0);
  // The arguments are the switch and then the level. A level of 0 clears both fields of the
  // record, and any level set later has to turn the switch on again.
  EXPECT_EQ(Take(), (Calls_{"VideoExt_SetSpread 0 0"}));
  EXPECT_EQ(Info().Spread, 0u);
  EXPECT_EQ(Info().SpreadValue, 0u);
  // Switch and level change together in a single save, so the file is written once and not twice.
  EXPECT_EQ(NewRecordWrites(), 1);
  ASSERT_EQ(APP_FAC_SetSpreadValue(3), 0);
  EXPECT_EQ(Take(), (Calls_{"VideoExt_SetSpread 1 3"}));
  EXPECT_EQ(Info().Spread, 1u);
  EXPECT_EQ(Info().SpreadValue, 3u);
  EXPECT_EQ(NewRecordWrites(), 1);
  // The switch alone keeps the level.
  ASSERT_EQ(APP_FAC_SetSpread(0), 0);
  // Switching off this way still passes level 3, unlike setting the value to 0, which passes level
  // 0. The kept level is what the getter returns below.
  EXPECT_EQ(Take(), (Calls_{"VideoExt_SetSpread 0 3"}));
  int32_t on = -1, level = -1;
  ASSERT_EQ(APP_FAC_GetSpread(&on), 0);
  ASSERT_EQ(APP_FAC_GetSpreadValue(&level), 0);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(level, 3);
}

// ---------------------------------------------------------------- panel tables

TEST_F(Calibration, TheSameWhiteBalanceIndexWritesNoFileButIsSelectedAndAppliedAgain) {
  int32_t index = -1;
  ASSERT_EQ(APP_FAC_GetWBIndex(&index), 0);
  ASSERT_EQ(index, 1);  // panel 4's own tables
  Display().colour_temp = 2;
  ASSERT_EQ(APP_FAC_SetWBIndex(1), 0);
  // The colour temperature is read and set again to the same value, 2, once the panel table has
  // been selected. The exact list fixes this order: selecting the table last would leave the
  // temperature applied from the previous one.
  EXPECT_EQ(Take(), (Calls_{"WB_SetPanel 1", "APP_Video_GetColorTemp", "APP_Video_SetColorTemp 2"}));
  EXPECT_EQ(NewPanelWrites(), 0);
  EXPECT_EQ(NewRecordWrites(), 0);
  // Another index is stored in the panel record, then applied the same way.
  ASSERT_EQ(APP_FAC_SetWBIndex(0), 0);
  EXPECT_EQ(Take(), (Calls_{"WB_SetPanel 0", "APP_Video_GetColorTemp", "APP_Video_SetColorTemp 2"}));
  EXPECT_EQ(NewPanelWrites(), 1);
  const std::vector<uint8_t> panel = File("/etc/backup/PanelWBCfg");
  // Four bytes come first, then one byte per index. Byte 4 is the white balance index just set to
  // 0, and byte 5 keeps its 1 because this call must not disturb it.
  ASSERT_EQ(panel.size(), 6u);
  EXPECT_EQ(panel[4], 0);
  EXPECT_EQ(panel[5], 1);
  ASSERT_EQ(APP_FAC_GetWBIndex(&index), 0);
  EXPECT_EQ(index, 0);
}

TEST_F(Calibration, TheSameMinMaxIndexWritesNoFileButIsSelectedAgain) {
  // Index 1 is already held on panel 4, so only the two selecting calls are made. Index 2 below
  // differs and costs one panel write.
  ASSERT_EQ(APP_FAC_SetVideoMinMaxIndex(1), 0);
  EXPECT_EQ(Take(), (Calls_{"VideoMinMax_SetPanel 1", "VideoMinMax_SelectRange 0"}));
  EXPECT_EQ(NewPanelWrites(), 0);
  ASSERT_EQ(APP_FAC_SetVideoMinMaxIndex(2), 0);
  EXPECT_EQ(NewPanelWrites(), 1);
  int32_t index = -1;
  ASSERT_EQ(APP_FAC_GetVideoMinMaxIndex(&index), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(APP_FAC_GetVideoMinMaxIndex(nullptr), -1);
}

// ---------------------------------------------------------------- picture-mode data

TEST_F(Calibration, PictureModeItemWritesThatValueOfTheModeAndAppliesItToTheMainWindow) {
  // Mode 1 holds contrast 10, brightness 20, saturation 30, hue 40, sharpness 50.
  VDLParam held;
  // Clears the padding and the unused part of the body as well, so the record has no undefined
  // bytes when it is copied into the fake's map.
  std::memset(&held, 0, sizeof held);
  held.ParamType = _PARA_PM_MENU_DATA_;
  held.Body.PM.VideoGroup = 8;
  held.Body.PM.PictureMode = 1;
  const uint16_t values[5] = {10, 20, 30, 40, 50};
  std::memcpy(held.Body.PM.Values, values, sizeof values);
  struct Case {
    int32_t item;
    const char* applied;
    const char* written;
  };
  // The item number is the position in the five values: item 2 replaces the third, turning 10 20
  // 30 40 50 into 10 20 77 40 50. The other four must be written back unchanged.
  const Case cases[] = {
      {2, "APP_Video_SetSaturation 0 77", "VDL_EXT_SetParameter 14 0 8 0 1 10 20 77 40 50"},
      {0, "APP_Video_SetContrast 0 77", "VDL_EXT_SetParameter 14 0 8 0 1 77 20 30 40 50"},
      {1, "APP_Video_SetBrightness 0 77", "VDL_EXT_SetParameter 14 0 8 0 1 10 77 30 40 50"},
      {3, "APP_Video_SetHue 0 77", "VDL_EXT_SetParameter 14 0 8 0 1 10 20 30 77 50"},
      {4, "APP_Video_SetSharpness 0 77", "VDL_EXT_SetParameter 14 0 8 0 1 10 20 30 40 77"},
  };
  for (const Case& c : cases) {
    // Puts the original values back for every case. Without this the 77 from the previous case
    // would still be in the record and the next expected text would not match.
    Display().params[{_PARA_PM_MENU_DATA_, 1}] = held;
    // Drops the read that APP_FAC_GetPMData made at the end of the previous case.
    Take();
    int32_t record[3] = {1, c.item, 77};
    ASSERT_EQ(APP_FAC_SetPMData(record), 0) << c.item;
    // The order is read, write, apply. The read request carries only its key, hence the five
    // zeros, and the value reaches the main window only after the record has been written.
    EXPECT_EQ(Take(), (Calls_{"VDL_EXT_GetParameter 14 0 8 0 1 0 0 0 0 0", c.written, c.applied})) << c.item;
    int32_t read[3] = {1, c.item, -1};
    ASSERT_EQ(APP_FAC_GetPMData(read), 0);
    EXPECT_EQ(read[2], 77) << c.item;
  }
  // The records handed to the display layer were zero-filled apart from their fields.
  EXPECT_EQ(Display().dirty_pm_records, 0);
  EXPECT_EQ(NewRecordWrites(), 0);
}

TEST_F(Calibration, PictureModeDataOfAnUnknownItemWritesNothing) {
  // Valid items are 0 to 4. With 5 the record is still read, but nothing is written or applied,
  // and the call returns 0 all the same.
  int32_t record[3] = {1, 5, 77};
  EXPECT_EQ(APP_FAC_SetPMData(record), 0);
  EXPECT_EQ(Take(), (Calls_{"VDL_EXT_GetParameter 14 0 8 0 1 0 0 0 0 0"}));
  int32_t read[3] = {1, 5, -1};
  EXPECT_EQ(APP_FAC_GetPMData(read), 0);
  // The output keeps the caller's -1. A return of 0 therefore does not prove that a value was
  // delivered.
  EXPECT_EQ(read[2], -1);
  EXPECT_EQ(APP_FAC_SetPMData(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetPMData(nullptr), -1);
}

// A record that could not be read is not written back: the mode's other four values would become 0.
TEST_F(Calibration, PictureModeDataIsNotWrittenWhenItsRecordCannotBeRead) {
  Display().get_result = VDL_FAILED;
  int32_t record[3] = {1, 2, 77};
  EXPECT_EQ(APP_FAC_SetPMData(record), -1);
  EXPECT_EQ(Take(), (Calls_{"VDL_EXT_GetParameter 14 0 8 0 1 0 0 0 0 0"}));
}

// ---------------------------------------------------------------- records of the display layer

TEST_F(Calibration, ValueCurvesAreFivePointRecordsOfTheirParameter) {
  struct Case {
    int (*set)(int32_t*);
    int (*get)(int32_t*);
    const char* written;
  };
  // The first number is the parameter type and the 8 is the video group, followed by the five
  // points. The volume curve belongs to no video group, so its record has one number fewer.
  const Case cases[] = {
      {APP_FAC_SetHueData, APP_FAC_GetHueData, "VDL_EXT_SetParameter 7 8 1 2 3 4 5"},
      {APP_FAC_SetSharpnessData, APP_FAC_GetSharpnessData, "VDL_EXT_SetParameter 8 8 1 2 3 4 5"},
      {APP_FAC_SetColorData, APP_FAC_GetColorData, "VDL_EXT_SetParameter 9 8 1 2 3 4 5"},
      {APP_FAC_SetBrightnessData, APP_FAC_GetBrightnessData, "VDL_EXT_SetParameter 10 8 1 2 3 4 5"},
      {APP_FAC_SetContrastData, APP_FAC_GetContrastData, "VDL_EXT_SetParameter 11 8 1 2 3 4 5"},
      {APP_FAC_SetBacklightData, APP_FAC_GetBacklightData, "VDL_EXT_SetParameter 12 8 1 2 3 4 5"},
      {APP_FAC_SetVolumeData, APP_FAC_GetVolumeData, "VDL_EXT_SetParameter 0 1 2 3 4 5"},
  };
  Take();
  for (const Case& c : cases) {
    int32_t points[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(c.set(points), 0) << c.written;
    EXPECT_EQ(Take(), Calls_{c.written});
    int32_t read[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(c.get(read), 0) << c.written;
    EXPECT_EQ(std::vector<int32_t>(read, read + 5), (std::vector<int32_t>{1, 2, 3, 4, 5})) << c.written;
    // Removes the call made by the getter, so that the next case compares only its own write.
    Take();
    EXPECT_EQ(c.set(nullptr), -1);
    EXPECT_EQ(c.get(nullptr), -1);
  }
  Take();
  // A write refused by the display layer must reach the caller as -1.
  Display().set_result = VDL_FAILED;
  int32_t points[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(APP_FAC_SetHueData(points), -1);
}

TEST_F(Calibration, SoundModeDataIsWrittenAndTheSoundModeApplied) {
  // The three words are sound mode, item and value. After the write the mode named in the record,
  // 2, is applied.
  int32_t record[3] = {2, 3, 9};
  ASSERT_EQ(APP_FAC_SetAMData(record), 0);
  EXPECT_EQ(Take(), (Calls_{"VDL_EXT_SetParameter 6 2 3 9", "APP_Audio_SetAudioMode 2"}));
  int32_t read[3] = {2, 3, 0};
  ASSERT_EQ(APP_FAC_GetAMData(read), 0);
  EXPECT_EQ(read[2], 9);
  Display().get_result = VDL_FAILED;
  EXPECT_EQ(APP_FAC_GetAMData(read), -1);
}

TEST_F(Calibration, WhiteBalanceGainsAndOffsetsAreTheDisplayLayersFields) {
  // The position in these arrays is the field number of the display layer: gains are 0 to 2 and
  // offsets 3 to 5. Both arrays must keep the same order.
  int (*setters[6])(int32_t) = {APP_FAC_SetRGain,   APP_FAC_SetGGain,   APP_FAC_SetBGain,
                                APP_FAC_SetROffset, APP_FAC_SetGOffset, APP_FAC_SetBOffset};
  int (*getters[6])(int32_t*) = {APP_FAC_GetRGain,   APP_FAC_GetGGain,   APP_FAC_GetBGain,
                                 APP_FAC_GetROffset, APP_FAC_GetGOffset, APP_FAC_GetBOffset};
  for (int field = 0; field < 6; field++) {
    // Each field gets its own value, 100 to 105, so two swapped fields cannot pass.
    EXPECT_EQ(setters[field](100 + field), 0);
    int32_t value = 0;
    EXPECT_EQ(getters[field](&value), 0);
    EXPECT_EQ(value, 100 + field);
    EXPECT_EQ(Take(), (Calls_{"WB_SetValue " + std::to_string(field) + " " + std::to_string(100 + field),
                              "WB_GetValue " + std::to_string(field)}));
    // This runs after the take, so a display call made for a null pointer would turn up in the
    // list of the next field.
    EXPECT_EQ(getters[field](nullptr), -1);
  }
  Display().get_result = VDL_FAILED;
  int32_t value = 0;
  EXPECT_EQ(APP_FAC_GetRGain(&value), -1);
}

TEST_F(Calibration, PWMLowerLimitIsPictureCommand46OfTheMainWindow) {
  EXPECT_EQ(APP_FAC_SetPWMLowerLimit(33), 0);
  EXPECT_EQ(Take(), (Calls_{"VDL_EXT_SetParameter 16 0 46 33"}));
}

// ---------------------------------------------------------------- prescales

TEST_F(Calibration, APrescaleOfZeroIsRefusedBeforeItIsStored) {
  ASSERT_EQ(Info().PrescaleDEMOD, 18u);
  // The refusal comes before both the store and the display layer: the call list stays empty, no
  // file is written, and the getters below still return the defaults 18 and 15.
  EXPECT_EQ(APP_FAC_SetAudio_Prescale_DEMOD(0), -1);
  EXPECT_EQ(APP_FAC_SetAudio_Prescale_ADC(0), -1);
  EXPECT_EQ(APP_FAC_SetAudio_Prescale_I2SA_DIN(0), -1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(NewRecordWrites(), 0);
  int32_t value = 0;
  ASSERT_EQ(APP_FAC_GetAudio_Prescale_DEMOD(&value), 0);
  EXPECT_EQ(value, 18);
  ASSERT_EQ(APP_FAC_GetAudio_Prescale_I2SA_DIN(&value), 0);
  EXPECT_EQ(value, 15);
}

TEST_F(Calibration, PrescalesAreSentToTheirAudioChannelsAndSaved) {
  struct Case {
    int (*set)(int32_t);
    int (*get)(int32_t*);
    Calls_ calls;
  };
  // The second number is the audio channel. The I2SA_DIN prescale feeds channels 4 and 5, so one
  // set makes two calls but still only one file write.
  const Case cases[] = {
      {APP_FAC_SetAudio_Prescale_ADC, APP_FAC_GetAudio_Prescale_ADC, {"VDL_EXT_SetParameter 2 0 21"}},
      {APP_FAC_SetAudio_Prescale_DEMOD, APP_FAC_GetAudio_Prescale_DEMOD, {"VDL_EXT_SetParameter 2 1 21"}},
      {APP_FAC_SetAudio_Prescale_I2SA_DIN, APP_FAC_GetAudio_Prescale_I2SA_DIN,
       {"VDL_EXT_SetParameter 2 4 21", "VDL_EXT_SetParameter 2 5 21"}},
      // Kept for the start-up only: nothing reaches the display layer.
      {APP_FAC_SetAudio_Prescale_HeadPhone, APP_FAC_GetAudio_Prescale_HeadPhone, {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.set(21), 0);
    EXPECT_EQ(Take(), c.calls);
    EXPECT_EQ(NewRecordWrites(), 1);
    int32_t value = 0;
    ASSERT_EQ(c.get(&value), 0);
    EXPECT_EQ(value, 21);
  }
  // Only the low byte is kept, so 0x102 reads back as 2.
  ASSERT_EQ(APP_FAC_SetAudio_OverModulation(0x102), 0);
  uint8_t over = 0;
  ASSERT_EQ(APP_FAC_GetAudio_OverModulation(&over), 0);
  EXPECT_EQ(over, 2);
  EXPECT_TRUE(Take().empty());
  // A refusal of the display layer is reported; the value is kept.
  Display().set_result = VDL_FAILED;
  // The value is stored before it is sent, and a failed send does not undo that. The caller gets
  // -1 while the record already holds 22.
  EXPECT_EQ(APP_FAC_SetAudio_Prescale_ADC(22), -1);
  EXPECT_EQ(Info().PrescaleADC, 22u);
}

// ---------------------------------------------------------------- display defaults

TEST_F(Calibration, DisplayDefaultsAreRestoredOnlyAfterGeneratedFactoryDefaults) {
  // The next start reads the stored record: no defaults were generated, the display keeps its own.
  fac::ResetStore();
  // Only the state in memory was dropped, so this start finds the file written during SetUp and
  // has no reason to generate defaults.
  ASSERT_EQ(APP_FAC_Init(), 0);
  ASSERT_EQ(APP_FAC_IsDefaultGenerated(), 0);
  Take();
  EXPECT_EQ(APP_FAC_RestoreVDLDefault(), 0);
  EXPECT_TRUE(Take().empty());
  // A start without a stored record (a panel without tables of its own) generates the defaults.
  FreshSet();
  calibfake::Reset();
  Board(8);
  ASSERT_EQ(APP_FAC_Init(), 0);
  ASSERT_EQ(APP_FAC_IsDefaultGenerated(), 1);
  Take();
  EXPECT_EQ(APP_FAC_RestoreVDLDefault(), 0);
  // The white balance defaults come before the colour temperature, and both panel tables are
  // selected last. Index 0 is chosen here, where panel 4 uses 1. The ADC defaults are fetched from
  // type 2 down to type 0.
  EXPECT_EQ(Take(), (Calls_{"WB_SetDefault 3", "APP_Video_SetColorTemp 1", "VideoMinMax_SetDefault 3",
                            "VideoMisc_SetDefault 3", "PM_SetDefault 3", "SM_SetDefault 3",
                            "VDLAudioMisc.SetDefault 3", "VideoExt_GetDefaultCalib 2", "VideoExt_GetDefaultCalib 1",
                            "VideoExt_GetDefaultCalib 0", "WB_SetPanel 0", "VideoMinMax_SetPanel 0"}));
  const FacInfo info = Info();
  for (uint32_t type = 0; type < 3; type++) {
    const VDLCalib d = calibfake::DefaultCalib(type);
    const FacADCCalib& e = info.ADCCalib[type];
    // Compared member by member because the stored entry has a reserved member that the display
    // layer's record lacks. It must be 0.
    EXPECT_EQ(std::vector<int>({e.RGain, e.GGain, e.BGain, e.Reserved, e.ROffset, e.GOffset, e.BOffset}),
              std::vector<int>({d.RGain, d.GGain, d.BGain, 0, d.ROffset, d.GOffset, d.BOffset}))
        << "type " << type;
  }
}

}  // namespace
