/*
 * Implements a test double of the Corv_Ttk_* toolkit functions and Tuner_ClearTunerInfo over one
 * in-memory state. A test resets that state, fills the channel tables with the Add functions, sets
 * outcomes through S(), runs the code under test, then reads the call log with Take or CallsTo. A
 * channel record is tied to its stored entry by two fields: ChanType picks the table and ProgIndex
 * is the 1-based place in it. Most C functions resolve records or network selectors through the
 * helpers in the unnamed namespace, and only some of them write to the log.
 */
#include "toolkit_double.h"

#include <cstdio>
#include <cstring>

#include "VDL.h"

namespace ttkdouble {
namespace {

State g_state;

// Each entry reads "Name(args)", or "Name()" without arguments. CallsTo relies on the parenthesis
// following the name directly.
void Rec(const char* name, const std::string& args = "") { g_state.calls.push_back(std::string(name) + "(" + args + ")"); }
std::string N(uint32_t v) { return std::to_string(v); }
// Accepts null so that a call made with a null record can still be logged.
std::string Chan(const TTK_ChanStruct* c) {
  if (!c) return "null";
  return "type " + N(c->ChanType) + " no " + N(c->chan_3digit_num) + " index " + N(c->ProgIndex);
}

// Both analog types share one table, so their ProgIndex values run in one sequence. An unknown
// type gives null, which callers treat as no such channel.
std::vector<Channel>* TableOfType(uint32_t chan_type) {
  switch (chan_type) {
    case TV_AIR_DIGITAL:
      return &g_state.air;
    case TV_BS_DIGITAL:
      return &g_state.bs;
    case TV_CS_DIGITAL:
      return &g_state.cs;
    case TV_AIR_ANALOG:
    case TV_CABLE_ANALOG:
      return &g_state.atv;
    default:
      return nullptr;
  }
}

// Looks only at ChanType and ProgIndex; the three-digit number is not checked. Index 0 must be
// refused before the subtraction, which would wrap around. With three entries, index 3 gives
// element 2 and index 4 gives null. The pointer goes into the vector, so adding to that table or
// calling Reset can leave it dangling.
Channel* Find(const TTK_ChanStruct* c) {
  if (!c) return nullptr;
  std::vector<Channel>* t = TableOfType(c->ChanType);
  if (!t || c->ProgIndex == 0 || c->ProgIndex > t->size()) return nullptr;
  return &(*t)[c->ProgIndex - 1];
}

// Network selector 0 terrestrial, 1 BS, 2 CS (both paths), 4 CS1, 8 CS2.
bool InNetwork(uint32_t network, const Channel& ch) {
  // Selectors 2, 4 and 8 all resolve to the CS table, so 4 and 8 need this filter by path.
  // Selector 2 and the other networks let every entry through.
  if (network == 4) return ch.cs_path == 0;
  if (network == 8) return ch.cs_path == 1;
  return true;
}
std::vector<Channel>* TableOfNetwork(uint32_t network) {
  switch (network) {
    case 0:
      return &g_state.air;
    case 1:
      return &g_state.bs;
    case 2:
    case 4:
    case 8:
      return &g_state.cs;
    default:
      return nullptr;
  }
}

// The index is set before the push, so the first entry gets 1. It stays correct as long as entries
// are only appended. The returned record is a copy and does not follow later changes to the table.
TTK_ChanStruct Add(std::vector<Channel>& table, Channel ch) {
  ch.chan.ProgIndex = static_cast<uint32_t>(table.size() + 1);
  table.push_back(ch);
  return ch.chan;
}

}  // namespace

// Gives tests a mutable reference, so they can set the source, result codes and current channel
// directly.
State& S() { return g_state; }
// Replaces everything at once: tables, call log, current channel and preset results.
void Reset() { g_state = State(); }
// The swap empties the log, so the next Take returns only calls made after this one.
std::vector<std::string> Take() {
  std::vector<std::string> out;
  out.swap(g_state.calls);
  return out;
}
// The comparison covers the name plus "(", so a name that is merely the start of a longer one does
// not match. The log is left as it was.
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& c : g_state.calls)
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

TTK_ChanStruct AddAir(uint16_t three_digit, uint16_t service_id, uint32_t service_type, uint8_t rc_key) {
  Channel ch{};
  ch.chan.ChanType = TV_AIR_DIGITAL;
  ch.chan.serviceType = service_type;
  ch.chan.chan_3digit_num = three_digit;
  ch.service_id = service_id;
  ch.rc_key = rc_key;
  return Add(g_state.air, ch);
}
// The service id doubles as the three-digit number here, while AddAir takes the two separately.
// Every type other than TV_BS_DIGITAL lands in the CS table, but Find reaches it there only if the
// type is TV_CS_DIGITAL.
TTK_ChanStruct AddSat(uint32_t chan_type, uint16_t service_id, uint32_t service_type, uint32_t cs_path) {
  Channel ch{};
  ch.chan.ChanType = chan_type;
  ch.chan.serviceType = service_type;
  ch.chan.chan_3digit_num = service_id;
  ch.service_id = service_id;
  ch.cs_path = cs_path;
  return Add(chan_type == TV_BS_DIGITAL ? g_state.bs : g_state.cs, ch);
}
// The key is stored as the three-digit number, and both analog types go into the same table.
TTK_ChanStruct AddAtv(uint32_t chan_type, uint8_t physical, uint16_t key) {
  Channel ch{};
  ch.chan.ChanType = chan_type;
  ch.chan.chan_3digit_num = key;
  ch.chan.byte11 = physical;  // the double keeps the physical channel here
  return Add(g_state.atv, ch);
}

}  // namespace ttkdouble

using ttkdouble::Chan;
using ttkdouble::g_state;
using ttkdouble::N;
using ttkdouble::Rec;

extern "C" {

// ---- sources
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) { return g_state.source; }
// These predicates judge the id passed in and never consult the current source.
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id) { return id == 110 || id == 111; }
uint32_t Corv_Ttk_Input_IsAirAnalogTVID(TVInputSrcID id) { return id == 111; }
uint32_t Corv_Ttk_Input_IsAirDigitalTVID(TVInputSrcID id) { return id == 113; }
uint32_t Corv_Ttk_Input_IsBSDigitalID(TVInputSrcID id) { return id == 154; }
uint32_t Corv_Ttk_Input_IsCSDigitalID(TVInputSrcID id) { return id == 155; }
uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id) { return id == 113 || id == 154 || id == 155; }
uint32_t Corv_Ttk_Input_IsTVID(TVInputSrcID id) { return id == 110 || id == 111 || id == 113 || id == 154 || id == 155; }
// The call is logged before the preset result is checked, so a failed switch shows in the log
// while the source stays unchanged.
TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  Rec("Corv_Ttk_Input_SetSrcByID", N(window) + ", " + N(id));
  if (g_state.switch_result != 0) return g_state.switch_result;
  g_state.source = id;
  return 0;
}
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  if (!path) return 1501;
  *path = g_state.cs_path;
  return 0;
}
// Only stores the value. Lookups filter by the path kept in each channel, so this setting does not
// change what they find.
uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path) {
  Rec("Corv_Ttk_SYS_SetCurrentCSPath", N(path));
  g_state.cs_path = path;
  return 0;
}
// Reports the path stored with the channel, not the current one set above.
uint32_t Corv_Ttk_Chan_GetCSPathByChan(TTK_ChanStruct chan, uint32_t* path) {
  const ttkdouble::Channel* ch = ttkdouble::Find(&chan);
  if (!path || !ch) return 1;
  *path = ch->cs_path;
  return 0;
}
uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network) {
  if (network) *network = g_state.network;
  return 0;
}
VDL_RESULT Tuner_ClearTunerInfo(void) {
  Rec("Tuner_ClearTunerInfo");
  return 0;
}

// ---- the current channel and the change
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  if (!chan) return 1501;
  // With no current channel the output record is left untouched.
  if (!g_state.has_current) return 1;
  *chan = g_state.current;
  return 0;
}
// The service type is not compared. Null on either side counts as different, even when both are
// null.
uint32_t Corv_Ttk_Chan_IsSameChan(TTK_ChanStruct* a, TTK_ChanStruct* b) {
  if (!a || !b) return 0;
  return a->ChanType == b->ChanType && a->ProgIndex == b->ProgIndex && a->chan_3digit_num == b->chan_3digit_num;
}
uint32_t Corv_Ttk_Win_CanTuneChan(void) { return 1; }
// The record is not checked against the tables. With tune_sets_current off, a tune can report
// success while the current channel stays as it was, which lets a test separate the two.
uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t window, TTK_ChanStruct* chan) {
  Rec("Corv_Ttk_Chan_TuneChannel", N(window) + ", " + Chan(chan));
  if (g_state.tune_result == 0 && chan && g_state.tune_sets_current) {
    g_state.current = *chan;
    g_state.has_current = true;
  }
  return g_state.tune_result;
}
uint32_t Corv_Ttk_Chan_IsDigitalAudio(TTK_ChanStruct* chan) {
  return chan && (chan->ChanType == 4 || chan->ChanType == 8 || chan->ChanType == 9) && chan->serviceType == 2;
}
// Returns the first channel in the order of adding whose service type matches; 255 accepts any
// type. A source without a table here gives 1.
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source_id, uint32_t service_type, TTK_ChanStruct* chan) {
  Rec("Corv_Ttk_Chan_GetDefaultChannel", N(source_id) + ", " + N(service_type));
  std::vector<ttkdouble::Channel>* t = source_id == 113 ? &g_state.air
                                       : source_id == 154 ? &g_state.bs
                                       : source_id == 155 ? &g_state.cs
                                       : source_id == 100 || source_id == 111 ? &g_state.atv
                                                                              : nullptr;
  if (!t || !chan) return 1;
  for (const ttkdouble::Channel& ch : *t)
    if (service_type == 255 || ch.chan.serviceType == service_type) {
      *chan = ch.chan;
      return 0;
    }
  return 1;
}
// Result codes keep the cases apart: 25 for a null pointer, 1500 for a type that is not digital,
// and 10 for a digital record not in its table, where the id is also written as 0.
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id) {
  if (!chan || !service_id) return 25;
  if (chan->ChanType != 4 && chan->ChanType != 8 && chan->ChanType != 9) return 1500;
  const ttkdouble::Channel* ch = ttkdouble::Find(chan);
  *service_id = ch ? ch->service_id : 0;
  return ch ? 0 : 10;
}
uint32_t Corv_Ttk_Chan_GetPhyNo(TTK_ChanStruct* chan, uint32_t* phy_no) {
  const ttkdouble::Channel* ch = ttkdouble::Find(chan);
  if (!ch || !phy_no) return 1;
  *phy_no = ch->chan.byte11;
  return 0;
}
uint32_t Corv_Ttk_GetNetworkId(uint32_t* id) {
  if (id) *id = 0x7fe0;
  return 0;
}
uint32_t Corv_Ttk_GetChanInfo(TTK_ChanStruct* chan, TTK_ChanInfo* info) {
  if (!chan || !info) return 1501;
  // Cleared before the lookup, so an unknown channel returns 10 with a zeroed structure.
  std::memset(info, 0, sizeof *info);
  return ttkdouble::Find(chan) ? 0 : 10;
}
uint32_t Corv_Ttk_GetTSName(TTK_ChanStruct*, char* buffer, uint32_t length) {
  // A buffer must hold at least 21 bytes although the text is far shorter: 20 is refused, 21
  // accepted. GetNetworkName applies the same limit.
  if (!buffer || length <= 20) return 1503;
  std::snprintf(buffer, length, "TS");
  return 0;
}
uint32_t Corv_Ttk_GetNetworkName(TTK_ChanStruct*, char* buffer, uint32_t length) {
  if (!buffer || length <= 20) return 1503;
  std::snprintf(buffer, length, "NET");
  return 0;
}
uint32_t Corv_Ttk_MultiView_SelectNext(void) { return 0; }
TTK_Result Corv_Ttk_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t phy_chan, uint32_t fine_tune) {
  Rec("Corv_Ttk_Chan_TuneAnalogChan", N(window) + ", " + N(tuner_type) + ", " + N(phy_chan) + ", " + N(fine_tune));
  return 0;
}

// ---- lookups
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* pChan) {
  std::vector<ttkdouble::Channel>* t = ttkdouble::TableOfNetwork(network);
  if (!t || !pChan) return 1;
  // Only the low 16 bits of the requested id count, so 0x10065 finds service 0x65. The first match
  // in table order wins.
  for (const ttkdouble::Channel& ch : *t)
    if (ch.service_id == (service_id & 0xffff) && ttkdouble::InNetwork(network, ch)) {
      *pChan = ch.chan;
      return 0;
    }
  return 1;
}
uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t network, uint32_t key_id, TTK_ChanStruct* pChan) {
  // Keys outside 1 to 12 are refused, so a channel added with key 0 can never be found this way.
  // If two channels share a key, the one added first is returned.
  if (network != 0 || !pChan || key_id < 1 || key_id > 12) return 1;
  for (const ttkdouble::Channel& ch : g_state.air)
    if (ch.rc_key == key_id) {
      *pChan = ch.chan;
      return 0;
    }
  return 1;
}
// Searches the terrestrial table only and compares the full 32-bit id, unlike the lookup by
// service id above.
uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t service_id, uint32_t* p3DigitNum) {
  if (!p3DigitNum) return 1;
  for (const ttkdouble::Channel& ch : g_state.air)
    if (ch.service_id == service_id) {
      *p3DigitNum = ch.chan.chan_3digit_num;
      return 0;
    }
  return 1;
}
uint32_t Corv_Ttk_Chan_Get_ServicesBy3DigitNum(uint32_t network, uint16_t number, TTK_ChanStruct* pChan,
                                               uint32_t* pInOutChanNumber) {
  Rec("Corv_Ttk_Chan_Get_ServicesBy3DigitNum", N(network) + ", " + N(number));
  std::vector<ttkdouble::Channel>* t = ttkdouble::TableOfNetwork(network);
  if (!pChan || !pInOutChanNumber) return 1501;
  if (!t) return 1;
  // The count is capacity on entry and records written on return.
  const uint32_t room = *pInOutChanNumber;
  uint32_t found = 0;
  for (const ttkdouble::Channel& ch : *t) {
    if (ch.chan.chan_3digit_num != number || !ttkdouble::InNetwork(network, ch)) continue;
    // Counting goes on past the capacity so that overflow can be told from an exact fit. With room
    // for 2 and 3 matches, two records are written, the count becomes 2 and the result is 1503. No
    // match gives count 0 and result 23.
    if (found < room) pChan[found] = ch.chan;
    ++found;
  }
  *pInOutChanNumber = found < room ? found : room;
  if (found == 0) return 23;
  return found > room ? 1503 : 0;
}
uint32_t Corv_Ttk_Chan_Get_SatServices(uint32_t network, uint32_t service_type, AribSatService* buffer,
                                       uint32_t* count) {
  // Logging comes before the null check, hence the guard on count.
  Rec("Corv_Ttk_Chan_Get_SatServices", N(network) + ", " + N(service_type) + ", " + N(count ? *count : 0));
  std::vector<ttkdouble::Channel>* t = ttkdouble::TableOfNetwork(network);
  if (!buffer || !count || !t) return 1;
  const uint32_t room = *count;
  uint32_t n = 0;
  for (const ttkdouble::Channel& ch : *t) {
    if (!ttkdouble::InNetwork(network, ch)) continue;
    // The value 238 turns the service type filter off.
    if (service_type != 238 && ch.chan.serviceType != service_type) continue;
    // A full buffer ends the search quietly: the result is still 0, with no overflow code as in
    // the three-digit lookup. An empty result is also 0, with count 0.
    if (n == room) break;
    AribSatService s{};
    s.valid = 1;
    s.serviceid = ch.service_id;
    s.servicetype = static_cast<uint8_t>(ch.chan.serviceType);
    // The original network: 4 BS, 6 and 7 the two CS paths.
    s.orignetid = s.networkid = static_cast<uint16_t>(network == 1 ? 4 : ch.cs_path == 0 ? 6 : 7);
    buffer[n++] = s;
  }
  *count = n;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count) {
  if (!records || !count) return 1;
  // The size is in bytes, not records. Division drops a partial record, so space for two and a
  // half records takes two.
  const uint32_t room = size / static_cast<uint32_t>(sizeof(ServiceListInfo));
  uint32_t n = 0;
  for (const ServiceListInfo& r : g_state.service_list) {
    if (n == room) break;
    records[n++] = r;
  }
  *count = n;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetPrevChannel(TTK_ChanStruct* cur, TTK_ChanStruct* prev, uint32_t service_type);
uint32_t Corv_Ttk_Chan_GetNextChannel(TTK_ChanStruct* cur, TTK_ChanStruct* next, uint32_t service_type);
}  // extern "C"

namespace ttkdouble {
namespace {
// The neighbour `step` places away in the record's table among the channels of the service type.
uint32_t Step(TTK_ChanStruct* cur, TTK_ChanStruct* out, uint32_t service_type, int step) {
  std::vector<Channel>* t = cur ? TableOfType(cur->ChanType) : nullptr;
  // A null cur leaves t null, so the check stops before cur is read.
  if (!t || !out || t->empty() || cur->ProgIndex == 0 || cur->ProgIndex > t->size()) return 1;
  const int n = static_cast<int>(t->size());
  int i = static_cast<int>(cur->ProgIndex) - 1;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the left side of the remainder from going negative when stepping back from
    // the first entry: with n = 3, i = 0 and step = -1, (0 - 1 + 3) % 3 gives 2, the last entry.
    i = (i + step + n) % n;
    const Channel& ch = (*t)[static_cast<size_t>(i)];
    // The walk covers n places and so ends on the starting channel. If that is the only match, it
    // is returned as its own neighbour; result 1 means nothing in the table matches.
    if (service_type == 255 || ch.chan.serviceType == service_type) {
      *out = ch.chan;
      return 0;
    }
  }
  return 1;
}
}  // namespace
}  // namespace ttkdouble

extern "C" {
uint32_t Corv_Ttk_Chan_GetPrevChannel(TTK_ChanStruct* cur, TTK_ChanStruct* prev, uint32_t service_type) {
  // Logged before the step, so the entry shows the starting record even if cur and prev are the
  // same object.
  Rec("Corv_Ttk_Chan_GetPrevChannel", Chan(cur) + ", " + N(service_type));
  return ttkdouble::Step(cur, prev, service_type, -1);
}
uint32_t Corv_Ttk_Chan_GetNextChannel(TTK_ChanStruct* cur, TTK_ChanStruct* next, uint32_t service_type) {
  Rec("Corv_Ttk_Chan_GetNextChannel", Chan(cur) + ", " + N(service_type));
  return ttkdouble::Step(cur, next, service_type, 1);
}

// ---- analog table and attributes
uint32_t Corv_Ttk_Chan_GetATVByIndex(uint32_t index, TTK_ChanStruct* chan) {
  // The index counts both analog types together in the order of adding, and so equals ProgIndex.
  if (!chan || index == 0 || index > g_state.atv.size()) return 1;
  *chan = g_state.atv[index - 1].chan;
  return 0;
}
// The record is input as well as output: the caller sets ChanType first, because the same physical
// channel may exist under both analog types. It stays unchanged when nothing matches. A null
// record is logged as type 99.
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t phy_chan, TTK_ChanStruct* chan) {
  Rec("Corv_Ttk_Chan_GetATVByPhyNo", N(phy_chan) + ", type " + N(chan ? chan->ChanType : 99));
  if (!chan) return 1501;
  for (const ttkdouble::Channel& ch : g_state.atv)
    if (ch.chan.byte11 == phy_chan && ch.chan.ChanType == chan->ChanType) {
      *chan = ch.chan;
      return 0;
    }
  return 1;
}
uint32_t Corv_Ttk_Chan_GetATVKeyNumPhyNo(TTK_ChanStruct chan, uint8_t* key_num, uint8_t* phy_no) {
  const ttkdouble::Channel* ch = ttkdouble::Find(&chan);
  if (!ch || !key_num || !phy_no) return 1;
  *key_num = static_cast<uint8_t>(ch->chan.chan_3digit_num);
  *phy_no = ch->chan.byte11;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetATVFineTune(TTK_ChanStruct chan, int32_t* fine_tune) {
  const ttkdouble::Channel* ch = ttkdouble::Find(&chan);
  if (!ch || !fine_tune) return 1;
  *fine_tune = ch->fine_tune;
  return 0;
}
// The record comes by value, but the new setting goes into the table entry, so any record with the
// same type and index reads it back.
uint32_t Corv_Ttk_Chan_SetATVFineTune(TTK_ChanStruct chan, int32_t fine_tune) {
  ttkdouble::Channel* ch = ttkdouble::Find(&chan);
  if (!ch) return 1;
  ch->fine_tune = fine_tune;
  return 0;
}
uint32_t Corv_Ttk_Chan_ClearATVFineTune(void) {
  Rec("Corv_Ttk_Chan_ClearATVFineTune");
  for (ttkdouble::Channel& ch : g_state.atv) ch.fine_tune = 0;
  return 0;
}
// The value is cut to 8 bits and not reduced to 0 or 1, so 2 reads back as 2 and 256 as 0. SetLock
// stores its value the same way.
uint32_t Corv_Ttk_Chan_SetSkip(TTK_ChanStruct* chan, uint32_t skip) {
  ttkdouble::Channel* ch = ttkdouble::Find(chan);
  if (!ch) return 1;
  ch->skip = static_cast<uint8_t>(skip);
  return 0;
}
uint32_t Corv_Ttk_Chan_GetSkip(TTK_ChanStruct* chan, uint8_t* skip) {
  const ttkdouble::Channel* ch = ttkdouble::Find(chan);
  if (!ch || !skip) return 1;
  *skip = ch->skip;
  return 0;
}
// The lock is only stored for GetLock; TuneChannel does not look at it.
uint32_t Corv_Ttk_Chan_SetLock(TTK_ChanStruct* chan, uint32_t lock) {
  ttkdouble::Channel* ch = ttkdouble::Find(chan);
  if (!ch) return 1;
  ch->lock = static_cast<uint8_t>(lock);
  return 0;
}
uint32_t Corv_Ttk_Chan_GetLock(TTK_ChanStruct* chan, uint8_t* lock) {
  const ttkdouble::Channel* ch = ttkdouble::Find(chan);
  if (!ch || !lock) return 1;
  *lock = ch->lock;
  return 0;
}
uint32_t Corv_Ttk_Chan_IsFavorite(TTK_ChanStruct*) { return 0; }

}  // extern "C"
