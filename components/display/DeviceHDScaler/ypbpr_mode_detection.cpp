// The component timing detector: rows, matching, the two separator configurations, settling and
// the tick.
#include "ypbpr_mode_detection.h"

#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"
#include "platform/bytes.h"

namespace {

const uint32_t kNoSignal = 0x20001;
const uint32_t kRate60 = 0x3000B;

// One cache serves every detector of this kind, so it outlives a detector that Activate replaces.
TSyncClockCache g_clock;

HYX_Logger* Log() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DeviceHDScaler");
  return s_log;
}

}  // namespace

// The contents are overwritten in place, because detectors hold a pointer to this object.
void TYPbPrModeDetection::ResetClockCache() { g_clock = TSyncClockCache(); }

TYPbPrModeDetection::TYPbPrModeDetection(TIHXDHandler* database, TIDeviceHDScaler* device, const uint8_t* record,
                                         uint32_t recordLength)
    : TSyncMeasurement(Kind::kYPbPr, &g_clock, Log), m_pDevice(device), m_pDatabase(database) {
  m_byModeIndex = 0xFF;
  m_byDSSColumn = 0;
  m_bySettleCount = 0;
  m_eDetectOutput = OUTPUT_MP;
  // Byte 9 is the last one read, hence the minimum of 10. On a bad record the row list stays
  // empty, so no mode can ever match.
  if (!record || recordLength < 10) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "YPbPr mode detection record missing or short (%u bytes)", unsigned(recordLength));
    return;
  }
  m_dwDSSTableModule = plat::LoadBe32(record);
  m_dwModeListModule = plat::LoadBe32(record + 4);
  m_byDSSState[0] = record[8];
  m_byDSSState[1] = record[9];
  m_rows = LoadModeRows(database, m_dwModeListModule, kRowSize, "StructTYPbPr_ModeList", Log());
}

TYPbPrModeDetection::~TYPbPrModeDetection() { m_byDetectionStop = 1; }

// ------------------------------------------------------------------ rows

uint32_t TYPbPrModeDetection::GetSignalFromData(uint16_t row) const {
  // Row gives null both past the end of the list and for an entry without data; all the accessors
  // below rely on it for their fallback values.
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r) : kNoSignal;
}
// A mode index of 0xFF means no row: the count never exceeds 255, so index 255 is always past the
// end and the rate falls back to 0x3000B.
uint32_t TYPbPrModeDetection::GetRefreshRateFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r + 4) : kRate60;
}
uint16_t TYPbPrModeDetection::GetHFreqFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 8) : 0;
}
uint16_t TYPbPrModeDetection::GetVFreqFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 10) : 0;
}
uint16_t TYPbPrModeDetection::GetHSyncWidthFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 12) : 0;
}
uint16_t TYPbPrModeDetection::GetVSyncWidthFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 14) : 0;
}
uint8_t TYPbPrModeDetection::GetProperty_NotCareSyncWidth(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[17] : 0;
}
uint8_t TYPbPrModeDetection::GetProperty_NotCarePolarity(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[18] : 0;
}
uint8_t TYPbPrModeDetection::GetProperty_HSyncIsPositive(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[19] : 0;
}
uint8_t TYPbPrModeDetection::GetProperty_VSyncIsPositive(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[20] : 0;
}
double TYPbPrModeDetection::GetHFrequencyFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? double(plat::LoadBe32(r + 40)) : 0.0;
}
double TYPbPrModeDetection::GetVFrequencyFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  // The record holds millihertz: 59940 becomes 59.94 Hz.
  return r ? plat::LoadBe32(r + 44) / 1000.0 : 0.0;
}

// ------------------------------------------------------------------ matching

uint8_t TYPbPrModeDetection::GetRGBSignalMatchLevel_Frequency(uint8_t row, double hFreq, double vFreq) {
  // Level 16 means no match. Lower levels are better, and 0 ends the search in FindRGBModeIndex.
  if (!Row(row)) return 16;
  const uint32_t signal = GetSignalFromData(row);
  if (m_byDSSColumn == 0 && signal != 0x20009 && signal != 0x2000D) return 16;
  if (!TComponentCommon::Between(hFreq, GetHFrequencyFromData(row), 700.0)) return 16;
  // The tolerance of 3.8 Hz still keeps 50 and 60 Hz apart: they reach up to about 53.8 and down
  // to about 56.2.
  if (!TComponentCommon::Between(vFreq, GetVFrequencyFromData(row), 3.8)) return 16;
  // Both frequencies have matched by now, which earns the top two bits. Polarity and sync width
  // add the other bits but cannot rule the row out by themselves.
  uint8_t bits = 0xC0;
  if (GetProperty_NotCarePolarity(row)) {
    bits |= 0x0C;
  } else {
    // Bit 0 of the measured polarity is vertical, bit 1 horizontal. A measured value of 2
    // therefore earns both bits from a row with H positive 1 and V positive 0.
    if (GetProperty_VSyncIsPositive(row) == (m_wSyncPolarity & 0x01)) bits |= 0x08;
    if (GetProperty_HSyncIsPositive(row) == ((m_wSyncPolarity >> 1) & 0x01)) bits |= 0x04;
  }
  if (GetProperty_NotCareSyncWidth(row)) {
    bits |= 0x30;
  } else {
    if (TComponentCommon::Between(m_wHSyncWidth, GetHSyncWidthFromData(row), 10)) bits |= 0x10;
    if (TComponentCommon::Between(m_wVSyncWidth, GetVSyncWidthFromData(row), 2)) bits |= 0x20;
  }
  const uint8_t level = MatchLevel(bits);
  // The strict comparison keeps the earlier row when two rows reach the same level.
  if (level < m_byBestLevel) {
    m_byBestLevel = level;
    m_byBestIndex = row;
  }
  return level;
}

uint8_t TYPbPrModeDetection::FindRGBModeIndex() {
  // Starting at 16 means only a real match can lower it. On failure m_byBestIndex still holds an
  // older row, so callers must check the result first.
  m_byBestLevel = 16;
  const uint8_t count = GetModeListCount();
  for (unsigned i = 0; i < count; i++)
    if (GetRGBSignalMatchLevel_Frequency(uint8_t(i), m_wHFreq, m_wVFreq) == 0) break;
  if (m_byBestLevel == 16) {
    HYX_LOG(Log(), HYX_LOG_FINE, "m_wHFreq:%f,m_wVFreq:%f, NOT FOUND", m_wHFreq, m_wVFreq);
    return 0;
  }
  HYX_LOG(Log(), HYX_LOG_FINER, "m_wHFreq:%f,m_wVFreq:%f, FOUND", m_wHFreq, m_wVFreq);
  return 1;
}

// ------------------------------------------------------------------ the pass

uint8_t TYPbPrModeDetection::DetectMode() {
  if (CheckNoSignal()) ClearSyncCount();
  if (!CheckDSSSync()) {
    HYX_LOG(Log(), HYX_LOG_FINE, "Increase Detection Error Count for DSS not matched");
    // Separator and matching failures share one counter. The current signal stays as it was
    // through the first two, so a brief disturbance does not reach the device.
    m_byErrorCount++;
    CheckDSSTable();
    return 0;
  }
  GetRGBResolution();
  if (!FindRGBModeIndex()) {
    HYX_LOG(Log(), HYX_LOG_FINE, "Increase Detection Error Count for not found");
    m_byErrorCount++;
    CheckDSSTable();
    return 0;
  }
  uint32_t s = GetSignalFromData(m_byBestIndex);
  uint8_t result = 1;
  // If row 3 gives way to row 5 with the same code, this pass yields no signal and stores index 5;
  // the next pass finds equal indexes and yields the code again. The device thus sees a change.
  if (m_dwCurrentSignal == s && m_byModeIndex != m_byBestIndex) {
    s = kNoSignal;  // another row of the same code: one pass without a signal
    result = 0;
  }
  m_byModeIndex = m_byBestIndex;
  m_dwCurrentSignal = s;
  // Any match clears the counter, so only three failures in a row reach the fallback in
  // CheckDSSTable.
  m_byErrorCount = 0;
  return result;
}

void TYPbPrModeDetection::CheckDSSTable() {
  if (m_byErrorCount < 3) return;
  unsigned none = 0;
  // All three fresh checks must find nothing for the no-signal code; otherwise something is
  // connected and 0x20000, unsupported, is set.
  for (int i = 0; i < 3; i++) none += CheckNoSignal();
  m_dwCurrentSignal = none == 3 ? kNoSignal : 0x20000;
  m_byErrorCount = 0;
  m_byModeIndex = 0xFF;
  // Each third failure swaps the separator configuration, so the two alternate until one of them
  // gives a match.
  SetTScalerSyncMode();
}

void TYPbPrModeDetection::SetTScalerSyncMode() {
  m_byDSSColumn = m_byDSSColumn == 0 ? 1 : 0;
  // The capture page has to be selected before register 75 is written.
  kdSetVyroLogicalPage(CapturePage());
  if (m_byDSSColumn == 1) kdWriteMask(75, 0xC0, 0xC0);
  else kdWriteMask(75, 0x40, 0x00);
  if (!m_pDatabase || !m_pDatabase->WriteModule(m_dwDSSTableModule, m_byDSSState[m_byDSSColumn]))
    HYX_LOG(Log(), HYX_LOG_FATAL, "Write THDScaler DSS mode detection table failed!");
  // Restarting the count gives the new configuration five idle ticks before the next measurement.
  m_bySettleCount = 0;
}

ZuResult TYPbPrModeDetection::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  return RunPass([this]() -> ZuResult {
    const uint8_t c = m_bySettleCount;
    m_bySettleCount = uint8_t(c + 1);
    if (c < 5) {
      if (m_bySettleCount == 2) ResetLLPLL();
      return 1;
    }
    // Pinning the count at 6 keeps the byte from wrapping to 0 and settling again for no reason.
    // It must come before DetectMode and SetSignal, which may lower the count to force new
    // settling.
    m_bySettleCount = 6;
    DetectMode();
    const uint32_t s = m_dwCurrentSignal;
    const uint32_t r = GetRefreshRateFromData(m_byModeIndex);
    // A new pair is reported in the pass that finds it. Two equal passes then raise the stable
    // count to 2, and the next equal one reports again and records the pair as confirmed; after
    // that the device is left alone.
    if (s != m_dwCandidateSignal || r != m_dwCandidateFrameRate) {
      m_dwCandidateSignal = s;
      m_dwCandidateFrameRate = r;
      m_byStableCount = 0;
      if (m_pDevice) {
        // The rate goes first because the device's SetSignal uses the stored rate for its module
        // writes and windows.
        m_pDevice->SetFramerate(r);
        m_pDevice->SetSignal(s);
      }
    } else if (m_byStableCount < 2) {
      m_byStableCount++;
    } else if (s != m_dwReportedSignal || r != m_dwReportedFrameRate) {
      if (m_pDevice) {
        m_pDevice->SetFramerate(r);
        m_pDevice->SetSignal(s);
      }
      m_dwReportedSignal = s;
      m_dwReportedFrameRate = r;
    }
    return ZU_OK;
  });
}

void TYPbPrModeDetection::ClearFlag() {
  // Only the reporting history is cleared. The separator column, the settle count and the current
  // signal carry over into the next run.
  m_dwReportedSignal = 0;
  m_dwReportedFrameRate = 0;
  m_dwCandidateSignal = 0;
  m_dwCandidateFrameRate = 0;
  m_byStableCount = 0;
}

uint8_t TYPbPrModeDetection::GetSignalSyncStatus() const {
  // Sync needs two repeats of the candidate as well as a confirmed signal, so any change of mode
  // drops the status to 0 at once.
  return m_byStableCount == 2 && m_dwReportedSignal != kNoSignal && m_dwReportedSignal != 0 ? 1 : 0;
}
