/*
 * Plays the hardware and toolkit around the selection manager and gives its tests a common
 * fixture. A tune goes through the function table behind pVDL to a scripted tuner, which logs the
 * request and answers from g_tuner; base events come back through the registered callback into
 * g_events, and other neighbour calls are logged in g_calls. These three are globals shared by the
 * whole program, so the fixture resets them around each test. Scripting therefore has to follow
 * the base SetUp, and a board has to be started before a section is fed.
 */
#include "select_testutil.h"

#include <cstring>

#include "platform/bytes.h"
#include "select_neighbours.h"

namespace seltest {

Tuner g_tuner;
Calls g_calls;
Events g_events;

int Calls::Count(const std::string& name) const {
  int n = 0;
  // The whole text must match, so a call recorded with an argument is counted only when the
  // argument is given too.
  for (const std::string& s : names) n += s == name;
  return n;
}

namespace {


VDL_RESULT SetTunerByChanNo(uint32_t window, uint32_t type, uint32_t channel) {
  g_tuner.sets.push_back({window, type, channel});
  // The channel becomes the current one even when its scripted result is a failure, so later state
  // requests answer for the channel last asked for.
  g_tuner.tuned = channel;
  auto it = g_tuner.channels.find(channel);
  // A channel without a script is still accepted here; it fails later, when GetStateInfo reports
  // no lock for it.
  const VDL_RESULT r = it == g_tuner.channels.end() ? VDL_OK : it->second.set_result;
  // The hook runs before the set call returns, so a stream it starts is already playing when the
  // caller goes on to ask for the lock.
  if (r == VDL_OK && g_tuner.on_tune) g_tuner.on_tune(type, channel);
  return r;
}

VDL_RESULT GetStateInfo(uint32_t, uint32_t, TunerStateInfo* info) {
  g_tuner.state_flags.push_back(info->Flags);
  auto it = g_tuner.channels.find(g_tuner.tuned);
  if (it == g_tuner.channels.end()) {
    // Lock is cleared whether or not the request flags ask for it; the other fields keep the
    // caller's values.
    info->Lock = 0;
    return VDL_OK;
  }
  const TunerChannel& c = it->second;
  if (c.state_result != VDL_OK) return c.state_result;
  // From here on just the requested fields are filled in, so a caller that omits a flag reads back
  // its own old value.
  if (info->Flags & TUNER_INFO_LOCK) info->Lock = c.lock;
  if (info->Flags & TUNER_INFO_STRENGTH) {
    info->SignalStrength = c.strength;
    info->GoodSignal = c.good;
  }
  if (info->Flags & TUNER_INFO_BER) info->BER = c.ber;
  return VDL_OK;
}

VDL_RESULT SetTSID(uint32_t tsid) {
  g_tuner.tsids.push_back(tsid);
  return VDL_OK;
}

VDLTuner_t sTunerTable = {SetTunerByChanNo, nullptr, nullptr, GetStateInfo, nullptr, nullptr, SetTSID,
                          nullptr,          nullptr, nullptr};
VDLRoutine_t sRoutine = {nullptr, nullptr, nullptr, &sTunerTable, nullptr, nullptr, nullptr};

// The events whose data begins with a word (the base library's own may carry a byte).
bool ReadsAWord(uint32_t code) {
  // Codes missing from this list are logged without their data being read, because four bytes may
  // not be there. A new event that carries a word has to be added here, or its word0 stays 0.
  switch (code) {
    case TV_ARIB_NOTIFY_EWS_INDEX:
    case TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX:
    case TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX:
    case TV_ARIB_NOTIFY_TUNE_ERROR_INDEX:
    case TV_ARIB_NOTIFY_TUNING_START_INDEX:
    case TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX:
    case TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX:
    case TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX:
    case TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX:
    case TV_ARIB_NOTIFYEITMVEVENTEND_INDEX:
    case TV_ARIB_NOTIFY_EVENT_RELAY_INDEX:
    case TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX:
    case TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX:
    case TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX:
    case TV_ARIB_NOTIFY_SCAN_END_INDEX:
    case TV_ARIB_NOTIFY_EIT_FILTERING_INDEX: return true;
    default: return false;
  }
}

int32_t Toolkit(uint32_t code, void* data) {
  Event e{code};
  if (data) {
    if (code == TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX) {
      const SelServiceChange* c = static_cast<const SelServiceChange*>(data);
      e.word0 = c->change;
      // The pointer is kept, not a copy of the record, so a test sees the record as it is when it
      // looks, and must look while the list exists.
      e.record = c->record;
    } else if (ReadsAWord(code)) {
      std::memcpy(&e.word0, data, 4);
      // Other events may carry a single word.
      if (code == TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX || code == TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX)
        std::memcpy(&e.word1, static_cast<uint8_t*>(data) + 4, 4);
      // This event has a single byte after its word, so the fifth byte is read alone and widened.
      if (code == TV_ARIB_NOTIFY_EIT_FILTERING_INDEX) e.word1 = static_cast<uint8_t*>(data)[4];
    }
  }
  g_events.Add(e);
  return 0;
}

}  // namespace

void InstallTuner() {
  // The reset drops the scripted channels, the logs and the on_tune hook together.
  g_tuner = Tuner();
  pVDL = &sRoutine;
}

void Events::Add(const Event& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(e);
}
std::vector<Event> Events::All() {
  // A copy is returned so that callers can walk it without the lock. Of and Codes go through here
  // and take no lock themselves, since locking the same std::mutex twice on one thread is not
  // allowed.
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}
std::vector<Event> Events::Of(uint32_t code) {
  std::vector<Event> out;
  for (const Event& e : All())
    if (e.code == code) out.push_back(e);
  return out;
}
std::vector<uint32_t> Events::Codes() {
  std::vector<uint32_t> out;
  for (const Event& e : All()) out.push_back(e.code);
  return out;
}
void Events::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

void RegisterToolkit() { Corv_Arib_BaseRegistercallback(Toolkit); }

ServiceListInfo Record(uint8_t phy, uint16_t tsid, uint16_t sid, uint16_t number, uint8_t branch, uint8_t key,
                       uint16_t onid) {
  ServiceListInfo r;
  // Fields not set below stay zero, among them new_physical_chan, which a test sets to move a
  // service to another channel.
  std::memset(&r, 0, sizeof r);
  r.chan_physical_num = phy;
  r.ts_id = tsid;
  r.network_id = onid;
  r.original_network_id = onid;
  r.service_id = sid;
  r.service_type = 0x01;
  r.chan_3digit_num = number;
  r.branch_num = branch;
  r.remote_control_key_id = key;
  return r;
}

void Fill(const std::vector<ServiceListInfo>& records) {
  // Slots past the given records are not cleared: filling one record after three replaces the
  // first and leaves the other two listed. The records must fit the allocated list.
  for (size_t i = 0; i < records.size(); i++) gServiceList[i] = records[i];
  _selArib_SetAllServiceNum();
}

Bytes NormalTune(uint16_t number, uint8_t branch, uint32_t window, uint32_t rate) {
  Bytes p;
  plat::ByteWriter w(p);
  w.U16(number);
  w.U8(branch);
  // The number and branch take three bytes, so five bytes of padding put the window at offset 8,
  // the rate at 12 and the closing zero word at 16, 20 bytes in all.
  w.Fill(0, 5);
  w.U32(window);
  w.U32(rate);
  w.U32(0);
  return p;
}

void ResetEpgTables() {
  pContinue_tune = 0;
  std::memset(Epg_BSservice, 0, sizeof Epg_BSservice);
  std::memset(Epg_CSservice, 0, sizeof Epg_CSservice);
  std::memset(bs_sch_service_flg, 0, sizeof bs_sch_service_flg);
  std::memset(cs_sch_service_flg, 0, sizeof cs_sch_service_flg);
  epg_bs_num = epg_cs_num = epg_bs_count = epg_cs_count = 0;
}

void SelTest::SetUp() {
  _selArib_InstallHooks();
  ASSERT_EQ(_selArib_SvListMemoryAllocate(16, 48), 0);
  std::memset(&gSelMngInfo, 0, sizeof gSelMngInfo);
  original_network = 3;
  // With this at 1 the next full-rate tune counts as the first and keeps the waiting queue; a
  // later one drops table notices from it.
  sFirstTune = 1;
  sPmtPid = 0x1FFF;
  sPatErrCount = 0;
  sEwsNotified = 0;
  sTempSvcNotified = 0;
  sTempSvcIsCurrent = 0;
  BsCsTsid = 0;
  bScanCl = 0;
  g_Current_isMVEvent = 0;
  std::memset(g_CurrentReliMng, 0, 16);
  g_calls = Calls();
  g_events.Clear();
  ResetEpgTables();
  InstallTuner();
  RegisterToolkit();
}

void SelTest::TearDown() {
  board_.reset();  // stops the table modules, removes the queues
  Corv_Arib_BaseRegistercallback(nullptr);
  _selArib_SvListMemoryFree();
  std::memset(&gSelMngInfo, 0, sizeof gSelMngInfo);
  original_network = 3;
  sFirstTune = 1;
  pVDL = nullptr;
  g_tuner = Tuner();
  g_events.Clear();
  ResetEpgTables();
  Corv_Base_SetSelectionHooks(nullptr);
}

tftest::Pools SelTest::BoardPools() const {
  tftest::Pools pools;
  pools.large_num = 8;
  pools.medium_num = 16;
  return pools;
}

void SelTest::StartBoard() {
  board_ = std::make_unique<basetest::BaseBoard>(BoardPools());
  RegisterToolkit();  // the board's start empties the callback slot
}

int SelTest::RunQueue() {
  int n = 0;
  while (Sel_RunOne(false)) n++;
  return n;
}

void SelTest::Feed(uint16_t pid, const Bytes& section) {
  board_->Inject(pid, section);
  RunQueue();
}

void SelTest::Send(int32_t type, const Bytes& payload) {
  // The buffer is zeroed at full size, so a handler that reads past a short payload finds zeros.
  // The payload may not exceed ARIB_MSG_MAX_DATA.
  uint8_t buffer[ARIB_MSG_MAX_DATA] = {};
  if (!payload.empty()) std::memcpy(buffer, payload.data(), payload.size());
  Sel_Dispatch(type, buffer, static_cast<int32_t>(payload.size()));
}

}  // namespace seltest

// ------------------------------------------------------------------ the tuner table's root

VDLRoutine_t* pVDL = nullptr;

using seltest::g_calls;

extern "C" {

// ------------------------------------------------------------------ data broadcasting and the toolkit

void AribStartTuneInit(void) { g_calls.names.emplace_back("AribStartTuneInit"); }
void Peer_Arib_NvInit(void) { g_calls.names.emplace_back("Peer_Arib_NvInit"); }
void Peer_Arib_JudgeBMLstart(void) { g_calls.names.emplace_back("Peer_Arib_JudgeBMLstart"); }
void Peer_Arib_ChanEnd(void) { g_calls.names.emplace_back("Peer_Arib_ChanEnd"); }

// The toolkit's download module tables by handle (a program that links the real toolkit defines
// SELTEST_REAL_TOOLKIT and takes the toolkit's own).
#ifndef SELTEST_REAL_TOOLKIT
DldModule* Ttk_Arib_DownloadModules(uint32_t handle) {
  // Looking up with find keeps an unknown handle from adding an entry to the map; it gives null
  // instead.
  auto it = seltest::g_calls.download_tables.find(handle);
  return it == seltest::g_calls.download_tables.end() ? nullptr : it->second;
}
#endif
}
