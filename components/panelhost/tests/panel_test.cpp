// The panel side and the register-driven picture path: the scaler mode's bandwidth saving against
// index-port models of the chip (one snapshot for the process, each clear flag restoring it), power
// saving, noise reduction on the MPEG path, colour adjustment and the picture read-back.
#include <gtest/gtest.h>

#include <cstdio>

#include "client_fixture.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

class Panel : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
    ClearTrace();
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> out;
    for (const std::string& text : fake->Journal())
      if (text.find(" Activate") == std::string::npos && text.find("Get") == std::string::npos) out.push_back(text);
    return out;
  }
  uint8_t PageReg(uint8_t page, uint8_t reg) {
    kdSetPage(page);
    return kdReadReg(reg);
  }
  void SetPageReg(uint8_t page, uint8_t reg, uint8_t value) {
    kdSetPage(page);
    kdWriteReg(reg, value);
  }
};

// Logical pages 0x1A (port 0x90/0x91) and 0x17 (0x6E/0x6F) on page 0; 0x28 (0x30/0x31) and 0x29
// (0x32/0x33) on the page of code 4.
TEST_F(Panel, TheScalerModeSavesBandwidthOnlyForTheMPEGPathsInterlacedHDSignals) {
  hyxtest::IndexPortModel page0(kPage0, {{0x90, 0x91}, {0x6E, 0x6F}});
  hyxtest::IndexPortModel scaler(kPlanePages, {{0x30, 0x31}, {0x32, 0x33}});
  uint8_t* nr = page0.Port(0);
  uint8_t* p17 = page0.Port(1);
  uint8_t* p28 = scaler.Port(0);
  uint8_t* p29 = scaler.Port(1);
  // What the chip holds when the saving first acts.
  nr[0x39] = 0xFF;
  nr[0x20] = 0x77;
  p17[0x3F] = 0xE7;
  const uint8_t k29[] = {0x00, 0x02, 0x15, 0x16, 0x11, 0x1C};
  for (uint8_t r : k29) p29[r] = uint8_t(0xA0 + r);
  for (uint8_t r : {0x21, 0x22, 0x1D}) p28[r] = uint8_t(0xB0 + r);
  p29[0x2E] = 0x4C;
  SetChipByte(kPage0 + 0x08, 0x40);
  SetChipByte(kPage0 + 0x10, 0x3C);

  // Not the MPEG path, or another signal: nothing.
  fake->SetOutput(0, "parvo");
  fake->SetSignal("parvo", 0x20014);
  VexoSetScalerMode(0, 0x1B);
  fake->SetOutput(0, "mpeg");
  fake->SetSignal("mpeg", 0x20015);
  VexoSetScalerMode(0, 0x1B);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(0xFF, nr[0x39]);
  EXPECT_EQ(0x40, ChipByte(kPage0 + 0x08));

  // The first time the saving acts it takes its snapshot (mode 0 puts it back as it was).
  fake->SetSignal("mpeg", 0x20014);
  VexoSetScalerMode(0, 0);
  EXPECT_EQ(0xFF, nr[0x39]);
  EXPECT_EQ(0xEC, p29[0x2E]);

  const struct {
    uint32_t signal;
    uint8_t mode;
    uint8_t nr39, nr20;
    uint32_t level;
    bool scalerSaving;  // bit 1
    uint8_t reg8, reg10, p3F;  // bit 4 set: register 8 from the snapshot less 2, the others changed in place
  } cases[] = {
      // 60 Hz: bit 0 alone keeps bits 1 and 4 of the noise reduction.
      {0x20014, 0x01, 0xFF & 0x12, 0x00, 0xFF, false, 0x40, 0x3E, 0xE7},
      {0x20017, 0x02, 0xFF, 0x77, 0xFF, true, 0x40, 0x3E, 0xE7},
      {0x20019, 0x06, 0xFF, 0x77, 0xFF, true, 0x40, 0x3E, 0xE7},
      {0x20014, 0x11, 0x00, 0x00, 0xFF, false, 0x3E, 0x8E, 0x8E},
      {0x20014, 0x1B, 0x00, 0x00, 0x00, true, 0x3E, 0x8E, 0x8E},
      {0x20014, 0x10, 0xFD, 0x77, 0xFF, false, 0x3E, 0x8E, 0x8E},
      {0x20014, 0x00, 0xFF, 0x77, 0xFF, false, 0x40, 0x3E, 0xE7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    fake->SetSignal("mpeg", c.signal);
    // Every register the saving touches is scribbled over: what it writes comes from the snapshot.
    nr[0x39] = nr[0x20] = p17[0x3F] = 0xEE;
    for (uint8_t r : k29) p29[r] = 0xEE;
    for (uint8_t r : {0x21, 0x22, 0x1D}) p28[r] = 0xEE;
    p29[0x12] = 0xEE;
    p29[0x2E] = 0x4C;
    SetChipByte(kPage0 + 0x08, 0xEE);
    SetChipByte(kPage0 + 0x10, 0x0E);
    fake->ClearJournal();
    VexoSetScalerMode(0, c.mode);
    EXPECT_EQ(c.nr39, nr[0x39]);
    EXPECT_EQ(c.nr20, nr[0x20]);
    EXPECT_EQ(std::vector<std::string>{"quality.dci SetLevel " + std::to_string(c.level)}, Journal());
    if (c.scalerSaving) {
      EXPECT_EQ(1, p29[0x12]);
      EXPECT_EQ(0x4C, p29[0x2E]);  // 0xA0 cleared (none of them set)
      EXPECT_EQ(0xEE, p29[0x00]);  // not restored
    } else {
      EXPECT_EQ(0, p29[0x12]);
      EXPECT_EQ(0xEC, p29[0x2E]);
      for (uint8_t r : k29) EXPECT_EQ(uint8_t(0xA0 + r), p29[r]) << int(r);
      for (uint8_t r : {0x21, 0x22, 0x1D}) EXPECT_EQ(uint8_t(0xB0 + r), p28[r]) << int(r);
    }
    EXPECT_EQ(c.reg8, ChipByte(kPage0 + 0x08));
    EXPECT_EQ(c.reg10, ChipByte(kPage0 + 0x10));
    EXPECT_EQ(c.p3F, p17[0x3F]);
    EXPECT_EQ(0, hyx_vexo_sem_held());
  }
}

TEST_F(Panel, PowerSavingSavesOnceAndRestoresWhatItOverwrote) {
  VexoSetSaveEnergy(0, 0);  // the state starts off: nothing
  EXPECT_TRUE(Trace().empty());
  const uint8_t kPage10[] = {0x03, 0x04, 0x14, 0x2D};
  for (uint8_t r : kPage10) SetPageReg(0x10, r, uint8_t(0x50 + r));
  SetPageReg(0x20, 0xAE, 0x12);
  SetPageReg(0x80, 0x62, 0x34);
  VexoSetSaveEnergy(0, 0x101);
  EXPECT_EQ(0xFF, PageReg(0x10, 0x03));
  EXPECT_EQ(0x00, PageReg(0x10, 0x04));
  EXPECT_EQ(0x00, PageReg(0x10, 0x14));
  EXPECT_EQ(0x00, PageReg(0x10, 0x2D));
  EXPECT_EQ(0xFF, PageReg(0x20, 0xAE));
  EXPECT_EQ(0xFF, PageReg(0x80, 0x62));
  // Asked again: nothing is saved over the first bytes.
  SetPageReg(0x10, 0x03, 0x99);
  ClearTrace();
  VexoSetSaveEnergy(0, 1);
  EXPECT_TRUE(Trace().empty());
  VexoSetSaveEnergy(0, 0);
  for (uint8_t r : kPage10) EXPECT_EQ(uint8_t(0x50 + r), PageReg(0x10, r)) << int(r);
  EXPECT_EQ(0x12, PageReg(0x20, 0xAE));
  EXPECT_EQ(0x34, PageReg(0x80, 0x62));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Panel, NoiseReductionGoesToEachOutputShowingTheMPEGPath) {
  hyxtest::IndexPortModel page0(kPage0, {{0x90, 0x91}});  // logical page 0x1A; 0x1B shares the port
  const struct {
    const char* main;
    const char* sub;
    uint32_t writes;
  } cases[] = {{"mpeg", "parvo", 1}, {"parvo", "mpeg", 1}, {"mpeg", "mpeg", 2}, {"parvo", "hdmi", 0}, {"", "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.main) + "/" + c.sub);
    fake->SetOutput(0, c.main);
    fake->SetOutput(1, c.sub);
    page0.hidden[0x39] = 0;
    ClearTrace();
    VexoSetNR(0, 0x107);
    EXPECT_EQ(c.writes, ValuesAt(kPage0 + 0x91).size());
    EXPECT_EQ(c.writes ? 7 : 0, page0.hidden[0x39]);
  }
}

TEST_F(Panel, ColourAdjustSetZeroKeepsTheHighBitsOfItsFirstRegister) {
  hyxtest::IndexPortModel ports(kPage0, {{0x7E, 0x7F}});  // logical page 0x19
  for (int i = 0; i < 256; i++) ports.hidden[i] = 0xF8;
  const uint8_t values[8] = {0xFF, 1, 2, 3, 4, 5, 6, 7};
  VexoSetColorAdjust(0, 0x100, values);
  EXPECT_EQ(0xFF, ports.hidden[0xBA]);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}),
            (std::vector<uint8_t>{ports.hidden[0xBB], ports.hidden[0xBC], ports.hidden[0xBD], ports.hidden[0x38],
                                  ports.hidden[0x39], ports.hidden[0x3A], ports.hidden[0x3B]}));
  ports.hidden[0xBA] = 0xF8;
  const uint8_t low[8] = {0x02};
  VexoSetColorAdjust(0, 0, low);
  EXPECT_EQ(0xFA, ports.hidden[0xBA]);
  VexoSetColorAdjust(0, 1, values);
  for (int i = 0; i < 8; i++) EXPECT_EQ(values[i], ports.hidden[0x40 + i]) << i;
  VexoSetColorAdjust(0, 0, nullptr);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Panel, ThePictureReadBackJoinsTheHighBitsOfItsValues) {
  // Logical pages 0x0E (port 0x01/0x02), 0x14 (0x67/0x68) and 0x19 (0x7E/0x7F), all on page 0.
  hyxtest::IndexPortModel ports(kPage0, {{0x01, 0x02}, {0x67, 0x68}, {0x7E, 0x7F}});
  uint8_t* p0E = ports.Port(0);
  uint8_t* p14 = ports.Port(1);
  uint8_t* p19 = ports.Port(2);
  p0E[0x06] = 0x80;
  p0E[0x09] = 0xFF;  // bits 4 and 5 are the hue's bits 8 and 9
  p0E[0x08] = 0x12;
  p14[0x1C] = 0x0C;
  p19[0x30] = 0xFE;  // bits 0 and 1: brightness bits 8 and 9
  p19[0x33] = 0x34;
  p19[0x34] = 0xFF;  // bit 0: contrast bit 8
  p19[0x37] = 0x56;
  TVexoPictureSetting picture = {};
  VexoGetPicture(0, &picture);
  EXPECT_EQ(0x80, picture.ucSaturation);
  EXPECT_EQ(0x312, picture.ucHue);
  EXPECT_EQ(0x0C, picture.ucSharpness);
  EXPECT_EQ(0x234, picture.ucBrightness);
  EXPECT_EQ(0x156, picture.ucContrast);
  VexoGetPicture(0, nullptr);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Panel, TheLVDSOutputBitIsSetBeforeTheFormatModuleIsLookedUp) {
  uint32_t module = 0;
  ASSERT_GE(GetModuleService()->GetDwordValue("dwLVDSFormatID", &module), 0);
  VexoSetLVDS(0, 2, 0x100);  // output flag 0: the output on
  EXPECT_EQ(0x80, PageReg(0x10, 0xB0) & 0x80);
  char expected[64];
  snprintf(expected, sizeof expected, "hxd WriteModule 0x%X 2", unsigned(module));
  EXPECT_NE(0u, module);  // the test database names the panel's format module
  EXPECT_EQ(std::vector<std::string>{expected}, Journal());
  VexoSetLVDS(0, 1, 1);
  EXPECT_EQ(0x00, PageReg(0x10, 0xB0) & 0x80);
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.hxdhandler", 1));
  fake->ClearJournal();
  LogCapture logs;
  VexoSetLVDS(0, 1, 0);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: GetModule hyx.hxdhandler failed"}, logs.Stop());
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.hxdhandler", 0));
  EXPECT_EQ(0x80, PageReg(0x10, 0xB0) & 0x80);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
