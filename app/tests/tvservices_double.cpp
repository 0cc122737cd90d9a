// The scripted double of the toolkit, the extended video table and the channel service for the TV
// services' tests (tvservices_double.h). A digital record's service id rides in its half14 field.
#include "tvservices_double.h"

#include <cstdio>
#include <cstring>

#include "APP_channel.h"
#include "corv_ttk_chan.h"

namespace tvdouble {
namespace {

// Stands in for the toolkit, the extended video table and the channel service by answering from
// one Script guarded by a single mutex. A test fills the script through Lock(), runs the service
// code, then reads the log with Take, CallsTo or CallsAmong. Record logs a call and then runs the
// on_call hook with the mutex free; the fake takes the mutex again afterwards to read its answer.
// The mutex is not recursive, so a fake must finish Record before it takes Lock(), while a hook
// may take Lock() itself. Several plain queries answer without leaving a record.
std::mutex g_mutex;
Script g_script;

// Declared ahead of the template because the last recursion step calls Args with no arguments, and
// such a call finds only overloads already declared.
std::string Args() { return ""; }
// Joins the arguments by recursion: Args(0, 113) takes "0", gets "113" as the tail and returns "0,
// 113". std::to_string promotes a uint8_t to int, so a channel number is written as digits and not
// as a character.
template <typename T, typename... Rest>
std::string Args(T first, Rest... rest) {
  std::string s = std::to_string(first);
  const std::string tail = Args(rest...);
  return tail.empty() ? s : s + ", " + tail;
}

void Record(const char* name, const std::string& args) {
  // Copied under the lock and called after its release: a hook that uses Lock() would otherwise
  // block on the mutex this thread holds. The copy also stays valid if another thread clears
  // on_call meanwhile.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script.calls.push_back(std::string(name) + "(" + args + ")");
    hook = g_script.on_call;
  }
  if (hook) hook(std::string(name) + "(" + args + ")");
}

}  // namespace

// The high nibble is the tens and the low nibble the units: 0x59 gives 5 * 10 + 9 = 59.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The mutex is held for as long as the returned object lives. In Lock().script.source = id the
// temporary lives to the end of the statement; a named result holds the mutex to the end of its
// block, and calling Record or Lock() there on the same thread would deadlock.
Locked Lock() { return Locked{std::unique_lock<std::mutex>(g_mutex), g_script}; }

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A fresh Script drops the log, the answers and the hooks together, so a latch made earlier no
  // longer sees new calls.
  g_script = Script();
}

std::vector<std::string> Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  // The swap hands over the log and empties it under one lock, so a call from another thread lands
  // either in this result or in the next.
  out.swap(g_script.calls);
  return out;
}

std::vector<std::string> CallsTo(const std::string& name) { return CallsAmong({name}); }

// The text before the first parenthesis is compared as a whole, so a name does not pick up longer
// names that begin with it. Unlike Take, this leaves the log as it is.
std::vector<std::string> CallsAmong(const std::set<std::string>& names) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& c : g_script.calls)
    if (names.count(c.substr(0, c.find('(')))) out.push_back(c);
  return out;
}

// The future is taken from the promise before the hook goes in, so a call that comes at once is
// not missed. shared_ must stay declared ahead of done_, since members are initialised in
// declaration order.
CallLatch::CallLatch(const std::string& call) : done_(shared_->promise.get_future().share()) {
  Lock().script.on_call = [shared = shared_, call](const std::string& recorded) {
    // A bare name matches with the parenthesis appended: "APP_Chan_TuneChan" accepts
    // "APP_Chan_TuneChan(0, 11)". Text that includes arguments has to equal the record exactly.
    if (recorded != call && recorded.compare(0, call.size() + 1, call + "(") != 0) return;
    // A second set_value on a promise throws, and a matching call can be recorded repeatedly and
    // from several threads, so the first match alone sets it.
    std::call_once(shared->once, [&shared] { shared->promise.set_value(); });
  };
}

// Removes whatever hook is set, even one a test put in place after the latch was made.
CallLatch::~CallLatch() { Lock().script.on_call = nullptr; }

// The type must be neither 0 nor 3 and service_id must not be 0, or Corv_Ttk_Get_ServiceID answers
// 1 for the record.
TTK_ChanStruct DigitalChan(uint16_t number, uint16_t service_id, uint16_t ts_id) {
  TTK_ChanStruct c{};
  c.ChanType = 4;
  c.serviceType = 1;
  c.chan_3digit_num = number;
  c.tsid = ts_id;
  c.half14 = service_id;
  c.ProgIndex = 1;
  return c;
}

}  // namespace tvdouble

using tvdouble::Args;
using tvdouble::Record;

extern "C" {

// ---------------------------------------------------------------- sources and network
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) { return tvdouble::Lock().script.source; }
// The double's own id groups: 113, 154 and 155 are digital, 111, 110 and 100 analog, and 113 alone
// is terrestrial digital.
uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id) { return id == 113 || id == 154 || id == 155; }
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id) { return id == 111 || id == 110 || id == 100; }
uint32_t Corv_Ttk_Input_IsAirDigitalTVID(TVInputSrcID id) { return id == 113; }
TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  // Recorded ahead of the change, so an on_call hook still reads the old source.
  Record("Corv_Ttk_Input_SetSrcByID", Args(window, id));
  tvdouble::Lock().script.source = id;
  return TTK_OK;
}
uint32_t Corv_Ttk_Input_IsTVID(TVInputSrcID id) { return Corv_Ttk_Input_IsDTVID(id) || Corv_Ttk_Input_IsATVID(id); }
uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network) {
  if (!network) return TTK_ERR_NULL;
  *network = tvdouble::Lock().script.network;
  return 0;
}
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  if (!path) return TTK_ERR_NULL;
  *path = tvdouble::Lock().script.cs_path;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetCSPathByChan(TTK_ChanStruct chan, uint32_t* path) {
  // The path comes from the record's own byte11; the script's cs_path is not consulted.
  if (!path) return TTK_ERR_NULL;
  *path = chan.byte11;
  return 0;
}

// ---------------------------------------------------------------- channel records
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id) {
  if (!chan || !service_id) return TTK_ERR_NULL;
  // A refused record leaves *service_id as the caller had it.
  if (chan->ChanType == 0 || chan->ChanType == 3 || chan->half14 == 0) return 1;
  *service_id = chan->half14;
  return 0;
}
uint32_t Corv_Ttk_GetChanName(TTK_ChanStruct* chan, char* buffer, uint32_t length, uint8_t* valid) {
  if (!chan || !buffer || !valid) return TTK_ERR_NULL;
  auto locked = tvdouble::Lock();
  // Clearing the whole buffer makes a number without a scripted name read as empty text. A name
  // that is too long is cut by snprintf to length - 1 characters.
  std::memset(buffer, 0, length);
  const auto it = locked.script.names.find(chan->chan_3digit_num);
  if (it != locked.script.names.end()) std::snprintf(buffer, length, "%s", it->second.c_str());
  *valid = locked.script.name_coding;
  // The buffer and *valid are filled whatever name_result says, so a scripted failure can still
  // come with text.
  return locked.script.name_result;
}
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* pChan) {
  Record("Corv_Ttk_Chan_Get_ChanByServiceID", Args(network, service_id));
  auto locked = tvdouble::Lock();
  // The shift binds tighter than the or: network 1 and service 101 give 65536 + 101 = 65637. The
  // mask keeps high bits of the service id out of the network half.
  const auto it = locked.script.by_service.find(network << 16 | (service_id & 0xFFFF));
  if (it == locked.script.by_service.end() || !pChan) return 1;
  *pChan = it->second;
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t network, uint32_t key_id, TTK_ChanStruct* pChan) {
  auto locked = tvdouble::Lock();
  // The key id is not masked here, so it has to fit in 16 bits to stay clear of the network half.
  const auto it = locked.script.by_key.find(network << 16 | key_id);
  if (it == locked.script.by_key.end() || !pChan) return 1;
  *pChan = it->second;
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_ServicesBy3DigitNum(uint32_t network, uint16_t number, TTK_ChanStruct* pChan,
                                               uint32_t* pInOutChanNumber) {
  // The count is both input and output; the record shows the room the caller offered, before it is
  // overwritten below.
  Record("Corv_Ttk_Chan_Get_ServicesBy3DigitNum", Args(network, number, pInOutChanNumber ? *pInOutChanNumber : 0));
  if (!pChan || !pInOutChanNumber) return TTK_ERR_NULL;
  auto locked = tvdouble::Lock();
  const auto it = locked.script.by_number.find(network << 16 | number);
  if (it == locked.script.by_number.end() || it->second.empty()) {
    *pInOutChanNumber = 0;
    return 23;
  }
  const uint32_t room = *pInOutChanNumber;
  uint32_t n = 0;
  for (; n < room && n < it->second.size(); n++) pChan[n] = it->second[n];
  *pInOutChanNumber = n;
  // With three scripted records and room for 2, the first two are copied, the count becomes 2 and
  // the answer is TTK_ERR_TOO_SMALL.
  return it->second.size() > room ? TTK_ERR_TOO_SMALL : 0;
}
uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t window, uint32_t source_id, uint32_t service_type,
                                        TTK_ChanStruct* chan) {
  Record("Corv_Ttk_Chan_GetLatestChannel", Args(window, source_id, service_type));
  auto locked = tvdouble::Lock();
  // One scripted record serves whatever source and service type is asked for; a test checks those
  // through the log. On failure *chan keeps its old content.
  if (!locked.script.has_latest || !chan) return 1;
  *chan = locked.script.latest;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t service_type, TTK_ChanStruct* chan) {
  Record("Corv_Ttk_Chan_GetDefaultChannel", Args(source_id, service_type));
  auto locked = tvdouble::Lock();
  if (!locked.script.has_default || !chan) return 1;
  *chan = locked.script.default_chan;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetLastChan(uint32_t window, TTK_ChanStruct* chan) {
  Record("Corv_Ttk_Chan_GetLastChan", Args(window));
  auto locked = tvdouble::Lock();
  if (!locked.script.has_last || !chan) return 1;
  *chan = locked.script.last;
  return 0;
}

// ---------------------------------------------------------------- time
// The broadcast's MJD (big-endian) and BCD time, as the toolkit converts them.
TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  if (!mjd_time || !t) return TTK_ERR_NULL;
  // The caller must supply five bytes: two for the day number, then hour, minute and second.
  const int mjd = mjd_time[0] << 8 | mjd_time[1];
  // For MJD 60310: y = int(45231.8 / 365.25) = 123, m = int(428.9 / 30.6001) = 14 and d = 60310 -
  // 14956 - 44925 - 428 = 1.
  int y = static_cast<int>((mjd - 15078.2) / 365.25);
  int m = static_cast<int>((mjd - 14956.1 - static_cast<int>(y * 365.25)) / 30.6001);
  const int d = mjd - 14956 - static_cast<int>(y * 365.25) - static_cast<int>(m * 30.6001);
  // Months 14 and 15 are January and February of the next year. In the example k = 1 turns y 123
  // and m 14 into 2024 and month 1. The day is worked out earlier because it needs the unadjusted
  // y and m.
  const int k = (m == 14 || m == 15) ? 1 : 0;
  y += k;
  m = m - 1 - k * 12;
  t->year = static_cast<uint16_t>(1900 + y);
  t->month = static_cast<uint8_t>(m);
  t->day = static_cast<uint8_t>(d);
  // Sunday is 0: (60310 + 3) % 7 = 1, a Monday.
  t->week = static_cast<uint8_t>((mjd + 3) % 7);
  t->hour = static_cast<uint8_t>(tvdouble::Bcd(mjd_time[2]));
  t->min = static_cast<uint8_t>(tvdouble::Bcd(mjd_time[3]));
  t->sec = static_cast<uint8_t>(tvdouble::Bcd(mjd_time[4]));
  return TTK_OK;
}

// ---------------------------------------------------------------- present/following
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present_select,
                                uint8_t follow_select) {
  // Reads *size at once as the caller's capacity, so size must not be null.
  Record("Corv_Ttk_Arib_GetEitpf", Args(*size, service_id, present_select, follow_select));
  auto locked = tvdouble::Lock();
  if (locked.script.pf_result != 0) return locked.script.pf_result;
  // Items beyond the capacity are cut without an error: 10 scripted bytes and a *size of 4 give 4
  // bytes, a *size of 4 and result 0.
  const size_t n = locked.script.pf_items.size() < *size ? locked.script.pf_items.size() : *size;
  if (n) std::memcpy(storage, locked.script.pf_items.data(), n);
  *size = static_cast<uint32_t>(n);
  return 0;
}
uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t network, uint8_t* storage, uint32_t* size, uint16_t ts_id,
                                    uint16_t service_id, uint8_t present_select, uint8_t follow_select) {
  Record("Corv_Ttk_Arib_GetBSCSEitpf", Args(network, *size, ts_id, service_id, present_select, follow_select));
  auto locked = tvdouble::Lock();
  // A scripted failure returns before storage and *size are touched.
  if (locked.script.pf_result != 0) return locked.script.pf_result;
  const size_t n = locked.script.pf_items.size() < *size ? locked.script.pf_items.size() : *size;
  if (n) std::memcpy(storage, locked.script.pf_items.data(), n);
  *size = static_cast<uint32_t>(n);
  return 0;
}
uint32_t Corv_Ttk_Arib_GetAirEITPfInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  Record("Corv_Ttk_Arib_GetAirEITPfInfoSize", Args(ts_id, service_id));
  auto locked = tvdouble::Lock();
  // Separate from pf_result, so a test can fail the headers while the items still arrive, or the
  // reverse.
  if (locked.script.pf_size_result != 0) return locked.script.pf_size_result;
  // Copies both headers, so info needs room for two EpgEvent records.
  std::memcpy(info, locked.script.pf_headers, sizeof locked.script.pf_headers);
  return 0;
}
uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t network, uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  Record("Corv_Ttk_Arib_GetBSCSEITPfInfoSize", Args(network, ts_id, service_id));
  auto locked = tvdouble::Lock();
  if (locked.script.pf_size_result != 0) return locked.script.pf_size_result;
  std::memcpy(info, locked.script.pf_headers, sizeof locked.script.pf_headers);
  return 0;
}

// ---------------------------------------------------------------- tuner and quality
TTK_Result Corv_Ttk_Tuner_GetSignalStrength(uint32_t tuner_type, uint8_t chan_no, uint16_t* strength) {
  Record("Corv_Ttk_Tuner_GetSignalStrength", Args(tuner_type, chan_no));
  std::function<void(uint8_t)> hook;
  uint32_t result = 1;
  {
    auto locked = tvdouble::Lock();
    hook = locked.script.on_strength;
    const auto it = locked.script.strength.find(chan_no);
    if (it != locked.script.strength.end() && strength) {
      *strength = it->second;
      result = 0;
    }
  }
  // Runs with the mutex free and also when the reading failed. The reading was taken before it, so
  // what the hook changes in the script shows from the next call on.
  if (hook) hook(chan_no);
  return result;
}
TTK_Result Corv_Ttk_Tuner_GetStateInfo(uint32_t tuner_type, struct TunerStateInfo* info) {
  Record("Corv_Ttk_Tuner_GetStateInfo", Args(tuner_type));
  if (!info) return TTK_ERR_NULL;
  auto locked = tvdouble::Lock();
  // The channel measured last (signal test) or tuned last (analog scan).
  uint8_t chan = locked.script.tuned_analog;
  // Walks from the newest record back, so the latest measurement or tune decides.
  for (auto it = locked.script.calls.rbegin(); it != locked.script.calls.rend(); ++it) {
    unsigned type = 0, c = 0;
    if (std::sscanf(it->c_str(), "Corv_Ttk_Tuner_GetSignalStrength(%u, %u)", &type, &c) == 2) {
      chan = static_cast<uint8_t>(c);
      break;
    }
    // The %*u skips the window without counting as a conversion: "Corv_Ttk_Chan_TuneAnalogChan(0,
    // 1, 5, 0)" yields type 1 and channel 5, hence 2.
    if (std::sscanf(it->c_str(), "Corv_Ttk_Chan_TuneAnalogChan(%*u, %u, %u", &type, &c) == 2) {
      chan = static_cast<uint8_t>(c);
      break;
    }
  }
  info->Lock = locked.script.locked.count(chan) ? 1 : 0;
  return 0;
}
TTK_Result Corv_Ttk_Chan_TuneChanByQualityType(uint32_t quality_type) {
  Record("Corv_Ttk_Chan_TuneChanByQualityType", Args(quality_type));
  return 0;
}
uint32_t Corv_Ttk_Chan_HasOtherQuality(void) { return tvdouble::Lock().script.other_quality; }

// ---------------------------------------------------------------- scans and tables
uint32_t Corv_Ttk_BG_PauseAllService(void) {
  Record("Corv_Ttk_BG_PauseAllService", Args());
  return 0;
}
uint32_t Corv_Ttk_BG_ResumeAllService(void) {
  Record("Corv_Ttk_BG_ResumeAllService", Args());
  return 0;
}
uint32_t Corv_Ttk_Scan_Auto_AirDigital(uint8_t area_code) {
  Record("Corv_Ttk_Scan_Auto_AirDigital", Args(area_code));
  std::function<void()> hook;
  uint32_t result;
  {
    auto locked = tvdouble::Lock();
    hook = locked.script.on_auto_scan;
    // Read before the hook runs, so a hook that sets auto_scan_result affects the next scan, not
    // this one.
    result = locked.script.auto_scan_result;
  }
  if (hook) hook();
  return result;
}
uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t physical_channel) {
  Record("Corv_Ttk_Scan_Manual_AirDigital", Args(area_code, physical_channel));
  return 0;
}
uint32_t Corv_Ttk_Scan_Cancel_AirDigital(void) {
  Record("Corv_Ttk_Scan_Cancel_AirDigital", Args());
  // The temporary lock is gone at the end of this statement, so the hook can take Lock() itself.
  std::function<void()> hook = tvdouble::Lock().script.on_cancel;
  if (hook) hook();
  return 0;
}
uint32_t Corv_Ttk_Chan_SaveServiceList(void) {
  Record("Corv_Ttk_Chan_SaveServiceList", Args());
  return 0;
}
uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) {
  Record("Corv_Ttk_Chan_AddAllAirDigital", Args());
  return 0;
}
uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t phy_chans, uint8_t services_per_chan) {
  Record("Corv_Ttk_SYS_LoadServiceList_Arib", Args(phy_chans, services_per_chan));
  return 0;
}
uint32_t Corv_Ttk_Scan_Auto_BSCSChannel(uint32_t unused, uint32_t network, uint32_t unused2, uint32_t reserved) {
  Record("Corv_Ttk_Scan_Auto_BSCSChannel", Args(unused, network, unused2, reserved));
  std::function<void(uint32_t)> hook = tvdouble::Lock().script.on_bscs_scan;
  if (hook) hook(network);
  return 0;
}
uint32_t Corv_Ttk_Scan_Cancel_BSCSAutoScan(uint32_t network) {
  Record("Corv_Ttk_Scan_Cancel_BSCSAutoScan", Args(network));
  return 0;
}
uint32_t Corv_Ttk_Scan_Manual_BSCSChannel(uint32_t unused, uint32_t network, uint32_t phy, uint32_t reserved) {
  Record("Corv_Ttk_Scan_Manual_BSCSChannel", Args(unused, network, phy, reserved));
  return 0;
}
TTK_Result Corv_Ttk_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t phy_chan, uint32_t fine_tune) {
  Record("Corv_Ttk_Chan_TuneAnalogChan", Args(window, tuner_type, phy_chan, fine_tune));
  // Kept outside the log, so Corv_Ttk_Tuner_GetStateInfo still knows the channel after a Take.
  tvdouble::Lock().script.tuned_analog = phy_chan;
  return 0;
}
uint32_t Corv_Ttk_Chan_AddAnalogChan(TTK_ChanStruct chan, uint8_t phy_chan, int32_t fine_tune) {
  Record("Corv_Ttk_Chan_AddAnalogChan", Args(chan.ChanType, chan.chan_3digit_num, chan.ProgIndex, phy_chan, fine_tune));
  return 0;
}
uint32_t Corv_Ttk_Chan_SetSkip(TTK_ChanStruct* chan, uint32_t skip) {
  // A null record is logged as number 0.
  Record("Corv_Ttk_Chan_SetSkip", Args(chan ? chan->chan_3digit_num : 0, skip));
  return 0;
}
uint32_t Corv_Ttk_Chan_GetATVAFC(TTK_ChanStruct* chan, uint8_t* afc) {
  if (!chan || !afc) return TTK_ERR_NULL;
  *afc = 1;
  return 0;
}
uint32_t Corv_Ttk_Chan_SetATVAFC(TTK_ChanStruct* chan, uint32_t afc) {
  // Logged without being stored: Corv_Ttk_Chan_GetATVAFC goes on answering 1.
  Record("Corv_Ttk_Chan_SetATVAFC", Args(chan ? chan->chan_3digit_num : 0, afc));
  return 0;
}
uint32_t Corv_Ttk_Chan_GetATVFineTune(TTK_ChanStruct, int32_t* fine_tune) {
  if (!fine_tune) return TTK_ERR_NULL;
  *fine_tune = 25;
  return 0;
}
uint32_t Corv_Ttk_Chan_SetATVFineTune(TTK_ChanStruct chan, int32_t fine_tune) {
  Record("Corv_Ttk_Chan_SetATVFineTune", Args(chan.chan_3digit_num, fine_tune));
  return 0;
}

// ---------------------------------------------------------------- the display layer's extended video
namespace {
VDL_RESULT SyncLockEnable(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  Record("VideoExt_SyncLockEnable", Args(static_cast<unsigned>(on)));
  return VDL_OK;
}
VDLSlotTable_t Table() {
  // Slots other than 6 stay null, so code that calls one of them needs a fake added here.
  VDLSlotTable_t t = {};
  t.Slot[6] = SyncLockEnable;
  return t;
}
}  // namespace
VDLSlotTable_t VDLVideoExt = Table();

// ---------------------------------------------------------------- the channel service
int APP_Chan_TuneChan(int window, TTK_ChanStruct* channel) {
  Record("APP_Chan_TuneChan", Args(window, channel ? channel->chan_3digit_num : 0));
  // The script's current channel is left alone; a test that expects the tuned channel to become
  // current must set it.
  return tvdouble::Lock().script.tune_result;
}
int APP_Chan_TTKTuneChan(int window, TTK_ChanStruct* channel) {
  Record("APP_Chan_TTKTuneChan", Args(window, channel ? channel->chan_3digit_num : 0));
  return tvdouble::Lock().script.tune_result;
}
int APP_Chan_TuneDefaultChan(int window) {
  Record("APP_Chan_TuneDefaultChan", Args(window));
  return 0;
}
int APP_Chan_GetCurrentChan(int, TTK_ChanStruct* channel) {
  auto locked = tvdouble::Lock();
  if (!channel || !locked.script.has_current) return -1;
  *channel = locked.script.current;
  return 0;
}
int APP_Chan_HasFastSwitchTarget(void) { return tvdouble::Lock().script.fast_switch_target ? 1 : 0; }
int APP_Chan_GetChanNumberByServiceID(int network, int serviceId) {
  Record("APP_Chan_GetChanNumberByServiceID", Args(network, serviceId));
  auto locked = tvdouble::Lock();
  // The lookup goes by service id alone and the network shows just in the log. An unknown id gives
  // 0.
  const auto it = locked.script.numbers_by_service.find(static_cast<uint32_t>(serviceId));
  return it == locked.script.numbers_by_service.end() ? 0 : it->second;
}
uint32_t APP_Chan_GetCurTunerType(void) { return tvdouble::Lock().script.tuner_type; }
uint32_t APP_Chan_GetCurrentPhyNum(void) { return tvdouble::Lock().script.phy; }

}  // extern "C"
