// Movie detection "hyx.quality.moviedetect": the front of the motion level control (pq_mv.h). Each
// check message runs a cycle and writes the attribute-database modules of the decided motion
// levels; a signal change of the main picture pauses the control and restarts it with the
// parameter block of the new channel and signal.
#include "hyxrt/hyx_log.h"
#include "pq_algorithms.h"
#include "pq_mv.h"
#include "quality_items.h"

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TMovieDetect");
  return s_log;
}

// Activate registers the handler for these types and DeActivate unregisters the same list with a
// count of 3, so a type added here needs that count raised too.
const uint32_t kMovieTypes[] = {MSG_PQ_CHECK, MSG_BEFORE_SIGNAL_CHANGE, MSG_AFTER_SIGNAL_CHANGE};
const uint16_t kLevelAttribute = 0x300C;
// The attribute number sits in the upper half and the level's index in the lower, so index 2 gives
// 0x300C0002.
const uint32_t kLevelItems = 0x300C0000;

// The process-wide memory of Check.
bool s_firstCheck = true;
uint32_t s_lastSwitch5 = 0;
uint32_t s_lastSwitch4 = 0;

// The value starts at 0, so a read that fills in nothing counts as switch off, level 0 or no
// module.
uint32_t MVAttr(uint32_t id) {
  uint32_t v = 0;
  kdPQMVGetAttr(id, &v, sizeof v);
  return v;
}
// For attributes that answer two words: both are read, since the size tells the control how much
// room there is, and the second one is returned.
uint32_t MVAttrSecond(uint32_t id) {
  uint32_t v[2] = {0, 0};
  kdPQMVGetAttr(id, v, sizeof v);
  return v[1];
}

void SetRunning(uint8_t on) {
  uint32_t v = on;
  kdPQMVSetAttr(0, &v);
}

// All four words count, so a new channel or signal forces a write even when module and level stay
// the same.
bool Differs(const TMovieLastWrite& last, const uint32_t (&now)[4]) {
  for (int i = 0; i < 4; i++)
    if (last.words[i] != now[i]) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------------ the handler

TMovieHandler::TMovieHandler(TMovieDetect* item, TIHXDHandler* handler, uint32_t moduleId)
    : m_handler(handler), m_item(item), m_moduleId(moduleId) {
  if (!handler || !handler->GetModule(moduleId)) HYX_LOG(Log(), HYX_LOG_FATAL, "Get Movie pMovieModule wrong.");
}

ZuResult TMovieHandler::ProcessEvent(TTMessage* message) {
  if (!message || !m_item) return 1;
  switch (message->GetMessageType()) {
    case MSG_PQ_CHECK:
      m_item->Check();
      break;
    case MSG_BEFORE_SIGNAL_CHANGE:
      // Signal changes of other outputs leave the control running. A paused control also keeps
      // Check from writing modules.
      if (message->Word(1) == OUTPUT_MP) SetRunning(0);
      break;
    case MSG_AFTER_SIGNAL_CHANGE: {
      TIDevice* device = message->Pointer<TIDevice>(2);
      if (!device || message->Word(1) != OUTPUT_MP) break;
      // Stored before anything can fail, because Check filters its module writes by these two
      // values even when no parameter block is found.
      m_item->m_channel = device->GetChannel();
      m_item->m_signal = device->GetSignal();
      // The parameter block of the new source travels as its data with its length; without a
      // module, a state or its data the control gets none and stays idle.
      const void* block = nullptr;
      uint32_t length = 0;
      // The module is looked up afresh: the database may have been loaded again since.
      TIHXDModule* module = m_handler ? m_handler->GetModule(m_moduleId) : nullptr;
      // An empty filter stands for a missing handler, a missing module or a failed creation, so
      // the one test below covers all three.
      ZunoAutoPtr<TIHXDFilter> filter(module ? m_handler->CreateFilter() : nullptr);
      if (filter.Get()) {
        filter->AddCondition(2, m_item->m_signal);
        filter->AddCondition(1, m_item->m_channel);
        if (TIHXDState* state = module->SelectByFilter(filter.Get()))
          block = m_handler->GetModuleData(m_moduleId, state->GetStateIndex(), &length);
      }
      // The source is set while the control is still paused. Resuming first would let a cycle run
      // with the previous source's parameters.
      kdPQMVSetSource(static_cast<const uint8_t*>(block), block ? length : 0, m_item->m_signal, m_item->m_channel);
      SetRunning(1);
      break;
    }
    default:
      break;
  }
  return 1;
}

// ------------------------------------------------------------------ the item

void TMovieDetect::ResetCheckState() {
  s_firstCheck = true;
  s_lastSwitch5 = 0;
  s_lastSwitch4 = 0;
}

ZuResult TMovieDetect::Init(uint32_t*) {
  kdPQInit(PQ_MASK_MV, 0, 0);
  return ZU_OK;
}

ZuResult TMovieDetect::SetLevel(uint32_t level) {
  static const uint32_t kFilmMode[4] = {5, 2, 1, 0};
  // The bound check protects the table index: level 0 gives 5, level 3 gives 0, and level 7 falls
  // back to 2, the same as level 1.
  kdPQSetLevel(PQ_MASK_MV, level < 4 ? kFilmMode[level] : 2);
  return ZU_OK;
}

ZuResult TMovieDetect::ModeChange(_tagPQSOURCE* source) {
  kdPQModeChange(PQ_MASK_MV, source);
  return ZU_OK;
}

ZuResult TMovieDetect::Set(uint32_t attribute, uint32_t* value) {
  // Only the low byte passes, so 0x1FF arrives as 0xFF; a null pointer sends 0.
  kdPQSet(PQ_MASK_MV, attribute, value ? (*value & 0xFF) : 0, 0);
  return ZU_OK;
}

ZuResult TMovieDetect::Get(uint32_t attribute, uint32_t* value) {
  kdPQGet(PQ_MASK_MV, attribute, value, value ? sizeof *value : 0);
  return ZU_OK;
}

ZuResult TMovieDetect::GetVerInfo(int8_t* text, uint8_t size) {
  kdPQGetVerInfo(PQ_MASK_MV, reinterpret_cast<char*>(text), size);
  return ZU_OK;
}

ZuResult TMovieDetect::Enable() {
  uint32_t on = 1;
  // Writing attribute 6 switches film detection, whereas Check reads attribute 6 as a module id.
  // Set and get numbers must not be taken for one another.
  kdPQMVSetAttr(6, &on);
  return ZU_OK;
}

ZuResult TMovieDetect::Disable() {
  uint32_t off = 0;
  kdPQMVSetAttr(6, &off);
  return ZU_OK;
}

// Runs one cycle, then reads back what the control decided. Switch s5 guards the writes of up to
// two modules (m_last[0] and m_last[1]), switch s4 that of a third (m_last[2]). Each write is
// skipped while module, level, channel and signal equal the remembered ones.
ZuResult TMovieDetect::Check() {
  kdPQCheck(PQ_MASK_MV);
  uint32_t s5 = MVAttr(3), paused = MVAttr(4), s4 = MVAttrSecond(9);
  // The first check only records the switches, as there is no earlier state to compare with. This
  // memory is shared by all instances, while m_last belongs to one item.
  if (s_firstCheck) {
    s_lastSwitch5 = s5;
    s_lastSwitch4 = s4;
    s_firstCheck = false;
  } else {
    if (s5 != s_lastSwitch5) {
      // A switch that comes on forgets the earlier writes, so the modules are written again even
      // if the level is unchanged. Switching off clears nothing.
      if (s5) m_last[0] = m_last[1] = TMovieLastWrite();
      s_lastSwitch5 = s5;
    }
    if (s4 != s_lastSwitch4) {
      if (s4) m_last[2] = TMovieLastWrite();
      s_lastSwitch4 = s4;
    }
  }
  // This test follows the switch tracking on purpose: a switch that comes on during a pause still
  // clears its memory, and the write follows once the pause ends.
  if (paused || !m_handler) return ZU_OK;
  if (s5) {
    uint32_t level = MVAttr(2), id1 = MVAttr(5), id2 = MVAttr(6);
    ZunoAutoPtr<TIHXDFilter> filter(m_handler->CreateFilter());
    if (!filter.Get()) return ZU_E_FAIL;
    filter->AddCondition(1, m_channel);
    filter->AddCondition(2, m_signal);
    // This level counts from 1, hence the minus one below: level 1 selects 0x300C0000 and level 6
    // selects 0x300C0005. A level outside the range ends the whole check, so the s4 part is not
    // reached either.
    if (level < 1 || level > 6) return ZU_E_FAIL;
    filter->AddCondition(kLevelAttribute, kLevelItems + level - 1);
    // Ids 0 and all ones mean that there is no module to write.
    if (id1 != 0 && id1 != 0xFFFFFFFF) {
      const uint32_t now[4] = {id1, level, m_channel, m_signal};
      if (Differs(m_last[0], now)) {
        m_handler->WriteModuleFilter(id1, filter.Get());
        for (int i = 0; i < 4; i++) m_last[0].words[i] = now[i];
      }
    }
    // The second module takes part only at levels 4 to 6. It uses the same filter but its own
    // memory, so either module can be written without the other.
    if (level >= 4 && id2 != 0 && id2 != 0xFFFFFFFF) {
      const uint32_t now[4] = {id2, level, m_channel, m_signal};
      if (Differs(m_last[1], now)) {
        m_handler->WriteModuleFilter(id2, filter.Get());
        for (int i = 0; i < 4; i++) m_last[1].words[i] = now[i];
      }
    }
  }
  if (s4) {
    uint32_t level2 = MVAttrSecond(8), id3 = MVAttr(7);
    ZunoAutoPtr<TIHXDFilter> filter(m_handler->CreateFilter());
    if (!filter.Get()) return ZU_E_FAIL;
    filter->AddCondition(1, m_channel);
    filter->AddCondition(2, m_signal);
    // Unlike the level above, this one counts from 0: 0 to 5 map straight to 0x300C0000 to
    // 0x300C0005.
    if (level2 > 5) return ZU_E_FAIL;
    filter->AddCondition(kLevelAttribute, kLevelItems + level2);
    const uint32_t now[4] = {id3, level2, m_channel, m_signal};
    if (id3 != 0 && Differs(m_last[2], now)) {
      m_handler->WriteModuleFilter(id3, filter.Get());
      for (int i = 0; i < 4; i++) m_last[2].words[i] = now[i];
    }
  }
  return ZU_OK;
}

ZuResult TMovieDetect::Activate(TIModuleService* service) {
  if (!service || !TComponentCommon::GetUniqueModule(service, &m_services.timers, &m_services.messages, &m_handler))
    return ZU_E_FAIL;
  if (!m_services.messages) return ZU_E_FAIL;
  uint32_t id = 0;
  if (ZU_FAILED(service->GetDwordValue("MINModuleID", &id))) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "Can not get MINModuleID");
    return ZU_E_FAIL;
  }
  m_eventHandler = new TMovieHandler(this, m_handler, id);
  // The references are taken before the registrations, so the message manager is still there when
  // DeActivate has to undo them.
  m_services.Hold();
  for (uint32_t type : kMovieTypes) m_services.messages->RegisterHandler(type, m_eventHandler);
  return Enable();
}

ZuResult TMovieDetect::DeActivate() {
  // Film detection goes off first. The timer argument below is null because this item sets no
  // timer; its cycles come from the check message.
  Disable();
  // Every registration goes before the handler: no message reaches it once deleted.
  m_services.Stop<TMovieHandler>(nullptr, &m_eventHandler, kMovieTypes, 3);
  return ZU_OK;
}
