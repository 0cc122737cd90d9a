// The callback table the base library fills, and the SI callback thread that calls it.
#include <cstdio>

#include "si_internal.h"

namespace {

// Keeps one atomic function pointer per callback slot and runs the thread that turns queued
// messages into calls of those functions. Registration maps a public index to a slot through a
// table and stores the pointer there. The thread receives a SiMsg, picks the slot from the table
// type in its first word and calls the function it finds, if one is set. EIT types take a second
// path that also depends on the current network type. These calls run one after another on this
// thread, so a slow callback delays the messages behind it.
const char kSiSource[] = "src/corv_sicallbackapi";

// A null slot is the normal empty state: its messages are dropped without an error.
std::atomic<SiCallbackFunc> si_callback[SI_CALLBACK_SLOTS];

// The slot of each registration index (indices 4, 10 and 11 are reserved: their slots are never
// called).
constexpr int kSlotOfIndex[SI_CALLBACK_SLOTS] = {
    SI_SLOT_BIT,  SI_SLOT_BROWSER, SI_SLOT_BSCS_EIT_UPDATE, SI_SLOT_BSCS_EIT_COMPLETE, 2,  SI_SLOT_CDT,
    SI_SLOT_CC_PES, SI_SLOT_DSMCC, SI_SLOT_EIT_UPDATE, SI_SLOT_EIT_COMPLETE, 13, 14,
    SI_SLOT_OTHER_PMT, SI_SLOT_PAT, SI_SLOT_PMT, SI_SLOT_NIT, SI_SLOT_SDT, SI_SLOT_SDTT,
    SI_SLOT_TOT, SI_SLOT_NBIT_REF, SI_SLOT_NBIT_MSG, SI_SLOT_LDT, 22, SI_SLOT_OTHER_SDT};

// The bounds test must come first because the index is used to read kSlotOfIndex. A null function
// is accepted and is how a slot is cleared.
int SetSlot(int index, SiCallbackFunc function) {
  if (index < 0 || index >= SI_CALLBACK_SLOTS) return SI_ERR_BAD_ARGUMENT;
  si_callback[kSlotOfIndex[index]].store(function);
  return SI_OK;
}

// The slot is read once into f, so the pointer tested is also the pointer called, even if the slot
// is cleared in between. Clearing a slot therefore does not wait for a call already under way.
void CallTable(int slot, int type) {
  if (auto f = Si_Arib_Callback<SiTableCallback>(slot)) f(type);
}

// Unpacks msg.data by message kind and network. For an update, 0x7FE10350 splits into tsid 0x7FE1,
// section number 3 and table id 0x50; network 0 does not pass the tsid on. For a completion,
// network 0 hands over the whole word, while networks 1 and 2 split it into two 16-bit halves.
void DispatchEit(const SiMsg& msg) {
  int net = 0;
  Corv_Si_Arib_GetAribDigitalType(&net);
  const uint32_t data = msg.data;
  const int sid = msg.second;
  SI_TRACE(4, "Corv_Si_Arib_GetAribDigitalType %d\n", net);
  SI_TRACE(4, "eitstate = %d, arib_type=%d\n ", static_cast<int>(msg.type), net);
  if (msg.type == SI_MSG_EIT_COMPLETE) {
    if (net == 0) {
      if (auto f = Si_Arib_Callback<SiEitCompleteCallback>(SI_SLOT_EIT_COMPLETE)) f(sid, static_cast<int>(data));
    } else if (net == 1 || net == 2) {
      SI_TRACE(4, "sid=0x%x eitstate=%d tableid=0x%x complete!\n", sid, static_cast<int>(msg.type), data & 0xFFFF);
      if (auto f = Si_Arib_Callback<SiBsEitCompleteCallback>(SI_SLOT_BSCS_EIT_COMPLETE))
        f(static_cast<int>(data >> 16), sid, static_cast<int>(data & 0xFFFF));
    } else {
      SI_TRACE(2, "other atib type \n");
    }
    return;
  }
  if (net == 0) {
    SI_TRACE(4, "sid=0x%x eitstate=%d tableid=0x%x update!\n", sid, static_cast<int>(msg.type), data & 0xFF);
    if (auto f = Si_Arib_Callback<SiEitUpdateCallback>(SI_SLOT_EIT_UPDATE))
      f(static_cast<int>((data >> 8) & 0xFF), sid, static_cast<int>(data & 0xFF));
  } else if (net == 1 || net == 2) {
    SI_TRACE(4, "sid=0x%x eitstate=%d,sec_num=0x%x tableid=0x%x tsid=0x%x update!\n", sid, static_cast<int>(msg.type),
             (data >> 8) & 0xFF, data & 0xFF, data >> 16);
    if (auto f = Si_Arib_Callback<SiBsEitUpdateCallback>(SI_SLOT_BSCS_EIT_UPDATE))
      f(static_cast<int>(data >> 16), static_cast<int>((data >> 8) & 0xFF), sid, static_cast<int>(data & 0xFF));
  }
}

void Dispatch(const SiMsg& msg) {
  const int type = msg.first;
  SI_TRACE(3, "notify tbltype=%d,pidsid=0x%x\n", type, msg.second);
  if (type >= SI_BAD_TABLE) {
    SI_TRACE(2, "UNKOWN tabletype=%d\n", type);
    return;
  }
  switch (type) {
    case SI_SDT: CallTable(SI_SLOT_SDT, type); return;
    case SI_NIT: CallTable(SI_SLOT_NIT, type); return;
    case SI_BIT: CallTable(SI_SLOT_BIT, type); return;
    case SI_TOT: CallTable(SI_SLOT_TOT, type); return;
    case SI_CDT: CallTable(SI_SLOT_CDT, type); return;
    case SI_OTHER_SDT: CallTable(SI_SLOT_OTHER_SDT, type); return;
    case SI_NBIT_REF: CallTable(SI_SLOT_NBIT_REF, type); return;
    case SI_NBIT_MSG: CallTable(SI_SLOT_NBIT_MSG, type); return;
    // The SDTT and LDT callbacks take a second value, from msg.second for SDTT and from the low 16
    // bits of msg.data for LDT.
    case SI_SDTT:
      if (auto f = Si_Arib_Callback<SiTableWordCallback>(SI_SLOT_SDTT)) f(type, msg.second);
      return;
    case SI_LDT:
      if (auto f = Si_Arib_Callback<SiTableWordCallback>(SI_SLOT_LDT)) f(type, static_cast<int>(msg.data & 0xFFFF));
      return;
    case SI_DII:
    case SI_DDB:
      SI_TRACE(2, "\033[31;1m%s:%d:should not be here!\n\033[0m", __func__, __LINE__);
      return;
    default:
      break;
  }
  if (Si_Arib_TableIsEitType(type)) {
    DispatchEit(msg);
    return;
  }
  SI_TRACE(2, "UNKOWN tabletype=%d\n", type);
}

}  // namespace

void* Si_Arib_CallbackThread(void*) {
  int watch = Si_Arib_ThreadBegin("SICallBkTableThrd", "Si_Arib_CallbackThread,pid=%d\n", "SI CallbackThread");
  for (;;) {
    // A handle of 0 means no watchdog, so the tick and the unregistering are skipped. The tick is
    // renewed once per pass, after the previous callback has returned.
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    SiMsg msg;
    if (Si_Arib_MsgReceive(Si_Arib_CallbackQid, 0, &msg) < 0) {
      SI_TRACE(2, "get cb msg NG\n");
      if (Si_Arib_MsgQueueGone()) break;  // the queue was removed: nothing will arrive any more
      continue;
    }
    Dispatch(msg);
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
  return nullptr;
}

// An out-of-range slot gives null just like an empty one, so callers need a single test.
SiCallbackFunc Si_Arib_CallbackSlot(int slot) {
  return slot >= 0 && slot < SI_CALLBACK_SLOTS ? si_callback[slot].load() : nullptr;
}

extern "C" {

int Corv_Arib_SiRegistercallback(int index, SiCallbackFunc function) {
  SI_LOG_AT(SI_CB_TRACE_MODULE, 4, "Install callback %d", index);
  return SetSlot(index, function);
}

int Corv_Arib_SiDestroyCallback(int index) {
  SI_LOG_AT(SI_CB_TRACE_MODULE, 4, "Uninstall callback %d", index);
  return SetSlot(index, nullptr);
}

}  // extern "C"
