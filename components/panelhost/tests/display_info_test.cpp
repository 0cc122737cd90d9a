// The display-information entries: which output's record is read, the caller's record layout,
// what stays untouched, the wait without the display lock, and a missing source manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "client_fixture.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

class DisplayInfo : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
    _tagDisplayInfo* record = fake->DisplayInfo();
    record[0] = {0x2000B, 0x1234, 0x3000A, 1, 1920, 1080, 7};  // 60 Hz progressive
    record[1] = {0x20009, 0x0042, 0x30007, 0, 720, 480, 3};    // 50 Hz interlaced
  }
};

TEST_F(DisplayInfo, OutputZeroReadsTheMainRecordAnyOtherTheSub) {
  const struct {
    uint32_t output;
    uint8_t progressive, rate;
  } cases[] = {{0, 1, 60}, {1, 0, 50}, {2, 0, 50}, {0x100, 1, 60}};  // only the low byte counts
  for (const auto& c : cases) {
    EXPECT_EQ(c.progressive, VexoGetProgressive(0, c.output)) << c.output;
    EXPECT_EQ(c.rate, VexoGetRefreshRate(0, c.output)) << c.output;
  }
  fake->DisplayInfo()[0].dwRefreshRate = 0x30009;  // a code without a rate
  EXPECT_EQ(0, VexoGetRefreshRate(0, 0));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(DisplayInfo, TheCallersRecordIsFilledAtItsOffsetsAndBytesOneAndNineStay) {
  fake->SetOutput(0, "hdmi");
  fake->SetChannel("hdmi", 0x10014);
  unsigned char image[16];
  memset(image, 0xAA, sizeof image);
  VexoGetInputerSignal(0, 0, reinterpret_cast<InputerSignalInfo*>(image));
  const unsigned char expected[16] = {0x83, 0xAA, 0x34, 0x12, 0x80, 0x07, 0x38, 0x04,  // host order on the PC
                                      0x01, 0xAA, 60,   0x00, 0x07, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, memcmp(expected, image, sizeof image));

  // The signal maps through the channel of the device on that output: 0x2000B on the PC input
  // is the caller's PC code.
  fake->SetOutput(1, "pcscaler");
  fake->SetChannel("pcscaler", 0x10003);
  fake->DisplayInfo()[1].dwSignal = 0x2000B;
  InputerSignalInfo info = {};
  VexoGetInputerSignal(0, 1, &info);
  EXPECT_EQ(243, info.bSignal);
  EXPECT_EQ(0x42, info.wRawData);
  EXPECT_EQ(720, info.wHSize);
  EXPECT_EQ(480, info.wVSize);
  EXPECT_EQ(50, info.wRefreshRate);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(DisplayInfo, NothingIsWrittenWithoutADeviceOrARecord) {
  unsigned char image[16], before[16];
  memset(image, 0x5C, sizeof image);
  memcpy(before, image, sizeof image);
  fake->SetOutput(0, "hdmi");  // the sub output has no device
  VexoGetInputerSignal(0, 1, reinterpret_cast<InputerSignalInfo*>(image));
  EXPECT_EQ(0, memcmp(before, image, sizeof image));

  // A source manager without a record: the entries give what they give without a source manager.
  fake->SetDisplayInfoPublished(false);
  VexoGetInputerSignal(0, 0, reinterpret_cast<InputerSignalInfo*>(image));
  EXPECT_EQ(0, memcmp(before, image, sizeof image));
  EXPECT_EQ(0, VexoGetProgressive(0, 0));
  EXPECT_EQ(0, VexoGetRefreshRate(0, 0));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(DisplayInfo, TheWaitIsTheSourceManagersAndHoldsNoLock) {
  EXPECT_EQ(0, VexoGetProgressive(0, 1));  // the source manager is found (and activated) once
  for (uint32_t code : {0u, 1u, 2u}) {
    fake->SetDisplayInfoUpdate(code);
    fake->ClearJournal();
    EXPECT_EQ(code, VexoGetDispInfoUpdate(0));
    const std::vector<FakeCall> calls = fake->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("sourcemanager GetShareMemUpdate 0", calls[0].text);
    EXPECT_FALSE(calls[0].locked);
  }
  fake->ClearJournal();
  VexoGetDispInfoUpdate(2000);
  EXPECT_EQ(std::vector<std::string>{"sourcemanager GetShareMemUpdate 2000"}, fake->Journal());
}

TEST_F(DisplayInfo, AMissingSourceManagerGivesZeroAndLeavesTheRecord) {
  VexoClientFinal();
  started = false;
  fake->SetMissing("hyx.sourcemanager", true);
  ASSERT_EQ(1, Start()) << "start-up does not need the source manager";
  fake->SetOutput(0, "hdmi");
  LogCapture logs;
  unsigned char image[16], before[16];
  memset(image, 0x33, sizeof image);
  memcpy(before, image, sizeof image);
  EXPECT_EQ(0, VexoGetProgressive(0, 0));
  EXPECT_EQ(0, VexoGetRefreshRate(0, 0));
  EXPECT_EQ(0u, VexoGetDispInfoUpdate(0));
  VexoGetInputerSignal(0, 0, reinterpret_cast<InputerSignalInfo*>(image));
  const std::vector<std::string> records = logs.Stop();
  EXPECT_EQ(0, memcmp(before, image, sizeof image));
  EXPECT_EQ(4, std::count(records.begin(), records.end(),
                          "Shmemtransfer DisplayAPI FATAL: GetModule hyx.sourcemanager failed"));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
