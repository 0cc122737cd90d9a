// The root table and start-up, power modes, the background save and the audio wrappers.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

// Drives the start-up, shutdown, power, background-save and audio wrapper calls against fakes
// placed in the GPIO, video and tuner slots. The fakes are plain functions with no context
// argument, so they report through globals at file scope, which the fixture sets back before each
// test. Tests call VDL_Init first, then check the root table, the recorded calls, the dirty mask
// or the record files on disk. A repeated VDL_Init does not redo the GPIO step, so a test that
// needs a full start again must reset the layer first.
VDLGPIOStart seen_gpio;
int gpio_calls = 0;
int video_init_calls = 0;
// 99 is neither of the flags the cases expect (0 and 1), so a tuner start that never ran cannot
// pass for one that did.
uint32_t tuner_flag_seen = 99;

VDL_RESULT RecordGpio(uintptr_t profile, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  gpio_calls++;
  // The structure is copied, not its address kept, so the test can look at it after VDL_Init has
  // returned.
  seen_gpio = *reinterpret_cast<const VDLGPIOStart*>(profile);
  return VDL_OK;
}
VDL_RESULT CountVideoInit(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  video_init_calls++;
  return VDL_OK;
}
VDL_RESULT RecordTunerInit(void* flag) {
  tuner_flag_seen = *static_cast<uint32_t*>(flag);
  return VDL_OK;
}

class Core : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    gpio_calls = video_init_calls = 0;
    tuner_flag_seen = 99;
    seen_gpio = {};
    // The fakes go in after the base set-up, so nothing it does to the tables can replace them.
    VDLGPIO.Slot[0] = RecordGpio;
    VDLVideo.Init = CountVideoInit;
    VDLTuner.Init = RecordTunerInit;  // no front end here
  }
};

TEST_F(Core, BoardVariantChoosesTheGpioProfile) {
  // Word 6 expects profile 13 and flag 1, word 2 keeps profile 12 but still expects flag 1, and a
  // null record must act like word 0. The tuner has to receive the same flag as the GPIO start.
  struct Case {
    bool null_record;
    uint32_t word1;
    uint16_t profile;
    uint32_t flag;
  } cases[] = {{true, 0, 12, 0}, {false, 0, 12, 0}, {false, 6, 13, 1}, {false, 2, 12, 1}};
  for (const Case& c : cases) {
    // Without the reset the second case would skip the GPIO slot and check the values left by the
    // first.
    vdl::ResetAll();
    VDLGPIO.Slot[0] = RecordGpio;
    VDLTuner.Init = RecordTunerInit;
    VDLStartParam param = {};
    param.BoardVariant = c.word1;
    EXPECT_EQ(VDL_Init(c.null_record ? nullptr : &param), VDL_OK);
    EXPECT_EQ(seen_gpio.Profile, c.profile) << c.word1;
    EXPECT_EQ(seen_gpio.Flag, c.flag) << c.word1;
    EXPECT_EQ(tuner_flag_seen, c.flag) << c.word1;
  }
}

TEST_F(Core, InitFillsTheRootOnceAndASecondCallOnlyRerunsVideo) {
  EXPECT_EQ(pVDL->Misc, nullptr);
  EXPECT_EQ(pVDL->Audio, nullptr);
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  EXPECT_EQ(pVDL->Audio, &VDLAudio);
  EXPECT_EQ(pVDL->Tuner, &VDLTuner);
  EXPECT_EQ(pVDL->Switch, &VDLSwitch);
  EXPECT_EQ(pVDL->Video, &VDLVideo);
  ASSERT_NE(pVDL->Misc, nullptr);
  EXPECT_NE(pVDL->Audio->SetVolume, nullptr);  // linked by the audio start-up
  EXPECT_EQ(pVDL->Audio->SetWoofer, nullptr);  // left for the toolkit's default
  EXPECT_EQ(pVDL->Misc->SetPowerOnMode, nullptr);

  // Whole-table copies let the byte comparison below catch a change to any slot, not just the ones
  // named above.
  VDLRoutine_t root = VDLRoutine;
  VDLAudio_t audio = VDLAudio;
  VDLTuner_t tuner = VDLTuner;
  // Comparing with the counts so far leaves open how often the first start calls each slot.
  const int inits = video_init_calls;
  const int gpio = gpio_calls;
  EXPECT_EQ(VDL_Init(nullptr), VDL_OK);
  EXPECT_EQ(std::memcmp(&root, &VDLRoutine, sizeof root), 0);
  EXPECT_EQ(std::memcmp(&audio, &VDLAudio, sizeof audio), 0);
  EXPECT_EQ(std::memcmp(&tuner, &VDLTuner, sizeof tuner), 0);
  EXPECT_EQ(video_init_calls, inits + 1);
  EXPECT_EQ(gpio_calls, gpio);
}

// The program's exit: the display client that VDL_Init started stops once, after its start-up.
TEST_F(Core, FinalStopsTheDisplayClientOnce) {
  EXPECT_EQ(VDL_Final(), VDL_OK);  // never started: nothing to stop
  EXPECT_TRUE(vdltest::CallsOf("clientfinal").empty());
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  EXPECT_EQ(VDL_Final(), VDL_OK);
  EXPECT_EQ(VDL_Final(), VDL_OK);
  const std::vector<std::string> calls = vdltest::Calls();
  ASSERT_EQ(vdltest::CallsOf("clientfinal").size(), 1u);
  // Being last in the call list shows that nothing was called after the stop.
  EXPECT_EQ(calls.back(), "clientfinal");
}

TEST_F(Core, MiscSlotsAnswerAsTheSetDoes) {
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  EXPECT_EQ(pVDL->Misc->SetTime(nullptr), 0u);
  EXPECT_EQ(pVDL->Misc->SetAlarmTime(1, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(pVDL->Misc->Power(0), VDL_OK);
  EXPECT_EQ(pVDL->Misc->Power(2), VDL_NOT_SUPPORTED);
}

TEST_F(Core, PowerOneWritesOnlyTheChangedRecords) {
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  // This clears their dirty bits; otherwise the power call would write the two deleted files again
  // and the test could not tell why they came back.
  VDL_CFG_SaveAllInfo();  // the records the start-up took from their defaults
  std::remove(plat::Path("/etc/arib/VDL_AudioMode").c_str());
  std::remove(plat::Path("/etc/arib/VDL_VideoPM").c_str());
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_VIDEO_MISC);
  EXPECT_EQ(VDL_Power(1), VDL_OK);
  EXPECT_FALSE(ReadSettings("/etc/arib/VDL_VideoMisc").empty());
  EXPECT_TRUE(ReadSettings("/etc/arib/VDL_AudioMode").empty());
  EXPECT_TRUE(ReadSettings("/etc/arib/VDL_VideoPM").empty());
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0u);
}

// Saves at most once per 11 seconds, measured on the monotonic clock.
TEST_F(Core, BackgroundServiceSavesOncePerElevenSeconds) {
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  const std::string file = plat::Path("/etc/arib/VDL_AudioMisc");
  auto change_and_run = [&]() {
    // With the file deleted and its record marked, the file exists afterwards only if this very
    // pass saved.
    std::remove(file.c_str());
    VDL_CFG_SaveSingleInfo(VDL_CFG_ID_AUDIO_MISC);
    VDL_BGService();
    return access(file.c_str(), F_OK) == 0;
  };
  EXPECT_TRUE(change_and_run());  // the first call saves
  clock_->AdvanceMs(10000);
  EXPECT_FALSE(change_and_run());
  // 10000 + 1000 ms reaches the limit exactly, so a save is due at 11 s, not only after it.
  clock_->AdvanceMs(1000);  // 11 s after the save
  EXPECT_TRUE(change_and_run());
  // A wall-clock step back (broadcast time) does not stop the saves.
  clock_->SetWallNs(0);
  // The save just made restarted the period, so a full 11000 ms is needed again.
  clock_->AdvanceMs(11000);
  EXPECT_TRUE(change_and_run());
}

int slot_calls = 0;
VDL_RESULT CountingGetVolume(uint32_t, int32_t* value) {
  slot_calls++;
  *value = 42;
  return VDL_OK;
}

TEST_F(Core, GetterWrappersRefuseANullPointerWithoutCallingTheSlot) {
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  // The fixture does not clear this counter, so the test does.
  slot_calls = 0;
  // Installed after VDL_Init, since the audio start-up links slots in this table.
  VDLAudio.GetVolume = CountingGetVolume;
  EXPECT_EQ(VDL_Ext_Audio_GetVolume(0, nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(slot_calls, 0);
  EXPECT_TRUE(log_->Contains("pnValue != ((void *)0) failed"));
  int32_t v = 0;
  EXPECT_EQ(VDL_Ext_Audio_GetVolume(1, &v), VDL_OK);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(slot_calls, 1);
  // 7 makes sure the 0 checked below was written by the call.
  uint8_t mute = 7;
  EXPECT_EQ(VDL_Ext_Audio_GetMute(0, nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(VDL_Ext_Audio_GetMute(0, &mute), VDL_OK);
  EXPECT_EQ(mute, 0);
  EXPECT_EQ(VDL_Ext_Audio_ResetCustomData(), VDL_OK);
}

}  // namespace
}  // namespace vdltest
