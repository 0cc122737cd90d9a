// The tuner test tool against the simulated front end: channel maps, what reaches the tuners and
// demodulators, lock and figures with and without a channel on air, and a tuned channel's stream
// reaching the section filters.
#include "tunertest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "board.h"
#include "busctl_testing.h"
#include "kshim/control.h"
#include "sim/frontend.h"
#include "sim/i2c.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stream of one PAT naming transport stream `tsid`.
Bytes PatStream(uint16_t tsid) {
  // One counter is handed to all three Packetize calls, so the copies of the table form one
  // continuous packet sequence.
  uint8_t cc = 0;
  Bytes ts;
  for (int i = 0; i < 3; i++) {
    // The four body bytes are a single program entry: number 0x0400, and PID 0x1FC8 once the three
    // reserved bits of 0xFFC8 are masked off.
    Bytes pat = tvtest::Packetize(tvtest::LongSection(0x00, tsid, 1, 0, 0, {0x04, 0x00, 0xFF, 0xC8}), 0, &cc);
    ts.insert(ts.end(), pat.begin(), pat.end());
  }
  return ts;
}

// Checks N and the frequency at the edges of the channel runs and just outside them, for the
// digital and then the analog types. Refused channels must give 0 for both, and 4 stands for a
// tuner type that has no map.
TEST(TunerChannelMaps, DigitalAndAnalogChannelsToFrequencies) {
  struct Digital {
    int type, channel, n;
    double mhz;
  } digital[] = {
      {3, 13, 3711, 473.143}, {3, 62, 5769, 767.143},   {3, 1, 1051, 93.143},     {3, 12, 1933, 219.143},
      {3, 63, 0, 0},          {5, 1, 1049, 1049.48},    {5, 23, 1471, 1471.44},   {5, 2, 0, 0},
      {5, 25, 0, 0},          {7, 1, 1593, 1593.0},     {7, 24, 2053, 2053.0},    {7, 25, 0, 0},
      {2, 22, 4517, 167.143}, {2, 13, 3397, 111.143},   {2, 63, 10477, 465.143},   {4, 1, 0, 0},
  };
  for (const Digital& d : digital) {
    // Starts at -1 so that a map which forgets to write the frequency of a refused channel is
    // noticed.
    double f = -1;
    EXPECT_EQ(DVBMapChanToFreq(d.type, d.channel, &f), d.n) << d.type << "/" << d.channel;
    // The digital formulas add fractions such as .143, so a tiny rounding difference is allowed;
    // the analog frequencies are whole numbers and are compared exactly.
    EXPECT_NEAR(f, d.mhz, 1e-9) << d.type << "/" << d.channel;
  }
  struct Analog {
    int type, channel, n, band;
    double mhz;
  } analog[] = {
      {0, 1, 4800, 1, 150},   {0, 3, 5184, 1, 162}, {0, 4, 7360, 2, 230},  {0, 12, 8832, 2, 276},
      {0, 13, 16960, 3, 530}, {0, 62, 26368, 3, 824}, {1, 13, 5376, 1, 168}, {1, 22, 7168, 1, 224},
      {1, 23, 9024, 2, 282},  {1, 53, 14784, 3, 462}, {1, 63, 16704, 3, 522}, {0, 63, 0, 0, 0},
      {1, 12, 0, 0, 0},
  };
  for (const Analog& a : analog) {
    double f = -1;
    EXPECT_EQ(AribNtscMapChanToFreq(a.type, a.channel, &f), a.n) << a.type << "/" << a.channel;
    EXPECT_EQ(f, a.mhz);
    EXPECT_EQ(AribNtscGetBand(a.type, a.channel), a.band) << a.type << "/" << a.channel;
  }
  double f = -1;
  // Type 2 is tried on the map alone, because the band lookup would end the test process.
  EXPECT_EQ(AribNtscMapChanToFreq(2, 1, &f), 0);
  EXPECT_EQ(f, 0);
}

TEST(TunerChannelMaps, SatelliteFrequencyCodes) {
  struct Case {
    // The pairs sit on both sides of a bound: 1019.9 still has code 2 and 1020 starts code 3. The
    // outer pairs check that 950 and 2175 belong to the range.
    float mhz;
    uint8_t code;
  } cases[] = {{949.9f, 255}, {950, 2}, {1019.9f, 2}, {1020, 3}, {1260, 7}, {1550, 14}, {2119.9f, 21},
               {2120, 22},    {2175, 22}, {2175.1f, 255}};
  for (const Case& c : cases) {
    uint8_t code = 0;
    EXPECT_EQ(Dm_GetDByFreq(c.mhz, &code), c.code) << c.mhz;
    EXPECT_EQ(code, c.code);
  }
}

// Gives each test a simulated board with the front end attached to I2C bus 0 and the tool's device
// open. Tests drive the tool's own functions and then look at what the front end received.
class Tuner : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    // The front end is attached before the tool opens the device, and TearDown undoes the two in
    // reverse.
    ASSERT_TRUE(frontend_.Attach(sim::I2cBusAt(0)));
    ASSERT_EQ(iicInit(), 0);
  }
  void TearDown() override {
    iicExit();
    frontend_.Detach();
  }

  // The channels on air; streams are written beside the map.
  void OnAir(const std::string& map) {
    const std::string dir = tvtest::Root() + "/air";
    // This id is the one the BS test expects to read back; plain.ts stays empty for channels where
    // only lock and figures matter.
    const Bytes pat = PatStream(0x4010);
    tvtest::WriteFile(dir + "/bs1.ts", pat.data(), pat.size());
    tvtest::WriteFile(dir + "/plain.ts", "");
    sim::ChannelMap channels;
    std::string error;
    ASSERT_TRUE(channels.Parse(map, dir, &error)) << error;
    frontend_.SetChannels(channels);
  }

  int Run(std::vector<std::string> args) {
    // Everything is inserted before pointers are taken, since a later insertion could move the
    // strings and leave argv dangling.
    args.insert(args.begin(), "tunertest");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    // The closing null follows the argv convention and is not counted in the size passed on.
    argv.push_back(nullptr);
    return TunerTestMain(int(args.size()), argv.data());
  }

  busctltest::RunningClock clock_;
  busctltest::I2cBoard board_;
  sim::FrontEnd frontend_;
};

// Runs whole commands and compares the bytes that reach the tuner itself, without the demodulator
// address, 0xFE and tuner address in front of them. BS 23 shows the doubling: N = 1471, and 2942 =
// 0x0B7E gives 0x0B, 0x7E. NTSC 1 22 gives 224 x 32 = 7168 = 0x1C00.
TEST_F(Tuner, WhatEachCommandWritesToTheTuners) {
  using T = sim::FrontEnd::Tuner;
  struct Case {
    std::vector<std::string> args;
    int status;
    T tuner;
    Bytes bytes;  // empty: nothing new reaches the tuner
  } cases[] = {
      {{"AIR", "13"}, 0, T::kModuleTerrestrial, {0x0E, 0x7F, 0xC1, 0x68, 0x82}},
      {{"AIR", "62"}, 0, T::kModuleTerrestrial, {0x16, 0x89, 0xC1, 0xC8, 0x82}},
      {{"AIR", "1"}, 0, T::kModuleTerrestrial, {0x04, 0x1B, 0xC1, 0x61, 0x82}},
      {{"AIR", "63"}, -1, T::kModuleTerrestrial, {}},
      {{"AIR", "13", "1"}, -1, T::kModuleTerrestrial, {}},
      {{"BS", "1"}, 0, T::kModuleSatellite, {0x00, 0x11, 0x20, 0x08, 0x32, 0x90, 0x90, 0x02, 0x80, 0x1A, 0xF0}},
      {{"BS", "23"}, 0, T::kModuleSatellite, {0x00, 0x11, 0x20, 0x0B, 0x7E, 0x90, 0x90, 0x02, 0x82, 0x1A, 0xF0}},
      {{"BS", "2"}, -1, T::kModuleSatellite, {}},
      {{"CS", "24"}, 0, T::kModuleSatellite, {0x00, 0x11, 0x20, 0x10, 0x0A, 0x90, 0x90, 0x02, 0x83, 0x1A, 0xF0}},
      {{"NTSC", "0", "1"}, 0, T::kModuleTerrestrial, {0x12, 0xC0, 0x8A, 0x01}},
      {{"NTSC", "1", "22"}, 0, T::kModuleTerrestrial, {0x1C, 0x00, 0x8A, 0x01}},
      {{"NTSC", "0", "63"}, -1, T::kModuleTerrestrial, {}},  // out of range: nothing is sent
      {{"NTSC", "0"}, -1, T::kModuleTerrestrial, {}},
      {{"RADIO", "1"}, 0, T::kModuleTerrestrial, {}},
      {{"AIR"}, -1, T::kModuleTerrestrial, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // The tuner keeps its bytes from the previous case, so a refused command is proved by
    // comparing with this copy and not with an empty list.
    const Bytes before = frontend_.TunerBytes(c.tuner);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(c.args), c.status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(frontend_.TunerBytes(c.tuner), c.bytes.empty() ? before : c.bytes);
  }
}

TEST_F(Tuner, TheDemodulatorsAreSetUpAndSwitched) {
  // Taking the writes empties the record, so the counts below cover the set-up alone.
  frontend_.TakeWrites(sim::kOfdmDemodAddress);
  frontend_.TakeWrites(sim::kSatDemodAddress);
  ASSERT_EQ(Dm_OFDMInitialize(), 0);
  auto ofdm = frontend_.TakeWrites(sim::kOfdmDemodAddress);
  ASSERT_EQ(ofdm.size(), 101u);
  EXPECT_EQ(ofdm.front(), (std::pair<uint16_t, uint8_t>{0x01, 0x40}));
  // Index 4 is the last row listed by hand before the generated run starts at 0x06.
  EXPECT_EQ(ofdm[4], (std::pair<uint16_t, uint8_t>{0x05, 0x20}));
  EXPECT_EQ(ofdm.back(), (std::pair<uint16_t, uint8_t>{0xEC, 0x00}));
  EXPECT_EQ(ofdm[ofdm.size() - 2], (std::pair<uint16_t, uint8_t>{0xEA, 0x1F}));
  EXPECT_NE(std::find(ofdm.begin(), ofdm.end(), std::pair<uint16_t, uint8_t>{0x0F, 0x4F}), ofdm.end());
  ASSERT_EQ(Dm_BsInitialize(), 0);
  auto bs = frontend_.TakeWrites(sim::kSatDemodAddress);
  ASSERT_EQ(bs.size(), 70u);
  EXPECT_EQ(bs.front(), (std::pair<uint16_t, uint8_t>{0x01, 0x10}));
  EXPECT_EQ(bs.back(), (std::pair<uint16_t, uint8_t>{0xA6, 0x04}));
  EXPECT_EQ(Dm_OFDM_BS_Switch(0), 0);
  // Whole lists are compared, so an extra, missing or reordered write fails as well as a wrong
  // value.
  EXPECT_EQ(frontend_.TakeWrites(sim::kOfdmDemodAddress),
            (std::vector<std::pair<uint16_t, uint8_t>>{{0x0F, 0x4F}, {0x03, 0x00}}));
  EXPECT_EQ(frontend_.TakeWrites(sim::kSatDemodAddress), (std::vector<std::pair<uint16_t, uint8_t>>{{0x01, 0x00}}));
  EXPECT_EQ(Dm_OFDM_BS_Switch(1), 0);
  EXPECT_EQ(frontend_.TakeWrites(sim::kOfdmDemodAddress),
            (std::vector<std::pair<uint16_t, uint8_t>>{{0x0F, 0xFF}, {0x03, 0x40}, {0x01, 0x10}}));
  // A value other than 0 or 1 is accepted and writes nothing.
  EXPECT_EQ(Dm_OFDM_BS_Switch(2), 0);
  EXPECT_TRUE(frontend_.TakeWrites(sim::kOfdmDemodAddress).empty());
}

// No channel map is set, so tuning succeeds, as it reports only the writes, while every reading
// must show its no-signal value. The 999 comes from a packet count of 0, the -1 from a satellite
// C/N reading of 3000 or less, and the terrestrial 0 from finding no layer.
TEST_F(Tuner, WithoutASignalNothingLocksAndTheFiguresSaySo) {
  utiltest::MessageCapture log;
  testing::internal::CaptureStdout();
  ASSERT_EQ(TuneAribBsCsChan(TUNER_TYPE_BS, 1), 0);
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_BS), 0);
  EXPECT_EQ(TunerGetBER(2), 999.0f);
  EXPECT_EQ(TunerGetCN(1), -1.0f);
  EXPECT_EQ(TunerGetSignalStrength(TUNER_TYPE_BS), 0);
  uint16_t tsids[8];
  EXPECT_EQ(TunerGetTSID(tsids), 0);
  ASSERT_EQ(TuneAribOFDMChan(TUNER_TYPE_OFDM, 13), 0);
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_OFDM), 0);
  EXPECT_EQ(TunerGetBER(0), 0.0f);
  EXPECT_EQ(TunerGetCN(0), 0.0f);
  EXPECT_EQ(TunerGetSignalStrength(TUNER_TYPE_OFDM), 0);
  // Starts at -1 to prove that TunerModeCheck writes the count even when it finds no layer.
  int count = -1;
  uint8_t modes[3];
  TunerModeCheck(&count, modes);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(TuneAribNtscChan(0, 1), 0);
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_NTSC_AIR), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The signal is not ready!"), std::string::npos);
  EXPECT_TRUE(log.Contains("TunerType=5, lock = 0"));
  EXPECT_TRUE(log.Contains("The value is wrong,please check!"));
  EXPECT_TRUE(log.Contains("return in Mode A"));
  EXPECT_TRUE(log.Contains("file:Ttm7jTunerAPI ["));
  // One line is traced per try, so the count confirms that all ten tries were used up.
  EXPECT_EQ(log.Count("*pbLock=0, trytimes="), 10u);
}

TEST_F(Tuner, LockAndFiguresFollowTheChannelMap) {
  // Map frequencies are in kHz: 473143 is channel 13 at 473.143 MHz. The analog entry is the
  // picture carrier, 58.75 MHz below the 150 that the analog map gives for channel 1.
  OnAir(
      "[uhf13]\nfrequency = 473143\nsystem = terrestrial\nfile = plain.ts\nlevel = 62\ncn = 28\n"
      "[uhf20]\nfrequency = 515143\nsystem = terrestrial\nfile = plain.ts\nlevel = 45\ncn = 15\n"
      "[bs1]\nfrequency = 1049480\nsystem = bs\nfile = bs1.ts\nlevel = 70\ncn = 12\n"
      "[cs24]\nfrequency = 2053000\nsystem = cs\nfile = plain.ts\nlevel = 55\ncn = 9\n"
      "[vhf1]\nfrequency = 91250\nsystem = analog\n");
  // Channels missing from the map stand next to ones on air, so a lock or figure left over from
  // the previous channel would show up.
  struct Case {
    int type, channel;
    const char* receiving;  // "" when nothing is received
    double level, cn;
  } cases[] = {
      {3, 13, "uhf13", 62, 28}, {3, 20, "uhf20", 45, 15}, {3, 14, "", 0, 0},
      {5, 1, "bs1", 70, 12},    {5, 3, "", 0, 0},         {7, 24, "cs24", 55, 9},
      {7, 23, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.channel);
    const bool terrestrial = c.type == TUNER_TYPE_OFDM;
    testing::internal::CaptureStdout();
    ASSERT_EQ(terrestrial ? TuneAribOFDMChan(c.type, c.channel) : TuneAribBsCsChan(c.type, c.channel), 0);
    const bool on_air = c.receiving[0] != 0;
    EXPECT_EQ(frontend_.Receiving(terrestrial ? sim::FrontEnd::Path::kTerrestrial : sim::FrontEnd::Path::kSatellite),
              c.receiving);
    EXPECT_EQ(TunerGetLock(c.type), on_air ? 1 : 0);
    EXPECT_EQ(TunerGetSignalStrength(c.type), on_air ? int(c.level) : 0);
    const float cn = TunerGetCN(terrestrial ? 0 : 1);
    const float ber = TunerGetBER(terrestrial ? 0 : 2);
    testing::internal::GetCapturedStdout();
    // Off the air, the C/N and error rate hold their no-signal values, which the formula below
    // does not describe.
    if (!on_air) continue;
    // The tool works C/N out with a fitted polynomial, so it meets the map's figure only
    // approximately.
    EXPECT_NEAR(cn, c.cn, 0.5);
    // The error rate expected for a C/N: 15 gives 10 to the power -4, and 12 gives about 0.0016.
    const double expected_ber = std::pow(10.0, -(c.cn - 5) / 2.5);
    // Over 0x2000 packets of 1632, less than half an error is expected to count as none: a C/N of
    // 28 gives about 0.008 errors, so exactly 0 is required, while 15 gives about 1337.
    if (expected_ber * 0x2000 * 1632 < 0.5) {
      EXPECT_EQ(ber, 0.0f);
    } else {
      EXPECT_NEAR(ber, expected_ber, expected_ber * 0.01);
    }
  }
  // The analog picture carrier of the map.
  ASSERT_EQ(TuneAribNtscChan(0, 1), 0);
  // Channel 1 matches the map's analog entry; channel 2, 6 MHz higher, has none and must not lock.
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_NTSC_AIR), 1);
  ASSERT_EQ(TuneAribNtscChan(0, 2), 0);
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_NTSC_AIR), 0);
  // The transport stream ids come from the stream; BS selects the first.
  frontend_.TakeWrites(sim::kSatDemodAddress);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"BS", "1"}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The two lines have to be adjacent, so this also proves that exactly one id was found.
  EXPECT_NE(out.find("Get TSIDs[0] = 0x4010\nSet TSID= 0x4010\n"), std::string::npos) << out;
  auto writes = frontend_.TakeWrites(sim::kSatDemodAddress);
  // The id 0x4010 must arrive as low byte 0x10 in 0x90 and high byte 0x40 in 0x8F.
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint8_t>{0x90, 0x10}), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint8_t>{0x8F, 0x40}), writes.end());
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"AIR", "13"}), 0);
  // The count printed right after Mode[B] shows that layer C was taken as absent. B being 64QAM is
  // also why the terrestrial error rate above is not 0.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Mode[A] = QPSK mode\nMode[B] = 64QAM mode\nnModeNum=2\n"),
            std::string::npos);
}

// The line sectiondump prints for a section.
std::string SectionLine(uint16_t pid, const Bytes& s) {
  char line[160];
  // The section length is a 12-bit field that leaves out the first three bytes, so 0xB0, 0x0D
  // means 13 + 3 = 16 bytes.
  const size_t length = (((s[1] & 0x0Fu) << 8) | s[2]) + 3;
  // The version sits in bits 5 to 1 of byte 5. The crc=ok is fixed text, so a section that the
  // dump marks otherwise can't match.
  std::snprintf(line, sizeof line, "pid=0x%04x table_id=0x%02x ext=0x%04x version=%u section=%u/%u length=%zu crc=ok",
                pid, s[0], (s[3] << 8) | s[4], (s[5] >> 1) & 0x1F, s[6], s[7], length);
  return line;
}

// Sends a recorded stream through tuning and the demux filters, and requires the same sections
// that sectiondump reads straight from the file.
TEST_F(Tuner, ATunedChannelsStreamReachesTheSectionFilters) {
  TV_REQUIRE_FIXTURE(stream, "tsduck-test/test-101.ts");
  // Must name the same PIDs as the --pid options in the command below, or the two sets can't
  // agree.
  const uint16_t pids[] = {0x0000, 0x0010, 0x0012};
  // What the section dump reads from the file itself, in a board of its own.
  const std::string dump_root = tvtest::Root() + "/dump";
  // A root of its own keeps the dump's board apart from the one this test is using.
  const std::string command = "TV_ROOT='" + dump_root + "' '" SECTIONDUMP_PATH "' --no-follow --pid 0 --pid 0x10 --pid 0x12 '" +
                              stream + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // A multiset ignores the order of arrival across PIDs but still counts repeated sections.
  std::multiset<std::string> expected;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) {
    std::string line(buffer);
    // Keeps only the section lines and strips the newline, which SectionLine does not produce.
    if (line.rfind("pid=", 0) == 0) expected.insert(line.substr(0, line.find_last_not_of('\n') + 1));
  }
  ASSERT_EQ(pclose(p), 0);
  // With nothing expected, a stream that delivered nothing would pass the final comparison.
  ASSERT_FALSE(expected.empty());

  tftest::Board demux;
  ASSERT_EQ(demux.Init(), 0);
  std::vector<int> filters;
  // The filters are running before the channel is tuned, so they see the stream from its first
  // packet.
  for (uint16_t pid : pids) filters.push_back(tftest::StartFilter(tftest::MatchAll(pid)));
  // Stepped pace leaves playback to the loop below, which lets the demux settle after each step.
  frontend_.ConnectDemux(&demux.model(), sim::TsSource::Pace::kStepped);
  // Channel 27 lies at 6 x 27 - 78 + 473.143 = 557.143 MHz.
  OnAir("[uhf27]\nfrequency = 557143\nsystem = terrestrial\nfile = " + stream + "\n");
  testing::internal::CaptureStdout();
  // A channel that is not on air plays nothing.
  ASSERT_EQ(TuneAribOFDMChan(TUNER_TYPE_OFDM, 26), 0);
  EXPECT_EQ(frontend_.Source(sim::FrontEnd::Path::kTerrestrial), nullptr);
  ASSERT_EQ(TuneAribOFDMChan(TUNER_TYPE_OFDM, 27), 0);
  EXPECT_EQ(TunerGetLock(TUNER_TYPE_OFDM), 1);
  testing::internal::GetCapturedStdout();
  sim::TsSource* source = frontend_.Source(sim::FrontEnd::Path::kTerrestrial);
  ASSERT_NE(source, nullptr);
  while (source->StepConsumed(1) == 1) ASSERT_TRUE(demux.Settle());

  std::multiset<std::string> delivered;
  // The filters were started in the order of pids, so index i gives the PID for each line.
  for (size_t i = 0; i < filters.size(); i++)
    for (const Bytes& s : tftest::TakenBy(filters[i]).sections) delivered.insert(SectionLine(pids[i], s));
  EXPECT_EQ(delivered, expected);
  // The local demux is destroyed before the fixture's front end, so the link to its model has to
  // be cut first.
  frontend_.DisconnectDemux();
  Corv_Tablefeed_Exit(0);
  kshim::Rmmod("tsfilter");
}

}  // namespace
