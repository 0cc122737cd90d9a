// The PC (VGA) timing detector: every timer tick measures the sync, searches the PC mode list of
// the settings database for a perfect match, moves the sync separator to its next configuration
// (VGA, MAC, sync on green) after six failed passes, and reports a result that came out of seven
// passes in a row to the device: frame rate, sync type, polarities, standard flag, signal.
//
// Construction record (state 0 of the module named by "PCModeDetectionModuleID"), big-endian:
//   0  u32  module id of the separator table (one state per configuration)
//   4  u32  module id of the mode list
//   8  u8   separator table state for sync on green, 9 for VGA, 10 for MAC
//
// Mode list: one state per row, its data block a packed 74-byte record, big-endian, doubles in
// IEEE 754 double precision:
//   0 u32 signal code        4 u32 frame-rate code   8 u16 H frequency (int)  10 u16 V frequency
//   12 u16 H sync width      14 u16 V sync width     16 u8 sync width not cared
//   17 u8 polarity not cared 18 u8 H sync positive   19 u8 V sync positive    20 u16 H total
//   22 -                     23 f64 H frequency kHz  31 f64 V frequency Hz     39 u8 SOG row
//   40 u8 MAC row            41 f64 lowest / 49 f64 highest H frequency kHz
//   57 f64 lowest / 65 f64 highest V frequency Hz    73 u8 row enabled
// The H sync width is in units of 25 ns of the front end's undivided clock: the measured width
// in chip clocks times the divider, over 5.
// A row shorter than 74 bytes or without data is logged (FATAL) and never matches; a list of more
// than 255 rows is refused whole.
#pragma once

#include <vector>

#include "display/hxd_handler.h"
#include "sync_measurement.h"

class TPCModeDetection : public TIEventHandler, public TSyncMeasurement {
 public:
  static constexpr uint32_t kRowSize = 74;
  static constexpr uint32_t kMaxRows = 255;

  TPCModeDetection(TIHXDHandler* database, TIDevicePCScaler* device, const uint8_t* record, uint32_t recordLength = 11);
  ~TPCModeDetection() override;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  // One pass per timer tick; ZU_E_FAIL for any other message.
  ZuResult ProcessEvent(TTMessage* message) override;

  void ClearFlag();
  uint8_t GetSignalSyncStatus() const;
  uint32_t GetHTotal() const { return 0; }
  uint32_t GetVTotal() const { return uint32_t(m_wVFreq); }

  // The pass and its steps.
  uint8_t DetectMode();
  uint8_t FindRGBModeIndex();
  uint8_t GetRGBSignalMatchLevel(uint8_t row);
  void CheckDSSTable();
  void SetTScalerSyncMode();
  uint8_t GetModeListCount() const { return uint8_t(m_rows.size() & 0xFF); }
  uint8_t CheckSignalProperty(uint32_t) const { return 1; }
  uint8_t IsSOGDSSColumn() const { return m_byDSSColumn == 0; }
  uint8_t IsVGADSSColumn() const { return m_byDSSColumn == 1; }
  uint8_t IsMACDSSColumn() const { return m_byDSSColumn == 2; }
  double GetHFreqRange_Frequency() const { return 500.0; }
  double GetVFreqRange_Frequency() const { return 1.0; }

  // The nearest usable row by frequency and polarity (not used by a pass): 1 when one was chosen.
  uint8_t GetCompatibleSignal();
  uint8_t GetRGBSignalDiff(uint8_t row, double* hDiff, double* vDiff, uint8_t* vPenalty, uint8_t* hPenalty);

  // Row accessors: an index past the list or a row without its record gives 0x20000 (signal),
  // 0x3000B (frame rate), 0.0 or 0; the range accessors then write nothing and give 0.
  uint32_t GetSignalFromData(uint16_t row) const;
  uint32_t GetRefreshRateFromData(uint16_t row) const;
  uint16_t GetHFreqFromData(uint16_t row) const;
  uint16_t GetVFreqFromData(uint16_t row) const;
  uint16_t GetHSyncWidthFromData(uint16_t row) const;
  uint16_t GetVSyncWidthFromData(uint16_t row) const;
  uint8_t GetProperty_NotCareSyncWidth(uint16_t row) const;
  uint8_t GetProperty_NotCarePolarity(uint16_t row) const;
  uint8_t GetProperty_HSyncIsPositive(uint16_t row) const;
  uint8_t GetProperty_VSyncIsPositive(uint16_t row) const;
  uint16_t GetHTotalFromData(uint16_t row) const;
  double GetHFrequencyFromData(uint16_t row) const;
  double GetVFrequencyFromData(uint16_t row) const;
  uint8_t IsSOGSignal(uint8_t row) const;
  uint8_t IsMACSignal(uint8_t row) const;
  uint8_t GetHFrequencyRangeFromData(uint16_t row, double* low, double* high) const;
  uint8_t GetVFrequencyRangeFromData(uint16_t row, double* low, double* high) const;
  uint8_t GetSignalEnableStatus(uint16_t row) const;

  // State a test and the device look at.
  uint8_t DSSColumn() const { return m_byDSSColumn; }
  uint8_t ModeIndex() const { return m_byModeIndex; }
  uint8_t BestIndex() const { return m_byBestIndex; }
  uint8_t ErrorCount() const { return m_byErrorCount; }
  uint8_t PolarityFixed() const { return m_bPolarityFixed; }
  uint8_t CompatibleIndex() const { return m_byCompatibleIndex; }
  uint32_t DetectedSignal() const { return m_dwCurrentSignal; }
  uint8_t StdSignalFlag() const { return m_byStdSignalFlag; }

  // Forgets the class's cached divider and chip clock (tests that change them).
  static void ResetClockCache();

 protected:
  uint32_t CurrentSignal() const override { return m_dwCurrentSignal; }
  uint32_t CurrentRowFrameRate() const override { return GetRefreshRateFromData(m_byModeIndex); }
  void DetachDevice() override { m_pDevice = nullptr; }

 private:
  const uint8_t* Row(uint16_t row) const { return row < GetModeListCount() ? m_rows[row] : nullptr; }

  std::vector<const uint8_t*> m_rows;  // null for a row without a usable record
  uint8_t m_byDSSColumn = 1;
  uint32_t m_dwModeListModule = 0;
  uint8_t m_byDSSState[3] = {0, 0, 0};
  uint32_t m_dwDSSTableModule = 0;
  uint8_t m_byErrorCount = 0;
  uint8_t m_byCompatibleIndex = 0;
  uint32_t m_dwReportedSignal = 0, m_dwReportedFrameRate = 0, m_dwReportedSyncType = 0;
  uint32_t m_dwCandidateSignal = 0, m_dwCandidateFrameRate = 0, m_dwCandidateSyncType = 0;
  uint8_t m_byStableCount = 0;
  uint8_t m_byModeIndex = 0xFF;
  uint32_t m_dwCurrentSignal = 0;
  uint8_t m_byBestIndex = 0;
  uint8_t m_byBestLevel = 0;
  uint32_t m_dwSyncType = 0;
  uint8_t m_byStdSignalFlag = 0;
  TIDevicePCScaler* m_pDevice;
  TIHXDHandler* m_pDatabase;
};
