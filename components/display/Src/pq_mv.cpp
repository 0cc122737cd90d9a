// Motion level control (pq_mv.h): attributes, the register capture, the statistics of level 0, the
// measurements of level 1 and the restores; the decisions and writes are in pq_mv_levels.cpp.
#include "pq_mv.h"

#include <stdio.h>
#include <string.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"
#include "zuno/zuno.h"

namespace {

// Nearly everything here works on one static record, s_mvOutput. kdPQMVSetSource decodes the
// parameter block and saves the registers that later restores write back. Each kdPQMVCheck then
// captures registers into R, turns them into statistics, derives the level-1 results in L and
// hands the record to the level-3 and final stages. kdPQMVSetAttr mostly flips switches and sets
// restore flags, which the next kdPQMVCheck carries out after its cycle. kdPQMVInit clears the
// record, saved registers included, so it belongs before kdPQMVSetSource.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TMovieDetect");
  return s_log;
}

MVOutput s_mvOutput;
// Stops the cycles only; pending restores still run in kdPQMVCheck.
uint8_t mvPaused = 0;
uint8_t g_bOnOffMVDCtrl = 1;
uint32_t s_params[kMVParamWords];
// While false, no cycle runs and kdPQMVParams returns null, so s_params is not used half-filled.
bool s_haveParams = false;

// Level 1: the change-count history and the oscillation detector.
uint32_t s_history[10];
uint32_t s_historyIndex = 0;
uint32_t s_historyAverage = 0;
uint32_t s_aplRing[3];
uint8_t s_ringIndex = 0;
// 1 while the APL is falling towards a valley, 0 while it is rising towards a peak.
uint8_t s_direction = 0;
uint32_t s_lastPeak = 0, s_lastValley = 0;
uint32_t s_cycles = 0, s_swings = 0;

const char kBuildTime[] = "03:56:16";
const char kBuildDate[] = "Feb 25 2010";
const uint32_t kVersionBytes = 22;

// The mask names the bits a row changes. Several rows may hit one register with different masks,
// as 44, 53, 83, 130 and 133 do, each setting its own field.
struct TableEntry {
  uint8_t page, reg, mask, value;
};

// Film-mode tables (attribute 2), page 23.
const TableEntry kMode0[] = {
    {23, 44, 0x01, 0x01}, {23, 53, 0x08, 0x08}, {23, 44, 0x78, 0x58}, {23, 33, 0x07, 0x02}, {23, 38, 0x07, 0x06},
    {23, 53, 0x37, 0x14}, {23, 75, 0x0F, 0x05}, {23, 91, 0xFF, 0x40}, {23, 130, 0xC0, 0x40}, {23, 131, 0xFF, 0x00},
    {23, 132, 0xFF, 0xD8}, {23, 133, 0x38, 0x28}, {23, 130, 0x30, 0x10}, {23, 133, 0x07, 0x05}, {23, 148, 0x60, 0x00},
    {23, 83, 0x40, 0x40}, {23, 83, 0x20, 0x20}};
const TableEntry kMode1[] = {
    {23, 44, 0x01, 0x01}, {23, 53, 0x08, 0x08}, {23, 44, 0x78, 0x78}, {23, 33, 0x07, 0x01}, {23, 38, 0x07, 0x05},
    {23, 53, 0x37, 0x23}, {23, 75, 0x0F, 0x08}, {23, 91, 0xFF, 0x20}, {23, 130, 0xC0, 0x80}, {23, 131, 0xFF, 0x00},
    {23, 132, 0xFF, 0xC8}, {23, 133, 0x38, 0x20}, {23, 130, 0x30, 0x20}, {23, 133, 0x07, 0x04}, {23, 148, 0x60, 0x00},
    {23, 83, 0x40, 0x40}, {23, 83, 0x20, 0x20}};
const TableEntry kMode2[] = {
    {23, 44, 0x01, 0x01}, {23, 53, 0x08, 0x08}, {23, 44, 0x78, 0x78}, {23, 33, 0x07, 0x00}, {23, 38, 0x07, 0x04},
    {23, 53, 0x37, 0x32}, {23, 75, 0x0F, 0x0F}, {23, 91, 0xFF, 0x10}, {23, 130, 0xC0, 0xC0}, {23, 131, 0xFF, 0x00},
    {23, 132, 0xFF, 0xB8}, {23, 133, 0x38, 0x18}, {23, 130, 0x30, 0x30}, {23, 133, 0x07, 0x03}, {23, 148, 0x60, 0x00},
    {23, 83, 0x40, 0x40}, {23, 83, 0x20, 0x20}};
// Modes 3 to 5 touch only registers 44, 53, 83 and 148; fields such as 91 or 130 to 133 stay as
// the previous mode left them.
const TableEntry kMode3[] = {
    {23, 44, 0x01, 0x01}, {23, 53, 0x08, 0x08}, {23, 148, 0x60, 0x60}, {23, 83, 0x40, 0x40}, {23, 83, 0x20, 0x20}};
const TableEntry kMode4[] = {
    {23, 44, 0x01, 0x01}, {23, 53, 0x08, 0x08}, {23, 148, 0x60, 0x00}, {23, 83, 0x40, 0x40}, {23, 83, 0x20, 0x20}};
const TableEntry kMode5[] = {
    {23, 44, 0x01, 0x00}, {23, 53, 0x08, 0x00}, {23, 148, 0x60, 0x60}, {23, 83, 0x40, 0x00}, {23, 83, 0x20, 0x00}};

// Read-back table: filled at attribute 1, written back when film detection goes off.
TableEntry s_readBack[5] = {{23, 70, 0xFF, 0}, {23, 71, 0xFF, 0}, {0, 45, 0xFF, 0}, {0, 83, 0xFF, 0}, {0, 84, 0xFF, 0}};

// Must stay ascending: ScaleByApl stops at the first threshold above the APL. Fifteen thresholds
// make sixteen bands.
const uint32_t kAplBands[15] = {31, 40, 49, 57, 66, 75, 83, 91, 100, 109, 117, 126, 134, 143, 151};

// Selects the page for each row, so a table may mix pages, as s_readBack does with 23 and 0.
void WriteEntry(const TableEntry& e) {
  kdSetVyroLogicalPage(e.page);
  if (e.mask == 0xFF) kdWriteLogicalReg(e.reg, e.value);
  else kdWriteLogicalMask(e.reg, e.mask, e.value);
}

void MVApplyModeTable(uint32_t level) {
  // Keeps the level as given, even one without a table: level 9 is stored as 9 but gets the kMode2
  // rows, as level 2 does.
  s_mvOutput.filmLevel = level;
  const TableEntry* table = kMode2;
  size_t count = sizeof kMode2 / sizeof kMode2[0];
  switch (level) {
    case 0: table = kMode0; count = sizeof kMode0 / sizeof kMode0[0]; break;
    case 1: table = kMode1; count = sizeof kMode1 / sizeof kMode1[0]; break;
    case 3: table = kMode3; count = sizeof kMode3 / sizeof kMode3[0]; break;
    case 4: table = kMode4; count = sizeof kMode4 / sizeof kMode4[0]; break;
    case 5: table = kMode5; count = sizeof kMode5 / sizeof kMode5[0]; break;
    default: break;
  }
  for (size_t i = 0; i < count; i++) WriteEntry(table[i]);
}

// Words are numbered from the start of the record, so only 45 to 75 are valid here and 31 to 44 in
// Stat; neither checks the range.
uint32_t& Snap(uint32_t word) { return s_mvOutput.snap[word - 45]; }
uint32_t& Stat(uint32_t word) { return s_mvOutput.stat[word - 31]; }

void ReadInto(uint8_t page, uint8_t firstReg, uint32_t count, uint32_t firstWord) {
  kdSetVyroLogicalPage(page);
  for (uint32_t i = 0; i < count; i++) Snap(firstWord + i) = kdReadLogicalReg(uint8_t(firstReg + i));
}

// Fills all 31 snapshot words: 9 + 2 + 7 + 11 + 2. MVRestoreSnapshot and MVRestoreTableRegs rely
// on this numbering, so a change here must be matched there.
void MVTakeSnapshot() {
  ReadInto(37, 19, 9, 45);
  ReadInto(26, 36, 2, 54);
  kdSetVyroLogicalPage(33);
  const uint8_t regs33[] = {0, 49, 51, 52, 56, 57, 59};
  for (uint32_t i = 0; i < sizeof regs33; i++) Snap(56 + i) = kdReadLogicalReg(regs33[i]);
  for (uint32_t i = 0; i < 11; i++) Snap(63 + i) = kdReadLogicalReg(uint8_t(192 + i));
  ReadInto(20, 30, 2, 74);
}

// Runs for each new source, even when its block is null or refused, and replaces the values
// MVWriteBackTable will write.
void MVReadBackTable() {
  for (TableEntry& e : s_readBack) {
    kdSetVyroLogicalPage(e.page);
    e.value = kdReadLogicalReg(e.reg) & e.mask;
  }
}

void MVWriteBackTable() {
  for (const TableEntry& e : s_readBack) WriteEntry(e);
}

void MVRestoreTableRegs() {
  kdSetVyroLogicalPage(26);
  kdWriteLogicalReg(36, uint8_t(Snap(54)));
  kdWriteLogicalReg(37, uint8_t(Snap(55)));
}

void MVRestoreSnapshot() {
  kdSetVyroLogicalPage(33);
  kdWriteLogicalReg(51, uint8_t(Snap(58)));
  kdWriteLogicalReg(52, uint8_t(Snap(59)));
  // The masked writes put back only the named bits; the others keep what the chip holds now.
  kdWriteLogicalMask(56, 0x03, uint8_t(Snap(60)));
  kdWriteLogicalReg(57, uint8_t(Snap(61)));
  kdWriteLogicalMask(59, 0x01, uint8_t(Snap(62)));
  kdWriteLogicalMask(192, 0x01, uint8_t(Snap(63)));
  // Register 192 is word 63, so register 198 is word 69. Words 64 to 68 are saved but not written
  // back.
  for (uint32_t i = 0; i < 5; i++) kdWriteLogicalReg(uint8_t(198 + i), uint8_t(Snap(69 + i)));
  kdSetVyroLogicalPage(37);
  for (uint32_t i = 0; i < 6; i++) kdWriteLogicalReg(uint8_t(19 + i), uint8_t(Snap(45 + i)));
  kdSetVyroLogicalPage(20);
  kdWriteLogicalReg(30, uint8_t(Snap(74)));
  kdWriteLogicalReg(31, uint8_t(Snap(75)));
}

// ------------------------------------------------------------------ level 0

void CaptureRange(uint8_t page, uint8_t firstReg, uint32_t count, uint32_t firstR) {
  kdSetVyroLogicalPage(page);
  for (uint32_t i = 0; i < count; i++) s_mvOutput.R[firstR + i] = kdReadLogicalReg(uint8_t(firstReg + i));
}

void MVCaptureRegisters() {
  uint8_t* R = s_mvOutput.R;
  kdSetVyroLogicalPage(23);
  uint8_t field = kdReadLogicalReg(144);
  // After this return the statistics and level 1 still run on the old bytes, so one reading can
  // enter s_history more than once.
  if (field == R[32]) return;  // the detector has not moved on: keep last cycle's values
  R[32] = field;
  R[7] = kdReadLogicalReg(32);
  R[8] = kdReadLogicalReg(44);
  CaptureRange(23, 53, 2, 9);
  CaptureRange(23, 57, 6, 11);
  CaptureRange(23, 70, 2, 17);
  // The single reads rely on page 23 still being selected, so they must stay ahead of the page 14
  // capture.
  R[19] = kdReadLogicalReg(75);
  R[20] = kdReadLogicalReg(83);
  R[21] = kdReadLogicalReg(91);
  CaptureRange(23, 111, 5, 22);
  CaptureRange(23, 123, 5, 27);
  R[33] = kdReadLogicalReg(148);
  CaptureRange(23, 166, 4, 34);
  CaptureRange(14, 49, 1, 0);
  kdSetPage(1);
  kdWriteReg(0, 1);
  const uint8_t page1[] = {43, 44, 45, 69, 83, 84};
  for (uint32_t i = 0; i < sizeof page1; i++) R[1 + i] = kdReadReg(page1[i]);
  CaptureRange(30, 96, 6, 38);
  CaptureRange(30, 137, 3, 44);
  CaptureRange(5, 119, 1, 47);
  kdSetPage(2);
  R[48] = kdReadReg(16);
  // Eight 3-byte counters land in R[49] to R[72], and the selector that picks one of them in
  // R[73].
  CaptureRange(37, 48, 25, 49);
  kdSetVyroLogicalPage(33);
  R[74] = kdReadLogicalReg(0);
  R[75] = kdReadLogicalReg(126);
  R[76] = kdReadLogicalReg(209);
  CaptureRange(26, 57, 1, 77);
}

// Joins three bytes, highest first: 1, 2, 3 gives 0x010203.
uint32_t Meter(uint32_t firstR) {
  const uint8_t* R = s_mvOutput.R;
  return uint32_t(R[firstR]) << 16 | uint32_t(R[firstR + 1]) << 8 | R[firstR + 2];
}

// The detail count scaled by the APL band: count × 4 / (band + 1).
uint32_t ScaleByApl(uint32_t count, uint32_t apl) {
  uint32_t k = 0;
  while (k < 15 && kAplBands[k] <= apl) k++;
  // With APL 60, four thresholds (31, 40, 49, 57) are passed, so a count of 1000 becomes 4000 / 5
  // = 800. Below 31 the count is multiplied by 4; from 151 up it is divided by 4.
  return count * 4 / (k + 1);
}

void MVComputeStatistics() {
  const uint8_t* R = s_mvOutput.R;
  Stat(36) = R[47] & 2;
  // This bit decides which captured register, R[30] or R[13], supplies words 37 and 38.
  Stat(37) = Stat(36) ? (R[30] & 0x50) : (R[13] & 0x0C);
  Stat(38) = Stat(36) ? (Stat(37) & 0x10) : (Stat(37) & 0x08);
  // An 18-bit count, low byte first: R[14] = 0x34, R[15] = 0x12 and R[16] = 0x01 give 0x11234.
  Stat(32) = uint32_t(R[16] & 3) << 16 | uint32_t(R[15]) << 8 | R[14];
  Stat(35) = uint32_t(R[13] & 3) << 16 | uint32_t(R[12]) << 8 | R[11];
  Stat(34) = uint32_t(R[37]) << 8 | R[36];
  Stat(33) = uint32_t(R[35]) << 8 | R[34];
  Stat(39) = uint32_t(R[24]) << 8 | R[23];
  Stat(40) = uint32_t(R[26]) << 8 | R[25];
  Stat(41) = uint32_t(R[31] & 3) << 16 | uint32_t(R[29]) << 8 | R[28];
  Stat(43) = ScaleByApl(Stat(41), Stat(31));  // the previous cycle's APL band
  // A reading of 0 becomes 1. This must follow word 43, which would otherwise use the new APL, as
  // L[4] does later.
  Stat(31) = R[0] ? R[0] : 1;
  // Dominance of the selected page-37 counter over the largest other one.
  uint32_t s = R[73] >= 8 ? 7 : R[73];
  uint32_t c = Meter(49 + 3 * s), m = 0;
  for (uint32_t i = 0; i < 8; i++)
    if (i != s && Meter(49 + 3 * i) > m) m = Meter(49 + 3 * i);
  // The lead over the runner-up in 256ths: c = 300 and m = 200 give 384 - 256 = 128. The limit on
  // m also rules out a division by zero, and a 24-bit c times 256 still fits 32 bits. A tie gives
  // 0.
  Stat(42) = (m >= 64 && c >= 100 && m < c) ? (c * 256) / m - 256 : 0;
  Stat(44) = R[75] & 0x7F;
  s_mvOutput.meterSum = Meter(38) + Meter(41);
}

void mvLevel0Control() {
  MVCaptureRegisters();
  MVComputeStatistics();
}

// ------------------------------------------------------------------ level 1

void MVDetectOscillation(const uint32_t* block) {
  uint32_t* L = s_mvOutput.L;
  // Slot i takes the newest APL, the slot before it holds the previous one and the slot after it
  // the oldest. With i = 0 these are slots 0, 2 and 1.
  uint8_t i = s_ringIndex % 3;
  s_aplRing[i] = Stat(31);
  s_cycles++;
  uint32_t N = s_aplRing[i], P = s_aplRing[(i + 2) % 3], O = s_aplRing[(i + 1) % 3], S = s_aplRing[1];
  bool found = false;
  if (s_direction == 1) {
    if ((N >= P && S < O) || (N > P && O >= S)) {
      s_direction = 0;
      // The APL has turned upwards, so the previous sample was the valley; the other branch
      // records a peak the same way.
      s_lastValley = P;
      found = true;
    }
  } else if ((N < P && S >= O) || (N <= P && O < S)) {
    s_direction = 1;
    s_lastPeak = P;
    found = true;
  }
  if (found) {
    // The valley can be the larger of the two, so the order is checked to keep the unsigned
    // difference from wrapping.
    uint32_t swing = s_lastPeak > s_lastValley ? s_lastPeak - s_lastValley : s_lastValley - s_lastPeak;
    if (swing > block[10]) s_swings++;
  }
  if (s_cycles >= block[9]) {
    // Judged only once every block[9] cycles; L[7] holds in between. The limit depends on the
    // current verdict: block[11] to switch on, block[12] to stay on.
    L[7] = s_swings > (L[7] ? block[12] : block[11]) ? 1 : 0;
    s_cycles = 0;
    s_swings = 0;
    // Drops the old peak, so the next window's first swing is measured from the last valley.
    s_lastPeak = s_lastValley;
  }
  s_ringIndex = uint8_t((i + 1) % 3);
}

void mvLevel1Control(const uint32_t* block) {
  uint32_t* L = s_mvOutput.L;
  L[0] = Stat(37) == 0 ? 1 : 0;
  s_history[s_historyIndex] = Stat(32);
  s_historyIndex = (s_historyIndex + 1) % 10;
  uint32_t sum = 0;
  for (uint32_t v : s_history) sum += v;
  // Always divides by ten, so after kdPQMVReset the empty slots pull the mean down: a first count
  // of 1500 averages 150, and L[1] is 1.
  s_historyAverage = sum / 10;
  L[1] = s_historyAverage < 200 ? 1 : 0;
  uint32_t M1 = Meter(38), M2 = Meter(41), M3 = Meter(44);
  // With M3 at zero, L[3] and L[5] keep their last values. The largest product, two 24-bit sums
  // times 100, is about 3.36 billion and still fits 32 bits.
  if (M3) {
    L[3] = M1 * 100 / M3;
    L[5] = (M1 + M2) * 100 / M3;
  }
  // Switches on below 200 and off again only at 400 or more, so a count of 300 leaves L[2] as it
  // was.
  L[2] = Stat(32) < (L[2] ? 400u : 200u) ? 1 : 0;
  L[4] = ScaleByApl(Stat(41), Stat(31));
  // Smoothed dominance: rises with weight word 7, falls with word 8. The product is taken wide: a
  // dominance past 2^25 would wrap 32 bits.
  uint32_t w = Stat(42) > L[6] ? block[7] : block[8];
  // The weights are percentages and must lie within 0 to 100, because 100 - w is unsigned. With
  // L[6] = 100, a new value of 200 and w = 25 the result is (5000 + 7500) / 100 = 125.
  L[6] = uint32_t((uint64_t(Stat(42)) * w + uint64_t(L[6]) * uint32_t(100 - w)) / 100);
  MVDetectOscillation(block);
}

void MVRunCycle() {
  // The order matters: level 1 reads the statistics made here, and the later stages receive the
  // same record with L filled in.
  mvLevel0Control();
  mvLevel1Control(s_params);
  // Level 2 does nothing.
  mvLevel3Control(s_params, &s_mvOutput, g_bOnOffMVDCtrl);
  mvLevelFinalControl(s_params, &s_mvOutput, g_bOnOffMVDCtrl);
}

// Skips the write when the buffer does not reach the word; index 1 needs 8 bytes. The caller is
// not told, and kdPQMVGetAttr still returns 1.
void PutU32(void* out, uint32_t length, uint32_t index, uint32_t value) {
  if (length >= (index + 1) * sizeof(uint32_t)) static_cast<uint32_t*>(out)[index] = value;
}

}  // namespace

// Also drops the switches and any pending restore, but leaves the parameters, the pause and the
// history alone; kdPQMVReset covers those.
void kdPQMVInit() { memset(&s_mvOutput, 0, sizeof s_mvOutput); }

const MVOutput& kdPQMVState() { return s_mvOutput; }
const uint32_t* kdPQMVParams() { return s_haveParams ? s_params : nullptr; }

uint32_t kdPQMVSetSource(const uint8_t* block, uint32_t length, uint32_t signal, uint32_t channel) {
  uint32_t result = 1;
  // Cleared first, so a null or refused block stops the cycles instead of leaving the previous
  // source's parameters in use.
  s_haveParams = false;
  // 81 words are 324 bytes. A longer image is accepted and its tail ignored.
  if (block && length < kMVParamWords * 4) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "motion parameters: %u bytes, %u needed: refused", length, kMVParamWords * 4);
    result = 0;
  } else if (block) {
    plat::ByteReader r(block, length);
    for (uint32_t& w : s_params) w = r.U32();
    s_haveParams = true;
  }
  s_mvOutput.signal = signal;
  s_mvOutput.channel = channel;
  // Whatever the registers hold at this moment becomes what the later restores write back.
  MVTakeSnapshot();
  MVReadBackTable();
  return result;
}

extern "C" ZUNO_EXPORT uint32_t kdPQMVSetAttr(uint32_t attribute, uint32_t* value) {
  if (!value) return 0;
  // Only the low byte counts, so 256 acts as 0.
  uint8_t byte = uint8_t(*value);
  switch (attribute) {
    case 0:
      mvPaused = byte == 0 ? 1 : 0;
      return 1;
    case 1:
      // The parameter block travels with its length (kdPQMVSetSource); a 32-bit word cannot name it.
      HYX_LOG(Log(), HYX_LOG_WARNING, "motion parameters by address: refused");
      return 0;
    case 2:
      MVApplyModeTable(byte);
      return 1;
    case 4:
      // Going from on to off schedules the restore. A nonzero value copies the table again, even
      // if already on, and cancels a pending restore; off to off changes nothing.
      if (s_mvOutput.switch4 && !byte) {
        s_mvOutput.restoreTable = 1;
      } else if (byte) {
        kdSetVyroLogicalPage(26);
        for (uint8_t i = 0; i < 32; i++) s_mvOutput.tableCopy[i] = kdReadLogicalReg(i);
        s_mvOutput.restoreTable = 0;
      }
      s_mvOutput.switch4 = byte;
      return 1;
    case 5:
      if (s_mvOutput.switch5 && !byte) {
        s_mvOutput.restoreSnapshot = 1;
      } else {
        s_mvOutput.restoreSnapshot = 0;
        // Only off to on reads these five words again; the rest of the snapshot still dates from
        // kdPQMVSetSource.
        if (!s_mvOutput.switch5 && byte) {
          ReadInto(37, 25, 3, 51);
          kdSetVyroLogicalPage(33);
          Snap(56) = kdReadLogicalReg(0);
          Snap(57) = kdReadLogicalReg(49);
        }
      }
      s_mvOutput.switch5 = byte;
      return 1;
    case 6:
      // Tests the old switch value, so it must come before the assignment below; only on to off
      // schedules the write-back.
      s_mvOutput.restoreReadBack = (g_bOnOffMVDCtrl && !byte) ? 1 : 0;
      g_bOnOffMVDCtrl = byte;
      return 1;
    default:
      return 0;
  }
}

uint32_t kdPQMVGetAttr(uint32_t attribute, void* out, uint32_t length) {
  if (!out || attribute > 9) return 0;
  const uint32_t* block = kdPQMVParams();
  switch (attribute) {
    case 0: PutU32(out, length, 0, s_mvOutput.filmLevel); break;
    case 1: {
      char text[kVersionBytes];
      snprintf(text, sizeof text, "%s, %s", kBuildTime, kBuildDate);
      // A buffer under 22 bytes gets nothing and the call returns 0, so the text is not cut short.
      if (length < sizeof text) return 0;
      memcpy(out, text, sizeof text);
      break;
    }
    case 2: PutU32(out, length, 0, s_mvOutput.l3.M); break;
    case 3: PutU32(out, length, 0, s_mvOutput.switch5); break;
    case 4: PutU32(out, length, 0, mvPaused); break;
    case 5: PutU32(out, length, 0, block ? block[1] : 0); break;
    case 6: PutU32(out, length, 0, block ? block[3] : 0); break;
    case 7: PutU32(out, length, 0, block ? block[5] : 0); break;
    // Attributes 8 and 9 answer in the second word and leave the first untouched. 255 means there
    // is no block, or its word 66 is zero.
    case 8: PutU32(out, length, 1, block && block[66] ? s_mvOutput.l3.M2 : 255); break;
    case 9: PutU32(out, length, 1, s_mvOutput.switch4); break;
  }
  return 1;
}

void kdPQMVCheck() {
  // The cycle goes first, so a restore has the last word on any register both write. Each flag is
  // cleared as it is served, so a restore runs once per request.
  if (s_haveParams && !mvPaused) MVRunCycle();
  if (s_mvOutput.restoreTable) {
    s_mvOutput.restoreTable = 0;
    MVRestoreTableRegs();
  }
  if (s_mvOutput.restoreSnapshot) {
    s_mvOutput.restoreSnapshot = 0;
    MVRestoreSnapshot();
  }
  if (s_mvOutput.restoreReadBack) {
    s_mvOutput.restoreReadBack = 0;
    MVWriteBackTable();
  }
}

void kdPQMVReset() {
  // Clears only the record, so the other statics follow one by one; a new static needs its own
  // line here.
  kdPQMVInit();
  mvPaused = 0;
  g_bOnOffMVDCtrl = 1;
  s_haveParams = false;
  memset(s_params, 0, sizeof s_params);
  memset(s_history, 0, sizeof s_history);
  s_historyIndex = 0;
  s_historyAverage = 0;
  memset(s_aplRing, 0, sizeof s_aplRing);
  s_ringIndex = 0;
  s_direction = 0;
  s_lastPeak = s_lastValley = 0;
  s_cycles = s_swings = 0;
  // Only the values are cleared; page, register and mask define the table and must survive.
  for (TableEntry& e : s_readBack) e.value = 0;
  mvLevel3Reset();
}
