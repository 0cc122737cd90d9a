// The mode detection of the second receiver family.
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "mode_detection.h"

namespace {

// On a timer message, works out which video mode the receiver is getting and tells the device.
// ProcessEvent runs DetectMode, which reads the totals and sync polarity, looks for a matching
// table row and leaves a signal code and a row index in members. ProcessEvent then lets a result
// through when it repeats and differs from the last report, and sets the frame rate before the
// signal. GetWindowPara reads the picture geometry from the registers on request.
const uint32_t kBlock0 = 0x1550E800;
const uint32_t kBlock1 = 0x1550E900;
const uint32_t kNoMode = 0x20000;
const uint32_t kNoSignal = 0x20001;

// Block 1 register 0x1B at the last report.
uint8_t g_reportedE91B = 0;

uint8_t Block0(uint8_t reg) { return hyxReadReg(kBlock0, reg); }
// The high byte sits at the lower register, and highBits drops what lies outside the field: 0xF7
// and 0x80 with mask 0x0F give 0x780, which is 1920.
uint16_t Block0Word(uint8_t high, uint8_t highBits) {
  return uint16_t((Block0(high) & highBits) << 8 | Block0(uint8_t(high + 1)));
}
bool Interlaced() { return Block0(0xF0) & 0x80; }

}  // namespace

THDMIModeDetectionSLI::THDMIModeDetectionSLI(TIHXDHandler* database, TIDeviceHDMI* device, const uint8_t* moduleRef)
    : THDMIModeDetectionOthers(database, device, moduleRef) {
  m_byPreviousIndex = 0;
}

uint8_t THDMIModeDetectionSLI::HDMIReadByte(uint8_t page, uint8_t reg) {
  return hyxReadReg(page == 0 ? kBlock0 : kBlock1, reg);
}

void THDMIModeDetectionSLI::ReadTiming(uint16_t* hTotal, uint16_t* vTotal, uint16_t* hSync) {
  *hTotal = Block0Word(0xE0, 0xFF);
  *vTotal = Block0Word(0xE2, 0xFF);
  *hSync = Block0Word(0xE8, 0xFF);
}

void THDMIModeDetectionSLI::BetweenSamples() { hyxSleep(5); }

uint8_t THDMIModeDetectionSLI::GetRGBSignalMatchLevel(uint8_t row) {
  // Every signal code passes; no frequency tests.
  const uint8_t tests = RowTests(row);
  return tests ? RankRow(row, tests, 0x3F) : 16;
}

void THDMIModeDetectionSLI::GetRGBSyncPolarity() {
  switch (m_byPolaritySource) {
    case 3: {
      const uint8_t v = hyxI2CReadByte(0x98, 0x14);
      m_byPolarity = uint8_t(((v >> 5) & 1) << 1 | ((v >> 2) & 1));
      return;
    }
    case 18: {
      const uint8_t v = hyxI2CReadByte(0x98, 0x16);
      m_byPolarity = uint8_t(((v >> 6) & 1) << 1 | ((v >> 2) & 1));
      return;
    }
    case 19: {
      const uint8_t v = Block0(0x1C);
      // Source 19 delivers both bits inverted: a value with bit 1 set and bit 2 clear gives
      // polarity 1.
      m_byPolarity = uint8_t((((v >> 1) & 1) ^ 1) << 1 | (((v >> 2) & 1) ^ 1));
      return;
    }
    default:
      break;
  }
  if (m_eDetectOutput != OUTPUT_MP && m_eDetectOutput != OUTPUT_PIP) {
    m_byPolarity = 0;
    return;
  }
  kdSetVyroLogicalPage(m_eDetectOutput == OUTPUT_MP ? 5 : 6);
  // Bit 5 of 0x4B is held set around the two reads, on the page chosen just before.
  kdWriteBit(0x4B, 0x20, 1);
  uint8_t v = kdReadReg(0x76);
  if (!(kdReadReg(0x77) & 0x01)) v |= 0x04;
  kdWriteBit(0x4B, 0x20, 0);
  m_byPolarity = v & 0x07;
}

uint8_t THDMIModeDetectionSLI::ComponentDetectMode() {
  GetRGBResolution();
  // Halved before the search, so an interlaced total of 1125 is matched as 562.
  if (Interlaced()) m_wVTotal = uint16_t(m_wVTotal / 2);
  GetRGBSyncPolarity();
  return FindRGBModeIndex(0);
}

uint8_t THDMIModeDetectionSLI::DetectMode() {
  if (!m_pDevice || !m_pDevice->IsStatePlayBack()) return 0;
  uint8_t found = 0;
  if (ComponentDetectMode()) {
    uint32_t s = GetSignalFromData(m_byBestIndex);
    // A new row with an unchanged signal code is stored as kNoMode for one pass. The next match on
    // that row stores the code itself, so ProcessEvent sees a break between the two modes.
    if (s == m_dwDetectedSignal && m_byBestIndex != m_byPreviousIndex) s = kNoMode;
    m_byPreviousIndex = m_byBestIndex;
    m_dwDetectedSignal = s;
    m_byMissCount = 0;
    found = s != kNoMode && s != kNoSignal ? 1 : 0;
  } else {
    m_byMissCount++;
  }
  // Up to three misses in a row keep the old signal. The fourth drops it and sets the row to 0xFF,
  // which ProcessEvent exempts from its range check.
  if (m_byMissCount >= 4) {
    m_dwDetectedSignal = kNoMode;
    m_byMissCount = 0;
    m_byPreviousIndex = 0xFF;
  }
  return found;
}

ZuResult THDMIModeDetectionSLI::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  try {
    DetectMode();
    uint32_t signal = m_dwDetectedSignal;
    if (m_byPreviousIndex != 0xFF && m_byPreviousIndex >= m_byModeCount) return ZU_E_FAIL;
    const uint32_t frameRate = GetRefreshRateFromData(m_byPreviousIndex);
    if (!Repeats(signal, frameRate, true)) return ZU_OK;  // video stability is not asked
    bool pcCase = false;
    signal = RemapPC(signal, frameRate, &pcCase);
    // A change of block 1 register 0x1B alone is enough to report again.
    if (signal == m_dwReportedSignal && frameRate == m_dwReportedFrameRate && HDMIReadByte(1, 0x1B) == g_reportedE91B)
      return ZU_OK;
    hyxWriteMask(kBlock0, 0xC9, 0x20, 0x20);
    hyxWriteMask(kBlock1, 0x03, 0x07, 0x04);
    DetectionSleep(10);
    hyxWriteMask(kBlock1, 0x03, 0x07, 0x06);
    hyxSleep(5);
    m_pDevice->SetFramerate(frameRate);
    // Depends on SetFramerate having run, because the choice between the two codes asks the device
    // for its rate.
    if (pcCase) signal = m_pDevice->GetFramerate() == 0x3000B ? 0x20053 : 0x20015;
    m_dwReportedSignal = signal;
    g_reportedE91B = HDMIReadByte(1, 0x1B);
    m_pDevice->SetSignal(signal);
    m_dwReportedFrameRate = frameRate;
  } catch (...) {
  }
  return ZU_OK;
}

uint8_t THDMIModeDetectionSLI::GetWindowPara(TCustomTiming* t) {
  if (!t) return 1;
  if (!Reported()) {
    DefaultTiming(t, 36);
    return 1;
  }
  const uint16_t blank = Block0Word(0xEB, 0x03);
  const uint16_t front = Block0Word(0xEE, 0x03);
  const uint16_t sync = Block0Word(0xE8, 0x03);
  // What remains of the blanking is the back porch: 280 - 88 - 44 = 148.
  t->wHSToHDE = uint16_t(blank - front - sync);
  t->wHActive = Block0Word(0xE4, 0x0F);
  t->wVSToVDE = Block0(0xF0) & 0x3F;
  t->wVActive = Block0Word(0xE6, 0x07);
  t->wHTotal = Block0Word(0xE0, 0xFF);
  t->wVTotal = Block0Word(0xE2, 0xFF);
  if (Interlaced()) t->wVTotal = uint16_t(t->wVTotal / 2);
  t->ucHResPercentage = 100;
  t->ucVResPercentage = 100;
  t->wPitch = 0;
  return 0;
}
