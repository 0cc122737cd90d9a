// The selection manager, the SI library's neighbours and the EIT store of the EPG engine's tests.
#include "epg_testutil.h"

#include <gtest/gtest.h>

#include "corv_si.h"
#include "epg_neighbours.h"
#include "tvtest/section.h"

namespace epgtest {

Selection g_sel;
namespace {
std::vector<std::pair<uint16_t, int>> g_listed;  // terrestrial services of the SI library's lists
}

void ForgetTheTest() {
  g_sel = Selection();
  g_listed.clear();
  _prgArib_CurrentLanguageInfoInit();
  epg::ForgetRememberedServiceId();
  epg::ForgetWalks();
  epg::g_ReliMng = epg::EventRelayManager();
  epg::g_EventRelayFlag = 0;
}


// Without descriptors this gives 12 bytes: id 2, start 5, duration 3, status and loop length 2.
// WorkArea::Analyse relies on that 12.
Bytes EventBytes(const Event& e) {
  Bytes b = {static_cast<uint8_t>(e.event_id >> 8), static_cast<uint8_t>(e.event_id)};
  b.insert(b.end(), e.start.begin(), e.start.end());
  b.insert(b.end(), e.duration.begin(), e.duration.end());
  const size_t n = e.descriptors.size();
  // The loop length has 12 bits, split over two bytes below the three status bits: status 4 with
  // 0x123 descriptor bytes gives 0x81 0x23. A loop over 4095 bytes would be written with a cut
  // length.
  b.push_back(static_cast<uint8_t>((e.running_status << 5) | ((n >> 8) & 0x0F)));
  b.push_back(static_cast<uint8_t>(n));
  b.insert(b.end(), e.descriptors.begin(), e.descriptors.end());
  return b;
}

Bytes Eit(const EitHead& h, const std::vector<Event>& events) {
  // The last byte is the EIT's last table id. It repeats the section's own table id, so each
  // section built here announces no further table.
  Bytes body = {static_cast<uint8_t>(h.ts_id >> 8), static_cast<uint8_t>(h.ts_id), static_cast<uint8_t>(h.onid >> 8),
                static_cast<uint8_t>(h.onid), h.segment_last, h.table_id};
  for (const Event& e : events) {
    Bytes b = EventBytes(e);
    body.insert(body.end(), b.begin(), b.end());
  }
  return tvtest::LongSection(h.table_id, h.service_id, h.version, h.section_number, h.last_section_number, body);
}

// Copied with memcpy because the fields read in these tests need not be aligned.
uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
Pair PairOf(const uint8_t* header, int kind) {
  return {header[EPG_HDR_PAIR_NUM(kind)], U32(header + EPG_HDR_PAIR_SIZE(kind))};
}
// Sums the sizes of the kinds before this one: with sizes 8 and 20 for kinds 0 and 1, kind 2
// starts at 28. Kind 0 starts at 0.
uint32_t KindOffset(const uint8_t* header, int kind) {
  uint32_t at = 0;
  for (int k = 0; k < kind; k++) at += PairOf(header, k).size;
  return at;
}

// The reset comes first, since parsing the header writes into the area. The parsed event has an
// empty descriptor loop and is what the analysers then add to.
WorkArea::WorkArea() : area_(epg::kWorkAreaSize) {
  epg::WorkReset(area_.data(), static_cast<uint32_t>(area_.size()));
  const Bytes header = EventBytes({0x1234, {}});
  uint32_t loop = 0;
  EXPECT_EQ(epg::_prgArib_EitEventAnalyze(header.data(), &loop), 0);
}

// The engine's work state is global, so only one WorkArea can be in use at a time. It is replaced
// here while area_ still exists, as members are destroyed after this body.
WorkArea::~WorkArea() { epg::g_eit = epg::EitWork(); }

// Starts at 12, just past the event header. An analyser that steps over a 5-byte descriptor must
// leave the offset at 17 and the consumed count at 5.
WorkArea::Run WorkArea::Analyse(epg::Analyser analyser, const Bytes& descriptor) {
  uint32_t offset = 12, consumed = 0;
  const int result = analyser(descriptor.data(), static_cast<uint32_t>(descriptor.size()), &offset, &consumed);
  EXPECT_EQ(offset - 12, consumed);
  return {result, consumed};
}

EitStore::EitStore(int year, int month, int day, int hour) : board_(new tftest::Board()) {
  EXPECT_EQ(board_->Init(), TABLEFEED_OK);
  Corv_Si_Arib_Init();
  Corv_Si_Arib_SetAribDigitalType(0);
  Corv_Si_Arib_SetCurrentDate(0, year, month, day, hour, 0);
}

// Undoes the constructor in reverse: the library exits while the board it runs on still exists.
EitStore::~EitStore() {
  Corv_Si_Arib_Exit();
  board_.reset();
  ForgetTheTest();
}

void EitStore::ListService(uint16_t service_id, int phychan) { g_listed.push_back({service_id, phychan}); }

void EitStore::PlayTs(int phychan, const Bytes& ts, uint8_t table_id) {
  // Service 0xFFFF takes the sections of all services. A failed ASSERT leaves this helper only:
  // Play is skipped, but the calling test goes on.
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(phychan, 0x0012, 0xFFFF, table_id), SI_OK);
  Play(ts);
}

void EitStore::Play(const Bytes& ts) {
  board_->Play(ts);
  // The board has to settle before the flush is posted, or sections still on their way could be
  // queued behind it.
  ASSERT_TRUE(board_->Settle());
  // The table queue is served in order: once a flush posted now is done, every section was handled.
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
}

void EitStore::Store(int phychan, const std::vector<Bytes>& sections, uint8_t table_id) {
  Bytes ts;
  // One continuity counter runs through all the sections, so their packets form an unbroken
  // sequence on the PID; a jump would look like lost packets.
  uint8_t cc = 0;
  for (const Bytes& s : sections) {
    Bytes p = tvtest::Packetize(s, 0x0012, &cc);
    ts.insert(ts.end(), p.begin(), p.end());
  }
  PlayTs(phychan, ts, table_id);
}

}  // namespace epgtest

using epgtest::g_sel;

extern "C" {

// ------------------------------------------------------------------ the selection manager

int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type) {
  // A null pointer or an unknown service returns 1 and leaves *type alone.
  auto it = g_sel.terrestrial.find({phyChan, serviceId});
  if (!type || it == g_sel.terrestrial.end()) return 1;
  *type = it->second;
  return 0;
}

uint16_t _selArib_GetServiceId(void) { return g_sel.current_service; }

// Types and payloads grow together, so entry i of one belongs to entry i of the other. Null data
// is kept as an empty payload, and a message is recorded even when message_result makes the send
// fail.
int _selArib_MessageSend(int32_t type, const void* data, int32_t size) {
  g_sel.messages.push_back(type);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  g_sel.payloads.push_back(p ? epgtest::Bytes(p, p + size) : epgtest::Bytes());
  return g_sel.message_result;
}

int32_t _selArib_GetPhysicalChan(void) { return g_sel.physical_chan; }
void _selArib_GetOrginalNetwork(uint32_t* type) { *type = g_sel.original_network; }
int _selArib_GetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId) {
  *orgNetworkId = 0;
  *tsId = g_sel.ts_id;
  *serviceId = g_sel.current_service;
  return 0;
}
void _selArib_GetAllServiceToPhyChan(uint8_t phyChan, ServiceListInfo* out, uint8_t* count) {
  // The count is a single byte, so the list stops at 255 matches instead of wrapping to 0. The
  // caller's array must hold that many.
  uint8_t n = 0;
  for (const ServiceListInfo& r : g_sel.services)
    if (r.chan_physical_num == phyChan && n < 255) out[n++] = r;
  *count = n;
}
void _selArib_InitSelection(void) { g_sel.init_selection++; }

// The three networks share one script, read in the order of the steps. Past its end a step returns
// 0 and clears *more: with more_after = {1} the first step asks for another and the second ends
// the walk.
static uint32_t Step(int network, uint8_t* more) {
  const size_t i = g_sel.tunes.size();
  g_sel.tunes.push_back(network);
  *more = i < g_sel.more_after.size() ? g_sel.more_after[i] : 0;
  return i < g_sel.tune_results.size() ? g_sel.tune_results[i] : 0;
}
uint32_t _selArib_SiTuneChan(uint8_t* more) { return Step(0, more); }
uint32_t _selArib_SiBSTuneChan(uint8_t* more) { return Step(1, more); }
uint32_t _selArib_SiCSTuneChan(uint8_t* more) { return Step(2, more); }

int Corv_Arib_Sat_GetServiceIDInfo(uint32_t type, AribSatServiceSummary* out, uint32_t serviceid) {
  if (!out) return 1015;
  if (type != 1 && type != 2) return 1006;
  auto it = g_sel.satellite.find({static_cast<int>(type), static_cast<uint16_t>(serviceid)});
  // An unknown service still returns 0, with *out left as the caller passed it.
  if (it != g_sel.satellite.end()) {
    out->serviceid = static_cast<uint16_t>(serviceid);
    out->servicetype = static_cast<uint8_t>(it->second);
  }
  return 0;
}

// ------------------------------------------------------------------ the SI library's neighbours

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }

// Terrestrial records of 92 bytes (service id at 52).
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count) {
  uint16_t n = 0;
  for (const auto& s : epgtest::g_listed) {
    // Checked before each write: 200 bytes hold two records (184), and a third would need 276, so
    // the call returns 610 without setting *count.
    if ((n + 1) * 92 > size) return 610;
    std::memcpy(static_cast<uint8_t*>(buffer) + n * 92 + 52, &s.first, 2);
    n++;
  }
  *count = n;
  return n ? 600 : 611;
}
int Corv_Base_GetPhyFromServiceID(uint16_t service_id) {
  for (const auto& s : epgtest::g_listed)
    if (s.first == service_id) return s.second;
  return 0;
}
int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count) {
  if (!services || !count) return 1015;
  if (type != 1 && type != 2) return 1006;
  const auto& list = g_sel.sat_services[type];
  uint32_t n = 0;
  // *count is the caller's capacity on entry and the number copied on return; a longer list is cut
  // without an error.
  for (; n < list.size() && n < *count; n++) static_cast<AribSatServiceEntry*>(services)[n] = list[n];
  *count = n;
  return 0;
}
}
