// The blanking-interval entries: the slicer's register bits and buffer addresses on the output's
// page, the slicers of "hyx.vbi" through the fake, how much of their data reaches the caller, and
// the raw WSS bytes of the main picture's analog inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "client_fixture.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

class VBI : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
  }
  // The journal without activations, an unlocked call marked.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const FakeCall& c : fake->Calls())
      if (c.text.find(" Activate") == std::string::npos) out.push_back(c.text + (c.locked ? "" : " (unlocked)"));
    return out;
  }
};

TEST_F(VBI, OffsetAndAddressesAreReadFromTheOutputsPage) {
  // Pages 0 and 3 share the register window; bit 0 of register 0 tells them apart.
  const uint8_t regs[][2] = {{172, 0x12}, {173, 0x34}, {174, 0x56}, {180, 0xFF}, {181, 0x9A},
                             {182, 0xBC}, {185, 0x3F}, {187, 0x12}, {188, 0x34}};
  for (const auto& r : regs) SetChipByte(kPage0 + r[0], r[1]);
  for (uint32_t sub : {0u, 1u, 0x100u}) {
    uint32_t offset = 0, first = 0, second = 0;
    EXPECT_EQ(0u, VexoGetVBIOffset(sub, &offset));
    EXPECT_EQ(uint8_t(sub) == 0 ? 1 : 0, ChipByte(kPage0) & 1) << sub;
    EXPECT_EQ(0x312340u, offset);  // only bits 4 and 5 of register 185 count
    EXPECT_EQ(0u, VexoGetVBIAddr(sub, &first, &second));
    EXPECT_EQ(0x1234560u, first);  // 16-byte units: 0x12 << 20 | 0x34 << 12 | 0x56 << 4
    EXPECT_EQ(0x39ABC0u, second);
  }
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBI, StartStopAndResetTouchOnlyTheirBits) {
  SetChipByte(kPage0 + 169, 0x81);
  SetChipByte(kPage0 + 175, 0x41);
  ClearTrace();
  VexoStartVBI(0, 1);
  EXPECT_EQ(0x85, ChipByte(kPage0 + 169));
  EXPECT_EQ(0, ChipByte(kPage0) & 1);  // the sub picture's page
  VexoStopVBI(0, 0);
  EXPECT_EQ(0x81, ChipByte(kPage0 + 169));
  EXPECT_EQ(1, ChipByte(kPage0) & 1);
  VexoResetVBI(0, 0);
  EXPECT_EQ((std::vector<uint32_t>{0x43, 0x41}), ValuesAt(kPage0 + 175));  // the reset bit pulsed

  VexoVBIOnOff(0, 1);
  EXPECT_EQ(0u, VexoGetVBIMode(0));
  EXPECT_EQ(0x81, ChipByte(kPage0 + 169));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBI, CaptionDataReachesTheCallerUpToItsLength) {
  const std::vector<uint8_t> six = {1, 2, 3, 4, 5, 6};
  const struct {
    uint32_t length, flag;
    std::vector<uint8_t> data;
    uint8_t result;
    std::vector<uint8_t> buffer;  // the caller's 8 bytes afterwards (0xEE: untouched)
    std::string check;
  } cases[] = {
      {8, 0, six, 6, {1, 2, 3, 4, 5, 6, 0, 0}, "vbi.vbicc Check 0 80"},
      {4, 0, six, 6, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, "vbi.vbicc Check 0 80"},
      {0, 1, six, 6, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, "vbi.vbicc Check 1 80"},
      {8, 0x100, {}, 0, {0, 0, 0, 0, 0, 0, 0, 0}, "vbi.vbicc Check 0 80"},  // only the flag's low byte
  };
  for (const auto& c : cases) {
    fake->SetSlicerData("vbicc", c.data);
    fake->ClearJournal();
    std::vector<uint8_t> buffer(8, 0xEE);
    EXPECT_EQ(c.result, VexoGetVBIData(0, buffer.data(), c.length, 0xDEAD, c.flag)) << c.length;
    EXPECT_EQ(c.buffer, buffer) << c.length;
    EXPECT_EQ(std::vector<std::string>{c.check}, Calls());
  }
  // The slicer may hold more than the caller asked for: the count is what the slicer stored.
  std::vector<uint8_t> many(90, 0x77);
  fake->SetSlicerData("vbicc", many);
  std::vector<uint8_t> buffer(100, 0xEE);
  EXPECT_EQ(80, VexoGetVBIData(0, buffer.data(), 100, 0, 0));
  EXPECT_EQ(80, std::count(buffer.begin(), buffer.end(), 0x77));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBI, VPSGivesFiveOfItsBytes) {
  uint8_t vps[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(0, VexoGetVPSData(0, vps));  // nothing held: untouched
  EXPECT_EQ(std::vector<uint8_t>(6, 9), std::vector<uint8_t>(vps, vps + 6));
  fake->SetSlicerData("vbivps", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  fake->ClearJournal();
  EXPECT_EQ(5, VexoGetVPSData(0, vps));
  EXPECT_EQ((std::vector<uint8_t>{2, 8, 9, 10, 11, 9}), std::vector<uint8_t>(vps, vps + 6));
  EXPECT_EQ(std::vector<std::string>{"vbi.vbivps Check 0 13"}, Calls());
}

TEST_F(VBI, SlicerAndLineCallsHoldTheLockAroundTheComponentOnly) {
  VexoEnableVBI(0, 1);
  VexoIniTTX(0, 7);
  VexoEnableVBILine(0, 0x10015, 0x1A2);  // 16-bit line, byte type
  EXPECT_EQ((std::vector<std::string>{"vbi.vbicc Enable 1", "vbi.vbittx Initialize", "vbi EnableLine 21 162"}),
            Calls());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBI, MissingSlicersAreLoggedAndGiveTheirFailureValues) {
  fake->SetMissing("hyx.vbi.vbicc", true);
  fake->SetMissing("hyx.vbi.vbivps", true);
  fake->SetMissing("hyx.vbi.vbittx", true);
  LogCapture logs;
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(1, VexoGetVBIData(0, buffer, 4, 0, 0));
  EXPECT_EQ(0, buffer[0]);  // cleared before the lookup
  uint8_t vps[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(1, VexoGetVPSData(0, vps));
  EXPECT_EQ(9, vps[0]);
  VexoIniTTX(0, 0);
  VexoEnableVBI(0, 1);
  const std::vector<std::string> records = logs.Stop();
  for (const char* text : {"Client DisplayAPI FATAL: GetModule hyx.vbi.vbicc failed",
                           "Client DisplayAPI FATAL: GetModule hyx.vbi.vbivps failed",
                           "Client DisplayAPI FATAL: GetModule hyx.vbi.vbittx failed"})
    EXPECT_NE(records.end(), std::find(records.begin(), records.end(), text)) << text;
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBI, RawWSSBytesComeFromTheMainPicturesAnalogInput) {
  fake->SetWSSData("parvo", {0x11, 0x22, 0x33}, 1);
  fake->SetWSSData("hdscaler", {0x44, 0x55, 0x66}, 1);
  const struct {
    const char* main;
    const char* sub;
    uint8_t result;
    std::vector<uint8_t> bytes;
    std::vector<std::string> calls;
  } cases[] = {
      {"parvo", "", 1, {0x11, 0x22, 0x33, 0xEE}, {"wss.parvo GetWSSRawData 0"}},
      {"hdscaler", "", 1, {0x44, 0x55, 0x66, 0xEE}, {"wss.hdscaler GetWSSRawData 1"}},
      {"hdmi", "parvo", 0, {0, 0, 0, 0xEE}, {}},  // only the main picture is asked
      {"", "parvo", 0, {0, 0, 0, 0xEE}, {}},
  };
  for (const auto& c : cases) {
    fake->SetOutput(0, c.main);
    fake->SetOutput(1, c.sub);
    fake->ClearJournal();
    std::vector<uint8_t> bytes(4, 0xEE);
    EXPECT_EQ(c.result, VexoGetWSSRawData(0, bytes.data())) << c.main;
    EXPECT_EQ(c.bytes, bytes) << c.main;
    EXPECT_EQ(c.calls, Calls()) << c.main;
  }
  // An analog decoder without a decoder of its own.
  fake->Reset();
  fake->SetOutput(0, "parvo");
  std::vector<uint8_t> bytes(3, 0xEE);
  EXPECT_EQ(0, VexoGetWSSRawData(0, bytes.data()));
  EXPECT_EQ(std::vector<uint8_t>(3, 0), bytes);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
