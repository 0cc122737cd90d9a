/*
 * Answers the engine's porting calls from global state in memory, so that a test can prepare the
 * input, run the engine and compare what it called. Modules come from g_carousel through request
 * ids, events from the g_events queue, and non-volatile memory from g_memory. Calls with an effect
 * on the host are mostly written as text lines to g_calls or g_line_calls in the order they
 * arrive, while many queries return fixed values. The state is shared by all tests in the process,
 * so each test has to reset it before it starts the engine; Reset and ResetMemory cover separate
 * parts.
 */
#include "fake_porting.h"

#include <algorithm>
#include <cstring>

namespace bmlfake {

std::vector<std::string> g_line_calls;

std::map<std::pair<int32_t, int32_t>, FakeModule> g_carousel;
std::map<int32_t, std::pair<int32_t, int32_t>> g_requests;
// Reset leaves this counter alone, so an id handed out before a Reset is not given to a later
// request and fails as unknown instead of reaching another module.
int32_t g_next_id = 0;
std::deque<SlimDtvEvent> g_events;
std::vector<std::string> g_calls;

// Leaves g_memory, the original network and the register as they are. A test can therefore call
// this between two engine runs and still find what the first run stored; ResetMemory is the call
// that empties the memory.
void Reset() {
  g_line_calls.clear();
  g_carousel.clear();
  g_requests.clear();
  g_events.clear();
  g_calls.clear();
}

}  // namespace bmlfake

using namespace bmlfake;

extern "C" {

int32_t dtvEvent_GetPeer(int32_t* maskId, void* body, int32_t) {
  // An empty queue is the normal idle answer: 0, with both outputs untouched.
  if (g_events.empty()) return 0;
  *maskId = g_events.front().fMaskId;
  // The whole body is copied whatever the event uses, so the caller's buffer must hold
  // SLIM_DTV_EVENT_BODY bytes. The event leaves the queue only after the copy, one per call and
  // oldest first.
  std::memcpy(body, g_events.front().fBody, SLIM_DTV_EVENT_BODY);
  g_events.pop_front();
  return 1;
}
SlimDtvResult dtvEvent_SetEventMaskPeer(int32_t maskId, const void* mask) {
  int32_t type;
  // Only the first four bytes of the mask, its type, go into the record. The copy avoids reading
  // an int32_t through a pointer of unknown alignment.
  std::memcpy(&type, mask, 4);
  g_calls.push_back("mask " + std::to_string(maskId) + " " + std::to_string(type));
  return 0;
}
int32_t dtvDSMCC_RequestPeer(int32_t c, int32_t m) {
  // The module must be in g_carousel before the request; one added later needs a new request. Ids
  // start at 0, so 0 is a valid id and only a negative result means refusal.
  if (!g_carousel.count({c, m})) return -1;
  g_requests[g_next_id] = {c, m};
  return g_next_id++;
}
int32_t dtvDSMCC_CheckDataPeer(int32_t id) {
  if (!g_requests.count(id)) return -1;
  // A reference, because the answers are used up in the module itself: checks of {1, 1} gives 1, 1
  // and from then on 0. Two requests for one module share that list.
  FakeModule& f = g_carousel[g_requests[id]];
  if (f.checks.empty()) return 0;
  const int32_t r = f.checks.front();
  f.checks.erase(f.checks.begin());
  return r;
}
SlimDtvResult dtvDSMCC_GetInfoPeer(int32_t id, DSMCCModuleInfo* info) {
  if (!g_requests.count(id)) return -1;
  // The stored size is always the real length of the bytes, while the original size is whatever
  // the test put in the module.
  const FakeModule& f = g_carousel[g_requests[id]];
  *info = DSMCCModuleInfo{f.type, static_cast<int32_t>(f.stored.size()), f.original, f.compression};
  return 0;
}
int32_t dtvDSMCC_ReadPeer(int32_t id, void* buffer, int32_t length) {
  if (!g_requests.count(id)) return -1;
  const FakeModule& f = g_carousel[g_requests[id]];
  // Copies from the start of the module each time and at most what is stored: 100 asked of a
  // 30-byte module gives 30. An empty module gives 0 and skips the copy, as its data pointer may
  // be null.
  const int32_t n = std::min(length, static_cast<int32_t>(f.stored.size()));
  if (n > 0) std::memcpy(buffer, f.stored.data(), static_cast<size_t>(n));
  return n;
}
// Ends only the request; the module stays in the carousel. A second close of the same id finds
// nothing to erase and returns -1.
SlimDtvResult dtvDSMCC_ClosePeer(int32_t id) { return g_requests.erase(id) ? 0 : -1; }

SlimDtvResult dtvEPG_TunePeer(int32_t onid, int32_t tsid, int32_t sid) {
  g_calls.push_back("tune " + std::to_string(onid) + " " + std::to_string(tsid) + " " + std::to_string(sid));
  return 0;
}
SlimDtvResult dtvEPG_TuneToComponentPeer(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
SlimDtvResult dtvEPG_ReservePeer(const SlimDtvEventId*, const SlimDtvDateTime*) { return 0; }
int32_t dtvEPG_IsReservedPeer(const SlimDtvEventId*, const SlimDtvDateTime*) { return 0; }
SlimDtvResult dtvEPG_CancelReservationPeer(const SlimDtvEventId*) { return 0; }
// One buffer serves every register number, since the number is ignored on both sides: a read
// returns the last write to any of them. It outlives Reset and ResetMemory.
static std::string g_register;
int32_t dtvGreg_WritePeer(int32_t, const void* data, int32_t length) {
  g_register.assign(static_cast<const char*>(data), static_cast<size_t>(length));
  return length;
}
int32_t dtvGreg_ReadPeer(int32_t, int32_t size, void* buffer) {
  const size_t n = std::min(g_register.size(), static_cast<size_t>(size));
  std::memcpy(buffer, g_register.data(), n);
  return static_cast<int32_t>(n);
}
int32_t dtvCC_GetDisplayStatusPeer(int32_t) { return 1; }
SlimDtvResult dtvCC_SetDisplayStatusPeer(int32_t, int32_t) { return 0; }

// ---- graphics fakes: each call as a line of g_calls ("gfx ...")
static std::string Box(const int32_t r[4]) {
  // The array is x, y, width, height, not two corners: {350, 100, 200, 100} becomes "350,100
  // 200x100".
  return std::to_string(r[0]) + "," + std::to_string(r[1]) + " " + std::to_string(r[2]) + "x" + std::to_string(r[3]);
}
void dtvGraphic_BeginUpdatePeer(void) { g_calls.push_back("gfx begin"); }
void dtvGraphic_EndUpdatePeer(void) { g_calls.push_back("gfx end"); }
// Only the range is recorded. The colours themselves are covered by the test of
// bmlengine::ColourTable.
SlimDtvResult dtvGraphic_SetCLUTPeer(const uint8_t*, int32_t first, int32_t last) {
  g_calls.push_back("gfx clut " + std::to_string(first) + "-" + std::to_string(last));
  return 0;
}
SlimDtvResult dtvGraphic_ExposeCLUTPeer(void) {
  g_calls.push_back("gfx expose clut");
  return 0;
}
void dtvGraphic_FillRectPeer(const int32_t rect[4], int32_t index) {
  g_calls.push_back("gfx fill " + Box(rect) + " " + std::to_string(index));
}
void dtvGraphic_ExposeRectPeer(const int32_t rect[4]) { g_calls.push_back("gfx expose " + Box(rect)); }
SlimDtvResult dtvGraphic_DrawTextPeer(int32_t x, int32_t y, const uint8_t* text, int32_t length, const int32_t colours[3],
                                      int32_t, int32_t size, int32_t, const int32_t*, int32_t) {
  // Only the first of the three colours is recorded. The text is taken by its length and needs no
  // terminator; its bytes go into the line unconverted, so expectations must spell them in the
  // document's encoding.
  g_calls.push_back("gfx text " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(colours[0]) + " " +
                    std::to_string(size) + " " + std::string(reinterpret_cast<const char*>(text), size_t(length)));
  return 0;
}
SlimDtvResult dtvDRCS_LoadPeer(const uint8_t*, int32_t length) {
  g_calls.push_back("gfx drcs " + std::to_string(length));
  return length >= 4 ? 0 : -3;
}

// ---- keys, counter, halt fakes
}  // extern "C"

namespace bmlfake {
// Each category is one flat image of 32 ids * 64 blocks * 64 bytes = 131072 bytes, created by its
// first write.
std::map<int32_t, std::vector<uint8_t>> g_memory;
int32_t g_original_network = 3;
int32_t g_nvram_mode = 0;
void ResetMemory() {
  g_memory.clear();
  g_original_network = 3;
  g_nvram_mode = 0;
}
}  // namespace bmlfake

extern "C" {

SlimDtvResult dtvNVRAM_OpenPeer(int32_t mode) {
  g_nvram_mode = mode;
  return 0;
}
SlimDtvResult dtvNVRAM_ClosePeer(void) {
  g_nvram_mode = 0;
  return 0;
}
// One block of 64 bytes per id and block; an empty category reads as uninitialised.
int32_t dtvNVRAM_ReadBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, void* destination,
                                int32_t length) {
  // Recorded ahead of the checks, so refused reads show up in g_calls too.
  g_calls.push_back("nvram read " + std::to_string(category) + " " + std::to_string(id) + " " +
                    std::to_string(block) + " " + std::to_string(offset) + " " + std::to_string(length));
  // A read may not run over the end of its block: offset 2 with length 62 is the most, and offset
  // 2 with length 99 gives -3.
  if (offset < 0 || length < 0 || offset + length > 64 || id < 0 || id > 31 || block < 0 || block > 63) return -3;
  auto it = g_memory.find(category);
  // Looked up with find, since operator[] would create the category and it would no longer count
  // as uninitialised. The destination is zeroed even though the result is an error code.
  if (it == g_memory.end()) {
    std::memset(destination, 0, size_t(length));
    return SLIM_E_DTV_UNINITIALIZED;
  }
  // Id 0, block 1, offset 2 lands at byte (0 * 64 + 1) * 64 + 2 = 66. In a category that has been
  // written, blocks not yet written read as zeros with the normal length.
  std::memcpy(destination, it->second.data() + (id * 64 + block) * 64 + offset, size_t(length));
  return length;
}
int32_t dtvNVRAM_WriteBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, const void* source,
                                 int32_t length) {
  g_calls.push_back("nvram write " + std::to_string(category) + " " + std::to_string(id) + " " +
                    std::to_string(block) + " " + std::to_string(offset) + " " + std::to_string(length));
  // The mode comes from the last dtvNVRAM_OpenPeer. It is tested before the range, so a bad range
  // in read mode gives -1, not -3.
  if (g_nvram_mode == SLIM_DTV_NVRAM_MODE_READ) return -1;
  if (offset < 0 || length < 0 || offset + length > 64 || id < 0 || id > 31 || block < 0 || block > 63) return -3;
  std::vector<uint8_t>& image = g_memory[category];
  // Fills a new category with zeros; on later writes the size is already right and the contents
  // stay. The last byte, id 31, block 63, offset 63, is 131071, just inside.
  image.resize(32 * 64 * 64);
  std::memcpy(image.data() + (id * 64 + block) * 64 + offset, source, size_t(length));
  return length;
}
int32_t dtvControl_GetOriginalNetworkPeer(void) { return g_original_network; }
void dtvControl_NotifyHaltPeer(int32_t status, int32_t parameter) {
  g_calls.push_back("halt " + std::to_string(status) + " " + std::to_string(parameter));
}
int32_t dtvControl_GetBrowserSupportPeer(const char* provider, const char* function, const char* const*, int32_t count) {
  // The list of arguments is left out of the record; just its count is kept.
  g_calls.push_back(std::string("ctrl support ") + provider + " " + function + " " + std::to_string(count));
  return 1;
}
int32_t dtvControl_GetEventIDPeer(void) { return 0x1234; }
int32_t dtvControl_GetProgramRelativeTimePeer(void) { return 90; }
SlimDtvResult dtvControl_PlayRomSoundPeer(const char* sound) {
  g_calls.push_back(std::string("audio rom ") + sound);
  return 0;
}
SlimDtvResult dtvAudio_OpenPeer(const void*, int32_t size, int32_t type, int32_t playNow, const void*, int32_t) {
  g_calls.push_back("audio open " + std::to_string(size) + " " + std::to_string(type) + " " + std::to_string(playNow));
  return 0;
}
void dtvAudio_ClosePeer(int32_t id) { g_calls.push_back("audio close " + std::to_string(id)); }
SlimDtvResult dtvAudio_SetStatusPeer(int32_t id, int32_t status) {
  g_calls.push_back("audio status " + std::to_string(id) + " " + std::to_string(status));
  return 0;
}
int32_t dtvAudio_GetStatusPeer(int32_t) { return 1; }
SlimDtvResult dtvVideoStream_UpdatePeer(int32_t kind, const int32_t rect[4], int32_t tag, int32_t) {
  g_calls.push_back("video " + std::to_string(kind) + " " + Box(rect) + " " + std::to_string(tag));
  return 0;
}

// ---- network objects: no network here (the socket calls refuse; recorded as "tcp open")
int32_t slimTCPOpenPeer(void) {
  // Every attempt fails here, and the line in g_calls lets a test see that one was made.
  g_calls.push_back("tcp open");
  return -1;
}
void slimTCPClosePeer(int32_t) {}
int32_t slimTCPConnectPeer(int32_t, const SlimDtvIPAddress*, int32_t) { return -1; }
int32_t slimTCPIsConnectedPeer(int32_t) { return -1; }
int32_t slimTCPReadPeer(int32_t, void*, int32_t) { return -1; }
int32_t slimTCPWritePeer(int32_t, const void*, int32_t) { return -1; }
int32_t slimGetTZOffsetPeer(void) { return -540; }
// The clock stands still, so anything derived from the time is the same in each run.
int32_t slimGetCurrentDatePeer(int32_t* y, int32_t* mo, int32_t* d, int32_t* h, int32_t* mi, int32_t* s, int32_t* ms) {
  *y = 2011, *mo = 0, *d = 1, *h = 9, *mi = 0, *s = 0, *ms = 0;
  return 0;
}
// ---- network and system status, voting: recorded in g_line_calls
SlimDtvResult dtvSystem_EnterStatusPeer(int32_t status) {
  g_line_calls.push_back("status enter " + std::to_string(status));
  return 0;
}
SlimDtvResult dtvSystem_LeaveStatusPeer(int32_t status) {
  g_line_calls.push_back("status leave " + std::to_string(status));
  return 0;
}
SlimDtvResult dtvSystem_NotifyErrorPeer(int32_t error) {
  g_line_calls.push_back("status error " + std::to_string(error));
  return 0;
}
SlimDtvResult dtvVote_ConnectPeer(const char* number) {
  g_line_calls.push_back(std::string("vote connect ") + number);
  return 0;
}
int32_t dtvVote_IsConnectedPeer(void) { return SLIM_DTV_YES; }
SlimDtvResult dtvVote_DisconnectPeer(void) {
  g_line_calls.push_back("vote disconnect");
  return 0;
}
int32_t dtvNet_IsIPConnectedPeer(void) { return 1; }
int32_t dtvNet_GetConnectionTypePeer(uint32_t* type) {
  *type = 403;
  return 2;
}
int32_t dtvPPP_GetStatusPeer(void) { return 0; }
SlimDtvResult dtvPPP_DisconnectPeer(void) {
  g_line_calls.push_back("ppp disconnect");
  return 0;
}

}  // extern "C"
