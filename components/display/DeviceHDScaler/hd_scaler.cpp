// The component input device: life, activation, the outputs, signal changes, windows, the timing
// query and the front end's polarity, clock and phase.
#include "hd_scaler.h"

#include <string.h>

#include "hyxrt/hyx_conn.h"
#include "pc_scaler_parts.h"

namespace {

const uint32_t kDetectPeriod = 10;

// Code 0 passes this test too; only the two codes for unsupported and missing signals are refused.
bool Usable(uint32_t signal) { return signal != THDScaler::kUnsupported && signal != THDScaler::kNoSignal; }

// With double sampling the front end runs these formats at twice the rate: the signal carries the
// double-sampled variant (the code after the normal one).
uint32_t DoubleSampled(uint32_t signal) {
  // 0x20009 becomes 0x2000A, for example. The unsupported and no-signal codes pass through
  // unchanged, so Usable can still test the result.
  switch (signal) {
    case 0x20009: case 0x2000B: case 0x2000D: case 0x2000F: return signal + 1;
    default: return signal;
  }
}

// The main picture's capture on component input 1, in thousandths, where its sources need it.
struct CaptureRow {
  uint32_t signal, frameRate;
  uint16_t hRatio, vRatio;
};
// Each signal and rate pair occurs once, so at most one row matches. The first row captures 96.2 %
// of the width and 96.8 % of the height.
const CaptureRow kInput1Capture[] = {
    {0x20009, 0x3000B, 962, 968}, {0x2000B, 0x3000B, 966, 970}, {0x20013, 0x3000B, 970, 964},
    {0x20013, 0x30007, 962, 962}, {0x2000D, 0x30007, 970, 962}, {0x2000F, 0x30007, 970, 964},
    {0x20014, 0x30007, 970, 974},
};

}  // namespace

// The logger is fetched on first use and kept; while none is returned, each call asks again.
HYX_Logger* HDScalerLog() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DeviceHDScaler");
  return s_log;
}

// ------------------------------------------------------------------ life

THDScaler::THDScaler() {
  // A failed creation must leave null, because the code that starts, stops and releases the
  // decoder tests only the pointer.
  if (ZU_FAILED(zuCreateInstance(CLSID_TWSS, IID_TIWSS, reinterpret_cast<void**>(&m_pWSS)))) m_pWSS = nullptr;
}

THDScaler::~THDScaler() {
  // The outputs go first: disabling the last one stops the timer and still uses the detector and
  // the WSS decoder, which are let go below.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
    if (m_abEnabled[o]) Disable(EOutputType(o));
  if (m_pWSS) m_pWSS->Release();
  m_pWSS = nullptr;
  // A pass asleep in the detector now (the display lock released) deletes it when it ends.
  TSyncMeasurement::Dispose(m_pModeDetection);
  m_pModeDetection = nullptr;
}

void THDScaler::UseWSS(TIWSS* wss) {
  // The new reference is taken before the old one is released, so passing the decoder already held
  // cannot destroy it in between.
  if (wss) wss->AddRef();
  if (m_pWSS) m_pWSS->Release();
  m_pWSS = wss;
}

ZuResult THDScaler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  if (!service) return ZU_E_FAIL;
  uint32_t id = 0;
  if (ZU_FAILED(service->GetDwordValue("YPbPrModeDetectionModuleID", &id))) {
    HYX_LOG(HDScalerLog(), HYX_LOG_FATAL, "Can not get hdscalar modedetection ID!");
    return ZU_E_FAIL;
  }
  // Reading the value is optional and its result is not checked, so the default of no double
  // sampling is set first.
  m_dwUseDoubleSampling = 0;
  service->GetDwordValue("dwUseDoubleSampling", &m_dwUseDoubleSampling);
  if (!TComponentCommon::GetUniqueModule(service, &m_pHXDHandler, &m_pWCE, &m_pMessageManager, &m_pTimer)) {
    HYX_LOG(HDScalerLog(), HYX_LOG_FATAL, "Can not pHXDHandler && pWCE &&& pMessageManager && pTimer!");
    return ZU_E_FAIL;
  }
  // A repeated Activate replaces the detector only while it is not running.
  if (m_pModeDetection && m_dwTimerID) return ZU_OK;
  uint32_t length = 0;
  // State 0 of the module is the detector's construction record. A missing or short one still
  // gives a detector, but one with no rows to match.
  const uint8_t* record = static_cast<const uint8_t*>(m_pHXDHandler->GetModuleData(id, 0, &length));
  TSyncMeasurement::Dispose(m_pModeDetection);
  m_pModeDetection = new TYPbPrModeDetection(m_pHXDHandler, this, record, length);
  return ZU_OK;
}

// ------------------------------------------------------------------ plain operations

ZuResult THDScaler::SetStyle(EOutputType output, uint32_t style) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  m_adwStyle[output] = style;
  // The result is ignored on purpose of the flow: the style is stored even if no window can be set
  // yet, and the next SetWindow uses it.
  SetWindow();
  return ZU_OK;
}

uint8_t THDScaler::IsProgressiveSignal() {
  if (!m_pHXDHandler) return 0;
  // Attribute group 0x2800A acts as the list of interlaced signals here: a signal found in it
  // gives 0, one not found gives 1.
  return m_pHXDHandler->CheckAttrGroupContains(2, 0x2800A, m_dwSignal) == 0 ? 1 : 0;
}

// ------------------------------------------------------------------ outputs

ZuResult THDScaler::Enable(EOutputType output, uint32_t channel) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  // In image mode only the flag is recorded. Running() stays false for this output, so signal
  // changes and window settings skip it.
  if (m_abImageMode[output]) {
    m_abEnabled[output] = 1;
    return ZU_OK;
  }
  if (!m_pModeDetection) return ZU_E_FAIL;
  TISourceManager* sourceManager = nullptr;
  TIWindowManager* windowManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager, &windowManager)) return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));
  // The sub picture's style is taken afresh from the window manager on every such call, whichever
  // output is being enabled.
  m_adwStyle[OUTPUT_PIP] = windowManager->GetWindowStyle(1);

  // The composite output keeps its input in a field of its own, so m_dwChannel still names the
  // input of the main or sub picture.
  if (output == OUTPUT_CVBSOUT) {
    m_dwCVBSOutInputChannel = channel;
    filter->Add(0x50002);
    filter->Add(kNoChannel);
    filter->Add(m_dwCVBSOutInputChannel);
    TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
    filter->Add(sourceManager->GetCVBSOutOutputChannel());
    filter->Add(sourceManager->GetCVBSOutOutputSignal());
  } else {
    m_dwChannel = channel;
    filter->Add(m_dwChannel);
  }

  // The count is taken before this output's flag is set. Enabling an output that is already on
  // also lands here, so no second timer is started.
  if (TComponentCommon::GetEnableCount(m_abEnabled)) {
    // Another output already shows the input: the running signal, no message, detection goes on.
    m_abEnabled[output] = 1;
    filter->Add(m_dwSignal);
    filter->Add(m_dwFrameRate);
    m_pHXDHandler->WriteModules(filter.Get());
    SetWindow();
    return ZU_OK;
  }

  // The flag must be set before SetWindow, which skips outputs that are not running. The modules
  // start with the default mode until the detector reports; SetWindow falls back to the same
  // defaults while the stored signal is not usable.
  m_abEnabled[output] = 1;
  sender.SendBeforeSignalChange(output, this);
  filter->Add(GetDefaultSignal());
  filter->Add(GetDefaultFrameRate());
  m_pHXDHandler->WriteModules(filter.Get());
  SetWindow();

  m_pModeDetection->SetDetectOutput(output);
  // Clearing the detector's history makes its first nonzero result count as new and be reported at
  // once. The stop flag left by Disable must also be lowered before the timer starts.
  m_pModeDetection->ClearFlag();
  m_pModeDetection->SetDetectionStop(0);
  m_dwTimerID = m_pTimer->SetTimer(m_pModeDetection, kDetectPeriod, 1, 1);
  if (m_pWSS && output == OUTPUT_MP) m_pWSS->Start(m_pTimer, this);
  return ZU_OK;
}

ZuResult THDScaler::Disable(EOutputType output) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  // The flag is cleared before counting, so the count covers the remaining outputs. Detection
  // ends, and channel and signal are reset, only when none remains; the frame rate is kept.
  m_abEnabled[output] = 0;
  if (TComponentCommon::GetEnableCount(m_abEnabled) == 0) {
    if (m_dwTimerID) {
      // A pass sleeping now gives up when it takes the display lock back.
      m_pModeDetection->SetDetectionStop(1);
      m_pTimer->KillTimer(m_dwTimerID);
      m_dwTimerID = 0;
    }
    m_dwChannel = 0;
    m_dwSignal = kNoSignal;
  }
  if (m_pWSS && output == OUTPUT_MP) m_pWSS->Stop(m_pTimer);
  m_bCustomWindow = 0;
  return ZU_OK;
}

// ------------------------------------------------------------------ signal changes

ZuResult THDScaler::SetSignal(uint32_t signal) {
  TISourceManager* sourceManager = nullptr;
  if (!m_pHXDHandler || !TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  // The frame rate must already be stored through SetFramerate, since the filter and the windows
  // below read it. GetSignal afterwards returns the double-sampled code, which may differ from the
  // argument.
  m_dwSignal = m_dwUseDoubleSampling ? DoubleSampled(signal) : signal;
  TMessageSender sender(m_pModuleService);
  ZunoAutoPtr<TIHXDFilter> filter(m_pHXDHandler->CreateFilter());
  // Every running output hears of the change before any module is written.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendBeforeSignalChange(EOutputType(o), this);
    sender.SetVideoFreeze(EOutputType(o), FREEZE_SIGNALSTATUS, 0);
  }
  // Without a usable signal the module writes, the PLL reset and the windows are skipped, yet the
  // outputs still get the messages before and after the change.
  if (Usable(m_dwSignal)) {
    if (filter.Get()) {
      // One filter for every output: a later output's write sees the earlier outputs' items too.
      for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
        if (!Running(o)) continue;
        filter->Add(m_dwChannel);
        filter->Add(m_dwSignal);
        filter->Add(m_dwFrameRate);
        sender.SendInSignalChanging(EOutputType(o), this, m_dwSignal, m_dwFrameRate);
        filter->Add(TComponentCommon::DeviceOutputToMPPIP(EOutputType(o)));
        if (o == OUTPUT_CVBSOUT) {
          TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
          filter->Add(kNoChannel);
          filter->Add(m_dwCVBSOutInputChannel);
          filter->Add(sourceManager->GetCVBSOutOutputChannel());
          filter->Add(sourceManager->GetCVBSOutOutputSignal());
        }
        uint32_t format = 0;
        // The capture format narrows the filter only when the database has one for this channel
        // and signal.
        if (m_pHXDHandler->GetCaptureFormat(m_dwChannel, m_dwSignal, &format)) filter->Add(format);
        m_pHXDHandler->WriteModules(filter.Get());
      }
    }
    // The detector answers a PLL reset by setting its settle count to 2, so three more ticks pass
    // before it measures again.
    if (m_pModeDetection) m_pModeDetection->ResetLLPLL();
    SetWindow();
  }
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
  }
  return ZU_OK;
}

// ------------------------------------------------------------------ windows

TCaptureSize THDScaler::MainCaptureSize() {
  // The signal is mapped back by SignalMapToOrig before the crop test. Cropped video gives 97 % in
  // both directions, anything else the full 1000 thousandths.
  const uint16_t size = pcscaler::IsCroppedVideoCapture(SignalMapToOrig(GetSignal(), GetChannel())) ? 970 : 1000;
  TCaptureSize capture = {size, size};
  // A matching row replaces both values: signal 0x20013 at rate 0x30007 on input 1 gives 962 by
  // 962, whatever the crop test said.
  if (m_dwChannel == kInput1)
    for (const CaptureRow& row : kInput1Capture)
      if (row.signal == m_dwSignal && row.frameRate == m_dwFrameRate) capture = {row.hRatio, row.vRatio};
  return capture;
}

// SetWindow calls this only after the window service accepted a window, so after a failure the
// getters keep returning the previous values.
void THDScaler::ReadBack(unsigned which) {
  // flag 1 reads the main picture into [1], flag 0 the sub picture into [0].
  m_pWCE->GetDisplayWindow(which, &m_aDispWin[which]);
  m_pWCE->GetCaptureWindow(which, &m_aCapWin[which]);
  m_pWCE->GetWindowKey(which, &m_aWinKey[which]);
}

ZuResult THDScaler::SetWindow() {
  // Only a missing channel or window service makes the call fail. A window that is refused later
  // is logged and sent as a message, and the result is still ZU_OK.
  if (m_dwChannel == kNoChannel || !m_pWCE) return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  _TWindowParameter parameter;
  parameter.dwChannel = m_dwChannel;
  parameter.dwSignal = m_dwSignal;
  parameter.dwFrameRate = m_dwFrameRate;
  parameter.pCustomWindow = m_bCustomWindow ? &m_CustomWindow : nullptr;
  // The defaults go into the parameter alone. The stored signal and rate stay as detected, and the
  // log lines below print those.
  if (!Usable(m_dwSignal)) {
    parameter.dwSignal = GetDefaultSignal();
    parameter.dwFrameRate = GetDefaultFrameRate();
  }

  if (Running(OUTPUT_MP)) {
    parameter.dwStyle = m_adwStyle[OUTPUT_MP];
    TCaptureSize capture = MainCaptureSize();
    // A refused capture size is only a warning; the window is set all the same.
    if (!m_pWCE->SetMPCaptureSize(&capture)) HYX_LOG(HDScalerLog(), HYX_LOG_WARNING, "HDScaler SetMPCaptureSize Failed");
    if (m_pWCE->SetMPWindow(&parameter) == 1) {
      ReadBack(1);
    } else {
      HYX_LOG(HDScalerLog(), HYX_LOG_SEVERE,
              "THDScaler::pWCE->SetMPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_MP]);
      sender.SendSetWindowFailed(OUTPUT_MP, this);
    }
  }
  if (Running(OUTPUT_PIP)) {
    // The parameter block is shared with the main picture, so only the style has to change.
    parameter.dwStyle = m_adwStyle[OUTPUT_PIP];
    if (m_pWCE->SetPPWindow(&parameter) == 1) {
      ReadBack(0);
    } else {
      HYX_LOG(HDScalerLog(), HYX_LOG_SEVERE,
              "THDScaler::pWCE->SetPPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_PIP]);
      sender.SendSetWindowFailed(OUTPUT_PIP, this);
    }
  }
  return ZU_OK;
}

ZuResult THDScaler::SetCustomWindowParameter(uint8_t, void* area) {
  if (!area) {
    // A null area drops the custom window without setting the windows again, so the change shows
    // at the next SetWindow. This path returns 1, not ZU_OK.
    memset(&m_CustomWindow, 0, sizeof m_CustomWindow);
    m_bCustomWindow = 0;
    return 1;
  }
  // The caller's area must hold a whole TCustomWindow; it is copied, so it need not outlive the
  // call.
  memcpy(&m_CustomWindow, area, sizeof m_CustomWindow);
  m_bCustomWindow = 1;
  SetWindow();
  return ZU_OK;
}

ZuResult THDScaler::GetSignalTiming(void* out, uint8_t) {
  if (!out || !m_pWCE) return ZU_E_FAIL;
  TCustomTiming* record = static_cast<TCustomTiming*>(out);
  // The caller's memory must hold a whole TCustomTiming. Clearing it first means that no signal
  // yields an all-zero record with ZU_OK.
  memset(record, 0, sizeof *record);
  if (m_dwSignal == kUnsupported) {
    record->wHTotal = 3071;
    record->wVTotal = 1023;
    record->wHActive = 2815;
    record->wVActive = 767;
    record->ucHResPercentage = 100;
    record->ucVResPercentage = 100;
    return ZU_OK;
  }
  if (m_dwSignal == kNoSignal || m_dwSignal == 0 || m_dwFrameRate == 0) return ZU_OK;
  m_pWCE->GetStandardTiming(m_dwSignal, m_dwFrameRate, record);
  // The window service gives the frame's lines; an interlaced signal's field has half of them.
  if (!IsProgressiveSignal()) record->wVTotal = uint16_t(record->wVTotal >> 1);
  return ZU_OK;
}

// ------------------------------------------------------------------ front end

uint8_t THDScaler::GetSignalSyncPolarity(EOutputType output) {
  if (output > OUTPUT_CVBSOUT || !m_abEnabled[output]) return 0;
  // The page must be selected before the registers are touched. Register 0x40 is written 1 for the
  // main picture and 0 otherwise, and bit 0x20 of 0x4B is held set only around the two reads.
  kdSetPage(4);
  kdWriteReg(0x40, output == OUTPUT_MP ? 1 : 0);
  kdWriteBit(0x4B, 0x20, 1);
  const uint8_t p = kdReadReg(0x76);
  const uint8_t q = kdReadReg(0x77);
  kdWriteBit(0x4B, 0x20, 0);
  // With 0x76 reading 3, a clear bit 0 in 0x77 gives 3 | 4 = 7, and a set one gives 3.
  return uint8_t((p | (((q & 1) ^ 1) << 2)) & 7);
}

uint8_t THDScaler::GetPhase() { return pcscaler::GetPhase(); }

ZuResult THDScaler::SetPhase(uint8_t phase) {
  // The device keeps no copy of phase or PLL value; getters and setters go straight to the
  // pcscaler helpers.
  pcscaler::SetPhase(phase);
  return ZU_OK;
}

uint16_t THDScaler::GetPLL() { return uint16_t(pcscaler::GetPLL()); }

ZuResult THDScaler::SetPLL(uint16_t value) {
  pcscaler::WritePLL(value);
  return ZU_OK;
}
