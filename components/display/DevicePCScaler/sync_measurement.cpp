// The sync measurement of the analog capture front end (see sync_measurement.h).
#include "sync_measurement.h"

#include "hyxrt/hyx_board.h"
#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"

namespace {

// CheckNoSignal and CheckDSSSync read this page through its index port, so they have to select it
// before the first indexed read.
const uint8_t kSyncPage = 34;
const uint8_t kRegLatch = 75;  // bit 5 latches the counters, bit 7 clears them
const uint32_t kPllWord = 0x1B000094;
const uint32_t kTarpWord = 0x1B0001A4;
const uint32_t kTarpExtra = 0x1B0001A6;

// The match bits by level.
const uint8_t kLevels[16] = {0xFC, 0xEC, 0xDC, 0xCC, 0xF8, 0xF4, 0xE8, 0xD8,
                             0xE4, 0xD4, 0xC8, 0xC4, 0xF0, 0xE0, 0xD0, 0xC0};

// Shares its signature with AtLeast so that CountLevels can take either test. Both bounds are
// excluded: low 0x20 and high 0x40 accept 0x21 to 0x3F.
bool StrictlyInside(uint8_t level, uint8_t low, uint8_t high) { return level > low && level < high; }
bool AtLeast(uint8_t level, uint8_t threshold, uint8_t) { return level >= threshold; }

}  // namespace

uint8_t TSyncMeasurement::CheckNoSignal() {
  kdSetVyroLogicalPage(kSyncPage);
  const bool none = kdReadIndexPort(34) < 32 && kdReadIndexPort(36) == 1;
  if (none && !IsPC()) HYX_LOG(m_log(), HYX_LOG_FINE, "NO SIGNAL");
  return none ? 1 : 0;
}

// Counts how many readings pass the test. The PC takes 100 back to back on the page its caller
// selected. The component detector takes six, 1 ms apart, and selects the page anew each time,
// because the display lock is released in between and another thread may have moved it.
unsigned TSyncMeasurement::CountLevels(bool (*inside)(uint8_t, uint8_t, uint8_t), uint8_t low, uint8_t high) {
  unsigned count = 0;
  if (IsPC()) {
    for (int i = 0; i < 100; i++) count += inside(kdReadIndexPort(34), low, high) ? 1 : 0;
  } else {
    for (int i = 0; i < 6; i++) {
      kdSetVyroLogicalPage(kSyncPage);
      count += inside(kdReadIndexPort(34), low, high) ? 1 : 0;
      hyxSleepRelease(1);
    }
  }
  return count;
}

// Returns 0 at once when the level is under 16 with the flag at 1. Otherwise the signal code picks
// a level window or a minimum, and 30 of 100 readings (PC) or 3 of 6 must meet it. A code in
// neither group gives 1 without being counted.
uint8_t TSyncMeasurement::CheckDSSSync() {
  m_dwModeFrameRate = CurrentRowFrameRate();
  kdSetVyroLogicalPage(kSyncPage);
  if (kdReadIndexPort(34) < 16 && kdReadIndexPort(36) == 1) return 0;
  const unsigned passMark = IsPC() ? 30 : 3;
  const uint32_t signal = CurrentSignal();
  if (signal == 0x20009 || signal == 0x2000D || signal == 0x20014 || (!IsPC() && signal == 0x2002F)) {
    const bool high = signal == 0x20014;
    if (CountLevels(StrictlyInside, high ? 0x40 : 0x20, high ? 0x80 : 0x40) < passMark) {
      kdSetVyroLogicalPage(5);
      kdWriteMask(kRegLatch, 0x40, 0x40);
      if (!IsPC()) HYX_LOG(m_log(), HYX_LOG_FINE, "DSS not match");
      return 0;
    }
  } else if (signal == 0x2000B || signal == 0x2000F || signal == 0x20015) {
    const uint32_t r = m_dwModeFrameRate;
    const bool film = r == 0x30001 || r == 0x30002 || r == 0x30004;
    // Only 0x20015 at a frame rate outside the three listed codes needs 0x80; at 0x30002, for
    // example, it needs 0x40 like the other two codes.
    const uint8_t threshold = signal == 0x20015 && !film ? 0x80 : 0x40;
    if (CountLevels(AtLeast, threshold, 0) < passMark) {
      kdSetVyroLogicalPage(5);
      return 0;
    }
  }
  return 1;
}

// Reads both status registers under one latch so that they belong to the same moment. With 0x03 in
// register 118, the result is 3 if bit 0 of register 119 is set and 7 if it is clear.
uint8_t TSyncMeasurement::GetRGBSyncPolarity() {
  if (IsPC()) {
    kdSetVyroLogicalPage(kSyncPage);
    m_bPolarityFixed = (kdReadIndexPort(2) & 0x18) == 0x08 ? 1 : 0;
  }
  kdSetVyroLogicalPage(CapturePage());
  kdWriteMask(kRegLatch, 0x20, 0x20);
  const uint8_t p = kdReadReg(118);
  const uint8_t q = kdReadReg(119);
  kdWriteMask(kRegLatch, 0x20, 0x00);
  return uint8_t((p | ((q & 1) == 0 ? 1 : 0) << 2) & 7);
}

// The polarity is measured first because it decides which width registers a sample reads. A stop
// during the wait leaves by exception, so the frequencies and widths keep their former values.
uint8_t TSyncMeasurement::GetRGBResolution() {
  m_wSyncPolarity = GetRGBSyncPolarity();
  kdSetVyroLogicalPage(CapturePage());
  struct Sample {
    uint16_t lines, frames, hWidth, vWidth;
  };
  const uint8_t polarity = uint8_t(m_wSyncPolarity);
  auto take = [polarity] {
    Sample s;
    kdWriteMask(kRegLatch, 0x20, 0x20);
    // The line counter's low byte first: reading it samples the counters.
    const uint16_t r109 = kdReadReg(109), r110 = kdReadReg(110), r111 = kdReadReg(111), r119 = kdReadReg(119);
    // Builds 14 bits from three registers. With r109 = 0x10, r111 = 0x32 and r119 = 0x40 this is
    // 0x300 + 0x10 + 0x1000 = 0x1310, or 4880; the low nibble of r111 belongs to the frame
    // counter.
    s.lines = uint16_t(((r111 & 0xF0) << 4) | r109 | ((r119 & 0xC0) << 6));
    s.frames = uint16_t(((r111 & 0x0F) << 8) | r110 | ((r119 & 0x30) << 8));
    const uint16_t r118 = kdReadReg(118);
    if (polarity & 2)
      s.hWidth = uint16_t(((kdReadReg(114) & 0xF0) << 4) | kdReadReg(112) | ((r118 & 0x20) << 7));
    else
      s.hWidth = uint16_t(((kdReadReg(114) & 0x0F) << 8) | kdReadReg(113) | ((r118 & 0x10) << 8));
    if (polarity & 1)
      s.vWidth = uint16_t(((kdReadReg(117) & 0xF0) << 4) | kdReadReg(115) | ((r118 & 0x08) << 9));
    else
      s.vWidth = uint16_t(((kdReadReg(117) & 0x0F) << 8) | kdReadReg(116) | ((r118 & 0x04) << 11));
    kdWriteMask(kRegLatch, 0x20, 0x00);
    return s;
  };
  Sample second = {};
  // Two samples 10 ms apart have to agree in all four values. After three disagreeing pairs the
  // last sample is used as it is, so an unstable signal still gives a result.
  for (int attempt = 0; attempt < 3; attempt++) {
    const Sample first = take();
    DetectionSleep(10);
    second = take();
    if (TComponentCommon::Between(first.lines, second.lines, 24) &&
        TComponentCommon::Between(first.frames, second.frames, 8) &&
        TComponentCommon::Between(first.hWidth, second.hWidth, 10) &&
        TComponentCommon::Between(first.vWidth, second.vWidth, 2))
      break;
  }
  // Multiplying by the divider makes the width independent of it, so one mode row fits every
  // setting. At 200 MHz undivided, 762 ticks with divider 1 and 381 with divider 2 both give 152.
  m_wHSyncWidth = uint16_t((uint32_t(second.hWidth) * GetCpuClk()) / 5);
  m_wVSyncWidth = second.vWidth;
  // The first counter holds chip clock ticks per line, the second lines per frame. At 200 MHz,
  // 6354 ticks give about 31476 Hz, and 525 lines then give about 59.95 Hz. A zero count would
  // divide by zero: the PC then reports 0, the component detector keeps its previous frequencies.
  if (second.lines != 0 && second.frames != 0) {
    m_wHFreq = GetCPUCLK() * 1000000.0 / second.lines;
    m_wVFreq = m_wHFreq / second.frames;
  } else if (IsPC()) {
    m_wHFreq = 0;
    m_wVFreq = 0;
  }
  if (IsPC())
    HYX_LOG(m_log(), HYX_LOG_FINE, "dFh = %lf, dFv = %f, H/vPol = %x\n", m_wHFreq, m_wVFreq, unsigned(m_wSyncPolarity));
  return 1;
}

// The clear bit is pulsed low, high, low so that an edge occurs whatever its state was; the saved
// value then puts the whole register back.
void TSyncMeasurement::ClearSyncCount() {
  kdSetVyroLogicalPage(CapturePage());
  const uint8_t saved = kdReadReg(kRegLatch);
  kdWriteMask(kRegLatch, 0x80, 0x00);
  kdWriteMask(kRegLatch, 0x80, 0x80);
  kdWriteMask(kRegLatch, 0x80, 0x00);
  DetectionSleep(5);
  kdWriteReg(kRegLatch, saved);
}

void TSyncMeasurement::ResetLLPLL() {
  kdSetPage(32);
  kdWriteMask(181, 0x20, 0x00);
  DetectionSleep(5);
  kdWriteMask(181, 0x20, 0x20);
  DetectionSleep(5);
  kdWriteMask(181, 0x20, 0x00);
  // Runs once the reset bit is low again, so a derived detector's settling starts from the end of
  // the pulse.
  AfterLLPLLReset();
}

void TSyncMeasurement::Dispose(TSyncMeasurement* detector) {
  if (!detector) return;
  if (detector->m_byPasses == 0) {
    delete detector;
    return;
  }
  // A running pass still has RunPass on its stack, so deleting here would free the object under
  // it. The stop flag makes its sleep throw, and the disposed flag tells RunPass to delete.
  detector->m_byDetectionStop = 1;
  detector->m_bDisposed = true;
  detector->DetachDevice();
}

// The flag is tested after the sleep and is not cleared here, so later passes also end at their
// first sleep until SetDetectionStop(0). Callers need RunPass, or another handler for the
// exception, above them.
void TSyncMeasurement::DetectionSleep(uint32_t ms) {
  hyxSleepRelease(ms);
  if (m_byDetectionStop) throw TSyncDetectionStopped();
}

// The low three bits give 1 to 5, with 5 and above falling back to 1; bits 3 and 4 each double
// that. 0x1A gives 3 * 2 * 2 = 12. The result lies between 1 and 20, so dividing by it is always
// possible.
uint8_t TSyncMeasurement::CalculateDivider() {
  kdSetVyroLogicalPage(16);
  const uint8_t v = kdReadReg(22);
  uint8_t d = uint8_t((v & 7) + 1);
  if ((v & 7) >= 5) d = 1;
  if (v & 0x08) d = uint8_t(d * 2);
  if (v & 0x10) d = uint8_t(d * 2);
  return d;
}

// The first call leaves page 16 selected, so capture registers must be read before it or their
// page selected again.
uint8_t TSyncMeasurement::GetCpuClk() {
  if (!m_pCache->dividerRead) {
    m_pCache->divider = CalculateDivider();
    m_pCache->dividerRead = true;
  }
  return m_pCache->divider;
}

// The word 0x0A5C holds m = 92, n = 2 and p = 2: 100 * 24 / 3 = 800, then / 4 / 2 = 100, doubled
// to 200 MHz before the divider. A p of 32 skips the division by p + 2.
double TSyncMeasurement::GetCPUCLK_Tarq() {
  const uint16_t r = uint16_t(hyxReadVelxReg(2, kPllWord));
  const double m = r & 0xFF, n = (r >> 8) & 3;
  const unsigned p = r >> 10;
  double f = (m + 8) * 24 / (n + 1);
  f = p == 32 ? f / 2 : f / (double(p) + 2) / 2;
  return 2 * f / CalculateDivider();
}

double TSyncMeasurement::GetCPUCLK_Tarq2() {
  const uint16_t r = uint16_t(hyxReadVelxReg(2, kPllWord));
  const double m = r & 0xFF, p = r >> 10;
  unsigned n = (r >> 8) & 3;
  // A zero field counts as 4, so it divides by (4 + 1) * 2 = 10.
  if (n == 0) n = 4;
  const double f = (m + 2) * 24 / ((double(n) + 1) * 2 * (p + 1));
  return f / CalculateDivider();
}

double TSyncMeasurement::GetCPUCLK_Tarp() {
  const uint16_t r = uint16_t(hyxReadVelxReg(2, kTarpWord));
  const uint16_t s = uint16_t(hyxReadVelxReg(2, kTarpExtra));
  const double m = r & 0xFF, n = (r >> 8) & 3;
  // The five-bit k is split over two words: the top three bits of r are its low part, the low two
  // of s its high part. r = 0x2000 and s = 1 give 1 + 8 = 9, a division by 11; 31 means no
  // division.
  const unsigned k = (r >> 13) + (s & 3) * 8u;
  const double k2 = k == 31 ? 1 : double(k) + 2;
  double f = (m + 2) * 24 / ((n * 2 + 4) * k2);
  if (r & 0x400) f *= 2;
  return f / CalculateDivider();
}

// The cached value already includes the divider. A later change of the PLL or divider goes
// unnoticed until the cache is reset.
double TSyncMeasurement::GetCPUCLK() {
  if (!m_pCache->clockRead) {
    m_pCache->clockMHz = GetCPUCLK_Tarq();
    m_pCache->clockRead = true;
  }
  return m_pCache->clockMHz;
}

uint8_t TSyncMeasurement::CheckProgressive() {
  kdSetVyroLogicalPage(CapturePage());
  return (kdReadReg(119) & 0x02) ? 1 : 0;
}

uint8_t TSyncMeasurement::MatchLevel(uint8_t bits) {
  uint8_t level = 0;
  while (level < 16 && kLevels[level] != bits) level++;
  return level;
}

std::vector<const uint8_t*> TSyncMeasurement::LoadModeRows(TIHXDHandler* database, uint32_t module, uint32_t rowSize,
                                                           const char* listName, HYX_Logger* log) {
  std::vector<const uint8_t*> rows;
  if (!database) return rows;
  const uint32_t count = database->GetModuleStateCount(module);
  if (count > 255) {
    HYX_LOG(log, HYX_LOG_FATAL, "%s: %u rows, at most 255 are possible; no row is used", listName, unsigned(count));
    return rows;
  }
  // Rows keep their state numbers: an unusable one stays null instead of moving the later rows up,
  // so users must check for null.
  rows.assign(count, nullptr);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length = 0;
    const void* data = database->GetModuleData(module, i, &length);
    if (!data || length < rowSize) {
      HYX_LOG(log, HYX_LOG_FATAL, "%s data[%d] is NULL!", listName, int(i));
      continue;
    }
    rows[i] = static_cast<const uint8_t*>(data);
  }
  return rows;
}
