// The HDMI mode detection: measurement, matching against the mode list, the stability count and
// the capture window of the measured timing.
#include "mode_detection.h"

#include <string.h>

#include "display/component_common.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "platform/bytes.h"

namespace {

// Turns the receiver's measured timing into a signal code and frame rate for the device. On each
// timer message a pass checks for a clock, measures totals, sync width and polarity, searches the
// mode list for a matching row and passes the result through a stability count before reporting
// it. The rows point into the settings database and are read field by field on demand. The last
// reported signal also decides whether GetWindowPara answers with measured values or with a
// default timing.
const uint32_t kNoMode = 0x20000;
const uint32_t kNoSignal = 0x20001;

// Mask of the tests a row passed, by level (position; level 0 is every test, which the caller
// names); 16 when the mask is not listed.
const uint8_t kLevels[16] = {0x00, 0x2F, 0x1F, 0x0F, 0x3B, 0x37, 0x2B, 0x1B,
                             0x27, 0x17, 0x0B, 0x07, 0x33, 0x23, 0x13, 0x03};

// The high word comes first. The value is assembled from bytes and copied because the doubles sit
// at odd offsets (21 and 29) in the record. The bytes 40 50 followed by six zeros give 64.0.
double LoadBeDouble(const uint8_t* p) {
  const uint64_t bits = (uint64_t(plat::LoadBe32(p)) << 32) | plat::LoadBe32(p + 4);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// Reads logical page 0x2B whatever the chip is, whereas HDMIReadByte chooses between that page and
// I2C.
uint8_t InternalByte(uint8_t reg) { return HdmiReadIndexed(0x2B, reg); }

}  // namespace

THDMIModeDetectionOthers::THDMIModeDetectionOthers(TIHXDHandler* database, TIDeviceHDMI* device,
                                                   const uint8_t* moduleRef)
    : m_pDatabase(database), m_pDevice(device) {
  if (moduleRef && database) {
    m_dwModeListModule = plat::LoadBe32(moduleRef);
    const uint32_t count = database->GetModuleStateCount(m_dwModeListModule);
    if (count > kMaxRows) {
      HYX_LOG(HdmiLog(), HYX_LOG_FATAL, "StructTHDMI_ModeList: %u rows, at most %u are possible; no row is used",
              unsigned(count), unsigned(kMaxRows));
    } else {
      m_byModeCount = uint8_t(count);
      // Every state gets a slot, even one with a bad record, so a row number stays equal to its
      // state number in the database.
      m_rows.assign(count, nullptr);
      for (uint32_t i = 0; i < count; i++) {
        uint32_t length = 0;
        const void* data = database->GetModuleData(m_dwModeListModule, i, &length);
        if (!data || length < kRowSize) {
          HYX_LOG(HdmiLog(), HYX_LOG_FATAL, "StructTHDMI_ModeList data[%d] is NULL", int(i));
          continue;
        }
        // Only the pointer is kept, so the database must keep its data blocks in place for as long
        // as this object is used.
        m_rows[i] = static_cast<const uint8_t*>(data);
      }
    }
  }
  m_dwDetectedSignal = kNoSignal;
  m_bHDMIPC = 0;
  detection_stop = 0;
  ClearFlag();
}

THDMIModeDetectionOthers::~THDMIModeDetectionOthers() { detection_stop = 1; }

// Zero is no real signal code, so the next stable result differs from the reported one and goes
// out. The detected signal and the row indexes are kept.
void THDMIModeDetectionOthers::ClearFlag() {
  m_dwReportedSignal = 0;
  m_dwReportedFrameRate = 0;
  m_dwCandidateSignal = 0;
  m_dwCandidateFrameRate = 0;
  m_byStableCount = 0;
}

// ------------------------------------------------------------------ rows

uint32_t THDMIModeDetectionOthers::GetSignalFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r) : 0;
}
uint32_t THDMIModeDetectionOthers::GetRefreshRateFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r + 4) : 0x3000B;
}
uint16_t THDMIModeDetectionOthers::GetHFreqFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 8) : 0;
}
uint16_t THDMIModeDetectionOthers::GetVFreqFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 10) : 0;
}
uint16_t THDMIModeDetectionOthers::GetHSyncWidthFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 12) : 0;
}
uint8_t THDMIModeDetectionOthers::GetProperty_NotCareSyncWidth(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[16] : 0;
}
uint8_t THDMIModeDetectionOthers::GetProperty_NotCarePolarity(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[17] : 0;
}
uint8_t THDMIModeDetectionOthers::GetProperty_HSyncIsPositive(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[18] : 0;
}
uint8_t THDMIModeDetectionOthers::GetProperty_VSyncIsPositive(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[19] : 0;
}
double THDMIModeDetectionOthers::GetHFrequencyFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? LoadBeDouble(r + 21) : 0;
}
double THDMIModeDetectionOthers::GetVFrequencyFromData(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? LoadBeDouble(r + 29) : 0;
}

// ------------------------------------------------------------------ measurement

uint8_t THDMIModeDetectionOthers::HDMIReadByte(uint8_t page, uint8_t reg) {
  switch (hyxGetChipID()) {
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0:
      return HdmiReadIndexed(page == 0 ? 0x2B : 0x2C, reg);
    default:
      return hyxI2CReadByte(page == 0 ? 0x60 : 0x68, reg);
  }
}

void THDMIModeDetectionOthers::ReadTiming(uint16_t* hTotal, uint16_t* vTotal, uint16_t* hSync) {
  *hTotal = uint16_t(HDMIReadByte(0, 0x71) | (HDMIReadByte(0, 0x72) << 8));
  *vTotal = uint16_t(HDMIReadByte(0, 0x73) | (HDMIReadByte(0, 0x74) << 8));
  *hSync = uint16_t(HDMIReadByte(0, 0x7C) | (HDMIReadByte(0, 0x7D) << 8));
}

void THDMIModeDetectionOthers::GetRGBResolution() {
  struct Sample {
    uint16_t h, v, sync;
  };
  auto sample = [this] {
    Sample s;
    ReadTiming(&s.h, &s.v, &s.sync);
    return s;
  };
  Sample second = {};
  // If no attempt agrees, the last sample is used all the same and no error is returned; the
  // stability count has to filter it. A stop during the wait throws before the members are
  // written, so they keep their old values.
  for (int attempt = 0; attempt < 3; attempt++) {
    const Sample first = sample();
    BetweenSamples();
    second = sample();
    if (TComponentCommon::Between(first.h, second.h, 5) && TComponentCommon::Between(first.v, second.v, 3) &&
        TComponentCommon::Between(first.sync, second.sync, 5))
      break;
  }
  m_wHTotal = second.h;
  m_wVTotal = second.v;
  m_wHSyncWidth = second.sync;
  m_wVSyncWidth = 0;
}

void THDMIModeDetectionOthers::GetRGBSyncPolarity() {
  const uint8_t v = HDMIReadByte(0, 0x70);
  // The register's two lowest bits are swapped on the way: 0x01 becomes 0x02, which stands for H
  // sync positive and V sync negative.
  m_byPolarity = uint8_t(((v & 0x01) << 1) | ((v >> 1) & 0x01));
}

void THDMIModeDetectionOthers::ComputeFhAndFv(float* fh, float* fv) {
  *fh = 0;
  *fv = 0;
  const uint8_t count = HDMIReadByte(0, 0x8B);
  // A zero count or total leaves both results at 0 and avoids a division by zero.
  if (count == 0) return;
  const uint8_t selector = HDMIReadByte(0, 0x17) & 0x30;
  const float divider = selector == 0x10 ? 4.0f : selector == 0x30 ? 8.0f : 2.0f;
  // With a count of 64 and divider 2 the clock is 24 MHz; totals of 800 by 500 then give 30 kHz
  // and 60 Hz.
  const float clock = 3.072e9f / float(count) / divider;
  const uint16_t h = uint16_t(HDMIReadByte(0, 0x71) | (HDMIReadByte(0, 0x72) << 8));
  const uint16_t v = uint16_t(HDMIReadByte(0, 0x73) | (HDMIReadByte(0, 0x74) << 8));
  if (h == 0 || v == 0) return;
  *fv = clock / (float(h) * float(v));
  *fh = clock / float(h) / 1000.0f;
}

uint8_t THDMIModeDetectionOthers::RowTests(uint8_t row) const {
  if (!Row(row)) return 0;
  // The totals are a gate: if either is off, the row is out whatever else fits. The other tests
  // only add bits, so a row failing just the V polarity returns 0x37 instead of 0x3F.
  if (!TComponentCommon::Between(m_wHTotal, GetHFreqFromData(row), 5)) return 0;
  if (!TComponentCommon::Between(m_wVTotal, GetVFreqFromData(row), 3)) return 0;
  uint8_t mask = 0x01 | 0x02;
  if (GetProperty_NotCarePolarity(row)) {
    mask |= 0x0C;
  } else {
    // The row's byte is compared with 0 or 1, so a polarity byte holding any other value never
    // passes.
    if (GetProperty_VSyncIsPositive(row) == (m_byPolarity & 0x01)) mask |= 0x08;
    if (GetProperty_HSyncIsPositive(row) == ((m_byPolarity >> 1) & 0x01)) mask |= 0x04;
  }
  if (GetProperty_NotCareSyncWidth(row) || TComponentCommon::Between(m_wHSyncWidth, GetHSyncWidthFromData(row), 10))
    mask |= 0x10;
  return uint8_t(mask | 0x20);
}

// Turns a mask into a level by its position in kLevels: with full at 0x3F, a mask of 0x2F is level
// 1. Only a strictly lower level replaces the best, so the earlier of two equal rows wins.
uint8_t THDMIModeDetectionOthers::RankRow(uint8_t row, uint8_t tests, uint8_t full) {
  uint8_t level = 0;
  if (tests != full) {
    level = 1;
    while (level < 16 && kLevels[level] != tests) level++;
  }
  if (level < m_byBestLevel) {
    m_byBestLevel = level;
    m_byBestIndex = row;
  }
  return level;
}

uint8_t THDMIModeDetectionOthers::GetRGBSignalMatchLevel_Frequency(uint8_t row) {
  const uint8_t tests = RowTests(row);
  if (!tests) return 16;
  float fh = 0, fv = 0;
  // The registers are read again for each row that got this far, so the frequencies can come from
  // a later moment than the stored totals.
  ComputeFhAndFv(&fh, &fv);
  if (!TComponentCommon::Between(double(fh), GetHFrequencyFromData(row), 32.0)) return 16;
  if (!TComponentCommon::Between(double(fv), GetVFrequencyFromData(row), 8.0)) return 16;
  // Only a row that passes every test, the frequencies too, matches.
  return RankRow(row, uint8_t(tests | 0xC0), 0xFF) == 0 ? 0 : 16;
}

uint8_t THDMIModeDetectionOthers::FindRGBModeIndex(uint8_t first) {
  if (first >= m_byModeCount) return 0;
  // The best level must be reset before each search, or a result of the previous pass would block
  // the new rows.
  m_byBestLevel = 16;
  for (unsigned row = first; row < m_byModeCount; row++)
    if (MatchLevel(uint8_t(row)) == 0) break;
  return m_byBestLevel < 16 ? 1 : 0;
}

bool THDMIModeDetectionOthers::Repeats(uint32_t signal, uint32_t frameRate, bool stable) {
  if (signal != m_dwCandidateSignal || frameRate != m_dwCandidateFrameRate || !stable) {
    m_dwCandidateSignal = signal;
    m_dwCandidateFrameRate = frameRate;
    m_byStableCount = 0;
    return false;
  }
  // The first sight of a result sets the count to 0, the next two passes raise it to 1 and 2, and
  // the fourth returns true. It then stays at 2, which is also what GetSignalStableStatus tests.
  if (m_byStableCount < 2) {
    m_byStableCount++;
    return false;
  }
  return true;
}

uint32_t THDMIModeDetectionOthers::RemapPC(uint32_t signal, uint32_t frameRate, bool* pcCase) const {
  *pcCase = false;
  if (!m_bHDMIPC) return signal;
  if (signal == 0x20035) return 0x20042;
  if (signal == 0x20013 && frameRate == 0x3000B) return 0x2004C;
  if (signal == 0x20015 && frameRate == 0x30004) {
    *pcCase = true;
    return 0x20053;
  }
  return signal;
}

uint8_t THDMIModeDetectionOthers::ComponentDetectMode() {
  // While the video is unstable nothing is measured, and DetectMode counts the pass as a miss.
  if (!m_pDevice || !m_pDevice->IsVideoStable()) return 0;
  GetRGBResolution();
  GetRGBSyncPolarity();
  return FindRGBModeIndex();
}

uint8_t THDMIModeDetectionOthers::CheckProgressive() {
  // Either source can declare the signal interlaced: bit 2 of the register, or the device judging
  // by the vertical resolution.
  if (InternalByte(0x70) & 0x04) return 0;
  return m_pDevice && m_pDevice->GetInterlaceBaseOnVRes() ? 0 : 1;
}

// Both low bits must be set for a signal to count as present; 0x02 alone still returns 1, no
// signal.
uint8_t THDMIModeDetectionOthers::CheckNoSignal() { return (InternalByte(0x14) & 0x03) == 0x03 ? 0 : 1; }

uint8_t THDMIModeDetectionOthers::DetectMode() {
  uint8_t found = 0;
  if (ComponentDetectMode()) {
    uint32_t s = GetSignalFromData(m_byBestIndex);
    // The same code from another row yields kNoMode for this one pass. That breaks the run in
    // Repeats, so the new row has to prove stable from the start; the next pass returns the code
    // again.
    if (s == m_dwDetectedSignal && m_byBestIndex != m_byPreviousIndex) s = kNoMode;
    m_byPreviousIndex = m_byBestIndex;
    // These codes depend on the scan type: a progressive picture turns either into 0x2002F, and
    // turns 0x2000A below into kNoMode.
    if (s == 0x20009 || s == 0x20030) m_dwDetectedSignal = CheckProgressive() ? 0x2002F : s;
    else if (s == 0x2000A) m_dwDetectedSignal = CheckProgressive() ? kNoMode : s;
    else m_dwDetectedSignal = s;
    m_byMissCount = 0;
    found = m_dwDetectedSignal != kNoSignal ? 1 : 0;
  } else {
    // A single miss already drops the detected signal, but the previous row is forgotten only at
    // the fourth in a row. 0xFF can be no row's index, as a list of at most 255 rows ends at 254.
    m_byMissCount++;
    m_dwDetectedSignal = kNoMode;
    if (m_byMissCount >= 4) {
      m_byMissCount = 0;
      m_byPreviousIndex = 0xFF;
    }
  }
  if (m_pDevice) m_pDevice->CheckHDMIOrDVI();
  return found;
}

// ------------------------------------------------------------------ the pass

ZuResult THDMIModeDetectionOthers::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  try {
    uint32_t signal = kNoMode;
    uint32_t frameRate = 0x3000B;
    if (CheckNoSignal()) {
      m_dwDetectedSignal = kNoSignal;
      signal = kNoSignal;
      // Loss of signal skips the stability count and goes to the device at once, on every pass
      // that finds it.
      m_pDevice->SetSignal(kNoSignal);
      m_dwReportedSignal = kNoSignal;
    } else if (DetectMode()) {
      signal = m_dwDetectedSignal;
      // DetectMode has just set the previous index to the row it found, so this is the current
      // row's rate.
      frameRate = GetRefreshRateFromData(m_byPreviousIndex);
    }
    if (!Repeats(signal, frameRate, m_pDevice->IsVideoStable() != 0)) return ZU_OK;
    bool pcCase = false;
    signal = RemapPC(signal, frameRate, &pcCase);
    // The rate goes in before the signal, because the device's SetSignal selects its modules with
    // the stored rate. It is read back below, since the device may hold another value than the
    // row's.
    m_pDevice->SetFramerate(frameRate);
    if (signal != m_dwReportedSignal || m_pDevice->GetFramerate() != m_dwReportedFrameRate) {
      if (pcCase) signal = m_pDevice->GetFramerate() == 0x3000B ? 0x20053 : 0x20015;
      // Recorded before the call, because GetWindowPara looks at the reported signal: a timing
      // request made during SetSignal then gets measured values, not the default.
      m_dwReportedSignal = signal;
      m_dwReportedFrameRate = m_pDevice->GetFramerate();
      m_pDevice->SetSignal(signal);
    }
  } catch (...) {
  }
  return ZU_OK;
}

// ------------------------------------------------------------------ window

void THDMIModeDetectionOthers::DefaultTiming(TCustomTiming* t, uint16_t vStart) {
  *t = {};
  t->wHTotal = 858;
  t->wVTotal = 525;
  t->wHActive = 720;
  t->wVActive = 480;
  t->wHSToHDE = 78;
  t->wVSToVDE = vStart;
  t->ucHResPercentage = 100;
  t->ucVResPercentage = 100;
}

uint8_t THDMIModeDetectionOthers::GetWindowPara(TCustomTiming* t) {
  if (!t) return 1;
  if (!Reported()) {
    DefaultTiming(t, 42);
    return 1;
  }
  // The low byte and four high bits make a 12-bit width: 0x80 and 0x07 give 0x780, or 1920.
  t->wHActive = uint16_t(InternalByte(0x75) | ((InternalByte(0x76) & 0x0F) << 8));
  t->wVSToVDE = InternalByte(0x79) & 0x3F;
  t->wVActive = uint16_t(InternalByte(0x77) | ((InternalByte(0x78) & 0x07) << 8));
  auto vTotal = [] { return uint16_t(HDMIReadByte(0, 0x73) | (HDMIReadByte(0, 0x74) << 8)); };
  t->wHTotal = uint16_t(HDMIReadByte(0, 0x71) | (HDMIReadByte(0, 0x72) << 8));
  t->wVTotal = vTotal();
  const uint8_t vFront = InternalByte(0x7A) & 0x3F;
  if (!CheckProgressive()) {
    // The receiver counts one field at a time: add the other field's lines.
    const uint16_t first = t->wVTotal;
    uint16_t last = first;
    // Looks for the other field's count, with up to 20 reads a round and three rounds; a
    // difference of more than one line is taken as a bad read and tried again. Counts of 562 and
    // 563 add up to 1125. If no second value shows up, the first is doubled.
    for (int round = 0; round < 3; round++) {
      for (int i = 0; i < 20; i++) {
        last = vTotal();
        if (last != first) break;
      }
      if (last == first || last == first + 1 || last + 1 == first) break;
    }
    t->wVTotal = uint16_t(t->wVTotal + last);
  }
  // The start register has only six bits, so a longer distance wraps at 64. Eleven or more
  // unexplained lines reveal the wrap: total 1200, active 1080, front 10 and start 40 leave 70, so
  // the start becomes 104.
  if (m_dwReportedSignal == 0x20040 && (m_dwReportedFrameRate == 0x3000D || m_dwReportedFrameRate == 0x30011) &&
      int(t->wVTotal) - int(t->wVActive) - int(vFront) - int(t->wVSToVDE) >= 11)
    t->wVSToVDE = uint16_t(t->wVSToVDE + 64);
  t->ucHResPercentage = 100;
  t->ucVResPercentage = 100;
  t->wPitch = 0;
  // Without a total the subtraction below would wrap around to a huge unsigned distance.
  if (t->wHTotal == 0) {
    t->wHSToHDE = 0;
  } else {
    // The front part's high bits sit in the upper half of register 0x7D: 0x58 with 0x10 gives
    // 0x158, or 344.
    const uint16_t hFront = uint16_t(InternalByte(0x7B) | ((InternalByte(0x7D) & 0xF0) << 4));
    // What is left of the line after the picture, the front part and the sync: 2200 - 1920 - 88 -
    // 44 gives 148.
    t->wHSToHDE = uint16_t(t->wHTotal - t->wHActive - hFront - InternalByte(0x7C));
  }
  return 0;
}
