// The AF9013 front end: tuner hooks, the IF demodulator's AFC, the 7/8 MHz switch, the attribute
// interface and the test program against the simulated chips and their channel map.
#include "af9013.h"

#include <algorithm>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "af9013_board.h"

namespace {

using Af9013 = af9013test::Board;
using Bytes = std::vector<uint8_t>;

// Drives the driver against simulated chips and compares what reached them, what the calls
// returned and what was printed. The fixture restores the driver's defaults and opens the bus
// before each test; a test that needs channels or firmware puts this map on air and initialises
// for itself. The map holds a strong and a weak digital channel and one analog carrier, so any
// other frequency stands for an empty one. Output is captured around driver calls because the bus
// layer prints its tuner and IF transfers.
const char* kAir =
    "[uhf27]\nfrequency = 557143\nsystem = terrestrial\nfile = x.ts\nlevel = 80\ncn = 30\n"
    "[uhf40]\nfrequency = 635143\nsystem = terrestrial\nfile = x.ts\nlevel = 30\ncn = 12\n"
    "[vhf1]\nfrequency = 91250\nsystem = analog\n";

TEST_F(Af9013, TunerHooksWriteTheDividerAndBand) {
  // The first two bytes are the divider, high byte first: 91250 kHz analog gives 0x0A2B, or 2603,
  // which is (91250 + 38900) / 50. Pairs such as 470000 and 470001 sit on either side of a band
  // edge, where the divider stays and the fourth byte changes from 0xA2 to 0xEC.
  struct Case {
    bool analog;
    uint32_t khz;
    Bytes bytes;
  } cases[] = {
      {false, 470000, {0x0B, 0xDD, 0x98, 0xA2, 0xC6}}, {false, 470001, {0x0B, 0xDD, 0x98, 0xEC, 0xC6}},
      {false, 782000, {0x13, 0x2D, 0x98, 0xEC, 0xC6}}, {false, 782001, {0x13, 0x2D, 0x98, 0x2C, 0xC6}},
      {true, 91250, {0x0A, 0x2B, 0x8A, 0x61, 0xC6}},   {true, 153001, {0x0E, 0xFE, 0x8A, 0x63, 0xC6}},
      {true, 398001, {0x22, 0x22, 0x8A, 0xA3, 0xC6}},  {true, 430001, {0x24, 0xA2, 0x8A, 0xA9, 0xC6}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const uint32_t r = c.analog ? SetAnalogTuner(0, 0x38, 0, 0xC2, c.khz) : SetTuner(0, 0x38, 0, 0xC2, c.khz);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, AF901X_OK) << c.khz;
    EXPECT_EQ(frontend_.TunerBytes(sim::FrontEnd::Tuner::kAf9013), c.bytes) << c.khz;
    EXPECT_EQ(frontend_.Af9013Register(0xD607) & 0x04, 0) << "the gate is closed again";
  }
  // The analog IF of system 6.
  testing::internal::CaptureStdout();
  // The system has to be chosen before tuning, as the divider takes in its IF. With 33900 the same
  // carrier gives (91250 + 33900) / 50 = 2503, or 0x09C7.
  EXPECT_EQ(Af9013SetAnalogSystem(6, 0), 0);
  EXPECT_EQ(SetAnalogTuner(0, 0x38, 0, 0xC2, 91250), AF901X_OK);
  // A refused system must leave the previous one in force, which the checks on the IF and
  // g_AnalogSystem confirm.
  EXPECT_EQ(Af9013SetAnalogSystem(7, 0), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pgVariables->analogIfKhz, 33900u);
  EXPECT_EQ(frontend_.TunerBytes(sim::FrontEnd::Tuner::kAf9013), (Bytes{0x09, 0xC7, 0x8A, 0x61, 0xC6}));
  EXPECT_EQ(g_AnalogSystem, 6);
}

TEST_F(Af9013, TheIfDemodulatorsAfc) {
  // Bit 7 of the status marks the AFC valid and bit 6 the signal. Bits 1 to 4 are a signed code
  // worth (2 * code + 1) * 12500: 0x9E holds -1 and gives -12500, 0xC2 holds 1 and gives 37500,
  // and 0x90 holds -8 and gives -187500. Without bit 7 the figure is 0xFFFF.
  struct Case {
    int status;
    uint8_t signal, valid;
    int32_t afc;
  } cases[] = {{0x80, 0, 1, 12500},  {0x9E, 0, 1, -12500}, {0x40, 1, 0, 0xFFFF}, {0xC2, 1, 1, 37500},
               {0x90, 0, 1, -187500}, {0x8E, 0, 1, 187500}, {0x00, 0, 0, 0xFFFF}};
  for (const Case& c : cases) {
    frontend_.SetIfDemodStatus(c.status);
    Af9013IFInfo info = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Af9013RetrieveIFInfo(&info), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.signal, c.signal) << c.status;
    EXPECT_EQ(info.afcValid, c.valid) << c.status;
    EXPECT_EQ(info.afc, c.afc) << c.status;
  }
  frontend_.SetIfDemodStatus(-1);
}

TEST_F(Af9013, BandwidthFollowsTheFrequency) {
  Init(8);
  // Collects the values written to 0xAE01 since the last call. They match the second coefficient
  // byte in the 20480 kHz rows of kCfoeTable, so they tell which bandwidth was programmed.
  auto estimator = [&] {
    Bytes rows;
    for (const auto& w : frontend_.TakeWrites(0x38))
      if (w.first == 0xAE01) rows.push_back(w.second);
    return rows;
  };
  // Discards what Init wrote, which would otherwise count towards the first case.
  estimator();
  // The order matters, as each case starts from the bandwidth the one before left. From 8 MHz,
  // 473999 switches to 7 and 474000 back to 8; 500000 stays at 8 and must write nothing. The last
  // two do the same for 7 MHz.
  struct Case {
    uint32_t khz;
    Bytes programmed;  // 0xAE01 of the row written: 0x20 is 7 MHz, 0x92 8 MHz
    uint8_t is8m;
  } cases[] = {{473999, {0x20}, 0}, {474000, {0x92}, 1}, {500000, {}, 1}, {90000, {0x20}, 0}, {100000, {}, 0}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Af9013DigitalSetByFreq(c.khz, nullptr), AF901X_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(estimator(), c.programmed) << c.khz;
    EXPECT_EQ(bIs8M, c.is8m) << c.khz;
    // Bits 2 and 3 hold the bandwidth code, 1 for 7 MHz and 2 for 8 MHz. It must stay right even
    // when no row was written.
    EXPECT_EQ((frontend_.Af9013Register(0xD3C1) >> 2) & 3, c.is8m ? 2 : 1) << c.khz;
  }
  // 6 MHz is refused although the coefficient table has rows for it.
  EXPECT_EQ(Af9013SelectBW(6), -1);
}

TEST_F(Af9013, AttributesFollowTheChannelMap) {
  utiltest::MessageCapture log;
  TuneTo(557143, kAir);
  Af9013Attribute a = {};
  a.mode = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_LOCK, &a), 0);
  EXPECT_EQ(a.value.lock, 1);
  EXPECT_EQ(a.aux, 4);
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_STRENGTH, &a), 0);
  // Kept aside because the same attribute is reused for the weak channel, and the two are compared
  // at the end.
  const uint32_t strong = a.value.value;
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_BER, &a), 0);
  EXPECT_EQ(a.value.value, 0u);
  // A weak, noisy channel: weaker, and still locked.
  const uint32_t weak_khz = 635143;
  EXPECT_EQ(AF9013_DVBT_SetAttribute(0, AF9013_ATTR_DIGITAL_FREQ, &weak_khz), 0);
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_LOCK, &a), 0);
  EXPECT_EQ(a.value.lock, 1);
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_STRENGTH, &a), 0);
  const uint32_t weak = a.value.value;
  // Off the map: no lock, no figures.
  const uint32_t empty_khz = 599143;
  EXPECT_EQ(AF9013_DVBT_SetAttribute(0, AF9013_ATTR_DIGITAL_FREQ, &empty_khz), 0);
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_LOCK, &a), 0);
  EXPECT_EQ(a.value.lock, 0);
  EXPECT_EQ(a.aux, 0);
  // Without a lock the error rate query fails instead of returning a figure.
  EXPECT_EQ(AF9013_DVBT_GetAttribute(0, AF9013_ATTR_BER, &a), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(strong, 100u);
  EXPECT_LT(weak, strong);
  EXPECT_GT(weak, 0u);

  // These run with the front end still on the empty frequency, and no case here retunes it. Id 5
  // shows that the mode matters too: mode 1 succeeds with a message, mode 0 fails silently.
  struct Case {
    bool set;
    uint32_t id, mode;
    int result;
    const char* message;  // "" for none
  } cases[] = {
      {false, 0, 1, 1, "file:AF9013_DVBT_API [321] func:AF9013_DVBT_GetAttribute  \n++++++++++++++Unknow command id:0"},
      {false, 1, 1, 1, "Unknow command id:1"},
      {false, 9, 1, 1, "Unknow command id:9"},
      {false, 4, 1, 1, ""},
      {false, 5, 1, 0, "file:AF9013_DVBT_API [174] func:AF9013_DVBT_GetSNR  NOT SUPPORT YET FOR SNR"},
      {false, 5, 0, 1, ""},
      {false, 6, 0, 1, ""},
      {false, 7, 0, 0, ""},
      {false, 2, 5, 1, ""},
      {false, 8, 1, 0, "file:AF9013_DVBT_API [194] func:AF9013_DVBT_GetRFOption  NOT SUPPORT YET"},
      {true, 8, 1, 0, "file:AF9013_DVBT_API [121] func:AF9013_DVBT_SetRFOption  NOT SUPPORT YET"},
      {true, 5, 1, 1, "file:AF9013_DVBT_API [245] func:AF9013_DVBT_SetAttribute  \n+++++++++++Unknow command id:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.set ? "set " : "get ") << c.id << " mode " << c.mode);
    // A message left from the previous case could satisfy this one, or break a case that expects
    // silence.
    log.Clear();
    Af9013Attribute attribute = {};
    attribute.mode = c.mode;
    const uint32_t khz = 557143;
    const int r = c.set ? AF9013_DVBT_SetAttribute(0, c.id, &khz) : AF9013_DVBT_GetAttribute(0, c.id, &attribute);
    EXPECT_EQ(r, c.result);
    std::string all;
    for (const auto& line : log.Lines()) all += line.text + "\n";
    if (c.message[0]) {
      EXPECT_NE(all.find(c.message), std::string::npos) << all;
    } else {
      // An empty expectation demands an empty trace; a search for an empty string would match
      // anything.
      EXPECT_TRUE(all.empty()) << all;
    }
  }
}

TEST_F(Af9013, AnalogLockNeedsTheCarrierAndTheTunersSynthesiser) {
  OnAir(kAir);
  Init(8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Af9013AnalogSetByFreq(91250), 0);
  EXPECT_EQ(bIsDtv, 0);
  int locked = 0;
  EXPECT_EQ(Af9013AnalogIsLocked(&locked), 0);
  EXPECT_EQ(locked, 1);
  int32_t afc = 0;
  uint8_t valid = 0;
  // Read while still on the carrier, before the next call moves to 97250, which is not on the map.
  EXPECT_EQ(Af9013GetAFC(&afc, &valid), 0);
  EXPECT_EQ(Af9013AnalogSetByFreq(97250), 0);
  EXPECT_EQ(Af9013AnalogIsLocked(&locked), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(afc, 12500);
  EXPECT_EQ(valid, 1);
  EXPECT_NE(out.find("====AnaloglLock Status = 1====\r\n"), std::string::npos);
  EXPECT_NE(out.find("====*pAFCKHZ = 12500, *bpLocked = 1====\n"), std::string::npos);
  // The switch to analog wrote system 4 to the IF demodulator.
  EXPECT_EQ(g_AnalogSystem, 4);
}

TEST_F(Af9013, TheProgram) {
  OnAir(kAir);
  // A code of -1 skips the register check, as those runs end before the chip is set up. Digital
  // tuning overrides the argument: 599143 kHz with 7 ends at code 2, since it lies above the
  // 474000 switch. The analog runs keep what was asked for, 7 giving 1 and 8 giving 2.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // on the standard output
    const char* log;  // in the trace ("" for none)
    int bandwidth_code;
  } cases[] = {
      {{"D", "557143", "P"}, -1, "Usage:af9013test TunerType(A/D) Freq(KHz) OutputMode(P/S) BandWidth(MHz, 7 or 8)\n", "", -1},
      {{"X", "557143", "P", "8"}, -1, "illegal tunertype:X\nUsage:af9013test A/D Freq(KHz) BandWidth(MHz, 7 or 8)\n", "", -1},
      {{"d", "557143", "Q", "8"}, -1, "Unknown output mode:Q\n", "", -1},
      {{"D", "557143", "s", "9"}, -1, "illegal bandwidth:9. should be 7 or 8 \n", "", -1},
      {{"D", "557143", "s", "265"}, -1, "illegal bandwidth:9", "", -1},  // taken as a byte: 265 is 9
      {{"D", "557143", "P", "8"}, 0, "\tTunerType:\tDigital\n\tFreqKHz:\t557143 KHz\n\tTSType:\tparallel\n\tBandWidth:8 MHz\n",
       "file:test_af9013 [129] func:main  DTV is lock!!!", 2},
      {{"d", "599143", "S", "7"}, 0, "\tTSType:\tserial\n", "file:test_af9013 [136] func:main  DTV not lock!!", 2},
      {{"a", "91250", "p", "7"}, 0, "\tTunerType:\tAnalog\n", "file:test_af9013 [152] func:main  ATV is lock!!!", 1},
      {{"A", "97250", "P", "8"}, 0, "", "file:test_af9013 [159] func:main  ATV not lock!!", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2] + (c.args.size() > 3 ? " " + c.args[3] : ""));
    // The program runs several times in one process, so driver state from the last run has to go
    // first.
    Af9013RestoreDefaults();
    std::vector<std::string> args = c.args;
    // The usage text prints argv[0], so the program name must lead. It is inserted before any
    // pointers are taken, because growing the vector could move the strings.
    args.insert(args.begin(), "af9013test");
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the program
    // returns.
    for (std::string& a : args) argv.push_back(&a[0]);
    // Ends the array as C requires for argv; the count passed below comes from args and leaves it
    // out.
    argv.push_back(nullptr);
    utiltest::MessageCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Af9013TestMain(int(args.size()), argv.data()), c.status);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.out), std::string::npos) << out.substr(0, 400) << "..." << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    std::string all;
    for (const auto& line : log.Lines()) all += line.text + "\n";
    if (c.log[0]) {
      EXPECT_NE(all.find(c.log), std::string::npos) << all;
    }
    if (c.bandwidth_code >= 0) {
      EXPECT_EQ((frontend_.Af9013Register(0xD3C1) >> 2) & 3, c.bandwidth_code);
    }
  }
}

}  // namespace
