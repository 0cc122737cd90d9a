// Direct access to the video processor: raw registers and I2C, the ADC's gains and offsets, the
// second RGB stage, the border colour, colour adjustment, frame-buffer and OSD plane addresses,
// the gamma tables, the blanking wait and the analog decoder's noise level. These need only the
// chip connection: no component is started here.
#include <gtest/gtest.h>

#include <random>

#include "client_fixture.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "sim/i2c.h"

namespace paneltest {
namespace {

class Registers : public Client {
 protected:
  // The writes of the index port of page 0x19 (index register 0x7E, data 0x7F) as {index, value}.
  std::vector<std::pair<uint8_t, uint8_t>> Page19Writes() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    uint8_t index = 0;
    for (const RegWrite& w : Trace()) {
      if (w.address == kPage0 + 0x7E) index = uint8_t(w.value);
      else if (w.address == kPage0 + 0x7F) out.emplace_back(index, uint8_t(w.value));
    }
    return out;
  }
};

TEST_F(Registers, PagedRegistersAreReadAndWrittenWithTheirMask) {
  hyxtest::IndexPortModel ports(kPage0, {{0x90, 0x91}});
  SetChipByte(kPage20 + 0x31, 0xA0);
  VexoWriteRegister(0, 0x20, 0x31, 0xFF, 0x35);
  EXPECT_EQ(0x35, ChipByte(kPage20 + 0x31));
  SetChipByte(kPage20 + 0x31, 0xA0);
  VexoWriteRegister(0, 0x120, 0x31, 0x0F, 0x35);  // only the low bytes count
  EXPECT_EQ(0xA5, ChipByte(kPage20 + 0x31));
  EXPECT_EQ(0xA5, VexoReadRegister(0, 0x20, 0x131));
  // A page behind an index port.
  ports.hidden[0x39] = 0xF0;
  VexoWriteRegister(0, 0x1A, 0x39, 0x3C, 0xFF);
  EXPECT_EQ(0xFC, ports.hidden[0x39]);
  EXPECT_EQ(0xFC, VexoReadRegister(0, 0x1A, 0x39));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Registers, I2CBytesOfADevice) {
  sim::I2cRegisterDevice chip;
  ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x50, &chip));  // 8-bit address 0xA0
  VexoDevI2CWriteRegister(0, 0xA0, 0x12, 0x34);
  EXPECT_EQ(0x34, chip.Reg(0x12));
  chip.SetReg(0x13, 0x56);
  EXPECT_EQ(0x56, VexoDevI2CReadRegister(0, 0x1A0, 0x13));
  EXPECT_EQ(0, VexoDevI2CReadRegister(0, 0xA2, 0x13));  // nobody answers there
  sim::I2cBusAt(0)->Detach(0x50);
}

TEST_F(Registers, ADCGainsAndTenBitOffsets) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  VexoSetADCRGBGain(0, 0x11, 0x122, 0x33);
  EXPECT_EQ((std::vector<uint32_t>{0x11}), ValuesAt(kPage20 + 0x98));
  EXPECT_EQ((std::vector<uint32_t>{0x22}), ValuesAt(kPage20 + 0x9C));
  EXPECT_EQ((std::vector<uint32_t>{0x33}), ValuesAt(kPage20 + 0x9A));
  uint8_t r = 0, g = 0, b = 0;
  VexoGetADCRGBGain(0, &r, &g, &b);
  EXPECT_EQ(0x11, r);
  EXPECT_EQ(0x22, g);
  EXPECT_EQ(0x33, b);
  const std::vector<std::string> records = logs.Stop();
  for (const char* text : {"Client DisplayAPI INFO: Enter VexoSetADCRGBGain:Gain=0x11 0x22 0x33",
                           "Client DisplayAPI INFO: Enter VexoGetADCRGBGain",
                           "Client DisplayAPI INFO: Leave VexoGetADCRGBGain:Gain=0x11 0x22 0x33"})
    EXPECT_NE(records.end(), std::find(records.begin(), records.end(), text)) << text;

  const struct {
    uint16_t red, green, blue;
    uint8_t r7A, r78, r79, r7B;  // bits 9-2 of red, green, blue; the low bits of all three
  } cases[] = {
      {0x3FF, 0x001, 0x002, 0xFF, 0x00, 0x00, 0x6C},
      {0x155, 0x2AA, 0x0FF, 0x55, 0xAA, 0x3F, 0xB4},
      {0x000, 0x3FF, 0x000, 0x00, 0xFF, 0x00, 0xC0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.red);
    ClearTrace();
    VexoSetADCRGBOffset(0, c.red, c.green, c.blue);
    EXPECT_EQ((std::vector<RegWrite>{{kPage20 + 0x7A, 1, c.r7A, ""},
                                     {kPage20 + 0x78, 1, c.r78, ""},
                                     {kPage20 + 0x79, 1, c.r79, ""},
                                     {kPage20 + 0x7B, 1, c.r7B, ""}}),
              Trace());
    uint16_t red = 0, green = 0, blue = 0;
    VexoGetADCRGBOffset(0, &red, &green, &blue);
    EXPECT_EQ(c.red, red);
    EXPECT_EQ(c.green, green);
    EXPECT_EQ(c.blue, blue);
  }
}

TEST_F(Registers, TheSecondRGBStageSplitsEachValueOverTwoRegisters) {
  hyxtest::IndexPortModel ports(kPage0, {{0x7E, 0x7F}});
  const struct {
    uint32_t output, item, value;
    uint8_t highBefore;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
  } cases[] = {
      {0, 0, 0x1AB, 0x00, {{0x34, 0x04}, {0x35, 0xAB}}},
      {0, 0, 0x3AB, 0x00, {{0x34, 0x04}, {0x35, 0xAB}}},  // bit 9 is not the gain's
      {0, 1, 0x0CD, 0xFF, {{0x34, 0xFD}, {0x36, 0xCD}}},
      {0, 2, 0x101, 0x00, {{0x34, 0x01}, {0x37, 0x01}}},
      {0, 3, 0x3FF, 0x00, {{0x30, 0x30}, {0x31, 0xFF}}},
      {0, 4, 0x2AA, 0x0F, {{0x30, 0x0B}, {0x32, 0xAA}}},
      {0, 5, 0x155, 0xFF, {{0x30, 0xFD}, {0x33, 0x55}}},
      {0, 6, 0x155, 0xFF, {}},
      {1, 0, 0x1AB, 0xFF, {}},
      {0x100, 0x100, 0x101, 0x00, {{0x34, 0x04}, {0x35, 0x01}}},  // the low bytes count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.output) + "/" + std::to_string(c.item));
    ports.hidden[0x34] = ports.hidden[0x30] = c.highBefore;
    kdSetVyroLogicalPage(0);
    ClearTrace();
    VexoSet2ndRGBGainOffset(0, c.output, c.item, c.value);
    EXPECT_EQ(c.writes, Page19Writes());
    EXPECT_EQ(0x19, kdGetVyroLogicalPage());  // selected whatever the arguments
  }
}

TEST_F(Registers, BorderColourAndColourAdjustment) {
  hyxtest::IndexPortModel ports(kPage0, {{0x7E, 0x7F}});
  VexoSetBorderColor(0, 0x00123456, 0x101);
  EXPECT_EQ((std::vector<std::pair<uint8_t, uint8_t>>{{0xB6, 0x12}, {0xB7, 0x34}, {0xB8, 0x56}, {0xB5, 0x01}}),
            Page19Writes());
  for (int i = 0; i < 256; i++) ports.hidden[i] = uint8_t(i ^ 0x5A);
  uint8_t out[8] = {};
  VexoGetColorAdjust(0, 0x100, out);
  EXPECT_EQ((std::vector<uint8_t>{0xBA ^ 0x5A, 0xBB ^ 0x5A, 0xBC ^ 0x5A, 0xBD ^ 0x5A, 0x38 ^ 0x5A, 0x39 ^ 0x5A,
                                  0x3A ^ 0x5A, 0x3B ^ 0x5A}),
            std::vector<uint8_t>(out, out + 8));
  VexoGetColorAdjust(0, 1, out);
  for (int i = 0; i < 8; i++) EXPECT_EQ(uint8_t((0x40 + i) ^ 0x5A), out[i]) << i;
  VexoGetColorAdjust(0, 0, nullptr);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Registers, OSDPlaneAddressesRoundTripThroughTheFrameBufferEntries) {
  // Planes 0 to 3 are frame buffers 4 to 7; the data-broadcast getter reads the same registers.
  // (The simulated chip keeps one copy of the registers that the plane pages select between, so
  // each plane is read back right after it was set.)
  const uint32_t addresses[4] = {0x00123450, 0x0ABCDEF0, 0x00000010, 0x0FFFFFF0};
  for (uint32_t plane = 0; plane < 4; plane++) {
    SCOPED_TRACE(plane);
    VexoSetFBAddr(plane, addresses[plane]);
    EXPECT_EQ(addresses[plane], VexoGetFBAddress(4 + plane));
    EXPECT_EQ(addresses[plane], VexoGetMHEGOSDAddr(plane));
  }
  VexoSetFBAddr(9, 0x00456780);  // no plane 9: frame buffer 0
  EXPECT_EQ(0x00456780u, VexoGetFBAddress(0));
  ClearTrace();
  EXPECT_EQ(0u, VexoGetMHEGOSDAddr(4));
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Registers, TheGammaTablesGoOutAsOneListBetweenBlankingsAndRegister7DIsRestored) {
  std::mt19937 random(51);
  std::vector<uint32_t> tables(3 * 1024);
  for (uint32_t& v : tables) v = random();
  SetChipByte(kPage0 + 0x7D, 0x50);
  SetChipByte(kPage0 + 0x7C, 0xFF);
  SetChipByte(kPage0 + 0x43, 0x00);  // blanking flag clear
  VexoWriteGammaArray(tables.data());

  // Rebuild the three tables from what the chip received: each entry's high byte, then its low.
  static const uint8_t kHigh[3] = {0x76, 0x78, 0x7A}, kLow[3] = {0x75, 0x77, 0x79};
  std::vector<RegWrite> list;
  for (const RegWrite& w : Trace())
    if (w.address >= kPage0 + 0x75 && w.address <= kPage0 + 0x7A) list.push_back(w);
  ASSERT_EQ(6144u, list.size());
  for (uint32_t i = 0; i < 1024; i++) {
    for (uint32_t t = 0; t < 3; t++) {
      const RegWrite& high = list[6 * i + 2 * t];
      const RegWrite& low = list[6 * i + 2 * t + 1];
      ASSERT_EQ(kPage0 + kHigh[t], high.address) << i;
      ASSERT_EQ(kPage0 + kLow[t], low.address) << i;
      ASSERT_EQ(tables[t * 1024 + i] & 0xFFFF, high.value << 8 | low.value) << "table " << t << " entry " << i;
    }
  }
  // Bits 0-2 of 0x7D on for the transfer, 0x7B cleared, bits 0-1 of 0x7C cleared; 0x7D back.
  EXPECT_EQ((std::vector<uint32_t>{0x57, 0x50}), ValuesAt(kPage0 + 0x7D));
  EXPECT_EQ(std::vector<uint32_t>{0x00}, ValuesAt(kPage0 + 0x7B));
  EXPECT_EQ(std::vector<uint32_t>{0xFC}, ValuesAt(kPage0 + 0x7C));
  const std::vector<RegWrite> trace = Trace();
  EXPECT_EQ((RegWrite{kPage0 + 0x7D, 1, 0x50, ""}), trace.back());
  EXPECT_EQ(0x50, ChipByte(kPage0 + 0x7D));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Registers, TheBlankingWaitNoiseLevelAndTheRegisterTableTrace) {
  SetChipByte(kPage0 + 0x43, 0x00);
  hyx_vexo_sem_request();
  EXPECT_EQ(1, WaitDisplayVBlank(25));
  EXPECT_EQ(0, WaitDisplayVBlank(0));
  SetChipByte(kPage0 + 0x43, 0x10);  // the flag stays set
  EXPECT_EQ(0, WaitDisplayVBlank(2));
  hyx_vexo_sem_release();
  SetChipByte(kPage0 + 0x43, 0x00);

  SetChipByte(kPage0C + 0x7F, 0x12);
  SetChipByte(kPage0C + 0x7E, 0x03);
  EXPECT_EQ(0x12 * 4 + 3, VexoGetParvoNoiseLevel());

  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_WARNING;
  LogCapture logs;
  kdWriteRegTableExID(3, 0x104);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI WARNING: Call kdWriteRegTableExID wTabID:3, wColID:260"},
            logs.Stop());
}

}  // namespace
}  // namespace paneltest
