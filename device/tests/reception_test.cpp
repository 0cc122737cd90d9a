// Tuning through the layer on the simulated board: the set's tuner module on bus 1 answers each tune
// with what the channel map puts on that frequency, and a tuned stream reaches the section filters.
#include <cmath>
#include <string>
#include <vector>

#include "VDLFrontEnd.h"
#include "board.h"
#include "busctl_testing.h"
#include "kshim/control.h"
#include "sim/channel_map.h"
#include "sim/frontend.h"
#include "sim/i2c.h"
#include "tablefeed.h"
#include "tvtest/tvtest.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

using Bytes = std::vector<uint8_t>;
using Path = sim::FrontEnd::Path;

class Reception : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    board_ = std::make_unique<busctltest::I2cBoard>();
    ASSERT_TRUE(board_->ok());
    ASSERT_TRUE(frontend_.AttachSetModule(sim::I2cBusAt(1)));
    ASSERT_EQ(pVDL->Init(nullptr), VDL_OK);
  }
  void TearDown() override {
    frontend_.DisconnectDemux();
    vdl::ResetAll();
    frontend_.DetachSetModule();
    board_.reset();
    VdlTest::TearDown();
  }
  void OnAir(const std::string& map, const std::string& folder) {
    sim::ChannelMap channels;
    std::string error;
    ASSERT_TRUE(channels.Parse(map, folder, &error)) << error;
    frontend_.SetChannels(channels);
  }
  static TunerStateInfo State(uint32_t type) {
    TunerStateInfo info = {};
    info.Flags = TUNER_INFO_LOCK | TUNER_INFO_STRENGTH | TUNER_INFO_BER;
    EXPECT_EQ(pVDL->Tuner->GetStateInfo(0, type, &info), VDL_OK);
    return info;
  }

  std::unique_ptr<busctltest::I2cBoard> board_;
  sim::FrontEnd frontend_;
};

// The stream generator's shared network: each channel tuned by number locks on its own label, and a
// channel off the map is no signal.
TEST_F(Reception, TheGeneratorsNetworkByChannelNumber) {
  sim::ChannelMap channels;
  std::string error;
  ASSERT_TRUE(channels.Load(TV_TEST_NETWORK_DIR "/channels.map", &error)) << error;
  frontend_.SetChannels(channels);
  struct Case {
    uint32_t type, channel;
    Path path;
    const char* label;  // "" for none
  } cases[] = {
      {3, 13, Path::kTerrestrial, "uhf13"}, {3, 16, Path::kTerrestrial, "uhf16"}, {3, 14, Path::kTerrestrial, ""},
      {3, 21, Path::kTerrestrial, "uhf21"}, {5, 1, Path::kSatellite, "bs1"},      {5, 3, Path::kSatellite, ""},
      {7, 1, Path::kSatellite, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.channel));
    ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, c.type, c.channel), VDL_OK);
    EXPECT_EQ(frontend_.Receiving(c.path), c.label);
    EXPECT_EQ(State(c.type).Lock, c.label[0] ? 1 : 0);
  }
  // The C/N the map gives UHF 16 (27.5 dB) is what the layer reads.
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 16), VDL_OK);
  EXPECT_NEAR(TunerGetCN(0), 27.5, 0.3);
}

TEST_F(Reception, AnAnalogCarrierCentresTheAfc) {
  OnAir("[ntsc1]\nfrequency = 91250\nsystem = analog\n", tvtest::Root());
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 2, 1), VDL_OK);
  int afc = -1;
  TunerGetAFC(0, 2, &afc);
  EXPECT_EQ(afc, 2);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 2, 2), VDL_OK);
  TunerGetAFC(0, 2, &afc);
  EXPECT_EQ(afc, 0);
  EXPECT_EQ(frontend_.Receiving(Path::kTerrestrial), "");
}

// BS 13 (11957.64 MHz, 1279.64 MHz after the converter) carries a recorded stream: tuned through the
// layer it locks, reports the map's figures, and its PAT reaches a section filter on the satellite
// input.
TEST_F(Reception, Bs13EndToEnd) {
  TV_REQUIRE_FIXTURE(stream, "tsduck-test/test-101.ts");
  // The PAT as an independent reading of the file has it.
  const Bytes file = tvtest::ReadFile(stream);
  const auto reference = tftest::ReferenceSections(file);
  ASSERT_TRUE(reference.count(0));
  const Bytes pat = reference.at(0).front();
  ASSERT_EQ((pat[3] << 8) | pat[4], 0x40D0);

  tftest::Board demux;
  ASSERT_EQ(Corv_Tablefeed_StartTS(0, 1), 0);  // the satellite input
  ASSERT_EQ(Corv_Tablefeed_Init(0), 0);
  const int filter = tftest::StartFilter(tftest::MatchAll(0x0000));
  ASSERT_GE(filter, 0);
  frontend_.ConnectDemux(&demux.model(), sim::TsSource::Pace::kStepped);
  OnAir("[bs13]\nfrequency = 1279640\nsystem = BS\nfile = " + stream + "\nlevel = 40\ncn = 15\n", tvtest::Root());

  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 5, 13), VDL_OK);
  EXPECT_EQ(frontend_.Receiving(Path::kSatellite), "bs13");
  const TunerStateInfo info = State(5);
  EXPECT_EQ(info.Lock, 1);
  EXPECT_EQ(info.SignalStrength, 160);  // 200 less 40 dBuV, which a C/N of 30 after conversion allows
  EXPECT_EQ(info.CN, 30);               // 15 dB, doubled below 20
  // A bit error rate of 10^-4 at 15 dB; the set's satellite reading counts 36 times it.
  EXPECT_EQ(info.BER, 36);

  sim::TsSource* source = frontend_.Source(Path::kSatellite);
  ASSERT_NE(source, nullptr);
  while (source->StepConsumed(1) == 1 && tftest::SectionsTaken(filter) == 0) ASSERT_TRUE(demux.Settle());
  ASSERT_TRUE(demux.Settle());
  const tftest::Taken taken = tftest::TakenBy(filter);
  ASSERT_FALSE(taken.sections.empty());
  EXPECT_EQ(tftest::SectionOf(taken.sections.front()), pat);

  frontend_.DisconnectDemux();
  Corv_Tablefeed_Exit(0);
}

// The chip's TS input select: the section filters of the main input (0) read the stream of the
// path selected for it, whichever path was tuned last; switching back and forth follows.
TEST_F(Reception, TheMainInputCarriesTheSelectedPath) {
  sim::ChannelMap channels;
  std::string error;
  ASSERT_TRUE(channels.Load(TV_TEST_NETWORK_DIR "/channels.map", &error)) << error;
  frontend_.SetChannels(channels);
  tftest::Board demux;
  ASSERT_EQ(Corv_Tablefeed_StartTS(0, 0), 0);  // the main input
  ASSERT_EQ(Corv_Tablefeed_Init(0), 0);
  frontend_.ConnectDemux(&demux.model(), sim::TsSource::Pace::kStepped);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 5, 1), VDL_OK);   // BS-1: "bs1"
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 13), VDL_OK);  // UHF 13: "uhf13"
  const struct {
    Path main;
    uint16_t tsid;  // of the PAT the main input's filter takes
  } cases[] = {{Path::kTerrestrial, 0x7FE0}, {Path::kSatellite, 0x4010}, {Path::kTerrestrial, 0x7FE0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tsid);
    frontend_.SelectMainInput(c.main);
    tftest::ClearTaken();
    const int filter = tftest::StartFilter(tftest::MatchAll(0x0000));
    ASSERT_GE(filter, 0);
    sim::TsSource* terrestrial = frontend_.Source(Path::kTerrestrial);
    sim::TsSource* satellite = frontend_.Source(Path::kSatellite);
    ASSERT_NE(terrestrial, nullptr);
    ASSERT_NE(satellite, nullptr);
    // Both paths play, a packet each at a time, until the main input's filter has a section.
    for (int packets = 0; packets < 100000 && tftest::SectionsTaken(filter) == 0; packets++) {
      ASSERT_EQ(terrestrial->StepConsumed(1), 1u);
      ASSERT_EQ(satellite->StepConsumed(1), 1u);
      ASSERT_TRUE(demux.Settle());
    }
    const tftest::Taken taken = tftest::TakenBy(filter);
    ASSERT_FALSE(taken.sections.empty());
    const Bytes pat = tftest::SectionOf(taken.sections.front());
    ASSERT_GE(pat.size(), 5u);
    EXPECT_EQ(pat[0], 0x00);
    EXPECT_EQ((pat[3] << 8) | pat[4], c.tsid);
    Corv_Tablefeed_Stop(0, filter);
    Corv_Tablefeed_FreeSecFilter(0, filter);
  }
  frontend_.DisconnectDemux();
  Corv_Tablefeed_Exit(0);
}

}  // namespace
}  // namespace vdltest
