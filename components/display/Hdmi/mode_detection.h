// The HDMI mode detection: every timer tick measures the receiver's timing, finds the row of the
// mode list that matches it, and reports signal and frame rate to the device once the same result
// came on four passes in a row (the device's state machine reporting stable video on each).
//
// The mode list is a module of the settings database: one state per row, its data block a
// 37-byte record, numbers big-endian:
//
//   offset  size  field
//   0       4     signal code
//   4       4     frame-rate code
//   8       2     H total (tolerance 5)
//   10      2     V total (tolerance 3)
//   12      2     H sync width (tolerance 10)
//   14      2     V sync width (not compared)
//   16      1     sync width not cared (non-zero: always matches)
//   17      1     polarity not cared
//   18      1     H sync positive
//   19      1     V sync positive
//   20      1     -
//   21      8     H frequency, kHz, IEEE double (tolerance 32.0)
//   29      8     V frequency, Hz, IEEE double (tolerance 8.0)
//
// A row shorter than 37 bytes or without data is logged (FATAL) and never matches; a list of more
// than 255 rows is refused whole (no row matches).
//
// THDMIModeDetectionOthers serves the HDMI 1.1 and 1.3 receivers; THDMIModeDetectionSLI, the
// second receiver family, measures on that receiver's registers, matches without the frequency
// tests and ranks the rows that differ only in polarity or sync width.
#pragma once

#include <vector>

#include "display/hxd_handler.h"
#include "hdmi_parts.h"

class THDMIModeDetectionOthers : public THDMIPlain<TIHDMIModeDetection> {
 public:
  static constexpr uint32_t kRowSize = 37;
  static constexpr uint32_t kMaxRows = 255;

  // `moduleRef`: the first four bytes (big-endian) name the mode-list module; null gives an empty
  // list.
  THDMIModeDetectionOthers(TIHXDHandler* database, TIDeviceHDMI* device, const uint8_t* moduleRef);
  ~THDMIModeDetectionOthers() override;

  // One pass per timer message; ZU_E_FAIL for any other message.
  ZuResult ProcessEvent(TTMessage* message) override;
  void ClearFlag() override;
  uint16_t GetHTotal() override { return m_wHTotal; }
  uint16_t GetVTotal() override { return m_wVTotal; }
  void SetDetectOutput(EOutputType output) override { m_eDetectOutput = output; }
  uint8_t GetWindowPara(TCustomTiming* timing) override;
  uint8_t GetSignalStableStatus() override { return m_byStableCount == 2 ? 1 : 0; }
  void SetHDMIPC(uint8_t on) override { m_bHDMIPC = on; }
  void SetDetectionStop(uint8_t stop) override { detection_stop = stop; }

  // Row accessors (0 for a row past the list or without its record; the frame rate 0x3000B).
  uint32_t GetSignalFromData(uint8_t row) const;
  uint32_t GetRefreshRateFromData(uint8_t row) const;
  uint16_t GetHFreqFromData(uint8_t row) const;  // H total
  uint16_t GetVFreqFromData(uint8_t row) const;  // V total
  uint16_t GetHSyncWidthFromData(uint8_t row) const;
  uint8_t GetProperty_NotCareSyncWidth(uint8_t row) const;
  uint8_t GetProperty_NotCarePolarity(uint8_t row) const;
  uint8_t GetProperty_HSyncIsPositive(uint8_t row) const;
  uint8_t GetProperty_VSyncIsPositive(uint8_t row) const;
  double GetHFrequencyFromData(uint8_t row) const;
  double GetVFrequencyFromData(uint8_t row) const;
  uint8_t GetModeCount() const { return m_byModeCount; }

  // The last detection's result and the row found.
  uint32_t DetectedSignal() const { return m_dwDetectedSignal; }
  uint8_t PreviousIndex() const { return m_byPreviousIndex; }

 protected:
  // Receiver byte of page 0 or 1: the chip's own receiver (chip families 0xB0 to 0xE0) on
  // logical page 0x2B / 0x2C, else the external one on I2C at 0x60 / 0x68.
  static uint8_t HDMIReadByte(uint8_t page, uint8_t reg);
  void DetectionSleep(uint32_t ms) { HdmiDetectionSleep(ms, &detection_stop); }
  // Up to three attempts of two samples (ReadTiming, BetweenSamples, ReadTiming) until they agree
  // within 5 (H total), 3 (V total) and 5 (sync width); the last sample is kept.
  void GetRGBResolution();
  virtual void ReadTiming(uint16_t* hTotal, uint16_t* vTotal, uint16_t* hSync);
  virtual void BetweenSamples() { DetectionSleep(20); }
  void GetRGBSyncPolarity();
  void ComputeFhAndFv(float* fh, float* fv);
  // The level of a row (0 best, 16 no match), kept as the search's best when lower than it.
  virtual uint8_t MatchLevel(uint8_t row) { return GetRGBSignalMatchLevel_Frequency(row); }
  uint8_t GetRGBSignalMatchLevel_Frequency(uint8_t row);
  // The tests a row passes: 0x01 H total, 0x02 V total, 0x04 H polarity, 0x08 V polarity, 0x10 sync
  // width, 0x20 always; 0 when a total is off. Then the level of the passed tests, `full` ranking
  // first, and the search's best row.
  uint8_t RowTests(uint8_t row) const;
  uint8_t RankRow(uint8_t row, uint8_t tests, uint8_t full);
  // The first row from `first` on with level 0, else the best; 0 when none matches (or `first` is
  // past the list).
  uint8_t FindRGBModeIndex(uint8_t first = 0);
  // A pass's result against the last: a new one becomes the candidate; true on the third pass in a
  // row that repeats it (`stable` false restarts the count).
  bool Repeats(uint32_t signal, uint32_t frameRate, bool stable);
  // The PC remaps of a source marked as PC; `pcCase` for 1080p at 30 Hz, which follows the
  // device's measured rate.
  uint32_t RemapPC(uint32_t signal, uint32_t frameRate, bool* pcCase) const;
  // The capture timing of an input without a reported signal: 720x480 in 858x525.
  static void DefaultTiming(TCustomTiming* t, uint16_t vStart);
  bool Reported() const { return m_dwReportedSignal != 0 && m_dwReportedSignal != 0x20000 && m_dwReportedSignal != 0x20001; }
  uint8_t ComponentDetectMode();
  uint8_t DetectMode();
  uint8_t CheckProgressive();
  uint8_t CheckNoSignal();
  const uint8_t* Row(uint8_t row) const { return row < m_byModeCount ? m_rows[row] : nullptr; }

  std::vector<const uint8_t*> m_rows;  // null for a row without a usable record
  EOutputType m_eDetectOutput = OUTPUT_MP;
  uint32_t m_dwModeListModule = 0;
  uint8_t m_byModeCount = 0;
  uint16_t m_wHTotal = 0;
  uint16_t m_wVTotal = 0;
  uint16_t m_wHSyncWidth = 0;
  uint16_t m_wVSyncWidth = 0;
  uint8_t m_byPolarity = 0;  // bit 0 V sync positive, bit 1 H sync positive
  uint8_t m_bHDMIPC = 0;
  uint8_t m_byMissCount = 0;
  TIHXDHandler* m_pDatabase;
  uint32_t m_dwDetectedSignal = 0x20001;
  uint8_t m_byBestLevel = 16;
  uint8_t m_byPreviousIndex = 0;
  uint8_t m_byBestIndex = 0;
  uint32_t m_dwReportedSignal = 0;
  uint32_t m_dwReportedFrameRate = 0;
  uint32_t m_dwCandidateSignal = 0;
  uint32_t m_dwCandidateFrameRate = 0;
  uint8_t m_byStableCount = 0;
  TIDeviceHDMI* m_pDevice;
  volatile uint8_t detection_stop = 0;
};

// The mode detection of the second receiver family (linear pages 0x1550E800 and 0x1550E900). A
// pass classifies only while the receiver plays back and reports regardless of video stability;
// a change of the receiver's register E91B alone reports the same result again.
class THDMIModeDetectionSLI : public THDMIModeDetectionOthers {
 public:
  THDMIModeDetectionSLI(TIHXDHandler* database, TIDeviceHDMI* device, const uint8_t* moduleRef);

  ZuResult ProcessEvent(TTMessage* message) override;
  uint8_t GetWindowPara(TCustomTiming* timing) override;

  // Where the sync polarity is read: 3 and 18 the polarity source on I2C (0x98, register 0x14 or
  // 0x16), 19 the receiver's own bits (E81C), anything else (0 at construction) the video
  // processor's sync measurement of the detect output. The set's board chooses; nothing in the
  // display library does.
  void SetPolaritySource(uint8_t source) { m_byPolaritySource = source; }

 protected:
  static uint8_t HDMIReadByte(uint8_t page, uint8_t reg);
  void ReadTiming(uint16_t* hTotal, uint16_t* vTotal, uint16_t* hSync) override;
  void BetweenSamples() override;  // 5 ms, keeping the display lock
  uint8_t MatchLevel(uint8_t row) override { return GetRGBSignalMatchLevel(row); }
  uint8_t GetRGBSignalMatchLevel(uint8_t row);
  void GetRGBSyncPolarity();
  uint8_t ComponentDetectMode();
  uint8_t DetectMode();

  uint8_t m_byPolaritySource = 0;
};
