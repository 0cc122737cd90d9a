// The service hand-over: when data broadcasting starts for the service being received (component
// tag 0x40 in the PMT, auto-start or the data button), the hand-over of the service and its later
// PMTs to the DSM-CC engine, the data button, the caption and audio status events, and the small
// entries that put single events into the browser's queue.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corv_base.h"
#include "dbhost_internal.h"
#include "dsmcc_api.h"

namespace {

constexpr uint8_t PEER_ON = 1;
// This tag does double duty: ComponentTagSearch looks for it in the PMT, and it is the entry
// component handed to the engine unless a component tune names another.
constexpr uint8_t kEntryComponent = 0x40;
constexpr size_t kPmtCopy = 1024;

// The tune state: written by the selection task, the toolkit, the key path and the DSM-CC status
// report, each byte read and written whole.
std::atomic<uint8_t> Peer_TuneChanSt{0};
std::atomic<uint8_t> Peer_SetChanelSt{0};
// A press waits here as 1 until JudgeSetChannel takes it, so one made before the PMT can be read
// still counts at a later judgement. AribStartTuneInit drops it.
std::atomic<uint8_t> Peer_DataButtonSt{0};
std::atomic<uint32_t> Peer_EpgTuneToComponent{kEntryComponent};
std::atomic<uint8_t> g_contents_present{0};
// Goes to the engine as the second word of the component record, both at the hand-over and at a
// sub-channel change. It is 0 when no timeout was given.
std::atomic<uint32_t> g_dii_timeout{0};

// Caption and audio components: known-bytes and values, under one mutex with their judgements.
struct ComponentStatus {
  // The known flags, not the values, tell whether a half has arrived, so 0 is a valid language or
  // tag. Judge queues nothing until both are set.
  bool language_known, tag_known;
  uint32_t language, tag;
};
std::mutex& g_component_mutex = *new std::mutex;  // outlives the threads at exit
ComponentStatus g_caption = {}, g_audio = {};

std::mutex& g_button_mutex = *new std::mutex;  // data-button handling
// One hand-over or PMT change at a time (the selection task and the data button's judgement).
std::mutex& g_judge_mutex = *new std::mutex;

std::mutex& g_hooks_mutex = *new std::mutex;
PeerHandOverHooks g_hooks = {};
// Returns a copy so that hooks are called without the lock: a hook may install new hooks without a
// deadlock, and a caller keeps one consistent set throughout.
PeerHandOverHooks Hooks() {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  return g_hooks;
}

// The set-channel parameters (rebuilt for each hand-over) and the PMT-change copy.
DsmccChannelInfo g_service;
int32_t g_component[2];
// Both PMT buffers are filled under g_judge_mutex. They are separate, so a PMT change does not
// overwrite the section given with the set-channel call.
uint8_t g_set_channel_pmt[kPmtCopy];
uint8_t g_pmt_change_pmt[kPmtCopy];

// Builds the body by byte offset: type at 0, status as a half word at 4, a word at 8, then a half
// or a full word at 12. Bytes not written stay zero. The result is the event manager's own, where
// 1 means queued, unlike the 0 for success used by most functions here.
int QueueEvent(int32_t type, int16_t status, int32_t word8, bool half12, int32_t value12) {
  SlimDtvEvent ev = {};
  ev.fMaskId = 0;
  ev.fBody[0] = type;
  dbhost::SetBodyHalf(ev.fBody, 4, status);
  dbhost::SetBodyWord(ev.fBody, 8, word8);
  if (half12)
    dbhost::SetBodyHalf(ev.fBody, 12, static_cast<int16_t>(value12));
  else
    dbhost::SetBodyWord(ev.fBody, 12, value12);
  return Peer_EventManagerAddEvent(&ev);
}

// Peer_ConponentTagSearchInfo: the first counted entry with component tag 0x40; 0 found, 1 not.
int ComponentTagSearch(const AribPmtDataEncode& record, int* index) {
  // The count is capped at the array's size, so a record that announces more components than it
  // can hold is not read past its end.
  const int count = record.count < ARIB_PMT_MAX_COMPONENTS ? record.count : ARIB_PMT_MAX_COMPONENTS;
  for (int i = 0; i < count; i++) {
    if (record.entries[i].component_tag != kEntryComponent) continue;
    *index = i;
    return 0;
  }
  return 1;
}

// Peer_JudgeSetChannel: 0 data broadcasting may start, 1 not.
int JudgeSetChannel() {
  AribPmtDataEncode record;
  const int r = Corv_Base_PmtGetDataEncode(&record);
  // The PMT calls report success as 1. Without a readable PMT the judgement fails before the
  // button state is looked at, so a press is kept.
  if (r != 1) {
    DB_TRACE(2, "Corv_Base_PmtGetDataEncode fail,ret=%d\n", r);
    return 1;
  }
  int index = 0;
  if (ComponentTagSearch(record, &index) != 0) {
    DB_TRACE(2, "fail2,ret=%ld\n", 1L);
    return 1;
  }
  const AribPmtDataEncodeEntry& e = record.entries[index];
  // The length is tested first because additional_info[0] means nothing when no additional bytes
  // came. A first byte of 0x30 has bit 0x10 set and starts at once; 0x20 does not and needs the
  // button.
  if (e.add_length > 0 && (e.additional_info[0] & 0x10)) {
    DB_TRACE(4, "auto_start_flag=1 !\n");
    return 0;
  }
  uint8_t pressed = 1;
  // Test and clear are one atomic step, so a press lets only one judgement through even if another
  // thread touches the state at the same moment.
  if (Peer_DataButtonSt.compare_exchange_strong(pressed, 0)) {
    DB_TRACE(4, " OK2\n");
    return 0;
  }
  DB_TRACE(2, " fail3,ret=%ld\n", 1L);
  return 1;
}

// The current PMT section into a 1024-byte copy: its length, or 0.
int32_t CopyPmt(uint8_t* copy) {
  uint32_t size = 0;
  // A section over 1024 bytes counts as no PMT, so the length handed to the engine never exceeds
  // the copy.
  if (Corv_Base_PmtGetData(copy, kPmtCopy, &size) != 1 || size == 0 || size > kPmtCopy) return 0;
  return static_cast<int32_t>(size);
}

// Peer_SndSetChannel: 0 when the engine was given the service.
int SndSetChannel() {
  std::memset(&g_service, 0, sizeof g_service);
  std::memset(g_component, 0, sizeof g_component);
  uint16_t onid = 0, tsid = 0, sid = 0;
  const PeerHandOverHooks h = Hooks();
  // The hook is required here, unlike the display hooks, since there is no service to name without
  // it. It reports success as 0.
  if (!h.SELGetChannel || h.SELGetChannel(&onid, &tsid, &sid) != 0) {
    DB_TRACE(2, "Corv_Base_SELGetChannel fail!\n");
    DB_TRACE(2, "fail\n");
    return 1;
  }
  g_service = DsmccChannelInfo{onid, tsid, sid, 0, 0, 15};
  g_component[0] = static_cast<int32_t>(Peer_EpgTuneToComponent.load());
  g_component[1] = static_cast<int32_t>(g_dii_timeout.load());
  const int32_t length = CopyPmt(g_set_channel_pmt);
  if (length == 0) {
    DB_TRACE(2, "no PMT to hand over\n");
    DB_TRACE(2, "fail\n");
    return 1;
  }
  int32_t entry = kEntryComponent;
  PeerComponentTune tune;
  // Asked for only once the service and its PMT are there, so the earlier failures do not reach a
  // waiting component tune. A tune to 0x50 makes both the entry and g_component[0] 0x50; without
  // one, the entry is 0x40 and g_component[0] is whatever Peer_EpgTuneToComponent holds.
  if (Peer_TakeComponentTune(&tune)) {
    entry = tune.fComponentTag;
    g_component[0] = tune.fComponentTag;
    DB_TRACE(3, "componenttag=0x%x\n", static_cast<unsigned>(tune.fComponentTag));
  }
  // PeerSetChannel: every data-broadcast filter of the service before stops first.
  Peer_StartChInit();
  DB_TRACE(4, "onid=0x%x tsid=0x%x sid=0x%x entry=0x%x current=0x%x dii=%ld pmtLEN=%ld\n",
           static_cast<unsigned>(onid), static_cast<unsigned>(tsid), static_cast<unsigned>(sid),
           static_cast<unsigned>(entry), static_cast<unsigned>(g_component[0]), static_cast<long>(g_component[1]),
           static_cast<long>(length));
  for (int i = 0; i < 30 && i < length; i++)
    DB_TRACE(4, "in_pmt[%02x]=0x%x\n", static_cast<unsigned>(i), g_set_channel_pmt[i]);
  const DsmccPmtData pmt = {g_set_channel_pmt, length};
  const int r = DsmccAPI_SetChannel(&g_service, entry, g_component, &pmt);
  if (r != 0) {
    std::printf("DsmccAPI_SetChannel ret %ld\n", static_cast<long>(r));
    return 1;
  }
  // Handed over: only now is data broadcasting running for the service.
  Peer_SetChanelSt.store(PEER_ON);
  DB_TRACE(4, "Peer_SetChanelSt is set to PEER_ON\n");
  return 0;
}

// Peer_SndPMTChange.
void SndPMTChange() {
  DB_TRACE(2, "IN\n");
  Peer_DataButtonSt.store(1);  // the judgement passes while the 0x40 component is still there
  // With the button state just set, this fails only when the PMT cannot be read or has no 0x40
  // component; the browser is then halted instead of being given the new PMT.
  if (JudgeSetChannel() != 0) {
    bml_send_halt_event();
    return;
  }
  const int32_t length = CopyPmt(g_pmt_change_pmt);
  if (length == 0) {
    DB_TRACE(1, "DsmccAPI_PMTChange ERR %lx\n", 0xFFFFFFFFUL);
    return;
  }
  const DsmccPmtData pmt = {g_pmt_change_pmt, length};
  const int r = DsmccAPI_PMTChange(&pmt);
  if (r != 0) DB_TRACE(1, "DsmccAPI_PMTChange ERR %lx\n", static_cast<unsigned long>(static_cast<uint32_t>(r)));
}

// Peer_JudgeCC / Peer_JudgeAudio (the component mutex held): 0 event queued, 1 not.
int Judge(const ComponentStatus& c, int32_t type, int16_t status) {
  if (!c.language_known || !c.tag_known) return 1;
  const bool caption = type == SLIM_DTV_EVENT_CCSTATUSCHANGED;
  // Captions carry the language as a half word at offset 12, audio as a full word; the tag is at
  // offset 8 for both.
  if (QueueEvent(type, status, static_cast<int32_t>(c.tag), caption, static_cast<int32_t>(c.language)) != 1) {
    DB_TRACE(1, "Peer_EventManagerAddEvent fail, type=%d\n", static_cast<int>(type));
    return 1;
  }
  return 0;
}

// Reports a change as an off and on pair. If tag 0x30 with language L is known and tag 0x31
// arrives, the event with status 0 carries 0x30 and L, then the one with status 1 carries 0x31 and
// L. The lock spans both, so another change cannot come between them. The result is that of the
// second event, and is 1 while the other half is still unknown.
int Notify(ComponentStatus& c, bool language, uint32_t value, int32_t type) {
  std::lock_guard<std::mutex> lock(g_component_mutex);
  bool& known = language ? c.language_known : c.tag_known;
  // Must come before the new value is stored, as this event names the old one.
  if (known) Judge(c, type, 0);
  known = true;
  (language ? c.language : c.tag) = value;
  return Judge(c, type, 1);
}

}  // namespace

// The first successful call hands the service over; later ones pass on PMT changes until
// Peer_SetChanelSt is cleared. The state is read under the mutex, so two callers cannot both hand
// over. An unfinished tune is only traced, and the PMT-change path returns 0 whatever its outcome.
int dbhost::JudgeBMLstart() {
  DB_TRACE(2, "called! \n");
  if (Peer_TuneChanSt.load() != PEER_ON) DB_TRACE(4, "Peer_TuneChanSt != PEER_ON\n");
  std::lock_guard<std::mutex> lock(g_judge_mutex);
  if (Peer_SetChanelSt.load() != PEER_ON) {
    if (JudgeSetChannel() != 0) return 1;
    return SndSetChannel();
  }
  DB_TRACE(4, "Peer_SetChanelSt = PEER_ON\n");
  SndPMTChange();
  return 0;
}

extern "C" {

void Peer_SetHandOverHooks(const PeerHandOverHooks* hooks) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_hooks = hooks ? *hooks : PeerHandOverHooks{};
}

uint8_t getPeer_SetChanelSt(void) { return Peer_SetChanelSt.load(); }
void setPeer_SetChanelSt(uint8_t on) { Peer_SetChanelSt.store(on); }

// Puts the state back to that of a service not yet handed over, so the next judgement is a full
// hand-over. The filter-data ring is emptied as well, dropping sections still waiting from before.
void AribStartTuneInit(void) {
  DB_TRACE(4, "IN\n");
  Peer_TuneChanSt.store(0);
  Peer_SetChanelSt.store(0);
  Peer_EpgTuneToComponent.store(kEntryComponent);
  Peer_DataButtonSt.store(0);
  {
    std::lock_guard<std::mutex> lock(g_component_mutex);
    g_caption.language_known = g_caption.tag_known = false;
    g_audio.language_known = g_audio.tag_known = false;
  }
  g_contents_present.store(0);
  g_dii_timeout.store(0);
  Peer_settimerInit();
  PeerQueInit();
}

void Peer_Arib_ChanEnd(void) {
  Peer_TuneChanSt.store(PEER_ON);
  DB_TRACE(4, "In\n");
}

void Peer_Arib_JudgeBMLstart(void) { dbhost::JudgeBMLstart(); }

void Peer_Arib_NvInit(void) {}

// The halt event is queued before the planes are cleared and the engine is set idle. Each hook is
// optional. Peer_SetChanelSt is left as it is; AribStartTuneInit clears it.
void TV_Browser_Act_Before_TuneChannel(void) {
  bml_send_halt_event();
  const PeerHandOverHooks h = Hooks();
  if (h.clearGraphicPlaneAndShowVideoOnly) h.clearGraphicPlaneAndShowVideoOnly();
  std::printf("HHHHHHHHHHHH BML HALT HHHHHHHHHHHHH\n");
  if (h.PeerSetBMLVisible) h.PeerSetBMLVisible(0);
  if (h.still_plane_hide_image) h.still_plane_hide_image();
  DsmccAPI_SetIdleStatus();
  if (h.ClearVideoAndGraphicUpdate) h.ClearVideoAndGraphicUpdate();
  std::printf("BML HALT return\n");
}

void TV_Browser_Act_After_TuneChannel(void) {}

void Corv_BML_HaltEngine(void) { bml_send_halt_event(); }

// Returns the event manager's result unchanged, so 1 means queued, whereas Browser_SndEvent turns
// that into 0.
int Corv_BML_RestoreEngine(void) {
  SlimDtvEvent ev = {};
  ev.fBody[0] = SLIM_DTV_EVENT_RETURNTOENTRY;
  return Peer_EventManagerAddEvent(&ev);
}

// Before the hand-over a press is a request to start; after it, the press goes to the content, or
// leaves a linked state. The button mutex is held while JudgeBMLstart takes the judge mutex, so
// code running under the judge mutex must not call this.
void TV_Browser_DataButtonPressed(void) {
  std::lock_guard<std::mutex> lock(g_button_mutex);
  if (Peer_SetChanelSt.load() == PEER_ON) {
    const PeerHandOverHooks h = Hooks();
    // A missing hook counts as status 1, which sends the press on to the content. Another status
    // halts the browser and sets the status back to 1, and that press is not passed on.
    const int32_t link = h.dtvControl_GetLinkStatus ? h.dtvControl_GetLinkStatus() : 1;
    if (link != 1) {
      bml_send_halt_event();
      if (h.dtvControl_SetLinkStatus) h.dtvControl_SetLinkStatus(1);
      return;
    }
    DB_TRACE(2, " BML engine already start . Dbutton is used as content control\n");
    DB_TRACE(2, "RCS_SetRmtCtlEventSwitchPath(TO_BML)\n");
    RCS_SetRmtCtlEventSwitchPath(1);
    if (QueueEvent(SLIM_DTV_EVENT_DATABUTTONPRESSED, 0, 0, false, 0) != 1)
      std::printf("Peer_EventManagerAddEvent fail. !\n");
    return;
  }
  // Set before the judgement, which would otherwise refuse a service without the auto-start bit.
  Peer_DataButtonSt.store(1);
  DB_TRACE(4, "In\n");
  dbhost::JudgeBMLstart();
}

void TV_Browser_SetRmtCtlEventSwitchPath(void) {
  if (Peer_SetChanelSt.load() == PEER_ON) {
    RCS_SetRmtCtlEventSwitchPath(1);
    DB_TRACE(2, "TTK RCS_SetRmtCtlEventSwitchPath(TO_BML)\n");
  } else {
    RCS_SetRmtCtlEventSwitchPath(0);
    DB_TRACE(2, "TTK RCS_SetRmtCtlEventSwitchPath(TO_OSD)\n");
  }
}

int Peer_GetCCLanguage(uint32_t language) {
  return Notify(g_caption, true, language, SLIM_DTV_EVENT_CCSTATUSCHANGED);
}
int Peer_GetCCTag(uint32_t tag) { return Notify(g_caption, false, tag, SLIM_DTV_EVENT_CCSTATUSCHANGED); }
int Peer_GetAudioLanguage(uint32_t language) {
  return Notify(g_audio, true, language, SLIM_DTV_EVENT_AUDIOSTATUSCHANGED);
}
int Peer_GetAudioTag(uint32_t tag) { return Notify(g_audio, false, tag, SLIM_DTV_EVENT_AUDIOSTATUSCHANGED); }

int Peer_GetBMLTag(uint32_t tag) {
  // Tags outside 0x40 to 0x7F are refused before the engine is called.
  if (tag < 0x40 || tag > 0x7F) return 1;
  const int32_t record[2] = {static_cast<int32_t>(tag), static_cast<int32_t>(g_dii_timeout.load())};
  DB_TRACE(5, "DsmccAPI_SetSubChannel Component=%lx  DII_Time=%lx\n", static_cast<unsigned long>(record[0]),
           static_cast<unsigned long>(static_cast<uint32_t>(record[1])));
  // An engine error is only traced: the result is 0 for every tag in range.
  const int r = DsmccAPI_SetSubChannel(record);
  if (r != 0) DB_TRACE(1, "DsmccAPI_SetSubChannel ERR %ld\n", static_cast<long>(r));
  return 0;
}

void TV_DsmccAPI_SetSubChannel(int kind, uint32_t value) {
  int r;
  switch (kind) {
    case 1: r = Peer_GetAudioTag(value); break;
    case 2: r = Peer_GetAudioLanguage(value); break;
    case 3: r = Peer_GetCCTag(value); break;
    case 4: r = Peer_GetBMLTag(value); break;
    default: r = 1; break;
  }
  // Also printed when a caption or audio half arrives before its partner, since Notify then
  // returns 1.
  if (r != 0) std::printf("TV_DsmccAPI_SetSubChannel ERROR\n");
}

void Peer_GetDataContentsDescriptor(int present, uint32_t diiTimeout) {
  DB_TRACE(2, "Peer_GetDataContentsDescriptor\n");
  g_contents_present.store(present ? 1 : 0);
  // An absent descriptor and the value 0xFFFFFFFF both give 0; with the descriptor present, 5000
  // is stored as 5000.
  g_dii_timeout.store(present == 0 || diiTimeout == 0xFFFFFFFFu ? 0 : diiTimeout);
}

int Browser_SndEvent(const void* body) {
  if (!body) return 1;
  SlimDtvEvent ev = {};
  // Copies the full event body, so the caller must supply that many bytes even when the event uses
  // only its first words.
  std::memcpy(ev.fBody, body, sizeof ev.fBody);
  return Peer_EventManagerAddEvent(&ev) == 1 ? 0 : 1;
}

int TV_Browser_SendEventToBrowser(const void* body) {
  if (!body) return 1;
  int32_t type;
  // Copied out rather than read through a cast, as the body may not be aligned for a word. It is
  // taken in the host's byte order, unlike in PeerNotifyEvent.
  std::memcpy(&type, body, sizeof type);
  DB_TRACE(2, "event_type=%d\n", static_cast<int>(type));
  // Only these four types pass; any other is refused with 1 and not queued.
  if (type != SLIM_DTV_EVENT_EXTERNAL && type != SLIM_DTV_EVENT_QUIT && type != SLIM_DTV_EVENT_FULLSCREENVIDEO &&
      type != SLIM_DTV_EVENT_HALT)
    return 1;
  return Browser_SndEvent(body);
}

void TV_Browser_UserInitialize(void) {
  DB_TRACE(2, "In\n");
  const PeerHandOverHooks h = Hooks();
  if (h.Peer_RamStatusClear) h.Peer_RamStatusClear();
  if (h.Peer_ReceiverinfoPreset) h.Peer_ReceiverinfoPreset();
}

}  // extern "C"
