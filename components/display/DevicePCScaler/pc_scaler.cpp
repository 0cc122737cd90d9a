// The PC input device: life, activation, the outputs, signal changes, the front end's clock and
// phase, the auto phase and the frame-buffer clearing. Windows are in pc_scaler_window.cpp.
#include "pc_scaler.h"

#include <math.h>
#include <stdlib.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "pc_scaler_parts.h"

namespace {

const uint32_t kDetectPeriod = 10;

// Any other code counts as a mode, and SetSignal then writes modules and windows for it.
bool Usable(uint32_t signal) { return signal != TPCScaler::kUnsupported && signal != TPCScaler::kNoSignal; }

}  // namespace

HYX_Logger* PCScalerLog() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DevicePCScaler");
  return s_log;
}

// ------------------------------------------------------------------ life

TPCScaler::TPCScaler(const std::string& storePath) : m_store(storePath) { m_store.ReadAutoPosWin(); }

// Disabling the outputs first lets the last one stop the detection timer before the detector is
// given up.
TPCScaler::~TPCScaler() {
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++)
    if (m_abEnabled[o]) Disable(EOutputType(o));
  // A pass asleep in the detector now (the display lock released) deletes it when it ends.
  TSyncMeasurement::Dispose(m_pModeDetection);
  m_pModeDetection = nullptr;
}

ZuResult TPCScaler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  TIHXDHandler* handler = nullptr;
  if (!service || !TComponentCommon::GetUniqueModule(service, &handler)) return ZU_E_FAIL;
  uint32_t id = 0;
  if (ZU_FAILED(service->GetDwordValue("PCModeDetectionModuleID", &id))) {
    HYX_LOG(PCScalerLog(), HYX_LOG_FATAL, "Can not get PC modedetection ID!");
    return ZU_E_FAIL;
  }
  uint32_t length = 0;
  // The length goes along unchecked here; the detector's constructor tests both pointer and length
  // and stays without rows when they do not suffice.
  const uint8_t* record = static_cast<const uint8_t*>(handler->GetModuleData(id, 0, &length));
  // A repeated Activate replaces the detector only while it is not running.
  if (m_pModeDetection && m_dwTimerID) return ZU_OK;
  TSyncMeasurement::Dispose(m_pModeDetection);
  // Creating the detector does not start it. Enable sets the timer, and refuses to work until a
  // detector exists.
  m_pModeDetection = new TPCModeDetection(handler, this, record, length);
  return ZU_OK;
}

// ------------------------------------------------------------------ plain accessors

ZuResult TPCScaler::Pair(const Window& w, unsigned first, uint32_t* a, uint32_t* b) {
  if (a) *a = w.v[first];
  if (b) *b = w.v[first + 1];
  return ZU_OK;
}

ZuResult TPCScaler::KeyPair(unsigned first, uint32_t* a, uint32_t* b) {
  // The step through int32_t keeps the sign: a stored -8 comes out as 0xFFFFFFF8.
  if (a) *a = uint32_t(int32_t(m_aWinKey[1][first]));
  if (b) *b = uint32_t(int32_t(m_aWinKey[1][first + 1]));
  return ZU_OK;
}

ZuResult TPCScaler::SetStyle(EOutputType output, uint32_t style) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  m_adwStyle[output] = style;
  SetWindow();
  return ZU_OK;
}

uint8_t TPCScaler::IsProgressiveSignal() {
  TIHXDHandler* handler = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &handler)) return 0;
  // A signal counts as progressive when it is not in attribute group 0x2800A. Without the database
  // the answer is 0.
  return handler->CheckAttrGroupContains(2, 0x2800A, m_dwSignal) == 0 ? 1 : 0;
}

uint32_t TPCScaler::GetCurSignal() const { return pcscaler::CurSignal(m_dwSignal, m_dwSOG); }

// ------------------------------------------------------------------ outputs

void TPCScaler::AddCaptureFormat(TIHXDHandler* handler, TIHXDFilter* filter, uint32_t channel, uint32_t signal) {
  uint32_t format = 0;
  if (handler->GetCaptureFormat(channel, signal, &format)) filter->Add(format);
}

// The first output to be enabled starts with default signal codes and the detection timer; a
// further one joins the running signal. An output in image mode is only marked as enabled.
ZuResult TPCScaler::Enable(EOutputType output, uint32_t channel) {
  if (output > OUTPUT_CVBSOUT || !m_pModeDetection) return ZU_E_FAIL;
  if (m_abImageMode[output]) {
    m_abEnabled[output] = 1;
    return ZU_OK;
  }
  TIHXDHandler* handler = nullptr;
  TIMessageManager* messages = nullptr;
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &handler, &messages, &sourceManager)) return ZU_E_FAIL;
  TMessageSender sender(messages);
  ZunoAutoPtr<TIHXDFilter> filter(handler->CreateFilter());
  if (!filter.Get()) return ZU_E_FAIL;
  filter->Add(TComponentCommon::DeviceOutputToMPPIP(output));

  // The window manager is optional: without it the PIP style keeps its earlier value and enabling
  // goes on.
  m_pWindowManager = nullptr;
  if (TComponentCommon::GetUniqueModule(m_pModuleService, &m_pWindowManager))
    m_adwStyle[OUTPUT_PIP] = m_pWindowManager->GetWindowStyle(1);
  else
    m_pWindowManager = nullptr;

  if (output == OUTPUT_CVBSOUT) {
    // The CVBS output keeps its input channel apart, so enabling it does not change m_dwChannel,
    // which the capture format lookup below still uses.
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

  // The count must be taken before this output's own flag is set, or the first output would take
  // the branch for a running input.
  if (TComponentCommon::GetEnableCount(m_abEnabled)) {
    // Another output already shows the input: the running signal, no message, detection goes on.
    m_abEnabled[output] = 1;
    filter->Add(m_dwSignal);
    filter->Add(m_dwFrameRate);
    AddCaptureFormat(handler, filter.Get(), m_dwChannel, m_dwSignal);
    handler->WriteModules(filter.Get());
    SetWindow();
    return ZU_OK;
  }

  m_abEnabled[output] = 1;
  sender.SendBeforeSignalChange(output, this);
  // Nothing has been measured yet, so the modules are written for the defaults; the detector's
  // first report replaces them through SetSignal.
  filter->Add(GetDefaultSignal());
  filter->Add(GetDefaultFrameRate());
  filter->Add(GetDefaultSOG());
  AddCaptureFormat(handler, filter.Get(), m_dwChannel, GetDefaultSignal());
  handler->WriteModules(filter.Get());
  SetWindow();

  m_pModeDetection->ClearFlag();
  m_pModeDetection->SetDetectOutput(output);
  TITimerService* timers = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
  // Takes back the stop that an earlier Disable left set. It has to happen before the timer
  // exists, so that the first pass does not find the old stop.
  m_pModeDetection->SetDetectionStop(0);
  m_dwTimerID = timers->SetTimer(m_pModeDetection, kDetectPeriod, 1, 1);
  return ZU_OK;
}

ZuResult TPCScaler::Disable(EOutputType output) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  m_abEnabled[output] = 0;
  // Timer, channel and signal belong to all outputs together and are dropped only with the last
  // one. The custom window flag below is cleared whichever output goes.
  if (TComponentCommon::GetEnableCount(m_abEnabled) == 0) {
    if (m_dwTimerID) {
      TITimerService* timers = nullptr;
      if (!TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
      // A pass sleeping now gives up when it takes the display lock back.
      m_pModeDetection->SetDetectionStop(1);
      timers->KillTimer(m_dwTimerID);
      m_dwTimerID = 0;
    }
    m_dwChannel = 0;
    m_dwSignal = kNoSignal;
  }
  m_bCustomWindow = 0;
  return ZU_OK;
}

// ------------------------------------------------------------------ signal changes

ZuResult TPCScaler::SetSignal(uint32_t signal) {
  TISourceManager* sourceManager = nullptr;
  TIHXDHandler* handler = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager, &handler)) return ZU_E_FAIL;
  TMessageSender sender(m_pModuleService);
  // The new code is stored before any message goes out, so a receiver that asks this device for
  // its signal gets the new one.
  m_dwSignal = signal;
  ZunoAutoPtr<TIHXDFilter> filter(handler->CreateFilter());
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendBeforeSignalChange(EOutputType(o), this);
    sender.SetVideoFreeze(EOutputType(o), FREEZE_SIGNALSTATUS, 0);
  }
  if (Usable(signal)) {
    // Without a filter the module writes are skipped, but the PLL reset, the windows and the
    // closing messages still follow.
    if (filter.Get()) {
      // One filter for every output: a later output's write sees the earlier outputs' items too.
      for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
        if (!Running(o)) continue;
        filter->Add(m_dwChannel);
        filter->Add(m_dwSignal);
        filter->Add(m_dwFrameRate);
        filter->Add(m_dwSOG);
        sender.SendInSignalChanging(EOutputType(o), this, m_dwSignal, m_dwFrameRate);
        filter->Add(TComponentCommon::DeviceOutputToMPPIP(EOutputType(o)));
        if (o == OUTPUT_CVBSOUT) {
          TComponentCommon::SetCVBSOutOutputSignal(sourceManager);
          filter->Add(kNoChannel);
          filter->Add(m_dwCVBSOutInputChannel);
          filter->Add(sourceManager->GetCVBSOutOutputChannel());
          filter->Add(sourceManager->GetCVBSOutOutputSignal());
        }
        AddCaptureFormat(handler, filter.Get(), m_dwChannel, m_dwSignal);
        handler->WriteModules(filter.Get());
      }
    }
    if (m_pModeDetection) m_pModeDetection->ResetLLPLL();
    // ClearVGAFB works from m_aCapWin[1], so the windows are set before it runs.
    SetWindow();
    ClearVGAFB();
  } else {
    // No mode: try the other sampling clock so that the detector can lock.
    const uint32_t pll = GetPLL();
    const uint32_t next = pcscaler::ToggledPLL(pll);
    if (next != pll) SetPLL(next);
  }
  // Sent for unusable signals too, so that each SendBeforeSignalChange is followed by its
  // SendAfterSignalChange.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!Running(o)) continue;
    sender.SendVideoUpdateToAudio(EOutputType(o));
    sender.SendAfterSignalChange(EOutputType(o), this);
  }
  return ZU_OK;
}

// ------------------------------------------------------------------ front end

ZuResult TPCScaler::EnableAutophase(uint8_t on) {
  IAutoPhase* autoPhase = nullptr;
  TIWindow* window = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &autoPhase, &window)) return ZU_E_FAIL;
  window->SetAutoPhase(on ? autoPhase : nullptr);
  return ZU_OK;
}

ZuResult TPCScaler::SetPhase(uint8_t phase) {
  pcscaler::SetPhase(phase);
  return ZU_OK;
}

uint8_t TPCScaler::GetPhase() { return pcscaler::GetPhase(); }

ZuResult TPCScaler::SetPLL(uint32_t value) {
  pcscaler::SetPLL(value);
  return ZU_OK;
}

uint32_t TPCScaler::GetPLL() { return pcscaler::GetPLL(); }

uint8_t TPCScaler::SaveAutoPosWin(TWindow* window) {
  // The window is filed under GetCurSignal, which combines signal and sync type, not under the
  // bare m_dwSignal. A lookup has to use the same code to find it.
  return m_store.SaveAutoPosWin(window, GetCurSignal(), m_dwFrameRate, TPCAutoPosStore::kPCChannel);
}

// Moves both frame-buffer addresses forward for a moment while registers on page 5 are changed,
// then puts the addresses back. It runs only when the measured frame has no more lines than the
// standard timing.
void TPCScaler::ClearVGAFB() {
  TIWindow* window = nullptr;
  if (!m_pModeDetection || !TComponentCommon::GetUniqueModule(m_pModuleService, &window)) return;
  TCustomTiming standard = {};
  if (!window->GetStandardTiming(m_dwSignal, m_dwFrameRate, &standard)) return;
  const double fh = m_pModeDetection->GetSignalHFreq(), fv = m_pModeDetection->GetSignalVFreq();
  // Line rate over frame rate gives the lines per frame: 48360 / 60 = 806. A zero fv makes this
  // infinite or NaN, which the next test rejects.
  const double measured = fh / fv;
  // No measurement yet (or a broken one): nothing is known to clear.
  if (!(fh > 0) || !(fv > 0) || !isfinite(measured)) return;
  if (measured > standard.wVTotal) return;
  uint32_t fb0 = 0, fb1 = 0;
  kdGetFBAddr(0, &fb0);
  kdGetFBAddr(1, &fb1);
  const int pitch = kdGetRowByte(2);
  // Also guards the division by pitch below.
  if (pitch <= 0) return;
  uint32_t half = uint32_t(m_aCapWin[1].v[3] - m_aCapWin[1].v[2]) / 2;
  kdSetVyroLogicalPage(0);
  // Bit 0x10 of register 0xA9 decides whether the whole distance between the two buffers counts or
  // half of it.
  const uint32_t divisor = (kdReadReg(0xA9) & 0x10) ? 1 : 2;
  const uint32_t distance = fb1 > fb0 ? fb1 - fb0 : fb0 - fb1;
  const uint32_t lines = distance / divisor / uint32_t(pitch);
  // With buffers 3145728 bytes apart, a pitch of 2048 and the bit clear, lines is 3145728 / 2 /
  // 2048 = 768. A capture height of 768 makes half 384, so delta is 384 (0x180): 0x80 goes to 0x57
  // and 1 to the low four bits of 0x58.
  const uint16_t delta = uint16_t(lines - half);
  kdSetVyroLogicalPage(5);
  const uint8_t saved57 = kdReadReg(0x57), saved58 = kdReadReg(0x58);
  kdWriteReg(0x57, uint8_t(delta & 0xFF));
  kdWriteMask(0x58, 0x0F, uint8_t((delta >> 8) & 0x0F));
  kdWriteBit(0x67, 0x01, 1);
  kdWriteReg(0x68, 0);
  kdWriteReg(0x69, 0);
  kdWriteReg(0x6A, 0);
  kdSetVyroLogicalPage(0x1C);
  kdWriteIndexPort(0x26, 7);
  kdSetVyroLogicalPage(0);
  // With the bit clear the shift is twice half, 768 lines in the example above; with it set the
  // shift stays at 384. Page 0 must be selected again for this read.
  if (!(kdReadReg(0xA9) & 0x10)) half *= 2;
  kdSetFBAddr(0, fb0 + half * uint32_t(pitch));
  kdSetFBAddr(1, fb1 + half * uint32_t(pitch));
  kdSleep(60);
  // The original addresses return before 0x57 and 0x58 do, and bit 0 of 0x67 is cleared only after
  // a further wait. An early return added after the first write would leave the display shifted or
  // these registers altered.
  kdSetFBAddr(0, fb0);
  kdSetFBAddr(1, fb1);
  kdSetVyroLogicalPage(5);
  kdWriteReg(0x57, saved57);
  kdWriteReg(0x58, saved58);
  kdSleep(20);
  kdWriteBit(0x67, 0x01, 0);
}
