// The PC input's windows: the window request with its custom timing (a stored auto-position
// window or the standard timing, moved by the window service's offsets and the user's adjust),
// the screen values, the custom window record, the adjust and the timing query.
#include <string.h>

#include "display/frame_rate.h"
#include "pc_scaler.h"
#include "pc_scaler_parts.h"

namespace {

void LogTiming(const TCustomTiming& t, bool percentages) {
  HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "CustomTiming  wHSToHDE:%d, wVSToVDE:%d, wHActive:%d, wVActive:%d, wHTotal:%d",
          t.wHSToHDE, t.wVSToVDE, t.wHActive, t.wVActive, t.wHTotal);
  if (percentages)
    HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "CustomTiming.ucHResPercentage = %d, CustomTiming.ucVResPercentage = %d ",
            t.ucHResPercentage, t.ucVResPercentage);
}

}  // namespace

// A query that fails leaves the values of the last successful read in place, so the getters go on
// answering with them.
void TPCScaler::ReadBack(TIWindow* window, unsigned which) {
  TDispWindow display = {};
  TCapWindow capture = {};
  TWinKey key = {};
  if (window->GetDisplayWindow(which, &display))
    m_aDispWin[which] = {{display.wHStart, display.wHEnd, display.wVStart, display.wVEnd, display.wHZoom, display.wVZoom}};
  if (window->GetCaptureWindow(which, &capture))
    m_aCapWin[which] = {{capture.wHStart, capture.wHEnd, capture.wVStart, capture.wVEnd, capture.wHZoom, capture.wVZoom}};
  if (window->GetWindowKey(which, &key)) {
    m_aWinKey[which][0] = key.wHStart;
    m_aWinKey[which][1] = key.wHEnd;
    m_aWinKey[which][2] = key.wVStart;
    m_aWinKey[which][3] = key.wVEnd;
  }
}

// Without an offset record the null pointer makes ApplyWinAdjust change the sizes only. The
// position in m_PCWinAdjust may be rewritten here when a floor stops it, and SetWindow relies on
// that later for the screen values.
void TPCScaler::ApplyAdjust(TIWindow* window, TCustomTiming* timing, const _TWindowParameter& parameter,
                            int verticalMinimum) {
  int8_t offsets[6] = {};
  const bool known = window->GetTimingOffset(parameter.dwChannel, parameter.dwSignal, parameter.dwFrameRate, offsets) == 1;
  pcscaler::ApplyWinAdjust(timing, m_pPCWinAdjust, known ? offsets : nullptr, verticalMinimum);
}

ZuResult TPCScaler::SetWindow() {
  if (m_dwChannel == kNoChannel) return ZU_E_FAIL;
  TIHXDHandler* handler = nullptr;
  if (!m_pModuleService ||
      ZU_FAILED(m_pModuleService->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&handler)))) {
    HYX_LOG(PCScalerLog(), HYX_LOG_FATAL, "Can not find hyx.hxdhandler");
    return ZU_E_FAIL;
  }
  TIWindow* window = nullptr;
  TIMessageManager* messages = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &window, &messages)) return ZU_E_FAIL;
  TMessageSender sender(messages);

  _TWindowParameter parameter;
  parameter.dwChannel = m_dwChannel;
  // The mapped signal goes into the parameter, so the store and the offset query are keyed by the
  // PC form under separate sync. m_dwSignal itself stays as detected and is what the adjust is
  // compared with.
  parameter.dwSignal = GetCurSignal();
  parameter.dwFrameRate = m_dwFrameRate;
  parameter.pCustomWindow = m_bCustomWindow ? &m_CustomWindow : nullptr;
  // Without a usable mode the windows are still set, with the default signal and rate.
  if (m_dwSignal == kNoSignal || m_dwSignal == kUnsupported) {
    parameter.dwSignal = GetDefaultSignal();
    parameter.dwFrameRate = GetDefaultFrameRate();
  }

  // The adjust holds only for the signal and rate it was given for.
  if (m_dwSignal != m_dwAdjustSignal || m_dwFrameRate != m_dwAdjustFrameRate) {
    // The adjust is dropped for good, not suspended: when the old mode returns, SetPCWinAdjust has
    // to be called again before it applies.
    m_PCWinAdjust = {};
    m_pPCWinAdjust = nullptr;
  } else if (m_pPCWinAdjust) {
    HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "PCWinAdjust HPosition:%d, VPosition:%d, HSize:%d, VSize:%d",
            m_pPCWinAdjust->HPosition, m_pPCWinAdjust->VPosition, m_pPCWinAdjust->HSize, m_pPCWinAdjust->VSize);
  }

  TCustomTiming timing = {};
  if (m_store.GetAutoPosCustomTiming(&timing, parameter.dwSignal, parameter.dwFrameRate) == 1) {
    TCustomTiming standard = {};
    // Only the totals come from the standard timing; active sizes and distances stay those of the
    // stored window. If there is no standard timing, the stored totals remain.
    if (window->GetStandardTiming(m_dwSignal, m_dwFrameRate, &standard) == 1) {
      timing.wHTotal = standard.wHTotal;
      timing.wVTotal = standard.wVTotal;
    }
    LogTiming(timing, false);
    int8_t offsets[6] = {};
    if (window->GetTimingOffset(parameter.dwChannel, parameter.dwSignal, parameter.dwFrameRate, offsets) == 1) {
      // The service's offsets are taken out of the stored distances: 100 with sH 5 becomes 95,
      // with sH -5 it becomes 105. A distance that would turn negative is left as stored, each
      // direction on its own.
      const int sH = offsets[0] + offsets[4], sV = offsets[1] + offsets[5];
      if (int(timing.wHSToHDE) - sH >= 0) timing.wHSToHDE = uint16_t(timing.wHSToHDE - sH);
      if (int(timing.wVSToVDE) - sV >= 0) timing.wVSToVDE = uint16_t(timing.wVSToVDE - sV);
      HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "CustomTiming  wHSToHDE:%d, wVSToVDE:%d, wHActive:%d, wVActive:%d",
              timing.wHSToHDE, timing.wVSToVDE, timing.wHActive, timing.wVActive);
    }
    // This runs after the offsets are taken out, so the floors are checked against the corrected
    // distances. The vertical minimum is 4 here and 6 for the standard timing below.
    if (m_pPCWinAdjust) ApplyAdjust(window, &timing, parameter, 4);
    parameter.pCustomTiming = &timing;
    parameter.bCustomTimingInterlace = handler->CheckAttrGroupContains(2, 0x2800A, parameter.dwSignal);
    LogTiming(timing, true);
  } else if (m_pPCWinAdjust) {
    // The argument 1 asks for the plain standard timing, so neither the store nor the measured
    // scaling touches it before the adjust.
    GetSignalTiming(&timing, 1);
    LogTiming(timing, false);
    ApplyAdjust(window, &timing, parameter, 6);
    // For a mode not flagged as standard, the window request carries a wVTotal of 0 in place of
    // the standard one. ApplyAdjust does not read that field, so clearing it afterwards does not
    // affect the floors.
    if (!m_byStdSignalFlag) timing.wVTotal = 0;
    parameter.pCustomTiming = &timing;
    parameter.bCustomTimingInterlace = handler->CheckAttrGroupContains(2, 0x2800A, parameter.dwSignal);
    LogTiming(timing, true);
  }

  if (m_pWindowManager) {
    // Items are read from 0x64 + i and written back to i, the two positions (1 and 3) before the
    // two sizes (0 and 2).
    static const uint8_t kOrder[4] = {1, 3, 0, 2};
    uint32_t screen[4] = {};  // indexed by item - 0x64
    for (uint8_t i : kOrder) screen[i] = m_pWindowManager->GetScreen(uint8_t(0x64 + i)) & 0xFFFF;
    int32_t values[4];
    // The low 16 bits are a signed value, so 0xFFFB becomes -5.
    for (int i = 0; i < 4; i++) values[i] = int16_t(uint16_t(screen[i]));
    if (m_pPCWinAdjust) {
      // SetPCWinAdjust stored the values negated, so subtracting adds what the caller gave: a
      // screen value of 50 and a given position of 10 make 60. If a floor cut the stored -10 to
      // -7, the result is 57, which is why this block must follow ApplyAdjust.
      values[1] -= m_pPCWinAdjust->HPosition;
      values[3] -= m_pPCWinAdjust->VPosition;
      values[0] -= m_pPCWinAdjust->HSize;
      values[2] -= m_pPCWinAdjust->VSize;
      HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "Screen Info  HPosition:%d, VPosition:%d, HSize:%d, VSize:%d",
              m_pPCWinAdjust->HPosition, m_pPCWinAdjust->VPosition, m_pPCWinAdjust->HSize, m_pPCWinAdjust->VSize);
    }
    for (uint8_t i : kOrder) {
      // Cut to 16 bits and sign-extended again, so -5 is passed as 0xFFFFFFFB.
      uint32_t value = uint32_t(int32_t(int16_t(values[i])));
      m_pWindowManager->SetScreen(i, &value);
    }
  }
  HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "WinPara.pCustomTiming = 0x%x, WinPara.bCustomTimingInterlace = %d",
          unsigned(reinterpret_cast<uintptr_t>(parameter.pCustomTiming)), parameter.bCustomTimingInterlace);

  if (Running(OUTPUT_MP)) {
    parameter.dwStyle = m_adwStyle[OUTPUT_MP];
    // The crop is chosen from the detected signal, not the PC form in the parameter, and applies
    // to the main picture only; 1000 leaves the capture uncut. A failed SetMPCaptureSize is logged
    // and the window is set all the same.
    const uint16_t size = pcscaler::IsCroppedVideoCapture(SignalMapToOrig(GetSignal(), GetChannel())) ? 970 : 1000;
    TCaptureSize capture = {size, size};
    if (!window->SetMPCaptureSize(&capture)) HYX_LOG(PCScalerLog(), HYX_LOG_WARNING, "PC SetMPCaptureSize Failed");
    if (window->SetMPWindow(&parameter) == 1) {
      // Read back only after success; on failure the window values of the previous request stay.
      ReadBack(window, 1);
    } else {
      HYX_LOG(PCScalerLog(), HYX_LOG_SEVERE,
              "TPCScaler::pWCE->SetMPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_MP]);
      sender.SendSetWindowFailed(OUTPUT_MP, this);
    }
  }
  if (Running(OUTPUT_PIP)) {
    parameter.dwStyle = m_adwStyle[OUTPUT_PIP];
    if (window->SetPPWindow(&parameter) == 1) {
      ReadBack(window, 0);
    } else {
      HYX_LOG(PCScalerLog(), HYX_LOG_SEVERE,
              "TPCScaler::pWCE->SetPPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_PIP]);
      sender.SendSetWindowFailed(OUTPUT_PIP, this);
    }
  }
  // A refused main or sub window is reported through the log and the message only; the result is
  // still ZU_OK.
  return ZU_OK;
}

// The output is ignored, as one record serves both pictures. A null record drops the custom window
// and returns 1 without setting the windows, so the change shows at the next SetWindow. Otherwise
// the record must hold a full TCustomWindow, which is copied and applied at once.
ZuResult TPCScaler::SetCustomWindowParameter(uint8_t, void* record) {
  if (!record) {
    memset(&m_CustomWindow, 0, sizeof m_CustomWindow);
    m_bCustomWindow = 0;
    return 1;
  }
  memcpy(&m_CustomWindow, record, sizeof m_CustomWindow);
  m_bCustomWindow = 1;
  SetWindow();
  return ZU_OK;
}

// Keeps a negated copy, so the caller's record is not needed afterwards. Nothing moves until
// SetWindow runs with the same signal and rate; with any other mode it discards the copy. HTotal
// keeps its sign.
uint8_t TPCScaler::SetPCWinAdjust(uint32_t signal, uint32_t frameRate, TPCWinAdjust* adjust) {
  if (!adjust) return 0;
  m_dwAdjustSignal = signal;
  m_dwAdjustFrameRate = frameRate;
  m_PCWinAdjust.HPosition = int16_t(-adjust->HPosition);
  m_PCWinAdjust.VPosition = int16_t(-adjust->VPosition);
  m_PCWinAdjust.HSize = int16_t(-adjust->HSize);
  m_PCWinAdjust.VSize = int16_t(-adjust->VSize);
  m_PCWinAdjust.HTotal = adjust->HTotal;
  m_pPCWinAdjust = &m_PCWinAdjust;
  HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "PCWinAdjust HPosition:%d, VPosition:%d, HSize:%d, VSize:%d",
          m_PCWinAdjust.HPosition, m_PCWinAdjust.VPosition, m_PCWinAdjust.HSize, m_PCWinAdjust.VSize);
  HYX_LOG(PCScalerLog(), HYX_LOG_INFO, "PCWinAdjust.HTotal:%d", int(m_PCWinAdjust.HTotal));
  return 1;
}

// The record must be a TCustomTiming. No signal gives all zeros, while an unsupported mode gives
// totals of 0xFFF, so a reader can tell them apart. Otherwise a nonzero `standard` gives the
// standard timing, and 0 prefers a stored window, then the standard timing scaled to the
// measurement.
ZuResult TPCScaler::GetSignalTiming(void* out, uint8_t standard) {
  if (!out) return 1;
  TIWindow* window = nullptr;
  TIMessageManager* messages = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &window, &messages)) return ZU_E_FAIL;
  TCustomTiming* record = static_cast<TCustomTiming*>(out);
  if (m_dwSignal == kNoSignal || m_dwSignal == 0 || m_dwFrameRate == 0) {
    memset(record, 0, sizeof *record);
    return ZU_OK;
  }
  if (m_dwSignal == kUnsupported) {
    memset(record, 0, sizeof *record);
    record->wHTotal = record->wVTotal = 0xFFF;
    return ZU_OK;
  }
  TCustomTiming stdTiming = {};
  window->GetStandardTiming(m_dwSignal, m_dwFrameRate, &stdTiming);
  // The store supplies the window and the standard timing its totals, as in SetWindow, but without
  // offsets or adjust.
  if (!standard && m_store.GetAutoPosCustomTiming(record, m_dwSignal, m_dwFrameRate) == 1) {
    record->wHTotal = stdTiming.wHTotal;
    record->wVTotal = stdTiming.wVTotal;
    return ZU_OK;
  }
  window->GetStandardTiming(m_dwSignal, m_dwFrameRate, record);
  if (standard) return ZU_OK;
  // Scaled to the measured line and frame frequency; a rate or VTotal of 0 keeps the standard.
  if (m_pModeDetection)
    pcscaler::ScaleMeasuredTiming(record, m_pModeDetection->GetSignalHFreq(), m_pModeDetection->GetSignalVFreq(),
                                  FrameRateMaptoOrig(m_dwFrameRate));
  return ZU_OK;
}
