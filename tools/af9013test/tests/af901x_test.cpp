// The AF9013 driver: its arithmetic, and its register work against the simulated chip.
#include "af901x.h"

#include <string>
#include <vector>

#include "af9013.h"
#include "af9013_board.h"

namespace {

// Runs the driver's conversion functions over tables of inputs, then calls its register functions
// through a fixture whose simulated demodulator answers on I2C bus 0 as slave 0x38. A register
// test prepares registers or simulator switches, calls the driver, and compares the returned
// status with the registers, the collected writes or the bus step log. Collected writes and log
// entries pile up, so they are emptied before a call whose traffic is examined. Register contents
// and driver state such as gdwOrigFCW last from one table row to the next, so row order can
// matter.
TEST(Af901xArithmetic, DividerAndControlWords) {
  // Here n is the number of fraction bits: 20480000/1000000 with 19 bits is 20.48 x 524288 =
  // 10737418, or 0xA3D70A. A zero dividend or divisor gives 0. The 1/3 row expects 4 where
  // truncating 16/3 gives 5, so a plain shifted division cannot replace the function.
  struct Divide {
    uint32_t a, b, n, result;
  } divides[] = {{1, 3, 4, 4}, {6, 3, 2, 8}, {20480000, 1000000, 19, 0xA3D70A}, {0, 5, 8, 0}, {7, 0, 8, 0},
                 {3, 3, 1, 2}};
  for (const Divide& d : divides) EXPECT_EQ(MyDivider(d.a, d.b, d.n), d.result) << d.a << "/" << d.b;
  EXPECT_EQ(ComputeAdc(20480), 0xA3D70Au);
  EXPECT_EQ(ComputeAdc(24000), 0xC00000u);
  // The word is the distance from the intermediate frequency to the nearest multiple of the ADC
  // clock, scaled by 2^23. 36000 - 2 x 20480 = -4960, and 4960/20480 x 2^23 = 0x1F0000. The other
  // inversion setting gives the complement, 0x800000 - 0x1F0000 = 0x610000. A zero intermediate
  // frequency gives 0x800000 either way.
  struct Fcw {
    uint32_t adc, intermediate;
    int inversion;
    uint32_t word;
  } words[] = {{20480, 36000, 1, 0x610000}, {20480, 36000, 0, 0x1F0000}, {20480, 0, 1, 0x800000},
               {20480, 0, 0, 0x800000},     {28800, 36000, 0, 0x600000}, {28800, 36000, 1, 0x200000}};
  for (const Fcw& f : words)
    EXPECT_EQ(ComputeFcw(f.adc, f.intermediate, f.inversion), f.word) << f.adc << " " << f.intermediate;
  // Ten-bit two's complement: bit 9 is the sign, so 0x200 is -512, and higher bits are ignored, so
  // 0x400 is 0 and 0x7FF is -1.
  struct Signed {
    uint32_t word;
    int32_t value;
  } signs[] = {{0, 0}, {0x1FF, 511}, {0x200, -512}, {0x3FF, -1}, {0x1F6, 502}, {0x400, 0}, {0x7FF, -1}};
  for (const Signed& s : signs) EXPECT_EQ(Word2Int(s.word), s.value) << s.word;
}

using Af901x = af9013test::Board;

TEST_F(Af901x, RequestsRefusedBeforeTheBus) {
  // The bus counts by 7-bit address: 0x1C is 0x38 shifted right by one. The same count at the end
  // shows that the refusals came from argument checks alone.
  const uint64_t before = sim::I2cBusAt(0)->TransfersTo(0x1C);
  uint8_t two[2];
  EXPECT_EQ(I2C_ReadRegs(0, 0x38, 0, 0xD000, 2, two), AF901X_BAD_REQUEST);
  EXPECT_EQ(Af901xSelectBW(0, 0x38, 0, 5, 20480), AF901X_BANDWIDTH);
  uint32_t word = 0;
  EXPECT_EQ(GetWordFromAgcRegister(0, 0x38, 0, 0xD00B, 0xD00A, 3, &word), AF901X_AGC_SHIFT);
  int32_t dbm = 0;
  EXPECT_EQ(Af901xGetSignalStrengthDbm(0, 0x38, 0, 0, 100, &dbm), AF901X_FULL_SCALE);
  EXPECT_EQ(SetFCW(0, 0x38, 0, 100, 0), AF901X_ADC_CLOCK);
  EXPECT_EQ(sim::I2cBusAt(0)->TransfersTo(0x1C), before);
}

TEST_F(Af901x, ControlWordsReachTheirRegisters) {
  // An unknown ADC clock: the ADC word is written, then the clock is refused.
  frontend_.TakeWrites(0x38);
  EXPECT_EQ(Af901xLoadFcwAdc(0, 0x38, 0, 24000, 36000, 1), AF901X_ADC_CLOCK);
  EXPECT_EQ(frontend_.TakeWrites(0x38),
            (std::vector<std::pair<uint16_t, uint8_t>>{{0xD180, 0x00}, {0xD181, 0x00}, {0xD182, 0xC0}}));
  ASSERT_EQ(Af901xLoadFcwAdc(0, 0x38, 0, 20480, 36000, 1), AF901X_OK);
  // Words are stored low byte first: 0xA3D70A goes to 0xD180 as 0A, D7, A3. The value 0x1F at
  // 0x9BEC is the top byte of the complement, 0x800000 - 0x610000 = 0x1F0000. The masks leave out
  // bits that this test makes no claim about.
  struct Reg {
    uint16_t reg;
    uint8_t value, mask;
  } regs[] = {{0xD180, 0x0A, 0xFF}, {0xD181, 0xD7, 0xFF}, {0xD182, 0xA3, 0xFF}, {0x9BD2, 0x01, 0x0F},
              {0xD140, 0x00, 0xFF}, {0xD141, 0x00, 0xFF}, {0xD142, 0x61, 0x7F}, {0x9BE9, 0x61, 0x7F},
              {0x9BEA, 0x00, 0xFF}, {0x9BEC, 0x1F, 0x7F}};
  for (const Reg& r : regs) EXPECT_EQ(frontend_.Af9013Register(r.reg) & r.mask, r.value) << std::hex << r.reg;
  EXPECT_EQ(gdwOrigFCW[0], 0x610000u);
  // The estimator coefficients of 20480 kHz and 7 MHz.
  ASSERT_EQ(Af901xSelectBW(0, 0x38, 0, 7, 20480), AF901X_OK);
  const uint8_t row[24] = {3, 0x20, 0x00, 0x01, 6, 0x40, 0x00, 0x00, 0, 0xC8, 0x06, 0x40,
                           0, 0xC8, 0x00, 0x00, 0, 0xC7, 0xF9, 0xC0, 1, 0x90, 0x00, 0x00};
  for (int i = 0; i < 24; i++) EXPECT_EQ(frontend_.Af9013Register(uint16_t(0xAE00 + i)), row[i]) << i;
  EXPECT_EQ((frontend_.Af9013Register(0xD3C1) >> 2) & 3, 1);
  // Bandwidth 6 with an unlisted clock gets the clock's error, while bandwidth 5 with a good clock
  // gets the bandwidth's error in the test above.
  EXPECT_EQ(Af901xSelectBW(0, 0x38, 0, 6, 24000), AF901X_ADC_CLOCK);
}

// The step-log entries of messages to the demodulator that load firmware memory at `target`.
std::vector<std::string> Loads(uint16_t target) {
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "S 0x38 A 0x%02X A 0x%02X A ", target >> 8, target & 0xFF);
  std::vector<std::string> found;
  // Entries are matched by their leading text and returned without it, so a result starts with the
  // command byte that follows the register address. That is why callers compare its first four
  // characters.
  for (const std::string& e : sim::I2cController(0).StepLog())
    if (e.rfind(prefix, 0) == 0) found.push_back(e.substr(std::string(prefix).size()));
  return found;
}

TEST_F(Af901x, FirmwareIsFramedAndChecked) {
  sim::I2cController(0).ClearStepLog();
  ASSERT_EQ(Af901xLoadFW(0, 0x38, 0), AF901X_OK);
  // The sum wraps at 16 bits, as the cast after each addition ensures. The header message carries
  // it high byte first, followed by the image length, 0x3B99 = 15257.
  uint16_t sum = 0;
  for (uint8_t b : Af9013Firmware) sum = uint16_t(sum + b);
  char header[64];
  std::snprintf(header, sizeof header, "0x4F A 0x%02X A 0x%02X A 0x3B A 0x99 A P", sum >> 8, sum & 0xFF);
  EXPECT_EQ(Loads(0x50FC), std::vector<std::string>{header});
  // 15257 bytes: 953 pieces of 16, then one of 9 with the last flag.
  ASSERT_EQ(Loads(0x5100).size(), 1u);
  EXPECT_EQ(Loads(0x5100)[0].substr(0, 4), "0x7F");
  // The last piece starts at 0x5100 + 953 x 16 = 0x8C90. In the commands checked here bits 5 to 2
  // hold the byte count less one and bit 7 marks the last piece: 0x7F is 16 bytes with more to
  // come, 0xE3 is 9 bytes and the end.
  ASSERT_EQ(Loads(0x8C90).size(), 1u);
  EXPECT_EQ(Loads(0x8C90)[0].substr(0, 4), "0xE3");
  EXPECT_EQ(frontend_.Af9013Register(0x98BE), 0x0C);
  // Since 997 leaves 5 when divided by 16, successive samples fall at different positions within
  // the 16-byte pieces, so a fault at one position of a piece does not slip by as it could with a
  // stride of 16.
  for (uint32_t i = 0; i < AF901X_FIRMWARE_LENGTH; i += 997)
    EXPECT_EQ(frontend_.Af9013Register(uint16_t(0x5100 + i)), Af9013Firmware[i]) << i;
  uint32_t version = 0;
  ASSERT_EQ(Af901xGetFwVersion(0, 0x38, 0, &version), AF901X_OK);
  EXPECT_EQ(version, 0x01020304u);

  // The last piece: a single byte, or a whole piece of 16.
  const std::vector<uint8_t> image(32, 0x11);
  struct Case {
    uint32_t length;
    uint16_t last;
    const char* command;
  } cases[] = {{17, 0x5110, "0xC1"}, {32, 0x5110, "0xFF"}, {16, 0x5100, "0xFF"}};
  for (const Case& c : cases) {
    // Loads matches on the address alone and two rows end at 0x5110, so an entry left from the row
    // before would break the count of one.
    sim::I2cController(0).ClearStepLog();
    EXPECT_EQ(I2C_DownloadFw(0, 0x38, c.length, image.data()), AF901X_OK) << c.length;
    ASSERT_EQ(Loads(c.last).size(), 1u) << c.length;
    EXPECT_EQ(Loads(c.last)[0].substr(0, 4), c.command) << c.length;
  }
  // A processor that never starts: the wait for it ends.
  frontend_.SetAf9013FirmwareStarts(false);
  EXPECT_EQ(I2C_DownloadFw(0, 0x38, 17, image.data()), AF901X_FIRMWARE);
  frontend_.SetAf9013FirmwareStarts(true);
  // A chip that stays busy refuses every register write.
  frontend_.SetAf9013Busy(true);
  EXPECT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD000, 1), AF901X_BUS_WRITE);
  frontend_.SetAf9013Busy(false);
}

TEST_F(Af901x, TransportStreamModes) {
  ASSERT_EQ(Af901xLoadFW(0, 0x38, 0), AF901X_OK);
  struct Case {
    uint8_t mode;
    uint8_t d500;  // bits 2 and 1
    bool configured;
  } cases[] = {{1, 0x04, true}, {0, 0x02, true}, {2, 0x00, false}};
  for (const Case& c : cases) {
    frontend_.TakeWrites(0x38);
    ASSERT_EQ(Af901xInit(0, 0x38, 0, 8, 20480, 36000, 1, c.mode, 0xC2), AF901X_OK);
    EXPECT_EQ(frontend_.Af9013Register(0xD500) & 0x06, c.d500) << int(c.mode);
    // Looks for a write to 0xD501 instead of reading its value, because the register may still
    // hold what an earlier mode left there.
    bool d501 = false;
    for (const auto& w : frontend_.TakeWrites(0x38)) d501 = d501 || w.first == 0xD501;
    EXPECT_EQ(d501, c.configured) << int(c.mode);
  }
  // The lists' own values: the first OFSM row over the start value, the IF AGC limits.
  EXPECT_EQ(frontend_.Af9013Register(0xD73A), 0xA1);
  EXPECT_EQ(frontend_.Af9013Register(0xD00A), 0xF6);
  EXPECT_EQ(frontend_.Af9013Register(0xD00D) & 3, 2);
  EXPECT_EQ(frontend_.Af9013Register(0x9BD9), 0x08);
}

TEST_F(Af901x, QualityFromTheErrorCount) {
  TuneTo(557143, "[c]\nfrequency = 557143\nsystem = terrestrial\nfile = x.ts\n");
  struct Case {
    uint32_t errors;
    uint16_t aborts;
    uint16_t quality;
    uint32_t counted;
  } cases[] = {{0x205, 0, 100, 0x205},    {0x1FF, 0, 93, 0x1FF},  {0x300, 0, 89, 0x300},   {0x900, 0, 72, 0x900},
               {0x10000, 0, 39, 0x10000}, {0x30000, 0, 0, 0x30000}, {0, 0, 100, 0},       {0x100, 2, 98, 0x80},
               {0x40, 2, 100, 0}};
  for (const Case& c : cases) {
    // The error count is 24 bits, low byte first, from 0xD387, and the abort count is the 16 bits
    // after it. Two aborts take 128 off the errors: 0x100 becomes 0x80, and 0x40 stops at 0
    // instead of wrapping.
    const uint8_t bytes[5] = {uint8_t(c.errors), uint8_t(c.errors >> 8), uint8_t(c.errors >> 16), uint8_t(c.aborts),
                              uint8_t(c.aborts >> 8)};
    for (int i = 0; i < 5; i++) ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, uint16_t(0xD387 + i), bytes[i]), AF901X_OK);
    uint32_t errors = 0, bits = 0;
    uint16_t aborts = 0, quality = 0;
    ASSERT_EQ(Af901xGetPostVitBER(0, 0x38, 0, &errors, &bits, &aborts, &quality), AF901X_OK);
    EXPECT_EQ(quality, c.quality) << c.errors;
    EXPECT_EQ(errors, c.counted) << c.errors;
    // Aborted packets do not count towards the bits. A packet is 204 bytes, 1632 bits, so two
    // aborts leave 9998 x 1632 = 16316736.
    EXPECT_EQ(bits, (10000u - c.aborts) * 1632) << c.errors;
  }
  // Without MPEG lock the quality is 0; with no count yet the counters are not ready.
  ASSERT_EQ(Af901xWriteRegBits(0, 0x38, 0, 0xD507, 6, 1, 0), AF901X_OK);
  uint32_t errors, bits;
  uint16_t aborts, quality = 1;
  ASSERT_EQ(Af901xGetPostVitBER(0, 0x38, 0, &errors, &bits, &aborts, &quality), AF901X_OK);
  EXPECT_EQ(quality, 0);
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD385, 0), AF901X_OK);
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD386, 0), AF901X_OK);
  // The lock bit is still clear here, so this also shows that a zero period is reported as an
  // error even without lock, not as quality 0.
  EXPECT_EQ(Af901xGetPostVitBER(0, 0x38, 0, &errors, &bits, &aborts, &quality), AF901X_PERIOD_ZERO);
}

TEST_F(Af901x, SignalStrengthFigures) {
  Init(8);
  // AGC limits from the initialisation list: strength from the IF AGC level and the quality.
  struct Agc {
    uint8_t agc;
    uint16_t quality, strength;
  } agcs[] = {{0, 100, 100}, {253, 100, 20}, {253, 0, 0}, {40, 50, 64}, {100, 0, 40}, {200, 100, 36}};
  for (const Agc& a : agcs) {
    ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD07D, a.agc), AF901X_OK);
    // 999 lies outside the 0 to 100 range, so a call that returns OK without storing a result
    // fails the comparison.
    uint16_t s = 999;
    ASSERT_EQ(Af901xGetSignalStrength(0, 0x38, 0, a.quality, &s), AF901X_OK);
    EXPECT_EQ(s, a.strength) << int(a.agc) << "/" << a.quality;
  }
  // Equal limits: 0 without looking at the AGC.
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD00C, 0xF6), AF901X_OK);
  // Sets the two high bits to 1, which with 0xF6 in 0xD00C makes 0x1F6 = 502. The initialisation
  // list had left 2 there, a negative ten-bit value.
  ASSERT_EQ(Af901xWriteRegBits(0, 0x38, 0, 0xD00D, 0, 2, 1), AF901X_OK);
  sim::I2cController(0).ClearStepLog();
  uint16_t s = 999;
  ASSERT_EQ(Af901xGetSignalStrength(0, 0x38, 0, 100, &s), AF901X_OK);
  EXPECT_EQ(s, 0);
  for (const std::string& e : sim::I2cController(0).StepLog()) EXPECT_EQ(e.find("0xD0 A 0x7D A 0x00"), std::string::npos);
  // The calibrated formula (0x9BEE bit 0), and calibration bytes that do not scale.
  ASSERT_EQ(Af901xWriteRegBits(0, 0x38, 0, 0x9BEE, 0, 1, 1), AF901X_OK);
  // With calibration bytes 20, 20, 5 and 5 the strength is twice the sum of the two levels, capped
  // at 100: 10 + 20 gives 60, 25 + 24 gives 98, and 25 + 26 would give 102. Four equal bytes give
  // 0 even at levels of 200. The equal limits set above still stand, so non-zero results show that
  // this formula does not depend on them.
  struct Calibrated {
    uint8_t a, b, c, d, rf, agc;
    uint16_t strength;
  } cal[] = {{20, 20, 5, 5, 10, 20, 60}, {20, 20, 5, 5, 0, 0, 0},   {20, 20, 5, 5, 30, 30, 100},
             {20, 20, 5, 5, 25, 24, 98}, {20, 20, 5, 5, 25, 26, 100}, {10, 10, 10, 10, 200, 200, 0}};
  for (const Calibrated& c : cal) {
    const std::pair<uint16_t, uint8_t> writes[] = {{0x9BBD, c.a}, {0x9BE2, c.b}, {0x9BD0, c.c},
                                                   {0x9BE4, c.d}, {0xD07C, c.rf}, {0xD07D, c.agc}};
    for (const auto& w : writes) ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, w.first, w.second), AF901X_OK);
    s = 999;
    ASSERT_EQ(Af901xGetSignalStrength(0, 0x38, 0, 100, &s), AF901X_OK);
    EXPECT_EQ(s, c.strength) << int(c.rf) << "+" << int(c.agc);
  }
  // In dBm, with the set's tables: 0 up to the table's one value, -99 above.
  int32_t dbm = 1;
  // Both levels are cleared because the last calibrated row left them at 200.
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD07C, 0), AF901X_OK);
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD07D, 0), AF901X_OK);
  ASSERT_EQ(Af901xGetSignalStrengthDbm(0, 0x38, 0, 100, 100, &dbm), AF901X_OK);
  EXPECT_EQ(dbm, 0);
  ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD07D, 0xFF), AF901X_OK);
  ASSERT_EQ(Af901xGetSignalStrengthDbm(0, 0x38, 0, 100, 100, &dbm), AF901X_OK);
  EXPECT_EQ(dbm, -99);
}

TEST_F(Af901x, RetrainMovesTheControlWordByTheChipsShiftIndex) {
  Init(8);
  const uint32_t original = gdwOrigFCW[0];
  ASSERT_EQ(original, 0x610000u);
  // Rebuilds the 23-bit word from its three registers, low byte first. The top register
  // contributes only seven bits.
  auto word = [&] {
    return uint32_t(frontend_.Af9013Register(0xD140)) | uint32_t(frontend_.Af9013Register(0xD141)) << 8 |
           uint32_t(frontend_.Af9013Register(0xD142) & 0x7F) << 16;
  };
  struct Case {
    uint8_t shift;
    uint8_t retrain_class, bandwidth;
    uint32_t result;
    uint32_t word;  // 0: unchanged
  } cases[] = {
      {1, 7, 6, AF901X_OK, 0x5DE400},      // -500 kHz: (-500 x 8192 + 10) / 20480 = -199 steps of 1024
      {1, 7, 6, AF901X_OK, 0},             // the same index again: nothing to do
      {2, 8, 6, AF901X_OK, 0x674000},      // +1000 kHz: (8192000 + 10) / 20480 = 400 steps
      {5, 7, 6, AF901X_OK, 0},             // an index past the table: no retrain
      {0, 8, 8, AF901X_OK, 0},             // no offsets for this pair
      {1, 9, 6, AF901X_RETRAIN_CLASS, 0},  // an unknown class
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.shift) * 100 + c.retrain_class);
    // Puts the word back to 0x610000 before each row, so an unchanged word means that the call
    // wrote nothing new. The driver's memory of the last shift index is not reset, and the second
    // row relies on that. Division truncates towards zero, so -500 kHz gives -199 steps, not -200:
    // 0x610000 - 199 x 1024 = 0x5DE400.
    ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD140, 0x00), AF901X_OK);
    ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD141, 0x00), AF901X_OK);
    ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0xD142, 0x61), AF901X_OK);
    ASSERT_EQ(Af901xWriteReg(0, 0x38, 0, 0x9BC1, c.shift), AF901X_OK);
    EXPECT_EQ(Af901xSimpleRetrain(0, 0x38, 0, 0xC2, 557143, c.bandwidth, c.retrain_class, 20480), c.result);
    EXPECT_EQ(word(), c.word ? c.word : original);
  }
}

}  // namespace
