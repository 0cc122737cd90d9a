// The PC timing detector: rows, matching, the separator's configurations and the tick.
#include "pc_mode_detection.h"

#include <math.h>
#include <string.h>

#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"
#include "platform/bytes.h"

namespace {

// Stands for a sync that fits no row. It is also what GetSignalFromData gives for an index without
// a record, so a lost row and an unknown mode look the same to callers.
const uint32_t kNoMode = 0x20000;
const uint32_t kNoSignal = 0x20001;
const uint32_t kRate60 = 0x3000B;
const uint32_t kSyncOnGreen = 0x130000;
const uint32_t kSeparateSync = 0x130001;
enum : uint8_t { kColumnSOG = 0, kColumnVGA = 1, kColumnMAC = 2 };

// One cache serves all TPCModeDetection objects: each constructor hands its address to
// TSyncMeasurement, so a reset affects every detector at once.
TSyncClockCache g_clock;

HYX_Logger* Log() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DevicePCScaler");
  return s_log;
}

// Joins two big-endian words, high one first, and copies the bits into the double. Going through
// bytes matters because the doubles sit at odd record offsets such as 23 and 41, where a direct
// double read would be misaligned.
double LoadBeDouble(const uint8_t* p) {
  const uint64_t bits = (uint64_t(plat::LoadBe32(p)) << 32) | plat::LoadBe32(p + 4);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

void TPCModeDetection::ResetClockCache() { g_clock = TSyncClockCache(); }

TPCModeDetection::TPCModeDetection(TIHXDHandler* database, TIDevicePCScaler* device, const uint8_t* record,
                                   uint32_t recordLength)
    : TSyncMeasurement(Kind::kPC, &g_clock, Log), m_pDevice(device), m_pDatabase(database) {
  // 0xFF means no row. A list holds at most 255 rows, so the highest index is 254 and Row(0xFF)
  // gives null; the accessors then return their fallbacks.
  m_byModeIndex = 0xFF;
  m_byDSSColumn = kColumnVGA;
  m_byBestIndex = 0;
  m_byDetectionStop = 0;
  // Bytes 0 to 10 are read below, hence the minimum of 11. After this return m_rows stays empty,
  // so the object can be used but no row ever matches.
  if (!record || recordLength < 11) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "PC mode detection record missing or short (%u bytes)", unsigned(recordLength));
    return;
  }
  m_dwDSSTableModule = plat::LoadBe32(record);
  m_dwModeListModule = plat::LoadBe32(record + 4);
  m_byDSSState[kColumnSOG] = record[8];
  m_byDSSState[kColumnVGA] = record[9];
  m_byDSSState[kColumnMAC] = record[10];
  m_rows = LoadModeRows(database, m_dwModeListModule, kRowSize, "StructTPC_ModeList", Log());
}

TPCModeDetection::~TPCModeDetection() { m_byDetectionStop = 1; }

// ------------------------------------------------------------------ rows

uint32_t TPCModeDetection::GetSignalFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r) : kNoMode;
}
uint32_t TPCModeDetection::GetRefreshRateFromData(uint16_t row) const {
  // While m_byModeIndex is 0xFF the fallback applies, so a tick without a mode carries frame-rate
  // code 0x3000B.
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe32(r + 4) : kRate60;
}
uint16_t TPCModeDetection::GetHFreqFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 8) : 0;
}
uint16_t TPCModeDetection::GetVFreqFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 10) : 0;
}
uint16_t TPCModeDetection::GetHSyncWidthFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 12) : 0;
}
uint16_t TPCModeDetection::GetVSyncWidthFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 14) : 0;
}
uint8_t TPCModeDetection::GetProperty_NotCareSyncWidth(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[16] : 0;
}
uint8_t TPCModeDetection::GetProperty_NotCarePolarity(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[17] : 0;
}
uint8_t TPCModeDetection::GetProperty_HSyncIsPositive(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[18] : 0;
}
uint8_t TPCModeDetection::GetProperty_VSyncIsPositive(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[19] : 0;
}
uint16_t TPCModeDetection::GetHTotalFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? plat::LoadBe16(r + 20) : 0;
}
double TPCModeDetection::GetHFrequencyFromData(uint16_t row) const {
  // The value is in kHz, while m_wHFreq is compared in Hz; callers multiply by 1000 first.
  const uint8_t* r = Row(row);
  return r ? LoadBeDouble(r + 23) : 0.0;
}
double TPCModeDetection::GetVFrequencyFromData(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? LoadBeDouble(r + 31) : 0.0;
}
uint8_t TPCModeDetection::IsSOGSignal(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[39] : 0;
}
uint8_t TPCModeDetection::IsMACSignal(uint8_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[40] : 0;
}
uint8_t TPCModeDetection::GetHFrequencyRangeFromData(uint16_t row, double* low, double* high) const {
  const uint8_t* r = Row(row);
  if (!r || !low || !high) return 0;
  *low = LoadBeDouble(r + 41);
  *high = LoadBeDouble(r + 49);
  return 1;
}
uint8_t TPCModeDetection::GetVFrequencyRangeFromData(uint16_t row, double* low, double* high) const {
  const uint8_t* r = Row(row);
  if (!r || !low || !high) return 0;
  *low = LoadBeDouble(r + 57);
  *high = LoadBeDouble(r + 65);
  return 1;
}
uint8_t TPCModeDetection::GetSignalEnableStatus(uint16_t row) const {
  const uint8_t* r = Row(row);
  return r ? r[73] : 0;
}

// ------------------------------------------------------------------ matching

uint8_t TPCModeDetection::GetRGBSignalMatchLevel(uint8_t row) {
  // 16 is the level for no match, and a lower level is better. The early returns leave
  // m_byBestLevel and m_byBestIndex untouched.
  if (!GetSignalEnableStatus(row) || !CheckSignalProperty(GetSignalFromData(row))) return 16;
  double hTolerance = GetHFreqRange_Frequency();
  const double vTolerance = GetVFreqRange_Frequency();
  const uint32_t signal = GetSignalFromData(row);
  const double vRow = GetVFrequencyFromData(row);
  // Three signal codes get a narrower H window than the usual 500 Hz when their row is exactly
  // 60.0 Hz. A measurement 350 Hz off can still match other rows, but not a 60 Hz row of 0x20052.
  if (vRow == 60.0) {
    if (signal == 0x20052) hTolerance = 300.0;
    else if (signal == 0x20053 || signal == 0x20047) hTolerance = 200.0;
  }
  uint8_t bits = 0;
  if (!TComponentCommon::Between(m_wHFreq, GetHFrequencyFromData(row) * 1000.0, hTolerance)) return 16;
  bits |= 0x40;
  if (!TComponentCommon::Between(m_wVFreq, vRow, vTolerance)) return 16;
  bits |= 0x80;
  // Bit 0 of m_wSyncPolarity is V and bit 1 is H, so a value of 2 fits a row with H positive and V
  // negative. The row's bytes are compared with 0 or 1, so a positive flag must be stored as
  // exactly 1.
  if (GetProperty_NotCarePolarity(row) || m_bPolarityFixed) {
    bits |= 0x0C;
  } else {
    if (GetProperty_VSyncIsPositive(row) == (m_wSyncPolarity & 0x01)) bits |= 0x08;
    if (GetProperty_HSyncIsPositive(row) == ((m_wSyncPolarity >> 1) & 0x01)) bits |= 0x04;
  }
  if (GetProperty_NotCareSyncWidth(row)) {
    bits |= 0x30;
  } else {
    if (TComponentCommon::Between(m_wHSyncWidth, GetHSyncWidthFromData(row), 10)) bits |= 0x10;
    if (TComponentCommon::Between(m_wVSyncWidth, GetVSyncWidthFromData(row), 2)) bits |= 0x20;
  }
  // With both frequencies, polarities and widths agreeing, bits is 0xFC. Only the frequencies are
  // mandatory; a polarity or width mismatch merely leaves its bit out.
  const uint8_t level = MatchLevel(bits);
  // The strict comparison keeps the earlier row on a tie. The result depends on earlier calls, so
  // m_byBestLevel must be set back to 16 before each scan.
  if (level < m_byBestLevel) {
    m_byBestLevel = level;
    m_byBestIndex = row;
  } else if (level == m_byBestLevel && IsSOGSignal(row) && IsSOGDSSColumn()) {
    m_byBestIndex = row;  // a SOG row wins ties in the SOG column
  }
  return level;
}

// Accepts level 0 rows only and then filters them by separator column. m_byBestIndex is the chosen
// row only when this returns 1; after 0 it may hold whatever the scan left there.
uint8_t TPCModeDetection::FindRGBModeIndex() {
  m_byBestLevel = 16;
  unsigned counted = 0;
  int first = -1;
  bool keep = false;
  const uint8_t count = GetModeListCount();
  for (unsigned i = 0; i < count; i++) {
    if (GetRGBSignalMatchLevel(uint8_t(i)) != 0) continue;
    // This is the best row so far, not necessarily row i. With perfect rows 3 and 7 in the VGA
    // column, b is still 3 at i = 7; in the SOG column a SOG row 7 takes the tie and b becomes 7.
    const uint8_t b = m_byBestIndex;
    const bool sog = IsSOGSignal(b), mac = IsMACSignal(b);
    bool take = false;
    // A SOG row is taken in the SOG and VGA columns, a row with neither flag only in the VGA
    // column, and a row with just the MAC flag only in the MAC column.
    if (sog && IsSOGDSSColumn()) take = true;
    else if (mac && IsMACDSSColumn()) take = true;
    else if (!sog && !mac && IsVGADSSColumn()) {
      take = true;
      if (i == m_byModeIndex) keep = true;
    } else if (sog && IsVGADSSColumn()) {
      take = true;
    }
    if (!take) continue;
    counted++;
    if (first < 0) first = int(i);
  }
  // With the polarity fixed, rows that differ only in polarity all match. Staying on the current
  // row keeps the mode from jumping to the first of them.
  if (counted >= 2 && m_bPolarityFixed && keep) {
    HYX_LOG(Log(), HYX_LOG_FINE, "keep original item\n");
    m_byBestIndex = m_byModeIndex;
    return 1;
  }
  if (counted >= 1) {
    HYX_LOG(Log(), HYX_LOG_FINE, "matched item found\n");
    m_byBestIndex = uint8_t(first);
    return 1;
  }
  HYX_LOG(Log(), HYX_LOG_FINE, "no match  item\n");
  return 0;
}

// ------------------------------------------------------------------ the pass

uint8_t TPCModeDetection::DetectMode() {
  if (CheckNoSignal()) ClearSyncCount();
  // A failed sync check changes the signal to kNoSignal at once, whereas a failed search below
  // keeps the last signal until the sixth failure. Both kinds share m_byErrorCount, which a match
  // sets back to 0.
  if (!CheckDSSSync()) {
    m_byErrorCount++;
    m_dwCurrentSignal = kNoSignal;
    CheckDSSTable();
    return 0;
  }
  GetRGBResolution();
  if (!FindRGBModeIndex()) {
    m_byErrorCount++;
    CheckDSSTable();
    return 0;
  }
  uint32_t s = GetSignalFromData(m_byBestIndex);
  uint8_t result = 1;
  // If rows 4 and 9 share a code and the match moves from 4 to 9, this pass gives 0x20000 and the
  // next gives the code again, since m_byModeIndex is then already 9. The interruption restarts
  // the stable count in ProcessEvent.
  if (m_dwCurrentSignal == s && m_byModeIndex != m_byBestIndex) {
    // Another row with the same code: one pass of "no mode" makes the change visible.
    s = kNoMode;
    result = 0;
  }
  m_byModeIndex = m_byBestIndex;
  m_dwCurrentSignal = s;
  m_dwSyncType = IsSOGDSSColumn() ? kSyncOnGreen : kSeparateSync;
  m_byErrorCount = 0;
  m_byStdSignalFlag = 1;
  HYX_LOG(Log(), HYX_LOG_FINE, "Detected std signal %x\n", unsigned(m_byBestIndex));
  return result;
}

void TPCModeDetection::CheckDSSTable() {
  if (m_byErrorCount < 6) return;
  unsigned none = 0;
  // Only three agreeing answers give kNoSignal; two out of three end as kNoMode.
  for (int i = 0; i < 3; i++) none += CheckNoSignal();
  m_dwCurrentSignal = none == 3 ? kNoSignal : kNoMode;
  m_byErrorCount = 0;
  m_byModeIndex = 0xFF;
  SetTScalerSyncMode();
}

void TPCModeDetection::SetTScalerSyncMode() {
  // Steps 1, 2, 0, 1: VGA, MAC, SOG and back to VGA.
  m_byDSSColumn = uint8_t((m_byDSSColumn + 1) % 3);
  kdSetVyroLogicalPage(CapturePage());
  kdWriteMask(65, 0xC0, 0xE4);
  switch (m_byDSSColumn) {
    case kColumnSOG:
      kdWriteMask(75, 0xC0, 0xC0);
      if (m_pDatabase) m_pDatabase->WriteModule(m_dwDSSTableModule, m_byDSSState[kColumnSOG]);
      // Register writes go to the selected page, so register 75 must be written before this switch
      // to page 34.
      kdSetVyroLogicalPage(34);
      kdWriteMaskIndexPort(1, 0x0F, 0x01);
      DetectionSleep(50);
      break;
    case kColumnVGA:
      kdWriteMask(75, 0xC0, 0x00);
      if (m_pDatabase) m_pDatabase->WriteModule(m_dwDSSTableModule, m_byDSSState[kColumnVGA]);
      DetectionSleep(20);
      break;
    default:
      kdWriteMask(75, 0xC0, 0x00);
      if (m_pDatabase) m_pDatabase->WriteModule(m_dwDSSTableModule, m_byDSSState[kColumnMAC]);
      DetectionSleep(50);
      break;
  }
  // The sync counts belong to the previous configuration; clearing them lets the next pass start
  // afresh on the new one.
  ResetLLPLL();
  ClearSyncCount();
}

ZuResult TPCModeDetection::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  return RunPass([this]() -> ZuResult {
    DetectMode();
    const uint32_t s = m_dwCurrentSignal;
    const uint32_t r = GetRefreshRateFromData(m_byModeIndex);
    const uint32_t t = m_dwSyncType;
    // Uses the same layout as m_wSyncPolarity, H in bit 1 and V in bit 0: H positive with V
    // negative gives 2.
    const uint8_t standard =
        uint8_t((GetProperty_HSyncIsPositive(m_byModeIndex) << 1) | GetProperty_VSyncIsPositive(m_byModeIndex));
    // The first pass with a new result sets the count to 0, the next five raise it to 5 and the
    // seventh reports. Any change of signal, rate or sync type starts over.
    if (s != m_dwCandidateSignal || r != m_dwCandidateFrameRate || t != m_dwCandidateSyncType) {
      m_dwCandidateSignal = s;
      m_dwCandidateFrameRate = r;
      m_dwCandidateSyncType = t;
      m_byStableCount = 0;
      if (IsVGADSSColumn()) {
        kdSetVyroLogicalPage(34);
        kdWriteMaskIndexPort(2, 0x18, 0x18);
      }
    } else if (m_byStableCount < 5) {
      m_byStableCount++;
    } else {
      if (IsVGADSSColumn() && s != kNoMode) {
        kdSetVyroLogicalPage(34);
        kdWriteMaskIndexPort(2, 0x18, 0x08);
      }
      // A result is reported once, until one of the three values differs. After DetachDevice the
      // pointer is null, and nothing is sent or recorded as reported.
      if ((s != m_dwReportedSignal || r != m_dwReportedFrameRate || t != m_dwReportedSyncType) && m_pDevice) {
        const bool fixedPolarity = IsMACSignal(m_byModeIndex) || IsSOGSignal(m_byModeIndex);
        m_pDevice->SetFramerate(r);
        m_pDevice->SetSOG(t);
        m_pDevice->SetCurSyncPolarity(fixedPolarity ? standard : uint8_t(m_wSyncPolarity));
        m_pDevice->SetStdSyncPolarity(standard);
        m_pDevice->SetStdSignalFlag(m_byStdSignalFlag);
        // SetSignal comes last because TPCScaler::SetSignal selects its modules with the frame
        // rate and sync type held by the device, which must already be the new ones.
        m_pDevice->SetSignal(s);
        m_dwReportedSignal = s;
        m_dwReportedFrameRate = r;
        m_dwReportedSyncType = t;
      }
    }
    return ZU_OK;
  });
}

// Enable calls this before starting the timer, so a mode reported before the input was switched
// off is reported again.
void TPCModeDetection::ClearFlag() {
  m_dwReportedSignal = 0;
  m_dwReportedFrameRate = 0;
  m_dwCandidateSignal = 0;
  m_dwCandidateFrameRate = 0;
  m_byStableCount = 0;
}

uint8_t TPCModeDetection::GetSignalSyncStatus() const {
  return m_byStableCount == 5 && m_dwReportedSignal != kNoSignal && m_dwReportedSignal != 0 ? 1 : 0;
}

// ------------------------------------------------------------------ nearest compatible mode

uint8_t TPCModeDetection::GetRGBSignalDiff(uint8_t row, double* hDiff, double* vDiff, uint8_t* vPenalty,
                                           uint8_t* hPenalty) {
  if (!Row(row) || !GetSignalEnableStatus(row) || !hDiff || !vDiff || !vPenalty || !hPenalty) return 0;
  double low = 0, high = 0;
  GetHFrequencyRangeFromData(row, &low, &high);
  // Strictly inside the row's range the distance is 0; otherwise it is the distance to the nominal
  // frequency, cut to whole Hz. For a range of 47 to 49 kHz and a nominal 48.4, 48900 Hz gives 0
  // and 50000 Hz gives 1600.
  if (m_wHFreq > low * 1000.0 && m_wHFreq < high * 1000.0) *hDiff = 0;
  else *hDiff = double(int64_t(fabs(m_wHFreq - GetHFrequencyFromData(row) * 1000.0)));
  GetVFrequencyRangeFromData(row, &low, &high);
  if (m_wVFreq > low && m_wVFreq < high) *vDiff = 0;
  else *vDiff = double(int64_t(fabs(m_wVFreq - GetVFrequencyFromData(row))));
  if (GetProperty_NotCarePolarity(row) || m_bPolarityFixed) {
    *vPenalty = 0;
    *hPenalty = 0;
  } else {
    *vPenalty = GetProperty_VSyncIsPositive(row) != (m_wSyncPolarity & 1) ? 2 : 0;
    *hPenalty = GetProperty_HSyncIsPositive(row) != ((m_wSyncPolarity >> 1) & 1) ? 1 : 0;
  }
  return 1;
}

uint8_t TPCModeDetection::GetCompatibleSignal() {
  double best = 315003.0;
  uint8_t chosen = 0;
  const uint8_t count = GetModeListCount();
  for (unsigned i = 0; i < count; i++) {
    double h = 0, v = 0;
    uint8_t vp = 0, hp = 0;
    if (!GetRGBSignalDiff(uint8_t(i), &h, &v, &vp, &hp)) continue;
    if (IsMACSignal(uint8_t(i)) || IsSOGSignal(uint8_t(i))) continue;
    // H total times H frequency in Hz, over 1000, is the pixel clock in kHz, so rows above 171 MHz
    // are skipped: 2200 x 80000 / 1000 = 176000 is too fast.
    if (GetHTotalFromData(uint16_t(i)) * m_wHFreq / 1000.0 > 171000.0) continue;
    // One Hz of V error weighs as much as 50 Hz of H error. A row 2 Hz and 300 Hz off with the
    // wrong V polarity scores 100 + 300 + 2 = 402. Polarity mostly decides between near equals,
    // and the lower index wins a tie.
    const double score = v * 50.0 + h + vp + hp;
    if (score < best) {
      best = score;
      m_byCompatibleIndex = uint8_t(i);
      chosen = 1;
    }
  }
  return chosen;
}
