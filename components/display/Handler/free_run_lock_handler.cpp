// The free-run lock handler: the three requesters' wishes, the CRTC control module write, the
// check timer and the output frame rate.
#include "free_run_lock_handler.h"

#include "display/frame_rate.h"
#include "hyxrt/hyx_conn.h"

namespace {

// Used for the tuner message, whose handling takes no channel from a device.
const uint32_t kRfChannel = 0x10004;
const uint32_t kMainPicture = 0x50000;
const uint32_t kNoSignal = 0x20001;

const char* WishName(uint32_t wish) { return wish == 1 ? "LOCK" : "FREERUN"; }

}  // namespace

// Stops the timer here as well as in DeActivate, so that a handler destroyed without deactivation
// leaves no timer aimed at it.
TFreeRunLockHandler::~TFreeRunLockHandler() {
  uint32_t* const slots[] = {&m_dwCheckTimerID};
  m_timers.StopAll(slots, 1);
}

ZuResult TFreeRunLockHandler::DeActivate() {
  uint32_t* const slots[] = {&m_dwCheckTimerID};
  m_timers.StopAll(slots, 1);
  return ZU_OK;
}

ZuResult TFreeRunLockHandler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  TITimerService* timers = nullptr;
  if (!TComponentCommon::GetUniqueModule(service, &timers, &m_pHXDHandler, &m_pParvoDevice)) {
    HYX_LOG(HandlerLog(), HYX_LOG_FATAL, "Can not get pTimer, pHXDHandler, pParvoDevice");
    return ZU_E_FAIL;
  }
  // The timers are attached before the settings are read, so the service is already in m_timers if
  // a later step fails.
  m_timers.Attach(timers);
  if (ZU_FAILED(service->GetDwordValue("dwFreeRunControlModule", &m_dwFreeRunControlModule))) {
    HYX_LOG(HandlerLog(), HYX_LOG_FATAL, "Can not get dwFreeRunControlModule");
    return ZU_E_FAIL;
  }
  // A missing default frame rate is not an error; the fallback is used until a lock to an ordinary
  // signal replaces it.
  if (ZU_FAILED(service->GetDwordValue("dwSystemDefaultFrameRate", &m_dwFreeRunFrameRate))) m_dwFreeRunFrameRate = 0x3000B;
  return ZU_OK;
}

ZuResult TFreeRunLockHandler::ProcessEvent(TTMessage* message) {
  if (!message) return ZU_E_FAIL;
  const uint32_t type = message->GetMessageType();
  if (type == MSG_TIMER) {
    OnTimer(uint32_t(message->Word(1)));
    return ZU_OK;
  }
  // Unrelated messages leave here with ZU_OK, before MessageOutput could turn them into a failure.
  if (type != MSG_BEFORE_SOURCE_CHANGE && type != MSG_BEFORE_SIGNAL_CHANGE && type != MSG_AFTER_SIGNAL_CHANGE &&
      type != MSG_FREE_RUN && type != MSG_TV_CHANNEL_CHANGED)
    return ZU_OK;
  EOutputType output = OUTPUT_MP;
  if (!MessageOutput(*message, &output)) return ZU_E_FAIL;
  TIDevice* device = message->Pointer<TIDevice>(2);
  switch (type) {
    case MSG_BEFORE_SOURCE_CHANGE:
      // The channel comes from the message, not from the device as in the signal change case.
      SetFreeRunLockMode(output, uint32_t(message->Word(3)), FREERUN_SIGNALSTATUS, 0);
      break;
    case MSG_BEFORE_SIGNAL_CHANGE:
      if (device) SetFreeRunLockMode(output, device->GetChannel(), FREERUN_SIGNALSTATUS, 0);
      break;
    case MSG_AFTER_SIGNAL_CHANGE:
      // No lock is requested here. The check timer asks for it once OnTimer finds the input
      // usable.
      if (output == OUTPUT_MP) RestartCheckTimer();
      break;
    case MSG_FREE_RUN: {
      const uint32_t source = uint32_t(message->Word(3));
      // The value indexes m_dwLockRequest, which has three entries, so it must be checked before
      // the cast.
      if (!InRange(source, 3, "free-run requester")) return ZU_E_FAIL;
      if (device) SetFreeRunLockMode(output, device->GetChannel(), EFreeRunLockSrc(source), message->Byte(4, 0));
      break;
    }
    default:  // MSG_TV_CHANNEL_CHANGED: the third byte is set for an analog channel of the tuner
      if (!message->Byte(2, 2)) break;
      // Free run has to be requested first: that request stops the check timer, and the restart
      // below would be lost if the two were swapped.
      SetFreeRunLockMode(output, kRfChannel, FREERUN_SIGNALSTATUS, 0);
      if (output == OUTPUT_MP) RestartCheckTimer();
      break;
  }
  return ZU_OK;
}

// Records one requester's wish, decides from all three, and writes the CRTC only if the decision,
// signal, frame rate or channel differs from the last successful write. ZU_OK therefore does not
// mean that a write took place: omitted locks, unchanged states and failed writes return it too.
ZuResult TFreeRunLockHandler::SetFreeRunLockMode(EOutputType output, uint32_t channel, EFreeRunLockSrc source,
                                                 uint8_t lock) {
  if (output != OUTPUT_MP) return ZU_E_FAIL;
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "Changing Lock(Channel:0x%08x, Level:%s, LOCK:%s", channel,
          FreeRunSourceName(source), lock ? "TRUE" : "FALSE");
  const uint32_t wish = lock ? 1 : 0;
  // The wish is stored before any decision, so a lock omitted now still counts later. With wishes
  // 1, 1, 0 a lock is held back; when the third requester changes to 1, its own call performs it.
  m_dwLockRequest[source] = wish;
  if (wish) {
    if (m_dwLockRequest[0] != 1 || m_dwLockRequest[1] != 1 || m_dwLockRequest[2] != 1) {
      HYX_LOG(HandlerLog(), HYX_LOG_INFO, "Omit CRTC lock from %s,Application(%s),Signal(%s),WeakVCR(%s)",
              FreeRunSourceName(source), WishName(m_dwLockRequest[0]), WishName(m_dwLockRequest[1]),
              WishName(m_dwLockRequest[2]));
      return ZU_OK;
    }
  } else {
    // One free-run wish is enough, whoever makes it. Stopping the timer keeps a pending check from
    // asking for the lock again straight away.
    m_timers.Stop(&m_dwCheckTimerID);
  }
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) return ZU_E_FAIL;
  const uint32_t signal = device->GetSignal();
  const uint32_t frameRate = device->GetFramerate();
  // m_byLockStatus starts at 0xFF, which equals neither wish, so the first decision is never taken
  // for a repeat.
  if (m_byLockStatus == wish && m_dwSignal == signal && m_dwFrameRate == frameRate && m_dwChannel == channel)
    return ZU_OK;
  // While the application holds free run and free run is in force, nothing is rewritten.
  if (m_dwLockRequest[FREERUN_APPLICATION] == 0 && m_byLockStatus == CRTC_FREERUN) return ZU_OK;
  // A write that failed leaves the remembered state, so the same request tries again.
  if (!WriteSingleCRTCModeModule(device, channel, ECRTCLockStatus(wish))) return ZU_OK;
  m_byLockStatus = uint8_t(wish);
  m_dwSignal = signal;
  m_dwFrameRate = frameRate;
  m_dwChannel = channel;
  return ZU_OK;
}

// Needs a non-null m_pHXDHandler; both callers test it first.
bool TFreeRunLockHandler::InSignalGroup(uint32_t signal) {
  return m_pHXDHandler->CheckAttrGroupContains(2, 0x2800D, signal) ||
         m_pHXDHandler->CheckAttrGroupContains(2, 0x2800C, signal);
}

// Selects the CRTC settings by a filter of channel, main picture, signal and frame rate. A lock
// uses the device's current signal and rate, free run uses the no-signal value and the remembered
// rate. It returns 0 without a device, handler or filter, or when the write fails.
uint8_t TFreeRunLockHandler::WriteSingleCRTCModeModule(TIDevice* device, uint32_t channel, ECRTCLockStatus status) {
  if (!device || !m_pHXDHandler) return 0;
  TIHXDFilter* filter = m_pHXDHandler->CreateFilter();
  if (!filter) return 0;
  filter->Add(channel);
  filter->Add(kMainPicture);
  bool ordinarySignal = false;
  uint32_t frameRate = 0;
  if (status == CRTC_LOCK) {
    const uint32_t signal = device->GetSignal();
    frameRate = device->GetFramerate();
    filter->Add(signal);
    filter->Add(frameRate);
    // Signals in either of the two groups are excluded, so their frame rate never becomes the
    // free-run rate.
    ordinarySignal = !InSignalGroup(signal);
    HYX_LOG(HandlerLog(), HYX_LOG_WARNING, "CRTC=>LOCK:Signal %X, Framerate %X", signal, frameRate);
  } else {
    filter->Add(kNoSignal);
    filter->Add(m_dwFreeRunFrameRate);
    HYX_LOG(HandlerLog(), HYX_LOG_WARNING, "CRTC=>FREERUN:No Signal, Framerate %X", m_dwFreeRunFrameRate);
  }
  const uint8_t written = m_pHXDHandler->WriteModuleFilter(m_dwFreeRunControlModule, filter);
  // Released before the result is examined, so the failure path does not leak the filter.
  filter->Release();
  if (!written) {
    HYX_LOG(HandlerLog(), HYX_LOG_WARNING, "Write CRTC module failed!");
    return 0;
  }
  // Free run keeps the frame rate of the last lock to an ordinary signal.
  if (ordinarySignal) m_dwFreeRunFrameRate = frameRate;
  return 1;
}

uint8_t TFreeRunLockHandler::SimpleWeakSigAndVCRDetect() {
  const tagVCRInfoStruct info = ReadVCRInfo();
  // All four conditions must hold. The noise limit is exclusive: 0x140 passes and 0x141 does not.
  const bool good = !info.bReg3CBit4 && !info.bReg3BBit2 && info.bVSyncLock == 1 && info.wNoiseLevel < 0x141;
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SimpleWeakSigAndVCRDetect: VCRInfo.wNoiseLevel is %x, VCRInfo.bVSyncLock is %x",
          unsigned(info.wNoiseLevel), unsigned(info.bVSyncLock));
  return good ? 1 : 0;
}

// Works in two stages. A tick that finds usable input not yet locked asks for the lock and leaves
// the timer alone; a later tick that finds the lock in force with the same signal, rate and
// channel stops it. If another requester holds free run, or the write failed, the next tick simply
// tries again.
ZuResult TFreeRunLockHandler::OnTimer(uint32_t id) {
  // Drops ticks of a timer that has since been stopped or replaced.
  if (id == 0 || id != m_dwCheckTimerID) return ZU_OK;
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  if (!device) return ZU_OK;
  const uint32_t signal = device->GetSignal();
  // Unusable input returns without stopping the timer, so the check goes on until the signal
  // settles.
  if (!device->GetSignalSyncStatus() || signal == 0x20001 || signal == 0x20000 || signal == 0) return ZU_OK;
  // The noise and sync test reads the analog decoder, so other devices skip it and rely on their
  // sync status alone.
  if (device->GetDeviceID() == DEVICE_PARVO && !SimpleWeakSigAndVCRDetect()) return ZU_OK;
  const uint32_t channel = device->GetChannel();
  const bool lockedUnchanged = m_byLockStatus == CRTC_LOCK && m_dwSignal == signal &&
                               m_dwFrameRate == device->GetFramerate() && m_dwChannel == channel;
  if (!lockedUnchanged) {
    SetFreeRunLockMode(OUTPUT_MP, channel, FREERUN_SIGNALSTATUS, 1);
    return ZU_OK;
  }
  // Reached only with the lock confirmed, so the register writes below are made once per settled
  // lock and not on every tick.
  m_timers.Stop(&m_dwCheckTimerID);
  uint32_t mode = 0;
  m_pHXDHandler->GetDefaultAttr(0x1000, &mode);
  if (mode == 0x10000011) {
    kdSetVyroLogicalPage(2);
    kdWriteReg(0x08, 0x00);
    kdWriteMask(0x09, 0x3F, 0x0A);
  }
  return ZU_OK;
}

// Gives the output rate in Hz. Unless locked, it is reduced to 50 for input rates of 25, 48 or 50
// and to 60 for all others, including when nothing has been written yet.
uint16_t TFreeRunLockHandler::GetCRTCFrameRate() {
  const uint16_t hz = uint16_t(FrameRateMaptoOrig(m_dwFrameRate));
  if (m_byLockStatus != CRTC_LOCK) return hz == 25 || hz == 48 || hz == 50 ? 50 : 60;
  kdSetVyroLogicalPage(2);
  const uint8_t r = kdReadReg(0x10);
  if (!m_pHXDHandler) return 0;
  // Signals of these groups report 60 whatever ratio the register holds.
  if (InSignalGroup(m_dwSignal)) return 60;
  // Bit 0x80 enables a ratio: the low four bits plus one multiply, bits 4 to 6 plus one divide.
  // With r = 0x94 and 24 Hz this is 24 * 5 / 2 = 60. Multiplying first keeps the integer division
  // from losing the fraction early.
  if (r & 0x80) return uint16_t(hz * ((r & 0x0F) + 1) / (((r & 0x70) >> 4) + 1));
  return hz;
}
