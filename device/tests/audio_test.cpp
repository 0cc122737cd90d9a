// The audio layer: levels through the volume map, equaliser, routes and S/PDIF, the lip-sync hook,
// prescales, and the analog sound mode through the BTSC chip.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "AN16903A.h"
#include "busctl_testing.h"
#include "sim/i2c.h"
#include "vdl_audio_internal.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

using Attr = std::pair<uint32_t, uint32_t>;

// Starts the layer on known defaults for each test. WriteDefaults comes before VDL_Init because
// tests count on its values, such as mode 3. ClearCalls comes last, since many tests compare the
// whole attribute list and would trip over what the start itself sent.
class Audio : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    WriteDefaults();
    ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
    ClearCalls();
  }
  // Looks for one pair anywhere in the list, ignoring order, repeats and other attributes.
  static bool Has(uint32_t attribute, uint32_t value) {
    const auto a = Attributes();
    return std::find(a.begin(), a.end(), Attr(attribute, value)) != a.end();
  }
};

TEST_F(Audio, VolumeGoesThroughTheMap) {
  // mapped is what the device gets and stored is what the getter returns. The user's value is
  // kept, not the mapped one: 30 is sent as 44 but reads back as 30. Out of range, 150 is limited
  // to 100 in both.
  struct Case {
    int32_t value;
    uint32_t mapped;
    int32_t stored;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {13, 20, 13}, {25, 40, 25}, {30, 44, 30}, {100, 100, 100}, {150, 100, 100}};
  for (const Case& c : cases) {
    ClearCalls();
    EXPECT_EQ(pVDL->Audio->SetVolume(0, c.value), VDL_OK);
    EXPECT_EQ(Attributes(), (std::vector<Attr>{{83, c.mapped}, {84, 100}})) << c.value;
    int32_t stored = -1;
    EXPECT_EQ(VDL_Ext_Audio_GetVolume(0, &stored), VDL_OK);
    EXPECT_EQ(stored, c.stored);
  }
  ClearCalls();
  // Output 1 uses the same map but its own attribute, 85.
  EXPECT_EQ(pVDL->Audio->SetVolume(1, 30), VDL_OK);
  EXPECT_TRUE(Has(85, 44));
  EXPECT_EQ(pVDL->Audio->SetVolume(2, 30), VDL_NOT_SUPPORTED);
}

// A map whose points fall still gives the values between them (signed arithmetic).
TEST_F(Audio, AFallingVolumeMapIsFollowed) {
  // 30 is 5 of the 25 steps from 80 down to 60, so 80 - 4 = 76; 90 is 15 of the 25 from 40 down to
  // 0, so 40 - 24 = 16. The differences are negative, which unsigned arithmetic would wrap.
  const int32_t falling[5] = {100, 80, 60, 40, 0};
  VDLAudioMisc.SetVolumeMap(falling);
  EXPECT_EQ(VDLAudioMisc.MapVolume(13), 90);
  EXPECT_EQ(VDLAudioMisc.MapVolume(30), 76);
  EXPECT_EQ(VDLAudioMisc.MapVolume(90), 16);
}

TEST_F(Audio, BassAndTrebleScaleToTheRegister) {
  EXPECT_EQ(pVDL->Audio->SetBass(0, 100), VDL_OK);
  // 100 becomes 75, with attribute 98 set to 2 before and 0 after. The scale is three quarters,
  // rounded down, so the value 1 below gives 0.
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{98, 2}, {99, 75}, {98, 0}}));
  ClearCalls();
  EXPECT_EQ(pVDL->Audio->SetBass(0, 1), VDL_OK);
  EXPECT_TRUE(Has(99, 0));
  ClearCalls();
  // 140 is limited to 100 before scaling, and the getter shows the limited value. Treble has no
  // writes of 98 around it.
  EXPECT_EQ(pVDL->Audio->SetTreble(0, 140), VDL_OK);
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{101, 75}}));
  int32_t treble = 0;
  EXPECT_EQ(VDL_Ext_Audio_GetTreble(0, &treble), VDL_OK);
  EXPECT_EQ(treble, 100);
  EXPECT_EQ(pVDL->Audio->SetBass(1, 50), VDL_NOT_SUPPORTED);
}

TEST_F(Audio, ModeDataOfTheCurrentModeIsApplied) {
  // The first call is refused for its second argument and the next for its mode, as mode 1 with 0
  // and mode 3 with 1 are both accepted below.
  EXPECT_EQ(VDLAudioMode.SetAudioModeData(1, 2, 10), VDL_BAD_PARAMETER);
  EXPECT_EQ(VDLAudioMode.SetAudioModeData(4, 0, 10), VDL_BAD_PARAMETER);
  uint32_t mode = 0;
  VDLAudioMode.GetCurMode(&mode);
  // The rest of the test needs mode 3 to be the current one, hence the assertion.
  ASSERT_EQ(mode, 3u);  // the defaults' mode
  ClearCalls();
  // The whole mode is sent again, not just the treble: 31 scales to 23 and 10 to 7, while the
  // middle value -3 goes out unscaled as 0xFFFFFFFD.
  EXPECT_EQ(VDLAudioMode.SetAudioModeData(3, 1, 10), VDL_OK);
  // Mode 3 of the defaults: bass 31, middle -3; the new treble 10.
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{98, 2}, {98, 2}, {99, 23}, {98, 0}, {100, 0xFFFFFFFDu}, {101, 7}, {98, 0}}));
  ClearCalls();
  // Mode 1 is not current, so the change is accepted but nothing is sent.
  EXPECT_EQ(VDLAudioMode.SetAudioModeData(1, 0, 10), VDL_OK);
  EXPECT_TRUE(Attributes().empty());
}

TEST_F(Audio, RoutesAndSpdif) {
  struct Case {
    uint32_t output, input;
    VDL_RESULT result;
    std::vector<Attr> attributes;
  } cases[] = {
      {2, 5, VDL_OK, {{74, 3}, {76, 3}}},
      {1, 8, VDL_OK, {{74, 6}, {75, 6}}},
      {0, 4, VDL_FAILED, {{129, 0x04100000u}}},  // the lip-sync hook goes on; no route code
      {3, 2, VDL_OK, {{74, 8}, {75, 8}, {103, 5}, {82, 0}}},
      {3, 2, VDL_OK, {{74, 8}, {75, 8}, {103, 5}, {82, 0}}},  // output 3 repeats everything
      {1, 8, VDL_OK, {}},                                     // the same input again: nothing
      {4, 3, VDL_FAILED, {{74, 1}}},
  };
  // The rows share one running layer, so their order matters: the second {1, 8} sends nothing only
  // because the earlier one already set output 1, and the rows for output 3 in between don't
  // disturb that.
  for (const Case& c : cases) {
    ClearCalls();
    EXPECT_EQ(pVDL->Audio->SetInput(c.output, c.input), c.result) << c.output << " " << c.input;
    EXPECT_EQ(Attributes(), c.attributes) << c.output << " " << c.input;
  }
  ClearCalls();
  EXPECT_EQ(pVDL->Audio->SetMute(3, 1), VDL_OK);
  // Muting output 3 changes 103 from the 5 of its route to 1, and 82 from 0 to 1.
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{103, 1}, {82, 1}}));
  EXPECT_EQ(pVDL->Audio->SetMute(4, 1), VDL_NOT_SUPPORTED);
}

TEST_F(Audio, TheLipSyncHookIsInstalledOnce) {
  EXPECT_EQ(pVDL->Audio->SetInput(0, 3), VDL_OK);
  EXPECT_EQ(pVDL->Audio->SetInput(0, 3), VDL_OK);
  const std::vector<std::string> calls = Calls();
  // Exactly one open for two equal requests; a second would mean the connection was not
  // remembered.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "start 0 48000 2 16"), 1);
  EXPECT_TRUE(Has(129, 0x04100000u));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "notifier"), 1);
  // Decoded sound takes the hook off; an external input again restarts lip sync, opened already.
  ClearCalls();
  // Input 2 is the decoded sound and 6 the external one. The calls were cleared just before, so
  // the counts below cover only this switch: no new open, one new start.
  EXPECT_EQ(pVDL->Audio->SetInput(0, 2), VDL_OK);
  EXPECT_EQ(pVDL->Audio->SetInput(0, 6), VDL_OK);
  const std::vector<std::string> again = Calls();
  EXPECT_EQ(std::count(again.begin(), again.end(), "open"), 0);
  EXPECT_EQ(std::count(again.begin(), again.end(), "start 0 48000 2 16"), 1);
}

TEST_F(Audio, AFailedFirstConnectionIsTriedAgain) {
  // Makes the first open fail, so the layer must not take itself for connected.
  SetLipSyncOpenResult(1);
  pVDL->Audio->SetInput(0, 3);
  EXPECT_TRUE(log_->Contains("get initialization data from 2nd Mips failed"));
  SetLipSyncOpenResult(0);
  pVDL->Audio->SetInput(0, 6);
  const std::vector<std::string> calls = Calls();
  // The calls were not cleared in between, so 2 is the failed open plus the retry.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open"), 2);
  EXPECT_TRUE(Has(129, 0x04100000u));
}

TEST_F(Audio, PrescaleIsClampedAndGoesToTheGroupsInputs) {
  // The group follows from the saved input id, so setting the id is enough to choose it; no route
  // is switched.
  SavedPath[0].InputID = 502;  // HDMI: group 5
  EXPECT_EQ(VDLAudioMisc.ApplySetting(0), VDL_OK);  // defaults: HDMI_I2S 80
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{58, 63}, {60, 63}, {61, 63}}));
  ClearCalls();
  SavedPath[0].InputID = 301;  // composite: group 0
  // -5 is limited to 0 and reaches only attribute 59, where group 5 had three.
  EXPECT_EQ(VDLAudioMisc.SetPrescale(0, -5), VDL_OK);
  EXPECT_EQ(Attributes(), (std::vector<Attr>{{59, 0}}));
  ClearCalls();
  SavedPath[0].InputID = VDL_INPUT_NONE;
  // Without an input there is no group: the call still succeeds, sends nothing and leaves only the
  // log line.
  EXPECT_EQ(VDLAudioMisc.ApplySetting(0), VDL_OK);
  EXPECT_TRUE(Attributes().empty());
  EXPECT_TRUE(log_->Contains("Not find the group!"));
}

// The BTSC chip at 0x5B on bus 0: register 0 reads back the script, writes are kept.
class ScriptedBtsc : public sim::I2cDevice {
 public:
  // Only single-byte register writes are kept; others are acknowledged but don't show in Writes().
  bool Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sub_count == 1 && count == 1) writes_.emplace_back(sub[0], data[0]);
    return true;
  }
  // Each read uses up one scripted value, and an empty script reads as 0. Anything but one byte of
  // register 0 fails.
  bool Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sub_count != 1 || sub[0] != 0 || count != 1) return false;
    data[0] = reads_.empty() ? 0 : reads_.front();
    if (!reads_.empty()) reads_.pop_front();
    return true;
  }
  void Script(std::initializer_list<uint8_t> detected) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The detection result sits in the top two bits: 1 is read as 0x40, 2 as 0x80 and 3 as 0xC0.
    for (uint8_t d : detected) reads_.push_back(static_cast<uint8_t>(d << 6));
  }
  std::vector<std::pair<uint8_t, uint8_t>> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::deque<uint8_t> reads_;
  std::vector<std::pair<uint8_t, uint8_t>> writes_;
};

class Btsc : public VdlTest {
 protected:
  // The board has to exist before the chip can be attached to its bus.
  void SetUp() override {
    VdlTest::SetUp();
    board_ = std::make_unique<busctltest::I2cBoard>();
    ASSERT_TRUE(board_->ok());
    ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x5B, &chip_));
  }
  void TearDown() override {
    // The layer is reset while the chip still answers; then the chip is detached before the board
    // goes, as the bus refers to the chip_ member.
    vdl::ResetAll();
    sim::I2cBusAt(0)->Detach(0x5B);
    board_.reset();
    VdlTest::TearDown();
  }
  std::unique_ptr<busctltest::I2cBoard> board_;
  ScriptedBtsc chip_;
};

TEST_F(Btsc, OpensOnlyAtItsAddressAndWritesTheShadows) {
  // 0xB6 is the chip's address 0x5B shifted left by one, so 0xB4 is a different chip. Bus 1 here
  // is the simulator's bus 0, as the writes below show.
  AN16903A_Config wrong = {0xB4, 1};
  EXPECT_EQ(AN16903A_OpenDevice(&wrong), -1);
  AN16903A_Config bus = {0xB6, 3};
  EXPECT_EQ(AN16903A_OpenDevice(&bus), -1);
  EXPECT_EQ(AN16903A_Initialize(1, 0xB6), 0);
  EXPECT_EQ(chip_.Writes(), (std::vector<std::pair<uint8_t, uint8_t>>{{0, 0}, {1, 0}}));
  EXPECT_EQ(AN16903A_Initialize(1, 0xB6), 0);  // already open
}

TEST_F(Btsc, DetectionOfThreeReadings) {
  ASSERT_EQ(AN16903A_Initialize(1, 0xB6), 0);
  struct Case {
    std::initializer_list<uint8_t> reads;
    // Not a plain majority: {2, 1, 1} gives 2 and {3, 0, 3} gives 0.
    int mode;
  } cases[] = {{{1, 3, 3}, 3}, {{1, 1, 3}, 1}, {{2, 1, 1}, 2}, {{3, 0, 3}, 0}, {{1, 3, 2}, 2}};
  for (const Case& c : cases) {
    // Each detection must take exactly three readings; one left over would shift every later case.
    chip_.Script(c.reads);
    EXPECT_EQ(AN16903A_GetBTSCMode(), c.mode);
  }
  chip_.Script({1, 3, 3});
  uint32_t max = 0;
  EXPECT_EQ(Audio_GetMaxBTSCMode(&max), VDL_OK);
  EXPECT_EQ(max, 3u);
  chip_.Script({0, 0, 0});
  EXPECT_EQ(Audio_GetMaxBTSCMode(&max), VDL_OK);
  EXPECT_EQ(max, 0u);
}

TEST_F(Btsc, MenuModesSetTheLowNibble) {
  ASSERT_EQ(AN16903A_Initialize(1, 0xB6), 0);
  struct Case {
    uint32_t menu;
    uint8_t reg0;
  } cases[] = {{2, 0x1}, {10, 0x2}, {1, 0x0}, {9, 0x0}, {3, 0x4}};
  for (const Case& c : cases) {
    EXPECT_EQ(Audio_SetATVAudioMode(c.menu), VDL_OK);
    // The next line takes the last element, which needs a list that isn't empty. Writes pile up
    // over the cases, so only the last one belongs to this menu value.
    ASSERT_FALSE(chip_.Writes().empty());
    EXPECT_EQ(chip_.Writes().back(), std::make_pair(uint8_t(0), c.reg0)) << c.menu;
  }
}

TEST_F(Btsc, WithoutTheChipReadsAndWritesFail) {
  // A chip never opened and one that has stopped answering both give 3.
  EXPECT_EQ(DVAUD_I2cWriteReg_AN16903A(0, 1), 3);  // not opened
  ASSERT_EQ(AN16903A_Initialize(1, 0xB6), 0);
  sim::I2cBusAt(0)->Detach(0x5B);
  uint8_t value = 0xAA;
  EXPECT_EQ(DVAUD_I2cReadReg_AN16903A(0, &value), 3);
  EXPECT_TRUE(log_->Contains("I2C read failed, read count mismatch"));
}

}  // namespace
}  // namespace vdltest
