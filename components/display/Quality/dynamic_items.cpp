// The dynamic items over the dispatcher: dynamic contrast "hyx.quality.dci", motion compensation
// "hyx.quality.memc", the VLPF fix "hyx.quality.vlpf", black-bar detection "hyx.quality.bbd" and
// super resolution "hyx.quality.sres", with their handlers.
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_log.h"
#include "quality_items.h"

namespace {

HYX_Logger* DCILog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TDCI");
  return s_log;
}
HYX_Logger* SRESLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TSRES");
  return s_log;
}

// A u32 the caller lends, as the dispatcher's block value: a block of 4 bytes, so an attribute whose
// layout is longer (the backlight's curve point 1214) is refused with a log line rather than read
// past the caller's value.
uintptr_t Block(const uint32_t* value) { return reinterpret_cast<uintptr_t>(value); }
// A null value gives address 0 with length 0, so calls such as Init(nullptr) pass an empty block.
uint32_t Length(const uint32_t* value) { return value ? sizeof *value : 0; }

// A signal message about the main picture; with `needDevice`, one that names a device.
bool ForMainPicture(TTMessage* message, bool needDevice) {
  // Word 1 holds the output and slot 2 the device. Handlers that go on to use the device must pass
  // true, since only then is a message without one turned away here.
  return message->Word(1) == OUTPUT_MP && (!needDevice || message->Pointer<TIDevice>(2));
}

// Each list serves both registering and unregistering. Where a count is passed by hand it must
// match the list, or a type stays registered for a handler that has been deleted.
const uint32_t kDCITypes[] = {MSG_PQ_CHECK, MSG_AFTER_SIGNAL_CHANGE};
const uint32_t kVLPFTypes[] = {MSG_AFTER_SIGNAL_CHANGE};
const uint32_t kBBDTypes[] = {MSG_BEFORE_SIGNAL_CHANGE, MSG_AFTER_SIGNAL_CHANGE, MSG_VIDEO_STYLE_CHANGED};
const uint32_t kSRESTypes[] = {MSG_BEFORE_SIGNAL_CHANGE, MSG_AFTER_SIGNAL_CHANGE};

uint32_t s_lastCheckTick = 0;  // the previous type-0 message of the dynamic-contrast handler

}  // namespace

// ------------------------------------------------------------------ shared

uint8_t GetEventServices(TIModuleService* service, TEventServices* out) {
  // Without a service the output is left as it was; otherwise a failed lookup leaves a null
  // pointer, and 1 is returned only when both are found. Nothing is held yet: the caller calls
  // Hold once it is sure to go on.
  if (!service) return 0;
  if (ZU_FAILED(service->GetModule("hyx.timeservice", IID_TITimerService, reinterpret_cast<void**>(&out->timers))))
    out->timers = nullptr;
  if (ZU_FAILED(service->GetModule("hyx.messagemanager", IID_TIMessageManager, reinterpret_cast<void**>(&out->messages))))
    out->messages = nullptr;
  return out->timers && out->messages ? 1 : 0;
}

// The order matters: the timer is killed and the message types are unregistered before the handler
// is deleted, so neither can call a dead object. The services are released last because the steps
// above still use them.
void TEventServices::StopHandler(uint32_t* timerId, TQualityHandler* handler, const uint32_t* types, uint32_t count) {
  if (timers && timerId && *timerId) {
    timers->KillTimer(*timerId);
    *timerId = 0;
  }
  if (handler) {
    for (uint32_t i = 0; i < count && messages; i++) messages->UnregisterHandler(types[i], handler);
    delete handler;
  }
  // The flag ties one release to one Hold, so stopping twice, or after an activation that never
  // held the services, releases nothing extra.
  if (held) {
    timers->Release();
    messages->Release();
    held = false;
  }
}

// Starts from a default source, so with `size` false the width and height keep their default
// values.
void PQSourceOfDevice(TIDevice* device, bool size, _tagPQSOURCE* source) {
  *source = _tagPQSOURCE();
  source->dwChannel = device->GetChannel();
  source->dwSignal = device->GetSignal();
  source->ucFrameRate = TComponentCommon::GetMapFramerate(device->GetFramerate());
  if (!size) return;
  // Preset to 0, so a device that fills in nothing yields a size of 0. The end is exclusive: 100
  // to 2020 gives 1920.
  uint32_t start = 0, end = 0;
  device->GetDispHStartEnd(&start, &end);
  source->wWidth = uint16_t(end - start);
  start = end = 0;
  device->GetDispVStartEnd(&start, &end);
  source->wHeight = uint16_t(end - start);
}

// ------------------------------------------------------------------ dynamic contrast

ZuResult TDCIHandler::ProcessEvent(TTMessage* message) {
  // Runs the check on each type-0 message and passes on mode changes of the main picture. Other
  // messages are ignored, and the answer is 1 in every case.
  if (!message || !m_item) return 1;
  if (message->GetMessageType() == MSG_PQ_CHECK) {
    uint32_t in = hyxGetTickCount();
    m_item->Check();
    uint32_t out = hyxGetTickCount();
    // Logs the time since the previous check began, then the ticks before and after this one. The
    // unsigned subtraction stays right when the tick counter wraps.
    HYX_LOG(DCILog(), HYX_LOG_FINEST, "TDCIHandler::ProcessEvent: [%d]-in:%d,out:%d", int(in - s_lastCheckTick), int(in),
            int(out));
    s_lastCheckTick = in;
  } else if (message->GetMessageType() == MSG_AFTER_SIGNAL_CHANGE && ForMainPicture(message, true)) {
    _tagPQSOURCE source;
    PQSourceOfDevice(message->Pointer<TIDevice>(2), false, &source);
    m_item->ModeChange(&source);
  }
  return 1;
}

ZuResult TDCI::Write(uint8_t attribute, uint32_t value) {
  // Attribute 0 is the level; the other attributes go through Set.
  if (attribute != 0) return ZU_E_FAIL;
  return SetLevel(value);
}

ZuResult TDCI::Init(uint32_t*) {
  // The module data pointer gates this and the following methods: until an activation has obtained
  // it, they fail without reaching the dispatcher.
  if (!m_moduleData) return ZU_E_FAIL;
  HYX_LOG(DCILog(), HYX_LOG_INFO, "Init");
  // The algorithm takes nothing of the module data: it is the item's mark of a whole activation.
  kdPQInit(PQ_MASK_DCI4, 0, 0);
  return ZU_OK;
}

ZuResult TDCI::SetLevel(uint32_t level) {
  if (!m_moduleData) return ZU_E_FAIL;
  HYX_LOG(DCILog(), HYX_LOG_INFO, "SetLevel:%d", int(level));
  kdPQSetLevel(PQ_MASK_DCI4, level);
  return ZU_OK;
}

ZuResult TDCI::ModeChange(_tagPQSOURCE* source) {
  if (!m_moduleData) return ZU_E_FAIL;
  kdPQModeChange(PQ_MASK_DCI4, source);
  return ZU_OK;
}

ZuResult TDCI::Set(uint32_t attribute, uint32_t* value) {
  if (!m_moduleData) return ZU_E_FAIL;
  HYX_LOG(DCILog(), HYX_LOG_FINE, "TDCI::Set: dwAttr = %d", int(attribute));
  // Logged only for a non-null value; the dispatcher call below is made either way.
  if (value) HYX_LOG(DCILog(), HYX_LOG_FINE, "TDCI::Set: dwAttr = %d", int(*value));
  kdPQSet(PQ_MASK_DCI4, attribute, Block(value), Length(value));
  return ZU_OK;
}

ZuResult TDCI::Get(uint32_t attribute, uint32_t* value) {
  if (!m_moduleData) return ZU_E_FAIL;
  kdPQGet(PQ_MASK_DCI4, attribute, value, Length(value));
  return ZU_OK;
}

ZuResult TDCI::Check() {
  if (!m_moduleData) return ZU_E_FAIL;
  kdPQCheck(PQ_MASK_DCI4);
  // The backlight mask is checked right after dynamic contrast in the same pass, so one type-0
  // message drives both.
  kdPQCheck(PQ_MASK_PWM);
  return ZU_OK;
}

ZuResult TDCI::GetVerInfo(int8_t* text, uint8_t size) {
  if (!m_moduleData) return ZU_E_FAIL;
  kdPQGetVerInfo(PQ_MASK_DCI4, reinterpret_cast<char*>(text), size);
  return ZU_OK;
}

ZuResult TDCI::Activate(TIModuleService* service) {
  // Cleared first, so an activation that fails early leaves the item refusing calls instead of
  // working with the data of an earlier one.
  m_moduleData = nullptr;
  if (!service || !TComponentCommon::GetUniqueModule(service, &m_services.timers, &m_services.messages, &m_handler))
    return ZU_E_FAIL;
  uint32_t id = 0;
  if (ZU_FAILED(service->GetDwordValue("DCIModuleID", &id))) {
    HYX_LOG(DCILog(), HYX_LOG_FATAL, "Can not get DCIModuleID");
    return ZU_E_FAIL;
  }
  uint32_t length = 0;
  m_moduleData = m_handler->GetModuleData(id, 0, &length);
  if (!m_moduleData) {
    HYX_LOG(DCILog(), HYX_LOG_FATAL, "Get DCI Data wrong");
    return ZU_E_FAIL;
  }
  // The handler is made once every check passed: a failed activation leaves nothing behind.
  m_eventHandler = new TDCIHandler(this);
  // The services are held before the first registration, and Init comes after the data pointer is
  // set, since it would fail without it.
  m_services.Hold();
  for (uint32_t type : kDCITypes) m_services.messages->RegisterHandler(type, m_eventHandler);
  Init(nullptr);
  Enable();
  return ZU_OK;
}

ZuResult TDCI::DeActivate() {
  // Switched off before the handler goes. The timer argument is null because this item sets no
  // timer: its checks come from messages.
  Disable();
  m_services.Stop<TDCIHandler>(nullptr, &m_eventHandler, kDCITypes, 2);
  return ZU_OK;
}

// ------------------------------------------------------------------ forwarding items

ZuResult TPQDynamicItem::Init(uint32_t* parameter) {
  // This and the methods below pass the call on under the item's own mask. They return ZU_OK
  // whatever the dispatcher does, so success here does not show that an algorithm took the value.
  kdPQInit(m_mask, Block(parameter), Length(parameter));
  return ZU_OK;
}

ZuResult TPQDynamicItem::SetLevel(uint32_t level) {
  kdPQSetLevel(m_mask, level);
  return ZU_OK;
}

ZuResult TPQDynamicItem::ModeChange(_tagPQSOURCE* source) {
  kdPQModeChange(m_mask, source);
  return ZU_OK;
}

ZuResult TPQDynamicItem::Set(uint32_t attribute, uint32_t* value) {
  kdPQSet(m_mask, attribute, Block(value), Length(value));
  return ZU_OK;
}

ZuResult TPQDynamicItem::Get(uint32_t attribute, uint32_t* value) {
  kdPQGet(m_mask, attribute, value, Length(value));
  return ZU_OK;
}

ZuResult TPQDynamicItem::Check() {
  kdPQCheck(m_mask);
  return ZU_OK;
}

ZuResult TPQDynamicItem::GetVerInfo(int8_t* text, uint8_t size) {
  kdPQGetVerInfo(m_mask, reinterpret_cast<char*>(text), size);
  return ZU_OK;
}

// ------------------------------------------------------------------ VLPF fix and black bars


ZuResult TTimedItem::Activate(TIModuleService* service) {
  // With either service missing, the item stops here, before a handler or timer exists.
  if (!GetEventServices(service, &m_services)) return ZU_E_FAIL;
  // The subclass supplies the handler, while the timer, the registrations and the teardown are
  // shared. The message types come from the subclass constructor as a pointer and a count, so the
  // list must outlive the item; those used here are constants of this file.
  m_eventHandler = MakeHandler();
  m_services.Hold();
  m_timerId = m_services.timers->SetTimer(m_eventHandler, 60, 1, 1);
  for (uint32_t i = 0; i < m_typeCount; i++) m_services.messages->RegisterHandler(m_types[i], m_eventHandler);
  return ZU_OK;
}

ZuResult TTimedItem::DeActivate() {
  m_services.Stop(&m_timerId, &m_eventHandler, m_types, m_typeCount);
  return ZU_OK;
}

// Covers an item destroyed without DeActivate, so that no timer or message reaches it afterwards.
// The qualified name states that this class's version runs, as virtual calls in a destructor do
// not reach a subclass.
TTimedItem::~TTimedItem() { TTimedItem::DeActivate(); }

TVLPF::TVLPF() : TTimedItem(PQ_MASK_VLPF, kVLPFTypes, 1) {}

// The timer drives the check, and a signal change on the main picture passes on the new source
// without its size.
ZuResult TVLPF::OnEvent(TTMessage* message) {
  if (!message) return 1;
  if (message->GetMessageType() == MSG_TIMER) {
    Check();
  } else if (message->GetMessageType() == MSG_AFTER_SIGNAL_CHANGE && ForMainPicture(message, true)) {
    _tagPQSOURCE source;
    PQSourceOfDevice(message->Pointer<TIDevice>(2), false, &source);
    ModeChange(&source);
  }
  return 1;
}

TBBD::TBBD() : TTimedItem(PQ_MASK_BBD, kBBDTypes, 3) {}

ZuResult TBBD::OnEvent(TTMessage* message) {
  if (!message) return 1;
  uint32_t type = message->GetMessageType();
  if (type == MSG_TIMER) {
    Check();
  } else if (type == MSG_BEFORE_SIGNAL_CHANGE && ForMainPicture(message, false)) {
    uint32_t off = 0;
    Set(1013, &off);
  } else if ((type == MSG_AFTER_SIGNAL_CHANGE || type == MSG_VIDEO_STYLE_CHANGED) && ForMainPicture(message, true)) {
    _tagPQSOURCE source;
    // Unlike the other items here, this one asks for the picture size as well.
    PQSourceOfDevice(message->Pointer<TIDevice>(2), true, &source);
    ModeChange(&source);
    // Signals 0x20000 and 0x20001 leave detection off after the change. A video style change only
    // passes on the source and leaves the switch as it was.
    if (type == MSG_AFTER_SIGNAL_CHANGE && source.dwSignal != 0x20000 && source.dwSignal != 0x20001) {
      uint32_t on = 1;
      Set(1013, &on);
    }
  }
  return 1;
}

// ------------------------------------------------------------------ super resolution

uint32_t TSRESHandler::LevelBase(TIHXDFilter* filter, uint32_t attribute) {
  // The attribute yields a module id, the module is searched with the filter, and the index of the
  // matching state is the result. If a link of this chain is missing, the result stays 1.
  uint32_t v = 1, module = 0;
  m_item->Get(attribute, &module);
  TIHXDModule* m = module ? m_handler->GetModule(module) : nullptr;
  if (TIHXDState* state = m ? m->SelectByFilter(filter) : nullptr) v = state->GetStateIndex();
  return v;
}

ZuResult TSRESHandler::AfterSignalChange(TIDevice* device) {
  _tagPQSOURCE source;
  PQSourceOfDevice(device, false, &source);
  // The smart pointer owns the filter, so each of the early returns below frees it.
  ZunoAutoPtr<TIHXDFilter> filter(m_handler ? m_handler->CreateFilter() : nullptr);
  // Dropped before the checks, so that settings of the previous signal are not kept when none are
  // found for the new one.
  m_settings = nullptr;
  // Returning here, or below when no state matches, leaves super resolution off, as the message
  // before the change had set it.
  if (m_moduleId == 0 || !filter.Get()) return 1;
  filter->AddCondition(2, source.dwSignal);
  filter->AddCondition(1, source.dwChannel);
  TIHXDModule* module = m_handler->GetModule(m_moduleId);
  if (!module) {
    HYX_LOG(SRESLog(), HYX_LOG_FATAL, "Get SRES pSRESModule wrong.");
    return ZU_E_FAIL;
  }
  TIHXDState* state = module->SelectByFilter(filter.Get());
  if (!state) return 1;
  uint32_t length = 0;
  m_settings = m_handler->GetModuleData(m_moduleId, state->GetStateIndex(), &length);
  if (!m_settings) {
    HYX_LOG(SRESLog(), HYX_LOG_FATAL, "Get SRES Data wrong");
    return ZU_E_FAIL;
  }
  // The settings block goes in first; the level bases, the level, the switch and the mode change
  // follow it.
  m_item->SetBlock(1001, m_settings, length);
  // Added only after the settings were looked up with signal and channel alone, so this condition
  // narrows just the two LevelBase searches.
  filter->AddCondition(0x300C, 0x300C0001);
  uint32_t v = LevelBase(filter.Get(), 1038);
  m_item->Set(1040, &v);
  v = LevelBase(filter.Get(), 1039);
  m_item->Set(1041, &v);
  // Puts back the level saved before the change. It is then read again, so the switch follows what
  // the algorithm reports rather than what was sent: 0 turns it off, 3 turns it on.
  v = m_savedLevel;
  m_item->Set(1036, &v);
  m_item->Get(1036, &v);
  v = v ? 1 : 0;
  m_item->Set(1030, &v);
  m_item->ModeChange(&source);
  return 1;
}

ZuResult TSRESHandler::ProcessEvent(TTMessage* message) {
  if (!message || !m_item) return 1;
  switch (message->GetMessageType()) {
    case MSG_TIMER:
      m_item->Check();
      return 1;
    case MSG_BEFORE_SIGNAL_CHANGE:
      if (ForMainPicture(message, false)) {
        // Preset to 0, so a read that fills in nothing saves level 0. The level is saved before
        // the switch-off, for AfterSignalChange to restore.
        uint32_t v = 0;
        m_item->Get(1036, &v);
        m_savedLevel = v;
        v = 0;
        m_item->Set(1030, &v);
      }
      return 1;
    case MSG_AFTER_SIGNAL_CHANGE:
      return ForMainPicture(message, true) ? AfterSignalChange(message->Pointer<TIDevice>(2)) : 1;
    default:
      return 1;
  }
}

// The attribute is ignored, so each write sets the level, unlike TDCI::Write, which accepts only
// attribute 0.
ZuResult TSRES::Write(uint8_t, uint32_t value) {
  kdPQSetLevel(PQ_MASK_SRES, value);
  return ZU_OK;
}

void TSRES::SetBlock(uint32_t attribute, const void* data, uint32_t length) {
  // Carries the block's real length, where Set always describes a single 4-byte value; null data
  // is sent with length 0.
  kdPQSet(PQ_MASK_SRES, attribute, reinterpret_cast<uintptr_t>(data), data ? length : 0);
}

ZuResult TSRES::Check() {
  kdPQCheck(PQ_MASK_SRES);
  uint32_t resolution = 0;
  kdPQGet(PQ_MASK_SRES, 1032, &resolution, sizeof resolution);
  // The check runs on every timer tick, but the message goes out only when the resolution differs
  // from the last one seen. The new value is stored before sending, so a receiver that calls back
  // into Check does not cause a second message.
  if (resolution != m_lastResolution) {
    m_lastResolution = resolution;
    TMessageSender(m_services.messages).SendSRESChange(resolution);
  }
  return ZU_OK;
}

ZuResult TSRES::Enable() {
  uint32_t on = 1;
  // The same switch that the handler turns off before a signal change and sets again from the
  // level afterwards, so a setting made here lasts until the next change.
  return Set(1030, &on);
}

ZuResult TSRES::Disable() {
  uint32_t off = 0;
  return Set(1030, &off);
}

ZuResult TSRES::Activate(TIModuleService* service) {
  if (!service || !TComponentCommon::GetUniqueModule(service, &m_services.timers, &m_services.messages, &m_handler))
    return ZU_E_FAIL;
  uint32_t id = 0;
  if (ZU_FAILED(service->GetDwordValue("SRESModuleID", &id))) {
    HYX_LOG(SRESLog(), HYX_LOG_FATAL, "Can not get SRESModuleID");
    return ZU_E_FAIL;
  }
  // Made only after the services and the module id are found, so the failures above leave no
  // handler behind.
  m_eventHandler = new TSRESHandler(m_handler, this, id);
  m_services.Hold();
  m_timerId = m_services.timers->SetTimer(m_eventHandler, 20, 1, 1);
  for (uint32_t type : kSRESTypes) m_services.messages->RegisterHandler(type, m_eventHandler);
  Init(nullptr);
  return ZU_OK;
}

ZuResult TSRES::DeActivate() {
  // The timer stops along with both message types, so no further check runs once this returns.
  m_services.Stop(&m_timerId, &m_eventHandler, kSRESTypes, 2);
  return ZU_OK;
}
