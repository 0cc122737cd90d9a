// The tuner layer and the front end against recording demodulators on bus 1.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "VDLFrontEnd.h"
#include "busctl_testing.h"
#include "tvtest/tvtest.h"
#include "sim/i2c.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

using Bytes = std::vector<uint8_t>;

// A demodulator: 256 registers behind a one-byte sub-address; messages to its gateway (0xFE) are
// kept; a gateway read answers `tuner_status`. Every transfer is logged with the device's name, so
// a test can see whether two sequences interleaved.
class Demod : public sim::I2cDevice {
 public:
  explicit Demod(char name) : name_(name) {}
  // The bus hands a written message over as its first byte (sub-address) and the rest.
  bool Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes all(sub, sub + sub_count);
    all.insert(all.end(), data, data + count);
    if (!all.empty() && all[0] == 0xFE) {
      messages_.push_back(all);
    } else if (all.size() == 2) {
      regs_[all[0]] = all[1];
      writes_.emplace_back(all[0], all[1]);
    } else {
      return false;
    }
    Log(all[0] == 0xFE ? 'T' : 'W');
    return true;
  }
  bool Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sub_count == 2 && sub[0] == 0xFE && count == 1) {
      data[0] = tuner_status;
    } else if (sub_count == 1 && count == 1) {
      data[0] = regs_[sub[0]];
    } else {
      return false;
    }
    Log('R');
    return true;
  }
  void Set(uint8_t reg, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[reg] = value;
  }
  std::vector<Bytes> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    writes_.clear();
  }
  uint8_t tuner_status = 0x42;
  static std::mutex log_mutex;
  static std::string log;

 private:
  void Log(char kind) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log += name_;
    log += kind;
  }
  char name_;
  std::mutex mutex_;
  uint8_t regs_[256] = {};
  std::vector<Bytes> messages_;
  std::vector<std::pair<uint8_t, uint8_t>> writes_;
};
std::mutex Demod::log_mutex;
std::string Demod::log;

class Tuner : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    board_ = std::make_unique<busctltest::I2cBoard>();
    ASSERT_TRUE(board_->ok());
    ASSERT_TRUE(sim::I2cBusAt(1)->Attach(0x10, &ofdm_));
    ASSERT_TRUE(sim::I2cBusAt(1)->Attach(0x11, &psk_));
    ASSERT_EQ(pVDL->Init(nullptr), VDL_OK);
    ofdm_.Clear();
    psk_.Clear();
  }
  void TearDown() override {
    vdl::ResetAll();
    sim::I2cBusAt(1)->Detach(0x10);
    sim::I2cBusAt(1)->Detach(0x11);
    board_.reset();
    VdlTest::TearDown();
  }
  std::unique_ptr<busctltest::I2cBoard> board_;
  Demod ofdm_{'O'}, psk_{'P'};
};

TEST_F(Tuner, TuningMessages) {
  struct Case {
    uint32_t type, channel;
    Bytes message;  // after the demodulator's address
  } cases[] = {
      {3, 13, {0xFE, 0xC2, 0x0E, 0x7F, 0xC1, 0x8C, 0x80}},
      {3, 62, {0xFE, 0xC2, 0x16, 0x89, 0xC1, 0xEC, 0x80}},
      {2, 1, {0xFE, 0xC2, 0x0B, 0xB8, 0xC3, 0x81, 0x86}},
  };
  for (const Case& c : cases) {
    ofdm_.Clear();
    ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, c.type, c.channel), VDL_OK) << c.channel;
    ASSERT_EQ(ofdm_.Messages().size(), 1u);
    EXPECT_EQ(ofdm_.Messages()[0], c.message) << c.channel;
  }
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 5, 1), VDL_OK);
  ASSERT_EQ(psk_.Messages().size(), 3u);
  EXPECT_EQ(psk_.Messages()[0], (Bytes{0xFE, 0xC0, 0x48, 0x29, 0xE0, 0xD2}));
  EXPECT_EQ(psk_.Messages()[1], (Bytes{0xFE, 0xC0, 0xE4}));
  EXPECT_EQ(psk_.Messages()[2], (Bytes{0xFE, 0xC0, 0xF4, 0xD6}));
}

// UHF 13 as another tool describes it: the centre frequency of the fixture's channel gives N.
TEST_F(Tuner, TerrestrialWordMatchesTheFixtureFrequency) {
  TV_REQUIRE_FIXTURE(xml, "tsduck-test/test-208.1.in.xml");
  const std::vector<uint8_t> text = tvtest::ReadFile(xml);
  const std::string s(text.begin(), text.end());
  const std::string key = "<frequency value=\"";
  const size_t at = s.find(key);
  ASSERT_NE(at, std::string::npos);
  std::string digits;
  for (size_t i = at + key.size(); i < s.size() && s[i] != '"'; i++) {
    if (s[i] != ',') digits += s[i];
  }
  const double hz = std::stod(digits);
  ASSERT_NEAR(hz, 473142857, 1);
  double f = 0;
  const uint32_t n = DVBMapChanToFreq(3, 13, &f);
  EXPECT_EQ(n, static_cast<uint32_t>(std::lround(7 * (hz / 1e6 + 57))));
  EXPECT_EQ(n, 3711u);
}

TEST_F(Tuner, RefusedChannels) {
  EXPECT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 114), VDL_OPERATION_FAILED);
  EXPECT_TRUE(log_->Contains("Error: The IF is out of range!"));
  EXPECT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 5, 2), VDL_OPERATION_FAILED);
  EXPECT_TRUE(log_->Contains("Error: Please input the correct Parameters for BS  ChanNo=2!"));
  EXPECT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 1, 5), VDL_OPERATION_FAILED);
  EXPECT_TRUE(ofdm_.Messages().empty());
  EXPECT_TRUE(psk_.Messages().empty());
  double f = 0;
  EXPECT_EQ(DVBMapChanToFreq(7, 2, &f), 50u);
  EXPECT_EQ(AribBSGetBand_Freq(f), 6);
}

TEST_F(Tuner, ARepeatIsSkippedUnlessScanning) {
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);
  EXPECT_EQ(ofdm_.Messages().size(), 1u);
  ASSERT_EQ(pVDL->Tuner->SetScanMode(0, 1), VDL_OK);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);
  EXPECT_EQ(ofdm_.Messages().size(), 2u);
  ASSERT_EQ(pVDL->Tuner->SetScanMode(0, 0), VDL_OK);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);  // leaving scan mode forgot the tuner
  EXPECT_EQ(ofdm_.Messages().size(), 3u);
  EXPECT_EQ(pVDL->Tuner->SetScanMode(1, 1), VDL_NOT_SUPPORTED);
  // A failure forgets the tuner: the same request is carried out again.
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 1, 5), VDL_OPERATION_FAILED);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);
  EXPECT_EQ(ofdm_.Messages().size(), 4u);
  // By frequency, a failure is reported and forgotten too.
  EXPECT_EQ(pVDL->Tuner->SetTunerByFreq(0, 3, 114, 0), VDL_OPERATION_FAILED);
  ASSERT_EQ(pVDL->Tuner->SetTunerByChanNo(0, 3, 27), VDL_OK);
  EXPECT_EQ(ofdm_.Messages().size(), 5u);
}

TEST_F(Tuner, StrengthIsHeldToWhatTheCnAllows) {
  struct Case {
    int32_t s, c, expected;
  } cases[] = {{150, 30, 159}, {150, 40, 150}, {100, 0, 208}, {100, 60, 100}, {200, 10, 200}, {180, 10, 191}};
  for (const Case& c : cases) EXPECT_EQ(vdl::TunerConsistentStrength(c.s, c.c), c.expected) << c.s << " " << c.c;
}

TEST_F(Tuner, StateInfoOfATerrestrialChannel) {
  ofdm_.Set(0x80, 0x00);  // locked
  ofdm_.Set(0x82, 150);
  // C/N counter 5505024: x = 0 gives 3.0965 dB, converted 6.
  ofdm_.Set(0x8B, 0x54);
  ofdm_.Set(0x8C, 0x00);
  ofdm_.Set(0x8D, 0x00);
  // 1632 errors in a period of 1: BER 36.0.
  ofdm_.Set(0x9D, 0x00);
  ofdm_.Set(0x9E, 0x06);
  ofdm_.Set(0x9F, 0x60);
  ofdm_.Set(0xA6, 0x00);
  ofdm_.Set(0xA7, 0x01);
  EXPECT_FLOAT_EQ(TunerGetCN(0), 3.0965f);
  EXPECT_FLOAT_EQ(TunerGetBER(1), 36.0f);
  TunerStateInfo info = {};
  info.Flags = TUNER_INFO_LOCK | TUNER_INFO_STRENGTH | TUNER_INFO_BER;
  ASSERT_EQ(pVDL->Tuner->GetStateInfo(0, 3, &info), VDL_OK);
  EXPECT_EQ(info.Lock, 1);
  EXPECT_EQ(info.BER, 360000);
  EXPECT_EQ(info.CN, 6);
  EXPECT_EQ(info.SignalStrength, 197);  // 150 claims more than 6 dB allows
  EXPECT_EQ(info.GoodSignal, 1);
  info.Flags = TUNER_INFO_AD_CHECK;
  EXPECT_EQ(pVDL->Tuner->GetStateInfo(0, 3, &info), VDL_NOT_SUPPORTED);
}

TEST_F(Tuner, SatelliteReadings) {
  psk_.Set(0xBA, 0xC8);
  int strength = 0;
  TunerGetSignalStrength(0, 5, &strength);
  EXPECT_EQ(strength, 144);
  psk_.Set(0xBC, 0x0B);  // 2999: below 3000 reads as 0 dB
  psk_.Set(0xBD, 0xB7);
  EXPECT_EQ(TunerGetCN(1), 0.0f);
  psk_.Set(0xBC, 0x0C);  // 3100: 28.7 - 0.14 * 10
  psk_.Set(0xBD, 0x1C);
  EXPECT_NEAR(TunerGetCN(1), 27.3f, 1e-4);
  psk_.Set(0xC3, 0x50);  // never locked
  int lock = 1;
  TunerGetLock(0, 5, &lock);
  EXPECT_EQ(lock, 0);
  psk_.Set(0xEE, 0);  // no period
  psk_.Set(0xEF, 0);
  EXPECT_EQ(TunerGetBER(3), 999.0f);
  EXPECT_EQ(TuneReadSelect(2), 255);
  EXPECT_EQ(TuneReadSelect(1), 2);
  ASSERT_EQ(pVDL->Tuner->SetTSID(0x40D0), VDL_OK);
}

// The state query and a tune on two threads: each one's transfers stay together on the bus.
TEST_F(Tuner, ATuneAndAStateQueryNeverInterleave) {
  ofdm_.Set(0x80, 0x00);
  {
    std::lock_guard<std::mutex> lock(Demod::log_mutex);
    Demod::log.clear();
  }
  std::thread tuning([] {
    for (int i = 0; i < 20; i++) pVDL->Tuner->SetTunerByChanNo(0, 3, 13 + (i % 2));
  });
  for (int i = 0; i < 20; i++) {
    TunerStateInfo info = {};
    info.Flags = TUNER_INFO_LOCK | TUNER_INFO_STRENGTH | TUNER_INFO_BER;
    pVDL->Tuner->GetStateInfo(0, 3, &info);
  }
  tuning.join();
  std::string log;
  {
    std::lock_guard<std::mutex> lock(Demod::log_mutex);
    log = Demod::log;
  }
  // A tune is: switch (2 writes), message, reset (read, write), switch (2 writes). Between its
  // message 'OT' and the end of its sequence no query read may appear.
  size_t at = 0;
  int tunes = 0;
  while ((at = log.find("OT", at)) != std::string::npos) {
    tunes++;
    EXPECT_EQ(log.substr(at, 10), std::string("OTOROWOWOW")) << "at " << at;
    at += 2;
  }
  EXPECT_EQ(tunes, 20);
}

}  // namespace
}  // namespace vdltest
