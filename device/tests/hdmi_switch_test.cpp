// The HDMI port switch against the board's model on simulated bus 0, through the real bus driver:
// the start-up sequence and the EDID it loads (checked by edid-decode), port selection with hot
// plug, the equaliser toggle and the +5V status.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "VDLHdmiSwitch.h"
#include "VDLVideo.h"
#include "sim/hdmi_switch.h"
#include "sim/i2c.h"
#include "tvtest/tvtest.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

class HdmiSwitch : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    board_ = std::make_unique<busctltest::I2cBoard>();
    ASSERT_TRUE(board_->ok());
    sim::BoardHdmiSwitch().Reset();
    for (int r = 0; r < 256; r++) sim::BoardHdmiEdid().SetReg(static_cast<uint8_t>(r), 0);
    ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x94 >> 1, &sim::BoardHdmiSwitch()));
    ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x96 >> 1, &sim::BoardHdmiEdid()));
  }
  void TearDown() override {
    vdl::ResetAll();
    sim::I2cBusAt(0)->Detach(0x94 >> 1);
    sim::I2cBusAt(0)->Detach(0x96 >> 1);
    sim::BoardHdmiSwitch().Reset();
    board_.reset();
    VdlTest::TearDown();
  }
  static uint8_t Reg(uint8_t r) { return sim::BoardHdmiSwitch().Reg(r); }
  // Selects a port and says how long the selection took on the clock, in ms.
  uint64_t SelectTimed(uint8_t port) {
    const uint64_t before = clock_->MonotonicNs();
    EXPECT_EQ(HDMISwtich_SetPort(port), VDL_OK);
    return (clock_->MonotonicNs() - before) / 1000000;
  }
  std::unique_ptr<busctltest::I2cBoard> board_;
};

TEST_F(HdmiSwitch, StartUpLeavesThePortsEnabledAndTheEdidLoaded) {
  sim::BoardHdmiSwitch().SetPower5V(1, true);
  ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
  const struct {
    uint8_t reg, value;
  } expected[] = {{0x00, 0x0A | 0x08}, {0x01, 0xA0}, {0x03, 0x00}, {0x05, 0xAA}, {0x06, 0x80},
                  {0x07, 0x00},        {0x10, 0x04}, {0x60, 0x80}};
  for (const auto& e : expected) EXPECT_EQ(Reg(e.reg), e.value) << std::hex << int(e.reg);
  for (int i = 0; i < 256; i++) ASSERT_EQ(sim::BoardHdmiEdid().Reg(static_cast<uint8_t>(i)), kVdlEdid[i]) << i;
}

// The EDID as the receiver's source reads it, judged by edid-decode.
TEST_F(HdmiSwitch, TheEdidPassesAnIndependentDecoder) {
  ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
  const std::string path = tvtest::Root() + "/edid.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 256; i++) std::fputc(sim::BoardHdmiEdid().Reg(static_cast<uint8_t>(i)), f);
  std::fclose(f);
  std::string out;
  FILE* p = popen(("edid-decode --check " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);  // its conformity verdict: see below
  std::remove(path.c_str());
  SCOPED_TRACE(out);
  for (const char* expect : {"EDID Structure Version & Revision: 1.3", "Manufacturer: TVS", "Model: 801",
                             "1360x768    59.798991 Hz", "84.750000 MHz (580 mm x 330 mm)",
                             "1920x1080i  60.000000 Hz  16:9     33.750 kHz     74.250000 MHz (708 mm x 398 mm)",
                             "Display Product Name: 'HDMI   '",
                             "Monitor ranges (GTF): 49-80 Hz V, 14-91 kHz H, max dotclock 160 MHz",
                             "Native detailed modes: 2", "VIC  18:", "VIC   2:", "VIC   4:", "VIC   5:", "VIC  16:", "VIC  19:", "VIC  20:",
                             "VIC  31:", "Source physical address: 1.0.0.0", "Maximum TMDS clock: 225 MHz",
                             "Linear PCM:", "FL/FR", "Checksum: 0x6b\n", "Checksum: 0x9c\n"}) {
    EXPECT_NE(out.find(expect), std::string::npos) << expect;
  }
  // Both checksums right. The set's EDID does not meet today's conformity rules (its timings'
  // image sizes differ from the display size, the name keeps its padding, no video capability
  // block); those bytes are the set's and stay as they are.
  EXPECT_EQ(out.find("(should be"), std::string::npos);
  EXPECT_EQ(out.find("hecksum", out.find("Failures:")), std::string::npos);
}

TEST_F(HdmiSwitch, APortRaisesHotPlugOnlyWithItsCableSupply) {
  ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
  // Port 2 without +5V: selected and enabled, no hot plug, one settling wait.
  sim::BoardHdmiSwitch().SetPower5V(1, true);
  const uint64_t without = SelectTimed(2);
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 2);
  EXPECT_EQ(Reg(0x03) & 0xE0, 0xA0);  // ports 1 and 3 disabled
  for (int port = 1; port <= 3; port++) EXPECT_FALSE(sim::BoardHdmiSwitch().HotPlug(port));
  EXPECT_GE(without, 200u);
  // With +5V: raised after the second wait.
  sim::BoardHdmiSwitch().SetPower5V(2, true);
  const uint64_t with = SelectTimed(2);
  EXPECT_TRUE(sim::BoardHdmiSwitch().HotPlug(2));
  EXPECT_FALSE(sim::BoardHdmiSwitch().HotPlug(1));
  EXPECT_EQ(Reg(0x07), 0x10);
  EXPECT_GE(with, 400u);
  uint8_t status = 0;
  ASSERT_EQ(HDMISwtich_GetPWR5VStatus(&status), 0u);
  EXPECT_EQ(status, 0x10);
  // The receiver's hot-plug request repeats the current port's selection.
  sim::BoardHdmiSwitch().SetPower5V(2, false);
  HDMISwtich_SetHotPlug(0);
  EXPECT_FALSE(sim::BoardHdmiSwitch().HotPlug(2));
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 2);
  ASSERT_EQ(HDMISwtich_GetPWR5VStatus(&status), 0u);
  EXPECT_EQ(status, 0);
  // Port 0: all ports disabled, nothing selected, nothing raised.
  sim::BoardHdmiSwitch().SetPower5V(2, true);
  SelectTimed(0);
  EXPECT_EQ(Reg(0x03) & 0xE0, 0xE0);
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 0);
  EXPECT_EQ(Reg(0x07), 0x00);
}

TEST_F(HdmiSwitch, TwoTogglesRestoreTheEqualiser) {
  ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
  HDMISwtich_ToggleEQ();
  EXPECT_EQ(Reg(0x01), 0x80);
  EXPECT_EQ(Reg(0x05), 0x88);
  HDMISwtich_ToggleEQ();
  EXPECT_EQ(Reg(0x01), 0xA0);
  EXPECT_EQ(Reg(0x05), 0xAA);
}

// A selection and a hot-plug repeat on two threads: every selection sequence runs whole, so the
// switch ends on the last port with its hot plug raised and no other.
TEST_F(HdmiSwitch, SelectionsOnTwoThreadsDoNotInterleave) {
  ASSERT_EQ(HDMISwtich_Init(), VDL_OK);
  for (int port = 1; port <= 3; port++) sim::BoardHdmiSwitch().SetPower5V(port, true);
  std::thread repeat([] {
    for (int i = 0; i < 5; i++) HDMISwtich_SetHotPlug(0);
  });
  for (uint8_t port : {1, 3, 2, 1, 3}) ASSERT_EQ(HDMISwtich_SetPort(port), VDL_OK);
  repeat.join();
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 3);
  EXPECT_EQ(Reg(0x07), 0x40);
  EXPECT_EQ(Reg(0x03) & 0xE0, 0x60);
}

// Without the bus every transfer fails with its message and nothing is left half done.
TEST_F(HdmiSwitch, AMissingChipIsReported) {
  sim::I2cBusAt(0)->Detach(0x94 >> 1);
  HDMISwtich_Init();
  EXPECT_TRUE(log_->Contains("I2C write failed, write count mismatch"));
  EXPECT_TRUE(log_->Contains("Hdmi p321 IicRegRead I2C_DREAD FIALED"));
  ASSERT_TRUE(sim::I2cBusAt(0)->Attach(0x94 >> 1, &sim::BoardHdmiSwitch()));
}

// The whole layer: the main window shows HDMI 2 through switch port 1 and hears it over HDMI; once
// the signal turns out to be DVI, the input becomes 552 and the analog audio is heard.
TEST_F(HdmiSwitch, AnHdmiInputThroughTheLayerAndItsDviSignal) {
  ASSERT_EQ(CorVeltraRegMap(), 0);
  std::vector<std::pair<uint32_t, uint16_t>> saved;
  auto reg = [](uint32_t offset) { return reinterpret_cast<volatile uint16_t*>(REG1b00BASE + offset); };
  for (uint32_t o : {0x001Au, 0x0024u, 0x0082u, 0x0086u, 0x008Eu}) saved.emplace_back(o, *reg(o));
  for (uint32_t o = 0x5500; o < 0x5600; o += 2) saved.emplace_back(o, *reg(o));
  sim::BoardHdmiSwitch().SetPower5V(1, true);
  ASSERT_EQ(VDLRoutine.Init(nullptr), VDL_OK);
  ClearCalls();

  ASSERT_EQ(pVDL->Switch->SelectTVSource(0, 502), VDL_OK);
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 1);
  EXPECT_TRUE(sim::BoardHdmiSwitch().HotPlug(1));
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), 5);
  // Every output takes the HDMI audio input (the audio component's source 1).
  EXPECT_EQ(CallsOf("attr 74"), std::vector<std::string>(4, "attr 74 1"));
  EXPECT_EQ(CallsOf("mpsource"), (std::vector<std::string>{"mpsource 32 0 1"}));  // channel 6

  // The receiver reports a PC timing without HDMI information: DVI.
  ClearCalls();
  Scripted().hdmi_mode = 0;
  Scripted().signal[0] = {0xCF, 0, 1024, 768, 1, 60};
  VDLSignalInfo info = {};
  uint32_t aspect = 0;
  ASSERT_EQ(pVDL->Video->GetSignalInfo(0, reinterpret_cast<uintptr_t>(&info), reinterpret_cast<uintptr_t>(&aspect), 0, 0),
            VDL_OK);
  EXPECT_EQ(info.Code, 308u);
  EXPECT_EQ(SavedPath[0].InputID, 552u);
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), 0);
  EXPECT_EQ(CallsOf("attr 74"), std::vector<std::string>(4, "attr 74 5"));  // the PC's analog audio
  EXPECT_EQ(sim::BoardHdmiSwitch().SelectedPort(), 1);

  vdl::ResetAll();
  for (const auto& r : saved) *reg(r.first) = r.second;
}

}  // namespace
}  // namespace vdltest
