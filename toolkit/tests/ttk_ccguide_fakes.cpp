// The caption decoder's base-library wrappers and the A/V core's audio report, as the tests script
// them.
#include "ttk_ccguide_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ccguide {

namespace {
// Stands in for the wrappers around the toolkit: the caption-decoder fakes append a formatted line
// to one call log and return values taken from a shared script, while the selection-manager fakes
// answer from a shared table of services. A test fills Scripted and Selected, runs the code under
// test, then reads Calls and the posted messages. These globals last for the whole program, so
// Reset has to run between tests or old answers and log lines carry over. The closing part goes
// the other way: EitSection and EitEvent build table bytes, and EitBoard packetizes them and plays
// them through the SI library's filters until they are handled.
Script gScript;
Selection gSelection;
std::vector<std::string> gCalls;
}  // namespace

Script& Scripted() { return gScript; }
Selection& Selected() { return gSelection; }
std::vector<std::string>& Calls() { return gCalls; }
void Reset() {
  // Assigning fresh objects brings back the member defaults too: results return to 0, audio_mode
  // to 2 and physical_chan to -1.
  gScript = Script();
  gSelection = Selection();
  gCalls.clear();
}

TTK_DefaultContentEntry Content(uint8_t kind, uint8_t tag, uint16_t pid) {
  // The empty braces zero the fields that are not set below, so entries built from equal arguments
  // carry equal values.
  TTK_DefaultContentEntry e{};
  e.kind = kind;
  e.component_tag = tag;
  e.pid = pid;
  return e;
}

void Record(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts at 127 characters and still terminates, so a long call is logged shortened
  // rather than overrunning the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gCalls.push_back(line);
}

}  // namespace ccguide

using ccguide::Record;

extern "C" {

uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag) {
  Record("CCStart %d %u 0x%x %u", window, type, pid, flag);
  return ccguide::Scripted().start_result;
}

uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language) {
  Record("CCSetLanguage %u %u %u", window, type, language);
  return ccguide::Scripted().set_language_result;
}

uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  // On entry *count is the caller's capacity; it is logged here because the loop's result
  // overwrites it further down. The pointer must not be null.
  Record("CCGetLanguage %u %u %u", window, type, *count);
  const auto& l = ccguide::Scripted().languages;
  uint32_t n = 0;
  // Copies up to the smaller of the two sizes: three scripted languages with a capacity of 2 write
  // two entries and report 2. The list is filled in even when the scripted result is an error.
  for (; n < l.size() && n < *count; n++) languages[n] = l[n];
  *count = n;
  return ccguide::Scripted().get_language_result;
}

uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2) {
  Record("CCSetMute %u %u %u %u", type, mute, value1, value2);
  return ccguide::Scripted().mute_result;
}

uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type) {
  Record("CCBodyDataReceived %u", type);
  return ccguide::Scripted().body_received;
}

int Corv_Streamhub_GetAudioInfo(int decoder, Corv_Streamhub_AudioInfo* out) {
  const int result = ccguide::Scripted().audio_info_result;
  // One word is filled in, and only on result 0; the rest of the record stays as the caller left
  // it. This fake adds no line to the call log.
  if (result == 0 && out) out->words[3] = ccguide::Scripted().audio_mode;
  (void)decoder;
  return result;
}

}  // extern "C"

// ---------------------------------------------------------------- the selection manager
// (The real one brings the satellite database, which ttk_fakes stands in for.)

namespace {
// Linear search where the first entry with the id wins, so an id listed again on another channel
// is not reached. The pointer refers into the services vector and is good until that vector
// changes.
const ccguide::Service* Find(uint16_t service_id) {
  for (const ccguide::Service& s : ccguide::Selected().services)
    if (s.id == service_id) return &s;
  return nullptr;
}
}  // namespace

extern "C" {

ServiceListInfo* gServiceList = nullptr;

int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type) {
  const ccguide::Service* s = Find(serviceId);
  // A null output, an unknown id and a service on another channel all give 1 with *type untouched.
  // A service listed on channel 13 but asked for on 14 is refused this way.
  if (!type || !s || s->phy_chan != phyChan) return 1;
  *type = s->type;
  return 0;
}
uint16_t _selArib_GetServiceId(void) { return ccguide::Selected().current_service; }
int32_t _selArib_GetPhysicalChan(void) { return ccguide::Selected().physical_chan; }
void _selArib_GetOrginalNetwork(uint32_t* type) { *type = 3; }
int _selArib_GetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId) {
  *orgNetworkId = 0x7FE0;
  *tsId = 0x7FE0;
  *serviceId = ccguide::Selected().current_service;
  return 0;
}
void _selArib_GetAllServiceToPhyChan(uint8_t phyChan, ServiceListInfo* out, uint8_t* count) {
  uint8_t n = 0;
  for (const ccguide::Service& s : ccguide::Selected().services) {
    if (s.phy_chan != phyChan) continue;
    // Clears the whole record first, so fields other than the three set below read as zero instead
    // of what the caller's array held. The array needs room for each service on the channel, as no
    // capacity is passed.
    out[n] = ServiceListInfo{};
    out[n].service_id = s.id;
    out[n].service_type = s.type;
    out[n].chan_physical_num = s.phy_chan;
    n++;
  }
  *count = n;
}
int _selArib_MessageSend(int32_t type, const void* data, int32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The payload is copied, so a test can inspect it after the sender's buffer is gone. Null data
  // is stored as an empty payload whatever size says.
  ccguide::Selected().sent.push_back({type, p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>()});
  return ccguide::Selected().send_result;
}
void _selArib_InitSelection(void) {}
uint32_t _selArib_SiTuneChan(uint8_t* more) {
  *more = 0;
  return 1;
}
uint32_t _selArib_SiBSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }
uint32_t _selArib_SiCSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }
void _selArib_InstallHooks(void) {}

// Forwards to the fake above, so messages posted through either entry land in the same sent list,
// in order.
int Corv_Base_SELMessageSend(int32_t type, const void* data, int32_t size) { return _selArib_MessageSend(type, data, size); }
int Corv_Base_SELScanSuspend(void) {
  Record("SELScanSuspend");
  return 600;
}
int Corv_Base_SELGetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId) {
  return _selArib_GetChannel(orgNetworkId, tsId, serviceId);
}
ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void*) {
  Record("SELFindServiceList %u", kind);
  return nullptr;
}
uint8_t Corv_Base_GetPhyFromServiceID(uint32_t serviceId) {
  // The id is cut to 16 bits before the search, so 0x10400 finds service 0x0400. An unknown id
  // gives channel 0.
  const ccguide::Service* s = Find(static_cast<uint16_t>(serviceId));
  return s ? s->phy_chan : 0;
}
// Terrestrial records of 92 bytes as the selection manager copies them (service id at 52).
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count) {
  uint16_t n = 0;
  for (const ccguide::Service& s : ccguide::Selected().services) {
    // Checks room before each copy: with size 184 two records fit, and a third service needs 276,
    // so the call returns 610 with *count unset and the first two ids already written.
    if ((n + 1) * 92 > size) return 610;
    // Writes two bytes of each 92-byte record, in host byte order; the other 90 keep whatever the
    // buffer held.
    std::memcpy(static_cast<uint8_t*>(buffer) + n * 92 + 52, &s.id, 2);
    n++;
  }
  *count = n;
  return n ? 600 : 611;
}

// The satellite database's answers that the EPG engine and the channel queries ask.
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t type, AribSatServiceSummary* out, uint32_t) {
  if (!out) return 1015;
  return type == 1 || type == 2 ? 0 : 1006;
}
int Corv_Arib_Sat_LookupService(uint32_t, AribSatChannel, AribSatService*) { return 1; }
int Corv_Arib_Satellite_Init(void) { return 0; }

// The data-broadcast host and the debug console.
void Corv_BML_ConfigGraphicForHD(uint32_t, uint32_t) {}
void Corv_BML_HaltEngine(void) { Record("BMLHalt"); }
uint32_t TTK_Debug_Online_Init(void) { return 0; }

}  // extern "C"

// ---------------------------------------------------------------- the SI library's EIT store

#include <gtest/gtest.h>

#include "board.h"
#include "corv_epg.h"
#include "corv_si.h"
#include "tvtest/section.h"

namespace ccguide {

EitBoard::EitBoard() : board_(new tftest::Board()) {
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed Init
  // is reported and the steps below still run.
  EXPECT_EQ(board_->Init(), TABLEFEED_OK);
  Corv_Si_Arib_Init();
  Corv_Si_Arib_SetAribDigitalType(0);
  Corv_Si_Arib_SetCurrentDate(0, 2016, 1, 18, 6, 0);
  _prgArib_CurrentLanguageInfoInit();
  // Makes the fakes report the channel that StoreSchedule filters on. A Reset after the board is
  // built would put this back to -1.
  Selected().physical_chan = kPhy;
}

EitBoard::~EitBoard() {
  // Teardown runs opposite to start-up: the EPG engine's state is cleared while the library is
  // still up, then the library stops, and last the board it runs on is freed.
  _prgArib_InitEitStatus();
  if (!keep_audio_table_) _prgArib_CurrentLanguageInfoInit();
  Corv_Si_Arib_Exit();
  board_.reset();
}

void EitBoard::Play(const std::vector<std::vector<uint8_t>>& sections) {
  std::vector<uint8_t> ts;
  // One counter is handed to each Packetize call, so packet continuity can run on from section to
  // section; it starts again at 0 with each Play.
  uint8_t cc = 0;
  for (const auto& s : sections) {
    const std::vector<uint8_t> p = tvtest::Packetize(s, 0x0012, &cc);
    ts.insert(ts.end(), p.begin(), p.end());
  }
  board_->Play(ts);
  // A failed ASSERT leaves Play alone, not its caller, so StorePresentFollowing still goes on to
  // its update step.
  ASSERT_TRUE(board_->Settle());
  // The table queue is served in order: once a flush posted now is done, every section was handled.
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
}

void EitBoard::StoreSchedule(uint8_t table_id, const std::vector<std::vector<uint8_t>>& sections) {
  // The filter has to be running before the sections are played, or they would pass by
  // uncollected.
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(kPhy, 0x0012, 0xFFFF, table_id), SI_OK);
  Play(sections);
}

void EitBoard::StorePresentFollowing(uint16_t service_id, const std::vector<std::vector<uint8_t>>& sections) {
  // The current service is set and the old EIT state cleared before filtering starts; the sections
  // are played after that, and the update last, once they are stored.
  Selected().current_service = service_id;
  _prgArib_InitEitStatus();
  _prgArib_EitpfFiltering();
  Play(sections);
  ASSERT_EQ(_prgArib_EitpfafterParse(0x7FE0, service_id, 0x4E, 0), 0u);
}

std::vector<uint8_t> EitSection(uint8_t table_id, uint16_t service_id, uint16_t original_network_id, uint8_t number,
                                uint8_t segment_last, const std::vector<std::vector<uint8_t>>& events) {
  // The fixed EIT fields ahead of the events: transport stream id 0x7FE0, the original network id
  // high byte first, the segment's last section number and the last table id. 0x7FE0 matches what
  // _selArib_GetChannel reports.
  std::vector<uint8_t> body = {0x7F, 0xE0, static_cast<uint8_t>(original_network_id >> 8),
                               static_cast<uint8_t>(original_network_id), segment_last, table_id};
  for (const auto& e : events) body.insert(body.end(), e.begin(), e.end());
  // A present/following table has two sections, 0 and 1, so its last number is 1; other tables get
  // the highest possible number, 0xFF.
  const uint8_t last = table_id == 0x4E ? 1 : 0xFF;
  return tvtest::LongSection(table_id, service_id, 1, number, last, body);
}

std::vector<uint8_t> EitEvent(uint16_t event_id, const std::vector<uint8_t>& descriptors) {
  // The date is a Modified Julian Date, 0xE03D = 57405, and the time and duration are BCD. The
  // descriptor length is 12 bits split over two bytes beneath the running status: 300 bytes
  // (0x12C) give 0x81, 0x2C. Lengths above 4095 do not fit the field.
  std::vector<uint8_t> e = {static_cast<uint8_t>(event_id >> 8), static_cast<uint8_t>(event_id),
                            0xE0, 0x3D, 0x06, 0x00, 0x00,  // 2016-01-18 06:00:00
                            0x00, 0x30, 0x00,
                            static_cast<uint8_t>(0x80 | ((descriptors.size() >> 8) & 0x0F)),  // running
                            static_cast<uint8_t>(descriptors.size())};
  e.insert(e.end(), descriptors.begin(), descriptors.end());
  return e;
}

}  // namespace ccguide
