// The display layer over the real display client library: the lip-sync attribute the audio layer
// sets reaches the audio component with its pointer-sized value intact. The recording
// stand-ins of the A/V core stay (vdl_fakes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "client_fixture.h"
#include "streamhub_audio.h"
#include "vdl_audio_internal.h"
#include "vdl_fakes.h"
#include "VDLVideo.h"
#include "vdl_internal.h"

namespace {

class PanelhostLink : public paneltest::Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
    vdltest::ClearCalls();
    vdl::ResetAudio();
    vdl::ResetVideo();
    vdl::ResetCommon();
  }
  void TearDown() override {
    vdl::ResetAudio();
    vdl::ResetVideo();
    vdl::ResetCommon();
    vdltest::ClearCalls();
    Client::TearDown();
  }
  std::vector<std::string> AudioCalls() {
    std::vector<std::string> out;
    for (const std::string& c : fake->Journal())
      if (c.rfind("audio ", 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(PanelhostLink, TheLipSyncBlocksAddressReachesTheAudioComponentWhole) {
  ASSERT_EQ(VDL_OK, Audio_InstallCB(1));
  const void* block = vdltest::LipSyncBlock();
  ASSERT_NE(nullptr, block);
  char expected[64];
  std::snprintf(expected, sizeof expected, "audio SetAttr 129 0x%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)));
  const std::vector<std::string> calls = AudioCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(expected, calls.front());
  // What the component finds at that address: the buffer words the second CPU gave.
  uint32_t first;
  std::memcpy(&first, block, sizeof first);
  EXPECT_EQ(0x04100000u, first);
  EXPECT_EQ((std::vector<std::string>{"audio Install_SOCDataFunc null", "audio Install_NotifierFunc function"}),
            std::vector<std::string>(calls.begin() + 1, calls.end()));

  // Connected once: a second switch-on does not hand the block again.
  fake->ClearJournal();
  ASSERT_EQ(VDL_OK, Audio_InstallCB(1));
  for (const std::string& c : AudioCalls()) EXPECT_EQ(std::string::npos, c.find("SetAttr 129")) << c;
}

// A picture setting through the picture modes and the value ranges reaches the contrast item of
// the picture-quality container as the register value of its menu value.
TEST_F(PanelhostLink, APictureSettingReachesTheQualityItem) {
  SavedPath[0] = {301, 1, 1};  // composite: the AV group
  const int32_t range[5] = {0, 64, 128, 192, 255};
  ASSERT_EQ(VDL_OK, VideoMinMax_SetRange(VDL_RANGE_CONTRAST, 0, range));
  ASSERT_EQ(VDL_OK, VideoMinMax_SelectRange(0));
  ASSERT_EQ(VDL_OK, PM_Apply(0));
  fake->ClearJournal();
  ASSERT_EQ(VDL_OK, PM_SetContrast(0, 25));  // register 64, sent doubled
  std::vector<std::string> contrast;
  for (const std::string& c : fake->Journal())
    if (c.rfind("quality.contrast ", 0) == 0) contrast.push_back(c);
  EXPECT_EQ((std::vector<std::string>{"quality.contrast Write 0 0x80"}), contrast);
}

}  // namespace

// The data-broadcast still plane over the real client: the sub picture's buffer, image mode with a
// 960 x 540 picture, the plane shown with its key colour, and back to the live picture, each one
// call of the image controller.
TEST_F(PanelhostLink, TheStillPlaneGoesThroughTheImageController) {
  uintptr_t address = 0;
  ASSERT_EQ(VDL_OK, VDLVideo.GetBufferAddr(1, 0, reinterpret_cast<uintptr_t>(&address), 0, 0));
  EXPECT_EQ(0x00C00000u, address);
  ASSERT_EQ(VDL_OK, VDLVideo.SetBMLStillPlaneMode(720, 480, 1920, 126, 0));
  ASSERT_EQ(VDL_OK, VDLVideo.ShowBMLStillImage(address, 16, 16, 0, 0));
  ASSERT_EQ(VDL_OK, VDLVideo.HideBMLStillImage(0, 0, 0, 0, 0));
  std::vector<std::string> image;
  for (const std::string& c : fake->Journal())
    if (c.rfind("image ", 0) == 0 && c != "image Activate") image.push_back(c);
  EXPECT_EQ((std::vector<std::string>{"image GetImageBufAddr 0x50001", "image EnterImageMode 0x50001 960 540 1920 none",
                                      "image ShowImage 0x50001 0xC00000 1 16 16 0", "image ExitImageMode 0x50001"}),
            image);
}
