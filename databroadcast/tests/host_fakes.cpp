/*
 * Answers the host layer's calls to the toolkit, A/V core, caption wrappers and browser engine
 * from values a test has set, and keeps a record of what was asked. A test fills the state through
 * the hostfake functions, the code under test calls the extern "C" functions, and the test then
 * reads back copies. The state is global and guarded by one mutex, so the engine entries may run
 * on a thread other than the test's. An engine run goes through initialize, progress and finalize,
 * and the finalize step moves the script to its next run.
 */
#include "host_fakes.h"

#include <condition_variable>
#include <cstring>
#include <map>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "corv_epg.h"

namespace hostfake {
namespace {

// Objects declared this way are allocated and never deleted, so no destructor runs at exit and a
// thread still inside a fake finds the mutex and lists intact.
std::mutex& g_mutex = *new std::mutex;
std::condition_variable& g_cv = *new std::condition_variable;
std::vector<std::string>& g_calls = *new std::vector<std::string>;
std::map<std::string, int32_t>& g_init_results = *new std::map<std::string, int32_t>;
std::vector<std::pair<uint32_t, uint32_t>>& g_tunes = *new std::vector<std::pair<uint32_t, uint32_t>>;
uint64_t g_swstc = 0;
bool g_swstc_ok = true;
std::vector<uint32_t>& g_languages = *new std::vector<uint32_t>;
uint32_t g_get_result = 0, g_set_result = 0;
std::vector<uint32_t>& g_selected = *new std::vector<uint32_t>;
struct Eit {
  SlimDtvEventId id;
  uint8_t start[5];
  uint8_t duration[3];
};
std::vector<Eit>& g_eit = *new std::vector<Eit>;
std::vector<EngineRun>& g_runs = *new std::vector<EngineRun>;
// Index of the current run. It may pass the end of g_runs, and the engine then uses the default
// EngineRun.
size_t g_run = 0;
std::vector<std::vector<int32_t>>& g_blocks = *new std::vector<std::vector<int32_t>>;

// The toolkit's two reservation lists.
struct Reservations {
  uint32_t capacity = 0;
  bool configured = false;
  std::vector<TTK_EpgReserve> entries;
};
Reservations g_view, g_rec;

// Only words 2 to 4 identify an event; two entries that differ in words 0 and 1 still match.
bool SameEvent(const TTK_EpgReserve& a, const TTK_EpgReserve& b) {
  return a.word[2] == b.word[2] && a.word[3] == b.word[3] && a.word[4] == b.word[4];
}

int32_t InitOf(const char* name) {
  // Note() takes g_mutex itself and the mutex is not recursive, so this has to come before the
  // lock below or the thread would block on itself.
  Note(std::string(name) + ".init");
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_init_results.find(name);
  return it == g_init_results.end() ? 0 : it->second;
}

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_init_results.clear();
  g_tunes.clear();
  g_swstc = 0;
  g_swstc_ok = true;
  g_languages.clear();
  g_get_result = g_set_result = 0;
  g_selected.clear();
  g_eit.clear();
  g_runs.clear();
  g_run = 0;
  g_blocks.clear();
  // A fresh object also clears `configured`, so the next test can configure the list again. The
  // toolkit's own init calls only empty the entries.
  g_view = Reservations{};
  g_rec = Reservations{};
}

void Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(line);
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Returns a copy made under the lock, so a test can walk it while other threads keep adding
  // lines.
  return g_calls;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

void SetInitResult(const std::string& module, int32_t result) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_init_results[module] = result;
}

DbHostModuleHooks RecordingHooks() {
  // Value-initialised, so a hook not assigned below stays null. The lambdas capture nothing and
  // reach the shared state through Note() and InitOf().
  DbHostModuleHooks h{};
  h.slimSystemInitializePeer = [] { return InitOf("System"); };
  h.slimSystemFinalizePeer = [] { Note("System.fin"); };
  h.slimNetInitializePeer = [] { return InitOf("Net"); };
  h.slimNetFinalizePeer = [] { Note("Net.fin"); };
  h.dtvGraphic_InitializePeer = [] { return InitOf("Graphic"); };
  h.dtvGraphic_FinalizePeer = [] { Note("Graphic.fin"); };
  h.dtvControl_InitializePeer = [] { return InitOf("Control"); };
  h.dtvControl_FinalizePeer = [] { Note("Control.fin"); };
  h.dtvPPP_InitializePeer = [] { return InitOf("PPP"); };
  h.dtvPPP_FinalizePeer = [] { Note("PPP.fin"); };
  h.dtvBasicProtocol_InitializePeer = [] { return InitOf("Basic"); };
  h.dtvBasicProtocol_FinalizePeer = [] { Note("Basic.fin"); };
  h.dtvVote_InitializePeer = [] { return InitOf("Vote"); };
  h.dtvVote_FinalizePeer = [] { Note("Vote.fin"); };
  h.dtvNVRAM_InitializePeer = [] { return InitOf("NVRAM"); };
  h.dtvNVRAM_FinalizePeer = [] { Note("NVRAM.fin"); };
  h.dtvGraphic_BeginUpdatePeer = [] { Note("BeginUpdate"); };
  h.dtvVideoStream_UpdatePeer = [](int32_t c, const int32_t r[4], int32_t, int32_t) {
    // Only the third and fourth rectangle values are noted: c = 1 with r = {0, 0, 960, 540} gives
    // "Video 1 960x540".
    Note("Video " + std::to_string(c) + " " + std::to_string(r[2]) + "x" + std::to_string(r[3]));
  };
  h.dtvGraphic_FillTransparentRectPeer = [](const int32_t*) { Note("FillTransparent"); };
  h.dtvGraphic_ExposeRectPeer = [](const int32_t*) { Note("Expose"); };
  h.dtvGraphic_EndUpdatePeer = [] { Note("EndUpdate"); };
  h.dtvSystem_EnterStatusPeer = [](int32_t s) { Note("Enter " + std::to_string(s)); };
  h.dtvSystem_LeaveStatusPeer = [](int32_t s) { Note("Leave " + std::to_string(s)); };
  h.still_plane_hide_image = [] { Note("HideStill"); };
  return h;
}

std::vector<std::pair<uint32_t, uint32_t>> Tunes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_tunes;
}

void SetSwStc(uint64_t clock, bool ok) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_swstc = clock;
  g_swstc_ok = ok;
}

void SetCaptionLanguages(std::vector<uint32_t> languages, uint32_t get_result, uint32_t set_result) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_languages = std::move(languages);
  g_get_result = get_result;
  g_set_result = set_result;
}

std::vector<uint32_t> SelectedCaptionLanguages() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_selected;
}

void SetEitEvent(const SlimDtvEventId& id, const uint8_t start[5], const uint8_t duration[3]) {
  Eit e{id, {}, {}};
  std::memcpy(e.start, start, 5);
  std::memcpy(e.duration, duration, 3);
  std::lock_guard<std::mutex> lock(g_mutex);
  // Events are appended and the look-up takes the first match, so a second event with the same ids
  // stays hidden until Reset().
  g_eit.push_back(e);
}

void ScriptEngine(std::vector<EngineRun> runs) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_runs = std::move(runs);
  // A new script starts at its first run, however many runs were finished before.
  g_run = 0;
}

std::vector<std::vector<int32_t>> ReadinessBlocks() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_blocks;
}

bool WaitEngineRuns(size_t n) {
  std::unique_lock<std::mutex> lock(g_mutex);
  // The wait releases g_mutex, so BrowseWin_Initialize can add its block. The count runs from the
  // last Reset(), not from ScriptEngine(). If enough runs have already started it returns at once;
  // after 20 seconds without them it returns false.
  return g_cv.wait_for(lock, std::chrono::seconds(20), [n] { return g_blocks.size() >= n; });
}

}  // namespace hostfake

using namespace hostfake;

extern "C" {

// ---------------------------------------------------------------- the browser engine
int slim_memory_initialize(void* heap, int32_t size) {
  // Notes whether a heap was given rather than its address, which would differ from run to run:
  // "slim_memory_initialize heap 4096".
  Note(std::string("slim_memory_initialize ") + (heap ? "heap " : "null ") + std::to_string(size));
  return 0;
}
void slim_memory_finalize(void) { Note("slim_memory_finalize"); }
int slim_clib_initialize(void) {
  Note("slim_clib_initialize");
  return 0;
}
void slim_clib_finalize(void) { Note("slim_clib_finalize"); }

int32_t BrowseWin_Initialize(void*, const int32_t status[SLIM_DTV_STATUS_WORDS]) {
  EngineRun run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Past the end of the script the defaults stay: initialize returns 1, and progress exits with
    // -1 without waiting for events.
    if (g_run < g_runs.size()) run = g_runs[g_run];
    g_blocks.emplace_back(status, status + SLIM_DTV_STATUS_WORDS);
  }
  // Notified after the lock is released, so a waiter does not wake only to block on the mutex. The
  // call line is noted after this, so a test returning from WaitEngineRuns() may see the block
  // before the line.
  g_cv.notify_all();
  Note("BrowseWin_Initialize");
  return run.init_result;
}

int32_t BrowseWin_Progress(void*, int32_t*, int32_t exitRecord[3]) {
  EngineRun run;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_run < g_runs.size()) run = g_runs[g_run];
  }
  int16_t code = run.exit_code;
  // A live run waits in the event queue without holding g_mutex, so the test can use the other
  // fakes meanwhile. Events other than quit and restart are taken and dropped.
  if (run.live) {
    for (;;) {
      SlimDtvEvent event;
      EQ_WaitEventFromBMLEventQueue(&event);
      if (event.fBody[0] == SLIM_DTV_EVENT_QUIT) {
        code = -1;
        break;
      }
      if (event.fBody[0] == SLIM_DTV_EVENT_RESTART) {
        // A restart event carries the three words of the exit record behind its type. The exit
        // code is the first two bytes of that record, in the machine's byte order.
        std::memcpy(exitRecord, &event.fBody[1], 12);
        std::memcpy(&code, exitRecord, sizeof code);
        break;
      }
    }
  }
  // Writes two bytes only. After a restart they are the same two bytes again; otherwise the rest
  // of the record keeps what the caller had in it.
  std::memcpy(exitRecord, &code, sizeof code);
  Note("BrowseWin_Progress " + std::to_string(code));
  return 1;
}

void BrowseWin_Finalize(void*) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The script moves on here, so initialize and progress of one run read the same entry. Without
    // a finalize the next run would repeat it.
    g_run++;
  }
  Note("BrowseWin_Finalize");
}

// ---------------------------------------------------------------- the toolkit
static uint32_t Configure(Reservations& r, uint32_t n) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A list is configured once: after a capacity of 50, a call with 20 returns 1 and 50 stays. Zero
  // is refused as well.
  if (r.configured || n == 0) return 1;
  r.configured = true;
  r.capacity = n;
  return 0;
}
static uint32_t ReserveIn(Reservations& r, const TTK_EpgReserve& e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // With a capacity of 2 the third entry returns 1. Duplicates are not looked for, so the same
  // event given twice takes two places.
  if (!r.configured || r.entries.size() >= r.capacity) return 1;
  r.entries.push_back(e);
  return 0;
}
static uint32_t CancelIn(Reservations& r, const TTK_EpgReserve& e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it)
    if (SameEvent(*it, e)) {
      // Removes the first match only and returns at once, because erase() invalidates the
      // iterator.
      r.entries.erase(it);
      return 0;
    }
  return 1;
}
static uint32_t IsIn(Reservations& r, const TTK_EpgReserve& e, uint8_t* reserved) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *reserved = 0;
  for (const TTK_EpgReserve& x : r.entries)
    if (SameEvent(x, e)) *reserved = 1;
  // The result is 0 whether or not the event is there; the answer is in *reserved.
  return 0;
}

uint32_t Corv_Ttk_EPG_ConfigReserveEvent(uint32_t n) { return Configure(g_view, n); }
uint32_t Corv_Ttk_EPG_ConfigRecReserveEvent(uint32_t n) { return Configure(g_rec, n); }
uint32_t Corv_Ttk_EPG_ReserveEventInit(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Empties the list but keeps its capacity and configured state, so entries can be added again
  // without another configure call.
  g_view.entries.clear();
  return 0;
}
uint32_t Corv_Ttk_EPG_RecReserveEventInit(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_rec.entries.clear();
  return 0;
}
uint32_t Corv_Ttk_EPG_ReserveEvent(TTK_EpgReserve e) { return ReserveIn(g_view, e); }
uint32_t Corv_Ttk_EPG_RecReserveEvent(TTK_EpgReserve e) { return ReserveIn(g_rec, e); }
uint32_t Corv_Ttk_EPG_CancelReserveEvent(TTK_EpgReserve e) { return CancelIn(g_view, e); }
uint32_t Corv_Ttk_EPG_CancelRecReserveEvent(TTK_EpgReserve e) { return CancelIn(g_rec, e); }
uint32_t Corv_Ttk_EPG_IsReserveEvent(TTK_EpgReserve e, uint8_t* r) { return IsIn(g_view, e, r); }
uint32_t Corv_Ttk_EPG_IsRecReserveEvent(TTK_EpgReserve e, uint8_t* r) { return IsIn(g_rec, e, r); }

void Corv_Ttk_Browser_NotifyBrowserChan(uint32_t source_id, uint32_t service_id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tunes.emplace_back(source_id, service_id);
}

uint32_t Corv_Ttk_Arib_GetEitEvent(uint32_t network_and_ts, uint32_t service_and_event, uint32_t, uint16_t,
                                   uint8_t* storage, uint8_t* info, int8_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Eit& e : g_eit) {
    // The ids are packed in pairs, the first in the high half: network 4 with transport stream
    // 0x4010 compares as 0x00044010.
    const uint32_t nt = (static_cast<uint32_t>(e.id.fOriginalNetworkID) << 16) | static_cast<uint32_t>(e.id.fTransportStreamID);
    const uint32_t se = (static_cast<uint32_t>(e.id.fServiceID) << 16) | static_cast<uint32_t>(e.id.fEventID);
    if (nt != network_and_ts || se != service_and_event) continue;
    // Both buffers are cleared in full, so the caller has to provide EPG_STORAGE_SIZE and
    // EPG_EVENT_HEADER_SIZE bytes.
    std::memset(storage, 0, EPG_STORAGE_SIZE);
    std::memset(info, 0, EPG_EVENT_HEADER_SIZE);
    // One event information pair. A missing event also returns 0, so this count in the header is
    // what tells the two answers apart.
    info[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] = 1;
    storage[0] = static_cast<uint8_t>(e.id.fServiceID >> 8);
    storage[1] = static_cast<uint8_t>(e.id.fServiceID);
    std::memcpy(storage + EPG_EI_START_TIME, e.start, 5);
    std::memcpy(storage + EPG_EI_DURATION, e.duration, 3);
    return 0;
  }
  std::memset(info, 0, EPG_EVENT_HEADER_SIZE);  // the toolkit's answer for a section without it
  return 0;
}

TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t* d, AribDateTime* t) {
  if (!d || !t) return 1501;
  // Two decimal digits per byte: 0x01 0x30 0x00 becomes 1 h 30 min 0 s. Digits above 9 are not
  // refused, so 0x1F gives 25. The date fields of *t are left as they were.
  auto bcd = [](uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); };
  t->hour = bcd(d[0]);
  t->min = bcd(d[1]);
  t->sec = bcd(d[2]);
  return 0;
}

// ---------------------------------------------------------------- the A/V core and caption wrappers
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // On an error *clock is not written.
  if (!g_swstc_ok) return -1;
  *clock = g_swstc;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }

uint32_t Corv_base_CCDecGetLanguage(uint32_t, uint32_t type, uint32_t* languages, uint32_t* count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (type != 1) return 1;
  if (g_get_result != 0) return g_get_result;
  uint32_t n = 0;
  // *count is the room on entry and the number written on return: three languages with room for
  // two give the first two and a count of 2.
  for (uint32_t l : g_languages)
    if (n < *count) languages[n++] = l;
  *count = n;
  return 0;
}

uint32_t Corv_base_CCDecSetLanguage(uint32_t, uint32_t type, uint32_t language) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The scripted failure comes before the type check, so g_selected holds only languages whose
  // selection succeeded. Another type returns 0 and is not recorded.
  if (g_set_result != 0) return g_set_result;
  if (type == 1) g_selected.push_back(language);
  return 0;
}

}  // extern "C"
