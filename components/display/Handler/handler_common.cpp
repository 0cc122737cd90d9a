// The custom handlers' shared pieces.
#include "handler_common.h"

#include "hyxrt/hyx_os.h"

// Turns the small numbers carried by messages into log names, refuses those outside a handler's
// tables, and starts and stops timers through slots that hold their ids. The name functions accept
// any number, while the range checks decide whether it may be used as an index. A timer service
// must be attached before a start has an effect.
HYX_Logger* HandlerLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("SourceManager");
  return s_log;
}

namespace {

// `count` must equal the table's length, since it is the only bound on the lookup.
const char* Name(const char* const* names, uint32_t count, uint32_t value) { return value < count ? names[value] : "UNKNOWN"; }

}  // namespace

const char* OutputName(uint32_t output) {
  static const char* const kNames[] = {"MP", "PIP", "CVBSOUT"};
  return Name(kNames, 3, output);
}

const char* BlueScreenSourceName(uint32_t source) {
  static const char* const kNames[] = {"APPLICATION", "SIGNALSTATUS", "WINDOWSTYLE", "IMAGEMODE"};
  return Name(kNames, 4, source);
}

const char* VideoFreezeSourceName(uint32_t source) {
  static const char* const kNames[] = {"APPLICATION", "RFChange", "SIGNALSTATUS"};
  return Name(kNames, 3, source);
}

const char* FreeRunSourceName(uint32_t source) {
  static const char* const kNames[] = {"APPLICATION", "SIGNALSTATUS", "SIGNALWEAK_VCR"};
  return Name(kNames, 3, source);
}

bool InRange(uint32_t value, uint32_t count, const char* what) {
  if (value < count) return true;
  HYX_LOG(HandlerLog(), HYX_LOG_SEVERE, "Refused %s %u (0 to %u)", what, value, count - 1);
  return false;
}

bool MessageOutput(const TTMessage& message, EOutputType* output) {
  const uint32_t number = uint32_t(message.Word(1));
  if (!InRange(number, 3, "output")) return false;
  *output = EOutputType(number);
  return true;
}

THandlerTimers::~THandlerTimers() {
  if (m_pService) m_pService->Release();
}

void THandlerTimers::Attach(TITimerService* service) {
  if (!service || service == m_pService) return;
  service->AddRef();
  // The old service is released only after the new one is held.
  if (m_pService) m_pService->Release();
  m_pService = service;
}

void THandlerTimers::Start(uint32_t* slot, TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2) {
  // Overwriting a slot that still held an id would leave that timer running with nothing able to
  // stop it.
  Stop(slot);
  if (m_pService) *slot = m_pService->SetTimer(handler, period, flag1, flag2);
}

void THandlerTimers::Stop(uint32_t* slot) {
  if (*slot && m_pService) m_pService->KillTimer(*slot);
  *slot = 0;
}

void THandlerTimers::StopAll(uint32_t* const* slots, unsigned count) {
  hyx_vexo_sem_request();
  for (unsigned i = 0; i < count; i++) Stop(slots[i]);
  hyx_vexo_sem_release();
}
