// Value ranges and picture modes: menu values to register values and back, the ranges' defaults
// and panel, and the picture modes' records as the client receives them.
#include <cstdio>
#include <cstring>

#include "VDLVideo.h"
#include "Utility.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

class Picture : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    WriteDefaults();
    ASSERT_EQ(VideoMinMax_SetDefault(0, 0, 0), VDL_OK);
    ASSERT_EQ(PM_SetDefault(0, 0, 0), VDL_OK);
    ClearCalls();
  }
  void TearDown() override {
    std::remove(plat::Path("/etc/arib/FacInfo").c_str());
    std::remove(plat::Path("./Misc/system.cfg").c_str());
    VdlTest::TearDown();
  }
  // Shows `input` in window 0 with `code` as its signal and applies it.
  static void Show(uint32_t input, uint32_t code = 0xD0, uint32_t window = 0) {
    SavedPath[window] = {input, 1, 1};
    Scripted().signal[window] = {static_cast<uint8_t>(code), 0, 720, 480, 0, 60};
    ASSERT_EQ(VideoMinMax_SelectRange(window), VDL_OK);
    ASSERT_EQ(PM_Apply(window), VDL_OK);
    ClearCalls();
  }
  static void SetRange(uint32_t item, std::initializer_list<int32_t> v) {
    ASSERT_EQ(VideoMinMax_SetRange(item, 8, std::vector<int32_t>(v).data()), VDL_OK);
    ClearCalls();
  }
};

TEST_F(Picture, MenuToRegisterAndBack) {
  Show(301);
  struct Case {
    uint32_t item;
    int32_t lo, mid, hi;
    uint32_t menu;
    uint16_t reg;
  } cases[] = {
      {VDL_RANGE_CONTRAST, 0, 128, 255, 25, 64},      {VDL_RANGE_CONTRAST, 0, 128, 255, 100, 255},
      {VDL_RANGE_CONTRAST, 0, 128, 255, 0, 0},        {VDL_RANGE_CONTRAST, 0, 128, 255, 50, 128},
      {VDL_RANGE_BRIGHTNESS, -128, 0, 127, 0, 0xFF80}, {VDL_RANGE_SHARPNESS, -10, 0, 10, 0, 0xFFF6},
      {VDL_RANGE_SATURATION, -10, 0, 10, 0, 0xFFF6},  {VDL_RANGE_HUE, 0, 128, 255, 75, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " menu " + std::to_string(c.menu));
    SetRange(c.item, {c.lo, 0, c.mid, 0, c.hi});
    EXPECT_EQ(VideoMinMax_MenuToReg(c.item, 0, c.menu), c.reg);
  }
  SetRange(VDL_RANGE_CONTRAST, {0, 0, 128, 0, 255});
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 255), 99);
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 128), 50);
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 64), 25);
  // Saturation has no sign bit: 0x81 is 129, never negative.
  SetRange(VDL_RANGE_SATURATION, {0, 0, 128, 0, 255});
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_SATURATION, 0, 0x81), 50 + (1 * 98 + 127) / 254);
  // The slots: menu to register through slot 18 (contrast), back through slot 23.
  EXPECT_EQ(VDLVideoMinMax.Slot[18 - 5](0, 25, 0, 0, 0), 64u);
  EXPECT_EQ(VDLVideoMinMax.Slot[23 - 5](0, 255, 0, 0, 0), 99u);
}

// A range with no lower or upper half reads the register at its end instead of dividing by zero.
TEST_F(Picture, FlatRangeHalvesDoNotDivide) {
  Show(301);
  SetRange(VDL_RANGE_CONTRAST, {100, 0, 100, 0, 100});
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 50), 0);
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 150), 100);
  EXPECT_EQ(VideoMinMax_RegToMenu(VDL_RANGE_CONTRAST, 0, 100), 50);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 0, 10), 100);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 2, 10), 0);  // no third window
}

TEST_F(Picture, ThePcInputHasItsOwnContrastAndBrightness) {
  Show(451);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_BRIGHTNESS, 0, 0), 0xFF00);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_BRIGHTNESS, 0, 75), 128);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 0, 50), 127);
  // The sub window on another input keeps the group's own range.
  Show(301, 0xD0, 1);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 1, 50), 128);
}

TEST_F(Picture, RangesFollowTheSignalsGroup) {
  Show(301);
  int32_t v[5];
  ASSERT_EQ(VideoMinMax_GetRange(VDL_RANGE_CONTRAST, 8, v), VDL_OK);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{0, 64, 128, 192, 255}));
  Show(501);
  ASSERT_EQ(VideoMinMax_GetRange(VDL_RANGE_CONTRAST, 8, v), VDL_OK);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{10, 60, 130, 190, 250}));
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 0, 50), 130);
  // No input: nothing is selected, group 8 reaches no row.
  SavedPath[0] = {VDL_INPUT_NONE, 0, 7};
  EXPECT_EQ(VideoMinMax_SelectRange(0), VDL_FAILED);
  EXPECT_EQ(VideoMinMax_GetRange(VDL_RANGE_CONTRAST, 8, v), VDL_FAILED);
  EXPECT_EQ(VideoMinMax_GetRange(VDL_RANGE_CONTRAST, 6, v), VDL_FAILED);
  EXPECT_EQ(VideoMinMax_MenuToReg(VDL_RANGE_CONTRAST, 0, 50), 130);  // still HDMI's
}

// A changed range marks the record and re-applies window 0's picture.
TEST_F(Picture, ARangeChangeIsStoredAndApplied) {
  VDL_CFG_Init();
  Show(301);
  const int32_t range[5] = {0, 10, 20, 30, 40};
  ASSERT_EQ(VDLVideoMinMax.Slot[8 - 5](8, reinterpret_cast<uintptr_t>(range), 0, 0, 0), VDL_OK);  // brightness
  EXPECT_NE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_VIDEO_MIN_MAX), 0u);
  EXPECT_EQ(CallsOf("brightness"), (std::vector<std::string>{"brightness 0 16"}));  // menu 40 of 0-20
}

TEST_F(Picture, DefaultsByModeAndPanel) {
  VDL_CFG_Init();
  Show(301);
  SetRange(VDL_RANGE_HUE, {1, 2, 3, 4, 5});
  ASSERT_EQ(VideoMinMax_SetDefault(1, 0, 0), VDL_OK);
  EXPECT_TRUE(log_->Contains("No user setting for VideoMinMax"));
  int32_t v[5];
  ASSERT_EQ(VideoMinMax_GetRange(VDL_RANGE_HUE, 8, v), VDL_OK);
  EXPECT_EQ(v[2], 3);
  // A panel without defaults: the assertion, and the table stays.
  const uint32_t panel = 1;
  ASSERT_EQ(VideoMinMax_Init(&panel), VDL_OK);
  EXPECT_EQ(VideoMinMax_SetDefault(0, 0, 0), VDL_FAILED);
  EXPECT_TRUE(log_->Contains("pMinMax != ((void *)0)"));
  ASSERT_EQ(VideoMinMax_GetRange(VDL_RANGE_HUE, 8, v), VDL_OK);
  EXPECT_EQ(v[2], 3);
}

TEST_F(Picture, TheBacklightRangeIsThePanels) {
  struct Case {
    uint8_t panel;
    std::vector<int32_t> backlight;
  } cases[] = {{0, {70, 45, 80, 80, 100}}, {3, {20, 45, 30, 80, 100}}, {6, {25, 45, 35, 80, 100}},
               {5, {40, 45, 55, 80, 100}}, {9, {50, 45, 74, 80, 100}}};
  for (const Case& c : cases) {
    // The factory store's panel byte at file offset 213.
    std::vector<uint8_t> fac(220, 0);
    fac[213] = c.panel;
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/FacInfo"), fac.data(), fac.size()));
    ASSERT_EQ(VideoMinMax_SetDefault(0, 0, 0), VDL_OK);
    for (int32_t group : {0, 5}) {
      int32_t v[5];
      ASSERT_EQ(VideoMinMax_GetRange(VDL_RANGE_BACKLIGHT, group, v), VDL_OK);
      EXPECT_EQ(std::vector<int32_t>(v, v + 5), c.backlight) << int(c.panel);
    }
  }
}

TEST_F(Picture, ThePanelTypeComesFromTheFactoryStoreElseTheBoard) {
  std::vector<uint8_t> fac(214, 0);
  fac[213] = 7;
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/FacInfo"), fac.data(), fac.size()));
  EXPECT_EQ(GetPanelTypeID(), 7u);
  // Too short for the panel byte: the board description says.
  fac.resize(213);
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/FacInfo"), fac.data(), fac.size()));
  const char cfg[] = "[Display]\nPanelType = 4\n";
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("./Misc/system.cfg"), cfg, sizeof cfg - 1));
  EXPECT_EQ(GetPanelTypeID(), 4u);
  EXPECT_TRUE(log_->Contains("Open factory file failed, get the panel id from system.cfg"));
  // No factory store at all (a set whose factory settings were never stored) is no failure.
  log_->Clear();
  std::remove(plat::Path("/etc/arib/FacInfo").c_str());
  EXPECT_EQ(GetPanelTypeID(), 4u);
  EXPECT_FALSE(log_->Contains("failed"));
  // Neither: index 0 after the description's error line.
  std::remove(plat::Path("./Misc/system.cfg").c_str());
  EXPECT_EQ(GetPanelTypeID(), 0u);
  EXPECT_TRUE(log_->Contains("Get PanelID failed!!"));
  Corv_Util_ParamParser_Free();
}

// ------------------------------------------------------------------ picture modes

TEST_F(Picture, ContrastIsClampedAndLimitedOnTheWay) {
  Show(301);
  ASSERT_EQ(PM_SetContrast(0, 150), VDL_OK);
  uint32_t menu = 0;
  ASSERT_EQ(PM_GetContrast(0, &menu), VDL_OK);
  EXPECT_EQ(menu, 100u);
  EXPECT_EQ(CallsOf("contrast").back(), "contrast 0 510");  // 2 x 255
  SetRange(VDL_RANGE_CONTRAST, {0, 0, 128, 0, 300});
  ASSERT_EQ(PM_SetContrast(0, 100), VDL_OK);
  EXPECT_EQ(CallsOf("contrast"), (std::vector<std::string>{"contrast 0 511"}));
  ClearCalls();
  ASSERT_EQ(PM_SetContrast(0, 0), VDL_OK);
  EXPECT_EQ(CallsOf("contrast"), (std::vector<std::string>{"contrast 0 0"}));
}

TEST_F(Picture, HueFollowsTheSignalOffTheDigitalPath) {
  struct Case {
    uint32_t input;
    uint8_t id;  // device signal id (analog inputs)
    uint32_t sent;
  } cases[] = {
      {111, 0xFC, 100},  // 202: the neutral value
      {111, 0xD0, 140},  // 201: the menu's
      {401, 0x9F, 140},  // 213 on component
      {301, 0x9F, 100},  // 213 elsewhere
      {113, 0x00, 140},  // digital: whatever the signal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " id " + std::to_string(c.id));
    Show(c.input, c.id);
    SetRange(VDL_RANGE_HUE, {0, 0, 100, 0, 200});
    ASSERT_EQ(PM_SetHue(0, 70), VDL_OK);
    EXPECT_EQ(CallsOf("hue"), (std::vector<std::string>{"hue 0 " + std::to_string(c.sent)}));
    uint32_t menu = 0;
    ASSERT_EQ(PM_GetHue(0, &menu), VDL_OK);
    EXPECT_EQ(menu, 70u);
    ClearCalls();
  }
}

TEST_F(Picture, StoredRegisterValuesWinUntilTheMenuChanges) {
  Show(301);
  const uint16_t regs[5] = {300, 20, 30, 40, 50};
  ASSERT_EQ(PM_SetRegData(0, 8, 0, 1, regs), VDL_OK);
  // Only a loaded record sets the flags: write them as a factory record would.
  uint8_t record[3312];
  uint32_t size = sizeof record;
  ASSERT_EQ(VDLVideoPM.Head.SaveData(record, &size), VDL_OK);
  const uint32_t at = 64 + ((0 * 7 + 0) * 4 + 1) * 58;  // window 0, group AV, Standard
  record[at] = 0x80 | 0x40;                              // contrast and brightness from registers
  ASSERT_EQ(VDLVideoPM.Head.LoadData(record, size), VDL_OK);
  ASSERT_EQ(PM_Apply(0), VDL_OK);
  EXPECT_EQ(CallsOf("contrast"), (std::vector<std::string>{"contrast 0 511"}));
  EXPECT_EQ(CallsOf("brightness"), (std::vector<std::string>{"brightness 0 20"}));
  uint32_t menu = 0;
  ASSERT_EQ(PM_GetBrightness(0, &menu), VDL_OK);
  EXPECT_EQ(menu, 58u);  // 20 read back through the brightness range
  ClearCalls();
  ASSERT_EQ(PM_SetBrightness(0, 60), VDL_OK);  // a menu change drops the flag
  EXPECT_EQ(CallsOf("brightness"), (std::vector<std::string>{"brightness 0 25"}));  // menu 60 of -128..127
}

TEST_F(Picture, PictureCommands) {
  Show(301);
  ASSERT_EQ(PM_SetPictureCommand(0, 1, 3), VDL_OK);
  EXPECT_EQ(CallsOf("pictcmd"), (std::vector<std::string>{"pictcmd 1 3"}));
  for (uint32_t mode : {0u, 2u, 3u, 1u}) {
    ASSERT_EQ(PM_SetPictureMode(0, mode), VDL_OK);
    uint32_t nr = 0;
    ASSERT_EQ(PM_GetPictureCommand(0, 1, &nr), VDL_OK);
    EXPECT_EQ(nr, 3u) << mode;
  }
  // The dynamic backlight stays off on the PC input.
  Show(451);
  ASSERT_EQ(PM_SetPictureCommand(0, 45, 1), VDL_OK);
  EXPECT_EQ(CallsOf("pictcmd"), (std::vector<std::string>{"pictcmd 45 0"}));
  uint32_t v = 9;
  ASSERT_EQ(PM_GetPictureCommand(0, 45, &v), VDL_OK);
  EXPECT_EQ(v, 0u);
  // Motion compensation has its own call; the backlight goes through its range.
  ClearCalls();
  ASSERT_EQ(PM_SetPictureCommand(0, 21, 2), VDL_OK);
  ASSERT_EQ(PM_SetPictureCommand(0, 24, 100), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"memc 2", "pictcmd 24 100"}));
  // A command the record has no place for is sent but not kept.
  ASSERT_EQ(PM_SetPictureCommand(0, 44, 1), VDL_OK);
  EXPECT_EQ(PM_GetPictureCommand(0, 30, &v), VDL_OK);
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(log_->Contains("Command not support"));
}

TEST_F(Picture, ModesSourceEffectAndGroupsWithoutAnInput) {
  Show(301);
  ASSERT_EQ(PM_SetPictureMode(0, 7), VDL_OK);  // Standard
  uint32_t mode = 9;
  ASSERT_EQ(PM_GetPictureMode(0, &mode), VDL_OK);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(CallsOf("contrast"), (std::vector<std::string>{"contrast 0 256"}));  // Standard's 50
  ClearCalls();
  ASSERT_EQ(Disp_SetPictureMode(0, 3), VDL_OK);  // Vivid: contrast 80
  EXPECT_EQ(CallsOf("contrast"), (std::vector<std::string>{"contrast 0 408"}));
  ASSERT_EQ(Disp_GetPictureMode(0, &mode), VDL_OK);
  EXPECT_EQ(mode, 3u);

  EXPECT_EQ(PM_SetSourceEffect(0, 1), VDL_BAD_PARAMETER);
  uint32_t effect = 9;
  ASSERT_EQ(PM_GetSourceEffect(0, &effect), VDL_OK);
  EXPECT_EQ(effect, 0u);

  SavedPath[0] = {VDL_INPUT_NONE, 0, 7};
  EXPECT_EQ(PM_SetPictureMode(0, 2), VDL_FAILED);
  EXPECT_EQ(PM_Apply(0), VDL_FAILED);
  SavedPath[1] = {VDL_INPUT_NONE, 0, 7};
  ClearCalls();
  EXPECT_EQ(PM_Apply(1), VDL_OK);  // the empty sub window: nothing
  EXPECT_EQ(PM_SetSharpness(1, 20), VDL_OK);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Picture, UserDefaultsOfTheCurrentGroupOnly) {
  Show(301);
  uint16_t values[5] = {1, 2, 3, 4, 5};
  for (uint32_t mode = 0; mode < 4; mode++) ASSERT_EQ(PM_SetMenuData(0, 8, 0, mode, values), VDL_OK);
  ASSERT_EQ(PM_SetMenuData(0, 1, 0, 0, values), VDL_OK);  // the analog tuner's User
  ASSERT_EQ(PM_SetDefault(2, 0, 0), VDL_OK);
  for (uint32_t mode = 0; mode < 4; mode++) {
    uint16_t out[5] = {};
    ASSERT_EQ(PM_GetMenuData(0, 8, 0, mode, out), VDL_OK);
    const std::vector<uint16_t> got(out, out + 5);
    if (mode == 0) EXPECT_EQ(got, (std::vector<uint16_t>{60, 40, 50, 50, 50}));  // contrast, brightness, ...
    else EXPECT_EQ(got, (std::vector<uint16_t>{1, 2, 3, 4, 5})) << mode;
  }
  uint16_t atv[5] = {};
  ASSERT_EQ(PM_GetMenuData(0, 1, 0, 0, atv), VDL_OK);
  EXPECT_EQ(atv[0], 1);
  EXPECT_EQ(PM_GetMenuData(0, 9, 0, 0, atv), VDL_BAD_PARAMETER);
  EXPECT_EQ(PM_GetMenuData(0, 8, 0, 4, atv), VDL_BAD_PARAMETER);
}

TEST_F(Picture, CustomDataCopiesThePictureIntoUser) {
  Show(301);
  ASSERT_EQ(PM_SetPictureMode(0, 3), VDL_OK);  // Vivid
  ASSERT_EQ(PM_ResetCustomData(0), VDL_OK);
  uint16_t out[5] = {};
  ASSERT_EQ(PM_GetMenuData(0, 8, 0, 0, out), VDL_OK);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 5), (std::vector<uint16_t>{80, 40, 70, 55, 80}));
  uint32_t mode = 0;
  ASSERT_EQ(PM_GetPictureMode(0, &mode), VDL_OK);
  EXPECT_EQ(mode, 3u);  // the mode word stays
}

// A mode word past the four modes (a damaged file) reads as Standard, never past the records.
TEST_F(Picture, AStoredModeOutOfRangeIsStandard) {
  uint8_t record[3312];
  uint32_t size = sizeof record;
  ASSERT_EQ(VDLVideoPM.Head.SaveData(record, &size), VDL_OK);
  std::memset(record + 8, 0xFF, 56);
  ASSERT_EQ(VDLVideoPM.Head.LoadData(record, size), VDL_OK);
  Show(301);
  uint32_t mode = 0;
  ASSERT_EQ(PM_GetPictureMode(0, &mode), VDL_OK);
  EXPECT_EQ(mode, 1u);
}

}  // namespace
}  // namespace vdltest
