#include "base_testutil.h"

#include <dlfcn.h>
#include <sys/msg.h>

#include <cstring>

#include "platform/crc.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {

Selection g_sel;
Events g_events;
int g_pcr_pid = -1;
bool g_refuse_filter_start = false;

namespace {

// The hooks read g_sel at each call, so a test can change the selection after InstallSelection and
// the next query sees it.
int32_t PhysicalChan() { return g_sel.physical_chan; }
uint16_t ServiceId() { return g_sel.service_id; }
uint32_t Network() { return g_sel.network; }
uint16_t BsCsTsid() { return g_sel.bscs_tsid; }
// On entry count is the room in areas, on return the number written. With room for 2 and three
// areas set, the first two are copied and count stays 2. An unknown area returns 1 and leaves both
// untouched.
int AreaCodes(uint16_t* areas, uint32_t* count) {
  if (!g_sel.areas_known) return 1;
  uint32_t n = 0;
  for (uint16_t a : g_sel.areas)
    if (n < *count) areas[n++] = a;
  *count = n;
  return 0;
}
// Here 1 means success and 0 means no information, the reverse of AreaCodes and SatLookup.
int ChanInfo(uint16_t* network_id, uint16_t* onid, uint16_t* tsid) {
  if (!g_sel.chan_info) return 0;
  *network_id = g_sel.chan_network_id;
  *onid = g_sel.chan_onid;
  *tsid = g_sel.chan_tsid;
  return 1;
}
// Only kind 1, a search by service id, is played; the key then points to a uint16_t. The result
// points into g_sel.list itself, so what the caller writes there changes the fake's record.
ServiceListInfo* Find(uint32_t kind, const void* key) {
  if (kind != 1 || !key) return nullptr;
  const uint16_t sid = *static_cast<const uint16_t*>(key);
  for (ServiceListInfo& s : g_sel.list)
    if (s.service_id == sid) return &s;
  return nullptr;
}
// A null record is the request to reset the whole list, and only those calls are counted.
void InitList(ServiceListInfo* record) {
  if (!record) g_sel.init_list_calls++;
}
int SatLookup(uint32_t, uint16_t tsid, uint16_t sid, uint16_t* type) {
  for (const ServiceListInfo& s : g_sel.satellite)
    if (s.ts_id == tsid && s.service_id == sid) {
      *type = s.service_type;
      return 0;
    }
  return 1;
}
void Show(int32_t sort) { g_sel.shows.push_back(sort); }

// Copies the data during the callback, so a test can look at it after the sender has moved on. The
// sizes must match what is sent for each code, because n bytes are read whatever the event really
// holds.
int32_t Toolkit(uint32_t code, void* data) {
  Event e{code, {}, {}};
  if (data) {
    // The size of each event's data; the others the test looks at carry two words.
    size_t n = 8;
    switch (code) {
      case TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX: n = 4; break;
      case TV_ARIB_NOTIFYLOGO_INDEX: n = 1; break;
      case TV_ARIB_NOTIFY_SERVICE_NAME_INDEX:
      case TV_ARIB_NOTIFY_PROVIDER_NAME_INDEX: n = 24; break;
      case TV_ARIB_NOTIFY_SDTT_INDEX:  // the address of a pointer to the record
        // One more dereference is needed here; without it the copy would hold the bytes of a
        // pointer instead of the record.
        data = *static_cast<SdttNotifyInfo**>(data);
        n = sizeof(SdttNotifyInfo);
        break;
      default: break;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    e.raw.assign(p, p + n);
    // Keeps at most the first two whole words: 1 byte gives none, 4 bytes give one, and 24 bytes
    // give two. The memcpy avoids an unaligned read.
    for (size_t i = 0; i + 4 <= n && i < 8; i += 4) {
      uint32_t w;
      std::memcpy(&w, p + i, 4);
      e.words.push_back(w);
    }
  }
  g_events.Add(e);
  return 0;
}

// Writes a 12-bit length below four fixed bits, over two bytes that must already exist: length
// 0x123 with high bits 0xF0 gives 0xF1 0x23.
void PutLength(Bytes& b, size_t at, size_t length, uint8_t high_bits) {
  b[at] = static_cast<uint8_t>(high_bits | ((length >> 8) & 0x0F));
  b[at + 1] = static_cast<uint8_t>(length);
}

Bytes Descriptors(const std::vector<Descriptor>& list) {
  Bytes out;
  for (const Descriptor& d : list) {
    out.push_back(d.tag);
    out.push_back(static_cast<uint8_t>(d.body.size()));
    out.insert(out.end(), d.body.begin(), d.body.end());
  }
  return out;
}

}  // namespace

// Starts from a default Selection, so a test must set its values after this call. Hooks that are
// not assigned here stay null.
void InstallSelection(AribTaskEntry main) {
  g_sel = Selection();
  AribSelectionHooks hooks = {};
  hooks.SelManageMain = main;
  hooks.GetPhysicalChan = PhysicalChan;
  hooks.GetServiceId = ServiceId;
  hooks.GetOrginalNetwork = Network;
  hooks.GetBsCsTsid = BsCsTsid;
  hooks.FindServiceList = Find;
  hooks.InitServiceList = InitList;
  hooks.SatLookupService = SatLookup;
  hooks.HandleServiceShow = Show;
  hooks.GetChanInfo = ChanInfo;
  hooks.GetAreaCodeInAllService = AreaCodes;
  Corv_Base_SetSelectionHooks(&hooks);
}

// Events can arrive on the stack's threads while the test is reading, so each access takes the
// mutex.
void Events::Add(Event e) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(e));
}
// Returns copies, so the caller can go through them without the lock while new events are being
// added.
std::vector<Event> Events::Of(uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.code == code) out.push_back(e);
  return out;
}
size_t Events::Count(uint32_t code) { return Of(code).size(); }
void Events::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

void RegisterToolkit() { Corv_Arib_BaseRegistercallback(Toolkit); }

// Takes messages until a receive fails, which is how an empty queue ends the loop. The size goes
// in as the room and comes back as the real length, so it is set again for each message.
std::vector<Msg> Drain(int32_t qid) {
  std::vector<Msg> out;
  for (;;) {
    Msg m{0, Bytes(ARIB_MSG_MAX_DATA)};
    int32_t size = ARIB_MSG_MAX_DATA;
    if (Arib_MessageReceive_Async(qid, &m.type, m.data.data(), &size) != ARIB_SUCCESS) return out;
    m.data.resize(static_cast<size_t>(size));
    out.push_back(std::move(m));
  }
}

std::vector<int32_t> Types(const std::vector<Msg>& messages) {
  std::vector<int32_t> out;
  for (const Msg& m : messages) out.push_back(m.type);
  return out;
}


Descriptor StreamId(uint8_t component_tag) { return {0x52, {component_tag}}; }

Descriptor DataComponent(uint16_t id, const Bytes& additional) {
  Descriptor d{0xFD, {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}};
  d.body.insert(d.body.end(), additional.begin(), additional.end());
  return d;
}

// The PID has 13 bits below three fixed ones: 0x0140 becomes 0xE1 0x40. A value above 0x1FFF would
// spill into those bits.
Descriptor Hierarchical(uint8_t quality, uint16_t reference_pid) {
  return {0xC0, {static_cast<uint8_t>(0xFE | (quality & 1)), static_cast<uint8_t>(0xE0 | (reference_pid >> 8)),
                 static_cast<uint8_t>(reference_pid)}};
}

// A negative area_code_length means the true one, two bytes per area; zero or more is written as
// given, so a test can send a length that disagrees with the areas. The descriptor's own length
// byte still follows the real body.
Descriptor Emergency(uint16_t service_id, bool start, bool level, const std::vector<uint16_t>& areas,
                     int area_code_length) {
  Descriptor d{0xFC, {static_cast<uint8_t>(service_id >> 8), static_cast<uint8_t>(service_id),
                      static_cast<uint8_t>((start ? 0x80 : 0) | (level ? 0x40 : 0) | 0x3F),
                      static_cast<uint8_t>(area_code_length >= 0 ? area_code_length : areas.size() * 2)}};
  for (uint16_t a : areas) {
    // Each area code has 12 bits, followed by four set bits: 0x123 becomes 0x12 0x3F.
    d.body.push_back(static_cast<uint8_t>(a >> 4));
    d.body.push_back(static_cast<uint8_t>(((a & 0x0F) << 4) | 0x0F));
  }
  return d;
}

Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body) {
  return tvtest::LongSection(table_id, extension, version, 0, 0, body);
}

Bytes Pat(uint16_t tsid, uint8_t version, const std::vector<std::pair<uint16_t, uint16_t>>& programs) {
  Bytes body;
  for (const auto& p : programs) {
    body.push_back(static_cast<uint8_t>(p.first >> 8));
    body.push_back(static_cast<uint8_t>(p.first));
    body.push_back(static_cast<uint8_t>(0xE0 | (p.second >> 8)));
    body.push_back(static_cast<uint8_t>(p.second));
  }
  return Section(0x00, tsid, version, body);
}

Bytes Pmt(uint16_t program, uint8_t version, uint16_t pcr_pid, const std::vector<Stream>& streams,
          const std::vector<Descriptor>& program_info) {
  // The two zeros hold the place of the program info length, which is filled in once the
  // descriptors have been built.
  Bytes body = {static_cast<uint8_t>(0xE0 | (pcr_pid >> 8)), static_cast<uint8_t>(pcr_pid), 0, 0};
  Bytes info = Descriptors(program_info);
  PutLength(body, 2, info.size(), 0xF0);
  body.insert(body.end(), info.begin(), info.end());
  for (const Stream& s : streams) {
    Bytes es = Descriptors(s.descriptors);
    body.push_back(s.type);
    body.push_back(static_cast<uint8_t>(0xE0 | (s.pid >> 8)));
    body.push_back(static_cast<uint8_t>(s.pid));
    body.push_back(0);
    body.push_back(0);
    // The stream's info length sits in the last two bytes pushed, so it must be patched before the
    // descriptors are appended behind it.
    PutLength(body, body.size() - 2, es.size(), 0xF0);
    body.insert(body.end(), es.begin(), es.end());
  }
  return Section(0x02, program, version, body);
}

// The feed has to be up before the table modules start on it, and the message queues follow. The
// checks use EXPECT because ASSERT returns from the function, which a constructor does not allow.
BaseBoard::BaseBoard(const tftest::Pools& pools) : board_(new tftest::Board(pools)) {
  EXPECT_EQ(board_->Init(), TABLEFEED_OK);
  Corv_Si_Arib_Init();
  EXPECT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS);
  Corv_Arib_BaseCbInialize();
}

// The modules are stopped first, while the message queues and the SI layer they use still exist.
// The simulated board is a member and goes only after this body has finished.
BaseBoard::~BaseBoard() {
  // The table modules stop watching (their cycle steps would time out in the next test).
  _si_Arib_PatStop();
  _si_Arib_PmtStop();
  _si_Arib_NitStop();
  _si_Arib_SdtStop();
  _si_Arib_NBitStop();
  _si_Arib_LdtStop();
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  Corv_Si_Arib_Exit();
  // What the test leaves for the next one in this process: the notices it recorded, the fakes.
  for (int index = 0; index < SI_CALLBACK_SLOTS; index++) Corv_Arib_SiDestroyCallback(index);
  Corv_Arib_BaseRegistercallback(nullptr);
  g_events.Clear();
  g_pcr_pid = -1;
  g_refuse_filter_start = false;
}

// When this returns, the section has been through the table thread, so a test can check results
// without sleeping.
void BaseBoard::Inject(uint16_t pid, const Bytes& section) {
  board_->model().InjectSection(pid, section.data(), section.size());
  EXPECT_TRUE(board_->Settle());
  Drain();
}

void BaseBoard::Drain() {
  // Settling comes first: a section still on its way through the feed would be queued behind the
  // flush and missed by it.
  ASSERT_TRUE(board_->Settle());
  // The table queue is served in order: once a flush posted now is done, every section posted
  // before it went through the table thread and its PAT and PMT handlers.
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
}

// Runs the cyclic thread's work directly on the test's thread, so ten cycles pass without the 900
// ms they take in operation. Each pass also advances glAribSystemTime by one.
void BaseBoard::Cycle(int n) {
  for (int i = 0; i < n; i++) com_cyclic_pass();
}

}  // namespace basetest

// ------------------------------------------------------------------ the A/V core, played by the test

extern "C" {

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}

int Corv_Streamhub_StartPCR(int, int pid) {
  // Kept for the tests to check; -1 means that no PCR has been started.
  basetest::g_pcr_pid = pid;
  return 0;
}

// The section-filter library's start, refused on demand (forwarded to the library otherwise).
int Corv_Tablefeed_StartSecFilter(int dev, int id) {
  using Start = int (*)(int, int);
  // This definition hides the library's function of the same name, so a plain call would recurse.
  // RTLD_NEXT finds the next definition in load order, and the static keeps it after the first
  // lookup.
  static Start real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "Corv_Tablefeed_StartSecFilter"));
  if (basetest::g_refuse_filter_start) return TABLEFEED_ERR_CANNOT_START;
  return real(dev, id);
}

}  // extern "C"
