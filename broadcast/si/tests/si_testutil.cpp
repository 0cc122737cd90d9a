/*
 * Runs the SI library on a simulated board and turns what it reports into data a test can check.
 * Recording callbacks, called by the library, append a Call to g_calls, which tests then count,
 * copy or wait on. The C functions at the end stand in for services the library calls and answer
 * from globals that a test sets beforehand. A test constructs SiBoard, registers callbacks,
 * injects built sections, then drains the table queue and settles the callback queue before
 * reading results. Destroying SiBoard resets the shared globals, so settings and recorded calls
 * don't survive it.
 */
#include "si_testutil.h"

#include "si_eit.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "platform/crc.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace sitest {

uint64_t g_stc = 0;
int g_stc_result = 0;
int g_pcr_pid = -1;
bool g_refuse_filter_start = false;
bool g_hold_pes_buffers = false;
std::vector<FakeService> g_services[3];
// Success differs by list: 600 for index 0, zero for 1 and 2. ForgetTheTest must restore the same
// values.
int g_service_result[3] = {600, 0, 0};
Recorder g_calls;

void Recorder::Add(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Takes the lock itself, and std::mutex is not recursive, so it must not be called with mutex_
// held.
size_t Recorder::Count(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Call& c : calls_) n += c.what == what;
  return n;
}

// Polls through Count, which releases the lock between tries so callbacks can still add. The count
// runs from the last Clear, so earlier notices of the same name count too.
bool Recorder::WaitCount(const std::string& what, size_t n, int timeout_ms) {
  return tvtest::WaitFor([&] { return Count(what) >= n; }, timeout_ms);
}

// Returns copies made under the lock, so a test can walk them while callbacks go on recording.
std::vector<Call> Recorder::Of(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.what == what) out.push_back(c);
  return out;
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::string ThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

namespace {

// ThreadName runs on the calling thread, so the Call names the thread the library used for the
// callback.
void Record(const char* what, std::vector<int> args, Bytes bytes = {}, const void* pointer = nullptr) {
  g_calls.Add({what, std::move(args), ThreadName(), std::move(bytes), pointer});
}

#define SITEST_TABLE_CB(name, text) \
  int name(int type) {              \
    Record(text, {type});           \
    return 0;                       \
  }
SITEST_TABLE_CB(OnBit, "bit")
SITEST_TABLE_CB(OnCdt, "cdt")
SITEST_TABLE_CB(OnDsmcc, "dsmcc")
SITEST_TABLE_CB(OnPat, "pat")
SITEST_TABLE_CB(OnPmt, "pmt")
SITEST_TABLE_CB(OnNit, "nit")
SITEST_TABLE_CB(OnSdt, "sdt")
SITEST_TABLE_CB(OnTot, "tot")
SITEST_TABLE_CB(OnNbitRef, "nbit-ref")
SITEST_TABLE_CB(OnNbitMsg, "nbit-msg")
SITEST_TABLE_CB(OnOsdt, "osdt")
#undef SITEST_TABLE_CB

int OnBrowser(int filterid) {
  Record("browser", {filterid});
  return 0;
}
int OnSdtt(int type, int word) {
  Record("sdtt", {type, word});
  return 0;
}
int OnLdt(int type, int word) {
  Record("ldt", {type, word});
  return 0;
}
int OnBsEitUpdate(int tsid, int secno, int sid, int tid) {
  Record("bscs-eit-update", {tsid, secno, sid, tid});
  return 0;
}
int OnBsEitComplete(int tsid, int sid, int tid) {
  Record("bscs-eit-complete", {tsid, sid, tid});
  return 0;
}
int OnEitUpdate(int secno, int sid, int tid) {
  Record("eit-update", {secno, sid, tid});
  return 0;
}
int OnEitComplete(int sid, int data) {
  Record("eit-complete", {sid, data});
  return 0;
}
// The bytes are copied before the buffer goes back, as its contents can't be relied on after
// release. When buffers are held, the recorded pointer is what the test needs to release one
// itself.
int OnPes(int pid, uint8_t* buffer, int zero, int size) {
  Record("pes", {pid, zero, size}, Bytes(buffer, buffer + size), buffer);
  if (!g_hold_pes_buffers) Corv_Si_Arib_ReleaseCcBuffer(buffer);
  return 0;
}
int OnOpmt(uint8_t* section, int length) {
  Record("opmt", {length}, Bytes(section, section + length));
  return 0;
}

// Erases the differing parameter lists so the callbacks fit one table. Each must be registered
// under the index whose notice has exactly its parameters, because the compiler no longer checks
// this.
template <typename F>
SiCallbackFunc Fn(F f) {
  return reinterpret_cast<SiCallbackFunc>(f);
}

}  // namespace

void RegisterAll(const std::vector<int>& skip) {
  const std::pair<int, SiCallbackFunc> all[] = {
      {SI_CB_BIT, Fn(OnBit)},
      {SI_CB_BROWSER, Fn(OnBrowser)},
      {SI_CB_BSCS_EIT_UPDATE, Fn(OnBsEitUpdate)},
      {SI_CB_BSCS_EIT_COMPLETE, Fn(OnBsEitComplete)},
      {SI_CB_CDT, Fn(OnCdt)},
      {SI_CB_CC_PES, Fn(OnPes)},
      {SI_CB_DSMCC, Fn(OnDsmcc)},
      {SI_CB_EIT_UPDATE, Fn(OnEitUpdate)},
      {SI_CB_EIT_COMPLETE, Fn(OnEitComplete)},
      {SI_CB_OTHER_PMT, Fn(OnOpmt)},
      {SI_CB_PAT, Fn(OnPat)},
      {SI_CB_PMT, Fn(OnPmt)},
      {SI_CB_NIT, Fn(OnNit)},
      {SI_CB_SDT, Fn(OnSdt)},
      {SI_CB_SDTT, Fn(OnSdtt)},
      {SI_CB_TOT, Fn(OnTot)},
      {SI_CB_NBIT_REF, Fn(OnNbitRef)},
      {SI_CB_NBIT_MSG, Fn(OnNbitMsg)},
      {SI_CB_LDT, Fn(OnLdt)},
      {SI_CB_OTHER_SDT, Fn(OnOsdt)},
  };
  for (const auto& a : all) {
    bool skipped = false;
    for (int s : skip) skipped |= s == a.first;
    if (!skipped) {
      EXPECT_EQ(Corv_Arib_SiRegistercallback(a.first, a.second), SI_OK);
    }
  }
}

namespace {

// What a test leaves behind for the next one in the same process: the registered callbacks, the
// notices recorded and the fakes' settings.
void ForgetTheTest() {
  for (int index = 0; index < SI_CALLBACK_SLOTS; index++) Corv_Arib_SiDestroyCallback(index);
  g_calls.Clear();
  g_stc = 0;
  g_stc_result = 0;
  g_pcr_pid = -1;
  g_refuse_filter_start = false;
  g_hold_pes_buffers = false;
  for (auto& list : g_services) list.clear();
  g_service_result[0] = 600;
  g_service_result[1] = g_service_result[2] = 0;
}

}  // namespace

SiBoard::SiBoard(const tftest::Pools& pools) : board_(new tftest::Board(pools)) {
  EXPECT_EQ(board_->Init(), TABLEFEED_OK);
  Corv_Si_Arib_Init();
}

// The library stops first, while board_ still exists: members are destroyed only after this body.
// Callbacks and records are cleared after that stop.
SiBoard::~SiBoard() {
  Corv_Si_Arib_Exit();
  ForgetTheTest();
}

void SiBoard::Inject(uint16_t pid, const Bytes& section) {
  board_->model().InjectSection(pid, section.data(), section.size());
  // A single-section filter takes the next section only once the software has read this one.
  EXPECT_TRUE(board_->Settle());
}

// Settling comes first so that the injected sections are already queued when the flush is posted
// behind them.
void SiBoard::Drain() {
  ASSERT_TRUE(board_->Settle());
  // The table queue is served in order: once a flush posted now is done, every section message
  // posted before it was handled.
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
}

// The extension is matched high byte first at section bytes 3 and 4: 0x0400 gives 0x04 and 0x00. A
// negative extension leaves those masks zero.
Filter TableFilter(uint32_t pid, uint8_t table_id, int extension, uint32_t isCycle) {
  Filter f;
  f.desc.pid = pid;
  f.desc.isCycle = isCycle;
  f.pattern.pattern[0] = table_id;
  f.pattern.equalmask[0] = 0xFF;
  f.pattern.dontcare = 19;
  if (extension >= 0) {
    f.pattern.pattern[3] = static_cast<uint8_t>(extension >> 8);
    f.pattern.pattern[4] = static_cast<uint8_t>(extension);
    f.pattern.equalmask[3] = f.pattern.equalmask[4] = 0xFF;
    f.pattern.dontcare = 15;
  }
  return f;
}

Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number, uint8_t last, size_t body,
              uint8_t fill, bool crc_ok) {
  return tvtest::LongSection(table_id, extension, version, number, last, tvtest::CountingBytes(body, fill), crc_ok);
}

// Builds the section front to back with a zero length, then patches the length and appends the
// CRC. A non-zero total must leave room for the headers, genres and CRC: at least 30 bytes for one
// event without genres.
Bytes Eit(const EitHead& h, const std::vector<EitEvent>& events, size_t total) {
  Bytes s = {h.table_id, 0, 0, static_cast<uint8_t>(h.service_id >> 8), static_cast<uint8_t>(h.service_id),
             static_cast<uint8_t>(0xC1 | (h.version << 1)), h.secno, h.last, static_cast<uint8_t>(h.tsid >> 8),
             static_cast<uint8_t>(h.tsid), static_cast<uint8_t>(h.onid >> 8), static_cast<uint8_t>(h.onid), h.seglast,
             static_cast<uint8_t>(h.table_id | 1)};
  std::vector<EitEvent> all = events;
  // Filler lives in an event's descriptor loop, so a requested size needs at least one event.
  if (total && all.empty()) all.push_back(EitEvent{1, {}});
  for (size_t e = 0; e < all.size(); e++) {
    const EitEvent& ev = all[e];
    Bytes loop;
    if (!ev.genres.empty()) {
      loop.push_back(0x54);
      // Each genre takes two bytes, so two genres give a length of 4.
      loop.push_back(static_cast<uint8_t>(2 * ev.genres.size()));
      for (uint8_t g : ev.genres) {
        loop.push_back(g);
        loop.push_back(0xFF);
      }
    }
    // The last event takes the filler: short-event descriptors of at most 255 bytes.
    if (total && e + 1 == all.size()) {
      // Takes off the event's 12 fixed bytes and the 4 CRC bytes. With total 100, a 14-byte header
      // and no genres, 70 bytes remain: one descriptor with 68 bytes of payload.
      size_t room = total - (s.size() + 12 + loop.size() + 4);
      while (room >= 2) {
        size_t n = std::min<size_t>(room - 2, 255);
        // A single leftover byte could not hold a descriptor's two-byte header. For room 258, n
        // drops from 255 to 254, leaving 2 bytes for an empty descriptor.
        if (room - (n + 2) == 1) n--;
        loop.push_back(0x4D);
        loop.push_back(static_cast<uint8_t>(n));
        loop.insert(loop.end(), n, 0x20);
        room -= n + 2;
      }
    }
    s.push_back(static_cast<uint8_t>(ev.event_id >> 8));
    s.push_back(static_cast<uint8_t>(ev.event_id));
    s.insert(s.end(), ev.start, ev.start + 5);
    s.insert(s.end(), {0x01, 0x00, 0x00});  // one hour
    // The low four bits carry the top of the 12-bit loop length; a 70-byte loop gives 0x80, 0x46.
    s.push_back(static_cast<uint8_t>(0x80 | (loop.size() >> 8)));
    s.push_back(static_cast<uint8_t>(loop.size()));
    s.insert(s.end(), loop.begin(), loop.end());
  }
  // Counts what follows the three leading bytes, including the CRC still to come: 96 bytes so far
  // give 97, for a 100-byte section.
  const size_t length = s.size() + 4 - 3;
  s[1] = static_cast<uint8_t>(0xF0 | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
  // Must follow the length patch, since the CRC covers those bytes. It is appended most
  // significant byte first.
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

namespace {
// The service id is argument 0 of "eit-complete" but argument 1 of "bscs-eit-complete", after the
// tsid. Tests should keep their own services out of 0xFE00 to 0xFEFF, or EitCalls drops their
// completions.
bool IsMarker(const std::string& what, const Call& c) {
  const size_t at = what == "eit-complete" ? 0 : 1;
  return (what == "eit-complete" || what == "bscs-eit-complete") && c.args.size() > at &&
         (c.args[at] & 0xFF00) == 0xFE00;
}
}  // namespace

// Needs a recording completion callback registered, or the wait times out. The changing serial
// keeps an earlier marker still in g_calls from ending the wait; ids repeat after 256 calls.
void SettleCallbacks() {
  static int serial = 0;
  const int sid = 0xFE00 | (serial++ & 0xFF);
  SiMsg marker = {SI_MSG_EIT_COMPLETE, SI_EIT_SCH, static_cast<uint16_t>(sid), 0};
  ASSERT_EQ(Si_Arib_MsgSend(Si_Arib_CallbackQid, &marker), 0);
  ASSERT_TRUE(tvtest::WaitFor([&] {
    for (const char* what : {"eit-complete", "bscs-eit-complete"})
      for (const Call& c : g_calls.Of(what))
        if (IsMarker(what, c) && (c.args[std::string(what) == "eit-complete" ? 0 : 1]) == sid) return true;
    return false;
  }));
}

std::vector<Call> EitCalls(const std::string& what) {
  std::vector<Call> out;
  for (const Call& c : g_calls.Of(what))
    if (!IsMarker(what, c)) out.push_back(c);
  return out;
}

// The flush count is read before the date is set; read afterwards, it could already include the
// flush and the wait would never see it rise.
void DayChange(int year, int month, int day, int hour) {
  const uint32_t done = Si_Arib_TableEitFlushCount();
  Corv_Si_Arib_SetCurrentDate(0, year, month, day, hour, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Si_Arib_TableEitFlushCount() > done; }));
}

int FilterOf(int type) {
  for (int id = 0; id < SI_MAX_FILTERS; id++)
    if (SiFilterType[id] == type) return id;
  return -1;
}

// An empty return can mean failure, so pass result to learn the library's code.
Bytes Stored(int type, int secno, int* result) {
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  int r = Corv_Si_Arib_GetSectionData(0, type, secno, buffer, sizeof buffer, &size);
  if (result) *result = r;
  if (r != SI_OK) return {};
  return Bytes(buffer, buffer + size);
}

}  // namespace sitest

// ------------------------------------------------------------------ the A/V core, played by the test

extern "C" {

// On a failing result the caller's clock is left untouched.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  if (sitest::g_stc_result == 0) *clock = sitest::g_stc;
  return sitest::g_stc_result;
}

int Corv_Streamhub_StartPCR(int, int pid) {
  sitest::g_pcr_pid = pid;
  return 0;
}

// The service lists: terrestrial records of 92 bytes (service id at 52), satellite ones of 20 (at 4).
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count) {
  if (sitest::g_service_result[0] != 600) return sitest::g_service_result[0];
  uint16_t n = 0;
  for (const sitest::FakeService& s : sitest::g_services[0]) {
    // Checks that the next record fits whole. A 200-byte buffer takes two records (184 bytes); a
    // third returns 610 with count already at 2.
    if ((n + 1) * 92 > size) return 610;
    std::memcpy(static_cast<uint8_t*>(buffer) + n * 92 + 52, &s.service_id, 2);
    *count = ++n;
  }
  *count = n;
  return 600;
}

int Corv_Base_GetPhyFromServiceID(uint16_t service_id) {
  for (const sitest::FakeService& s : sitest::g_services[0])
    if (s.service_id == service_id) return s.phychan;
  return 0;
}

int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count) {
  // Rejects other types before they are used as an index into the arrays.
  if (type != 1 && type != 2) return 1006;
  if (sitest::g_service_result[type] != 0) return sitest::g_service_result[type];
  uint32_t n = 0;
  for (const sitest::FakeService& s : sitest::g_services[type]) {
    // On entry count is the caller's capacity in records. Unlike the terrestrial list, surplus
    // services are dropped and the call still succeeds.
    if (n >= *count) break;
    std::memcpy(static_cast<uint8_t*>(services) + n * 20 + 4, &s.service_id, 2);
    n++;
  }
  *count = n;
  return 0;
}

// The section-filter library's start, refused on demand (forwarded to the library otherwise).
int Corv_Tablefeed_StartSecFilter(int dev, int id) {
  using Start = int (*)(int, int);
  // RTLD_NEXT looks past this definition to the next one in search order; an ordinary lookup could
  // find this function again and recurse. The static resolves it once.
  static Start real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "Corv_Tablefeed_StartSecFilter"));
  if (sitest::g_refuse_filter_start) return TABLEFEED_ERR_CANNOT_START;
  return real(dev, id);
}

}  // extern "C"
