// The sync measurement of the analog capture front end, shared by the PC and the component
// (YPbPr) timing detectors: presence of sync, the sync-separator check against the current mode,
// line and frame counters, sync widths and polarities, the chip clock the frequencies come from,
// and the two reset pulses (sync counters, line-locked PLL).
//
// Registers: the capture page is logical page 5 for the main picture, 6 otherwise; page 34 is
// reached through its index port; page 16 register 22 holds the clock divider; the chip's PLL word
// is at 0x1B000094. Each detector class keeps its own cache of the divider and the chip clock
// (read once per process, `ResetClockCache` forgets them for a test).
//
// Every wait goes through DetectionSleep, which releases the display lock for the sleep; when
// detection was stopped meanwhile it throws TSyncDetectionStopped, which the detector's tick
// handler catches. A pass therefore ends at its next sleep after a stop.
#pragma once

#include <stdint.h>

#include <vector>

#include "display/device.h"
#include "display/hxd_handler.h"
#include "hyxrt/hyx_log.h"

// Thrown by DetectionSleep when detection was stopped during the sleep.
struct TSyncDetectionStopped {};

// The process-wide clock readings of one detector class.
struct TSyncClockCache {
  bool dividerRead = false;
  uint8_t divider = 0;
  bool clockRead = false;
  double clockMHz = 0;
};

class TSyncMeasurement {
 public:
  enum class Kind { kPC, kYPbPr };

  virtual ~TSyncMeasurement() = default;

  void SetDetectOutput(EOutputType output) { m_eDetectOutput = output; }
  void SetDetectionStop(uint8_t stop) { m_byDetectionStop = stop; }
  double GetSignalHFreq() const { return m_wHFreq; }
  double GetSignalVFreq() const { return m_wVFreq; }
  uint16_t GetSignalHSyncWidth() const { return m_wHSyncWidth; }
  uint16_t GetSignalVSyncWidth() const { return m_wVSyncWidth; }
  uint8_t GetSignalPolarity() const { return uint8_t(m_wSyncPolarity); }

  // 1 when the separator sees no sync (level below 32 with the no-sync flag up).
  uint8_t CheckNoSignal();
  // 1 when the separator agrees with the current signal code.
  uint8_t CheckDSSSync();
  // Bit 0 V sync positive, bit 1 H sync positive, bit 2 the front end's extra status.
  uint8_t GetRGBSyncPolarity();
  // Fills the frequencies, widths and polarity; 1.
  uint8_t GetRGBResolution();
  void ClearSyncCount();
  void ResetLLPLL();
  void DetectionSleep(uint32_t ms);
  uint8_t CalculateDivider();
  uint8_t GetCpuClk();  // the divider, cached
  double GetCPUCLK_Tarq();
  double GetCPUCLK_Tarq2();
  double GetCPUCLK_Tarp();
  double GetCPUCLK();  // the Tarq clock, cached
  uint8_t CheckProgressive();

  // Deletes a detector now or, while a pass of it sleeps with the display lock released, leaves it
  // to that pass: stopped and without its device, the pass ends at that sleep and deletes it.
  // Called under the display lock (the device's destruction).
  static void Dispose(TSyncMeasurement* detector);

  // The level of a set of match bits (0x80 V frequency, 0x40 H frequency, 0x20 V sync width, 0x10
  // H sync width, 0x08 V polarity, 0x04 H polarity): 0 a perfect match, widths rank before
  // polarities; 16 for a set that is not listed.
  static uint8_t MatchLevel(uint8_t bits);

 protected:
  // The rows of a mode list (one state each, read in place): a row without data or shorter than
  // `rowSize` stays null and is logged as "<listName> data[i] is NULL!"; a list of more than 255
  // rows is refused whole (empty).
  static std::vector<const uint8_t*> LoadModeRows(TIHXDHandler* database, uint32_t module, uint32_t rowSize,
                                                  const char* listName, HYX_Logger* log);

  TSyncMeasurement(Kind kind, TSyncClockCache* cache, HYX_Logger* (*log)()) : m_kind(kind), m_pCache(cache), m_log(log) {}

  // The signal code the previous pass detected, and the frame-rate code of its row (0x3000B
  // without one).
  virtual uint32_t CurrentSignal() const = 0;
  virtual uint32_t CurrentRowFrameRate() const = 0;
  // After the PLL reset pulse (the component detector restarts its settling there).
  virtual void AfterLLPLLReset() {}

  // One detection pass of a timer tick: `body` runs with a stop at a sleep caught (the result is
  // then ZU_OK). A detector disposed of during the pass is deleted before this returns, so the
  // caller returns the result without touching its members.
  template <class F>
  ZuResult RunPass(F body) {
    m_byPasses++;
    ZuResult result = ZU_OK;
    try {
      result = body();
    } catch (const TSyncDetectionStopped&) {
      result = ZU_OK;
    }
    m_byPasses--;
    if (m_bDisposed && m_byPasses == 0) delete this;
    return result;
  }
  // The detector no longer reports to its device (disposed of during a pass).
  virtual void DetachDevice() {}

  uint8_t CapturePage() const { return m_eDetectOutput == OUTPUT_MP ? 5 : 6; }
  bool IsPC() const { return m_kind == Kind::kPC; }

  EOutputType m_eDetectOutput = OUTPUT_MP;
  volatile uint8_t m_byDetectionStop = 0;
  double m_wHFreq = 0;
  double m_wVFreq = 0;
  uint16_t m_wHSyncWidth = 0;
  uint16_t m_wVSyncWidth = 0;
  uint16_t m_wSyncPolarity = 0;  // the low byte is used
  uint8_t m_bPolarityFixed = 0;   // PC only
  uint32_t m_dwModeFrameRate = 0x3000B;

 private:
  // Readings of indirect register 34 counted by `inside` (the separator check's groups).
  unsigned CountLevels(bool (*inside)(uint8_t level, uint8_t low, uint8_t high), uint8_t low, uint8_t high);

  Kind m_kind;
  uint8_t m_byPasses = 0;   // passes running (asleep but one)
  bool m_bDisposed = false;
  TSyncClockCache* m_pCache;
  HYX_Logger* (*m_log)();
};
