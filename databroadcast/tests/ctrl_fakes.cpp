// Fakes of the toolkit's and the clip player's entries for the keys, control and audio-video tests.
#include "ctrl_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corv_epg.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "streamhub_audio.h"

namespace ctrlfake {
namespace {

// These objects are allocated once and never deleted, so a thread still running at exit can use
// them after static destructors have run. The mutex guards the call log, the plays and the player
// state. The fakes read the answers without it, so a test sets them while no other thread is
// calling in.
std::mutex& g_mutex = *new std::mutex;
std::vector<std::string>& g_calls = *new std::vector<std::string>;
Toolkit& g_answers = *new Toolkit;
std::vector<ClipPlay>& g_plays = *new std::vector<ClipPlay>;
Corv_Streamhub_AudioClipReader g_reader = nullptr;
Corv_Streamhub_AudioClipCallback g_end = nullptr;
// Set by a play and cleared by a stop or Reset(). PlayToEnd() leaves it set, so reaching the end
// of a clip does not count as stopping.
bool g_playing = false;
int g_stops = 0;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Takes g_mutex itself, and std::mutex is not recursive, so a fake must call this before it locks.
// Text beyond 159 characters is cut.
void Record(const char* format, ...) {
  char text[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(text);
}

// Packs two decimal digits into one byte, for values 0 to 99: 59 gives 0x59.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  // Assigned in place, so a reference obtained earlier from Answers() stays valid and sees the
  // defaults.
  g_answers = Toolkit{};
  g_plays.clear();
  g_reader = nullptr;
  g_end = nullptr;
  g_playing = false;
  g_stops = 0;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}
void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}
Toolkit& Answers() { return g_answers; }

void ToMjd(int year, int month, int day, int hour, int minute, int second, uint8_t out[5]) {
  // The MJD of a civil date (the inverse of the broadcast formula, valid 1900-2100).
  const int l = (month == 1 || month == 2) ? 1 : 0;
  // January and February count as months 13 and 14 of the year before. For 2026-12-14 the terms
  // are 14956 + 14 + 46021 + 397 = 61388, stored below as 0xEF, 0xCC.
  const int mjd = 14956 + day + static_cast<int>((year - 1900 - l) * 365.25) + static_cast<int>((month + 1 + l * 12) * 30.6001);
  out[0] = static_cast<uint8_t>(mjd >> 8);
  out[1] = static_cast<uint8_t>(mjd);
  out[2] = Bcd(hour);
  out[3] = Bcd(minute);
  out[4] = Bcd(second);
}

std::vector<uint8_t> PresentItem(uint16_t service, uint16_t event, const uint8_t start[5], const uint8_t duration[3]) {
  std::vector<uint8_t> item(EPG_EVENT_INFO_SIZE, 0);
  // The ids are copied in the host's byte order, while the start time and duration are already
  // byte strings and go in unchanged. Fields not set here stay zero.
  std::memcpy(item.data() + EPG_EI_SERVICE_ID, &service, 2);
  std::memcpy(item.data() + EPG_EI_EVENT_ID, &event, 2);
  std::memcpy(item.data() + EPG_EI_START_TIME, start, 5);
  std::memcpy(item.data() + EPG_EI_DURATION, duration, 3);
  return item;
}

// Copies the reader and callback under the lock, then runs both without it, because either may
// call a fake that locks the same mutex.
bool PlayToEnd() {
  Corv_Streamhub_AudioClipReader reader;
  Corv_Streamhub_AudioClipCallback end;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_playing || !g_reader) return false;
    reader = g_reader;
    end = g_end;
    g_end = nullptr;  // the player clears the end callback after every clip
  }
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  // A zero or negative count from the reader ends the clip.
  for (int n; (n = reader(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + n);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The bytes go to the latest play, replacing what it held. The list can be empty if Reset()
    // ran during the read.
    if (!g_plays.empty()) g_plays.back().bytes = bytes;
  }
  if (end) end(1);
  return true;
}

std::vector<ClipPlay> Plays() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_plays;
}
int Stops() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_stops;
}
bool Playing() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_playing;
}

}  // namespace ctrlfake

using namespace ctrlfake;

extern "C" {

uint32_t Corv_Ttk_SYS_BMLAvailable(void) { return g_answers.bml_available; }

uint32_t Corv_Ttk_GetBroadcasterId(uint8_t* id) {
  // A failing answer returns 1 and leaves the output untouched.
  if (g_answers.broadcaster_id < 0) return 1;
  *id = static_cast<uint8_t>(g_answers.broadcaster_id);
  return 0;
}

uint32_t Corv_Ttk_GetAffiliateId(uint8_t* ids, uint32_t* count, uint32_t) {
  // At most 16 ids are handed out, whatever the last argument says: 20 affiliates give a count of
  // 16.
  const size_t n = g_answers.affiliates.size() < 16 ? g_answers.affiliates.size() : 16;
  std::memcpy(ids, g_answers.affiliates.data(), n);
  *count = static_cast<uint32_t>(n);
  return 0;
}

uint32_t Corv_Ttk_GetNetworkId(uint32_t* id) {
  *id = g_answers.network_id;
  // The id is written even when the result reports failure.
  return g_answers.network_id_ok ? 0 : 1;
}

TTK_Result Corv_Ttk_Time_GetCurUTCTime(AribDateTime* t) {
  if (!g_answers.time_ok) return 1;
  *t = g_answers.now;
  return 0;
}

uint32_t Corv_Ttk_Arib_GetCurrentChannelId(uint16_t* onid, uint16_t* tsid, uint16_t* sid) {
  *onid = g_answers.onid;
  *tsid = g_answers.tsid;
  *sid = g_answers.sid;
  return 0;
}

static void FillSize(uint8_t* info) {
  // The caller's buffer must hold TTK_EITPF_SIZE_CACHE bytes, since all of them are cleared before
  // the event-info count is set to 0 or 1.
  std::memset(info, 0, TTK_EITPF_SIZE_CACHE);
  info[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] = g_answers.present.empty() ? 0 : 1;
}

static uint32_t CopyPresent(uint8_t* storage, uint32_t* size) {
  // On entry *size is the buffer's capacity, on success the bytes copied. With no present event or
  // too small a buffer, neither output changes.
  if (g_answers.present.empty() || *size < g_answers.present.size()) return 1;
  std::memcpy(storage, g_answers.present.data(), g_answers.present.size());
  *size = static_cast<uint32_t>(g_answers.present.size());
  return 0;
}

uint32_t Corv_Ttk_Arib_GetBSCSEITPfInfoSize(uint32_t network, uint16_t, uint16_t, uint8_t* info) {
  // Each size query logs its own name, so a test can tell which of the two was used; the matching
  // copy calls are not logged.
  Record("GetBSCSEITPfInfoSize %u", network);
  FillSize(info);
  return 0;
}
TTK_Result Corv_Ttk_Arib_GetEITPfInfoSize(void* destination) {
  Record("GetEITPfInfoSize");
  FillSize(static_cast<uint8_t*>(destination));
  return 0;
}
uint32_t Corv_Ttk_Arib_GetEitpf(uint8_t* storage, uint32_t* size, uint16_t, uint8_t, uint8_t) {
  return CopyPresent(storage, size);
}
uint32_t Corv_Ttk_Arib_GetBSCSEitpf(uint32_t, uint8_t* storage, uint32_t* size, uint16_t, uint16_t, uint8_t, uint8_t) {
  return CopyPresent(storage, size);
}

TTK_Result Corv_Ttk_AV_Arib_GetPidByComponetTag(uint32_t kind, uint32_t tag, uint32_t* pid) {
  // Any kind other than 0 searches the audio list. The first entry with the tag wins, and without
  // a match *pid keeps its value.
  for (const auto& c : kind == 0 ? g_answers.video : g_answers.audio)
    if (c.first == tag) {
      *pid = c.second;
      return 0;
    }
  return 1;
}
TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t kind, uint32_t* pid) {
  *pid = kind == 0 ? g_answers.playing_video : g_answers.playing_audio;
  return 0;
}
TTK_Result Corv_Ttk_AV_BMLPlayMediaWithPid(uint32_t media_type, uint32_t pid) {
  // The new PID is also stored, so GetCurrentPlayingPid reports it from then on.
  Record("BMLPlayMediaWithPid %u 0x%x", media_type, pid);
  (media_type == 0 ? g_answers.playing_video : g_answers.playing_audio) = pid;
  return 0;
}

uint32_t Corv_Ttk_Disp_SetBMLVideoWindow(uint8_t mode, uintptr_t record, uint8_t aspect) {
  uint16_t r[7];
  // The record arrives as an address in an integer and is copied as seven 16-bit values.
  std::memcpy(r, reinterpret_cast<const void*>(record), sizeof r);
  // The second and fourth values are logged as signed: 0xFFF6 appears as -10.
  Record("SetBMLVideoWindow %u (%u %d %u %d %u %u %u) %u", mode, r[0], static_cast<int16_t>(r[1]), r[2],
         static_cast<int16_t>(r[3]), r[4], r[5], r[6], aspect);
  return 0;
}

int Corv_Streamhub_AudioMute(int on) {
  Record("AudioMute %d", on);
  return 0;
}

int Corv_Streamhub_AudioClipPlayExt(Corv_Streamhub_AudioClipReader reader, int type, int slot) {
  Record("ClipPlay %d slot %d", type, slot);
  std::lock_guard<std::mutex> lock(g_mutex);
  // The end callback is left alone, so it may be installed before or after the play starts.
  g_reader = reader;
  g_playing = true;
  g_plays.push_back(ClipPlay{type, {}});
  return 0;
}

int Corv_Streamhub_AudioClipStopExt(int slot) {
  Record("ClipStop slot %d", slot);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_playing = false;
  g_reader = nullptr;
  // Counts every stop call, even when nothing was playing. The end callback is neither called nor
  // removed.
  g_stops++;
  return 0;
}

int Corv_Streamhub_InstallAudioClipCallback(int slot, Corv_Streamhub_AudioClipCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Callbacks for other slots are accepted but dropped. A null callback for slot 1 removes the
  // installed one.
  if (slot == 1) g_end = callback;
  return 0;
}

}  // extern "C"
