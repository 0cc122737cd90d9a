// The component (YPbPr) timing detector: the PC detector's twin with wider frequency tolerances,
// the best partial match accepted, two separator configurations (column 0 takes only the 480i and
// 576i rows), five settling ticks after every configuration change (the second resets the
// line-locked PLL), and a result reported at once and confirmed three passes later. Only the frame
// rate and the signal go to the device.
//
// Construction record (state 0 of the module named by "YPbPrModeDetectionModuleID"), big-endian:
//   0 u32 separator table module, 4 u32 mode-list module, 8 u8 state for column 0, 9 for column 1
//
// Mode list: one state per row, its data block a packed 48-byte record, big-endian:
//   0 u32 signal code   4 u32 frame-rate code   8 u16 H frequency (int)   10 u16 V frequency (int)
//   12 u16 H sync width 14 u16 V sync width     16 -   17 u8 sync width not cared
//   18 u8 polarity not cared   19 u8 H sync positive   20 u8 V sync positive   21..39 -
//   40 u32 H frequency, Hz     44 u32 V frequency, mHz
// A shorter row or one without data never matches; more than 255 rows are refused whole.
#pragma once

#include <vector>

#include "display/hxd_handler.h"
#include "sync_measurement.h"

class TYPbPrModeDetection : public TIEventHandler, public TSyncMeasurement {
 public:
  static constexpr uint32_t kRowSize = 48;
  static constexpr uint32_t kMaxRows = 255;

  TYPbPrModeDetection(TIHXDHandler* database, TIDeviceHDScaler* device, const uint8_t* record,
                      uint32_t recordLength = 10);
  ~TYPbPrModeDetection() override;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  // Settling ticks return 1; a detection pass 0; any other message ZU_E_FAIL.
  ZuResult ProcessEvent(TTMessage* message) override;

  void ClearFlag();
  uint8_t GetSignalSyncStatus() const;
  uint32_t GetHTotal() const { return 0; }
  uint32_t GetVTotal() const { return uint32_t(m_wVFreq); }

  uint8_t DetectMode();
  uint8_t FindRGBModeIndex();
  uint8_t GetRGBSignalMatchLevel_Frequency(uint8_t row, double hFreq, double vFreq);
  void CheckDSSTable();
  void SetTScalerSyncMode();
  uint8_t GetModeListCount() const { return uint8_t(m_rows.size() & 0xFF); }

  // Row accessors: past the list or without a record 0x20001 (signal), 0x3000B (rate), else 0.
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
  double GetHFrequencyFromData(uint16_t row) const;  // Hz
  double GetVFrequencyFromData(uint16_t row) const;  // Hz

  uint8_t DSSColumn() const { return m_byDSSColumn; }
  uint8_t ModeIndex() const { return m_byModeIndex; }
  uint8_t BestIndex() const { return m_byBestIndex; }
  uint8_t SettleCount() const { return m_bySettleCount; }
  uint32_t DetectedSignal() const { return m_dwCurrentSignal; }

  static void ResetClockCache();

 protected:
  uint32_t CurrentSignal() const override { return m_dwCurrentSignal; }
  uint32_t CurrentRowFrameRate() const override { return GetRefreshRateFromData(m_byModeIndex); }
  void AfterLLPLLReset() override { m_bySettleCount = 2; }
  void DetachDevice() override { m_pDevice = nullptr; }

 private:
  const uint8_t* Row(uint16_t row) const { return row < GetModeListCount() ? m_rows[row] : nullptr; }

  std::vector<const uint8_t*> m_rows;
  uint8_t m_byDSSColumn = 0;
  uint32_t m_dwModeListModule = 0;
  uint8_t m_byDSSState[2] = {0, 0};
  uint32_t m_dwDSSTableModule = 0;
  uint8_t m_byErrorCount = 0;
  uint32_t m_dwReportedSignal = 0, m_dwReportedFrameRate = 0;
  uint32_t m_dwCandidateSignal = 0, m_dwCandidateFrameRate = 0;
  uint8_t m_byStableCount = 0;
  uint8_t m_byModeIndex = 0xFF;
  uint32_t m_dwCurrentSignal = 0;
  uint8_t m_byBestIndex = 0;
  uint8_t m_byBestLevel = 0;
  uint8_t m_bySettleCount = 0;
  TIDeviceHDScaler* m_pDevice;
  TIHXDHandler* m_pDatabase;
};
