// The HDMI input device: construction, activation, the accessors and the receiver registers it
// reads itself. Enabling, signal changes and windows are in hdmi_enable.cpp.
#include "hdmi_device.h"

#include <new>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "mode_detection.h"
#include "state_machines.h"

// The logger is looked up on the first call and kept in a function-local static, so later calls
// reuse the same pointer.
HYX_Logger* HdmiLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("DeviceHDMI");
  return s_log;
}

// Selecting the page and using the index port are two steps, so nothing may select another page
// between them. The page stays selected on return.
uint8_t HdmiReadIndexed(uint8_t page, uint8_t reg) {
  kdSetVyroLogicalPage(page);
  return kdReadIndexPort(reg);
}

void HdmiWriteIndexed(uint8_t page, uint8_t reg, uint8_t value) {
  kdSetVyroLogicalPage(page);
  kdWriteIndexPort(reg, value);
}

// The value is all ones or all zeros, so `bits` alone decides which register bits change; the
// others keep their state.
void HdmiWriteIndexedBits(uint8_t page, uint8_t reg, uint8_t bits, bool on) {
  kdSetVyroLogicalPage(page);
  kdWriteMaskIndexPort(reg, bits, on ? 0xFF : 0x00);
}

// The low byte sits at `low` and the high byte at the next register: 0x34 followed by 0x12 gives
// 0x1234.
uint16_t HdmiReadIndexed16(uint8_t page, uint8_t low) {
  return uint16_t(HdmiReadIndexed(page, low) | (HdmiReadIndexed(page, uint8_t(low + 1)) << 8));
}

namespace {
uint8_t PacketByte(uint8_t reg) { return HdmiReadIndexed(0x2C, reg); }
}  // namespace

// `frame` must hold 29 bytes: three header bytes, the checksum and up to 25 payload bytes. The
// frame is accepted when all bytes add up to 0 modulo 256: header 0x82, 0x02, 0x0D with a zero
// payload sums to 0x91 and needs checksum 0x6F. After a false return `frame` still holds whatever
// was read.
bool HdmiReadInfoFrame(uint8_t first, uint8_t* frame, uint8_t (*read)(uint8_t reg)) {
  if (!read) read = PacketByte;
  for (uint8_t i = 0; i < 4; i++) frame[i] = read(uint8_t(first + i));
  const uint8_t length = frame[2];
  // This check must come before the loop, because the length comes from the packet and bounds the
  // writes into `frame`.
  if (length == 0 || length > 25) return false;
  uint8_t sum = uint8_t(frame[0] + frame[1] + frame[2] + frame[3]);
  for (uint8_t i = 0; i < length; i++) {
    frame[4 + i] = read(uint8_t(first + 4 + i));
    sum = uint8_t(sum + frame[4 + i]);
  }
  return sum == 0;
}

namespace {
// A difference of up to 3 either way is tolerated: for 1125, stored values 1122 to 1128 are
// inside. With `current` below 3 the unsigned lower bound wraps to a huge number, so the answer is
// true whatever is stored.
bool Outside(uint16_t current, uint16_t stored) {
  return !(uint32_t(current) - 3u <= stored && stored <= uint32_t(current) + 3u);
}
}  // namespace

bool HdmiTimingChanged(const THDMITiming& now, const THDMITiming& stored) {
  // The subtraction is signed so that a falling clock gives a small negative drift; 3 units either
  // way still count as unchanged.
  const int drift = int(now.clock) - int(stored.clock);
  return Outside(now.hTotal, stored.hTotal) || Outside(now.vTotal, stored.vTotal) || drift > 3 || drift < -3 ||
         now.hdmiMode != stored.hdmiMode;
}

// The flag is tested only after the sleep, so a stop takes up to `ms` to be noticed. It then
// unwinds the whole measurement by exception, which the caller has to catch, as SetFramerate does.
void HdmiDetectionSleep(uint32_t ms, const volatile uint8_t* stop) {
  hyxSleepRelease(ms);
  if (*stop) throw THDMIDetectionStopped();
}

// `code` fixes the family and `hz` only picks the member within it, so a 50 Hz code measured at 60
// stays HDMI_RATE_50. In the first family 44 gives 30, 45 to 90 give 60 and 91 gives 120. Codes
// outside both families come back unchanged.
uint32_t HdmiRateOfFamily(uint32_t code, uint32_t hz) {
  switch (code) {
    case HDMI_RATE_30:
    case HDMI_RATE_60:
    case HDMI_RATE_120:
      return hz < 45 ? HDMI_RATE_30 : hz >= 91 ? HDMI_RATE_120 : HDMI_RATE_60;
    case HDMI_RATE_25:
    case HDMI_RATE_50:
    case HDMI_RATE_100:
      return hz < 37 ? HDMI_RATE_25 : hz >= 76 ? HDMI_RATE_100 : HDMI_RATE_50;
    default:
      return code;
  }
}

// ------------------------------------------------------------------ life

THDMI::THDMI() : m_pFormat(new PictureFormat) {}

THDMI::~THDMI() {
  for (unsigned output = 0; output <= OUTPUT_CVBSOUT; output++)
    if (m_bEnabled[output]) Disable(EOutputType(output));
  // The objects may go only after the loop above, since timers tick them until the last output is
  // disabled.
  delete m_pStateMachine;
  m_pStateMachine = nullptr;
  delete m_pFormat;
  delete m_pModeDetection;
  m_pModeDetection = nullptr;
}

ZuResult THDMI::Activate(TIModuleService* service) {
  m_pModuleService = service;
  uint32_t moduleId = 0;
  if (!service || ZU_FAILED(service->GetDwordValue("HDMIModeDetectionModuleID", &moduleId))) {
    HYX_LOG(HdmiLog(), HYX_LOG_FATAL, "Can not get hdmi modedetection ID!");
    return ZU_E_FAIL;
  }
  if (!TComponentCommon::GetUniqueModule(service, &m_pHXDHandler, &m_pMessageManager, &m_pWCE)) {
    HYX_LOG(HdmiLog(), HYX_LOG_FATAL, "Get pHXDHandler && pMessageManager && pWCE failed!");
    return ZU_E_FAIL;
  }
  uint32_t length = 0;
  const void* table = m_pHXDHandler->GetModuleData(moduleId, 0, &length);
  // A repeated activation keeps the existing mode detection, so a version set after the first one
  // no longer changes its kind.
  if (!m_pModeDetection) {
    // A table shorter than 4 bytes is passed on as null; activation still succeeds.
    const uint8_t* reference = length >= 4 ? static_cast<const uint8_t*>(table) : nullptr;
    if (m_eHDMIVersion == HDMI_VERSION_SECOND_FAMILY)
      m_pModeDetection = new THDMIModeDetectionSLI(m_pHXDHandler, this, reference);
    else
      m_pModeDetection = new THDMIModeDetectionOthers(m_pHXDHandler, this, reference);
  }
  return ZU_OK;
}

// The caller owns the new object. An unknown version gives null here, whereas Activate falls back
// to THDMIModeDetectionOthers.
TIHDMIStateMachine* THDMI::MakeStateMachine() {
  const THDMIOutputs outputs = {m_bEnabled};
  switch (m_eHDMIVersion) {
    case HDMI_VERSION_11: return new THDMIStateMachine11(this);
    case HDMI_VERSION_13: return new THDMIStateMachine13(this, outputs);
    case HDMI_VERSION_SECOND_FAMILY: return new THDMIStateMachineSLI(this);
    default: return nullptr;
  }
}

// ------------------------------------------------------------------ accessors

void THDMI::GetPair(const Window& w, unsigned first, uint32_t* a, uint32_t* b) const {
  // `first` is 0 for the horizontal pair, 2 for the vertical pair and 4 for the zooms. Either
  // pointer may be null.
  if (a) *a = w.v[first];
  if (b) *b = w.v[first + 1];
}

ZuResult THDMI::GetDispHStartEnd(uint32_t* start, uint32_t* end) {
  GetPair(m_dispWindow[1], 0, start, end);
  return ZU_OK;
}
ZuResult THDMI::GetDispVStartEnd(uint32_t* start, uint32_t* end) {
  GetPair(m_dispWindow[1], 2, start, end);
  return ZU_OK;
}
ZuResult THDMI::GetDispHVZoom(uint32_t* horizontal, uint32_t* vertical) {
  GetPair(m_dispWindow[1], 4, horizontal, vertical);
  return ZU_OK;
}
ZuResult THDMI::GetCapHStartEnd(uint32_t* start, uint32_t* end) {
  GetPair(m_capWindow[1], 0, start, end);
  return ZU_OK;
}
ZuResult THDMI::GetCapVStartEnd(uint32_t* start, uint32_t* end) {
  GetPair(m_capWindow[1], 2, start, end);
  return ZU_OK;
}
ZuResult THDMI::GetCapHVZoom(uint32_t* horizontal, uint32_t* vertical) {
  GetPair(m_capWindow[1], 4, horizontal, vertical);
  return ZU_OK;
}
ZuResult THDMI::GetWinKeyHStartEnd(uint32_t* start, uint32_t* end) {
  // The 16-bit value is sign-extended before the cast, so -8 is returned as 0xFFFFFFF8 and the
  // caller must read it as signed.
  if (start) *start = uint32_t(int32_t(m_winKey[1][0]));
  if (end) *end = uint32_t(int32_t(m_winKey[1][1]));
  return ZU_OK;
}
ZuResult THDMI::GetWinKeyVStartEnd(uint32_t* start, uint32_t* end) {
  if (start) *start = uint32_t(int32_t(m_winKey[1][2]));
  if (end) *end = uint32_t(int32_t(m_winKey[1][3]));
  return ZU_OK;
}

uint8_t THDMI::IsProgressiveSignal() {
  // Without the settings database the signal counts as progressive.
  if (!m_pHXDHandler) return 1;
  return m_pHXDHandler->CheckAttrGroupContains(2, 0x2800A, m_dwSignal) ? 0 : 1;
}

ZuResult THDMI::SetFramerate(uint32_t rate) {
  if (!m_pStateMachine) return ZU_E_FAIL;
  try {
    // The assignment happens only if the measurement returns, so a stop leaves the previous rate
    // in place.
    m_dwFrameRate = m_pStateMachine->GetHDMIRealVRate(rate);
  } catch (const THDMIDetectionStopped&) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "SetFramerate: detection stopped, the frame rate stays 0x%08X",
            m_dwFrameRate);
    return ZU_E_FAIL;
  }
  return ZU_OK;
}

uint8_t THDMI::CheckHDMIOrDVI() {
  if (!m_pStateMachine) return uint8_t(m_dwLastHDMIOrDVI);
  const uint32_t state = m_pStateMachine->IsHDMINotDVI() ? 1 : 0;
  // The initial 0xFF matches neither state, so the first check with a state machine always reports
  // to the handler.
  if (state != m_dwLastHDMIOrDVI) {
    if (m_pHDMIToFromDVIHandler) m_pHDMIToFromDVIHandler(int(state));
    m_dwLastHDMIOrDVI = state;
  }
  return uint8_t(m_dwLastHDMIOrDVI);
}

void THDMI::kdSetHDMIHotPlugHandler(void (*handler)(uint8_t)) {
  // The handler is kept even when there is no state machine yet to receive it.
  m_pHotPlugHandler = handler;
  if (m_pStateMachine) m_pStateMachine->SetHotPlugHandler(handler);
}

void THDMI::kdSetHDMIEQToggleHandler(void (*handler)()) {
  m_pEQToggleHandler = handler;
  if (m_pStateMachine) m_pStateMachine->SetEQToggleHandler(handler);
}

void THDMI::SetFreeRunLock(uint8_t on) {
  TISourceManager* sourceManager = nullptr;
  // The source manager is not used afterwards; its absence just means no message is sent.
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return;
  TMessageSender sender(m_pModuleService);
  for (unsigned output = 0; output <= OUTPUT_CVBSOUT; output++)
    if (Active(output)) sender.SendFreeRun(EOutputType(output), this, FREERUN_SIGNALSTATUS, on);
}

// ------------------------------------------------------------------ receiver registers

uint8_t THDMI::GetSignalSyncStatus() {
  const uint8_t status = HdmiReadIndexed(0x2B, 0x14);
  // Both low status bits must be set: 0x07 passes, 0x01 does not. The mode detection must also
  // report a stable signal.
  if ((status & 0x03) != 0x03 || !m_pModeDetection || !m_pModeDetection->GetSignalStableStatus()) return 0;
  // 0x20001, the value the signal field starts with, counts as no sync.
  return m_dwSignal != 0x20001 ? 1 : 0;
}

uint8_t THDMI::GetSignalSyncPolarity(EOutputType output) {
  if (output > OUTPUT_CVBSOUT || !m_bEnabled[output]) return 0;
  const uint8_t v = HdmiReadIndexed(0x2B, 0x70);
  // The two low bits trade places: 0x01 is returned as 2 and 0x02 as 1.
  return uint8_t(((v >> 1) & 1) | ((v & 1) << 1));
}

uint8_t THDMI::GetPolarity() {
  kdSetVyroLogicalPage(5);
  return kdReadReg(0x76) & 0x03;
}

uint8_t THDMI::GetPhase() {
  kdSetVyroLogicalPage(0x20);
  // The phase occupies bits 1 to 6, hence the shift here and the 0x7E mask in SetPhase.
  return uint8_t((kdReadReg(0xC0) >> 1) & 0x3F);
}

ZuResult THDMI::SetPhase(uint8_t phase) {
  kdSetVyroLogicalPage(0x20);
  // Only six bits of the phase are used, so 0x45 is stored as phase 5, written as 0x0A.
  kdWriteMask(0xC0, 0x7E, uint8_t((phase & 0x3F) << 1));
  return ZU_OK;
}

ZuResult THDMI::SetPLL(uint32_t value) {
  kdSetVyroLogicalPage(0x20);
  // The low 7 bits go into bits 1 to 7 of 0xBC and the next 8 into 0xBB; higher bits are dropped.
  // 0x1234 is written as 0x68 and 0x24.
  kdWriteMask(0xBC, 0xFE, uint8_t((value & 0x7F) << 1));
  kdWriteReg(0xBB, uint8_t(value >> 7));
  // The bit is pulsed only after both parts of the value are written, and the call blocks during
  // the pulse.
  kdWriteBit(0xB5, 0x20, 1);
  hyxSleep(5);
  kdWriteBit(0xB5, 0x20, 0);
  return ZU_OK;
}

uint8_t THDMI::GetAVMuteStatus() {
  if (m_eHDMIVersion != HDMI_VERSION_13) return 0;
  // The masked bit is returned unshifted, so callers must test for nonzero, not for 1.
  return HdmiReadIndexed(0x2B, 0x15) & 0x04;
}
